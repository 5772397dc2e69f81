// The parameter list of TVX_Tool: building, searching, the common header and
// footer entries, and the panel protocol of an entry.
#include <algorithm>
#include <memory>

#include "app/TVX_Application.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"

// Keeps the list of entries a tool shows in its panel and applies the edits the panel sends back.
// An entry's data pointer is the address of the edited variable or a callback, and the same
// pointer is the key for searching. UpdateAllParameters appends header, tool entries and footer in
// that order; RebuildParameters empties the list first. The panel holds ids rather than pointers,
// so the functions at the end look the entry up again, check its type, act on the value or
// callback and then request redraws or panel rebuilds.
TVX_Parameter::TVX_Parameter(TVX_Tool* owner, const char* name, int type, void* data, int commandId)
    : type(type), data(data), owner(owner), commandId(commandId)
{
    SetName("%s", name ? name : "");
}

// A row owns its members, so deleting the row is enough; members must not be deleted separately or
// put in the tool's list as well.
TVX_Parameter::~TVX_Parameter()
{
    for (TVX_Parameter*& child : children) {
        delete child;
        child = nullptr;
    }
}

// ---- Building ----

TVX_Parameter* TVX_Tool::AddParameter(TVX_Parameter* entry, const char* hint, int at)
{
    if (hint) entry->SetHint("%s", hint);
    // A negative position appends. Larger positions are cut to the list length, so 5 in a list of
    // 3 inserts at 3, the end. From here on the list owns the entry, and ClearParameters deletes
    // it.
    if (at >= 0)
        parameters.Insert(std::min(at, parameters.Count()), entry);
    else
        parameters.Append(entry);
    return entry;
}

// The limits are in the units of the stored variable and are applied when the panel sends a value.
// The variable must outlive the entry, which keeps its address.
TVX_Parameter* TVX_Tool::AddFloatParameter(const char* name, const char* hint, float* value, float min, float max)
{
    TVX_Parameter* entry = new TVX_Parameter(this, name, TVX_Parameter_Float, value, -1);
    entry->floatMin = min;
    entry->floatMax = max;
    return AddParameter(entry, hint);
}

// Only the panel side works in percent: the variable, min and max stay fractions. With limits 0 to
// 1, a shown 25 is stored as 0.25.
TVX_Parameter* TVX_Tool::AddPercentParameter(const char* name, const char* hint, float* value, float min, float max)
{
    TVX_Parameter* entry = AddFloatParameter(name, hint, value, min, max);
    entry->percent = true;
    return entry;
}

TVX_Parameter* TVX_Tool::AddBoolParameter(const char* name, const char* hint, bool* value)
{
    return AddParameter(new TVX_Parameter(this, name, TVX_Parameter_Bool, value, -1), hint);
}

// The callback travels in the data pointer and is cast back when the button is pressed. It may be
// null if commandId is zero or more, as the command id alone then makes the button work.
TVX_Parameter* TVX_Tool::AddButtonParameter(const char* name, const char* hint, TVX_ParameterCallback callback,
                                            int commandId)
{
    return AddParameter(
        new TVX_Parameter(this, name, TVX_Parameter_Button, reinterpret_cast<void*>(callback), commandId), hint);
}

namespace tool_parameters {

// Makes one member of a triplet row. It does not enter the tool's list; the caller stores it in
// the row's children, which settles ownership, and the parent link lets a disabled row disable its
// members.
TVX_Parameter* Member(TVX_Tool* tool, TVX_Parameter* row, int type, const char* name, const char* hint, void* data,
                      int commandId)
{
    TVX_Parameter* member = new TVX_Parameter(tool, name, type, data, commandId);
    if (hint) member->SetHint("%s", hint);
    member->parent = row;
    return member;
}

}  // namespace tool_parameters

TVX_Parameter* TVX_Tool::AddButtonParameterTriplet(const char* name, const char* hint, const char* name1,
                                                   const char* hint1, TVX_ParameterCallback callback1, int command1,
                                                   const char* name2, const char* hint2,
                                                   TVX_ParameterCallback callback2, int command2, const char* name3,
                                                   const char* hint3, TVX_ParameterCallback callback3, int command3)
{
    using tool_parameters::Member;
    TVX_Parameter* row = new TVX_Parameter(this, name, TVX_Parameter_ButtonTriplet, nullptr, 0);
    row->children[0] = Member(this, row, TVX_Parameter_ButtonTriplet, name1, hint1,
                              reinterpret_cast<void*>(callback1), command1);
    // The second and third buttons exist only if they have a callback, so code walking the
    // children of a button row must expect gaps.
    if (callback2)
        row->children[1] = Member(this, row, TVX_Parameter_ButtonTriplet, name2, hint2,
                                  reinterpret_cast<void*>(callback2), command2);
    if (callback3)
        row->children[2] = Member(this, row, TVX_Parameter_ButtonTriplet, name3, hint3,
                                  reinterpret_cast<void*>(callback3), command3);
    return AddParameter(row, hint);
}

// The row itself has no data; the three values hang on its members, which are all created even
// when a value pointer is null. UpdateHeaderParameters relies on this when it reaches for the
// third child.
TVX_Parameter* TVX_Tool::AddBoolParameterTriplet(const char* name, const char* hint, const char* name1,
                                                 const char* hint1, bool* value1, const char* name2,
                                                 const char* hint2, bool* value2, const char* name3,
                                                 const char* hint3, bool* value3)
{
    using tool_parameters::Member;
    TVX_Parameter* row = new TVX_Parameter(this, name, TVX_Parameter_BoolTriplet, nullptr, 0);
    row->children[0] = Member(this, row, TVX_Parameter_BoolTriplet, name1, hint1, value1, -1);
    row->children[1] = Member(this, row, TVX_Parameter_BoolTriplet, name2, hint2, value2, -1);
    row->children[2] = Member(this, row, TVX_Parameter_BoolTriplet, name3, hint3, value3, -1);
    return AddParameter(row, hint);
}

TVX_Parameter* TVX_Tool::AddListParameter(const char* name, const char* hint, TVX_ParameterCallback callback,
                                          bool afterHeader)
{
    TVX_Parameter* entry =
        new TVX_Parameter(this, name, TVX_Parameter_List, reinterpret_cast<void*>(callback), -1);
    // Inserting at headerParameterCount puts the list below the header and above tool entries
    // already added. With a header of two entries it lands at index 2, and a second such list
    // would land there too, above the first.
    return AddParameter(entry, hint, afterHeader ? std::max(0, headerParameterCount) : -1);
}

TVX_Parameter* TVX_Tool::AddParameterSeparator(const char* name, const char* hint)
{
    return AddParameter(new TVX_Parameter(this, name ? name : "", TVX_Parameter_Separator, nullptr, -1), hint);
}

// ---- Searching and removing ----

void TVX_Tool::RebuildParameters()
{
    // Runs while the old entries still exist. After ClearParameters, pointers to them are dead,
    // and ids held by the panel have to be looked up again.
    BeforeUpdateInterface();
    ClearParameters();
    UpdateAllParameters();
}

void TVX_Tool::ClearParameters()
{
    for (TVX_Parameter* entry : parameters.items) delete entry;
    parameters.Clear();
}

// Deletes the first entry bound to this address and does nothing if there is none. The entry
// leaves the list before it is freed, so the list never holds a dead pointer.
void TVX_Tool::DeleteParameter(const void* data)
{
    TVX_Parameter* entry = FindParameter(data);
    if (!entry) return;
    parameters.Remove(entry);
    delete entry;
}

// Looks at the list's own entries and not at row members, so a bool shown through a triplet is not
// found by its address.
TVX_Parameter* TVX_Tool::FindParameter(const void* data)
{
    for (TVX_Parameter* entry : parameters.items)
        if (entry && entry->GetData() == data) return entry;
    return nullptr;
}

// Compares through KZMstrcmpi, whereas GetParameterFromName wants an exact match. The first hit
// wins, and a null name finds nothing.
TVX_Parameter* TVX_Tool::FindParameter(const char* name)
{
    if (!name) return nullptr;
    for (TVX_Parameter* entry : parameters.items)
        if (entry && KZMstrcmpi(entry->GetName(), name) == 0) return entry;
    return nullptr;
}

TVX_Parameter* TVX_Tool::GetParameterFromPtr(void* data) { return FindParameter(static_cast<const void*>(data)); }

TVX_Parameter* TVX_Tool::GetParameterFromName(const std::string& name)
{
    for (TVX_Parameter* entry : parameters.items)
        if (entry && name == entry->GetName()) return entry;
    return nullptr;
}

// The answer comes from the list as it stands, so this and the three checks below are meaningful
// only after the parameters have been built.
bool TVX_Tool::UsesSizeParameter() { return FindParameter(static_cast<const void*>(GetSizePtr())) != nullptr; }
bool TVX_Tool::UsesHardnessParameter()
{
    return FindParameter(static_cast<const void*>(GetHardnessPtr())) != nullptr;
}
bool TVX_Tool::UsesDensityParameter() { return FindParameter(static_cast<const void*>(GetDensityPtr())) != nullptr; }
bool TVX_Tool::UsesStrengthParameter()
{
    return FindParameter(static_cast<const void*>(GetStrengthPtr())) != nullptr;
}
// This getter and the four below return null when the tool has not added an entry for that value.
TVX_Parameter* TVX_Tool::GetSizeParameter() { return GetParameterFromPtr(GetSizePtr()); }
TVX_Parameter* TVX_Tool::GetStrengthParameter() { return GetParameterFromPtr(GetStrengthPtr()); }
TVX_Parameter* TVX_Tool::GetHardnessParameter() { return GetParameterFromPtr(GetHardnessPtr()); }
TVX_Parameter* TVX_Tool::GetDensityParameter() { return GetParameterFromPtr(GetDensityPtr()); }
TVX_Parameter* TVX_Tool::GetSpacingParameter() { return GetParameterFromPtr(GetStepPercentPtr()); }

// ---- The common entries ----

void TVX_Tool::UpdateAllParameters()
{
    UpdateHeaderParameters();
    // Must be taken between header and tool entries, because AddListParameter uses it as the
    // insert position while UpdateParameters runs.
    headerParameterCount = parameters.Count();
    UpdateParameters();
    UpdateFooterParameters();
}

void TVX_Tool::UpdateHeaderParameters()
{
    if (!IsDirectionEverUsed()) return;
    // The strings are kept in locals so that the c_str pointers stay valid through the call that
    // builds the row.
    std::string depthName = GetDepthName();
    std::string depthHint = GetDepthHint();
    TVX_Parameter* row = AddBoolParameterTriplet(Lang.GetText(793), Lang.GetText(795), Lang.GetText(91),
                                                 Lang.GetText(92), GetDirHorizPtr(), Lang.GetText(97),
                                                 Lang.GetText(98), GetDirVertPtr(), depthName.c_str(),
                                                 depthHint.c_str(), GetDirDepthPtr());
    // Disabling the row reaches all three directions through their parent link, while the next
    // line can disable depth alone.
    row->SetDisplayEnabled(DirectionIsEnabled());
    row->children[2]->SetDisplayEnabled(DepthIsEnabled());
    AddParameterSeparator();
}

void TVX_Tool::UpdateFooterParameters()
{
    TVX_Navigator* navigator = dynamic_cast<TVX_Navigator*>(this);
    bool axisLocks = (flags & ToolFlag_AxisLocks) != 0;
    bool snap = CanSnapToClosestVertex();
    // One separator serves all the common entries below; a tool with none of the three features
    // gets no footer.
    if (axisLocks || snap || navigator) AddParameterSeparator();
    if (navigator && App) {
        // Bound to the application's setting, so navigators share one value. The entry stays
        // visible but disabled when this navigator cannot auto centre.
        TVX_Parameter* entry = AddBoolParameter(Lang.GetText(1552), Lang.GetText(1553), &App->AutoCentre);
        entry->SetDisplayEnabled(navigator->CanAutoCentre());
    }
    TVX_ToolManager* tools = TVX_GetToolManager();
    // The locks live in the tool manager, so a change made in one tool holds for the others with
    // axis locks.
    if (axisLocks && tools)
        AddBoolParameterTriplet(Lang.GetText(797), Lang.GetText(791), Lang.GetText(790), Lang.GetText(791),
                                &tools->DeformerLockX, Lang.GetText(792), Lang.GetText(791), &tools->DeformerLockY,
                                Lang.GetText(794), Lang.GetText(791), &tools->DeformerLockZ);
    if (snap && App) AddBoolParameter(Lang.GetText(1549), Lang.GetText(1550), &App->SnapToClosestVertex);
}

// Returns true if the entry should be disabled. The parent is asked first, so a disabled row
// settles the matter for its members whatever their own state.
bool TVX_Tool::ConsiderDisablingParameter(TVX_Parameter* p)
{
    if (!p) return false;
    if (p->parent && ConsiderDisablingParameter(p->parent)) return true;
    if (!p->DisplayEnabled()) return true;
    if (p->enableSwitch && !*p->enableSwitch) return true;
    // An active, exclusive depth direction rules out horizontal and vertical. The depth entry is
    // not tested here, so the user can still switch it off.
    if ((p->GetData() == GetDirHorizPtr() || p->GetData() == GetDirVertPtr()) && GetDirDepth() && DepthIsExclusive())
        return true;
    return false;
}

// ---- Panel protocol ----

namespace tool_parameters {

// The entry of `id`, or null (the tool rebuilt its list since).
TVX_Parameter* Entry(uint32_t id) { return GetThingyFromID<TVX_Parameter>(id); }

void RebuildActionPanel() { KZMEvents_PushEvent(TVX_ToolCommand_RebuildActionPanel); }

}  // namespace tool_parameters

bool TVX_Parameter_SetFloatFromPanel(uint32_t id, float shown)
{
    TVX_Parameter* entry = tool_parameters::Entry(id);
    // A stale id or wrong type changes nothing; rebuilding the panel replaces the controls that
    // still refer to it.
    if (!entry || entry->GetType() != TVX_Parameter_Float || !entry->GetData()) {
        tool_parameters::RebuildActionPanel();
        return false;
    }
    // Scaling comes before clamping because the limits are in stored units: with a maximum of 1, a
    // shown 250 becomes 2.5 and is stored as 1.
    float value = entry->percent ? shown * 0.01f : shown;
    value = std::clamp(value, entry->floatMin, entry->floatMax);
    *static_cast<float*>(entry->GetData()) = value;
    // The tool is told after the value is written and before any redraw is requested. The entry's
    // flags are read afterwards, so the handler must not delete the entry.
    if (entry->owner) entry->owner->OnParameterChange(entry);
    if (entry->viewportCommandOnChange) KZMEvents_PushEvent(TVX_ToolCommand_AllViewportsChanged);
    if (entry->redrawOnChange) KZMEvents_PushEvent(TVX_ToolCommand_RedrawAllViewports);
    if (entry->overlayOnChange) TVX_Tool_InvalidateBrushOverlay();
    if (entry->refreshActionPanel) tool_parameters::RebuildActionPanel();
    return true;
}

bool TVX_Parameter_SetBoolFromPanel(uint32_t id, bool checked, bool fromControl)
{
    TVX_Parameter* entry = tool_parameters::Entry(id);
    if (!entry || !entry->GetData() ||
        (entry->GetType() != TVX_Parameter_Bool && entry->GetType() != TVX_Parameter_BoolTriplet)) {
        tool_parameters::RebuildActionPanel();
        return false;
    }
    bool* value = static_cast<bool*>(entry->GetData());
    // A control sends its new state. Other callers have none, so the stored value is flipped,
    // checked is ignored, and the whole interface is rebuilt to show the result.
    if (fromControl) {
        *value = checked;
    } else {
        *value = !*value;
        KZMEvents_PushEvent(TVX_ToolCommand_RebuildWholeInterface);
    }
    if (entry->owner) entry->owner->OnParameterChange(entry);
    // Requested without looking at refreshActionPanel, since other entries may depend on this bool
    // through their enableSwitch.
    tool_parameters::RebuildActionPanel();
    return true;
}

bool TVX_Parameter_PressButton(uint32_t id)
{
    TVX_Parameter* entry = tool_parameters::Entry(id);
    // A button without callback only queues its command id for the range handlers.
    if (!entry || (!entry->GetData() && entry->commandId < 0) ||
        (entry->GetType() != TVX_Parameter_Button && entry->GetType() != TVX_Parameter_ButtonTriplet)) {
        tool_parameters::RebuildActionPanel();
        return false;
    }
    // The callback is not run here but queued with the entry's id and command id. ChooseListItem,
    // by contrast, calls its callback directly.
    KZMEvents_PushEvent(std::make_unique<KZMEvent>(reinterpret_cast<TVX_ParameterCallback>(entry->GetData()),
                                                   entry->GetID(), entry->commandId));
    if (entry->refreshActionPanel) tool_parameters::RebuildActionPanel();
    return true;
}

bool TVX_Parameter_ChooseListItem(uint32_t id, int index)
{
    TVX_Parameter* entry = tool_parameters::Entry(id);
    if (!entry || entry->GetType() != TVX_Parameter_List || !entry->GetData()) return false;
    TVX_ParameterCallback callback = reinterpret_cast<TVX_ParameterCallback>(entry->GetData());
    // The event lives on the stack, so the callback may use it only during the call. It carries
    // the chosen index; the tool hears of the change once the callback has returned.
    KZMEvent event(callback, entry->GetID(), 3, index);
    callback(&event);
    if (entry->owner) entry->owner->OnParameterChange(entry);
    if (entry->refreshActionPanel) tool_parameters::RebuildActionPanel();
    return true;
}
