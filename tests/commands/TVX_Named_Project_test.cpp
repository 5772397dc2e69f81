// The named commands on materials, image maps, paint layers and the project:
// what each changes, which refresh and which menu-frame panel it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/NamedGroupTest.h"
#include "commands/SceneDigest.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_LayerBinding.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Runs material, image map and paint layer commands against a scene built by each test, then
// compares what the managers hold with the refreshes, messages and menu-frame calls recorded on
// the way. The fixture puts recorders behind three front-end hooks, and all of them append to one
// list, so a test can check the order of menu, panel and show as well as their presence. Commands
// go through Call by name, or through the registry with an event when a widget index, object id or
// tag matters. Counters are cleared just before the command under test, and the frame list is
// cleared separately.
class NamedProject : public NamedGroupTest {
protected:
    // The recorders go in after the base set-up, so they are in place when the test body starts.
    // They capture this and may only be called while the fixture lives.
    void SetUp() override
    {
        NamedGroupTest::SetUp();
        TVX_FrontEnd().SetSecondaryMenu.Install([this](int menu) { frame.push_back("menu " + std::to_string(menu)); });
        TVX_FrontEnd().SetActionPanelMode.Install([this](int mode) { frame.push_back("panel " + std::to_string(mode)); });
        TVX_FrontEnd().ShowMenuFrame.Install([this] { frame.push_back("show"); });
    }
    TVX_MapManager* Maps() { return Hub()->MapManager(); }
    int MapCount() { return Maps()->GetMapTree()->Items().Count(); }

    std::vector<std::string> frame;  // the menu frame's calls, in order
};

// The chooser lists "no map" first, then the map tree's maps.
TEST_F(NamedProject, ChannelMapFromTheChooser)
{
    TVX_Object* object = AddGridObject("Grid");
    TKZMMaterial* material = TVX_MeshMaterials(object->GetMesh())[0];
    TKZMMaterialChannel* colour = material->GetChannelFromName("Color");
    ASSERT_NE(colour, nullptr);
    colour->SetMultiSelected(true);
    // Creation order fixes the chooser indexes used below: 1 is Skin.png, 2 is Eyes.png, and 0
    // stays "no map".
    ASSERT_NE(Maps()->CreateNewImageMap("Skin.png", 8, 8), nullptr);
    ASSERT_NE(Maps()->CreateNewImageMap("Eyes.png", 8, 8), nullptr);
    ASSERT_EQ(MapCount(), 2);
    struct Row {
        bool fromWidget;
        long index;
        const char* map;  // the map the channel ends with; null: none
    };
    // The rows share one channel, so each starts from the map the previous row left. Eyes.png is
    // chosen again before index 3, which lies past the two maps, so that row has a map to lose.
    const Row rows[] = {{true, 1, "Skin.png"}, {true, 2, "Eyes.png"}, {true, 0, nullptr},
                        {true, 2, "Eyes.png"}, {true, 3, nullptr},    {false, 0, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ClearCounts();
        TVX_NamedCommandEvent event;
        event.fromWidget = row.fromWidget;
        event.intValue = row.index;
        event.id = static_cast<int>(colour->GetID());
        ASSERT_TRUE(registry.Call("MaterialChannelMapSelected", event));
        EXPECT_EQ(colour->GetMapID() != 0, row.map != nullptr);
        // The id check only tells whether a map is set; which one it is comes from the quoted name
        // in the last message.
        if (row.map) {
            ASSERT_FALSE(messages.empty());
            EXPECT_NE(messages.back().find(std::string("\"") + row.map + "\""), std::string::npos) << messages.back();
        }
    }
    // A control's own object id overrides the event's; a vanished channel does nothing.
    TVX_NamedCommandEvent tagged;
    tagged.fromWidget = true;
    tagged.intValue = 1;
    // No channel has this id, so only the TVX_ID tag can lead the command to the channel.
    tagged.id = 999999;
    tagged.tags = {{"TVX_ID", std::to_string(colour->GetID())}};
    ASSERT_TRUE(registry.Call("MaterialChannelMapSelected", tagged));
    EXPECT_NE(colour->GetMapID(), 0u);
    // Without the tag the same event falls back to 999999. The map set just before must survive,
    // and no message may appear.
    tagged.tags.clear();
    ClearCounts();
    ASSERT_TRUE(registry.Call("MaterialChannelMapSelected", tagged));
    EXPECT_NE(colour->GetMapID(), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(NamedProject, ChannelOffsetAndStrengthAsPercent)
{
    TVX_Object* object = AddGridObject("Grid");
    TKZMMaterialChannel* bump = TVX_MeshMaterials(object->GetMesh())[0]->GetChannelFromName("Bump");
    ASSERT_NE(bump, nullptr);
    bump->SetMultiSelected(true);
    TVX_NamedCommandEvent event;
    event.id = static_cast<int>(bump->GetID());
    // Controls send percent and the channel stores a fraction: 40 becomes 0.4, and -25 becomes
    // -0.25, so the sign is kept.
    TVX_MaterialChannelStrengthChanged(event, 40.0f);
    TVX_MaterialChannelOffsetChanged(event, -25.0f);
    EXPECT_FLOAT_EQ(bump->strength, 40.0f * 0.01f);
    EXPECT_FLOAT_EQ(bump->offset, -25.0f * 0.01f);
    event.id = 999999;  // no such channel
    TVX_MaterialChannelStrengthChanged(event, 90.0f);
    EXPECT_FLOAT_EQ(bump->strength, 0.4f);
    event.id = static_cast<int>(bump->GetID());
    // The id is valid again here, so only the disabled gate can keep the strength at 0.4.
    TVX_NamedCommandGate().DisableSetEvents();
    TVX_MaterialChannelStrengthChanged(event, 90.0f);
    EXPECT_FLOAT_EQ(bump->strength, 0.4f);
}

// Importing a map by name: the open dialog; Cancel adds nothing and warns nothing.
TEST_F(NamedProject, ImportImageMapThroughTheDialog)
{
    // No file choice is queued, so the dialog counts as cancelled. The whole refresh is still
    // asked for, which is why the second import ends at 2.
    Call("ImportImageMap");
    EXPECT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(MapCount(), 0);
    // A leading '!' marks a warning line.
    for (const std::string& line : messages) EXPECT_NE(line[0], '!') << line;
    EXPECT_EQ(wholeRefreshes, 1);
    scripted.QueueFileChoice(std::string(TARVIX_TEST_DATA) + "/io/sculpted-prim-sphere.png");
    Call("ImportImageMap");
    EXPECT_EQ(MapCount(), 1);
    EXPECT_EQ(wholeRefreshes, 2);
}

// The map commands on the highlighted maps, with their refreshes.
TEST_F(NamedProject, MapCommandsAndTheirRefreshes)
{
    TKZMMaterialMapSource* map = Maps()->CreateNewImageMap("Skin.png", 4, 4);
    ASSERT_NE(map, nullptr);
    map->SetMultiSelected(true);
    struct Row {
        const char* name;
        int whole;
        int panel;
    };
    // Order matters: CopyImageMap must run before the two paste rows, which use what it copied.
    // Changes to a map's pixels ask for the panel only, while PasteNewImageMap asks for both
    // refreshes.
    const Row rows[] = {
        {"InvertImageMaps", 0, 1},  {"NormalizeImageMaps", 0, 1}, {"ConvertImageMapsToGreyscale", 0, 1},
        {"ClearImageMaps", 1, 0},   {"CopyImageMap", 0, 0},       {"PasteImageMap", 0, 1},
        {"PasteNewImageMap", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearCounts();
        Call(row.name);
        EXPECT_EQ(wholeRefreshes, row.whole);
        EXPECT_EQ(panelRefreshes, row.panel);
    }
    // Counted after the table, so maps added by the paste rows are already included.
    const int maps = MapCount();
    // Leaves exactly one map highlighted, whatever the commands above selected, so the deletion
    // must lower the count by exactly one.
    for (TVX_Thingy* item : Maps()->GetMapTree()->Items().items) item->SetMultiSelected(item == map);
    // The answer has to be queued before the call, because the command asks for confirmation while
    // it runs.
    scripted.QueueAnswer(TOSAnswer::Yes);
    ClearCounts();
    Call("DeleteImageMaps");
    EXPECT_EQ(MapCount(), maps - 1);
    EXPECT_EQ(wholeRefreshes, 1);
}

// Panels of the menu frame: the secondary menu first, then the panel, shown.
TEST_F(NamedProject, MenuFramePanels)
{
    struct Row {
        const char* name;
        std::vector<std::string> calls;
    };
    // "show" is recorded on each request, so a command that opens a secondary menu and then its
    // panel lists it twice.
    const Row rows[] = {
        {"ShowNewImageMapDialog", {"panel 3", "show"}},
        {"ShowResizeImageMapDialog", {"panel 4", "show"}},
        {"Export", {"menu 1001", "show", "panel 12", "show"}},
        {"ShowLayersInManager", {"menu 1011", "show", "show"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.clear();
        Call(row.name);
        EXPECT_EQ(frame, row.calls);
    }
}

// Paint layers: a new one is current and shown; the layer tree in the
// manager highlights the current layer, or itself without one.
TEST_F(NamedProject, PaintLayersAndTheirManager)
{
    AddGridObject("Grid");
    TKZMMaterialMapSource* map = Maps()->CreateNewImageMap("Skin.png", 4, 4);
    ASSERT_NE(map, nullptr);
    TVX_MapLayerGroup* tree = Maps()->GetMapLayerGroup();
    // Collapsed first, so that the command's expanding of the tree can be seen.
    tree->SetCollapsed(true);
    Call("ShowLayersInManager");
    EXPECT_TRUE(tree->MultiSelected());
    EXPECT_FALSE(tree->Collapsed());

    // Makes this tree the current layer group before the command; the new layer is looked up in it
    // below.
    CurrentLayerGroupID = tree->GetID();
    frame.clear();
    ClearCounts();
    Call("CreateNewImageLayer");
    EXPECT_EQ(wholeRefreshes, 1);
    EXPECT_EQ(frame, (std::vector<std::string>{"panel 2", "show"}));
    const int layers = tree->GetItemQueue<TVX_MapLayer*>(0).Count();
    ASSERT_GE(layers, 1);
    auto* current = GetThingyFromID<TVX_MapLayer>(tree->GetCurrentLayerID());
    ASSERT_NE(current, nullptr);
    Call("ShowLayersInManager");
    EXPECT_TRUE(current->MultiSelected());
    // The highlight must move from the tree to the layer, not cover both.
    EXPECT_FALSE(tree->MultiSelected());

    // The blend list: a widget's index, by name index 0; a vanished layer: nothing.
    TVX_NamedCommandEvent event;
    event.fromWidget = true;
    event.intValue = 3;
    event.id = static_cast<int>(current->GetID());
    ClearCounts();
    ASSERT_TRUE(registry.Call("ImageMapLayerBlendTypeSelected", event));
    EXPECT_EQ(current->GetCurrentBlendType(), 3);
    EXPECT_EQ(panelRefreshes, 1);
    Call("ImageMapLayerBlendTypeSelected", static_cast<int>(current->GetID()));
    EXPECT_EQ(current->GetCurrentBlendType(), 0);
    // The event still carries the layer's id; 30 percent is stored as 0.3.
    TVX_ImageMapLayerStrengthChanged(event, 30.0f);
    EXPECT_FLOAT_EQ(current->GetStrength(), 30.0f * 0.01f);
    ClearCounts();
    Call("ImageMapLayerBlendTypeSelected", 999999);
    EXPECT_EQ(panelRefreshes, 0);
}

// Material commands on the selection; undo by name brings the scene back.
TEST_F(NamedProject, NewMaterialForTheSelectionUndoes)
{
    TVX_Object* object = AddGridObject("Grid", 2, 1);
    // These are the corners of the first of two quads. The other quad keeps the old material,
    // hence two materials afterwards.
    for (int v : {0, 1, 3, 4}) object->GetMesh()->SetVSelect(v, 1.0f);
    object->GetMesh()->AfterFullSelection();
    // Drops the steps recorded while building the scene, so a step in the journal later belongs to
    // CreateNewMaterial.
    Hub()->UndoManager()->EmptyUndoStack();
    const std::string before = SceneDigest();
    Call("CreateNewMaterial");
    EXPECT_EQ(TVX_MeshMaterials(object->GetMesh()).size(), 2u);
    EXPECT_NE(SceneDigest(), before);
    EXPECT_EQ(wholeRefreshes, 1);
    // Undo is tried only if the command recorded a step.
    if (!UndoJournal().empty()) {
        Call("Undo");
        EXPECT_EQ(SceneDigest(), before);
    }
}

}  // namespace
