// The older selection tools' base: press and release, the undo point, the
// culling rule, the vertex write in the polygon selection type, the walk.
#include <map>

#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SelectionFixture.h"

namespace {

// A selection tool whose factor is given per vertex of one mesh: the release
// runs the normalised walk with the rule of the path tools (the factor times
// the normaliser added, capped at the strength; subtracted in subtract mode).
struct FactorBrush : TVX_DefaultBrush {
    bool ConsiderSelectingVertex(TVX_Mesh* mesh, TVX_Viewport*, int v, float, float, bool) override
    {
        ++considered;
        const auto found = factors.find(v);
        if (mesh != target || found == factors.end()) return false;
        if (measuring) {
            maximumFactor = std::max(maximumFactor, found->second);
            return true;
        }
        float add = found->second * normaliser;
        add = mode == Subtract ? -add : std::min(add, GetStrength());
        SetVSelect(mesh, v, std::clamp(mesh->GetResolvedVSelect(v) + add, 0.0f, 1.0f));
        return true;
    }
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override
    {
        if (!TVX_DefaultBrush::OnMouse(mesh, viewport, button, state, x, y)) return false;
        if (button == 0 && state == 1) SelectVertices_Normalized(mesh, viewport, x, y);
        return true;
    }
    TVX_Mesh* target = nullptr;
    std::map<int, float> factors;
    int considered = 0;
};

struct SelectionBase : SelectionTest {
    void SetUp() override
    {
        SelectionTest::SetUp();
        tool.SetName("%s", "Factor Brush");
        tool.target = a;
        SelectionBrushSize = 2.0f;  // the affected rectangle covers the view
        SelectionBrushStrength = 1.0f;
    }
    void TearDown() override
    {
        Tools()->Input().CaptureLost();
        SelectionBrushSize = 0.1f;
        SelectionBrushStrength = 1.0f;
        SelectionTest::TearDown();
    }
    // A click of the tool with the keys held.
    void Click(bool shift, bool alt, float x = 0.0f, float y = 0.0f)
    {
        ++App->UndoActionGroup;
        OS.SetShiftHeld(shift);
        OS.SetAltHeld(alt);
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(Tools()->Input().Press(&tool, a, viewport, 0, x, y, false, false));
        Tools()->Input().Release(x, y);
        OS.SetShiftHeld(false);
        OS.SetAltHeld(false);
    }
    FactorBrush tool;
};

// A replace press clears every object's selection; the undo point is opened
// before the clearing, so one undo brings back the values of both objects.
// Shift and Alt keep the selection.
TEST_F(SelectionBase, ReplaceClearsAfterTheUndoPointSoUndoRestores)
{
    std::vector<float> startA(25), startB(25);
    for (int v = 0; v < 25; ++v) startA[static_cast<size_t>(v)] = 0.04f * static_cast<float>(v), startB[static_cast<size_t>(v)] = 0.5f;
    for (const bool shift : {false, true}) {
        for (const bool alt : {false, true}) {
            SCOPED_TRACE(testing::Message() << (shift ? "Shift " : "") << (alt ? "Alt" : ""));
            Undo()->EmptyUndoStack();
            SetValues(a, startA);
            SetValues(b, startB);
            Click(shift, alt);  // no factors: nothing is selected
            const bool replace = !shift && !alt;
            EXPECT_EQ(tool.mode, shift ? 1 : alt ? 2 : 0);
            EXPECT_EQ(Values(a), replace ? std::vector<float>(25, 0.0f) : startA);
            EXPECT_EQ(Values(b), replace ? std::vector<float>(25, 0.0f) : startB);
            ASSERT_TRUE(Undo()->UndoAvailable());
            EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Factor Brush");
            Undo()->Undo();
            EXPECT_EQ(Values(a), startA);
            EXPECT_EQ(Values(b), startB);
        }
    }
}

// The normalised walk: the largest factor becomes the strength (0.5), every
// other one scales with it; Shift adds on top (capped at the strength per
// pass, the value at 1), Alt takes away. Locked and hidden vertices are
// never handed to the tool, nor are the vertices of B, which lies outside
// the view's depth range.
TEST_F(SelectionBase, TheNormalisedWalkScalesTheLargestFactorToTheStrength)
{
    SelectionBrushStrength = 0.5f;
    tool.factors = {{6, 4.0f}, {7, 2.0f}, {8, 1.0f}, {12, 4.0f}, {13, 3.0f}};
    a->vertexInfo[13].flags |= TKZMVertex_Locked;
    a->vertexInfo[12].flags |= TKZMVertex_Hidden;
    Click(false, false);
    std::vector<float> want(25, 0.0f);
    want[6] = 0.5f, want[7] = 0.25f, want[8] = 0.125f;
    EXPECT_EQ(Values(a), want);
    Click(true, false);
    want[6] = 1.0f, want[7] = 0.5f, want[8] = 0.25f;
    EXPECT_EQ(Values(a), want);
    Click(false, true);
    want[6] = 0.5f, want[7] = 0.25f, want[8] = 0.125f;
    EXPECT_EQ(Values(a), want);
    // Two passes over the 23 free vertices of A per click.
    tool.considered = 0;
    Click(false, true);
    EXPECT_EQ(tool.considered, 2 * 23);
    // No factor above 1e-30: the applying pass is skipped.
    tool.factors = {{6, 1e-31f}};
    tool.considered = 0;
    Click(true, false);
    EXPECT_EQ(tool.considered, 23);
}

// In the polygon selection type a vertex write raises each free polygon of
// the vertex to at least its value (lowers it to at most its value in
// subtract mode); a locked or hidden polygon keeps its value.
TEST_F(SelectionBase, AVertexWriteCarriesItsPolygonsInThePolygonType)
{
    App->SetSelectionType(eSelectionType_Polygons);
    for (int q = 0; q < 16; ++q) a->SetPSelect(q, 0.5f);
    a->polygonFlags[0] |= TKZMPolygon_Locked;
    a->polygonFlags[1] |= TKZMPolygon_Hidden;
    tool.mode = TVX_SelectionBrushBase::Add;
    tool.SetVSelect(a, 6, 0.8f);  // corner of quads 0, 1, 4, 5
    EXPECT_EQ(a->GetResolvedVSelect(6), 0.8f);
    std::vector<float> want(16, 0.5f);
    want[4] = want[5] = 0.8f;
    EXPECT_EQ(PolygonValues(a), want);
    tool.mode = TVX_SelectionBrushBase::Subtract;
    tool.SetVSelect(a, 6, 0.2f);
    want[4] = want[5] = 0.2f;
    EXPECT_EQ(PolygonValues(a), want);
}

// Per-pixel methods and smart culling count as per-vertex culling for these
// tools; the others stay.
TEST_F(SelectionBase, SmartAndPerPixelCullingBecomePerVertex)
{
    const struct {
        TCullingMethod user, effective;
    } rows[] = {
        {TCullingMethod_None, TCullingMethod_None},
        {TCullingMethod_BackFaces, TCullingMethod_BackFaces},
        {TCullingMethod_Smart, TCullingMethod_PerVertex},
        {TCullingMethod_PerVertex, TCullingMethod_PerVertex},
        {TCullingMethod_PerPolygon, TCullingMethod_PerPolygon},
        {TCullingMethod_PerPixel, TCullingMethod_PerVertex},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.user));
        TVX_GetCullingManager()->SetCullingMethod(row.user);
        EXPECT_EQ(tool.GetEffectiveCullingMethod(), row.effective);
    }
    EXPECT_TRUE(tool.RequiredCullingCalculations());
}

// The first press of the run shows warning 1672, no later press does; the
// affected rectangle is the brush size around the pointer, its height
// divided by the viewport's aspect.
TEST_F(SelectionBase, TheFirstPressHintsAndTheRectangleFollowsThePointer)
{
    SelectionHotViewHintShown = false;
    Click(false, false);
    Click(false, false);
    EXPECT_EQ(Warned(Lang.GetText(1672)), 1);
    SelectionBrushSize = 0.2f;
    tool.SetMinMaxAffectedUV(viewport, 0.5f, -0.25f);
    const float aspect = viewport->Aspect;
    ASSERT_NEAR(aspect, 0.75f, 1e-6f);
    EXPECT_EQ(tool.affectedMin[0], 0.5f - 0.2f);
    EXPECT_EQ(tool.affectedMax[0], 0.5f + 0.2f);
    EXPECT_EQ(tool.affectedMin[1], -0.25f - 0.2f / aspect);
    EXPECT_EQ(tool.affectedMax[1], -0.25f + 0.2f / aspect);
    // A new tool's rectangle is empty.
    FactorBrush fresh;
    EXPECT_GT(fresh.affectedMin[0], fresh.affectedMax[0]);
    EXPECT_GT(fresh.affectedMin[1], fresh.affectedMax[1]);
}

}  // namespace
