// Baking, duplicating and spawning morphs.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/TVX_AppHooks.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"

namespace {

// Exercises the morph manager on a six-vertex grid: baking weighted morphs into the base vertices,
// duplicating a union, spawning a summed morph and mirroring the current one. SetUp() makes the
// grid the current object, and AddMorph() writes a z delta into a mesh morph, then has the manager
// build the union that the tests highlight and act on. Dialog answers have to be queued before the
// call that asks for them, and results are read from the mesh, the unions and the last logged
// message. A derived fixture adds symmetry maps and an undo hook for the mirroring tests.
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
        // The union is made from the morph's name, so this has to follow SetName(); the loop below
        // then finds it by an exact match.
        Morphs()->CreateUnionsFromMissingMorphs();
        for (TVX_Queue<TVX_MorphUnion*> queue = Morphs()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
             !queue.IsEmpty(); queue++)
            if (std::string(queue.Front()->GetName()) == name) {
                // Set on the union as well as on the morph, so that both hold the same strength
                // before an action runs.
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
    // Vertex 4's z, as the base array is flat with three floats per vertex: index 4 * 3 + 2 = 14.
    const float before = Mesh()->baseVertices.data[4 * 3 + 2];
    app.scripted.QueueAnswer(TOSAnswer::Yes);  // proceed
    app.scripted.QueueAnswer(TOSAnswer::No);   // zero the strengths rather than clear
    Morphs()->BakeMorph();
    // Delta 0.5 times strength 0.5 gives 0.25. Morph and union both hold 0.5, so the strength
    // counts once; applying both would give 0.125.
    EXPECT_FLOAT_EQ(Mesh()->baseVertices.data[4 * 3 + 2], before + 0.25f);
    EXPECT_FLOAT_EQ(smile->strength, 0.0f);
    EXPECT_FLOAT_EQ(smile->GetItem(0)->strength, 0.0f);
    // Baking leaves nothing to undo.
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
    // With the second answer Yes the delta is wiped and the strength stays at 1, the reverse of
    // the test above. The shape now lives in the base alone.
    EXPECT_FLOAT_EQ(morph->GetVertex(1)[2], 0.0f);
    EXPECT_FLOAT_EQ(morph->strength, 1.0f);
    EXPECT_FLOAT_EQ(Mesh()->baseVertices.data[1 * 3 + 2], 1.0f);
}

TEST_F(DerivedMorphs, DuplicatingAUnionCopiesItsMorphAtStrengthZero)
{
    // The numbered suffix matters: the copy is looked up as "Smile Copy", without the "(2)".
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
    // The copy has a morph of its own, so editing one leaves the other's deltas alone.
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
    // At strength 0 the new morph adds nothing on top of its sources, which are still in place.
    EXPECT_FLOAT_EQ(spawned->strength, 0.0f);
    ASSERT_EQ(spawned->GetItemCount(), 1);
    // 1.0 * 0.5 from A plus 2.0 * 1.0 from B is 2.5.
    EXPECT_FLOAT_EQ(spawned->GetItem(0)->GetVertex(3)[2], 2.5f);
    EXPECT_EQ(app.messages.back(), "> Spawned the morph");

    // Nothing highlighted: a warning and no union.
    app.Hub()->ClearHighlightedItems(nullptr);
    EXPECT_EQ(Morphs()->SpawnMorph(), nullptr);
    EXPECT_EQ(app.messages.back(), "! Please highlight at least one morph target in the Manager.");
}

}  // namespace

// --- Mirroring the current morph ---

class MirroredMorphs : public DerivedMorphs {
protected:
    void SetUp() override
    {
        DerivedMorphs::SetUp();
        // The grid's columns x = 0, 0.5, 1 mirrored about the middle one:
        // vertices 0 and 3 on the negative side, 2 and 5 their twins, 1 and 4
        // on the plane (row-major, three vertices per row).
        int32_t* negative = Mesh()->GetNegativeVertexMap();
        int32_t* positive = Mesh()->GetPositiveVertexMap();
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs with missing
        // maps.
        ASSERT_TRUE(negative && positive);
        const int32_t twins[6] = {2, 1, 0, 5, 4, 3};
        for (int v = 0; v < 6; ++v) {
            const bool onPlane = v == 1 || v == 4, negativeSide = v == 0 || v == 3;
            // Each map holds a vertex's twin only for its own side and the plane, and -1
            // elsewhere: negative becomes {2, 1, -1, 5, 4, -1} and positive {-1, 1, 0, -1, 4, 3}.
            // A vertex on the plane is its own twin in both.
            negative[v] = onPlane || negativeSide ? twins[v] : -1;
            positive[v] = onPlane || !negativeSide ? twins[v] : -1;
        }
        // Axis 0 is x, the component whose sign flips when a delta is mirrored.
        Mesh()->SymmetryAxis = 0;
        morph = Mesh()->CreateMorph(Mesh()->GetMorphTree());
        morph->SetName("%s", "Lean");
        float* right = morph->GetVertex(2);
        right[0] = 0.3f, right[1] = 0.1f, right[2] = 0.2f;
        morph->GetVertex(1)[0] = 0.25f;  // on the plane: cannot leave it
        Mesh()->SetCurrentMorph(morph);
        TVX_AssignBeforeDeform([this](const char* message, bool, bool) {
            prepared.push_back(message);
            // Records the undo state before the deltas change, which is what lets the undo test
            // get them back.
            app.Hub()->UndoManager()->SetupCurrentUndo(object, TVX_Undo_Morph, 1, message, false);
        });
    }
    TVX_Morph* morph = nullptr;
    std::vector<std::string> prepared;  // BeforeDeform's messages
};

TEST_F(MirroredMorphs, RightSideGoesToTheLeftAndUndoes)
{
    app.Hub()->SelectionManager()->SelectAll();
    // Passing false copies the positive x side onto the negative one; the return value counts the
    // affected objects.
    ASSERT_EQ(Morphs()->MakeMorphSymmetric(false), 1);
    EXPECT_EQ(prepared, std::vector<std::string>{"Make Symmetric - Left To Right for morph"});
    const float* left = morph->GetVertex(0);
    EXPECT_FLOAT_EQ(left[0], -0.3f);
    EXPECT_FLOAT_EQ(left[1], 0.1f);
    EXPECT_FLOAT_EQ(left[2], 0.2f);
    // A vertex on the plane is its own mirror image, so its x delta has to be 0.
    EXPECT_FLOAT_EQ(morph->GetVertex(1)[0], 0.0f);
    EXPECT_FLOAT_EQ(morph->GetVertex(2)[0], 0.3f);  // the source side stays
    ++App->UndoActionGroup;
    app.Hub()->UndoManager()->Undo();
    // Vertex 0 had no delta before the mirroring, and vertex 1 gets back the 0.25 that was
    // flattened.
    EXPECT_FLOAT_EQ(morph->GetVertex(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(morph->GetVertex(1)[0], 0.25f);
}

TEST_F(MirroredMorphs, NothingSelectedPrintsTheActionAndWarns)
{
    EXPECT_EQ(Morphs()->MakeMorphSymmetric(true), 0);
    // Guards the size() - 2 below, which would wrap around on an unsigned size smaller than 2.
    ASSERT_GE(app.messages.size(), 2u);
    EXPECT_EQ(app.messages[app.messages.size() - 2], "> Make Symmetric - Right To Left for morph");
    EXPECT_EQ(app.messages.back(),
              "! No objects were affected. Please make sure that you select the object(s) (in whole or in part) and "
              "make sure there is a current morph set.");
    EXPECT_FLOAT_EQ(morph->GetVertex(0)[0], 0.0f);
}
