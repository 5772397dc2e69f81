/*
 * Checks that tool, brush tile and viewport presets capture live settings, survive being written
 * and read as text, and put the settings back when applied. A test sets live state, has the
 * manager create a preset from it, changes that state and applies the preset that is highlighted
 * in its tree. Block and ReadBlock take a preset to text and back, with a new project in between
 * where the result must come from the text alone. The list option keeps its selection in a global,
 * which the fixture sets to 2 before each test.
 */
#include "tools/presets/TVX_PresetManager.h"

#include <cstdio>
#include <cstdlib>

#include "app/managers/TVX_StateVariableManager.h"
#include "core/KZMEvent.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"
#include "io/TVX_IOHooks.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_BrushTilePreset.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/presets/TVX_ViewportPresetB.h"
#include "tools/ToolsFixture.h"

namespace {

// The list option's selection among its three items, as its callback keeps
// it; -2 makes the callback not answer.
int g_mode = 0;
// Command 2 asks for the current index, 3 stores a chosen one and 4 asks for the number of items.
// Command 3 keeps whatever index it is given, so an index outside the three items has to be
// refused before the callback is reached.
bool ModeList(KZMEvent* event)
{
    if (g_mode == -2) return false;
    if (event->GetCommand() == 2) event->SetIndex(g_mode);
    if (event->GetCommand() == 3) g_mode = event->GetIndex();
    if (event->GetCommand() == 4) event->intParams[0] = 3;
    return true;
}
bool Press(KZMEvent*) { return true; }

// A tool with one option of every kind a preset stores, and a button it does not.
class PresetTool : public TVX_Tool {
public:
    // The name is what a preset stores to find its tool again. The flags are the tool's
    // capabilities for the two outside settings; a later test takes ToolFlag_AngleFade away and
    // expects the stored fade not to be applied.
    PresetTool()
    {
        SetName("Preset Tool");
        flags |= ToolFlag_AngleFade | ToolFlag_PresetHiddenSurface;
    }
    // The order of these calls is the order of the name and value pairs in a written block, so
    // changing it also changes the expected text of the round trip test. The Radius range is what
    // the clamping test relies on.
    void UpdateParameters() override
    {
        AddFloatParameter("Radius", "", &radius, 0.0f, 10.0f);
        AddBoolParameter("Antialias", "", &antialias);
        AddBoolParameterTriplet("Axes", "", "X", "", &axes[0], "Y", "", &axes[1], "Z", "", &axes[2]);
        AddListParameter("Mode", "", ModeList, false);
        AddButtonParameter("Reset", "", Press, 1);
    }
    // The starting values appear in the expected texts below as 0.25000000, 1 and 1 0 1. A quarter
    // is exact in binary, which lets the tests compare the restored radius with EXPECT_EQ.
    float radius = 0.25f;
    bool antialias = true;
    bool axes[3] = {true, false, true};
};

// The block a preset writes, as text.
std::string Block(TVX_Preset& preset)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    // The indent is global state of the text writer. It is set to zero so that the block starts at
    // the left margin whatever ran before, and put back for later writers.
    const int indent = TextFileIndent;
    TextFileIndent = 0;
    preset.SaveToStream_Text(file, true);
    TextFileIndent = indent;
    // The stream has to be closed before the text is copied, because open_memstream brings buffer
    // and size up to date only on a flush or a close. The buffer then belongs to the caller and is
    // released with free.
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Reads one preset block (its header line first) the way the project reader does.
bool ReadBlock(TVX_PresetManager* presets, const std::string& text)
{
    // The mode is read only, so casting away const does not lead to a write into the string. The
    // string must stay alive until the file is closed, since the stream reads from its memory.
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    TVX_TextLineReader reader;
    // The header line is consumed here and its key tells the hook which kind of preset follows;
    // the hook goes on from the same file position, at the opening brace.
    reader.Read(file);
    std::string key, value;
    reader.Split(key, value);
    const bool read = TVX_CallReadProjectPreset(file, key.c_str());
    fclose(file);
    return read && presets;
}

class Presets : public ToolsTest {
protected:
    // The base set-up comes first because Manager() goes through App. Item IDs are kept out of the
    // saved text so that a block can be compared with a fixed string.
    void SetUp() override
    {
        ToolsTest::SetUp();
        TVX_SetSaveItemIDs(false);
        g_mode = 2;
        ASSERT_NE(Manager(), nullptr);
    }
    // The ID switch outlives the fixture, so it is turned on again for tests that run afterwards.
    void TearDown() override
    {
        TVX_SetSaveItemIDs(true);
        ToolsTest::TearDown();
    }
    TVX_PresetManager* Manager() const { return App->GetWorkerManager()->PresetManager(); }
    // Besides listing the tool, this makes it the current one. That matters because
    // CreateToolPreset captures the current tool, so tests call this before creating a preset.
    PresetTool* AddPresetTool()
    {
        auto* tool = new PresetTool;
        Tools()->AddToolToList(tool, Tools()->utilityTools);
        Tools()->ChangeTool(nullptr, tool->toolList, tool);
        return tool;
    }
    // Matches the exact name and returns null if the preset holds no such value. The pointer leads
    // into the preset's own vector, so it must not be kept across a change to that vector.
    static const TVX_ParameterValue* Stored(const TVX_ToolPreset& preset, const char* name)
    {
        for (const TVX_ParameterValue& value : preset.values)
            if (value.name == name) return &value;
        return nullptr;
    }
};

TEST_F(Presets, NewPresetsAreNamedUniquelyAndHighlightedAlone)
{
    TVX_TopTreeGroup* tree = Manager()->ToolPresets();
    const char* names[] = {"New Tool Preset", "New Tool Preset (1)", "New Tool Preset (2)"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TVX_Preset* preset = Manager()->CreateToolPreset();
        EXPECT_STREQ(preset->GetName(), name);
        EXPECT_EQ(tree->Items().items.back(), preset);
    }
    EXPECT_FALSE(tree->Collapsed());
    ASSERT_EQ(tree->Items().Count(), 3);
    // Each creation moves the highlight to the newest preset, which is why tests that apply a
    // preset right after creating it need not select it.
    EXPECT_FALSE(tree->Items()[0]->MultiSelected());
    EXPECT_FALSE(tree->Items()[1]->MultiSelected());
    EXPECT_TRUE(tree->Items()[2]->MultiSelected());
    // Creating in another tree clears this tree's highlight too.
    Manager()->CreateBrushTilePreset();
    EXPECT_FALSE(tree->Items()[2]->MultiSelected());
    // The numbering starts afresh for another kind of preset: the first viewport preset carries no
    // suffix although three tool presets exist.
    EXPECT_STREQ(Manager()->CreateViewportPreset()->GetName(), "New Viewport Preset");
}

TEST_F(Presets, ApplyAndDeleteUseTheTreesOwnListOnly)
{
    TVX_TopTreeGroup* tree = Manager()->ToolPresets();
    auto* first = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    auto* second = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    // Different tools are put into the two presets so that the current tool reveals which one was
    // applied. With both highlighted, the first in the list wins and Paint Brush is chosen.
    first->toolName = "Paint Brush";
    second->toolName = "Picker";
    first->SetMultiSelected(true);
    second->SetMultiSelected(true);
    Manager()->UseToolPreset();
    EXPECT_EQ(messages.back(), "> Using preset 'New Tool Preset'");
    EXPECT_STREQ(Tools()->currentTool->GetName(), "Paint Brush");

    // A preset in a sub-group is found by name and highlight, never applied or deleted.
    auto* folder = new TVX_TreeGroup;
    tree->LinkChild(folder);
    auto* nested = new TVX_ToolPreset;
    nested->SetName("Nested");
    folder->AddItem(nested);
    first->SetMultiSelected(false);
    second->SetMultiSelected(false);
    nested->SetMultiSelected(true);
    // The searches go down into sub-groups, whereas applying and deleting look at the tree's
    // direct items. A caller must therefore not take a highlighted preset found here as one that
    // UseToolPreset would apply.
    EXPECT_EQ(TVX_PresetManager::GetFirstHighlightedPreset(tree), nested);
    EXPECT_EQ(TVX_PresetManager::GetPresetByName(tree, "NESTED"), nested);
    EXPECT_EQ(TVX_PresetManager::GetPresetByName(tree, "new tool preset (1)"), second);
    messages.clear();
    Manager()->UseToolPreset();
    EXPECT_TRUE(messages.empty());
    Manager()->DeleteToolPreset();
    // With no direct item highlighted there is nothing to delete, so the user is not even asked.
    EXPECT_TRUE(scripted.boxes.empty());

    first->SetMultiSelected(true);
    second->SetMultiSelected(true);
    // The answer is queued before the call because the confirmation is asked for and answered
    // inside DeleteToolPreset.
    scripted.QueueAnswer(TOSAnswer::No);
    Manager()->DeleteToolPreset();
    EXPECT_EQ(tree->Items().Count(), 2);
    scripted.QueueAnswer(TOSAnswer::Yes);
    Manager()->DeleteToolPreset();
    // Two boxes for two calls: the question is asked once for the whole deletion, not once for
    // each of the two highlighted presets.
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[1].text, "This action cannot be undone. Are you sure that you want to proceed?");
    EXPECT_EQ(tree->Items().Count(), 0);
    EXPECT_EQ(TVX_PresetManager::GetPresetByName(tree, "Nested"), nested);

    // A new project empties every tree and clears the store options.
    Manager()->toolPresetsStoreLockAlpha = true;
    App->CreateNewProject();
    // The nested preset went with its tree, so the old pointer is not touched again and the search
    // is compared with null.
    EXPECT_EQ(TVX_PresetManager::GetPresetByName(tree, "Nested"), nullptr);
    EXPECT_FALSE(Manager()->toolPresetsStoreLockAlpha);
}

// Capture takes every storable option in its text form and the outside
// settings the store options ask for; applying puts back exactly those.
TEST_F(Presets, ToolPresetRestoresEveryOption)
{
    PresetTool* tool = AddPresetTool();
    TVX_CullingManager* culling = TVX_GetCullingManager();
    ASSERT_NE(culling, nullptr);
    // The store options are read when the preset is created, so they have to be set first. The one
    // for lock alpha stays off, and the preset is later expected to have storeLockAlpha false.
    Manager()->toolPresetsStoreFadeByAngle = true;
    Manager()->toolPresetsStoreHiddenSurfaceRemoval = true;
    SetDoAngleFade(true);
    SetFadeFalloff(0.25f);
    SetFadeCutoff(0.5f);
    culling->SetPerPixelPrecision(0.75f);
    culling->SetCullingMethod(TCullingMethod_PerPixel);
    auto* preset = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->toolName, "Preset Tool");
    const std::pair<const char*, const char*> expected[] = {
        {"Radius", "0.25000000"}, {"Antialias", "1"}, {"Axes", "1 0 1 "}, {"Mode", "2"}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        const TVX_ParameterValue* stored = Stored(*preset, name);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->value, value);
    }
    // A button has no value to keep, so it leaves no entry in the preset.
    EXPECT_EQ(Stored(*preset, "Reset"), nullptr);
    EXPECT_TRUE(preset->storeAngleFade);
    EXPECT_TRUE(preset->doAngleFade);
    EXPECT_EQ(preset->fadeFalloff, 0.25f);
    EXPECT_EQ(preset->fadeCutoff, 0.5f);
    // The chosen method, although this tool runs without culling (its method in force is None).
    EXPECT_EQ(culling->GetCullingMethod(), TCullingMethod_None);
    EXPECT_EQ(preset->hiddenSurfaceRemovalMethod, TCullingMethod_PerPixel);
    EXPECT_EQ(preset->hiddenSurfaceRemovalPrecision, 0.75f);
    EXPECT_FALSE(preset->storeLockAlpha);

    // The options are moved away from what was captured, so that a value which is right afterwards
    // must have come from the preset. The third axis keeps its value and shows that the triplet is
    // restored as a whole: 0 1 1 goes back to 1 0 1.
    tool->radius = 3.0f;
    tool->antialias = false;
    tool->axes[0] = false;
    tool->axes[1] = true;
    g_mode = 0;
    SetDoAngleFade(false);
    SetFadeFalloff(0.9f);
    SetFadeCutoff(0.1f);
    culling->SetPerPixelPrecision(0.5f);
    culling->SetCullingMethod(TCullingMethod_None);
    // Another tool is made current, so applying the preset also has to find the stored tool by
    // name and switch to it.
    Tools()->ChangeTool(nullptr, Tools()->paintTools, Tools()->GetToolByName("Paint Brush"));
    Manager()->UseToolPreset();
    EXPECT_EQ(Tools()->currentTool, tool);
    EXPECT_EQ(tool->radius, 0.25f);
    EXPECT_TRUE(tool->antialias);
    EXPECT_TRUE(tool->axes[0]);
    EXPECT_FALSE(tool->axes[1]);
    EXPECT_TRUE(tool->axes[2]);
    EXPECT_EQ(g_mode, 2);
    EXPECT_TRUE(GetDoAngleFade());
    EXPECT_EQ(GetFadeFalloff(), 0.25f);
    EXPECT_EQ(GetFadeCutoff(), 0.5f);
    // GetMainCullingMethod gives the chosen method, while GetCullingMethod gives the one in force,
    // which was None for this tool above. Restoring has to be checked on the former.
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerPixel);
    EXPECT_EQ(culling->PerPixelPrecision(), 0.75f);
}

// A preset is the user's file: its float values are held to the
// parameter's range (Radius: 0..10) and values that are not finite are
// refused, leaving the tool's value as it was.
TEST_F(Presets, ToolPresetFloatsAreClampedAndNonFiniteOnesRefused)
{
    PresetTool* tool = AddPresetTool();
    auto* preset = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    ASSERT_NE(preset, nullptr);
    // Finite texts end inside the range: 1e30 becomes 10 and -4 becomes 0. The last case is just
    // above the upper end, as the nearest float to 10.000001 is still greater than 10, so it too
    // must come back as exactly 10. The three that are not finite leave the 1.5 set before each
    // run.
    struct Case {
        const char* stored;
        float expected;
    } cases[] = {{"2.5", 2.5f}, {"1e30", 10.0f}, {"-4", 0.0f}, {"nan", 1.5f}, {"inf", 1.5f}, {"-inf", 1.5f},
                 {"10.000001", 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        for (TVX_ParameterValue& value : preset->values)
            if (value.name == "Radius") value.value = c.stored;
        // Set again for each case, so that a refused value shows up as 1.5 and not as the result
        // of the case before.
        tool->radius = 1.5f;
        Manager()->UseToolPreset();
        EXPECT_EQ(tool->radius, c.expected);
    }
}

TEST_F(Presets, ToolPresetBlockRoundTrips)
{
    AddPresetTool();
    Manager()->toolPresetsStoreHiddenSurfaceRemoval = true;
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_PerPolygon);
    TVX_GetCullingManager()->SetPerPixelPrecision(0.5f);
    auto* preset = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    const std::string text = Block(*preset);
    // The fade and lock alpha lines are written even though their store switches are 0; the switch
    // says whether a value counts, not whether its line is present. Floats have eight decimals,
    // and the triplet ends in a space.
    const std::string expected =
        "ToolPreset\tNew Tool Preset\n{\n\tName\tNew Tool Preset\n\tReadOnly\t0\n\tCollapsed\t1\n"
        "\ttoolName\tPreset Tool\n"
        "\tparameterName\tRadius\n\tparameterValue\t0.25000000\n"
        "\tparameterName\tAntialias\n\tparameterValue\t1\n"
        "\tparameterName\tAxes\n\tparameterValue\t1 0 1 \n"
        "\tparameterName\tMode\n\tparameterValue\t2\n"
        "\tstoreAngleFade\t0\n\tdoAngleFade\t0\n\tfadeFalloff\t0.00000000\n\tfadeCutoff\t0.00000000\n"
        "\tstoreHiddenSurfaceRemoval\t1\n\thiddenSurfaceRemovalMethod\tPerPolygon\n"
        "\thiddenSurfaceRemovalPrecision\t0.50000000\n\tstoreLockAlpha\t0\n\tlockAlpha\t0\n}\n";
    EXPECT_EQ(text, expected);

    // Empties the tree, so the single preset found below can only be the one read from the text.
    // The pointer to the created preset is not used after this.
    App->CreateNewProject();
    ASSERT_TRUE(ReadBlock(Manager(), text));
    ASSERT_EQ(Manager()->ToolPresets()->Items().Count(), 1);
    auto* read = dynamic_cast<TVX_ToolPreset*>(Manager()->ToolPresets()->Items()[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "New Tool Preset");
    EXPECT_EQ(read->toolName, "Preset Tool");
    ASSERT_EQ(read->values.size(), 4u);
    EXPECT_EQ(Stored(*read, "Radius")->value, "0.25000000");
    EXPECT_EQ(Stored(*read, "Axes")->value, "1 0 1");  // values are read trimmed
    EXPECT_EQ(read->hiddenSurfaceRemovalMethod, TCullingMethod_PerPolygon);
    EXPECT_EQ(read->hiddenSurfaceRemovalPrecision, 0.5f);
    EXPECT_TRUE(read->storeHiddenSurfaceRemoval);
}

TEST_F(Presets, ToolPresetReadingEdgeCases)
{
    PresetTool* tool = AddPresetTool();
    TVX_CullingManager* culling = TVX_GetCullingManager();
    culling->SetPerPixelPrecision(0.3f);
    // Mixes good and bad lines in one block: keys and names in other case, a value with no name
    // before it, too few numbers, text instead of a number, an index outside the list and an
    // option the tool does not have. One bad line must not spoil the others.
    const std::string text =
        "toolpreset\tEdge\n{\n\tName\tEdge\n\tTOOLNAME\tPreset Tool\n"
        "\tparameterValue\tignored without a name\n"
        "\tparameterName\tRADIUS\n\tparameterValue\t4.5\n"
        "\tparameterName\tAxes\n\tparameterValue\t0 1\n"
        "\tparameterName\tAntialias\n\tparameterValue\tnot a number\n"
        "\tparameterName\tMode\n\tparameterValue\t-1\n"
        "\tparameterName\tGone\n\tparameterValue\t1\n"
        "\tstoreAngleFade\t1\n\tdoAngleFade\t1\n\tfadeFalloff\t0.5\n"
        "\tstoreHiddenSurfaceRemoval\t1\n\thiddenSurfaceRemovalMethod\tbackface\n"
        "\thiddenSurfaceRemovalPrecision\t-1\n}\n";
    ASSERT_TRUE(ReadBlock(Manager(), text));
    auto* read = dynamic_cast<TVX_ToolPreset*>(Manager()->ToolPresets()->Items()[0]);
    ASSERT_NE(read, nullptr);
    // Radius, Axes, Antialias, Mode and Gone. The value without a name is dropped, but Gone is
    // kept although the tool has no such option, since reading does not compare names with the
    // tool.
    EXPECT_EQ(read->values.size(), 5u);
    // The lower case backface matches no method name, and the result is the per-vertex method.
    EXPECT_EQ(read->hiddenSurfaceRemovalMethod, TCullingMethod_PerVertex);  // names are exact
    // The block asks for the fade, so removing the capability shows that the stored switch alone
    // is not enough to change it.
    tool->flags &= ~static_cast<uint32_t>(ToolFlag_AngleFade);
    SetDoAngleFade(false);
    // True is chosen because treating the unreadable text as zero would turn the option off and be
    // noticed.
    tool->antialias = true;
    g_mode = 1;
    read->SetMultiSelected(true);
    Manager()->UseToolPreset();
    EXPECT_EQ(tool->radius, 4.5f);                 // the name ignoring case
    EXPECT_TRUE(tool->axes[0]);                    // two numbers change no member
    EXPECT_TRUE(tool->antialias);                  // no number: unchanged
    EXPECT_EQ(g_mode, 1);                          // -1 is outside the list: refused
    EXPECT_FALSE(GetDoAngleFade());                // the tool lacks the capability
    EXPECT_EQ(culling->GetMainCullingMethod(), TCullingMethod_PerVertex);
    EXPECT_EQ(culling->PerPixelPrecision(), 0.3f);  // -1: no precision stored

    // A list that does not answer is stored as -1.
    g_mode = -2;
    auto* silent = dynamic_cast<TVX_ToolPreset*>(Manager()->CreateToolPreset());
    EXPECT_EQ(Stored(*silent, "Mode")->value, "-1");
    // A stored tool that is gone: nothing happens.
    silent->toolName = "Gone";
    Tools()->ChangeTool(nullptr, Tools()->paintTools, Tools()->GetToolByName("Paint Brush"));
    // Set is called on the preset itself, so the highlight plays no part and the result depends on
    // the tool lookup alone.
    silent->Set();
    EXPECT_STREQ(Tools()->currentTool->GetName(), "Paint Brush");
}

TEST_F(Presets, BrushTilePresetRoundTripsAndApplies)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    ASSERT_NE(tiles, nullptr);
    // A quarter turn about the z axis. Its elements are 0, 1 and -1, and the other numbers here
    // are short binary fractions, so eight decimals lose nothing and exact comparisons hold after
    // the round trip.
    const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tiles->SetPaintMappingStyle(ePaintMapping_Cylindrical);
    std::copy_n(rotation, 16, tiles->TileRotationMatrix);
    tiles->TileCentre[0] = 0.5f;
    tiles->TileCentre[1] = -1.25f;
    tiles->TileCentre[2] = 2.0f;
    // Width and height go through setters because the manager also keeps their inverses, which
    // must stay in step with them.
    tiles->SetTileWidth(4.0f);
    tiles->SetTileHeight(0.5f);
    tiles->TileRepeat = 3.0f;
    tiles->AutoAlignTilingWithViewport = true;
    auto* preset = dynamic_cast<TVX_BrushTilePreset*>(Manager()->CreateBrushTilePreset());
    ASSERT_NE(preset, nullptr);
    const std::string expected =
        "BrushTilePreset\tNew Brush Tile Preset\n{\n\tName\tNew Brush Tile Preset\n\tReadOnly\t0\n\tCollapsed\t1\n"
        "\tStyle\t2\n"
        "\tTileRotationMatrix\t0.00000000 1.00000000 0.00000000 0.00000000 -1.00000000 0.00000000 0.00000000 "
        "0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 \n"
        "\tTileCentre\t0.50000000 -1.25000000 2.00000000\n\tTileWidth\t4.00000000\n\tTileHeight\t0.50000000\n"
        "\tTileRepeat\t3.00000000\n\tAutoAlignTilingWithViewport\t1\n\tbrushImageFileName\t\n}\n";
    const std::string text = Block(*preset);
    EXPECT_EQ(text, expected);

    App->CreateNewProject();
    ASSERT_TRUE(ReadBlock(Manager(), text));
    auto* read = dynamic_cast<TVX_BrushTilePreset*>(Manager()->BrushTilePresets()->Items()[0]);
    ASSERT_NE(read, nullptr);
    // Writing the preset that was read and comparing the whole text covers the fields at once,
    // including the empty image name.
    EXPECT_EQ(Block(*read), expected);

    tiles->SetPaintMappingStyle(ePaintMapping_ViewportPlane);
    tiles->SetTileWidth(1.0f);
    tiles->SetTileHeight(1.0f);
    tiles->TileRepeat = 1.0f;
    tiles->AutoAlignTilingWithViewport = false;
    std::fill_n(tiles->TileCentre, 3, 0.0f);
    read->SetMultiSelected(true);
    Manager()->UseBrushTilePreset();
    EXPECT_EQ(tiles->GetPaintMappingStyle(), ePaintMapping_Cylindrical);
    EXPECT_TRUE(std::equal(rotation, rotation + 16, tiles->TileRotationMatrix));
    EXPECT_EQ(tiles->TileCentre[1], -1.25f);
    EXPECT_EQ(tiles->TileWidth, 4.0f);
    // The block holds no inverses, so they have to be worked out when the preset is applied: 1 / 4
    // = 0.25 for the width and 1 / 0.5 = 2 for the height.
    EXPECT_EQ(tiles->InverseTileWidth, 0.25f);
    EXPECT_EQ(tiles->TileHeight, 0.5f);
    EXPECT_EQ(tiles->InverseTileHeight, 2.0f);
    EXPECT_EQ(tiles->TileRepeat, 3.0f);
    EXPECT_TRUE(tiles->AutoAlignTilingWithViewport);

    // A style out of range and short lines keep what the preset held.
    ASSERT_TRUE(ReadBlock(Manager(), "brushtilepreset\t\n{\n\tstyle\t7\n\tTileCentre\t1 2\n"
                                     "\tTileRotationMatrix\t1 2 3\n\tBRUSHIMAGEFILENAME\tbricks.png\n}\n"));
    // The second block is added after the first one, hence index 1.
    auto* odd = dynamic_cast<TVX_BrushTilePreset*>(Manager()->BrushTilePresets()->Items()[1]);
    EXPECT_EQ(odd->style, 0);
    // A short line is refused as a whole: from 1 2 the first element would be 1 if the numbers
    // were taken as they come, and it is still 0. The matrix line is treated alike.
    EXPECT_EQ(odd->tileCentre[0], 0.0f);
    EXPECT_EQ(odd->tileRotationMatrix[1], 0.0f);
    EXPECT_EQ(odd->brushImageFileName, "bricks.png");
}

TEST_F(Presets, ViewportPresetRoundTripsAndAppliesToAllFour)
{
    TVX_ViewportManager* manager = TVX_GetViewportManager();
    ASSERT_NE(manager, nullptr);
    // Each viewport gets its own numbers, so records stored in the wrong order would show.
    // Viewport 2, for example, looks at x = 1 with a zoom of 3.5.
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = manager->Viewport(i);
        viewport->SetLookAt(TVX_Vector3{0.5f * static_cast<float>(i), -1.0f, 2.25f});
        viewport->SetZoom(1.5f + static_cast<float>(i));
    }
    manager->SetConfiguration(static_cast<eViewportConfig>(2));
    auto* preset = dynamic_cast<TVX_ViewportPresetB*>(Manager()->CreateViewportPreset());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->viewportConfiguration, 2);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(preset->records[i].GetName(), ("Viewport " + std::to_string(i)).c_str());
        EXPECT_EQ(preset->records[i].ViewportIndex, i);
        EXPECT_EQ(preset->records[i].Zoom, manager->Viewport(i)->GetZoom());
    }
    const std::string text = Block(*preset);
    EXPECT_EQ(text.rfind("ViewportPreset\tNew Viewport Preset\n{\n\tName\tNew Viewport Preset\n\tReadOnly\t0\n"
                         "\tCollapsed\t1\n\tspecialDisplayMode\t0\n\tviewportConfiguration\t2\n"
                         "\tViewportPresetData\tViewport 0\n\t{\n\tName\tViewport 0\n",
                         0),
              std::string::npos);
    App->CreateNewProject();
    ASSERT_TRUE(ReadBlock(Manager(), text));
    auto* read = dynamic_cast<TVX_ViewportPresetB*>(Manager()->ViewportPresets()->Items()[0]);
    ASSERT_NE(read, nullptr);
    // The second writing must equal the first character for character, which covers the four
    // records without naming their fields.
    EXPECT_EQ(Block(*read), text);

    // Another camera in the main viewport; the preset brings back its own.
    const TVX_Vector3 lookAt = read->records[0].LookAt;
    // The expected camera values are copied from the preset before it is applied, so they do not
    // depend on what applying does to the records.
    const float zoom = read->records[0].Zoom;
    manager->Viewport(0)->SetZoom(7.0f);
    manager->Viewport(0)->SetLookAt(TVX_Vector3{9.0f, 9.0f, 9.0f});
    // These are changed in the preset and not in the manager, so 2 and 5 can reach the manager
    // only by applying it.
    read->specialDisplayMode = 2;
    read->viewportConfiguration = 5;
    read->records[1].SetName("Elsewhere");
    read->SetMultiSelected(true);
    Manager()->UseViewportPreset();
    EXPECT_EQ(manager->Configuration(), 5);
    EXPECT_EQ(manager->SpecialDisplayMode, 2);
    // Applying gives the record its standard name back, so a name set on a record does not survive
    // the use of its preset.
    EXPECT_STREQ(read->records[1].GetName(), "Viewport 1");
    EXPECT_EQ(manager->Viewport(0)->GetZoom(), zoom);
    EXPECT_EQ(manager->Viewport(0)->GetLookAt().x, lookAt.x);
    EXPECT_EQ(manager->Viewport(0)->GetLookAt().y, lookAt.y);
    EXPECT_EQ(manager->Viewport(0)->GetLookAt().z, lookAt.z);
}

}  // namespace
