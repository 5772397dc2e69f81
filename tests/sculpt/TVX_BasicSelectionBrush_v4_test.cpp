// The stroke selection brushes: the selection brush and the eraser, their
// mixing rule, modes, polygon selections, symmetry, undo, and whole strokes
// through the viewport input.
#include <string>
#include <vector>

#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SelectionFixture.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"

namespace {

struct StrokeSelection : SelectionTest {
    void SetUp() override
    {
        SelectionTest::SetUp();
        brush = ToolNamed<TVX_BasicSelectionBrush_v4>("Selection Brush");
        eraser = ToolNamed<TVX_EraserSelectionBrush_v4>("Selection Eraser");
        ASSERT_NE(brush, nullptr);
        ASSERT_NE(eraser, nullptr);
        ToolStrength = 1.0f;
    }
    void TearDown() override
    {
        ToolStrength = 1.0f;
        SelectionTest::TearDown();
    }
    // A stroke's start with the keys held at its press, as the stroke base runs it.
    void Start(TVX_SelectionBrushBase_v4& tool, bool shift, bool alt)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        tool.shiftAtPress = shift;
        tool.altAtPress = alt;
        for (auto& [object, m] : TVX_ObjectMeshes(0)) m->SetPropertyBool(TVX_BrushV4_TouchedProperty, false);
        tool.BeforeFirstIteration();
    }
    // One dab of `tool` on `mesh` with the listed entries in place of the footprint.
    static void Dab(TVX_BasicSelectionBrush_v4& tool, TVX_Mesh* mesh, const std::vector<TVX_AffectedEntry>& listed)
    {
        AffectedList::Prepare(mesh);
        for (const TVX_AffectedEntry& e : listed) AffectedList::AddVertex(e.index, e.weight);
        tool.PrepareMeshForIterationIteration(mesh);
        tool.PerformIterationOnMesh(mesh);
        tool.UpdateMeshAfterIteration(mesh);
    }
    // A stroke through the viewport input from (x0, y0) to (x1, y1) in `steps` motions.
    void Stroke(TVX_Tool& tool, float x0, float y0, float x1, float y1, int steps)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(Tools()->Input().Press(&tool, a, viewport, 0, x0, y0, Tools()->MirrorX, Tools()->MirrorY));
        for (int i = 1; i <= steps; ++i)
            Tools()->Input().Motion(viewport, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        Tools()->Input().Release(x1, y1);
    }
    TVX_BasicSelectionBrush_v4* brush = nullptr;
    TVX_EraserSelectionBrush_v4* eraser = nullptr;
};

// The tool manager lists the real brushes, built through the registry's maker.
TEST_F(StrokeSelection, TheRegistryMakesTheBrushes)
{
    for (TVX_Tool* tool : {static_cast<TVX_Tool*>(brush), static_cast<TVX_Tool*>(eraser)}) {
        SCOPED_TRACE(tool->GetName());
        EXPECT_EQ(tool->toolList, Tools()->selectionTools);
        EXPECT_TRUE(TVX_ToolManager::IsSelectonBrush(tool));
        EXPECT_TRUE(tool->flags & ToolFlag_PresetHiddenSurface);
        EXPECT_TRUE(tool->flags & ToolFlag_Mirror);
        EXPECT_FALSE(tool->flags & ToolFlag_NoMirrorRepeat);
    }
    EXPECT_STREQ(brush->GetHint(), Lang.GetText(886));
    EXPECT_STREQ(eraser->GetName(), "Selection Eraser");
    // The list holds the real tools, in the artist's order.
    const std::vector<std::string> names = {"Picker",          "Box Select",         "Lasso Select",
                                            "Selection Brush", "Selection Touch-up", "Selection Eraser"};
    TVX_ToolList* list = Tools()->selectionTools;
    ASSERT_EQ(list->Count(), static_cast<int>(names.size()));
    for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->GetToolByIndex(i)->GetName(), names[static_cast<size_t>(i)]);
    EXPECT_NE(dynamic_cast<TVX_Picker*>(list->GetToolByIndex(0)), nullptr);
    EXPECT_NE(dynamic_cast<TVX_BoxSelectionBrush*>(list->GetToolByIndex(1)), nullptr);
    EXPECT_NE(dynamic_cast<TVX_FreeHandSelectionBrush*>(list->GetToolByIndex(2)), nullptr);
    EXPECT_NE(dynamic_cast<TVX_TouchupSelectionBrush_v4*>(list->GetToolByIndex(4)), nullptr);
}

// The mixing rule, t = (S w)^2, k = (1 - t)(1 - w) + t, step = t k, against
// values worked out by hand (all exact in binary).
TEST_F(StrokeSelection, TheMixingRuleRaisesAndLowersByTK)
{
    const struct {
        int mode;
        float old, weight, strength, expected;
    } rows[] = {
        {0, 0.0f, 0.5f, 1.0f, 0.15625f},   // the worked example: t 0.25, k 0.625
        {1, 0.9f, 0.5f, 1.0f, 1.0f},       // capped at 1
        {1, 0.25f, 1.0f, 0.5f, 0.3125f},   // t 0.25, k 0.25
        {1, 0.5f, 0.25f, 1.0f, 0.5478515625f},  // t 1/16, k 49/64
        {2, 0.5f, 0.5f, 1.0f, 0.34375f},
        {2, 0.1f, 1.0f, 1.0f, 0.0f},       // floored at 0
        {0, 0.5f, 0.0f, 1.0f, 0.5f},       // weight 0 changes nothing
        {3, 0.5f, 0.5f, 1.0f, 0.0f},       // an unknown mode gives 0
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " old " << row.old << " w " << row.weight);
        brush->selectionMode = row.mode;
        EXPECT_EQ(brush->GetSelectionMixValue(row.old, row.weight, row.strength), row.expected);
    }
}

// One dab in every mode on object A, whose vertex (i, j) starts at i / 4, with
// B at 0.5 everywhere: replace clears both objects first, add and subtract
// keep the rest, the eraser subtracts even with Shift, Shift with Alt adds.
// One undo brings back every value of both objects; redo the stroke's result.
TEST_F(StrokeSelection, EveryModeGivesItsValuesAndUndoRedoRestoreThem)
{
    std::vector<float> startA(25), startB(25, 0.5f);
    for (int v = 0; v < 25; ++v) startA[static_cast<size_t>(v)] = static_cast<float>(v % 5) * 0.25f;
    // (6: w 1, start 0.25), (7: w 0.5, start 0.5), (8: w 0.25, start 0.75), (12: w 0, start 0.5).
    const std::vector<TVX_AffectedEntry> listed = {{6, 1.0f}, {7, 0.5f}, {8, 0.25f}, {12, 0.0f}};
    struct Row {
        const char* name;
        bool eraser, shift, alt;
        std::vector<std::pair<int, float>> changedA;  // the listed vertices' values after the dab
        bool cleared;                                // every other value of A and B is 0
    };
    const Row rows[] = {
        {"replace", false, false, false, {{6, 1.0f}, {7, 0.15625f}, {8, 0.0478515625f}, {12, 0.0f}}, true},
        {"add", false, true, false, {{6, 1.0f}, {7, 0.65625f}, {8, 0.7978515625f}, {12, 0.5f}}, false},
        {"subtract", false, false, true, {{6, 0.0f}, {7, 0.34375f}, {8, 0.7021484375f}, {12, 0.5f}}, false},
        {"Shift with Alt adds", false, true, true, {{6, 1.0f}, {7, 0.65625f}, {8, 0.7978515625f}, {12, 0.5f}}, false},
        {"eraser", true, false, false, {{6, 0.0f}, {7, 0.34375f}, {8, 0.7021484375f}, {12, 0.5f}}, false},
        {"eraser with Shift", true, true, false, {{6, 0.0f}, {7, 0.34375f}, {8, 0.7021484375f}, {12, 0.5f}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Undo()->EmptyUndoStack();
        SetValues(a, startA);
        SetValues(b, startB);
        TVX_BasicSelectionBrush_v4& tool = row.eraser ? *eraser : *brush;
        Start(tool, row.shift, row.alt);
        Dab(tool, a, listed);
        tool.OnFinishedStroke();
        std::vector<float> wantA = row.cleared ? std::vector<float>(25, 0.0f) : startA;
        for (const auto& [v, value] : row.changedA) wantA[static_cast<size_t>(v)] = value;
        const std::vector<float> wantB = row.cleared ? std::vector<float>(25, 0.0f) : startB;
        EXPECT_EQ(Values(a), wantA);
        EXPECT_EQ(Values(b), wantB);
        EXPECT_EQ(OnFinishedStrokeMeshCount, 1);
        EXPECT_FALSE(Tools()->IsSelecting());
        ASSERT_TRUE(Undo()->UndoAvailable());
        EXPECT_EQ(Undo()->GetUndoList()->GetLast()->kind, TVX_Undo_Selection);
        EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, tool.GetName());
        Undo()->Undo();
        EXPECT_EQ(Values(a), startA);
        EXPECT_EQ(Values(b), startB);
        EXPECT_FALSE(Undo()->UndoAvailable());
        Undo()->Redo();
        EXPECT_EQ(Values(a), wantA);
        EXPECT_EQ(Values(b), wantB);
    }
}

// In the polygon selection type the polygons around the dab's vertices are
// listed with the mean weight of their corners and mixed by the same rule,
// clamped: quad 5 (corners 6, 7, 12, 11 all at weight 1) gets 1; quad 0
// (one listed corner, 6) 1/4 weight, so t 1/16, k 49/64: 49/1024. At the
// stroke's end the vertices take the largest value of their polygons.
TEST_F(StrokeSelection, PolygonSelectionsMixThePolygonsAroundTheDab)
{
    App->SetSelectionType(eSelectionType_Polygons);
    Start(*brush, false, false);
    Dab(*brush, a, {{6, 1.0f}, {7, 1.0f}, {11, 1.0f}, {12, 1.0f}});
    brush->OnFinishedStroke();
    std::vector<float> want(16, 0.0f);
    want[5] = 1.0f;
    for (int q : {0, 2, 8, 10}) want[static_cast<size_t>(q)] = 0.0478515625f;  // one corner listed
    for (int q : {1, 4, 6, 9}) want[static_cast<size_t>(q)] = 0.15625f;        // two corners: weight 1/2
    EXPECT_EQ(PolygonValues(a), want);
    EXPECT_EQ(a->GetResolvedVSelect(6), 1.0f);
    EXPECT_EQ(a->GetResolvedVSelect(0), 0.0478515625f);
    EXPECT_EQ(a->GetResolvedVSelect(24), 0.0f);
}

// With symmetry on, the dab's entries on the painted side carry their mirror
// partners the same amount; a vertex on the plane (x = 0) changes once.
TEST_F(StrokeSelection, SymmetryChangesTheMirrorPartnersAlike)
{
    TVX_GetSymmetryManager()->UseSymmetry = true;
    Start(*brush, false, false);
    brush->DecideSymmetry(a);
    ASSERT_TRUE(brush->symmetric);
    ASSERT_NE(a->activeVertexMap, nullptr);
    // One painted-side vertex in each column of row 1 that is its own master.
    std::vector<TVX_AffectedEntry> listed;
    for (int v = 5; v < 10; ++v)
        if (a->activeVertexMap[v] == v) listed.push_back({v, 0.5f});
    ASSERT_EQ(listed.size(), 3u);
    Dab(*brush, a, listed);
    brush->OnFinishedStroke();
    for (const TVX_AffectedEntry& e : listed) {
        SCOPED_TRACE(e.index);
        const int partner = a->activeInverseVertexMap[e.index];
        EXPECT_EQ(a->GetResolvedVSelect(e.index), 0.15625f);
        EXPECT_EQ(a->GetResolvedVSelect(partner), 0.15625f);
    }
    EXPECT_EQ(a->GetResolvedVSelect(7), 0.15625f);  // on the plane: one step, not two
    int selected = 0;
    for (float w : Values(a)) selected += w > 0.0f;
    EXPECT_EQ(selected, 5);
}

// A replace stroke through the viewport: the vertex under the press is fully
// selected by the press's dab (strength 1, weight 1 at the centre) and every
// other value cleared; without hidden-surface removal the brush also reaches
// B's vertex right behind it. One undo restores both objects.
TEST_F(StrokeSelection, AStrokeThroughTheViewportSelectsUnderTheBrush)
{
    SetValues(b, std::vector<float>(25, 0.5f));
    ToolHardness = 1.0f;
    float x = 0, y = 0, x1 = 0, y1 = 0;
    ScreenOf(a, 12, x, y);
    ScreenOf(a, 13, x1, y1);
    ToolSize = (x1 - x) * 0.6f;  // reaches the centre vertex only
    Undo()->EmptyUndoStack();
    Stroke(*brush, x, y, x, y, 0);
    std::vector<float> want(25, 0.0f);
    want[12] = 1.0f;
    EXPECT_EQ(Values(a), want);
    EXPECT_EQ(Values(b), want);
    EXPECT_EQ(Tools()->currentTool, brush);
    Undo()->Undo();
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));
    EXPECT_EQ(Values(b), std::vector<float>(25, 0.5f));
    ToolHardness = 0.1f;
    ToolSize = 0.1f;
}

// With mirror X on, the viewport repeats the press at the mirrored position.
// The repeat must not start the stroke again: a replace stroke keeps the
// first press's dab on the right and adds the mirrored dab on the left.
TEST_F(StrokeSelection, AMirroredRepeatOfAReplacePressDoesNotClearAgain)
{
    ToolHardness = 1.0f;
    Tools()->MirrorX = true;
    float x = 0, y = 0, x1 = 0, y1 = 0, mirroredX = 0, mirroredY = 0;
    ScreenOf(a, 13, x, y);
    ScreenOf(a, 14, x1, y1);
    ScreenOf(a, 11, mirroredX, mirroredY);
    ToolSize = (x1 - x) * 0.6f;
    ASSERT_NEAR(mirroredX, -x, 1e-5f);
    Stroke(*brush, x, y, x, y, 0);
    std::vector<float> want(25, 0.0f);
    want[13] = want[11] = 1.0f;
    EXPECT_EQ(Values(a), want);
    ToolHardness = 0.1f;
    ToolSize = 0.1f;
}

// A replace click that reaches no mesh clears every selection, and the
// clearing is one undo step like any stroke.
TEST_F(StrokeSelection, AClickInEmptySpaceClearsAndUndoBringsItBack)
{
    SetValues(a, std::vector<float>(25, 0.75f));
    SetValues(b, std::vector<float>(25, 0.5f));
    Undo()->EmptyUndoStack();
    Stroke(*brush, 0.95f, 0.95f, 0.95f, 0.95f, 0);
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));
    EXPECT_EQ(Values(b), std::vector<float>(25, 0.0f));
    ASSERT_TRUE(Undo()->UndoAvailable());
    Undo()->Undo();
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.75f));
    EXPECT_EQ(Values(b), std::vector<float>(25, 0.5f));
}

}  // namespace
