#include "tools/kinds/TVX_TransformTools.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/undo/TVX_UndoManager.h"
#include "tools/NavigationFixture.h"

namespace {

// Two unit cubes' worth of quads facing the viewer: one around (0, 0), one
// around (2, 0), both selected whole; the viewport sees them from the front.
struct Transforms : NavigationTools {
    void SetUp() override
    {
        NavigationTools::SetUp();
        OS.AssignOnPrintHint([this](const char* text) { hints.push_back(text); });
        first = AddObject(Square(-0.5f, -0.5f));
        second = AddObject(Square(1.5f, -0.5f));
        SelectAll(first);
        SelectAll(second);
        TVX_Objects()->CalculateWorldDimensions();
        viewport->SetupMatrix({-1, -1, -1}, {3, 1, 1});
    }
    static MeshSpec Square(float x, float y)
    {
        MeshSpec spec;
        spec.positions = {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0, x, y, -1, x + 1, y, -1};
        spec.polygons = {{0, 1, 2, 3}, {4, 5, 1, 0}};
        return spec;
    }
    static void SelectAll(TVX_Object* object)
    {
        TVX_Mesh* mesh = object->GetMesh();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        mesh->OnSelectionChanged();
    }
    static void SelectNone(TVX_Object* object)
    {
        TVX_Mesh* mesh = object->GetMesh();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 0.0f);
        mesh->OnSelectionChanged();
    }
    // The vertices as bytes: placements never touch them.
    static std::vector<unsigned char> VertexBytes(const TVX_Object* object)
    {
        const TVX_Mesh* mesh = object->GetMesh();
        std::vector<unsigned char> bytes;
        for (const auto* map : {&mesh->baseVertices, &mesh->resolvedVertices}) {
            const auto* p = reinterpret_cast<const unsigned char*>(map->GetData());
            bytes.insert(bytes.end(), p, p + sizeof(float) * 3 * static_cast<size_t>(map->count));
        }
        return bytes;
    }
    // A drag from (x0, y0) to (x1, y1) after the dead zone's half second.
    void Drag(TVX_Tool* tool, float x0, float y0, float x1, float y1)
    {
        ++App->UndoActionGroup;  // a displayed frame between actions
        Tools()->ChangeTool(nullptr, nullptr, tool);
        tool->BeforeUse();
        tool->OnMouse(nullptr, viewport, 0, 0, x0, y0);
        now += 1.0f;
        tool->OnMotion(nullptr, viewport, x1, y1);
        tool->OnMouse(nullptr, viewport, 0, 1, x1, y1);
        tool->AfterUse();
    }
    TVX_Tool* Tool(const char* name) { return Tools()->GetToolByName(name); }
    TVX_UndoManager* Undo() { return App->GetWorkerManager()->UndoManager(); }

    TVX_Object* first = nullptr;
    TVX_Object* second = nullptr;
    std::vector<std::string> hints;
};

void ExpectVector(const float* v, float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-5);
    EXPECT_NEAR(v[1], y, 1e-5);
    EXPECT_NEAR(v[2], z, 1e-5);
}

// Drags of each tool and the placements they give. The press at (0.9, 0.9)
// hits nothing, so both objects stay selected. Zoom 2, Aspect 0.75: a tool
// unit across is 2 world units, a tool unit up 1.5.
TEST_F(Transforms, DragsSetThePlacementsAndUndoRestoresThem)
{
    const auto firstBytes = VertexBytes(first), secondBytes = VertexBytes(second);

    // Move by (0.25, 0.1) tool units: w = (0.5, 0.15, 0) for both.
    Drag(Tool("Move Object"), 0.9f, 0.9f, 1.15f, 1.0f);
    ExpectVector(first->GetMesh()->translation, 0.5f, 0.15f, 0.0f);
    ExpectVector(second->GetMesh()->translation, 0.5f, 0.15f, 0.0f);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back(), "[b]Displacement[/b] = {0.5000, 0.1500, 0.0000}") << "two objects: no position part";
    EXPECT_EQ(viewports->IsNavigating, 0) << "the release ends the drag";

    // Scale by a drag of one tool unit up: double size; the mean of the press
    // positions (0.5, 0.15, 0) stays.
    Drag(Tool("Scale Object"), 0.9f, 0.9f, 0.9f, 1.9f);
    ExpectVector(first->GetMesh()->scale, 2.0f, 2.0f, 2.0f);
    ExpectVector(first->GetMesh()->translation, 0.5f, 0.15f, 0.0f);

    // Undo steps back the scale, then the move, exactly.
    Undo()->Undo();
    ExpectVector(first->GetMesh()->scale, 1.0f, 1.0f, 1.0f);
    ExpectVector(first->GetMesh()->translation, 0.5f, 0.15f, 0.0f);
    Undo()->Undo();
    ExpectVector(first->GetMesh()->translation, 0.0f, 0.0f, 0.0f);
    ExpectVector(second->GetMesh()->translation, 0.0f, 0.0f, 0.0f);
    Undo()->Redo();
    ExpectVector(second->GetMesh()->translation, 0.5f, 0.15f, 0.0f);
    Undo()->Undo();
    EXPECT_EQ(VertexBytes(first), firstBytes);
    EXPECT_EQ(VertexBytes(second), secondBytes);
}

TEST_F(Transforms, ScalingTwoObjectsKeepsTheirMeanPosition)
{
    second->GetMesh()->translation[0] = 2.0f;
    struct Case {
        const char* what;
        bool horizontal, vertical, depth;
        float toX, toY;
        float scale[3];
        float firstX, secondX;
    };
    const Case cases[] = {
        {"all three", true, true, true, 0.9f, 1.9f, {2, 2, 2}, -1.0f, 3.0f},
        {"horizontal only: horizontal motion drives x", true, false, false, 1.9f, 1.4f, {2, 1, 1}, -1.0f, 3.0f},
        {"never below 1 %", true, true, true, 0.9f, -4.1f, {0.01f, 0.01f, 0.01f}, 0.99f, 1.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first->GetMesh()->translation[0] = 0.0f;
        second->GetMesh()->translation[0] = 2.0f;
        for (TVX_Object* o : {first, second}) std::fill(o->GetMesh()->scale, o->GetMesh()->scale + 3, 1.0f);
        TVX_Tool* scale = Tool("Scale Object");
        scale->SetDirHoriz(c.horizontal);
        scale->SetDirVert(c.vertical);
        scale->SetDirDepth(c.depth);
        Drag(scale, 0.9f, 0.9f, c.toX, c.toY);  // the press hits nothing
        ExpectVector(first->GetMesh()->scale, c.scale[0], c.scale[1], c.scale[2]);
        EXPECT_NEAR(first->GetMesh()->translation[0], c.firstX, 1e-5);
        EXPECT_NEAR(second->GetMesh()->translation[0], c.secondX, 1e-5);
    }
}

TEST_F(Transforms, RotatingTwoObjectsTurnsThemAboutTheirCommonCentre)
{
    // A horizontal drag of 20 pixels: 6 degrees about the view's vertical
    // axis, which is the world's y in the front view.
    TVX_Tool* rotate = Tool("Rotate Object");
    Drag(rotate, 0.9f, 0.9f, 1.0f, 0.9f);
    const double a = 6.0 * M_PI / 180.0;
    ExpectRotation(first->GetMesh()->rotationMatrix, 0, 6.0);
    ExpectRotation(second->GetMesh()->rotationMatrix, 0, 6.0);
    // Centres (0, 0, -0.5) and (2, 0, -0.5) about their mean (1, 0, -0.5):
    // q = (-1, 0, 0) turns to (-cos a, 0, sin a)... through the row-vector
    // rotation, so the new position is q R + c - centre.
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    ExpectVector(first->GetMesh()->translation, 1.0f - c, 0.0f, s);
    ExpectVector(second->GetMesh()->translation, c - 1.0f, 0.0f, -s);
    EXPECT_EQ(hints.back(), "[b]Angle[/b] = {6.00, 0.00, 0.00}");
    Undo()->Undo();
    ExpectRotation(first->GetMesh()->rotationMatrix, 0, 0.0, 0.0f);
    ExpectVector(first->GetMesh()->translation, 0, 0, 0);
}

// A click without motion selects the clicked object alone and moves
// nothing, even when the pointer shakes by up to four pixels within half a
// second.
TEST_F(Transforms, AShakingClickSelectsTheObjectAndMovesNothing)
{
    TVX_Tool* move = Tool("Move Object");
    Tools()->ChangeTool(nullptr, nullptr, move);
    // The centre of the view shows the first square.
    const float x = 0.0f, y = 0.0f;
    move->BeforeUse();
    move->OnMouse(nullptr, viewport, 0, 0, x, y);
    EXPECT_GT(first->GetMesh()->GetSelectedVertexCount(), 0);
    EXPECT_EQ(second->GetMesh()->GetSelectedVertexCount(), 0) << "a plain click selects the object alone";
    now += 0.4f;
    EXPECT_FALSE(move->OnMotion(nullptr, viewport, x + 4.0f * 2.0f / 400.0f, y));
    move->OnMouse(nullptr, viewport, 0, 1, x, y);
    move->AfterUse();
    ExpectVector(first->GetMesh()->translation, 0, 0, 0);
    EXPECT_TRUE(hints.empty());
}

// The cameras stay locked through a transform drag: a navigation path that
// asks meanwhile changes nothing.
TEST_F(Transforms, CamerasStayLockedDuringADrag)
{
    TVX_Tool* move = Tool("Move Object");
    Tools()->ChangeTool(nullptr, nullptr, move);
    move->BeforeUse();
    const Camera before = Shot(viewport);
    viewports->MoveViewport(0.25f, 0.0f);
    static_cast<TVX_ZoomView*>(Tools()->zoomView)->PerformZoom(viewport, 0.5f, 0, 0);
    ExpectSame(Shot(viewport), before);
    move->AfterUse();
    viewports->MoveViewport(0.25f, 0.0f);
    EXPECT_NE(viewport->GetLookAt().x, before.lookAt.x);
}

TEST_F(Transforms, ResetButtonsAndManualRotation)
{
    auto* rotate = static_cast<TVX_RotateTransform*>(Tool("Rotate Object"));
    EXPECT_FALSE(rotate->ManualRotate(5));
    ExpectRotation(first->GetMesh()->rotationMatrix, 1, 0.0, 0.0f);
    ++App->UndoActionGroup;
    ASSERT_TRUE(rotate->ManualRotate(1));
    ExpectRotation(first->GetMesh()->rotationMatrix, 1, 45.0);
    first->GetMesh()->translation[1] = 3.0f;
    first->GetMesh()->scale[2] = 2.0f;

    KZMEvent reset(2);
    ++App->UndoActionGroup;
    EXPECT_TRUE(TVX_Transform::CommandCB(&reset));
    ExpectRotation(first->GetMesh()->rotationMatrix, 1, 0.0, 0.0f);
    EXPECT_EQ(first->GetMesh()->translation[1], 3.0f) << "Rot leaves position and scale";
    EXPECT_EQ(first->GetMesh()->scale[2], 2.0f);
    Undo()->Undo();
    ExpectRotation(first->GetMesh()->rotationMatrix, 1, 45.0);

    SelectNone(first);
    SelectNone(second);
    messages.clear();
    EXPECT_TRUE(rotate->ManualRotate(0));
    EXPECT_TRUE(TVX_Transform::CommandCB(&reset));
    EXPECT_EQ(messages, std::vector<std::string>{"! Please select at least one object in the viewport"})
        << "warned once: not repeated";
}

}  // namespace
