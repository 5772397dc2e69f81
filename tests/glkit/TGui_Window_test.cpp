// Windows and title bars.
#include "glkit/TGui_Window.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Theme.h"

namespace {

using WindowTest = GlkitTest;

// The y set before the first UpdateSize is taken as the title bar's top. The window itself moves
// down by the bar's 19 pixels, so 40 becomes 59, and the bar, placed relative to the window,
// stands at -19: 59 - 19 = 40 again.
TEST_F(WindowTest, FirstLayoutPutsTheTitleBarAtTheGivenTop)
{
    auto root = MakeRoot();
    auto* window = new TGui_Window(root.get());
    window->x = 50;
    window->y = 40;
    window->UpdateSize();
    EXPECT_EQ(59, window->y);
    EXPECT_EQ(-19, window->titleBar->y);
}

TEST_F(WindowTest, DraggingByTheTitleBarStaysReachable)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("Title", 200, 100);
    window->UpdateSize();
    // The bar's position is relative to the window, so writing to it acts as a drag that
    // UpdateSize passes on to the window. On the left 10 pixels stay in view: with a width of 200,
    // x stops at -190.
    window->titleBar->x = -500;  // dragged far left
    window->UpdateSize();
    EXPECT_EQ(10, window->x + window->width);
    window->titleBar->y = -1000;  // dragged above the top
    window->UpdateSize();
    EXPECT_EQ(19, window->y);  // the title bar's top at the parent's top
}

TEST_F(WindowTest, CloseButtonHidesTheWindow)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("Title", 200, 100);
    window->Show();
    EXPECT_EQ(window, root->GetActiveWindow());
    window->titleBar->closeButton->OnClick(0, 0);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(nullptr, root->GetActiveWindow());
}

TEST_F(WindowTest, ShowOfAListedWindowIsNotModal)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("Title", 200, 100);
    window->ShowModal();
    window->Show();
    EXPECT_FALSE(window->modal);
    EXPECT_EQ(window, root->GetActiveWindow());
    // Show clears the window's own modal flag, yet the root still reports it as modal until Hide.
    EXPECT_TRUE(root->IsModalWindow(window));
    window->Hide();
    EXPECT_FALSE(root->IsModalWindow(window));
}

// With the callback answering true, Execute neither shows the window nor makes it modal, but it
// still centres it across and hands the input focus to its edit field.
TEST_F(WindowTest, ExecuteInFullWindowModeStaysHidden)
{
    TGui_AssignFullWindowMode([] { return true; });
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("Dialog", 200, 100);
    auto* field = new TGui_EditField(window);
    window->Hide();
    window->Execute();
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(window->modal);
    EXPECT_EQ(field, root->GetActiveNode());
    EXPECT_EQ((kWidth - window->width) / 2, window->x);
}

// Plain centring would give x = (100 - 300) / 2 = -100 and y = (50 - 200) / 2 = -75. Both are held
// back, y at 20 so that the title bar, 19 pixels above the window, stays inside the root.
TEST_F(WindowTest, CentreInASmallRoot)
{
    auto root = MakeRoot(100, 50);
    TGui_Window* window = root->AddWindow("Dialog", 300, 200);
    window->Centre();
    EXPECT_EQ(0, window->x);
    EXPECT_EQ(20, window->y);
}

TEST_F(WindowTest, AutoSizeWidensForTheTitle)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("A rather long window title", 100, 100);
    Frame(*root);
    const int needed = window->titleBar->GetStringWidth(window->GetName()) + window->titleBar->closeButton->width + 10;
    EXPECT_EQ(100, window->width);
    window->autoSize = true;
    Frame(*root);
    EXPECT_GE(window->width, needed);
}

TEST_F(WindowTest, ResizeHandleIsLimitedByTheRoot)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("W", 200, 100);
    window->x = 100;
    window->MakeResizeable();
    Frame(*root);
    window->resizeHandle->x = 5000;
    // The width is cut to what is left of the root beyond the window's absoluteX, and the title
    // bar takes the new width in the same UpdateSize.
    window->UpdateSize();
    EXPECT_EQ(kWidth - window->absoluteX, window->width);
    EXPECT_EQ(window->width, window->titleBar->width);
}

// The face of a window's title bar and of the menu bar: in the fire theme a
// flame from yellow to red that ends where the title's text, or the bar's
// last item, ends, over the background; in the others the title colours'
// gradient from left to right.
TEST_F(WindowTest, BarFacesEndTheFlameWhereTheirContentEnds)
{
    auto root = MakeRoot(640, 480);
    TGui_Window* window = root->AddWindow("Title", 200, 100);
    TGui_MenuBar* bar = root->AddMenuBar();
    TGui_Button* file = bar->AddMenuButton(root->AddMenu(), "File", 0, 0, nullptr);
    Frame(*root);
    TGui_TitleBar* title = window->titleBar;
    struct Case {
        TGui_Node* node;
        float flameEnd;
    };
    const Case cases[] = {{title, static_cast<float>(title->GetStringWidth("Title"))},
                          {bar, static_cast<float>(file->x + file->width)}};
    const float yellow[3] = {1, 1, 0}, red[3] = {1, 0, 0};
    const auto expectColor = [](const float* rgb, const RecordedVertex& v) {
        EXPECT_FLOAT_EQ(rgb[0], v.color[0]);
        EXPECT_FLOAT_EQ(rgb[1], v.color[1]);
        EXPECT_FLOAT_EQ(rgb[2], v.color[2]);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node == bar ? "menu bar" : "title bar");
        const float W = static_cast<float>(c.node->width), H = static_cast<float>(c.node->height), R = c.flameEnd;
        ASSERT_GT(R, 0.0f);
        KZMglut_FireTheme = true;
        painter->Reset();
        c.node->Draw();
        // Set back before the assertions below: a failing ASSERT returns from the test at once and
        // would leave the fire theme on for later tests.
        KZMglut_FireTheme = false;
        ASSERT_FALSE(painter->primitives.empty());
        const std::vector<RecordedVertex>& fire = painter->primitives.front().vertices;
        // Three quads of four corners each: the whole face, the flame from 0 to R, and a slanted
        // tail. With R = 30 the tail runs from 30 to 80 along the top and from 30 to 50 along the
        // bottom.
        const float xs[] = {0, W, W, 0, 0, R, R, 0, R, R + 50, R + 20, R};
        const float ys[] = {0, 0, H, H, 0, 0, H, H, 0, 0, H, H};
        ASSERT_EQ(12u, fire.size());
        for (size_t i = 0; i < fire.size(); ++i) {
            EXPECT_FLOAT_EQ(xs[i], fire[i].x) << i;
            EXPECT_FLOAT_EQ(ys[i], fire[i].y) << i;
        }
        // One corner or two per quad are enough: the flame goes from yellow on its left to red at
        // R, and the tail from red at R back to the background colour at its tip.
        expectColor(KZMglutWigits_DefaultBackgroundColor, fire[0]);
        expectColor(yellow, fire[4]);
        expectColor(red, fire[5]);
        expectColor(yellow, fire[7]);
        expectColor(KZMglutWigits_DefaultBackgroundColor, fire[9]);
        expectColor(red, fire[11]);

        painter->Reset();
        c.node->Draw();
        ASSERT_FALSE(painter->primitives.empty());
        const std::vector<RecordedVertex>& plain = painter->primitives.front().vertices;
        ASSERT_EQ(4u, plain.size());
        // The corners go round from the top left, so A, B, B, A puts colour A on the left edge and
        // B on the right.
        const float* shades[] = {KZMglutWigits_TitleBarColorA, KZMglutWigits_TitleBarColorB,
                                 KZMglutWigits_TitleBarColorB, KZMglutWigits_TitleBarColorA};
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_FLOAT_EQ(xs[i], plain[i].x) << i;
            expectColor(shades[i], plain[i]);
        }
    }
}

}  // namespace
