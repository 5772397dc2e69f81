#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "scene/SceneFixtures.h"
#include "support/ScopedPool.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// Two quads side by side: vertices 0 1 2 on the bottom row, 3 4 5 on top;
// quad 0 is 0 1 4 3, quad 1 is 1 2 5 4.
struct MeshSelection : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        BuildMesh(mesh, GridSpec(2, 1));
    }
    void UseType(int type)
    {
        TVX_AssignSelectionTypeSource([type] { return type; });
    }
    float* vertexWeights() { return mesh.resolvedVertexSelection.data; }

    TVX_Mesh mesh{nullptr};
};

constexpr uint32_t kVSel = TVX_Vertex_Selected | TVX_Vertex_SelectedForDisplay;
constexpr uint32_t kVStrong = TVX_Vertex_StronglySelected;
constexpr uint32_t kPSel = TVX_Polygon_Selected;
constexpr uint32_t kPShow = TVX_Polygon_SelectedForDisplay;
constexpr uint32_t kPTouched = TVX_Polygon_TouchedBySelection;
constexpr uint32_t kPStrong = TVX_Polygon_StronglySelected;
constexpr uint32_t kVMask = kVSel | kVStrong;
constexpr uint32_t kPMask = kPSel | kPShow | kPTouched | kPStrong;

// The thresholds of the selected lists and display marks: one weight on one
// element, the marks the build gives it and its neighbours.
TEST_F(MeshSelection, ThresholdsOfTheSelectedListsAsATable)
{
    struct Case {
        const char* name;
        int type;          // 0 vertex weights, 1 polygon weights
        float weight;      // on vertex 4 (type 0) or quad 0 (type 1)
        bool locked;       // vertex 4 locked
        uint32_t vertex4;  // marks on vertex 4
        uint32_t quad0;    // marks on quad 0
        int selectedVertices;
        int selectedPolygons;
    };
    const Case cases[] = {
        {"vertex 0.00005: below the list", 0, 0.00005f, false, 0, kPSel | kPShow | kPTouched, 0, 2},
        {"vertex 0.03: listed, not strong", 0, 0.03f, false, kVSel, kPSel | kPShow | kPTouched, 1, 2},
        {"vertex 0.06: strong", 0, 0.06f, false, kVSel | kVStrong, kPSel | kPShow | kPTouched | kPStrong, 1, 2},
        {"locked vertex of weight 1", 0, 1.0f, true, 0, kPSel | kPShow | kPTouched | kPStrong, 0, 2},
        {"vertex weight 0", 0, 0.0f, false, 0, 0, 0, 0},
        {"polygon 1e-20: listed, not shown", 1, 1e-20f, false, 0, kPSel, 0, 1},
        {"polygon 0.05: shown", 1, 0.05f, false, kVSel | kVStrong, kPSel | kPShow | kPTouched | kPStrong, 4, 1},
        {"polygon 0.04: listed, not shown", 1, 0.04f, false, kVSel, kPSel, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseType(c.type);
        std::fill_n(vertexWeights(), mesh.GetVertexCount(), 0.0f);
        for (int p = 0; p < 2; ++p) mesh.SetPSelect(p, 0.0f);
        mesh.vertexInfo[4].flags &= ~TKZMVertex_Locked;
        if (c.locked) mesh.vertexInfo[4].flags |= TKZMVertex_Locked;
        if (c.type == 0)
            vertexWeights()[4] = c.weight;
        else
            mesh.SetPSelect(0, c.weight);
        mesh.OnSelectionChanged();
        EXPECT_EQ(mesh.GetSelectedVertexCount(), c.selectedVertices);
        EXPECT_EQ(mesh.GetSelectedPolygonCount(), c.selectedPolygons);
        EXPECT_EQ(mesh.VertexFlags(4) & kVMask, c.vertex4);
        EXPECT_EQ(mesh.PolygonFlags(0) & kPMask, c.quad0);
        EXPECT_TRUE(mesh.AreSelectedListsValid());
    }
}

// The conversions between the kinds, live and on stored sets.
TEST_F(MeshSelection, ConversionsAsATable)
{
    struct Case {
        const char* name;
        int type;
        std::vector<float> vertices;  // 6 live vertex weights before
        std::vector<float> quads;     // 2 live polygon weights before
        std::vector<float> expectVertices;
        std::vector<float> expectQuads;
    };
    const Case cases[] = {
        // Vertex mode: a polygon takes the smallest weight of its vertices.
        {"vertices to polygons", 0, {0.2f, 0.8f, 1.0f, 0.5f, 1.0f, 1.0f}, {0, 0}, {0.2f, 0.8f, 1.0f, 0.5f, 1.0f, 1.0f},
         {0.2f, 0.8f}},
        // Weights above 1 are clamped on the polygons only.
        {"clamped into 0..1", 0, {2, 2, 2, 2, 2, 2}, {0, 0}, {2, 2, 2, 2, 2, 2}, {1, 1}},
        // Polygon mode: a vertex takes the largest weight of its polygons.
        {"polygons to vertices", 1, {0.7f, 0, 0, 0, 0, 0}, {0.3f, 0.9f}, {0.3f, 0.9f, 0.9f, 0.3f, 0.9f, 0.9f},
         {0.3f, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseType(c.type);
        std::copy(c.vertices.begin(), c.vertices.end(), vertexWeights());
        for (int p = 0; p < 2; ++p) mesh.SetPSelect(p, c.quads[static_cast<size_t>(p)]);
        mesh.SyncSelectionTypes();
        EXPECT_EQ(std::vector<float>(vertexWeights(), vertexWeights() + 6), c.expectVertices);
        EXPECT_EQ((std::vector<float>{mesh.GetResolvedPSelect(0), mesh.GetResolvedPSelect(1)}), c.expectQuads);
    }
}

TEST_F(MeshSelection, HiddenAndLockedElementsDoNotTakePartInConversions)
{
    UseType(0);
    std::fill_n(vertexWeights(), 6, 1.0f);
    vertexWeights()[0] = 0.1f;
    mesh.vertexInfo[0].flags |= TKZMVertex_Locked;  // skipped: quad 0 takes 1
    mesh.polygonFlags[1] |= TKZMPolygon_Hidden;      // quad 1 stays 0
    mesh.ConvertSelectedVerticesToPolygons();
    EXPECT_EQ(mesh.GetResolvedPSelect(0), 1.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(1), 0.0f);
}

TEST_F(MeshSelection, StoredSetsConvertWithoutSkippingAnything)
{
    TVX_Selection set(6, mesh.GetID());
    const float weights[6] = {0.2f, 0.8f, 1.0f, 0.5f, 1.0f, 1.0f};
    for (int v = 0; v < 6; ++v) set.SetVSelect(v, weights[v]);
    set.ConvertToPolygonSelection();
    EXPECT_EQ(set.GetSelectionType(), eSelectionType_Polygons);
    ASSERT_EQ(set.GetVCount(), 2);
    EXPECT_EQ(set.GetVSelect(0), 0.2f);
    EXPECT_EQ(set.GetVSelect(1), 0.8f);
    set.ConvertToVertexSelection();
    ASSERT_EQ(set.GetVCount(), 6);
    EXPECT_EQ(set.GetVSelect(2), 0.8f);
    EXPECT_EQ(set.GetVSelect(0), 0.2f);
    EXPECT_EQ(set.GetVSelect(1), 0.8f);

    // A polygon without points takes 0.
    mesh.GetPolygon(1).DestroyPoints();
    TVX_Selection full(6, mesh.GetID());
    for (int v = 0; v < 6; ++v) full.SetVSelect(v, 1.0f);
    mesh.ConvertSelectedVerticesToPolygons(&full);
    EXPECT_EQ(full.GetVSelect(0), 1.0f);
    EXPECT_EQ(full.GetVSelect(1), 0.0f);
}

TEST_F(MeshSelection, StoreTakesTheKindOfTheInterface)
{
    UseType(1);
    mesh.SetPSelect(1, 0.5f);
    TVX_Selection set(6, mesh.GetID());
    mesh.StoreCurrentSelectionValues(&set, true);
    EXPECT_FALSE(set.IsInMainMemory());
    EXPECT_EQ(set.GetSelectionType(), eSelectionType_Polygons);
    ASSERT_EQ(set.GetVCount(), 2);
    EXPECT_EQ(set.GetVSelect(1), 0.5f);

    UseType(0);
    vertexWeights()[5] = 0.25f;
    mesh.StoreCurrentSelectionValues(&set, false);
    ASSERT_EQ(set.GetVCount(), 6);
    EXPECT_EQ(set.GetVSelect(5), 0.25f);
    std::fill_n(vertexWeights(), 6, 0.0f);
    mesh.SetCurrentSelectionValues(&set, true);
    EXPECT_EQ(vertexWeights()[5], 0.25f);
}

TEST_F(MeshSelection, WeldedCopiesTakeTheirTargetsWeight)
{
    TVX_Mesh welded(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    spec.polygons = {{0, 1, 2}, {3, 2, 0}};
    BuildMesh(welded, spec);
    welded.WeldCoincidentVertices(1e-6f);
    welded.SetVSelect(1, 0.5f);
    welded.SetVSelect(3, 1.0f);
    EXPECT_EQ(welded.resolvedVertexSelection.data[3], 0.5f);

    TVX_Selection set(4, welded.GetID());
    set.SetVSelect(1, 0.75f);
    welded.UpdateWeldedSelection(&set);
    EXPECT_EQ(set.GetVSelect(3), 0.75f);
}

TEST_F(MeshSelection, ClearKeepsWhatTheValidListsShowUnselected)
{
    UseType(0);
    std::fill_n(vertexWeights(), 6, 1.0f);
    mesh.OnSelectionChanged();
    mesh.GetSelectedVertexCount();  // lists valid: every vertex, both quads selected
    mesh.SetPSelect(0, 0.4f);
    mesh.ClearSelection();
    EXPECT_EQ(vertexWeights()[3], 0.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(0), 0.0f);

    // Valid lists with no polygon selected leave polygon weights alone.
    std::fill_n(vertexWeights(), 6, 0.0f);
    for (int p = 0; p < 2; ++p) mesh.SetPSelect(p, 0.0f);
    mesh.OnSelectionChanged();
    mesh.GetSelectedVertexCount();
    mesh.SetPSelect(1, 0.6f);
    mesh.ClearSelection();
    EXPECT_EQ(mesh.GetResolvedPSelect(1), 0.6f);
}

TEST_F(MeshSelection, ChangedMarksFollowTheSelectionAndClearAgain)
{
    UseType(0);
    vertexWeights()[0] = 1.0f;
    mesh.OnSelectionChanged();
    mesh.FlagSelectedPolygonsAsChanged(true);
    EXPECT_TRUE(mesh.polygonsChanged);
    EXPECT_TRUE(mesh.PolygonFlags(0) & TVX_Polygon_Changed);
    EXPECT_FALSE(mesh.PolygonFlags(1) & TVX_Polygon_Changed);
    bool someLeafMarked = false;
    for (auto* leaf : mesh.GetBottomLevelOctreeNodeList()) someLeafMarked |= (leaf->flags & TVX_Node_SomeChanged) != 0;
    EXPECT_TRUE(someLeafMarked);
    mesh.ClearChangedPolygonFlags();
    EXPECT_FALSE(mesh.polygonsChanged);
    EXPECT_FALSE(mesh.PolygonFlags(0) & TVX_Polygon_Changed);
    for (auto* leaf : mesh.GetBottomLevelOctreeNodeList())
        EXPECT_EQ(leaf->flags & (TVX_Node_SomeChanged | TVX_Node_AllChanged), 0u);
}

// What the selected lists, marks and leaf flags must be under the vertex
// kind, walked leaf by leaf in one thread from the definitions: a polygon's
// weight is the smallest of its free corners' (clamped; 0 for a hidden or
// locked polygon); a visible free vertex is strong above 0.0499 and selected
// above 0.0001 (as the tools see it, through the symmetry map); a visible
// polygon is touched by a corner of at least 1e-30, strong by one above
// 0.0499, selected when touched or cornerless; a leaf holds selection with a
// selected vertex or a selected polygon.
struct SelectedListsReference {
    std::vector<uint32_t> vertexMarks, polygonMarks;
    std::vector<float> polygonWeights;
    std::vector<bool> holds;
    std::vector<int32_t> vertices, polygons;
    float largest = 0.0f;

    explicit SelectedListsReference(TVX_Mesh& mesh)
    {
        const int vertexCount = mesh.GetVertexCount(), polygonCount = mesh.GetPolygonCount();
        const float* weights = mesh.resolvedVertexSelection.data;
        const auto weightOf = [&](int v) {
            const int u = mesh.activeVertexMap ? mesh.activeVertexMap[v] : v;
            return u >= 0 && u < vertexCount ? weights[u] : 0.0f;
        };
        vertexMarks.assign(static_cast<size_t>(vertexCount), 0);
        polygonMarks.assign(static_cast<size_t>(polygonCount), 0);
        polygonWeights.assign(static_cast<size_t>(polygonCount), 0.0f);
        for (int p = 0; p < polygonCount; ++p) {
            if (mesh.PolygonFlags(p) & TVX_HiddenOrLocked) continue;
            bool any = false;
            float smallest = 0.0f;
            for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
                const int v = mesh.vGetPolyV(p, c);
                if (mesh.VertexFlags(v) & TVX_HiddenOrLocked) continue;
                smallest = any ? std::min(smallest, weights[v]) : weights[v];
                any = true;
            }
            if (any) polygonWeights[static_cast<size_t>(p)] = std::clamp(smallest, 0.0f, 1.0f);
        }
        for (TKZMOctreeNode<int>* leaf : mesh.leafNodes) {
            bool leafHolds = false;
            for (int i = leaf->firstVertex; i >= 0 && i < leaf->endVertex; ++i) {
                const int v = mesh.visibleVertices[static_cast<size_t>(i)];
                if (mesh.VertexFlags(v) & TVX_HiddenOrLocked) continue;
                const float w = weightOf(v);
                if (std::fabs(w) > 0.0499f) vertexMarks[static_cast<size_t>(v)] |= kVStrong;
                if (std::fabs(w) > 0.0001f) vertexMarks[static_cast<size_t>(v)] |= kVSel, leafHolds = true;
                largest = std::max(largest, w);
            }
            for (int i = leaf->firstPolygon; i >= 0 && i < leaf->endPolygon; ++i) {
                const int p = mesh.visiblePolygons[static_cast<size_t>(i)];
                uint32_t& marks = polygonMarks[static_cast<size_t>(p)];
                bool touched = mesh.vGetPolyN(p) == 0;
                for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
                    const float w = std::fabs(weightOf(mesh.vGetPolyV(p, c)));
                    if (w >= 1e-30f) touched = true, marks |= kPTouched;
                    if (w > 0.0499f) marks |= kPStrong;
                }
                if (touched) marks |= kPSel | kPShow, leafHolds = true;
            }
            holds.push_back(leafHolds);
        }
        for (int v = 0; v < vertexCount; ++v)
            if (vertexMarks[static_cast<size_t>(v)] & TVX_Vertex_Selected) vertices.push_back(v);
        for (int p = 0; p < polygonCount; ++p)
            if (polygonMarks[static_cast<size_t>(p)] & kPSel) polygons.push_back(p);
    }

    void Expect(TVX_Mesh& mesh) const
    {
        for (int v = 0; v < mesh.GetVertexCount(); ++v)
            ASSERT_EQ(mesh.VertexFlags(v) & kVMask, vertexMarks[static_cast<size_t>(v)]) << "vertex " << v;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            ASSERT_EQ(mesh.PolygonFlags(p) & kPMask, polygonMarks[static_cast<size_t>(p)]) << "polygon " << p;
            const float w = mesh.GetResolvedPSelect(p);
            ASSERT_EQ(std::memcmp(&w, &polygonWeights[static_cast<size_t>(p)], sizeof w), 0) << "polygon " << p;
        }
        ASSERT_EQ(mesh.leafNodes.size(), holds.size());
        for (size_t l = 0; l < holds.size(); ++l)
            ASSERT_EQ((mesh.leafNodes[l]->flags & TVX_Node_HoldsSelection) != 0, holds[l]) << "leaf " << l;
        EXPECT_EQ(mesh.GetSelectedVertices(), vertices);
        EXPECT_EQ(mesh.GetSelectedPolygons(), polygons);
        EXPECT_EQ(std::memcmp(&mesh.maxSelectedWeight, &largest, sizeof largest), 0);
    }
};

// The lists, marks, leaf flags, polygon weights and largest weight of a
// 40 x 30 grid whose weights take every kind of value (zero, tiny, around
// the list and strong thresholds, negative, above 1, not a number), with
// hidden polygons, locked vertices, marks left over from before, a
// symmetry map and welded vertices, against the definitions, on 1 and 8
// slots.
TEST_F(MeshSelection, ListsAndMarksMatchTheDefinitionsOnOneAndEightSlots)
{
    UseType(0);
    BuildMesh(mesh, GridSpec(40, 30));
    const int vertexCount = mesh.GetVertexCount(), polygonCount = mesh.GetPolygonCount();
    const float values[] = {0.0f, 1e-35f, 2e-30f, 0.00005f, 0.0002f, 0.04f, 0.0499f, 0.06f, 0.5f, 1.0f, 1.5f,
                            -0.3f, -1e-31f, std::numeric_limits<float>::quiet_NaN()};
    uint32_t state = 11;
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    std::vector<float> weights(static_cast<size_t>(vertexCount));
    for (float& w : weights) w = next() % 3 == 0 ? 0.0f : values[next() % std::size(values)];
    for (int v = 0; v < vertexCount; v += 37) mesh.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Locked;
    for (int p = 0; p < polygonCount; p += 23) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Locked;
    for (int p = 5; p < polygonCount; p += 29) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
    // Each vertex of the left half reads its mirror on the right.
    std::vector<int32_t> mirror(static_cast<size_t>(vertexCount));
    for (int v = 0; v < vertexCount; ++v) mirror[static_cast<size_t>(v)] = v % 41 < 20 ? v - v % 41 + 40 - v % 41 : v;
    struct Row {
        const char* name;
        bool mirrored, welded, hideBlock;
    };
    for (const Row& row : {Row{"plain", false, false, false}, Row{"symmetry map", true, false, false},
                           Row{"welded", false, true, false}, Row{"a block hidden", false, true, true}}) {
        if (row.hideBlock) {
            // Rows 10 to 14 of quads: the vertices inside the block are in no visible polygon.
            for (int p = 400; p < 600; ++p) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
            mesh.InvalidateVisibleLookups();
        }
        if (row.welded && !row.hideBlock) {
            std::vector<int32_t> targets(static_cast<size_t>(vertexCount));
            for (int v = 0; v < vertexCount; ++v) targets[static_cast<size_t>(v)] = v % 41 == 7 ? v + 1 : v;
            mesh.WeldToTargets(targets);
        }
        mesh.InvalidateOctree();
        mesh.BuildOctree();
        ASSERT_GT(mesh.leafNodes.size(), 8u);
        if (row.hideBlock) {
            ASSERT_LT(mesh.visibleVertices.size(), static_cast<size_t>(vertexCount - 100));
        }
        mesh.activeVertexMap = row.mirrored ? mirror.data() : nullptr;
        for (const int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << row.name << ", " << slots << " slots");
            ScopedPool pool(slots);
            std::copy(weights.begin(), weights.end(), vertexWeights());
            for (TKZMVertexInfo& info : mesh.vertexInfo) info.flags |= kVMask;
            for (uint32_t& flags : mesh.polygonFlags) flags |= kPMask;
            for (TKZMOctreeNode<int>* leaf : mesh.leafNodes) leaf->flags |= TVX_Node_HoldsSelection;
            for (int p = 0; p < polygonCount; ++p) mesh.SetPSelect(p, 0.25f);
            const SelectedListsReference reference(mesh);
            ASSERT_GT(reference.vertices.size(), 100u);
            ASSERT_LT(reference.polygons.size(), static_cast<size_t>(polygonCount));
            mesh.OnSelectionChanged();
            mesh.GetSelectedVertexCount();
            reference.Expect(mesh);
            if (HasFatalFailure()) return;
            // Again with fewer weights, then with more: the lists shrink and
            // grow over what they held.
            for (const int keep : {5, 1}) {
                SCOPED_TRACE(keep);
                for (int v = 0; v < vertexCount; ++v)
                    vertexWeights()[v] = v % keep == 0 ? weights[static_cast<size_t>(v)] : 0.0f;
                const SelectedListsReference again(mesh);
                if (keep == 5) {
                    ASSERT_LT(again.vertices.size(), reference.vertices.size());
                }
                mesh.OnSelectionChanged();
                mesh.GetSelectedVertexCount();
                again.Expect(mesh);
                if (HasFatalFailure()) return;
            }
        }
        mesh.activeVertexMap = nullptr;
    }
}

// Clearing and storing the weights of a figure-sized mesh on the worker
// pool: every vertex and polygon weight becomes +0 (a negative zero and a
// value that is not a number too), and a stored set takes every byte of the
// vertex weights; the same on 1 and 8 slots.
TEST_F(MeshSelection, ClearingAndStoringEveryWeightOnOneAndEightSlots)
{
    UseType(0);
    BuildMesh(mesh, GridSpec(300, 300));
    const int vertexCount = mesh.GetVertexCount(), polygonCount = mesh.GetPolygonCount();
    ASSERT_GT(static_cast<size_t>(vertexCount) * sizeof(float), TThreadCruncher_PoolBytes);
    const float odd[] = {-0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f, 0.5f, 0.0f, -2.0f};
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (const int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        for (int v = 0; v < vertexCount; ++v) vertexWeights()[v] = odd[v % 6];
        vertexWeights()[7] = std::bit_cast<float>(0x7fc01234u);  // a payload of its own
        for (int p = 0; p < polygonCount; ++p) mesh.SetPSelect(p, odd[(p + 3) % 6]);
        TVX_Selection stored(vertexCount, mesh.GetID());
        mesh.StoreCurrentSelectionValues(&stored, true);
        ASSERT_EQ(stored.GetVCount(), vertexCount);
        EXPECT_EQ(std::memcmp(stored.GetPointerToExpandedArray(), vertexWeights(), sizeof(float) * vertexCount), 0);
        mesh.OnSelectionChanged();
        mesh.ClearSelection();
        int nonzero = 0;
        for (int v = 0; v < vertexCount; ++v) nonzero += bits(vertexWeights()[v]) != 0;
        for (int p = 0; p < polygonCount; ++p) nonzero += bits(mesh.GetResolvedPSelect(p)) != 0;
        EXPECT_EQ(nonzero, 0);
    }
}

TEST_F(MeshSelection, SelectionListAndSetCreation)
{
    TVX_Selection* set = mesh.CreateSelection(-1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetVCount(), 6);
    EXPECT_EQ(set->GetOwnerMeshID(), mesh.GetID());
    TVX_TreeGroup* group = mesh.CreateNewSelectionGroup(-1);
    group->SetName("Legs");
    auto* inGroup = new TVX_Selection(6, mesh.GetID());
    group->AddItem(inGroup);
    KZMList<TVX_Selection*>* list = mesh.GetSelectionList();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_STREQ((*list)[1]->GetGroupPath(), "Selections:Legs:");
    delete list;
    EXPECT_EQ(mesh.GetSelectionQueue().Count(), 2);
}

}  // namespace
