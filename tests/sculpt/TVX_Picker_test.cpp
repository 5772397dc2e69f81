// The picker: each type selects exactly its polygons' vertices, unpicking,
// undo, the read-only refusal, mirrored picks and the Type list.
#include <set>

#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "sculpt/SelectionFixture.h"
#include "tools/TVX_Parameter.h"

namespace {

// An object the user may not change (no object of the program is).
struct ReadOnlyObject : TVX_Object {
    bool IsReadOnly() const override { return true; }
};

// A with two materials, "Skin" on its left half (quads with i < 2) and
// "Cloth" on the right, and two polygon groups, "Lower" (j < 2) and "Upper".
struct Picking : SelectionTest {
    void SetUp() override
    {
        SelectionTest::SetUp();
        picker = ToolNamed<TVX_Picker>("Picker");
        ASSERT_NE(picker, nullptr);
        a->materials = std::make_unique<TKZMMaterialList>();
        for (const char* name : {"Skin", "Cloth"}) {
            auto* material = new TKZMMaterial;
            material->SetName("%s", name);
            a->materials->AddItem(material);
        }
        if (!a->groups) a->groups = std::make_unique<TKZMGroup2List>();
        a->groups->DeleteAll();
        for (const char* name : {"Lower", "Upper"}) {
            auto* group = new TKZMGroup2;
            group->SetName("%s", name);
            a->groups->AddItem(group);
        }
        for (int q = 0; q < 16; ++q) {
            a->GetPolygon(q).material = q % 4 < 2 ? 0 : 1;
            a->GetPolygon(q).group = q / 4 < 2 ? 0 : 1;
        }
        SelectionBrushStrength = 0.75f;
    }
    void TearDown() override
    {
        SelectionBrushStrength = 1.0f;
        SelectionTest::TearDown();
    }
    // An object of quad strips in z = `z` (in front of A): `shells` strips of
    // two quads, each 1 high, starting at the given x, at y from -0.5.
    TVX_Mesh* AddStrips(const char* name, std::vector<float> starts, float z, TVX_Object* object = nullptr)
    {
        MeshSpec spec;
        for (float x : starts) {
            const int base = static_cast<int>(spec.positions.size() / 3);
            for (int row = 0; row < 2; ++row)
                for (int i = 0; i < 3; ++i) spec.positions.insert(spec.positions.end(), {x + i, row - 0.5f, z});
            spec.polygons.push_back({base, base + 1, base + 4, base + 3});
            spec.polygons.push_back({base + 1, base + 2, base + 5, base + 4});
        }
        if (!object) object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", name);
        object->SetMesh(TVX_CreateNewMesh(object));
        TVX_Mesh* mesh = object->GetMesh();
        BuildMesh(*mesh, spec);
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        mesh->CalculateBounds();
        mesh->BuildOctree();
        return mesh;
    }
    void Centre(const TVX_Mesh* mesh, int polygon, float& x, float& y) const
    {
        x = y = 0.0f;
        for (int c = 0; c < 4; ++c) {
            float cx, cy;
            ScreenOf(mesh, mesh->vGetPolyV(polygon, c), cx, cy);
            x += cx / 4.0f;
            y += cy / 4.0f;
        }
    }
    void Click(const TVX_Mesh* mesh, int polygon, bool shift = false, bool alt = false)
    {
        float x, y;
        Centre(mesh, polygon, x, y);
        ++App->UndoActionGroup;
        OS.SetShiftHeld(shift);
        OS.SetAltHeld(alt);
        Tools()->ChangeTool(nullptr, nullptr, picker);
        ASSERT_TRUE(Tools()->Input().Press(picker, a, viewport, 0, x, y, false, false));
        Tools()->Input().Release(x, y);
        OS.SetShiftHeld(false);
        OS.SetAltHeld(false);
    }
    // The values of `mesh`: `value` at the corners of the listed polygons, 0 elsewhere.
    static std::vector<float> Corners(const TVX_Mesh* mesh, const std::set<int>& polygons, float value)
    {
        std::vector<float> out(static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
        for (int p : polygons)
            for (int c = 0; c < mesh->vGetPolyN(p); ++c) out[static_cast<size_t>(mesh->vGetPolyV(p, c))] = value;
        return out;
    }
    static std::set<int> QuadsOf(const std::function<bool(int)>& take)
    {
        std::set<int> out;
        for (int q = 0; q < 16; ++q)
            if (take(q)) out.insert(q);
        return out;
    }
    int Said(const std::string& text) const
    {
        return static_cast<int>(std::count(messages.begin(), messages.end(), "> " + text));
    }
    TVX_Picker* picker = nullptr;
};

// Object: a plain click selects every free vertex of the clicked object at
// the strength and clears every other; Shift adds a second object; Alt
// (with the manager not shown) unpicks. Each click is one undo step.
TEST_F(Picking, ObjectPicksSelectWholeObjects)
{
    TVX_Mesh* strips = AddStrips("Strips", {-1.0f}, 0.5f);
    a->vertexInfo[24].flags |= TKZMVertex_Locked;
    SetValues(b, std::vector<float>(25, 0.5f));
    std::vector<float> allA(25, 0.75f);
    allA[24] = 0.0f;
    Click(a, 0);
    EXPECT_EQ(Values(a), allA);
    EXPECT_EQ(Values(b), std::vector<float>(25, 0.0f));
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.0f));
    EXPECT_EQ(TVX_Objects()->GetCurrentObject(), a->GetOwnerObject());
    EXPECT_EQ(Said("Picked the object \"A\""), 1);
    Click(strips, 1, true);
    EXPECT_EQ(Values(a), allA);
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.75f));
    EXPECT_EQ(TVX_Objects()->GetCurrentObject(), a->GetOwnerObject());  // Shift keeps the current object
    Click(a, 0, false, true);
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.75f));
    EXPECT_EQ(Said("Unpicked the object \"A\""), 1);
    EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Pick object(s)");
    Undo()->Undo();
    EXPECT_EQ(Values(a), allA);
    Undo()->Undo();
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.0f));
    Undo()->Undo();
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));
    EXPECT_EQ(Values(b), std::vector<float>(25, 0.5f));
}

// Material and group picks select exactly the corners of their polygons;
// Alt on a fully selected material unpicks it, on a partly selected one
// picks it. With mesh symmetry the group's mirror partners are selected
// too, the material's are not. In the polygon type the polygons themselves
// take the value.
TEST_F(Picking, MaterialAndGroupPicksSelectTheirPolygons)
{
    const std::set<int> skin = QuadsOf([](int q) { return q % 4 < 2; });
    const std::set<int> upper = QuadsOf([](int q) { return q / 4 >= 2; });
    picker->type = TVX_Picker::Material;
    Click(a, 4);
    EXPECT_EQ(Values(a), Corners(a, skin, 0.75f));
    EXPECT_EQ(Said("Picked the material \"Skin\" in the object \"A\""), 1);
    SelectionBrushStrength = 1.0f;
    Click(a, 4);
    Click(a, 4, false, true);  // fully selected: unpicked
    EXPECT_EQ(Values(a), std::vector<float>(25, 0.0f));
    a->resolvedVertexSelection.data[0] = 1.0f;
    Click(a, 4, false, true);  // partly selected: picked
    EXPECT_EQ(Values(a), Corners(a, skin, 1.0f));

    picker->type = TVX_Picker::Group;
    Click(a, 9);
    EXPECT_EQ(Values(a), Corners(a, upper, 1.0f));
    EXPECT_EQ(Said("Picked the group \"Upper\" in the object \"A\""), 1);
    EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Pick group(s)");

    // Symmetry about x = 0: the group "Lower" is symmetric already, so the
    // left half of it alone ("Skin" x "Lower") shows the partners.
    for (int q = 0; q < 16; ++q) a->GetPolygon(q).group = (q % 4 < 2 && q / 4 < 2) ? 0 : 1;
    TVX_GetSymmetryManager()->UseSymmetry = true;
    Tools()->ChangeTool(nullptr, nullptr, picker);
    Selections()->BeforeSelect("symmetry");
    ASSERT_NE(a->activeInverseVertexMap, nullptr);
    Click(a, 0);
    const std::set<int> lowerLeft = QuadsOf([](int q) { return q % 4 < 2 && q / 4 < 2; });
    const std::set<int> lower = QuadsOf([](int q) { return q / 4 < 2; });
    EXPECT_EQ(Values(a), Corners(a, lower, 1.0f));
    picker->type = TVX_Picker::Material;
    Click(a, 0);
    EXPECT_EQ(Values(a), Corners(a, skin, 1.0f));
    TVX_GetSymmetryManager()->UseSymmetry = false;

    App->SetSelectionType(eSelectionType_Polygons);
    Click(a, 6);
    std::vector<float> want(16, 0.0f);
    for (int q = 0; q < 16; ++q)
        if (!skin.count(q)) want[static_cast<size_t>(q)] = 1.0f;
    EXPECT_EQ(PolygonValues(a), want);
    (void)lowerLeft;
}

// Map: one click selects every object's polygons whose material shows the
// clicked polygon's map in the viewport's channel, the other object's too;
// a material without a map says so.
TEST_F(Picking, MapPicksSelectEveryObjectShowingTheMap)
{
    TVX_Mesh* strips = AddStrips("Strips", {-1.0f}, 0.5f);
    strips->materials = std::make_unique<TKZMMaterialList>();
    auto* other = new TKZMMaterial;
    other->SetName("%s", "Other");
    strips->materials->AddItem(other);
    for (int q = 0; q < 2; ++q) strips->GetPolygon(q).material = 0;
    TVX_MapManager* maps = TVX_Hub()->MapManager();
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetName("%s", "Face");
    map->SetDimensions(8, 8, 3);
    maps->AssignMapToMaterialChannel(a, map, a->materials->Get(0), "Color");
    maps->AssignMapToMaterialChannel(strips, map, other, "Color");
    picker->type = TVX_Picker::Map;
    Click(a, 0);
    EXPECT_EQ(Values(a), Corners(a, QuadsOf([](int q) { return q % 4 < 2; }), 0.75f));
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.75f));
    EXPECT_EQ(Said("Picked the map \"Face\" in the object \"A\""), 1);
    EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Pick map(s)");
    Click(a, 3);  // "Cloth" shows no map
    EXPECT_EQ(Warned("No map was found here"), 1);
    EXPECT_EQ(Values(strips), std::vector<float>(6, 0.75f));
}

// Element on an object of two shells selects exactly the clicked shell;
// UV Element on a shell cut into two texture islands only the clicked
// island (the seam's vertices belong to both islands' polygons).
TEST_F(Picking, ElementPicksStopAtShellsAndSeams)
{
    TVX_Mesh* shells = AddStrips("Shells", {-3.0f, 1.0f}, 0.5f);
    picker->type = TVX_Picker::Element;
    Click(shells, 3);
    EXPECT_EQ(Values(shells), Corners(shells, {2, 3}, 0.75f));
    EXPECT_EQ(Said("Picked an element in the object \"Shells\""), 1);
    EXPECT_STREQ(Undo()->GetUndoList()->GetLast()->message, "Pick element");

    // One strip of two quads whose middle edge is a seam: each quad has its
    // own four texture vertices.
    TVX_Mesh* strip = AddStrips("Strip", {-1.0f}, 0.6f);
    strip->textureVertices.SetSize(8, false, true);
    for (int q = 0; q < 2; ++q)
        for (int c = 0; c < 4; ++c) strip->GetPolygon(q).points[c].vt = 4 * q + c;
    picker->type = TVX_Picker::UVElement;
    Click(strip, 0);
    EXPECT_EQ(Values(strip), Corners(strip, {0}, 0.75f));
    picker->type = TVX_Picker::Element;
    Click(strip, 0);
    EXPECT_EQ(Values(strip), std::vector<float>(6, 0.75f));
}

// A read-only object: warning 1193 and nothing else: no value changes (no
// clearing either), no "Picked" message, no highlight in the manager, no
// undo step. The other objects stay pickable.
TEST_F(Picking, AReadOnlyObjectIsRefusedBeforeAnythingIsSaid)
{
    auto* locked = new ReadOnlyObject;
    TVX_Objects()->GetObjectTree()->AddItem(locked);
    TVX_Mesh* mesh = AddStrips("Frozen", {-1.0f}, 0.5f, locked);
    SetValues(a, std::vector<float>(25, 0.5f));
    picker->exposeInManager = true;
    messages.clear();
    for (const int type : {TVX_Picker::Object, TVX_Picker::Material, TVX_Picker::Group, TVX_Picker::Element}) {
        SCOPED_TRACE(type);
        picker->type = type;
        mesh->materials = std::make_unique<TKZMMaterialList>();
        mesh->materials->AddItem(new TKZMMaterial);
        mesh->groups = std::make_unique<TKZMGroup2List>();
        mesh->groups->AddItem(new TKZMGroup2);
        for (int q = 0; q < 2; ++q) mesh->GetPolygon(q).material = mesh->GetPolygon(q).group = 0;
        Undo()->EmptyUndoStack();
        commands.clear();
        Click(mesh, 0);
        EXPECT_EQ(Values(mesh), std::vector<float>(6, 0.0f));
        EXPECT_EQ(Values(a), std::vector<float>(25, 0.5f));
        EXPECT_FALSE(locked->MultiSelected());
        EXPECT_EQ(Count(15009), 0);
        EXPECT_FALSE(Undo()->UndoAvailable());
    }
    // The warning, not repeated while it is the latest line, and nothing else.
    EXPECT_EQ(Warned(SelectionText(Lang.GetText(1193)).replace(1, 2, "Frozen")), 1);
    for (const std::string& line : messages) EXPECT_EQ(line.find("icked"), std::string::npos) << line;
}

// With mirror X on, a click on the right shell also picks the element under
// the mirrored position, within the same undo action.
TEST_F(Picking, MirrorXPicksTheMirroredPositionToo)
{
    TVX_Mesh* shells = AddStrips("Shells", {-3.0f, 1.0f}, 0.5f);
    picker->type = TVX_Picker::Element;
    Tools()->MirrorX = true;
    Undo()->EmptyUndoStack();
    float x, y;
    Centre(shells, 3, x, y);
    ++App->UndoActionGroup;
    Tools()->ChangeTool(nullptr, nullptr, picker);
    ASSERT_TRUE(Tools()->Input().Press(picker, a, viewport, 0, x, y, true, false));
    Tools()->Input().Release(x, y);
    EXPECT_EQ(Values(shells), std::vector<float>(12, 0.75f));
    Undo()->Undo();
    EXPECT_EQ(Values(shells), std::vector<float>(12, 0.0f));
    EXPECT_FALSE(Undo()->UndoAvailable());
}

// The Type list answers the framework's commands; choosing Element greys
// "Expose In Manager" out once the parameters are rebuilt (command 12015).
TEST_F(Picking, TheTypeListAndTheExposeBox)
{
    picker->ClearParameters();
    picker->UpdateAllParameters();
    TVX_Parameter* list = picker->parameters[picker->headerParameterCount];
    ASSERT_EQ(list->type, TVX_Parameter_List);
    const struct {
        int index;
        std::string label, hint;
    } rows[] = {{0, "Object", Lang.GetText(1313)}, {2, "Map", Lang.GetText(1319)}, {5, "UV Element", "UV Element"},
                {6, "Error", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        KZMEvent event(list->GetID(), 0);
        event.SetIndex(row.index);
        ASSERT_TRUE(TVX_Picker::TypeListFunc(&event));
        EXPECT_EQ(SelectionText(event.GetStringParameter(0)), row.label);
        event.SetCommand(1);
        ASSERT_TRUE(TVX_Picker::TypeListFunc(&event));
        EXPECT_EQ(SelectionText(event.GetStringParameter(0)), row.hint);
    }
    KZMEvent count(list->GetID(), 4);
    ASSERT_TRUE(TVX_Picker::TypeListFunc(&count));
    EXPECT_EQ(count.intParams[0], 6);
    for (const int type : {TVX_Picker::Element, TVX_Picker::Group}) {
        // The rebuild below frees the parameters: look the list up afresh.
        KZMEvent choose(picker->parameters[picker->headerParameterCount]->GetID(), 3);
        choose.SetIndex(type);
        commands.clear();
        ASSERT_TRUE(TVX_Picker::TypeListFunc(&choose));
        EXPECT_EQ(picker->type, type);
        EXPECT_EQ(Count(12015), 1);
        picker->ClearParameters();
        picker->UpdateAllParameters();
        EXPECT_EQ(picker->FindParameter(&picker->exposeInManager)->DisplayEnabled(), type == TVX_Picker::Group);
    }
    EXPECT_NE(picker->FindParameter(&SelectionBrushStrength), nullptr);
    EXPECT_EQ(picker->FindParameter(&SelectionBrushSize), nullptr);
    EXPECT_EQ(Tools()->currentTool, picker);  // current at start
}

}  // namespace
