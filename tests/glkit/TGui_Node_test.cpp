// The widget node: tree links, layout, scroll bars, visibility, hints,
// display colours and the drawing set-up.
#include "glkit/TGui_Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GlkitFixture.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

using NodeTest = GlkitTest;

TEST_F(NodeTest, NewNodeDefaults)
{
    TGui_Node node(nullptr);
    EXPECT_EQ(100, node.width);
    EXPECT_EQ(100, node.height);
    EXPECT_EQ(8, node.nameWidth);
    EXPECT_TRUE(node.visible && node.IsEnabled() && node.clickable && node.passive);
    // A node is registered under its ID from construction on, even without a parent.
    EXPECT_EQ(&node, GetThingyFromID<TGui_Node>(node.GetID()));
}

TEST_F(NodeTest, LinkMovesAndPopPushReorder)
{
    TGui_Node a(nullptr), b(nullptr);
    auto* n1 = new TGui_Node(&a);
    auto* n2 = new TGui_Node(&a);
    auto* n3 = new TGui_Node(&a);
    // Linking takes the node out of its old parent's list first, so it is never in two lists at
    // once. The neighbours it leaves must then point at each other.
    b.LinkChild(n2);  // moved: a keeps n1, n3 joined
    EXPECT_EQ(n3, n1->nextSibling);
    EXPECT_EQ(n1, n3->previousSibling);
    EXPECT_EQ(n2, b.firstChild);
    // A linked node goes to the end, so the order is now n1, n3, n2.
    a.LinkChild(n2);
    // Pop moves a node to the end of its list, giving n3, n2, n1. Push below moves it to the
    // front, giving n1, n3, n2.
    n1->Pop();  // first of three becomes the third
    EXPECT_EQ(n3, a.firstChild);
    EXPECT_EQ(n1, n2->nextSibling);
    n1->Push();
    EXPECT_EQ(n1, a.firstChild);
    auto* control = new TGui_Node(nullptr);
    a.LinkControl(control);
    // Controls have a list of their own. Moving the sole entry to either end must leave that list
    // intact and must not turn the control into a child.
    control->Pop();
    control->Push();
    EXPECT_EQ(control, a.firstControl);
    EXPECT_TRUE(control->isControl);
}

// Children stack at y 9 and 33, x 5; a hidden child takes no space.
TEST_F(NodeTest, ColumnLayout)
{
    TGui_Node parent(nullptr);
    parent.autoPositionChildren = true;
    auto* first = new TGui_Node(&parent);
    auto* hidden = new TGui_Node(&parent);
    auto* last = new TGui_Node(&parent);
    first->height = last->height = 20;
    // The hidden node keeps its default height of 100, so any space given to it would show clearly
    // in the position of the last one.
    hidden->Hide();
    parent.UpdateSize();
    EXPECT_EQ(5, first->x);
    EXPECT_EQ(9, first->y);
    EXPECT_EQ(5, last->x);
    // 9 + 20 for the first child plus a gap of 4 gives 33.
    EXPECT_EQ(33, last->y);
}

TEST_F(NodeTest, AutoSizeAroundName)
{
    TGui_Node node(nullptr);
    node.autoSize = true;
    node.SetName("OK", true);
    // The width follows the measured text but never drops below 10, which keeps a node with a very
    // short name usable.
    EXPECT_EQ(std::max(10, node.GetStringWidth("OK")), node.width);
    EXPECT_EQ(13, node.height);
}

// Handle fraction 50 / overflow, clamped to 0.1 .. 0.9.
TEST_F(NodeTest, ScrollHandleFractions)
{
    // The overflow is the child's bottom less the node's height of 100. For 300 that is 200, and
    // 50 / 200 = 0.25. An overflow of 1 would give 50 and is cut to 0.9; one of 1000 gives 0.05
    // and is raised to 0.1. Content that fits has no overflow, and the handle fills the bar.
    const struct {
        int bottom;
        float fraction;
        int overflow;
    } cases[] = {{300, 0.25f, 200}, {101, 0.9f, 1}, {1100, 0.1f, 1000}, {90, 1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bottom);
        TGui_Node node(nullptr);
        node.height = 100;
        node.CreateVerticalScrollBar();
        auto* child = new TGui_Node(&node);
        child->y = 0;
        child->height = c.bottom;
        node.UpdateSize();
        EXPECT_FLOAT_EQ(c.fraction, node.verticalScrollBar->handleFraction);
        EXPECT_FLOAT_EQ(static_cast<float>(c.overflow), node.verticalScrollBar->maximum);
        EXPECT_EQ(100, node.verticalScrollBar->height);
        // The step stays at 25 in all four cases, whatever the overflow.
        EXPECT_FLOAT_EQ(25.0f, node.verticalScrollBar->step);
    }
}

TEST_F(NodeTest, ScrollValueMovesTheContent)
{
    TGui_Node node(nullptr);
    node.height = 100;
    node.scrollBaseY = 16;
    node.CreateVerticalScrollBar();
    (new TGui_Node(&node))->height = 300;
    node.UpdateSize();
    node.verticalScrollBar->SetValue(50, false);
    // Setting the value does not move the content by itself; the next size update turns it into
    // scrollY.
    node.UpdateSize();
    // The base offset less the bar's value: 16 - 50 = -34.
    EXPECT_EQ(16 - 50, node.scrollY);
}

TEST_F(NodeTest, VisibilityEdgesOfTheScrollTest)
{
    TGui_Node parent(nullptr);
    auto* child = new TGui_Node(&parent);
    child->height = 30;
    // Both edges count as visible. At y -30 the child's bottom touches 0, and at y 100 its top
    // touches the parent's bottom; one pixel further either way hides it.
    const struct {
        int y;
        bool visible;
    } cases[] = {{-30, true}, {-31, false}, {100, true}, {101, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        child->y = c.y;
        EXPECT_EQ(c.visible, child->IsVisible(false));
    }
}

TEST_F(NodeTest, DisabledParentDisablesChildren)
{
    TGui_Node parent(nullptr);
    auto* child = new TGui_Node(&parent);
    parent.Disable();
    // The qualified name calls the base class version without virtual dispatch, so the child is
    // enabled by itself while its parent stays disabled.
    child->TKZMThingy::Enable();
    EXPECT_FALSE(child->IsEnabled());
    parent.Enable();
    // The child's answer depends on its parent, so enabling the parent is enough.
    EXPECT_TRUE(child->IsEnabled());
}

TEST_F(NodeTest, HintFormat)
{
    TGui_Node parent(nullptr);
    auto* node = new TGui_Node(&parent);
    node->SetHint("%s", "Title\n\nBody line");
    // A first line followed by a blank line is taken as a title: it is set in bold, and the blank
    // line is dropped. The cases below have no blank line, so their text stays as given.
    EXPECT_STREQ("[b]Title[/b]\nBody line", node->GetHint());
    node->SetHint("%s", "One line");
    EXPECT_STREQ("One line", node->GetHint());
    node->SetHint("%s", "[b]Bold[/b]\nBody");
    EXPECT_STREQ("[b]Bold[/b]\nBody", node->GetHint());
    node->SetHint("%s", "50% done");  // text passed as data is kept as it is
    EXPECT_STREQ("50% done", node->GetHint());
    parent.SetHint("%s", "Parent");
    node->hintFromParent = true;
    node->SetHint("%s", "ignored");
    // With hintFromParent set, the parent's hint is returned, whatever the node was given itself.
    EXPECT_STREQ("Parent", node->GetHint());
}

TEST_F(NodeTest, ClickQueuesEventWithPositions)
{
    TGui_Node node(nullptr);
    // The absolute position is set by hand because no layout runs here. The click arrives in node
    // coordinates, and the event carries both forms: 100 + 3 = 103 and 50 + 4 = 54.
    node.absoluteX = 100;
    node.absoluteY = 50;
    node.clickEvent = std::make_unique<KZMEvent>(4242);
    EXPECT_TRUE(node.OnClick(3, 4));
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(4242, events[0]->GetCommand());
    EXPECT_EQ(3, events[0]->GetX());
    EXPECT_EQ(103, events[0]->GetXAbs());
    EXPECT_EQ(54, events[0]->GetYAbs());
    EXPECT_EQ(node.GetID(), events[0]->GetDispatcherID());
    EXPECT_TRUE(node.clickHandled);
}

TEST_F(NodeTest, SeparatorItemKeepsMenusOpen)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    menu->Popup(nullptr, 10, 10);
    // A plain node is used and not a menu item, so the rule about the name "-" is shown to lie in
    // the node's own click handling.
    auto* item = new TGui_Node(menu);
    item->SetName("-", true);
    item->OnClick(0, 0);
    EXPECT_TRUE(menu->visible);
    item->SetName("Open", true);
    item->OnClick(0, 0);
    EXPECT_FALSE(menu->visible);
}

float gLiveValue = 0;
// One callback serves both directions: with liveAccess 1 the value is passed in and stored,
// otherwise the callback fills in parameter 0 for the caller.
bool LiveFloat(KZMEvent* event)
{
    if (event->liveAccess == 1) gLiveValue = event->floatParams[0];
    else event->floatParams[0] = gLiveValue;
    return true;
}

TEST_F(NodeTest, LiveValueProtocol)
{
    TGui_Node node(nullptr);
    EXPECT_FLOAT_EQ(7.0f, node.GetLiveFloatFromEvent(7.0f));  // no slot: the default
    node.liveFloatEvent = std::make_unique<KZMEvent>(&LiveFloat, 0, 1);
    gLiveValue = 0;
    node.SetLiveFloatFromEvent(2.5f);
    EXPECT_FLOAT_EQ(2.5f, gLiveValue);
    gLiveValue = 9;
    // The default of 1 is ignored, because the callback supplied a value.
    EXPECT_FLOAT_EQ(9.0f, node.GetLiveFloatFromEvent(1.0f));
}

// Brightness scales by 0.75 + 0.25 x brightness, highlighted halfway to 1;
// a shown modal window darkens the rest by 0.7.
TEST_F(NodeTest, DisplayColours)
{
    auto root = MakeRoot();
    auto* node = new TGui_Node(root.get());
    const float white[3] = {1, 1, 1};
    float out[3];
    // Brightness 1 gives 0.75 + 0.25 = 1, and 0 gives 0.75. Highlighting moves that halfway to 1:
    // (0.75 + 1) / 2 = 0.875.
    const struct {
        float brightness;
        bool highlighted;
        float expected;
    } cases[] = {{1, false, 1}, {0, false, 0.75f}, {0, true, 0.875f}};
    for (const auto& c : cases) {
        KZMglutWigits_InterfaceBrightness = c.brightness;
        node->GetDisplayColor(out, white, c.highlighted);
        EXPECT_FLOAT_EQ(c.expected, out[0]);
    }
    node->applyBrightness = true;
    // Brightness is still 0 from the last case and would give 0.75. Switching it off at the root
    // overrides the node's own flag.
    root->applyBrightness = false;
    node->GetDisplayColor(out, white, false);
    EXPECT_FLOAT_EQ(1.0f, out[0]);
    root->applyBrightness = true;

    // Full brightness leaves colours unchanged, so any darkening below comes from the modal
    // window: 0.5 * 0.7 = 0.35. It also resets the global value.
    KZMglutWigits_InterfaceBrightness = 1;
    TGui_Window* dialog = root->AddWindow("Dialog", 200, 100);
    dialog->ShowModal();
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    node->GetDisplayColor(out, grey, false);
    EXPECT_FLOAT_EQ(0.35f, out[0]);
    auto* inside = new TGui_Node(dialog);
    inside->GetDisplayColor(out, grey, false);
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    node->ignoreModalStatus = true;
    node->GetDisplayColor(out, grey, false);
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    dialog->Hide();
    // Turns the exemption off again, so the last check passes only if hiding the dialog ended the
    // darkening.
    node->ignoreModalStatus = false;
    node->GetDisplayColor(out, grey, false);
    EXPECT_FLOAT_EQ(0.5f, out[0]);
}

TEST_F(NodeTest, SetupToDrawClipsToTheParent)
{
    // The window height is needed because viewports count y from the bottom, while nodes count it
    // from the top.
    TGui_AssignWindowSize([] { return 640; }, [] { return 480; });
    TGui_Node parent(nullptr);
    parent.width = parent.height = 120;
    auto* node = new TGui_Node(&parent);
    node->absoluteX = node->absoluteY = 50;
    node->SetupToDraw(true);
    ASSERT_EQ(1u, painter->viewports.size());
    EXPECT_EQ(50, painter->viewports[0].x);
    // 480 - 50 - 70 = 360: window height less the node's top and its clipped height.
    EXPECT_EQ(360, painter->viewports[0].y);
    // The node is 100 wide, but its parent ends at 120, so 120 - 50 = 70 remain. The projection
    // below has the same size, which keeps one unit equal to one pixel.
    EXPECT_EQ(70, painter->viewports[0].width);
    EXPECT_EQ(70, painter->viewports[0].height);
    EXPECT_DOUBLE_EQ(70, painter->orthoSizes[0]);
    EXPECT_DOUBLE_EQ(70, painter->orthoSizes[1]);
    // The node's corner lands on its window position.
    painter->Begin(TGui_Primitive::Points);
    painter->Vertex(0, 0, 0);
    painter->End();
    EXPECT_FLOAT_EQ(50, painter->primitives.back().vertices[0].windowX);
    EXPECT_FLOAT_EQ(50, painter->primitives.back().vertices[0].windowY);
}

TEST_F(NodeTest, PointLookupBoundsAreExclusive)
{
    TGui_Node root(nullptr);
    auto* node = new TGui_Node(&root);
    node->absoluteX = 10;
    node->absoluteY = 20;
    node->width = node->height = 30;
    // All four edges are outside here, so x 11 to 39 and y 21 to 49 hit. The recursive hit test
    // differs: it counts the left and top edges as inside.
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{10, 25, false}, {11, 21, true}, {39, 49, true}, {40, 30, false}, {20, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TGui_Node* found = nullptr;
        root.GetNodeFromPoint(node, c.x, c.y, &found);
        EXPECT_EQ(c.hit ? node : nullptr, found);
    }
}

// Window shading darkens a surface towards the bottom left of the root:
// 0.25 * distance from that corner (in root fractions) + 0.75.
TEST_F(NodeTest, WindowShadingByRootPosition)
{
    auto root = MakeRoot(400, 200);
    root->windowShading = true;
    auto* node = new TGui_Node(root.get());
    // The node covers the whole root, so its four corners are the root's corners and the distances
    // are easy to state.
    node->width = 400;
    node->height = 200;
    node->SetColor(0.4f, 0.4f, 0.4f);
    node->DrawRectangle(0, 0, 400, 200, false, nullptr);
    const RecordedPrimitive& quad = painter->primitives.back();
    ASSERT_EQ(4u, quad.vertices.size());
    // The corners run from the top left clockwise. The top left and bottom right are at distance
    // 1, giving 1.0; the top right is at the square root of 2, giving about 1.10, brighter than
    // the set colour; the bottom left is at 0, giving 0.75.
    const float expected[4] = {0.4f * 1.0f, 0.4f * (0.25f * std::sqrt(2.0f) + 0.75f), 0.4f * 1.0f, 0.4f * 0.75f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i], quad.vertices[i].color[0], 1e-6);
        EXPECT_FLOAT_EQ(quad.vertices[i].color[0], quad.vertices[i].color[2]);
    }
    root->windowShading = false;
    node->SetColor(0.4f, 0.4f, 0.4f);
    node->DrawRectangle(0, 0, 400, 200, false, nullptr);
    for (const RecordedVertex& v : painter->primitives.back().vertices) EXPECT_FLOAT_EQ(0.4f, v.color[0]);
}

// A dropped shadow is drawn before the node, multiplied, from black at the
// node's right and bottom edges to white shadowSize pixels beyond, starting
// shadowOffset pixels in.
TEST_F(NodeTest, DropShadowBands)
{
    auto root = MakeRoot();
    TGui_Node* node = root->AddNode("shadowed", 60, 40);
    node->dropShadow = true;
    node->x = 100;
    node->y = 50;
    Frame(*root);
    const RecordedPrimitive* shadow = nullptr;
    // Keeps the first blended triangle batch, because later matches leave the pointer as it is.
    for (const RecordedPrimitive& p : painter->primitives)
        if (p.primitive == TGui_Primitive::Triangles && p.blend) shadow = shadow ? shadow : &p;
    ASSERT_NE(nullptr, shadow);
    // 21 vertices are seven triangles.
    ASSERT_EQ(21u, shadow->vertices.size());
    float maxX = 0, maxY = 0, minX = 1e9f, minY = 1e9f;
    for (const RecordedVertex& v : shadow->vertices) {
        maxX = std::max(maxX, v.windowX), maxY = std::max(maxY, v.windowY);
        minX = std::min(minX, v.windowX), minY = std::min(minY, v.windowY);
        const bool dark = v.color[0] == 0;
        // Vertices are pure black or pure white; the soft edge comes from blending the colours
        // between them.
        EXPECT_TRUE(dark || v.color[0] == 1);
        if (dark) {
            // The node ends at 100 + 60 = 160 and 50 + 40 = 90. A black vertex beyond that would
            // make a hard dark edge outside the node.
            EXPECT_TRUE(v.windowX <= 160 && v.windowY <= 90) << v.windowX << "," << v.windowY;
        }
    }
    // The far edges lie 8 pixels beyond the node's right and bottom, 160 + 8 and 90 + 8. The near
    // ones lie 8 pixels inside its left and top, 100 + 8 and 50 + 8.
    EXPECT_FLOAT_EQ(168, maxX);
    EXPECT_FLOAT_EQ(98, maxY);
    EXPECT_FLOAT_EQ(108, minX);
    EXPECT_FLOAT_EQ(58, minY);
}

}  // namespace
