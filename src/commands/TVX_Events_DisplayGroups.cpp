/*
 * Carries out the 8000 range of commands, which act on display groups and on the layers of
 * viewports. The handler passes most ids straight to the layer manager, while flag toggles and
 * viewport overlays change the bits of a layer here and then notify the object manager and the
 * window or viewports. Creating a group takes two commands: 8003 opens the rename window on a
 * shared placeholder with an unused name, and 8001 creates the group from the text of that window.
 */
#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_UniqueNames.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/TVX_Thingy.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"

// The name a new display group is given in the rename window.
TVX_Thingy& NewLayerThingy()
{
    // Static, because the rename window is handed its address and may still use it after the
    // handler has returned.
    static TVX_Thingy placeholder;
    return placeholder;
}

namespace displaygroups {

TVX_LayerManager* Layers() { return TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr; }

// Any bit of the mask set: all cleared; else all set.
void ToggleMask(TVX_Layer* layer, unsigned int mask)
{
    // With mask 6 and flags 4, one shared bit is enough to clear both, giving 0; the next toggle
    // sets both, giving 6.
    if (layer->flags & mask)
        layer->flags &= ~mask;
    else
        layer->flags |= mask;
}

// Accepts null, so the loops can pass on the result of GetDisplayGroup unchecked.
bool IsHighlightedUserGroup(TVX_Layer* group) { return group && group->IsEnabled() && group->MultiSelected(); }

void ToggleFlags(KZMEvent* event)
{
    TVX_LayerManager* layers = Layers();
    const unsigned int mask = static_cast<unsigned int>(event->intParams[0]);
    // Only a living owner together with a nonzero second parameter limits the toggle to one layer.
    // If the owner is gone, the highlighted groups are toggled instead.
    if (auto* owner = GetThingyFromID<TVX_Layer>(event->GetOwnerID()); owner && event->intParams[1] != 0) {
        ToggleMask(owner, mask);
    } else if (layers) {
        // Each group is judged by its own bits, so highlighted groups that differ before the
        // toggle are not brought to one common state.
        for (int i = 1; i <= 29; ++i)
            if (TVX_Layer* group = layers->GetDisplayGroup(i); IsHighlightedUserGroup(group)) ToggleMask(group, mask);
    }
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->UpdateVisibleLayers();
    TVX_FrontEnd().Update(TVX_LegacyPart::LayerWindow);
}

TVX_Viewport* EventViewport(KZMEvent* event)
{
    // An owner id that names no viewport falls back to the current one, which can be null too; the
    // caller checks.
    if (auto* viewport = GetThingyFromID<TVX_Viewport>(event->GetOwnerID())) return viewport;
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    return viewports ? viewports->CurrentViewport() : nullptr;
}

void ViewportOverlay(KZMEvent* event)
{
    TVX_Viewport* viewport = EventViewport(event);
    if (!viewport || !viewport->GetLayer()) return;
    const int command = event->GetCommand();
    const unsigned int bit = command == 8012 ? TVX_Layer_WireFrameOverlay
                             : command == 8013 ? TVX_Layer_VertexOverlay
                                               : TVX_Layer_UseLighting;
    TVX_Layer* layer = viewport->GetLayer();
    layer->flags ^= bit;
    const char* name = command == 8012 ? "Wireframe Overlay" : command == 8013 ? "Vertex Overlay" : "Use Lighting";
    // The bit is read after the flip, so the message tells the new state.
    OS.PrintMessageNoRepeat("%s - %s", name, Lang.GetText(layer->HasFlag(bit) ? 1463 : 1464));
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    // Lighting (8014) marks only this viewport as changed; the two overlays mark all of them.
    if (command != 8014) {
        if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
    } else if (TVX_ViewportManager* manager = TVX_GetViewportManager()) {
        manager->OnSingleViewportChanged(viewport);
    }
}

}  // namespace displaygroups

bool TVX_Events_LayerCB(KZMEvent* event)
{
    using namespace displaygroups;
    TVX_LayerManager* layers = Layers();
    const int command = event->GetCommand();
    // Without a layer manager nothing is done. The answer is false for 8000, which has no case,
    // and for 8005 and 8015, whose cases can fail.
    if (!layers) return command != 8000 && command != 8005 && command != 8015;
    switch (command) {
    case 8001: layers->CreateNewDisplayGroup(TVX_FrontEnd().RenameText().c_str()); return true;
    case 8002:
        for (int i = 1; i <= 29; ++i) {
            TVX_Layer* group = layers->GetDisplayGroup(i);
            // Only the first highlighted group in index order is renamed, even when several are
            // highlighted.
            if (!IsHighlightedUserGroup(group)) continue;
            TVX_FrontEnd().ExecuteRename(group, 12019, 0, nullptr, "", "");
            break;
        }
        return true;
    case 8003: {
        std::string name;
        GetUniqueLayerName("New Layer", name);
        NewLayerThingy().SetName("%s", name.c_str());
        TVX_FrontEnd().ExecuteRename(&NewLayerThingy(), 8001, 0, IsLayerNameUnique, "Create Display Group", "");
        return true;
    }
    case 8004: layers->DeleteDisplayGroups(); return true;
    case 8005: {
        const int index = event->GetIndex();
        // Indexes 30 and 31 need a first parameter of 1: index 30 with 0 is refused with the
        // message, index 12 passes with either value.
        const bool reserved = index == 30 || index == 31;
        if (index < 0 || index > 31 || (reserved && event->intParams[0] != 1)) {
            OS.PrintMessage("Please choose a current Display Group before proceeding");
            return false;
        }
        layers->AddCurrentSelectionToLayer(layers->GetDisplayGroup(index), true, true, event->GetStringParameter(0));
        return true;
    }
    case 8006: layers->RemoveSelectionFromCurrentDisplayGroup(); return true;
    case 8007: layers->AddObjectsToLayer(); return true;
    case 8008: layers->RemoveObjectsFromLayer(); return true;
    case 8009: layers->SelectLayer(); return true;
    case 8010: layers->UnselectLayer(); return true;
    case 8011: ToggleFlags(event); return true;
    case 8012:
    case 8013:
    case 8014: ViewportOverlay(event); return true;
    case 8015: {
        TVX_Layer* current = layers->GetCurrentLayer();
        if (!current) return false;
        layers->ToggleDisplayGroupState(current, true);
        TVX_FrontEnd().Update(TVX_LegacyPart::LayerWindow);
        return true;
    }
    case 8016:
        layers->ChangeLayer(event->GetIndex(), true);
        layers->ChangeDisplayGroupColor();
        return true;
    default: return false;
    }
}
