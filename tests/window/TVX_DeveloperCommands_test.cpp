// The developer commands of the tile presets' handler, each run through the
// handler on a small scene and compared with a reference worked out here from
// the commands' rules; and the developer hot keys that would reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "WindowFixture.h"
#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "io/TVX_SculptedPrim.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/ToolsFixture.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_TilePresets.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs a developer command through the handler, as its hot key would.
bool RunCommand(int command)
{
    KZMEvent event(Tarvix_OrvosSpecialHotkeys, 0, command);
    return KZMProcessEventNow(&event);
}

class DeveloperCommands : public ToolsTest {
protected:
    TVX_MapManager* Maps() const { return App->GetWorkerManager()->MapManager(); }
    TVX_ObjectManager* Objects() const { return App->GetWorkerManager()->ObjectManager(); }
    // A map of width x height RGB texels `rgb`, highlighted (added to the
    // highlight) when asked.
    TKZMMaterialMapSource* Map(const char* name, int width, int height, const Bytes& rgb, bool highlight)
    {
        TKZMMaterialMapSource* map = Maps()->CreateMapSource();
        map->SetName("%s", name);
        map->SetDimensions(width, height, 3);
        std::copy(rgb.begin(), rgb.end(), map->GetPixels());
        if (highlight) Maps()->GetMapTree()->SelectItem(map->GetID(), true, false);
        return map;
    }
    static Bytes Pixels(TKZMImageMap* map)
    {
        return Bytes(map->GetPixels(), map->GetPixels() + map->GetByteCount());
    }
    // An object with a mesh of `positions` (x, y, z each) and the quads of
    // `quads` (four vertex indices each).
    TVX_Object* AddObject(const char* name, const std::vector<float>& positions, const std::vector<int>& quads)
    {
        TVX_Object* object = Objects()->CreateNewObject();
        object->SetName("%s", name);
        object->SetMesh(TVX_CreateNewMesh(object));
        TVX_Mesh* mesh = object->GetMesh();
        const int vertices = static_cast<int>(positions.size() / 3);
        const int polygons = static_cast<int>(quads.size() / 4);
        mesh->Create(vertices, vertices, vertices, polygons);
        std::copy(positions.begin(), positions.end(), mesh->baseVertices.Element(0));
        for (int p = 0; p < polygons; ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            polygon.SetCount(4);
            for (int k = 0; k < 4; ++k) polygon.points[k].v = polygon.points[k].vt = quads[p * 4 + k];
        }
        mesh->AfterRawBuild();
        mesh->CopyBaseVerticesToResolvedVertices();
        return object;
    }
    std::vector<float> BaseVertices(TVX_Mesh* mesh) const
    {
        return std::vector<float>(mesh->baseVertices.Element(0),
                                  mesh->baseVertices.Element(0) + 3 * mesh->GetVertexCount());
    }
};

// Command 0: every map whose mask does not have its size gets one of its
// size, one byte per texel, all 255, and a line naming it; a mask that fits
// is left alone.
TEST_F(DeveloperCommands, AlphaMasksForTheMapsWithoutOne)
{
    TKZMMaterialMapSource* bare = Map("Bare.png", 3, 2, Bytes(18, 40), false);
    bare->GetAlphaMask().SetDimensions(0, 0, 1);  // no mask at all
    TKZMMaterialMapSource* fitting = Map("Fitting.png", 2, 2, Bytes(12, 50), false);
    fitting->GetAlphaMask().SetDimensions(2, 2, 1);
    fitting->GetAlphaMask().ClearToValue(7);
    TKZMMaterialMapSource* small = Map("Small.png", 4, 1, Bytes(12, 60), true);
    small->GetAlphaMask().SetDimensions(1, 1, 1);
    messages.clear();

    EXPECT_TRUE(RunCommand(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"> Creating Alpha Mask for Bare.png",
                                                  "> Creating Alpha Mask for Small.png"}));
    struct Expected {
        TKZMMaterialMapSource* map;
        int width, height;
        unsigned char value;
    } expected[] = {{bare, 3, 2, 255}, {fitting, 2, 2, 7}, {small, 4, 1, 255}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.map->GetName());
        TKZMImageMap& mask = e.map->GetAlphaMask();
        EXPECT_EQ(mask.GetWidth(), e.width);
        EXPECT_EQ(mask.GetHeight(), e.height);
        EXPECT_EQ(mask.GetBytesPerPixel(), 1);
        EXPECT_EQ(Pixels(&mask), Bytes(static_cast<size_t>(e.width * e.height), e.value));
        EXPECT_TRUE(e.map->IsAlphaMaskValid());
    }
    // Nothing left to make.
    messages.clear();
    EXPECT_TRUE(RunCommand(0));
    EXPECT_TRUE(messages.empty());
}

// The bleed written from its rule: a texel outside the islands (overdraw
// not 255) takes the colour of the island texel nearest by squared distance
// within 16 texels on each axis, the first in row-then-column order among
// equals.
Bytes BledReference(const Bytes& rgb, const Bytes& overdraw, int width, int height)
{
    Bytes out = rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (overdraw[static_cast<size_t>(y * width + x)] == 255) continue;
            int best = -1, bestDistance = 0;
            for (int j = std::max(0, y - 16); j <= std::min(height - 1, y + 16); ++j)
                for (int i = std::max(0, x - 16); i <= std::min(width - 1, x + 16); ++i) {
                    if (overdraw[static_cast<size_t>(j * width + i)] != 255) continue;
                    const int distance = (i - x) * (i - x) + (j - y) * (j - y);
                    if (best < 0 || distance < bestDistance) best = j * width + i, bestDistance = distance;
                }
            if (best >= 0)
                std::copy_n(rgb.begin() + best * 3, 3, out.begin() + (y * width + x) * 3);
        }
    return out;
}

// The relief filter written from its rule, on a copy: texels of rows 0 to
// height - 2 and columns 0 to width - 3 become grey 255 - clamp(m - p + 128)
// with p their red and m the mean red of them and their neighbours in the
// next column, the next row and both; the rest keep their colour.
Bytes ReliefReference(const Bytes& rgb, int width, int height)
{
    Bytes expected = rgb;
    auto red = [&](int i, int j) { return static_cast<int>(rgb[static_cast<size_t>(j * width + i) * 3]); };
    for (int y = 0; y < height - 1; ++y)
        for (int x = 0; x < width - 2; ++x) {
            const int mean = (red(x, y) + red(x + 1, y) + red(x, y + 1) + red(x + 1, y + 1)) / 4;
            const int grey = 255 - std::clamp(mean - red(x, y) + 128, 0, 255);
            std::fill_n(expected.begin() + (y * width + x) * 3, 3, static_cast<unsigned char>(grey));
        }
    return expected;
}

// A 6 x 3 map with two islands, every texel its own colour.
constexpr int kBleedWidth = 6, kBleedHeight = 3;
const Bytes kIslands = {0, 255, 0, 0, 0, 0,  //
                        0, 255, 0, 0, 0, 255,  //
                        0, 0, 0, 0, 0, 0};
Bytes Distinct(int texels)
{
    Bytes rgb(static_cast<size_t>(texels) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(10 + i * 7);
    return rgb;
}

// Command 1: only highlighted maps with an overdraw buffer are bled; the
// count is reported, and with none the warning of text 1541.
TEST_F(DeveloperCommands, SeamBleedOfTheHighlightedMaps)
{
    const Bytes rgb = Distinct(kBleedWidth * kBleedHeight);
    auto withOverdraw = [&](TKZMMaterialMapSource* map) {
        map->overdrawBuffer.SetDimensions(kBleedWidth, kBleedHeight, 1);
        std::copy(kIslands.begin(), kIslands.end(), map->overdrawBuffer.GetPixels());
    };
    TKZMMaterialMapSource* bled = Map("Bled.png", kBleedWidth, kBleedHeight, rgb, true);
    withOverdraw(bled);
    TKZMMaterialMapSource* noBuffer = Map("NoBuffer.png", kBleedWidth, kBleedHeight, rgb, true);
    TKZMMaterialMapSource* notHighlighted = Map("Other.png", kBleedWidth, kBleedHeight, rgb, false);
    withOverdraw(notHighlighted);
    messages.clear();

    EXPECT_TRUE(RunCommand(1));
    EXPECT_EQ(Pixels(bled), BledReference(rgb, kIslands, kBleedWidth, kBleedHeight));
    EXPECT_NE(Pixels(bled), rgb);
    EXPECT_EQ(Pixels(noBuffer), rgb);
    EXPECT_EQ(Pixels(notHighlighted), rgb);
    EXPECT_EQ(messages, std::vector<std::string>{"> Bled the texture seams for 1 maps"});

    Maps()->GetMapTree()->SelectItem(noBuffer->GetID(), false, false);  // only the one without a buffer
    messages.clear();
    EXPECT_TRUE(RunCommand(1));
    EXPECT_EQ(messages, std::vector<std::string>{"! Please highlight at least one map in the map manager."});
}

// With paint layers a map's own pixels are the composite of its layers, made
// again at the next composite: the bleed and the relief filter go into the
// current layer's image, and the composite shows them.
TEST_F(DeveloperCommands, EditsOfAPaintedLayerShowInTheComposite)
{
    TKZMMaterialMapSource* map = Map("Layered.png", kBleedWidth, kBleedHeight, Bytes(54, 0), true);
    map->overdrawBuffer.SetDimensions(kBleedWidth, kBleedHeight, 1);
    std::copy(kIslands.begin(), kIslands.end(), map->overdrawBuffer.GetPixels());
    Maps()->GetMapLayerGroup()->CreateNewLayer();
    TKZMMaterialMapSource* layer = Maps()->GetEditTarget(map, true);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer, map);
    const Bytes rgb = Distinct(kBleedWidth * kBleedHeight);
    std::copy(rgb.begin(), rgb.end(), layer->GetPixels());
    layer->GetAlphaMask().ClearToValue(255);

    EXPECT_TRUE(RunCommand(1));
    const Bytes bled = BledReference(rgb, kIslands, kBleedWidth, kBleedHeight);
    EXPECT_EQ(Pixels(layer), bled);
    EXPECT_EQ(Bytes(map->GetResolvedPixels(), map->GetResolvedPixels() + bled.size()), bled);

    // The relief filter too.
    EXPECT_TRUE(RunCommand(5));
    const Bytes relief = ReliefReference(bled, kBleedWidth, kBleedHeight);
    EXPECT_EQ(Pixels(layer), relief);
    EXPECT_EQ(Bytes(map->GetResolvedPixels(), map->GetResolvedPixels() + relief.size()), relief);
}

// Command 5 on the highlighted maps only.
TEST_F(DeveloperCommands, ReliefFilterOfTheHighlightedMaps)
{
    constexpr int width = 5, height = 3;
    const Bytes red = {10, 200, 90, 250, 0,  //
                       30, 60, 255, 0, 128,  //
                       255, 1, 77, 140, 33};
    Bytes rgb;
    for (unsigned char r : red) rgb.insert(rgb.end(), {r, static_cast<unsigned char>(r / 2), 3});
    TKZMMaterialMapSource* map = Map("Relief.png", width, height, rgb, true);
    TKZMMaterialMapSource* other = Map("Plain.png", width, height, rgb, false);

    EXPECT_TRUE(RunCommand(5));
    EXPECT_EQ(Pixels(map), ReliefReference(rgb, width, height));
    EXPECT_EQ(Pixels(other), rgb);
    // Texel (0, 0): mean (10 + 200 + 30 + 60) / 4 = 75, 255 - (75 - 10 + 128) = 62.
    EXPECT_EQ(Pixels(map)[0], 62);
    // The last row and the last two columns keep their texels.
    EXPECT_EQ(Pixels(map)[(2 * width + 1) * 3], 1);
    EXPECT_EQ(Pixels(map)[(0 * width + 3) * 3], 250);
}

// Command 9 after Yes: every object's vertices become (v - centre of the
// box) / largest side; after No nothing changes. An object whose vertices
// all sit at one point has no size to scale to and is left as it is.
TEST_F(DeveloperCommands, NormalizeEveryObjectAfterAsking)
{
    const std::vector<float> wide = {1, 2, 0, 3, 2, 0, 3, 3, 0.5f, 1, 3, 0.5f};
    TVX_Object* first = AddObject("Wide", wide, {0, 1, 2, 3});
    const std::vector<float> point = {4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6};
    TVX_Object* second = AddObject("Point", point, {0, 1, 2, 3});

    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(RunCommand(9));
    EXPECT_EQ(BaseVertices(first->GetMesh()), wide);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Normalize all objects?");
    EXPECT_EQ(scripted.boxes[0].buttons, TOSButtons::YesNo);

    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(RunCommand(9));
    // Box (1, 2, 0)..(3, 3, 0.5): centre (2, 2.5, 0.25), largest side 2.
    std::vector<float> expected;
    for (size_t i = 0; i < wide.size(); ++i) {
        const float centre[3] = {2.0f, 2.5f, 0.25f};
        expected.push_back((wide[i] - centre[i % 3]) / 2.0f);
    }
    EXPECT_EQ(BaseVertices(first->GetMesh()), expected);
    // The mesh is up to date: what it shows moved too.
    EXPECT_EQ(first->GetMesh()->resolvedVertices.Element(2)[0], 0.5f);
    EXPECT_EQ(first->GetMesh()->boundsMax[1], 0.25f);
    EXPECT_EQ(BaseVertices(second->GetMesh()), point);
}

// The ambient pass refuses to start without what it needs.
TEST_F(DeveloperCommands, AmbientPassNeedsPerVertexCullingAndTheControlMesh)
{
    struct PerVertexTool : TVX_Tool {
        TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_PerVertex; }
    } tool;
    messages.clear();
    EXPECT_FALSE(RunCommand(10));
    EXPECT_EQ(messages, std::vector<std::string>{"! Please set culling method to 'Per Vertex'"});

    Tools()->ChangeTool(nullptr, nullptr, &tool);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_PerVertex);
    messages.clear();
    EXPECT_FALSE(RunCommand(10));
    EXPECT_EQ(messages, std::vector<std::string>{"! Ambient control mesh not found"});

    AddObject(".Ambient", {0, 0, 1, 0, 0, -1, 1, 0, 0, -1, 0, 0}, {0, 1, 2, 3});
    messages.clear();
    EXPECT_FALSE(RunCommand(10));
    EXPECT_EQ(messages, std::vector<std::string>{"! Ambient selection values not found in control mesh"});
    ForgetTheTestsToolAndUseThePicker();
}

// The ambient pass on a scene seen from two lights: a grid facing +z (the
// current object) with a locked corner, a small quad hidden behind it, and
// an object that is not shown. The control mesh has 150 vertices around the
// origin; vertex 0 lies on +z and vertex 100 in the direction (0, 0.6, 0.8),
// with intensities 0.5 and 1. Each light adds fade x 100 / 150 x intensity.
class AmbientPass : public DeveloperCommands {
protected:
    struct PerVertexTool : TVX_Tool {
        TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_PerVertex; }
    };
    void SetUp() override
    {
        DeveloperCommands::SetUp();
        grid = AddObject("Grid", {-1, -1, 0, 0, -1, 0, 1, -1, 0,  //
                                  -1, 0, 0, 0, 0, 0, 1, 0, 0,  //
                                  -1, 1, 0, 0, 1, 0, 1, 1, 0},
                         {0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7});
        behind = AddObject("Behind", {-0.2f, -0.2f, -0.5f, 0.2f, -0.2f, -0.5f, 0.2f, 0.2f, -0.5f, -0.2f, 0.2f, -0.5f},
                           {0, 1, 2, 3});
        unseen = AddObject("Unseen", {2, 2, 0, 3, 2, 0, 3, 3, 0, 2, 3, 0}, {0, 1, 2, 3});
        unseen->visible = false;
        std::vector<float> lights(150 * 3, 0.0f);
        const float placed[4][4] = {{0, 0, 0, 10}, {1, 0, 0, -10}, {2, 0, -6, -8}, {100, 0, 6, 8}};
        for (const auto& p : placed) std::copy(p + 1, p + 4, lights.begin() + static_cast<size_t>(p[0]) * 3);
        control = AddObject(".Ambient", lights, {});
        TVX_Selection* intensities = control->GetMesh()->CreateSelection(-1);
        intensities->SetName("%s", "Light-Intensities");
        intensities->SetVSelect(0, 0.5f);
        intensities->SetVSelect(100, 1.0f);
        grid->GetMesh()->vertexInfo[8].flags |= TKZMVertex_Locked;
        grid->GetMesh()->SetVSelect(2, 0.5f);
        Objects()->SetCurrentObject(grid);
        for (TVX_Object* object : {grid, behind, unseen}) object->GetMesh()->BuildOctree();

        TVX_Viewport* viewport = viewports->CurrentViewport();
        viewport->Resize(0, 0, 200, 200);
        TVX_AssignCurrentViewportSource([viewport] { return viewport; });
        Tools()->ChangeTool(nullptr, nullptr, &tool);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_PerVertex);
        savedCutoff = GetFadeCutoff();
        savedFalloff = GetFadeFalloff();
        SetFadeCutoff(0.2f);
        SetFadeFalloff(0.5f);
    }
    void TearDown() override
    {
        SetFadeCutoff(savedCutoff);
        SetFadeFalloff(savedFalloff);
        TVX_GetCullingManager()->CancelWork();
        ForgetTheTestsToolAndUseThePicker();
        DeveloperCommands::TearDown();
    }
    static std::vector<float> Weights(TVX_Object* object)
    {
        std::vector<float> weights;
        for (int v = 0; v < object->GetMesh()->GetVertexCount(); ++v)
            weights.push_back(object->GetMesh()->GetResolvedVSelect(v));
        return weights;
    }
    TVX_Object *grid = nullptr, *behind = nullptr, *unseen = nullptr, *control = nullptr;
    PerVertexTool tool;
    float savedCutoff = 0.0f, savedFalloff = 0.0f;  // the fade settings of the other tests
};

TEST_F(AmbientPass, LightFromTwoControlVertices)
{
    // The fade weight from its formula: d = view . normal, then
    // (d^2 - cutoff) / (1 - cutoff) / (1 - falloff^3) within 0..1.
    auto fade = [](float d) {
        const float value = (d * d - 0.2f) / (1.0f - 0.2f) / (1.0f - 0.5f * 0.5f * 0.5f);
        return std::clamp(value, 0.0f, 1.0f);
    };
    const float weight = 100.0f / 150.0f;
    const float gained = fade(1.0f) * weight * 0.5f + fade(0.8f) * weight * 1.0f;
    ASSERT_LT(gained, 1.0f);

    EXPECT_TRUE(RunCommand(10));
    const std::vector<float> after = Weights(grid);
    for (int v = 0; v < 9; ++v) {
        SCOPED_TRACE(v);
        // The view direction comes through the camera's matrices, so it is
        // the light's direction only to float rounding.
        const float expected = v == 8 ? 0.0f : v == 2 ? std::min(0.5f + gained, 1.0f) : gained;
        EXPECT_NEAR(after[static_cast<size_t>(v)], expected, 1e-5f);
    }
    EXPECT_EQ(Weights(behind), std::vector<float>(4, 0.0f));  // culled in both views
    EXPECT_EQ(Weights(unseen), std::vector<float>(4, 0.0f));
    EXPECT_EQ(Weights(control), std::vector<float>(150, 0.0f));
    // The last view looks along (0, 0.6, 0.8).
    const TVX_Vector3 direction = viewports->CurrentViewport()->ViewDirection;
    EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(direction.y, 0.6f, 1e-6f);
    EXPECT_NEAR(direction.z, 0.8f, 1e-6f);

    // One undo step takes the whole pass back.
    App->GetWorkerManager()->UndoManager()->Undo();
    EXPECT_EQ(Weights(grid), (std::vector<float>{0, 0, 0.5f, 0, 0, 0, 0, 0, 0}));
}

// The developer hot keys, which nothing registers in the program: eight
// Shift+Ctrl+Alt letters, six for the handler and two for the sculpt maps.
class DeveloperHotKeys : public WindowTest {};

TEST_F(DeveloperHotKeys, EightShiftControlAltLetters)
{
    TVX_MainWindow window(nullptr);
    auto countHotKeys = [&] {
        int count = 0;
        for (TGui_Node* node = window.firstChild; node; node = node->nextSibling) count += node->hotKey != 0;
        return count;
    };
    const int before = countHotKeys();
    window.CreateOrvoHotKeys();
    struct Found {
        char key;
        bool sculpt;
        int command;
    };
    std::vector<Found> found;
    int seen = 0;
    for (TGui_Node* node = window.firstChild; node; node = node->nextSibling) {
        if (!node->hotKey || seen++ < before) continue;
        ASSERT_TRUE(node->clickEvent);
        EXPECT_EQ(node->hotKeyModifiers, 7);
        EXPECT_EQ(node->clickEvent->GetOwnerID(), 0u);
        const bool sculpt = node->clickEvent->GetCallBack() == TVX_SecondLifeEvents;
        EXPECT_TRUE(sculpt || node->clickEvent->GetCallBack() == Tarvix_OrvosSpecialHotkeys);
        found.push_back({static_cast<char>(node->hotKey), sculpt, node->clickEvent->GetCommand()});
    }
    const std::vector<std::tuple<char, bool, int>> expected = {{'n', false, 9}, {'p', false, 11}, {'l', false, 10},
                                                              {'b', false, 5},  {'d', false, 6},  {'r', false, 12},
                                                              {'s', true, 0},   {'a', true, 1}};
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].key, std::get<0>(expected[i]));
        EXPECT_EQ(found[i].sculpt, std::get<1>(expected[i]));
        EXPECT_EQ(found[i].command, std::get<2>(expected[i]));
    }
    TakeQueued();  // the view commands of the window's start
}

// Commands 6, 11 and 12 do nothing and count as handled.
TEST_F(DeveloperCommands, CommandsWithoutWorkAreHandled)
{
    const Bytes rgb = Distinct(4);
    TKZMMaterialMapSource* map = Map("Kept.png", 2, 2, rgb, true);
    messages.clear();
    for (int command : {6, 11, 12}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(RunCommand(command));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Pixels(map), rgb);
}

}  // namespace
