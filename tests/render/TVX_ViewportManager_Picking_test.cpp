// Picking the polygon under a point, the display box and the culling queries.
#include <gtest/gtest.h>

#include <cmath>

#include "render/RenderScene.h"

namespace {

struct Picking : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        manager = std::make_unique<TVX_ViewportManager>();
        viewport = manager->Viewport(0);
        LookAtUnitSquare(*viewport, 200, 200);
    }
    void TearDown() override
    {
        manager.reset();
        KZMEvents_Clean();
        RenderScene::TearDown();
    }
    // World x, y on the unit square to normalised device coordinates.
    static float Ndc(float world) { return 2.0f * world - 1.0f; }

    std::unique_ptr<TVX_ViewportManager> manager;
    TVX_Viewport* viewport = nullptr;
};

// A subdivision level whose polygon p was made from base polygon p / 4.
struct QuarterLevel : TVX_Mesh {
    QuarterLevel() : TVX_Mesh(nullptr) {}
    int GetOwnerIP(int polygon) const override { return polygon / 4; }
};

TEST_F(Picking, NearestFrontFacingPolygonUnderThePoint)
{
    // Left half near the viewer (z = 0.2), right half behind it (z = 0),
    // sharing the edge x = 0.5 on screen; a small quad at the top right; a
    // back-facing quad at the bottom right, alone.
    MeshSpec near, far, small, away;
    AddQuad(near, 0.0f, 0.0f, 0.5f, 0.6f, 0.2f);
    AddQuad(far, 0.5f, 0.0f, 1.0f, 0.6f, 0.0f);
    AddQuad(small, 0.7f, 0.7f, 0.725f, 0.725f, 0.0f);  // 0.05 wide on screen
    AddQuad(away, 0.1f, 0.8f, 0.3f, 0.95f, 0.0f);
    std::swap(away.polygons[0][1], away.polygons[0][3]);
    TVX_Object* nearObject = AddObject(near);
    TVX_Object* farObject = AddObject(far);
    TVX_Object* smallObject = AddObject(small);
    AddObject(away);

    struct Case {
        const char* what;
        float x, y;  // normalised device coordinates
        TVX_Object* object;  // null: nothing found
    };
    const Case cases[] = {
        {"inside the near half", Ndc(0.25f), Ndc(0.3f), nearObject},
        {"inside the far half", Ndc(0.75f), Ndc(0.3f), farObject},
        {"on the shared edge: the nearer", Ndc(0.5f), Ndc(0.3f), nearObject},
        {"within 1 % outside the small quad's edge", Ndc(0.725f) + 0.0004f, Ndc(0.71f), smallObject},
        {"2 % outside, its box still met", Ndc(0.725f) + 0.0009f, Ndc(0.71f), nullptr},
        {"over the back face alone", Ndc(0.2f), Ndc(0.9f), nullptr},
        {"over nothing", Ndc(0.9f), Ndc(0.9f), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_MeshRoot* mesh = reinterpret_cast<TVX_MeshRoot*>(1);
        int polygon = 99;
        TVX_Vector3 hit;
        const bool found =
            manager->GetClosestPolygonAndMesh(viewport, mesh, polygon, c.x, c.y, nullptr, nullptr, false, true, &hit);
        EXPECT_EQ(found, c.object != nullptr);
        if (!c.object) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(polygon, -1);
            continue;
        }
        EXPECT_EQ(mesh, static_cast<TVX_MeshRoot*>(c.object->GetMesh()));
        EXPECT_EQ(polygon, 0);
        EXPECT_NEAR(hit.x, c.x, 0.002f);
        EXPECT_NEAR(hit.y, c.y, 0.002f);
    }
}

TEST_F(Picking, EqualDepthsKeepTheFirstFound)
{
    MeshSpec a, b;
    AddQuad(a, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    AddQuad(b, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    TVX_Object* first = AddObject(a);
    AddObject(b);
    TVX_MeshRoot* mesh = nullptr;
    int polygon = -1;
    ASSERT_TRUE(manager->GetClosestPolygonAndMesh(viewport, mesh, polygon, 0.1f, 0.1f, nullptr, nullptr, true, true,
                                                  nullptr));
    EXPECT_EQ(mesh, static_cast<TVX_MeshRoot*>(first->GetMesh()));
}

TEST_F(Picking, SubdivisionHitNamesTheBaseMesh)
{
    MeshSpec base;
    AddQuad(base, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    TVX_Object* object = AddObject(base);
    TVX_Mesh* baseMesh = object->GetMesh();
    auto* level = new QuarterLevel();
    BuildMesh(*level, GridSpec(2, 2));
    for (int v = 0; v < level->GetVertexCount(); ++v)  // the grid over the unit square
        for (int c = 0; c < 2; ++c) {
            level->baseVertices.Element(v)[c] *= 0.5f;
            level->resolvedVertices.Element(v)[c] *= 0.5f;
        }
    level->InvalidateOctree();
    level->SetOwnerMesh(baseMesh);
    baseMesh->SetSubD(baseMesh->GetAcutalMaxSubDLevel(), level);

    struct Case {
        bool baseMeshOnly, resolveOwner;
        TVX_MeshRoot* mesh;
        int polygon;
    };
    // The point lies in level polygon 3 (the top right quad of the 2 x 2 grid).
    const Case cases[] = {
        {false, true, baseMesh, 0},
        {false, false, level, 3},
        {true, true, baseMesh, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baseMeshOnly << c.resolveOwner);
        TVX_MeshRoot* mesh = nullptr;
        int polygon = -1;
        ASSERT_TRUE(manager->GetClosestPolygonAndMesh(viewport, mesh, polygon, Ndc(0.8f), Ndc(0.8f), nullptr, nullptr,
                                                      c.baseMeshOnly, c.resolveOwner, nullptr));
        EXPECT_EQ(mesh, c.mesh);
        EXPECT_EQ(polygon, c.polygon);
    }
}

// The display box takes all eight corners of a rotated object's box.
TEST_F(Picking, DisplayBoxOfARotatedObject)
{
    MeshSpec spec;
    AddQuad(spec, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    TVX_Object* object = AddObject(spec);
    // 45 degrees about z (row vectors: p x M).
    const float c = std::sqrt(0.5f);
    const float rotation[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(object->objectToWorld, rotation, sizeof rotation);
    TVX_Vector3 min, max;
    TVX_ViewportManager::GetDisplayBoundingBox(viewport, min, max);
    EXPECT_NEAR(min.x, -c, 1e-6f);
    EXPECT_NEAR(max.x, c, 1e-6f);
    EXPECT_NEAR(min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(max.y, 2.0f * c, 1e-6f);
    EXPECT_NEAR(min.z, 0.0f, 1e-6f);
    EXPECT_NEAR(max.z, 0.0f, 1e-6f);

    objects.clear();
    TVX_ViewportManager::GetDisplayBoundingBox(viewport, min, max);
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(max.z, 1.0f);

    // A single point grows into a box of size 1 around it.
    MeshSpec point;
    point.positions = {0.3f, 0.4f, 0.5f};
    AddObject(point);
    TVX_ViewportManager::GetDisplayBoundingBox(viewport, min, max);
    EXPECT_NEAR(min.x, -0.2f, 1e-6f);
    EXPECT_NEAR(max.z, 1.0f, 1e-6f);
}

TEST_F(Picking, CulledNodeQueuesDropNodesOutsideTheView)
{
    MeshSpec spec = GridSpec(8, 8);
    for (float& v : spec.positions) v *= 0.25f;  // 0..2 in x and y; the view shows 0..1
    TVX_Object* object = AddObject(spec);
    TVX_Mesh* mesh = object->GetMesh();
    mesh->SetMaxOctreeDepth(3);
    mesh->BuildOctree();
    viewport->calcViewVolumePlanes();
    TVX_Queue<TKZMOctreeNode<int>*> all = TVX_ViewportManager::GetCulledOctreeNodeQueue(
        mesh, viewport, mesh->GetOctree(), 0, 0, false, false, false, nullptr, nullptr, false);
    TVX_Queue<TKZMOctreeNode<int>*> inView = TVX_ViewportManager::GetCulledOctreeNodeQueue(
        mesh, viewport, mesh->GetOctree(), 0, 0, true, false, false, nullptr, nullptr, false);
    // Without tests: every leaf that holds something.
    int holding = 0;
    for (TKZMOctreeNode<int>* leaf : mesh->GetBottomLevelOctreeNodeList())
        holding += leaf->PolygonRangeCount() > 0 || leaf->VertexRangeCount() > 0;
    EXPECT_EQ(all.Count(), holding);
    EXPECT_GT(inView.Count(), 0);
    EXPECT_LT(inView.Count(), all.Count());
    for (TKZMOctreeNode<int>* node : inView.elements) EXPECT_LE(node->vertexBoundsMin[0], 1.0f);

    std::vector<TKZMOctreeNode<int>*> list;
    const TVX_Vector3 rectMin{-1.0f, -1.0f, 0.0f}, rectMax{-0.9f, -0.9f, 0.0f};  // the bottom left corner
    GetListOfNonCulledOctreeNodes_Recurse(list, mesh->GetOctree(), viewport, true, &rectMin, &rectMax);
    ASSERT_FALSE(list.empty());
    EXPECT_LT(list.size(), static_cast<size_t>(inView.Count()));
    for (TKZMOctreeNode<int>* node : list) EXPECT_LE(node->vertexBoundsMin[0], 0.05f + 1e-3f);
}

// The selection's depth: the look-at point moves along the view axis to the
// weighted depth of the selected vertices.
TEST_F(Picking, AutoDepthMovesTheLookAtToTheSelection)
{
    MeshSpec spec;
    AddQuad(spec, 0.4f, 0.4f, 0.6f, 0.6f, 0.3f);
    TVX_Object* object = AddObject(spec);
    TVX_Render_AssignObjectQueue([this](int) { return std::vector<TVX_Object*>{objects[0].get()}; });
    TVX_Viewport* current = manager->CurrentViewport();
    const TVX_Vector3 before = current->GetLookAt();
    manager->DoAutoCalculateDepthLookAt();  // nothing selected: nothing moves
    EXPECT_EQ(current->GetLookAt().z, before.z);
    for (int v = 0; v < 4; ++v) object->GetMesh()->SetVSelect(v, 1.0f);
    object->GetMesh()->OnSelectionChanged();
    manager->DoAutoCalculateDepthLookAt();
    EXPECT_NEAR(current->GetLookAt().z, 0.3f, 1e-4f);
    EXPECT_NEAR(current->GetLookAt().x, before.x, 1e-4f);
}

}  // namespace
