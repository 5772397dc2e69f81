#include "sculpt/TVX_Unwarp.h"

#include <cmath>

#include "sculpt/SculptFixture.h"
#include "sculpt/TVX_RavazIzize.h"

namespace {

using Vec = std::array<double, 3>;

// A flat 6 x 6 grid of unit quads around the origin in z = 0 with a morph
// that raises the inner vertices by a bumpy pattern.
struct Unwarping : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        MeshSpec spec = GridSpec(6, 6);
        for (size_t v = 0; v < spec.positions.size() / 3; ++v) spec.positions[3 * v] -= 3, spec.positions[3 * v + 1] -= 3;
        object = AddObject(spec);
        mesh = object->GetMesh();
        morph = SculptMorph(mesh);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        for (int v = 0; v < 49; ++v) {
            morph->GetVertex(v)[2] = 0.1f * static_cast<float>((v * 7) % 5);
            morph->GetVertex(v)[0] = 0.02f * static_cast<float>(v % 3);
        }
        Resolve();
    }
    void TearDown() override
    {
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    void Resolve()
    {
        mesh->ResolveMorphs(true);
        mesh->RecalculateNormals(false);
    }
    // The rule written out: s (mean offset of the polygons' corners - own
    // offset), offsets in the mesh's own space, then flatness removed.
    Vec Expected(int v, double s, const Vec& flatten, double retain)
    {
        Vec sum{0, 0, 0};
        int n = 0;
        for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
            const int q = mesh->GetVertexPolygons(v)[k];
            for (int c = 0; c < mesh->vGetPolyN(q); ++c) {
                const int u = mesh->vGetPolyV(q, c);
                if (mesh->VertexFlags(u) & TKZMVertex_Hidden) continue;
                for (int a = 0; a < 3; ++a) sum[a] += morph->GetVertex(u)[a];
                ++n;
            }
        }
        Vec out;
        for (int a = 0; a < 3; ++a) out[a] = s * ((n ? sum[a] / n : 0.0) - morph->GetVertex(v)[a]);
        const double along = out[0] * flatten[0] + out[1] * flatten[1] + out[2] * flatten[2];
        for (int a = 0; a < 3; ++a) out[a] -= retain * along * flatten[a];
        return out;
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Morph* morph = nullptr;
};

// One dab of the unwarp chisel against the rule, for a few strengths and
// Retain Flatness values; a hidden corner never counts.
TEST_F(Unwarping, TheChiselRelaxesOffsetsTowardTheirNeighbours)
{
    auto* chisel = ToolNamed<TVX_UnwarperChisel>("Unwarp Chisel");
    ASSERT_NE(chisel, nullptr);
    mesh->vertexInfo[9].flags |= TKZMVertex_Hidden;
    const std::vector<TVX_AffectedEntry> listed = {{16, 1.0f}, {17, 0.5f}, {24, 0.8f}, {10, 1.0f}};
    struct Row {
        float strength, retain;
    };
    for (const Row row : {Row{1.0f, 0.0f}, Row{0.4f, 0.0f}, Row{1.0f, 1.0f}, Row{0.7f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << row.strength << " " << row.retain);
        DeformerStrength = row.strength;
        chisel->retainFlatness = row.retain;
        StartStroke(*chisel);
        const std::vector<float> start = Deltas(morph);
        // The flatten direction: the weighted mean normal, (0, 0, 1) on the flat grid's neighbourhood.
        chisel->CalculateAveragePostionAndNormal(mesh);
        const Vec flatten{chisel->direction[0], chisel->direction[1], chisel->direction[2]};
        std::map<int, Vec> expected;
        for (const TVX_AffectedEntry& e : listed) expected[e.index] = Expected(e.index, row.strength * e.weight, flatten, row.retain);
        Dab(*chisel, mesh, listed);
        for (const auto& [v, want] : expected)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(morph->GetVertex(v)[a] - start[3 * v + a], want[a], 2e-6) << "vertex " << v << " axis " << a;
        Resolve();
    }
}

// A placed mesh (turned and scaled) relaxes its deltas exactly as the
// unplaced one: offsets are measured in the mesh's own space.
TEST_F(Unwarping, APlacedMeshRelaxesAsTheUnplacedOne)
{
    auto* chisel = ToolNamed<TVX_UnwarperChisel>("Unwarp Chisel");
    chisel->retainFlatness = 0.0f;
    const std::vector<TVX_AffectedEntry> listed = {{16, 1.0f}, {17, 0.5f}, {24, 0.8f}, {30, 0.3f}};
    const std::vector<float> start = Deltas(morph);
    std::vector<std::vector<float>> results;
    for (const bool placed : {false, true}) {
        std::copy(start.begin(), start.end(), morph->GetPointerToExpandedArray());
        const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (placed) {
            std::copy(turn, turn + 16, mesh->rotationMatrix);
            mesh->scale[0] = mesh->scale[1] = mesh->scale[2] = 3.0f;
            mesh->translation[0] = 5.0f;
        }
        Resolve();
        StartStroke(*chisel);
        Dab(*chisel, mesh, listed);
        results.push_back(Deltas(morph));
    }
    for (size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(results[1][i], results[0][i], 1e-6) << "float " << i;
    EXPECT_NE(Bytes(results[0]), Bytes(start));
}

// The hammer: amount 0 below the press point, saturating at 1; at full
// amount a weight-1 vertex's offset becomes its neighbours' mean offset.
TEST_F(Unwarping, TheHammerMovesTowardTheRelaxedOffsets)
{
    auto* hammer = ToolNamed<TVX_Deformer_Unwarper>("Unwarp Hammer");
    ASSERT_NE(hammer, nullptr);
    mesh->SetVSelect(24, 1.0f);
    mesh->SetVSelect(25, 0.5f);
    mesh->OnSelectionChanged();
    viewport->SetupMatrix({-3, -3, -1}, {3, 3, 1});
    const Vec full = Expected(24, 1.0, {0, 0, 0}, 0.0), half = Expected(25, 0.5, {0, 0, 0}, 0.0);
    const std::vector<float> start = Deltas(morph);
    for (const float drag : {-0.3f, 2.0f}) {
        SCOPED_TRACE(drag);
        std::copy(start.begin(), start.end(), morph->GetPointerToExpandedArray());
        Resolve();
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, hammer);
        ASSERT_TRUE(Tools()->Input().Press(hammer, mesh, viewport, 0, 0.0f, 0.0f, false, false));
        Tools()->Input().Motion(viewport, 0.0f, drag);
        Tools()->Input().Release(0.0f, drag);
        const double k = drag > 0 ? 1.0 : 0.0;
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(morph->GetVertex(24)[a] - start[3 * 24 + a], k * full[a], 2e-6);
            EXPECT_NEAR(morph->GetVertex(25)[a] - start[3 * 25 + a], k * half[a], 2e-6);
        }
    }
}

// RavazIzize: each vertex moves along its normal toward the weighted mean of
// its three nearest reference points (weights 1 - d / sum d), found within
// the reference box's diagonal; Post Unwarp 0 leaves only that move.
TEST_F(Unwarping, RavazIzizePullsAlongTheNormalOntoTheReference)
{
    auto* chisel = ToolNamed<TVX_Chisel_RavazIzize>("RavazIzize Chisel");
    ASSERT_NE(chisel, nullptr);
    morph->Clear();
    Resolve();
    // The reference: a tilted 4 x 4 patch a little above the grid.
    MeshSpec spec = GridSpec(4, 4);
    for (size_t v = 0; v < spec.positions.size() / 3; ++v) {
        float* p = &spec.positions[3 * v];
        p[0] = p[0] * 0.5f - 1.0f, p[1] = p[1] * 0.5f - 1.0f, p[2] = 0.3f + 0.1f * p[0];
    }
    TVX_Object* other = AddObject(spec);
    TVX_Mesh* reference = other->GetMesh();
    for (int v = 0; v < reference->GetVertexCount(); ++v) reference->SetVSelect(v, 1.0f);
    reference->OnSelectionChanged();
    chisel->SetupReference();
    ASSERT_TRUE(chisel->referenceReady);
    reference->ClearSelection();
    reference->OnSelectionChanged();
    chisel->postUnwarp = 0.0f;
    DeformerStrength = 0.6f;
    const std::vector<TVX_AffectedEntry> listed = {{16, 1.0f}, {24, 0.5f}, {23, 1.0f}};
    std::map<int, Vec> expected;
    const double reach = chisel->searchDistanceSquared;
    for (const TVX_AffectedEntry& e : listed) {
        const float* p = mesh->resolvedVertices.Element(e.index);
        std::vector<std::pair<double, int>> found;
        for (int u = 0; u < reference->GetVertexCount(); ++u) {
            const float* q = reference->resolvedVertices.Element(u);
            const double d2 = (q[0] - p[0]) * double(q[0] - p[0]) + (q[1] - p[1]) * double(q[1] - p[1]) +
                              (q[2] - p[2]) * double(q[2] - p[2]);
            if (d2 < reach) found.push_back({d2, u});
        }
        std::sort(found.begin(), found.end());
        found.resize(std::min<size_t>(3, found.size()));
        ASSERT_EQ(found.size(), 3u);
        double sum = 0;
        for (auto& f : found) sum += std::sqrt(f.first);
        Vec A{0, 0, 0};
        double W = 0;
        for (auto& f : found) {
            const double w = 1 - std::sqrt(f.first) / sum;
            for (int a = 0; a < 3; ++a) A[a] += w * reference->resolvedVertices.Element(f.second)[a];
            W += w;
        }
        const float* n = mesh->vertexNormals.Element(e.index);
        double t = 0;
        for (int a = 0; a < 3; ++a) t += (A[a] / W - p[a]) * n[a];
        const double s = 0.6 * e.weight;
        expected[e.index] = {s * t * n[0], s * t * n[1], s * t * n[2]};
    }
    StartStroke(*chisel);
    Dab(*chisel, mesh, listed);
    for (const auto& [v, want] : expected)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(morph->GetVertex(v)[a], want[a], 2e-6) << "vertex " << v;
}

// Two reference points at one place (no extent) still make a reference: one
// cell and the least search distance, so a vertex beside them is pulled
// along its normal to their level.
TEST_F(Unwarping, ARefererenceWithoutExtentStillPulls)
{
    auto* chisel = ToolNamed<TVX_Chisel_RavazIzize>("RavazIzize Chisel");
    morph->Clear();
    Resolve();
    MeshSpec dot;
    dot.positions = {0.0f, 0.0004f, 0.0003f, 1.0f, 0.0004f, 0.0003f, 0.0f, 1.0f, 0.0003f};
    dot.polygons = {{0, 1, 2}};
    TVX_Object* first = AddObject(dot);
    TVX_Object* second = AddObject(dot);
    for (TVX_Object* o : {first, second}) {
        o->GetMesh()->SetVSelect(0, 1.0f);
        o->GetMesh()->OnSelectionChanged();
    }
    chisel->SetupReference();
    ASSERT_TRUE(chisel->referenceReady);
    EXPECT_EQ(chisel->searchDistance, TVX_Deformer_RavazIzize_Base::kMinimumSearch);
    EXPECT_EQ(chisel->grid->cellCount, 1);
    chisel->postUnwarp = 0.0f;
    DeformerStrength = 1.0f;
    StartStroke(*chisel);
    const int centre = 24;  // at the origin, normal (0, 0, 1)
    Dab(*chisel, mesh, {{centre, 1.0f}});
    EXPECT_NEAR(morph->GetVertex(centre)[2], 0.0003f, 1e-7);
    EXPECT_EQ(morph->GetVertex(centre)[0], 0.0f);
}

// A release ends the stroke its press started even with Shift held at the
// release; a Shift press picks a point and starts no stroke.
TEST_F(Unwarping, TheReleaseFollowsItsPress)
{
    auto* chisel = ToolNamed<TVX_Chisel_RavazIzize>("RavazIzize Chisel");
    viewport->SetupMatrix({-3, -3, -1}, {3, 3, 1});
    Tools()->ChangeTool(nullptr, nullptr, chisel);
    ASSERT_TRUE(Tools()->Input().Press(chisel, mesh, viewport, 0, 0.0f, 0.0f, false, false));
    EXPECT_TRUE(chisel->stroking);
    EXPECT_TRUE(Tools()->IsDeforming());
    OS.SetShiftHeld(true);
    Tools()->Input().Release(0.0f, 0.0f);
    EXPECT_FALSE(Tools()->IsDeforming()) << "the stroke was not finished";
    EXPECT_FALSE(chisel->stroking);
    const std::vector<float> start = Deltas(morph);
    ASSERT_TRUE(Tools()->Input().Press(chisel, mesh, viewport, 0, 0.1f, 0.1f, false, false));
    EXPECT_FALSE(chisel->stroking);
    Tools()->Input().Motion(viewport, 0.2f, 0.2f);
    OS.SetShiftHeld(false);
    Tools()->Input().Release(0.2f, 0.2f);
    EXPECT_EQ(Bytes(Deltas(morph)), Bytes(start));
    EXPECT_NE(chisel->source[0], 0.0f);
}

}  // namespace
