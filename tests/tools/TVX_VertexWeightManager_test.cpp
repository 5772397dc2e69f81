/*
 * Checks the per-vertex weights that brushes read, which combine a vertex's culling value, its
 * selection value when that multiplier is switched on, and its symmetry master. The fixture
 * supplies a small grid mesh and the weight and culling managers. A test first writes raw values
 * into the mesh, then calls SetCurrentMesh or PrepareWeights, and only then reads VertexWeight.
 * That order matters because weights are cached: a later change to the raw values stays unseen
 * until the mesh is invalidated and validated again.
 */
#include "tools/brushstate/TVX_VertexWeightManager.h"

#include <thread>

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/KZMErrors.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "support/ScopedPool.h"

namespace {

struct VertexWeights : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        weights = TVX_GetVertexWeightManager();
        culling = TVX_GetCullingManager();
        ASSERT_NE(weights, nullptr);
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        BuildGridMesh(*mesh, 4, 2);
        // Shifts x from 0..1 to -0.5..0.5, so the five columns lie at -0.5, -0.25, 0, 0.25 and
        // 0.5. The symmetry test needs this, because a vertex has a mirror twin only when the grid
        // straddles x = 0.
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->baseVertices.data[v * 3] -= 0.5f;
        mesh->RecalculateNormals(false);
        mesh->EnsureVertexPolygons();
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    // Backface culling in force, with vertex v's stored value `value`.
    void BackFaces()
    {
        struct Backfacing : TVX_Tool {
            TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_BackFaces; }
        };
        // Static because the tool stays current after this function returns; TearDown puts Picker
        // in its place.
        static Backfacing tool;
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        // Every vertex starts out visible with the value 1. A test then writes 0 for those it
        // wants hidden, before it validates the mesh.
        std::fill_n(mesh->vertexCullingValues.get(), mesh->GetVertexCount(), 1.0f);
    }
    TVX_VertexWeightManager* weights = nullptr;
    TVX_CullingManager* culling = nullptr;
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

// The selection multiplier is left off here, so each weight comes from the culling value alone: 0
// for vertex 3 and 1 for the others.
TEST_F(VertexWeights, HiddenVerticesWeighNothing)
{
    BackFaces();
    mesh->vertexCullingValues[3] = 0.0f;
    weights->SetCurrentMesh(mesh);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) EXPECT_EQ(weights->VertexWeight(mesh, v), v == 3 ? 0.0f : 1.0f) << v;
}

TEST_F(VertexWeights, SelectionValueIsCachedUntilInvalidated)
{
    weights->SetMultBySelectionValue(true);
    mesh->resolvedVertexSelection.SetSize(mesh->GetVertexCount(), false, true);
    mesh->resolvedVertexSelection.data[2] = 0.5f;
    weights->SetCurrentMesh(mesh);
    EXPECT_EQ(weights->VertexWeight(mesh, 2), 0.5f);
    // Changes the source without telling the manager. The next read must still give 0.5, which
    // shows that it comes from the cache and not from the selection array.
    mesh->resolvedVertexSelection.data[2] = 0.25f;
    EXPECT_EQ(weights->VertexWeight(mesh, 2), 0.5f);
    weights->InvalidateAll();
    EXPECT_FALSE(weights->IsValid(mesh));
    weights->SetCurrentMesh(mesh);
    EXPECT_EQ(weights->VertexWeight(mesh, 2), 0.25f);
    // A change of the culling method invalidates as well.
    culling->SetCullingMethod(TCullingMethod_None);
    EXPECT_FALSE(weights->IsValid(mesh));
}

TEST_F(VertexWeights, OnlyEditableMeshesAreSupported)
{
    TVX_MeshRoot root;
    try {
        weights->Validate(&root);
        // FAIL records the failure and returns instead of throwing, so the catch below cannot hide
        // a missing exception.
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "  MeshRoot is not supported for TVX_VertexWeightManager::Validate(). Update asap.");
    }
}

// Each mesh reads its own map whichever mesh was made current last, and a
// mesh never validated weighs nothing.
TEST_F(VertexWeights, EachMeshReadsItsOwnMap)
{
    weights->SetMultBySelectionValue(true);
    TVX_Object* second = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
    second->SetMesh(TVX_CreateNewMesh(second));
    TVX_Mesh* other = second->GetMesh();
    BuildGridMesh(*other, 4, 2);
    TVX_Object* third = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
    third->SetMesh(TVX_CreateNewMesh(third));
    BuildGridMesh(*third->GetMesh(), 4, 2);
    for (TVX_Mesh* m : {mesh, other, third->GetMesh()}) m->resolvedVertexSelection.SetSize(m->GetVertexCount(), false, true);
    mesh->resolvedVertexSelection.data[2] = 0.5f;
    other->resolvedVertexSelection.data[2] = 0.75f;
    // A value other than zero, so that the 0 read further down can only mean that this mesh was
    // never validated.
    third->GetMesh()->resolvedVertexSelection.data[2] = 0.25f;
    weights->SetCurrentMesh(other);
    weights->SetCurrentMesh(mesh);
    EXPECT_EQ(weights->VertexWeight(other, 2), 0.75f);
    EXPECT_EQ(weights->VertexWeight(mesh, 2), 0.5f);
    EXPECT_EQ(weights->VertexWeight(third->GetMesh(), 2), 0.0f);
    // Switching back must not disturb the map of the mesh that was current until now, so both are
    // read once more.
    weights->SetCurrentMesh(other);
    EXPECT_EQ(weights->VertexWeight(mesh, 2), 0.5f);
    EXPECT_EQ(weights->VertexWeight(other, 2), 0.75f);
}

// Under an active symmetry map a mirrored vertex reads its master's weight.
TEST_F(VertexWeights, MirroredVerticesReadTheirMastersWeight)
{
    struct SymmetricBackfacing : TVX_Tool {
        SymmetricBackfacing() { flags |= ToolFlag_Symmetry; }
        TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_BackFaces; }
    };
    SymmetricBackfacing tool;
    // Symmetry is switched on before the tool change, since the active vertex map is expected to
    // exist right after it.
    TVX_GetSymmetryManager()->UseSymmetry = true;
    Tools()->ChangeTool(nullptr, nullptr, &tool);
    ASSERT_NE(mesh->activeVertexMap, nullptr);
    std::fill_n(mesh->vertexCullingValues.get(), mesh->GetVertexCount(), 1.0f);
    // Hide every master-side vertex that has a twin: the twins must follow.
    int mirrored = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        if (mesh->activeVertexMap[v] != v) {
            // Only the master's value is cleared and the twin keeps its own 1. A twin's weight of
            // 0 can therefore only have come through the map.
            mesh->vertexCullingValues[mesh->activeVertexMap[v]] = 0.0f;
            ++mirrored;
        }
    // Without a single mirrored vertex the checks below would pass while proving nothing.
    ASSERT_GT(mirrored, 0);
    weights->SetCurrentMesh(mesh);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        SCOPED_TRACE(v);
        int master = mesh->activeVertexMap[v];
        EXPECT_EQ(weights->VertexWeight(mesh, v), weights->VertexWeight(mesh, master));
        if (master != v) {
            EXPECT_EQ(weights->VertexWeight(mesh, v), 0.0f);
        }
    }
    // The tool is a local variable, so another one must become current before it goes out of
    // scope.
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

// The weights read from several threads at once equal the ones computed
// ahead on the pool, for any order.
TEST_F(VertexWeights, ConcurrentFirstRequestsAgree)
{
    BackFaces();
    for (int v = 0; v < mesh->GetVertexCount(); v += 3) mesh->vertexCullingValues[v] = 0.0f;
    weights->SetMultBySelectionValue(true);
    mesh->resolvedVertexSelection.SetSize(mesh->GetVertexCount(), false, true);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->resolvedVertexSelection.data[v] = 0.05f * v;
    weights->SetCurrentMesh(mesh);
    // One row per thread, so the threads share no result memory and meet only inside the manager.
    std::vector<std::vector<float>> seen(8, std::vector<float>(mesh->GetVertexCount()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < mesh->GetVertexCount(); ++i) {
                // The grid has 15 vertices, and 7 shares no factor with 15, so each thread visits
                // every vertex exactly once from its own start: thread 0 asks for 0, 7, 14, 6 and
                // so on, thread 1 for 1, 8, 0, 7.
                int v = (i * 7 + t) % mesh->GetVertexCount();
                seen[t][v] = weights->VertexWeight(mesh, v);
            }
        });
    for (auto& thread : threads) thread.join();
    // Drops the weights the threads caused to be cached; otherwise the prepared ones would not be
    // computed afresh.
    weights->Invalidate(mesh);
    weights->PrepareWeights(mesh);
    std::vector<float> expected(mesh->GetVertexCount());
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        // Culling times selection: vertex 3 gives 0 * 0.15 = 0, vertex 4 gives 1 * 0.2. The
        // product is formed just as it was when stored, so exact comparison holds.
        expected[v] = v % 3 == 0 ? 0.0f : 0.05f * v;
        EXPECT_EQ(weights->VertexWeight(mesh, v), expected[v]) << v;
    }
    for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[t], expected) << t;
}

// A mesh validated again at the same size (every selection tool's use does
// it) forgets every weight it cached, also when the flags are cleared on
// the pool: a figure-sized grid on 1 and 8 slots reads each vertex's new
// selection value.
TEST_F(VertexWeights, ValidatingAgainForgetsEveryCachedWeightOnOneAndEightSlots)
{
    BuildGridMesh(*mesh, 800, 700);
    const int n = mesh->GetVertexCount();
    weights->SetMultBySelectionValue(true);
    mesh->resolvedVertexSelection.SetSize(n, false, true);
    for (const int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        for (int v = 0; v < n; ++v) mesh->resolvedVertexSelection.data[v] = 0.25f;
        weights->InvalidateAll();
        // Fills the cache with 0.25 for the whole mesh, so there are old weights to forget.
        weights->PrepareWeights(mesh);
        // Sixteenths are exact in a float, so the values can be compared with !=. One slot gives
        // 1/16 to 7/16, eight slots give 8/16 to 14/16.
        const auto now = [slots](int v) { return static_cast<float>(v % 7 + slots) / 16.0f; };
        for (int v = 0; v < n; ++v) mesh->resolvedVertexSelection.data[v] = now(v);
        weights->InvalidateAll();
        weights->SetCurrentMesh(mesh);
        int stale = 0;
        // Counts mismatches instead of asserting on each of the 801 * 701 = 561501 vertices.
        for (int v = 0; v < n; ++v) stale += weights->VertexWeight(mesh, v) != now(v);
        EXPECT_EQ(stale, 0);
    }
}

// A weight cached in one validation is never read in a later one, however
// many validations (each a tool's use) lie between: around the count where
// the cached flags start over too.
TEST_F(VertexWeights, AWeightCachedManyValidationsAgoIsComputedAgain)
{
    weights->SetMultBySelectionValue(true);
    const int n = mesh->GetVertexCount();
    mesh->resolvedVertexSelection.SetSize(n, false, true);
    int round = 0;
    // Each call is one validation with a new selection value shared by all vertices, so a weight
    // tells which round it was computed in: round 256 gives 0.256.
    const auto validate = [&] {
        ++round;
        for (int v = 0; v < n; ++v) mesh->resolvedVertexSelection.data[v] = static_cast<float>(round % 1000) / 1000.0f;
        weights->InvalidateAll();
        weights->SetCurrentMesh(mesh);
    };
    // The gaps cluster around 255 and 510. All are below 1000, so the value cannot have come round
    // to the old one when vertex 0 is read again. With a gap of 1, vertex 0 caches 0.001 in round
    // 1 and must read 0.002 in round 2.
    for (const int between : {1, 253, 254, 255, 256, 257, 509, 510, 511}) {
        SCOPED_TRACE(between);
        validate();
        ASSERT_EQ(weights->VertexWeight(mesh, 0), static_cast<float>(round % 1000) / 1000.0f);
        // Validations in which vertex 0 is not asked for.
        for (int k = 0; k < between; ++k) {
            validate();
            // Reading vertex 1 puts every validation to use while vertex 0 keeps its old cache
            // entry.
            ASSERT_EQ(weights->VertexWeight(mesh, 1), static_cast<float>(round % 1000) / 1000.0f);
        }
        EXPECT_EQ(weights->VertexWeight(mesh, 0), static_cast<float>(round % 1000) / 1000.0f);
    }
}

}  // namespace
