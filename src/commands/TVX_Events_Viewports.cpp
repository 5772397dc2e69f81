/*
 * Carries out viewport commands 7001 to 7039. TVX_Events_ViewportCB switches on the command number
 * and does short jobs in place, while longer ones go to helpers in the viewports namespace.
 * Targets are mostly looked up from the event's owner, as a panel or as a viewport, with the
 * current viewport as the fallback. Changes are then announced through SingleChanged or
 * AllChanged, and some helpers queue 7016 or 7018, which this switch also handles. A false result
 * mostly means that the command was refused, had no target or is not handled here.
 */
#include "commands/TVX_ViewportCommands.h"

#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/gl/TVX_glDisplayList.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

// Set by 7001 and cleared by 7003, both only in special display mode 2. In between, a further 7001
// does nothing.
bool TVX_RealTimeTilingDrawing = false;

namespace viewports {

// Can be null, so callers test the result before using it.
TVX_ViewportServices* Service() { return TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport); }

void AllChanged()
{
    if (TVX_ViewportServices* service = Service()) service->OnAllViewportsChanged();
}

void SingleChanged(TVX_Viewport* viewport)
{
    // Without a manager to take the single viewport, all viewports are told to redraw, which
    // covers the changed one too.
    if (TVX_ViewportManager* manager = TVX_GetViewportManager())
        manager->OnSingleViewportChanged(viewport);
    else
        AllChanged();
}

TVX_Viewport* CurrentViewport()
{
    // The front end's current panel wins over the service's own idea of the current viewport. The
    // result is null when neither has one.
    if (TVX_Viewport* viewport = TVX_FrontEnd().CurrentPanelViewport()) return viewport;
    return Service() ? Service()->CurrentViewport() : nullptr;
}

// The viewport of the owner's panel, else the current one.
TVX_Viewport* PanelTarget(KZMEvent* event)
{
    if (TVX_Viewport* viewport = TVX_FrontEnd().PanelViewport(event->GetOwnerID())) return viewport;
    return CurrentViewport();
}

// The owner taken as a viewport, else the current one.
TVX_Viewport* ViewportTarget(KZMEvent* event)
{
    if (auto* viewport = GetThingyFromID<TVX_Viewport>(event->GetOwnerID())) return viewport;
    return CurrentViewport();
}

// Without a service the mode reads as 0, so the branches for mode 2 do not run.
int SpecialMode() { return Service() ? Service()->GetSpecialDisplayMode() : 0; }

void FlashOrientation(TVX_Viewport* viewport)
{
    // The owner is the viewport itself, not its panel, which is why 7016 also tries the owner ID
    // as a viewport. The flash happens when the queued event is handled, not during this call.
    auto* event = new KZMEvent(7016);
    event->SetOwner(viewport);
    KZMEvents_PushEvent(event);
}

bool CopyMain(KZMEvent* event)
{
    TVX_Viewport* target = ViewportTarget(event);
    TVX_Viewport* main = Service() ? Service()->GetViewport(0) : nullptr;
    // Every refusal is tested before the undo setup and the message, so a refused copy leaves no
    // trace. Viewport 0 is the source.
    if (TVX_FrontEnd().ControlHoldsMouse() || !target || !main || target->IsNavLocked()) return false;
    TVX_FrontEnd().SetupNavigationUndo(target);
    OS.PrintMessageNoRepeat("%s", Lang.GetText(1454));
    target->CloneViewport(main, event->intParams[0] == 1);
    SingleChanged(target);
    TVX_CallOnFinishedNavigating(true);
    FlashOrientation(target);
    return true;
}

bool StandardView(KZMEvent* event)
{
    TVX_Viewport* target = ViewportTarget(event);
    if (!target) return false;
    // A locked viewport is refused with a warning and a flash to show which one it is, while the
    // navigation lock below refuses silently.
    if (target->IsLocked()) {
        OS.WarningMessage(Lang.GetText(1461), target->GetName());
        FlashOrientation(target);
        return false;
    }
    if (target->IsNavLocked()) return false;
    // Position of the command in 7008 to 7013, used for both the message and the view table. For
    // example, 7010 gives 2, hence text 993 and the Left view. The commands, the texts from 991 on
    // and the table must therefore keep the same order.
    const int which = event->GetCommand() - 7008;
    TVX_FrontEnd().SetupNavigationUndo(target);
    OS.PrintMessageNoRepeat("%s", Lang.GetText(991 + which));
    const TVX_StandardView views[] = {TVX_StandardView::Front, TVX_StandardView::Back, TVX_StandardView::Left,
                                      TVX_StandardView::Right, TVX_StandardView::Top,  TVX_StandardView::Bottom};
    target->SetToStandardView(views[which], event->intParams[0] == 1);
    SingleChanged(target);
    TVX_CallOnFinishedNavigating(false);
    return true;
}

// 7017: the wheel varies the brush, or zooms, as the wheel mode says.
bool MouseWheel(KZMEvent* event)
{
    TVX_Viewport* viewport = PanelTarget(event);
    if (!viewport || !App) return false;
    const int movement = event->intParams[0];
    // Only the sign of the movement counts further down, so zero has no direction and is taken as
    // handled.
    if (movement == 0) return true;
    int up = 0;
    // The first mode that is on wins, in this order. Each number is the event for a step up, and
    // the next number is the step down: with the size mode on, a positive movement queues 2073 and
    // a negative one 2074.
    if (App->MouseWheelVaryStrength) up = 2075;
    else if (App->MouseWheelVarySize) up = 2073;
    else if (App->MouseWheelVaryDensity) up = 2077;
    else if (App->MouseWheelVaryHardness) up = 2079;
    if (up) {
        auto* step = new KZMEvent(movement > 0 ? up : up + 1);
        step->intParams[0] = 1;
        KZMEvents_PushEvent(step);
        return true;
    }
    // With no wheel mode on at all, the event still counts as handled and nothing changes.
    if (!App->MouseWheelNavZoom) return true;
    const float u = viewport->XtoU(static_cast<float>(event->GetX()));
    const float v = viewport->YtoV(static_cast<float>(event->GetY()));
    const double m = App->MouseWheelSensitivity;
    // The sensitivity blends the zoom step between 2.0 at 0 and 1.05 at 1. At 0.5 it is 0.525 +
    // 1.0 = 1.525.
    const float f = static_cast<float>(1.05 * m + 2.0 * (1.0 - m));
    // The two directions use reciprocal factors, so their product is 1: with a step of 1.525, a
    // negative movement gives 1.525 and a positive one about 0.656.
    const float factor = movement < 0 ? f : 1.0f / f;
    // Only a program with its zoom navigator zooms (and says so).
    if (TVX_FrontEnd().PerformZoom(viewport, factor, u, v)) OS.PrintMessageNoRepeat("%s", Lang.GetText(983));
    return true;
}

void RefreshEverything()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(1597));
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    // The map tree may be missing even when the manager exists. Each map source queued from it is
    // reported as wholly changed.
    if (maps && maps->GetMapTree())
        for (auto queue = maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0); !queue.IsEmpty(); queue++)
            maps->OnWholeMapChanged(queue.Front());
    // Display lists and mesh data are invalidated before the viewports are told to redraw, so that
    // the redraw does not rely on the old ones.
    TVX_glDisplayList::InvalidateAll();
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->InvalidateAllInOSpace();
    AllChanged();
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        objects->OnFullSurfaceChanged();
        objects->OnShapeChanged(true, true, true);
    }
    if (maps) {
        maps->OnMapLayerChanged();
        maps->OnMapTopologyChanged();
    }
    if (hub && hub->SymmetryManager()) hub->SymmetryManager()->OnSymmetrySettingsChanged(true);
    if (hub && hub->SelectionManager()) hub->SelectionManager()->AfterFullSelection(true, false);
}

bool Frame(KZMEvent* event, TVX_Framing_Style style)
{
    TVX_Viewport* viewport = PanelTarget(event);
    if (!viewport) return false;
    TVX_FrontEnd().SetupNavigationUndo(viewport);
    // The object may be null, when there is no object manager or no current object; the framing
    // call is made all the same.
    viewport->FrameView(TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr, style);
    TVX_CallOnFinishedNavigating(false);
    return true;
}

// 7026-7031: one look-at coordinate centred on the objects, or zeroed.
bool CentreOrZero(KZMEvent* event, bool centre)
{
    TVX_Viewport* viewport = PanelTarget(event);
    if (!viewport) return false;
    // Maps the command to 0, 1 or 2 for x, y or z: 7027 gives 7027 - 7026 = 1, and 7031 gives 7031
    // - 7029 = 2.
    const int axis = (event->GetCommand() - (centre ? 7026 : 7029));
    TVX_FrontEnd().SetupNavigationUndo(viewport);
    TVX_Vector3 point = viewport->GetLookAt();
    // Stays 0 when zeroing, and also when centring without an object manager. The other two
    // coordinates keep their values.
    float value = 0.0f;
    if (centre && TVX_Objects()) value = TVX_Objects()->WorldCentre[axis];
    (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = value;
    viewport->SetLookAt(point);
    SingleChanged(viewport);
    return true;
}

// 7036: the target panel fills the canvas, or no longer does.
bool FullWindow(KZMEvent* event)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    const uint32_t owner = event->GetOwnerID();
    TVX_Viewport* target = frontEnd.PanelViewport(owner);
    if (!target) target = CurrentViewport();
    TVX_ViewportServices* service = Service();
    // Having nothing to act on still counts as handled here, unlike in the other helpers.
    if (!target || !service) return true;
    TVX_ViewportManager* manager = TVX_GetViewportManager();
    if (service->CurrentViewport() != target && manager) manager->SetCurrentViewport(target);
    AllChanged();
    const uint32_t panel = frontEnd.ViewportPanel(target);
    // Read before anything changes, so this is the panel that filled the canvas on entry, or 0 for
    // none.
    const uint32_t full = frontEnd.FullWindowPanel();
    // For owner 1 the Maximized flag is obeyed and left as it is: set, the target's panel is
    // raised; clear, the full panel is lowered if there is one. Any other owner toggles the state
    // and rewrites the flags.
    if (owner == 1) {
        if (target->Maximized) {
            frontEnd.SetFullWindowPanel(panel);
            frontEnd.RaisePanel(panel, true);
        } else if (full) {
            frontEnd.RaisePanel(full, false);
            frontEnd.SetFullWindowPanel(0);
        }
    } else {
        // Clearing all four flags first leaves at most one of these viewports maximized
        // afterwards.
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = service->GetViewport(i)) viewport->Maximized = 0;
        // An existing full panel is only released, even if it belongs to another viewport. If A is
        // full and the event targets B, A goes back and B needs a second event to fill the canvas.
        if (full) {
            frontEnd.RaisePanel(full, false);
            frontEnd.SetFullWindowPanel(0);
        } else {
            target->Maximized = 1;
            frontEnd.SetFullWindowPanel(panel);
            frontEnd.RaisePanel(panel, true);
        }
    }
    AllChanged();
    frontEnd.UpdateViewports();
    KZMEvents_PushEvent(7018);
    TVX_CallPostRedisplay();
    return true;
}

}  // namespace viewports

bool TVX_Events_ViewportCB(KZMEvent* event)
{
    using namespace viewports;
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    // May be null; only 7002 uses it, and tests it first.
    TVX_BrushTileManager* tiles = TVX_Hub() ? TVX_Hub()->BrushTileManager() : nullptr;
    const int command = event->GetCommand();
    switch (command) {
    case 7001:
        if (!TVX_RealTimeTilingDrawing && SpecialMode() == 2) {
            OS.DebugMessage("eBeginRealTimeDrawingForTiling");
            TVX_RealTimeTilingDrawing = true;
            AllChanged();
        }
        return true;
    case 7002:
        // In mode 2 both branches redraw all viewports and differ only in the debug message. In
        // other modes it is enough to invalidate the tiled pixels.
        if (TVX_RealTimeTilingDrawing && SpecialMode() == 2) {
            OS.DebugMessage("eUpdateRealTimeDrawingForTiling");
            AllChanged();
        } else if (SpecialMode() == 2) {
            AllChanged();
        } else if (tiles) {
            tiles->InvalidateTiledPixels();
        }
        return true;
    case 7003:
        if (SpecialMode() == 2) {
            OS.DebugMessage("eEndRealTimeDrawingForTiling");
            TVX_RealTimeTilingDrawing = false;
            AllChanged();
        }
        return true;
    case 7004: frontEnd.MoveViewport(event->floatParams[0], event->floatParams[1]); return true;
    case 7005: return frontEnd.UpdateOrientationMenu(event->GetOwnerID());
    case 7006: {
        if (frontEnd.ControlHoldsMouse()) return false;
        TVX_Viewport* viewport = ViewportTarget(event);
        if (!viewport) return false;
        if (viewport->IsLocked())
            viewport->Unlock();
        else
            viewport->Lock();
        return true;
    }
    case 7007: return CopyMain(event);
    case 7008:
    case 7009:
    case 7010:
    case 7011:
    case 7012:
    case 7013: return StandardView(event);
    case 7014: {
        TVX_Viewport* viewport = PanelTarget(event);
        if (!viewport) return false;
        frontEnd.FlashPanel(frontEnd.ViewportPanel(viewport), false);
        return true;
    }
    case 7015:
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = Service() ? Service()->GetViewport(i) : nullptr)
                frontEnd.FlashPanel(frontEnd.ViewportPanel(viewport), false);
        return true;
    case 7016: {
        // The owner may be a panel or, as in events from FlashOrientation, a viewport, so both
        // readings are tried before the current viewport.
        TVX_Viewport* viewport = frontEnd.PanelViewport(event->GetOwnerID());
        if (!viewport) viewport = ViewportTarget(event);
        if (!viewport) return false;
        frontEnd.FlashPanel(frontEnd.ViewportPanel(viewport), true);
        return true;
    }
    case 7017: return MouseWheel(event);
    case 7018: TVX_CallOnFinishedNavigating(false); return true;
    case 7019: TVX_CallOnFinishedNavigating(true); return true;
    case 7020: RefreshEverything(); return true;
    case 7021: frontEnd.ResetCurrentViewport(); return true;
    case 7022: frontEnd.ResetAllViewports(); return true;
    case 7023: return Frame(event, TVX_Framing_Object);
    case 7024: return Frame(event, TVX_Framing_Selection);
    case 7025: return Frame(event, TVX_Framing_All);
    case 7026:
    case 7027:
    case 7028: return CentreOrZero(event, true);
    case 7029:
    case 7030:
    case 7031: return CentreOrZero(event, false);
    case 7032: {
        // There is no fallback to the current viewport: an owner that is not a viewport gets only
        // the redisplay request.
        auto* viewport = GetThingyFromID<TVX_Viewport>(event->GetOwnerID());
        if (viewport) SingleChanged(viewport);
        TVX_CallPostRedisplay();
        return true;
    }
    case 7033:
        AllChanged();
        TVX_CallPostRedisplay();
        return true;
    case 7034: {
        TVX_Viewport* viewport = frontEnd.PanelViewport(event->GetOwnerID());
        // An owner without a viewport panel is refused, since falling back would merely select the
        // viewport that is already current.
        if (!viewport) return false;
        if (TVX_ViewportManager* manager = TVX_GetViewportManager()) manager->SetCurrentViewport(viewport);
        return true;
    }
    case 7035: frontEnd.ChangeViewportSetup(event->GetIndex()); return true;
    case 7036: return FullWindow(event);
    case 7037:
    case 7038: {
        TVX_Viewport* viewport = PanelTarget(event);
        TVX_ViewportManager* manager = TVX_GetViewportManager();
        if (!viewport) return false;
        if (command == 7037) {
            const char* channel = event->GetStringParameter(0);
            // A missing string parameter becomes an empty channel name, so no null pointer reaches
            // the string. Without a manager the field is written directly.
            if (manager)
                manager->SetViewportDisplayChannel(viewport, channel ? channel : "");
            else
                viewport->MaterialChannelName = channel ? channel : "";
        } else if (manager) {
            manager->SetViewportDisplayMode(viewport, event->intParams[0]);
        } else {
            viewport->DisplayMode = event->intParams[0];
        }
        return true;
    }
    case 7039: {
        // Acts on the current viewport whoever owns the event, and writes the field itself, hence
        // the explicit change notice.
        TVX_Viewport* viewport = CurrentViewport();
        if (!viewport) return false;
        viewport->DisplayMode = event->intParams[0];
        SingleChanged(viewport);
        return true;
    }
    default: return false;
    }
}
