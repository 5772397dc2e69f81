// The polygon-group commands of the utility manager.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/managers/TVX_UtilityManager.h"
#include "mesh/TKZMGroup2.h"

namespace {

// Fixture for the group commands: a grid of two quads becomes the current object, so the utility
// manager's commands act on its mesh. The quads share vertices 1 and 4, while 2 and 5 belong to
// polygon 1 alone, which lets a test touch one polygon without the other.
class PolygonGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        object = app.AddObject("Grid");
        BuildGridMesh(*Mesh(), 2, 1);  // quads 0: 0 1 4 3, 1: 1 2 5 4
        app.Objects()->SetCurrentObject(object);
    }
    TVX_Mesh* Mesh() const { return object->GetMesh(); }
    TVX_UtilityManager* Utility() const { return app.Hub()->UtilityManager(); }
    void SelectVertices(const std::vector<float>& weights)
    {
        // The position in the list is the vertex number, so a list must not be longer than the
        // mesh's six vertices; a shorter one leaves the remaining weights as they were.
        for (size_t v = 0; v < weights.size(); ++v) Mesh()->resolvedVertexSelection.Element(int(v))[0] = weights[v];
        Mesh()->OnSelectionChanged();
    }
    std::vector<std::string> GroupNames() const
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : Mesh()->groups->Items().items) names.push_back(item->GetName());
        return names;
    }
    AppFixture app;
    TVX_Object* object = nullptr;
};

// A polygon joins a new group only when every point weighs more than 0.299.
TEST_F(PolygonGroups, CreateTakesFullySelectedPolygons)
{
    // Vertex 2 sits exactly on the limit and is a corner of polygon 1 only. Polygon 0 (0 1 4 3)
    // has full weight at all corners and joins; polygon 1 (1 2 5 4) stays in group 0.
    SelectVertices({1, 1, 0.299f, 1, 1, 1});
    const int before = Mesh()->groups->Count();
    Utility()->CreateNewGroup("Lips");
    ASSERT_EQ(Mesh()->groups->Count(), before + 1);
    EXPECT_EQ(GroupNames().back(), "Lips");
    // Polygons store a group's index, and the new group is appended, so its index equals the count
    // taken before the call.
    EXPECT_EQ(Mesh()->GetPolygon(0).group, before);
    EXPECT_EQ(Mesh()->GetPolygon(1).group, 0);
}

TEST_F(PolygonGroups, CreateWithoutASelectionWarns)
{
    Utility()->CreateNewGroup("Lips");
    EXPECT_EQ(app.messages.back(), "! Please select at least one polygon to assign to the newly created group.");
}

TEST_F(PolygonGroups, DeleteRenumbersAndKeepsADefault)
{
    Mesh()->groups->Empty();
    for (const char* name : {"G0", "G1", "G2", "G3"}) {
        auto* group = new TKZMGroup2;
        group->SetName("%s", name);
        Mesh()->groups->AddItem(group);
    }
    // One polygon sits in a group about to be deleted (2), the other in a group that survives (3),
    // so both ways of renumbering are covered.
    Mesh()->GetPolygon(0).group = 2;
    Mesh()->GetPolygon(1).group = 3;
    Mesh()->groups->Item(0)->SetMultiSelected(true);
    Mesh()->groups->Item(2)->SetMultiSelected(true);
    Utility()->DeleteGroups();
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"G1", "G3"}));
    EXPECT_EQ(Mesh()->GetPolygon(0).group, 0);  // deleted: into the group now first
    // Groups 0 and 2 both stood before group 3, so its index falls by two: 3 - 2 = 1.
    EXPECT_EQ(Mesh()->GetPolygon(1).group, 1);
    EXPECT_EQ(app.messages.back(), "> Deleted 2 group(s)");
    // Highlighting what is left would empty the list; the command then puts in a "default" group
    // so that polygon indices still have something to refer to.
    for (TVX_Thingy* item : Mesh()->groups->Items().items) item->SetMultiSelected(true);
    Utility()->DeleteGroups();
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"default"}));
    EXPECT_EQ(app.messages.back(), "! A default group has been created since at least one is required.");
}

TEST_F(PolygonGroups, AssignWantsExactlyOneHighlightedGroup)
{
    auto* group = new TKZMGroup2;
    group->SetName("%s", "Target");
    Mesh()->groups->AddItem(group);
    Utility()->AssignGroupToSelection();
    EXPECT_EQ(app.messages.back(), "! Please highlight one group in the manager.");
    group->SetMultiSelected(true);
    // Here the polygon's own selection value is set, not the weights of its corners as in the
    // create test.
    Mesh()->GetPolygon(1).resolvedSelection = 1.0f;
    Utility()->AssignGroupToSelection();
    EXPECT_EQ(Mesh()->GetPolygon(1).group, Mesh()->groups->Count() - 1);
    EXPECT_EQ(Mesh()->GetPolygon(0).group, 0);
}

}  // namespace
