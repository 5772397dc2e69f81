#include "commands/TVX_FileCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "commands/TVX_NamedCommands.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOManager.h"
#include "render/raster/TVX_Layer.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

TEST(MORCompanion, RemovalFileNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HeadMOR.PZ2", "HeadREM.PZ2"},   {"Headmor.PZ2", "HeadREM.PZ2"},
        {"MOR.PZ2", "MOR_REM.PZ2"},       {"Smile.PZ2", "Smile_REM.PZ2"},
        {"Smile_MOR.PZ2", "Smile_REM.PZ2"}, {"/poses/a.b/FaceMOR.pz2", "/poses/a.b/FaceREM.pz2"},
    };
    for (const auto& [file, companion] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(TVX_MORCompanionFileName(file), companion);
    }
}

const char* kQuadObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\ng Body\nf 1/1 2/2 3/3 4/4\n";

class FileCommands : public CommandTest {
protected:
    TVX_IOManager* IO() const { return Hub()->IOManager(); }
    int ObjectCount() const { return Hub()->ObjectManager()->GetObjectQueue(0).Count(); }
    TempFolder files;
};

// "map <id>" in any letter case re-dispatches as 13007 with the slots of the
// channel, mesh and material and the map's id; nothing is imported.
TEST_F(FileCommands, MapDropOnAChannelQueuesTheAssignment)
{
    for (const char* text : {"map 42", "MAP 42"}) {
        SCOPED_TRACE(text);
        KZMEvents_Clean();
        Clear();
        KZMEvent drop(11010);
        drop.AssignStringParameter(text, 0);
        drop.idParams[0] = 7;
        drop.idParams[1] = 8;
        drop.idParams[2] = 9;
        EXPECT_TRUE(Run(drop));
        EXPECT_EQ(queued, (std::vector<int>{13007}));
        KZMEvent* assign = KZMEvents_PeekEvent();
        ASSERT_NE(assign, nullptr);
        EXPECT_EQ(assign->idParams[0], 7u);
        EXPECT_EQ(assign->idParams[1], 8u);
        EXPECT_EQ(assign->idParams[2], 9u);
        EXPECT_EQ(assign->idParams[3], 42u);
    }
    // A drop on a map entry with a map description only refreshes.
    Clear();
    KZMEvent onMap(11011);
    onMap.AssignStringParameter("Map 42", 0);
    EXPECT_TRUE(Run(onMap));
    EXPECT_EQ(queued, (std::vector<int>{12017, 12018}));
}

// Saved under its name (11012) and under a chosen one (11013), the project
// loads back with its objects, and the splash makes way for it.
TEST_F(FileCommands, ProjectSaveAndReload)
{
    AddGridObject("Left", 2, 1);
    AddGridObject("Right", 1, 3);
    // "Save" without a name asks for one; with one it writes there again.
    const std::string first = files.Root() + "First.tarvix";
    scripted.QueueFileChoice(first);
    EXPECT_TRUE(Run(11012));
    ASSERT_TRUE(OS.FileExists(first.c_str()));
    files.Write("First.tarvix", "stale");
    EXPECT_TRUE(Run(11012));
    EXPECT_NE(ReadWholeFile(first), "stale");
    EXPECT_EQ(scripted.fileDialogs.size(), 1u);

    const std::string second = files.Root() + "Second.tarvix";
    scripted.QueueFileChoice(second);
    EXPECT_TRUE(Run(11013));
    ASSERT_TRUE(OS.FileExists(second.c_str()));
    EXPECT_EQ(scripted.fileDialogs.size(), 2u);

    for (const std::string& path : {first, second}) {
        SCOPED_TRACE(path);
        scripted.QueueAnswer(TOSAnswer::Yes);  // the scene is not empty: "new project?"
        Run(11008);
        EXPECT_EQ(ObjectCount(), 0);
        scripted.QueueFileChoice(path);
        queued.clear();
        EXPECT_TRUE(Run(11003));
        ASSERT_EQ(ObjectCount(), 2);
        EXPECT_EQ(Queued(12024), 1);  // the start's splash leaves the project in view
        std::vector<std::string> names;
        std::vector<int> vertices;
        for (auto queue = Hub()->ObjectManager()->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            names.push_back(queue.Front()->GetName());
            vertices.push_back(queue.Front()->GetMesh()->GetVertexCount());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Left", "Right"}));
        EXPECT_EQ(vertices, (std::vector<int>{6, 8}));
    }
}

// An import acts on its result: a file that cannot be opened says so, a
// failed read queues nothing, a good one frames the views and refreshes.
TEST_F(FileCommands, ImportQueuesItsFollowUpsOnlyAfterSuccess)
{
    struct Case {
        std::string file;
        bool imported;
        std::string warning;
    };
    const std::string missing = files.Root() + "Missing.obj";
    const Case cases[] = {
        {missing, false, "! Cannot open the file " + missing},
        {files.Write("Empty.obj", "# nothing\n"), false, ""},
        {files.Write("Quad.obj", kQuadObj), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Clear();
        const int before = ObjectCount();
        IO()->ConsiderImportingFile(c.file.c_str());
        EXPECT_EQ(Run(11006), c.imported);
        EXPECT_EQ(messages.at(0), "> Importing the OBJ file " + c.file);
        EXPECT_EQ(ObjectCount(), before + (c.imported ? 1 : 0));
        EXPECT_EQ(Queued(7022), c.imported ? 1 : 0);
        EXPECT_EQ(Queued(12016), c.imported ? 1 : 0);
        if (!c.warning.empty()) {
            EXPECT_EQ(messages.at(1), c.warning);
        }
    }
    // A character that cannot be opened likewise.
    Clear();
    IO()->ConsiderImportingFile(missing.c_str());
    EXPECT_FALSE(Run(11005));
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(messages.at(0), "! Cannot open the file " + missing);
}

// The three set imports act on their reader's result: a file the reader
// refuses (no count lines, or a count that does not fit the object) answers
// false, queues nothing and leaves the object's sets as they were; a file
// that fits refreshes the interface.
TEST_F(FileCommands, SetImportsQueueNothingAfterARefusedFile)
{
    TVX_Object* object = AddGridObject("Grid");  // 9 vertices, 4 quads
    TVX_Mesh* mesh = object->GetMesh();
    Hub()->MorphManager()->CreateNewMorph("Smile");
    auto* chin = new TVX_Selection(mesh->GetVertexCount(), mesh->GetID());
    chin->SetName("%s", "Chin");
    mesh->GetSelectionTree()->AddItem(chin);
    Hub()->LayerManager()->GetDisplayGroup(3)->SetName("%s", "Arms");
    // Replacing: a refused file that were read anyway would empty the sets.
    IO()->MergeSelectionSets = false;
    IO()->MergeMorphSets = false;
    // What each import may change, as text.
    const auto sets = [&] {
        std::string text = std::to_string(mesh->GetSelectionTree()->GetItemQueue<TVX_Selection*>(0).Count()) + " " +
                           std::to_string(mesh->GetMorphTree()->GetItemQueue<TVX_Morph*>(0).Count());
        for (int g = 0; g < 30; ++g) text += std::string(" ") + Hub()->LayerManager()->GetDisplayGroup(g)->GetName();
        return text;
    };
    ASSERT_EQ(sets().substr(0, 4), "1 1 ");

    struct Case {
        int command;
        const char* text;
        bool imported;
        std::string message;            // the newest line after the import
        std::vector<int> followUps;     // in the order queued
    };
    const std::string noCounts = "The set file \"%s\" does not name the vertex and polygon counts of its object; "
                                 "it was not imported.";
    const char* const fits = "verify_vcount 9\nverify_pcount 4\n";
    const Case cases[] = {
        {11023, "selections\n{\n}\n", false, noCounts, {}},
        {11023, "verify_vcount 10\nverify_pcount 4\n", false, Lang.GetText(1036), {}},
        {11023, fits, true, "", {12022, 12016}},
        {11025, "morphs\n{\n}\n", false, noCounts, {}},
        {11025, "verify_vcount 8\nverify_pcount 4\n", false, Lang.GetText(1038), {}},
        {11025, fits, true, "", {12022, 12016, 12016}},
        {11027, "layer\n{\n}\n", false, noCounts, {}},
        {11027, "verify_vcount 9\nverify_pcount 5\n", false, Lang.GetText(1035), {}},
        {11027, fits, true, "", {7033, 12016}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.text);
        const std::string path = files.Write("Set.txt", c.text);
        std::string message = c.message;
        if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
        IO()->ConsiderImportingFile(path.c_str());
        const std::string before = sets();
        KZMEvents_Clean();
        Clear();
        EXPECT_EQ(Run(c.command), c.imported);
        EXPECT_EQ(queued, c.followUps);
        if (c.imported) continue;
        EXPECT_EQ(sets(), before);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "! " + message);
    }
}

// The names of a group's sub-groups, in order.
std::vector<std::string> SubGroupNames(TVX_TreeGroup* group)
{
    std::vector<std::string> names;
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext()) names.push_back(child->GetName());
    return names;
}

// File > New Project, then a character with its morphs: the closed
// character's morph folders were kept (only the unions at the top were
// deleted), so the new file's morphs were gathered into the old folders'
// unions, the tree showed no folder for the new file, and its dials moved
// nothing. A new project leaves no folder and no union in either union tree;
// the new character's morphs get its own folder and drive the figure.
TEST_F(FileCommands, ANewProjectKeepsNothingOfTheClosedCharactersMorphs)
{
    // The character library, with the written-back copy of the character beside it.
    const std::string runtime = std::string(TARVIX_TEST_DATA) + "/io/Runtime";
    std::filesystem::copy(runtime, files.Path("Runtime"), std::filesystem::copy_options::recursive);
    const std::string folder = files.Path("Runtime/Libraries/Character/Fixture/");
    std::filesystem::copy_file(std::string(TARVIX_TEST_DATA) + "/io/golden/Fixture-Nose.cr2",
                               folder + "Fixture-Nose.cr2");
    IO()->ImportMorphs = true;
    IO()->ImportMaps = false;
    TVX_MorphManager* morphs = Hub()->MorphManager();
    TVX_MorphUnionGroup* unions = morphs->GetMorphUnions();
    const auto import = [&](const std::string& file) {
        IO()->ConsiderImportingFile(file.c_str());
        return Run(11005);
    };
    const auto newProject = [&] {
        scripted.QueueAnswer(TOSAnswer::Yes);  // the scene is not empty: "new project?"
        Run(11008);
    };

    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"Fixture.cr2", "Fixture.cr2"},
                          {"Fixture.cr2", "Fixture-Nose.cr2"},
                          {"Fixture.cr2", "Fixture.crz"},
                          {"Fixture-Nose.cr2", "Fixture.cr2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        ASSERT_TRUE(import(folder + c.first));
        ASSERT_EQ(SubGroupNames(unions), std::vector<std::string>{c.first});
        // Twice: the second closing finds what the first left.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            newProject();
            EXPECT_EQ(ObjectCount(), 0);
            EXPECT_TRUE(SubGroupNames(unions).empty());
            EXPECT_EQ(unions->Items().Count(), 0);
            EXPECT_TRUE(SubGroupNames(Hub()->SelectionManager()->GetSelectionPresets()).empty());
            EXPECT_EQ(Hub()->SelectionManager()->GetSelectionPresets()->Items().Count(), 0);
            EXPECT_EQ(morphs->GetCurrentMorphUnion(), nullptr);

            ASSERT_TRUE(import(folder + c.second));
            ASSERT_EQ(ObjectCount(), 1);
            EXPECT_EQ(SubGroupNames(unions), std::vector<std::string>{c.second});
            TVX_Object* object = Hub()->ObjectManager()->GetCurrentObject();
            ASSERT_NE(object, nullptr);
            TVX_Mesh* mesh = object->GetMesh();

            // The "Smile" dial: vertex 8 up by 0.1, vertex 11 along x by 0.01.
            TVX_MorphUnion* smile = dynamic_cast<TVX_MorphUnion*>(
                TVX_UtilityManager::FindThingyFromName(unions, "Smile"));
            ASSERT_NE(smile, nullptr);
            ASSERT_EQ(smile->GetItemCount(), 1);
            EXPECT_EQ(smile->GetItem(0)->GetOwnerMeshID(), mesh->GetID());
            const std::vector<float> before(mesh->resolvedVertices.data,
                                            mesh->resolvedVertices.data + 3 * mesh->GetVertexCount());
            Hub()->ClearHighlightedItems(nullptr);
            smile->SetMultiSelected(true);
            TVX_NamedCommandEvent dial;
            TVX_MorphStrengthChanged(dial, 100.0f);
            EXPECT_FLOAT_EQ(smile->GetItem(0)->strength, 1.0f);
            for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                SCOPED_TRACE(v);
                const float moved[3] = {v == 11 ? 0.01f : 0.0f, v == 8 ? 0.1f : 0.0f, 0.0f};
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(mesh->resolvedVertices.data[3 * v + axis] - before[3 * v + axis], moved[axis], 1e-6f);
            }
        }
        newProject();
    }
}

// An imported character's folder in the morph tree is read-only: "Create New
// Morph..." with it highlighted puts the new morph at the top instead.
TEST_F(FileCommands, ANewMorphIsNotPutIntoAnImportedCharactersFolder)
{
    IO()->ImportMorphs = true;
    IO()->ImportMaps = false;
    const std::string file = std::string(TARVIX_TEST_DATA) + "/io/Runtime/Libraries/Character/Fixture/Fixture.cr2";
    IO()->ConsiderImportingFile(file.c_str());
    ASSERT_TRUE(Run(11005));
    TVX_MorphManager* morphs = Hub()->MorphManager();
    TVX_MorphUnionGroup* unions = morphs->GetMorphUnions();
    TVX_TreeGroup* character = unions->GetChild();
    ASSERT_NE(character, nullptr);
    EXPECT_STREQ(character->GetName(), "Fixture.cr2");
    EXPECT_TRUE(character->IsReadOnly());
    ASSERT_NE(character->GetChild(), nullptr);
    for (TVX_TreeGroup* part = character->GetChild(); part; part = part->GetNext()) {
        SCOPED_TRACE(part->GetName());
        EXPECT_TRUE(part->IsReadOnly());
        unions->SelectItem(part->GetID(), false, false);
        const int before = unions->Items().Count();
        morphs->CreateNewMorph(nullptr);
        EXPECT_EQ(unions->Items().Count(), before + 1);
        EXPECT_FALSE(part->Items().Contains(morphs->GetCurrentMorphUnion()));
    }
}

// The reminder counts the minutes since the last save; past ten it insists.
TEST_F(FileCommands, SaveReminderTexts)
{
    struct Case {
        double seconds;
        int text;
        const char* minutes;
    };
    const Case cases[] = {{10.4 * 60, 1258, "10"}, {600.0, 1055, "10"}, {125.0, 1055, "2"}, {3600.0, 1258, "60"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Clear();
        TVX_SaveReminder().project.Stop();
        TVX_SaveReminder().project.SetTime(c.seconds);
        TVX_SaveReminder().reminder.Start();
        EXPECT_TRUE(Run(11031));
        std::string expected = Lang.GetText(c.text);
        expected.replace(expected.find("%.0f"), 4, c.minutes);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "! " + expected);
        EXPECT_FALSE(TVX_SaveReminder().reminder.IsTiming());
        EXPECT_EQ(TVX_SaveReminder().reminder.Read(), 0.0);
    }
}

// Three re-queues, then the start-up project; the default project only when
// the setting asks for it, a project from the command line always. A project
// from the command line is the current project file, as after Open: Save
// writes it back without asking for a name.
TEST_F(FileCommands, StartupProjectLoaderRunsOnItsFourthTurn)
{
    AddGridObject("Saved");
    const std::string project = files.Root() + "Start.tarvix";
    scripted.QueueFileChoice(project);
    Run(11013);
    scripted.QueueAnswer(TOSAnswer::Yes);
    Run(11008);
    ASSERT_EQ(ObjectCount(), 0);

    App->StartupProjectPath = project;
    App->LoadDefaultProject = false;
    Clear();
    KZMEvents_Clean();
    KZMEvents_PushEvent(11004);
    queued.clear();
    for (int drain = 0; drain < 3; ++drain) {
        TVX_ProcessEvents();
        EXPECT_EQ(ObjectCount(), 0);
    }
    EXPECT_EQ(Queued(11004), 3);
    TVX_ProcessEvents();
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(IO()->ProjectFileName, project);
    EXPECT_EQ(Queued(11004), 3);  // the fourth does not queue itself again
    EXPECT_EQ(Queued(12024), 1);  // the start's splash leaves the project in view
    install.Write("Data/Default.tarvix", ReadWholeFile(project));
    files.Write("Start.tarvix", "stale");
    const size_t dialogs = scripted.fileDialogs.size();
    Run(11012);
    EXPECT_EQ(scripted.fileDialogs.size(), dialogs);
    EXPECT_EQ(ReadWholeFile(project).rfind("Tarvix-5.1 Project File\n", 0), 0u);

    // The default project (any letter case) with the setting off: nothing.
    scripted.QueueAnswer(TOSAnswer::Yes);
    Run(11008);
    App->StartupProjectPath = OS.GetMainPath() + "DATA/default.TARVIX";
    Clear();
    KZMEvent last(11004);
    last.intParams[0] = 3;
    EXPECT_TRUE(Run(last));
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_TRUE(scripted.boxes.empty());

    // With the setting on it is loaded, but it is never the project Save
    // writes to: the installation's copy stays as it is.
    App->StartupProjectPath = OS.GetMainPath() + "Data/Default.tarvix";
    App->LoadDefaultProject = true;
    EXPECT_TRUE(Run(last));
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(IO()->ProjectFileName, "");
}

TEST_F(FileCommands, CommandsThatNeedAnObjectWarnAndShowTheManager)
{
    for (int command : {11020, 11033}) {
        SCOPED_TRACE(command);
        Clear();
        EXPECT_FALSE(Run(command));
        EXPECT_EQ(Queued(1007), 1);
    }
    // The warning is not repeated while it is the last line.
    EXPECT_EQ(std::string(OS.GetLastMessage()), "Please choose (or import) an object before proceeding.");
    EXPECT_FALSE(Run(11030));  // silently
    EXPECT_FALSE(Run(11007));
    EXPECT_FALSE(Run(11000));
}

TEST_F(FileCommands, ObjectExportToTheExportWindowsFile)
{
    AddGridObject("Grid", 1, 1);
    const std::string path = files.Root() + "Out.obj";
    TVX_FrontEnd().ExportWindowFileName.Install([&] { return path; });
    EXPECT_TRUE(Run(11021));
    EXPECT_EQ(messages.at(0), "> Exporting the OBJ file " + path);
    EXPECT_TRUE(OS.FileExists(path.c_str()));
    // "<multiple>" with nothing highlighted asks for nothing and writes nothing.
    Clear();
    Hub()->ObjectManager()->GetCurrentObject()->SetMultiSelected(false);
    TVX_FrontEnd().ExportWindowFileName.Install([] { return std::string("<multiple>"); });
    EXPECT_TRUE(Run(11021));
    EXPECT_TRUE(scripted.fileDialogs.empty());
    EXPECT_TRUE(messages.empty());
}

// The pose file and its companion; a refused overwrite keeps the first only.
TEST_F(FileCommands, MORExportWritesTheRemovalCompanion)
{
    TVX_Object* object = AddGridObject("Grid", 1, 1);
    Hub()->MorphManager()->CreateNewMorph("Smile");
    (void)object;
    const std::string path = files.Root() + "SmileMOR.PZ2";
    const std::string companion = files.Root() + "SmileREM.PZ2";
    TVX_FrontEnd().ExportWindowFileName.Install([&] { return path; });
    TVX_FrontEnd().ExportWindowMorphName.Install([] { return std::string("Smile"); });
    EXPECT_TRUE(Run(11028));
    EXPECT_TRUE(OS.FileExists(path.c_str()));
    ASSERT_TRUE(OS.FileExists(companion.c_str()));
    EXPECT_TRUE(scripted.boxes.empty());

    files.Write("SmileREM.PZ2", "kept");
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_TRUE(Run(11028));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "The following file already exists...\n\n" + companion +
                                          "\n\nWould you like to overwrite it?");
    EXPECT_EQ(ReadWholeFile(companion), "kept");
}

}  // namespace
