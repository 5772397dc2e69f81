// The morph commands by id, as the manager's buttons and menus queue them:
// the rename window they open, what the confirming id makes, and the
// highlighted unions duplicated and deleted.
#include <gtest/gtest.h>

#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"

namespace {

class MorphCommands : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        TVX_FrontEnd().ExecuteRename.Install([this](TVX_Thingy* item, int ok, int, TVX_NameCheck,
                                                    const std::string& title, const std::string&) {
            renamed = item ? item->GetName() : "";
            confirm = ok;
            windowTitle = title;
        });
        TVX_FrontEnd().RenameText.Install([this] { return typed; });
    }

    TVX_MorphManager* Morphs() const { return Hub()->MorphManager(); }
    int UnionCount() const { return Morphs()->GetMorphUnions()->GetItemQueue<TVX_Thingy*>(0).Count(); }

    std::string typed;       // what the rename window holds
    std::string renamed;     // the name the rename window was opened with
    int confirm = 0;         // the id its OK queues
    std::string windowTitle;
};

// 5001 and 5002 open the rename window (only with an object to change);
// its OK queues 5003 or 5004, which make the union or folder of the typed name.
TEST_F(MorphCommands, NewMorphAndNewFolderGoThroughTheRenameWindow)
{
    EXPECT_FALSE(Run(5001));
    EXPECT_FALSE(Run(5002));
    EXPECT_EQ(confirm, 0);

    TVX_Object* grid = AddGridObject("Grid");
    EXPECT_TRUE(Run(5001));
    EXPECT_EQ(renamed, "New Morph");
    EXPECT_EQ(confirm, 5003);
    EXPECT_EQ(windowTitle, "Create New Morph...");
    typed = "Smile";
    Clear();
    EXPECT_TRUE(Run(5003));
    ASSERT_NE(Morphs()->GetCurrentMorphUnion(), nullptr);
    EXPECT_STREQ(Morphs()->GetCurrentMorphUnion()->GetName(), "Smile");
    EXPECT_EQ(UnionCount(), 1);
    EXPECT_EQ(Queued(1007), 1);
    EXPECT_EQ(Queued(12022), 1);

    EXPECT_TRUE(Run(5002));
    EXPECT_EQ(renamed, "New Folder");
    EXPECT_EQ(confirm, 5004);
    EXPECT_EQ(windowTitle, "Create Morph Folder...");
    typed = "Faces";
    Clear();
    EXPECT_TRUE(Run(5004));
    TVX_TreeGroup* folder = Morphs()->GetMorphUnions()->GetChild();
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->GetName(), "Faces");
    EXPECT_EQ(folder->GetNext(), nullptr);
    EXPECT_EQ(Queued(1007), 1);
    EXPECT_EQ(Queued(12022), 1);
    EXPECT_NE(grid->GetMesh(), nullptr);
}

// 5008 copies the highlighted union (strength 0, a morph of its own in the
// mesh); 5007 deletes the highlighted unions once the question is answered Yes.
TEST_F(MorphCommands, DuplicateAndDeleteTheHighlightedUnion)
{
    TVX_Object* grid = AddGridObject("Grid");
    Morphs()->CreateNewMorph("Smile");
    TVX_MorphUnion* smile = Morphs()->GetCurrentMorphUnion();
    Morphs()->CreateCurrentMorphForMeshIfNecessary(grid->GetMesh());
    smile->strength = 0.5f;
    ASSERT_EQ(smile->GetItemCount(), 1);

    EXPECT_TRUE(Run(5008));
    ASSERT_EQ(UnionCount(), 2);
    TVX_MorphUnion* copy = nullptr;
    for (auto queue = Morphs()->GetMorphUnions()->GetItemQueue<TVX_Thingy*>(0); !queue.IsEmpty(); queue++)
        if (queue.Front() != smile) copy = dynamic_cast<TVX_MorphUnion*>(queue.Front());
    ASSERT_NE(copy, nullptr);
    EXPECT_STRNE(copy->GetName(), "Smile");
    EXPECT_FLOAT_EQ(copy->strength, 0.0f);
    ASSERT_EQ(copy->GetItemCount(), 1);
    EXPECT_NE(copy->GetItem(0), smile->GetItem(0));

    // Only the copy is left once "Smile" alone is highlighted and deleted.
    Morphs()->GetMorphUnions()->SelectItem(smile->GetID(), false, false);
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Run(5007));
    ASSERT_EQ(UnionCount(), 1);
    EXPECT_EQ(Morphs()->GetMorphUnions()->GetItemQueue<TVX_Thingy*>(0).Front(), copy);
}

}  // namespace

namespace {

// The rename window's OK for a new polygon group (10002) and a new material
// (9002): an item of the typed name that the fully selected quad, and only
// it, takes; the manager and the viewports are told.
TEST_F(MorphCommands, NewGroupAndMaterialGoToTheSelectedQuad)
{
    TVX_Object* grid = AddGridObject("Grid", 2, 1);  // quads 0 and 1 over 3 x 2 vertices
    TVX_Mesh* mesh = grid->GetMesh();
    for (int v : {0, 1, 3, 4}) mesh->SetVSelect(v, 1.0f);
    mesh->AfterFullSelection();
    const int groupBefore = mesh->GetPolygon(1).group;
    const int materialBefore = mesh->GetPolygon(1).material;

    typed = "Hands";
    Clear();
    EXPECT_TRUE(Run(10002));
    ASSERT_NE(mesh->groups, nullptr);
    const int group = mesh->groups->Count() - 1;
    ASSERT_GE(group, 0);
    EXPECT_STREQ(mesh->groups->GetGroup(group)->GetName(), "Hands");
    EXPECT_EQ(mesh->GetPolygon(0).group, group);
    EXPECT_EQ(mesh->GetPolygon(1).group, groupBefore);
    EXPECT_EQ(Queued(1007), 1);
    EXPECT_EQ(Queued(12022), 1);

    typed = "Skin";
    Clear();
    EXPECT_TRUE(Run(9002));
    ASSERT_NE(mesh->materials, nullptr);
    const int material = mesh->materials->Count() - 1;
    ASSERT_GE(material, 0);
    EXPECT_STREQ(mesh->materials->Get(material)->GetName(), "Skin");
    EXPECT_EQ(mesh->GetPolygon(0).material, material);
    EXPECT_EQ(mesh->GetPolygon(1).material, materialBefore);
    EXPECT_EQ(Queued(7033), 1);
    EXPECT_EQ(Queued(1007), 1);
    EXPECT_EQ(Queued(12022), 1);
}

}  // namespace
