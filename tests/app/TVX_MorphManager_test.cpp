#include "app/managers/TVX_MorphManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace {

struct Morphs : testing::Test {
    TVX_Object* Add(const char* name)
    {
        TVX_Object* object = app.AddObject(name);
        BuildGridMesh(*object->GetMesh(), 1, 1);
        return object;
    }
    TVX_MorphManager* Manager() { return app.Hub()->MorphManager(); }
    TVX_MorphUnionGroup* Tree() { return Manager()->GetMorphUnions(); }
    TVX_MorphUnion* Union(const char* name)
    {
        for (TVX_Thingy* item : Tree()->GetPreOrderList(false, true, false).items)
            if (std::string(item->GetName()) == name) return dynamic_cast<TVX_MorphUnion*>(item);
        return nullptr;
    }
    static std::vector<std::string> MorphNames(TVX_Object* object)
    {
        std::vector<std::string> names;
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(object->GetMesh()->GetMorphList());
        for (TVX_Morph* morph : morphs->items) names.push_back(morph->GetName());
        return names;
    }
    static TVX_Morph* Morph(TVX_Object* object, const char* name)
    {
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(object->GetMesh()->GetMorphList());
        for (TVX_Morph* morph : morphs->items)
            if (std::string(morph->GetName()) == name) return morph;
        return nullptr;
    }
    AppFixture app;
};

// New unions are current one at a time and get their per-mesh morphs only
// when a mesh is deformed.
TEST_F(Morphs, CreateAndMakeCurrent)
{
    TVX_Object* head = Add("Head");
    TVX_Object* hat = Add("Hat");
    Manager()->CreateNewMorph(nullptr);
    Manager()->CreateNewMorph(nullptr);
    TVX_MorphUnion* first = Union("New Morph");
    TVX_MorphUnion* second = Union("New Morph (1)");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Manager()->GetCurrentMorphUnion(), second);
    EXPECT_FALSE(first->IsCurrent());
    EXPECT_TRUE(second->IsCurrent());
    EXPECT_EQ(app.messages.back(), "> Created the morph \"New Morph (1)\"");
    EXPECT_EQ(MorphNames(head), (std::vector<std::string>{"Default Morph"}));

    second->strength = 0.5f;
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    EXPECT_EQ(MorphNames(head), (std::vector<std::string>{"Default Morph", "New Morph (1)"}));
    TVX_Morph* made = Morph(head, "New Morph (1)");
    EXPECT_EQ(head->GetMesh()->GetCurrentMorph(), made);
    EXPECT_EQ(made->strength, 0.5f);
    EXPECT_EQ(second->GetItemCount(), 1);
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());  // already there
    EXPECT_EQ(second->GetItemCount(), 1);
    Manager()->CreateCurrentMorphForMeshIfNecessary(hat->GetMesh());
    EXPECT_EQ(second->GetItemCount(), 2);

    // Making the first current: its (no) morphs; the second's lose Current.
    Manager()->SetCurrentMorphUnion(first);
    EXPECT_FALSE(made->IsCurrent());
    EXPECT_FALSE(second->IsCurrent());
    Manager()->SetCurrentMorphUnion(nullptr);
    EXPECT_EQ(Manager()->GetCurrentMorphUnionID(), 0u);
}

TEST_F(Morphs, NoObjectNoMorph)
{
    Manager()->CreateNewMorph("Smile");
    EXPECT_TRUE(Tree()->Items().IsEmpty());
    EXPECT_EQ(app.messages.back(), "! There are no applicable objects to perform this action on.");
}

// A union with a read-only morph cannot become current.
TEST_F(Morphs, ReadOnlyMorphsRefuse)
{
    TVX_Object* head = Add("Head");
    Manager()->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = Union("Smile");
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    Manager()->CreateNewMorph("Frown");
    Morph(head, "Smile")->TVX_Thingy::SetReadOnly(true);
    Manager()->SetCurrentMorphUnion(smile);
    EXPECT_EQ(Manager()->GetCurrentMorphUnion(), Union("Frown"));
}

TEST_F(Morphs, FirstUnionWhenNoneIsCurrent)
{
    Add("Head");
    Manager()->CreateNewMorph("Smile");
    Manager()->SetCurrentMorphUnion(nullptr);
    TVX_MorphManager_UseFirstMorphIfNoneCurrent();
    EXPECT_EQ(Manager()->GetCurrentMorphUnion(), Union("Smile"));
    EXPECT_EQ(app.messages.back(), "! Deforming the morph 'Smile'");
}

// A character's morphs lie in read-only folders of its mesh's morph tree,
// mirrored by folders of the union tree. "Create New Morph..." with such a
// folder (or a union in it) highlighted put the new union inside the
// character's folder. A read-only folder takes no new member: the union goes
// to the nearest folder above that is not read-only.
TEST_F(Morphs, ANewMorphStaysOutOfReadOnlyFolders)
{
    TVX_Object* figure = Add("Figure");
    TVX_Mesh* mesh = figure->GetMesh();
    // As a character import leaves it: "Figure.cr2" and its part "head_1",
    // both read-only, holding the read-only channel "Smile".
    const auto group = [](TVX_TreeGroup* parent, const char* name, bool readOnly) {
        auto* made = new TVX_MorphTreeGroup();
        made->SetName("%s", name);
        made->SetReadOnly(readOnly);
        parent->LinkChild(made);
        return made;
    };
    TVX_TreeGroup* character = group(mesh->GetMorphTree(), "Figure.cr2", true);
    TVX_TreeGroup* head = group(character, "head_1", true);
    TVX_Morph* smile = mesh->CreateMorph(head);
    smile->SetName("%s", "Smile");
    smile->SetReadOnly(true);
    TVX_UtilityManager::SetGroupPaths(mesh->GetMorphTree());
    Manager()->CreateUnionsFromMissingMorphs();
    TVX_TreeGroup* characterFolder = TVX_UtilityManager::FindGroupWhichContainsID(Tree(), Union("Smile")->GetID());
    ASSERT_NE(characterFolder, nullptr);
    ASSERT_STREQ(characterFolder->GetName(), "head_1");
    // The union folders made for the character's morphs are read-only as the
    // mesh's folders they mirror.
    EXPECT_TRUE(characterFolder->IsReadOnly());
    EXPECT_TRUE(characterFolder->GetParent()->IsReadOnly());
    EXPECT_STREQ(characterFolder->GetParent()->GetName(), "Figure.cr2");
    EXPECT_FALSE(Tree()->IsReadOnly());
    // Folders of the user's own beside it.
    auto* userFolder = new TVX_MorphUnionGroup();
    userFolder->SetName("%s", "Face");
    Tree()->LinkChild(userFolder);
    auto* inner = new TVX_MorphUnionGroup();
    inner->SetName("%s", "Mouth");
    userFolder->LinkChild(inner);

    struct Case {
        const char* name;
        TVX_Thingy* highlighted;
        TVX_TreeGroup* expected;  // the folder the new union is in
    };
    const Case cases[] = {
        {"In Head", characterFolder, Tree()},
        {"Beside Smile", Union("Smile"), Tree()},
        {"In Character", characterFolder->GetParent(), Tree()},
        {"In Mouth", inner, inner},
        {"In Face", userFolder, userFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree()->SelectItem(c.highlighted->GetID(), false, false);
        Manager()->CreateNewMorph(c.name);
        TVX_MorphUnion* made = Union(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(TVX_UtilityManager::FindGroupWhichContainsID(Tree(), made->GetID()), c.expected);
        EXPECT_EQ(Manager()->GetCurrentMorphUnion(), made);
    }
}

// Deleting a folder of unions deletes the unions in it and their per-mesh morphs.
TEST_F(Morphs, DeleteAFolder)
{
    TVX_Object* head = Add("Head");
    auto* folder = new TVX_MorphUnionGroup();
    folder->SetName("%s", "Face");
    Tree()->LinkChild(folder);
    Tree()->SelectItem(folder->GetID(), false, false);
    Manager()->CreateNewMorph("Smile");
    ASSERT_EQ(folder->Items().Count(), 1);
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    Manager()->CreateNewMorph("Blink");  // into the folder of the selected Smile
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    EXPECT_EQ(MorphNames(head), (std::vector<std::string>{"Default Morph", "Smile", "Blink"}));
    Tree()->UnhighlightItems();
    folder->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Manager()->DeleteHighlightedMorphUnions());
    EXPECT_EQ(app.scripted.boxes.back().text,
              "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
    EXPECT_EQ(Tree()->GetChild(), nullptr);
    EXPECT_EQ(MorphNames(head), (std::vector<std::string>{"Default Morph"}));
    EXPECT_EQ(Manager()->GetCurrentMorphUnion(), nullptr);
    EXPECT_FALSE(Manager()->DeleteHighlightedMorphUnions());
}

// The repair: a morph renamed in one mesh leaves its union and gets a union
// of its own in the folder of its path; a name that differs only in case
// stays in its union and gets its own too.
TEST_F(Morphs, UnionsFromMissingMorphs)
{
    TVX_Object* head = Add("Head");
    TVX_Object* hat = Add("Hat");
    auto* folder = new TVX_MorphUnionGroup();
    folder->SetName("%s", "Face");
    Tree()->LinkChild(folder);
    Tree()->SelectItem(folder->GetID(), false, false);
    Manager()->CreateNewMorph("Smile");
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    Manager()->CreateCurrentMorphForMeshIfNecessary(hat->GetMesh());
    Manager()->CleanupMeshMorphGroupings();  // the meshes' folders follow the unions'
    Morph(hat, "Smile")->SetName("%s", "Grin");
    Morph(head, "Smile")->SetName("%s", "smile");
    Manager()->CreateUnionsFromMissingMorphs();
    TVX_MorphUnion* smile = Union("Smile");
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->GetItemCount(), 1);  // the head's "smile"
    TVX_MorphUnion* grin = Union("Grin");
    ASSERT_NE(grin, nullptr);
    EXPECT_EQ(grin->GetItemCount(), 1);
    EXPECT_EQ(TVX_UtilityManager::FindGroupWhichContainsID(Tree(), grin->GetID()), folder);
    ASSERT_NE(Union("smile"), nullptr);
    // The mesh morphs of the defaults have unions now too, at the top.
    ASSERT_NE(Union("Default Morph"), nullptr);
    EXPECT_EQ(Union("Default Morph")->GetItemCount(), 2);
}

// After the groupings are cleaned, a morph of no union lies in the hidden
// folder "Hidden Morphs"; the others in folders of their unions' paths.
TEST_F(Morphs, MeshFoldersMirrorTheUnionFolders)
{
    TVX_Object* head = Add("Head");
    auto* face = new TVX_MorphUnionGroup();
    face->SetName("%s", "Face");
    Tree()->LinkChild(face);
    auto* folder = new TVX_MorphUnionGroup();
    folder->SetName("%s", "Mouth");
    face->LinkChild(folder);
    Tree()->SelectItem(folder->GetID(), false, false);
    Manager()->CreateNewMorph("Smile");
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    Manager()->CleanupMeshMorphGroupings();
    TVX_MorphTreeGroup* tree = head->GetMesh()->GetMorphTree();
    std::vector<std::string> groups;
    for (TVX_Thingy* item : tree->GetPreOrderList(true, false, false).items) groups.push_back(item->GetName());
    EXPECT_EQ(groups, (std::vector<std::string>{"Morph Targets", "Hidden Morphs", "Face", "Mouth"}));
    TVX_TreeGroup* hidden = tree->GetChild();
    EXPECT_TRUE(hidden->IsHidden());
    ASSERT_EQ(hidden->Items().Count(), 1);  // the default morph has no union
    EXPECT_STREQ(hidden->Items()[0]->GetName(), "Default Morph");
    TVX_TreeGroup* mouth = hidden->GetNext()->GetChild();
    ASSERT_NE(mouth, nullptr);
    ASSERT_EQ(mouth->Items().Count(), 1);
    EXPECT_STREQ(mouth->Items()[0]->GetName(), "Smile");
}

// The journal's morph services: the union strengths in tree order, and a
// strength set goes to every morph of the union.
TEST_F(Morphs, StrengthsForTheJournal)
{
    TVX_Object* head = Add("Head");
    Manager()->CreateNewMorph("Smile");
    Manager()->CreateCurrentMorphForMeshIfNecessary(head->GetMesh());
    Manager()->CreateNewMorph("Frown");
    std::vector<TVX_MorphStrengthUndoNode> strengths = Manager()->GetUnionStrengths();
    ASSERT_EQ(strengths.size(), 2u);
    EXPECT_EQ(strengths[0].unionID, Union("Smile")->GetID());
    EXPECT_TRUE(Manager()->SetUnionStrength(Union("Smile")->GetID(), 0.25f));
    EXPECT_EQ(Morph(head, "Smile")->strength, 0.25f);
    EXPECT_FALSE(Manager()->SetUnionStrength(12345678, 1.0f));
}

}  // namespace
