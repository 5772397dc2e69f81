/*
 * Builds the full brush control panel and its compact sibling, with previews of the brush shape
 * and image, colour buttons and the options for the brush image. The previews are computed as
 * plain RGB pixels already blended onto the panel's background, then placed in image panels that
 * carry a drop target and a click command. The controls are given command names, and their state
 * is read from the tile and tool managers while the panel is being built. Drops on either preview
 * go through one shared routine, which passes a file path or the highlighted map to the IO
 * manager.
 */
#include "panels/TVX_BrushControlPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_PanelControls.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace brush_control {

constexpr int kBold = 92;

// The colour the panel is drawn on: its own or the nearest parent's.
wxColour Background(wxWindow* window)
{
    // The nearest window that has a background colour set wins, starting with the window itself.
    // The previews carry no alpha, so they must be blended onto the colour that really surrounds
    // them.
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w->UseBgCol()) return w->GetBackgroundColour();
    return window->GetBackgroundColour();
}

// out = bg + (c - bg) x alpha / 255, per channel.
unsigned char Over(unsigned char c, unsigned char alpha, unsigned char bg)
{
    // Works in signed integers, so a colour darker than the background also comes out right: 200
    // over 100 at alpha 128 gives 150, and 0 over 100 gives 50.
    return static_cast<unsigned char>(bg + (static_cast<int>(c) - bg) * alpha / 255);
}

// Copies an RGB or RGBA picture of side x side into the RGB buffer.
void Composite(std::vector<unsigned char>& out, const unsigned char* pixels, int depth, const wxColour& background)
{
    const unsigned char bg[3] = {background.Red(), background.Green(), background.Blue()};
    // The size of out decides how many pixels are read, so the source has to hold at least that
    // many. Any depth other than 4 is read as three bytes per pixel.
    for (size_t i = 0; i < out.size() / 3; ++i)
        for (int k = 0; k < 3; ++k)
            out[i * 3 + k] = depth == 4 ? Over(pixels[i * 4 + k], pixels[i * 4 + 3], bg[k]) : pixels[i * 3 + k];
}

// The preview as an image panel at the cursor, with its drop target and its
// click command.
wxImagePanel* PreviewPanel(BaseWindowUtilities& builder, const std::vector<unsigned char>& pixels, int side,
                           wxDropTarget* target, const char* command)
{
    auto* preview = new wxImagePanel(builder.newWidgetCreationParent(), pixels.data(), side, side);
    preview->Move(builder.Cursor().X(), builder.Cursor().Y());
    SetCustomFlagForWindow(preview, TVX_Tag_PreserveRatio);
    // In wxWidgets a window owns its drop target and deletes it, so each preview has to be given a
    // newly allocated one.
    preview->SetDropTarget(target);
    SetupLeftDownWithHotkeyMapping(preview, command);
    return preview;
}

// The first image map highlighted in the map tree; null when none is.
TKZMMaterialMapSource* HighlightedMap()
{
    TVX_MapManager* maps = HubManager(&TVX_WorkerManager::MapManager);
    if (!maps || !maps->GetMapTree()) return nullptr;
    // An empty queue is checked before Front is called, so no highlight comes back as null and the
    // caller can refuse the drop.
    auto queue = maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(1);
    return queue.IsEmpty() ? nullptr : queue.Front();
}

// The dropped entry through `fromFile` or, dragged from the manager tree,
// the highlighted map through `fromMap`.
template <class FromFile, class FromMap>
bool Drop(const wxArrayString& names, FromFile fromFile, FromMap fromMap)
{
    // Returning false tells wxWidgets that the drop was not taken. Only the first name is used;
    // further files in the same drop are ignored.
    if (names.IsEmpty()) return false;
    if (TVX_WX_App* app = GetTVXApp()) app->SetApplicationToForeground();
    TVX_IOManager* io = TVX_IO();
    if (!io) return false;
    // A drag from the manager tree brings a fixed marker text instead of a path. It does not say
    // which map was dragged, so the map is looked up by its highlight.
    if (names[0] == kManagerTreeDragText) {
        TKZMMaterialMapSource* map = HighlightedMap();
        // The bell tells the user that the drop had no map to work with.
        if (!map) {
            wxBell();
            return false;
        }
        fromMap(*io, map);
        return true;
    }
    // The path is passed on as UTF-8. The loader's own outcome is not looked at, so true means
    // that the drop was handed over, not that the brush changed.
    fromFile(*io, names[0].utf8_string());
    return true;
}

}  // namespace brush_control

std::vector<unsigned char> BrushShapePreviewPixels(int side, const wxColour& background)
{
    std::vector<unsigned char> out(static_cast<size_t>(side) * side * 3);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    const TVX_ByteImage* shape = shapes ? &shapes->brushShape : nullptr;
    const unsigned char bg[3] = {background.Red(), background.Green(), background.Blue()};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Stays 0 without a shape, and a value of 0 yields the plain panel colour below, while
            // 255 yields black. So a missing shape shows as an empty preview.
            uint8_t v = 0;
            // Samples at pixel centres: for a shape 128 wide and a side of 64, column 0 reads at
            // 1.0 and column 63 at 127.0. The size test keeps the lookup away from an empty shape.
            if (shape && shape->width > 0 && shape->height > 0)
                v = TVX_BrushShapeManager::GetColorFromMap_A(*shape, (x + 0.5f) * shape->width / side,
                                                            (y + 0.5f) * shape->height / side);
            // Inverted and tinted: the shape dark on the panel's colour.
            for (int k = 0; k < 3; ++k)
                out[(static_cast<size_t>(y) * side + x) * 3 + k] = static_cast<unsigned char>((255 - v) * bg[k] / 255);
        }
    return out;
}

std::vector<unsigned char> BrushImagePreviewPixels(int side, const wxColour& background, const char* emptyGraphic)
{
    std::vector<unsigned char> out(static_cast<size_t>(side) * side * 3);
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (TVX_TextureBrushImage* image = tiles ? tiles->GetCurrentTextureBrushImage() : nullptr) {
        // Composite reads side x side pixels from whatever it is given, so a thumbnail of another
        // size is passed over and the placeholder graphic is tried.
        if (TKZMImageMap* thumbnail = image->GetThumbnail(side, side, true);
            thumbnail && thumbnail->GetWidth() == side && thumbnail->GetHeight() == side) {
            brush_control::Composite(out, thumbnail->GetPixels(), thumbnail->GetBytesPerPixel(), background);
            return out;
        }
    }
    const TVX_GL_Texture* graphic = TVX_GL_GetTextureFromList(emptyGraphic);
    // The same exact size is demanded of the placeholder, for the same reason; the callers
    // therefore name a graphic to suit their preview size.
    if (graphic && graphic->pixels && graphic->width == side && graphic->height == side) {
        brush_control::Composite(out, graphic->pixels, graphic->hasAlpha ? 4 : 3, background);
        return out;
    }
    // The installation lacks the graphic: the panel colour in a dark frame.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool frame = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            unsigned char* p = &out[(static_cast<size_t>(y) * side + x) * 3];
            p[0] = frame ? 96 : background.Red();
            p[1] = frame ? 96 : background.Green();
            p[2] = frame ? 96 : background.Blue();
        }
    return out;
}

void BrushControlPanel::PopulateManagerMenu()
{
    using namespace brush_control;
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TVX_ToolManager* tools = HubManager(&TVX_WorkerManager::ToolManager);
    // Read once and passed to the check boxes below, whose options all concern a loaded brush
    // image.
    const bool image = TVX_Tools_HasBrushImage();
    const wxColour background = Background(this);
    // The middle of the panel's original width: the shape's column starts at the left and the
    // image's column here.
    const int half = GetOriginalSize(this).GetWidth() / 2;

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(1710), Lang.GetText(1711), kBold, -1);
    builder.Separator(nullptr);
    // Remembered because the first label moves the cursor; the second label has to go back to this
    // height to sit beside it.
    const int labelsY = builder.Cursor().Y();
    builder.Label("Brush Shape", nullptr, 90, half - builder.Cursor().X());
    builder.Cursor().SetY(labelsY);
    builder.Cursor().SetX(half);
    builder.Label("Brush Image", nullptr, 90, half - 10);
    const int previewsY = builder.Cursor().Y();
    shapePreview = PreviewPanel(builder, BrushShapePreviewPixels(kBrushPreviewSize, background), kBrushPreviewSize,
                                new BrushShapeDropTarget, "LoadBrushShape");
    builder.Cursor().SetX(half);
    imagePreview = PreviewPanel(builder, BrushImagePreviewPixels(kBrushPreviewSize, background, "NoTexture-64"),
                                kBrushPreviewSize, new BrushImageDropTarget, "LoadBrushImage");
    // PreviewPanel places its panel at the cursor but does not advance it. The row's top and
    // height are therefore set by hand, so that IncHeight steps past the previews and the
    // separator does not land on them.
    builder.Cursor().SetY(previewsY);
    builder.Cursor().SetCurrentRowHeight(kBrushPreviewSize);
    builder.Cursor().IncHeight(false);
    builder.Separator(nullptr);
    // Without the application object the colour buttons are given null instead of a colour.
    const float* primary = App ? App->PrimaryBrushColor : nullptr;
    const float* secondary = App ? App->SecondaryBrushColor : nullptr;
    builder.ColorButton(Lang.GetText(436), Lang.GetText(437), "PrimaryBrushColorChanged", primary, true);
    builder.ColorButton(Lang.GetText(362), Lang.GetText(1769), "SecondaryBrushColorChanged", secondary, true);
    builder.ClickText(Lang.GetText(363), Lang.GetText(363), "SwapBrushColors", true);
    builder.Separator(nullptr);
    builder.ClickText("Change Brush Shape", nullptr, "LoadBrushShape", true);
    builder.ClickText("Reset Brush Shape", nullptr, "ResetBrushShape", true);
    builder.Separator(nullptr);
    builder.ClickText("Change Brush Image", nullptr, "LoadBrushImage", true);
    builder.ClickText("Clear Brush Image", nullptr, "ClearBrushImage", true);
    CaptionedSeparator(builder, "Brush Image Options");
    const bool tiled = tiles && tiles->TileBrushTexture;
    CheckBox(builder, Lang.GetText(342), Lang.GetText(343), "SetTileBrushTexture", tiled, image);
    builder.Cursor().SetX(20);
    // The tile set-up tool's id travels with the SetCurrentTool command; -1 stands in when there
    // is no such tool.
    const int setupTool = tools && tools->tileSetupTool ? ItemID(tools->tileSetupTool) : -1;
    // Needs both a brush image and tiling switched on, as there is no tiling to set up otherwise.
    builder.ClickText(Lang.GetText(1485), Lang.GetText(1486), "SetCurrentTool", image && tiled, setupTool);
    builder.Separator(nullptr);
    CheckBox(builder, Lang.GetText(367), Lang.GetText(368), "SetMixColorAndTexture", tiles && tiles->MixColorAndTexture,
             image);
    CheckBox(builder, Lang.GetText(1724), Lang.GetText(1725), "SetUseBrushImageAsStencil",
             tools && tools->UseBrushImageAsStencil, image);
    CheckBox(builder, Lang.GetText(767), Lang.GetText(659), "SetFlipBrushTextureX", tiles && tiles->FlipBrushTextureX,
             image);
    CheckBox(builder, Lang.GetText(768), Lang.GetText(660), "SetFlipBrushTextureY", tiles && tiles->FlipBrushTextureY,
             image);
    builder.EndCreatingWidgets();
}

void MiniBrushTipPanel::Update()
{
    using namespace brush_control;
    // App is dereferenced for the swatch colours further down, so this return must come before the
    // old children are removed; otherwise the panel would be left empty.
    if (!App) return;
    if (TVX_WX_App* app = GetTVXApp()) {
        // Update may be running inside an event of one of these children, so they are staged for
        // deletion and not destroyed on the spot.
        app->StageChildrenForDeletion(this);
    } else {
        // Without the app object the same delay is made by hand: each child is hidden now and
        // destroyed from a later event. Destroying it here would also take it out of the list this
        // loop is walking.
        for (wxWindow* child : GetChildren()) {
            child->Hide();
            child->CallAfter([child] { child->Destroy(); });
        }
    }
    const wxColour background = Background(this);
    BaseWindowUtilities& builder = Builder();
    WidgetCursor& cursor = builder.Cursor();
    // The panel is rebuilt from its top left corner on each update, so the cursor must forget
    // where the previous layout ended. The zero buffer lets the previews and swatches touch.
    cursor.SetHome(0, 0);
    cursor.GoHome();
    cursor.SetBuffer(0, 0);
    builder.BeginCreatingWidgets(this);
    wxButton* open = builder.Button(Lang.GetText(1710), Lang.GetText(1711), "OnSelectSecondaryMenu_BrushControl");
    // The size is set before the font is fitted, since the fitting depends on the room the button
    // has.
    open->SetSize(64, 26);
    ResizeFontToFitWidget(open);
    // The button's height of 26 plus a gap of 3 puts the previews at 29 below the start.
    cursor.IncHeight(26 + 3, false);
    PreviewPanel(builder, BrushShapePreviewPixels(kMiniBrushTipSize, background), kMiniBrushTipSize,
                 new BrushShapeDropTarget, "LoadBrushShape");
    // One preview width to the right, so the image preview sits directly beside the shape preview.
    cursor.SetX(kMiniBrushTipSize);
    wxImagePanel* image = PreviewPanel(builder, BrushImagePreviewPixels(kMiniBrushTipSize, background, "NoTexture"),
                                       kMiniBrushTipSize, new BrushImageDropTarget, "LoadBrushImage");
    image->SetToolTip(wxString::FromUTF8(Lang.GetText(1768)));
    cursor.IncHeight(kMiniBrushTipSize, false);
    // Kept because creating the first swatch can move the cursor, and both swatches are to share
    // one row.
    const int swatchesY = cursor.Y();
    // The old swatches went away with the other children, so both swatch pointers are set anew on
    // each update.
    primarySwatch = builder.ColorButton(nullptr, Lang.GetText(437), "PrimaryBrushColorChanged", App->PrimaryBrushColor,
                                        true);
    primarySwatch->SetSize(0, swatchesY, kMiniBrushTipSize, kMiniBrushTipSize);
    secondarySwatch = builder.ColorButton(nullptr, Lang.GetText(1769), "SecondaryBrushColorChanged",
                                          App->SecondaryBrushColor, true);
    // The explicit size and position override the builder's layout and line the swatch up under
    // the image preview.
    secondarySwatch->SetSize(kMiniBrushTipSize, swatchesY, kMiniBrushTipSize, kMiniBrushTipSize);
    builder.EndCreatingWidgets();
}

bool BrushShapeDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    // The shape and image targets differ only in the two loaders they pass; the checks, the bell
    // and the return value come from the shared routine.
    return brush_control::Drop(
        names, [](TVX_IOManager& io, const std::string& path) { io.LoadBrushShapeFromFile(path.c_str()); },
        [](TVX_IOManager& io, TKZMMaterialMapSource* map) { io.LoadBrushShapeFromMaterialMap(map); });
}

bool BrushImageDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    // A dropped path becomes the brush texture, and a map from the tree goes in through its own
    // loader, since it has no path here.
    return brush_control::Drop(
        names, [](TVX_IOManager& io, const std::string& path) { io.LoadBrushTexture(path.c_str()); },
        [](TVX_IOManager& io, TKZMMaterialMapSource* map) { io.LoadBrushImageFromMaterialMap(map); });
}

}  // namespace TVX::GUI
