// Opening a project through the program's managers and handlers: a file
// that turns out to be broken gives the scene back as it was, the viewports
// reopen with the layout the file holds, and a viewport preset keeps its
// cameras through a save and an open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/CommandTestScene.h"
#include "commands/SceneDigest.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "support/TempFolder.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/presets/TVX_ViewportPresetB.h"

namespace {

class ProjectLoad : public CommandTest {
protected:
    // The stand-in viewports numbered and named as the viewport manager does its own.
    void SetUp() override
    {
        CommandTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            Viewports()->viewports[i]->ViewportIndex = i;
            if (i == 0)
                Viewports()->viewports[i]->SetName("%s", "Main");
            else
                Viewports()->viewports[i]->SetName("Aux %d", i);
        }
    }
    TVX_IOManager* IO() const { return Hub()->IOManager(); }
    TVX_UndoManager* Undo() const { return Hub()->UndoManager(); }
    TVX_ViewportPresetB* OnlyViewportPreset() const
    {
        TVX_TopTreeGroup* presets = Hub()->PresetManager()->ViewportPresets();
        return presets->Items().Count() == 1 ? dynamic_cast<TVX_ViewportPresetB*>(presets->Items()[0]) : nullptr;
    }
    // Runs the queued viewport layout commands (7036) as the next drain would.
    void RunQueuedLayoutCommands()
    {
        while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent())
            if (event->GetCommand() == 7036) Run(*event);
    }
    // The "viewport" blocks of a project file.
    static std::string ViewportBlocks(const std::string& bytes)
    {
        const size_t from = bytes.find("\n\tviewport\t0\n");
        const size_t to = bytes.find("\n\tGlobalOrientationMatrix\t");
        return from == std::string::npos || to == std::string::npos ? "" : bytes.substr(from, to - from);
    }
    TempFolder files;
};

std::vector<std::string> Messages(TVX_Undo_Node* list)
{
    std::vector<std::string> messages;
    for (; list; list = list->next) messages.push_back(list->message);
    return messages;
}

// A broken file gives back the very scene that was there: the same objects
// (so the undo records that name them still work), maps, display groups,
// presets, settings and cameras, the undo and redo lists and the search
// paths, without the paint-layer question a loaded project with maps but no
// paint layer would ask.
TEST_F(ProjectLoad, ABrokenFileGivesTheSceneBackUntouched)
{
    TVX_Object* object = AddGridObject("Grid", 3, 2);
    TVX_MapManager* maps = Hub()->MapManager();
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetName("%s", "Skin.png");
    map->SetDimensions(4, 2, 3);
    for (int i = 0; i < 24; ++i) map->GetPixels()[i] = static_cast<unsigned char>(3 * i + 1);
    TVX_Layer* group = Hub()->LayerManager()->GetDisplayGroup(2);
    group->Enable();
    group->SetName("%s", "Chin");
    Tools()->MirrorX = true;
    Viewports()->viewports[1]->SetZoomForLoadingOnly(3.0f);
    TVX_ViewportPresetB* preset = dynamic_cast<TVX_ViewportPresetB*>(Hub()->PresetManager()->CreateViewportPreset());
    ASSERT_NE(preset, nullptr);
    preset->records[2].LookAt = TVX_Vector3{1.0f, 2.0f, 3.0f};
    App->ProjectSearchPaths.AddPath(files.Root().c_str(), true);
    App->UndoActionGroup = 1;
    Undo()->SetupUndoForMaterialStates(object, "Materials");
    App->UndoActionGroup = 2;
    Undo()->SetupUndoForGroupStates(object, "Groups");
    App->UndoActionGroup = 3;
    Undo()->SetupUndoForLayerStates("Display groups");
    Undo()->Undo();
    IO()->ProjectFileName = "/somewhere/before.tarvix";

    const std::string digest = SceneDigest();
    const std::vector<std::string> undo = Messages(Undo()->GetUndoList()), redo = Messages(Undo()->GetRedoList());
    ASSERT_EQ(undo, (std::vector<std::string>{"Materials", "Groups"}));
    ASSERT_EQ(redo.size(), 1u);
    TVX_Undo_Node* firstRecord = Undo()->GetUndoList();

    const std::string broken = files.Write("broken.tarvix", "Tarvix-5.1 Project File\n{\n\tMirrorX\t0\n\tobjects\t\n\t{\n");
    Clear();
    EXPECT_FALSE(IO()->LoadProjectFromFile(broken.c_str()));

    EXPECT_TRUE(scripted.boxes.empty()) << scripted.boxes[0].text;
    EXPECT_EQ(SceneDigest(), digest);
    EXPECT_EQ(Hub()->ObjectManager()->GetCurrentObject(), object);
    EXPECT_EQ(Hub()->ObjectManager()->GetObjectCount(), 1);
    ASSERT_EQ(maps->GetMapList().Count(), 1);
    EXPECT_EQ(maps->GetMapList()[0], map);
    EXPECT_EQ(map->GetPixels()[23], 70);
    EXPECT_TRUE(maps->GetMapLayerGroup()->Items().IsEmpty());
    EXPECT_STREQ(Hub()->LayerManager()->GetDisplayGroup(2)->GetName(), "Chin");
    EXPECT_TRUE(Hub()->LayerManager()->GetDisplayGroup(2)->IsEnabled());
    EXPECT_TRUE(Tools()->MirrorX);
    EXPECT_FLOAT_EQ(Viewports()->viewports[1]->GetZoom(), 3.0f);
    ASSERT_NE(OnlyViewportPreset(), nullptr);
    EXPECT_FLOAT_EQ(OnlyViewportPreset()->records[2].LookAt.y, 2.0f);
    EXPECT_EQ(Messages(Undo()->GetUndoList()), undo);
    EXPECT_EQ(Messages(Undo()->GetRedoList()), redo);
    EXPECT_EQ(Undo()->GetUndoList(), firstRecord);
    ASSERT_EQ(App->ProjectSearchPaths.Count(), 1);
    EXPECT_EQ(App->ProjectSearchPaths.Get(0)->Path, files.Root());
    EXPECT_TRUE(App->ProjectSearchPaths.Get(0)->Recursive);
    EXPECT_EQ(IO()->ProjectFileName, "/somewhere/before.tarvix");
    EXPECT_EQ(messages.back(), "! \"" + broken + "\" is damaged and could not be loaded; the project is as it was.");

    // The undo record of the kept object still replays onto it.
    ++App->UndoActionGroup;
    Undo()->Undo();
    EXPECT_EQ(Messages(Undo()->GetUndoList()), (std::vector<std::string>{"Materials"}));

    // A good file replaces the scene and empties the journal.
    const std::string good = files.Root() + "good.tarvix";
    ASSERT_TRUE(IO()->SaveProject_v2(good.c_str(), false));
    scripted.QueueAnswer(TOSAnswer::No);  // the paint-layer question of the map without a layer
    ASSERT_TRUE(IO()->LoadProjectFromFile(good.c_str()));
    EXPECT_NE(Hub()->ObjectManager()->GetCurrentObject(), nullptr);
    EXPECT_EQ(Undo()->GetUndoList(), nullptr);
    EXPECT_EQ(Undo()->GetRedoList(), nullptr);
    EXPECT_EQ(App->ProjectSearchPaths.Count(), 0);
}

// A project reopens with the layout it was saved with: the new project it is
// read into must not switch the main viewport to full window after the file
// was read, so opening and saving again writes the same viewport blocks.
TEST_F(ProjectLoad, AReopenedProjectKeepsItsViewportLayout)
{
    AddGridObject("Grid");
    // The stand-in viewports follow the current viewport a file names.
    TVX_ProjectViewportCalls calls;
    calls.setCurrentViewport = [this](int index) { Viewports()->current = index; };
    TVX_AssignProjectViewportCalls(calls);
    struct Case {
        const char* what;
        int maximized;  // -1: the four-viewport layout
        int current;
    };
    for (const Case c : {Case{"four viewports", -1, 0}, Case{"main maximized", 0, 0}, Case{"aux 2 maximized", 2, 2}}) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) Viewports()->viewports[i]->Maximized = i == c.maximized ? 1 : 0;
        Viewports()->current = c.current;
        const std::string first = files.Root() + "first.tarvix", second = files.Root() + "second.tarvix";
        ASSERT_TRUE(IO()->SaveProject_v2(first.c_str(), false));
        // Before the open the window shows the four viewports, on the main one.
        for (int i = 0; i < 4; ++i) Viewports()->viewports[i]->Maximized = 0;
        Viewports()->current = 0;
        KZMEvents_Clean();
        ASSERT_TRUE(IO()->LoadProjectFromFile(first.c_str()));
        RunQueuedLayoutCommands();
        EXPECT_EQ(Viewports()->current, c.current);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Viewports()->viewports[i]->Maximized, i == c.maximized ? 1 : 0) << i;
        ASSERT_TRUE(IO()->SaveProject_v2(second.c_str(), false));
        const std::string before = ViewportBlocks(ReadWholeFile(first));
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(ViewportBlocks(ReadWholeFile(second)), before);
    }
}

// Each camera record of a viewport preset is written under the header its
// reader looks for, whatever name a file gave the record.
TEST_F(ProjectLoad, AViewportPresetKeepsEveryCamera)
{
    auto* preset = dynamic_cast<TVX_ViewportPresetB*>(Hub()->PresetManager()->CreateViewportPreset());
    ASSERT_NE(preset, nullptr);
    for (int i = 0; i < 4; ++i) preset->records[i].LookAt = TVX_Vector3{float(i), 0.5f, -float(i)};
    preset->records[1].SetName("%s", "Side");  // as a "Name" line of a file leaves it
    const std::string path = files.Root() + "presets.tarvix", again = files.Root() + "again.tarvix";
    ASSERT_TRUE(IO()->SaveProject_v2(path.c_str(), false));
    for (const std::string& file : {path, again}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(IO()->LoadProjectFromFile(file.c_str()));
        TVX_ViewportPresetB* loaded = OnlyViewportPreset();
        ASSERT_NE(loaded, nullptr);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(loaded->records[i].LookAt.x, float(i));
            EXPECT_FLOAT_EQ(loaded->records[i].LookAt.z, -float(i));
            EXPECT_STREQ(loaded->records[i].GetName(), ("Viewport " + std::to_string(i)).c_str());
        }
        ASSERT_TRUE(IO()->SaveProject_v2(again.c_str(), false));
    }
}

}  // namespace
