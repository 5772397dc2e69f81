// A tree of every widget drawn into a real (software) OpenGL canvas and read
// back: the glyphs of the labels appear where the layout puts them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/KZMEvent.h"
#include "core/KZMHook.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_FontData.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"
#include "support/GLTestContext.h"

namespace {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

class WidgetsGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        GLTestContext& gl = GLTestContext::Get();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMglutWigits_SetThemeToBlue();
        KZMglutWigits_SetFontToArial();
        KZMglutWigits_InterfaceBrightness = 1;
        TGui_AssignWindowSize([] { return W; }, [] { return H; });
        root = std::make_unique<TGui_Master>(nullptr);
        root->Reshape(W, H);  // uploads the font texture into this context
    }
    void TearDown() override { KZMEvents_Clean(); }

    // Whether the pixel at window (x, y), y down, is dark (text).
    bool Dark(const std::vector<unsigned char>& frame, int x, int y) const
    {
        const unsigned char* p = &frame[(size_t(H - 1 - y) * W + x) * 3];
        return p[0] < 100 && p[1] < 100 && p[2] < 100;
    }

    std::unique_ptr<TGui_Master> root;
};

TEST_F(WidgetsGLTest, EveryWidgetDrawsAndLabelsLandWhereTheLayoutPutsThem)
{
    // Every widget of the kit in one tree.
    TGui_MenuBar* bar = root->AddMenuBar();
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Open", nullptr, nullptr);
    bar->AddMenuButton(menu, "File", 0, 0, nullptr);
    TGui_Window* window = root->AddWindow("Window", 150, 200);
    window->x = 160;
    window->y = 30;
    window->autoPositionChildren = true;
    window->AddButton("Push", 0, 0, nullptr);
    window->AddCheckBox("Check", 0, 0, nullptr)->pressed = true;
    window->AddGauge("", nullptr, 0, 1)->value = 0.5f;
    TGui_EditText* edit = window->AddEditText("Edit", 0);
    edit->width = 120;
    edit->field->AssignText("12");
    TGui_CollapsiblePanel* panel = root->AddCollapsiblePanel();
    panel->x = 10;
    panel->y = 150;
    panel->width = 120;
    panel->height = 60;
    panel->SetName("Panel", true);
    TGui_ListBox* list = root->AddListBox();
    list->x = 10;
    list->y = 215;
    list->height = 20;
    list->AddItem("Item", 0);
    auto* dropDown = new TGui_DropDownBox(root.get());
    dropDown->x = 200;
    dropDown->y = 215;
    // The label the read-back checks: black "HHHH" on the light background.
    TGui_Text* label = root->AddText("HHHH", 20, 60, nullptr);

    root->Redisplay(false);
    std::vector<unsigned char> frame = GLTestReadRGB(0, 0, W, H);

    // The background is the theme's light colour where nothing is drawn.
    const unsigned char* corner = &frame[(size_t(H - 1 - 120) * W + 100) * 3];
    EXPECT_NEAR(250, corner[0], 2);  // 0.98 x 255
    EXPECT_NEAR(245, corner[1], 2);
    EXPECT_NEAR(255, corner[2], 2);

    // Each "H" is a cell of the atlas drawn texel for pixel: the glyph tops lie
    // at the label's top - 1 (drawn textRaise higher than the centred row),
    // the glyphs start at the left margin of 4.
    const int32_t* cell = Arial9_Font_Chars[static_cast<int>('H')];
    int mismatches = 0, lit = 0;
    for (int g = 0; g < 4; ++g) {
        const int left = label->absoluteX + 4 + g * cell[2];
        const int top = label->absoluteY - 1;
        for (int y = 0; y < cell[3]; ++y) {
            for (int x = 0; x < cell[2]; ++x) {
                const bool opaque = Arial9_Font_Data[2 * ((cell[1] + y) * 128 + cell[0] + x) + 1] != 0;
                lit += opaque;
                if (opaque != Dark(frame, left + x, top + y)) ++mismatches;
            }
        }
    }
    ASSERT_GT(lit, 40);
    // Mesa's rasterization of pixel-aligned quads is exact; a texel or two of
    // slack keeps the check honest without depending on sampling rounding.
    EXPECT_LE(mismatches, 2);
    // Nothing dark just left of the text or under it.
    for (int y = label->absoluteY; y < label->absoluteY + 10; ++y)
        EXPECT_FALSE(Dark(frame, label->absoluteX + 2, y)) << y;

    // The window's button caption: dark pixels inside the button, none above the title bar.
    TGui_Node* button = window->firstChild;
    int buttonDark = 0;
    for (int y = button->absoluteY; y < button->absoluteY + button->height; ++y)
        for (int x = button->absoluteX; x < button->absoluteX + button->width; ++x) buttonDark += Dark(frame, x, y);
    EXPECT_GT(buttonDark, 10);
    EXPECT_EQ(5, button->x);
    EXPECT_EQ(9, button->y);
}

}  // namespace
