#include "sculpt/TVX_Chisel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SculptFixture.h"
#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_RavazIzize.h"
#include "support/ScopedPool.h"
#include "tools/TVX_ToolRegistry.h"

namespace {

// A 4 x 4 grid of unit quads around the origin in z = 0 whose inner vertices
// are raised into a dome, so that vertex normals differ; vertex (i, j) is
// 5 j + i.
MeshSpec DomeSpec()
{
    MeshSpec spec = GridSpec(4, 4);
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) {
            float* p = &spec.positions[3 * static_cast<size_t>(5 * j + i)];
            p[0] -= 2.0f;
            p[1] -= 2.0f;
            p[2] = 0.25f * (4.0f - p[0] * p[0] - p[1] * p[1]) * 0.5f;
        }
    return spec;
}

struct Chisels : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        object = AddObject(DomeSpec());
        mesh = object->GetMesh();
        morph = SculptMorph(mesh);
        ASSERT_NE(morph, nullptr);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    }
    void TearDown() override
    {
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    // Weighted mean position and normalised weighted mean normal of the list, in double.
    void Average(const std::vector<TVX_AffectedEntry>& listed, double c[3], double d[3]) const
    {
        double w = 0.0;
        for (int a = 0; a < 3; ++a) c[a] = d[a] = 0.0;
        for (const TVX_AffectedEntry& e : listed) {
            for (int a = 0; a < 3; ++a) {
                c[a] += e.weight * static_cast<double>(mesh->resolvedVertices.Element(e.index)[a]);
                d[a] += e.weight * static_cast<double>(mesh->vertexNormals.Element(e.index)[a]);
            }
            w += e.weight;
        }
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int a = 0; a < 3; ++a) c[a] /= w, d[a] /= length;
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Morph* morph = nullptr;
    const std::vector<TVX_AffectedEntry> listed = {{6, 1.0f}, {7, 0.5f}, {12, 1.0f}, {13, 0.25f}, {18, 0.75f}};
};

// The tool manager lists the real chisels under "Deformation Tools", made
// through the registry's sculpting maker.
TEST_F(Chisels, TheRegistryMakesTheChisels)
{
    TVX_ToolList* list = Tools()->deformationTools;
    ASSERT_NE(list, nullptr);
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    ASSERT_NE(bulge, nullptr);
    EXPECT_EQ(bulge->toolList, list);
    EXPECT_TRUE(bulge->flags & ToolFlag_AxisLocks);
    EXPECT_TRUE(bulge->flags & ToolFlag_Symmetry);
    EXPECT_TRUE(bulge->flags & ToolFlag_PresetHiddenSurface);
    // The shared values: one change shows in every chisel.
    bulge->SetStrength(0.25f);
    EXPECT_EQ(DeformerStrength, 0.25f);
    EXPECT_EQ(bulge->GetSizePtr(), &SelectionBrushSize);
}

// Every bulge type's delta per listed vertex against the rules written out
// here in double precision: T = 0.1 L strength (L the brush's world length),
// negated with Alt except in Round; B = strength h |h| in Spike.
TEST_F(Chisels, BulgeTypesMoveAsTheirRulesSay)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    ASSERT_NE(bulge, nullptr);
    DeformerStrength = 0.8f;
    bulge->sharpness = -0.5f;
    const float* im = viewport->InverseCombinedMatrix;
    const double L = SelectionBrushSize * std::sqrt(double(im[0]) * im[0] + double(im[1]) * im[1] + double(im[2]) * im[2]);
    ASSERT_GT(L, 0.0);
    struct Row {
        int type;
        bool alt;
    };
    for (const Row& row : {Row{0, false}, Row{0, true}, Row{1, false}, Row{1, true}, Row{2, false}, Row{2, true},
                           Row{3, false}, Row{3, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << (row.alt ? " with Alt" : ""));
        morph->Clear();
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        bulge->type = row.type;
        StartStroke(*bulge);
        bulge->altAtPress = row.alt;
        double c[3], d[3];
        Average(listed, c, d);
        const double T = 0.1 * L * 0.8 * (row.alt && row.type != 3 ? -1.0 : 1.0);
        const double B = row.type == 2 ? 0.8 * -0.5 * 0.5 : 0.8;
        if (row.type == 3)
            for (int a = 0; a < 3; ++a) c[a] += (row.alt ? L : -L) * d[a];
        std::map<int, std::array<double, 3>> expected;
        for (const TVX_AffectedEntry& e : listed) {
            const float* p = mesh->resolvedVertices.Element(e.index);
            const float* n = mesh->vertexNormals.Element(e.index);
            const double s = T * e.weight;
            std::array<double, 3> out{};
            double u[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            for (int a = 0; a < 3; ++a) {
                if (row.type == 0) out[a] = s * d[a];
                if (row.type == 1) out[a] = s * n[a];
                if (row.type == 2) out[a] = s * d[a] + e.weight * B * (c[a] - p[a]);
                if (row.type == 3) out[a] = s * u[a] / length;
            }
            expected[e.index] = out;
        }
        Dab(*bulge, mesh, listed);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const float* delta = morph->GetVertex(v);
            const auto found = expected.find(v);
            for (int a = 0; a < 3; ++a) {
                const double want = found == expected.end() ? 0.0 : found->second[a];
                EXPECT_NEAR(delta[a], want, 1e-6) << "vertex " << v << " axis " << a;
            }
        }
    }
}

// The write rule: the delta grows by d and the shown vertex by S x d; a
// morph weaker than 0.1 takes nothing and warns once. Axis locks zero their
// component of every displacement.
TEST_F(Chisels, TheMorphStrengthAndTheLocksRuleTheWrite)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    struct Row {
        float strength;
        bool lockX, lockZ;
        bool deforms;
    };
    for (const Row& row : {Row{1.0f, false, false, true}, Row{0.5f, false, false, true}, Row{-1.0f, false, false, true},
                           Row{0.05f, false, false, false}, Row{1.0f, true, false, true}, Row{1.0f, false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "strength " << row.strength << " locks " << row.lockX << row.lockZ);
        morph->Clear();
        SetMorphStrength(row.strength);
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        Tools()->DeformerLockX = row.lockX;
        Tools()->DeformerLockZ = row.lockZ;
        messages.clear();
        std::vector<float> before(mesh->resolvedVertices.data, mesh->resolvedVertices.data + 3 * 25);
        bulge->type = TVX_BulgeChisel::Mushroom;
        StartStroke(*bulge);
        Dab(*bulge, mesh, listed);
        EXPECT_EQ(Warned(Lang.GetText(1080)), row.deforms ? 0 : 1);
        bool moved = false;
        for (int v = 0; v < 25; ++v)
            for (int a = 0; a < 3; ++a) {
                const float delta = morph->GetVertex(v)[a];
                // The shown position's own rounding (its magnitude is about 1).
                EXPECT_NEAR(mesh->resolvedVertices.Element(v)[a] - before[3 * v + a], row.strength * delta, 2e-7);
                if ((a == 0 && row.lockX) || (a == 2 && row.lockZ)) {
                    EXPECT_EQ(delta, 0.0f);
                }
                moved |= delta != 0.0f;
            }
        EXPECT_EQ(moved, row.deforms);
    }
}

// Post-smoothing keeps what is shown at base + S x delta for a morph at half
// strength: the smoothing's move d of a shown vertex is d / S in the delta.
TEST_F(Chisels, PostSmoothingHonoursTheMorphStrength)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    PostSmoothStrength = 1.0f;
    SetMorphStrength(0.5f);
    mesh->ResolveMorphs(false);
    StartStroke(*bulge);
    Dab(*bulge, mesh, listed);
    for (int v = 0; v < 25; ++v)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh->resolvedVertices.Element(v)[a],
                        mesh->baseVertices.Element(v)[a] + 0.5f * morph->GetVertex(v)[a], 1e-6)
                << "vertex " << v << " axis " << a;
}

// Every polygon around a listed vertex gets its normal recomputed even when
// an earlier pass left its marks in the general flag channel.
TEST_F(Chisels, EveryTouchedPolygonGetsItsNormalAgain)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    DeformerStrength = 1.0f;
    SelectionBrushSize = 1.0f;
    mesh->StartUsingCFlags(eCFlag_Channel_General);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->CFlag_FlagPolygon(eCFlag_Channel_General, p);
    StartStroke(*bulge);
    Dab(*bulge, mesh, listed);
    TVX_Mesh fresh(nullptr);
    BuildMesh(fresh, DomeSpec());
    fresh.SetResolvedVertexArray(mesh->resolvedVertices.data, 25);
    fresh.RecalculateNormals(false);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(mesh->polygonNormals.Element(p)[a], fresh.polygonNormals.Element(p)[a]) << "polygon " << p;
    for (const TVX_AffectedEntry& e : listed)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(mesh->vertexNormals.Element(e.index)[a], fresh.vertexNormals.Element(e.index)[a]);
}

// After a dab the octree's boxes hold every moved vertex: each box contains
// the box a full recomputation gives, so picking and culling see the moved
// surface.
TEST_F(Chisels, OctreeBoxesHoldTheMovedSurface)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    mesh->SetMaxOctreeDepth(2);
    mesh->BuildOctree();
    mesh->RecalculateOctreePolyBounds();
    SelectionBrushSize = 1.0f;
    DeformerStrength = 1.0f;
    bulge->type = TVX_BulgeChisel::Mushroom;
    StartStroke(*bulge);
    for (int dab = 0; dab < 4; ++dab) Dab(*bulge, mesh, listed);
    struct Box {
        float lo[3], hi[3];
    };
    std::vector<Box> grown;
    for (const auto* leaf : mesh->leafNodes) {
        Box b;
        std::copy(leaf->vertexBoundsMin, leaf->vertexBoundsMin + 3, b.lo);
        std::copy(leaf->vertexBoundsMax, leaf->vertexBoundsMax + 3, b.hi);
        grown.push_back(b);
    }
    const std::vector<float> root(mesh->GetOctree()->vertexBoundsMax, mesh->GetOctree()->vertexBoundsMax + 3);
    mesh->RecalculateOctreePolyBounds();
    int holding = 0;
    for (size_t l = 0; l < grown.size(); ++l) {
        const auto* leaf = mesh->leafNodes[l];
        if (leaf->VertexRangeCount() == 0) continue;
        ++holding;
        // A full recomputation pads each box by a ten-thousandth of the
        // diagonal per level; the grown box needs only the corners.
        const float margin = 0.0001f * mesh->boundsDiagonal / std::ldexp(1.0f, leaf->depth);
        for (int a = 0; a < 3; ++a) {
            EXPECT_LE(grown[l].lo[a], leaf->vertexBoundsMin[a] + margin) << "leaf " << l;
            EXPECT_GE(grown[l].hi[a], leaf->vertexBoundsMax[a] - margin) << "leaf " << l;
        }
    }
    EXPECT_GT(holding, 1);
    // The root holds every grown leaf.
    for (const Box& b : grown)
        for (int a = 0; a < 3; ++a) EXPECT_GE(root[a], b.hi[a]);
}

// A dab grows each leaf's boxes by exactly the visible polygons around the
// moved vertices that have a corner in the leaf: the box of their corners
// and their normals, as moved; a hidden polygon grows nothing. Against the
// rule walked here polygon by polygon, with two hidden polygons among the
// touched ones.
TEST_F(Chisels, LeavesGrowByTheVisiblePolygonsAroundTheMovedVertices)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    bulge->type = TVX_BulgeChisel::Mushroom;
    mesh->SetMaxOctreeDepth(2);
    mesh->BuildOctree();
    mesh->RecalculateOctreePolyBounds();
    for (int p : {5, 10}) mesh->polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
    struct Box {
        float lo[3], hi[3], normalLo[3], normalHi[3];
    };
    const auto boxes = [&] {
        std::vector<Box> out;
        for (const auto* leaf : mesh->leafNodes) {
            Box b;
            for (int a = 0; a < 3; ++a) {
                b.lo[a] = leaf->vertexBoundsMin[a], b.hi[a] = leaf->vertexBoundsMax[a];
                b.normalLo[a] = leaf->normalBoundsMin[a], b.normalHi[a] = leaf->normalBoundsMax[a];
            }
            out.push_back(b);
        }
        return out;
    };
    std::vector<Box> expected = boxes();
    ASSERT_GT(expected.size(), 2u);
    std::vector<int> leafOf(static_cast<size_t>(mesh->GetVertexCount()), -1);
    for (size_t l = 0; l < mesh->leafNodes.size(); ++l)
        for (int i = mesh->leafNodes[l]->firstVertex; i >= 0 && i < mesh->leafNodes[l]->endVertex; ++i)
            leafOf[static_cast<size_t>(mesh->visibleVertices[static_cast<size_t>(i)])] = static_cast<int>(l);
    StartStroke(*bulge);
    Dab(*bulge, mesh, listed);
    std::vector<int> touched;
    for (const TVX_AffectedEntry& e : listed)
        for (int k = 0; k < mesh->GetVertexPolygonCount(e.index); ++k)
            if (std::find(touched.begin(), touched.end(), mesh->GetVertexPolygons(e.index)[k]) == touched.end())
                touched.push_back(mesh->GetVertexPolygons(e.index)[k]);
    int hiddenTouched = 0;
    for (int q : touched) {
        if (mesh->PolygonFlags(q) & TKZMPolygon_Hidden) {
            ++hiddenTouched;
            continue;
        }
        for (int c = 0; c < mesh->vGetPolyN(q); ++c) {
            Box& b = expected[static_cast<size_t>(leafOf[static_cast<size_t>(mesh->vGetPolyV(q, c))])];
            for (int corner = 0; corner < mesh->vGetPolyN(q); ++corner)
                for (int a = 0; a < 3; ++a) {
                    const float p = mesh->resolvedVertices.Element(mesh->vGetPolyV(q, corner))[a];
                    b.lo[a] = std::min(b.lo[a], p), b.hi[a] = std::max(b.hi[a], p);
                }
            for (int a = 0; a < 3; ++a) {
                const float n = mesh->polygonNormals.Element(q)[a];
                b.normalLo[a] = std::min(b.normalLo[a], n), b.normalHi[a] = std::max(b.normalHi[a], n);
            }
        }
    }
    ASSERT_EQ(hiddenTouched, 2);
    const std::vector<Box> grown = boxes();
    for (size_t l = 0; l < grown.size(); ++l)
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(testing::Message() << "leaf " << l << " axis " << a);
            EXPECT_EQ(grown[l].lo[a], expected[l].lo[a]);
            EXPECT_EQ(grown[l].hi[a], expected[l].hi[a]);
            EXPECT_EQ(grown[l].normalLo[a], expected[l].normalLo[a]);
            EXPECT_EQ(grown[l].normalHi[a], expected[l].normalHi[a]);
        }
}

// The vertices of a mesh that lie outside their leaf's box.
int VerticesOutsideTheirLeaves(TVX_Mesh* grid)
{
    int outside = 0;
    for (const auto* leaf : grid->leafNodes)
        for (int i = leaf->firstVertex; i >= 0 && i < leaf->endVertex; ++i) {
            const float* p = grid->resolvedVertices.Element(grid->visibleVertices[static_cast<size_t>(i)]);
            for (int a = 0; a < 3; ++a)
                if (p[a] < leaf->vertexBoundsMin[a] || p[a] > leaf->vertexBoundsMax[a]) {
                    ++outside;
                    break;
                }
        }
    return outside;
}

// The leaves a dab grows are found through a table made once per octree.
// Hiding polygons or a new depth rebuilds the octree (often at the old
// root's address): the next dabs grow the new tree's leaves, so every moved
// vertex stays inside its leaf's box, and no leaf of the old tree is read.
TEST_F(Chisels, DabsAfterTheOctreeIsRebuiltGrowTheNewLeaves)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    bulge->type = TVX_BulgeChisel::Normal;
    SelectionBrushSize = 1.0f;
    struct Row {
        const char* change;
        int depthBefore, depthAfter;
        bool hideThreeQuarters;
    };
    for (const Row& row : {Row{"depth 3 to 1", 3, 1, false}, Row{"depth 1 to 3", 1, 3, false},
                           Row{"three quarters hidden", 3, 3, true}}) {
        SCOPED_TRACE(row.change);
        TVX_Object* gridObject = AddObject(GridSpec(16, 16));
        TVX_Mesh* grid = gridObject->GetMesh();
        ASSERT_NE(SculptMorph(grid), nullptr);
        ASSERT_EQ(grid->GetVertexCount(), 289);
        grid->SetMaxOctreeDepth(row.depthBefore);
        grid->BuildOctree();
        std::vector<TVX_AffectedEntry> all;
        for (int v = 0; v < grid->GetVertexCount(); ++v) all.push_back({v, 0.5f + (v % 5) / 10.0f});
        StartStroke(*bulge);
        Dab(*bulge, grid, all);
        ASSERT_EQ(VerticesOutsideTheirLeaves(grid), 0);
        const uint64_t before = grid->OctreeBuildNumber();
        if (row.depthAfter != row.depthBefore) grid->SetMaxOctreeDepth(row.depthAfter);
        if (row.hideThreeQuarters) {
            for (int p = 0; p < grid->GetPolygonCount(); ++p)
                if (p % 4 != 0) grid->polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
            grid->InvalidateVisibleLookups();
        }
        ASSERT_FALSE(grid->IsOctreeValid());
        StartStroke(*bulge);
        const std::vector<float> start(grid->resolvedVertices.data, grid->resolvedVertices.data + 3 * 289);
        for (int dab = 0; dab < 3; ++dab) Dab(*bulge, grid, all);
        EXPECT_NE(grid->OctreeBuildNumber(), before);
        EXPECT_NE(std::memcmp(start.data(), grid->resolvedVertices.data, sizeof(float) * 3 * 289), 0);
        EXPECT_EQ(VerticesOutsideTheirLeaves(grid), 0);
    }
}

// A stroke's undo restores every byte of the morph, and redo every byte of
// the stroke's result, for every chisel; a stroke is one undo step even when
// its first dab reaches nothing and a later one reaches the mesh. The morph
// starts bumpy, so the unwarping chisels have offsets to relax.
TEST_F(Chisels, UndoAndRedoOfAStrokeRestoreEveryByte)
{
    // RavazIzize's reference: a tilted patch a little above the dome.
    MeshSpec patch = GridSpec(4, 4);
    for (size_t v = 0; v < patch.positions.size() / 3; ++v) {
        float* p = &patch.positions[3 * v];
        p[0] = p[0] * 0.5f - 1.0f, p[1] = p[1] * 0.5f - 1.0f, p[2] = 0.6f + 0.1f * p[0];
    }
    TVX_Mesh* reference = AddObject(patch)->GetMesh();
    for (int v = 0; v < reference->GetVertexCount(); ++v) reference->SetVSelect(v, 1.0f);
    reference->OnSelectionChanged();
    auto* ravaz = ToolNamed<TVX_Chisel_RavazIzize>("RavazIzize Chisel");
    ASSERT_NE(ravaz, nullptr);
    ravaz->SetupReference();
    ASSERT_TRUE(ravaz->referenceReady);
    reference->ClearSelection();
    reference->OnSelectionChanged();
    auto* contour = ToolNamed<TVX_ContourChisel>("Countour Chisel");
    ASSERT_NE(contour, nullptr);
    for (const char* name : {"Bulge Chisel", "Resurface Chisel", "Countour Chisel", "Touchup Chisel", "Unwarp Chisel",
                             "RavazIzize Chisel"}) {
        auto* chisel = ToolNamed<TVX_Chisel>(name);
        ASSERT_NE(chisel, nullptr) << name;
        for (const bool offFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (offFirst ? ", the first dab reaches nothing" : ", every dab reaches the mesh"));
            Undo()->EmptyUndoStack();
            for (int v = 0; v < 25; ++v) {
                morph->GetVertex(v)[0] = 0.01f * static_cast<float>(v % 3);
                morph->GetVertex(v)[2] = 0.05f * static_cast<float>((v * 7) % 5);
            }
            mesh->ResolveMorphs(false);
            mesh->RecalculateNormals(false);
            const std::vector<float> before = Deltas(morph);
            ++App->UndoActionGroup;
            StartStroke(*chisel);
            // The contour chisel moves only with the pointer.
            contour->previousX = 0.1f, contour->previousY = -0.05f;
            contour->currentX = 0.4f, contour->currentY = 0.2f;
            if (offFirst) {
                // A dab beside the figure: the stroke base hands no mesh to the chisel.
                TVX_GetCullingManager()->SmartCuller()->IncreaseIterationCount();
                ++App->UndoActionGroup;
            }
            Dab(*chisel, mesh, listed);
            TVX_GetCullingManager()->SmartCuller()->IncreaseIterationCount();
            ++App->UndoActionGroup;
            Dab(*chisel, mesh, listed);
            const std::vector<float> after = Deltas(mesh->GetCurrentMorph());
            ASSERT_NE(Bytes(after), Bytes(before));
            ASSERT_TRUE(Undo()->UndoAvailable());
            EXPECT_EQ(Undo()->GetUndoList()->GetLast()->kind, TVX_Undo_Morph);
            EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, name);
            Undo()->Undo();
            EXPECT_EQ(Bytes(Deltas(mesh->GetCurrentMorph())), Bytes(before));
            EXPECT_FALSE(Undo()->UndoAvailable());
            Undo()->Redo();
            EXPECT_EQ(Bytes(Deltas(mesh->GetCurrentMorph())), Bytes(after));
            morph = mesh->GetCurrentMorph();
        }
    }
}

// A welded mesh's copies take their targets' deltas when the welds are
// brought up to date after a stroke (an export does it, without an undo
// entry of its own): the stroke's undo still gives back every byte of the
// morph as the stroke found it, the copies' too (kept in blocks of their
// own, far from their targets), one that was out of step with its target
// before the stroke included.
TEST_F(Chisels, UndoGivesBackTheWeldedCopiesAsTheStrokeFoundThem)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    bulge->type = TVX_BulgeChisel::Mushroom;
    TVX_Mesh* grid = AddObject(GridSpec(10, 10))->GetMesh();
    TVX_Morph* gridMorph = SculptMorph(grid);
    ASSERT_NE(gridMorph, nullptr);
    const std::pair<int, int> welds[] = {{100, 12}, {110, 13}, {120, 14}};  // copy, target
    std::vector<int32_t> targets(121);
    for (int v = 0; v < 121; ++v) targets[static_cast<size_t>(v)] = v;
    for (const auto& [copy, target] : welds) targets[static_cast<size_t>(copy)] = target;
    grid->WeldToTargets(targets);
    for (int v = 0; v < 121; ++v) gridMorph->GetVertex(v)[1] = 0.01f * static_cast<float>(v);
    gridMorph->GetVertex(100)[1] = gridMorph->GetVertex(12)[1];
    gridMorph->GetVertex(110)[1] = gridMorph->GetVertex(13)[1];
    ASSERT_NE(gridMorph->GetVertex(120)[1], gridMorph->GetVertex(14)[1]) << "copy 120 out of step with its target";
    grid->ResolveMorphs(false);
    grid->RecalculateNormals(false);
    const std::vector<float> before = Deltas(gridMorph);
    Undo()->EmptyUndoStack();
    ++App->UndoActionGroup;
    StartStroke(*bulge);
    const std::vector<TVX_AffectedEntry> targetsOnly = {{12, 1.0f}, {13, 1.0f}, {24, 0.75f}};
    Dab(*bulge, grid, targetsOnly);
    Dab(*bulge, grid, targetsOnly);
    grid->UpdateWeldedVertices();
    const std::vector<float> after = Deltas(gridMorph);
    for (const auto& [copy, target] : welds)
        EXPECT_EQ(std::memcmp(&after[3 * static_cast<size_t>(copy)], &after[3 * static_cast<size_t>(target)], 3 * sizeof(float)), 0) << copy;
    ASSERT_NE(after[3 * 100 + 1], before[3 * 100 + 1]) << "the stroke moved copy 100 through its target";
    Undo()->Undo();
    EXPECT_EQ(Bytes(Deltas(gridMorph)), Bytes(before));
}

// A scratch table that cannot be had skips the dab's step with a warning:
// the displacement (nothing changes), the post-smoothing (the dab keeps its
// deform, unsmoothed) or the normals (left as they were).
TEST_F(Chisels, AFailedScratchAllocationSkipsWithAWarning)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    bulge->type = TVX_BulgeChisel::Mushroom;
    PostSmoothStrength = 1.0f;
    StartStroke(*bulge);
    // The reference: the dab without post-smoothing.
    PostSmoothStrength = 0.0f;
    Dab(*bulge, mesh, listed);
    const std::vector<float> unsmoothed = Deltas(morph);
    morph->Clear();
    mesh->ResolveMorphs(false);
    mesh->RecalculateNormals(false);
    const std::vector<float> normals(mesh->vertexNormals.data, mesh->vertexNormals.data + 75);
    PostSmoothStrength = 1.0f;
    int calls = 0;
    struct Row {
        int failingCall;  // which scratch allocation of the dab fails
        const char* warning;
    };
    for (const Row& row : {Row{1, "Not enough memory for the chisel's displacement: the dab was skipped."},
                           Row{2, "Not enough memory for the post-smoothing: the dab was skipped."},
                           Row{3, "Not enough memory for the normals: the dab was skipped."}}) {
        SCOPED_TRACE(row.failingCall);
        morph->Clear();
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        messages.clear();
        calls = 0;
        // Without post-smoothing in the first row: the dab then changes nothing at all.
        PostSmoothStrength = row.failingCall == 1 ? 0.0f : 1.0f;
        TVX_AssignSculptScratchFailure([&] { return ++calls == row.failingCall; });
        Dab(*bulge, mesh, listed);
        TVX_AssignSculptScratchFailure(nullptr);
        EXPECT_EQ(Warned(row.warning), 1);
        const std::vector<float> got = Deltas(morph);
        if (row.failingCall == 1) {
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float d) { return d == 0.0f; }));
        } else if (row.failingCall == 2) {
            EXPECT_EQ(Bytes(got), Bytes(unsmoothed));
        } else {
            EXPECT_EQ(std::memcmp(mesh->vertexNormals.data, normals.data(), sizeof(float) * 75), 0);
        }
    }
}

// The deform pass gives the same bytes on one worker slot and on eight. The
// dab lists some 20,000 vertices: a smaller one stays on the calling thread.
TEST_F(Chisels, OneAndEightThreadsGiveTheSameDeltas)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    TVX_Object* big = AddObject(GridSpec(200, 200));
    TVX_Mesh* grid = big->GetMesh();
    TVX_Morph* gridMorph = SculptMorph(grid);
    std::vector<TVX_AffectedEntry> many;
    for (int v = 0; v < grid->GetVertexCount(); v += 2) many.push_back({v, 0.25f + (v % 7) / 10.0f});
    std::vector<std::vector<float>> results;
    for (const int slots : {1, 8}) {
        ScopedPool pool(slots);
        gridMorph->Clear();
        grid->ResolveMorphs(false);
        grid->RecalculateNormals(false);
        PostSmoothStrength = 0.5f;
        bulge->type = TVX_BulgeChisel::Spike;
        StartStroke(*bulge);
        Dab(*bulge, grid, many);
        Dab(*bulge, grid, many);
        results.push_back(Deltas(gridMorph));
    }
    EXPECT_EQ(Bytes(results[0]), Bytes(results[1]));
}

}  // namespace
