// Windows and title bars.
#include "glkit/TGui_Window.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"

namespace {

using WindowTest = GlkitTest;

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
    EXPECT_TRUE(root->IsModalWindow(window));
    window->Hide();
    EXPECT_FALSE(root->IsModalWindow(window));
}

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
    window->UpdateSize();
    EXPECT_EQ(kWidth - window->absoluteX, window->width);
    EXPECT_EQ(window->width, window->titleBar->width);
}

}  // namespace
