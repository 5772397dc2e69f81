#pragma once
// The named commands: every button, menu entry and hotkey of the interface
// reaches the program through a command name. A command is a plain function
// taking the event that ran it; the registry maps each name to its function.
// The window floor's dispatcher (a toolkit event handler) turns a control's
// toolkit event into a TVX_NamedCommandEvent and calls through here, so every
// command also runs headless, from a hotkey or from a test.
//
// Threads: GUI thread only.

#include <map>
#include <string>
#include <utility>
#include <vector>

struct TVX_NamedCommandEvent {
    int id = -1;
    // Sent by a control (its state is in intValue / text); false when the
    // command runs by name (a hotkey, a menu of the legacy front end, a test).
    bool fromWidget = false;
    long intValue = 0;  // a check box's state, a choice's or list's selection
    std::string text;   // a text field's or choice's string
    float floatValue = 0;  // a float spinner's value, as shown (float handlers)
    // The control's tags (for example the scene item or tool parameter it
    // stands for), as the window floor's tag strings hold them.
    std::vector<std::pair<std::string, std::string>> tags;

    // The tag's value; empty when the control has no such tag.
    const std::string& Tag(const std::string& name) const;
    bool IsChecked() const { return intValue != 0; }
};

using TVX_NamedCommandFn = void (*)(TVX_NamedCommandEvent&);

class TVX_NamedCommandRegistry {
public:
    // A qualified name keeps what follows its first "::" ("EventDispatch::Undo"
    // registers as "Undo"). A name registered again replaces the earlier entry.
    void Register(const std::string& name, TVX_NamedCommandFn command);
    bool Exists(const std::string& name) const { return commands.count(name) != 0; }
    // Runs the command with this event id (-1 keeps the event's own); false
    // for an unknown name.
    bool Call(const std::string& name, TVX_NamedCommandEvent& event) const;
    bool Call(const std::string& name, int id = -1) const;
    TVX_NamedCommandFn Find(const std::string& name) const;
    // Names in byte order.
    std::vector<std::string> Names() const;
    size_t Size() const { return commands.size(); }
    void Clear() { commands.clear(); }

private:
    std::map<std::string, TVX_NamedCommandFn> commands;
};

// The process-wide registry the dispatcher fills.
TVX_NamedCommandRegistry& TVX_GetNamedCommands();

// --- Rules every named command shares ---

// A gated command returns at once while this is false (the dispatcher's gate,
// TVX_DispatchGate.h).
bool TVX_NamedCommandsEnabled();

// The check-box rule: a click on the control gives the control's state; a
// call by name or hotkey inverts `current` and queues 15001, so the whole
// interface shows the new state afterwards.
bool TVX_CheckboxValue(const TVX_NamedCommandEvent& event, bool current);
// The same rule, written into `value`.
void TVX_CheckboxApply(const TVX_NamedCommandEvent& event, bool& value);

// The rule for a check box that sets one flag on every highlighted object:
// the first object of the walk decides (the control's state, or by name its
// own flag inverted and 15001 queued); every object, the first included,
// gets that value. One instance per walk.
class TVX_MultiObjectCheckbox {
public:
    explicit TVX_MultiObjectCheckbox(const TVX_NamedCommandEvent& event) : event(event) {}
    // The value for the next object of the walk, whose flag is `current`.
    bool Next(bool current);

private:
    const TVX_NamedCommandEvent& event;
    bool decided = false;
    bool value = false;
};
