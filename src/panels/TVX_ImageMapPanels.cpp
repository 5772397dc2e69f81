/*
 * Fills the item panels for image maps and map layers and carries out the few actions they handle
 * themselves. Both panels show the basic information for whatever item they get and add their own
 * controls only if it has the expected type. Their menus ask the map manager what is highlighted
 * and enable rows accordingly. A dropped file or a new layer state goes to the manager concerned,
 * followed by a refresh of the whole interface so that the panels match the changed data.
 */
#include "panels/TVX_ImageMapPanels.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_PanelControls.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace image_maps {

constexpr int kBold = 92;

TVX_MapManager* Maps() { return HubManager(&TVX_WorkerManager::MapManager); }

TVX_LayerManager* Layers() { return HubManager(&TVX_WorkerManager::LayerManager); }

// The map scaled to the preview's size, as an image panel at the cursor.
void Preview(BaseWindowUtilities& builder, TKZMMaterialMapSource& map)
{
    // The layers are resolved before ResizeFrom reads the map; keep this order, as the preview is
    // scaled from the map as it stands after this call.
    map.ResolveLayers(false);
    TKZMImageMap preview;
    // If either step fails, no image panel is made and the cursor stays where it was, so the
    // caller's size label takes the preview's place.
    if (!preview.SetDimensions(kMapPreviewSize, kMapPreviewSize, 3) || !preview.ResizeFrom(&map, false)) return;
    auto* panel = new wxImagePanel(builder.newWidgetCreationParent(), preview.GetPixels(), kMapPreviewSize,
                                   kMapPreviewSize);
    panel->Move(builder.Cursor().X(), builder.Cursor().Y());
    SetCustomFlagForWindow(panel, TVX_Tag_PreserveRatio);
    SetCustomFlagForWindow(panel, "CENTRE_X_AFTER_RESIZING");
    // The image panel is placed by hand, so the cursor has to be told of the 128 x 128 pixels it
    // takes before moving on to the next control.
    builder.Cursor().Using(panel, kMapPreviewSize, kMapPreviewSize);
    builder.Cursor().IncHeight(false);
}

}  // namespace image_maps

ImageMapPanel::ImageMapPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent)
{
    // wxWidgets takes ownership of the drop target and deletes it with the window, so it is not
    // deleted here.
    SetDropTarget(new ImageMapDropTarget);
}

bool ImageMapPanel::OperationsEnabled()
{
    TVX_MapManager* maps = image_maps::Maps();
    // The tests run left to right: without a map manager or a map tree the answer is false, and
    // the queue is not asked for.
    return maps && maps->GetMapTree() && !maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(1).IsEmpty();
}

void ImageMapPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    // This runs before the type test because the panel also serves folders of the map tree. For a
    // folder the cast below gives null, and the basic information is all that is shown.
    DisplayBasicInformation(item, count);
    auto* map = dynamic_cast<TKZMMaterialMapSource*>(item);
    if (!map) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    image_maps::Preview(builder, *map);
    const std::string size = "Size: " + std::to_string(map->GetWidth()) + "x" + std::to_string(map->GetHeight());
    builder.Label(size.c_str(), nullptr, image_maps::kBold, -1);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ImageMapPanel::PopulateManagerMenu()
{
    // Asked once per build, so all the rows that depend on a highlighted map agree with each
    // other.
    const bool highlighted = OperationsEnabled();
    FillPanelMenu(*this, {{688, "ShowNewImageMapDialog"},
                          {730, "ImportImageMap"},
                          {732, "ExportImageMap"},
                          kPanelMenuSeparator,
                          {1634, "ImportMapIntoCurrentLayer"},
                          {1636, "ExportMapFromCurrentLayer", highlighted},
                          kPanelMenuSeparator,
                          {736, "ShowResizeImageMapDialog", highlighted},
                          {740, "ClearImageMaps", highlighted},
                          {742, "DeleteImageMaps", highlighted},
                          kPanelMenuSeparator,
                          {744, "CopyImageMap", highlighted},
                          {746, "PasteImageMap", highlighted},
                          {316, "PasteNewImageMap"},
                          kPanelMenuSeparator,
                          {763, "InvertImageMaps", highlighted},
                          {260, "NormalizeImageMaps", highlighted},
                          {233, "ConvertImageMapsToGreyscale", highlighted},
                          kPanelMenuSeparator});
}

void ImageMapPanel::OutputMapProfile(wxCommandEvent&)
{
    std::string path, folder;
    if (!OS.ExecuteSaveFileDialog(path, folder, "Text Files", "txt", "", false)) return;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    TVX_MapManager* maps = image_maps::Maps();
    TVX_TopTreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
    TVX_Queue<TKZMMaterialMapSource*> highlighted;
    // The queue stays empty without a manager or a tree, so those cases end in the same message as
    // having nothing highlighted.
    if (tree) highlighted = tree->GetItemQueue<TKZMMaterialMapSource*>(1);
    if (highlighted.IsEmpty()) {
        OS.ErrorMessage("%s", "Please highlight a map in the manager");
        std::fclose(file);
        return;
    }
    TKZMMaterialMapSource* map = highlighted.Front();
    std::fprintf(file, "%s\n", map->GetName());
    TVX_ObjectManager* objects = HubManager(&TVX_WorkerManager::ObjectManager);
    if (objects)
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            // An object without a mesh has no materials to list and is passed over.
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (!mesh) continue;
            // A material is listed once however many of its channels use the map.
            for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel && channel->GetMapSource() == map) {
                        std::fprintf(file, "\t%s\n", material->GetName());
                        // Leaves only the loop over channels; the mesh's next material is still
                        // checked. A material with the map in two channels therefore gives one
                        // line, not two.
                        break;
                    }
        }
    std::fclose(file);
}

bool ImageMapDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    if (names.IsEmpty()) return false;
    if (TVX_WX_App* app = GetTVXApp()) app->SetApplicationToForeground();
    if (TVX_IOManager* io = TVX_IO()) io->ImportImageMap(names[0].utf8_string().c_str());
    TVX_FrontEnd().UpdateWholeInterface();
    // Reports that the drop was accepted, whatever came of the import.
    return true;
}

void ImageMapLayerPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    DisplayBasicInformation(item, count);
    auto* layer = dynamic_cast<TVX_MapLayer*>(item);
    if (!layer) return;
    // The blend box and the strength spinner carry this ID, which tells their shared handlers
    // which layer to change. The state box does without it, as its event is bound to this panel.
    const int id = ItemID(layer);
    std::vector<std::string> blendTypes;
    for (int type = 0; type < layer->GetBlendTypeCount(); ++type) blendTypes.push_back(layer->GetBlendTypeName(type));

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    // The order of these entries is the meaning of the index: 0 visible, 1 locked, 2 hidden.
    // OnStateChanged passes the chosen index on unchanged, so reordering the entries would set the
    // wrong state.
    TVXwxComboBox* state = ComboBox(builder, Lang.GetText(1749), Lang.GetText(1750), "", {"Visible", "Locked", "Hidden"},
                                    TVX_LayerManager::GetGenericLayerStateIndex(layer), true);
    SetCustomStringToWindow(state, "OnStateChanged", TVX_Tag_CallbackName);
    state->Bind(wxEVT_COMBOBOX, &ImageMapLayerPanel::OnStateChanged, this);
    TVXwxComboBox* blend = ComboBox(builder, "Blend Type", "", "ImageMapLayerBlendTypeSelected", blendTypes,
                                    layer->GetCurrentBlendType(), true);
    SetCustomIntToWindow(blend, TVX_Tag_ID, id);
    // The layer holds its strength as a fraction and the spinner shows a percentage: 0.25 appears
    // as 25.
    InterfaceSpinner(builder, "Strength", Lang.GetText(408), id, TVX_ImageMapLayerStrengthChanged,
                     100.0f * layer->GetStrength(), 0.0f, 100.0f, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ImageMapLayerPanel::PopulateManagerMenu()
{
    TVX_MapManager* maps = image_maps::Maps();
    TVX_MapLayerGroup* group = maps ? maps->GetMapLayerGroup() : nullptr;
    const bool anyHighlighted = group && !group->GetItemQueue<TVX_Thingy*>(1).IsEmpty();
    bool anyVisible = false;
    if (group) {
        // Only the group's own list counts, not its folders.
        const KZMList<TVX_Thingy*>& items = group->Items();
        // One layer that is not hidden is enough to enable merging. Entries that are not layers,
        // such as folders, fail the cast and are skipped.
        for (int i = 0; i < items.Count(); ++i)
            if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(items[i]); layer && !layer->IsHidden()) anyVisible = true;
    }
    FillPanelMenu(*this, {{1744, "CreateNewImageLayer"},
                          {1746, "DeleteImageMapLayers", anyHighlighted},
                          kPanelMenuSeparator,
                          {1638, "MergeVisibleImageLayers", anyVisible},
                          kPanelMenuSeparator});
}

void ImageMapLayerPanel::OnStateChanged(wxCommandEvent& event)
{
    // The layer is looked up by ID at the time of the event rather than kept as a pointer, so a
    // layer deleted since the panel was built comes back as null.
    auto* layer = GetThingyFromID<TVX_MapLayer>(referenceItemID);
    TVX_LayerManager* layers = image_maps::Layers();
    const int index = event.GetInt();
    // An index of -1 is what wxWidgets reports for no selection; it is dropped here along with
    // anything above 2.
    if (!layer || !layers || index < 0 || index > 2) return;
    layers->SetGenericLayerState(layer, index, true);
    TVX_FrontEnd().UpdateWholeInterface();
}

}  // namespace TVX::GUI
