#pragma once
// TVX_Parameter: one entry of a tool's parameter list, bound to the value it
// edits or the callback it triggers, so the tool panel builds its controls
// from the list alone and writes changes straight into the tool's values.
//
// Type codes: 1 float (float*), 3 bool (bool*), 5 button (callback), 7 button
// triple (members hold callbacks), 8 bool triple (members hold bool*), 11 list
// (callback), 13 separator. Codes 2, 4, 6, 9, 10 and 12 are produced by no
// tool; panels show nothing for them.
//
// Ownership: a triple owns its members (which are not in the tool's list);
// the tool owns its top-level entries. The values live in the tool or in
// process-wide settings, never in the entries, so the list may be rebuilt at
// any time (entry ids change with every rebuild).
//
// Threads: the GUI thread.

#include "core/TVX_Thingy.h"

class TVX_Tool;

enum : int {
    TVX_Parameter_Float = 1,
    TVX_Parameter_Bool = 3,
    TVX_Parameter_Button = 5,
    TVX_Parameter_ButtonTriplet = 7,
    TVX_Parameter_BoolTriplet = 8,
    TVX_Parameter_List = 11,
    TVX_Parameter_Separator = 13,
};

class TVX_Parameter : public virtual TVX_Thingy {
public:
    TVX_Parameter(TVX_Tool* owner, const char* name, int type, void* data, int commandId);
    // Deletes the triple's members.
    ~TVX_Parameter() override;

    int GetType() const { return type; }
    void* GetData() const { return data; }
    float GetFloatMin() const { return floatMin; }
    float GetFloatMax() const { return floatMax; }
    int GetIntMin() const { return intMin; }
    int GetIntMax() const { return intMax; }
    bool DisplayEnabled() const { return displayEnabled; }
    void SetDisplayEnabled(bool on) { displayEnabled = on; }
    // The range as shown: x 100 for a percent entry.
    float GetFloatMinDisplay() const { return percent ? floatMin * 100.0f : floatMin; }
    float GetFloatMaxDisplay() const { return percent ? floatMax * 100.0f : floatMax; }

    int type;                                  // type code (above)
    void* data;                                // bound value or callback
    float floatMin = 0.0f, floatMax = 0.0f;    // range of a float entry
    int intMin = 0, intMax = 0;                // no live entry uses them
    bool displayEnabled = true;                // false shows the entry disabled
    TVX_Parameter* children[3] = {nullptr, nullptr, nullptr};  // members of a triple; owned
    TVX_Parameter* parent = nullptr;           // the triple of a member; not owned
    bool* enableSwitch = nullptr;              // when set and false, the entry shows disabled
    bool refreshActionPanel = false;           // rebuild the action panel after a change
    TVX_Tool* owner;                           // the tool whose list holds the entry; not owned
    bool percent = false;                      // float shown and edited x 100
    int commandId;                             // a button's command id; -1 for most others
    bool redrawOnChange = false;               // command 1004 after a float change
    bool viewportCommandOnChange = false;      // command 7033 after a float change
    bool overlayOnChange = false;              // brush overlay invalidated after a float change
    // Only the OpenGL tool panel reads these.
    bool sizeSliderMark = false;
    bool eventEntryMark = false;
    void* panelNode = nullptr;
    int panelInteger = -1;
    bool panelFlags[3] = {true, true, false};
};

// ---- The panel protocol (what the tool panel and the named commands do with an entry) ----

// A float typed into the panel: x 0.01 for a percent entry, stored and
// clamped to the range, then the owner's OnParameterChange and the entry's
// follow-ups (7033, 1004, overlay, action panel). False when `id` names no
// entry any more (command 15002 is queued then).
bool TVX_Parameter_SetFloatFromPanel(uint32_t id, float shown);
// A check box: with `fromControl` the bool takes `checked`; without (a
// hotkey) it flips and command 15001 is queued. Then OnParameterChange and
// the action panel. False (and 15002 queued) for a stale id.
bool TVX_Parameter_SetBoolFromPanel(uint32_t id, bool checked, bool fromControl);
// A button: queues an event whose callback is the entry's, owner id the
// entry's id, command id its command id (a button without callback thus
// reaches the handler of its command id). False (and 15002 queued) for a
// stale id or a button with neither callback nor command id.
bool TVX_Parameter_PressButton(uint32_t id);
// A list item chosen: the callback at once with command 3 and the index, then
// OnParameterChange. A stale id is ignored (false).
bool TVX_Parameter_ChooseListItem(uint32_t id, int index);
