/*
 * Handles the live-settings commands numbered 2002 to 2082, which read or change brush, symmetry,
 * tiling, paint channel, tablet, mouse wheel, selection and culling settings.
 * TVX_Events_InterfaceVariablesCB switches on the command and picks the setting, and a ProcessLive
 * function then copies the value into the event on a get or out of it on a set. Redraws, brush
 * image rebuilds, messages and pushed events come after the new value is stored, so that whatever
 * reacts to them reads the new state. The helpers in namespace live look up the hub and its
 * managers on each call and tolerate a missing one. Several commands are plain toggles or steps
 * that ignore the get/set mode of the event.
 */
#include "commands/TVX_LiveSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"

// Command 2056 switches this flag. It lives here and not in the tool manager, so code that walks
// the paint channels has to add it by hand, as AnyNamedPaintChannel does.
bool TVX_PaintChannelEighth = false;
// Set once the paint channel warning has appeared as a message box. Later warnings then go out
// through the no-repeat message.
bool TVX_PaintChannelWarningShownAsBox = false;

namespace live {

// The returned text belongs to the language table, so callers only pass it on to a print call.
const char* OnOff(bool on) { return Lang.GetText(on ? 1463 : 1464); }

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

void InvalidateOverlay()
{
    if (TVX_WorkerManager* hub = TVX_Hub(); hub && hub->BrushShapeManager()) hub->BrushShapeManager()->InvalidateOverlay();
}

void RebuildColorizedBrushImage()
{
    if (TVX_WorkerManager* hub = TVX_Hub(); hub && hub->BrushTileManager()) hub->BrushTileManager()->CreateColorizedBrushImage();
}

TVX_ToolManager* Tools() { return TVX_Hub() ? TVX_Hub()->ToolManager() : nullptr; }
TVX_BrushTileManager* Tiles() { return TVX_Hub() ? TVX_Hub()->BrushTileManager() : nullptr; }
// Null when the hub, the tool manager or the tool itself is missing, so one test by the caller
// covers all three cases.
TVX_Tool* CurrentTool() { return Tools() ? Tools()->currentTool : nullptr; }

// Halves away from zero: 2.5 gives 3, -2.5 gives -3.
int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// PaintChannelCurrent is left out on purpose of the test: with only that flag on, the result is
// false and no warning follows.
bool AnyNamedPaintChannel(const TVX_ToolManager& tools)
{
    return tools.PaintChannelColor || tools.PaintChannelBump || tools.PaintChannelTransparent ||
           tools.PaintChannelDisplacement || tools.PaintChannelAmbient || tools.PaintChannelSpecular ||
           TVX_PaintChannelEighth;
}

// The mesh of the object an event owns; null without one.
TVX_Mesh* OwnerMesh(KZMEvent* event, TVX_Object** objectOut = nullptr)
{
    // The object is handed out even when it has no mesh, so a caller that wants its name must
    // still check the returned mesh first.
    TVX_Object* object = GetThingyFromID<TVX_Object>(event->GetOwnerID());
    if (objectOut) *objectOut = object;
    return object ? object->GetMesh() : nullptr;
}

// The symmetry manager is told before the viewports, so the redraw that follows can use the
// updated symmetry state.
void SymmetryChanged(TVX_Mesh* mesh)
{
    if (TVX_WorkerManager* hub = TVX_Hub(); hub && hub->SymmetryManager())
        hub->SymmetryManager()->OnSymmetrySettingsChanged(mesh, true);
    AllViewportsChanged();
}

// 2002: the symmetry plane through the average of the selected vertices.
bool SymmetryOffsetFromSelection(KZMEvent* event)
{
    // Sums the positions of the selected vertices on all three axes and stores the mean on the
    // mesh's symmetry axis. With selected x values of 1, 2 and 6 on axis 0, the offset becomes 9 /
    // 3 = 3. The sums are doubles, so a large selection does not lose precision as it would in
    // float.
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = OwnerMesh(event, &object);
    if (!mesh) return false;
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        // Selection is a weight, not a flag. The limit sits just under 0.05, so a weight of 0.05
        // counts and 0.04 does not.
        if (!(mesh->GetResolvedVSelect(v) > 0.0499f)) continue;
        // Vertices are stored as packed x, y, z triples, so vertex v starts at index v * 3.
        const float* p = &mesh->baseVertices.data[v * 3];
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
        ++count;
    }
    // Guards the division below. The object can be used here without a test because the mesh was
    // reached through it.
    if (count == 0) {
        OS.WarningMessageNoRepeat(Lang.GetText(755), object->GetName());
        return false;
    }
    // The axis indexes sum, which has three entries. A value outside 0 to 2 falls back to axis 0
    // and so cannot read past the array.
    const int axis = mesh->SymmetryAxis >= 0 && mesh->SymmetryAxis <= 2 ? mesh->SymmetryAxis : 0;
    mesh->SymmetryOffset = static_cast<float>(sum[axis] / count);
    OS.PrintMessageNoRepeat("%s - %.8f", Lang.GetText(750), mesh->SymmetryOffset);
    SymmetryChanged(mesh);
    return true;
}

void TilingFollowUps()
{
    TVX_ToolManager* tools = Tools();
    TVX_BrushTileManager* tiles = Tiles();
    // The null test on currentTool matters: without it, a missing current tool would equal a
    // missing tileSetupTool and the event would be pushed with no tool active.
    if (tools && tiles && tools->currentTool && tools->currentTool == tools->tileSetupTool && !tiles->TileBrushTexture)
        KZMEvents_PushEvent(1031);
    AllViewportsChanged();
    InvalidateOverlay();
    KZMEvents_PushEvent(12016);
}

// 2012-2014: one direction of the current tool switched.
void ToggleDirection(int command)
{
    // Three outcomes are possible: an exclusive depth direction gives way, the chosen direction
    // becomes the only one, or the chosen flag simply flips. Afterwards flag still points at the
    // requested direction, and both the tool's hook and the message use it.
    TVX_Tool* tool = CurrentTool();
    if (!tool || !tool->DirectionIsEnabled()) return;
    // Depth needs its own check because DirectionIsEnabled alone does not say that the tool offers
    // a depth direction.
    if (command == 2014 && !tool->DepthIsEnabled()) return;
    bool* flag = command == 2012 ? tool->GetDirHorizPtr() : command == 2013 ? tool->GetDirVertPtr() : tool->GetDirDepthPtr();
    // Only the horizontal and vertical commands can be blocked. Command 2014 acts on depth itself
    // and goes on to the branches below.
    const bool depthBlocks = command != 2014 && tool->DepthIsEnabled() && tool->DepthIsExclusive() && tool->GetDirDepth();
    if (depthBlocks) {
        // An exclusive depth direction is switched off instead.
        tool->SetDirDepth(false);
    } else if (tool->AllDirectionsExclusive()) {
        // With exclusive directions the command selects and does not toggle: choosing a direction
        // that is already on leaves it on, and exactly one of the three ends up set.
        tool->SetDirHoriz(command == 2012);
        tool->SetDirVert(command == 2013);
        tool->SetDirDepth(command == 2014);
    } else {
        *flag = !*flag;
    }
    tool->OnDirChange(flag);
    const std::string name = command == 2012 ? Lang.GetText(91) : command == 2013 ? Lang.GetText(97) : tool->GetDepthName();
    OS.PrintMessageNoRepeat("%s - %s", name.c_str(), OnOff(*flag));
    KZMEvents_PushEvent(12015);
}

// 2028-2030: a direction set through its pointer.
void SetDirection(KZMEvent* event)
{
    // The event's value is stored first and then corrected, so that the direction rules are
    // applied to the state the user asked for. A get stops right after the value is copied out.
    TVX_Tool* tool = CurrentTool();
    if (!tool) return;
    const int command = event->GetCommand();
    bool* flag = command == 2028 ? tool->GetDirHorizPtr() : command == 2029 ? tool->GetDirVertPtr() : tool->GetDirDepthPtr();
    ProcessLiveBoolEvent(event, *flag, 0);
    if (event->liveAccess != TVX_LiveSet) return;
    // For 2028 and 2029 in exclusive mode, the chosen direction ends up on whatever value the
    // event carried. In the non-exclusive case, switching off the last active direction is undone:
    // with only vertical on, a 2029 event carrying 0 leaves vertical on.
    if (tool->AllDirectionsExclusive()) {
        if (command == 2028) {
            tool->SetDirHoriz(true);
            tool->SetDirVert(false);
            tool->SetDirDepth(false);
        } else if (command == 2029) {
            tool->SetDirHoriz(false);
            tool->SetDirVert(true);
            tool->SetDirDepth(false);
        } else {
            tool->SetDirHoriz(false);
            tool->SetDirVert(false);
        }
    } else if (!tool->GetDirHoriz() && !tool->GetDirVert() && !tool->GetDirDepth()) {
        *flag = true;
    }
    KZMEvents_PushEvent(12015);
}

// 2025-2027: never all three axes locked.
void DeformerLock(KZMEvent* event, bool& lock, bool unlockX)
{
    // The lock argument refers to one of the tool manager's own flags, so the test for three locks
    // below already sees the new value.
    ProcessLiveBoolEvent(event, lock, 0);
    TVX_ToolManager* tools = Tools();
    if (event->liveAccess != TVX_LiveSet || !tools) return;
    // The lock released is one other than the lock just set, otherwise the user's click would seem
    // to do nothing. Locking X while Y and Z are locked frees Z, and locking Z while X and Y are
    // locked frees X.
    if (tools->DeformerLockX && tools->DeformerLockY && tools->DeformerLockZ) {
        if (unlockX)
            tools->DeformerLockX = false;
        else
            tools->DeformerLockZ = false;
    }
}

// The strength a union gives its morphs, and the shape update of each mesh.
void GiveStrengthToMorphs(TVX_MorphUnion* morphUnion, float value)
{
    // Works through the morphs of one union. A morph whose mesh cannot be found still gets the
    // strength, but no shape update.
    TVX_ObjectManager* objects = TVX_Objects();
    for (int i = 0; i < morphUnion->GetItemCount(); ++i) {
        TVX_Morph* morph = morphUnion->GetItem(i);
        if (!morph) continue;
        // The old strength is read before it is overwritten because the mesh update takes both the
        // old and the new value.
        const float old = morph->strength;
        morph->strength = value;
        TVX_Mesh* mesh = GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID());
        if (!mesh) continue;
        // The mesh's current morph is left out of this update, though its strength changes and its
        // owner is still reported as changed below.
        if (mesh->GetCurrentMorph() != morph) mesh->UpdateMorph_AllDeformationsMinusCurrent(morph, old, value);
        TVX_Object* owner = mesh->GetOwnerObject();
        if (objects && owner) objects->OnShapeChanged(owner, true, true, true);
    }
}

// 2040: a morph union's strength from the morph mixer.
void MorphMixerStrength(KZMEvent* event)
{
    // The event names the union by ID in intParams[0]. Its strength travels as a percentage in
    // floatParams[0], so 50 in the event is 0.5 in the union.
    auto* morphUnion = GetThingyFromID<TVX_MorphUnion>(static_cast<uint32_t>(event->intParams[0]));
    if (!morphUnion) return;
    if (event->liveAccess == TVX_LiveGet) {
        event->floatParams[0] = morphUnion->strength * 100.0f;
        return;
    }
    if (event->liveAccess != TVX_LiveSet) return;
    const float s = event->floatParams[0] * 0.01f;
    morphUnion->strength = s;
    float minimum = 0, maximum = 0;
    int width = 0;
    // The gauge's limits are percentages and its width is in pixels. The width test also keeps the
    // division below from dividing by zero.
    if (TVX_FrontEnd().GaugeLimits(event->GetDispatcherID(), minimum, maximum, width) && width > 0) {
        // Within one pixel of the gauge the morphs snap to 0 % or +-100 %.
        const float r = std::round(s);
        // The 0.01 turns the percent range into strength units. With limits of -100 and 100 on a
        // gauge 200 pixels wide, one pixel is 0.01, so 0.995 becomes 1 while 0.98 stays as it is.
        // Only the morphs receive the snapped value; the union itself keeps s.
        const float value = std::fabs(s - r) < (maximum - minimum) * 0.01f / static_cast<float>(width) ? r : s;
        GiveStrengthToMorphs(morphUnion, value);
        char caption[64];
        std::snprintf(caption, sizeof caption, "%.0f", morphUnion->strength * 100.0f);
        TVX_FrontEnd().SetGaugeCaption(event->GetDispatcherID(), caption);
        TVX_MorphManager* morphs = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr;
        // A change to one multi-selected union is carried over to the other multi-selected ones. A
        // union outside the multi-selection changes alone.
        if (morphUnion->MultiSelected() && morphs && morphs->GetMorphUnions()) {
            for (auto queue = morphs->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0); !queue.IsEmpty(); queue++) {
                TVX_MorphUnion* other = *queue;
                if (other == morphUnion || !other->MultiSelected()) continue;
                // Each of the other unions keeps to its own limits, so a value of 1 becomes 0.5 in
                // a union whose maxStrength is 0.5. The clamped value goes both to that union and
                // to its morphs.
                const float clamped = std::min(std::max(value, other->minStrength), other->maxStrength);
                other->strength = clamped;
                GiveStrengthToMorphs(other, clamped);
            }
        }
    }
    KZMEvents_PushEvent(1004);
}

void ParameterFollowUps(KZMEvent* event)
{
    // intParams[1] and intParams[2] of a parameter event say which refreshes it wants.
    // intParams[0] is not read here because it carries the value of a bool parameter.
    if (event->intParams[2] == 1) KZMEvents_PushEvent(1004);
    if (event->intParams[2] == 2) AllViewportsChanged();
    if (event->intParams[1] == 1) InvalidateOverlay();
}

// 2042-2044: a tool parameter's value.
void ToolParameter(KZMEvent* event)
{
    // GetData gives untyped storage, and the command number alone decides how it is read: 2042 as
    // float, 2043 as int, otherwise bool. Sending a command that does not fit the parameter would
    // misread its memory.
    auto* parameter = GetThingyFromID<TVX_Parameter>(event->GetOwnerID());
    if (!parameter || !parameter->GetData()) return;
    TVX_Tool* tool = parameter->owner;
    const char* toolName = tool ? tool->GetName() : "";
    const int mode = event->liveAccess;
    switch (event->GetCommand()) {
    case 2042: {
        float& value = *static_cast<float*>(parameter->GetData());
        // A percent parameter is stored as a fraction and shown times 100: a stored 0.25 goes out
        // as 25, and an incoming 40 is stored as 0.4.
        const float scale = parameter->percent ? 100.0f : 1.0f;
        if (mode == TVX_LiveGet) event->floatParams[0] = value * scale;
        // A get has already filled in the event at this point, so each mode other than a set
        // leaves without calling the tool or printing.
        if (mode != TVX_LiveSet) return;
        value = parameter->percent ? event->floatParams[0] * 0.01f : event->floatParams[0];
        if (tool) tool->OnParameterChange(parameter);
        if (parameter->percent)
            OS.PrintMessageNoRepeat("%s - %s - %.0f", toolName, parameter->GetName(), value * 100.0f);
        else
            OS.PrintMessageNoRepeat("%s - %s - %.2f", toolName, parameter->GetName(), value);
        ParameterFollowUps(event);
        return;
    }
    case 2043: {
        // The whole number travels in floatParams[0] in both directions, hence the rounding on the
        // way in.
        int& value = *static_cast<int*>(parameter->GetData());
        if (mode == TVX_LiveGet) event->floatParams[0] = static_cast<float>(value);
        if (mode != TVX_LiveSet) return;
        // Stored before the change hook runs, so the tool sees the new value.
        value = RoundHalfAway(event->floatParams[0]);
        if (tool) tool->OnParameterChange(parameter);
        OS.PrintMessageNoRepeat("%s - %s - %d", toolName, parameter->GetName(), value);
        ParameterFollowUps(event);
        return;
    }
    default: {
        // The dispatcher sends only 2042 to 2044 here, so this branch serves 2044. Unlike the
        // numeric branches it uses intParams[0].
        bool& value = *static_cast<bool*>(parameter->GetData());
        if (mode == TVX_LiveGet) event->intParams[0] = value ? 1 : 0;
        if (mode != TVX_LiveSet) return;
        value = event->intParams[0] != 0;
        // Some parameters ask for event 12015 through this flag; the numeric branches do not look
        // at it.
        if (parameter->refreshActionPanel) KZMEvents_PushEvent(12015);
        if (tool) tool->OnParameterChange(parameter);
        ParameterFollowUps(event);
        OS.PrintMessageNoRepeat("%s - %s - %s", toolName, parameter->GetName(), OnOff(value));
        return;
    }
    }
}

// 2073-2082: one step of the current brush's size, strength, density,
// hardness or spacing.
void BrushStep(KZMEvent* event)
{
    // The parameter supplies the name, the strength limits and the proof that the tool has this
    // setting, while the value itself is read and written through the tool's own getters and
    // setters.
    TVX_Tool* tool = CurrentTool();
    if (!tool) return;
    const int command = event->GetCommand();
    // The commands come in pairs, up first and then down. For 2078 the difference is 5, so which
    // is 2 (density) and the odd remainder means down.
    const int which = (command - 2073) / 2;  // 0 size, 1 strength, 2 density, 3 hardness, 4 spacing
    const bool up = (command - 2073) % 2 == 0;
    TVX_Parameter* parameter = nullptr;
    switch (which) {
    case 0: parameter = tool->UsesSizeParameter() ? tool->GetSizeParameter() : nullptr; break;
    case 1: parameter = tool->UsesStrengthParameter() ? tool->GetStrengthParameter() : nullptr; break;
    case 2: parameter = tool->GetDensityParameter(); break;
    case 3: parameter = tool->UsesHardnessParameter() ? tool->GetHardnessParameter() : nullptr; break;
    default: parameter = tool->GetSpacingParameter(); break;
    }
    // The current tool does not offer this setting, so the step is dropped without a message.
    if (!parameter) return;
    // An event with intParams[0] equal to 1 comes from the mouse wheel and scales its step by the
    // wheel sensitivity. Other events use the fixed or size-based step.
    const bool wheel = event->intParams[0] == 1;
    const double m = App ? App->MouseWheelSensitivity : 0.5;
    float current = 0;
    switch (which) {
    case 0: current = tool->GetSize(); break;
    case 1: current = tool->GetStrength(); break;
    case 2: current = tool->GetDensity(); break;
    case 3: current = tool->GetHardness(); break;
    default: current = tool->GetStepPercent(); break;
    }
    double step = 0.05;
    if (which == 0) {
        const double s = current;
        // The step grows with the brush size so that small brushes can be adjusted finely. Size
        // 0.5 gives w = 0.5 and a step of 0.0525, while size 0.1 gives w = 0.04 and a step of
        // 0.0088. Both formulas give 0.25 at size 0.25, so the step does not jump there.
        double w = s >= 0.25 ? s : 4.0 * s * s;
        // A sensitivity of 1 leaves w alone, and 0 forces w to 1 and so the full step of 0.1. A
        // higher setting therefore means finer wheel steps.
        if (wheel) w = w * std::sqrt(m) + (1.0 - std::sqrt(m));
        step = 0.1 * w + 0.005 * (1.0 - w);
    } else if (wheel) {
        // Blends between 0.25 at sensitivity 0 and 0.01 at sensitivity 1; the fallback of 0.5
        // gives 0.13.
        step = 0.01 * m + 0.25 * (1.0 - m);
    }
    // Strength takes its limits from the parameter, which need not be 0 and 1. The other four
    // settings are held between 0 and 1.
    const double low = which == 1 ? parameter->GetFloatMin() : 0.0;
    const double high = which == 1 ? parameter->GetFloatMax() : 1.0;
    double value = current + (up ? step : -step);
    value = std::min(std::max(value, low), high);
    const float stored = static_cast<float>(value);
    switch (which) {
    case 0: tool->SetSize(stored); break;
    case 1: tool->SetStrength(stored); break;
    case 2: tool->SetDensity(stored); break;
    case 3: tool->SetHardness(stored); break;
    default: tool->SetStepPercent(stored); break;
    }
    // Only size and strength steps refresh the brush overlay.
    if (which <= 1) InvalidateOverlay();
    OS.PrintMessageNoRepeat("%s - %s - %.0f", tool->GetName(), parameter->GetName(), stored * 100.0f);
}

void SetCulling(int method)
{
    // The method number is cast straight to the enum without a range check, so callers must pass a
    // valid one.
    if (TVX_WorkerManager* hub = TVX_Hub(); hub && hub->CullingManager())
        hub->CullingManager()->SetCullingMethod(static_cast<TCullingMethod>(method));
    KZMEvents_PushEvent(12015);
}

int SpecialMode()
{
    // Mode 0 means that no special mode is on, and a missing viewport service reads the same way.
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    return viewports ? viewports->GetSpecialDisplayMode() : 0;
}

void SetSpecialMode(int mode)
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->SetSpecialDisplayMode(mode);
}

// Toggling the mode in force turns it off.
void ToggleSpecialMode(int mode) { SetSpecialMode(SpecialMode() == mode ? 0 : mode); }

bool NavShowOrigin()
{
    TVX_ProjectHostSettings host;
    TVX_CallGetProjectHostSettings(host);
    return host.NavShowOrigin;
}

}  // namespace live

// The basic contract of a live event: a get copies the setting into intParams[0], a set copies it
// back, and another access mode changes nothing. A followUp of 0 means that no event is pushed.
// Otherwise it is pushed after the store, even if the value did not change.
void ProcessLiveBoolEvent(KZMEvent* event, bool& setting, int followUp)
{
    if (event->liveAccess == TVX_LiveGet) event->intParams[0] = setting ? 1 : 0;
    if (event->liveAccess != TVX_LiveSet) return;
    setting = event->intParams[0] != 0;
    if (followUp != 0) KZMEvents_PushEvent(followUp);
}

void ProcessLiveFloatEvent(KZMEvent* event, float& setting)
{
    // The value passes through unscaled and without a range check, so limits have to be kept by
    // the sender.
    if (event->liveAccess == TVX_LiveGet) event->floatParams[0] = setting;
    if (event->liveAccess == TVX_LiveSet) setting = event->floatParams[0];
}

void ProcessLivePercentEvent(KZMEvent* event, float& setting)
{
    // The setting is a fraction and the event carries a percentage: 0.75 goes out as 75 and comes
    // back as 0.75.
    if (event->liveAccess == TVX_LiveGet) event->floatParams[0] = setting * 100.0f;
    if (event->liveAccess == TVX_LiveSet) setting = event->floatParams[0] * 0.01f;
}

void ProcessLiveTabletPressure(KZMEvent* event, bool& setting) { ProcessLiveBoolEvent(event, setting, 0); }

void ProcessLiveMouseWheel(KZMEvent* event, bool& setting)
{
    if (event->liveAccess == TVX_LiveGet) event->intParams[0] = setting ? 1 : 0;
    if (event->liveAccess != TVX_LiveSet) return;
    // The App call has to come before the store. It clears the wheel flags, and setting is one of
    // them, so the reverse order would wipe the value just set.
    if (App) App->SetAllMouseWheelDudesToFalse();
    setting = event->intParams[0] != 0;
}

void ProcessLiveBoolEventForPaintOnChannel(KZMEvent* event, bool& channel, int /*followUp*/)
{
    // Stores the flag like ProcessLiveBoolEvent but pushes no event, and so ignores its last
    // argument. After a set it warns while a channel other than the current one is on, which
    // includes switching one channel off while another stays on.
    if (event->liveAccess == TVX_LiveGet) event->intParams[0] = channel ? 1 : 0;
    if (event->liveAccess != TVX_LiveSet) return;
    channel = event->intParams[0] != 0;
    WarningAboutNotPaintingOnCurrentChannelWasGiven = false;
    TVX_ToolManager* tools = live::Tools();
    if (!tools || !live::AnyNamedPaintChannel(*tools)) return;
    // The first warning stops the user with a box. After that the quieter no-repeat form is used,
    // so that switching several channels does not bring up a box each time.
    if (!TVX_PaintChannelWarningShownAsBox) {
        TVX_PaintChannelWarningShownAsBox = true;
        OS.Message("%s", Lang.GetText(1157));
    } else {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1157));
    }
}

// Returns true when the command was dealt with, which includes most cases where a manager or App
// is missing and nothing could be done. False means an unknown command, or a command that lacks
// the mesh or selection it needs.
bool TVX_Events_InterfaceVariablesCB(KZMEvent* event)
{
    using namespace live;
    const int command = event->GetCommand();
    const bool set = event->liveAccess == TVX_LiveSet;
    TVX_ToolManager* tools = Tools();
    TVX_BrushTileManager* tiles = Tiles();
    switch (command) {
    case 2002: return SymmetryOffsetFromSelection(event);
    case 2003:
    case 2004: {
        TVX_Mesh* mesh = OwnerMesh(event);
        if (!mesh) return false;
        // The reference lets both commands share one path for reading, storing and printing.
        // Neither updates the symmetry itself; command 2005 does that separately.
        float& value = command == 2003 ? mesh->SymmetryOffset : mesh->SymmetryPrecision;
        ProcessLiveFloatEvent(event, value);
        if (set) OS.PrintMessageNoRepeat("%s - %.8f", Lang.GetText(command == 2003 ? 750 : 585), value);
        return true;
    }
    case 2005: {
        TVX_Mesh* mesh = OwnerMesh(event);
        if (!mesh) return false;
        SymmetryChanged(mesh);
        return true;
    }
    case 2006:
        if (!tiles) return true;
        ProcessLiveFloatEvent(event, tiles->TileRepeat);
        // The tiled pixels depend on the repeat count, so they are marked out of date as soon as
        // it changes.
        if (set) tiles->InvalidateTiledPixels();
        return true;
    case 2007:
    case 2009:
    case 2010: {
        if (!tiles) return true;
        bool& flag = command == 2007 ? tiles->MixColorAndTexture : command == 2009 ? tiles->FlipBrushTextureX : tiles->FlipBrushTextureY;
        ProcessLiveBoolEvent(event, flag, 0);
        if (set) {
            // The brush image is built from these flags, so it is rebuilt before the overlay and
            // the viewports are refreshed.
            RebuildColorizedBrushImage();
            InvalidateOverlay();
            AllViewportsChanged();
        }
        return true;
    }
    case 2008:
        if (!tools) return true;
        ProcessLiveBoolEvent(event, tools->UseBrushImageAsStencil, 0);
        if (set) {
            RebuildColorizedBrushImage();
            AllViewportsChanged();
        }
        return true;
    case 2011:
        if (!tiles) return true;
        ProcessLiveBoolEvent(event, tiles->TileBrushTexture, 0);
        if (set) TilingFollowUps();
        return true;
    case 2012:
    case 2013:
    case 2014: ToggleDirection(command); return true;
    case 2015:
        if (!tiles) return true;
        // The toggle refuses to work without a brush image, a check that 2011 does not make.
        if (!tiles->HasBrushImage) {
            OS.WarningMessage(Lang.GetText(1483), Lang.GetText(342));
            return true;
        }
        // This command flips the flag whatever access mode the event has, so it suits a shortcut
        // where 2011 suits a check box.
        tiles->TileBrushTexture = !tiles->TileBrushTexture;
        TilingFollowUps();
        OS.PrintMessageNoRepeat("%s - %s", Lang.GetText(342), OnOff(tiles->TileBrushTexture));
        return true;
    case 2016:
        if (!tools) return true;
        ProcessLiveBoolEvent(event, tools->AntiAlias, 0);
        if (set) AllViewportsChanged();
        return true;
    case 2017:
        if (tools) ProcessLiveBoolEvent(event, tools->LockAlphaMask, 0);
        return true;
    case 2018:
        ToggleSpecialMode(1);
        // The language text is itself the format string and receives one string argument, so a
        // translation has to keep a matching placeholder. The mode is read back after the toggle,
        // so the message reports what is really in force.
        OS.PrintMessageNoRepeat(Lang.GetText(1465), OnOff(SpecialMode() == 1));
        return true;
    case 2019:
        // Mode 2 needs a brush image. Without one the special mode is set to 0, which also ends
        // mode 1 or 3 if one of those was on.
        if (tiles && tiles->HasBrushImage) {
            ToggleSpecialMode(2);
            OS.PrintMessageNoRepeat("%s - %s", Lang.GetText(1481), OnOff(SpecialMode() == 2));
            AllViewportsChanged();
        } else {
            OS.WarningMessageNoRepeat(Lang.GetText(1483), Lang.GetText(1481));
            SetSpecialMode(0);
            KZMEvents_PushEvent(12029);
        }
        return true;
    case 2020:
        ToggleSpecialMode(3);
        OS.PrintMessageNoRepeat("%s", Lang.GetText(1657));
        // Clean-up runs only when the toggle has left mode 3, not when it has entered it.
        if (SpecialMode() != 3) TVX_FrontEnd().QuickRenderClean();
        return true;
    case 2021:
        if (tools) tools->SetToolToBrushTileSetup();
        return true;
    case 2022: {
        // The host settings are fetched into a local copy, changed there and written back whole.
        // They must be loaded first even for a set, or the other fields would be overwritten with
        // defaults.
        TVX_ProjectHostSettings host;
        TVX_CallGetProjectHostSettings(host);
        ProcessLiveBoolEvent(event, host.NavShowOrigin, 0);
        if (set) TVX_CallSetProjectHostSettings(host);
        return true;
    }
    case 2023:
        if (App) ProcessLiveBoolEvent(event, App->AutoCentre, 0);
        return true;
    case 2024:
        if (App) ProcessLiveBoolEvent(event, App->SnapToClosestVertex, 12015);
        return true;
    case 2025:
        if (tools) DeformerLock(event, tools->DeformerLockX, false);
        return true;
    case 2026:
        if (tools) DeformerLock(event, tools->DeformerLockY, false);
        return true;
    case 2027:
        // Z passes true so that a third lock releases X. The X and Y cases pass false and release
        // Z instead.
        if (tools) DeformerLock(event, tools->DeformerLockZ, true);
        return true;
    case 2028:
    case 2029:
    case 2030: SetDirection(event); return true;
    case 2034:
        if (tools) ProcessLiveBoolEvent(event, tools->MirrorX, 0);
        return true;
    case 2035:
        if (tools) ProcessLiveBoolEvent(event, tools->MirrorY, 0);
        return true;
    case 2036:
    case 2037: {
        TVX_CullingManager* culling = TVX_Hub() ? TVX_Hub()->CullingManager() : nullptr;
        TVX_SmartCuller* culler = culling ? culling->SmartCuller() : nullptr;
        if (culler) ProcessLiveBoolEvent(event, command == 2036 ? culler->autoAlignBrush : culler->backfaceTest, 0);
        return true;
    }
    case 2038:
        if (tools) ProcessLiveBoolEvent(event, tools->ExtraSoftBrushStrokes, 0);
        return true;
    case 2039:
        if (!App) return true;
        ProcessLivePercentEvent(event, App->InterfaceBrightness);
        if (set) OS.PrintMessageNoRepeat("%s - %.0f", Lang.GetText(365), App->InterfaceBrightness * 100.0f);
        return true;
    case 2040: MorphMixerStrength(event); return true;
    case 2041: {
        TVX_ObjectManager* objects = TVX_Objects();
        if (!objects || !objects->GetCurrentMesh()) return false;
        TVX_UndoManager* undo = TVX_Hub()->UndoManager();
        // Mouse state 0 opens an undo entry before the mixer values move, and state 1 removes it
        // again if they ended up the same. A click without a change therefore leaves no empty undo
        // step.
        if (undo && event->GetMouseState() == 0) undo->SetupUndoForMorphMixerValues(nullptr, Lang.GetText(1240));
        if (undo && event->GetMouseState() == 1) undo->DeleteLastMorphMixerUndoNodeIfNoChange();
        return true;
    }
    case 2042:
    case 2043:
    case 2044: ToolParameter(event); return true;
    case 2045:
        if (App) ProcessLiveTabletPressure(event, App->TabletPressureVariesStrength);
        return true;
    case 2046:
        if (App) ProcessLiveTabletPressure(event, App->TabletPressureVariesPseudoSize);
        return true;
    case 2047:
        if (App) ProcessLiveTabletPressure(event, App->TabletPressureVariesDensity);
        return true;
    case 2048:
        if (App) ProcessLiveTabletPressure(event, App->TabletPressureVariesHardness);
        return true;
    case 2049:
    case 2050:
    case 2051:
    case 2052:
    case 2053:
    case 2054:
    case 2055:
    case 2056: {
        if (!tools) return true;
        // The index is the command minus 2049, so this order is fixed by the command numbers: 2054
        // gives index 5, PaintChannelSpecular. Inserting or sorting entries would connect commands
        // to the wrong channels.
        bool* channels[] = {&tools->PaintChannelCurrent,      &tools->PaintChannelColor,
                            &tools->PaintChannelBump,         &tools->PaintChannelTransparent,
                            &tools->PaintChannelDisplacement, &tools->PaintChannelSpecular,
                            &tools->PaintChannelAmbient,      &TVX_PaintChannelEighth};
        ProcessLiveBoolEventForPaintOnChannel(event, *channels[command - 2049], 0);
        return true;
    }
    case 2057:
    case 2058:
    case 2059:
    case 2060:
    case 2061: {
        if (!App) return true;
        // Indexed by the command minus 2057, so 2059 reaches MouseWheelVarySize. The order must
        // follow the command numbers.
        bool* modes[] = {&App->MouseWheelNavZoom, &App->MouseWheelVaryStrength, &App->MouseWheelVarySize,
                         &App->MouseWheelVaryDensity, &App->MouseWheelVaryHardness};
        ProcessLiveMouseWheel(event, *modes[command - 2057]);
        return true;
    }
    case 2062:
        if (App) ProcessLivePercentEvent(event, App->MouseWheelSensitivity);
        return true;
    case 2063:
        if (App) ProcessLivePercentEvent(event, App->TabletSensitivity);
        return true;
    case 2064:
        if (App) ProcessLivePercentEvent(event, App->TabletCutoff);
        return true;
    case 2065: {
        if (!App) return true;
        // Any type other than vertices switches to vertices, so the toggle only ever sets one of
        // two types.
        if (App->GetSelectionType() == eSelectionType_Vertices) {
            App->SetSelectionType(eSelectionType_Polygons);
            OS.PrintMessageNoRepeat("%s", Lang.GetText(1495));
        } else {
            App->SetSelectionType(eSelectionType_Vertices);
            OS.PrintMessageNoRepeat("%s", Lang.GetText(1494));
        }
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
        AllViewportsChanged();
        return true;
    }
    case 2066:
    case 2067: {
        if (!App) return true;
        const eSelectionType type = command == 2066 ? eSelectionType_Vertices : eSelectionType_Polygons;
        if (event->liveAccess == TVX_LiveGet) event->intParams[0] = App->GetSelectionType() == type ? 1 : 0;
        TVX_SelectionManager* selections = TVX_Hub()->SelectionManager();
        // A set selects the mode named by the command and does not look at intParams[0], so these
        // two work like radio buttons: one is left by choosing the other.
        if (set && selections) {
            if (command == 2066)
                selections->SetSelectionModeToVertex();
            else
                selections->SetSelectionModeToPolygon();
        }
        return true;
    }
    case 2068: SetCulling(0); return true;
    case 2069:
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1670));
        SetCulling(1);
        return true;
    case 2070:
    case 2071:
    // Continues the numbering of the two cases above: 2070, 2071 and 2072 become methods 2, 3 and
    // 4.
    case 2072: SetCulling(command - 2068); return true;
    default:
        // The ten brush steps are taken as a range here because BrushStep works out the setting
        // and direction from the number itself.
        if (command >= 2073 && command <= 2082) {
            BrushStep(event);
            return true;
        }
        return false;
    }
}
