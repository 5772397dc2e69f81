// The box and lasso selection tools on object A (a 4 x 4 grid facing the
// viewer, vertex (i, j) = 5 j + i): values per mode against the shape rule
// written out here, undo and redo, mirrored passes, mesh symmetry, click
// mode, and the lasso's point test against the angle sum.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SelectionFixture.h"
#include "support/ScopedPool.h"
#include "tools/TVX_Parameter.h"

namespace {

struct ShapeSelection : SelectionTest {
    void SetUp() override
    {
        SelectionTest::SetUp();
        box = ToolNamed<TVX_BoxSelectionBrush>("Box Select");
        lasso = ToolNamed<TVX_FreeHandSelectionBrush>("Lasso Select");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(lasso, nullptr);
        SelectionBrushStrength = 1.0f;
        SelectionBrushHardness = 1.0f;
        float x1, y1;
        ScreenOf(a, 0, x0, y0);
        ScreenOf(a, 6, x1, y1);
        dx = x1 - x0;
        dy = y1 - y0;
    }
    void TearDown() override
    {
        Tools()->Input().CaptureLost();
        SelectionBrushStrength = 1.0f;
        SelectionBrushHardness = 0.1f;
        lasso->freehand = true;
        TVX_GetSymmetryManager()->UseSymmetry = false;
        SelectionTest::TearDown();
    }
    // Screen x and y of grid position (i, j) of A (fractions allowed).
    float X(float i) const { return x0 + i * dx; }
    float Y(float j) const { return y0 + j * dy; }
    // A drag of `tool` through the points with the keys held.
    void Drag(TVX_Tool& tool, const std::vector<std::pair<float, float>>& points, bool shift = false, bool alt = false)
    {
        ++App->UndoActionGroup;
        OS.SetShiftHeld(shift);
        OS.SetAltHeld(alt);
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(Tools()->Input().Press(&tool, a, viewport, 0, points.front().first, points.front().second, false,
                                           false));
        for (size_t i = 1; i < points.size(); ++i) Tools()->Input().Motion(viewport, points[i].first, points[i].second);
        Tools()->Input().Release(points.back().first, points.back().second);
        OS.SetShiftHeld(false);
        OS.SetAltHeld(false);
    }
    // The values of A's vertices in the box of grid positions (i0, j0)..(i1, j1)
    // after one normalised pass of strength s and hardness h from 0: each
    // vertex inside gets s sin(pi d / H)^(1 - h) (s from d >= H on), d its
    // distance to the box's nearest edge and H half the box's diagonal, all
    // scaled so that the largest is s.
    std::vector<float> BoxReference(float i0, float j0, float i1, float j1, float s, float h) const
    {
        const double minX = std::min(X(i0), X(i1)), maxX = std::max(X(i0), X(i1));
        const double minY = std::min(Y(j0), Y(j1)), maxY = std::max(Y(j0), Y(j1));
        const double half = 0.5 * std::hypot(maxX - minX, maxY - minY);
        std::vector<double> f(25, 0.0);
        double largest = 0.0;
        for (int v = 0; v < 25; ++v) {
            float sx, sy;
            ScreenOf(a, v, sx, sy);
            if (sx <= minX || sx >= maxX || sy <= minY || sy >= maxY) continue;
            const double d = std::min({sx - minX, maxX - sx, sy - minY, maxY - sy});
            f[static_cast<size_t>(v)] = d < half ? s * std::pow(std::sin(std::numbers::pi * d / half), 1.0 - h) : s;
            largest = std::max(largest, f[static_cast<size_t>(v)]);
        }
        std::vector<float> out(25, 0.0f);
        for (int v = 0; v < 25; ++v) out[static_cast<size_t>(v)] = static_cast<float>(f[static_cast<size_t>(v)] * s / largest);
        return out;
    }
    static void ExpectNear(const std::vector<float>& got, const std::vector<float>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t v = 0; v < got.size(); ++v) EXPECT_NEAR(got[v], want[v], 2e-6f) << "vertex " << v;
    }
    TVX_BoxSelectionBrush* box = nullptr;
    TVX_FreeHandSelectionBrush* lasso = nullptr;
    float x0 = 0, y0 = 0, dx = 0, dy = 0;
};

// The tools' identities and parameters: strength and hardness (no size), and
// the lasso's "Freehand" box; both mirror their own shape.
TEST_F(ShapeSelection, IdentitiesAndParameters)
{
    for (TVX_PathSelectionBrush* tool : {static_cast<TVX_PathSelectionBrush*>(box), static_cast<TVX_PathSelectionBrush*>(lasso)}) {
        SCOPED_TRACE(tool->GetName());
        EXPECT_EQ(tool->toolList, Tools()->selectionTools);
        EXPECT_FALSE(tool->ActingAsABrush());
        for (uint32_t bit : {ToolFlag_Mirror, ToolFlag_Symmetry, ToolFlag_NoMirrorRepeat, ToolFlag_PresetHiddenSurface})
            EXPECT_TRUE(tool->flags & bit) << bit;
        tool->ClearParameters();
        tool->UpdateAllParameters();
        EXPECT_EQ(tool->FindParameter(&SelectionBrushSize), nullptr);
        EXPECT_NE(tool->FindParameter(&SelectionBrushStrength), nullptr);
        EXPECT_NE(tool->FindParameter(&SelectionBrushHardness), nullptr);
    }
    EXPECT_STREQ(box->GetName(), "Box Select");
    EXPECT_STREQ(lasso->GetName(), "Lasso Select");
    EXPECT_EQ(std::string(box->GetHint()).rfind("Box Select\n- Selects portions of the surface by clicking", 0), 0u);
    ASSERT_NE(lasso->FindParameter(&lasso->freehand), nullptr);
    EXPECT_STREQ(lasso->FindParameter(&lasso->freehand)->GetName(), Lang.GetText(1468));
    EXPECT_EQ(box->FindParameter(&lasso->freehand), nullptr);
}

// Hardness 1, strength 0.5: a box around the middle nine vertices gives each
// 0.5 in replace mode; a Shift box over it raises them to 1, an Alt box
// lowers them to 0.5 and another to 0. Each box is one undo step that
// restores every value; redo brings the box's result back.
TEST_F(ShapeSelection, BoxModesWithHardnessOne)
{
    SelectionBrushStrength = 0.5f;
    std::vector<float> nine(25, 0.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) nine[static_cast<size_t>(5 * j + i)] = 1.0f;
    const auto times = [&](float value) {
        std::vector<float> out(25);
        for (int v = 0; v < 25; ++v) out[static_cast<size_t>(v)] = nine[static_cast<size_t>(v)] * value;
        return out;
    };
    SetValues(a, std::vector<float>(25, 0.25f));
    for (int v : {0, 4, 20, 24}) a->resolvedVertexSelection.data[v] = 0.75f;  // corners, outside the box
    const struct {
        bool shift, alt;
        std::vector<float> want;
    } rows[] = {{false, false, times(0.5f)}, {true, false, times(1.0f)}, {false, true, times(0.5f)},
                {false, true, times(0.0f)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.shift ? "Shift" : row.alt ? "Alt" : "replace"));
        Undo()->EmptyUndoStack();
        const std::vector<float> before = Values(a);
        Drag(*box, {{X(0.5f), Y(0.5f)}, {X(2.0f), Y(2.0f)}, {X(3.5f), Y(3.5f)}}, row.shift, row.alt);
        EXPECT_EQ(Values(a), row.want);
        ASSERT_TRUE(Undo()->UndoAvailable());
        EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Box Select");
        Undo()->Undo();
        EXPECT_EQ(Values(a), before);
        Undo()->Redo();
        EXPECT_EQ(Values(a), row.want);
    }
}

// Hardness 0.1: values fall to 0 toward the box's edge as the shape rule
// says; a box dragged the other way round gives the same values.
TEST_F(ShapeSelection, BoxValuesFollowTheShapeRule)
{
    SelectionBrushHardness = 0.1f;
    const std::vector<float> want = BoxReference(0.3f, 0.6f, 3.9f, 3.2f, 1.0f, 0.1f);
    Drag(*box, {{X(0.3f), Y(0.6f)}, {X(3.9f), Y(3.2f)}});
    ExpectNear(Values(a), want);
    EXPECT_EQ(*std::max_element(want.begin(), want.end()), 1.0f);
    const std::vector<float> forward = Values(a);
    Drag(*box, {{X(3.9f), Y(3.2f)}, {X(0.3f), Y(0.6f)}});
    EXPECT_EQ(Values(a), forward);
}

// A zero-size box and a plain click in empty space clear every object's
// selection and select nothing; with Shift or Alt they change nothing.
TEST_F(ShapeSelection, AnEmptyBoxClearsOnlyInReplaceMode)
{
    for (const int keys : {0, 1, 2}) {
        SCOPED_TRACE(keys);
        SetValues(a, std::vector<float>(25, 0.5f));
        SetValues(b, std::vector<float>(25, 0.5f));
        Drag(*box, {{X(2.0f), Y(2.0f)}}, keys == 1, keys == 2);
        EXPECT_EQ(Values(a), std::vector<float>(25, keys == 0 ? 0.0f : 0.5f));
        EXPECT_EQ(Values(b), std::vector<float>(25, keys == 0 ? 0.0f : 0.5f));
        Drag(*box, {{0.9f, 0.9f}, {0.95f, 0.95f}}, keys == 1, keys == 2);
        EXPECT_EQ(Values(a), std::vector<float>(25, keys == 0 ? 0.0f : 0.5f));
    }
}

// With mirror X on, a box over the right columns selects the mirrored left
// columns too; with X and Y, the four mirrored corners. Each pass normalises
// on its own, and all are one undo step.
TEST_F(ShapeSelection, MirrorOptionsRepeatTheBoxMirrored)
{
    Tools()->MirrorX = true;
    Undo()->EmptyUndoStack();
    Drag(*box, {{X(2.5f), Y(2.5f)}, {X(4.5f), Y(4.5f)}});
    std::vector<float> want(25, 0.0f);
    for (int v : {18, 19, 23, 24, 15, 16, 20, 21}) want[static_cast<size_t>(v)] = 1.0f;
    EXPECT_EQ(Values(a), want);
    Tools()->MirrorY = true;
    Drag(*box, {{X(2.5f), Y(2.5f)}, {X(4.5f), Y(4.5f)}});
    for (int v : {0, 1, 5, 6, 3, 4, 8, 9}) want[static_cast<size_t>(v)] = 1.0f;
    EXPECT_EQ(Values(a), want);
    Undo()->Undo();
    want.assign(25, 0.0f);
    for (int v : {18, 19, 23, 24, 15, 16, 20, 21}) want[static_cast<size_t>(v)] = 1.0f;
    EXPECT_EQ(Values(a), want);
}

// A freehand lasso around a triangle of the grid selects exactly the
// vertices inside it; the path is emptied afterwards. A press and release
// without motion (one point) selects nothing and keeps the point.
TEST_F(ShapeSelection, AFreehandLassoSelectsInsideThePath)
{
    // The triangle (0.5, 0.5), (3.9, 0.5), (0.5, 3.9): inside are the
    // vertices with i, j >= 1 and i + j <= 4.
    std::vector<std::pair<float, float>> path;
    const float corners[4][2] = {{0.5f, 0.5f}, {3.9f, 0.5f}, {0.5f, 3.9f}, {0.5f, 0.5f}};
    for (int edge = 0; edge < 3; ++edge)
        for (int k = 0; k < 10; ++k) {
            const float t = static_cast<float>(k) / 10.0f;
            path.push_back({X(corners[edge][0] + (corners[edge + 1][0] - corners[edge][0]) * t),
                            Y(corners[edge][1] + (corners[edge + 1][1] - corners[edge][1]) * t)});
        }
    Undo()->EmptyUndoStack();
    Drag(*lasso, path);
    std::vector<float> want(25, 0.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i + j <= 4; ++i) want[static_cast<size_t>(5 * j + i)] = 1.0f;
    EXPECT_EQ(Values(a), want);
    EXPECT_EQ(lasso->path.Count(), 0);
    EXPECT_TRUE(FreeHandPolygon.empty());
    EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Lasso Select");

    Drag(*lasso, {{X(2.0f), Y(2.0f)}}, true);
    EXPECT_EQ(Values(a), want);
    EXPECT_EQ(lasso->path.Count(), 1);
}

// Click mode: every click adds its press and release as points; ENTER
// selects inside the triangle, one undo step from the first click. ESC
// before ENTER drops the points and selects nothing.
TEST_F(ShapeSelection, ClickModeCollectsPointsUntilEnter)
{
    lasso->freehand = false;
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "ESC" : "ENTER");
        SetValues(a, std::vector<float>(25, 0.5f));
        Undo()->EmptyUndoStack();
        for (const auto& [i, j] : {std::pair{0.5f, 0.5f}, std::pair{3.9f, 0.5f}, std::pair{0.5f, 3.9f}})
            Drag(*lasso, {{X(i), Y(j)}});
        EXPECT_EQ(lasso->path.Count(), 6);
        EXPECT_TRUE(Tools()->DoesToolHaveFocus());
        lasso->OnKeyPress(a, escape ? 27 : 13);
        EXPECT_FALSE(Tools()->DoesToolHaveFocus());
        EXPECT_EQ(lasso->path.Count(), 0);
        std::vector<float> want(25, 0.0f);  // the first click cleared
        if (!escape)
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i + j <= 4; ++i) want[static_cast<size_t>(5 * j + i)] = 1.0f;
        EXPECT_EQ(Values(a), want);
        Undo()->Undo();
        EXPECT_EQ(Values(a), std::vector<float>(25, 0.5f));
        EXPECT_FALSE(Undo()->UndoAvailable());
    }
    EXPECT_GE(Warned("Single click to add a point to the path. Press ENTER when finished"), 1);
}

// With mesh symmetry on, a lasso over the driving side selects the partner
// vertices on the other side with the same values, and one over the other
// side selects nothing there.
TEST_F(ShapeSelection, MeshSymmetrySelectsThePartnersAlike)
{
    TVX_GetSymmetryManager()->UseSymmetry = true;
    SelectionBrushHardness = 0.1f;
    Tools()->ChangeTool(nullptr, nullptr, lasso);
    Selections()->BeforeSelect("symmetry");
    ASSERT_NE(a->activeVertexMap, nullptr);
    // The driving side: the side whose vertices are their own masters.
    const float side = a->activeVertexMap[5] == 5 ? -1.0f : 1.0f;
    const float near = 2.0f + side * 0.4f, far = 2.0f + side * 2.4f;
    Drag(*lasso, {{X(near), Y(0.5f)}, {X(far), Y(0.5f)}, {X(far), Y(3.5f)}, {X(near), Y(3.5f)}});
    int selected = 0;
    for (int v = 0; v < 25; ++v) {
        const int partner = a->activeInverseVertexMap[v];
        if (a->activeVertexMap[v] != v) continue;
        EXPECT_EQ(a->GetResolvedVSelect(partner), a->GetResolvedVSelect(v)) << v;
        selected += a->GetResolvedVSelect(v) > 0.0f && partner != v;
    }
    EXPECT_EQ(selected, 6);
    const std::vector<float> once = Values(a);
    // Over the mirrored side only: those vertices take their masters' place, outside the path.
    Drag(*lasso, {{X(4.0f - near), Y(0.5f)}, {X(4.0f - far), Y(0.5f)}, {X(4.0f - far), Y(3.5f)}, {X(4.0f - near), Y(3.5f)}},
         true);
    EXPECT_EQ(Values(a), once);
}

// The lasso's point test gives the angle sum's answers, points far enough
// from the path that the sum is not on the edge of pi: random paths of 3 to
// 40 points (self-crossing ones too) against 400 random points each, and a
// path that winds twice around its centre.
TEST_F(ShapeSelection, TheLassoTestAgreesWithTheAngleSum)
{
    const auto angleSum = [](const std::vector<TVX_FreehandPoint>& path, double x, double y) {
        double sum = 0.0;
        for (size_t i = 0; i < path.size(); ++i) {
            const TVX_FreehandPoint& a = path[i];
            const TVX_FreehandPoint& b = path[(i + 1) % path.size()];
            double angle = std::atan2(b.y - y, b.x - x) - std::atan2(a.y - y, a.x - x);
            while (angle > std::numbers::pi) angle -= 2.0 * std::numbers::pi;
            while (angle < -std::numbers::pi) angle += 2.0 * std::numbers::pi;
            sum += angle;
        }
        return sum;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::vector<TVX_FreehandPoint>> paths;
    for (int n = 3; n <= 40; n += 37 / 8) {
        std::vector<TVX_FreehandPoint> path;
        for (int i = 0; i < n; ++i) path.push_back({unit(random), unit(random)});
        paths.push_back(path);
    }
    std::vector<TVX_FreehandPoint> twice;
    for (int i = 0; i < 24; ++i) {
        const double t = 4.0 * std::numbers::pi * i / 24.0, r = 0.5 + 0.02 * i;
        twice.push_back({static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))});
    }
    paths.push_back(twice);
    int inside = 0, compared = 0;
    for (const auto& path : paths) {
        for (int k = 0; k < 400; ++k) {
            const TVX_Vector2 p{unit(random), unit(random)};
            const double sum = angleSum(path, p.x, p.y);
            if (std::fabs(std::fabs(sum) - std::numbers::pi) < 1e-3) continue;
            float d2 = 1e30f;
            const bool got = TVX_Freehand_PointInsidePolygon(path.data(), static_cast<int>(path.size()), p, d2);
            EXPECT_EQ(got, std::fabs(sum) >= std::numbers::pi) << "path of " << path.size() << " at " << p.x << ", " << p.y;
            inside += got;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3000);
    EXPECT_GT(inside, 500);
    float d2 = 1e30f;
    EXPECT_TRUE(TVX_Freehand_PointInsidePolygon(twice.data(), 24, TVX_Vector2{0.0f, 0.0f}, d2));
}

// A whole box use through the viewport input on a 300 x 300 grid, large
// enough for every pass of the press, the walk and the recount to go to the
// worker pool: the replace press zeroes the deformers' working displacement
// and the old weights (a negative zero and values that are not numbers
// among them); at hardness 1 every vertex inside the box ends at 1 and
// every other at 0; a polygon takes 1 when all its corners are inside. The
// weights, polygon weights, marks and lists are the same on 1 and 8 slots,
// and the undo brings back every byte of the old weights.
struct LargeGridSelection : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        SelectionHotViewHintShown = true;
        MeshSpec spec = GridSpec(300, 300);
        for (size_t i = 0; i < spec.positions.size(); i += 3)
            spec.positions[i] = spec.positions[i] / 150.0f - 1.0f, spec.positions[i + 1] = spec.positions[i + 1] / 150.0f - 1.0f;
        TVX_Object* object = AddObject(spec);
        mesh = object->GetMesh();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        App->SetSelectionType(eSelectionType_Vertices);
        SelectionBrushStrength = 1.0f;
        SelectionBrushHardness = 1.0f;
        box = ToolNamed<TVX_BoxSelectionBrush>("Box Select");
    }
    void TearDown() override
    {
        SelectionBrushHardness = 0.1f;
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    void ScreenOf(int vertex, float& x, float& y) const
    {
        const float* p = mesh->resolvedVertices.Element(vertex);
        const float* m = viewport->CombinedMatrix;
        x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    }
    TVX_Mesh* mesh = nullptr;
    TVX_BoxSelectionBrush* box = nullptr;
};

TEST_F(LargeGridSelection, AWholeUseGivesTheSameBytesOnOneAndEightSlotsAndUndoesEveryByte)
{
    ASSERT_NE(box, nullptr);
    const int vertexCount = mesh->GetVertexCount(), polygonCount = mesh->GetPolygonCount();
    // The box from grid position (60.5, 100.5) to (240.5, 200.5): half a
    // step inside the images of (60, 100) and (241, 201).
    float x0, y0, x1, y1;
    ScreenOf(100 * 301 + 60, x0, y0);
    ScreenOf(201 * 301 + 241, x1, y1);
    const float halfX = (x1 - x0) / 362, halfY = (y1 - y0) / 202;
    const float left = x0 + halfX, right = x1 - halfX, bottom = y0 + halfY, top = y1 - halfY;
    const float old[] = {0.3f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 2e-35f};
    struct Result {
        std::vector<uint32_t> weights, polygonWeights, vertexFlags, polygonFlags;
        std::vector<int32_t> vertices, polygons;
        bool operator==(const Result&) const = default;
    };
    std::vector<Result> results;
    for (const int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        Undo()->EmptyUndoStack();
        for (int v = 0; v < vertexCount; ++v) mesh->resolvedVertexSelection.data[v] = old[v % 6];
        mesh->OnSelectionChanged();
        const std::vector<float> before(mesh->resolvedVertexSelection.data, mesh->resolvedVertexSelection.data + vertexCount);
        for (int i = 0; i < 3 * vertexCount; ++i) mesh->workingDisplacements.data[i] = 0.25f * static_cast<float>(i % 5);

        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, box);
        ASSERT_TRUE(Tools()->Input().Press(box, mesh, viewport, 0, left, bottom, false, false));
        int displaced = 0;
        for (int i = 0; i < 3 * vertexCount; ++i) displaced += std::bit_cast<uint32_t>(mesh->workingDisplacements.data[i]) != 0;
        EXPECT_EQ(displaced, 0);
        Tools()->Input().Motion(viewport, right, top);
        Tools()->Input().Release(right, top);

        Result result;
        int inside = 0;
        for (int v = 0; v < vertexCount; ++v) {
            const int i = v % 301, j = v / 301;
            const float expected = i > 60 && i <= 240 && j > 100 && j <= 200 ? 1.0f : 0.0f;
            inside += expected == 1.0f;
            ASSERT_EQ(std::bit_cast<uint32_t>(mesh->resolvedVertexSelection.data[v]), std::bit_cast<uint32_t>(expected)) << v;
            result.weights.push_back(std::bit_cast<uint32_t>(mesh->resolvedVertexSelection.data[v]));
            result.vertexFlags.push_back(mesh->VertexFlags(v));
        }
        EXPECT_EQ(inside, 180 * 100);
        for (int p = 0; p < polygonCount; ++p) {
            const int i = p % 300, j = p / 300;
            const float expected = i > 60 && i < 240 && j > 100 && j < 200 ? 1.0f : 0.0f;
            ASSERT_EQ(std::bit_cast<uint32_t>(mesh->GetResolvedPSelect(p)), std::bit_cast<uint32_t>(expected)) << p;
            result.polygonWeights.push_back(std::bit_cast<uint32_t>(mesh->GetResolvedPSelect(p)));
            result.polygonFlags.push_back(mesh->PolygonFlags(p));
        }
        result.vertices = mesh->GetSelectedVertices();
        result.polygons = mesh->GetSelectedPolygons();
        EXPECT_EQ(result.vertices.size(), 180u * 100u);
        results.push_back(std::move(result));

        Undo()->Undo();
        EXPECT_EQ(std::memcmp(mesh->resolvedVertexSelection.data, before.data(), sizeof(float) * vertexCount), 0);
    }
    EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace
