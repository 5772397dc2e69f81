// Object, morph, display-group, image-map and viewport commands on small
// scenes: the command, then what the scene holds, the undo journal, and
// undo bringing the scene back where the command records one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/CommandTestScene.h"
#include "commands/SceneDigest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_ViewportCommands.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace {

using SceneCommands = CommandTest;

// Next object wraps at the ends of its folder; Shift goes back.
TEST_F(SceneCommands, NextObjectWrapsInItsFolder)
{
    // The three objects are made in the order A, B, C, and the cases below rely on that being
    // their order in the folder.
    TVX_Object* a = AddGridObject("A");
    AddGridObject("B");
    TVX_Object* c = AddGridObject("C");
    struct Case {
        TVX_Object* current;
        bool shift;
        const char* expected;
    };
    // C without Shift runs off the end and lands on A; A with Shift runs off the front and lands
    // on C; A without Shift is the plain step to B.
    const Case cases[] = {{c, false, "A"}, {a, true, "C"}, {a, false, "B"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        Hub()->ObjectManager()->SetCurrentObject(k.current);
        OS.SetShiftHeld(k.shift);
        // Emptying the records before each case lets the count of 12016 below stand for this one
        // run instead of adding up over the table.
        Clear();
        EXPECT_TRUE(Run(4003));
        EXPECT_STREQ(Hub()->ObjectManager()->GetCurrentObject()->GetName(), k.expected);
        EXPECT_EQ(messages.back(), std::string("> Switching to the object \"") + k.expected + "\"");
        EXPECT_EQ(Queued(12016), 1);
    }
    // The last row already leaves Shift up; this line keeps that true if a row with Shift held is
    // ever put last.
    OS.SetShiftHeld(false);
}

// One id both reads and writes a setting of the object named by ownerID: liveAccess left alone
// reads into intParams[0], liveAccess 1 changes the object. The read must post nothing, while the
// write posts its follow-up events.
TEST_F(SceneCommands, ObjectLiveSettingsNeedTheirObject)
{
    TVX_Object* object = AddGridObject("Grid");
    KZMEvent get(4006);
    get.ownerID = object->GetID();
    object->SymmetryEnabled = true;
    EXPECT_TRUE(Run(get));
    EXPECT_EQ(get.intParams[0], 1);
    EXPECT_TRUE(queued.empty());  // a get posts nothing
    // Slot 0 is left as a new event has it, and SymmetryEnabled, true until now, must end up
    // false.
    KZMEvent set(4006);
    set.ownerID = object->GetID();
    set.liveAccess = 1;
    EXPECT_TRUE(Run(set));
    EXPECT_FALSE(object->SymmetryEnabled);
    // Comparing the whole list checks the order as well, and that no further id was posted. The
    // earlier read must therefore have left the list empty.
    EXPECT_EQ(queued, (std::vector<int>{7033, 12015, 12022}));
    // With no ownerID set there is no object to find, so the command has to return false.
    KZMEvent gone(4005);
    EXPECT_FALSE(Run(gone));
}

// A new group needs a selection; its name comes from the rename window.
TEST_F(SceneCommands, NewGroupInTwoSteps)
{
    TVX_Object* object = AddGridObject("Grid", 2, 1);
    // With nothing selected the command refuses at once. The rename hook is installed only after
    // this, since the refusal is not expected to reach the window.
    EXPECT_FALSE(Run(10001));
    EXPECT_EQ(messages.back(), "! Please select at least one polygon to assign to the newly created group.");
    std::string title;
    int confirm = 0;
    // The hook takes the place of the window and keeps only its title and the id its OK would
    // queue. No group is made in this test, because 10002 is never run.
    TVX_FrontEnd().ExecuteRename.Install(
        [&](TVX_Thingy*, int ok, int, TVX_NameCheck, const std::string& text, const std::string&) {
            title = text;
            confirm = ok;
        });
    // The 2 x 1 grid has three vertices to a row, so 0, 1, 3 and 4 are the four corners of quad 0.
    // Quad 1 also needs 2 and 5 and stays unselected, which leaves one polygon for the command.
    for (int v : {0, 1, 3, 4}) object->GetMesh()->SetVSelect(v, 1.0f);
    object->GetMesh()->AfterFullSelection();
    EXPECT_TRUE(Run(10001));
    EXPECT_EQ(title, "Create New Group...");
    EXPECT_EQ(confirm, 10002);
    // True here does not mean that a group was found: with nothing highlighted the command only
    // reports it through the message.
    EXPECT_TRUE(Run(10005));  // nothing highlighted
    EXPECT_EQ(messages.back(), "! Please highlight one group in the manager.");
    EXPECT_EQ(Queued(1007), 1);
}

// The strength limits of a morph and of a union, from a dial.
TEST_F(SceneCommands, StrengthLimitsFromADial)
{
    TVX_Object* object = AddGridObject("Grid");
    TVX_MorphManager* morphs = Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = morphs->GetCurrentMorphUnion();
    morphs->CreateCurrentMorphForMeshIfNecessary(object->GetMesh());
    TVX_Morph* morph = smile->GetItem(0);
    ASSERT_NE(morph, nullptr);
    float typed = 0;
    std::vector<float> fieldWrites, gaugeWrites;
    // The hook answers only for field 21, the id that the dial events carry in dispatcherID. The
    // value it hands over is whatever the test last put in typed.
    TVX_FrontEnd().EditFieldValue.Install([&](uint32_t field, float& value) {
        value = typed;
        return field == 21;
    });
    TVX_FrontEnd().SetEditFieldValue.Install([&](uint32_t, float value) { fieldWrites.push_back(value); });
    TVX_FrontEnd().SetGaugeLimit.Install([&](uint32_t, bool, float value) { gaugeWrites.push_back(value); });
    // Plays one turn of a dial. The owner decides whose limit changes, so the same helper serves
    // the morph and the union; typed must be set before Run, because the command reads the field
    // while it runs.
    auto dial = [&](int command, TVX_Thingy* owner, float value) {
        typed = value;
        KZMEvent event(command);
        event.ownerID = owner->GetID();
        event.dispatcherID = 21;
        event.idParams[0] = 22;
        return Run(event);
    };
    // A morph's lower limit above its upper one stops at the upper one.
    Clear();
    morph->minStrength = 0.0f;
    morph->maxStrength = 1.0f;
    // The field works in percent and the morph in fractions: 150 becomes 1.5, which is above
    // maxStrength 1.0, so 1.0 is stored. The corrected 100 then goes back to both the field and
    // the gauge, so that they don't go on showing 150.
    EXPECT_TRUE(dial(5011, morph, 150.0f));
    EXPECT_FLOAT_EQ(morph->minStrength, 1.0f);
    EXPECT_EQ(fieldWrites, (std::vector<float>{100.0f}));
    EXPECT_EQ(gaugeWrites, (std::vector<float>{100.0f}));
    EXPECT_EQ(Queued(12022), 1);
    // A union's upper limit lowers the members' lower limits above it.
    morph->minStrength = 0.8f;
    smile->minStrength = 0.0f;
    // 50 percent becomes 0.5 for the union and for its member's upper limit. The member's lower
    // limit of 0.8 would then lie above its upper one, so it drops to 0.5; the union's own lower
    // limit of 0 is already below and stays.
    EXPECT_TRUE(dial(5012, smile, 50.0f));
    EXPECT_FLOAT_EQ(smile->maxStrength, 0.5f);
    EXPECT_FLOAT_EQ(morph->maxStrength, 0.5f);
    EXPECT_FLOAT_EQ(morph->minStrength, 0.5f);
    EXPECT_FLOAT_EQ(smile->minStrength, 0.0f);
}

// Swapping sides needs a current morph on every selected object.
TEST_F(SceneCommands, MorphSwapChangesAllOrNothing)
{
    // First refusal: no morph exists yet at all. The second one further down has a current union,
    // but one of the two selected objects lacks a morph.
    EXPECT_FALSE(Run(5006));
    EXPECT_EQ(messages.back(), "! Please choose a 'current' morph target.");
    TVX_Object* first = AddGridObject("First");
    TVX_Object* second = AddGridObject("Second");
    TVX_MorphManager* morphs = Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    morphs->CreateCurrentMorphForMeshIfNecessary(first->GetMesh());
    // Both meshes get a selected vertex so that both objects take part in the swap; otherwise the
    // second one's lack of a morph would not matter.
    for (TVX_Object* object : {first, second}) {
        object->GetMesh()->SetVSelect(0, 1.0f);
        object->GetMesh()->AfterFullSelection();
    }
    // Setting up the scene may have recorded steps of its own. With the stack emptied here, an
    // empty journal after the refusal shows that the command recorded nothing.
    Hub()->UndoManager()->EmptyUndoStack();
    // The digest is taken before the second mesh's current morph is set to null, so the comparison
    // below also relies on that call leaving the digest as it was. It guards against the first
    // object being swapped before the second is found to lack a morph.
    const std::string before = SceneDigest();
    second->GetMesh()->SetCurrentMorph(nullptr);
    ASSERT_EQ(second->GetMesh()->GetCurrentMorph(), nullptr);
    EXPECT_FALSE(Run(5006));
    EXPECT_EQ(SceneDigest(), before);
    EXPECT_TRUE(UndoJournal().empty());
    EXPECT_EQ(messages.back(), "! Please choose a 'current' morph target.");
    // Giving the second mesh its morph is the only change before the retry, so the missing morph
    // alone explains the refusal.
    morphs->CreateCurrentMorphForMeshIfNecessary(second->GetMesh());
    Clear();
    EXPECT_TRUE(Run(5006));
    EXPECT_EQ(messages.front(), "> Swap Left and Right for morphs");
}

// Draw flags: any bit of the mask set clears the mask, none sets it.
TEST_F(SceneCommands, DisplayGroupDrawFlagToggles)
{
    TVX_LayerManager* layers = Hub()->LayerManager();
    TVX_Layer* group = layers->GetDisplayGroup(3);
    // The events in the loop name no owner, so they reach this group through its highlight.
    group->SetEnabled(true);
    group->SetMultiSelected(true);
    struct Case {
        unsigned int before;
        unsigned int after;
    };
    // With the mask 0x300, 0x100 has one of the two bits and loses it, giving 0; 0x0 has neither
    // and gains both; 0x302 has both and drops to 0x2, since bits outside the mask are kept.
    for (const Case& c : {Case{0x100, 0}, Case{0x0, 0x300}, Case{0x302, 0x2}}) {
        SCOPED_TRACE(c.before);
        group->flags = c.before;
        KZMEvent event(8011);
        event.intParams[0] = 0x300;
        EXPECT_TRUE(Run(event));
        EXPECT_EQ(group->flags, c.after);
    }
    // The owner layer alone, when slot 1 asks for it.
    TVX_Layer* other = layers->GetDisplayGroup(4);
    // Group 4 is not highlighted here while group 3 still is. The flag appearing on 4 and not on 3
    // shows that the owner replaces the highlight instead of adding to it.
    other->flags = 0;
    group->flags = 0;
    KZMEvent owner(8011);
    owner.ownerID = other->GetID();
    owner.intParams[0] = 0x8;
    owner.intParams[1] = 1;
    Run(owner);
    EXPECT_EQ(other->flags, 0x8u);
    EXPECT_EQ(group->flags, 0u);
}

// The index is checked before anything else counts: numbers outside the range and the two reserved
// groups get the same refusal, and a 1 in slot 0 lets a reserved group through.
TEST_F(SceneCommands, DisplayGroupReservedGroupsNeedTheForceValue)
{
    // A selected vertex gives the command something to work on, so the refusals below come from
    // the index and not from an empty selection.
    TVX_Object* object = AddGridObject("Grid", 2, 1);
    object->GetMesh()->SetVSelect(0, 1.0f);
    object->GetMesh()->AfterFullSelection();
    // -1 and 32 lie just outside the groups 0 to 31; 30 and 31 exist but are reserved.
    for (int index : {-1, 32, 30, 31}) {
        SCOPED_TRACE(index);
        Clear();
        KZMEvent event(8005);
        event.index = index;
        EXPECT_FALSE(Run(event));
        EXPECT_EQ(messages.back(), "> Please choose a current Display Group before proceeding");
    }
    KZMEvent forced(8005);
    forced.index = 31;
    forced.intParams[0] = 1;
    EXPECT_TRUE(Run(forced));
    // Only user groups 1-29 are renamed; 30 and 31 highlighted do nothing.
    bool renamed = false;
    TVX_FrontEnd().ExecuteRename.Install([&](TVX_Thingy*, int, int, TVX_NameCheck, const std::string&, const std::string&) {
        renamed = true;
    });
    Hub()->LayerManager()->GetDisplayGroup(30)->SetMultiSelected(true);
    Hub()->LayerManager()->GetDisplayGroup(31)->SetMultiSelected(true);
    // The command returns true even though it renames nothing, so only the flag set by the hook
    // can show that the window stayed shut.
    EXPECT_TRUE(Run(8002));
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(Run(8000));
}

TEST_F(SceneCommands, ViewportOverlaySwitches)
{
    TVX_Viewport* viewport = Viewports()->GetViewport(0);
    // Lighting is forced on first because the command toggles: only from a known state can the
    // test expect OFF in the message.
    viewport->GetLayer()->flags |= TVX_Layer_UseLighting;
    KZMEvent event(8014);
    event.ownerID = viewport->GetID();
    EXPECT_TRUE(Run(event));
    EXPECT_FALSE(viewport->GetLayer()->HasFlag(TVX_Layer_UseLighting));
    EXPECT_EQ(messages.back(), "> Use Lighting - OFF");
    // Read after the lighting command, so that the +1 below measures the wireframe command alone.
    // The overlay is not set beforehand; the test relies on the viewport starting without it.
    const int changes = Viewports()->changes;
    KZMEvent wire(8012);
    wire.ownerID = viewport->GetID();
    Run(wire);
    EXPECT_TRUE(viewport->GetLayer()->HasFlag(TVX_Layer_WireFrameOverlay));
    EXPECT_EQ(messages.back(), "> Wireframe Overlay - ON");
    EXPECT_EQ(Viewports()->changes, changes + 1);
}

// Binding a map to a channel: one material, or every material's channel of
// that name; clearing a transparency map asks about the strength.
TEST_F(SceneCommands, MapBindingWithScopeAndUndo)
{
    TVX_Object* object = AddGridObject("Grid", 2, 1);
    TVX_Mesh* mesh = object->GetMesh();
    // The grid comes with one material of its own, so this one makes two. The test hands the
    // pointer to the mesh's list and does not delete it.
    auto* second = new TKZMMaterial();
    second->SetName("%s", "Second");
    mesh->materials->AddItem(second);
    std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
    ASSERT_EQ(materials.size(), 2u);
    TKZMMaterialMapSource* source = Hub()->MapManager()->CreateNewImageMap("Skin.png", 8, 8);
    ASSERT_NE(source, nullptr);
    TKZMMaterialChannel* colour = materials[0]->GetChannelFromName("Color");
    TKZMMaterialChannel* otherColour = materials[1]->GetChannelFromName("Color");
    ASSERT_NE(colour, nullptr);
    // Leaves the binding as the only step in the journal, which is compared as a whole below.
    Hub()->UndoManager()->EmptyUndoStack();
    // Slots 0 to 3 carry the ids of the channel, mesh, material and map, and a map id of 0 means
    // clear. Scope 0 binds the one channel, scope 1 the channel of that name in every material of
    // the mesh.
    auto bind = [&](TKZMMaterialChannel* channel, TKZMMaterial* material, uint32_t map, int scope) {
        Clear();
        KZMEvent event(13007);
        event.idParams[0] = channel->GetID();
        event.idParams[1] = mesh->GetID();
        event.idParams[2] = material->GetID();
        event.idParams[3] = map;
        event.intParams[0] = scope;
        return Run(event);
    };
    EXPECT_TRUE(bind(colour, materials[0], source->GetID(), 0));
    EXPECT_NE(colour->GetMapID(), 0u);
    // The second material may have no channel called "Color"; a missing one counts as unbound.
    EXPECT_EQ(otherColour ? otherColour->GetMapID() : 0u, 0u);
    EXPECT_EQ(UndoJournal(), (std::vector<std::string>{"Assigning map to channel"}));
    EXPECT_EQ(queued, (std::vector<int>{7033, 12017}));
    EXPECT_EQ(messages.back(), "> Applied the map \"Skin.png\" to the \"Color\" channel of the material \"" +
                                   std::string(materials[0]->GetName()) + "\" in the object \"Grid\".");
    Hub()->UndoManager()->Undo();
    // The channel pointer is read again after the undo, so the test relies on undo restoring the
    // channel in place and not putting a new object there.
    EXPECT_EQ(colour->GetMapID(), 0u);

    if (otherColour) {
        EXPECT_TRUE(bind(colour, materials[0], source->GetID(), 1));
        EXPECT_NE(colour->GetMapID(), 0u);
        // Equal ids mean that both channels share one map, not that each got its own.
        EXPECT_EQ(otherColour->GetMapID(), colour->GetMapID());
    }
    // Clearing an empty channel: nothing to clear, the undo step stays.
    TKZMMaterialChannel* bump = materials[0]->GetChannelFromName("Bump");
    ASSERT_NE(bump, nullptr);
    Hub()->UndoManager()->EmptyUndoStack();
    EXPECT_FALSE(bind(bump, materials[0], 0, 0));
    EXPECT_EQ(UndoJournal().size(), 1u);

    TKZMMaterialChannel* transparency = materials[0]->GetChannelFromName("Transparency");
    ASSERT_NE(transparency, nullptr);
    EXPECT_TRUE(bind(transparency, materials[0], source->GetID(), 0));
    EXPECT_TRUE(scripted.boxes.empty());  // binding never asks
    transparency->strength = 1.0f;
    // The answer has to be queued before the command, which asks its question while it runs. Yes
    // takes the strength from 1 to 0 along with the map.
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(bind(transparency, materials[0], 0, 0));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, Lang.GetText(635));
    EXPECT_FLOAT_EQ(transparency->strength, 0.0f);
}

TEST_F(SceneCommands, MapMenuCommandsNeedAHighlightedMap)
{
    // Both refused commands must still raise this counter, hence at least 2 more afterwards.
    const int before = redraws;
    EXPECT_FALSE(Run(13006));
    EXPECT_EQ(messages.back(), "! Please highlight at least one map in the map manager.");
    EXPECT_EQ(Queued(1009), 1);
    EXPECT_FALSE(Run(13000));
    EXPECT_GE(redraws, before + 2);  // every id asks for a redraw
    // The new-map window's gauges: halves round up.
    TVX_FrontEnd().NewMapSize.Install([](float& width, float& height) {
        // 511.5 must come out as 512 and 511.49 as 511, so neither cutting off the fraction nor
        // always rounding up would pass.
        width = 511.5f;
        height = 511.49f;
        return true;
    });
    // The hook gives the same name each time it is asked, which is what makes the second 13010
    // below a duplicate.
    TVX_FrontEnd().EditFieldText.Install([](uint32_t, std::string& text) {
        text = "Fresh.png";
        return true;
    });
    int hidden = 0;
    TVX_FrontEnd().HideNewMapWindow.Install([&] { ++hidden; });
    EXPECT_TRUE(Run(13010));
    EXPECT_EQ(hidden, 1);
    TKZMMaterialMapSource* made = nullptr;
    // The loop keeps the last map in the queue, so it relies on the new map being the last one
    // there.
    for (auto queue = Hub()->MapManager()->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0); !queue.IsEmpty(); queue++)
        made = queue.Front();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWidth(), 512);
    EXPECT_EQ(made->GetHeight(), 511);
    // The same name again: refused, the window stays open.
    EXPECT_TRUE(Run(13010));
    // The refused name also returns true; the unchanged count of hide calls is what tells it from
    // a success.
    EXPECT_EQ(hidden, 1);
}

// The wheel steps the brush in the mode that is on, or zooms.
TEST_F(SceneCommands, MouseWheelOverAViewport)
{
    // Each wheel mode is a flag of its own, so all are cleared before one is set; a mode left on
    // could take the wheel instead.
    App->SetAllMouseWheelDudesToFalse();
    App->MouseWheelVarySize = true;
    KZMEvent up(7017);
    up.intParams[0] = 3;
    EXPECT_TRUE(Run(up));
    ASSERT_EQ(queued, (std::vector<int>{2073}));
    // The wheel moved by 3, yet the queued event carries 1: the brush command gets the direction,
    // not the distance.
    EXPECT_EQ(KZMEvents_PeekEvent()->intParams[0], 1);

    App->SetAllMouseWheelDudesToFalse();
    App->MouseWheelNavZoom = true;
    App->MouseWheelSensitivity = 0.5f;
    std::vector<float> factors;
    TVX_FrontEnd().PerformZoom.Install([&](TVX_Viewport*, float factor, float, float) {
        factors.push_back(factor);
        return true;
    });
    KZMEvent down(7017);
    down.intParams[0] = -1;
    // Down zooms by 1.525 and up by its reciprocal, so one of each cancels out. The up event still
    // carries 3 but zooms by a single step, as the wheel's distance does not count here either.
    EXPECT_TRUE(Run(down));
    EXPECT_TRUE(Run(up));
    ASSERT_EQ(factors.size(), 2u);
    EXPECT_FLOAT_EQ(factors[0], 1.525f);
    EXPECT_FLOAT_EQ(factors[1], 1.0f / 1.525f);
    EXPECT_EQ(messages.back(), "> Zooming via the mouse wheel");
}

// A locked viewport refuses a standard view, names itself in the message and queues only 7016.
// Once unlocked, the very same event goes through.
TEST_F(SceneCommands, StandardViewsAndLocks)
{
    TVX_Viewport* viewport = Viewports()->GetViewport(0);
    viewport->SetName("%s", "Aux 1");
    viewport->Lock();
    KZMEvent back(7009);
    back.ownerID = viewport->GetID();
    EXPECT_FALSE(Run(back));
    EXPECT_EQ(messages.back(), "! The viewport \"Aux 1\" is locked.");
    EXPECT_EQ(queued, (std::vector<int>{7016}));
    viewport->Unlock();
    Clear();
    EXPECT_TRUE(Run(back));
    EXPECT_EQ(messages.back(), std::string("> ") + Lang.GetText(992));
    // 7006 toggles the lock; not while a control holds the mouse.
    KZMEvent lock(7006);
    lock.ownerID = viewport->GetID();
    EXPECT_TRUE(Run(lock));
    EXPECT_TRUE(viewport->IsLocked());
    TVX_FrontEnd().ControlHoldsMouse.Install([] { return true; });
    // The viewport is locked at this point, so a toggle that went through would unlock it; finding
    // it still locked shows that the command stopped before touching it.
    EXPECT_FALSE(Run(lock));
    EXPECT_TRUE(viewport->IsLocked());
}

TEST_F(SceneCommands, FullWindowTogglesAndRealTimeTiling)
{
    // This variable is the window state that the two hooks share, with 0 for no panel in full
    // view. The first 7036 finds 0 and puts panel 44 there; the second finds 44 and sets it back
    // to 0, and Maximized follows both times.
    uint32_t full = 0;
    TVX_FrontEnd().FullWindowPanel.Install([&] { return full; });
    TVX_FrontEnd().SetFullWindowPanel.Install([&](uint32_t panel) { full = panel; });
    TVX_FrontEnd().ViewportPanel.Install([](TVX_Viewport*) { return 44u; });
    TVX_Viewport* current = Viewports()->CurrentViewport();
    current->Maximized = 0;
    EXPECT_TRUE(Run(7036));
    EXPECT_EQ(full, 44u);
    EXPECT_EQ(current->Maximized, 1);
    EXPECT_EQ(Queued(7018), 1);
    EXPECT_TRUE(Run(7036));
    EXPECT_EQ(full, 0u);
    EXPECT_EQ(current->Maximized, 0);

    // Without the brush-tile view the update drops the tiled image only.
    TVX_RealTimeTilingDrawing = false;
    Viewports()->specialMode = 0;
    const int changes = Viewports()->changes;
    EXPECT_TRUE(Run(7002));
    // The command returns true but must not count as a viewport change while special mode is 0.
    EXPECT_EQ(Viewports()->changes, changes);
    Viewports()->specialMode = 2;
    Run(7001);
    EXPECT_TRUE(TVX_RealTimeTilingDrawing);
    Run(7003);
    EXPECT_FALSE(TVX_RealTimeTilingDrawing);
    // 7039 sets the mode without the message 7038 shows.
    KZMEvent silent(7039);
    silent.intParams[0] = 2;
    // Drops the messages of the earlier commands, so that an empty list speaks for 7039 alone.
    Clear();
    EXPECT_TRUE(Run(silent));
    EXPECT_EQ(current->DisplayMode, 2);
    EXPECT_TRUE(messages.empty());
}

// A map dropped on a viewport binds through 13007 only where the viewport
// shows a material channel and the drop hits a material.
TEST_F(SceneCommands, MapDropOnAViewport)
{
    TVX_Object* object = AddGridObject("Grid", 1, 1);
    TKZMMaterialMapSource* source = Hub()->MapManager()->CreateNewImageMap("Skin.png", 8, 8);
    ASSERT_NE(source, nullptr);
    TVX_Viewport* viewport = Viewports()->GetViewport(0);
    // Only panel 70 belongs to a viewport, and the drop events name that panel, not the viewport,
    // as their owner.
    TVX_FrontEnd().PanelViewport.Install([viewport](uint32_t panel) { return panel == 70 ? viewport : nullptr; });
    // Plays one drop; a null text leaves the string parameter unset. Besides the test's records it
    // empties the event queue itself, so that the event peeked at the end comes from the last
    // drop.
    auto drop = [&](const char* text) {
        Clear();
        KZMEvents_Clean();
        KZMEvent event(13008);
        event.ownerID = 70;
        if (text) event.AssignStringParameter(text, 0);
        return Run(event);
    };
    const std::string map = "Map " + std::to_string(source->GetID());
    viewport->DisplayMode = 1;
    EXPECT_FALSE(drop(map.c_str()));
    EXPECT_EQ(messages.back(), std::string("! ") + Lang.GetText(1075));
    viewport->DisplayMode = 3;
    viewport->MaterialChannelName = "Color";
    // The viewport would now take a map, so these two fail on the text alone: one has none, the
    // other names id 0, which is no map.
    EXPECT_FALSE(drop(nullptr));
    EXPECT_FALSE(drop("Map 0"));
    // Empty background: nothing, no message.
    Viewports()->hitMesh = nullptr;
    EXPECT_TRUE(drop(map.c_str()));
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(messages.empty());
    // One material: bound without asking, in the next drain.
    Viewports()->hitMesh = object->GetMesh();
    Viewports()->hitPolygon = 0;
    EXPECT_TRUE(drop(map.c_str()));
    EXPECT_TRUE(scripted.boxes.empty());
    ASSERT_EQ(queued, (std::vector<int>{13007}));
    KZMEvent* assign = KZMEvents_PeekEvent();
    ASSERT_NE(assign, nullptr);
    // The slots are those that 13007 reads: mesh in 1, map in 3, and scope 0 for the one channel.
    // At this point the event is only waiting, so the channel itself is not checked.
    EXPECT_EQ(assign->idParams[1], object->GetMesh()->GetID());
    EXPECT_EQ(assign->idParams[3], source->GetID());
    EXPECT_EQ(assign->intParams[0], 0);
}

TEST_F(SceneCommands, RefreshEverything)
{
    AddGridObject("Grid");
    const int changes = Viewports()->changes;
    EXPECT_TRUE(Run(7020));
    EXPECT_EQ(messages.front(), std::string("> ") + Lang.GetText(1597));
    // Only a rise is required, not a number, so the refresh may notify the viewports more than
    // once.
    EXPECT_GT(Viewports()->changes, changes);
}

}  // namespace
