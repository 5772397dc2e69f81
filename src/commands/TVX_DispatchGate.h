#pragma once
// The enabled flag of the named-command dispatcher and its scope guard. Gated
// named commands do nothing while the flag is off; the manager tree holds a
// guard while it rebuilds or re-selects items, so the selection events its
// tree control sends meanwhile reach no command. The window front end's
// dispatcher keeps one gate.
//
// Threads: GUI thread only.

class TVX_DispatchGate {
public:
    bool IsEnabled() const { return enabled; }
    void EnableSetEvents() { enabled = true; }
    void DisableSetEvents() { enabled = false; }

private:
    bool enabled = true;  // on from construction
};

// Turns the gate off for its lifetime and then restores what it was, so a
// nested guard never turns commands on while an outer one is still alive.
class TVX_DispatchTempDisabler {
public:
    explicit TVX_DispatchTempDisabler(TVX_DispatchGate& gate) : gate(gate), wasEnabled(gate.IsEnabled())
    {
        gate.DisableSetEvents();
    }
    ~TVX_DispatchTempDisabler()
    {
        if (wasEnabled) gate.EnableSetEvents();
    }
    TVX_DispatchTempDisabler(const TVX_DispatchTempDisabler&) = delete;
    TVX_DispatchTempDisabler& operator=(const TVX_DispatchTempDisabler&) = delete;

private:
    TVX_DispatchGate& gate;
    const bool wasEnabled;
};

// The named-command dispatcher's gate, one per process: gated named commands
// ask it, and the window floor's dispatcher turns it on and off.
TVX_DispatchGate& TVX_NamedCommandGate();
