/*
 * Builds a scrolling picker of brush images or brush shapes from a library tree, with tiling and
 * colour options below it for images. Update drives a rebuild: it drops the previous textures,
 * walks the tree from the stored root ID, then sizes the parts and recreates the options. The walk
 * adds a row per folder and packs its entries into rows of thumbnails, whose clicks carry the
 * entry's ID and a command. Scaled pictures stay with the library entries, so later rebuilds reuse
 * them, while the GL textures belong to the node and last until its next Update.
 */
#include "legacy/TVX_BrushTextureManagerNode.h"

#include <cstring>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_BrushImageLibrary.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "legacy/TVX_ManagerNode.h"
#include "legacy/TVX_ManagerTreeActions.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TVX_TreeGroup.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"

namespace brush_library {

constexpr int kThumbnail = 32;

// The map as RGB: grey spread over the three channels, an alpha channel
// dropped (the thumbnails are uploaded as RGB; the map's own depth change
// refuses RGBA to RGB).
bool ToRGB(TKZMImageMap& map)
{
    if (map.GetBytesPerPixel() != 4) return map.SetColorDepth(3);
    const unsigned char* rgba = map.GetPixels();
    if (!rgba) return false;
    const size_t count = size_t(map.GetWidth()) * size_t(map.GetHeight());
    std::vector<unsigned char> rgb(count * 3);
    // Copies the first three of every four bytes: pixel 2 moves from bytes 8-10 to bytes 6-8. A
    // separate buffer is needed because rgba points into the map that the call below fills anew.
    for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], rgba + i * 4, 3);
    return map.CreateWithPixelData(rgb.data(), map.GetWidth(), map.GetHeight(), 3, false);
}

// An interface graphic's colours as a 32 x 32 RGB map; empty without the graphic.
void FromGraphic(TKZMImageMap& map, const char* name)
{
    TVX_GL_Texture* graphic = TVX_GL_GetTextureFromList(name);
    // Leaves the map empty when the graphic or its pixels are missing; the row builder then adds
    // the clickable node without a texture.
    if (!graphic || !graphic->pixels) return;
    map.CreateWithPixelData(graphic->pixels, graphic->width, graphic->height,
                            static_cast<char>(graphic->GetColorDepth()), false);
    ToRGB(map);
    map.Resize(kThumbnail, kThumbnail, KZMImageMap_Resize_Smooth);
}

// The entry's thumbnail: made once, kept with the entry.
TKZMImageMap* Thumbnail(TBrushImageLibraryEntry* entry, bool invert)
{
    // A preview is made only once, so `invert` counts on the first call alone, and a file changed
    // on disk keeps its old thumbnail as long as the entry holds this map.
    if (entry->preview) return entry->preview.get();
    entry->preview = std::make_unique<TKZMImageMap>();
    TKZMImageMap& map = *entry->preview;
    if (KZMstrcmpi(entry->GetName(), TVX_NoTextureEntry) == 0) {
        FromGraphic(map, "NoTexture");
    } else if (KZMstrcmpi(entry->GetName(), TVX_LoadTextureEntry) == 0) {
        FromGraphic(map, "FileFolder");
    } else if (map.ImportFile(entry->GetFilePath().c_str(), false) && ToRGB(map) &&
               map.Resize(kThumbnail, kThumbnail, KZMImageMap_Resize_Smooth)) {
        if (invert) map.InvertColors();
    } else {
        // A file that fails to import, convert or resize gets a plain white tile. The dimensions
        // are set again because the failed step may have left the map at another size or depth.
        map.SetDimensions(kThumbnail, kThumbnail, 3);
        map.ClearToValue(255);
    }
    return &map;
}

// Adds one check box whose caption and hint are legacy text numbers and whose live event carries
// the command `live`.
TGui_CheckBox* Option(TGui_Node* options, int caption, int hint, int live, bool enabled)
{
    TGui_CheckBox* box = TVX_AddLegacyCheckBox(options, caption, hint);
    box->liveBoolEvent = std::make_unique<KZMEvent>(live);
    box->SetEnabled(enabled);
    return box;
}

}  // namespace brush_library

TVX_BrushTextureManagerNode::TVX_BrushTextureManagerNode(TGui_Node* parent, TVX_ToolManager* tools, bool shapes)
    : TGui_Node(parent), toolManager(tools), shapes(shapes)
{
    autoPositionChildren = true;
    marginX = marginY = 0;
    showName = false;
    header = AddNode(nullptr, width, height);
    header->showName = false;
    list = new TVX_ManagerNode(header);
    list->CreateVerticalScrollBar();
    list->bevelWidth = 0;
    options = AddNode(nullptr, width, 90);
    options->autoPositionChildren = true;
    options->bevelWidth = 0;
    options->marginY = 1;
    options->showName = false;
    if (App) {
        TVX_TopTreeGroup* root = shapes ? App->BrushShapes.get() : App->BrushImages.get();
        // The ID is kept instead of the pointer, so a library deleted later is noticed at the next
        // lookup. It stays 0 without an application or a root, which gives an empty picker.
        libraryRootID = root ? root->GetID() : 0;
    }
    pickCommand = shapes ? 14005 : 14006;
    loadCommand = shapes ? 11002 : 11001;
    // The children above were created with the node's earlier width; Update sizes them from the
    // values set here.
    width = 300;
    height = shapes ? 200 : 350;
    if (shapes) {
        TGui_Node::SetName("", false);
        options->Hide();
    }
}

// Defined here, where TVX_GL_Texture is a complete type, because destroying the vector of
// unique_ptr needs it and the header only declares the class.
TVX_BrushTextureManagerNode::~TVX_BrushTextureManagerNode() = default;

void TVX_BrushTextureManagerNode::Update()
{
    using namespace brush_library;
    list->Update();
    // The thumbnail nodes hold raw pointers to these textures, so they are released only after the
    // list's own update. UpdateBrushLibrary itself only appends to the vector.
    thumbnails.clear();
    UpdateBrushLibrary();
    header->width = width;
    // Hidden options give their 90 units back to the list: at the constructor's heights the header
    // is 350 - 92 = 258 high for images and 200 - 92 + 90 = 198 for shapes.
    header->height = height - 92 + (options->visible ? 0 : 90);
    list->x = list->y = 1;
    list->width = header->width - 2;
    list->height = header->height - 2;
    options->Empty();
    if (!options->visible) return;
    options->width = width - 10;
    options->height = 90;
    options->SetHint("%s", TVX_LegacyText(754));
    TGui_Node* separator = options->AddSeparator(TVX_LegacyText(753), 0, 0);
    separator->SetHint("%s", TVX_LegacyText(754));
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const bool brushImage = tiles && tiles->HasBrushImage;
    Option(options, 367, 368, 2007, brushImage);
    Option(options, 1724, 1725, 2008, brushImage);
    Option(options, 767, 659, 2009, brushImage);
    Option(options, 768, 660, 2010, brushImage);
    TGui_CheckBox* tile = Option(options, 342, 343, 2011, brushImage);
    tile->autoSize = false;
    tile->width = width - 10;
    if (toolManager && toolManager->tileSetupTool) {
        TGui_Button* setup = tile->AddButton(TVX_LegacyText(1484), 140, 0, TVX_LegacyText(1486));
        setup->autoSize = false;
        setup->width = 60;
        setup->height = tile->height;
        // brushImage is false when there is no tile manager, so testing it first keeps `tiles`
        // from being dereferenced as null.
        setup->SetEnabled(brushImage && tiles->TileBrushTexture);
        setup->clickEvent = std::make_unique<KZMEvent>(toolManager->tileSetupTool->GetID(), 1030);
    }
}

void TVX_BrushTextureManagerNode::UpdateBrushLibrary()
{
    auto* root = libraryRootID ? GetThingyFromID<TVX_TreeGroup>(libraryRootID) : nullptr;
    if (!root) {
        // With the ID cleared, later rebuilds skip the lookup, and the picker stays empty until an
        // ID is set again.
        libraryRootID = 0;
        // The picker is rebuilt on every refresh whether or not anyone can
        // see it: a box here would stop the user at every tool change.
        if (!reportedMissingRoot) OS.DebugMessage("Please update the Image library ID in UpdateBrushLibrary()");
        reportedMissingRoot = true;
        return;
    }
    UpdateBrushLibraryRecurse(root, 0);
}

void TVX_BrushTextureManagerNode::UpdateBrushLibraryRecurse(TVX_TreeGroup* group, int depth)
{
    using namespace brush_library;
    if (!group) return;
    TVX_ManagerListItem* groupRow = nullptr;
    if (depth == 0) {
        groupRow = list->CreateNewListItem(true, group->GetName(), depth, false, false, false, nullptr, 0);
    } else {
        groupRow = list->CreateNewListItem(true, TVX_BrushFolderDisplayName(group->GetName()).c_str(), depth, false,
                                           true, group->Collapsed(), ToggleCollapsedThingyCB, group->GetID());
        groupRow->collapseButton->MakeForFolder();
        groupRow->clickEvent = std::make_unique<KZMEvent>(ToggleCollapsedThingyCB, group->GetID(), -1);
    }
    groupRow->group = group;
    // A collapsed group hides its entries and sub-groups, but its following siblings are still
    // visited below.
    if (!group->Collapsed()) {
        TVX_ManagerListItem* row = nullptr;
        int x = 0;
        for (int i = 0; i < group->Items().Count(); ++i) {
            auto* entry = dynamic_cast<TBrushImageLibraryEntry*>(group->Items()[i]);
            if (!entry) continue;
            const int command = KZMstrcmpi(entry->GetName(), TVX_LoadTextureEntry) == 0 ? loadCommand : pickCommand;
            const int indent = 12 * (depth + 1);
            // The first entry opens a row, so a group without entries gets none. At width 300 and
            // depth 0 the limit is 300 - 12 = 288: starting at x = 12, eight thumbnails fit (the
            // last at 236), and the ninth at 268 would end at 300 and wraps.
            if (!row || x + kThumbnail > width - indent) {
                row = list->CreateNewListItem(true, "", depth + 1, false, false, entry->Collapsed(),
                                              ToggleCollapsedThingyCB, entry->GetID());
                row->height = kThumbnail;
                x = row->text ? row->text->x : indent;
            }
            TKZMImageMap* map = Thumbnail(entry, shapes);
            TGui_Node* thumbnail = row->AddNode(nullptr, kThumbnail, kThumbnail);
            thumbnail->x = x;
            thumbnail->showName = false;
            thumbnail->clickable = true;
            thumbnail->clickEvent = std::make_unique<KZMEvent>(entry->GetID(), command);
            if (map->GetWidth() > 0 && map->GetPixels()) {
                auto texture = std::make_unique<TVX_GL_Texture>();
                texture->SetupWithExternalImage(map->GetPixels(), map->GetWidth(), map->GetHeight(), false, false);
                thumbnail->SetTexture(texture.get());
                // Moving the unique_ptr leaves the texture at the same address, so the pointer
                // given to the node stays valid even when the vector grows.
                thumbnails.push_back(std::move(texture));
            }
            x += kThumbnail;
        }
        if (TVX_TreeGroup* child = group->GetChild()) UpdateBrushLibraryRecurse(child, depth + 1);
    }
    if (TVX_TreeGroup* next = group->GetNext()) UpdateBrushLibraryRecurse(next, depth);
}

bool ToggleCollapsedImageGroupCB(KZMEvent* event) { return ToggleCollapsedThingyCB(event); }
