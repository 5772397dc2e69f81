#include "tools/brushstate/TVX_ViewportHoverManager.h"

#include <future>

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/ToolsFixture.h"

namespace {

TEST(HoverNumbers, PrecisionByMagnitude)
{
    struct Case {
        float value;
        int precision;
        const char* text;
    };
    const Case cases[] = {{1.23456f, 4, "1.235"}, {123.456f, 4, "123.5"}, {12345.6f, 4, "12346"},
                          {0.05f, 4, "0.1"},      {0.0f, 4, "0"},         {-2.5f, 4, "-2.500"},
                          {37.0f, 0, "37"},       {99.94f, 1, "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = "x=";
        KZMstrcat_float_with_precision(text, c.value, c.precision);
        EXPECT_EQ(text, std::string("x=") + c.text);
    }
}

// A unit grid of 2 x 2 quads filling the main viewport of 200 x 200 pixels.
struct Hover : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        hover = TVX_GetViewportHoverManager();
        ASSERT_NE(hover, nullptr);
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Grid");
        object->SetMesh(TVX_CreateNewMesh(object));
        BuildGridMesh(*object->GetMesh(), 2, 2);
        object->GetMesh()->ResolveMorphs(false);
        object->GetMesh()->RecalculateNormals(false);
        viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, 200, 200);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(0.5f);
        viewport->SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
        viewport->DisplayMode = 3;
        viewport->MaterialChannelName = "Color";
    }
    TVX_ViewportHoverManager* hover = nullptr;
    TVX_Object* object = nullptr;
    TVX_Viewport* viewport = nullptr;
};

TEST_F(Hover, FindsThePolygonAndDescribesIt)
{
    // Pixel (150, 150) from the top left: world (0.75, 0.25), quad 1.
    hover->SetMouseOver(viewport, 150, 150);
    hover->WaitForWorker();
    int id = 0, polygon = -1, count = 0, x = 0, y = 0;
    TVX_Viewport* found = nullptr;
    ASSERT_TRUE(hover->GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(static_cast<uint32_t>(id), object->GetID());
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(count, 1);
    std::string hint = hover->ComposeHint();
    EXPECT_EQ(hint.rfind("[b]Viewport:[/b] Main [b]Display Mode:[/b] Color Maps\n[b]Object:[/b] Grid\n", 0), 0u)
        << hint;
    // Each corner opens with " {" after the ", " of the one before; the
    // corners are equally near the pointer, so the first one is named.
    EXPECT_NE(hint.find("[b]Vertex:[/b] 1, {0.500, 0, 0}    [b]Select:[/b] 0\n[b]Polygon:[/b] 1    [b]Select:[/b] 0\n"
                        "    [b]Point Count:[/b]: 4\n    [b]Points:[/b]  {1, 1},  {2, 2},  {5, 5},  {4, 4}\n"
                        "[b]UV:[/b] 1, {0.500, 0}\n"),
              std::string::npos)
        << hint;
    // The same position again starts no search.
    hover->SetMouseOver(viewport, 150, 150);
    hover->WaitForWorker();
    hover->GetObjectAndPolygon(id, polygon, count, x, y, found);
    EXPECT_EQ(count, 1);
}

// A cancel voids the stored result until the next search.
TEST_F(Hover, CancelVoidsTheResult)
{
    hover->SetMouseOver(viewport, 50, 50);
    hover->WaitForWorker();
    hover->CancelWork();
    int id = 0, polygon = -1, count = 0, x = 0, y = 0;
    TVX_Viewport* found = nullptr;
    EXPECT_FALSE(hover->GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(hover->ComposeHint(), "");
    hover->SetMouseOver(viewport, 51, 50);
    hover->WaitForWorker();
    EXPECT_TRUE(hover->GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(polygon, 2);
}

// New Project cancels every search, which voids the result, so the idle
// ticks composed nothing and the hint went on naming the closed object. A
// hint that names an object that is gone is taken back; one whose object
// still exists stays while a search runs.
TEST_F(Hover, TheHintForgetsAnObjectThatIsGone)
{
    std::vector<std::string> hints;
    OS.AssignOnPrintHint([&](const char* text) { hints.push_back(text); });
    const std::string named = "[b]Viewport:[/b] Main [b]Display Mode:[/b] Color Maps\n[b]Object:[/b] Grid\n";
    hover->SetMouseOver(viewport, 150, 150);
    hover->WaitForWorker();
    hover->ProcessViewportHoverInfo();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].rfind(named, 0), 0u) << hints[0];
    // A cancel alone (the view changed) leaves the hint as it is.
    hover->CancelWork();
    hover->ProcessViewportHoverInfo();
    EXPECT_EQ(hints.size(), 1u);

    hover->SetMouseOver(viewport, 151, 150);
    hover->WaitForWorker();
    hover->ProcessViewportHoverInfo();
    ASSERT_EQ(hints.size(), 2u);
    App->CreateNewProject();
    hover->ProcessViewportHoverInfo();
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[2], "");
    // Once taken back, nothing more until the pointer moves.
    hover->ProcessViewportHoverInfo();
    EXPECT_EQ(hints.size(), 3u);
}

TEST_F(Hover, NothingWhileNavigating)
{
    viewports->IsNavigating = 1;
    hover->SetMouseOver(viewport, 50, 50);
    hover->WaitForWorker();
    int id = 0, polygon = -1, count = 0, x = 0, y = 0;
    TVX_Viewport* found = nullptr;
    EXPECT_TRUE(hover->GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(polygon, -1);
    std::string hint;
    OS.AssignOnPrintHint([&](const char* text) { hint = text; });
    hover->ProcessViewportHoverInfo();
    EXPECT_EQ(hint, "");
    viewports->IsNavigating = 0;
    hover->ProcessViewportHoverInfo();
    EXPECT_EQ(hint, "[b]Viewport:[/b] Main [b]Display Mode:[/b] Color Maps\n");
}

}  // namespace

namespace {

// A hover manager whose search is cancelled from its `cancelAt`-th check on
// (0: never); it counts the checks.
struct CancelAtCheck : TVX_ViewportHoverManager {
    bool DoCancelNow() override { return ++checks >= cancelAt && cancelAt > 0; }
    int checks = 0;
    int cancelAt = 0;
};

// A search stops with nothing at whatever check a cancel arrives: before the
// object and before every polygon, not only at the start.
TEST_F(Hover, SearchStopsAtEveryCancelCheck)
{
    CancelAtCheck search;
    std::vector<std::string> debug;
    OS.AssignOnDebugMessage([&](const char* text) { debug.push_back(text); });
    TVX_MeshRoot* mesh = nullptr;
    int polygon = -1;
    TVX_Vector3 hit{0, 0, 0};
    object->GetMesh()->BuildOctree();  // what a pointer motion does before a search
    // World (0.75, 0.25) is quad 1.
    ASSERT_TRUE(search.GetClosestPolygonAndMesh(viewport, mesh, polygon, 0.5f, -0.5f, nullptr, nullptr, true, false,
                                                &hit));
    EXPECT_EQ(mesh, object->GetMesh());
    EXPECT_EQ(polygon, 1);
    EXPECT_FLOAT_EQ(hit.x, 0.5f);
    EXPECT_FLOAT_EQ(hit.y, -0.5f);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].rfind("Time to find closest polygon is ", 0), 0u) << debug[0];
    const int checks = search.checks;
    ASSERT_GE(checks, 2);  // the object and at least the polygon hit
    for (int at = 1; at <= checks; ++at) {
        SCOPED_TRACE(at);
        search.checks = 0;
        search.cancelAt = at;
        EXPECT_FALSE(search.GetClosestPolygonAndMesh(viewport, mesh, polygon, 0.5f, -0.5f, nullptr, nullptr, true,
                                                     false, nullptr));
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(polygon, -1);
        EXPECT_EQ(search.checks, at);  // nothing is searched after the cancel
    }
}

// The worker only reads octrees: a mesh whose octree is not built is left
// out of the search rather than built on the worker.
TEST_F(Hover, SearchNeverBuildsAnOctree)
{
    TVX_Mesh* mesh = object->GetMesh();
    mesh->InvalidateOctree();
    TVX_MeshRoot* found = nullptr;
    int polygon = -1;
    EXPECT_FALSE(hover->GetClosestPolygonAndMesh(viewport, found, polygon, 0.5f, -0.5f, nullptr, nullptr, true, false,
                                                 nullptr));
    EXPECT_FALSE(mesh->IsOctreeValid());
    // A pointer motion builds it on this thread before the worker starts.
    hover->SetMouseOver(viewport, 150, 150);
    EXPECT_TRUE(mesh->IsOctreeValid());
    hover->WaitForWorker();
}

// The panel of the hovered viewport refreshes its info node after each hint,
// never while the user navigates or while a search runs.
TEST_F(Hover, InfoNodeRefreshedWithTheHint)
{
    std::vector<TVX_Viewport*> refreshed;
    TVX_Tools_AssignUpdatePolyInfoNode([&](TVX_Viewport* v) { refreshed.push_back(v); });
    hover->SetMouseOver(viewport, 150, 150);
    hover->WaitForWorker();
    hover->ProcessViewportHoverInfo();
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0], viewport);
    viewports->IsNavigating = 1;
    hover->ProcessViewportHoverInfo();
    viewports->IsNavigating = 0;
    hover->CancelWork();
    hover->ProcessViewportHoverInfo();
    EXPECT_EQ(refreshed.size(), 1u);
}

}  // namespace

namespace {

// A hover manager whose worker waits at its first cancel check until the
// test has moved the view.
struct PausedSearch : TVX_ViewportHoverManager {
    bool DoCancelNow() override
    {
        if (!paused) {
            paused = true;
            reached.set_value();
            resume.get_future().wait();
        }
        return false;
    }
    bool paused = false;
    std::promise<void> reached, resume;
};

// The view moves while a search runs (the GUI thread navigates under a
// hovering pointer): the search answers for the view the pointer was over
// when it began, read from its own copy of the camera.
TEST_F(Hover, SearchUsesTheCameraOfItsStart)
{
    PausedSearch search;
    // Pixel (150, 150) from the top left: world (0.75, 0.25), quad 1.
    search.SetMouseOver(viewport, 150, 150);
    search.reached.get_future().wait();
    // Looking at (0.5, 1) instead puts world (0.75, 0.75), quad 3, under that pixel.
    viewport->SetLookAtForLoadingOnly({0.5f, 1.0f, 0.0f});
    viewport->SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    search.resume.set_value();
    search.WaitForWorker();
    int id = 0, polygon = -1, count = 0, x = 0, y = 0;
    TVX_Viewport* found = nullptr;
    ASSERT_TRUE(search.GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(polygon, 1);
    // A new search sees the new view.
    search.SetMouseOver(viewport, 151, 150);
    search.WaitForWorker();
    ASSERT_TRUE(search.GetObjectAndPolygon(id, polygon, count, x, y, found));
    EXPECT_EQ(polygon, 3);
}

}  // namespace
