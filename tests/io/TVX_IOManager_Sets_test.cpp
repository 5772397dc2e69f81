// Selection, morph and display-group set files.
#include <gtest/gtest.h>

#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "io/ProjectTestScene.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/TempFolder.h"

namespace {

class Sets : public ::testing::Test {
protected:
    // A current grid object of columns x rows quads with named selections and morphs.
    TVX_Mesh* Grid(int columns, int rows)
    {
        TVX_Object* object = app.AddObject("Grid");
        BuildGridMesh(*object->GetMesh(), columns, rows);
        app.Objects()->SetCurrentObject(object);
        return object->GetMesh();
    }
    static std::vector<std::string> Names(TVX_TreeGroup* tree)
    {
        std::vector<std::string> names;
        for (TVX_Queue<TVX_Thingy*> queue = tree->GetItemQueue<TVX_Thingy*>(0); !queue.IsEmpty(); queue++)
            names.push_back(queue.Front()->GetName());
        return names;
    }
    bool Warned(const std::string& text) const
    {
        for (const std::string& line : app.messages)
            if (line == "! " + text) return true;
        return false;
    }
    ProjectFixture app;
    TempFolder files;
};

TEST_F(Sets, SelectionSetsRoundTripByteForByte)
{
    TVX_Mesh* mesh = Grid(3, 2);
    for (const char* name : {"Eyes", "Mouth"}) {
        TVX_Selection* selection = mesh->CreateSelection(0);
        selection->SetName("%s", name);
        selection->SetVSelect(name[0] == 'E' ? 1 : 5, 0.75f);
    }
    const std::string first = files.Root() + "a.SelSet", second = files.Root() + "b.SelSet";
    app.IO()->ExportSelectionSet(first.c_str());
    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(bytes.rfind("verify_vcount 12\nverify_pcount 6\nselections\t\n{\n", 0), 0u);
    app.IO()->ImportSelectionSet(first.c_str(), false);
    EXPECT_EQ(Names(mesh->GetSelectionTree()), (std::vector<std::string>{"Eyes", "Mouth"}));
    app.IO()->ExportSelectionSet(second.c_str());
    EXPECT_TRUE(ReadBytes(second) == bytes);
    // Merging keeps what was there.
    app.IO()->ImportSelectionSet(first.c_str(), true);
    EXPECT_EQ(Names(mesh->GetSelectionTree()).size(), 4u);
}

// A stored preset, its set exported and imported again with "Merge Set":
// applying the preset gives what was saved, whether the preset was deleted
// before the import or is still there. With it still there the imported copy
// took the preset's name in the same mesh, so the next refresh of the
// manager tree gathered both into the preset, and applying it added the two
// (clamped): a stronger selection than the one saved. The copy now keeps out
// of the preset under a name of its own, and gets a preset of its own.
TEST_F(Sets, AStoredPresetComesBackAsSavedThroughASelectionSet)
{
    TVX_Mesh* mesh = Grid(3, 2);  // 12 vertices
    TVX_SelectionManager* selections = app.Hub()->SelectionManager();
    const std::vector<float> saved = {0.25f, 0.5f, 0.75f, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f};
    const auto weights = [mesh] {
        std::vector<float> out;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) out.push_back(mesh->GetResolvedVSelect(v));
        return out;
    };
    const auto apply = [&](const char* name) {
        mesh->ClearSelection();
        app.Hub()->ClearHighlightedItems(nullptr);
        auto* preset = dynamic_cast<TVX_SelectionUnion*>(
            TVX_UtilityManager::FindThingyFromName(selections->GetSelectionPresets(), name));
        if (!preset) return std::vector<float>{};
        preset->SetMultiSelected(true);
        selections->ApplyHighlightedSelectionPresets();
        return weights();
    };
    const std::string file = files.Root() + "Stored.SelSet";
    app.IO()->MergeSelectionSets = true;
    for (bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "preset deleted first" : "preset still there");
        mesh->GetSelectionTree()->Empty();
        selections->GetSelectionPresets()->Empty();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->resolvedVertexSelection.Element(v)[0] = saved[v];
        mesh->OnSelectionChanged();
        selections->CreateNewSelectionPreset("Stored");
        app.IO()->ExportSelectionSet(file.c_str());
        if (deleteFirst) {
            app.Hub()->ClearHighlightedItems(nullptr);
            TVX_UtilityManager::FindThingyFromName(selections->GetSelectionPresets(), "Stored")->SetMultiSelected(true);
            app.scripted.QueueAnswer(TOSAnswer::Yes);
            ASSERT_TRUE(selections->DeleteSelectedSelectionUnions());
            EXPECT_TRUE(Names(mesh->GetSelectionTree()).empty());
        }
        app.IO()->ImportSelectionSet(file.c_str(), app.IO()->MergeSelectionSets);
        selections->CreateUnionsFromMissingSelections();  // as the manager tree's refresh does
        const std::vector<float> applied = apply("Stored");
        ASSERT_EQ(applied.size(), saved.size());
        for (size_t v = 0; v < saved.size(); ++v) EXPECT_FLOAT_EQ(applied[v], saved[v]) << "vertex " << v;
        if (deleteFirst) {
            EXPECT_EQ(Names(mesh->GetSelectionTree()), (std::vector<std::string>{"Stored"}));
            continue;
        }
        // The merged copy is there as well, as a preset of its own that
        // gives the saved selection too.
        EXPECT_EQ(Names(mesh->GetSelectionTree()), (std::vector<std::string>{"Stored", "Stored (1)"}));
        const std::vector<float> copy = apply("Stored (1)");
        ASSERT_EQ(copy.size(), saved.size());
        for (size_t v = 0; v < saved.size(); ++v) EXPECT_FLOAT_EQ(copy[v], saved[v]) << "vertex " << v;
    }
}

TEST_F(Sets, CountsDecideWhetherASetIsRead)
{
    TVX_Mesh* mesh = Grid(3, 2);  // 12 vertices, 6 polygons
    // A set holding the selection "New" of this very mesh, counts cut off.
    TVX_Selection* fresh = mesh->CreateSelection(0);
    fresh->SetName("%s", "New");
    const std::string file = files.Root() + "x.SelSet";
    app.IO()->ExportSelectionSet(file.c_str());
    std::string body = ReadBytes(file);
    body = body.substr(body.find("selections"));
    mesh->GetSelectionTree()->Empty();
    mesh->CreateSelection(0)->SetName("%s", "Kept");
    auto write = [&](const std::string& head) { files.Write("x.SelSet", head + body); };
    struct Case {
        std::string head;
        bool read;
        const char* warning;
    };
    const Case cases[] = {
        {"verify_vcount 10\nverify_pcount 6\n", false,
         "The vertex count used in this selection set does not match the current object."},
        {"verify_vcount 12\nverify_pcount 9\n", true,
         "The polygon count used in this selection set does not match the current object. This may or may not cause "
         "issues with the selection set."},
        {"", false, nullptr},                  // no counts: refused
        {"verify_vcount 12\n", false, nullptr},  // one count only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        app.messages.clear();
        write(c.head);
        app.IO()->ImportSelectionSet(file.c_str(), false);
        const std::vector<std::string> names = Names(mesh->GetSelectionTree());
        EXPECT_EQ(names, c.read ? std::vector<std::string>{"New"} : std::vector<std::string>{"Kept"});
        if (c.warning) {
            EXPECT_TRUE(Warned(c.warning));
        }
        if (!c.read) {
            EXPECT_FALSE(app.messages.empty());
        }
        if (c.read) {
            mesh->GetSelectionTree()->Empty();
            mesh->CreateSelection(0)->SetName("%s", "Kept");
        }
    }
}

// The same for a morph set merged back while its morph is still there: the
// copy joined the dial of its name, which then moved the mesh twice as far.
TEST_F(Sets, AMergedMorphSetLeavesTheDialsAsTheyWere)
{
    TVX_Mesh* mesh = Grid(3, 2);
    TVX_MorphManager* morphs = app.Hub()->MorphManager();
    morphs->CreateNewMorph("Bulge");
    TVX_MorphUnion* bulge = morphs->GetCurrentMorphUnion();
    ASSERT_NE(bulge, nullptr);
    morphs->CreateCurrentMorphForMeshIfNecessary(mesh);
    ASSERT_EQ(bulge->GetItemCount(), 1);
    bulge->GetItem(0)->GetVertex(4)[2] = 0.5f;
    ASSERT_TRUE(morphs->SetUnionStrength(bulge->GetID(), 0.0f));  // the dial at 0, in the file too
    morphs->SetCurrentMorphUnion(nullptr);
    mesh->SetCurrentMorph(nullptr);
    const std::string path = files.Root() + "Bulge.MorSet";
    app.IO()->ExportMorphSet(path.c_str());
    app.IO()->ImportMorphSet(path.c_str(), true);
    morphs->CreateUnionsFromMissingMorphs();  // as the manager tree's refresh does
    EXPECT_EQ(Names(mesh->GetMorphTree()),
              (std::vector<std::string>{"Default Morph", "Bulge", "Default Morph (1)", "Bulge (1)"}));
    EXPECT_EQ(bulge->GetItemCount(), 1);
    // The dial at 100 %, the positions resolved from the strengths afresh.
    ASSERT_TRUE(morphs->SetUnionStrength(bulge->GetID(), 1.0f));
    mesh->SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    app.Objects()->OnShapeChanged(true, true, true);
    EXPECT_FLOAT_EQ(mesh->resolvedVertices.data[4 * 3 + 2], 0.5f);
}

TEST_F(Sets, AMorphOfTheWrongSizeIsRefused)
{
    TVX_Mesh* mesh = Grid(3, 2);
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->SetName("%s", "Bulge");
    morph->GetVertex(4)[2] = 0.5f;
    const std::string path = files.Root() + "m.MorSet";
    const std::vector<std::string> names = Names(mesh->GetMorphTree());
    app.IO()->ExportMorphSet(path.c_str());
    morph->GetVertex(4)[2] = 0.0f;
    app.IO()->ImportMorphSet(path.c_str(), false);
    EXPECT_EQ(Names(mesh->GetMorphTree()), names);
    TVX_Morph* read = nullptr;
    for (TVX_Queue<TVX_Morph*> queue = mesh->GetMorphTree()->GetItemQueue<TVX_Morph*>(0); !queue.IsEmpty(); queue++)
        if (std::string(queue.Front()->GetName()) == "Bulge") read = queue.Front();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, morph);
    EXPECT_FLOAT_EQ(read->GetVertex(4)[2], 0.5f);
    // The same file whose morph block claims another size: nothing changes.
    std::string bytes = ReadBytes(path);
    const size_t at = bytes.find("\tvcount\t12");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 10, "\tvcount\t99");
    files.Write("bad.MorSet", bytes);
    const std::vector<std::string> before = Names(mesh->GetMorphTree());
    app.IO()->ImportMorphSet((files.Root() + "bad.MorSet").c_str(), false);
    EXPECT_EQ(Names(mesh->GetMorphTree()), before);
}

TEST_F(Sets, DisplayGroupSetsCarryGroupsAndWords)
{
    TVX_Mesh* mesh = Grid(2, 1);
    app.Layers()->GetDisplayGroup(1)->Enable();
    app.Layers()->GetDisplayGroup(1)->SetName("%s", "Left");
    mesh->GetPolygon(0).displayGroupFlags = 0x00000001u;
    mesh->GetPolygon(1).displayGroupFlags = 0x80000102u;
    const std::string path = files.Root() + "g.DisplayGroupSet";
    app.IO()->ExportLayerSet(path.c_str());
    const std::string bytes = ReadBytes(path);
    // The words as little-endian bytes: 01 00 00 00 02 01 00 80 in Base64.
    EXPECT_NE(bytes.find("PolygonLayerFlags\t\n{\n\tSize\t12\nAQAAAAIBAIA=\n}\n"), std::string::npos) << bytes;

    mesh->GetPolygon(0).displayGroupFlags = 0;
    mesh->GetPolygon(1).displayGroupFlags = 0;
    app.Layers()->GetDisplayGroup(1)->SetName("%s", "Renamed");
    app.Layers()->GetDisplayGroup(4)->Enable();
    app.IO()->ImportLayerSet(path.c_str());
    EXPECT_EQ(mesh->GetPolygon(0).displayGroupFlags, 0x00000001u);
    // The flags of groups 2 and 9, which neither the set nor the scene
    // enables, go (a project opened again drops them, and a group enabled
    // later would take those polygons); the top three bits stay.
    EXPECT_EQ(mesh->GetPolygon(1).displayGroupFlags, 0x80000000u);
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(1)->GetName(), "Left");
    EXPECT_TRUE(app.Layers()->GetDisplayGroup(4)->IsEnabled());  // not named by the file: kept

    // Another polygon count refuses the whole file.
    files.Write("p.DisplayGroupSet", "verify_vcount 6\nverify_pcount 3\n" + bytes.substr(bytes.find("layer")));
    app.Layers()->GetDisplayGroup(1)->SetName("%s", "Renamed");
    app.IO()->ImportLayerSet((files.Root() + "p.DisplayGroupSet").c_str());
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(1)->GetName(), "Renamed");
    EXPECT_TRUE(Warned("The polygon count used in this Display Group set does not match the current object."));

    // Another vertex count only warns: display groups are flags of polygons.
    files.Write("v.DisplayGroupSet", "verify_vcount 5\nverify_pcount 2\n" + bytes.substr(bytes.find("layer")));
    app.messages.clear();
    app.IO()->ImportLayerSet((files.Root() + "v.DisplayGroupSet").c_str());
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(1)->GetName(), "Left");
    EXPECT_TRUE(Warned("The vertex count used in this layer set does not match the current object. This may or may "
                       "not cause issues with the layer set."));
}

TEST_F(Sets, NoCurrentObjectAndUnwritableFiles)
{
    app.IO()->ExportSelectionSet((files.Root() + "s.SelSet").c_str());
    EXPECT_TRUE(Warned("Please choose (or import) an object before proceeding."));
    Grid(1, 1);
    // A file that was not written is never said to be exported.
    for (const std::string& path : {files.Root() + "missing/s.SelSet", UnwritableFolder(files) + "s.SelSet"}) {
        SCOPED_TRACE(path);
        app.messages.clear();
        app.IO()->ExportSelectionSet(path.c_str());
        EXPECT_EQ(app.messages, std::vector<std::string>{"! Cannot create the file " + path});
    }
}

}  // namespace
