/*
 * Checks the step that runs before the manager tree's rows are made, on a scene of three one-quad
 * objects. A morph is added to one object, then a single call to TVX_PrepareManagerTreeRefresh has
 * to both order the object tree and add the missing morph union.
 */
#include "app/TVX_ManagerTreeRefresh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MorphManager.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"

namespace {

std::vector<std::string> ItemNames(TVX_TreeGroup* group)
{
    std::vector<std::string> names;
    for (TVX_Thingy* item : group->Items().items) names.push_back(item->GetName());
    return names;
}

// Before the manager tree's rows are made: every morph of a mesh gets a union
// of its name, and the object tree lists its objects by name, ignoring case.
TEST(ManagerTreeRefresh, MorphsGetUnionsAndObjectsAreSortedByName)
{
    AppFixture app;
    for (const char* name : {"hat", "Body", "arm"}) BuildGridMesh(*app.AddObject(name)->GetMesh(), 1, 1);
    // Taken before the sort, since index 0 may name another object afterwards; an empty tree or an
    // item of another type gives nullptr and stops the test at the ASSERT.
    TVX_Object* hat = app.Objects()->GetObjectTree()->Items().items.empty()
                          ? nullptr
                          : dynamic_cast<TVX_Object*>(app.Objects()->GetObjectTree()->Items().items[0]);
    ASSERT_NE(hat, nullptr);
    TVX_Morph* smile = hat->GetMesh()->CreateMorph(hat->GetMesh()->GetMorphTree());
    smile->SetName("%s", "Smile");
    TVX_MorphUnionGroup* unions = app.Hub()->MorphManager()->GetMorphUnions();
    auto unionNamed = [&](const char* name) {
        for (TVX_Thingy* item : unions->GetPreOrderList(false, true, false).items)
            if (std::string(item->GetName()) == name) return true;
        return false;
    };
    // Creating and naming the morph makes no union by itself, so the later match comes from the
    // refresh call.
    EXPECT_FALSE(unionNamed("Smile"));

    TVX_PrepareManagerTreeRefresh();
    // A case-sensitive order would put "Body" first, as 'B' (66) sorts before 'a' (97).
    EXPECT_EQ(ItemNames(app.Objects()->GetObjectTree()), (std::vector<std::string>{"arm", "Body", "hat"}));
    EXPECT_TRUE(unionNamed("Smile"));
}

}  // namespace
