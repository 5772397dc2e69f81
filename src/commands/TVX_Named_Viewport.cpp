// Named commands on the viewports: framing, centring and zeroing, the
// layout, standard views, panning, the viewport clipboard and navigation
// history, special display modes, display modes and shading flags, colours,
// the origin marker, the Quick Render options and viewport presets.

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_NamedCommandRules.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOHooks.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

namespace named_viewport {

using named::Gated;
using named::PanelRefresh;
using named::WholeRefresh;
using Event = TVX_NamedCommandEvent;

// Implements viewport commands as small handlers and hands them to a registry as name and function
// pairs. Handlers find the managers through short accessors at the moment they run, so most of
// them simply skip their work when a manager does not exist. A family has one generic handler that
// reads its parameter from the event's id, and template members that write a fixed id first and
// then call it. Handlers that change settings or modes usually test Gated() first and end with a
// panel, whole or viewport refresh, so the new state has to be stored before that last call.
TVX_ViewportManager* Viewports() { return TVX_GetViewportManager(); }
// Null when there is no manager as well as when no viewport is current. A non-null result
// therefore proves that the manager exists, which is why handlers call Viewports()-> without a
// second test after checking Current().
TVX_Viewport* Current() { return Viewports() ? Viewports()->CurrentViewport() : nullptr; }
TVX_NavigationManager* Navigation() { return TVX_GetNavigationManager(); }
TVX_RenderManager* Render() { return TVX_Hub() ? TVX_Hub()->RenderManager() : nullptr; }
TVX_Object* CurrentObject() { return TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr; }

void AllViewportsChanged()
{
    if (TVX_ViewportManager* viewports = Viewports()) viewports->OnAllViewportsChanged();
}

// The viewports a command "_All" acts on: shown and free to navigate.
template <class Action>
void EachFreeViewport(Action action)
{
    TVX_ViewportManager* viewports = Viewports();
    if (!viewports) return;
    // There are four viewport slots, 0 to 3. A slot may be null, so the pointer is tested before
    // Shown and the navigation lock are read.
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = viewports->Viewport(i);
        if (viewport && viewport->Shown && !viewport->IsNavLocked()) action(viewport);
    }
}

// --- Families: a member runs its generic command with its value as the id;
// the generic reads the id as every command does, so a control carrying an
// object id would override the value. ---

void FrameViewport(Event& event)
{
    TVX_Viewport* viewport = Current();
    if (!viewport) return;
    // The undo setup comes before FrameView, while the viewport still has its old view. Swapping
    // the two would hand it the view that has already been reframed.
    TVX_FrontEnd().SetupNavigationUndo(viewport);
    // The id is cast straight to the framing style: FrameViewport_Object arrives here with 0,
    // FrameViewport_Selection with 1 and FrameViewport_Project with 2. The current object may be
    // null and is passed on as it is.
    viewport->FrameView(CurrentObject(), static_cast<TVX_Framing_Style>(named::EventID(event)));
    TVX_CallOnFinishedNavigating(false);
}

void FrameViewport_All(Event& event)
{
    // Read once before the loop, so every viewport is framed in the same style.
    const auto style = static_cast<TVX_Framing_Style>(named::EventID(event));
    EachFreeViewport([style](TVX_Viewport* viewport) {
        TVX_FrontEnd().SetupNavigationUndo(viewport);
        viewport->FrameView(CurrentObject(), style);
    });
    // Called once after the whole loop, not per viewport, and also when no viewport qualified. The
    // single-viewport command returns before this call if there is no current viewport.
    TVX_CallOnFinishedNavigating(false);
}

void CentreViewport(Event& event)
{
    if (TVX_Viewport* viewport = Current()) Viewports()->CentreViewport(viewport, named::EventID(event));
}

void CentreViewport_All(Event& event)
{
    // The axis id is captured by value: 0, 1 and 2 come from the _X_All, _Y_All and _Z_All
    // members. Hidden and navigation-locked viewports keep their position, whereas CentreViewport
    // does not test either state.
    const int axis = named::EventID(event);
    EachFreeViewport([axis](TVX_Viewport* viewport) { Viewports()->CentreViewport(viewport, axis); });
}

void ZeroViewport(Event& event)
{
    if (TVX_Viewport* viewport = Current()) Viewports()->ZeroViewport(viewport, named::EventID(event));
}

void ZeroViewport_All(Event& event)
{
    const int axis = named::EventID(event);
    EachFreeViewport([axis](TVX_Viewport* viewport) { Viewports()->ZeroViewport(viewport, axis); });
}

void ChangeViewportSetup(Event& event)
{
    // The id is the layout number, the same 0 to 5 that the SetupMember commands pass directly.
    if (!Gated()) TVX_FrontEnd().ChangeViewportSetup(named::EventID(event));
}

// A shading flag of the current viewport's own display layer.
void SetViewportShadingOption(Event& event)
{
    if (Gated()) return;
    TVX_Viewport* viewport = Current();
    // Both the viewport and its layer can be missing; either case ends the command before anything
    // is changed or refreshed.
    TVX_Layer* layer = viewport ? viewport->GetLayer() : nullptr;
    if (!layer) return;
    // The id is itself the flag to change, for example TVX_Layer_Smooth, not an index into a list
    // of flags.
    const auto bit = static_cast<unsigned int>(named::EventID(event));
    // CheckboxValue gets the flag's present state along with the event, and its result is what the
    // layer stores.
    layer->SetFlag(bit, named::CheckboxValue(event, layer->HasFlag(bit)));
    // The visible layers are updated and the viewport is reported as changed only after the flag
    // is stored, so both work from the new value.
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->UpdateVisibleLayers();
    if (TVX_ViewportManager* viewports = Viewports()) viewports->OnSingleViewportChanged(viewport);
    PanelRefresh();
}

// Binds a value at compile time, which gives each family member a plain function pointer the
// command table can hold. CentreViewport_Y, for instance, sets event.id to 1 and then runs
// CentreViewport, which reads that 1 back as its axis.
template <TVX_NamedCommandFn generic, int value>
void Member(Event& event)
{
    event.id = value;
    generic(event);
}

// Passes its configuration directly instead of going through event.id, so an object id carried by
// a control cannot replace it as it can with Member.
template <int configuration>
void SetupMember(Event&)
{
    if (!Gated()) TVX_FrontEnd().ChangeViewportSetup(configuration);
}

template <int bit>
void ShadingMember(Event& event)
{
    // Tested before event.id is written, so a refused command leaves the event untouched.
    // SetViewportShadingOption then makes the same test again for callers that reach it directly.
    if (Gated()) return;
    event.id = bit;
    SetViewportShadingOption(event);
}

// --- Views, panning, clipboard and history ---

template <int command>
void Post(Event&)
{
    // Hands the event number to the event queue, unlike FullWindowNow, which has its event
    // processed before it returns.
    KZMEvents_PushEvent(command);
}

void ResetCurrentViewport(Event&) { TVX_FrontEnd().ResetCurrentViewport(); }
void ResetAllViewports(Event&) { TVX_FrontEnd().ResetAllViewports(); }

// Opposite directions pass the same quarter step with opposite signs. Up is negative in the second
// argument, while left is positive in the first, so the signs cannot be guessed from the direction
// names.
void MoveViewport_Up(Event&) { TVX_FrontEnd().MoveViewport(0.0f, -0.25f); }
void MoveViewport_Down(Event&) { TVX_FrontEnd().MoveViewport(0.0f, 0.25f); }
void MoveViewport_Left(Event&) { TVX_FrontEnd().MoveViewport(0.25f, 0.0f); }
void MoveViewport_Right(Event&) { TVX_FrontEnd().MoveViewport(-0.25f, 0.0f); }

// The manager's method is a template argument, so one null-checked body serves copy and paste for
// one viewport or for all of them.
template <void (TVX_NavigationManager::*operation)()>
void OnNavigation(Event&)
{
    if (TVX_NavigationManager* navigation = Navigation()) (navigation->*operation)();
}

// Wraps OnNavigation for undo and redo, adding the gate before it and a whole refresh after it.
// The refresh also runs when there is no navigation manager.
template <void (TVX_NavigationManager::*operation)()>
void NavigationHistory(Event& event)
{
    if (Gated()) return;
    OnNavigation<operation>(event);
    WholeRefresh();
}

// 7036 at once: owner 0 toggles the current panel's full-window state,
// owner 1 follows the viewports' own maximized flags (a preset's).
void FullWindowNow(uint32_t owner) { KZMProcessEventNow(TVX_Events_ViewportCB, owner, 7036); }

void ToggleMaximizeViewport(Event&)
{
    // Drawing is frozen before the full-window state changes. Event 7036 is processed inside
    // FullWindowNow, so the refresh that follows already sees the new state.
    TVX_FrontEnd().FreezeInterfaceDrawing();
    FullWindowNow(0);
    WholeRefresh();
}

// The counterpart of OnNavigation for the viewport manager. It is used by the colour commands and
// makes no refresh call of its own.
template <void (TVX_ViewportManager::*operation)()>
void OnViewports(Event&)
{
    if (TVX_ViewportManager* viewports = Viewports()) (viewports->*operation)();
}

// The registered modes are 1, 2 and 4. The panel is refreshed even when there is no current
// viewport to change.
template <int mode>
void DisplayMode(Event&)
{
    if (TVX_Viewport* viewport = Current()) Viewports()->SetViewportDisplayMode(viewport, mode);
    PanelRefresh();
}

// The id is the interned-string id of a channel name.
void SetViewportDisplayTextureChannel(Event& event)
{
    const char* channel = int2string(named::EventID(event));
    // An id with no string behind it ends the command here, before the display channel or the
    // panel is touched.
    if (!channel) return;
    if (TVX_Viewport* viewport = Current()) Viewports()->SetViewportDisplayChannel(viewport, channel);
    PanelRefresh();
}

void SetShowOrigin(Event& event)
{
    if (Gated()) return;
    TVX_ProjectHostSettings host;
    // The settings are fetched whole, changed in one field and written back whole. Without this
    // fetch, the write would replace the other host settings with the defaults of a fresh struct.
    TVX_CallGetProjectHostSettings(host);
    named::Checkbox(event, host.NavShowOrigin);
    TVX_CallSetProjectHostSettings(host);
    AllViewportsChanged();
}

void RunPreset(TVX_ViewportPresetCommand command) { TVX_FrontEnd().RunViewportPresetCommand(command); }

void CreateViewportPreset(Event&)
{
    RunPreset(TVX_ViewportPresetCommand::Create);
    WholeRefresh();
}

void DeleteViewportPreset(Event&)
{
    RunPreset(TVX_ViewportPresetCommand::Delete);
    WholeRefresh();
}

void UseViewportPreset(Event&)
{
    RunPreset(TVX_ViewportPresetCommand::Use);
    // Has to follow the preset command, because owner 1 reads the viewports' maximized flags. Sent
    // earlier, it would act on the flags from before the preset was used.
    FullWindowNow(1);
    WholeRefresh();
}

// --- Special display modes ---

int SpecialMode() { return Viewports() ? Viewports()->GetSpecialDisplayMode() : 0; }

// Toggles the mode; true when it is now active.
bool ToggleSpecial(int mode)
{
    // The result comes from reading the mode back, not from assuming that the toggle worked.
    // Without a manager SpecialMode() gives 0, so for modes 1 to 4 the answer is false.
    if (TVX_ViewportManager* viewports = Viewports()) viewports->ToggleSpecialDisplayMode(mode);
    return SpecialMode() == mode;
}

const char* OnOff(bool on) { return Lang.GetText(on ? 1463 : 1464); }

void SetViewportHotSelection(Event&)
{
    if (Gated()) return;
    TVX_Application::PrintMessageForBoolChange(ToggleSpecial(1), Lang.GetText(1465));
    WholeRefresh();
}

void SetViewportQuickRender(Event&)
{
    if (Gated()) return;
    // The state is kept because it is needed twice, for the message and for the cleanup. Calling
    // ToggleSpecial again to ask for it would flip the mode back.
    const bool on = ToggleSpecial(3);
    TVX_Application::PrintMessageForBoolChange(on, Lang.GetText(1657));
    // Runs only when mode 3 is not active after the toggle.
    if (!on) TVX_FrontEnd().QuickRenderClean();
    PanelRefresh();
}

void SetViewportResolutionVisualizer(Event&)
{
    if (Gated()) return;
    const bool on = ToggleSpecial(4);
    OS.PrintMessageNoRepeat("%s - %s", Lang.GetText(1717), OnOff(on));
    AllViewportsChanged();
    PanelRefresh();
}

void SetViewportBrushTile(Event&)
{
    if (Gated()) return;
    TVX_BrushTileManager* tiles = TVX_Hub() ? TVX_Hub()->BrushTileManager() : nullptr;
    // Mode 2 is toggled only while the brush-tile manager has a current texture brush image.
    // Otherwise the command warns, sets the special mode to 0 whichever one was active, and queues
    // event 12029. The panel refresh is shared by both paths.
    if (tiles && tiles->GetCurrentTextureBrushImage()) {
        const bool on = ToggleSpecial(2);
        OS.PrintMessageNoRepeat("%s - %s", Lang.GetText(1481), OnOff(on));
        AllViewportsChanged();
    } else {
        OS.WarningMessageNoRepeat(Lang.GetText(1483), Lang.GetText(1481));
        if (TVX_ViewportManager* viewports = Viewports()) viewports->SetSpecialDisplayMode(0);
        KZMEvents_PushEvent(12029);
    }
    PanelRefresh();
}

// --- Quick Render options ---

template <bool TVX_RenderManager::*flag>
void QuickRenderFlag(Event& event)
{
    if (Gated()) return;
    // The member pointer selects which option the checkbox works on, so all the Quick Render
    // switches share this body. The viewports are told of a change even if there is no render
    // manager.
    if (TVX_RenderManager* render = Render()) named::Checkbox(event, render->*flag);
    AllViewportsChanged();
}

}  // namespace named_viewport

namespace {

void StoreQuickRenderFraction(float TVX_RenderManager::*setting, float value)
{
    if (named::Gated()) return;
    // Values arrive as percentages and are stored as fractions: 50 becomes 0.5 and 100 becomes
    // 1.0. Nothing is clamped here, so 150 is stored as 1.5.
    if (TVX_RenderManager* render = named_viewport::Render()) render->*setting = value * 0.01f;
}

}  // namespace

// This handler and the two after it take a float beside the event, unlike the commands in the
// table below, and they do not appear in that table. Each one only chooses the render setting that
// receives the fraction.
void TVX_QuickRenderBumpStrengthChanged(TVX_NamedCommandEvent&, float value)
{
    StoreQuickRenderFraction(&TVX_RenderManager::GlobalBumpStrength, value);
}

void TVX_QuickRenderDisplacementStrengthChanged(TVX_NamedCommandEvent&, float value)
{
    StoreQuickRenderFraction(&TVX_RenderManager::GlobalDisplacementStrength, value);
}

void TVX_QuickRenderQualityChanged(TVX_NamedCommandEvent&, float value)
{
    StoreQuickRenderFraction(&TVX_RenderManager::RenderQuality, value);
}

void TVX_RegisterNamedViewportCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_viewport;
    // A new command needs one row here. The array is local, but the names are string literals and
    // the commands are functions, so the pointers given to the registry stay valid after this
    // function returns.
    const struct {
        const char* name;
        TVX_NamedCommandFn command;
    } commands[] = {
        {"FrameViewport", FrameViewport},
        {"FrameViewport_Object", Member<FrameViewport, 0>},
        {"FrameViewport_Selection", Member<FrameViewport, 1>},
        {"FrameViewport_Project", Member<FrameViewport, 2>},
        {"FrameViewport_All", FrameViewport_All},
        {"FrameViewport_Object_All", Member<FrameViewport_All, 0>},
        {"FrameViewport_Selection_All", Member<FrameViewport_All, 1>},
        {"FrameViewport_Project_All", Member<FrameViewport_All, 2>},
        {"CentreViewport", CentreViewport},
        {"CentreViewport_X", Member<CentreViewport, 0>},
        {"CentreViewport_Y", Member<CentreViewport, 1>},
        {"CentreViewport_Z", Member<CentreViewport, 2>},
        {"CentreViewport_All", CentreViewport_All},
        {"CentreViewport_X_All", Member<CentreViewport_All, 0>},
        {"CentreViewport_Y_All", Member<CentreViewport_All, 1>},
        {"CentreViewport_Z_All", Member<CentreViewport_All, 2>},
        {"ZeroViewport", ZeroViewport},
        {"ZeroViewport_X", Member<ZeroViewport, 0>},
        {"ZeroViewport_Y", Member<ZeroViewport, 1>},
        {"ZeroViewport_Z", Member<ZeroViewport, 2>},
        {"ZeroViewport_All", ZeroViewport_All},
        {"ZeroViewport_X_All", Member<ZeroViewport_All, 0>},
        {"ZeroViewport_Y_All", Member<ZeroViewport_All, 1>},
        {"ZeroViewport_Z_All", Member<ZeroViewport_All, 2>},
        {"ChangeViewportSetup", ChangeViewportSetup},
        {"ChangeViewportSetup_OneViewport", SetupMember<0>},
        {"ChangeViewportSetup_TwoViewportsTall", SetupMember<1>},
        {"ChangeViewportSetup_TwoViewportsWide", SetupMember<2>},
        {"ChangeViewportSetup_ThreeViewports", SetupMember<3>},
        {"ChangeViewportSetup_FourViewports", SetupMember<4>},
        {"ChangeViewportSetup_FourViewportsB", SetupMember<5>},
        {"SetViewportShadingOption", SetViewportShadingOption},
        {"SetViewportShadingOption_Smooth", ShadingMember<TVX_Layer_Smooth>},
        {"SetViewportShadingOption_Filter", ShadingMember<TVX_Layer_Filter>},
        {"SetViewportShadingOption_WireFrameOverlay", ShadingMember<TVX_Layer_WireFrameOverlay>},
        {"SetViewportShadingOption_VertexOverlay", ShadingMember<TVX_Layer_VertexOverlay>},
        {"SetViewportShadingOption_UseLighting", ShadingMember<TVX_Layer_UseLighting>},
        {"SetViewportToFront", Post<7008>},
        {"SetViewportToBack", Post<7009>},
        {"SetViewportToLeft", Post<7010>},
        {"SetViewportToRight", Post<7011>},
        {"SetViewportToTop", Post<7012>},
        {"SetViewportToBottom", Post<7013>},
        {"RefreshAllViewports", Post<7020>},
        {"ResetCurrentViewport", ResetCurrentViewport},
        {"ResetAllViewports", ResetAllViewports},
        {"MoveViewport_Up", MoveViewport_Up},
        {"MoveViewport_Down", MoveViewport_Down},
        {"MoveViewport_Left", MoveViewport_Left},
        {"MoveViewport_Right", MoveViewport_Right},
        {"CopyViewport", OnNavigation<&TVX_NavigationManager::CopyViewport>},
        {"PasteViewport", OnNavigation<&TVX_NavigationManager::PasteViewport>},
        {"CopyAllViewports", OnNavigation<&TVX_NavigationManager::CopyAllViewports>},
        {"PasteAllViewports", OnNavigation<&TVX_NavigationManager::PasteAllViewports>},
        {"UndoNavigation", NavigationHistory<&TVX_NavigationManager::Undo>},
        {"RedoNavigation", NavigationHistory<&TVX_NavigationManager::Redo>},
        {"ToggleMaximizeViewport", ToggleMaximizeViewport},
        {"ChangeBackgroundColor1", OnViewports<&TVX_ViewportManager::ChangeBackgroundColor1>},
        {"ChangeBackgroundColor2", OnViewports<&TVX_ViewportManager::ChangeBackgroundColor2>},
        {"ChangeBothBackgroundColors", OnViewports<&TVX_ViewportManager::ChangeBothBackgroundColors>},
        {"RevertBackgroundColors", OnViewports<&TVX_ViewportManager::RevertBackgroundColors>},
        {"ChangeWireframeColor", OnViewports<&TVX_ViewportManager::ChangeWireframeColor>},
        {"SetViewportDisplayMode_LayerColors", DisplayMode<1>},
        {"SetViewportDisplayMode_MaterialColors", DisplayMode<2>},
        {"SetViewportDisplayMode_SimpleGrey", DisplayMode<4>},
        {"SetViewportDisplayTextureChannel", SetViewportDisplayTextureChannel},
        {"SetShowOrigin", SetShowOrigin},
        {"CreateViewportPreset", CreateViewportPreset},
        {"DeleteViewportPreset", DeleteViewportPreset},
        {"UseViewportPreset", UseViewportPreset},
        {"SetViewportHotSelection", SetViewportHotSelection},
        {"SetViewportQuickRender", SetViewportQuickRender},
        {"SetViewportResolutionVisualizer", SetViewportResolutionVisualizer},
        {"SetViewportBrushTile", SetViewportBrushTile},
        {"QuickRenderRenderMixColorsChanged", QuickRenderFlag<&TVX_RenderManager::RenderMixColors>},
        {"QuickRenderRenderColorMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderColorMaps>},
        {"QuickRenderRenderBumpMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderBumpMaps>},
        {"QuickRenderRenderTransparencyMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderTransparencyMaps>},
        {"QuickRenderRenderDisplacementMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderDisplacementMaps>},
        {"QuickRenderRenderSpecularMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderSpecularMaps>},
        {"QuickRenderRenderAmbientMapsChanged", QuickRenderFlag<&TVX_RenderManager::RenderAmbientMaps>},
        {"QuickRenderRenderDoubleSidedChanged", QuickRenderFlag<&TVX_RenderManager::RenderDoubleSided>},
    };
    for (const auto& entry : commands) registry.Register(entry.name, entry.command);
}
