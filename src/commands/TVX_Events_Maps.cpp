/*
 * Handles the map commands 13001 to 13012: editing image maps, creating and renaming them, and
 * binding them to material channels. TVX_Events_MapsCB posts a redisplay and then passes the work
 * to the map manager, a front-end window or one of the helpers in namespace maps. A map dropped on
 * a viewport is not bound directly: DropOnViewport finds the mesh, material and channel under the
 * pointer and pushes a 13007 event, which AssignMap carries out. The two therefore have to agree
 * on the order of the event's ID parameters.
 */
#include <cstdlib>
#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace maps {

TVX_MapManager* Maps() { return TVX_Hub() ? TVX_Hub()->MapManager() : nullptr; }

// A gauge's size as a whole number: halves round up.
int WholeSize(float value)
{
    // The cast cuts off the fraction and the test adds one back: 512.5 gives 513 and 512.4 gives
    // 512. A negative value is only cut towards zero, so -2.7 gives -2.
    const int whole = static_cast<int>(value);
    return value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

TKZMMaterialMapSource* FirstHighlightedMap()
{
    TVX_MapManager* maps = Maps();
    if (!maps || !maps->GetMapTree()) return nullptr;
    // The tree can hold nodes that are not maps, such as groups. The cast skips them, and the
    // first real map source in tree order wins.
    KZMList<TVX_Thingy*> list = maps->GetMapTree()->GetPreOrderList(false, true, true);
    for (int i = 0; i < list.Count(); ++i)
        if (auto* source = dynamic_cast<TKZMMaterialMapSource*>(list[i])) return source;
    return nullptr;
}

void BindChannel(TKZMMaterialChannel* channel, TKZMMaterialMap* binding, TKZMMaterialMapSource* source)
{
    // The map ID and the file name are set or cleared together so that they do not contradict each
    // other. If either the binding or the source is missing, the channel is cleared.
    if (binding && source) {
        channel->SetMapID(binding->GetID());
        channel->SetMapFileName(source->GetMapFileName());
    } else {
        channel->SetMapID(0);
        channel->SetMapFileName("");
    }
}

// 13007: a map source bound to a material channel (or the channel cleared).
bool AssignMap(KZMEvent* event)
{
    // The event carries the channel, mesh, material and map source in idParams[0] to [3]. A source
    // of 0 asks for the channel to be cleared, and intParams[0] equal to 1 extends the change to
    // all materials of the mesh.
    auto* mesh = GetThingyFromID<TVX_Mesh>(event->idParams[1]);
    auto* material = GetThingyFromID<TKZMMaterial>(event->idParams[2]);
    if (!mesh || !material) return false;
    TVX_Object* object = mesh->GetOwnerObject();
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    // Undo is prepared before any channel is touched, while the old assignments are still in
    // place.
    if (undo) undo->SetupUndoForMapAssignments(object, Lang.GetText(819), false);
    auto* channel = GetThingyFromID<TKZMMaterialChannel>(event->idParams[0]);
    if (!channel) return false;
    // Clearing a channel that has no map changes nothing, so it ends here without messages or
    // redraws.
    if (event->idParams[3] == 0 && channel->GetMapID() == 0) return false;
    auto* source = GetThingyFromID<TKZMMaterialMapSource>(event->idParams[3]);
    TVX_MapManager* maps = Maps();
    // A channel refers to a binding that belongs to the mesh, not to the source itself. An ID that
    // finds no source leaves the binding null, which clears the channel just as 0 does.
    TKZMMaterialMap* binding = source && maps ? maps->GetMapFromSource(mesh, source, true) : nullptr;
    const char* objectName = object ? object->GetName() : "";
    const bool bound = binding && source;
    if (event->intParams[0] == 1) {
        // Channels are matched by name across the materials, and a material without a channel of
        // that name is passed over.
        for (TKZMMaterial* each : TVX_MeshMaterials(mesh))
            if (TKZMMaterialChannel* same = each->GetChannelFromName(channel->GetName())) BindChannel(same, binding, source);
        if (bound)
            OS.PrintMessageNoRepeat(Lang.GetText(1253), source->GetName(), channel->GetName(), objectName);
        else
            OS.PrintMessageNoRepeat(Lang.GetText(1256), channel->GetName(), objectName);
    } else {
        BindChannel(channel, binding, source);
        if (bound)
            OS.PrintMessageNoRepeat(Lang.GetText(1254), source->GetName(), channel->GetName(), material->GetName(),
                                    objectName);
        else
            OS.PrintMessageNoRepeat(Lang.GetText(1255), channel->GetName(), material->GetName(), objectName);
    }
    // Some channels affect the subdivided render and need the whole mesh invalidated. For the
    // others, dropping the display lists is enough.
    if (TVX_ViewportManager::DoesChannelInvalidateSubDRender(channel->GetName()))
        mesh->InvalidateAllInOSpace();
    else
        mesh->InvalidateAllOctreeNodeDisplayLists();
    KZMEvents_PushEvent(7033);
    if (maps) {
        maps->OnWholeMapChanged(source);
        maps->OnMapTopologyChanged();
    }
    // The question comes last in the condition, so the user sees it only after clearing the map of
    // a transparency channel whose strength is above 0.9. Answering yes sets the strength to 0.
    if (KZMstrcmpi(channel->GetName(), "Transparency") == 0 && event->idParams[3] == 0 &&
        static_cast<double>(channel->strength) > 0.9 && OS.MessageYesNo("%s", Lang.GetText(635)))
        channel->strength = 0.0f;
    KZMEvents_PushEvent(12017);
    return true;
}

// 13008: a map from the maps panel dropped on a viewport.
bool DropOnViewport(KZMEvent* event)
{
    TVX_Viewport* viewport = TVX_FrontEnd().PanelViewport(event->GetOwnerID());
    if (!viewport) return false;
    // Drops are accepted only in display mode 3. The same text is shown further down when the
    // material has no active channel.
    if (viewport->DisplayMode != 3) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    const char* text = event->GetStringParameter(0);
    if (!text) return false;
    std::string word, rest;
    GetCommandAndParameter(text, word, rest);
    // The dropped text is a word followed by the map source's ID in decimal. Text without a number
    // turns into ID 0.
    auto* source = GetThingyFromID<TKZMMaterialMapSource>(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10)));
    if (!source) return false;
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    TVX_MeshRoot* hit = nullptr;
    int polygon = -1;
    // A drop that hits no polygon returns true: it counts as handled although nothing is assigned.
    // The failures after this point return false.
    if (!viewports || !viewports->GetClosestPolygonAndMesh(viewport, event->GetX(), event->GetY(), hit, polygon)) return true;
    auto* mesh = dynamic_cast<TVX_Mesh*>(hit);
    if (!mesh) return false;
    TKZMMaterial* material = TVX_PolygonMaterialOrWarn(mesh, polygon);
    if (!material) return false;
    TVX_MapManager* maps = Maps();
    // The channel depends on the viewport as well as the material, so the same drop can reach a
    // different channel in another view.
    TKZMMaterialChannel* channel = maps ? maps->GetActiveChannelFromMaterial(viewport, material) : nullptr;
    if (!channel) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    TVX_Object* object = mesh->GetOwnerObject();
    int scope = 0;
    // With a single material both scopes mean the same, so the question is skipped. A yes gives
    // scope 1, which AssignMap applies to all materials.
    if (TVX_MeshMaterials(mesh).size() > 1)
        scope = OS.MessageYesNo(Lang.GetText(1252), object ? object->GetName() : "", material->GetName()) ? 1 : 0;
    auto* assign = new KZMEvent(13007);
    assign->idParams[0] = channel->GetID();
    // The object's own mesh is preferred, since the mesh that was hit may be a different one. The
    // hit mesh is used only when there is no object or it has no mesh.
    assign->idParams[1] = object && object->GetMesh() ? object->GetMesh()->GetID() : mesh->GetID();
    assign->idParams[2] = material->GetID();
    assign->idParams[3] = source->GetID();
    assign->intParams[0] = scope;
    // The event is not deleted here after the push, and the assignment has not yet been confirmed
    // when this function returns true.
    KZMEvents_PushEvent(assign);
    return true;
}

bool NewMapSize(int& width, int& height)
{
    float w = 0, h = 0;
    // On failure width and height keep the values the caller gave them, so callers must test the
    // result before using them.
    if (!TVX_FrontEnd().NewMapSize(w, h)) return false;
    width = WholeSize(w);
    height = WholeSize(h);
    return true;
}

}  // namespace maps

bool TVX_Events_MapsCB(KZMEvent* event)
{
    using namespace maps;
    TVX_CallPostRedisplay();
    TVX_MapManager* manager = Maps();
    switch (event->GetCommand()) {
    case 13001: {
        int width = 0, height = 0;
        // The order of the tests matters: the size is read only if there is a manager, and the
        // window closes only if the resize succeeded, so the user can correct the entry and try
        // again.
        if (manager && NewMapSize(width, height) && manager->ResizeImageMaps(width, height))
            TVX_FrontEnd().HideNewMapWindow();
        return true;
    }
    case 13002:
        if (manager) manager->NormalizeImageMaps();
        return true;
    case 13003:
        if (manager) manager->InvertImageMaps();
        return true;
    case 13004:
        if (manager) manager->ConvertImageMapsToGreyscale();
        return true;
    case 13005:
        if (manager) manager->ClearImageMaps();
        return true;
    case 13006: {
        TKZMMaterialMapSource* source = FirstHighlightedMap();
        if (!source) {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(1541));
            KZMEvents_PushEvent(1009);
            return false;
        }
        // Opens the same window as 13011, but with a source, whereas 13011 passes null.
        TVX_FrontEnd().ExecuteNewMapWindow(source);
        return true;
    }
    case 13007: return AssignMap(event);
    case 13008: return DropOnViewport(event);
    case 13009:
        if (manager) manager->DeleteImageMaps();
        return true;
    case 13010: {
        std::string name;
        int width = 0, height = 0;
        // The name and the size must both be readable before a map is created. If one is missing,
        // the command ends without a message and the window stays open.
        if (!manager || !TVX_FrontEnd().EditFieldText(event->GetOwnerID(), name) || !NewMapSize(width, height))
            return true;
        if (manager->CreateNewImageMap(name.c_str(), width, height)) TVX_FrontEnd().HideNewMapWindow();
        return true;
    }
    case 13011: TVX_FrontEnd().ExecuteNewMapWindow(nullptr); return true;
    case 13012: {
        // Renaming works on the tree's selected item, whereas 13006 takes the first highlighted
        // map. A selected item that is not a map source leads to the warning below.
        auto* source = manager && manager->GetMapTree()
                           ? GetThingyFromID<TKZMMaterialMapSource>(manager->GetMapTree()->GetSelectedItemID())
                           : nullptr;
        if (!source) {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(1542));
            KZMEvents_PushEvent(1009);
            return true;
        }
        // IsMapNameUnique is handed over so that the rename step can check the new name; nothing
        // is renamed at this point.
        TVX_FrontEnd().ExecuteRename(source, 12018, 0, IsMapNameUnique, "", "");
        return true;
    }
    default: return false;
    }
}
