// The named painting, culling, input and symmetry settings: check-box
// commands by name toggle and ask the box to follow (15001), clicks take the
// box's state; the follow-ups of each; the per-object symmetry commands over
// the highlighted objects; nothing at all while the dispatcher is off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "commands/NamedGroupTest.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

namespace {

using NamedSettings = NamedGroupTest;

// Each row: the command, the flag it switches, and what follows the switch.
TEST_F(NamedSettings, CheckBoxSettingsToggleByNameAndFollowClicks)
{
    TVX_ToolManager* tools = Tools();
    ASSERT_NE(tools, nullptr);
    // Flags live on two different objects, so a row holds a function that returns a reference; the
    // same row can then both read the flag and write it.
    struct Row {
        const char* name;
        std::function<bool&()> flag;
        std::vector<int> posts;  // besides 15001, per switch
        int panel;               // panel refreshes per switch
    };
    // The explicit bool& return type matters: plain deduction would drop the reference and return
    // a copy of the flag, and writes through the row would no longer reach the setting.
    const auto tool = [tools](bool TVX_ToolManager::*flag) { return [tools, flag]() -> bool& { return tools->*flag; }; };
    const auto app = [](bool TVX_Application::*flag) { return [flag]() -> bool& { return App->*flag; }; };
    const Row rows[] = {
        {"SetMirrorX", tool(&TVX_ToolManager::MirrorX), {}, 0},
        {"SetMirrorY", tool(&TVX_ToolManager::MirrorY), {}, 0},
        {"SetExtraSoftBrushStrokes", tool(&TVX_ToolManager::ExtraSoftBrushStrokes), {}, 0},
        {"SetLockAlphaMask", tool(&TVX_ToolManager::LockAlphaMask), {}, 0},
        {"SetAntiAlias", tool(&TVX_ToolManager::AntiAlias), {}, 0},
        {"SetSnapToClosestVertex", app(&TVX_Application::SnapToClosestVertex), {}, 1},
        {"SetPaintChannelCurrent", tool(&TVX_ToolManager::PaintChannelCurrent), {1034}, 0},
        {"SetPaintChannelColor", tool(&TVX_ToolManager::PaintChannelColor), {1034}, 0},
        {"SetPaintChannelBump", tool(&TVX_ToolManager::PaintChannelBump), {1034}, 0},
        {"SetPaintChannelTransparent", tool(&TVX_ToolManager::PaintChannelTransparent), {1034}, 0},
        {"SetPaintChannelDisplacement", tool(&TVX_ToolManager::PaintChannelDisplacement), {1034}, 0},
        {"SetPaintChannelAmbient", tool(&TVX_ToolManager::PaintChannelAmbient), {1034}, 0},
        {"SetPaintChannelSpecular", tool(&TVX_ToolManager::PaintChannelSpecular), {1034}, 0},
        {"SetMouseWheelNavZoom", app(&TVX_Application::MouseWheelNavZoom), {}, 0},
        {"SetMouseWheelVarySize", app(&TVX_Application::MouseWheelVarySize), {}, 0},
        {"SetMouseWheelVaryStrength", app(&TVX_Application::MouseWheelVaryStrength), {}, 0},
        {"SetMouseWheelVaryHardness", app(&TVX_Application::MouseWheelVaryHardness), {}, 0},
        {"SetMouseWheelVaryDensity", app(&TVX_Application::MouseWheelVaryDensity), {}, 0},
        {"SetTabletVarySize", app(&TVX_Application::TabletPressureVariesPseudoSize), {}, 0},
        {"SetTabletVaryStrength", app(&TVX_Application::TabletPressureVariesStrength), {}, 0},
        {"SetTabletVaryHardness", app(&TVX_Application::TabletPressureVariesHardness), {}, 0},
        {"SetTabletVaryDensity", app(&TVX_Application::TabletPressureVariesDensity), {}, 0},
        {"SetBrushImageSymmetry", app(&TVX_Application::BrushImageSymmetry), {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The starting value is read, not assumed, so the row holds whatever the setting's default
        // is.
        const bool start = row.flag();
        ClearCounts();
        Call(row.name);
        EXPECT_EQ(row.flag(), !start);
        // The whole queue is compared, order included: 15001 comes first, then the row's own
        // posts. A channel row expects 15001, 1034 and a mouse-wheel row 15001 alone.
        std::vector<int> expected{15001};
        expected.insert(expected.end(), row.posts.begin(), row.posts.end());
        EXPECT_EQ(queued, expected);
        EXPECT_EQ(panelRefreshes, row.panel);
        // Counts are deliberately not cleared before this second call, so the two switches
        // together must have queued 15001 twice.
        Call(row.name);
        EXPECT_EQ(row.flag(), start);
        EXPECT_EQ(Queued(15001), 2);
        // A click on a checked box turns the setting on, whatever it was; no 15001.
        for (bool before : {false, true}) {
            // Both starting values are tried because a click that merely toggled would pass from
            // false and fail from true.
            row.flag() = before;
            ClearCounts();
            Click(row.name, 1);
            EXPECT_TRUE(row.flag());
            EXPECT_EQ(Queued(15001), 0);
        }
        // This also leaves the flag off for the gate check below, where a toggle that slipped
        // through would show as true.
        Click(row.name, 0);
        EXPECT_FALSE(row.flag());
        // Nothing while the dispatcher is off.
        TVX_NamedCommandGate().DisableSetEvents();
        // Cleared after the click above, so that an empty queue speaks for the gated call alone.
        ClearCounts();
        Call(row.name);
        EXPECT_FALSE(row.flag());
        EXPECT_TRUE(queued.empty());
        // The gate must be open again before the next row, whose first call would otherwise change
        // nothing.
        TVX_NamedCommandGate().EnableSetEvents();
    }
    // The wheel's modes are independent check boxes here.
    App->MouseWheelNavZoom = true;
    // Zoom is on and size off before the call; if the modes excluded each other, switching size on
    // would clear zoom.
    App->MouseWheelVarySize = false;
    Call("SetMouseWheelVarySize");
    EXPECT_TRUE(App->MouseWheelNavZoom);
    EXPECT_TRUE(App->MouseWheelVarySize);
}

TEST_F(NamedSettings, CullingMethods)
{
    TVX_CullingManager* culling = Hub()->CullingManager();
    ASSERT_NE(culling, nullptr);
    const std::pair<const char*, TCullingMethod> rows[] = {
        {"SetCullingMethod_Backface", TCullingMethod_BackFaces}, {"SetCullingMethod_SmartCulling", TCullingMethod_Smart},
        {"SetCullingMethod_PerVertex", TCullingMethod_PerVertex}, {"SetCullingMethod_PerPolygon", TCullingMethod_PerPolygon},
        {"SetCullingMethod_PerPixel", TCullingMethod_PerPixel},   {"SetCullingMethod_None", TCullingMethod_None},
    };
    // The order of the rows matters for what follows: the last one leaves the method at None, so
    // the call with an argument after the loop has a real change to make.
    for (const auto& [name, method] : rows) {
        SCOPED_TRACE(name);
        ClearCounts();
        Call(name);
        EXPECT_EQ(culling->GetMainCullingMethod(), method);
        EXPECT_EQ(panelRefreshes, 1);
    }
    // The general command takes the method as its argument instead of carrying it in its name.
    Call("SetCullingMethod", TCullingMethod_PerVertex);
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerVertex);
    ClearCounts();
    // The unsupported variant still switches, falling back to plain per-pixel culling besides
    // giving the warning. The method was per-vertex just before, so the fallback is a visible
    // change.
    Call("SetCullingMethod_PerPixelHard");
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerPixel);
    EXPECT_EQ(messages, (std::vector<std::string>{"! PerPixelHard is not supported"}));
    TVX_NamedCommandEvent event;
    // The setter takes a percentage and stores a fraction: 30 becomes 0.3.
    TVX_SetPerPixelPrecision(event, 30.0f);
    EXPECT_FLOAT_EQ(culling->PerPixelPrecision(), 30.0f * 0.01f);
    TVX_NamedCommandGate().DisableSetEvents();
    // With the gate off the method must stay at per-pixel, as the fallback above left it.
    Call("SetCullingMethod_None");
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerPixel);
}

TEST_F(NamedSettings, AngleFadeAndInputFractions)
{
    // Set off first, so that a single toggle has one possible result.
    SetDoAngleFade(false);
    Call("SetFadeByAngle");
    EXPECT_TRUE(GetDoAngleFade());
    Click("SetFadeByAngle", 0);
    EXPECT_FALSE(GetDoAngleFade());
    TVX_NamedCommandEvent event;
    // Each setter gets a different percentage, here 45 and 15, so a value stored in the wrong
    // field would show.
    TVX_SetFadeCutoff(event, 45.0f);
    TVX_SetFadeFalloff(event, 15.0f);
    EXPECT_FLOAT_EQ(GetFadeCutoff(), 45.0f * 0.01f);
    EXPECT_FLOAT_EQ(GetFadeFalloff(), 15.0f * 0.01f);
    TVX_SetMouseWheelSensitivity(event, 80.0f);
    TVX_SetTabletSensitivity(event, 60.0f);
    TVX_SetTabletCutoff(event, 5.0f);
    EXPECT_FLOAT_EQ(App->MouseWheelSensitivity, 80.0f * 0.01f);
    EXPECT_FLOAT_EQ(App->TabletSensitivity, 60.0f * 0.01f);
    EXPECT_FLOAT_EQ(App->TabletCutoff, 5.0f * 0.01f);
    TVX_NamedCommandGate().DisableSetEvents();
    // The gate also holds for setters called directly and not by name: 50 would give 0.5, but the
    // cutoff stays at 0.05.
    TVX_SetTabletCutoff(event, 50.0f);
    EXPECT_FLOAT_EQ(App->TabletCutoff, 5.0f * 0.01f);
}

// At most two deformer axes stay locked.
TEST_F(NamedSettings, DeformerLocksKeepOneAxisFree)
{
    TVX_ToolManager* tools = Tools();
    struct Row {
        bool x, y, z;  // before
        const char* name;
        bool ex, ey, ez;  // after
    };
    // The first three rows ask for a third lock, which releases another axis: X gives way to Z,
    // and Z gives way to X or Y. In the fourth a second lock fits and nothing is released. In the
    // last the axis is already locked, so the command simply unlocks it.
    const Row rows[] = {
        {true, true, false, "SetDeformerLockZ", false, true, true},
        {false, true, true, "SetDeformerLockX", true, true, false},
        {true, false, true, "SetDeformerLockY", true, true, false},
        {true, false, false, "SetDeformerLockY", true, true, false},
        {true, true, false, "SetDeformerLockX", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All three locks are written for every row, so no row depends on the result of the one
        // before.
        tools->DeformerLockX = row.x;
        tools->DeformerLockY = row.y;
        tools->DeformerLockZ = row.z;
        ClearCounts();
        Call(row.name);
        EXPECT_EQ(tools->DeformerLockX, row.ex);
        EXPECT_EQ(tools->DeformerLockY, row.ey);
        EXPECT_EQ(tools->DeformerLockZ, row.ez);
        // One post and one panel refresh per command, even where two locks change at once.
        EXPECT_EQ(queued, (std::vector<int>{15001}));
        EXPECT_EQ(panelRefreshes, 1);
    }
}

TEST_F(NamedSettings, GlobalSymmetrySwitches)
{
    TVX_SymmetryManager* symmetry = Hub()->SymmetryManager();
    ASSERT_NE(symmetry, nullptr);
    symmetry->UseSymmetry = false;
    Call("SetUseSymmetry");
    EXPECT_TRUE(symmetry->UseSymmetry);
    EXPECT_EQ(messages.back(), "> Symmetry ON");
    Call("SetUseSymmetry");
    EXPECT_EQ(messages.back(), "> Symmetry OFF");
    EXPECT_EQ(panelRefreshes, 2);
    const bool flip = symmetry->FlipSymmetry;
    Call("SetFlipSymmetry");
    EXPECT_EQ(symmetry->FlipSymmetry, !flip);
    // This flag belongs to the application and not to the symmetry manager; it starts on so that
    // the toggle must report OFF.
    App->BrushImageSymmetry = true;
    Call("SetBrushImageSymmetry");
    EXPECT_EQ(messages.back(), "> Brush Image Symmetry - OFF");
}

// The per-object symmetry settings over three highlighted objects.
TEST_F(NamedSettings, PerObjectSymmetryOverTheHighlightedObjects)
{
    TVX_Object* objects[] = {AddGridObject("A"), AddGridObject("B"), AddGridObject("C")};
    for (TVX_Object* object : objects) object->SetMultiSelected(true);
    // Mixed on purpose: toggling each object by itself would give off, on, off, while the command
    // must bring all three to one common value.
    const bool enabled[] = {true, false, true};
    for (int i = 0; i < 3; ++i) objects[i]->SymmetryEnabled = enabled[i];
    ClearCounts();
    Call("SymmetryEnabledChecked");
    for (TVX_Object* object : objects) EXPECT_FALSE(object->SymmetryEnabled) << object->GetName();
    // The follow-ups are queued once for the whole run, not once per object.
    EXPECT_EQ(queued, (std::vector<int>{15001, 7033, 12015, 12022}));
    Click("SymmetryEnabledChecked", 1);
    for (TVX_Object* object : objects) EXPECT_TRUE(object->SymmetryEnabled) << object->GetName();

    // By name: pre-smoothing off and axis x for all, never toggled.
    for (TVX_Object* object : objects) {
        // Both fields start away from the values the commands write, so an object that was skipped
        // would be noticed.
        object->GetMesh()->SymmetryPreSmooth = true;
        object->GetMesh()->SymmetryAxis = 2;
    }
    ClearCounts();
    // Called twice because a toggle would end up back at true.
    Call("SymmetryPreSmoothChecked");
    Call("SymmetryPreSmoothChecked");
    Call("SymmetryAxisSelected");
    for (TVX_Object* object : objects) {
        EXPECT_FALSE(object->GetMesh()->SymmetryPreSmooth);
        EXPECT_EQ(object->GetMesh()->SymmetryAxis, 0);
    }
    // Each pre-smoothing call queues three follow-ups, the axis call only 7033, and neither asks
    // for 15001.
    EXPECT_EQ(queued, (std::vector<int>{7033, 12015, 12022, 7033, 12015, 12022, 7033}));
    // For the axis the control's state is the index of the axis, not an on/off value.
    Click("SymmetryAxisSelected", 1);
    for (TVX_Object* object : objects) EXPECT_EQ(object->GetMesh()->SymmetryAxis, 1);

    TVX_NamedCommandEvent event;
    // Unlike the percentage settings, offset and precision are stored as given, without scaling.
    TVX_SymmetryOffsetChanged(event, 0.25f);
    TVX_SymmetryPrecisionChanged(event, 6.0f);
    for (TVX_Object* object : objects) {
        EXPECT_FLOAT_EQ(object->GetMesh()->SymmetryOffset, 0.25f);
        EXPECT_FLOAT_EQ(object->GetMesh()->SymmetryPrecision, 6.0f);
    }
}

// The plane through the selected centre-line vertices; objects without
// any are warned about and left as they were, in the same run.
TEST_F(NamedSettings, SymmetryOffsetFromTheSelection)
{
    TVX_Object* first = AddGridObject("First");   // x of the columns: 0, 0.5, 1
    TVX_Object* second = AddGridObject("Second");
    first->SetMultiSelected(true);
    second->SetMultiSelected(true);
    TVX_Mesh* mesh = first->GetMesh();
    mesh->SymmetryAxis = 0;
    mesh->SetVSelect(0, 1.0f);       // x 0
    mesh->SetVSelect(4, 1.0f);       // x 0.5, on the centre line
    // The weight is too small to count as selected. Counted in full, this vertex would move the
    // result from 0.25, midway between 0 and 0.5, to 0.5.
    mesh->SetVSelect(2, 0.0499f);    // x 1, not counted
    mesh->AfterFullSelection();
    // An offset well outside the grid's x range of 0 to 1, so any value computed from its vertices
    // would be recognised.
    second->GetMesh()->SymmetryOffset = 7.0f;
    // Its only weighted vertex is below what counts, so the object is treated as having no
    // selection.
    second->GetMesh()->SetVSelect(5, 0.0499f);
    second->GetMesh()->AfterFullSelection();
    ClearCounts();
    Call("GetSymmetryOffsetFromSelectionPressed");
    EXPECT_FLOAT_EQ(mesh->SymmetryOffset, 0.25f);
    EXPECT_FLOAT_EQ(second->GetMesh()->SymmetryOffset, 7.0f);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "> First - Symmetry Offset - 0.25000000",
                            "! Please select at least one vertex on the center line of the object 'Second'"}));
    // Queued once for the run, although one of the two objects was only warned about.
    EXPECT_EQ(queued, (std::vector<int>{7033, 12015}));
    // With an active symmetry map only the vertices it maps onto themselves count.
    std::vector<int32_t> mirror = {2, 1, 0, 5, 4, 3, 8, 7, 6};
    // The map swaps the outer columns and keeps 1, 4 and 7 in place. Of the counted vertices 0 and
    // 4 only 4 maps onto itself, so the offset becomes its x, 0.5.
    mesh->activeVertexMap = mirror.data();
    second->SetMultiSelected(false);
    Call("GetSymmetryOffsetFromSelectionPressed");
    // The mesh holds a bare pointer into the local vector, so it is reset before that vector goes
    // out of scope.
    mesh->activeVertexMap = nullptr;
    EXPECT_FLOAT_EQ(mesh->SymmetryOffset, 0.5f);
}

}  // namespace
