// Picking the polygon under a point, the display box and the culling queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "render/RenderScene.h"
#include "render/TVX_PickBoxes.h"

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

// Picking through the leaves' run boxes against testing every polygon of
// the leaves met, and against a reference walk over every polygon of the
// mesh written from the rules alone (fan triangles, 1 % barycentric
// tolerance, clamped weights, the nearer strictly wins so the first found
// keeps a tie, back faces never hit). The same polygon and the same hit
// point, bit for bit, over thousands of rays on a mesh that was deformed in
// each way the program moves vertices. The fault it catches: a box that
// misses a moved polygon, or candidates tested out of order (ties).
struct PickBoxesExact : Picking {
    void SetUp() override
    {
        Picking::SetUp();
        // A wavy 200 x 200 grid over the unit square with folds that face
        // away, and a smaller flat sheet in front of its middle: rays meet
        // one, two or three layers.
        MeshSpec spec = GridSpec(200, 200);
        for (size_t v = 0; v < spec.positions.size(); v += 3) {
            float& x = spec.positions[v];
            float& y = spec.positions[v + 1];
            x /= 200.0f;
            y /= 200.0f;
            spec.positions[v + 2] = 0.05f * std::sin(9.0f * x) * std::cos(7.0f * y);
            x += 0.02f * std::sin(23.0f * y);  // folds: some columns cross back
        }
        const int base = static_cast<int>(spec.positions.size() / 3);
        for (int j = 0; j <= 40; ++j)
            for (int i = 0; i <= 40; ++i)
                spec.positions.insert(spec.positions.end(), {0.3f + i / 100.0f, 0.3f + j / 100.0f, 0.2f});
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i) {
                const int a = base + j * 41 + i;
                spec.polygons.push_back({a, a + 1, a + 42, a + 41});
            }
        mesh = AddObject(spec)->GetMesh();
        mesh->BuildOctree();
        viewport->calcViewVolumePlanes();
        // Random points, and every tenth vertex's own place on the screen,
        // where polygons meet on shared edges and corners.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> anywhere(-1.0f, 1.0f);
        for (int k = 0; k < 1500; ++k) rays.push_back({anywhere(random), anywhere(random)});
        const float* m = viewport->CombinedMatrix;
        for (int v = 0; v < mesh->GetVertexCount(); v += 10) {
            const float* p = mesh->resolvedVertices.Element(v);
            const TVX_Vector2 ray{p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                                  p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]};
            // Inside the view: picking culls the octree to it, the reference does not.
            if (std::fabs(ray.x) < 0.99f && std::fabs(ray.y) < 0.99f) rays.push_back(ray);
        }
    }
    void TearDown() override
    {
        TVX_PickBoxes::enabled = true;
        Picking::TearDown();
    }

    struct Hit {
        bool found = false;
        int polygon = -1;
        TVX_Vector3 point{0, 0, 0};
        bool operator==(const Hit& other) const
        {
            return found == other.found && polygon == other.polygon &&
                   std::memcmp(&point, &other.point, sizeof point) == 0;
        }
    };
    Hit Pick(const TVX_Vector2& ray, bool boxes)
    {
        TVX_PickBoxes::enabled = boxes;
        Hit hit;
        TVX_MeshRoot* found = nullptr;
        hit.found = manager->GetClosestPolygonAndMesh(viewport, found, hit.polygon, ray.x, ray.y, nullptr, nullptr,
                                                      true, false, &hit.point);
        TVX_PickBoxes::enabled = true;
        return hit;
    }
    // Every polygon of the mesh in the octree's order.
    Hit Reference(const TVX_Vector2& ray) const
    {
        const float* m = viewport->CombinedMatrix;
        const float px = ray.x, py = ray.y;
        const float bx0 = px - 0.001f, bx1 = px + 0.001f;
        const float by0 = py - 0.001f * viewport->Aspect, by1 = py + 0.001f * viewport->Aspect;
        Hit best;
        float bestDepth = 10000.0f;
        for (int32_t polygon : mesh->visiblePolygons) {
            const int n = mesh->vGetPolyN(polygon);
            TVX_Vector3 s[4];  // every polygon here is a quad
            if (n != 4) {
                ADD_FAILURE() << "polygon " << polygon << " has " << n << " corners";
                continue;
            }
            for (int c = 0; c < n; ++c) {
                const float* p = mesh->resolvedVertices.Element(mesh->vGetPolyV(polygon, c));
                s[static_cast<size_t>(c)] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                                             p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                                             p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
            }
            for (int k = 1; k + 1 < n; ++k) {
                const TVX_Vector3 a = s[0], b = s[k], c = s[k + 1];
                const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                if (area < 1e-30f) continue;
                if (std::fmax(a.x, std::fmax(b.x, c.x)) < bx0 || std::fmin(a.x, std::fmin(b.x, c.x)) > bx1 ||
                    std::fmax(a.y, std::fmax(b.y, c.y)) < by0 || std::fmin(a.y, std::fmin(b.y, c.y)) > by1)
                    continue;
                const float wA = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const float wB = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const float wC = 1.0f - wA - wB;
                if (wA < -0.01f || wA > 1.01f || wB < -0.01f || wB > 1.01f || wC < -0.01f || wC > 1.01f) continue;
                const float cA = std::fmin(1.0f, std::fmax(0.0f, wA));
                const float cB = std::fmin(1.0f, std::fmax(0.0f, wB));
                const float cC = 1.0f - cA - cB;
                const float depth = cA * a.z + cB * b.z + cC * c.z;
                if (!(depth < bestDepth)) continue;
                bestDepth = depth;
                best = {true, polygon, {cA * a.x + cB * b.x + cC * c.x, cA * a.y + cB * b.y + cC * c.y, depth}};
            }
        }
        return best;
    }
    // Every ray picks the same with and without boxes (and, with
    // `reference`, as the walk over every polygon); returns the hits.
    int ExpectSamePicks(bool reference)
    {
        int hits = 0;
        for (size_t k = 0; k < rays.size(); ++k) {
            const Hit plain = Pick(rays[k], false);
            const Hit boxed = Pick(rays[k], true);
            EXPECT_TRUE(boxed == plain) << "ray " << k << " at " << rays[k].x << ", " << rays[k].y << ": polygon "
                                        << boxed.polygon << " instead of " << plain.polygon;
            if (reference && k % 4 == 0) {
                EXPECT_TRUE(plain == Reference(rays[k])) << "ray " << k;
            }
            hits += plain.found;
        }
        return hits;
    }
    // Moves every vertex within `radius` of (x, y) on the sheet's plane by
    // up to `reach` (a bulge, pushed sideways too), and returns them.
    std::vector<int> Bulge(float x, float y, float radius, float reach)
    {
        std::vector<int> moved;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            float* p = mesh->resolvedVertices.Element(v);
            const float d = std::hypot(p[0] - x, p[1] - y);
            if (d >= radius) continue;
            const float w = reach * (1.0f - d / radius);
            p[0] += 0.5f * w;
            p[1] -= 0.3f * w;
            p[2] += w;
            moved.push_back(v);
        }
        return moved;
    }

    TVX_Mesh* mesh = nullptr;
    std::vector<TVX_Vector2> rays;
};

TEST_F(PickBoxesExact, AsBuiltAndAfterTheOctreesBoxesAreRecomputed)
{
    EXPECT_GT(ExpectSamePicks(true), 1000);
    // A sculpted region far beyond its leaves, then the bounds pass that
    // follows a change of shape.
    Bulge(0.6f, 0.4f, 0.15f, 0.3f);
    Bulge(0.2f, 0.8f, 0.1f, -0.2f);
    mesh->OctreeBoundsChanged();
    EXPECT_GT(ExpectSamePicks(true), 1000);
}

TEST_F(PickBoxesExact, DabsGrowTheBoxesOfTheLeavesTheyTouch)
{
    ExpectSamePicks(false);  // every leaf's boxes made
    const uint64_t refits = TVX_PickBoxes::refits, builds = TVX_PickBoxes::builds;
    // Dabs along a stroke, each reported as the stroke framework reports it:
    // every polygon around every moved vertex, the leaves' display
    // invalidated once per dab.
    for (int dab = 0; dab < 5; ++dab) {
        const std::vector<int> moved = Bulge(0.35f + 0.08f * dab, 0.5f, 0.06f, 0.02f);
        TVX_PickBoxesDab update(*mesh);
        std::set<int> leaves;
        for (int v : moved) {
            update.Moved(v);
            for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
                const int leaf = mesh->polygonLeaf[static_cast<size_t>(mesh->GetVertexPolygons(v)[k])];
                if (leaves.insert(leaf).second) update.InvalidateLeafDisplay(leaf);
            }
        }
        SCOPED_TRACE(dab);
        ExpectSamePicks(false);
    }
    EXPECT_EQ(TVX_PickBoxes::refits, refits);  // grown, never refit whole
    EXPECT_EQ(TVX_PickBoxes::builds, builds);
}

TEST_F(PickBoxesExact, AnInvalidatedLeafIsRefitAtTheNextPick)
{
    ExpectSamePicks(false);
    const uint64_t refits = TVX_PickBoxes::refits;
    // Moved without telling which vertices: the display of their leaves is
    // invalidated, as any other tool does.
    for (int v : Bulge(0.5f, 0.5f, 0.2f, 0.05f))
        for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
            const int leaf = mesh->polygonLeaf[static_cast<size_t>(mesh->GetVertexPolygons(v)[k])];
            mesh->InvalidateOctreeNodeDisplay(mesh->leafNodes[static_cast<size_t>(leaf)], false);
        }
    ExpectSamePicks(false);
    EXPECT_GT(TVX_PickBoxes::refits, refits);
}

}  // namespace
