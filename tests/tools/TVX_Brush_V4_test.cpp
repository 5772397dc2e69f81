#include "tools/TVX_Brush_V4.h"

#include <cstring>
#include <map>
#include <set>

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMObjReader.h"
#include "render/TVX_PickBoxes.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/brushstate/TVX_ToolMath.h"
#include "tools/brushstate/TVX_ViewportHoverManager.h"

namespace {

// A sculpting brush for the tests: each dab moves every listed vertex by
// weight x `push` and its mirror twin by the mirrored amount, and counts
// what the framework hands it.
struct TestChisel : TVX_Brush_V4 {
    TestChisel() { SetName("%s", "Test Chisel"); }
    void BeforeFirstIteration() override { ++strokes; }
    void PerformIterationOnMesh(TVX_MeshRoot* mesh) override
    {
        ++dabs;
        lastListed.assign(AffectedList::affectedVertices.get(),
                          AffectedList::affectedVertices.get() + AffectedList::affectedVertexCount);
        if (!move) return;
        std::map<int, int> twin;
        if (mesh->activeVertexMap)
            for (int u = 0; u < mesh->GetVertexCount(); ++u)
                if (mesh->activeVertexMap[u] != u) twin[mesh->activeVertexMap[u]] = u;
        TVX_Vector3* p = mesh->resolvedVertices.begin_Vector_Writeable();
        for (const TVX_AffectedEntry& e : lastListed) {
            p[e.index].x += e.weight * push.x;
            p[e.index].y += e.weight * push.y;
            p[e.index].z += e.weight * push.z;
            auto found = twin.find(e.index);
            if (found == twin.end()) continue;
            p[found->second].x -= e.weight * push.x;  // mirrored across x = 0
            p[found->second].y += e.weight * push.y;
            p[found->second].z += e.weight * push.z;
        }
    }
    void OnFinishedStrokeForMesh(TVX_MeshRoot*) override { ++finished; }
    bool CanUseStickySelection() override { return sticky; }
    bool UsesVertexWeights() override { return true; }
    int strokes = 0, dabs = 0, finished = 0;
    bool move = true, sticky = false;
    TVX_Vector3 push{0.01f, 0.02f, 0.03f};
    std::vector<TVX_AffectedEntry> lastListed;
};

// The MakeHuman base mesh in the main viewport, seen from the front.
struct Stroke : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Base");
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        mesh->EnsureVertexPolygons();
        mesh->BuildOctree();
        TVX_Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        const TVX_Vector3* v = mesh->baseVertices.begin_Vector();
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            lo = {std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z)};
            hi = {std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z)};
        }
        viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, 400, 400);
        viewport->SetLookAtForLoadingOnly({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
        viewport->SetZoomForLoadingOnly((hi.y - lo.y) / 2);
        viewport->SetupMatrix(lo, hi);
        TVX_GetSymmetryManager()->UseSymmetry = true;
        Tools()->ChangeTool(nullptr, nullptr, &chisel);
        ToolSize = 0.05f;
        ToolHardness = 0.5f;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolSize = 0.1f;
        ToolHardness = 0.1f;
        ToolsTest::TearDown();
    }
    // The screen position of a front-facing vertex on the negative-x (master) side near the chest.
    void ChestPoint(float& x, float& y)
    {
        const TVX_Vector3* p = mesh->resolvedVertices.begin_Vector();
        int best = -1;
        float bestScore = 1e30f;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            if (p[i].x > -0.5f || mesh->vertexNormals.begin_Vector()[i].z < 0.9f) continue;
            float score = std::fabs(p[i].y - viewport->GetLookAt().y) + std::fabs(p[i].x + 1.0f);
            if (score < bestScore) bestScore = score, best = i;
        }
        ASSERT_GE(best, 0);
        const float* m = viewport->CombinedMatrix;
        x = p[best].x * m[0] + p[best].y * m[4] + p[best].z * m[8] + m[12];
        y = p[best].x * m[1] + p[best].y * m[5] + p[best].z * m[9] + m[13];
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Viewport* viewport = nullptr;
    TestChisel chisel;
};

// One dab with symmetry on: only master-side vertices are listed, and the
// brush's mirrored move reaches each twin by the mirrored amount.
TEST_F(Stroke, SymmetricDabMovesTheMirroredVertexByTheMirroredAmount)
{
    ASSERT_EQ(mesh->GetVertexCount(), 19158);
    ASSERT_NE(mesh->activeVertexMap, nullptr);
    std::vector<TVX_Vector3> before(mesh->resolvedVertices.begin_Vector(), mesh->resolvedVertices.end_Vector());
    float x = 0, y = 0;
    ChestPoint(x, y);
    ASSERT_TRUE(Tools()->Input().Press(&chisel, mesh, viewport, 0, x, y, false, false));
    Tools()->Input().Release(x, y);
    EXPECT_EQ(chisel.strokes, 1);
    EXPECT_EQ(chisel.finished, 1);
    ASSERT_FALSE(chisel.lastListed.empty());
    int twins = 0;
    const TVX_Vector3* after = mesh->resolvedVertices.begin_Vector();
    for (const TVX_AffectedEntry& e : chisel.lastListed) {
        EXPECT_EQ(mesh->activeVertexMap[e.index], e.index) << "a mirrored vertex was listed";
        EXPECT_GT(e.weight, 0.0f);
        EXPECT_LE(e.weight, 1.0f);
    }
    for (int u = 0; u < mesh->GetVertexCount(); ++u) {
        int master = mesh->activeVertexMap[u];
        if (master == u) continue;
        TVX_Vector3 dm{after[master].x - before[master].x, after[master].y - before[master].y,
                       after[master].z - before[master].z};
        if (dm.x == 0.0f && dm.y == 0.0f && dm.z == 0.0f) continue;
        ++twins;
        SCOPED_TRACE(u);
        EXPECT_FLOAT_EQ(after[u].x - before[u].x, -dm.x);
        EXPECT_FLOAT_EQ(after[u].y - before[u].y, dm.y);
        EXPECT_FLOAT_EQ(after[u].z - before[u].z, dm.z);
    }
    EXPECT_GT(twins, 0);
    EXPECT_TRUE(mesh->PropertyBool(TVX_BrushV4_TouchedProperty));
}

// Through a symmetric stroke whose dabs move vertices far, the pick under
// every point of a grid over the viewport is the same, bit for bit, with the
// picking boxes as without them: the framework reports each dab's moved
// vertices and their mirror twins, so the boxes grow with them and never
// need refitting during the stroke.
TEST_F(Stroke, PicksThroughBoxesStayExactThroughASymmetricStroke)
{
    mesh->SetMaxOctreeDepth(2);  // leaves of hundreds of polygons: picked through boxes
    mesh->BuildOctree();
    chisel.push = {0.4f, -0.3f, 0.6f};
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    const auto expectSamePicks = [&] {
        int hits = 0;
        for (int j = 0; j < 60; ++j)
            for (int i = 0; i < 60; ++i) {
                const float x = -0.98f + i / 30.0f, y = -0.98f + j / 30.0f;
                TVX_MeshRoot* meshes[2] = {};
                int polygons[2] = {-1, -1};
                TVX_Vector3 points[2] = {};
                for (int boxes = 0; boxes < 2; ++boxes) {
                    TVX_PickBoxes::enabled = boxes == 1;
                    viewports->GetClosestPolygonAndMesh(viewport, meshes[boxes], polygons[boxes], x, y, nullptr,
                                                        nullptr, true, false, &points[boxes]);
                }
                TVX_PickBoxes::enabled = true;
                EXPECT_EQ(meshes[1], meshes[0]);
                EXPECT_EQ(polygons[1], polygons[0]) << "at " << x << ", " << y;
                EXPECT_EQ(std::memcmp(&points[1], &points[0], sizeof points[0]), 0) << "at " << x << ", " << y;
                hits += polygons[0] >= 0;
            }
        return hits;
    };
    EXPECT_GT(expectSamePicks(), 300);  // and every leaf has its boxes
    const uint64_t refits = TVX_PickBoxes::refits;
    std::vector<TVX_Vector3> before(mesh->resolvedVertices.begin_Vector(), mesh->resolvedVertices.end_Vector());
    float x = 0, y = 0;
    ChestPoint(x, y);
    ASSERT_TRUE(Tools()->Input().Press(&chisel, mesh, viewport, 0, x, y, false, false));
    for (int dab = 1; dab <= 3; ++dab) {
        ASSERT_TRUE(Tools()->Input().Motion(viewport, x, y + 0.02f * dab));
        SCOPED_TRACE(dab);
        expectSamePicks();
    }
    EXPECT_EQ(TVX_PickBoxes::refits, refits);
    Tools()->Input().Release(x, y + 0.06f);
    // The dabs moved both sides.
    int movedLeft = 0, movedRight = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        if (std::memcmp(&before[static_cast<size_t>(v)], &mesh->resolvedVertices.begin_Vector()[v], sizeof before[0]))
            ++(before[static_cast<size_t>(v)].x < 0 ? movedLeft : movedRight);
    EXPECT_GT(movedLeft, 0);
    EXPECT_GT(movedRight, 0);
}

// A mirrored repeat of the press does not restart the stroke, and of the
// release does not finish it a second time.
TEST_F(Stroke, MirroredRepeatsFinishOnce)
{
    chisel.move = false;
    float x = 0, y = 0;
    ChestPoint(x, y);
    ASSERT_TRUE(Tools()->Input().Press(&chisel, mesh, viewport, 0, x, y, true, false));
    EXPECT_EQ(chisel.strokes, 1);
    EXPECT_EQ(chisel.dabs, 2);  // the dab and its mirrored repeat
    Tools()->Input().Release(x, y);
    EXPECT_EQ(chisel.finished, 1);
}

// Shift keeps the footprint; each sticky dab weighs a fresh copy of the
// unweighted footprint, so the weights stay equal over many dabs.
TEST_F(Stroke, StickyWeightsStayEqual)
{
    chisel.move = false;
    chisel.sticky = true;
    // The angle fade makes the vertex weights of a tilted surface below 1,
    // so weighing the same list again would shrink it.
    SetDoAngleFade(true);
    float x = 0, y = 0;
    ChestPoint(x, y);
    ASSERT_TRUE(Tools()->Input().Press(&chisel, mesh, viewport, 0, x, y, false, false));
    const std::vector<TVX_AffectedEntry> first = chisel.lastListed;
    ASSERT_FALSE(first.empty());
    scripted.SetKeyDown(TOSKey::Shift, true);
    for (int dab = 0; dab < 10; ++dab) {
        SCOPED_TRACE(dab);
        Tools()->Input().Motion(viewport, x + 0.01f * dab, y);
        ASSERT_EQ(chisel.lastListed.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(chisel.lastListed[i].index, first[i].index);
            EXPECT_FLOAT_EQ(chisel.lastListed[i].weight, first[i].weight);
        }
    }
    scripted.SetKeyDown(TOSKey::Shift, false);
    Tools()->Input().Release(x, y);
    SetDoAngleFade(false);
    bool anyBelowOne = false;
    for (const TVX_AffectedEntry& e : first) anyBelowOne |= e.weight < 0.999f;
    EXPECT_TRUE(anyBelowOne);
}

TEST_F(Stroke, EffectiveMethodsAndRightButton)
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    const std::pair<TCullingMethod, TCullingMethod> cases[] = {
        {TCullingMethod_PerPixel, TCullingMethod_PerVertex}, {TCullingMethod_PerPolygon, TCullingMethod_PerPolygon},
        {TCullingMethod_Smart, TCullingMethod_Smart},         {TCullingMethod_BackFaces, TCullingMethod_BackFaces},
        {TCullingMethod_None, TCullingMethod_None}};
    for (auto [user, effective] : cases) {
        culling->SetCullingMethod(user);
        EXPECT_EQ(chisel.GetEffectiveCullingMethod(), effective) << user;
    }
    culling->SetCullingMethod(TCullingMethod_Smart);
    mesh->SetPropertyBool(TVX_BrushV4_TouchedProperty, true);
    EXPECT_TRUE(chisel.OnMouse(mesh, viewport, 1, 0, 0, 0));
    EXPECT_TRUE(chisel.OnMouse(mesh, viewport, 1, 1, 0, 0));
    EXPECT_EQ(chisel.strokes, 0);
    EXPECT_EQ(chisel.finished, 0);
    EXPECT_TRUE(mesh->PropertyBool(TVX_BrushV4_TouchedProperty));
}

// The chest vertex ChestPoint aims at, and its screen position.
int ChestVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Vector3 point;
    // A press exactly on the vertex picks a polygon around it; the vertex is its nearest corner.
    int polygon = -1;
    TVX_MeshRoot* picked = nullptr;
    TVX_GetViewportManager()->GetClosestPolygonAndMesh(viewport, picked, polygon, x, y, nullptr, nullptr, true, false,
                                                       nullptr);
    return TVX_ClosestFreeCornerOnScreen(mesh, viewport, polygon, x, y, point);
}

struct SnappingChisel : TestChisel {
    bool CanSnapToClosestVertex() override { return true; }
};

// With snapping on, the press position moves to the nearest free corner of
// the polygon under the pointer while the current position stays; hidden or
// locked corners are passed over; with the setting off nothing moves.
TEST_F(Stroke, SnapMovesOnlyThePressToTheNearestFreeCorner)
{
    SnappingChisel snapping;
    snapping.move = false;
    Tools()->ChangeTool(nullptr, nullptr, &snapping);
    float x = 0, y = 0;
    ChestPoint(x, y);
    const int vertex = ChestVertex(mesh, viewport, x, y);
    ASSERT_GE(vertex, 0);
    const TVX_Vector3 corner = TVX_ToolMath_Transform(viewport->CombinedMatrix, mesh->resolvedVertices.begin_Vector()[vertex]);
    const float px = x + 0.004f, py = y + 0.003f;  // inside a polygon around the vertex, nearest to it
    struct Case {
        bool setting;
        uint32_t flags;
        bool movesToVertex;
        bool staysAtPointer;
    };
    const Case cases[] = {{false, 0, false, true},
                          {true, 0, true, false},
                          {true, TKZMVertex_Hidden, false, false},
                          {true, TKZMVertex_Locked, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.flags);
        App->SnapToClosestVertex = c.setting;
        mesh->vertexInfo[static_cast<size_t>(vertex)].flags = c.flags;
        ASSERT_TRUE(Tools()->Input().Press(&snapping, mesh, viewport, 0, px, py, false, false));
        EXPECT_FLOAT_EQ(snapping.currentX, px);
        EXPECT_FLOAT_EQ(snapping.currentY, py);
        if (c.movesToVertex) {
            EXPECT_FLOAT_EQ(snapping.pressX, corner.x);
            EXPECT_FLOAT_EQ(snapping.pressY, corner.y);
        } else if (c.staysAtPointer) {
            EXPECT_FLOAT_EQ(snapping.pressX, px);
            EXPECT_FLOAT_EQ(snapping.pressY, py);
        } else {
            // Another corner of the polygon: moved, but not to the passed-over vertex.
            EXPECT_NE(snapping.pressX, px);
            EXPECT_FALSE(snapping.pressX == corner.x && snapping.pressY == corner.y);
        }
        Tools()->Input().Release(px, py);
    }
    mesh->vertexInfo[static_cast<size_t>(vertex)].flags = 0;
    App->SnapToClosestVertex = false;
    Tools()->ChangeTool(nullptr, nullptr, &chisel);
}

// The outline lies on the last hovered polygon of the same viewport while
// the button is up and the brush aligns itself; otherwise it is not turned.
TEST_F(Stroke, OutlineAlignsToTheHoveredSurface)
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    culling->SetCullingMethod(TCullingMethod_Smart);
    TVX_SmartCuller* culler = culling->SmartCuller();
    // Tilt the view so the surface normal is not the view axis.
    const float turn[16] = {0.8f, 0, 0.6f, 0, 0, 1, 0, 0, -0.6f, 0, 0.8f, 0, 0, 0, 0, 1};
    viewport->SetRotationMatrix(turn);
    viewport->SetupMatrix({-10, -10, -10}, {10, 10, 10});
    float x = 0, y = 0;
    ChestPoint(x, y);
    TVX_ViewportHoverManager* hover = TVX_GetViewportHoverManager();
    const int px = static_cast<int>((x + 1) / 2 * 400), py = static_cast<int>((1 - y) / 2 * 400);
    hover->SetMouseOver(viewport, px, py);
    hover->WaitForWorker();
    int id = 0, polygon = -1, count = 0, hx = 0, hy = 0;
    TVX_Viewport* hovered = nullptr;
    ASSERT_TRUE(hover->GetObjectAndPolygon(id, polygon, count, hx, hy, hovered));
    ASSERT_GE(polygon, 0);
    float expected[16];
    TVX_SmartCuller::CalculateBrushOrientationRotationMatrix(expected, viewport->RotationMatrix,
                                                             mesh->polygonNormals.begin_Vector()[polygon]);
    ASSERT_NE(expected[0], 1.0f);  // really turned
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        TVX_Viewport* drawn;
        bool autoAlign;
        const float* result;
    };
    const Case cases[] = {{viewport, true, expected}, {viewports->Viewport(1), true, identity},
                          {viewport, false, identity}};
    chisel.lastState = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoAlign);
        culler->autoAlignBrush = c.autoAlign;
        float m[16];
        chisel.GetOutlineAlignment(c.drawn, m);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], c.result[i]) << i;
    }
    culler->autoAlignBrush = true;
    // With the button held, the stroke's own alignment.
    chisel.lastState = 0;
    float m[16];
    chisel.GetOutlineAlignment(viewport, m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], culler->BrushAlignmentRotationMatrix()[i]) << i;
}

// A dab invalidates the display of every leaf holding a changed visible
// polygon and of all its ancestors (the OpenGL frames list small subtrees
// whole, in one display list), and of no other node. The displacement-valid
// bit, which the same invalidation drops, shows which nodes were reached.
// With a symmetry map the listed vertices' mirror twins moved too: the
// leaves around them are reached as well, even where no listed vertex is.
TEST(DabDisplay, InvalidatesChangedLeavesAndTheirAncestorsOnly)
{
    for (bool symmetric : {false, true}) {
        SCOPED_TRACE(symmetric ? "with mirror twins" : "without symmetry");
        TVX_Mesh grid{nullptr};
        BuildGridMesh(grid, 32, 32);
        grid.ResolveMorphs(false);
        grid.SetMaxOctreeDepth(3);
        grid.BuildOctree();
        grid.EnsureVertexPolygons();
        using Node = TVX_MeshRoot::OctreeNode;
        std::vector<Node*> all;
        std::vector<Node*> pending{grid.GetOctree()};
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            all.push_back(node);
            if (node->HasChildren())
                for (Node* child : node->children) pending.push_back(child);
        }
        ASSERT_GT(grid.leafNodes.size(), 8u);
        // Vertex 0 (a corner, one quad) and vertex 16 * 33 + 16 (the centre,
        // four quads in different leaves); the quads around vertex 40 are
        // hidden. Mirrored across x, vertex 0's twin is the far corner 32.
        const int listed[] = {0, 16 * 33 + 16, 40};
        for (int p = 0; p < grid.GetVertexPolygonCount(40); ++p)
            grid.polygonFlags[static_cast<size_t>(grid.GetVertexPolygons(40)[p])] |= TKZMPolygon_Hidden;
        std::vector<int32_t> twins(static_cast<size_t>(grid.GetVertexCount()));
        for (int v = 0; v < grid.GetVertexCount(); ++v) twins[static_cast<size_t>(v)] = v;
        twins[0] = 32;
        twins[32] = 0;
        if (symmetric) grid.activeInverseVertexMap = twins.data();
        std::set<Node*> expected;
        std::vector<int> moved = {listed[0], listed[1]};
        if (symmetric) moved.push_back(32);
        for (int v : moved)
            for (int p = 0; p < grid.GetVertexPolygonCount(v); ++p) {
                const int polygon = grid.GetVertexPolygons(v)[p];
                for (Node* node = grid.leafNodes[static_cast<size_t>(grid.polygonLeaf[static_cast<size_t>(polygon)])];
                     node; node = node->parent)
                    expected.insert(node);
            }
        ASSERT_LT(expected.size(), all.size() / 2);
        for (Node* node : all) node->flags |= Node::kDisplacementValid;
        AffectedList::Prepare(&grid);
        for (int v : listed) AffectedList::AddVertex(v, 1.0f);
        TestChisel chisel;
        chisel.UpdateMeshAfterIteration(&grid);
        grid.activeInverseVertexMap = nullptr;
        for (Node* node : all) {
            SCOPED_TRACE(testing::Message() << "depth " << node->depth);
            EXPECT_EQ((node->flags & Node::kDisplacementValid) == 0, expected.count(node) == 1);
        }
    }
}

// Extra soft: a listed vertex with no listed neighbours keeps w x k / n.
TEST(ExtraSoft, IsolatedVertexKeepsItsShareOfCorners)
{
    TVX_Mesh grid{nullptr};
    BuildGridMesh(grid, 2, 2);
    grid.EnsureVertexPolygons();
    AffectedList::Prepare(&grid);
    AffectedList::AddVertex(4, 0.8f);  // the centre: four quads, 16 corners
    TVX_Brush_V4::ExtraSoftPass(&grid);
    EXPECT_FLOAT_EQ(AffectedList::affectedVertices[0].weight, 0.8f * 4 / 16);
}

}  // namespace
