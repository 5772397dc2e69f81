/*
 * Drives the general commands by event id and compares what comes back: the boolean answer, the
 * changed scene or application state, the message lines and the ids queued for later. A test
 * passes Run either a bare id or a KZMEvent it has filled in; Run, Clear and the queued and
 * messages records come from the shared test scene. The records accumulate within a test, so Clear
 * goes before a step whose own output is to be counted. Front-end facts such as row heights and
 * gauge values are supplied by installing hooks.
 */
#include "commands/TVX_GeneralCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "mesh/TKZMMaterial.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_LiveSettings.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

namespace {

class GeneralCommands : public CommandTest {
protected:
    TVX_MorphUnionGroup* MorphTree() const { return Hub()->MorphManager()->GetMorphUnions(); }
    // Unions in the morph tree's top group, in order.
    std::vector<std::string> TopNames() const
    {
        std::vector<std::string> names;
        KZMList<TVX_Thingy*>& items = MorphTree()->Items();
        for (int i = 0; i < items.Count(); ++i) names.push_back(items[i]->GetName());
        return names;
    }
    // Looks through the top group alone, so a union that was moved into a folder is no longer
    // found and the result is null. A name that belongs to a folder gives null too, through the
    // dynamic_cast.
    TVX_MorphUnion* Union(const char* name) const
    {
        KZMList<TVX_Thingy*>& items = MorphTree()->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (std::string(items[i]->GetName()) == name) return dynamic_cast<TVX_MorphUnion*>(items[i]);
        return nullptr;
    }
    // Sends the event a drag and drop would: the description names the dragged item, idParams[0]
    // the receiving group and idParams[1] the entry under the pointer. A null group or target
    // travels as id 0. Dispatcher 5 must match the widget the height hook in the test answers for,
    // because y is judged against that row height.
    bool Drop(int command, const std::string& description, TVX_TreeGroup* group, TVX_Thingy* target, int y)
    {
        KZMEvent event(command);
        event.AssignStringParameter(description.c_str(), 0);
        event.idParams[0] = group ? group->GetID() : 0;
        event.idParams[1] = target ? target->GetID() : 0;
        event.dispatcherID = 5;
        event.y = y;
        return Run(event);
    }
};

// Loose highlighted unions land in front of the target (after the top
// group's first entry, never before it), each in front of the one moved
// before it; a highlighted folder moves whole as the target group's last child.
TEST_F(GeneralCommands, MorphUnionDropMovesTheHighlightedUnionsAndFolders)
{
    // With rows 20 high, y = 4 lies in the upper half of a row and y = 15 in the lower half.
    TVX_FrontEnd().WidgetHeight.Install([](uint32_t widget) { return widget == 5 ? 20 : 0; });
    AddGridObject("Grid");
    for (const char* name : {"A", "B", "C", "D"}) Hub()->MorphManager()->CreateNewMorph(name);
    ASSERT_EQ(TopNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
    auto* folder = new TVX_MorphUnionGroup();
    folder->SetName("%s", "Folder");
    MorphTree()->LinkChild(folder);
    // Fetched before the move, because Union does not look into folders.
    TVX_MorphUnion* inside = Union("D");
    MorphTree()->Items().Remove(inside);
    folder->AddItem(inside);
    auto* other = new TVX_MorphUnionGroup();
    other->SetName("%s", "Other");
    MorphTree()->LinkChild(other);
    // D is highlighted together with the folder that holds it, to show that it is not pulled out
    // on its own. C is left out here and takes part through the dragged description.
    for (TVX_Thingy* item : {static_cast<TVX_Thingy*>(Union("B")), static_cast<TVX_Thingy*>(folder),
                             static_cast<TVX_Thingy*>(inside)})
        item->SetMultiSelected(true);

    // Onto "A" in the upper half of its row: before A would be before the
    // first entry, so after it; C, moved after B, lands in front of it. The
    // folder becomes the top group's last child.
    Clear();
    EXPECT_TRUE(Drop(1001, "MorphUnion " + std::to_string(Union("C")->GetID()), MorphTree(), Union("A"), 4));
    EXPECT_EQ(TopNames(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(folder->GetParent(), MorphTree());
    EXPECT_EQ(other->GetNext(), folder);
    EXPECT_EQ(Queued(12022), 1);

    // Into "Other": the folder goes whole (D stays in it), the loose ones follow.
    Clear();
    // The lower-case word is accepted like the capitalised one, and the null target means into the
    // group rather than beside an entry.
    EXPECT_TRUE(Drop(1001, "morphunion " + std::to_string(Union("C")->GetID()), other, nullptr, 15));
    EXPECT_EQ(folder->GetParent(), other);
    EXPECT_EQ(folder->Items().Count(), 1);
    EXPECT_EQ(folder->Items()[0], inside);
    // Items holds the loose unions B and C; the folder is linked as a child group and is not
    // counted among them.
    ASSERT_EQ(other->Items().Count(), 2);
    EXPECT_EQ(TopNames(), (std::vector<std::string>{"A"}));

    // A description of one word, or a missing group, is refused.
    EXPECT_FALSE(Drop(1001, "MorphUnion", MorphTree(), nullptr, 0));
    EXPECT_FALSE(Drop(1001, "MorphUnion 5", nullptr, nullptr, 0));
    // Another kind does nothing, and answers true.
    EXPECT_TRUE(Drop(1001, "SelectionUnion 5", MorphTree(), nullptr, 0));
}

TEST_F(GeneralCommands, SymmetryAxisChangesOnlyWhenDifferent)
{
    TVX_Object* object = AddGridObject("Grid");
    object->GetMesh()->SymmetryAxis = 0;
    KZMEvent same(1022);
    same.ownerID = object->GetID();
    // Equal to the axis already set, so the answer is false and nothing is queued.
    same.index = 0;
    EXPECT_FALSE(Run(same));
    EXPECT_TRUE(queued.empty());
    KZMEvent other(1022);
    other.index = 2;  // no owner: the current mesh
    EXPECT_TRUE(Run(other));
    EXPECT_EQ(object->GetMesh()->SymmetryAxis, 2);
    // The whole queue is compared, so exactly one event may come from the two runs together.
    EXPECT_EQ(queued, (std::vector<int>{7033}));
}

TEST_F(GeneralCommands, UnweldNeedsSelectedObjects)
{
    // A missing selection is reported as a warning line, yet the command still counts as handled
    // and answers true.
    EXPECT_TRUE(Run(1045));
    EXPECT_EQ(messages.back(), "! Please select at least one object in the viewport");
    TVX_Object* object = AddGridObject("Grid");
    // One selected vertex is enough for the object to be counted in the message.
    object->GetMesh()->SetVSelect(0, 1.0f);
    object->GetMesh()->AfterFullSelection();
    Clear();
    EXPECT_TRUE(Run(1045));
    EXPECT_EQ(messages.back(), "> Unwelded the vertices in (1) object(s)");
}

TEST_F(GeneralCommands, SymmetrySwitchReportsOnlyAChange)
{
    TVX_SymmetryManager* symmetry = Hub()->SymmetryManager();
    // Starts from a known off, so that the first run is a change and the second is not.
    symmetry->UseSymmetry = false;
    KZMEvent on(1012);
    on.liveAccess = TVX_LiveSet;
    on.intParams[0] = 1;
    EXPECT_TRUE(Run(on));
    EXPECT_TRUE(symmetry->UseSymmetry);
    EXPECT_EQ(messages, (std::vector<std::string>{"> Symmetry ON"}));
    EXPECT_EQ(Queued(12015), 1);
    Clear();
    EXPECT_TRUE(Run(on));  // unchanged: no message
    EXPECT_TRUE(messages.empty());
    // liveAccess is left at its default, which makes this a read: the current state comes back in
    // intParams[0].
    KZMEvent get(1012);
    Run(get);
    EXPECT_EQ(get.intParams[0], 1);
}

TEST_F(GeneralCommands, PanelFlagsToggleAndIdsWithoutCaseAnswerTrue)
{
    // A copy and not a reference, so the toggles below leave it alone.
    const TVX_OptionPanelFlags before = TVX_OptionPanels();
    for (int command = 1016; command <= 1021; ++command) Run(command);
    EXPECT_NE(TVX_OptionPanels().culling, before.culling);
    EXPECT_NE(TVX_OptionPanels().symmetryOptions, before.symmetryOptions);
    EXPECT_NE(TVX_OptionPanels().unused, before.unused);
    // The second pass over the same six ids undoes the first.
    for (int command = 1016; command <= 1021; ++command) Run(command);
    EXPECT_EQ(TVX_OptionPanels().paint, before.paint);
    for (int command : {1000, 1013, 1024, 1034}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Run(command));
    }
    EXPECT_FALSE(Run(1030));  // no such tool
    EXPECT_FALSE(Run(1033));  // no current mesh
}

TEST_F(GeneralCommands, MaterialChannelStrengthNeedsItsGaugeAndChannel)
{
    TVX_Object* object = AddGridObject("Grid");
    TKZMPolyMesh* mesh = object->GetMesh();
    ASSERT_FALSE(TVX_MeshMaterials(mesh).empty());
    TKZMMaterial* material = TVX_MeshMaterials(mesh)[0];
    // The value is written even for an unknown gauge; the return value alone tells the command
    // whether the gauge exists.
    TVX_FrontEnd().GaugeValue.Install([](uint32_t gauge, float& value) {
        value = 40.0f;
        return gauge == 3;
    });
    KZMEvent event(1042);
    event.dispatcherID = 3;
    event.idParams[0] = material->GetID();
    event.idParams[1] = object->GetMesh()->GetID();
    event.AssignStringParameter("NoSuchChannel", 0);
    // An unknown channel name is passed over: the answer is true, but no refresh is queued.
    EXPECT_TRUE(Run(event));
    EXPECT_TRUE(queued.empty());
    event.AssignStringParameter("Bump", 0);
    TKZMMaterialChannel* bump = material->GetChannelFromName("Bump");
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(Run(event));
    // The gauge's 40 is a percentage, stored as 40 x 0.01 = 0.4.
    EXPECT_FLOAT_EQ(bump->strength, 0.4f);
    EXPECT_EQ(queued, (std::vector<int>{7033}));
    event.dispatcherID = 4;  // no gauge
    EXPECT_FALSE(Run(event));
}

TEST_F(GeneralCommands, ApplicationStartSetsTheStartedFlagAndQueuesTheProjectLoader)
{
    std::vector<std::string> calls;
    TVX_FrontEnd().ReadyToStartApplication.Install([&] { calls.push_back("ready"); });
    // The hook reads the flag while it runs, so the recorded text proves that the flag was set
    // before this call and not merely by the end of the command.
    TVX_FrontEnd().AfterApplicationStarted.Install([&] {
        calls.push_back(App->ApplicationStarted ? "after started" : "after, not started");
    });
    TVX_FrontEnd().ShowMainWindow.Install([&] { calls.push_back("show"); });
    App->ApplicationStarted = false;
    EXPECT_TRUE(Run(1011));
    EXPECT_EQ(calls, (std::vector<std::string>{"ready", "after started", "show"}));
    EXPECT_EQ(messages.at(0), "> Running in 64 bit mode.");
    EXPECT_EQ(queued, (std::vector<int>{11004}));  // no environment files in the test installation
}

TEST_F(GeneralCommands, DeletingATreeFolder)
{
    auto* folder = new TVX_MorphUnionGroup();
    MorphTree()->LinkChild(folder);
    KZMEvent event(1010);
    // The event keeps the id and not the pointer, so it can be sent again once the folder is gone.
    event.ownerID = folder->GetID();
    EXPECT_TRUE(Run(event));
    EXPECT_EQ(MorphTree()->GetChild(), nullptr);
    EXPECT_EQ(Queued(12022), 1);
    EXPECT_TRUE(Run(event));  // gone: nothing
}

}  // namespace
