#include "sculpt/TVX_Deformers.h"

#include <cmath>
#include <string>

#include "core/TKZMLanguage.h"
#include "sculpt/TVX_Chisel.h"
#include "sculpt/SculptFixture.h"

namespace {

using Vec = std::array<double, 3>;

// An 8 x 8 grid of unit quads around the origin in z = 0, gently domed;
// the inner vertices selected with weights that fall off from the centre.
struct Hammers : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        MeshSpec spec = GridSpec(8, 8);
        for (size_t v = 0; v < spec.positions.size() / 3; ++v) {
            float* p = &spec.positions[3 * v];
            p[0] = (p[0] - 4.0f) * 0.2f;
            p[1] = (p[1] - 4.0f) * 0.2f;
            p[2] = 0.1f - 0.05f * (p[0] * p[0] + p[1] * p[1]);
        }
        object = AddObject(spec);
        mesh = object->GetMesh();
        morph = SculptMorph(mesh);
        for (int j = 2; j <= 6; ++j)
            for (int i = 2; i <= 6; ++i) {
                const int v = 9 * j + i;
                const float r = std::hypot(float(i - 4), float(j - 4));
                mesh->SetVSelect(v, r < 0.5f ? 1.0f : r < 1.5f ? 0.5f : 0.25f);
            }
        mesh->OnSelectionChanged();
        viewport->SetupMatrix({-1, -1, -1}, {1, 1, 1});
        before = Deltas(morph);
        original.assign(mesh->resolvedVertices.data, mesh->resolvedVertices.data + 3 * 81);
    }
    // Press at (x0, y0), move through `path`, release at the last point.
    void Drag(TVX_Tool* tool, float x0, float y0, const std::vector<std::pair<float, float>>& path)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, tool);
        ASSERT_TRUE(Tools()->Input().Press(tool, mesh, viewport, 0, x0, y0, false, false));
        for (auto [x, y] : path) Tools()->Input().Motion(viewport, x, y);
        const auto last = path.empty() ? std::make_pair(x0, y0) : path.back();
        Tools()->Input().Release(last.first, last.second);
    }
    Vec P0(int v) const { return {original[3 * v], original[3 * v + 1], original[3 * v + 2]}; }
    Vec Delta(int v) { return {morph->GetVertex(v)[0], morph->GetVertex(v)[1], morph->GetVertex(v)[2]}; }
    float W(int v) const { return mesh->GetResolvedVSelect(v); }
    void ExpectDelta(int v, const Vec& want, double tolerance = 2e-6)
    {
        const Vec got = Delta(v);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], tolerance) << "vertex " << v << " axis " << a;
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Morph* morph = nullptr;
    std::vector<float> before, original;
};

// Move: weight x the drag, scaled by the zoom and the viewport's shape, in
// the screen plane (along the view with Depth); Alt makes it ten times finer.
TEST_F(Hammers, MoveSlidesTheSelectionWithTheDrag)
{
    auto* move = ToolNamed<TVX_MoveInPlane>(Lang.GetText(73));
    ASSERT_NE(move, nullptr);
    DeformerStrength = 0.5f;
    const double Z = viewport->GetZoomFactor(), aspect = 300.0 / 400.0;
    struct Row {
        bool depth;
        Vec perUnitWeight;
    };
    const Row rows[] = {{false, {0.2 * Z * 0.5, -0.1 * Z * aspect * 0.5, 0.0}},
                        {true, {0.0, 0.0, -0.1 * Z * aspect * 0.5}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth ? "Depth" : "in the plane");
        morph->Clear();
        mesh->ResolveMorphs(false);
        move->SetDirDepth(row.depth);
        Drag(move, 0.0f, 0.0f, {{0.1f, -0.05f}, {0.2f, -0.1f}});
        for (int v = 0; v < 81; ++v) {
            const double w = W(v);
            ExpectDelta(v, {w * row.perUnitWeight[0], w * row.perUnitWeight[1], w * row.perUnitWeight[2]});
        }
    }
    move->SetDirDepth(false);
}

// Every hammer dragged away and back to its press point leaves no delta and
// the press shape on screen, because each step first takes back the last.
TEST_F(Hammers, DraggedBackToThePressPointLeavesNoDelta)
{
    for (const int text : {73, 104, 81, 71, 122, 132}) {
        SCOPED_TRACE(Lang.GetText(text));
        TVX_Tool* tool = Tools()->GetToolByName(Lang.GetText(text));
        ASSERT_NE(dynamic_cast<TVX_DeformerBase*>(tool), nullptr);
        Drag(tool, 0.05f, 0.02f, {{0.3f, 0.4f}, {-0.2f, 0.6f}, {0.05f, 0.02f}});
        for (int v = 0; v < 81; ++v) ExpectDelta(v, {0, 0, 0}, 1e-6);
        for (int i = 0; i < 3 * 81; ++i) EXPECT_NEAR(mesh->resolvedVertices.data[i], original[i], 1e-6) << i;
        EXPECT_FALSE(Tools()->IsDeforming());
    }
}

// Rotate: a vertex of weight w turns by w times the drag's angles about the
// pivot (the clicked point at the selection's depth); the reference turns it
// with the rotation written out from the axis and angle.
TEST_F(Hammers, RotateTurnsEachVertexByItsWeightOfTheAngles)
{
    auto* rotate = ToolNamed<TVX_Rotate>(Lang.GetText(104));
    ASSERT_NE(rotate, nullptr);
    rotate->SetDirDepth(false);
    const float dx = 0.15f, dy = -0.08f;
    Drag(rotate, 0.0f, 0.0f, {{dx, dy}});
    float alpha = 0, beta = 0;
    rotate->GetTwoDimRotationFromViewportMotion(viewport, dx, dy, alpha, beta, nullptr);
    const double a = alpha * 180.0 / M_PI, b = beta * 180.0 / M_PI;
    const auto turn = [](const Vec& p, const Vec& c, const Vec& axis, double degrees) {
        const double t = degrees * M_PI / 180.0, cs = std::cos(t), sn = std::sin(t);
        const Vec u{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double along = u[0] * axis[0] + u[1] * axis[1] + u[2] * axis[2];
        const Vec cross{axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0]};
        Vec out;
        for (int k = 0; k < 3; ++k) out[k] = c[k] + u[k] * cs + cross[k] * sn + axis[k] * along * (1 - cs);
        return out;
    };
    const Vec pivot{rotate->pivot[0], rotate->pivot[1], rotate->pivot[2]};
    for (int v = 0; v < 81; ++v) {
        const double w = W(v);
        if (w == 0.0) continue;
        // Horizontal axis by -w beta first, then the vertical by w alpha.
        const Vec p = P0(v);
        const Vec q = turn(turn(p, pivot, {1, 0, 0}, -w * b), pivot, {0, 1, 0}, w * a);
        ExpectDelta(v, {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, 2e-5);
    }
}

// Scale: factors max(0, 1 + strength x vertical drag) on the switched-on
// screen axes about the centre, times the weight; a long drag down collapses
// the selection onto the centre and never turns it inside out.
TEST_F(Hammers, ScaleGrowsAlongTheSwitchedOnAxes)
{
    auto* scale = ToolNamed<TVX_Scale>(Lang.GetText(81));
    ASSERT_NE(scale, nullptr);
    struct Row {
        float drag;
        bool horizontal, vertical, depth;
    };
    for (const Row& row : {Row{0.3f, true, true, true}, Row{0.2f, false, true, false}, Row{-3.0f, true, true, true}}) {
        SCOPED_TRACE(row.drag);
        morph->Clear();
        mesh->ResolveMorphs(false);
        scale->SetDirHoriz(row.horizontal);
        scale->SetDirVert(row.vertical);
        scale->SetDirDepth(row.depth);
        Drag(scale, 0.0f, 0.0f, {{0.0f, row.drag}});
        const double f = std::max(0.0, 1.0 + row.drag);
        const Vec factors{row.horizontal ? f : 1.0, row.vertical ? f : 1.0, row.depth ? f : 1.0};
        const Vec c{scale->centre[0], scale->centre[1], scale->centre[2]};
        for (int v = 0; v < 81; ++v) {
            const Vec p = P0(v);
            const double w = W(v);
            Vec want;
            for (int k = 0; k < 3; ++k) want[k] = ((p[k] - c[k]) * factors[k] + c[k] - p[k]) * w;
            ExpectDelta(v, want, 1e-5);
        }
    }
}

// Bulge Dent: along the press normals by weight x the drag x zoom, rounded
// to a tenth of a pixel's world size.
TEST_F(Hammers, BulgePushesAlongThePressNormals)
{
    auto* bulge = ToolNamed<TVX_Bulge>(Lang.GetText(71));
    ASSERT_NE(bulge, nullptr);
    std::vector<float> normals(mesh->vertexNormals.data, mesh->vertexNormals.data + 3 * 81);
    Drag(bulge, 0.0f, 0.0f, {{0.0f, 0.1f}, {0.0f, 0.2f}});
    const double pixel = 2.0 / 400.0 * std::sqrt(double(viewport->InverseCombinedMatrix[0]) * viewport->InverseCombinedMatrix[0] +
                                                 double(viewport->InverseCombinedMatrix[1]) * viewport->InverseCombinedMatrix[1] +
                                                 double(viewport->InverseCombinedMatrix[2]) * viewport->InverseCombinedMatrix[2]);
    const int digits = std::max(0, 1 - static_cast<int>(std::log10(pixel)));
    const double step = std::pow(10.0, -digits);
    const double k = std::round(0.2 * viewport->GetZoomFactor() / step) * step;
    for (int v = 0; v < 81; ++v) {
        const double w = W(v);
        ExpectDelta(v, {normals[3 * v] * w * k, normals[3 * v + 1] * w * k, normals[3 * v + 2] * w * k}, 1e-5);
    }
    int32_t count = -1;
    EXPECT_EQ(object->PropertyFloatArray("DEFORMER_InitNormals", count), nullptr) << "the release discards the copy";
}

// Touch-up Smooth at amount 1 moves every fully selected vertex all the way
// to the mean of its polygons' corners; Flatten at full amount puts the
// full-weight vertex on the selection's plane; Unmorph at full amount takes
// the whole delta out.
TEST_F(Hammers, TouchupTypesSmoothFlattenAndUnmorph)
{
    auto* touchup = ToolNamed<TVX_TouchupDeformer>(Lang.GetText(132));
    ASSERT_NE(touchup, nullptr);
    touchup->strength = 1.0f;
    {
        SCOPED_TRACE("Smooth");
        touchup->type = TVX_TouchupDeformer::Smooth;
        Drag(touchup, 0.0f, 0.0f, {{0.0f, 0.999999f}});
        const int v = 9 * 4 + 4;
        Vec mean{0, 0, 0};
        int n = 0;
        for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
            const int q = mesh->GetVertexPolygons(v)[k];
            for (int c = 0; c < mesh->vGetPolyN(q); ++c, ++n)
                for (int a = 0; a < 3; ++a) mean[a] += P0(mesh->vGetPolyV(q, c))[a];
        }
        for (double& x : mean) x /= n;
        ExpectDelta(v, {mean[0] - P0(v)[0], mean[1] - P0(v)[1], mean[2] - P0(v)[2]}, 1e-5);
    }
    {
        SCOPED_TRACE("Flatten");
        morph->Clear();
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        touchup->type = TVX_TouchupDeformer::Flatten;
        Drag(touchup, 0.0f, 0.0f, {{0.0f, 1.5f}});
        const Vec n{touchup->selectionNormal[0], touchup->selectionNormal[1], touchup->selectionNormal[2]};
        const Vec c{touchup->centre[0], touchup->centre[1], touchup->centre[2]};
        const int v = 9 * 4 + 4;
        const float* p = mesh->resolvedVertices.Element(v);
        EXPECT_NEAR((p[0] - c[0]) * n[0] + (p[1] - c[1]) * n[1] + (p[2] - c[2]) * n[2], 0.0, 1e-6);
    }
    {
        SCOPED_TRACE("Unmorph");
        touchup->type = TVX_TouchupDeformer::Unmorph;
        for (int v = 0; v < 81; ++v) morph->GetVertex(v)[2] = 0.01f * v;
        mesh->ResolveMorphs(false);
        Drag(touchup, 0.0f, 0.0f, {{0.0f, 1.5f}});
        EXPECT_EQ(Delta(40)[2], 0.0);
        EXPECT_NEAR(Delta(9 * 4 + 3)[2], 0.39 * (1.0 - 1.5 * 0.5), 1e-6);  // weight 0.5: three quarters out
        EXPECT_NEAR(Delta(0)[2], 0.0, 0.0);
        EXPECT_NEAR(Delta(80)[2], 0.8, 1e-6);
    }
}

// Touch-up Smooth over several passes against the rule written out here:
// both position arrays start as the shown shape, each pass moves every
// weighted vertex (weight times 1, the last pass times the fraction) toward
// the mean of its polygons' corners in the other array, and the arrays swap.
// The step weighs only the 25 selected vertices per pass and copies only the
// 49 positions it reads (the selection and the ring around it), not the 81
// of the mesh.
TEST_F(Hammers, TouchupSmoothPassesReadOnlyTheSelectionAndItsRing)
{
    auto* touchup = ToolNamed<TVX_TouchupDeformer>(Lang.GetText(132));
    ASSERT_NE(touchup, nullptr);
    const int n = mesh->GetVertexCount();
    for (const float amount : {0.4f, 1.0f, 2.3f}) {
        SCOPED_TRACE(amount);
        std::vector<double> S(original.begin(), original.end()), D = S;
        const int passes = static_cast<int>(std::floor(amount)) + 1;
        std::vector<double> step(3 * static_cast<size_t>(n), 0.0);
        for (int pass = 0; pass < passes; ++pass) {
            const double factor = pass == passes - 1 ? amount - std::floor(amount) : 1.0;
            for (int v = 0; v < n; ++v) {
                const double w = std::min(1.0, W(v) * factor);
                if (!(w > 1e-30)) continue;
                Vec mean{0, 0, 0};
                int count = 0;
                for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
                    const int q = mesh->GetVertexPolygons(v)[k];
                    for (int c = 0; c < mesh->vGetPolyN(q); ++c, ++count)
                        for (int a = 0; a < 3; ++a) mean[a] += S[3 * static_cast<size_t>(mesh->vGetPolyV(q, c)) + a];
                }
                for (int a = 0; a < 3; ++a) {
                    const size_t i = 3 * static_cast<size_t>(v) + a;
                    D[i] = w * (mean[a] / count) + (1.0 - w) * S[i];
                    step[i] = D[i] - original[i];
                }
            }
            std::swap(S, D);
        }
        std::fill_n(mesh->workingDisplacements.data, 3 * n, 0.0f);
        touchup->SmoothSelectedVertices(mesh, amount, true);
        for (int v = 0; v < n; ++v)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(mesh->workingDisplacements.Element(v)[a], step[3 * static_cast<size_t>(v) + a], 2e-6)
                    << "vertex " << v << " axis " << a;
        EXPECT_EQ(touchup->lastSmoothing.weighed, 25 * passes);
        EXPECT_EQ(touchup->lastSmoothing.copied, 49);
    }
}

// A step map that no longer fits the mesh is made again at the next motion;
// when it cannot be had the motion warns, is refused and changes nothing.
TEST_F(Hammers, AMotionWithoutItsStepMapChangesNothing)
{
    auto* touchup = ToolNamed<TVX_TouchupDeformer>(Lang.GetText(132));
    touchup->type = TVX_TouchupDeformer::Smooth;
    ++App->UndoActionGroup;
    Tools()->ChangeTool(nullptr, nullptr, touchup);
    ASSERT_TRUE(Tools()->Input().Press(touchup, mesh, viewport, 0, 0.0f, 0.0f, false, false));
    mesh->workingDisplacements.SetSize(0, false, false);
    messages.clear();
    TVX_AssignSculptScratchFailure([] { return true; });
    const bool moved = touchup->OnMotion(mesh, viewport, 0.0f, 0.6f);
    TVX_AssignSculptScratchFailure(nullptr);
    EXPECT_FALSE(moved);
    EXPECT_EQ(Warned("Not enough memory for the deformation of the selection: the dab was skipped."), 1);
    EXPECT_EQ(mesh->workingDisplacements.count, 0);
    EXPECT_EQ(std::memcmp(mesh->resolvedVertices.data, original.data(), sizeof(float) * 3 * 81), 0);
    // The next motion has its map and smooths.
    EXPECT_TRUE(touchup->OnMotion(mesh, viewport, 0.0f, 0.6f));
    EXPECT_EQ(mesh->workingDisplacements.count, 81);
    EXPECT_NE(std::memcmp(mesh->resolvedVertices.data, original.data(), sizeof(float) * 3 * 81), 0);
    Tools()->Input().Release(0.0f, 0.6f);
}

// Geometric Hammer: at a full amount every weight-1 vertex lands on its
// solid in the press camera's view space.
TEST_F(Hammers, GeometricShapesPullOntoTheirSolids)
{
    auto* shaper = ToolNamed<TVX_GeometricShaper>(Lang.GetText(122));
    ASSERT_NE(shaper, nullptr);
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        morph->Clear();
        mesh->ResolveMorphs(false);
        shaper->type = type;
        shaper->horizontal = type != 2;
        shaper->vertical = type == 2;
        shaper->depthOn = false;
        Drag(shaper, 0.0f, 0.0f, {{0.0f, 4.0f}});
        const int v = 9 * 4 + 4;  // weight 1
        float q[3];
        const float* p = mesh->resolvedVertices.Element(v);
        for (int a = 0; a < 3; ++a)
            q[a] = p[0] * shaper->pressModelView[a] + p[1] * shaper->pressModelView[4 + a] +
                   p[2] * shaper->pressModelView[8 + a] + shaper->pressModelView[12 + a];
        const float* c = shaper->centre;
        const double du[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
        switch (type) {
        case 0: EXPECT_NEAR(std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]), shaper->radii[0], 1e-5); break;
        case 1: {
            double nearest = 1e30;
            for (const auto& plane : shaper->planes)
                nearest = std::min(nearest, double(std::fabs(plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3])));
            EXPECT_NEAR(nearest, 0.0, 1e-5);
            break;
        }
        case 2: EXPECT_NEAR(std::hypot(du[0], du[2]), shaper->radii[0], 1e-5); break;
        case 3: EXPECT_NEAR(du[1], 0.0, 1e-5); break;
        case 4: {
            const float* lo = shaper->viewBox;
            const float* hi = shaper->viewBox + 3;
            const double reach = std::max(std::fabs(c[0] - hi[0]), std::fabs(c[0] - lo[0]));
            EXPECT_NEAR(std::hypot(du[1], du[2]), shaper->radii[0] * std::sqrt(std::fabs(du[0]) / reach), 1e-5);
            break;
        }
        }
    }
}

// Box: a point beyond its nearest face moves onto that face, not further
// out; a point inside moves out onto its nearest face; a tie goes to the
// earlier face (-x before +x).
TEST_F(Hammers, BoxTargetsLieOnTheNearestFace)
{
    auto* shaper = ToolNamed<TVX_GeometricShaper>(Lang.GetText(122));
    shaper->type = TVX_GeometricShaper::Box;
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        const float* corner = (i % 2 == 0) ? lo : hi;
        std::copy(normals[i], normals[i] + 3, shaper->planes[i]);
        shaper->planes[i][3] = -(normals[i][0] * corner[0] + normals[i][1] * corner[1] + normals[i][2] * corner[2]);
    }
    struct Row {
        float q[3], want[3];
    };
    const Row rows[] = {
        {{1.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},    // beyond +x
        {{0.6f, 0.2f, 0.1f}, {1.0f, 0.2f, 0.1f}},    // inside, nearest +x
        {{0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},   // equally near -x and +x
        {{0.2f, -2.5f, 1.0f}, {0.2f, -2.0f, 1.0f}},  // beyond -y
    };
    for (const Row& row : rows) {
        float target[3];
        shaper->Target(row.q, target);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(target[a], row.want[a]) << row.q[0] << " " << row.q[1];
    }
}

// Each hammer's undo restores every byte of the morph, redo every byte of
// the drag's result; a press with nothing selected warns and records nothing.
// The morph starts bumpy, so the Unwarp Hammer has offsets to relax.
TEST_F(Hammers, UndoAndRedoOfEveryHammerRestoreEveryByte)
{
    for (int v = 0; v < 81; ++v) morph->GetVertex(v)[2] = 0.02f * static_cast<float>((v * 7) % 5);
    mesh->ResolveMorphs(false);
    mesh->RecalculateNormals(false);
    original.assign(mesh->resolvedVertices.data, mesh->resolvedVertices.data + 3 * 81);
    for (const std::string name : {Lang.GetText(73), Lang.GetText(104), Lang.GetText(81), Lang.GetText(71),
                                   Lang.GetText(122), Lang.GetText(132), "Unwarp Hammer"}) {
        SCOPED_TRACE(name);
        TVX_Tool* tool = Tools()->GetToolByName(name.c_str());
        ASSERT_NE(tool, nullptr);
        Undo()->EmptyUndoStack();
        const std::vector<float> start = Deltas(morph);
        Drag(tool, 0.02f, 0.01f, {{0.2f, 0.3f}, {0.25f, 0.45f}});
        const std::vector<float> after = Deltas(mesh->GetCurrentMorph());
        ASSERT_NE(Bytes(after), Bytes(start));
        ASSERT_TRUE(Undo()->UndoAvailable());
        EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, tool->GetName());
        Undo()->Undo();
        EXPECT_EQ(Bytes(Deltas(mesh->GetCurrentMorph())), Bytes(start));
        Undo()->Redo();
        EXPECT_EQ(Bytes(Deltas(mesh->GetCurrentMorph())), Bytes(after));
        morph = mesh->GetCurrentMorph();
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        original.assign(mesh->resolvedVertices.data, mesh->resolvedVertices.data + 3 * 81);
    }
    mesh->ClearSelection();
    mesh->OnSelectionChanged();
    Undo()->EmptyUndoStack();
    messages.clear();
    TVX_Tool* move = Tools()->GetToolByName(Lang.GetText(73));
    Tools()->ChangeTool(nullptr, nullptr, move);
    EXPECT_FALSE(move->OnMouse(mesh, viewport, 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(Warned(Lang.GetText(1538)), 1);
    EXPECT_FALSE(Undo()->UndoAvailable());
}

// The hint line names the morph and the object and shows the gesture's
// values times 100, rounded to the precision the strength gives (steps of
// 0.01 at full strength, 0.0001 at none), with max(0, digits - 2) decimals.
TEST_F(Hammers, HintsShowTheRoundedGestureValues)
{
    std::vector<std::string> hints;
    OS.AssignOnPrintHint([&](const char* text) { hints.push_back(text); });
    object->SetName("%s", "Patch");
    auto* scale = ToolNamed<TVX_Scale>(Lang.GetText(81));
    scale->SetDirHoriz(true);
    scale->SetDirVert(false);
    scale->SetDirDepth(false);
    struct Row {
        float strength, drag;
        const char* values;
    };
    // Strength 1: 2 digits, 0 decimals; strength 0.5: 3 digits, 1 decimal;
    // strength 0.01 (clamped from the 0.0 end): nearly 4 digits, 2 decimals.
    for (const Row& row : {Row{1.0f, 0.123f, "Scale = {112, 100, 100}"}, Row{0.5f, 0.1234f, "Scale = {106.2, 100.0, 100.0}"},
                           Row{0.01f, 1.2345f, "Scale = {101.23, 100.00, 100.00}"}}) {
        SCOPED_TRACE(row.values);
        DeformerStrength = row.strength;
        hints.clear();
        Drag(scale, 0.0f, 0.0f, {{0.0f, row.drag}});
        ASSERT_FALSE(hints.empty());
        EXPECT_EQ(hints.back(), std::string("Deforming \"Sculpt\" in the object \"Patch\"\n\n") + row.values);
    }
}

}  // namespace
