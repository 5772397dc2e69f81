#include "tools/TVX_TileSetupTool.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/TVX_ObjectManager.h"
#include "app/TVX_UndoManager.h"
#include "core/KZMMemory.h"
#include "core/TOS.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolMath.h"
#include "tools/TileSetupFixture.h"
#include "tools/ToolsFixture.h"

namespace {

struct TileSetup : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        tiles = PrepareTiling();
        ASSERT_NE(tiles, nullptr);
        tiles->SetPaintMappingStyle(ePaintMapping_FixedPlane);
        tool = dynamic_cast<TVX_TileSetupTool*>(Tools()->tileSetupTool);
        ASSERT_NE(tool, nullptr);
        viewport = viewports->CurrentViewport();
        ASSERT_NE(viewport, nullptr);
        viewport->Resize(0, 0, 400, 400);
        OS.AssignOnPrintHint([this](const char* text) { hints.push_back(text); });
    }
    void TearDown() override
    {
        OS.SetShiftHeld(false);
        ToolsTest::TearDown();
    }
    TVX_UndoManager* Undo() const { return App->GetWorkerManager()->UndoManager(); }
    int UndoRecords() const
    {
        int n = 0;
        for (TVX_Undo_Node* r = Undo()->GetUndoList(); r; r = r->next) n += std::string(r->message) == "Tiling Setup";
        return n;
    }
    // The state a change may touch, for comparing before and after.
    std::vector<float> State() const
    {
        std::vector<float> s(tiles->TileRotationMatrix, tiles->TileRotationMatrix + 16);
        s.insert(s.end(), tiles->TileCentre, tiles->TileCentre + 3);
        s.push_back(tiles->TileWidth);
        s.push_back(tiles->TileHeight);
        s.push_back(tiles->TileRepeat);
        return s;
    }
    // A state no command gives: turned 30 degrees about z, off centre, 3 x 5.
    void Scramble()
    {
        const float c = std::cos(0.5236f), s = std::sin(0.5236f);
        const float m[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(tiles->TileRotationMatrix, m, sizeof m);
        tiles->TileCentre[0] = 1, tiles->TileCentre[1] = 2, tiles->TileCentre[2] = 3;
        tiles->SetTileWidth(3);
        tiles->SetTileHeight(5);
    }
    TVX_BrushTileManager* tiles = nullptr;
    TVX_TileSetupTool* tool = nullptr;
    TVX_Viewport* viewport = nullptr;
    std::vector<std::string> hints;
};

// Each command records one undo action "Tiling Setup" and makes its
// change; undo brings back the state before it. The world box is 2 x 4 x 6
// around the origin; the viewport looks at (7, 8, 9).
TEST_F(TileSetup, CommandsChangeTheTileAndUndo)
{
    TVX_ObjectManager* objects = App->GetWorkerManager()->ObjectManager();
    const float worldMin[3] = {-1, -2, -3}, worldMax[3] = {1, 2, 3};
    std::memcpy(objects->WorldMin, worldMin, sizeof worldMin);
    std::memcpy(objects->WorldMax, worldMax, sizeof worldMax);
    viewport->SetLookAt({7, 8, 9});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct Case {
        int command;
        bool identityMatrix;           // the orientation becomes the identity
        std::vector<float> centre;     // the centre afterwards (empty: unchanged)
        std::vector<float> size;       // width and height afterwards (empty: unchanged)
    } cases[] = {
        {0, true, {0, 0, 0}, {2, 4}}, {1, true, {}, {}}, {2, false, {0, 0, 0}, {}}, {3, false, {7, 8, 9}, {}},
        {18, false, {0, 2, 3}, {}},   {19, false, {1, 0, 3}, {}}, {20, false, {1, 2, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Scramble();
        const std::vector<float> before = State();
        const int records = UndoRecords();
        ASSERT_TRUE(tool->Command(c.command));
        EXPECT_EQ(UndoRecords(), records + 1);
        if (c.identityMatrix) {
            EXPECT_EQ(0, std::memcmp(tiles->TileRotationMatrix, identity, sizeof identity));
        } else {
            EXPECT_EQ(tiles->TileRotationMatrix[1], before[1]);
        }
        const std::vector<float> centre = c.centre.empty() ? std::vector<float>(before.begin() + 16, before.begin() + 19)
                                                           : c.centre;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(tiles->TileCentre[a], centre[size_t(a)], 1e-5f) << a;
        EXPECT_EQ(tiles->TileWidth, c.size.empty() ? 3.0f : c.size[0]);
        EXPECT_EQ(tiles->TileHeight, c.size.empty() ? 5.0f : c.size[1]);
        Undo()->Undo();
        EXPECT_EQ(State(), before);
    }
}

// Horizontal 90 then -90 turns back within single precision, with their hints.
TEST_F(TileSetup, TurnsBackAndForth)
{
    Scramble();
    const std::vector<float> before = State();
    ASSERT_TRUE(tool->Command(9));
    EXPECT_GT(std::fabs(tiles->TileRotationMatrix[2] - before[2]), 0.1f);
    ASSERT_TRUE(tool->Command(10));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(tiles->TileRotationMatrix[i], before[size_t(i)], 1e-6f) << i;
    EXPECT_EQ(hints, (std::vector<std::string>{"Rotate Tiling By: {0.00,90.00}", "Rotate Tiling By: {0.00,-90.00}"}));
}

// Without a selection, Center, Align and Frame to Selection warn and change
// nothing, recording no undo action.
TEST_F(TileSetup, SelectionCommandsNeedASelection)
{
    const std::vector<float> before = State();
    for (int command : {4, 6, 8}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(tool->Command(command));
        EXPECT_EQ(State(), before);
        EXPECT_EQ(UndoRecords(), 0);
    }
    // The warning is not repeated while it is the last line.
    EXPECT_EQ(messages, (std::vector<std::string>{"! Please select at least one polygon or vertex in the viewport"}));
}

// The style list: choosing the style already set records an undo action
// but queues nothing; another style queues 12015.
TEST_F(TileSetup, StyleListRecordsAndRefreshesOnChange)
{
    tool->RebuildParameters();
    TVX_Parameter* list = tool->parameters[tool->headerParameterCount];
    ASSERT_EQ(list->GetType(), TVX_Parameter_List);
    tiles->SetPaintMappingStyle(ePaintMapping_Spherical);
    ASSERT_TRUE(TVX_Parameter_ChooseListItem(list->GetID(), 3));
    EXPECT_EQ(UndoRecords(), 1);
    EXPECT_EQ(Count(12015), 0);
    ASSERT_TRUE(TVX_Parameter_ChooseListItem(list->GetID(), 2));
    EXPECT_EQ(tiles->GetPaintMappingStyle(), ePaintMapping_Cylindrical);
    EXPECT_EQ(UndoRecords(), 2);
    EXPECT_EQ(Count(12015), 1);
    KZMEvent label(TVX_TileSetupTool::TileType_ListFunc, list->GetID(), 0, 3);
    ASSERT_TRUE(TVX_TileSetupTool::TileType_ListFunc(&label));
    EXPECT_STREQ(label.GetStringParameter(0), "Spherical");
}

// The style list answers as the tool panel asks: the count in the count
// field, the current style as the index, a label per style.
TEST_F(TileSetup, StyleListCountsItsFourStyles)
{
    tool->RebuildParameters();
    TVX_Parameter* list = tool->parameters[tool->headerParameterCount];
    ASSERT_EQ(list->GetType(), TVX_Parameter_List);
    KZMEvent count(TVX_TileSetupTool::TileType_ListFunc, list->GetID(), 4);
    ASSERT_TRUE(TVX_TileSetupTool::TileType_ListFunc(&count));
    EXPECT_EQ(count.intParams[0], 4);
    KZMEvent current(TVX_TileSetupTool::TileType_ListFunc, list->GetID(), 2);
    ASSERT_TRUE(TVX_TileSetupTool::TileType_ListFunc(&current));
    EXPECT_EQ(current.GetIndex(), ePaintMapping_FixedPlane);
    const char* labels[] = {"Viewport Plane", "Fixed Plane", "Cylindrical", "Spherical", "ERROR"};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        KZMEvent label(TVX_TileSetupTool::TileType_ListFunc, list->GetID(), 0, index);
        ASSERT_TRUE(TVX_TileSetupTool::TileType_ListFunc(&label));
        EXPECT_STREQ(label.GetStringParameter(0), labels[index]);
    }
}

// Drags by mode, each from a press at (-0.5, 0.5) in a square viewport at
// zoom 2, undone by one undo: Frame to (0.5, -0.5) spans 2 x 2 about the
// point under the viewport's centre; Repeat by dy = 0.25 from a repeat of 1
// gives 4 (3.5 with Shift); a drag shorter than 8 pixels changes nothing
// but the repeat.
TEST_F(TileSetup, DragModesChangeTheTileFromTheirSnapshot)
{
    viewport->SetZoom(2.0f);
    viewport->SetLookAt({0, 0, 0});
    struct Case {
        const char* name;
        bool* mode;
        bool shift;
        float toX, toY;
        float width, height, repeat;
        const char* message;
    };
    const Case cases[] = {
        {"frame", &tool->frameMode, false, 0.5f, -0.5f, 2, 2, 1, nullptr},
        {"repeat", &tool->repeatMode, false, -0.5f, 0.75f, 1, 1, 4, "> Repeat - 4"},
        {"repeat with shift", &tool->repeatMode, true, -0.5f, 0.75f, 1, 1, 3.5f, "> Repeat - 3.50"},
        {"short frame", &tool->frameMode, false, -0.49f, 0.49f, 1, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tiles->SetTileWidth(1);
        tiles->SetTileHeight(1);
        tiles->TileRepeat = 1;
        const std::vector<float> before = State();
        TVX_Parameter probe(tool, "mode", TVX_Parameter_Bool, c.mode, -1);
        tool->OnParameterChange(&probe);
        ASSERT_TRUE(*c.mode);
        OS.SetShiftHeld(c.shift);
        messages.clear();
        ASSERT_TRUE(tool->OnMouse(nullptr, viewport, 0, 0, -0.5f, 0.5f));
        ASSERT_TRUE(tool->OnMotion(nullptr, viewport, c.toX, c.toY));
        ASSERT_TRUE(tool->OnMouse(nullptr, viewport, 0, 1, c.toX, c.toY));
        EXPECT_NEAR(tiles->TileWidth, c.width, 1e-5f);
        EXPECT_NEAR(tiles->TileHeight, c.height, 1e-5f);
        EXPECT_NEAR(tiles->TileRepeat, c.repeat, 1e-5f);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        }
        if (std::string(c.name) == "frame") {
            const TVX_Vector3 centre = TVX_ToolMath_Transform(viewport->CombinedMatrix,
                                                              {tiles->TileCentre[0], tiles->TileCentre[1], tiles->TileCentre[2]});
            EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
            EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        }
        // The tiling record keeps the orientation, centre and size; the
        // repeat is a value of its own that the record does not hold.
        Undo()->Undo();
        std::vector<float> after = State();
        after.back() = before.back();
        EXPECT_EQ(after, before);
    }
}

}  // namespace
