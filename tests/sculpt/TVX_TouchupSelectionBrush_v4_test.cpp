// The selection touch-up brush: every mode's values on object A (a 4 x 4
// grid, vertex (i, j) = 5 j + i, the centre 12), undo and redo of each, the
// sharpness and artifact measures, the Type list and the polygon switch.
#include <cmath>
#include <numbers>

#include "app/undo/TVX_Undo.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "sculpt/SelectionFixture.h"
#include "tools/TVX_Parameter.h"

namespace {

struct TouchupSelection : SelectionTest {
    void SetUp() override
    {
        SelectionTest::SetUp();
        touchup = ToolNamed<TVX_TouchupSelectionBrush_v4>("Selection Touch-up");
        ASSERT_NE(touchup, nullptr);
        ToolStrength = 1.0f;
    }
    void TearDown() override
    {
        ToolStrength = 1.0f;
        SelectionTest::TearDown();
    }
    // One stroke of one dab with the listed entries on `mesh`, as the stroke
    // base runs it, ended by the release's steps.
    void Stroke(TVX_Mesh* mesh, const std::vector<TVX_AffectedEntry>& listed, bool shift = false, bool alt = false)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, touchup);
        touchup->shiftAtPress = shift;
        touchup->altAtPress = alt;
        for (auto& [object, m] : TVX_ObjectMeshes(0)) m->SetPropertyBool(TVX_BrushV4_TouchedProperty, false);
        touchup->BeforeFirstIteration();
        AffectedList::Prepare(mesh);
        for (const TVX_AffectedEntry& e : listed) AffectedList::AddVertex(e.index, e.weight);
        touchup->PrepareMeshForIterationIteration(mesh);
        touchup->PerformIterationOnMesh(mesh);
        touchup->UpdateMeshAfterIteration(mesh);
        touchup->OnFinishedStroke();
        touchup->AfterUse();
    }
    TVX_TouchupSelectionBrush_v4* touchup = nullptr;
};

// Every mode on A with exact results. The value moves from old toward the
// target by a = strength x weight; the neighbourhood modes see the values
// before the dab. The select modes (4 to 8) clear every object's selection
// in replace mode; the adjusting ones (0 to 3) keep it, and so does Shift.
// Undo brings back A and B, redo the stroke's result.
TEST_F(TouchupSelection, EveryModeGivesItsValuesAndUndoRedoRestoreThem)
{
    using T = TVX_TouchupSelectionBrush_v4;
    std::vector<float> centre(25, 0.0f), allButCentre(25, 1.0f), hardening(25, 0.0f);
    centre[12] = 1.0f;
    allButCentre[12] = 0.0f;
    hardening[6] = 0.3f, hardening[7] = 0.299f, hardening[8] = 0.9f;
    const std::vector<float> startB(25, 0.5f);
    struct Row {
        const char* name;
        int type;
        bool shift, alt;
        std::vector<float> start;
        std::vector<TVX_AffectedEntry> listed;
        std::vector<std::pair<int, float>> changed;  // against the start (or 0 when cleared)
        bool cleared;
    };
    const Row rows[] = {
        // The centre at 1 averages its 16 corners, itself in each of its 4
        // quads: 1/4. Vertex 7 sees the centre in 2 of its 16 corners: 1/8, half way: 1/16.
        {"soften", T::Soften, false, false, centre, {{12, 1.0f}, {7, 0.5f}}, {{12, 0.25f}, {7, 0.0625f}}, false},
        // Vertex 6 shares a quad with the centre (diagonally): fully selected;
        // vertex 0 does not: unchanged.
        {"grow", T::Grow, false, false, centre, {{6, 1.0f}, {0, 1.0f}, {18, 0.5f}}, {{6, 1.0f}, {18, 0.5f}}, false},
        {"shrink", T::Shrink, false, false, allButCentre, {{6, 1.0f}, {0, 1.0f}, {18, 0.5f}},
         {{6, 0.0f}, {18, 0.5f}}, false},
        // 0.3 goes toward 1, exactly 0.299 toward 0, half way.
        {"harden", T::Harden, false, false, hardening, {{6, 0.5f}, {7, 0.5f}, {8, 1.0f}},
         {{6, 0.3f + (1.0f - 0.3f) * 0.5f}, {7, 0.299f - 0.299f * 0.5f}, {8, 1.0f}}, false},
        // Only the grid's border lies on open edges; a fresh selection.
        {"open vertices", T::OpenVertices, false, false, centre, {{0, 1.0f}, {6, 1.0f}, {12, 1.0f}, {2, 0.5f}},
         {{0, 1.0f}, {2, 0.5f}}, true},
        {"open vertices with Shift", T::OpenVertices, true, false, centre, {{0, 1.0f}, {6, 1.0f}}, {{0, 1.0f}}, false},
        // Alt subtracts with the selection brush's rule whatever the type.
        {"soften with Alt", T::Soften, false, true, allButCentre, {{6, 0.5f}, {0, 1.0f}},
         {{6, 1.0f - 0.15625f}, {0, 0.0f}}, false},
        // A flat grid has no sharp vertex: a fresh, empty selection.
        {"sharp", T::Sharp, false, false, centre, {{12, 1.0f}, {0, 1.0f}}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        touchup->type = row.type;
        Undo()->EmptyUndoStack();
        SetValues(a, row.start);
        SetValues(b, startB);
        Stroke(a, row.listed, row.shift, row.alt);
        std::vector<float> wantA = row.cleared ? std::vector<float>(25, 0.0f) : row.start;
        for (const auto& [v, value] : row.changed) wantA[static_cast<size_t>(v)] = value;
        const std::vector<float> wantB = row.cleared ? std::vector<float>(25, 0.0f) : startB;
        EXPECT_EQ(Values(a), wantA);
        EXPECT_EQ(Values(b), wantB);
        ASSERT_TRUE(Undo()->UndoAvailable());
        EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Selection Touch-up");
        Undo()->Undo();
        EXPECT_EQ(Values(a), row.start);
        EXPECT_EQ(Values(b), startB);
        Undo()->Redo();
        EXPECT_EQ(Values(a), wantA);
        EXPECT_EQ(Values(b), wantB);
    }
}

// Random with a fixed seed: each listed vertex, from the last to the first,
// moves by a x y with y = x |x|, x = KZMrandom(2000) / 1000 - 1, clamped to
// 0..1; the draws are replayed here from the same seed. Undo and redo restore.
TEST_F(TouchupSelection, RandomMovesByTheSeededDraws)
{
    touchup->type = TVX_TouchupSelectionBrush_v4::Random;
    std::vector<float> start(25);
    for (int v = 0; v < 25; ++v) start[static_cast<size_t>(v)] = static_cast<float>(v) / 24.0f;
    std::vector<TVX_AffectedEntry> listed;
    for (int v = 0; v < 25; v += 2) listed.push_back({v, v % 4 == 0 ? 1.0f : 0.5f});
    SetValues(a, start);
    Undo()->EmptyUndoStack();
    KZMSetRandomSeed(1234);
    Stroke(a, listed, true);
    KZMSetRandomSeed(1234);
    std::vector<float> want = start;
    for (auto e = listed.rbegin(); e != listed.rend(); ++e) {
        const float x = static_cast<float>(KZMrandom(2000)) / 1000.0f - 1.0f;
        float& w = want[static_cast<size_t>(e->index)];
        w = std::clamp(w + e->weight * x * std::fabs(x), 0.0f, 1.0f);
    }
    EXPECT_EQ(Values(a), want);
    EXPECT_NE(Values(a), start);
    Undo()->Undo();
    EXPECT_EQ(Values(a), start);
    Undo()->Redo();
    EXPECT_EQ(Values(a), want);
}

// Sharp on a roof: two strips of quads meeting at a ridge along y, each
// turned 60 degrees from the ridge's vertex normal. A ridge vertex has
// sharpness 2/3 and with Low Cutoff 0.5 gains (2/3 - 1/2) / (1/2) = 1/3;
// with the roof turned 45 degrees a side (sharpness 1/2) it gains nothing.
TEST_F(TouchupSelection, SharpSelectsAboveTheLowCutoff)
{
    for (const double degrees : {60.0, 45.0}) {
        SCOPED_TRACE(degrees);
        const double t = degrees * std::numbers::pi / 180.0;
        const float h = static_cast<float>(std::tan(t));  // the slope's fall over a run of 1
        MeshSpec roof;
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i) roof.positions.insert(roof.positions.end(), {float(i) - 1.0f, float(j), i == 1 ? 0.0f : -h});
        roof.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
        TVX_Object* object = AddObject(roof);
        TVX_Mesh* mesh = object->GetMesh();
        touchup->type = TVX_TouchupSelectionBrush_v4::Sharp;
        touchup->lowCutoff = 0.5f;
        Stroke(mesh, {{4, 1.0f}, {3, 1.0f}}, true);
        EXPECT_NEAR(mesh->GetResolvedVSelect(4), degrees == 60.0 ? 1.0f / 3.0f : 0.0f, 1e-5f);
        EXPECT_EQ(mesh->GetResolvedVSelect(3), 0.0f);  // on one slope only: flat
    }
}

// Artifacts measures how the largest angle between a vertex normal and its
// polygons' normals changed against the mesh without morphs: nothing on an
// unmorphed mesh; a vertex lifted by a morph gains. The stroke's cache of
// unmorphed normals lives on the object until the release's after-use, and
// taking it leaves the mesh's shape and normals as they were.
TEST_F(TouchupSelection, ArtifactsSelectWhatAMorphBent)
{
    touchup->type = TVX_TouchupSelectionBrush_v4::Artifacts;
    touchup->lowCutoff = 0.0f;
    std::vector<TVX_AffectedEntry> everything;
    for (int v = 0; v < 25; ++v) everything.push_back({v, 1.0f});
    Stroke(a, everything);
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));

    TVX_Morph* morph = SculptMorph(a);
    morph->GetVertex(12)[2] = 0.5f;
    a->ResolveMorphs(false);
    a->RecalculateNormals(false);
    const std::vector<float> normals(a->vertexNormals.GetData(), a->vertexNormals.GetData() + 75);
    const std::vector<float> shown(a->resolvedVertices.GetData(), a->resolvedVertices.GetData() + 75);
    float* origNormals = nullptr;
    float* origPolyNormals = nullptr;
    ASSERT_TRUE(GetDataForSelectArtifacts(a, origNormals, origPolyNormals));
    EXPECT_EQ(std::vector<float>(a->vertexNormals.GetData(), a->vertexNormals.GetData() + 75), normals);
    EXPECT_EQ(std::vector<float>(a->resolvedVertices.GetData(), a->resolvedVertices.GetData() + 75), shown);
    for (int v = 0; v < 25; ++v) EXPECT_EQ(origNormals[3 * v + 2], 1.0f) << v;  // the flat grid's normals
    // The lifted centre's (still vertical) normal against its quads' normals:
    // a quad with one corner 0.5 up has the normal of its diagonals' cross
    // product, (1, 1, 0.5) x (-1, 1, 0) = (-0.5, -0.5, 2), tilted by
    // atan(sqrt(0.5) / 2). A far corner is untouched.
    const double tilt = std::atan(std::sqrt(0.5) / 2.0);
    EXPECT_NEAR(GetArtifactValue(a, 12, origNormals, origPolyNormals), tilt, 1e-5);
    EXPECT_EQ(GetArtifactValue(a, 0, origNormals, origPolyNormals), 0.0f);
    KZMfree(origNormals);
    KZMfree(origPolyNormals);

    Tools()->ChangeTool(nullptr, nullptr, touchup);
    touchup->shiftAtPress = touchup->altAtPress = false;
    touchup->BeforeFirstIteration();
    AffectedList::Prepare(a);
    for (const TVX_AffectedEntry& e : everything) AffectedList::AddVertex(e.index, e.weight);
    touchup->PrepareMeshForIterationIteration(a);
    touchup->PerformIterationOnMesh(a);
    int32_t n = 0;
    EXPECT_NE(a->GetOwnerObject()->PropertyFloatArray("ARTIFACTS_OrigNormals", n), nullptr);
    EXPECT_EQ(n, 25);
    touchup->OnFinishedStroke();
    touchup->AfterUse();
    EXPECT_EQ(a->GetOwnerObject()->PropertyFloatArray("ARTIFACTS_OrigNormals", n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_NEAR(a->GetResolvedVSelect(12), tilt, 1e-5);
    EXPECT_EQ(a->GetResolvedVSelect(0), 0.0f);
    EXPECT_GT(a->GetResolvedVSelect(7), 0.0f);  // beside the lift: its quads tilt too
}

// The Type list answers the framework's commands; choosing a type queues
// the tool panel's rebuild, which greys "Low Cutoff" out except for Sharp
// and Artifacts. The touch-up works on vertices only: a stroke in the
// polygon selection type switches to vertices with warning 1671.
TEST_F(TouchupSelection, TheTypeListAndTheVertexOnlyRule)
{
    touchup->UpdateAllParameters();
    TVX_Parameter* list = nullptr;
    for (int i = 0; i < touchup->parameters.Count(); ++i)
        if (touchup->parameters[i]->type == TVX_Parameter_List) list = touchup->parameters[i];
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(touchup->parameters[touchup->headerParameterCount], list);
    const struct {
        int index;
        std::string label, hint;
    } rows[] = {
        {0, Lang.GetText(114), Lang.GetText(115)}, {3, Lang.GetText(1298), Lang.GetText(1299)},
        {6, Lang.GetText(1294), Lang.GetText(1295)}, {8, Lang.GetText(675), Lang.GetText(676)},
        {9, "ERROR", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        KZMEvent event(list->GetID(), 0);
        event.SetIndex(row.index);
        ASSERT_TRUE(TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(&event));
        EXPECT_EQ(SelectionText(event.GetStringParameter(0)), row.label);
        event.SetCommand(1);
        ASSERT_TRUE(TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(&event));
        EXPECT_EQ(SelectionText(event.GetStringParameter(0)), row.hint);
    }
    KZMEvent count(list->GetID(), 4);
    ASSERT_TRUE(TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(&count));
    EXPECT_EQ(count.intParams[0], 9);
    for (const int type : {7, 2}) {
        // The rebuild below frees the parameters: look the list up afresh.
        KZMEvent choose(touchup->parameters[touchup->headerParameterCount]->GetID(), 3);
        choose.SetIndex(type);
        commands.clear();
        ASSERT_TRUE(TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(&choose));
        EXPECT_EQ(touchup->type, type);
        EXPECT_EQ(Count(12015), 1);
        touchup->ClearParameters();
        touchup->UpdateAllParameters();
        TVX_Parameter* cutoff = touchup->FindParameter(&touchup->lowCutoff);
        ASSERT_NE(cutoff, nullptr);
        EXPECT_EQ(cutoff->DisplayEnabled(), type == 7);
    }
    KZMEvent unknown(12345, 0);
    EXPECT_FALSE(TVX_TouchupSelectionBrush_v4::TouchupType_ListFunc(&unknown));

    App->SetSelectionType(eSelectionType_Polygons);
    touchup->type = TVX_TouchupSelectionBrush_v4::Grow;
    SetValues(a, std::vector<float>(25, 0.0f));
    a->resolvedVertexSelection.data[12] = 1.0f;
    Stroke(a, {{6, 1.0f}});
    EXPECT_EQ(App->GetSelectionType(), eSelectionType_Vertices);
    EXPECT_EQ(Warned(Lang.GetText(1671)), 1);
    EXPECT_EQ(a->GetResolvedVSelect(6), 1.0f);
}

}  // namespace
