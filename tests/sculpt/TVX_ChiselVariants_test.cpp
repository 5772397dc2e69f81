/*
 * Checks what one dab of the resurface, contour and touch-up chisels does to a small saddle mesh,
 * by working out each expected move separately in double precision. A test sets the tool's fields
 * and the strength, calls StartStroke and hands Expect a rule; Expect evaluates that rule on the
 * undabbed mesh, runs the dab and compares the change in the morph's deltas. The rules read
 * positions and normals through the fixture's helpers, so the mesh has to be resolved and its
 * normals recalculated beforehand. Deltas pile up from one dab to the next, which is why changes
 * are compared and not totals. The last test drives the parameter callbacks and option flags
 * without any dab.
 */
#include "sculpt/TVX_Chisels.h"

#include <cmath>
#include <functional>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SculptFixture.h"
#include "tools/TVX_Parameter.h"

namespace {

using Vec = std::array<double, 3>;

// Turns a null string into an empty one, since building a std::string from null is undefined; a
// missing text and "" therefore compare equal.
std::string Text(const char* text) { return text ? text : ""; }

// A 4 x 4 grid around the origin bent into a saddle, so that normals,
// heights and neighbour means all differ; vertex (i, j) is 5 j + i.
MeshSpec SaddleSpec()
{
    MeshSpec spec = GridSpec(4, 4);
    for (int v = 0; v < 25; ++v) {
        float* p = &spec.positions[3 * static_cast<size_t>(v)];
        p[0] -= 2.0f;
        p[1] -= 2.0f;
        // The height uses the x and y already shifted, so the shift has to come first. Vertex 6
        // lands at (-1, -1) with z = 0.2 - 0.05 = 0.15, vertex 8 at (1, -1) with z = -0.2 + 0.05 =
        // -0.15, and vertex 12 on the origin.
        p[2] = 0.2f * p[0] * p[1] + 0.05f * p[0];
    }
    return spec;
}

struct Variants : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        object = AddObject(SaddleSpec());
        mesh = object->GetMesh();
        morph = SculptMorph(mesh);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    }
    void TearDown() override
    {
        // The culling method is set on a shared manager, so it is put back here to keep None from
        // outlasting the fixture.
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    // Reads the resolved position, base plus deltas as of the last ResolveMorphs; after a direct
    // write to the morph it is stale until the next one.
    Vec P(int v) const { return {mesh->resolvedVertices.Element(v)[0], mesh->resolvedVertices.Element(v)[1], mesh->resolvedVertices.Element(v)[2]}; }
    Vec N(int v) const { return {mesh->vertexNormals.Element(v)[0], mesh->vertexNormals.Element(v)[1], mesh->vertexNormals.Element(v)[2]}; }
    static double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    // Weighted mean position and normalised weighted mean normal of the list.
    void Average(Vec& c, Vec& d) const
    {
        double w = 0.0;
        c = d = {0, 0, 0};
        for (const TVX_AffectedEntry& e : listed) {
            for (int a = 0; a < 3; ++a) c[a] += e.weight * P(e.index)[a], d[a] += e.weight * N(e.index)[a];
            w += e.weight;
        }
        const double length = std::sqrt(Dot(d, d));
        // The position sum is divided by the total weight, 4.25 for the fixture's list, while the
        // normal sum is divided by its own length and so needs no weight total. An empty list, or
        // normals that cancel out, would divide by zero.
        for (int a = 0; a < 3; ++a) c[a] /= w, d[a] /= length;
    }
    // Every corner of every polygon of v (v once per polygon).
    std::vector<int> Corners(int v) const
    {
        // Repeats are kept on purpose, because they act as weights in the means built on this
        // list. Where four quads meet, the 16 corners hold v four times, each edge neighbour twice
        // and each diagonal neighbour once.
        std::vector<int> out;
        for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
            const int q = mesh->GetVertexPolygons(v)[k];
            for (int c = 0; c < mesh->vGetPolyN(q); ++c) out.push_back(mesh->vGetPolyV(q, c));
        }
        return out;
    }
    // Runs one dab and compares every vertex's delta change with `rule`
    // (s = strength x weight) for the listed ones and zero for the others.
    void Expect(TVX_Chisel& chisel, const std::function<Vec(int v, double s, double w)>& rule)
    {
        // The rules read P and N, so positions and normals must match the current deltas before
        // any rule runs.
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        const std::vector<float> before = Deltas(morph);
        std::map<int, Vec> expected;
        // All expected moves are computed before the dab, as afterwards the mesh may no longer
        // show the state the rules describe.
        for (const TVX_AffectedEntry& e : listed) expected[e.index] = rule(e.index, DeformerStrength * e.weight, e.weight);
        Dab(chisel, mesh, listed);
        for (int v = 0; v < 25; ++v)
            for (int a = 0; a < 3; ++a) {
                const auto found = expected.find(v);
                // A vertex outside the list must not move at all, so a dab that spills over to a
                // neighbour fails here.
                const double want = found == expected.end() ? 0.0 : found->second[a];
                EXPECT_NEAR(morph->GetVertex(v)[a] - before[3 * v + a], want, 2e-6) << "vertex " << v << " axis " << a;
            }
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Morph* morph = nullptr;
    // Six of the nine interior vertices, so none lies on the grid's border. The weights differ, so
    // a chisel that ignored or misapplied them would miss its rule.
    const std::vector<TVX_AffectedEntry> listed = {{6, 1.0f}, {7, 0.5f}, {8, 0.9f}, {12, 1.0f}, {13, 0.25f}, {17, 0.6f}};
};

// Resurface: t = s ((C - p) . D) and the move D (t + |t| Build Up), for each
// Build Up that changes which side moves.
TEST_F(Variants, ResurfacePullsTowardTheMeanPlane)
{
    auto* chisel = ToolNamed<TVX_ResurfaceChisel>("Resurface Chisel");
    ASSERT_NE(chisel, nullptr);
    DeformerStrength = 0.7f;
    // With Build Up 1, t = 0.1 gives 0.2 and t = -0.1 gives 0, so just the vertices below the
    // plane move; -1 reverses that, 0.5 scales the two sides by 1.5 and 0.5, and 0 leaves t as it
    // is.
    for (const float buildUp : {0.5f, 1.0f, -1.0f, 0.0f}) {
        SCOPED_TRACE(buildUp);
        chisel->buildUp = buildUp;
        StartStroke(*chisel);
        Vec c, d;
        // Average needs the deltas of the previous pass resolved, because the morph is not cleared
        // between Build Up values and the mean plane shifts with each dab.
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        Average(c, d);
        Expect(*chisel, [&](int v, double s, double) {
            const Vec p = P(v);
            const double t = s * Dot({c[0] - p[0], c[1] - p[1], c[2] - p[2]}, d);
            const double along = t + std::fabs(t) * buildUp;
            return Vec{d[0] * along, d[1] * along, d[2] * along};
        });
    }
}

// Contour: the image's step e to the drag line, the move back into the world
// at the same depth, scaled by |e| / size, its tangential part, times s. The
// press (no pointer motion) moves nothing.
TEST_F(Variants, ContourDragsTowardThePointerLine)
{
    auto* chisel = ToolNamed<TVX_ContourChisel>("Countour Chisel");
    ASSERT_NE(chisel, nullptr);
    SelectionBrushSize = 0.2f;
    StartStroke(*chisel);
    // Equal previous and current points give a drag of length zero, which has no direction; the
    // expected result is no move.
    chisel->previousX = chisel->currentX = 0.1f;
    chisel->previousY = chisel->currentY = -0.05f;
    Expect(*chisel, [](int, double, double) { return Vec{0, 0, 0}; });
    chisel->currentX = 0.4f;
    chisel->currentY = 0.2f;
    const float* m = viewport->CombinedMatrix;
    const float* im = viewport->InverseCombinedMatrix;
    Expect(*chisel, [&](int v, double s, double) {
        const Vec p = P(v), n = N(v);
        // The drag from (0.1, -0.05) to (0.4, 0.2), with length about 0.39 and direction u about
        // (0.77, 0.64).
        const double g[2] = {0.3, 0.25}, length = std::hypot(g[0], g[1]);
        const double u[2] = {g[0] / length, g[1] / length};
        Vec q;
        for (int a = 0; a < 3; ++a) q[a] = p[0] * m[a] + p[1] * m[4 + a] + p[2] * m[8 + a] + m[12 + a];
        const double r[2] = {q[0] - 0.1, q[1] + 0.05};
        const double along = r[0] * u[0] + r[1] * u[1];
        // The step from the image straight onto the drag line. For an image at (0.1, 0.05), r is
        // (0, 0.1), along is about 0.064 and e about (0.049, -0.059), of length 0.077.
        const double e[2] = {u[0] * along - r[0], u[1] * along - r[1]};
        const Vec image = {q[0] + e[0], q[1] + e[1], q[2]};
        Vec out;
        for (int a = 0; a < 3; ++a)
            out[a] = (image[0] * im[a] + image[1] * im[4 + a] + image[2] * im[8 + a] + im[12 + a] - p[a]) *
                     std::hypot(e[0], e[1]) / 0.2;
        const double normal = Dot(out, n);
        for (int a = 0; a < 3; ++a) out[a] = (out[a] - n[a] * normal) * s;
        return out;
    });
}

// The five touch-up modes, each against its rule.
TEST_F(Variants, TouchupModesFollowTheirRules)
{
    auto* chisel = ToolNamed<TVX_TouchupChisel>("Touchup Chisel");
    ASSERT_NE(chisel, nullptr);
    DeformerStrength = 0.6f;
    // Mean over the corners with their repeats, so v pulls the result toward itself and shared
    // neighbours count more than diagonal ones.
    const auto mean = [&](int v) {
        Vec sum{0, 0, 0};
        const std::vector<int> corners = Corners(v);
        for (int u : corners)
            for (int a = 0; a < 3; ++a) sum[a] += P(u)[a];
        for (double& x : sum) x /= static_cast<double>(corners.size());
        return sum;
    };
    struct SmoothRow {
        bool spreading, shrinking;
    };
    // Spreading keeps the part of the smoothing move along the normal, shrinking the part across
    // it; the two add up to the plain move of the first row.
    for (const SmoothRow row : {SmoothRow{false, false}, SmoothRow{true, false}, SmoothRow{false, true}}) {
        SCOPED_TRACE(testing::Message() << "Smooth spreading " << row.spreading << " shrinking " << row.shrinking);
        chisel->type = TVX_TouchupChisel::Smooth;
        chisel->spreading = row.spreading;
        chisel->shrinking = row.shrinking;
        StartStroke(*chisel);
        Expect(*chisel, [&](int v, double s, double) {
            const Vec p = P(v), n = N(v), a = mean(v);
            const Vec m{a[0] - p[0], a[1] - p[1], a[2] - p[2]};
            const double normal = Dot(m, n);
            Vec out;
            for (int k = 0; k < 3; ++k)
                out[k] = s * (row.spreading ? n[k] * normal : row.shrinking ? m[k] - n[k] * normal : m[k]);
            return out;
        });
    }
    // Both flags go off again so that the last smoothing row does not carry over into the modes
    // below.
    chisel->spreading = chisel->shrinking = false;
    {
        SCOPED_TRACE("Smudge");
        chisel->type = TVX_TouchupChisel::Smudge;
        StartStroke(*chisel);
        chisel->previousX = 0.0f, chisel->previousY = 0.0f, chisel->currentX = 0.05f, chisel->currentY = -0.02f;
        const float* r = viewport->InverseRotationMatrix;
        const double zoom = viewport->GetZoomFactor();
        Vec d;
        // The pointer motion (0.05, -0.02, 0) as a row vector through the inverse rotation, its
        // fourth row included, then scaled by the zoom factor.
        for (int a = 0; a < 3; ++a) d[a] = (0.05 * r[a] - 0.02 * r[4 + a] + r[12 + a]) * zoom;
        Expect(*chisel, [&](int v, double s, double) {
            const Vec n = N(v);
            const double normal = Dot(d, n);
            return Vec{s * (d[0] - n[0] * normal), s * (d[1] - n[1] * normal), s * (d[2] - n[2] * normal)};
        });
    }
    {
        SCOPED_TRACE("Sharpen");
        chisel->type = TVX_TouchupChisel::Sharpen;
        StartStroke(*chisel);
        const TVX_Vector3 z = TVX_GetCullingManager()->SmartCuller()->WorldToBrushZDir();
        const Vec d{z.x, z.y, z.z};
        Expect(*chisel, [&](int v, double s, double) {
            const Vec p = P(v), n = N(v);
            double weights = 0.0;
            Vec sum{0, 0, 0};
            const std::vector<int> corners = Corners(v);
            for (int u : corners) {
                // A corner counts by how far its normal turns away from v's: about 0 for v itself
                // or a parallel normal, up to 1 at a right angle or beyond.
                const double a = 1.0 - std::max(0.0, Dot(n, N(u)));
                weights += a;
                for (int k = 0; k < 3; ++k) sum[k] += a * P(u)[k];
            }
            // Where all normals agree the weights vanish; returning zero avoids a division by zero
            // and expects flat areas to stay put.
            if (weights <= 1e-30) return Vec{0, 0, 0};
            Vec m;
            for (int k = 0; k < 3; ++k) m[k] = sum[k] / weights - p[k];
            const double along = Dot(m, d);
            // The fourth root lifts small bends: a mean weight of 0.0016 still gives a factor of
            // 0.2. The mean is over all corners, v's own near-zero ones included.
            const double f = std::clamp(std::pow(weights / corners.size(), 0.25), 0.0, 1.0) * s;
            return Vec{(m[0] - d[0] * along) * f, (m[1] - d[1] * along) * f, (m[2] - d[2] * along) * f};
        });
    }
    {
        SCOPED_TRACE("Flatten");
        chisel->type = TVX_TouchupChisel::Flatten;
        StartStroke(*chisel);
        Vec c, d;
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        Average(c, d);
        // The same rule as Resurface with Build Up 0, so vertices on both sides move toward the
        // mean plane.
        Expect(*chisel, [&](int v, double s, double) {
            const Vec p = P(v);
            const double t = Dot({c[0] - p[0], c[1] - p[1], c[2] - p[2]}, d) * s;
            return Vec{d[0] * t, d[1] * t, d[2] * t};
        });
    }
    {
        SCOPED_TRACE("Unmorph at strength 1 and weight 1 clears the delta");
        chisel->type = TVX_TouchupChisel::Unmorph;
        DeformerStrength = 1.0f;
        // Deltas are written straight into the morph, so ResolveMorphs has to follow before the
        // dab.
        for (int v = 0; v < 25; ++v) morph->GetVertex(v)[2] = 0.1f * v, morph->GetVertex(v)[0] = -0.01f * v;
        StartStroke(*chisel);
        mesh->ResolveMorphs(false);
        // A vertex keeps 1 - strength x weight of its delta: 12 drops to exactly 0, 13 keeps three
        // quarters of 1.3, and 14, not listed, keeps 1.4.
        Dab(*chisel, mesh, {{12, 1.0f}, {13, 0.25f}});
        EXPECT_EQ(morph->GetVertex(12)[0], 0.0f);
        EXPECT_EQ(morph->GetVertex(12)[2], 0.0f);
        EXPECT_FLOAT_EQ(morph->GetVertex(13)[2], 1.3f * 0.75f);
        EXPECT_FLOAT_EQ(morph->GetVertex(14)[2], 1.4f);
    }
}

// The Type lists answer the framework's commands; choosing a type queues the
// tool panel's rebuild, and the touch-up chisel's two Reduce boxes never
// stand on together.
TEST_F(Variants, TypeListsAndTheReduceBoxes)
{
    auto* touchup = ToolNamed<TVX_TouchupChisel>("Touchup Chisel");
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    touchup->UpdateAllParameters();
    bulge->UpdateAllParameters();
    // Finds the tool's first list parameter, or null if it has none; the callbacks are addressed
    // by that parameter's ID.
    const auto list = [](TVX_Tool* tool) {
        for (int i = 0; i < tool->parameters.Count(); ++i)
            if (tool->parameters[i]->type == TVX_Parameter_List) return tool->parameters[i];
        return static_cast<TVX_Parameter*>(nullptr);
    };
    struct Row {
        TVX_Tool* tool;
        TVX_ParameterCallback callback;
        int index;
        std::string label, hint;
        int count;
    };
    // Index 4 is one past the bulge's four types and must answer with "ERROR" and an empty hint,
    // while for the touch-up chisel, with five types, it is the last valid entry.
    const Row rows[] = {
        {bulge, TVX_BulgeChisel::Type_ListFunc, 2, "Spike", "Spike", 4},
        {bulge, TVX_BulgeChisel::Type_ListFunc, 4, "ERROR", "", 4},
        {touchup, TVX_TouchupChisel::Type_ListFunc, 0, Lang.GetText(102), Lang.GetText(103), 5},
        {touchup, TVX_TouchupChisel::Type_ListFunc, 4, Lang.GetText(427), Lang.GetText(428), 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TVX_Parameter* parameter = list(row.tool);
        ASSERT_NE(parameter, nullptr);
        // One event is reused with its index kept: command 0 asks for the label, 1 for the hint,
        // and 4 for the number of entries, returned in the first integer parameter.
        KZMEvent event(parameter->GetID(), 0);
        event.SetIndex(row.index);
        ASSERT_TRUE(row.callback(&event));
        EXPECT_EQ(Text(event.GetStringParameter(0)), row.label);
        event.SetCommand(1);
        ASSERT_TRUE(row.callback(&event));
        EXPECT_EQ(Text(event.GetStringParameter(0)), row.hint);
        event.SetCommand(4);
        ASSERT_TRUE(row.callback(&event));
        EXPECT_EQ(event.intParams[0], row.count);
    }
    // Command 3 chooses the entry at the event's index. The recorded commands are cleared first so
    // that the count below covers this choice alone.
    KZMEvent choose(list(touchup)->GetID(), 3);
    choose.SetIndex(3);
    commands.clear();
    ASSERT_TRUE(TVX_TouchupChisel::Type_ListFunc(&choose));
    EXPECT_EQ(touchup->type, TVX_TouchupChisel::Flatten);
    EXPECT_EQ(Count(12015), 1);
    // The bulge's callback refuses the touch-up chisel's parameter.
    EXPECT_FALSE(TVX_BulgeChisel::Type_ListFunc(&choose));

    // Both flags are forced on directly, then the tool is told which one changed; that one stays
    // and the other must go off.
    touchup->spreading = true;
    touchup->shrinking = true;
    TVX_Parameter spreading(touchup, "Spreading", TVX_Parameter_BoolTriplet, &touchup->spreading, -1);
    touchup->OnParameterChange(&spreading);
    EXPECT_FALSE(touchup->shrinking);
    // Spreading is still on from the step above, so this again makes both true, now with shrinking
    // as the one reported.
    touchup->shrinking = true;
    TVX_Parameter shrinking(touchup, "Shrinking", TVX_Parameter_BoolTriplet, &touchup->shrinking, -1);
    touchup->OnParameterChange(&shrinking);
    EXPECT_FALSE(touchup->spreading);
    // Post Smooth is greyed out in Smooth and Unmorph.
    touchup->type = TVX_TouchupChisel::Unmorph;
    EXPECT_EQ(touchup->GetPostSmoothStrength(), 0.0f);
    EXPECT_FALSE(touchup->DoShowPostSmoothParameter());
    touchup->type = TVX_TouchupChisel::Sharpen;
    EXPECT_TRUE(touchup->DoShowPostSmoothParameter());
}

}  // namespace
