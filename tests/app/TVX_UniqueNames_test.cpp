#include "app/TVX_UniqueNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// Proposals against candidates in scope order: the exact letters decide
// which numbered variants count, and only those met from the first exact
// (case-ignoring) match on.
TEST(UniqueNames, NumberedNames)
{
    struct Case {
        const char* proposed;
        std::vector<std::string> candidates;
        const char* expected;
    };
    const Case cases[] = {
        {"Arm", {}, "Arm"},
        {"Arm", {"Leg"}, "Arm"},
        {"Arm", {"Arm"}, "Arm (1)"},
        {"Arm", {"Arm", "Arm (1)", "Arm (4)"}, "Arm (5)"},
        {"Arm", {"Arm (2)"}, "Arm"},                      // no item bears the proposal itself
        {"Arm", {"Arm (1)", "Arm"}, "Arm (1)"},           // met before the first match: not counted
        {"Arm", {"arm"}, "Arm (1)"},                      // letter case does not free a name
        {"Arm", {"arm", "arm (3)"}, "Arm (1)"},           // ... but only the exact letters carry numbers
        {"Arm", {"Arm", "Arm(7)"}, "Arm (8)"},            // the blank may be missing
        {"Arm", {"Arm", "Arm (7)x"}, "Arm (8)"},          // nothing after the number is looked at
        {"Arm", {"Arm", "Arm \t( 9)"}, "Arm (10)"},       // any white space before and after "("
        {"Arm", {"Arm", "Arm (-4)"}, "Arm (1)"},          // a signed number
        {"Arm", {"Arm", "Arm (+6)"}, "Arm (7)"},
        {"Arm", {"Arm", "Arm ()", "Arm (x)"}, "Arm (1)"},
        {"Arm", {"Arm", "Arm (99999999999)"}, "Arm (2147483647)"},  // held at the end of the range
        {"100%", {"100%", "100% (2)"}, "100% (3)"},       // a '%' is a character like any other
        {"%d %s", {"%d %s"}, "%d %s (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(TVX_NumberedName(c.proposed, c.candidates), c.expected);
    }
}

TEST(UniqueNames, NamesStayWithin255Characters)
{
    const std::string longName(300, 'x');
    const std::string result = TVX_NumberedName(longName.c_str(), {longName});
    EXPECT_EQ(result.size(), 255u);
    EXPECT_EQ(result.substr(result.size() - 4), " (1)");
}

TEST(UniqueNames, MapNames)
{
    struct Case {
        const char* proposed;
        std::vector<std::string> maps;
        const char* expected;
    };
    const Case cases[] = {
        {"Skin", {}, "Skin.PNG"},
        {"Skin.tga", {}, "Skin.tga"},
        {"Skin.tga", {"Skin.png", "Skin (1).jpg"}, "Skin (2).tga"},  // compared without extensions
        {"Skin.jpeg", {}, "Skin.PNG"},                                // not an export type
        {"dir.x/Skin", {}, "dir.x/Skin.PNG"},                         // a '/' first: no extension
        {"New Map.PNG", {"New Map.PNG"}, "New Map (1).PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(TVX_UniqueMapName(c.proposed, c.maps), c.expected);
    }
    for (const char* extension : {"PNG", "bmp", "Jpg", "tga", "TIF"}) EXPECT_TRUE(IsExtensionValid(extension));
    for (const char* extension : {"JPEG", "TIFF", "gif", ""}) EXPECT_FALSE(IsExtensionValid(extension));
}

TEST(UniqueNames, CopyNames)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Smile (2)", "Smile Copy"}, {"Smile Copy", "Smile Copy"}, {"Smile", "Smile Copy"},
        {"(x)", "(x) Copy"},         {"a (b", "a (b Copy"},  {"a (", "a Copy"},           {"Smile\t(2)", "Smile Copy"},
        {"Smile  (2)", "Smile  Copy"}, {" Copy", " Copy Copy"},    {"x", "x Copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        GetCopyOfName(out, c.name, nullptr);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(UniqueNames, NumberedSplit)
{
    struct Case {
        const char* name;
        const char* stem;
        int number;
    };
    const Case cases[] = {{"Body", "Body", 0}, {"Arm2", "Arm", 2}, {"Arm12b", "Arm12b", 0}, {"123", "123", 0},
                          {"", "", 0},         {"a007", "a", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stem;
        int number = -1;
        GetNumberedName(c.name, stem, number);
        EXPECT_EQ(stem, c.stem);
        EXPECT_EQ(number, c.number);
    }
}

TEST(UniqueNames, ListRepair)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"Body", "Body"}, {"Body", "Body1"}},
        {{"Arm2", "Arm2"}, {"Arm2", "Arm3"}},
        {{"Leg", "Leg5", "Leg", "Leg"}, {"Leg", "Leg5", "Leg6", "Leg7"}},
        {{"a", "b"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        KZMList<TVX_Thingy*> list;
        std::vector<std::unique_ptr<TVX_Thingy>> items;
        for (const std::string& name : c.names) {
            items.push_back(std::make_unique<TVX_Thingy>());
            items.back()->SetName("%s", name.c_str());
            list.Append(items.back().get());
        }
        TVX_MakeListItemNamesUnique(list);
        std::vector<std::string> names;
        for (TVX_Thingy* item : list.items) names.push_back(item->GetName());
        EXPECT_EQ(names, c.expected);
    }
}

// The scopes: maps of the map manager; enabled display groups 0 to 29; the
// materials of meshes with a selected polygon.
TEST(UniqueNames, Scopes)
{
    AppFixture app;
    TVX_MapManager* maps = app.Hub()->MapManager();
    maps->CreateMapSource()->SetName("%s", "Skin.png");
    TKZMMaterialMapSource* other = maps->CreateMapSource();
    other->SetName("%s", "Skin (1).jpg");
    std::string out;
    GetUniqueMapName("Skin.tga", out);
    EXPECT_EQ(out, "Skin (2).tga");
    EXPECT_FALSE(IsMapNameUnique("skin.TIF", nullptr, nullptr));
    EXPECT_TRUE(IsMapNameUnique("Skin (1).bmp", other, nullptr));
    std::string message;
    EXPECT_FALSE(IsMapNameUnique("Skin.jpeg", nullptr, &message));
    EXPECT_EQ(message,
              "The extension \"jpeg\" is not a supported file format. Please choose one of the following...\n"
              "PNG, BMP, JPG, TGA, TIF");

    TVX_Layer* group = app.Layers()->GetDisplayGroup(5);
    group->SetName("%s", "Face");
    EXPECT_TRUE(IsLayerNameUnique("face", nullptr, nullptr));  // disabled groups do not block a name
    group->Enable();
    EXPECT_FALSE(IsLayerNameUnique("face", nullptr, nullptr));
    app.Layers()->GetDisplayGroup(31)->SetName("%s", "Locked");
    EXPECT_TRUE(IsLayerNameUnique("Locked", nullptr, nullptr));  // 30 and 31 are never candidates
    GetUniqueLayerName("Face", out);
    EXPECT_EQ(out, "Face (1)");

    TVX_Object* object = app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    material->SetName("%s", "New Material");
    object->GetMesh()->materials->AddItem(material);
    GetUniqueMaterialNameInSelectedObject("New Material", out);
    EXPECT_EQ(out, "New Material");  // nothing selected: the mesh is not in scope
    object->GetMesh()->SetVSelect(0, 1.0f);
    object->GetMesh()->OnSelectionChanged();
    GetUniqueMaterialNameInSelectedObject("New Material", out);
    EXPECT_EQ(out, "New Material (1)");
    EXPECT_TRUE(IsMaterialNameUniqueInObjectsWithHighlightedMaterials("New Material", nullptr, nullptr));
    material->SetMultiSelected(true);
    EXPECT_FALSE(IsMaterialNameUniqueInObjectsWithHighlightedMaterials("new material", nullptr, nullptr));
    EXPECT_TRUE(IsMaterialNameUniqueInObjectsWithHighlightedMaterials("new material", material, nullptr));

    // Morph unions of every folder; selections of every mesh, object by object.
    app.Hub()->MorphManager()->CreateNewMorph("Smile");
    auto* folder = new TVX_MorphUnionGroup();
    app.Hub()->MorphManager()->GetMorphUnions()->LinkChild(folder);
    auto* nestedUnion = new TVX_MorphUnion();
    nestedUnion->SetName("%s", "Smile (2)");
    folder->AddItem(nestedUnion);
    GetUniqueMorphName("smile", out);
    EXPECT_EQ(out, "smile (1)");  // "Smile (2)" is not counted: the text before its number differs in case
    GetUniqueMorphName("Smile", out);
    EXPECT_EQ(out, "Smile (3)");
    EXPECT_FALSE(IsMorphNameUnique("SMILE", nullptr, nullptr));
    EXPECT_TRUE(IsMorphNameUnique("Frown", nullptr, nullptr));
    auto* selection = new TVX_Selection(object->GetMesh()->GetVertexCount(), object->GetMesh()->GetID());
    selection->SetName("%s", "Arm");
    object->GetMesh()->GetSelectionTree()->AddItem(selection);
    GetUniqueSelectionName("Arm", out);
    EXPECT_EQ(out, "Arm (1)");
    EXPECT_TRUE(IsSelectionNameUnique("arm", selection, nullptr));
    EXPECT_FALSE(IsSelectionNameUnique("arm", nullptr, nullptr));
    // The morphs of the object holding the current selection: its mesh's "Default Morph".
    app.Objects()->SetObjectContainingCurrentSelectionID(object->GetID());
    EXPECT_FALSE(IsMorphNameUniqueToObjectContainingCurrentSelection("default morph", nullptr, nullptr));
    EXPECT_TRUE(IsMorphNameUniqueToObjectContainingCurrentSelection("Smile", nullptr, nullptr));

    // The utility manager's rule: every item of a tree, depth first.
    TVX_TopTreeGroup tree;
    auto* item = new TVX_Thingy;
    item->SetName("%s", "Folder Item");
    tree.AddItem(item);
    auto* sub = new TVX_TreeGroup;
    tree.LinkChild(sub);
    auto* nested = new TVX_Thingy;
    nested->SetName("%s", "Folder Item (3)");
    sub->AddItem(nested);
    EXPECT_EQ(app.Hub()->UtilityManager()->GetUniqueName(&tree, "Folder Item"), "Folder Item (4)");
}

}  // namespace
