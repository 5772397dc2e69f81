// The viewport panel between the widget root and the current tool.
#include <gtest/gtest.h>

#include <algorithm>

#include "WindowFixture.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "scene/TVX_Mesh.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"

namespace {

FakeViewports* currentViewports = nullptr;

// The handler of command 7034 makes the owning panel's viewport current.
bool MakeCurrent(KZMEvent* event)
{
    auto* panel = GetThingyFromID<TVX_ViewportPanel>(event->GetOwnerID());
    if (!panel || !panel->GetViewport()) return false;
    currentViewports->current = panel->GetViewport()->ViewportIndex;
    return true;
}

class PanelTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        currentViewports = &viewports;
        KZMEvents_RegisterEvent(TVX_Command_MakeViewportCurrent, MakeCurrent);
        window = std::make_unique<TVX_MainWindow>(nullptr);
        window->Reshape(kWidth, kHeight);
        window->maximisedPanel = nullptr;
        viewports.SetConfiguration(4);
        window->UpdateViewports();
        window->UpdateViewportZOrder();
        Frame(*window);  // the layout pass gives every node its window position
        TakeQueued();
        tools.current = &tool;
        application.mesh = &mesh;
        viewports.current = 0;
    }
    void TearDown() override
    {
        KZMEvents_RegisterEvent(TVX_Command_MakeViewportCurrent, nullptr);
        window.reset();
        WindowTest::TearDown();
    }
    // Presses and releases through the widget root, as the mouse callback does.
    void Press(int button, int x, int y) { window->ProcessMouseButton(button, 0, x, y, 0); }
    void Release(int button, int x, int y) { window->ProcessMouseButton(button, 1, x, y, 0); }
    void Drain()
    {
        for (auto& event : TakeQueued()) KZMProcessEventNow(event.get());
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> names;
        for (const ToolCall& call : tool.calls) names.push_back(call.what);
        return names;
    }

    std::unique_ptr<TVX_MainWindow> window;
    TVX_Mesh mesh{nullptr};
    FakeTool tool{"Brush", TVX_ToolFlag_ViewportInput | TVX_ToolFlag_Mirrors};
};

// In configuration 4 on 800 x 600: panel 0 is the bottom-right quarter,
// panel 3 the top-left one.
TEST_F(PanelTest, FirstClickOnAnotherViewportOnlyMakesItCurrent)
{
    Press(0, 100, 100);  // panel 3
    EXPECT_TRUE(tool.calls.empty());
    window->ProcessMouseMotion(120, 110);
    Release(0, 120, 110);
    EXPECT_TRUE(tool.calls.empty()) << "the drag and the release of that click are dropped";
    Drain();
    EXPECT_EQ(viewports.current, 3);

    Press(0, 100, 100);
    Release(0, 100, 100);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse", "OnMouse", "AfterUse"}));
    EXPECT_EQ(tool.calls[1].state, 0);
    EXPECT_EQ(tool.calls[2].state, 1);
}

TEST_F(PanelTest, RightPressOnAnotherViewportReachesTheToolWithoutMakingItCurrent)
{
    Press(2, 100, 100);
    ASSERT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    EXPECT_EQ(tool.viewports[0], viewports.Viewport(3));
    Drain();
    EXPECT_EQ(viewports.current, 0);
}

// Mirror X and Y: (fx, fy), (-fx, fy), (fx, -fy), (-fx, -fy), the mirror
// flag set for the repeats only; the tool's previous dab is mirrored for
// each repeat and restored after. The use keeps its mirroring to the release.
TEST_F(PanelTest, MirroredPressAndReleaseReachTheToolFourTimes)
{
    tools.mirrorX = tools.mirrorY = true;
    tool.framework.previousX = 0.5f;
    tool.framework.previousY = 0.25f;
    // Panel 0 covers (400, 300)-(800, 600); pixel (500, 375) is (100, 75) in it.
    const float fx = 2.0f * 100 / 400 - 1, fy = 1 - 2.0f * 75 / 300;
    Press(0, 500, 375);
    Release(0, 500, 375);
    ASSERT_EQ(tool.calls.size(), 10u);
    EXPECT_EQ(tool.calls.front().what, "BeforeUse");
    EXPECT_EQ(tool.calls.back().what, "AfterUse");
    const float expected[4][2] = {{fx, fy}, {-fx, fy}, {fx, -fy}, {-fx, -fy}};
    for (int state = 0; state < 2; ++state) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "state " << state << " call " << i);
            const ToolCall& call = tool.calls[1 + 4 * state + i];
            EXPECT_EQ(call.what, "OnMouse");
            EXPECT_EQ(call.state, state);
            EXPECT_FLOAT_EQ(call.fx, expected[i][0]);
            EXPECT_FLOAT_EQ(call.fy, expected[i][1]);
            EXPECT_EQ(call.mirrorStroke, i > 0);
            EXPECT_FLOAT_EQ(call.previousX, i % 2 == 1 ? -0.5f : 0.5f);
            EXPECT_FLOAT_EQ(call.previousY, i >= 2 ? -0.25f : 0.25f);
        }
    }
    EXPECT_FLOAT_EQ(tool.framework.previousX, 0.5f);
    EXPECT_FLOAT_EQ(tool.framework.previousY, 0.25f);
    EXPECT_FALSE(IsMirrorStroke);

    // A tool that mirrors by itself, or mirroring off, gives single calls.
    const std::vector<std::string> single = {"BeforeUse", "OnMouse", "OnMouse", "AfterUse"};
    tool.calls.clear();
    tool.flags |= TVX_ToolFlag_NoMirroredRepeat;
    Press(0, 500, 375);
    Release(0, 500, 375);
    EXPECT_EQ(Calls(), single);
    tool.calls.clear();
    tool.flags &= ~TVX_ToolFlag_NoMirroredRepeat;
    tools.mirrorX = tools.mirrorY = false;
    Press(0, 500, 375);
    Release(0, 500, 375);
    EXPECT_EQ(Calls(), single);
}

// The press captures the use: a release over another viewport ends it on
// the viewport that took the press, with that panel's coordinates.
TEST_F(PanelTest, ReleaseOverAnotherViewportEndsTheUseWhereItBegan)
{
    Press(0, 500, 375);       // panel 0
    Release(0, 100, 100);     // over panel 3: (-300, -200) relative to panel 0
    ASSERT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse", "OnMouse", "AfterUse"}));
    EXPECT_EQ(tool.viewports, (std::vector<TVX_Viewport*>{viewports.Viewport(0), viewports.Viewport(0)}));
    EXPECT_FLOAT_EQ(tool.calls[2].fx, 2.0f * -300 / 400 - 1);
    EXPECT_FLOAT_EQ(tool.calls[2].fy, 1 - 2.0f * -200 / 300);
    EXPECT_FALSE(tools.Input().InUse());
}

// A second press while a use is in progress never reaches the tool, even
// when it reaches a panel; a lost capture ends the use at the last position.
TEST_F(PanelTest, SecondPressIsIgnoredAndALostCaptureEndsTheUse)
{
    TVX_ViewportPanel* panel = window->GetPanel(0);
    panel->OnMouse(0, 0, 100, 75);
    panel->OnMouse(2, 0, 200, 150);
    window->GetPanel(3)->OnMouse(2, 0, 10, 10);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    EXPECT_EQ(panel->pressX, 100);
    tools.Input().CaptureLost();
    ASSERT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse", "OnMouse", "AfterUse"}));
    EXPECT_EQ(tool.calls[2].state, 1);
    EXPECT_FLOAT_EQ(tool.calls[2].fx, -0.5f);
    EXPECT_FLOAT_EQ(tool.calls[2].fy, 0.5f);
}

// A viewport locked during a use still ends it with the release, so the
// tool's navigation lock is never left behind.
TEST_F(PanelTest, ReleaseEndsTheUseOfAViewportLockedMeanwhile)
{
    Press(0, 500, 375);
    viewports.Viewport(0)->Lock();
    Release(0, 500, 375);
    viewports.Viewport(0)->Unlock();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse", "OnMouse", "AfterUse"}));
}

TEST_F(PanelTest, CornersGiveTheNormalisedEdges)
{
    float fx = 0, fy = 0;
    TVX_ViewportPanel* panel = window->GetPanel(0);
    ASSERT_TRUE(panel->Get_fx_and_fy(0, 0, fx, fy));
    EXPECT_FLOAT_EQ(fx, -1);
    EXPECT_FLOAT_EQ(fy, 1);
    panel->Get_fx_and_fy(200, 150, fx, fy);
    EXPECT_FLOAT_EQ(fx, 0);
    EXPECT_FLOAT_EQ(fy, 0);
}

TEST_F(PanelTest, ReleaseOfAPressThatBeganElsewhereCancels)
{
    window->GetPanel(0)->OnMouse(0, 1, 10, 10);
    EXPECT_TRUE(tool.cancelled);
    EXPECT_TRUE(tool.calls.empty());
}

TEST_F(PanelTest, LockedViewportDropsInputUnlessTheToolIgnoresLocks)
{
    viewports.Viewport(0)->Lock();
    Press(0, 500, 375);
    Release(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
    tool.ignoresLocks = true;
    Press(0, 500, 375);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    viewports.Viewport(0)->Unlock();
}

TEST_F(PanelTest, ToolsWithoutViewportInputOrWithoutTheirMeshGetNothing)
{
    tool.flags = TVX_ToolFlag_ViewportInput | TVX_ToolFlag_NeedsMesh;
    application.mesh = nullptr;
    Press(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
    Release(0, 500, 375);
    tool.flags = 0;
    application.mesh = &mesh;
    Press(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
}

// ---- Guides drawn over the viewport ----

struct GuideLine {
    float x0, y0, x1, y1;
    float grey;  // red, green and blue alike
    bool operator==(const GuideLine&) const = default;
};

class GuidesTest : public PanelTest {
protected:
    // Draws the guides of panel i alone and returns the lines drawn.
    std::vector<RecordedPrimitive> DrawGuidesOf(int i)
    {
        painter->Reset();
        window->GetPanel(i)->DrawGuides();
        return painter->primitives;
    }
    static std::vector<GuideLine> GreyLines(const std::vector<RecordedPrimitive>& drawn)
    {
        std::vector<GuideLine> lines;
        for (const RecordedPrimitive& p : drawn) {
            if (p.primitive != TGui_Primitive::Lines || p.vertices.size() != 2) continue;
            const RecordedVertex& a = p.vertices[0];
            const RecordedVertex& b = p.vertices[1];
            if (a.color[0] != a.color[1] || a.color[1] != a.color[2]) continue;
            lines.push_back({a.x, a.y, b.x, b.y, a.color[0]});
        }
        return lines;
    }
};

// Mirror lines, black under white: a navigation tool shows the manager's
// settings as set, a brush what it can mirror, any other tool none.
TEST_F(GuidesTest, MirrorLinesFollowTheKindOfTool)
{
    const GuideLine blackX{0, -1, 0, 1, 0}, blackY{-1, 0, 1, 0, 0}, whiteX{0, -1, 0, 1, 1}, whiteY{-1, 0, 1, 0, 1};
    struct Case {
        const char* name;
        bool brush, navigator, canMirrorX, canMirrorY, settingX, settingY;
        std::vector<GuideLine> lines;
    };
    const Case cases[] = {
        {"brush mirroring both ways", true, false, true, true, false, false, {blackX, blackY, whiteX, whiteY}},
        {"brush that cannot mirror", true, false, false, false, true, true, {}},
        {"navigator with mirror X set", false, true, true, true, true, false, {blackX, whiteX}},
        {"other tool", false, false, true, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.brush = c.brush;
        tool.navigator = c.navigator;
        tools.mirrorX = c.canMirrorX;
        tools.mirrorY = c.canMirrorY;
        tools.mirrorXSetting = c.settingX;
        tools.mirrorYSetting = c.settingY;
        EXPECT_EQ(GreyLines(DrawGuidesOf(0)), c.lines);
    }
}

TEST_F(GuidesTest, TheToolDrawsAtTheLastPointerAndTheOutlineFollowsThePointer)
{
    tool.drawsOnViewport = true;
    window->ProcessPassiveMouseMotion(500, 375);  // over panel 0
    viewports.SetLastPointer(0.25f, -0.5f);
    DrawGuidesOf(0);
    DrawGuidesOf(3);
    ASSERT_EQ(tool.draws.size(), 2u);
    EXPECT_EQ(tool.draws[0].viewport, viewports.Viewport(0));
    EXPECT_FLOAT_EQ(tool.draws[0].fx, 0.25f);
    EXPECT_FLOAT_EQ(tool.draws[0].fy, -0.5f);
    EXPECT_EQ(tool.outlineViewports, std::vector<TVX_Viewport*>{viewports.Viewport(0)});
    tool.drawsOnViewport = false;
    DrawGuidesOf(0);
    EXPECT_EQ(tool.draws.size(), 2u);
}

// The banner of a special display mode shows on viewport 0's panel only,
// white at 70 % behind red text, centred.
TEST_F(GuidesTest, SpecialModeBannerOnTheMainViewportOnly)
{
    EXPECT_STREQ(Lang.GetText(1657), "Quick Render View");
    EXPECT_STREQ(Lang.GetText(1659), "(Hot Key 'R')");
    viewports.specialMode = 3;
    const std::vector<RecordedPrimitive> drawn = DrawGuidesOf(0);
    TVX_ViewportPanel* panel = window->GetPanel(0);
    const int textWidth = panel->GetStringWidth("Quick Render View - (Hot Key 'R')");
    const float left = std::max((panel->width - textWidth) / 2, panel->marginX) - 2.0f;
    const auto quad = std::find_if(drawn.begin(), drawn.end(), [](const RecordedPrimitive& p) {
        return p.primitive == TGui_Primitive::Quads && !p.text;
    });
    ASSERT_NE(quad, drawn.end());
    EXPECT_TRUE(quad->blend);
    EXPECT_FLOAT_EQ(quad->vertices[0].color[3], 0.7f);
    EXPECT_FLOAT_EQ(quad->vertices[0].x, left);
    EXPECT_FLOAT_EQ(quad->vertices[0].y, 18);
    EXPECT_FLOAT_EQ(quad->vertices[2].x, left + textWidth + 4);
    EXPECT_FLOAT_EQ(quad->vertices[2].y, 32);
    const auto glyphs = std::count_if(drawn.begin(), drawn.end(), [](const RecordedPrimitive& p) { return p.text; });
    EXPECT_GT(glyphs, 0);

    const std::vector<RecordedPrimitive> other = DrawGuidesOf(1);
    EXPECT_TRUE(std::none_of(other.begin(), other.end(), [](const RecordedPrimitive& p) { return p.text; }));
    viewports.specialMode = 0;
    const std::vector<RecordedPrimitive> none = DrawGuidesOf(0);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const RecordedPrimitive& p) { return p.text; }));
}

// With the origin far to the lower left the axis cross sits at (-0.9, -0.85)
// and a yellow line leads from it to the true origin.
TEST_F(GuidesTest, AxisCrossStaysOnScreen)
{
    application.showOrigin = true;
    tool.brush = false;
    TVX_Viewport* viewport = viewports.Viewport(0);
    for (int i = 0; i < 16; ++i) viewport->CombinedMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    viewport->CombinedMatrix[12] = -5.0f;
    viewport->CombinedMatrix[13] = -5.0f;
    const float s = 0.1f * viewport->GetZoom();
    struct Expected {
        float r, g, b, x1, y1;
    };
    const Expected expected[] = {
        {1, 1, 0, -5.0f, -5.0f},          // to the true origin
        {1, 0, 0, -0.9f + s, -0.85f},     // X
        {0, 1, 0, -0.9f, -0.85f + s},     // Y
        {0, 0, 1, -0.9f, -0.85f},         // Z points at the viewer
    };
    std::vector<RecordedPrimitive> lines;
    for (const RecordedPrimitive& p : DrawGuidesOf(0))
        if (p.primitive == TGui_Primitive::Lines) lines.push_back(p);
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RecordedVertex& from = lines[i].vertices[0];
        const RecordedVertex& to = lines[i].vertices[1];
        EXPECT_FLOAT_EQ(from.x, -0.9f);
        EXPECT_FLOAT_EQ(from.y, -0.85f);
        EXPECT_NEAR(to.x, expected[i].x1, 1e-6);
        EXPECT_NEAR(to.y, expected[i].y1, 1e-6);
        EXPECT_EQ(to.color[0], expected[i].r);
        EXPECT_EQ(to.color[1], expected[i].g);
        EXPECT_EQ(to.color[2], expected[i].b);
    }
}

// A polygon in groups 3 and 7 where group 3 is locked takes group 3's colour
// even while group 7 is current.
TEST(PolygonLayer, LockedGroupsFirstThenTheCurrentThenTheHighest)
{
    const uint32_t groups3and7 = (1u << 2) | (1u << 6);
    struct Case {
        const char* name;
        uint32_t membership, locked;
        int current, expected;
    };
    const Case cases[] = {
        {"locked group wins over the current", groups3and7, 1u << 3, 7, 3},
        {"the current group", groups3and7, 0, 3, 3},
        {"not in the current group: its highest", groups3and7, 0, 5, 7},
        {"a locked group it is not in counts for nothing", groups3and7, 1u << 5, 5, 7},
        {"no group", 0, 1u << 3, 3, 0},
        {"group 31", 1u << 30, 0, 0, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVX_ChoosePolygonLayerIndex(c.membership, c.locked, c.current), c.expected);
    }
}

}  // namespace

namespace {

// ---- The hover marker ----

// Each condition alone, and the order in which the first one names the
// marker's text; an out-of-range polygon alone shows nothing.
TEST(HoverMarker, ConditionsShowTheMarkerAndTheFirstNamesIt)
{
    using C = TVX_HoverConditions;
    const std::string reference =
        "REFERENCE OBJECT\nYou cannot perform this action on a reference object.\nSee... "
        "Manager->Objects->{object name}->Reference Object";
    const std::string fading = "FADE BY ANGLE\nThis polygon is at a steep angle and will fade strongly.";
    EXPECT_EQ(Lang.GetText(1760), reference);
    EXPECT_EQ(Lang.GetText(1667), fading);
    struct Case {
        const char* name;
        C conditions;
        bool shown;
        std::string image, text;
    };
    auto with = [](auto set) {
        C c;
        set(c);
        return c;
    };
    const Case cases[] = {
        {"nothing", C{}, false, "", ""},
        {"out of range alone", with([](C& c) { c.outOfRange = true; }), false, "", ""},
        {"fading alone", with([](C& c) { c.fading = true; }), true, "Attention_Icon", fading},
        {"reference alone", with([](C& c) { c.reference = true; }), true, "Attention_Icon", reference},
        {"reference before symmetric side and fading",
         with([](C& c) { c.reference = c.symmetricSide = c.fading = true; }), true, "Attention_Icon", reference},
        {"out of range names a reference object's marker",
         with([](C& c) { c.reference = c.outOfRange = true; }), true, "Attention_Icon",
         "OUT OF UV {0..1} RANGE. Cannot paint."},
        {"culled before fading", with([](C& c) { c.culled = c.fading = true; }), true, "Attention_Icon",
         Lang.GetText(1666)},
        {"locked wins with its own image", with([](C& c) { c.locked = c.reference = c.fading = true; }), true,
         "Lock_icon", Lang.GetText(1663)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVX_HoverMarker marker = TVX_ChooseHoverMarker(c.conditions);
        EXPECT_EQ(marker.shown, c.shown);
        EXPECT_EQ(marker.image ? marker.image : "", c.image);
        EXPECT_EQ(marker.text, c.text);
    }
}

// The fade weight (d^2 - cutoff) / (1 - cutoff) / (1 - falloff^3) below 0.4
// flags the polygon: head-on never, at 60 degrees (weight 0.25) always.
TEST(HoverMarker, PolygonsFadeBelowWeightFourTenths)
{
    const TVX_Vector3 view{0.0f, 0.0f, 1.0f};
    struct Case {
        float cutoff, falloff;
        TVX_Vector3 normal;
        bool fades;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 0.0f, 1.0f}, false},
        {0.0f, 0.0f, {0.0f, 0.8660254f, 0.5f}, true},   // 0.25
        {0.0f, 0.0f, {0.0f, 0.6f, 0.8f}, false},        // 0.64
        {0.5f, 0.0f, {0.0f, 0.6f, 0.8f}, true},         // 0.28
        {0.0f, 0.5f, {0.0f, 0.8f, 0.6f}, false},        // 0.36 / 0.875 = 0.41
        {0.0f, 0.5f, {0.0f, 0.8366600f, 0.5477226f}, true},  // 0.3 / 0.875 = 0.34
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " " << c.falloff << " " << c.normal.z);
        EXPECT_EQ(TVX_PolygonFadesByAngle(c.cutoff, c.falloff, view, c.normal), c.fades);
    }
}

}  // namespace
