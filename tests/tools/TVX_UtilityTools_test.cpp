// The tools of the "Utility Tools" list that work through a button or at the
// moment they are chosen: Subdivide Object on a real figure mesh, the
// tileable texture maker and the Skinshift entry point.
#include "tools/kinds/TVX_UtilityTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ToolsFixture.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Parameter.h"

namespace {

using Vec3 = std::array<double, 3>;
using Vec2 = std::array<double, 2>;

struct UtilityToolsTest : ToolsTest {
    TVX_ObjectManager* Objects() const { return App->GetWorkerManager()->ObjectManager(); }
    TVX_UndoManager* Undo() const { return App->GetWorkerManager()->UndoManager(); }
    template <class Tool>
    Tool* Choose(const char* name)
    {
        auto* tool = dynamic_cast<Tool*>(Tools()->GetToolByName(name));
        if (tool) Tools()->ChangeTool(nullptr, tool->toolList, tool);
        return tool;
    }
    // Presses the tool's button as the parameter panel does: an event owned
    // by the button's parameter, handed to the button's callback.
    static bool Press(TVX_Tool* tool, const char* button, bool (*callback)(KZMEvent*))
    {
        if (!tool->FindParameter(button)) tool->UpdateParameters();
        TVX_Parameter* parameter = tool->FindParameter(button);
        if (!parameter) return false;
        KZMEvent event(parameter->GetID(), 0);
        return callback(&event);
    }
    std::vector<TVX_Object*> AllObjects() const
    {
        std::vector<TVX_Object*> all;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            all.push_back(queue.Front());
        return all;
    }
    std::string Lines() const
    {
        std::string all;
        for (const std::string& line : messages) all += line + "\n";
        return all;
    }
    bool Warned(const std::string& text) const
    {
        return std::find(messages.begin(), messages.end(), "! " + text) != messages.end();
    }
};

// ---- Subdivide Object ----

struct SubdivideObjectTest : UtilityToolsTest {
    void SetUp() override
    {
        UtilityToolsTest::SetUp();
        original = Objects()->CreateNewObject();
        original->SetName("%s", "Base");
        original->SetMesh(TVX_CreateNewMesh(original));
        TVX_Mesh* mesh = original->GetMesh();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        // The whole figure selected, as the tool works on selected objects.
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPSelect(p, 1.0f);
        mesh->OnSelectionChanged();
        Objects()->SetCurrentObject(original);
        tool = Choose<TVX_SubdivideObject>("Subdivide Object");
        ASSERT_NE(tool, nullptr);
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        UtilityToolsTest::TearDown();
    }
    bool Subdivide() { return Press(tool, "Subdivide", TVX_SubdivideObject::SubdivideObjectsCB); }
    TVX_Object* Made() const
    {
        for (TVX_Object* object : AllObjects())
            if (object != original) return object;
        return nullptr;
    }
    static Vec3 Position(const TVX_Mesh* mesh, int vertex)
    {
        const float* p = mesh->baseVertices.Element(vertex);
        return {p[0], p[1], p[2]};
    }
    static Vec2 UV(const TVX_Mesh* mesh, int textureVertex)
    {
        const float* t = mesh->textureVertices.Element(textureVertex);
        return {t[0], t[1]};
    }

    TVX_Object* original = nullptr;
    TVX_SubdivideObject* tool = nullptr;
};

// One uniform level of base.obj (18486 quads; a second level, 295776
// quads, would pass the limit of 100000): the new object has every quad
// split in four, in order, each (face centre, midpoint of the edge before
// corner j, corner j, midpoint of the edge after it), positions and UVs
// alike, worked out from the original quads alone. Undo removes the new
// object and moves the original back.
TEST_F(SubdivideObjectTest, OneUniformLevelOfTheFigureIsANewObjectThatUndoRemoves)
{
    TVX_Mesh* source = original->GetMesh();
    ASSERT_EQ(source->GetPolygonCount(), 18486);
    const float translation[3] = {source->translation[0], source->translation[1], source->translation[2]};
    const float width = source->boundsMax[0] - source->boundsMin[0];
    ASSERT_GT(width, 0.0f);
    tool->maxPolygons = 100000.0f;
    tool->smoothVertices = false;
    tool->replaceObject = false;
    tool->offsetInViewport = true;

    ASSERT_TRUE(Subdivide()) << Lines();
    ASSERT_EQ(AllObjects().size(), 2u);
    TVX_Object* made = Made();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetName()), "subD");
    TVX_Mesh* mesh = made->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 4 * 18486);
    EXPECT_LE(mesh->GetPolygonCount(), 100000);
    // The original keeps its own mesh, without levels, as it was.
    EXPECT_EQ(source->GetSubD(0), nullptr);
    EXPECT_EQ(source->GetPolygonCount(), 18486);

    int wrong = 0;
    for (int i = 0; i < source->GetPolygonCount() && wrong < 5; ++i) {
        const TKZMPolygon& quad = source->GetPolygon(i);
        ASSERT_EQ(quad.count, 4);
        Vec3 p[4], centre{};
        Vec2 t[4], centreUV{};
        for (int c = 0; c < 4; ++c) {
            p[c] = Position(source, quad.points[c].v);
            t[c] = UV(source, quad.points[c].vt);
            for (int k = 0; k < 3; ++k) centre[k] += p[c][k] / 4;
            for (int k = 0; k < 2; ++k) centreUV[k] += t[c][k] / 4;
        }
        for (int j = 0; j < 4; ++j) {
            const int before = (j + 3) % 4, after = (j + 1) % 4;
            Vec3 expected[4] = {centre, {}, p[j], {}};
            Vec2 expectedUV[4] = {centreUV, {}, t[j], {}};
            for (int k = 0; k < 3; ++k) {
                expected[1][k] = (p[before][k] + p[j][k]) / 2;
                expected[3][k] = (p[j][k] + p[after][k]) / 2;
            }
            for (int k = 0; k < 2; ++k) {
                expectedUV[1][k] = (t[before][k] + t[j][k]) / 2;
                expectedUV[3][k] = (t[j][k] + t[after][k]) / 2;
            }
            const TKZMPolygon& made4 = mesh->GetPolygon(4 * i + j);
            if (made4.count != 4 || made4.material != quad.material) ++wrong;
            for (int c = 0; c < 4; ++c) {
                const Vec3 got = Position(mesh, made4.points[c].v);
                const Vec2 gotUV = UV(mesh, made4.points[c].vt);
                bool same = true;
                for (int k = 0; k < 3; ++k) same &= std::fabs(got[k] - expected[c][k]) < 1e-5;
                for (int k = 0; k < 2; ++k) same &= std::fabs(gotUV[k] - expectedUV[c][k]) < 1e-6;
                if (!same) {
                    ADD_FAILURE() << "polygon " << 4 * i + j << " corner " << c;
                    ++wrong;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // The original stepped aside by one to one and a half of its widths.
    const float moved = std::fabs(source->translation[0] - translation[0]);
    EXPECT_GE(moved, width * 0.999f);
    EXPECT_LE(moved, width * 1.5f * 1.001f);
    EXPECT_EQ(source->translation[1], translation[1]);
    EXPECT_EQ(source->translation[2], translation[2]);

    Undo()->Undo();
    ASSERT_EQ(AllObjects().size(), 1u);
    EXPECT_EQ(AllObjects()[0], original);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(source->translation[k], translation[k]) << k;
}

// "Smooth Vertices": every vertex of the new level moves to the mean of the
// centres of the quads around it (a vertex counted once per corner that
// uses it), worked out from the unsmoothed result of the same level.
TEST_F(SubdivideObjectTest, SmoothVerticesMovesEachVertexToTheMeanOfItsQuadsCentres)
{
    tool->maxPolygons = 100000.0f;
    tool->replaceObject = false;
    tool->offsetInViewport = false;
    tool->smoothVertices = false;
    ASSERT_TRUE(Subdivide()) << Lines();
    TVX_Object* flat = Made();
    ASSERT_NE(flat, nullptr);
    tool->smoothVertices = true;
    ASSERT_TRUE(Subdivide()) << Lines();
    ASSERT_EQ(AllObjects().size(), 3u);
    TVX_Object* smooth = AllObjects().back();
    ASSERT_NE(smooth, flat);
    const TVX_Mesh* a = flat->GetMesh();
    const TVX_Mesh* b = smooth->GetMesh();
    ASSERT_EQ(a->GetVertexCount(), b->GetVertexCount());
    ASSERT_EQ(a->GetPolygonCount(), b->GetPolygonCount());

    std::vector<Vec3> sum(static_cast<size_t>(a->GetVertexCount()), Vec3{});
    std::vector<int> uses(static_cast<size_t>(a->GetVertexCount()), 0);
    for (int i = 0; i < a->GetPolygonCount(); ++i) {
        const TKZMPolygon& quad = a->GetPolygon(i);
        ASSERT_EQ(quad.count, 4);
        Vec3 centre{};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) centre[k] += Position(a, quad.points[c].v)[k] / 4;
        for (int c = 0; c < 4; ++c) {
            const size_t v = static_cast<size_t>(quad.points[c].v);
            ++uses[v];
            for (int k = 0; k < 3; ++k) sum[v][k] += centre[k];
        }
    }
    int wrong = 0, moved = 0;
    for (int v = 0; v < a->GetVertexCount(); ++v) {
        const size_t s = static_cast<size_t>(v);
        const Vec3 expected = uses[s] ? Vec3{sum[s][0] / uses[s], sum[s][1] / uses[s], sum[s][2] / uses[s]}
                                      : Position(a, v);
        const Vec3 got = Position(b, v);
        for (int k = 0; k < 3; ++k)
            if (std::fabs(got[k] - expected[k]) > 1e-5 && wrong++ < 5) ADD_FAILURE() << "vertex " << v << " axis " << k;
        moved += got != Position(a, v);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(moved, a->GetVertexCount() / 2);
}

// Without an object with selected vertices the tool only warns; a refused
// replacement leaves the scene and its undo history alone; a confirmed one
// puts the baked mesh in the original's place under its name.
TEST_F(SubdivideObjectTest, NoSelectionWarnsAndReplacingAsksFirst)
{
    tool->maxPolygons = 100000.0f;
    tool->offsetInViewport = true;
    tool->replaceObject = true;
    original->SetPropertyBool(TVX_CompletelyLockedProperty, true);
    EXPECT_FALSE(Subdivide());
    EXPECT_TRUE(Warned(Lang.GetText(1540)));
    original->SetPropertyBool(TVX_CompletelyLockedProperty, false);

    Undo()->SetupCurrentUndo(original, TVX_Undo_Transform, 0, "earlier", true);
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(Subdivide());
    EXPECT_EQ(AllObjects().size(), 1u);
    EXPECT_TRUE(Undo()->UndoAvailable());

    const std::string name = original->GetName();
    const float x = original->GetMesh()->translation[0];
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Subdivide()) << Lines();
    ASSERT_EQ(AllObjects().size(), 1u);
    TVX_Object* replaced = AllObjects()[0];
    EXPECT_EQ(std::string(replaced->GetName()), name);
    EXPECT_EQ(replaced->GetMesh()->GetPolygonCount(), 4 * 18486);
    EXPECT_EQ(replaced->GetMesh()->translation[0], x);
    EXPECT_FALSE(Undo()->UndoAvailable());
    original = replaced;
}

// ---- Tileable Texture Maker ----

// A 512 x 256 map gives nine tiles 1 wide and 0.5 high, row by row from the
// bottom left, each showing the whole map in its colour channel; pressing
// again names the next nine with the unique forms of the same names.
TEST_F(UtilityToolsTest, TileableTexturesAreNineTilesOfTheMapsProportions)
{
    auto* tool = Choose<TVX_TileableTextureMaker>("Tileable Texture Maker");
    ASSERT_NE(tool, nullptr);
    viewports->Viewport(0)->Resize(0, 0, 400, 300);
    EXPECT_FALSE(Press(tool, "Create Tileable Objects", TVX_TileableTextureMaker::MakeTileableObjectsCB));
    EXPECT_TRUE(Warned(Lang.GetText(1541)));

    TKZMMaterialMapSource* map = App->GetWorkerManager()->MapManager()->CreateNewImageMap("tile.png", 512, 256);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(Press(tool, "Create Tileable Objects", TVX_TileableTextureMaker::MakeTileableObjectsCB));
    std::vector<TVX_Object*> tiles = AllObjects();
    ASSERT_EQ(tiles.size(), 9u);
    for (int tile = 0; tile < 9; ++tile) {
        SCOPED_TRACE(tile);
        TVX_Object* object = tiles[static_cast<size_t>(tile)];
        EXPECT_EQ(std::string(object->GetName()), ".tileable-" + std::to_string(tile));
        EXPECT_TRUE(object->RenderDoubleSided);
        EXPECT_FALSE(object->SymmetryEnabled);
        const TVX_Mesh* mesh = object->GetMesh();
        ASSERT_EQ(mesh->GetPolygonCount(), 1);
        ASSERT_EQ(mesh->GetVertexCount(), 4);
        const float c = static_cast<float>(tile % 3 - 1), r = static_cast<float>(tile / 3 - 1);
        const float corners[4][2] = {{c - 0.5f, r * 0.5f - 0.25f},
                                     {c + 0.5f, r * 0.5f - 0.25f},
                                     {c + 0.5f, r * 0.5f + 0.25f},
                                     {c - 0.5f, r * 0.5f + 0.25f}};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const float* p = mesh->baseVertices.Element(mesh->GetPolygon(0).points[k].v);
            EXPECT_FLOAT_EQ(p[0], corners[k][0]);
            EXPECT_FLOAT_EQ(p[1], corners[k][1]);
            EXPECT_EQ(p[2], 0.0f);
            const float* t = mesh->textureVertices.Element(mesh->GetPolygon(0).points[k].vt);
            EXPECT_EQ(t[0], uvs[k][0]);
            EXPECT_EQ(t[1], uvs[k][1]);
        }
        EXPECT_FLOAT_EQ(mesh->boundsMin[1], r * 0.5f - 0.25f);
        EXPECT_FLOAT_EQ(mesh->boundsMax[1], r * 0.5f + 0.25f);
        TKZMMaterialChannel* colour = mesh->materials->Get(0)->GetChannelFromName("Color");
        ASSERT_NE(colour, nullptr);
        auto* binding = GetThingyFromID<TKZMMaterialMap>(colour->GetMapID());
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->GetMapSource(), map);
    }

    ASSERT_TRUE(Press(tool, "Create Tileable Objects", TVX_TileableTextureMaker::MakeTileableObjectsCB));
    tiles = AllObjects();
    ASSERT_EQ(tiles.size(), 18u);
    for (int tile = 0; tile < 9; ++tile) {
        const std::string name = tiles[static_cast<size_t>(9 + tile)]->GetName();
        EXPECT_NE(name, ".tileable-" + std::to_string(tile));
        EXPECT_EQ(name.rfind(".tileable-" + std::to_string(tile), 0), 0u) << name;
    }
}

// ---- Skinshift ----

// Choosing Skinshift hands the viewport straight back to the tool before it
// and queues the command that opens the wizard, without a warning.
TEST_F(UtilityToolsTest, SkinshiftHandsBackToThePreviousToolAndOpensTheWizard)
{
    TVX_Tool* picker = Tools()->GetToolByName("Picker");
    ASSERT_NE(picker, nullptr);
    Tools()->ChangeTool(nullptr, picker->toolList, picker);
    auto* skinshift = Choose<TVX_Skinshift>("Skinshift");
    ASSERT_NE(skinshift, nullptr);
    EXPECT_EQ(Tools()->currentTool, picker);
    EXPECT_EQ(Tools()->previousTool, skinshift);
    EXPECT_EQ(Lines().find("! "), std::string::npos) << Lines();
    EXPECT_EQ(Count(15011), 1);
}

}  // namespace
