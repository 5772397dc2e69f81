// The brush tip page: its previews, its options (enabled only with a brush
// image), the drops on its previews and the installation's empty-preview
// graphic.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_BrushControlPanels.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

const Strings kOptions = {"Tile Brush Image", "Mix Color and Texture", "Use Brush Image As Stencil",
                          "Flip Texture Horizontally", "Flip Texture Vertically"};

// The page's controls from top to bottom by their commands.
const Strings kCommands = {"LoadBrushShape",         "LoadBrushImage",           "PrimaryBrushColorChanged",
                           "SecondaryBrushColorChanged", "SwapBrushColors",    "LoadBrushShape",
                           "ResetBrushShape",        "LoadBrushImage",           "ClearBrushImage",
                           "SetTileBrushTexture",    "SetCurrentTool",           "SetMixColorAndTexture",
                           "SetUseBrushImageAsStencil", "SetFlipBrushTextureX", "SetFlipBrushTextureY"};

class BrushControlTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        tiles = TVX_GetBrushTileManager();
        tools = TVX_Hub()->ToolManager();
        ASSERT_NE(tiles, nullptr);
        ASSERT_NE(tools, nullptr);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    }
    void TearDown() override
    {
        TVX_GL_CleanupTextures();
        PanelTest::TearDown();
    }
    TVX::GUI::BrushControlPanel* Page() { return Build<TVX::GUI::BrushControlPanel>(); }
    // A 64 x 64 picture: the left half opaque red, the right half clear.
    std::string HalfRedPicture(const char* name)
    {
        wxImage picture(64, 64);
        picture.SetAlpha();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                picture.SetRGB(x, y, 255, 0, 0);
                picture.SetAlpha(x, y, x < 32 ? 255 : 0);
            }
        const std::string path = install.Path(name);
        EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        return path;
    }
    // The commands of the page's controls, in order.
    static Strings Commands(wxWindow* page)
    {
        Strings commands;
        for (wxWindow* child : Children(page))
            if (std::string command = GetCustomStringFromWindow(child, TVX_Tag_CallbackName); !command.empty())
                commands.push_back(command);
        return commands;
    }
    static wxColour Pixel(const TVX::GUI::wxImagePanel* preview, int x, int y)
    {
        const wxImage& image = preview->Image();
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    TVX_BrushTileManager* tiles = nullptr;
    TVX_ToolManager* tools = nullptr;
};

// Without a brush image the options are greyed; with one they are enabled
// and "Brush Tile Setup" follows "Tile Brush Image".
TEST_F(BrushControlTest, OptionsNeedABrushImage)
{
    ASSERT_FALSE(TVX_Tools_HasBrushImage());
    TVX::GUI::BrushControlPanel* page = Page();
    EXPECT_EQ(Texts(page, "label"), (Strings{"Brush Tip", "Brush Shape", "Brush Image", "Primary Color",
                                             "Secondary Color", "Brush Image Options"}));
    for (const std::string& option : kOptions) {
        ASSERT_NE(Box(page, option), nullptr) << option;
        EXPECT_FALSE(Box(page, option)->IsEnabled()) << option;
    }
    const auto setupEnabled = [](wxWindow* built) {
        for (const MenuEntry& entry : Entries(built))
            if (entry.text == "Brush Tile Setup") return entry.enabled;
        ADD_FAILURE() << "no Brush Tile Setup";
        return false;
    };
    EXPECT_FALSE(setupEnabled(page));

    ASSERT_TRUE(IO()->LoadBrushTexture(HalfRedPicture("brush.png").c_str()));
    tiles->TileBrushTexture = true;
    page = Page();
    for (const std::string& option : kOptions) EXPECT_TRUE(Box(page, option)->IsEnabled()) << option;
    EXPECT_TRUE(setupEnabled(page));
    tiles->TileBrushTexture = false;
    EXPECT_FALSE(setupEnabled(Page()));

    // The image preview: clear pixels show the panel's colour, opaque ones their own.
    page = Page();
    const wxColour background = page->GetParent()->GetBackgroundColour();
    EXPECT_EQ(Pixel(page->ImagePreview(), 8, 32), wxColour(255, 0, 0));
    EXPECT_EQ(Pixel(page->ImagePreview(), 56, 32), wxColour(background.Red(), background.Green(), background.Blue()));
}

// Every option and entry of the page reaches its setting or command.
TEST_F(BrushControlTest, EveryControlReachesItsSetting)
{
    ASSERT_TRUE(IO()->LoadBrushTexture(HalfRedPicture("brush.png").c_str()));
    const struct {
        const char* caption;
        bool* setting;
    } rows[] = {
        {"Tile Brush Image", &tiles->TileBrushTexture},
        {"Mix Color and Texture", &tiles->MixColorAndTexture},
        {"Use Brush Image As Stencil", &tools->UseBrushImageAsStencil},
        {"Flip Texture Horizontally", &tiles->FlipBrushTextureX},
        {"Flip Texture Vertically", &tiles->FlipBrushTextureY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        for (const bool state : {true, false}) {
            *row.setting = !state;
            wxCheckBox* box = Box(Page(), row.caption);
            EXPECT_EQ(box->GetValue(), !state);
            Tick(box, state);
            EXPECT_EQ(*row.setting, state);
        }
    }
    const Strings commands = Commands(Page());
    EXPECT_EQ(commands, kCommands);
    for (const std::string& command : commands)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(command));

    // The swatches show the colours; "Swap" swaps them.
    App->PrimaryBrushColor[0] = 1.0f, App->PrimaryBrushColor[1] = 0.0f, App->PrimaryBrushColor[2] = 0.0f;
    App->SecondaryBrushColor[0] = 0.0f, App->SecondaryBrushColor[1] = 0.0f, App->SecondaryBrushColor[2] = 1.0f;
    TVX::GUI::BrushControlPanel* page = Page();
    std::vector<wxColour> swatches;
    for (wxWindow* child : Children(page)) {
        const std::string command = GetCustomStringFromWindow(child, TVX_Tag_CallbackName);
        if (command == "PrimaryBrushColorChanged" || command == "SecondaryBrushColorChanged")
            swatches.push_back(child->GetBackgroundColour());
    }
    EXPECT_EQ(swatches, (std::vector<wxColour>{wxColour(255, 0, 0), wxColour(0, 0, 255)}));
    for (wxWindow* child : Children(page))
        if (GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == "SwapBrushColors") Press(child);
    EXPECT_FLOAT_EQ(App->PrimaryBrushColor[2], 1.0f);
    EXPECT_FLOAT_EQ(App->SecondaryBrushColor[0], 1.0f);
    // "Clear Brush Image" takes the image away.
    for (wxWindow* child : Children(page))
        if (GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == "ClearBrushImage") Press(child);
    EXPECT_FALSE(TVX_Tools_HasBrushImage());
}

// Only the first dropped file counts; a drag from the manager tree copies
// the highlighted map, and without one it is refused.
TEST_F(BrushControlTest, DropsOnThePreviews)
{
    TVX::GUI::BrushImageDropTarget image;
    EXPECT_FALSE(image.OnDropFiles(0, 0, wxArrayString()));
    wxArrayString files;
    files.Add(wxString::FromUTF8(HalfRedPicture("first.png")));
    files.Add(wxString::FromUTF8(install.Path("absent.png")));
    EXPECT_TRUE(image.OnDropFiles(0, 0, files));
    ASSERT_TRUE(TVX_Tools_HasBrushImage());
    EXPECT_EQ(tiles->GetCurrentTextureBrushImage()->GetWidth(), 64);

    wxArrayString fromTree;
    fromTree.Add(TVX::GUI::kManagerTreeDragText);
    TVX_MapManager* maps = TVX_Hub()->MapManager();
    EXPECT_FALSE(image.OnDropFiles(0, 0, fromTree)) << "no map highlighted";
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Tile.png", 40, 20);
    ASSERT_NE(map, nullptr);
    map->SetMultiSelected(true);
    EXPECT_TRUE(image.OnDropFiles(0, 0, fromTree));
    EXPECT_EQ(tiles->GetCurrentTextureBrushImage()->GetWidth(), 40);
    EXPECT_EQ(tiles->GetCurrentTextureBrushImage()->GetHeight(), 20);

    TVX::GUI::BrushShapeDropTarget shape;
    EXPECT_FALSE(shape.OnDropFiles(0, 0, wxArrayString()));
    EXPECT_TRUE(shape.OnDropFiles(0, 0, fromTree));
}

// An installation without the empty-preview graphic still gets the whole
// page: a plain placeholder stands in the preview.
TEST_F(BrushControlTest, AMissingGraphicStopsNothing)
{
    TVX_GL_InitTextures();
    ASSERT_EQ(TVX_GL_GetTextureFromList("NoTexture-64"), nullptr);
    TVX::GUI::BrushControlPanel* page = Page();
    ASSERT_NE(page->ImagePreview(), nullptr);
    for (const std::string& option : kOptions) EXPECT_NE(Box(page, option), nullptr) << option;
    EXPECT_EQ(Commands(page), kCommands);
}

// The installation's graphics hold the empty previews of both sizes, and
// the page shows the large one over its own colour.
TEST_F(BrushControlTest, TheInstallationHasTheEmptyPreviews)
{
    ASSERT_TRUE(Tarvix_LoadTextures(std::string(TARVIX_SOURCE_DIR) + "/"));
    const TVX_GL_Texture* large = TVX_GL_GetTextureFromList("NoTexture-64");
    const TVX_GL_Texture* small = TVX_GL_GetTextureFromList("NoTexture");
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(large->width, 64);
    EXPECT_EQ(large->height, 64);
    EXPECT_EQ(small->width, 32);
    EXPECT_EQ(small->height, 32);
    ASSERT_TRUE(large->hasAlpha);

    TVX::GUI::BrushControlPanel* page = Page();
    const wxColour bg = page->GetParent()->GetBackgroundColour();
    // Pixel (20, 20) of the preview (top-down) is row 43 of the graphic (bottom-up).
    const unsigned char* texel = large->pixels + (43 * 64 + 20) * 4;
    const auto over = [&](int k, unsigned char b) { return static_cast<unsigned char>(b + (texel[k] - b) * texel[3] / 255); };
    EXPECT_EQ(Pixel(page->ImagePreview(), 20, 20), wxColour(over(0, bg.Red()), over(1, bg.Green()), over(2, bg.Blue())));
}

}  // namespace
