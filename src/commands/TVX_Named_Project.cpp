// Named commands on materials and their channels, image maps, the paint
// layers of image maps, and the project file.

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "commands/TVX_NamedCommandRules.h"
#include "core/TKZMThingy.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_LayerBinding.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_MapLayer.h"

namespace named_project {

using named::Gated;
using named::PanelRefresh;
using named::WholeRefresh;
using Event = TVX_NamedCommandEvent;

// These four accessors ask the hub afresh on each call and give null when there is no hub, so a
// result must be checked before it is used directly.
TVX_MaterialManager* Materials() { return TVX_Hub() ? TVX_Hub()->MaterialManager() : nullptr; }
TVX_MapManager* Maps() { return TVX_Hub() ? TVX_Hub()->MapManager() : nullptr; }
TVX_LayerManager* Layers() { return TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr; }
TVX_IOManager* IO() { return TVX_Hub() ? TVX_Hub()->IOManager() : nullptr; }

using named::On;
// Short names for the last argument of On, which states the refresh that goes with a command.
constexpr int None = named::NoRefresh, Whole = named::Whole, Panel = named::Panel, Both = named::WholeAndPanel;

// Resolves the event's ID to a channel. Callers treat null as "no such channel" and leave without
// changing anything.
TKZMMaterialChannel* EventChannel(const Event& event)
{
    return GetThingyFromID<TKZMMaterialChannel>(static_cast<uint32_t>(named::EventID(event)));
}

TVX_LayerDefinition* EventLayer(const Event& event)
{
    // The lookup asks for a TVX_MapLayer and the result is returned as its base,
    // TVX_LayerDefinition, the type that the layer manager's generic calls are given in this file.
    // A null result stays null through that conversion.
    return GetThingyFromID<TVX_MapLayer>(static_cast<uint32_t>(named::EventID(event)));
}

// --- Materials ---

void CreateNewMaterial(Event&)
{
    // The lambda receives the manager by reference, so the work is written without a null test
    // here. The last argument names the refresh, and this pattern repeats for the commands below.
    On(Materials(), [](TVX_MaterialManager& m) { m.CreateNewMaterial(nullptr); }, Whole);
}
void AssignMaterialToSelection(Event&)
{
    On(Materials(), [](TVX_MaterialManager& m) { m.AssignMaterialToSelection(); }, None);
}
void DeleteMaterials(Event&)
{
    On(Materials(), [](TVX_MaterialManager& m) { m.DeleteMaterials(); }, Whole);
}
void CopyMaterial(Event&)
{
    On(Materials(), [](TVX_MaterialManager& m) { m.CopyMaterial(); }, None);
}
void PasteMaterial(Event&)
{
    On(Materials(), [](TVX_MaterialManager& m) { m.PasteMaterial(); }, Panel);
}
void MaterialChannelColorChanged(Event&)
{
    On(Materials(), [](TVX_MaterialManager& m) { m.ChangeMaterialChannelColor(); }, Whole);
}

// The chooser's entry 0 is "no map"; entry i is the map tree's item i - 1.
void MaterialChannelMapSelected(Event& event)
{
    // This command does its work without On, so it checks the gate itself before any lookup.
    if (Gated()) return;
    TKZMMaterialChannel* channel = EventChannel(event);
    TVX_MaterialManager* materials = Materials();
    if (!channel || !materials) return;
    // Stays null for "no map", for a selection outside the tree and when there is no map tree. The
    // null is still passed on below, so each of these cases sets the channel to no map.
    TKZMMaterialMapSource* map = nullptr;
    TVX_MapManager* maps = Maps();
    // Choice 3 gives index 2, the third item of the tree. Choice 0 gives -1, which fails the range
    // test and leaves the map null.
    const long index = event.intValue - 1;
    if (maps && maps->GetMapTree() && index >= 0 && index < maps->GetMapTree()->Items().Count())
        map = dynamic_cast<TKZMMaterialMapSource*>(maps->GetMapTree()->Items()[static_cast<int>(index)]);
    // The channel from the event supplies just its name; the manager is told which channel to
    // change by that name.
    materials->SetMaterialChannelMap(channel->GetName(), map, false);
}

// --- Image maps ---

void ImportImageMap(Event&)
{
    // Cancelling the dialog or an unreadable file leaves nothing behind; the
    // IO manager has said what went wrong.
    On(IO(), [](TVX_IOManager& m) { m.ImportImageMap(nullptr); }, Whole);
}

// Supplies the map manager, so the commands below differ just in the operation and the refresh
// they name. It is a template because each lambda has a type of its own.
template <class Operation>
void OnMaps(Operation operation, int refresh)
{
    On(Maps(), operation, refresh);
}

void ExportImageMap(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.ExportImageMap(); }, Both);
}
void ImportMapIntoCurrentLayer(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.ImportMapIntoCurrentLayer(); }, Whole);
}
void ExportMapFromCurrentLayer(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.ExportMapFromCurrentLayer(); }, None);
}
void ClearImageMaps(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.ClearImageMaps(); }, Whole);
}
void DeleteImageMaps(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.DeleteImageMaps(); }, Whole);
}
void CopyImageMap(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.CopyImageMap(); }, None);
}
void PasteImageMap(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.PasteImageMap(); }, Panel);
}
void PasteNewImageMap(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.PasteNewImageMap(); }, Both);
}
void InvertImageMaps(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.InvertImageMaps(); }, Panel);
}
void NormalizeImageMaps(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.NormalizeImageMaps(); }, Panel);
}
void ConvertImageMapsToGreyscale(Event&)
{
    OnMaps([](TVX_MapManager& m) { m.ConvertImageMapsToGreyscale(); }, Panel);
}
void ShowNewImageMapDialog(Event&) { named::ShowActionPanel(3); }
void ShowResizeImageMapDialog(Event&) { named::ShowActionPanel(4); }

// --- Paint layers ---

void CreateNewImageLayer(Event&)
{
    // The layer is created before the panel is switched, so the panel opens after the new layer
    // exists. The switch to panel 2 does not depend on the outcome: it is requested even when
    // there is no layer manager.
    On(Layers(), [](TVX_LayerManager& m) { m.CreateNewImageLayer(); }, Whole);
    named::ShowActionPanel(2);
}

void DeleteImageMapLayers(Event&)
{
    TVX_MapManager* maps = Maps();
    // The tree belongs to the map manager while the deletion is done by the layer manager, so both
    // are needed. The tree is looked up first and captured by the lambda, which receives just the
    // layer manager. Without a tree nothing is deleted.
    TVX_MapLayerGroup* tree = maps ? maps->GetMapLayerGroup() : nullptr;
    On(Layers(), [tree](TVX_LayerManager& m) { if (tree) m.DeleteGenericLayers(tree); }, Whole);
}

void MergeVisibleImageLayers(Event&)
{
    On(Layers(), [](TVX_LayerManager& m) { m.MergeVisibleImageLayers(); }, Whole);
}

void ImageMapLayerBlendTypeSelected(Event& event)
{
    // The gate, then the layer, then the manager: if one of them fails, neither the blend type nor
    // the panel is touched.
    if (Gated()) return;
    TVX_LayerDefinition* layer = EventLayer(event);
    TVX_LayerManager* layers = Layers();
    if (!layer || !layers) return;
    // The selection is passed on as the blend type without translation, so the chooser's entries
    // must be in the same order as the blend type numbers.
    layers->ChangeGenericLayerBlendType(layer, static_cast<int>(event.intValue));
    PanelRefresh();
}

// Highlights the current paint layer (the layer tree itself when no layer
// is current) and shows it in the manager.
void ShowLayersInManager(Event&)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = Maps();
    // Old highlights are cleared first; done later, this would also remove the highlight set
    // below.
    if (hub) hub->ClearHighlightedItems(nullptr);
    if (TVX_MapLayerGroup* tree = maps ? maps->GetMapLayerGroup() : nullptr) {
        tree->SetCollapsed(false);
        bool found = false;
        for (auto layers = tree->GetItemQueue<TVX_MapLayer*>(0); !layers.IsEmpty(); layers++) {
            // Layers are matched by ID against the tree's current layer. The `continue` still
            // advances the queue, because the step is in the loop header, and the walk goes on to
            // the end after a match.
            if ((*layers)->GetID() != tree->GetCurrentLayerID()) continue;
            (*layers)->SetMultiSelected(true);
            found = true;
        }
        // Reached with found still false when the tree has no layers or the current ID matches
        // none of them.
        if (!found) tree->SetMultiSelected(true);
    }
    // Menu 1011 is the one that OnSelectSecondaryMenu_Manager selects. This and the next step run
    // even without a hub or a layer tree, so the command still opens the manager, just without a
    // new highlight.
    named::ShowSecondaryMenu(1011);
    TVX_FrontEnd().ShowMenuFrame();
}

// --- Project ---

void NewProject(Event&)
{
    On(IO(), [](TVX_IOManager& m) { m.NewProject(); }, None);
}
void LoadProject(Event&)
{
    On(IO(), [](TVX_IOManager& m) { m.LoadProject(); }, None);
}
void SaveProject(Event&)
{
    On(IO(), [](TVX_IOManager& m) { m.SaveProject(); }, None);
}
void SaveProjectAs(Event&)
{
    On(IO(), [](TVX_IOManager& m) { m.SaveProjectAs(); }, None);
}

// Writes no file itself: it selects the File menu and then opens panel 12, the same mode as
// SetActionPanelMode_ExportOptions. The menu comes first so that the panel is the last thing set.
void Export(Event&)
{
    named::ShowSecondaryMenu(1001);
    named::ShowActionPanel(12);
}

}  // namespace named_project

// Takes the number as a second argument, so it does not fit TVX_NamedCommandFn and is absent from
// the table below; callers use it directly. The two strength handlers after it follow the same
// pattern.
void TVX_MaterialChannelOffsetChanged(TVX_NamedCommandEvent& event, float value)
{
    if (named::Gated()) return;
    TKZMMaterialChannel* channel = named_project::EventChannel(event);
    TVX_MaterialManager* materials = named_project::Materials();
    // The control works in hundredths: a value of 50 is stored as 0.5, and -25 as -0.25. No limit
    // is applied here. A missing channel or manager leaves everything unchanged.
    if (channel && materials) materials->SetMaterialChannelOffset(channel->GetName(), value * 0.01f);
}

void TVX_MaterialChannelStrengthChanged(TVX_NamedCommandEvent& event, float value)
{
    if (named::Gated()) return;
    TKZMMaterialChannel* channel = named_project::EventChannel(event);
    TVX_MaterialManager* materials = named_project::Materials();
    // Scaled like the offset, so 100 becomes 1.0, full strength on a scale of one.
    if (channel && materials) materials->SetMaterialChannelStrength(channel->GetName(), value * 0.01f);
}

void TVX_ImageMapLayerStrengthChanged(TVX_NamedCommandEvent& event, float value)
{
    if (named::Gated()) return;
    TVX_LayerDefinition* layer = named_project::EventLayer(event);
    TVX_LayerManager* layers = named_project::Layers();
    // The layer is handed over by pointer, unlike the channels above, which go by name. A value of
    // 75 arrives as 0.75.
    if (layer && layers) layers->ChangeGenericLayerStrength(layer, value * 0.01f);
}

void TVX_RegisterNamedProjectCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_project;
    // The table is local and needed just during registration, since the registry makes its own
    // string keys from the names. A new command needs a row here to be reachable by name.
    const struct {
        const char* name;
        TVX_NamedCommandFn command;
    } commands[] = {
        {"CreateNewMaterial", CreateNewMaterial},
        {"AssignMaterialToSelection", AssignMaterialToSelection},
        {"DeleteMaterials", DeleteMaterials},
        {"CopyMaterial", CopyMaterial},
        {"PasteMaterial", PasteMaterial},
        {"MaterialChannelColorChanged", MaterialChannelColorChanged},
        {"MaterialChannelMapSelected", MaterialChannelMapSelected},
        {"ImportImageMap", ImportImageMap},
        {"ExportImageMap", ExportImageMap},
        {"ImportMapIntoCurrentLayer", ImportMapIntoCurrentLayer},
        {"ExportMapFromCurrentLayer", ExportMapFromCurrentLayer},
        {"ClearImageMaps", ClearImageMaps},
        {"DeleteImageMaps", DeleteImageMaps},
        {"CopyImageMap", CopyImageMap},
        {"PasteImageMap", PasteImageMap},
        {"PasteNewImageMap", PasteNewImageMap},
        {"InvertImageMaps", InvertImageMaps},
        {"NormalizeImageMaps", NormalizeImageMaps},
        {"ConvertImageMapsToGreyscale", ConvertImageMapsToGreyscale},
        {"ShowNewImageMapDialog", ShowNewImageMapDialog},
        {"ShowResizeImageMapDialog", ShowResizeImageMapDialog},
        {"CreateNewImageLayer", CreateNewImageLayer},
        {"DeleteImageMapLayers", DeleteImageMapLayers},
        {"MergeVisibleImageLayers", MergeVisibleImageLayers},
        {"ImageMapLayerBlendTypeSelected", ImageMapLayerBlendTypeSelected},
        {"ShowLayersInManager", ShowLayersInManager},
        {"NewProject", NewProject},
        {"LoadProject", LoadProject},
        {"SaveProject", SaveProject},
        {"SaveProjectAs", SaveProjectAs},
        {"Export", Export},
    };
    // Row order has no effect, because the registry sorts by name. A name that another group has
    // already registered would be replaced by the row here.
    for (const auto& entry : commands) registry.Register(entry.name, entry.command);
}
