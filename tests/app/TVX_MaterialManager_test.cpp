/*
 * Checks how the material manager creates, assigns, deletes, copies and pastes materials and binds
 * maps to their channels. The tests build small two-polygon meshes, mark a selection on vertices
 * or polygons or highlight materials and channels, and then call the manager reached through the
 * app's hub. Results are read back from the mesh's material list, from the material index stored
 * in each polygon, and from the messages the fixture records. Messages pile up within a test, so
 * clearing them between steps decides what a later comparison sees.
 */
#include "app/managers/TVX_MaterialManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"

namespace {

// The event queue is shared between tests, so it is emptied on both sides of each one. The member
// app is built before the constructor body runs and destroyed after the destructor body, so both
// cleanups happen while it exists.
struct Materials : testing::Test {
    Materials() { KZMEvents_Clean(); }
    ~Materials() override { KZMEvents_Clean(); }

    // A 2 x 1 grid (polygons 0 and 1) with the named materials.
    TVX_Object* AddObject(const char* name, const std::vector<const char*>& materialNames)
    {
        TVX_Object* object = app.AddObject(name);
        BuildGridMesh(*object->GetMesh(), 2, 1);
        // A fresh list replaces whatever the mesh had, so the first given name is at index 0 and
        // the expected names hold nothing else.
        object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
        for (const char* materialName : materialNames) {
            auto* material = new TKZMMaterial;
            // The name goes in as an argument to "%s", so a percent sign in it would not be read
            // as a format.
            material->SetName("%s", materialName);
            object->GetMesh()->materials->AddItem(material);
        }
        return object;
    }
    static TKZMMaterial* Material(TVX_Object* object, int index) { return object->GetMesh()->materials->Get(index); }
    // Names come back in list order, so a position in the result is the same index that a
    // polygon's material field uses.
    static std::vector<std::string> Names(TVX_Object* object)
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : object->GetMesh()->materials->Items().items) names.push_back(item->GetName());
        return names;
    }
    // Writes one weight per vertex, starting at vertex 0. Vertices past the end of the list keep
    // their weight, and the list must not be longer than the mesh's vertex count.
    static void SelectVertices(TVX_Object* object, const std::vector<float>& weights)
    {
        for (size_t v = 0; v < weights.size(); ++v) object->GetMesh()->resolvedVertexSelection.Element(int(v))[0] = weights[v];
    }
    TVX_MaterialManager* Manager() const { return app.Hub()->MaterialManager(); }

    AppFixture app;
};

// Each object with a selection gets its own material of the same name,
// highlighted, on the polygons whose every vertex is selected; an editor
// event is posted for each.
TEST_F(Materials, CreateInEveryObjectWithASelection)
{
    // Static storage lets the captureless lambda below reach the counter. It also outlives the
    // test body, hence the explicit reset for repeated runs in one process.
    static int editorEvents;
    editorEvents = 0;
    TVX_AssignExpandMaterialCallback([](KZMEvent* event) {
        ++editorEvents;
        return event->intParams[0] == 1 && GetThingyFromID<TKZMMaterial>(event->idParams[1]) != nullptr;
    });
    TVX_Object* head = AddObject("Head", {"Skin"});
    TVX_Object* hat = AddObject("Hat", {"Skin", "New Material"});
    AddObject("Bystander", {"Skin"});
    // Grid vertices: 0 1 2 on the bottom row, 3 4 5 on the top; polygon 0
    // uses 0 1 4 3, polygon 1 uses 1 2 5 4.
    SelectVertices(head, {1, 1, 0.2f, 1, 1, 1});  // polygon 1 has a vertex of 0.2
    // Both hat polygons qualify, while on head only polygon 0 does: its vertices 0 1 4 3 all weigh
    // 1, but polygon 1 includes vertex 2 at 0.2.
    SelectVertices(hat, {1, 1, 1, 1, 1, 1});
    // With a null name the manager falls back to "New Material" as the base name.
    Manager()->CreateNewMaterial(nullptr);
    // "New Material" is taken in a selected object: the free name is used in both.
    EXPECT_EQ(Names(head), (std::vector<std::string>{"Skin", "New Material (1)"}));
    EXPECT_EQ(Names(hat), (std::vector<std::string>{"Skin", "New Material", "New Material (1)"}));
    EXPECT_TRUE(Material(head, 1)->MultiSelected());
    EXPECT_TRUE(Material(hat, 2)->MultiSelected());
    // The index is local to each mesh: the new material comes second in head, so 1, and third in
    // hat, so 2. Polygon 1 of head was not fully selected and stays on 0.
    EXPECT_EQ(head->GetMesh()->GetPolygon(0).material, 1);
    EXPECT_EQ(head->GetMesh()->GetPolygon(1).material, 0);
    EXPECT_EQ(hat->GetMesh()->GetPolygon(1).material, 2);
    // Posted events wait in the queue until this call, so the counter is read only afterwards. Two
    // events, for head and hat, show that Bystander caused none.
    KZMProcessEvents();
    EXPECT_EQ(editorEvents, 2);
    // Undoable: one undo restores both objects' lists and polygons.
    app.Hub()->UndoManager()->Undo();
    EXPECT_EQ(Names(head), (std::vector<std::string>{"Skin"}));
    EXPECT_EQ(Names(hat), (std::vector<std::string>{"Skin", "New Material"}));
    // The polygon has to go back together with the list, since index 1 would lie past the end of
    // the restored one-entry list.
    EXPECT_EQ(head->GetMesh()->GetPolygon(0).material, 0);
}

// A material is in the object, but no vertex or polygon is selected, so the manager answers with a
// warning.
TEST_F(Materials, CreateWithoutSelectionWarns)
{
    AddObject("Head", {"Skin"});
    Manager()->CreateNewMaterial("Eyes");
    EXPECT_EQ(app.messages,
              (std::vector<std::string>{"! Please select at least one polygon to assign to the newly created material."}));
}

// Assigning tests the polygon's own weight; it needs exactly one highlighted material.
TEST_F(Materials, AssignSelection)
{
    TVX_Object* head = AddObject("Head", {"Skin", "Lips"});
    // The two weights sit on either side of the limit: 0.3 is still assigned and 0.299 is not.
    // They are set on the polygons directly, with no vertex selected.
    head->GetMesh()->GetPolygon(1).resolvedSelection = 0.3f;
    head->GetMesh()->GetPolygon(0).resolvedSelection = 0.299f;
    Manager()->AssignMaterialToSelection();
    EXPECT_EQ(app.messages, (std::vector<std::string>{"! Please highlight one material in the manager."}));
    Material(head, 0)->SetMultiSelected(true);
    Material(head, 1)->SetMultiSelected(true);
    Manager()->AssignMaterialToSelection();
    // Two highlighted materials are as ambiguous as none, so polygon 1 keeps index 0.
    EXPECT_EQ(head->GetMesh()->GetPolygon(1).material, 0);
    // Only "Lips" at index 1 stays highlighted, which makes the target unique.
    Material(head, 0)->SetMultiSelected(false);
    app.messages.clear();
    Manager()->AssignMaterialToSelection();
    EXPECT_EQ(head->GetMesh()->GetPolygon(1).material, 1);
    EXPECT_EQ(head->GetMesh()->GetPolygon(0).material, 0);
    EXPECT_EQ(app.messages, (std::vector<std::string>{"> Assign Selection Polygons To Material"}));
}

// Removing a list entry shifts the ones behind it, so polygon indices must follow. Deleting B at
// index 1 moves C from 2 to 1, and polygon 1 goes with it; polygon 0, which used B itself, falls
// back to 0.
TEST_F(Materials, DeleteRenumbersPolygons)
{
    TVX_Object* head = AddObject("Head", {"A", "B", "C"});
    head->GetMesh()->GetPolygon(0).material = 1;
    head->GetMesh()->GetPolygon(1).material = 2;
    Material(head, 1)->SetMultiSelected(true);
    Manager()->DeleteMaterials();
    EXPECT_EQ(Names(head), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(head->GetMesh()->GetPolygon(0).material, 0);
    EXPECT_EQ(head->GetMesh()->GetPolygon(1).material, 1);
    EXPECT_EQ(app.messages, (std::vector<std::string>{"> Deleted 1 material(s)"}));

    // Every material gone: one "default" takes all polygons, with one warning
    // however many meshes needed one.
    TVX_Object* hat = AddObject("Hat", {"Felt"});
    app.messages.clear();
    // Highlights A and C in head and Felt in hat, which gives the count of 3 in the message below.
    for (TVX_Object* object : {head, hat})
        for (TVX_Thingy* item : object->GetMesh()->materials->Items().items) item->SetMultiSelected(true);
    Manager()->DeleteMaterials();
    EXPECT_EQ(Names(head), (std::vector<std::string>{"default"}));
    EXPECT_EQ(Names(hat), (std::vector<std::string>{"default"}));
    EXPECT_EQ(head->GetMesh()->GetPolygon(1).material, 0);
    EXPECT_EQ(app.messages,
              (std::vector<std::string>{"> Deleted 3 material(s)",
                                        "! A default material has been created since at least one is required."}));

    app.messages.clear();
    // The new default materials are not highlighted, so a second delete finds nothing to remove
    // and only warns.
    Manager()->DeleteMaterials();
    EXPECT_EQ(app.messages, (std::vector<std::string>{"! Please highlight at least one material in the Manager."}));
}

// Pasting overwrites the settings of the highlighted material but leaves its name alone, so "Lips"
// takes over the bump strength of "Skin" and is still called "Lips".
TEST_F(Materials, CopyAndPaste)
{
    TVX_Object* head = AddObject("Head", {"Skin", "Lips"});
    Manager()->PasteMaterial();
    EXPECT_EQ(app.messages, (std::vector<std::string>{"! There is no material in the clipboard to paste."}));
    Manager()->CopyMaterial();
    EXPECT_EQ(app.messages.back(), "! Please highlight a material in the manager");

    app.messages.clear();
    Material(head, 0)->GetChannelFromName("Bump")->strength = 0.25f;
    Material(head, 0)->SetMultiSelected(true);
    Manager()->CopyMaterial();
    EXPECT_STREQ(App->MaterialClipboard.GetName(), "Skin");
    // The highlight picks the source when copying and the target when pasting, so it has to move
    // from "Skin" to "Lips" between the two calls.
    Material(head, 0)->SetMultiSelected(false);
    Material(head, 1)->SetMultiSelected(true);
    Manager()->PasteMaterial();
    EXPECT_EQ(Names(head), (std::vector<std::string>{"Skin", "Lips"}));
    EXPECT_FLOAT_EQ(Material(head, 1)->GetChannelFromName("Bump")->strength, 0.25f);
    EXPECT_EQ(app.messages, (std::vector<std::string>{"> Copied the material \"Skin\"",
                                                      "> Pasted the clipboard material into 1 material(s)"}));
}

// One binding per mesh and map, made or reused; clearing a strong
// transparency map asks whether to reset its strength.
TEST_F(Materials, ChannelMaps)
{
    TVX_Object* head = AddObject("Head", {"Skin"});
    TVX_Object* hat = AddObject("Hat", {"Felt"});
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
    map->SetName("%s", "Face.png");
    for (TVX_Object* object : {head, hat}) {
        // The channels are highlighted here, not the materials that hold them.
        Material(object, 0)->GetChannelFromName("Color")->SetMultiSelected(true);
        Material(object, 0)->GetChannelFromName("Transparency")->SetMultiSelected(true);
    }
    Manager()->SetMaterialChannelMap("Color", map, false);
    // Repeating the call must find the existing binding; a second one would raise the count
    // checked below to 2.
    Manager()->SetMaterialChannelMap("Color", map, false);
    for (TVX_Object* object : {head, hat}) {
        ASSERT_EQ(object->GetMesh()->materialMaps->Count(), 1);
        EXPECT_EQ(Material(object, 0)->GetChannelFromName("Color")->GetMapSource(), map);
    }
    EXPECT_EQ(app.messages.front(),
              "> Applied the map \"Face.png\" to the \"Color\" channel of the material \"Skin\" in the object \"Head\".");

    struct Case {
        float strength;
        bool asks;
    };
    for (const Case& c : {Case{1.0f, true}, Case{0.9f, false}}) {
        SCOPED_TRACE(c.strength);
        Manager()->SetMaterialChannelMap("Transparency", map, true);
        // Set after the map is assigned, so that the clearing call meets exactly the strength of
        // this case.
        for (TVX_Object* object : {head, hat}) Material(object, 0)->GetChannelFromName("Transparency")->strength = c.strength;
        app.scripted.boxes.clear();
        // Only the 1.0 case uses this answer; at 0.9 no box opens to take it.
        app.scripted.QueueAnswer(TOSAnswer::Yes);
        Manager()->SetMaterialChannelMap("Transparency", nullptr, false);
        // Both objects have a channel at full strength in the first case, yet one box covers them
        // together.
        EXPECT_EQ(app.scripted.boxes.size(), c.asks ? 1u : 0u);
        // Answering Yes takes the strength from 1.0 to 0, while 0.9 is left as it was.
        EXPECT_FLOAT_EQ(Material(head, 0)->GetChannelFromName("Transparency")->strength, c.asks ? 0.0f : c.strength);
        // Color is highlighted too and loses its map, although the clearing call names
        // Transparency.
        EXPECT_EQ(Material(head, 0)->GetChannelFromName("Color")->GetMapID(), 0u);
    }
}

}  // namespace
