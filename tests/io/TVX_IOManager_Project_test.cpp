// The project file: round trips, safe saving, broken files, the keys of the
// top level, and the project commands.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <zlib.h>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/TVX_Text_IO.h"
#include "core/memory/KZMMemory.h"
#include "io/IOTestSupport.h"
#include "io/ProjectTestScene.h"
#include "io/TVX_SafeFile.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_MorphUnion.h"
#include "support/CommaLocale.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> Lines(const std::string& bytes, size_t count)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (lines.size() < count && from < bytes.size()) {
        const size_t end = bytes.find('\n', from);
        lines.push_back(bytes.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

// The line of the top level (one tab deep) that starts with `key` and a tab.
std::string KeyLine(const std::string& bytes, const std::string& key)
{
    const std::string wanted = "\n\t" + key + "\t";
    const size_t at = bytes.find(wanted);
    if (at == std::string::npos) return "";
    const size_t end = bytes.find('\n', at + 1);
    return bytes.substr(at + 2, end - at - 2);
}

// The first line where two files differ ("" when they are equal), so a
// failure names the line instead of printing both files.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return "line starting at byte " + std::to_string(from) + ": \"" + a.substr(from, a.find('\n', from) - from) +
           "\" vs \"" + b.substr(from, b.find('\n', from) - from) + "\"";
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class Project : public ::testing::Test {
protected:
    void TearDown() override { TVX_SafeFile_FailWriteNumber(0); }
    TempFolder files;
};

// Save, load into a new application object, save again: the same bytes and the same scene.
void RoundTrip(TempFolder& files)
{
    const std::string first = files.Root() + "first.tarvix", second = files.Root() + "second.tarvix";
    std::string digest;
    {
        ProjectFixture app;
        BuildSmallScene(app);
        digest = SceneDigest();
        ASSERT_TRUE(app.IO()->SaveProject_v2(first.c_str(), true));
        EXPECT_EQ(app.IO()->ProjectFileName, first);
    }
    {
        ProjectFixture app;
        ASSERT_TRUE(app.IO()->LoadProjectFromFile(first.c_str()));
        EXPECT_EQ(SceneDigest(), digest);
        ASSERT_TRUE(app.IO()->SaveProject_v2(second.c_str(), true));
    }
    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(FirstDifference(bytes, ReadBytes(second)), "");
    EXPECT_EQ(Lines(bytes, 4), (std::vector<std::string>{"Tarvix-5.1 Project File", "Version 5.1.0.4",
                                                          "---------------------------", "{"}));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
}

TEST_F(Project, RoundTripKeepsBytesAndScene) { RoundTrip(files); }

TEST_F(Project, RoundTripInACommaLocale)
{
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma";
    RoundTrip(files);
}

TEST_F(Project, TheSmallSceneSurvivesWithItsBindingsAndFolders)
{
    const std::string path = files.Root() + "scene.tarvix";
    {
        ProjectFixture app;
        BuildSmallScene(app);
        ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), true));
    }
    ProjectFixture app;
    ASSERT_TRUE(app.IO()->LoadProjectFromFile(path.c_str()));
    const std::string digest = SceneDigest();
    // The map in a folder comes back in it, and the channel shows it, not the first map.
    EXPECT_NE(digest.find("in Details\nmap Pores.png 4x4"), std::string::npos) << digest;
    EXPECT_NE(digest.find("Color=Skin.png"), std::string::npos) << digest;
    EXPECT_NE(digest.find("Bump=Pores.png"), std::string::npos) << digest;
    EXPECT_NE(digest.find("group 1 Chin"), std::string::npos) << digest;
    EXPECT_NE(digest.find("paint layer Freckles blend 3"), std::string::npos) << digest;
}

TEST_F(Project, AFailedWriteLeavesThePreviousFile)
{
    const std::string path = files.Root() + "kept.tarvix";
    ProjectFixture app;
    BuildSmallScene(app);
    ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), true));
    const std::string before = ReadBytes(path);
    const std::string digest = SceneDigest();
    app.Objects()->GetCurrentObject()->SetName("%s", "Renamed");
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        TVX_SafeFile_FailWriteNumber(n);
        app.messages.clear();
        EXPECT_FALSE(app.IO()->SaveProject_v2(path.c_str(), true));
        EXPECT_EQ(FirstDifference(ReadBytes(path), before), "");
        ASSERT_FALSE(app.messages.empty());
        EXPECT_EQ(app.messages.back().rfind("! Error saving the project: " + path, 0), 0u) << app.messages.back();
    }
    TVX_SafeFile_FailWriteNumber(0);
    // No temporary file is left beside it, and the old file still loads.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.Root())) ++entries;
    EXPECT_EQ(entries, 1u);
    ASSERT_TRUE(app.IO()->LoadProjectFromFile(path.c_str()));
    EXPECT_EQ(SceneDigest(), digest);
}

TEST_F(Project, SaveIntoAMissingFolderSaysSoAndSavedIsNotPrinted)
{
    ProjectFixture app;
    BuildSmallScene(app);
    const std::string path = files.Root() + "no/such/folder/p.tarvix";
    app.IO()->ProjectFileName = "";
    app.scripted.QueueFileChoice(path);
    app.IO()->SaveProjectAs();
    bool warned = false, saved = false;
    for (const std::string& line : app.messages) {
        warned |= line.rfind("! Error saving the project", 0) == 0;
        saved |= line.find("Saved the project") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    EXPECT_FALSE(saved);
    EXPECT_EQ(app.IO()->ProjectFileName, "");
}

// Every broken file fails with the scene as it was.
TEST_F(Project, BrokenFilesLeaveTheSceneUnchanged)
{
    const std::string good = files.Root() + "good.tarvix";
    ProjectFixture app;
    BuildSmallScene(app);
    ASSERT_TRUE(app.IO()->SaveProject_v2(good.c_str(), true));
    const std::string bytes = ReadBytes(good);
    const std::string digest = SceneDigest();

    auto replaced = [&bytes](const std::string& from, const std::string& to) {
        std::string copy = bytes;
        const size_t at = copy.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) copy.replace(at, from.size(), to);
        return copy;
    };
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"bad first line", "Some Other File\n" + bytes.substr(bytes.find('\n') + 1)},
        {"empty", ""},
        {"header only", "Tarvix-5.1 Project File\n"},
        {"hostile raw size", replaced("\trawDataSize\t", "\trawDataSize\t99999999999")},
        {"hostile compressed size", replaced("\tcompressedDataSize\t", "\tcompressedDataSize\t2147483647")},
        {"hostile Base64 size", replaced("\tSize\t320", "\tSize\t2147483000")},
        {"hostile vertex count", replaced("\tvcount\t20\n\t\t\t\tvtcount", "\tvcount\t2000000000\n\t\t\t\tvtcount")},
        {"hostile map width", replaced("\tWidth\t16\n", "\tWidth\t2000000000\n")},
        {"negative map height", replaced("\tHeight\t8\n", "\tHeight\t-8\n")},
    };
    // Cuts inside every region of the file.
    for (size_t cut : {size_t(40), bytes.size() / 5, bytes.size() / 3, bytes.size() / 2, bytes.size() * 3 / 4,
                       bytes.size() - 3})
        cases.push_back({"cut at " + std::to_string(cut), bytes.substr(0, cut)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Root() + "broken.tarvix";
        WriteText(path, c.text);
        app.messages.clear();
        EXPECT_FALSE(app.IO()->LoadProjectFromFile(path.c_str()));
        EXPECT_EQ(SceneDigest(), digest);
        EXPECT_EQ(app.IO()->ProjectFileName, good);
        // One warning line, naming the file.
        std::vector<std::string> warnings;
        for (const std::string& line : app.messages)
            if (line.rfind("! ", 0) == 0) warnings.push_back(line);
        ASSERT_EQ(warnings.size(), 1u);
        const std::string named = "! \"" + path + "\" ";
        if (c.name == "bad first line" || c.name == "empty") {
            EXPECT_EQ(warnings[0], named + "is not a project file; nothing was loaded.");
        } else if (c.name == "hostile map width") {
            // A map's size is refused by name, never replaced by a blank default.
            EXPECT_EQ(warnings[0], named + "could not be loaded: a map of the project declares 2000000000 x 8 pixels; "
                                           "each side must be 1 to 20000 pixels. The project is as it was.");
        } else if (c.name == "negative map height") {
            EXPECT_EQ(warnings[0], named + "could not be loaded: a map of the project declares 16 x -8 pixels; each "
                                           "side must be 1 to 20000 pixels. The project is as it was.");
        } else {
            EXPECT_EQ(warnings[0], named + "is damaged and could not be loaded; the project is as it was.");
        }
    }
}

// Lines are read whole: a map in folders whose path runs past a thousand
// characters comes back in the same folders, and the second save is the
// same file. A line too long to be read fails the file with the scene as it was.
TEST_F(Project, LongLinesAreReadWholeOrRefused)
{
    const std::string path = files.Root() + "deep.tarvix";
    std::vector<std::string> names;
    {
        ProjectFixture app;
        TVX_MapManager* maps = app.Hub()->MapManager();
        TVX_TreeGroup* parent = maps->GetMapTree();
        for (char letter : std::string("ABCDEF")) {
            std::string name(301, 'x');
            name[0] = letter;
            names.push_back(name);
            auto* folder = new TVX_TreeGroup;
            folder->SetName("%s", names.back().c_str());
            parent->LinkChild(folder);
            parent = folder;
        }
        TKZMMaterialMapSource* map = maps->CreateMapSource();
        maps->GetMapTree()->ClearItem(map);
        parent->AddItem(map);
        map->SetName("%s", "Deep.png");
        map->SetDimensions(2, 2, 3);
        ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), false));
    }
    const std::string first = ReadBytes(path);
    ASSERT_GT(KeyLine(first, "mapFolder").size(), 1800u);
    {
        ProjectFixture app;
        app.scripted.QueueAnswer(TOSAnswer::No);  // the paint-layer question
        ASSERT_TRUE(app.IO()->LoadProjectFromFile(path.c_str()));
        TKZMMaterialMapSource* map = app.Hub()->MapManager()->GetMapList()[0];
        std::vector<std::string> found;
        for (TVX_TreeGroup* group =
                 TVX_UtilityManager::FindGroupWhichContainsID(app.Hub()->MapManager()->GetMapTree(), map->GetID());
             group && group->GetParent(); group = group->GetParent())
            found.insert(found.begin(), group->GetName());
        EXPECT_EQ(found, names);
        const std::string again = files.Root() + "again.tarvix";
        ASSERT_TRUE(app.IO()->SaveProject_v2(again.c_str(), false));
        EXPECT_EQ(FirstDifference(ReadBytes(again), first), "");
    }

    ProjectFixture app;
    BuildSmallScene(app);
    const std::string digest = SceneDigest();
    // Past the longest line the reader takes, at the top level and inside a block.
    const std::string endless(TVX_TextLine_MaxLength + 1, 'n');
    for (const std::string& text : {"Tarvix-5.1 Project File\n{\n\tmapFolder\t" + endless + "\n}\n",
                                    "Tarvix-5.1 Project File\n{\n\tobjects\t\n\t{\n\t\tName\t" + endless +
                                        "\n\t}\n}\n"}) {
        WriteText(files.Root() + "long.tarvix", text);
        app.messages.clear();
        EXPECT_FALSE(app.IO()->LoadProjectFromFile((files.Root() + "long.tarvix").c_str()));
        EXPECT_EQ(app.messages, std::vector<std::string>{"! \"" + files.Root() +
                                                         "long.tarvix\" could not be loaded: a line of the project is "
                                                         "longer than 16777216 characters and cannot be read. The "
                                                         "project is as it was."});
        EXPECT_EQ(SceneDigest(), digest);
    }
}

// The small scene saved by `app`: its digest, taken first (the digest
// composites the maps, which gives them the mask a save then writes), and
// the file's bytes.
struct SavedScene {
    std::string path, digest, bytes;
};
SavedScene SaveSmallScene(ProjectFixture& app, const TempFolder& files)
{
    BuildSmallScene(app);
    SavedScene saved{files.Root() + "good.tarvix", SceneDigest(), ""};
    EXPECT_TRUE(app.IO()->SaveProject_v2(saved.path.c_str(), false));
    saved.bytes = ReadBytes(saved.path);
    return saved;
}

// The file `name` holding `text` loads as the scene that was saved, and
// saving it gives the saved bytes again.
void ExpectLoadsAsSaved(ProjectFixture& app, const TempFolder& files, const std::string& name, const std::string& text,
                        const SavedScene& scene)
{
    WriteText(files.Root() + name, text);
    ASSERT_TRUE(app.IO()->LoadProjectFromFile((files.Root() + name).c_str()));
    EXPECT_EQ(SceneDigest(), scene.digest);
    const std::string saved = files.Root() + "saved.tarvix";
    ASSERT_TRUE(app.IO()->SaveProject_v2(saved.c_str(), false));
    EXPECT_EQ(FirstDifference(ReadBytes(saved), scene.bytes), "");
}

// "Hidden 1" on a tree of the top level is never written (hidden trees are
// left out of the file), so it is not taken from a file either: the trees
// and all they hold load, show and are saved again, also after a later load
// of another file.
TEST_F(Project, AHiddenTreeInAFileLoadsAndIsSavedWithAllItHolds)
{
    ProjectFixture app;
    const SavedScene scene = SaveSmallScene(app, files);
    std::string hidden = scene.bytes;
    for (const char* tree : {"mapLayers", "objects", "morphs", "selections"}) {
        SCOPED_TRACE(tree);
        const std::string flag = std::string("\n\t") + tree + "\t\n\t{\n\t\tHidden\t";
        const size_t at = hidden.find(flag);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(hidden[at + flag.size()], '0');
        hidden[at + flag.size()] = '1';
    }
    ExpectLoadsAsSaved(app, files, "hidden.tarvix", hidden, scene);
    ExpectLoadsAsSaved(app, files, "again.tarvix", scene.bytes, scene);
}

// A project opens with the first morph union current when none is, so a
// scene without a current union (an imported object or character, or a
// union unmarked in the morph tree) is saved with that union current: the
// morphs block, and the whole file, are the same after an open and a save.
TEST_F(Project, AProjectWithoutACurrentMorphSavesAsItReopens)
{
    const std::string triangle = files.Write("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    struct Case {
        const char* what;
        std::function<void(ProjectFixture&)> build;
        const char* first;  // the union made current
    };
    const Case cases[] = {
        {"an imported object", [&](ProjectFixture& app) { ASSERT_TRUE(app.IO()->ImportObject(triangle.c_str())); },
         "Default Morph"},
        {"an imported character",
         [](ProjectFixture& app) {
             app.IO()->ImportMorphs = true;
             app.IO()->ImportMaps = false;
             ASSERT_TRUE(app.IO()->ImportCR2File(FixtureCharacter().c_str()));
         },
         "Default Morph"},
        {"no union current",
         [](ProjectFixture& app) {
             BuildSmallScene(app);
             app.Hub()->MorphManager()->SetCurrentMorphUnion(nullptr);
         },
         "Default Morph"},
    };
    const std::string first = files.Root() + "first.tarvix", second = files.Root() + "second.tarvix";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture app;
        c.build(app);
        ASSERT_EQ(app.Hub()->MorphManager()->GetCurrentMorphUnion(), nullptr);
        ASSERT_TRUE(app.IO()->SaveProject_v2(first.c_str(), false));
        const std::string bytes = ReadBytes(first);
        const std::string block = std::string("\t\tmorph\t") + c.first + "\n\t\t{\n\t\t\tName\t" + c.first +
                                  "\n\t\t\tReadOnly\t0\n\t\t\tCollapsed\t1\n\t\t\tCurrent\t1\n";
        EXPECT_NE(bytes.find(block), std::string::npos) << bytes.substr(bytes.find("\n\tmorphs\t"));
        ASSERT_TRUE(app.IO()->LoadProjectFromFile(first.c_str()));
        ASSERT_NE(app.Hub()->MorphManager()->GetCurrentMorphUnion(), nullptr);
        EXPECT_STREQ(app.Hub()->MorphManager()->GetCurrentMorphUnion()->GetName(), c.first);
        ASSERT_TRUE(app.IO()->SaveProject_v2(second.c_str(), false));
        EXPECT_EQ(FirstDifference(ReadBytes(second), bytes), "");
    }
}

// A viewport block holds the viewport's basic keys, its own keys and then
// its display layer's basic keys and options: each part is read into its
// owner, so "ReadOnly 1" of the viewport, and the layer's name, survive an
// open and a save.
TEST_F(Project, AViewportAndItsLayerKeepTheirOwnKeys)
{
    ProjectFixture app;
    const std::string path = files.Root() + "viewport.tarvix";
    WriteText(path, "Tarvix-5.1 Project File\n{\n\tViewportConfiguration\t5\n"
                    "\tviewport\t2\n\t{\n\t\tReadOnly\t1\n\t}\n"
                    "\tviewport\t3\n\t{\n\t\tName\tAux 3\n\t\tReadOnly\t0\n\t\tDisplayMode\t2\n"
                    "\t\tName\tShade\n\t\tReadOnly\t1\n\t\tCurrent\t1\n\t\tWireFrame\t1\n\t}\n}\n");
    const std::string saved = files.Root() + "saved.tarvix";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(app.IO()->LoadProjectFromFile((pass == 0 ? path : saved).c_str()));
        TVX_Viewport* two = app.IO()->GetViewport(2);
        TVX_Viewport* three = app.IO()->GetViewport(3);
        EXPECT_TRUE(two->IsReadOnly());
        EXPECT_FALSE(two->GetLayer()->IsReadOnly());
        EXPECT_FALSE(three->IsReadOnly());
        EXPECT_FALSE(three->IsCurrent());
        EXPECT_STREQ(three->GetName(), "Aux 3");
        EXPECT_STREQ(three->GetLayer()->GetName(), "Shade");
        EXPECT_TRUE(three->GetLayer()->IsReadOnly());
        EXPECT_TRUE(three->GetLayer()->HasFlag(TVX_Layer_WireFrame));
        EXPECT_EQ(three->DisplayMode, 2);
        ASSERT_TRUE(app.IO()->SaveProject_v2(saved.c_str(), false));
    }
    // The viewport's keys first, the layer's after its own; "Current" once.
    const std::string bytes = ReadBytes(saved);
    const size_t block = bytes.find("\n\tviewport\t3\n");
    ASSERT_NE(block, std::string::npos);
    const std::string three = bytes.substr(block, bytes.find("\n\t}\n", block) - block);
    EXPECT_EQ(three.find("\t\tName\tAux 3\n\t\tReadOnly\t0\n\t\tCollapsed\t"), three.find("\t\tName\t")) << three;
    EXPECT_NE(three.find("\t\tMaterialChannelName\tColor\n\t\tName\tShade\n\t\tReadOnly\t1\n"), std::string::npos)
        << three;
    size_t currents = 0;
    for (size_t at = three.find("\tCurrent\t"); at != std::string::npos; at = three.find("\tCurrent\t", at + 1))
        ++currents;
    EXPECT_EQ(currents, 2u) << three;  // the viewport's own mark, and its layer's
}

// A "channel" block whose header names no channel of the material and whose
// "Name" names one updates that channel: never two channels of one name.
TEST_F(Project, AChannelBlockUpdatesTheChannelItsNameGives)
{
    ProjectFixture app;
    const SavedScene scene = SaveSmallScene(app, files);
    std::string renamed = scene.bytes;
    const size_t at = renamed.find("\tchannel\tColor\n");
    ASSERT_NE(at, std::string::npos);
    renamed.replace(at, 15, "\tchannel\tNope\n");
    ExpectLoadsAsSaved(app, files, "renamed.tarvix", renamed, scene);
}

// Small files after inputs the project file's fuzz harness found
// (fuzz/regressions/project): a file that is refused leaves a save of the
// project byte for byte as before it was opened; a file that loads saves,
// reopens and saves again as the same bytes.
TEST_F(Project, FilesTheFuzzerFoundSaveAsTheyLoad)
{
    struct Case {
        const char* what;
        std::string body;  // after the first line
        bool loads;
    };
    const Case cases[] = {
        // The display layer's "Current" is written only when set: the layer
        // of a viewport whose block lacks it is not current, also after a refused file.
        {"a refused viewport layer marked current",
         "{\n\tviewport\t1\n\t{\n\t\tZoom\t1\n\t\tName\tx\n\t\tCurrent\t1\n\t}\n\tobjects\t\n\t{\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture app;
        const std::string untouched = files.Root() + "untouched.tarvix", first = files.Root() + "first.tarvix",
                          second = files.Root() + "second.tarvix", input = files.Root() + "input.tarvix";
        ASSERT_TRUE(app.IO()->SaveProject_v2(untouched.c_str(), false));
        WriteText(input, "Tarvix-5.1 Project File\n" + c.body);
        ASSERT_EQ(app.IO()->LoadProjectFromFile(input.c_str()), c.loads);
        ASSERT_TRUE(app.IO()->SaveProject_v2(first.c_str(), false));
        if (!c.loads) {
            EXPECT_EQ(FirstDifference(ReadBytes(first), ReadBytes(untouched)), "");
            continue;
        }
        ASSERT_TRUE(app.IO()->LoadProjectFromFile(first.c_str()));
        ASSERT_TRUE(app.IO()->SaveProject_v2(second.c_str(), false));
        EXPECT_EQ(FirstDifference(ReadBytes(second), ReadBytes(first)), "");
    }
}

TEST_F(Project, KeysOfTheTopLevel)
{
    ProjectFixture app;
    TVX_IOManager* io = app.IO();
    const std::string path = files.Root() + "keys.tarvix";
    WriteText(path,
              "Velmora Project File\n{\n"
              "\tTileSize\t0.25\n"
              "\tmirrorx\t1\n"
              "\tviewportconfiguration\t2\n"
              "\tScaleFactor\t0.5\n"
              "\tExportGroups\t2\n"
              "\tExportMorphs\tno\n"
              "\tGlobalOrientationMatrix\t1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
              "\tBackgroundColor1b\t0.5\n"
              "\tRenderQuality\t0.25\n"
              "}\n");
    ASSERT_TRUE(io->LoadProjectFromFile(path.c_str()));
    EXPECT_FLOAT_EQ(io->HostSettings.TileRepeat, 4.0f);
    EXPECT_FALSE(io->HostSettings.MirrorX);
    EXPECT_EQ(io->HostSettings.ViewportConfiguration, 2);
    EXPECT_FLOAT_EQ(io->ScaleFactor, 0.5f);
    EXPECT_TRUE(io->ExportGroups);
    EXPECT_FALSE(io->ExportMorphs);
    EXPECT_EQ(App->GlobalOrientationMatrix[1], 0.0f);  // 15 numbers: the identity stays
    EXPECT_FLOAT_EQ(App->BackgroundColor1b[0], 0.5f);
    EXPECT_FLOAT_EQ(App->BackgroundColor1b[1], 0.9f);
    EXPECT_FLOAT_EQ(app.Hub()->RenderManager()->RenderQuality, 0.25f);

    const std::string saved = files.Root() + "saved.tarvix";
    ASSERT_TRUE(io->SaveProject_v2(saved.c_str(), false));
    const std::string bytes = ReadBytes(saved);
    EXPECT_EQ(KeyLine(bytes, "ScaleFactor"), "ScaleFactor\t0.50000000");
    EXPECT_EQ(KeyLine(bytes, "ExportGroups"), "ExportGroups\t1");
    EXPECT_EQ(KeyLine(bytes, "TileRepeat"), "TileRepeat\t4.00000000");
    EXPECT_EQ(KeyLine(bytes, "ViewportConfiguration"), "ViewportConfiguration\t2");
    EXPECT_EQ(KeyLine(bytes, "GlobalOrientationMatrix"),
              "GlobalOrientationMatrix\t1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 "
              "0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 "
              "1.00000000 ");
    EXPECT_EQ(KeyLine(bytes, "BackgroundColor1b"), "BackgroundColor1b\t0.50000000 0.89999998 0.97000003");
    // TileSize 0 changes nothing.
    WriteText(path, "Tarvix-5.1 Project File\n{\n\tTileRepeat\t3\n\tTileSize\t0\n}\n");
    ASSERT_TRUE(io->LoadProjectFromFile(path.c_str()));
    EXPECT_FLOAT_EQ(io->HostSettings.TileRepeat, 3.0f);
}

TEST_F(Project, DisplayGroupsAreWrittenAndReadInOrder)
{
    const std::string path = files.Root() + "groups.tarvix";
    {
        ProjectFixture app;
        app.Layers()->GetDisplayGroup(1)->Enable();
        app.Layers()->GetDisplayGroup(1)->SetName("%s", "One");
        app.Layers()->GetDisplayGroup(3)->Enable();
        app.Layers()->GetDisplayGroup(3)->SetName("%s", "Three");
        ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), false));
        const std::string bytes = ReadBytes(path);
        size_t blocks = 0;
        for (size_t at = bytes.find("\n\tlayer\t"); at != std::string::npos; at = bytes.find("\n\tlayer\t", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, 3u);  // 0, 1 and 3; never 30 or 31
    }
    ProjectFixture app;
    ASSERT_TRUE(app.IO()->LoadProjectFromFile(path.c_str()));
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(1)->GetName(), "One");
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(2)->GetName(), "Three");
    EXPECT_TRUE(app.Layers()->GetDisplayGroup(2)->IsEnabled());
    EXPECT_FALSE(app.Layers()->GetDisplayGroup(3)->IsEnabled());
    EXPECT_STREQ(app.Layers()->GetDisplayGroup(30)->GetName(), "Hidden Layer");
}

// The layer question ("At least one layer is required for using alpha
// channels...") comes only where a map has an alpha channel that is not
// opaque and there is no paint layer: a painted map without alpha (or with
// an opaque one) is reopened, and a character is imported beside it, without
// a question and without a layer. Where it is asked, No keeps the pixels and
// Yes makes the layer "Background".
TEST_F(Project, TheLayerQuestionComesOnlyForAlphaThatNeedsALayer)
{
    const char* kQuestion =
        "At least one layer is required for using alpha channels in texture maps. Would you like to create one now?";
    enum class Alpha { None, Opaque, SeeThrough };
    struct Case {
        const char* name;
        Alpha alpha;
        bool asked;
    };
    for (const Case& c : {Case{"painted, no alpha", Alpha::None, false}, Case{"opaque alpha", Alpha::Opaque, false},
                          Case{"see-through alpha", Alpha::SeeThrough, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Root() + "nolayer.tarvix";
        std::string digest;
        {
            ProjectFixture app;
            TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
            map->SetDimensions(4, 2, 3);
            for (int i = 0; i < 24; ++i) map->GetPixels()[i] = static_cast<unsigned char>(i + 1);
            if (c.alpha != Alpha::None) {
                map->GetAlphaMask().SetDimensions(4, 2, 1);
                std::memset(map->GetAlphaMaskPixels(), 255, 8);
                if (c.alpha == Alpha::SeeThrough) map->GetAlphaMaskPixels()[5] = 100;
            }
            ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), false));
            digest = SceneDigest();
        }
        for (TOSAnswer answer : {TOSAnswer::No, TOSAnswer::Yes}) {
            SCOPED_TRACE(answer == TOSAnswer::No ? "No" : "Yes");
            ProjectFixture app;
            app.scripted.QueueAnswer(answer);
            ASSERT_TRUE(app.IO()->LoadProjectFromFile(path.c_str()));
            ASSERT_EQ(app.scripted.boxes.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                EXPECT_EQ(app.scripted.boxes[0].text, kQuestion);
            }
            TKZMMaterialMapSource* map = app.Hub()->MapManager()->GetMapSourceFromIndex(0);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->GetWidth(), 4);
            EXPECT_EQ(map->GetPixels()[23], 24);
            TVX_LayerGroup* layers = app.Hub()->MapManager()->GetMapLayerGroup();
            if (!c.asked || answer == TOSAnswer::No) {
                EXPECT_EQ(SceneDigest(), digest);
                EXPECT_TRUE(layers->Items().IsEmpty());
            } else {
                ASSERT_EQ(layers->Items().Count(), 1);
                EXPECT_STREQ(layers->Items()[0]->GetName(), "Background");
            }

            // A character imported into that scene asks again only while a
            // map's alpha still needs the layer the user declined.
            const size_t before = app.scripted.boxes.size();
            app.IO()->ImportMaps = false;
            app.scripted.QueueAnswer(TOSAnswer::No);
            ASSERT_TRUE(app.IO()->ImportCR2File(FixtureCharacter().c_str()));
            ASSERT_EQ(app.scripted.boxes.size(), before + (c.asked && answer == TOSAnswer::No ? 1u : 0u));
            if (app.scripted.boxes.size() > before) {
                EXPECT_EQ(app.scripted.boxes.back().text, kQuestion);
            }
        }
    }
}

// Every new block of the allocator holds 0x5a while it is installed: the
// bytes a reused block held before, whatever the memory module keeps.
void* OldBytes(size_t size)
{
    void* block = malloc(size);
    if (block) std::memset(block, 0x5a, size);
    return block;
}

// The pixels of the first zlib block "binaryData" after `from` in a
// project's text, decompressed by zlib itself; "" when there is none.
std::string PixelsAfter(const std::string& text, size_t from)
{
    const size_t block = text.find("\tbinaryData\t\n", from);
    if (block == std::string::npos) return "";
    const unsigned long raw = std::stoul(text.substr(text.find("\trawDataSize\t", block) + 13));
    const size_t packed = std::stoul(text.substr(text.find("\tcompressedDataSize\t", block) + 20));
    const size_t data = text.find("DATA_BEGIN\n", block) + 11;
    std::string pixels(raw, '\0');
    uLongf length = raw;
    if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &length,
                   reinterpret_cast<const Bytef*>(text.data() + data), packed) != Z_OK || length != raw)
        return "";
    return pixels;
}

// A zlib block as the writer lays it out, the data packed by zlib itself.
std::string HandZlibPixels(const std::string& raw, const std::string& indent)
{
    std::string packed(compressBound(raw.size()), '\0');
    uLongf length = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
              1);
    packed.resize(length);
    return indent + "binaryData\t\n" + indent + "{\n" + indent + "\trawDataSize\t" + std::to_string(raw.size()) + "\n" +
           indent + "\tcompressedDataSize\t" + std::to_string(length) + "\nDATA_BEGIN\n" + packed + "\nDATA_END\n" +
           indent + "}\n";
}

// A map (or paint-layer image) whose block sets its size and gives no pixels
// it can take (no pixel block, pixels of another size, a "picture" that is
// none) holds its default colour, never the bytes its new block held: the
// open runs while every new block holds 0x5a (the allocator above, or a
// freed block of the map's size that the memory module keeps for reuse),
// and every pixel the save after it writes is the default colour.
TEST_F(Project, PixelsNoFileHeldAreNeverSaved)
{
    // A size and no pixel block, as a tester's file of 75 bytes has it.
    const unsigned char seventyFive[] = {
        0x54, 0x61, 0x72, 0x76, 0x69, 0x78, 0x2d, 0x35, 0x2e, 0x31, 0x20, 0x50, 0x72, 0x6f, 0x6a,
        0x65, 0x63, 0x74, 0x20, 0x46, 0x69, 0x6c, 0x65, 0x0a, 0x7b, 0x0a, 0x09, 0x6d, 0x61, 0x70,
        0x09, 0x30, 0x0a, 0x09, 0x7b, 0x0a, 0x09, 0x09, 0x4e, 0x61, 0x6d, 0x65, 0x09, 0x4d, 0x2e,
        0x70, 0x6e, 0x67, 0x0a, 0x09, 0x09, 0x57, 0x69, 0x64, 0x74, 0x68, 0x09, 0x34, 0x0a, 0x09,
        0x09, 0x48, 0x65, 0x69, 0x67, 0x68, 0x74, 0x09, 0x34, 0x0a, 0x09, 0x7d, 0x0a, 0x7d, 0x0a};
    const std::string small(reinterpret_cast<const char*>(seventyFive), sizeof seventyFive);
    ASSERT_EQ(small.size(), 75u);
    const std::string head = "Tarvix-5.1 Project File\n{\n\tmap\t0\n\t{\n\t\tName\tM.png\n";
    const std::string coloured = head + "\t\tWidth\t4\n\t\tHeight\t4\n\t\tDefaultColor\t0.5 0.25 1\n";

    // A map with paint layers whose "Freckles" image lost its pixel block.
    std::string layered;
    {
        ProjectFixture app;
        BuildSmallScene(app);
        const std::string path = files.Root() + "layered.tarvix";
        ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), false));
        layered = ReadBytes(path);
        const size_t layer = layered.find("\t\tlayer\tFreckles\n");
        const size_t block = layered.find("\t\t\tbinaryData\t\n", layer);
        const size_t end = layered.find("\t\t\t}\n", layered.find("\nDATA_END\n", block)) + 5;
        ASSERT_NE(layer, std::string::npos);
        ASSERT_LT(block, layered.find("\t\t}\n", layer));
        layered.erase(block, end - block);
    }

    struct Case {
        const char* what;
        std::string file;
        const char* mapHeader;         // the block whose pixels are checked in the save
        size_t freedBlock;             // the old bytes come from a freed block of this size; 0: from the allocator
        std::vector<unsigned char> colour;
        size_t pixels;
    };
    const Case cases[] = {
        {"the 75 bytes", small, "\tmap\t0\n", 0, {255, 255, 255}, 16},
        {"256 x 256, no pixels, a freed block", head + "\t\tWidth\t256\n\t\tHeight\t256\n\t}\n}\n", "\tmap\t0\n",
         256 * 256 * 3, {255, 255, 255}, 256 * 256},
        {"pixels of another size", coloured + HandZlibPixels("abc", "\t\t") + "\t}\n}\n", "\tmap\t0\n", 0,
         {127, 63, 255}, 16},
        {"a picture that is none", coloured + "\t\tdata\t\n\t\t{\n\t\t\tSize\t4\nAAAA\n\t\t}\n\t}\n}\n", "\tmap\t0\n", 0,
         {127, 63, 255}, 16},
        {"a paint layer without pixels", layered, "\t\tlayer\tFreckles\n", 0, {255, 255, 255}, 16 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectFixture app;
        app.scripted.QueueAnswer(TOSAnswer::No);  // the paint-layer question, should it come
        const std::string path = files.Root() + "pixels.tarvix", saved = files.Root() + "saved.tarvix";
        WriteText(path, c.file);
        bool loaded = false;
        if (c.freedBlock) {
            // The heap hands a block just freed to the next request of its size.
            void* old = KZMalloc(c.freedBlock);
            ASSERT_NE(old, nullptr);
            std::memset(old, 0x5a, c.freedBlock);
            KZMfree(old);
            loaded = app.IO()->LoadProjectFromFile(path.c_str());
        } else {
            KZMSetAllocator(OldBytes);
            loaded = app.IO()->LoadProjectFromFile(path.c_str());
            KZMSetAllocator(nullptr);
        }
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(app.IO()->SaveProject_v2(saved.c_str(), false));
        const std::string text = ReadBytes(saved);
        const size_t map = text.find(c.mapHeader);
        ASSERT_NE(map, std::string::npos);
        const std::string pixels = PixelsAfter(text, map);
        ASSERT_EQ(pixels.size(), c.pixels * 3);
        std::string expected;
        for (size_t p = 0; p < c.pixels; ++p) expected.append(c.colour.begin(), c.colour.end());
        EXPECT_TRUE(pixels == expected) << "first pixel " << int(uint8_t(pixels[0])) << " " << int(uint8_t(pixels[1]))
                                        << " " << int(uint8_t(pixels[2]));
    }
}

TEST_F(Project, NewProjectAsksOnlyWhenThereIsSomethingToLose)
{
    ProjectFixture app;
    app.IO()->NewProject();
    EXPECT_TRUE(app.scripted.boxes.empty());
    BuildSmallScene(app);
    app.scripted.QueueAnswer(TOSAnswer::No);
    app.IO()->NewProject();
    ASSERT_EQ(app.scripted.boxes.size(), 1u);
    EXPECT_EQ(app.Objects()->GetObjectCount(), 1);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    app.IO()->NewProject();
    EXPECT_EQ(app.Objects()->GetObjectCount(), 0);
    EXPECT_FLOAT_EQ(app.Objects()->SceneScale, 1.0f);
}

TEST_F(Project, SaveAsksForANameForAnAutoSaveFile)
{
    ProjectFixture app;
    const std::string autosave = files.Root() + "myAUTOSAVE.tarvix";
    WriteText(autosave, "x");
    app.IO()->ProjectFileName = autosave;
    const std::string chosen = files.Root() + "chosen.tarvix";
    app.scripted.QueueFileChoice(chosen);
    app.IO()->SaveProject();
    ASSERT_EQ(app.scripted.fileDialogs.size(), 1u);
    EXPECT_TRUE(app.scripted.fileDialogs[0].save);
    EXPECT_EQ(app.IO()->ProjectFileName, chosen);
    EXPECT_TRUE(TVX_IOManager::IsProjectFile(chosen.c_str()));
    EXPECT_EQ(app.messages.back(), "> Saved the project " + chosen);
    // Saving again goes to the same file without a dialog.
    app.IO()->SaveProject();
    EXPECT_EQ(app.scripted.fileDialogs.size(), 1u);
}

TEST_F(Project, ADroppedProjectAsksBeforeItReplacesTheScene)
{
    const std::string path = files.Root() + "dropped.tarvix";
    {
        ProjectFixture app;
        ASSERT_TRUE(app.IO()->SaveProject_v2(path.c_str(), false));
    }
    ProjectFixture app;
    BuildSmallScene(app);
    app.scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(app.IO()->ConfirmAndLoadProject(path.c_str()));
    EXPECT_EQ(app.Objects()->GetObjectCount(), 1);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(app.IO()->ConfirmAndLoadProject(path.c_str()));
    EXPECT_EQ(app.Objects()->GetObjectCount(), 0);
}

}  // namespace
