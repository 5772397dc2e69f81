// The legacy GL front end's dialogs and editors in the running program: each
// is built hidden on the GL main window at start-up, the command handlers
// reach it through the front-end hooks, it follows the scene after the
// refresh ids, and its OK path stores its options and queues the commands
// of its type, whose handlers then read the window's file name.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_FileCommands.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Text.h"
#include "io/TVX_IOManager.h"
#include "app/TVX_BrushImageLibrary.h"
#include "legacy/TVX_BrushTextureManagerNode.h"
#include "legacy/TVX_CR2ExportWindow.h"
#include "legacy/TVX_DeveloperGeometry.h"
#include "legacy/TVX_ManagerNode.h"
#include "legacy/TVX_ObjectManagerNode.h"
#include "legacy/TVX_ExportWindow.h"
#include "legacy/TVX_ImportWindow.h"
#include "legacy/TVX_LegacyWindows.h"
#include "legacy/TVX_OptionsWindow.h"
#include "legacy/TVX_RenderOptionsWindow.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "window/TVX_MainWindow.h"

namespace {

class LegacyWindows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
        KZMEvents_PushEvent(12024);  // the splash out of the way
        session.Run(0.2);
    }
    void TearDown() override { session.Reinstall(); }

    // Records the commands pushed from now on (and keeps them off the queue's run).
    void Record()
    {
        KZMEvents_Clean();
        pushed.clear();
        KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
            pushed.push_back(event->GetCommand());
            return true;
        });
    }
    // Clicks a button and runs the event it queued (its own callback) now.
    bool Click(TGui_Button* button)
    {
        KZMEvents_Clean();
        button->OnClick(-1, -1);
        std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent();
        if (!event) return false;
        pushed.clear();
        KZMEventFunc callback = event->GetCallBack();
        return callback && callback(event.get());
    }
    // Runs a command's handler now, as the queue does.
    static bool Run(int command) { return KZMProcessEventNow(nullptr, 0, command); }

    // An empty file of that name in the folder; "" when it cannot be made.
    static std::string EmptyFile(TempFolder& folder, const char* name)
    {
        const std::string path = folder.Path(name);
        std::FILE* out = std::fopen(path.c_str(), "w");
        if (!out) return "";
        std::fclose(out);
        return path;
    }
    static TVX_IOManager* IO() { return TVX_Hub()->IOManager(); }
    static TVX_Object* ImportCube()
    {
        if (!IO()->ImportObject(TARVIX_TEST_DATA "/mesh/cube.obj")) return nullptr;
        return TVX_Hub()->ObjectManager()->GetCurrentObject();
    }

    ProgramSession& session = ProgramSession::Get();
    std::vector<int> pushed;
};

// Start-up builds each window hidden as a top-level node of the GL main
// window, and the front-end hooks the command handlers call are answered.
TEST_F(LegacyWindows, BuiltHiddenOnTheMainWindowAtStartUp)
{
    TVX_MainWindow* main = TVX_GetMainWindow();
    ASSERT_NE(main, nullptr);
    const std::vector<std::pair<const char*, TGui_Node*>> windows = {
        {"import", TVX_GetLegacyImportWindow()},
        {"export", TVX_GetLegacyExportWindow()},
        {"character export", TVX_GetLegacyCR2ExportWindow()},
        {"options", TVX_GetLegacyOptionsWindow()},
        {"render options", TVX_GetLegacyRenderOptionsWindow()},
    };
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parent, main);
        EXPECT_FALSE(window->visible);
    }
    EXPECT_STREQ(TVX_GetLegacyOptionsWindow()->GetName(), Lang.GetText(9));
    EXPECT_STREQ(TVX_GetLegacyRenderOptionsWindow()->GetName(), "Render Options");
    EXPECT_STREQ(TVX_GetLegacyCR2ExportWindow()->GetName(), "CR2 Export Wizard");
    EXPECT_STREQ(TVX_GetLegacyExportWindow()->GetName(), Lang.GetText(5));
    // The export type list lists the IO manager's export types.
    TVX_ExportWindow* exportWindow = TVX_GetLegacyExportWindow();
    ASSERT_EQ(exportWindow->typeList->GetItemCount(), IO()->ExportTypes.Count());
    EXPECT_STREQ(exportWindow->typeList->firstChild->GetName(), "Image Maps");
}

// A display-group set is imported at once: 11027 is queued and the window
// is not touched; its handler imports the file the window holds.
TEST_F(LegacyWindows, ImportWindowQueuesTheSetImportForADisplayGroupSet)
{
    TempFolder folder;
    const std::string file = EmptyFile(folder, "layers.DisplayGroupSet");
    ASSERT_FALSE(file.empty());
    TVX_ImportWindow* window = TVX_GetLegacyImportWindow();
    ASSERT_NE(window, nullptr);
    Record();
    TVX_FrontEnd().ExecuteImportWindow(file);
    EXPECT_EQ(pushed, std::vector<int>{11027});
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(TVX_FrontEnd().ImportWindowFileName(), file);
    EXPECT_EQ(IO()->ImportTypes.cursorIndex, 3);
}

// The import command (11032) asks for a file; a cancelled dialog leaves the
// file name empty and queues nothing; an unknown extension is warned about
// with text 488 and queues nothing.
TEST_F(LegacyWindows, ImportWindowAsksForAFileAndRefusesUnknownTypes)
{
    ScriptedOS scripted;
    TVX_ImportWindow* window = TVX_GetLegacyImportWindow();
    ASSERT_NE(window, nullptr);
    Record();
    EXPECT_TRUE(Run(11032));
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_TRUE(window->FileName().empty());
    EXPECT_TRUE(pushed.empty());

    TempFolder folder;
    const std::string file = EmptyFile(folder, "notes.txt");
    ASSERT_FALSE(file.empty());
    scripted.QueueFileChoice(file);
    EXPECT_TRUE(Run(11032));
    char expected[256];
    std::snprintf(expected, sizeof expected, Lang.GetText(488), "txt");
    EXPECT_STREQ(OS.GetLastMessage(), expected);
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(window->FileName(), file);
    EXPECT_FALSE(window->visible);
}

// An OBJ loads the IO manager's options into the window; "Ok" stores the
// edited ones (the scale as a percentage) and queues 11006, whose handler
// imports the window's file. As a morph target (12021 re-lays the window)
// it imports the morph, queues only the refresh and stores no OBJ option.
TEST_F(LegacyWindows, ImportWindowOkStoresTheOptionsAndQueuesTheImport)
{
    TVX_ImportWindow* window = TVX_GetLegacyImportWindow();
    ASSERT_NE(window, nullptr);
    TVX_IOManager* io = IO();
    io->FlipNormalsOnImport = true;
    io->CenterOnImport = false;
    io->ScaleFactor = 2.5f;
    TVX_Hub()->UtilityManager()->WeldThreshold = 6;
    const std::string cube = TARVIX_TEST_DATA "/mesh/cube.obj";
    TVX_FrontEnd().ExecuteImportWindow(cube);
    EXPECT_FALSE(window->visible);  // full-window mode: prepared, never shown
    EXPECT_TRUE(window->flipNormals->pressed);
    EXPECT_FALSE(window->centerObject->pressed);
    EXPECT_FLOAT_EQ(window->scale->field->GetFloatValue(), 250.0f);
    EXPECT_FLOAT_EQ(window->precision->gauge->value, 6.0f);
    EXPECT_STREQ(window->GetName(), Lang.GetText(203));
    EXPECT_TRUE(window->asMorphTarget->visible);
    EXPECT_TRUE(window->scaleObject->visible);
    EXPECT_FALSE(window->mergeSet->visible);
    EXPECT_FALSE(window->importMorphs->visible);

    window->flipNormals->pressed = false;
    window->centerObject->pressed = true;
    window->scale->field->SetFloatValue(50.0f, nullptr, false);
    Record();
    ASSERT_TRUE(Click(window->okButton));
    EXPECT_EQ(pushed, std::vector<int>{11006});
    EXPECT_FALSE(io->FlipNormalsOnImport);
    EXPECT_TRUE(io->CenterOnImport);
    EXPECT_FLOAT_EQ(io->ScaleFactor, 0.5f);
    EXPECT_EQ(TVX_FrontEnd().ImportWindowFileName(), cube);

    // The handler of 11006 imports the window's file.
    session.Reinstall();
    const int before = TVX_Hub()->ObjectManager()->GetObjectQueue(0).Count();
    EXPECT_TRUE(Run(11006));
    EXPECT_EQ(TVX_Hub()->ObjectManager()->GetObjectQueue(0).Count(), before + 1);

    // As a morph target: 12021 disables the OBJ options, "Ok" imports a morph.
    TVX_FrontEnd().ExecuteImportWindow(cube);
    window->asMorphTarget->pressed = true;
    EXPECT_TRUE(Run(12021));
    EXPECT_FALSE(window->scaleObject->IsEnabled());
    EXPECT_FALSE(window->flipNormals->IsEnabled());
    EXPECT_TRUE(window->internalNames->IsEnabled());
    window->centerObject->pressed = false;
    TVX_Mesh* mesh = TVX_Hub()->ObjectManager()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);
    const int morphs = mesh->GetMorphQueue().Count();
    Record();
    ASSERT_TRUE(Click(window->okButton));
    EXPECT_EQ(pushed, std::vector<int>{12022});
    EXPECT_TRUE(io->CenterOnImport);
    EXPECT_EQ(mesh->GetMorphQueue().Count(), morphs + 1);
}

// A selection set with "Merge Set" cleared asks before replacing: no keeps
// everything and queues nothing; yes stores the option and queues 11023.
TEST_F(LegacyWindows, ImportWindowAsksBeforeReplacingASet)
{
    ScriptedOS scripted;
    TempFolder folder;
    const std::string file = EmptyFile(folder, "sets.SelSet");
    ASSERT_FALSE(file.empty());
    TVX_ImportWindow* window = TVX_GetLegacyImportWindow();
    ASSERT_NE(window, nullptr);
    IO()->MergeSelectionSets = true;
    TVX_FrontEnd().ExecuteImportWindow(file);
    EXPECT_TRUE(window->mergeSet->visible);
    EXPECT_TRUE(window->mergeSet->pressed);
    EXPECT_STREQ(window->GetName(), "Import Selectin Set");
    window->mergeSet->pressed = false;
    Record();
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(Click(window->okButton));
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(IO()->MergeSelectionSets);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Click(window->okButton));
    EXPECT_EQ(pushed, std::vector<int>{11023});
    EXPECT_FALSE(IO()->MergeSelectionSets);
}

// The export command (11033) fills the window from the IO manager; the CR2
// and MOR entries are usable only for an object read from a CR2 or CRZ file
// (else disabled with hint 405); a click on the list (12020) makes the entry
// the current export type; "Ok" stores the OBJ options, asks for the file and
// queues 11021, whose handler writes the window's file.
TEST_F(LegacyWindows, ExportWindowFollowsTheTypeAndQueuesTheExport)
{
    ScriptedOS scripted;
    TVX_Object* object = ImportCube();
    ASSERT_NE(object, nullptr);
    TVX_ExportWindow* window = TVX_GetLegacyExportWindow();
    ASSERT_NE(window, nullptr);
    TVX_IOManager* io = IO();
    io->ExportGroups = false;
    io->ExportTypes.cursorIndex = 1;  // OBJ
    EXPECT_TRUE(Run(11033));
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->typeList->selectedIndex, 1);
    EXPECT_FALSE(window->groups->pressed);
    EXPECT_TRUE(window->groups->visible);
    EXPECT_FALSE(window->autoRig->visible);
    // The imported figure's current morph is named in the MOR fields.
    TVX_Mesh* mesh = object->GetMesh();
    ASSERT_NE(mesh->GetCurrentMorph(), nullptr);
    EXPECT_STREQ(window->morphName->field->GetText(), mesh->GetCurrentMorph()->GetName());
    EXPECT_TRUE(window->channel->IsEnabled());
    mesh->SetCurrentMorph(nullptr);
    io->ExportTypes.cursorIndex = 7;  // MOR: without a current morph, no "Ok"
    EXPECT_TRUE(Run(11033));
    EXPECT_STREQ(window->morphName->field->GetText(), "<no current morph>");
    EXPECT_FALSE(window->channel->IsEnabled());
    EXPECT_FALSE(window->okButton->IsEnabled());
    window->okButton->Enable();
    io->ExportTypes.cursorIndex = 1;
    EXPECT_TRUE(Run(11033));
    // Entries with "CR2" or "MOR" in their caption, for an object named "cube".
    std::vector<std::string> disabled;
    for (TGui_Node* item = window->typeList->firstChild; item; item = item->nextSibling) {
        if (item->IsEnabled()) continue;
        disabled.push_back(item->GetName());
        EXPECT_NE(std::string(item->GetHint()).find(Lang.GetText(405)), std::string::npos);
    }
    EXPECT_EQ(disabled, (std::vector<std::string>{"CR2 File", "MOR Injection File"}));
    object->SetName("figure.CrZ");
    window->Update();
    for (TGui_Node* item = window->typeList->firstChild; item; item = item->nextSibling) EXPECT_TRUE(item->IsEnabled());

    // A click on the CR2 entry (position 6) shows the character options.
    window->typeList->SetIndex(6);
    EXPECT_TRUE(Run(12020));
    EXPECT_EQ(io->ExportTypes.cursorIndex, 6);
    EXPECT_TRUE(window->autoRig->visible);
    EXPECT_TRUE(window->wizardButton->visible);
    EXPECT_FALSE(window->groups->visible);

    window->typeList->SetIndex(1);
    EXPECT_TRUE(Run(12020));
    window->groups->pressed = true;
    TempFolder folder;
    const std::string file = folder.Path("written.obj");
    scripted.QueueFileChoice(file);
    Record();
    ASSERT_TRUE(Click(window->okButton));
    EXPECT_EQ(pushed, std::vector<int>{11021});
    EXPECT_TRUE(io->ExportGroups);
    EXPECT_EQ(TVX_FrontEnd().ExportWindowFileName(), file);
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    session.Reinstall();
    EXPECT_TRUE(Run(11021));
    EXPECT_TRUE(TOS::FileExists(file.c_str()));
}

// The character export page's buttons queue 1025..1027; their handler
// presets the three character options, reopens the export window (11033) and
// hides the page (through the page hook).
TEST_F(LegacyWindows, CharacterExportPagePresetsTheOptions)
{
    TVX_CR2ExportWindow* page = TVX_GetLegacyCR2ExportWindow();
    ASSERT_NE(page, nullptr);
    Record();
    EXPECT_TRUE(Run(12025));  // opened from the export window's wizard button
    page->visible = true;     // as if it could be seen
    KZMEvents_Clean();
    page->newCharacterButton->OnClick(-1, -1);
    std::unique_ptr<KZMEvent> click = KZMEvents_PopEvent();
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->GetCommand(), 1027);
    TVX_IOManager* io = IO();
    io->CR2AutoRig = io->CR2SaveNewOBJ = io->CR2SetupFullBodyMorphs = false;
    pushed.clear();
    EXPECT_TRUE(KZMProcessEventNow(click.get()));
    EXPECT_TRUE(io->CR2AutoRig && io->CR2SaveNewOBJ && io->CR2SetupFullBodyMorphs);
    EXPECT_EQ(pushed, std::vector<int>{11033});
    EXPECT_FALSE(page->visible);
    EXPECT_EQ(page->simpleMorphsButton->clickEvent->GetCommand(), 1025);
    EXPECT_EQ(page->bodyMorphsButton->clickEvent->GetCommand(), 1026);
}

// The options window (12027) shows the settings; OK stores the undo limit
// rounded half away from zero, the default-project flag and the reminder in
// seconds; Cancel stores nothing but keeps a brightness moved live.
TEST_F(LegacyWindows, OptionsWindowShowsAndStoresTheSettings)
{
    TVX_OptionsWindow* window = TVX_GetLegacyOptionsWindow();
    ASSERT_NE(window, nullptr);
    App->UndoLimit = 1024;
    App->LoadDefaultProject = false;
    TVX_SaveReminder().interval = 0;
    EXPECT_TRUE(Run(12027));
    EXPECT_FALSE(window->visible);
    window->OnUpdateContents();
    EXPECT_STREQ(window->undoGauge->gauge->GetName(), "1024 MB");
    EXPECT_STREQ(window->reminderGauge->gauge->GetName(), "Disabled");
    EXPECT_FALSE(window->defaultProjectBox->pressed);
    TVX_SaveReminder().interval = 600;
    EXPECT_TRUE(Run(12027));
    window->OnUpdateContents();
    char minutes[64];
    std::snprintf(minutes, sizeof minutes, "10.0 %s", Lang.GetText(617));
    EXPECT_STREQ(window->reminderGauge->gauge->GetName(), minutes);

    window->undoGauge->gauge->SetValue(1023.5f, false);
    window->defaultProjectBox->pressed = true;
    window->reminderGauge->gauge->SetValue(3, false);
    window->visible = true;
    ASSERT_TRUE(Click(window->okButton));
    EXPECT_EQ(App->UndoLimit, 1024);
    EXPECT_TRUE(App->LoadDefaultProject);
    EXPECT_FLOAT_EQ(TVX_SaveReminder().interval, 180.0f);
    EXPECT_FALSE(window->visible);

    // The brightness row is bound to the live setting 2039.
    App->InterfaceBrightness = 0.5f;
    TGui_Gauge* brightness = nullptr;
    for (TGui_Node* child = window->firstChild; child; child = child->nextSibling)
        if (auto* row = dynamic_cast<TGui_TextAndGauge*>(child); row && row->gauge->liveFloatEvent) brightness = row->gauge;
    ASSERT_NE(brightness, nullptr);
    brightness->SetValue(80, true);
    EXPECT_FLOAT_EQ(App->InterfaceBrightness, 0.8f);
}

// The render options window (12026) shows the render defaults; OK applies
// every control and, outside Quick Render View, prints the hotkey warning.
TEST_F(LegacyWindows, RenderOptionsWindowAppliesTheSettingsOnOk)
{
    TVX_RenderOptionsWindow* window = TVX_GetLegacyRenderOptionsWindow();
    ASSERT_NE(window, nullptr);
    TVX_RenderManager* render = TVX_Hub()->RenderManager();
    render->UseDefaultSettings();
    EXPECT_TRUE(Run(12026));
    EXPECT_NE(window->viewportPanel, nullptr);
    EXPECT_FALSE(window->visible);
    EXPECT_FLOAT_EQ(window->qualityGauge->gauge->value, 80.0f);
    EXPECT_FLOAT_EQ(window->displacementGauge->gauge->value, 100.0f);
    EXPECT_FLOAT_EQ(window->bumpGauge->gauge->value, 100.0f);
    for (TGui_CheckBox* box : {window->colorMapsBox, window->bumpMapsBox, window->transparencyMapsBox,
                               window->displacementMapsBox, window->ambientMapsBox, window->specularMapsBox})
        EXPECT_TRUE(box->pressed) << box->GetName();
    EXPECT_FALSE(window->mixBox->pressed);
    EXPECT_FALSE(window->doubleSidedBox->pressed);

    window->qualityGauge->gauge->SetValue(50, false);
    window->bumpGauge->gauge->SetValue(-250, false);
    window->mixBox->pressed = true;
    window->ambientMapsBox->pressed = false;
    TGui_Button* ok = nullptr;
    for (TGui_Node* child = window->firstChild; child; child = child->nextSibling)
        if (auto* button = dynamic_cast<TGui_Button*>(child); button && std::string(button->GetName()) == "OK") ok = button;
    ASSERT_NE(ok, nullptr);
    TVX_GetViewportManager()->SetSpecialDisplayMode(0);
    ASSERT_TRUE(Click(ok));
    EXPECT_FLOAT_EQ(render->RenderQuality, 0.5f);
    EXPECT_FLOAT_EQ(render->GlobalBumpStrength, -2.5f);
    EXPECT_FLOAT_EQ(render->GlobalDisplacementStrength, 1.0f);
    EXPECT_TRUE(render->RenderMixColors);
    EXPECT_FALSE(render->RenderAmbientMaps);
    EXPECT_TRUE(render->RenderSpecularMaps);
    EXPECT_STREQ(OS.GetLastMessage(), "Press the [b]R[/b] hotkey to toggle the [b]Quick Render[/b] mode.");
}

// Every new material gets its editor on the GL main window: a row per shown
// channel (Glossy has none) with its gauges and map choices; 12017 rebuilds
// it from the material, and once the material is gone it disposes of itself.
TEST_F(LegacyWindows, ANewMaterialGetsItsEditor)
{
    TVX_Object* object = ImportCube();
    ASSERT_NE(object, nullptr);
    object->SetMultiSelected(true);
    ASSERT_TRUE(Run(6025));  // every vertex selected: the new material takes them
    TVX_MaterialManager* materials = TVX_Hub()->MaterialManager();
    KZMEvents_Clean();
    materials->CreateNewMaterial("Painted");
    TVX_Mesh* mesh = object->GetMesh();
    TKZMMaterial* material = nullptr;
    for (TKZMMaterial* each : TVX_MeshMaterials(mesh))
        if (std::string(each->GetName()) == "Painted") material = each;
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(TVX_FindMaterialEditor(material->GetID()), nullptr);
    session.Run(0.3);  // the queue runs the material's event
    TVX_SingleMaterialEditorWindow* editor = TVX_FindMaterialEditor(material->GetID());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent, TVX_GetMainWindow());
    EXPECT_EQ(editor->objectID, object->GetID());
    EXPECT_EQ(std::string(editor->GetName()), std::string("Painted (") + object->GetName() + ")");
    const auto rowNames = [&] {
        std::vector<std::string> names;
        for (TGui_Node* row = editor->firstChild; row; row = row->nextSibling)
            names.push_back(row->firstChild ? row->firstChild->GetName() : "");
        return names;
    };
    std::vector<std::string> expected = {"[b]Channel[/b]"};
    for (int i = 0; i < material->GetChannelCount(); ++i)
        if (material->GetChannel(i)->displayFlags[0]) expected.push_back(material->GetChannel(i)->GetName());
    EXPECT_EQ(rowNames(), expected);
    EXPECT_EQ(expected.size(), 7u);  // all but Glossy
    // The Bump row: its strength gauge sends 1041, its offset gauge 1042.
    TKZMMaterialChannel* bump = material->GetChannelFromName("Bump");
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(bump->useOffset);
    std::vector<int> gaugeCommands;
    for (TGui_Node* row = editor->firstChild; row; row = row->nextSibling) {
        if (std::string(row->firstChild->GetName()) != "Bump") continue;
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            if (auto* gauge = dynamic_cast<TGui_TextAndGauge*>(child)) {
                gaugeCommands.push_back(gauge->gauge->changeEvent->GetCommand());
                EXPECT_STREQ(gauge->gauge->changeEvent->GetStringParameter(0), "Bump");
                EXPECT_EQ(gauge->gauge->changeEvent->idParams[0], material->GetID());
                EXPECT_EQ(gauge->gauge->changeEvent->idParams[1], mesh->GetID());
            }
    }
    EXPECT_EQ(gaugeCommands, (std::vector<int>{1041, 1042}));

    // 12017 rebuilds it from the material: a channel no longer shown loses its row.
    material->GetChannelFromName("Ambient")->displayFlags[0] = false;
    EXPECT_TRUE(Run(12017));
    expected.erase(std::find(expected.begin(), expected.end(), "Ambient"));
    EXPECT_EQ(rowNames(), expected);

    // The row's triangle (int 0 = 0) closes an open editor; the next frame disposes of it.
    KZMEvent toggle(OnExpandMaterial, material->GetID(), -1);
    toggle.idParams[0] = object->GetID();
    toggle.idParams[1] = material->GetID();
    EXPECT_FALSE(OnExpandMaterial(&toggle));
    EXPECT_FALSE(editor->visible);
    session.Run(0.3);
    EXPECT_EQ(TVX_FindMaterialEditor(material->GetID()), nullptr);
}

// A one-colour picture file of that size.
bool WritePicture(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetRGB(x, y, r, g, b);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

// The library entry of that name in a group, its sub-groups and the groups after it.
TBrushImageLibraryEntry* FindEntry(TVX_TreeGroup* group, const char* name)
{
    for (; group; group = group->GetNext()) {
        for (int i = 0; i < group->Items().Count(); ++i)
            if (std::string(group->Items()[i]->GetName()) == name)
                return dynamic_cast<TBrushImageLibraryEntry*>(group->Items()[i]);
        if (TBrushImageLibraryEntry* found = FindEntry(group->GetChild(), name)) return found;
    }
    return nullptr;
}

// The thumbnails of a picker: the command each queues and its entry's name.
std::vector<std::pair<int, std::string>> Thumbnails(TVX_BrushTextureManagerNode* node)
{
    std::vector<std::pair<int, std::string>> found;
    for (TGui_Node* row = node->list->listNode->firstChild; row; row = row->nextSibling)
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            if (child->width == 32 && child->height == 32 && child->clickEvent) {
                TKZMThingy* entry = GetThingyFromID(child->clickEvent->GetOwnerID());
                found.emplace_back(child->clickEvent->GetCommand(), entry ? entry->GetName() : "");
            }
    return found;
}

// Both pickers are built hidden at start-up; the libraries read from disc
// show after 12022, each file as a 32 x 32 thumbnail (the shapes' inverted)
// that queues the pick command, the load entry the load command; 14004
// shows the image picker and picking an entry hides it again.
TEST_F(LegacyWindows, BrushLibrariesListTheirFilesAndPickOne)
{
    TVX_BrushTextureManagerNode* images = TVX_GetLegacyBrushLibrary(false);
    TVX_BrushTextureManagerNode* shapes = TVX_GetLegacyBrushLibrary(true);
    ASSERT_NE(images, nullptr);
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(images->parent, TVX_GetMainWindow());
    EXPECT_FALSE(images->visible);
    EXPECT_FALSE(shapes->visible);
    int width = 0, height = 0;
    TVX_FrontEnd().BrushLibrarySize(false, width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(300, 350));
    TVX_FrontEnd().BrushLibrarySize(true, width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(300, 200));

    TempFolder installation;
    const std::string savedMain = OS.GetMainPath();
    ASSERT_TRUE(WritePicture(installation.Path("Images/01-Basic/Dots.png"), 4, 4, 200, 100, 50));
    ASSERT_TRUE(WritePicture(installation.Path("Images/07-Nature/Leaf.png"), 8, 8, 10, 20, 30));
    ASSERT_TRUE(WritePicture(installation.Path("BrushShapes/Round.png"), 4, 4, 200, 100, 50));
    OS.SetMainPath(installation.Root());
    TVX_UpdateBrushImageLibraryFromDisc();
    TVX_UpdateBrushShapesFromDisc();
    OS.SetMainPath(savedMain);
    EXPECT_TRUE(Run(12022));
    // Folders start collapsed; their rows' buttons expand them (and refresh).
    std::vector<TVX_ManagerListItemCollapseButton*> folderButtons;
    for (TGui_Node* row = images->list->listNode->firstChild; row; row = row->nextSibling)
        if (auto* item = dynamic_cast<TVX_ManagerListItem*>(row); item && item->collapseButton)
            folderButtons.push_back(item->collapseButton);
    ASSERT_EQ(folderButtons.size(), 2u);
    EXPECT_EQ(Thumbnails(images).size(), 2u);
    for (TVX_ManagerListItemCollapseButton* button : folderButtons) {
        EXPECT_TRUE(button->collapsed);
        Record();
        ASSERT_TRUE(Click(button));
        EXPECT_EQ(pushed, std::vector<int>{12022});
    }
    session.Reinstall();
    EXPECT_TRUE(Run(12022));
    EXPECT_EQ(Thumbnails(images), (std::vector<std::pair<int, std::string>>{
                                      {14006, "___NoTexture"}, {11001, "___LoadTexture"}, {14006, "Dots"}, {14006, "Leaf"}}));
    EXPECT_EQ(Thumbnails(shapes),
              (std::vector<std::pair<int, std::string>>{{11002, "___LoadTexture"}, {14005, "Round"}}));
    // The folder row shows the folder's name without its ordering number.
    std::vector<std::string> captions;
    for (TGui_Node* row = images->list->listNode->firstChild; row; row = row->nextSibling)
        if (auto* item = dynamic_cast<TVX_ManagerListItem*>(row); item && item->group) captions.push_back(item->text->GetName());
    EXPECT_EQ(captions, (std::vector<std::string>{images->list->listNode->firstChild ? App->BrushImages->GetName() : "",
                                                  "Basic", "Nature"}));
    // Same picture, same colour: a brush image keeps it, a brush shape inverts it.
    const auto firstPixel = [](TBrushImageLibraryEntry* entry) {
        const unsigned char* p = entry->preview ? entry->preview->GetPixels() : nullptr;
        return p ? std::vector<int>{p[0], p[1], p[2]} : std::vector<int>{};
    };
    TBrushImageLibraryEntry* dots = FindEntry(App->BrushImages.get(), "Dots");
    TBrushImageLibraryEntry* round = FindEntry(App->BrushShapes.get(), "Round");
    ASSERT_TRUE(dots && round);
    ASSERT_EQ(dots->preview->GetWidth(), 32);
    EXPECT_EQ(firstPixel(dots), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(firstPixel(round), (std::vector<int>{55, 155, 205}));

    // A collapsed folder shows only its own row; the folder after it follows.
    TVX_TreeGroup* basic = App->BrushImages->GetChild();
    ASSERT_NE(basic, nullptr);
    basic->SetCollapsed(true);
    EXPECT_TRUE(Run(12022));
    EXPECT_EQ(Thumbnails(images), (std::vector<std::pair<int, std::string>>{
                                      {14006, "___NoTexture"}, {11001, "___LoadTexture"}, {14006, "Leaf"}}));

    // 14004 opens the picker, a pick loads the entry and hides it.
    std::string loaded;
    TVX_FrontEnd().LoadBrushTexture.Install([&loaded](const std::string& path) { loaded = path; });
    KZMEvent show(14004);  // from a widget of the main window
    show.SetDispatcher(images->header);
    EXPECT_TRUE(KZMProcessEventNow(&show));
    EXPECT_TRUE(images->visible);
    KZMEvent pick(dots->GetID(), 14006);
    EXPECT_TRUE(KZMProcessEventNow(&pick));
    EXPECT_EQ(loaded, dots->GetFilePath());
    EXPECT_FALSE(images->visible);
}

// The no-texture entry's thumbnail is its interface graphic's colours with
// the alpha dropped, 32 x 32 RGB like every other thumbnail, made without a
// warning. (The installation's graphic has an alpha channel.)
TEST_F(LegacyWindows, TheNoTextureEntryShowsItsGraphicAsAnRGBThumbnail)
{
    std::vector<std::string> warnings;
    OS.AssignOnWarningMessage([&warnings](const char* text) { warnings.push_back(text); });
    TBrushImageLibraryEntry* entry = FindEntry(App->BrushImages.get(), "___NoTexture");
    ASSERT_NE(entry, nullptr);
    TVX_GL_Texture* graphic = TVX_GL_GetTextureFromList("NoTexture");
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->pixels, nullptr);
    ASSERT_EQ(graphic->GetColorDepth(), 4);
    // The expected thumbnail: the graphic's red, green and blue, resized.
    const size_t count = static_cast<size_t>(graphic->width) * static_cast<size_t>(graphic->height);
    std::vector<unsigned char> rgb(count * 3);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = graphic->pixels[i * 4 + c];
    TKZMImageMap expected;
    expected.CreateWithPixelData(rgb.data(), graphic->width, graphic->height, 3, false);
    ASSERT_TRUE(expected.Resize(32, 32, KZMImageMap_Resize_Smooth));
    // Made again, as on the picker's first showing.
    entry->preview.reset();
    EXPECT_TRUE(Run(12022));
    ASSERT_NE(entry->preview, nullptr);
    EXPECT_EQ(entry->preview->GetWidth(), 32);
    EXPECT_EQ(entry->preview->GetHeight(), 32);
    EXPECT_EQ(entry->preview->GetBytesPerPixel(), 3);
    ASSERT_NE(entry->preview->GetPixels(), nullptr);
    EXPECT_EQ(std::vector<unsigned char>(entry->preview->GetPixels(), entry->preview->GetPixels() + 32 * 32 * 3),
              std::vector<unsigned char>(expected.GetPixels(), expected.GetPixels() + 32 * 32 * 3));
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

// A picker whose library is gone stays empty and says so once in the log;
// it never stops the user with a box, however often it is refreshed.
TEST_F(LegacyWindows, APickerWithoutItsLibraryStaysEmptyWithoutABox)
{
    ScriptedOS scripted;
    TVX_BrushTextureManagerNode* images = TVX_GetLegacyBrushLibrary(false);
    ASSERT_NE(images, nullptr);
    std::vector<std::string> logged;
    OS.AssignOnDebugMessage([&logged](const char* text) { logged.push_back(text); });
    images->libraryRootID = 0xfffffff0u;  // no such group
    for (int refresh = 0; refresh < 3; ++refresh) EXPECT_TRUE(Run(12022));
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_EQ(logged, std::vector<std::string>{"Please update the Image library ID in UpdateBrushLibrary()"});
    EXPECT_EQ(images->list->listNode->firstChild, nullptr);
    EXPECT_EQ(images->libraryRootID, 0u);
}

// The developer triangle test appends one triangle of three new vertices to
// the current mesh and says so.
TEST_F(LegacyWindows, TheTriangleTestAppendsATriangle)
{
    ScriptedOS scripted;
    TVX_Object* object = ImportCube();
    ASSERT_NE(object, nullptr);
    TVX_Mesh* mesh = object->GetMesh();
    const int vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
    TestNewGeometry();
    ASSERT_EQ(mesh->GetVertexCount(), vertices + 3);
    ASSERT_EQ(mesh->GetPolygonCount(), polygons + 1);
    const TKZMPolygon& triangle = mesh->GetPolygon(polygons);
    ASSERT_EQ(triangle.count, 3);
    const float corners[3][3] = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(triangle.points[i].v, vertices + i);
        EXPECT_EQ(triangle.points[i].vt, -1);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh->baseVertices.Element(vertices + i)[c], corners[i][c]);
    }
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Done!");
}

// The tree's rows as "depth caption" lines, the caption of a row being its
// caption text (or, for a detail row, its check box, drop-down or gauge).
std::vector<std::string> TreeRows(TVX_ObjectManagerNode* node)
{
    std::vector<std::string> rows;
    for (TGui_Node* row = node->listNode->firstChild; row; row = row->nextSibling) {
        auto* item = dynamic_cast<TVX_ManagerListItem*>(row);
        if (!item) continue;
        std::string caption = item->text->visible ? item->text->GetName() : "";
        for (TGui_Node* child = row->firstChild; child && caption.empty(); child = child->nextSibling) {
            if (auto* box = dynamic_cast<TGui_CheckBox*>(child)) caption = std::string("[x] ") + box->GetName();
            if (auto* gauge = dynamic_cast<TGui_TextAndGauge*>(child)) caption = std::string("gauge ") + gauge->label->GetName();
            if (auto* drop = dynamic_cast<TGui_DropDownBox*>(child)) caption = std::string("choose ") + drop->GetName();
        }
        rows.push_back(std::to_string(item->depth) + " " + caption);
    }
    return rows;
}

TVX_ManagerListItem* TreeRow(TVX_ObjectManagerNode* node, const std::string& caption)
{
    for (TGui_Node* row = node->listNode->firstChild; row; row = row->nextSibling)
        if (auto* item = dynamic_cast<TVX_ManagerListItem*>(row); item && caption == item->text->GetName()) return item;
    return nullptr;
}

// The scene tree is built hidden at start-up; an empty scene gives the
// "Objects" row, the two union trees with their placeholders and the two
// collapsed sections. After 12022 an imported object is listed, current
// (its red marker) with its details while expanded, and its materials show
// under the expanded "Materials" section.
TEST_F(LegacyWindows, ManagerTreeFollowsTheScene)
{
    TVX_ObjectManagerNode* tree = TVX_GetLegacyObjectManagerNode();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->parent, TVX_GetMainWindow());
    EXPECT_FALSE(tree->visible);
    EXPECT_EQ(tree->width, 460);
    EXPECT_TRUE(Run(12022));
    // Collapsed union trees show only their own rows; expanded and empty,
    // a placeholder each.
    EXPECT_EQ(TreeRows(tree).size(), 5u);
    TVX_Hub()->SelectionManager()->GetSelectionPresets()->SetCollapsed(false);
    TVX_Hub()->MorphManager()->GetMorphUnions()->SetCollapsed(false);
    EXPECT_TRUE(Run(12022));
    const std::string objects = Lang.GetText(398);
    const auto unionTop = [](TVX_TreeGroup* group) { return std::string(group->GetName()); };
    const std::string selectionTop = unionTop(TVX_Hub()->SelectionManager()->GetSelectionPresets());
    const std::string morphTop = unionTop(TVX_Hub()->MorphManager()->GetMorphUnions());
    EXPECT_EQ(TreeRows(tree), (std::vector<std::string>{"0 " + objects, "0 " + selectionTop,
                                                        std::string("1 ") + Lang.GetText(1327), "0 " + morphTop,
                                                        std::string("1 ") + Lang.GetText(1328),
                                                        std::string("0 ") + Lang.GetText(346),
                                                        std::string("0 ") + Lang.GetText(356)}));
    // Every second row is 10% darker; none draws its surface unhighlighted.
    TGui_Node* first = tree->listNode->firstChild;
    EXPECT_FLOAT_EQ(first->nextSibling->backgroundColor[0], 0.9f * first->backgroundColor[0]);
    EXPECT_FALSE(first->drawSurface);

    TVX_Object* object = ImportCube();
    ASSERT_NE(object, nullptr);
    object->SetCollapsed(false);
    // The section's folder button expands "Materials" (and asks for the refresh).
    TVX_ManagerListItem* materials = TreeRow(tree, Lang.GetText(346));
    ASSERT_NE(materials, nullptr);
    Record();
    ASSERT_TRUE(Click(materials->collapseButton));
    EXPECT_EQ(pushed, std::vector<int>{12022});
    session.Reinstall();
    EXPECT_TRUE(Run(12022));
    const std::vector<std::string> rows = TreeRows(tree);
    const auto at = [&rows](const std::string& row) { return std::find(rows.begin(), rows.end(), row) - rows.begin(); };
    const std::string name = object->GetName();
    ASSERT_LT(at("1 " + name), static_cast<long>(rows.size()));
    const std::vector<std::string> details = {
        "3 " + (std::string(Lang.GetText(1198)) + " - " + std::to_string(object->GetMesh()->GetVertexCount())),
        "3 " + (std::string(Lang.GetText(1199)) + " - " + std::to_string(object->GetMesh()->GetPolygonCount())),
        "3 " + (std::string(Lang.GetText(1200)) + " - " + std::to_string(object->GetMesh()->GetTVertexCount())),
        std::string("4 ") + Lang.GetText(1608),
        std::string("4 [x] ") + Lang.GetText(1194),
        std::string("4 [x] ") + Lang.GetText(1209),
        std::string("4 ") + Lang.GetText(1607),
        std::string("4 [x] ") + Lang.GetText(423),
        std::string("4 choose ") + Lang.GetText(751),
        std::string("4 gauge ") + Lang.GetText(748),
        std::string("4 gauge ") + Lang.GetText(585),
    };
    ASSERT_LE(at("1 " + name) + 1 + static_cast<long>(details.size()), static_cast<long>(rows.size()));
    EXPECT_EQ(std::vector<std::string>(rows.begin() + at("1 " + name) + 1, rows.begin() + at("1 " + name) + 1 + details.size()),
              details);
    // The current object carries the red marker.
    TVX_ManagerListItem* objectRow = TreeRow(tree, name);
    ASSERT_NE(objectRow, nullptr);
    bool marker = false;
    for (TGui_Node* child = objectRow->firstChild; child; child = child->nextSibling)
        marker |= child->width == 8 && child->height == 8 && child->backgroundColor[0] == 1 && child->backgroundColor[1] == 0;
    EXPECT_TRUE(marker);
    // One object: its materials directly under the section, at depth 2.
    const std::vector<TKZMMaterial*> meshMaterials = TVX_MeshMaterials(object->GetMesh());
    ASSERT_FALSE(meshMaterials.empty());
    EXPECT_LT(at("2 " + std::string(meshMaterials[0]->GetName())), static_cast<long>(rows.size()));
}

// A click on an object row highlights it and asks for the refresh; the same
// click on the sole highlighted row changes nothing and asks for none; a
// material's triangle opens its editor and the rebuilt row shows it open.
TEST_F(LegacyWindows, ManagerTreeRowsActOnTheScene)
{
    TVX_Object* object = ImportCube();
    ASSERT_NE(object, nullptr);
    TVX_ObjectManagerNode* tree = TVX_GetLegacyObjectManagerNode();
    ASSERT_NE(tree, nullptr);
    TVX_Hub()->ObjectManager()->GetObjectTree()->UnhighlightItems();
    TVX_MaterialsSectionHolder()->SetCollapsed(false);
    EXPECT_TRUE(Run(12022));
    TVX_ManagerListItem* row = TreeRow(tree, object->GetName());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->drawSurface);
    const auto clickRow = [&](TGui_Node* node) {
        KZMEvents_Clean();
        node->OnClick(1, 1);
        std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent();
        if (!event) return false;
        pushed.clear();
        return event->GetCallBack()(event.get());
    };
    Record();
    ASSERT_TRUE(clickRow(row));
    EXPECT_EQ(pushed, std::vector<int>{12022});
    EXPECT_TRUE(object->MultiSelected());
    session.Reinstall();
    EXPECT_TRUE(Run(12022));
    row = TreeRow(tree, object->GetName());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->drawSurface);
    EXPECT_FLOAT_EQ(row->backgroundColor[0], 1.0f);
    EXPECT_FLOAT_EQ(row->backgroundColor[2], 0.0f);
    Record();
    ASSERT_TRUE(clickRow(row));
    EXPECT_TRUE(pushed.empty());

    // The material row's triangle toggles its editor.
    session.Reinstall();
    TKZMMaterial* material = TVX_MeshMaterials(object->GetMesh()).at(0);
    TVX_ManagerListItem* materialRow = TreeRow(tree, material->GetName());
    ASSERT_NE(materialRow, nullptr);
    EXPECT_TRUE(materialRow->collapseButton->collapsed);
    ASSERT_TRUE(Click(materialRow->collapseButton));
    EXPECT_NE(TVX_FindMaterialEditor(material->GetID()), nullptr);
    EXPECT_TRUE(Run(12022));
    materialRow = TreeRow(tree, material->GetName());
    ASSERT_NE(materialRow, nullptr);
    EXPECT_FALSE(materialRow->collapseButton->collapsed);
}

}  // namespace
