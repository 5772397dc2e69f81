// Baking, duplicating and spawning morphs.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/TVX_MorphManager.h"
#include "app/TVX_UndoManager.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"

namespace {

class DerivedMorphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        object = app.AddObject("Grid");
        BuildGridMesh(*object->GetMesh(), 2, 1);  // 6 vertices
        app.Objects()->SetCurrentObject(object);
    }
    TVX_Mesh* Mesh() const { return object->GetMesh(); }
    TVX_MorphManager* Morphs() const { return app.Hub()->MorphManager(); }
    // A morph of the grid moving `vertex` by `delta` in z, with its union.
    TVX_MorphUnion* AddMorph(const char* name, int vertex, float delta, float strength)
    {
        TVX_Morph* morph = Mesh()->CreateMorph(Mesh()->GetMorphTree());
        morph->SetName("%s", name);
        morph->GetVertex(vertex)[2] = delta;
        morph->strength = strength;
        Morphs()->CreateUnionsFromMissingMorphs();
        for (TVX_Queue<TVX_MorphUnion*> queue = Morphs()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
             !queue.IsEmpty(); queue++)
            if (std::string(queue.Front()->GetName()) == name) {
                queue.Front()->strength = strength;
                return queue.Front();
            }
        return nullptr;
    }
    AppFixture app;
    TVX_Object* object = nullptr;
};

TEST_F(DerivedMorphs, BakingAUnionMovesTheBaseByItsStrength)
{
    TVX_MorphUnion* smile = AddMorph("Smile", 4, 0.5f, 0.5f);
    ASSERT_NE(smile, nullptr);
    smile->SetMultiSelected(true);
    const float before = Mesh()->baseVertices.data[4 * 3 + 2];
    app.scripted.QueueAnswer(TOSAnswer::Yes);  // proceed
    app.scripted.QueueAnswer(TOSAnswer::No);   // zero the strengths rather than clear
    Morphs()->BakeMorph();
    EXPECT_FLOAT_EQ(Mesh()->baseVertices.data[4 * 3 + 2], before + 0.25f);
    EXPECT_FLOAT_EQ(smile->strength, 0.0f);
    EXPECT_FLOAT_EQ(smile->GetItem(0)->strength, 0.0f);
    EXPECT_FALSE(app.Hub()->UndoManager()->UndoAvailable());
    EXPECT_EQ(app.messages.back(),
              "> The highlighted morphs were transfered to the base vertices and their strengths were set to 0 "
              "percent.");
}

TEST_F(DerivedMorphs, BakingWithClearingKeepsTheMorphsEmpty)
{
    TVX_MorphUnion* smile = AddMorph("Smile", 1, 1.0f, 1.0f);
    smile->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    Morphs()->BakeMorph();
    TVX_Morph* morph = smile->GetItem(0);
    ASSERT_NE(morph, nullptr);
    EXPECT_FLOAT_EQ(morph->GetVertex(1)[2], 0.0f);
    EXPECT_FLOAT_EQ(morph->strength, 1.0f);
    EXPECT_FLOAT_EQ(Mesh()->baseVertices.data[1 * 3 + 2], 1.0f);
}

TEST_F(DerivedMorphs, DuplicatingAUnionCopiesItsMorphAtStrengthZero)
{
    TVX_MorphUnion* smile = AddMorph("Smile (2)", 2, 0.75f, 1.0f);
    smile->SetMultiSelected(true);
    Morphs()->DuplicateMorph();
    TVX_MorphUnion* copy = nullptr;
    for (TVX_Queue<TVX_MorphUnion*> queue = Morphs()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
         !queue.IsEmpty(); queue++)
        if (std::string(queue.Front()->GetName()) == "Smile Copy") copy = queue.Front();
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->strength, 0.0f);
    ASSERT_EQ(copy->GetItemCount(), 1);
    EXPECT_FLOAT_EQ(copy->GetItem(0)->GetVertex(2)[2], 0.75f);
    EXPECT_NE(copy->GetItem(0), smile->GetItem(0));
    EXPECT_EQ(app.messages.back(), "> Duplicated the morph target 'Smile (2)'");
}

TEST_F(DerivedMorphs, SpawningSumsTheWeightedMorphs)
{
    TVX_MorphUnion* a = AddMorph("A", 3, 1.0f, 0.5f);
    TVX_MorphUnion* b = AddMorph("B", 3, 2.0f, 1.0f);
    a->SetMultiSelected(true);
    b->SetMultiSelected(true);
    TVX_MorphUnion* spawned = Morphs()->SpawnMorph();
    ASSERT_NE(spawned, nullptr);
    EXPECT_STREQ(spawned->GetName(), "Spawned Morph");
    EXPECT_FLOAT_EQ(spawned->strength, 0.0f);
    ASSERT_EQ(spawned->GetItemCount(), 1);
    EXPECT_FLOAT_EQ(spawned->GetItem(0)->GetVertex(3)[2], 2.5f);
    EXPECT_EQ(app.messages.back(), "> Spawned the morph");

    // Nothing highlighted: a warning and no union.
    app.Hub()->ClearHighlightedItems(nullptr);
    EXPECT_EQ(Morphs()->SpawnMorph(), nullptr);
    EXPECT_EQ(app.messages.back(), "! Please highlight at least one morph target in the Manager.");
}

}  // namespace
