#include "tools/kinds/TVX_TileSetupTool.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_ToolMath.h"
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
    // A viewport 400 x 300 turned 30 degrees about y and then 20 about x,
    // at zoom 2, looking at (0.5, -0.25, 0.75).
    void TurnTheViewport()
    {
        viewport->Resize(0, 0, 400, 300);
        const double a = 30.0 * M_PI / 180.0, b = 20.0 * M_PI / 180.0;
        const double ry[9] = {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)};
        const double rx[9] = {1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)};
        float r[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) sum += ry[3 * i + k] * rx[3 * k + j];
                r[4 * i + j] = static_cast<float>(sum);
            }
        viewport->SetRotationMatrix(r);
        viewport->SetZoom(2.0f);
        viewport->SetLookAt({0.5f, -0.25f, 0.75f});
        viewport->SetupMatrix({-3, -3, -3}, {3, 3, 3});
        ASSERT_FLOAT_EQ(viewport->Aspect, 0.75f);
    }
    // transpose(transpose(m) R S transpose(R)) in double: the tile turned by
    // S in the viewport's frame.
    static std::vector<double> Turned(const float* m, const float* r, const double* turn)
    {
        auto product = [](const std::vector<double>& a, const std::vector<double>& b) {
            std::vector<double> out(16, 0.0);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    for (int k = 0; k < 4; ++k) out[size_t(4 * i + j)] += a[size_t(4 * i + k)] * b[size_t(4 * k + j)];
            return out;
        };
        std::vector<double> mt(16), rr(16), rt(16), s(turn, turn + 16);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                mt[size_t(4 * i + j)] = m[4 * j + i];
                rr[size_t(4 * i + j)] = r[4 * i + j];
                rt[size_t(4 * i + j)] = r[4 * j + i];
            }
        const std::vector<double> p = product(product(product(mt, rr), s), rt);
        std::vector<double> out(16);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) out[size_t(4 * i + j)] = p[size_t(4 * j + i)];
        return out;
    }
    // (p, 1) x m in double, the first three components.
    static std::array<double, 3> Through(const float* m, const std::array<double, 3>& p)
    {
        std::array<double, 3> q;
        for (int a = 0; a < 3; ++a) q[size_t(a)] = p[0] * m[a] + p[1] * m[4 + a] + p[2] * m[8 + a] + m[12 + a];
        return q;
    }
    // The tile an expectation starts from: the state `s` (see State).
    struct Tile {
        std::vector<double> m;
        std::array<double, 3> centre;
        double width, height;
    };
    static Tile TileOf(const std::vector<float>& s)
    {
        return {std::vector<double>(s.begin(), s.begin() + 16), {s[16], s[17], s[18]}, s[19], s[20]};
    }
    void ExpectTile(const Tile& want) const
    {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(tiles->TileRotationMatrix[i], want.m[size_t(i)], 2e-6) << "element " << i;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(tiles->TileCentre[a], want.centre[size_t(a)], 2e-5) << "axis " << a;
        EXPECT_NEAR(tiles->TileWidth, want.width, 1e-5);
        EXPECT_NEAR(tiles->TileHeight, want.height, 1e-5);
    }
    std::array<double, 3> TileCentre() const { return {tiles->TileCentre[0], tiles->TileCentre[1], tiles->TileCentre[2]}; }
    // Press, one motion, release, as the tool input hands them on.
    void DragBy(bool* mode, float x0, float y0, float x1, float y1)
    {
        TVX_Parameter probe(tool, "mode", TVX_Parameter_Bool, mode, -1);
        tool->OnParameterChange(&probe);
        ASSERT_TRUE(*mode);
        ASSERT_TRUE(tool->OnMouse(nullptr, viewport, 0, 0, x0, y0));
        ASSERT_TRUE(tool->OnMotion(nullptr, viewport, x1, y1));
        ASSERT_TRUE(tool->OnMouse(nullptr, viewport, 0, 1, x1, y1));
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

// Align to Viewport (5) and Frame to Viewport (7) take the viewport's
// rotation; Frame also its look-at point and 2 x zoom by 2 x zoom x aspect.
// The turns 11 to 17 turn the tile in the viewport's frame by 180 about its
// vertical, by 90, -90 and 180 about its horizontal and about its depth
// axis, each with its hint; Viewport U, V, W (21 to 23) move the centre to
// where its projection has that coordinate 0. Each records one undo action
// "Tiling Setup", which brings back every value.
TEST_F(TileSetup, ViewportCommandsWorkInTheViewportsFrameAndUndo)
{
    TurnTheViewport();
    const float* R = viewport->RotationMatrix;
    const double h = M_PI / 2;
    struct Case {
        int command;
        int axis;      // 0 vertical, 1 horizontal, 2 depth; -1 no turn
        double theta;  // the turn
        const char* hint;
    };
    const Case cases[] = {
        {5, -1, 0, nullptr},
        {7, -1, 0, nullptr},
        {11, 0, M_PI, "Rotate Tiling By: {0.00,180.00}"},
        {12, 1, h, "Rotate Tiling By: {90.00,0.00}"},
        {13, 1, -h, "Rotate Tiling By: {-90.00,0.00}"},
        {14, 1, M_PI, "Rotate Tiling By: {180.00,0.00}"},
        {15, 2, h, "Tilt Tiling By: 90.00"},
        {16, 2, -h, "Tilt Tiling By: -90.00"},
        {17, 2, M_PI, "Tilt Tiling By: 180.00"},
        {21, -1, 0, nullptr},
        {22, -1, 0, nullptr},
        {23, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Scramble();
        const std::vector<float> before = State();
        const int records = UndoRecords();
        hints.clear();
        Tile want = TileOf(before);
        if (c.command == 5 || c.command == 7) want.m.assign(R, R + 16);
        if (c.command == 7) {
            want.centre = {0.5, -0.25, 0.75};
            want.width = 2 * 2.0;
            want.height = 2 * 2.0 * 0.75;
        }
        if (c.axis >= 0) {
            // The single-precision cosine and sine the command takes.
            const float t = static_cast<float>(c.theta), co = std::cos(t), si = std::sin(t);
            double turn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            if (c.axis == 0) turn[0] = co, turn[2] = -si, turn[8] = si, turn[10] = co;
            if (c.axis == 1) turn[5] = co, turn[6] = -si, turn[9] = si, turn[10] = co;
            if (c.axis == 2) turn[0] = co, turn[1] = -si, turn[4] = si, turn[5] = co;
            want.m = Turned(tiles->TileRotationMatrix, R, turn);
        }
        if (c.command >= 21) {
            std::array<double, 3> q = Through(viewport->CombinedMatrix, want.centre);
            q[size_t(c.command - 21)] = 0.0;
            want.centre = Through(viewport->InverseCombinedMatrix, q);
        }
        ASSERT_TRUE(tool->Command(c.command));
        EXPECT_EQ(UndoRecords(), records + 1);
        ExpectTile(want);
        if (c.command >= 21) {
            // The new centre projects to the old one's place with that coordinate 0.
            const std::array<double, 3> q = Through(viewport->CombinedMatrix, TileCentre());
            EXPECT_NEAR(q[size_t(c.command - 21)], 0.0, 1e-5);
        }
        if (c.hint) {
            EXPECT_EQ(hints, std::vector<std::string>{c.hint});
        } else {
            EXPECT_TRUE(hints.empty());
        }
        Undo()->Undo();
        EXPECT_EQ(State(), before);
    }
}

// Rotate, Move and Size drags in the turned viewport, each from its press's
// snapshot: Rotate turns the tile by Ry(a) Rx(b) (the angles the tool base
// makes of the drag) in the viewport's frame, Tilt (depth on) by the tilt
// angle about the viewing axis; Move shifts the centre's projection by the
// drag (its depth by dy with depth on); Size grows the width by 2 zoom dx
// and the height by 2 zoom dy aspect. One undo brings back every value; a
// drag shorter than 8 pixels changes nothing.
TEST_F(TileSetup, RotateMoveAndSizeDragsAndUndo)
{
    TurnTheViewport();
    tiles->SetPaintMappingStyle(ePaintMapping_Cylindrical);
    const float* R = viewport->RotationMatrix;
    const float x0 = -0.2f, y0 = 0.1f, x1 = 0.3f, y1 = -0.15f;
    const float dx = x1 - x0, dy = y1 - y0;
    for (const bool depth : {false, true})
        for (const char* mode : {"rotate", "move", "size"}) {
            SCOPED_TRACE(testing::Message() << mode << (depth ? " with depth" : ""));
            Scramble();
            tool->SetDirDepth(depth);
            const std::vector<float> before = State();
            const int records = UndoRecords();
            hints.clear();
            Tile want = TileOf(before);
            std::string hint;
            char text[200];
            const std::string name = mode;
            if (name == "rotate") {
                float a = 0, b = 0, t = 0;
                tool->GetTwoDimRotationFromViewportMotion(viewport, dx, dy, a, b, nullptr);
                tool->GetTiltRotationFromViewportMotion(viewport, dx, t, nullptr);
                ASSERT_NE(a, 0.0f);
                ASSERT_NE(b, 0.0f);
                double turn[16] = {};
                if (depth) {
                    turn[0] = std::cos(t), turn[1] = -std::sin(t), turn[4] = std::sin(t), turn[5] = std::cos(t);
                    turn[10] = turn[15] = 1;
                    std::snprintf(text, sizeof text, "Tilt Tiling By: %.2f", t * 180.0 / M_PI);
                } else {
                    // Ry(a) x Rx(b).
                    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
                    const double ry[16] = {ca, 0, -sa, 0, 0, 1, 0, 0, sa, 0, ca, 0, 0, 0, 0, 1};
                    const double rx[16] = {1, 0, 0, 0, 0, cb, -sb, 0, 0, sb, cb, 0, 0, 0, 0, 1};
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            for (int k = 0; k < 4; ++k) turn[4 * i + j] += ry[4 * i + k] * rx[4 * k + j];
                    std::snprintf(text, sizeof text, "Rotate Tiling By: {%.2f,%.2f}", a * 180.0 / M_PI,
                                  b * 180.0 / M_PI);
                }
                hint = text;
                want.m = Turned(tiles->TileRotationMatrix, R, turn);
                DragBy(&tool->rotateMode, x0, y0, x1, y1);
            } else if (name == "move") {
                std::array<double, 3> q = Through(viewport->CombinedMatrix, want.centre);
                if (depth) {
                    q[2] += dy;
                } else {
                    q[0] += dx, q[1] += dy;
                }
                want.centre = Through(viewport->InverseCombinedMatrix, q);
                std::snprintf(text, sizeof text, "Tiling Center: {%.2f,%.2f,%.2f}", want.centre[0], want.centre[1],
                              want.centre[2]);
                hint = text;
                DragBy(&tool->moveMode, x0, y0, x1, y1);
            } else {
                want.width = 3 + 2 * 2.0 * dx;
                want.height = 5 + 2 * 2.0 * dy * 0.75;
                std::snprintf(text, sizeof text,
                              "Cylinder Diameter: %.1f\nCylinder Height: %.1f\n\n(Please note that the diameter is "
                              "used for visualization only and has no effect on the final result)",
                              want.width * 100, want.height * 100);
                hint = text;
                DragBy(&tool->sizeMode, x0, y0, x1, y1);
                EXPECT_TRUE(tool->sizeWidthMode);
                EXPECT_TRUE(tool->sizeHeightMode);
            }
            EXPECT_EQ(UndoRecords(), records + 1);
            ExpectTile(want);
            ASSERT_FALSE(hints.empty());
            EXPECT_EQ(hints.back(), hint);
            Undo()->Undo();
            EXPECT_EQ(State(), before);
            // A drag that stays within 8 pixels of its press changes nothing.
            bool* modes[] = {&tool->rotateMode, &tool->moveMode, &tool->sizeMode};
            DragBy(modes[name == "rotate" ? 0 : name == "move" ? 1 : 2], x0, y0, x0 + 7.0f / 400, y0);
            EXPECT_EQ(State(), before);
        }
    tool->SetDirDepth(false);
}

}  // namespace
