#include "app/TVX_Application.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "scene/TVX_MapLayer.h"
#include "support/FreedHeapRun.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// A new project empties the scene and the journal and restores every default.
TEST(Application, CreateNewProject)
{
    AppFixture app;
    TVX_Object* object = app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    TVX_MapManager* maps = app.Hub()->MapManager();
    maps->CreateMapSource();
    maps->GetMapLayerGroup()->CreateNewLayer();
    app.Hub()->UndoManager()->SetupUndoForTiling("x", false);
    SetDoAngleFade(true);
    SetFadeFalloff(0.1f);
    for (int i = 0; i < 4; ++i) {
        app.Viewports()->GetViewport(i)->MaterialChannelName = "Bump";
        app.Viewports()->GetViewport(i)->DisplayMode = 1;
    }
    app.Hub()->RenderManager()->RenderDoubleSided = true;
    App->ProjectSearchPaths.AddPath("/somewhere/", false);
    // Every union and every folder of the two union trees goes: a folder
    // kept from the closed project would gather the next file's morphs.
    app.Hub()->MorphManager()->CreateNewMorph("Smile");
    auto* morphFolder = new TVX_MorphUnionGroup();
    app.Hub()->MorphManager()->GetMorphUnions()->LinkChild(morphFolder);
    morphFolder->AddItem(new TVX_MorphUnion());
    app.Hub()->SelectionManager()->GetSelectionPresets()->AddItem(new TVX_SelectionUnion());
    auto* presetFolder = new TVX_SelectionUnionGroup();
    app.Hub()->SelectionManager()->GetSelectionPresets()->LinkChild(presetFolder);
    presetFolder->AddItem(new TVX_SelectionUnion());
    app.Layers()->GetDisplayGroup(4)->Enable();
    app.Layers()->CurrentDisplayGroup = 4;
    KZMEvents_Clean();

    App->CreateNewProject();
    EXPECT_TRUE(app.Hub()->MorphManager()->GetMorphUnions()->Items().IsEmpty());
    EXPECT_EQ(app.Hub()->MorphManager()->GetMorphUnions()->GetChild(), nullptr);
    EXPECT_TRUE(app.Hub()->SelectionManager()->GetSelectionPresets()->Items().IsEmpty());
    EXPECT_EQ(app.Hub()->SelectionManager()->GetSelectionPresets()->GetChild(), nullptr);
    EXPECT_FALSE(app.Layers()->GetDisplayGroup(4)->IsEnabled());
    EXPECT_EQ(app.Layers()->CurrentDisplayGroup, 0);
    EXPECT_TRUE(app.Objects()->GetObjectTree()->Items().IsEmpty());
    EXPECT_EQ(maps->GetMapList().Count(), 0);
    EXPECT_TRUE(maps->GetMapLayerGroup()->Items().IsEmpty());
    EXPECT_FALSE(app.Hub()->UndoManager()->UndoAvailable());
    EXPECT_EQ(App->ProjectSearchPaths.Count(), 0);
    EXPECT_FALSE(GetDoAngleFade());
    EXPECT_FLOAT_EQ(GetFadeFalloff(), 0.8f);
    EXPECT_FLOAT_EQ(GetFadeCutoff(), 0.05f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(app.Viewports()->GetViewport(i)->MaterialChannelName, "Color");
        EXPECT_EQ(app.Viewports()->GetViewport(i)->DisplayMode, 3);
    }
    EXPECT_FALSE(app.Hub()->RenderManager()->RenderDoubleSided);
    // The interface refresh, then (viewport 0 not maximized) the layout toggle.
    std::vector<int> commands;
    while (auto event = KZMEvents_PopEvent()) commands.push_back(event->GetCommand());
    EXPECT_EQ(commands, (std::vector<int>{12016, 7036}));
}

// The closed project's memory goes back to the system at once: the emptied
// chunks of the polygon pool and the free pages in the middle of the worker
// threads' heaps (where an import's arrays were freed), which the C library
// never gives back itself.
TEST(Application, ANewProjectGivesTheClosedProjectsMemoryBack)
{
    AppFixture app;
    TVX_Object* object = app.AddObject("Grid");
    BuildGridMesh(*object->GetMesh(), 200, 100);  // 20,000 quads: two chunks of the quads' pool
    ASSERT_EQ(PolyPointAllocator.GetPool(4)->GetChunkCount(), 2);
    FreedHeapRun freed;

    App->CreateNewProject();
    EXPECT_EQ(PolyPointAllocator.GetPool(4)->GetChunkCount(), 0);
    if (FreedHeapRun::Meaningful()) {
        EXPECT_LT(freed.ResidentPages(), freed.Pages() / 10);
    }
}

// The moving flag goes only with an idle tick more than 0.5 s after the last input.
TEST(Application, IdleClearsTheMovingFlagAfterHalfASecond)
{
    AppFixture app;
    app.Viewports()->moving = true;
    App->LastInputTimer.Start();
    App->OnIdleOrPassive();
    EXPECT_TRUE(app.Viewports()->moving);
    App->LastInputTimer.Start();
    App->LastInputTimer.SetTime(0.6);
    App->OnIdleOrPassive();
    EXPECT_FALSE(app.Viewports()->moving);
    // A tool that stopped painting loses its painting flag.
    app.Tools()->painting = true;
    App->OnIdle();
    EXPECT_FALSE(app.Tools()->painting);
}

// The idle pass writes out what the pager holds only when less than 1 GiB
// of memory is free.
TEST(Application, IdleFlushesThePagerBelowOneGibibyteFree)
{
    AppFixture app;
    struct Case {
        uint64_t freeBytes;
        bool flushed;
    } cases[] = {
        {uint64_t(3) << 29, false},             // 1.5 GiB
        {uint64_t(1) << 30, false},             // exactly 1 GiB
        {(uint64_t(1) << 30) - 1, true},        // a byte less
        {uint64_t(9) * (uint64_t(1) << 30) / 10, true},  // 0.9 GiB
        {0, true},                              // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        TVX_AssignFreeMemory([&c] { return c.freeBytes; });
        void* queued = KZMalloc(4096);
        unsigned id = 0;
        KZMVirtualMemory_Push(queued, 4096, id, 0);
        ASSERT_EQ(KZMVirtualMemory_GetReport().queuedBlocks, 1u);  // the test pager has no writer thread
        App->OnIdleOrPassive();
        EXPECT_EQ(KZMVirtualMemory_GetReport().queuedBlocks, c.flushed ? 0u : 1u);
        KZMVirtualMemory_Delete(id);
    }
    TVX_AssignFreeMemory(nullptr);
}

TEST(Application, ViewMatrices)
{
    ScriptedOS scripted;
    TVX_Application app("Tarvix");
    float out[16];
    app.GetFrontMatrix(out);
    EXPECT_EQ(std::vector<float>(out, out + 16), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    app.GetBackMatrix(out);
    EXPECT_EQ(std::vector<float>(out, out + 16), (std::vector<float>{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
    // A turned orientation: row k of the orientation times the view.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 3, 4, 1};
    std::memcpy(app.GlobalOrientationMatrix, turned, sizeof turned);
    app.GetLeftMatrix(out);
    EXPECT_EQ(std::vector<float>(out, out + 16),
              (std::vector<float>{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 4, 3, -2, 1}));
    app.GetTopMatrix(out);
    EXPECT_EQ(std::vector<float>(out, out + 16),
              (std::vector<float>{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 2, -4, 3, 1}));
}

TEST(Application, ColoursAndNames)
{
    ScriptedOS scripted;
    TVX_Application app("Tarvix");
    float rgb[3];
    TVX_Application::GetSelectionColor(rgb, 1.0f);
    EXPECT_NEAR(rgb[0], 1.0f, 1e-6);
    EXPECT_NEAR(rgb[1], 0.0f, 1e-6);
    EXPECT_NEAR(rgb[2], 0.0f, 1e-6);
    TVX_Application::GetSelectionColor(rgb, 0.0f);  // hue 240, lightness 0.4, saturation 0.5
    EXPECT_NEAR(rgb[0], 0.2f, 1e-6);
    EXPECT_NEAR(rgb[1], 0.2f, 1e-6);
    EXPECT_NEAR(rgb[2], 0.6f, 1e-6);

    unsigned char first[3], second[3];
    app.InterfaceBrightness = 1.0f;
    app.GetBackgroundGridColorsForTextures(first, second);
    EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{206, 206, 222}));   // 0.9 x 255 x 0.9 ...
    EXPECT_EQ(std::vector<int>(second, second + 3), (std::vector<int>{222, 222, 229}));

    struct Case {
        const char* channel;
        const char* full;
        const char* truncated;
    };
    for (const Case& c : {Case{"Color", "Color", "Color"}, Case{"Transparency", "Transparency", "Transp."},
                          Case{"Displacement", "Displacement", "Displ."}, Case{"Glossy", "Glossy", "Glossy"},
                          Case{"color", "color", "color"}}) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(TVX_Application::GetDisplayNameForChannel(c.channel), c.full);
        EXPECT_EQ(TVX_Application::GetTruncatedDisplayNameForChannel(c.channel), c.truncated);
    }
}

TEST(Application, Warnings)
{
    ScriptedOS scripted;
    std::vector<std::string> lines;
    OS.AssignOnWarningMessage([&lines](const char* text) { lines.push_back(text); });
    OS.AssignOnPrintMessage([&lines](const char* text) { lines.push_back(text); });
    KZMEvents_Clean();
    TVX_Application::WarningNoCurrentObject(true);
    TVX_Application::WarningNoCurrentObject(true);  // not repeated
    TVX_Application::WarningNoCurrentMorph(true);
    TVX_Application::PrintMessageForBoolChange(true, "Snap to vertex: %s");
    TVX_Application::PrintMessageForBoolChange(false, "%d items %s");  // not a one-text format: shown plain
    EXPECT_EQ(lines, (std::vector<std::string>{"Please choose (or import) an object before proceeding.",
                                               "Please choose a 'current' morph target.", "Snap to vertex: ON",
                                               "OFF"}));
    std::vector<int> flags;
    while (auto event = KZMEvents_PopEvent()) flags.push_back(event->intParams[0]);
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1}));
}

TEST(Application, SmartReallocInMemory)
{
    ScriptedOS scripted;
    TVX_Application app("Tarvix");
    auto* block = static_cast<unsigned char*>(KZMalloc(16));
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(app.SmartRealloc(block, 16, 8, false));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[7], 7);
    EXPECT_EQ(app.SmartRealloc(block, 8, 0, false), nullptr);
    void* fresh = app.SmartRealloc(nullptr, 0, 64, false);
    EXPECT_NE(fresh, nullptr);
    KZMfree(fresh);
}

// There is one application object: a second one ends the process after its box.
TEST(Application, ASecondInstanceEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppFixture app;
    EXPECT_EXIT(
        {
            app.scripted.echoBoxes = true;
            TVX_Application second("Tarvix");
        },
        testing::ExitedWithCode(0), "\\[box\\] Only one instance of TVX_Application is allowed");
    EXPECT_NE(App, nullptr);
}

// Leaving asks first: No keeps everything; Yes saves the settings and ends
// the process with status 0.
TEST(Application, ExitRequestedAsksFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppFixture app;
    app.scripted.boxes.clear();
    app.scripted.QueueAnswer(TOSAnswer::No);
    TVX_Application* before = App;
    EXPECT_FALSE(App->ExitRequested());
    EXPECT_EQ(App, before);
    ASSERT_EQ(app.scripted.boxes.size(), 1u);
    EXPECT_EQ(app.scripted.boxes[0].text, Lang.GetText(186));
    EXPECT_EQ(app.scripted.boxes[0].buttons, TOSButtons::YesNo);
    // The child of the death test runs in a process of its own (with fixture
    // folders of its own): it saves into a folder named after its parent.
    const auto folderOf = [](pid_t parent) {
        return (std::filesystem::temp_directory_path() / ("tarvix-exit-test-" + std::to_string(parent))).string() + "/";
    };
    const std::string folder = folderOf(getpid());
    std::filesystem::remove_all(folder);
    EXPECT_EXIT(
        {
            App->SettingsFolder = folderOf(getppid());
            std::filesystem::create_directories(App->SettingsFolder);
            app.scripted.echoBoxes = true;
            app.scripted.QueueAnswer(TOSAnswer::Yes);
            App->ExitRequested();
        },
        testing::ExitedWithCode(0), "\\[box\\]");
    EXPECT_TRUE(std::filesystem::exists(folder + "Tarvix_v5.ini"));
    std::filesystem::remove_all(folder);
}

// From 104857600 bytes up a block with contents is moved through a temporary
// file: while the new block is allocated the old bytes wait in a file of the
// private temporary folder, which is gone afterwards. One byte less, an empty
// old block or a block freed (size 0) never touches the disc.
namespace spill {
std::vector<uintmax_t> filesSeen;  // sizes of the "DAT" files present at the big allocation
void* Watch(size_t size)
{
    if (size >= (size_t(100) << 20)) {
        for (const auto& entry : std::filesystem::directory_iterator(KZMPrivateTempFolder()))
            if (entry.path().extension() == ".DAT") filesSeen.push_back(entry.file_size());
    }
    return malloc(size);
}
size_t DatFiles()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KZMPrivateTempFolder()))
        count += entry.path().extension() == ".DAT";
    return count;
}
}  // namespace spill

TEST(Application, SmartReallocSpillsLargeBlocksThroughATemporaryFile)
{
    ScriptedOS scripted;
    TVX_Application app("Tarvix");
    struct Case {
        uint64_t oldSize, newSize;
        bool withBlock;
        bool spills;
    } cases[] = {
        {4096, 104857600, true, true},   // grows past the bound
        {4096, 104857599, true, false},  // one byte under it
        {0, 104857600, false, false},    // nothing to keep
        {104857600, 4096, true, false},  // shrinking under the bound stays in memory
        {104857600, 0, true, false},     // freeing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldSize) + " -> " + std::to_string(c.newSize));
        unsigned char* block = nullptr;
        if (c.withBlock) {
            block = static_cast<unsigned char*>(KZMalloc(c.oldSize));
            ASSERT_NE(block, nullptr);
            for (uint64_t i = 0; i < std::min<uint64_t>(c.oldSize, 4096); ++i) block[i] = static_cast<unsigned char>(i * 7);
        }
        spill::filesSeen.clear();
        KZMSetAllocator(spill::Watch);
        auto* result = static_cast<unsigned char*>(app.SmartRealloc(block, c.oldSize, c.newSize, false));
        KZMSetAllocator(nullptr);
        if (c.spills)
            EXPECT_EQ(spill::filesSeen, (std::vector<uintmax_t>{c.oldSize}));
        else
            EXPECT_TRUE(spill::filesSeen.empty());
        EXPECT_EQ(spill::DatFiles(), 0u);
        if (c.newSize == 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const uint64_t kept = c.withBlock ? std::min<uint64_t>({c.oldSize, c.newSize, 4096}) : 0;
        for (uint64_t i = 0; i < kept; ++i)
            if (result[i] != static_cast<unsigned char>(i * 7)) {
                ADD_FAILURE() << "byte " << i;
                break;
            }
        KZMfree(result);
    }
    EXPECT_TRUE(scripted.boxes.empty());
}

// The allocator, refused memory, has the application page out what it can
// before it tries again (the application's hook of the lower floors): the
// pager's queue is written out, and a map source, in use once its pixels
// were taken, stays in memory.
namespace shortage {
int refusals = 0;
void* RefuseOnce(size_t size) { return refusals++ == 0 ? nullptr : malloc(size); }
}  // namespace shortage

TEST(Application, RefusedAllocationFlushesThePagerAndKeepsMapsInUse)
{
    AppFixture app;
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
    ASSERT_TRUE(map->Initialize(8, 8, nullptr));
    void* queued = KZMalloc(4096);
    unsigned id = 0;
    KZMVirtualMemory_Push(queued, 4096, id, 0);
    ASSERT_EQ(KZMVirtualMemory_GetReport().queuedBlocks, 1u);  // the test pager has no writer thread
    shortage::refusals = 0;
    KZMSetAllocator(shortage::RefuseOnce);
    void* block = KZMalloc(64);
    KZMSetAllocator(nullptr);
    ASSERT_NE(block, nullptr);
    KZMfree(block);
    EXPECT_EQ(shortage::refusals, 2);
    EXPECT_EQ(KZMVirtualMemory_GetReport().queuedBlocks, 0u);
    EXPECT_EQ(KZMVirtualMemory_GetReport().blocksInMemory, 0u);
    EXPECT_TRUE(map->MaybeInUse());
    EXPECT_FALSE(map->ArePixelsInVirtualMemory());
    KZMVirtualMemory_Delete(id);
}

// Meshes are made and released through the application, which registers
// them with the symmetry manager; the scene reaches it through its hooks.
TEST(Application, MeshesThroughTheApplication)
{
    AppFixture app;
    TVX_Object* object = app.Objects()->CreateNewObject();
    TVX_Mesh* mesh = TVX_CreateNewMesh(object);
    EXPECT_EQ(mesh->GetOwnerObject(), object);
    EXPECT_EQ(app.Symmetry()->meshes[mesh], 1);
    object->SetMesh(mesh);
    object->SetMesh(nullptr);  // released through TVX_DeleteMesh
    EXPECT_EQ(app.Symmetry()->meshes[mesh], 0);
    TVX_Mesh* none = nullptr;
    App->DeleteMesh(none);  // nothing for null
    // The scene reads the application's selection type.
    App->SetSelectionType(eSelectionType_Polygons);
    EXPECT_EQ(TVX_GetSelectionType(), 1);
    App->SetSelectionType(eSelectionType_Vertices);
    EXPECT_EQ(TVX_GetSelectionType(), 0);
    // The scene's map tree is the map manager's.
    EXPECT_EQ(TVX_GetMapSourceTree(), app.Hub()->MapManager()->GetMapTree());
}

// The idle pass moves the current mesh's hidden folders to the end of its trees.
TEST(Application, IdlePutsHiddenFoldersLast)
{
    AppFixture app;
    TVX_Object* object = app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    app.Objects()->SetCurrentObject(object);
    TVX_MorphTreeGroup* tree = object->GetMesh()->GetMorphTree();
    auto* hidden = new TVX_MorphTreeGroup();
    hidden->SetHidden(true);
    tree->LinkChild(hidden);
    auto* shown = new TVX_MorphTreeGroup();
    tree->LinkChild(shown);
    App->OnIdleOrPassive();
    EXPECT_EQ(tree->GetChild(), shown);
    EXPECT_EQ(shown->GetNext(), hidden);
}

// The three small managers of the hub.
TEST(Application, StateVariableAndRenderManagers)
{
    struct Case {
        float value, falloff, cutoff;
    };
    for (const Case& c : {Case{2.0f, 1.0f, 0.99f}, Case{1.5f, 1.0f, 0.99f}, Case{-1.0f, 0.0f, 0.0f},
                          Case{NAN, 0.0f, 0.0f}, Case{0.5f, 0.5f, 0.5f}}) {
        SCOPED_TRACE(c.value);
        SetFadeFalloff(c.value);
        SetFadeCutoff(c.value);
        EXPECT_FLOAT_EQ(GetFadeFalloff(), c.falloff);
        EXPECT_FLOAT_EQ(GetFadeCutoff(), c.cutoff);
    }
    const TVX_Vector3 n = {0, 0, 1}, side = {1, 0, 0};
    const float d = std::sqrt(0.3f);
    const TVX_Vector3 tilted = {std::sqrt(1 - 0.3f), 0, d};
    EXPECT_FLOAT_EQ(GetFadeByAngleFactor(0.05f, 0.8f, n, n), 1.0f);
    EXPECT_FLOAT_EQ(GetFadeByAngleFactor(0.05f, 0.8f, n, side), 0.0f);
    EXPECT_NEAR(GetFadeByAngleFactor(0.05f, 0.8f, n, tilted), (0.3f - 0.05f) / 0.95f / (1 - 0.512f), 1e-5);

    TVX_RenderManager render;
    render.RenderColorMaps = false;
    render.RenderMixColors = true;
    render.GlobalBumpStrength = 3.0f;
    render.UseDefaultSettings();
    EXPECT_FALSE(render.RenderMixColors);
    EXPECT_FALSE(render.RenderDoubleSided);
    for (bool on : {render.RenderColorMaps, render.RenderBumpMaps, render.RenderTransparencyMaps,
                    render.RenderDisplacementMaps, render.RenderSpecularMaps, render.RenderAmbientMaps})
        EXPECT_TRUE(on);
    EXPECT_FLOAT_EQ(render.GlobalBumpStrength, 1.0f);
    EXPECT_FLOAT_EQ(render.RenderQuality, 0.8f);
}

}  // namespace
