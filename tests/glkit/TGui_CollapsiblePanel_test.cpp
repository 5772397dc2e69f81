// Collapsible panels and separators.
#include "glkit/TGui_CollapsiblePanel.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Window.h"

namespace {

using PanelTest = GlkitTest;

TEST_F(PanelTest, ToggleFoldsAndRestores)
{
    auto root = MakeRoot();
    TGui_CollapsiblePanel* panel = root->AddCollapsiblePanel();
    panel->autoSize = true;
    panel->autoPositionChildren = true;
    TGui_Node* child = panel->AddNode("child", 50, 60);
    panel->CreateVerticalScrollBar();
    Frame(*root);
    // The expanded height comes from layout, so it is recorded after a frame and later compared
    // with the restored height.
    const int expanded = panel->height;
    EXPECT_STREQ("[b]Collapse/Expand[/b]\n- Collapses or expands the panel.", panel->toggleButton->GetHint());
    panel->toggleButton->OnClick(0, 0);
    EXPECT_TRUE(panel->IsCollapsed());
    EXPECT_EQ(20, panel->height);
    EXPECT_FALSE(panel->verticalScrollBar->visible);
    // If a second Collapse stored the current height again, it would save the folded 20 and Expand
    // could not bring the panel back.
    panel->Collapse();  // twice: the height to restore is kept
    EXPECT_EQ(expanded, panel->expandedHeight);
    // Changing a child and running a frame checks that automatic sizing does not reopen a folded
    // panel. Only the width changes, so the recorded height still holds after expanding.
    child->width = 1;
    Frame(*root);
    EXPECT_EQ(20, panel->height);
    panel->toggleButton->OnClick(0, 0);
    EXPECT_FALSE(panel->IsCollapsed());
    EXPECT_EQ(expanded, panel->height);
    EXPECT_TRUE(panel->verticalScrollBar->visible);
}

TEST_F(PanelTest, CollapsedChildrenAreNeitherSizedNorDrawn)
{
    auto root = MakeRoot();
    TGui_CollapsiblePanel* panel = root->AddCollapsiblePanel();
    TGui_Node* child = panel->AddNode("child", 50, 20);
    // An automatically sized child would lose its width of 50 in the first sizing pass, so an
    // unchanged 50 proves that the pass skipped it. A lastDrawnX of -1 means that it has not been
    // drawn.
    child->autoSize = true;
    panel->Collapse();
    Frame(*root);
    EXPECT_EQ(50, child->width);  // not sized
    EXPECT_EQ(-1, child->lastDrawnX);
    panel->Expand();
    Frame(*root);
    EXPECT_NE(50, child->width);
    EXPECT_NE(-1, child->lastDrawnX);
}

TEST_F(PanelTest, HeaderPlacement)
{
    auto root = MakeRoot();
    TGui_CollapsiblePanel* panel = root->AddCollapsiblePanel();
    panel->width = 200;
    panel->SetName("Panel", true);
    // The second pass places the header from the panel's final width: the title stays at a fixed
    // offset on the left, while the toggle follows the right edge, at 187 for a width of 200.
    panel->UpdateSize_SecondPass();
    EXPECT_EQ(5, panel->titleText->x);
    EXPECT_EQ(3, panel->titleText->y);
    EXPECT_EQ(200 - 12 - 1, panel->toggleButton->x);
    EXPECT_STREQ("Panel", panel->titleText->GetName());
    EXPECT_EQ(16, panel->scrollY);
}

TEST_F(PanelTest, SeparatorSpansItsParent)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("W", 300, 200);
    TGui_Separator* separator = window->AddSeparator(nullptr, 0, 40);
    separator->UpdateSize_SecondPass();
    EXPECT_EQ(5, separator->x);
    // The line keeps 5 pixels free on both sides of the window: 300 - 2 * 5 = 290. Only automatic
    // sizing does this, so the width of 30 set below survives the same call.
    EXPECT_EQ(290, separator->width);
    EXPECT_EQ(13, separator->height);
    separator->autoSize = false;
    separator->width = 30;
    separator->UpdateSize_SecondPass();
    EXPECT_EQ(30, separator->width);
    // A caption wider than the line leaves no right-hand part.
    separator->SetName("A very long caption", false);
    painter->Reset();
    separator->Draw();
    int lines = 0;
    for (const auto& p : painter->primitives) lines += p.primitive == TGui_Primitive::Lines;
    EXPECT_EQ(2, lines);
}

}  // namespace
