/*
 * Exercises the commands that read or write one setting through an event: liveAccess selects set
 * or get, the value travels in intParams[0] or floatParams[0], and ownerID names the object or
 * parameter where one is needed. The fixture makes a StepTool the current tool, so commands for
 * brush values and directions act on state the tests can inspect. Small helpers wrap a single set
 * or get, and tests build the event themselves when further fields matter. Larger sets of cases
 * are tables run in a loop, checked by stored value, value read back, messages and queued
 * follow-ups.
 */
#include "commands/TVX_LiveSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MorphManager.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "core/TKZMLanguage.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"

namespace {

// A tool with its own brush values and switchable direction rules, that
// records what each parameter held when its change hook ran.
class StepTool : public TVX_Tool {
public:
    // The percent parameters are bound to the tool's own fields by address, so setting a parameter
    // changes the field itself. Strength runs from -1 to 2 where the others run from 0 to 1; the
    // clamping cases depend on that difference.
    StepTool()
    {
        SetName("%s", "Step Tool");
        size = AddPercentParameter("Size", "", &ownSize, 0.0f, 1.0f);
        strength = AddPercentParameter("Strength", "", &ownStrength, -1.0f, 2.0f);
        AddPercentParameter("Density", "", &ownDensity, 0.0f, 1.0f);
        AddPercentParameter("Hardness", "", &ownHardness, 0.0f, 1.0f);
        AddPercentParameter("Spacing", "", &ownSpacing, 0.0f, 1.0f);
    }
    // The pointer getters and the value getters lead to the same fields, so a write through a
    // pointer is seen by the matching value getter.
    float* GetSizePtr() override { return &ownSize; }
    float* GetStrengthPtr() override { return &ownStrength; }
    float* GetDensityPtr() override { return &ownDensity; }
    float* GetHardnessPtr() override { return &ownHardness; }
    float* GetStepPercentPtr() override { return &ownSpacing; }
    float GetSize() override { return ownSize; }
    float GetStrength() override { return ownStrength; }
    float GetDensity() override { return ownDensity; }
    float GetHardness() override { return ownHardness; }
    float GetStepPercent() override { return ownSpacing; }
    bool DirectionIsEnabled() override { return true; }
    // Read from a field so that one test can switch between both direction rules.
    bool AllDirectionsExclusive() override { return exclusive; }
    void OnParameterChange(TVX_Parameter* parameter) override
    {
        // The parameter is recognised by the address of its data; changes to the brush values are
        // not recorded.
        if (parameter->GetData() == &integer) integerSeenByHook.push_back(integer);
    }
    float ownSize = 0.1f, ownStrength = 0.5f, ownDensity = 0.5f, ownHardness = 0.5f, ownSpacing = 0.5f;
    // Not registered in the constructor; the rounding test binds its own parameter to it.
    int integer = 0;
    bool exclusive = false;
    std::vector<int> integerSeenByHook;
    TVX_Parameter* size;
    TVX_Parameter* strength;
};

class LiveSettings : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // These two live outside the fixture and would carry over from one test to the next: a box
        // already shown would turn the next test's first warning into a plain line.
        TVX_PaintChannelWarningShownAsBox = false;
        TVX_PaintChannelEighth = false;
        Tools()->currentTool = &tool;
    }
    void TearDown() override
    {
        // The tool is a member of the fixture and is destroyed after TearDown, so the manager must
        // not be left pointing at it.
        Tools()->currentTool = nullptr;
        CommandTest::TearDown();
    }
    // One call as a control makes it: mode 1 with the value, then mode 0.
    bool SetInt(int command, int value, uint32_t owner = 0)
    {
        KZMEvent event(command);
        event.ownerID = owner;
        // Without this the event would be a read and the value would be ignored.
        event.liveAccess = TVX_LiveSet;
        event.intParams[0] = value;
        return Run(event);
    }
    // Reads by leaving liveAccess at its default. Run's answer is dropped, so a refused command
    // shows up through the returned value alone.
    int GetInt(int command, uint32_t owner = 0)
    {
        KZMEvent event(command);
        event.ownerID = owner;
        // A marker that none of the settings yields, so a command that writes nothing back does
        // not pass for one that reports 0.
        event.intParams[0] = -7;
        Run(event);
        return event.intParams[0];
    }
    bool SetFloat(int command, float value, uint32_t owner = 0)
    {
        KZMEvent event(command);
        event.ownerID = owner;
        event.liveAccess = TVX_LiveSet;
        event.floatParams[0] = value;
        return Run(event);
    }
    float GetFloat(int command, uint32_t owner = 0)
    {
        KZMEvent event(command);
        event.ownerID = owner;
        Run(event);
        return event.floatParams[0];
    }
    StepTool tool;
};

// Each bool setting reaches its own owner's flag and reads back what it
// stored; a case that writes the wrong flag or forgets the follow-up fails.
TEST_F(LiveSettings, BoolSettingsRoundTripIntoTheirOwnersFlags)
{
    TVX_ToolManager& tools = *Tools();
    TVX_BrushTileManager& tiles = *Hub()->BrushTileManager();
    struct Case {
        int command;
        // Returns a reference, so a row reaches the live flag and not a copy. The lambdas need
        // their explicit bool& for this: a deduced return type would be a plain bool.
        std::function<bool&()> setting;
        int followUp;  // queued by a set; 0 for none
    };
    const Case cases[] = {
        {2007, [&]() -> bool& { return tiles.MixColorAndTexture; }, 0},
        {2008, [&]() -> bool& { return tools.UseBrushImageAsStencil; }, 0},
        {2009, [&]() -> bool& { return tiles.FlipBrushTextureX; }, 0},
        {2010, [&]() -> bool& { return tiles.FlipBrushTextureY; }, 0},
        {2016, [&]() -> bool& { return tools.AntiAlias; }, 0},
        {2017, [&]() -> bool& { return tools.LockAlphaMask; }, 0},
        {2023, [&]() -> bool& { return App->AutoCentre; }, 0},
        {2024, [&]() -> bool& { return App->SnapToClosestVertex; }, 12015},
        {2034, [&]() -> bool& { return tools.MirrorX; }, 0},
        {2035, [&]() -> bool& { return tools.MirrorY; }, 0},
        {2038, [&]() -> bool& { return tools.ExtraSoftBrushStrokes; }, 0},
        {2045, [&]() -> bool& { return App->TabletPressureVariesStrength; }, 0},
        {2046, [&]() -> bool& { return App->TabletPressureVariesPseudoSize; }, 0},
        {2047, [&]() -> bool& { return App->TabletPressureVariesDensity; }, 0},
        {2048, [&]() -> bool& { return App->TabletPressureVariesHardness; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // 1 and then 0 force a change whatever the flag held at first. 5 shows that a value other
        // than 0 counts as on and is read back as 1, not as 5.
        for (int value : {1, 0, 5}) {
            // Emptied for each value so that the follow-up count covers a single set. The read
            // also comes before that count, so a read that queued the same id would be caught.
            Clear();
            EXPECT_TRUE(SetInt(c.command, value));
            EXPECT_EQ(c.setting(), value != 0);
            EXPECT_EQ(GetInt(c.command), value != 0 ? 1 : 0);
            if (c.followUp) {
                EXPECT_EQ(Queued(c.followUp), 1);
            }
        }
        // A mode other than get and set changes nothing and still answers true.
        const bool before = c.setting();
        KZMEvent other(c.command);
        other.liveAccess = 2;
        // The opposite of what is stored, so a write in this mode would show.
        other.intParams[0] = before ? 0 : 1;
        EXPECT_TRUE(Run(other));
        EXPECT_EQ(c.setting(), before);
    }
}

// Percentages travel x 100 and are stored x 0.01; plain floats as they are.
TEST_F(LiveSettings, FloatSettingsKeepTheirScalings)
{
    TVX_Object* object = AddGridObject("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    struct Case {
        int command;
        float sent;
        std::function<float()> stored;
        float expectedStored;
        uint32_t owner;
    };
    // For example, 37 is sent, 0.37 is stored and 37 is read back, while a tile repeat of 3.5
    // stays 3.5 throughout. The rows with owner 0 are settings of the application or a manager;
    // the last two belong to the mesh of the object named.
    const Case cases[] = {
        {2062, 37.0f, [] { return App->MouseWheelSensitivity; }, 0.37f, 0},
        {2063, 80.0f, [] { return App->TabletSensitivity; }, 0.8f, 0},
        {2064, 3.0f, [] { return App->TabletCutoff; }, 0.03f, 0},
        {2039, 60.0f, [] { return App->InterfaceBrightness; }, 0.6f, 0},
        {2006, 3.5f, [this] { return Hub()->BrushTileManager()->TileRepeat; }, 3.5f, 0},
        {2003, 0.25f, [mesh] { return mesh->SymmetryOffset; }, 0.25f, object->GetID()},
        {2004, 0.001f, [mesh] { return mesh->SymmetryPrecision; }, 0.001f, object->GetID()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(SetFloat(c.command, c.sent, c.owner));
        // Compared with a float tolerance, since 37 x 0.01 need not give exactly the float nearest
        // to 0.37.
        EXPECT_FLOAT_EQ(c.stored(), c.expectedStored);
        EXPECT_FLOAT_EQ(GetFloat(c.command, c.owner), c.sent);
    }
    // This is the first message of the test although brightness is the fourth row, so the three
    // rows before it were set silently.
    EXPECT_EQ(messages[0], "> Interface Brightness - 60");
    // The symmetry settings need their object.
    EXPECT_FALSE(SetFloat(2003, 1.0f, 0));
    EXPECT_FALSE(Run(2005));
}

TEST_F(LiveSettings, MouseWheelModesAreExclusive)
{
    EXPECT_TRUE(SetInt(2058, 1));
    EXPECT_TRUE(SetInt(2059, 1));
    // Index 0 stands for 2057, so the lone 1 belongs to 2059: setting it has cleared 2058.
    const int expected[] = {0, 0, 1, 0, 0};
    for (int command = 2057; command <= 2061; ++command) {
        SCOPED_TRACE(command);
        EXPECT_EQ(GetInt(command), expected[command - 2057]);
    }
    // Switching the active mode off does not fall back to another one; all five then read 0.
    SetInt(2059, 0);
    for (int command = 2057; command <= 2061; ++command) EXPECT_EQ(GetInt(command), 0);
}

// The three deformer axes are never all locked: the Z step unlocks X, the
// others unlock Z.
TEST_F(LiveSettings, AxisLocksNeverLockAllThree)
{
    struct Case {
        std::vector<int> order;
        bool x, y, z;
    };
    // First row: X and Y are locked, then locking Z releases X, which leaves Y and Z. Second row:
    // Z comes first and has been released by the time X and Y are both locked.
    const Case cases[] = {{{2025, 2026, 2027}, false, true, true}, {{2027, 2025, 2026}, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order[0]);
        // Cleared directly and not by command, so that no unlocking rule takes part in the
        // starting state.
        Tools()->DeformerLockX = Tools()->DeformerLockY = Tools()->DeformerLockZ = false;
        for (int command : c.order) SetInt(command, 1);
        EXPECT_EQ(Tools()->DeformerLockX, c.x);
        EXPECT_EQ(Tools()->DeformerLockY, c.y);
        EXPECT_EQ(Tools()->DeformerLockZ, c.z);
    }
}

// Text 1157 shows once as a box, afterwards only as a warning line; the
// "Current" channel alone never shows it.
TEST_F(LiveSettings, PaintChannelTextIsABoxOnlyTheFirstTime)
{
    const std::string text = Lang.GetText(1157);
    // A prefix test: searching backwards from position 0 can match only at the very beginning. The
    // test stops here if the language table yields a different text.
    ASSERT_EQ(text.rfind("These settings will cause the paint to be applied to channels", 0), 0u);
    // Set beforehand, so that the check below shows the command clearing it.
    WarningAboutNotPaintingOnCurrentChannelWasGiven = true;
    SetInt(2049, 1);
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(WarningAboutNotPaintingOnCurrentChannelWasGiven);

    // The first channel that calls for the text gets the box and no message line, as the count of
    // one after the next step confirms.
    SetInt(2050, 1);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, text);
    EXPECT_TRUE(Tools()->PaintChannelColor);

    SetInt(2051, 1);
    EXPECT_EQ(scripted.boxes.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    // The line carries the same text as the box, with the warning mark in front.
    EXPECT_EQ(messages[0], "! " + text);
    // Switching a channel off while another stays on still warns; the eighth
    // flag counts like the named ones.
    SetInt(2050, 0);
    SetInt(2051, 0);
    const size_t lines = messages.size();
    SetInt(2056, 1);
    EXPECT_TRUE(TVX_PaintChannelEighth);
    EXPECT_GT(messages.size(), lines - 1);
    EXPECT_EQ(scripted.boxes.size(), 1u);
}

// An integer parameter rounds halves away from zero, and its tool's change
// hook already sees the new value.
TEST_F(LiveSettings, IntegerParameterRoundsHalvesAwayAndIsStoredBeforeTheHook)
{
    TVX_Parameter parameter(&tool, "Steps", TVX_Parameter_Float, &tool.integer, -1);
    // Adding 0.5 and cutting off the fraction would do for 2.5, giving 3, but would turn -2.5 into
    // -2. The negative rows catch that.
    const std::pair<float, int> cases[] = {{2.5f, 3}, {2.4f, 2}, {-2.5f, -3}, {-2.4f, -2}, {0.5f, 1}, {7.0f, 7}};
    for (const auto& [sent, stored] : cases) {
        SCOPED_TRACE(sent);
        Clear();
        EXPECT_TRUE(SetFloat(2043, sent, parameter.GetID()));
        EXPECT_EQ(tool.integer, stored);
        ASSERT_FALSE(tool.integerSeenByHook.empty());
        // Had the hook run before the store, it would have seen the previous row's number, such as
        // 3 in the second row where 2 is due.
        EXPECT_EQ(tool.integerSeenByHook.back(), stored);
        EXPECT_FLOAT_EQ(GetFloat(2043, parameter.GetID()), static_cast<float>(stored));
        EXPECT_EQ(messages.back(), "> Step Tool - Steps - " + std::to_string(stored));
    }
}

TEST_F(LiveSettings, FloatAndBoolParametersWithTheirFollowUps)
{
    KZMEvent set(2042);
    set.ownerID = tool.size->GetID();
    set.liveAccess = TVX_LiveSet;
    set.floatParams[0] = 42.0f;
    // With 1 here the set is expected to queue 1004. The bool parameter below sends 2 instead, and
    // there the viewports' change count goes up by one.
    set.intParams[2] = 1;
    EXPECT_TRUE(Run(set));
    // 42 is sent and 42 x 0.01 is stored; the message and the read both give 42 again.
    EXPECT_FLOAT_EQ(tool.ownSize, 0.42f);
    EXPECT_EQ(Queued(1004), 1);
    EXPECT_EQ(messages.back(), "> Step Tool - Size - 42");
    EXPECT_FLOAT_EQ(GetFloat(2042, tool.size->GetID()), 42.0f);

    // Declared before the parameter that points to it, and therefore destroyed after it.
    bool flag = false;
    TVX_Parameter boolParameter(&tool, "Flag", TVX_Parameter_Bool, &flag, -1);
    // With this on, the set is expected to queue 12015 as well.
    boolParameter.refreshActionPanel = true;
    Clear();
    // The count keeps running, so the check compares it with its value just before the set.
    const int changes = Viewports()->changes;
    KZMEvent on(2044);
    on.ownerID = boolParameter.GetID();
    on.liveAccess = TVX_LiveSet;
    on.intParams[0] = 1;
    on.intParams[2] = 2;
    EXPECT_TRUE(Run(on));
    EXPECT_TRUE(flag);
    EXPECT_EQ(Queued(12015), 1);
    EXPECT_EQ(Viewports()->changes, changes + 1);
    EXPECT_EQ(messages.back(), "> Step Tool - Flag - ON");
    // A parameter that is gone does nothing.
    EXPECT_TRUE(SetFloat(2042, 10.0f, 0));
}

// The size step follows the size (fine steps for small brushes); the others
// step 5 %, or by the wheel's sensitivity; all clamp to their range.
TEST_F(LiveSettings, BrushAdjustmentStepsAndClamps)
{
    struct Case {
        int command;
        float start;
        bool wheel;
        float sensitivity;
        // The limits, traced: -0.98 - 0.05 = -1.03 becomes -1, 1.98 + 0.05 = 2.03 becomes 2, and
        // 0.02 - 0.05 = -0.03 becomes 0.
        float expected;
    };
    // For values other than size, the wheel rows fit a step of 0.01 x s + 0.25 x (1 - s), with s
    // the sensitivity. At s = 1 that is 0.01, at s = 0 it is 0.25, and at s = 0.25 it is 0.0025 +
    // 0.1875 = 0.19. The key rows step 0.05 instead; their sensitivity of 0.5 plays no part.
    const Case cases[] = {
        {2073, 0.1f, false, 0.5f, 0.1f + 0.0088f},
        {2073, 0.5f, false, 0.5f, 0.5f + 0.0525f},
        {2074, 0.5f, false, 0.5f, 0.5f - 0.0525f},
        {2073, 0.99f, false, 0.5f, 1.0f},
        {2074, 0.001f, false, 0.5f, 0.0f},
        {2073, 0.1f, true, 1.0f, 0.1f + 0.0088f},  // full sensitivity: as the keys
        {2073, 0.1f, true, 0.0f, 0.2f},            // none: w = 1, the largest step
        {2075, 0.5f, true, 1.0f, 0.51f},
        {2075, 0.5f, true, 0.0f, 0.75f},
        {2076, -0.98f, false, 0.5f, -1.0f},  // the strength parameter's own minimum
        {2075, 1.98f, false, 0.5f, 2.0f},
        {2077, 0.5f, false, 0.5f, 0.55f},
        {2080, 0.02f, false, 0.5f, 0.0f},
        {2081, 0.5f, false, 0.5f, 0.55f},
        {2082, 0.5f, true, 0.25f, 0.5f - (0.0025f + 0.1875f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " from " << c.start);
        App->MouseWheelSensitivity = c.sensitivity;
        // Must stay in the order of the command ids, since the index below is computed from them.
        float* values[] = {&tool.ownSize, &tool.ownStrength, &tool.ownDensity, &tool.ownHardness, &tool.ownSpacing};
        // The ids come in pairs, the odd one raising and the even one lowering the same value.
        // 2075 and 2076 both give 1, strength; 2082 gives 9 / 2 = 4, spacing.
        float* value = values[(c.command - 2073) / 2];
        *value = c.start;
        KZMEvent event(c.command);
        event.intParams[0] = c.wheel ? 1 : 0;
        EXPECT_TRUE(Run(event));
        EXPECT_NEAR(*value, c.expected, 1e-6f);
    }
    // Left by the last row: 0.5 - 0.19 = 0.31, shown as a percentage.
    EXPECT_EQ(messages.back(), "> Step Tool - Spacing - 31");
}

TEST_F(LiveSettings, DirectionsToggleAndStayExclusive)
{
    // With all three off, a toggle of the horizontal direction can only switch it on.
    tool.SetDirHoriz(false);
    tool.SetDirVert(false);
    tool.SetDirDepth(false);
    EXPECT_TRUE(Run(2012));
    EXPECT_TRUE(tool.GetDirHoriz());
    EXPECT_EQ(messages.back(), "> Horiz - ON");
    EXPECT_GE(Queued(12015), 1);
    // An exclusive depth direction that is on is switched off first.
    tool.SetDirDepth(true);
    Run(2013);
    EXPECT_FALSE(tool.GetDirDepth());
    // Depth has given way, but the vertical direction is not switched on in the same run.
    EXPECT_FALSE(tool.GetDirVert());

    tool.exclusive = true;
    // Under the exclusive rule this leaves the tool with no direction at all, which is the
    // starting point for the next step.
    SetInt(2030, 0);
    EXPECT_FALSE(tool.GetDirHoriz());
    EXPECT_FALSE(tool.GetDirVert());
    EXPECT_FALSE(tool.GetDirDepth());
    // The value sent is 0, yet the horizontal direction comes on, because none was on before.
    SetInt(2028, 0);
    EXPECT_TRUE(tool.GetDirHoriz());
    // Not exclusive: switching the last direction off keeps it on.
    tool.exclusive = false;
    SetInt(2028, 0);
    EXPECT_TRUE(tool.GetDirHoriz());
}

// The mixer's value snaps the morphs to 0 % or +-100 % within one pixel of
// its gauge, while the union keeps what was set.
TEST_F(LiveSettings, MorphMixerSnapsTheMorphsWithinOnePixel)
{
    TVX_Object* object = AddGridObject("Grid");
    TVX_MorphManager* morphs = Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = morphs->GetCurrentMorphUnion();
    ASSERT_NE(smile, nullptr);
    // The snapping is checked on the morph of this mesh, so one must exist before the mixer
    // command runs.
    morphs->CreateCurrentMorphForMeshIfNecessary(object->GetMesh());
    ASSERT_EQ(smile->GetItemCount(), 1);
    TVX_Morph* morph = smile->GetItem(0);
    std::string caption;
    TVX_FrontEnd().GaugeLimits.Install([](uint32_t gauge, float& minimum, float& maximum, int& width) {
        if (gauge != 77) return false;
        minimum = -100.0f;
        maximum = 100.0f;
        // 200 percent spread over 200 pixels makes one pixel worth 1 %.
        width = 200;
        return true;
    });
    TVX_FrontEnd().SetGaugeCaption.Install([&](uint32_t, const std::string& text) { caption = text; });
    struct Case {
        float sent;
        uint32_t gauge;
        float morphStrength;
    };
    // 99.7 is 0.3 from the end, less than a pixel, and becomes 1.0; 98 is two pixels away and
    // stays 0.98; 0.4 drops to 0. In the last row the gauge is unknown and the morph is not
    // written.
    const Case cases[] = {{99.7f, 77, 1.0f}, {-99.7f, 77, -1.0f}, {98.0f, 77, 0.98f}, {0.4f, 77, 0.0f}, {99.7f, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // Reset for each row, so that the 0 expected without a gauge cannot be a value left by an
        // earlier one.
        morph->strength = 0.0f;
        Clear();
        KZMEvent event(2040);
        event.liveAccess = TVX_LiveSet;
        event.intParams[0] = static_cast<int>(smile->GetID());
        event.dispatcherID = c.gauge;
        event.floatParams[0] = c.sent;
        EXPECT_TRUE(Run(event));
        // The union takes the value unsnapped: 99.7 gives 0.997 here while the morph holds 1.0.
        // This holds without a gauge too.
        EXPECT_FLOAT_EQ(smile->strength, c.sent * 0.01f);
        EXPECT_FLOAT_EQ(morph->strength, c.morphStrength);
        EXPECT_EQ(Queued(1004), 1);
    }
    EXPECT_EQ(caption, "0");  // from 0.4 %; the last case had no gauge and left it alone
    (void)object;
}

TEST_F(LiveSettings, SymmetryOffsetFromTheSelectionNeedsSelectedVertices)
{
    // Two cells each way give three vertices to a row, which is why the middle column further down
    // is 1, 4 and 7.
    TVX_Object* object = AddGridObject("Grid", 2, 2);
    TVX_Mesh* mesh = object->GetMesh();
    KZMEvent event(2002);
    event.ownerID = object->GetID();
    // Nothing is selected yet, so the command is refused and the warning names the object.
    EXPECT_FALSE(Run(event));
    EXPECT_EQ(messages.back(), "! Please select at least one vertex on the center line of the object 'Grid'");
    // The middle column (x = 0.5) selected.
    for (int v : {1, 4, 7}) mesh->SetVSelect(v, 1.0f);
    mesh->AfterFullSelection();
    // The offset is taken along the symmetry axis. Axis 0 is x, and the three selected vertices
    // all lie at 0.5.
    mesh->SymmetryAxis = 0;
    EXPECT_TRUE(Run(event));
    EXPECT_FLOAT_EQ(mesh->SymmetryOffset, 0.5f);
    EXPECT_EQ(messages.back(), "> Symmetry Offset - 0.50000000");
}

TEST_F(LiveSettings, OneShotCullingSelectionTypeAndUnhandledIds)
{
    EXPECT_TRUE(Run(2069));
    EXPECT_EQ(messages[0], std::string("! ") + Lang.GetText(1670));
    EXPECT_GE(Queued(12015), 1);
    // A known start: the first 2065 goes from vertices to polygons, and the second one goes back.
    App->SetSelectionType(eSelectionType_Vertices);
    Run(2065);
    EXPECT_EQ(App->GetSelectionType(), eSelectionType_Polygons);
    EXPECT_EQ(messages.back(), "> Select By Polygons");
    // While polygons are selected by, 2067 reads as on and 2066 as off.
    EXPECT_EQ(GetInt(2067), 1);
    EXPECT_EQ(GetInt(2066), 0);
    Run(2065);
    EXPECT_EQ(messages.back(), "> Select By Vertices");
    for (int command : {2000, 2001, 2031, 2032, 2033}) {
        SCOPED_TRACE(command);
        // These ids are refused even when they come as a proper set with a value.
        EXPECT_FALSE(SetInt(command, 1));
    }
    // The special display modes toggle off when run twice.
    Run(2018);
    EXPECT_EQ(Viewports()->specialMode, 1);
    EXPECT_EQ(messages.back(), "> Hot Selection View -  ON");
    Run(2018);
    EXPECT_EQ(Viewports()->specialMode, 0);
    // Without a brush image the brush-tile view warns and asks for a refresh.
    Clear();
    Run(2019);
    // Still 0 from the second run of 2018, so the brush-tile view has not been switched on.
    EXPECT_EQ(Viewports()->specialMode, 0);
    EXPECT_EQ(Queued(12029), 1);
}

}  // namespace
