#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/ScopedPool.h"

namespace {

using MeshMorphs = SceneTest;

// Sum over `morphs` (except `skip`) of strength x delta at vertex v, from the
// morphs' own deltas: the independent reference for the cache.
std::vector<double> BruteForceSum(const std::vector<TVX_Morph*>& morphs, const TVX_Morph* skip, int vertexCount)
{
    std::vector<double> sum(static_cast<size_t>(vertexCount) * 3, 0.0);
    for (TVX_Morph* morph : morphs) {
        if (morph == skip) continue;
        for (int v = 0; v < vertexCount; ++v)
            for (int k = 0; k < 3; ++k) sum[static_cast<size_t>(v) * 3 + k] += double(morph->strength) * morph->GetVertex(v)[k];
    }
    return sum;
}

struct MorphMesh : MeshMorphs {
    void SetUp() override
    {
        MeshMorphs::SetUp();
        BuildMesh(mesh, GridSpec(4, 4));
        morphs.push_back(mesh.GetCurrentMorph());
        std::mt19937 random(5);
        std::uniform_real_distribution<float> delta(-1.0f, 1.0f);
        for (int m = 0; m < 4; ++m) {
            TVX_Morph* morph = mesh.CreateMorph(mesh.GetMorphTree());
            morph->SetName("Morph %d", m);
            if (m == 2) {
                // A compressed morph, as character files deliver them.
                morph->InitializeCompressed(3);
                for (int i = 0; i < 3; ++i) *morph->GetDelta(i) = {i * 7 + 1, {delta(random), delta(random), delta(random)}};
            } else {
                for (int v = 0; v < mesh.GetVertexCount(); ++v)
                    for (int k = 0; k < 3; ++k) morph->GetVertex(v)[k] = delta(random);
            }
            morphs.push_back(morph);
        }
        for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.GetCurrentMorph()->GetVertex(v)[2] = 0.5f;
    }

    TVX_Mesh mesh{nullptr};
    std::vector<TVX_Morph*> morphs;
};

// The cache of every morph but the current one must stay the exact sum
// while the current morph and the strengths change in any order; the
// resolved vertices are the base plus all weighted deltas.
TEST_F(MorphMesh, CacheEqualsBruteForceSumAfterRandomChanges)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(-1, static_cast<int>(morphs.size()) - 1);
    std::uniform_real_distribution<float> strength(-1.5f, 1.5f);
    mesh.ResolveMorphs(false);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int chosen = pick(random);
        if (step % 3 == 0) {
            mesh.SetCurrentMorph(chosen < 0 ? nullptr : morphs[static_cast<size_t>(chosen)]);
        } else if (chosen >= 0) {
            TVX_Morph* morph = morphs[static_cast<size_t>(chosen)];
            const float next = strength(random);
            if (morph == mesh.GetCurrentMorph())
                morph->strength = next;
            else
                mesh.UpdateMorph_AllDeformationsMinusCurrent(morph, morph->strength, next);
            EXPECT_EQ(morph->strength, next);
        }
        mesh.ResolveMorphs(false);
        const int n = mesh.GetVertexCount();
        const std::vector<double> others = BruteForceSum(morphs, mesh.GetCurrentMorph(), n);
        const std::vector<double> all = BruteForceSum(morphs, nullptr, n);
        for (int v = 0; v < n; ++v)
            for (int k = 0; k < 3; ++k) {
                const size_t i = static_cast<size_t>(v) * 3 + k;
                ASSERT_NEAR(mesh.allDeformationsMinusCurrent.data[i], others[i], 1e-4) << "vertex " << v;
                ASSERT_NEAR(mesh.resolvedVertices.Element(v)[k], mesh.baseVertices.Element(v)[k] + all[i], 1e-4)
                    << "vertex " << v;
            }
    }
}

TEST_F(MorphMesh, MakingAnotherMorphCurrentMovesBothThroughTheCache)
{
    TVX_Morph* a = morphs[1];
    TVX_Morph* b = morphs[2];
    mesh.SetCurrentMorph(a);
    mesh.ResolveMorphs(false);
    std::vector<float> before(mesh.allDeformationsMinusCurrent.data,
                              mesh.allDeformationsMinusCurrent.data + mesh.GetVertexCount() * 3);
    mesh.SetCurrentMorph(b);
    EXPECT_FALSE(a->IsCurrent());
    EXPECT_FALSE(a->IsInMainMemory());
    EXPECT_TRUE(b->IsCurrent());
    EXPECT_TRUE(b->IsInMainMemory());
    EXPECT_FALSE(b->IsCompressed());
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh.allDeformationsMinusCurrent.Element(v)[k],
                        before[static_cast<size_t>(v) * 3 + k] - b->strength * b->GetVertex(v)[k] +
                            a->strength * a->GetVertex(v)[k],
                        1e-5);
    const uint32_t id = b->GetID();
    mesh.SetCurrentMorph(b);  // already current: nothing
    EXPECT_EQ(mesh.GetCurrentMorphID(), id);
    mesh.SetCurrentMorph(nullptr);
    EXPECT_EQ(mesh.GetCurrentMorph(), nullptr);
    EXPECT_FALSE(b->IsCurrent());
}

TEST_F(MorphMesh, InvalidCacheIsRebuiltAndAMorphAtStrengthZeroJoinsItByTheDifference)
{
    morphs[3]->strength = 0.0f;
    mesh.SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    mesh.ResolveMorphs(false);
    EXPECT_TRUE(mesh.PropertyBool(TVX_AllDeformationsMinusCurrentValid));
    // A later strength change of that morph moves the cache by the difference.
    mesh.UpdateMorph_AllDeformationsMinusCurrent(morphs[3], 0.0f, 2.0f);
    const std::vector<double> others = BruteForceSum(morphs, mesh.GetCurrentMorph(), mesh.GetVertexCount());
    for (int i = 0; i < mesh.GetVertexCount() * 3; ++i)
        EXPECT_NEAR(mesh.allDeformationsMinusCurrent.data[i], others[static_cast<size_t>(i)], 1e-5);
}

// A character brings hundreds of morphs at strength 0: the rebuilt cache
// leaves them out, so none is fetched from the pager, and gives the very
// bits of the sum with them (0 x delta added changes no sum), which is the
// float sum of the others in tree order. Strength changes to and from 0
// move the cache by the difference alone, again to the bit.
TEST_F(MorphMesh, MorphsAtStrengthZeroAreLeftOutOfTheCacheToTheBit)
{
    // Pushes stay queued (no flush for want of memory on a busy machine).
    struct PlentyOfMemory {
        PlentyOfMemory() { KZMVirtualMemory_SetFreeRamSource([] { return 0.5f; }); }
        ~PlentyOfMemory() { KZMVirtualMemory_SetFreeRamSource(nullptr); }
    } plenty;
    morphs[1]->strength = 0.0f;
    morphs[2]->strength = -0.0f;
    morphs[3]->strength = 0.75f;
    morphs[4]->strength = 0.0f;
    mesh.SetCurrentMorph(morphs[4]);
    const int n = mesh.GetVertexCount();
    // The formula in float, tree order, every non-current morph (zeros too).
    auto sumOf = [&](const std::vector<TVX_Morph*>& terms) {
        std::vector<float> sum(static_cast<size_t>(n) * 3, 0.0f);
        for (TVX_Morph* morph : terms) {
            if (morph == mesh.GetCurrentMorph()) continue;
            morph->IsInUse("test");
            int v = 0;
            float* delta = nullptr;
            for (bool more = morph->GetFirstDelta(&v, &delta); more; more = morph->GetNextDelta(&v, &delta))
                for (int k = 0; k < 3; ++k) sum[static_cast<size_t>(v) * 3 + k] += morph->strength * delta[k];
            morph->NotInUse("test");
        }
        return sum;
    };
    auto cache = [&] {
        const float* data = mesh.allDeformationsMinusCurrent.data;
        return std::vector<float>(data, data + n * 3);
    };
    const std::vector<float> withZeros = sumOf(morphs);
    const std::vector<float> withoutZeros = sumOf({morphs[0], morphs[3]});
    ASSERT_EQ(withZeros, withoutZeros);

    for (TVX_Morph* morph : morphs)
        if (morph != mesh.GetCurrentMorph()) morph->NotInUse("test");
    KZMVirtualMemory_Flush();
    mesh.SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    mesh.ResolveMorphs(false);
    EXPECT_EQ(cache(), withZeros);
    // Only the two that add something were fetched (and queued again).
    EXPECT_EQ(KZMVirtualMemory_GetReport().blocksInMemory, 2u);

    // 0 -> 0.5 adds its deltas, 0.75 -> 0 takes them away, 0 -> 0 touches nothing.
    mesh.UpdateMorph_AllDeformationsMinusCurrent(morphs[1], 0.0f, 0.5f);
    KZMVirtualMemory_Flush();
    mesh.UpdateMorph_AllDeformationsMinusCurrent(morphs[2], -0.0f, 0.0f);
    EXPECT_EQ(KZMVirtualMemory_GetReport().blocksInMemory, 0u);
    std::vector<float> expected = withZeros;
    for (int v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k) expected[static_cast<size_t>(v) * 3 + k] += 0.5f * morphs[1]->GetVertex(v)[k];
    EXPECT_EQ(cache(), expected);
    mesh.UpdateMorph_AllDeformationsMinusCurrent(morphs[3], 0.75f, 0.0f);
    for (int v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k) expected[static_cast<size_t>(v) * 3 + k] += -0.75f * morphs[3]->GetVertex(v)[k];
    EXPECT_EQ(cache(), expected);
}

// A morph at strength 0 never moves a vertex, even with deltas that are not
// numbers or infinite (a character file may hold "nan"): 0 x NaN would make
// every sum it joins NaN.
TEST_F(MorphMesh, AMorphAtStrengthZeroWithNonFiniteDeltasMovesNothing)
{
    // The fixture's compressed morph (records of vertices 1, 8 and 15).
    TVX_Morph* broken = morphs[3];
    broken->GetDelta(0)->delta[0] = std::nanf("");
    broken->GetDelta(1)->delta[1] = INFINITY;
    for (size_t m = 1; m < morphs.size(); ++m) morphs[m]->strength = 0.0f;
    mesh.SetCurrentMorph(nullptr);
    mesh.SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    mesh.ResolveMorphs(false);
    const float current = morphs[0]->strength;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(v * 3 + k);
            // Only the default morph moves (strength 1, 0.5 in z).
            const float expected = mesh.baseVertices.Element(v)[k] + current * morphs[0]->GetVertex(v)[k];
            ASSERT_EQ(mesh.resolvedVertices.Element(v)[k], expected);
        }
}

TEST_F(MorphMesh, ResolutionFormulaAndHiddenVertices)
{
    TVX_Morph* current = mesh.GetCurrentMorph();
    mesh.ResolveMorphs(false);
    // Vertex 7: cache entry (1, 1, 1), current delta (2, 0, 0) at strength 0.5.
    current->strength = 0.5f;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) current->GetVertex(v)[k] = 0.0f;
    current->GetVertex(7)[0] = 2.0f;
    for (int k = 0; k < 3; ++k) mesh.allDeformationsMinusCurrent.Element(7)[k] = 1.0f;
    // Hide every polygon of the corner vertex 24, which then keeps its base position.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < mesh.GetPolygon(p).count; ++c)
            if (mesh.GetPolygon(p).points[c].v == 24) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
    mesh.InvalidateVisibleLookups();
    mesh.ResolveMorphs(false);
    const float* base7 = mesh.baseVertices.Element(7);
    EXPECT_EQ(mesh.resolvedVertices.Element(7)[0], base7[0] + 2.0f);
    EXPECT_EQ(mesh.resolvedVertices.Element(7)[1], base7[1] + 1.0f);
    EXPECT_EQ(mesh.resolvedVertices.Element(7)[2], base7[2] + 1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.resolvedVertices.Element(24)[k], mesh.baseVertices.Element(24)[k]);
}

// A figure's visible vertices are resolved in slices on the pool: on any pool
// size each is (base + cache) + strength x delta, float for float, and the
// resolved box grows from the base box over the visible vertices in list
// order (a side moves only strictly beyond it: of -0 and +0 the earlier
// stays). The cache and the current morph of a new figure start as zeros.
TEST_F(MeshMorphs, AFiguresVerticesResolveTheSameOnAnyPool)
{
    TVX_Mesh figure(nullptr);
    BuildMesh(figure, GridSpec(300, 300));  // 90601 vertices
    const int n = figure.GetVertexCount();
    for (int v = 0; v < n; ++v) figure.baseVertices.Element(v)[2] = v % 2 ? 0.0f : -0.0f;
    figure.ResolveMorphs(false);
    for (int v = 0; v < n; ++v) {
        ASSERT_EQ(figure.GetCurrentMorph()->GetVertex(v)[0], 0.0f);
        ASSERT_EQ(figure.allDeformationsMinusCurrent.Element(v)[1], 0.0f);
    }
    TVX_Morph* current = figure.GetCurrentMorph();
    current->strength = 0.75f;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> delta(-0.5f, 0.5f);
    for (int v = 0; v < n; v += 7) current->GetVertex(v)[v % 3] = delta(random);
    for (int v = 0; v < n; v += 5) figure.allDeformationsMinusCurrent.Element(v)[(v + 1) % 3] = delta(random);
    std::vector<float> expected(static_cast<size_t>(n) * 3);
    for (int v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k)
            expected[static_cast<size_t>(v) * 3 + k] =
                (figure.baseVertices.Element(v)[k] + figure.allDeformationsMinusCurrent.Element(v)[k]) +
                current->strength * current->GetVertex(v)[k];
    float low[3], high[3];
    std::copy(figure.boundsMin, figure.boundsMin + 3, low);
    std::copy(figure.boundsMax, figure.boundsMax + 3, high);
    const int32_t* visible = figure.GetVisibleVerticesArray();
    for (int i = 0; i < figure.GetVisibleVertexCount(); ++i)
        for (int k = 0; k < 3; ++k) {
            const float x = expected[static_cast<size_t>(visible[i]) * 3 + k];
            if (x < low[k]) low[k] = x;
            if (x > high[k]) high[k] = x;
        }
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        figure.ResolveMorphs(false);
        EXPECT_EQ(std::memcmp(figure.resolvedVertices.data, expected.data(), expected.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(figure.boundsMinCopy, low, sizeof low), 0);
        EXPECT_EQ(std::memcmp(figure.boundsMaxCopy, high, sizeof high), 0);
    }
}

// A cache made again with nothing in it still adds its +0 to every visible
// vertex: (base + 0) + strength x delta, float for float, so a -0 position
// with a -0 move resolves to +0 (never read from the cache's pages), with
// and without a current morph, on 1 and 8 slots; a morph that moves
// something fills the cache, which is then read.
TEST_F(MeshMorphs, AFreshCacheAddsItsZerosToTheBit)
{
    for (int slots : {1, 8})
        for (const char* variant : {"current morph", "no current morph", "another morph"}) {
            SCOPED_TRACE(testing::Message() << slots << " slots, " << variant);
            ScopedPool pool(slots);
            TVX_Mesh figure(nullptr);
            BuildMesh(figure, GridSpec(300, 300));  // 90601 vertices
            const int n = figure.GetVertexCount();
            for (int v = 0; v < n; ++v) figure.baseVertices.Element(v)[2] = v % 3 ? 0.0f : -0.0f;
            TVX_Morph* current = figure.GetCurrentMorph();
            ASSERT_NE(current, nullptr);
            current->strength = 0.5f;
            for (int v = 0; v < n; ++v) current->GetVertex(v)[2] = v % 2 ? -0.0f : 0.25f * static_cast<float>(v % 5);
            std::vector<float> cache(static_cast<size_t>(n) * 3, 0.0f);
            if (std::string(variant) == "another morph") {
                TVX_Morph* other = figure.CreateMorph(figure.GetMorphTree());
                other->strength = 1.0f;
                other->SetVCount(n);
                for (int v = 0; v < n; v += 4) other->GetVertex(v)[2] = 0.125f;
                for (int v = 0; v < n; v += 4) cache[static_cast<size_t>(v) * 3 + 2] = 0.125f;
            }
            const bool withCurrent = std::string(variant) != "no current morph";
            if (!withCurrent) {
                current->strength = 0.0f;  // as a plain morph it adds nothing
                figure.SetCurrentMorph(nullptr);
            }
            ASSERT_EQ(figure.GetCurrentMorph() != nullptr, withCurrent);
            std::vector<float> expected(static_cast<size_t>(n) * 3);
            for (int v = 0; v < n; ++v)
                for (int k = 0; k < 3; ++k) {
                    const float sum = figure.baseVertices.Element(v)[k] + cache[static_cast<size_t>(v) * 3 + k];
                    expected[static_cast<size_t>(v) * 3 + k] =
                        withCurrent ? sum + current->strength * current->GetVertex(v)[k] : sum;
                }
            figure.SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
            figure.ResolveMorphs(false);
            ASSERT_EQ(std::memcmp(figure.resolvedVertices.data, expected.data(), expected.size() * sizeof(float)), 0);
            EXPECT_FALSE(std::signbit(figure.resolvedVertices.Element(3)[2])) << "-0 and -0 resolve to +0";
        }
}

TEST_F(MorphMesh, StaleCurrentIdIsResetAndUpdatesOfTheCurrentMorphChangeNothing)
{
    mesh.ResolveMorphs(false);
    TVX_Morph* current = mesh.GetCurrentMorph();
    std::vector<float> before(mesh.allDeformationsMinusCurrent.data,
                              mesh.allDeformationsMinusCurrent.data + mesh.GetVertexCount() * 3);
    mesh.UpdateMorph_AllDeformationsMinusCurrent(current, 1.0f, 3.0f);
    EXPECT_EQ(std::vector<float>(mesh.allDeformationsMinusCurrent.data,
                                 mesh.allDeformationsMinusCurrent.data + mesh.GetVertexCount() * 3),
              before);
    mesh.GetMorphTree()->Items().Remove(current);
    delete current;
    EXPECT_EQ(mesh.GetCurrentMorph(), nullptr);
    EXPECT_EQ(mesh.GetCurrentMorphID(), 0u);
}

TEST_F(MorphMesh, MorphListGivesTreeOrderAndGroupPaths)
{
    TVX_TreeGroup* face = mesh.CreateNewMorphGroup(-1);
    EXPECT_STREQ(face->GetName(), "New Folder");
    face->SetName("Face");
    TVX_Morph* inFace = mesh.CreateMorph(face);
    KZMList<TVX_Morph*>* list = mesh.GetMorphList();
    ASSERT_EQ(list->Count(), 6);
    EXPECT_EQ((*list)[0], morphs[0]);
    EXPECT_EQ((*list)[5], inFace);
    EXPECT_STREQ(morphs[0]->GetGroupPath(), "Morph Targets:");
    EXPECT_STREQ(inFace->GetGroupPath(), "Morph Targets:Face:");
    delete list;
    EXPECT_EQ(mesh.GetMorphQueue().Count(), 6);
}

TEST_F(MeshMorphs, CreateMakesTreesAndACurrentDefaultMorph)
{
    TVX_Mesh mesh(nullptr);
    EXPECT_EQ(mesh.GetMorphTree(), nullptr);
    EXPECT_EQ(mesh.GetSelectionTree(), nullptr);
    mesh.Create(5, 0, 5, 2);
    ASSERT_NE(mesh.GetMorphTree(), nullptr);
    EXPECT_STREQ(mesh.GetMorphTree()->GetName(), "Morph Targets");
    EXPECT_STREQ(mesh.GetSelectionTree()->GetName(), "Selections");
    TVX_Morph* morph = mesh.GetCurrentMorph();
    ASSERT_NE(morph, nullptr);
    EXPECT_STREQ(morph->GetName(), "Default Morph");
    EXPECT_EQ(morph->GetVCount(), 5);
    EXPECT_TRUE(morph->IsCurrent());
    EXPECT_NE(mesh.vertexCullingValues, nullptr);
    // Counts given twice replace the trees rather than leaking the first.
    mesh.Create(7, 0, 7, 2);
    EXPECT_EQ(mesh.GetMorphQueue().Count(), 1);
    EXPECT_EQ(mesh.GetCurrentMorph()->GetVCount(), 7);
}

// Welded copies of a morph's deltas follow their weld target.
TEST_F(MeshMorphs, WeldedMorphCopiesTargetDeltasAndWeights)
{
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};  // vertex 3 duplicates vertex 1
    spec.polygons = {{0, 1, 2}, {3, 2, 0}};
    BuildMesh(mesh, spec);
    EXPECT_EQ(mesh.WeldCoincidentVertices(1e-6f), 1);
    TVX_Morph* morph = mesh.GetCurrentMorph();
    morph->GetVertex(1)[0] = 5.0f;
    mesh.resolvedVertexSelection.data[1] = 0.75f;
    mesh.UpdateWeldedMorph(morph);
    EXPECT_EQ(morph->GetVertex(3)[0], 5.0f);
    EXPECT_EQ(mesh.resolvedVertexSelection.data[3], 0.75f);
    EXPECT_TRUE(morph->UpdateWeldingRequired());
}

// A compressed morph (a character's channel) stays compressed through the
// welded update, its records giving what the expanded form would.
TEST_F(MeshMorphs, WeldedUpdateKeepsACompressedMorphCompressed)
{
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    // Vertex 3 duplicates vertex 1, vertex 4 vertex 0.
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    spec.polygons = {{0, 1, 2}, {3, 2, 4}};
    BuildMesh(mesh, spec);
    EXPECT_EQ(mesh.WeldCoincidentVertices(1e-6f), 2);
    TVX_Morph* morph = mesh.GetCurrentMorph();
    morph->InitializeCompressed(4);
    // The later record of vertex 1 wins; vertex 4's target has no record;
    // a record naming no vertex is dropped.
    const TVX_MorphDelta records[] = {{1, {5, 0, 0}}, {4, {7, 0, 0}}, {1, {6, 1, 0}}, {9, {1, 1, 1}}};
    std::copy(std::begin(records), std::end(records), morph->BeginDeltas());
    mesh.UpdateWeldedMorph(morph);
    ASSERT_TRUE(morph->IsCompressed());
    std::vector<std::pair<int, std::vector<float>>> kept;
    for (const TVX_MorphDelta* r = morph->BeginDeltas(); r != morph->EndDeltas(); ++r)
        kept.push_back({r->vertex, {r->delta[0], r->delta[1], r->delta[2]}});
    const std::vector<std::pair<int, std::vector<float>>> expected = {
        {1, {6, 1, 0}}, {4, {0, 0, 0}}, {3, {6, 1, 0}}};
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(morph->GetApproximateSize(), 3u * 16u);
    const float shape[5][3] = {{0, 0, 0}, {6, 1, 0}, {0, 0, 0}, {6, 1, 0}, {0, 0, 0}};
    for (int v = 0; v < 5; ++v)
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(morph->GetVertex(v)[axis], shape[v][axis]) << v << " " << axis;
}

}  // namespace

namespace {

// After a geometry edit the mesh drops unused texture vertices, stops the
// workers, restarts the symmetry calculation and has its object resolve.
TEST_F(MeshMorphs, EditsAndLoadsRestartWorkersAndSymmetry)
{
    std::vector<std::string> calls;
    TVX_AssignCancelAllWorkers([&] { calls.push_back("cancel"); });
    TVX_AssignSymmetryRestart([&](TVX_MeshRoot*, int axis) { calls.push_back("symmetry " + std::to_string(axis)); });
    TVX_AssignValidateVertexWeights([&](TVX_MeshRoot*) { calls.push_back("weights"); });
    TVX_Mesh mesh(nullptr);
    MeshSpec spec = GridSpec(1, 1, true);
    spec.textureVertices.insert(spec.textureVertices.end(), {0.5f, 0.5f});  // used by nothing
    BuildMesh(mesh, spec);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "weights"}));
    calls.clear();
    mesh.SymmetryAxis = 1;
    mesh.BeginEditGeometry();
    mesh.EndEditGeometry();
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "symmetry 1"}));
    EXPECT_EQ(mesh.GetTVertexCount(), 4);
    calls.clear();
    mesh.SetupAfterLoad();
    EXPECT_EQ(calls, (std::vector<std::string>{"symmetry 1"}));
    EXPECT_FALSE(mesh.AreVisibleLookupsValid());
}

// A deformation step refreshes the normals around the selected vertices and
// the welded copies of the working displacements, and marks the morph changed.
TEST_F(MeshMorphs, DeformStepRecomputesSelectedNormalsAndWeldedDisplacements)
{
    TVX_AssignSelectionTypeSource([] { return 0; });
    TVX_Mesh mesh(nullptr);
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    spec.polygons = {{0, 1, 2}, {3, 2, 0}};
    BuildMesh(mesh, spec);
    mesh.WeldCoincidentVertices(1e-6f);
    mesh.ResolveMorphs(false);
    mesh.resolvedVertexSelection.data[0] = 1.0f;
    mesh.OnSelectionChanged();
    // Lift vertex 2: the triangle's normal tilts; the stored one is stale.
    mesh.resolvedVertices.Element(2)[2] = 1.0f;
    mesh.workingDisplacements.Element(1)[0] = 0.5f;
    TVX_Morph* morph = mesh.GetCurrentMorph();
    morph->OnUpdateWelded();
    mesh.AfterDeformStep();
    EXPECT_EQ(mesh.workingDisplacements.Element(3)[0], 0.5f);
    EXPECT_TRUE(morph->UpdateWeldingRequired());
    // Triangle 0, 1, 2 with (0, 1, 1) at corner 2: normal (0, -1, 1) / sqrt 2.
    EXPECT_NEAR(mesh.polygonNormals.Element(0)[1], -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(mesh.polygonNormals.Element(0)[2], std::sqrt(0.5f), 1e-6);
    const float* n = mesh.vertexNormals.Element(0);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
}

}  // namespace
