/*
 * Checks the shared base of the paint brushes: how the stored blend type turns into the effective
 * one, which culling method, brush image and tiling follow from it, and which polygons a stroke
 * flags for painting. One brush is the current tool during a test, so the culling manager's
 * answers and the brush's own can be compared. Brush size, strength and hardness are globals
 * shared by the paint tools, and the viewports and the culling, tile and symmetry managers are
 * shared too, so several tests put values back by hand. The later tests add a small two-material
 * sheet, prepare the affected list, let the brush fill it through the octree and read back the
 * polygon indices.
 */
#include "paint/TVX_PaintBrush_BaseV3.h"

#include <set>
#include <vector>

#include "paint/PaintTestScene.h"
#include "core/TKZMLanguage.h"
#include "mesh/AffectedList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "support/ScopedPool.h"
#include "tools/ToolsFixture.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

namespace {

// The brush is a member of the fixture but is also registered as the current tool, so its lifetime
// and the tool change in TearDown() belong together.
struct PaintBase : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        Tools()->ChangeTool(nullptr, nullptr, &brush);
    }
    void TearDown() override
    {
        // The fixture's members are destroyed after TearDown(), so the tool manager has to move to
        // another tool while the brush still exists. The base class is torn down last because
        // Tools() is still needed here.
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        OS.SetAltHeld(false);
        OS.SetShiftHeld(false);
        ToolsTest::TearDown();
    }
    // The user's culling method as the culling manager hands it to the tool.
    void UserMethod(TCullingMethod method)
    {
        // The method is captured by value, since the getter is called after this function has
        // returned.
        TVX_Tools_AssignGetMainCullingMethod([method] { return method; });
    }
    TVX_PaintBrush_BaseV3 brush;
};

TEST_F(PaintBase, SharedValuesAtStartAndAcrossTools)
{
    EXPECT_FLOAT_EQ(PaintBrushSize, 0.1f);
    EXPECT_FLOAT_EQ(PaintBrushNewAspect, 1.0f);
    EXPECT_FLOAT_EQ(PaintBrushHardness, 0.0f);
    EXPECT_FLOAT_EQ(PaintBrushStrength, 1.0f);
    EXPECT_FLOAT_EQ(PaintBrushStepPercent, 0.1f);
    EXPECT_FLOAT_EQ(PaintBrushDensity, 1.0f);
    // A size set through one paint tool shows in every other.
    TVX_PaintBrush_BaseV3 other;
    // Written through one tool and read through the other, which works because GetSizePtr() hands
    // out the address of the global and not of a member.
    brush.SetSize(0.25f);
    EXPECT_FLOAT_EQ(other.GetSize(), 0.25f);
    EXPECT_EQ(other.GetSizePtr(), &PaintBrushSize);
    // The global outlives the fixture, so the starting value checked above is put back.
    brush.SetSize(0.1f);
    EXPECT_STREQ(brush.GetName(), "Paint Brush");
    EXPECT_TRUE(brush.flags & ToolFlag_Symmetry);
}

// The effective blend type: the erase override wins, then the Alt twin of
// the stored type; types without a twin ignore Alt.
TEST_F(PaintBase, BlendTypeWithAltTwinsAndEraseOverride)
{
    // Pairs of the stored type and the type in force with Alt: 11 becomes 18, 22 becomes 32, and
    // so on.
    const int twins[][2] = {{11, 18}, {12, 19}, {13, 20}, {22, 32}, {23, 33},
                            {25, 34}, {26, 35}, {27, 36}, {28, 37}};
    for (auto [stored, withAlt] : twins) {
        SCOPED_TRACE(stored);
        brush.SetBlendType(stored);
        // GetBlendType() looks at the Alt state kept in the brush, so the test sets that member
        // and leaves the keyboard alone.
        brush.altAtPress = false;
        EXPECT_EQ(brush.GetBlendType(), stored);
        brush.altAtPress = true;
        EXPECT_EQ(brush.GetBlendType(), withAlt);
        EXPECT_EQ(brush.GetTrueBlendType(), stored);
    }
    // The sweep also covers the right-hand values of the pairs: 18 has no twin of its own, so with
    // Alt it stays 18 and the mapping is never applied twice.
    for (int stored = 0; stored <= 45; ++stored) {
        bool hasTwin = false;
        for (auto [s, t] : twins) hasTwin |= s == stored;
        if (hasTwin) continue;
        brush.SetBlendType(stored);
        brush.altAtPress = true;
        EXPECT_EQ(brush.GetBlendType(), stored) << stored;
    }
    // Alt+Shift at the start of a use forces Erase, whatever is stored.
    brush.SetBlendType(22);
    // The keys must be down before BeforeUse(). The override then outlasts AfterUse() and gives
    // 45, while the stored 22 is untouched.
    OS.SetAltHeld(true);
    OS.SetShiftHeld(true);
    brush.BeforeUse();
    brush.AfterUse();
    EXPECT_EQ(brush.GetBlendType(), 45);
    EXPECT_EQ(brush.GetTrueBlendType(), 22);
    OS.SetShiftHeld(false);
    // This second use starts with Shift up and a stroke marked as running. It must end with both
    // the override and the stroke mark cleared. Alt is still down, so 22 now gives its twin 32 and
    // not 45.
    brush.strokeInProgress = true;
    brush.BeforeUse();
    brush.AfterUse();
    EXPECT_FALSE(brush.eraseOverride);
    EXPECT_FALSE(brush.strokeInProgress);
    EXPECT_EQ(brush.GetBlendType(), 32);
}

TEST_F(PaintBase, SettingATypeClearsTheSmudgeWarning)
{
    // Raised by hand so that the check below can only pass if SetBlendType() lowers it.
    SmudgeSpacingWarningGiven = true;
    brush.SetBlendType(3);
    EXPECT_FALSE(SmudgeSpacingWarningGiven);
    *brush.GetBlendTypePtr() = 7;
    // The pointer leads to the stored type itself, so a write through it shows here without a call
    // to SetBlendType().
    EXPECT_EQ(brush.GetTrueBlendType(), 7);
}

// The culling method in force for a paint tool: user's method, then the
// Smart and quick-render substitutions, then the raise for blend types
// that read neighbouring texels.
TEST_F(PaintBase, EffectiveCullingMethod)
{
    struct Case {
        TCullingMethod user;
        int blend;
        int special;
        TCullingMethod expected;
    };
    // The rows work in pairs. None with blend 2 is raised to PerVertex, while None with blend 0
    // stays None. PerPixelHard survives blend 2, but special mode 3 brings it down to PerVertex.
    // PerPolygon with blend 41 is already strong enough and is not changed.
    const Case cases[] = {
        {TCullingMethod_None, 2, 0, TCullingMethod_PerVertex},
        {TCullingMethod_PerPixelHard, 2, 0, TCullingMethod_PerPixelHard},
        {TCullingMethod_Smart, 0, 0, TCullingMethod_PerPixel},
        {TCullingMethod_Smart, 3, 0, TCullingMethod_PerPixel},
        {TCullingMethod_BackFaces, 42, 0, TCullingMethod_PerVertex},
        {TCullingMethod_PerPolygon, 41, 0, TCullingMethod_PerPolygon},
        {TCullingMethod_None, 0, 0, TCullingMethod_None},
        {TCullingMethod_None, 0, 3, TCullingMethod_PerVertex},
        {TCullingMethod_PerPixelHard, 0, 3, TCullingMethod_PerVertex},
        {TCullingMethod_PerPixel, 0, 2, TCullingMethod_PerPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << " blend " << c.blend << " mode " << c.special);
        UserMethod(c.user);
        viewports->SetSpecialDisplayMode(c.special);
        brush.SetBlendType(c.blend);
        EXPECT_EQ(brush.GetEffectiveCullingMethod(), c.expected);
    }
    // Back to the normal display, so that the special mode has no part in the checks that follow.
    viewports->SetSpecialDisplayMode(0);
    for (int blend : {2, 3, 29, 30, 41, 42}) {
        brush.SetBlendType(blend);
        EXPECT_FALSE(brush.CanUseNoCulling()) << blend;
        EXPECT_FALSE(brush.CanUseBackfaceCulling()) << blend;
    }
    // Type 4 is the counterexample: it permits both of the weaker methods that the six types above
    // refuse.
    brush.SetBlendType(4);
    EXPECT_TRUE(brush.CanUseNoCulling());
    EXPECT_TRUE(brush.CanUseBackfaceCulling());
}

TEST_F(PaintBase, BackfaceAndPerVertexCullingFollowTheMethodInForce)
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    ASSERT_NE(culling, nullptr);
    TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
    object->SetMesh(TVX_CreateNewMesh(object));
    TVX_Mesh* mesh = object->GetMesh();
    // The answer is not a threshold: PerVertex and PerPolygon say yes, but PerPixel says no again.
    const std::pair<TCullingMethod, bool> perVertex[] = {
        {TCullingMethod_None, false},     {TCullingMethod_BackFaces, false}, {TCullingMethod_PerVertex, true},
        {TCullingMethod_PerPolygon, true}, {TCullingMethod_PerPixel, false},
    };
    // Blend 0 does not raise the method. A type such as 2 would turn None into PerVertex and spoil
    // the first row.
    brush.SetBlendType(0);
    for (auto [method, expected] : perVertex) {
        culling->SetCullingMethod(method);
        EXPECT_EQ(brush.DoPerVertexCulling(), expected) << method;
    }
    culling->SetCullingMethod(TCullingMethod_None);
    EXPECT_FALSE(brush.DoBackfaceCulling(mesh));
    culling->SetCullingMethod(TCullingMethod_BackFaces);
    EXPECT_TRUE(brush.DoBackfaceCulling(mesh));
    // A double-sided object shows its back faces, so the same method no longer culls them.
    object->RenderDoubleSided = true;
    EXPECT_FALSE(brush.DoBackfaceCulling(mesh));
    // Smudge culls back faces even on a double-sided object.
    brush.SetBlendType(3);
    EXPECT_TRUE(brush.DoBackfaceCulling(mesh));
}

TEST_F(PaintBase, BrushImageAndTilingByBlendType)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    ASSERT_NE(tiles, nullptr);
    // Both switches are on during the sweep, so a false answer can come only from the blend type.
    tiles->TileBrushTexture = true;
    tiles->HasBrushImage = true;
    const int noTiling[] = {2, 3, 29, 30, 41, 42, 44};
    // The types without tiling, plus 4 and 45, which tile but take no image. The two lists
    // therefore have to be kept apart.
    const int noImage[] = {2, 3, 4, 29, 30, 41, 42, 44, 45};
    for (int blend = 0; blend <= 45; ++blend) {
        brush.SetBlendType(blend);
        EXPECT_EQ(brush.UseBrushTiling(), std::find(std::begin(noTiling), std::end(noTiling), blend) == std::end(noTiling))
            << blend;
        EXPECT_EQ(brush.UseBrushImage(), std::find(std::begin(noImage), std::end(noImage), blend) == std::end(noImage))
            << blend;
    }
    // Erase tiles but takes no image.
    brush.SetBlendType(45);
    EXPECT_TRUE(brush.UseBrushTiling());
    EXPECT_FALSE(brush.UseBrushImage());
    // With blend 0, which passed both checks in the sweep, the manager's switches alone now
    // decide.
    tiles->TileBrushTexture = false;
    brush.SetBlendType(0);
    EXPECT_FALSE(brush.UseBrushTiling());
    tiles->HasBrushImage = false;
    EXPECT_FALSE(brush.UseBrushImage());
    EXPECT_EQ(brush.GetBrushImage(), nullptr);
}

TEST_F(PaintBase, ColourIsTheApplicationsWithStrength)
{
    App->PrimaryBrushColor[0] = 0.25f;
    App->PrimaryBrushColor[1] = 0.5f;
    App->PrimaryBrushColor[2] = 0.75f;
    // Built after the application's colours are set, so the test does not depend on whether they
    // are taken at construction or at the call. The strength changes only afterwards, so it must
    // be read when the colour is asked for.
    TVX_PaintBrush_BaseV3 fresh;
    PaintBrushStrength = 0.4f;
    float colour[4];
    fresh.GetBrushColor4(colour);
    // The global can go back before the checks because the array already holds its own 0.4.
    PaintBrushStrength = 1.0f;
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[1], 0.5f);
    EXPECT_EQ(colour[2], 0.75f);
    EXPECT_EQ(colour[3], 0.4f);
    EXPECT_EQ(fresh.secondaryColor, App->SecondaryBrushColor);
}

TEST_F(PaintBase, ParametersCarryThePaintStrengthHint)
{
    // Starts from an empty list, so the count of 3 comes from a single UpdateParameters().
    brush.ClearParameters();
    brush.UpdateParameters();
    // Fatal on failure, because the loop below indexes entries 0 to 2.
    ASSERT_EQ(brush.parameters.Count(), 3);
    const struct {
        int name, hint;
        float* value;
        float min, max;
    } expected[] = {{110, 111, &PaintBrushSize, 0.001f, 1.0f},
                    {112, 435, &PaintBrushStrength, 0.01f, 1.0f},
                    {134, 135, &PaintBrushHardness, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TVX_Parameter* entry = brush.parameters[i];
        EXPECT_STREQ(entry->GetName(), Lang.GetText(expected[i].name));
        EXPECT_STREQ(entry->GetHint(), Lang.GetText(expected[i].hint));
        // Compares addresses: an entry must edit the shared global itself, not a copy of its
        // value.
        EXPECT_EQ(entry->GetData(), expected[i].value);
        EXPECT_TRUE(entry->percent);
        EXPECT_EQ(entry->GetFloatMin(), expected[i].min);
        EXPECT_EQ(entry->GetFloatMax(), expected[i].max);
    }
    // Only the first 62 characters are compared: 8 for the title, 1 for the line break and 53 for
    // the sentence. Text after them may change freely.
    EXPECT_EQ(std::string(brush.parameters[1]->GetHint()).substr(0, 62),
              "Strength\n- Determines the amount of paint that will be applied");
}

// Distances with the vertical scaled by height / width; the rim is outside.
TEST_F(PaintBase, RangeTestIsStrictAndAspectCorrected)
{
    TVX_Viewport* viewport = viewports->Viewport(0);
    viewport->Resize(0, 0, 400, 200);
    // The aspect is height over width, 200 / 400. The vertical distances below rely on it, so a
    // wrong value stops the test.
    ASSERT_FLOAT_EQ(viewport->Aspect, 0.5f);
    // 0.25 and 0.5 are exact in binary, so the points on the rim compare as truly equal and show
    // that the test is strict.
    PaintBrushSize = 0.25f;
    const TVX_Vector2 centre{0.0f, 0.0f};
    EXPECT_FALSE(brush.IsPointWithinBrushRange(viewport, 0.25f, 0.0f, centre));
    EXPECT_TRUE(brush.IsPointWithinBrushRange(viewport, 0.2499f, 0.0f, centre));
    EXPECT_FALSE(brush.IsPointWithinBrushRange(viewport, 0.0f, 0.5f, centre));  // 0.5 x 0.5 = 0.25
    // 0.49 x 0.5 = 0.245, just inside the radius of 0.25.
    EXPECT_TRUE(brush.IsPointWithinBrushRange(viewport, 0.0f, 0.49f, centre));
    PaintBrushSize = 0.1f;
}

TEST_F(PaintBase, DrawsItsCursorOverTheCurrentViewportOnly)
{
    // With -1 the mouse is over no viewport at all.
    viewports->MouseOverViewportIndex = -1;
    EXPECT_FALSE(brush.DrawsOwnMouseCursor());
    viewports->MouseOverViewportIndex = viewports->CurrentViewportIndex();
    EXPECT_TRUE(brush.DrawsOwnMouseCursor());
    // The modulo keeps the neighbouring index within 0 to 3, whichever viewport is current.
    viewports->MouseOverViewportIndex = (viewports->CurrentViewportIndex() + 1) % 4;
    EXPECT_FALSE(brush.DrawsOwnMouseCursor());
}

TEST_F(PaintBase, ClearingTheFocusEndsPainting)
{
    Tools()->SetPaintingFlag(true);
    brush.OnClearFocus();
    EXPECT_FALSE(Tools()->IsPainting());
}

// The sheet of PaintTestScene.h, every polygon under a stroke box that covers the viewport.
struct Flagging : PaintBase {
    void SetUp() override
    {
        PaintBase::SetUp();
        sheet.Build(*viewports);
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs with
        // null bindings.
        ASSERT_NE(sheet.colourBinding, nullptr);
        ASSERT_NE(sheet.glossyBinding, nullptr);
        object = sheet.object;
        mesh = sheet.mesh;
        viewport = sheet.viewport;
        colourBinding = sheet.colourBinding;
        glossyBinding = sheet.glossyBinding;
        // Starts without culling, so that a polygon missing from the list is missing for the
        // reason the test sets up.
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        brush.strokeMin[0] = brush.strokeMin[1] = -1.0f;
        brush.strokeMax[0] = brush.strokeMax[1] = 1.0f;
    }
    // Prepares the list for the mesh and then lets the brush fill it. Each entry must have full
    // weight, and a failed insert reveals a polygon listed twice. The returned set loses the
    // list's order, so a test that cares about order reads AffectedList afterwards.
    std::set<int> Flag()
    {
        AffectedList::Prepare(mesh);
        brush.FlagPolygonsThatAreInAffectedUVRangeViaOctree(mesh, viewport);
        std::set<int> listed;
        for (int i = 0; i < AffectedList::affectedPolygonCount; ++i) {
            EXPECT_EQ(AffectedList::affectedPolygons[i].weight, 1.0f);
            EXPECT_TRUE(listed.insert(AffectedList::affectedPolygons[i].index).second);
        }
        return listed;
    }
    // The sheet has 4 polygons to a row, and the last of each row has the other material. This
    // leaves 12 of the 16: 0, 1, 2, 4, 5, 6 and so on up to 14.
    static std::set<int> Skin()
    {
        std::set<int> all;
        for (int p = 0; p < 16; ++p)
            if (p % 4 != 3) all.insert(p);
        return all;
    }
    PaintSheet sheet;
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Viewport* viewport = nullptr;
    TKZMMaterialMap* colourBinding = nullptr;
    TKZMMaterialMap* glossyBinding = nullptr;
};

TEST_F(Flagging, ListsThePaintablePolygonsAndMarksTheirMaps)
{
    // Stale values as an earlier stroke might leave them; flagging has to reset both the rectangle
    // and the mark.
    colourBinding->paintedRectMin[0] = 0.3f;
    glossyBinding->affectedByStroke = true;
    // The bit is set on every polygon beforehand. Flagging must clear it on those it lists and
    // leave it on the rest, which the last loop checks.
    for (int p = 0; p < 16; ++p) mesh->polygonFlags[static_cast<size_t>(p)] |= 0x100;
    EXPECT_EQ(Flag(), Skin());
    EXPECT_TRUE(colourBinding->affectedByStroke);
    EXPECT_FALSE(glossyBinding->affectedByStroke);  // its material paints nothing here
    // The minimum is above the maximum, so the rectangle starts out empty.
    EXPECT_EQ(colourBinding->paintedRectMin[0], 2.0f);
    EXPECT_EQ(colourBinding->paintedRectMax[1], -2.0f);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ((mesh->polygonFlags[static_cast<size_t>(p)] & 0x100) != 0, p % 4 == 3) << p;
}

TEST_F(Flagging, HiddenLockedAndBadMaterialsAreLeftOut)
{
    mesh->polygonFlags[0] |= TKZMPolygon_Hidden;
    mesh->polygonFlags[1] |= TKZMPolygon_Locked;
    // One index is negative and one too large, so both ends of the range are covered.
    mesh->GetPolygon(4).material = -1;
    mesh->GetPolygon(5).material = 7;
    std::set<int> expected = Skin();
    for (int p : {0, 1, 4, 5}) expected.erase(p);
    EXPECT_EQ(Flag(), expected);
}

TEST_F(Flagging, NothingWhenNoMaterialIsRelevant)
{
    // Polygons still lie under the stroke box, but with this channel neither material has a map to
    // paint.
    viewport->MaterialChannelName = "Bump";
    EXPECT_TRUE(Flag().empty());
    EXPECT_FALSE(colourBinding->affectedByStroke);
}

// Selection-only mode: a mesh without selected vertices gives nothing while
// some but not all visible vertices are selected; with all selected the
// mode is off.
TEST_F(Flagging, SelectionOnlyMode)
{
    TVX_Object* other = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
    other->SetMesh(TVX_CreateNewMesh(other));
    BuildGridMesh(*other->GetMesh(), 1, 1);
    // One of the other mesh's four vertices is enough to turn the mode on for the whole scene,
    // although the sheet itself was not touched.
    other->GetMesh()->resolvedVertexSelection.data[0] = 1.0f;
    // The selection data is written directly, so the mesh has to be told before the next flagging
    // can take it into account.
    other->GetMesh()->OnSelectionChanged();
    EXPECT_TRUE(Flag().empty());
    for (int v = 0; v < 4; ++v) other->GetMesh()->resolvedVertexSelection.data[v] = 1.0f;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->resolvedVertexSelection.data[v] = 1.0f;
    other->GetMesh()->OnSelectionChanged();
    mesh->OnSelectionChanged();
    EXPECT_EQ(Flag(), Skin());
}

// Under SmartCulling only polygons with a corner marked in vertex channel 2.
TEST_F(Flagging, SmartCullingKeepsPolygonsTheCullerReached)
{
    // A paint brush itself turns SmartCulling into PerPixel; a derived tool
    // may keep it, as the family base does.
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Paint Brush"));
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
    // If Smart were replaced here as well, the vertex marks would not be consulted and the checks
    // below would prove nothing.
    ASSERT_EQ(TVX_GetCullingManager()->GetCullingMethod(), TCullingMethod_Smart);
    // A channel just taken into use has no marks, so at first no polygon passes.
    mesh->StartUsingCFlags(2);
    EXPECT_TRUE(Flag().empty());
    mesh->CFlag_FlagVertex(2, 0);   // corner of polygon 0 only
    // The sheet has 5 vertices to a row, so (2, 2) is 2 * 5 + 2 = 12. None of its four polygons
    // lies in the last column, so the material filter removes none of them.
    mesh->CFlag_FlagVertex(2, 12);  // grid vertex (2, 2): polygons 5, 6, 9, 10
    EXPECT_EQ(Flag(), (std::set<int>{0, 5, 6, 9, 10}));
}

// Per-vertex culling: a polygon whose corners all carry the viewport's
// vertex flag is hidden, unless symmetric editing applies to the mesh.
TEST_F(Flagging, ViewportVertexFlagUnlessSymmetric)
{
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_PerVertex);
    for (int v : {0, 1, 5, 6, 7}) mesh->vertexInfo[static_cast<size_t>(v)].flags |= viewport->UVCullFlag;
    std::set<int> expected = Skin();
    expected.erase(0);  // corners 0, 1, 6, 5; polygon 1 keeps corner 2
    EXPECT_EQ(Flag(), expected);
    // The vertex flags are still set, but a double-sided object ignores them and polygon 0
    // returns.
    object->RenderDoubleSided = true;
    EXPECT_EQ(Flag(), Skin());
    object->RenderDoubleSided = false;
    TVX_GetSymmetryManager()->UseSymmetry = true;
    object->SymmetryEnabled = true;
    EXPECT_EQ(Flag(), Skin());
    // The symmetry manager is shared, so its switch does not stay on after the test.
    TVX_GetSymmetryManager()->UseSymmetry = false;
}

// A sheet of 128 x 128 polygons, whose octree's nodes are shared out to the
// pool: every polygon that is shown and of a relevant material listed once,
// in the same order on 1 slot and on 8, and only the relevant map marked.
TEST_F(Flagging, ManyNodesListTheSameOrderOnAnyPool)
{
    constexpr int kSide = 128;
    BuildGridMesh(*mesh, kSide, kSide);
    std::set<int> expected;
    for (int p = 0; p < kSide * kSide; ++p) {
        // Taken from the column: columns 4, 9, 14 and so on up to 124 get the second material.
        // Hiding every seventh polygon follows a different rhythm, so the two filters overlap only
        // in places.
        const bool glossy = p % kSide % 5 == 4;
        mesh->GetPolygon(p).material = glossy ? 1 : 0;
        if (p % 7 == 0) mesh->polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
        if (!glossy && p % 7 != 0) expected.insert(p);
    }
    mesh->RecalculateNormals(false);
    // The grid has replaced the sheet's polygons, and flagging walks the octree, so it must be
    // rebuilt from the new mesh first.
    mesh->BuildOctree();
    const auto listed = [&](int slots) {
        // The pool size holds until the lambda returns, which covers the flagging.
        const ScopedPool pool(slots);
        Flag();
        std::vector<int> order;
        for (int i = 0; i < AffectedList::affectedPolygonCount; ++i) order.push_back(AffectedList::affectedPolygons[i].index);
        return order;
    };
    const std::vector<int> one = listed(1);
    EXPECT_EQ(std::set<int>(one.begin(), one.end()), expected);
    // Together with the equal sets this rules out duplicates, which a set alone would hide.
    EXPECT_EQ(one.size(), expected.size());
    EXPECT_EQ(listed(8), one);
    EXPECT_TRUE(colourBinding->affectedByStroke);
    EXPECT_FALSE(glossyBinding->affectedByStroke);
}

}  // namespace
