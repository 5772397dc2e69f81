// The Skinshift wizard in the program's window, as a user goes through it:
// chosen from the tool list, seven pages with two small characters that the
// test writes, the refusals of every page, the Transform run with its
// endings (success, cancel, nothing written, no configuration for the pair)
// and back to the first page. Most tests put a recording engine behind the
// wizard's engine link, which writes what a run writes, so the wizard's side
// of each ending can be seen; the last ones run the transfer engine itself
// with a configuration the test writes into the user's SkinshiftData folder.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/image.h>
#include <zlib.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/TVX_SkinshiftEngineLink.h"
#include "panels/TVX_SkinshiftWizard.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "tools/TVX_ToolManager.h"
#include "transfer/TVX_SkinshiftConfiguration.h"
#include "window/TVX_ProgressDialog.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// An engine that knows one configuration, "srcfig" to "dstfig", records what
// the wizard asks, reports progress as a run does and writes one map and the
// MAT file (or nothing, when told to write no map).
class RecordingEngine final : public TVX::GUI::SkinshiftEngineLink {
public:
    struct Log {
        int loads = 0;
        std::vector<std::string> sourceQuestions, destQuestions;
        std::vector<std::pair<std::string, std::string>> selections;
        std::vector<TVX::GUI::SkinshiftTransferRequest> transfers;
        bool pairConfigured = true;
        int mapsToWrite = 1;
        bool writeMAT = true;
    };
    explicit RecordingEngine(Log& log) : log(log) {}
    void LoadConfigurations() override { ++log.loads; }
    bool IsSourceObjectValid(const std::string& figure) override
    {
        log.sourceQuestions.push_back(figure);
        return figure == "srcfig" || figure == "lonely";
    }
    bool IsDestObjectValid(const std::string& figure) override
    {
        log.destQuestions.push_back(figure);
        return figure == "dstfig";
    }
    bool SelectCurrentConfiguration(const std::string& source, const std::string& dest) override
    {
        log.selections.emplace_back(source, dest);
        return log.pairConfigured && source == "srcfig" && dest == "dstfig";
    }
    TVX::GUI::SkinshiftTransferResult Transfer(const TVX::GUI::SkinshiftTransferRequest& request) override
    {
        log.transfers.push_back(request);
        TVX::GUI::SkinshiftTransferResult result;
        for (int percent : {40, 70, 100})
            if (!request.progress(percent)) result.cancelled = true;
        if (result.cancelled) return result;
        const std::string folder = request.outputFolder + "/";
        for (int i = 0; i < log.mapsToWrite; ++i) {
            wxImage map(4, 4);
            map.SaveFile(folder + request.prefix + "Body_Color." + request.imageFormat, wxBITMAP_TYPE_JPEG);
            ++result.mapsWritten;
        }
        if (result.mapsWritten > 0 && log.writeMAT)
            result.matWritten = static_cast<bool>(std::ofstream(folder + request.prefix + "MAT.pz2") << "{\n}\n");
        return result;
    }

private:
    Log& log;
};

// The progress display: records every value and answers Cancel from a
// value on.
std::vector<int> progressValues;
int cancelFrom = 1000;
class RecordingProgress final : public TVX::GUI::ProgressDialogView {
public:
    bool Update(int value) override
    {
        progressValues.push_back(value);
        return value < cancelFrom;
    }
};
std::unique_ptr<TVX::GUI::ProgressDialogView> MakeProgress(const std::string&, const std::string&)
{
    return std::make_unique<RecordingProgress>();
}

std::string chosenFolder;
std::string ChooseFolder(const std::string&)
{
    return chosenFolder;
}

const char* const kQuad =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt %s\n"
    "usemtl Skin\ng body\nf 1/1 2/2 3/3 4/4\n";

std::string Obj(const std::string& textureVertices)
{
    std::string text = kQuad;
    text.replace(text.find("%s"), 2, textureVertices);
    return text;
}

std::string Character(const std::string& figure, bool withMap)
{
    std::string text = "{\nversion\n\t{\n\tnumber 4.01\n\t}\n";
    text += "figureResFile \":Runtime:Geometries:Skinshift:" + figure + ".obj\"\n";
    text += "actor BODY:1\n\t{\n\tname Body\n\t}\nfigure\n\t{\n\tname " + figure + "\n\troot BODY:1\n";
    text += "\tmaterial Skin\n\t\t{\n\t\tKdColor 1 1 1 1\n";
    if (withMap) text += "\t\ttextureMap \":Runtime:textures:Skinshift:skin.png\"\n\t\t\t0 0\n";
    text += "\t\t}\n\t}\n}\n";
    return text;
}

class SkinshiftWizard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
        // The program's start put the toolkit's boxes back: the script answers them again.
        TOS_SetBackend(&scripted);
        progressValues.clear();
        cancelFrom = 1000;
        TVX::GUI::Progress_SetDialogFactory(MakeProgress);
        TVX::GUI::SetWizardFolderChooser(ChooseFolder);
        TVX::GUI::SetSkinshiftEngineLink(std::make_unique<RecordingEngine>(log));

        folder.Write("Runtime/Geometries/Skinshift/srcfig.obj", Obj("0 0\nvt 1 0\nvt 1 1\nvt 0 1"));
        folder.Write("Runtime/Geometries/Skinshift/dstfig.obj", Obj("0 0\nvt 0.5 0\nvt 0.5 0.5\nvt 0 0.5"));
        std::filesystem::create_directories(folder.Path("Runtime/textures/Skinshift"));
        wxImage skin(2, 2);
        skin.SetRGB(wxRect(0, 0, 2, 2), 200, 100, 50);
        ASSERT_TRUE(skin.SaveFile(folder.Path("Runtime/textures/Skinshift/skin.png"), wxBITMAP_TYPE_PNG));
        source = folder.Write("Runtime/Libraries/Character/Skinshift/Source.cr2", Character("srcfig", true));
        destination = folder.Write("Runtime/Libraries/Character/Skinshift/Dawn.CR2", Character("dstfig", false));
        output = folder.Path("Output");
        std::filesystem::create_directories(output);
        chosenFolder = output;
        ResetLastingSettings();
        App->CreateNewProject();
        session.Run(0.3);
    }
    // The pages and the settings they fill live for the whole program, so
    // one test would leave its choices to the next: every test starts from
    // what a first use of the wizard shows.
    void ResetLastingSettings()
    {
        TVX::GUI::sourceCR2FileName.clear();
        TVX::GUI::destCR2FileName.clear();
        TVX::GUI::destFolder.clear();
        TVX::GUI::destPrefix.clear();
        TVX::GUI::imageFileFormat.clear();
        TVX::GUI::resolution = 0;
        if (!TVX::GUI::GetSkinshiftWizard()) return;
        for (int page = 2; page <= 4; ++page) Page(page)->TextField()->ChangeValue("");
        auto* options = dynamic_cast<TVX::GUI::SkinshiftWizardWindow_AdditionalOptions*>(Page(5));
        options->PrefixField()->ChangeValue("Transformed_");
        options->FormatBox()->SetSelection(0);
        options->ResolutionBox()->SetSelection(2);
    }
    void TearDown() override
    {
        if (TVX::GUI::SkinshiftWizardWindow_Main* first = TVX::GUI::GetSkinshiftWizard())
            for (int page = 1; page <= 7; ++page)
                if (first->Page(page) && first->Page(page)->IsShown()) first->Page(page)->Close();
        session.Run(0.2);
        TVX::GUI::SetSkinshiftEngineLink(nullptr);
        TVX::GUI::SetWizardFolderChooser(nullptr);
        TVX::GUI::Progress_SetDialogFactory(nullptr);
    }

    // A click, and the toolkit's loop for a moment, as a user leaves it
    // between two clicks (the window system maps a shown page only then).
    void Click(wxButton* button)
    {
        ASSERT_NE(button, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        session.Run(0.1);
    }
    TVX::GUI::WizardWindow* Page(int number) const
    {
        return TVX::GUI::GetSkinshiftWizard() ? TVX::GUI::GetSkinshiftWizard()->Page(number) : nullptr;
    }
    // The number of the one page shown, 0 when none is, -1 when several are.
    int ShownPage() const
    {
        int shown = 0;
        for (int page = 1; page <= 7; ++page)
            if (Page(page) && Page(page)->IsShown()) shown = shown ? -1 : page;
        return shown;
    }
    std::vector<std::string> BoxTexts(size_t from = 0) const
    {
        std::vector<std::string> texts;
        for (size_t i = from; i < scripted.boxes.size(); ++i) texts.push_back(scripted.boxes[i].text);
        return texts;
    }
    std::vector<std::string> OutputFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(output)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> ObjectFigures()
    {
        std::vector<std::string> figures;
        for (TVX_Queue<TVX_Object*> queue = TVX_Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            figures.push_back(std::filesystem::path(queue.Front()->OBJFileName).stem());
        return figures;
    }
    static int MapCount() { return TVX_Hub()->MapManager()->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0).Count(); }

    // Opens the wizard as the user does, by choosing the Skinshift tool.
    void Open()
    {
        TVX_ToolManager* tools = TVX_Hub()->ToolManager();
        TVX_Tool* skinshift = tools->GetToolByName("Skinshift");
        ASSERT_NE(skinshift, nullptr);
        tools->ChangeTool(nullptr, skinshift->toolList, skinshift);
        session.Run(0.5);
        ASSERT_EQ(ShownPage(), 1);
    }
    // Pages 1 to 5 with the test's characters, output folder and options
    // (the resolution of that index, the rest as offered).
    void WalkToTheFinalPage(int resolutionIndex = 0)
    {
        Open();
        Click(Page(1)->NextButton());
        Page(2)->TextField()->ChangeValue(source);
        Click(Page(2)->NextButton());
        Page(3)->TextField()->ChangeValue(destination);
        Click(Page(3)->NextButton());
        Click(Page(4)->LocateButton());
        Click(Page(4)->NextButton());
        auto* options = dynamic_cast<TVX::GUI::SkinshiftWizardWindow_AdditionalOptions*>(Page(5));
        ASSERT_NE(options, nullptr);
        options->ResolutionBox()->SetSelection(resolutionIndex);
        Click(Page(5)->NextButton());
        session.Run(0.2);
        ASSERT_EQ(ShownPage(), 6) << testing::PrintToString(BoxTexts());
    }
    wxButton* TransformButton() const
    {
        auto* final = dynamic_cast<TVX::GUI::SkinshiftWizardWindow_Final*>(Page(6));
        return final ? final->TransformButton() : nullptr;
    }

    ProgramSession& session = ProgramSession::Get();
    RecordingEngine::Log log;
    TempFolder folder;
    ScriptedOS scripted;
    std::string source, destination, output;
};

// Through all seven pages: every page's refusal keeps the user on it, the
// chosen values reach the engine, the transformation writes its files, the
// source character leaves the scene only after the user said yes, page 7
// reports success, and its Next starts again at page 1.
TEST_F(SkinshiftWizard, GoesThroughAllSevenPagesToATransformation)
{
    Open();
    auto* main = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    EXPECT_EQ(main, Page(1));
    EXPECT_FALSE(TVX_WindowWrapper_GetMainWindow()->IsShown());
    // The configurations are read once, when the first page is made.
    const int loads = log.loads;
    EXPECT_LE(loads, 1);
    const char* const titles[] = {"Getting Started...", "Locate Source...",  "Locate Destination...",
                                  "Locate Output Folder...", "Additional Options...", "Final Step...",
                                  "Success!"};
    for (int page = 1; page <= 7; ++page) {
        SCOPED_TRACE(page);
        ASSERT_NE(Page(page), nullptr);
        EXPECT_EQ(Page(page)->wxFrame::GetTitle().utf8_string(), std::string("Tarvix-v5.1.0.4-") + titles[page - 1]);
        EXPECT_EQ(Page(page)->NextButton()->GetLabel(), "Next");
        EXPECT_EQ(Page(page)->NextWindow(), Page(page % 7 + 1));
        EXPECT_EQ(Page(page)->LocateButton() != nullptr, page >= 2 && page <= 4);
    }
    // Every control has at least its natural size.
    for (int page = 1; page <= 7; ++page)
        for (wxWindow* control : Page(page)->Panel()->GetChildren()) {
            SCOPED_TRACE(testing::Message() << "page " << page << ": " << control->GetLabel().utf8_string());
            const wxSize natural = control->GetBestSize();
            EXPECT_GE(control->GetSize().x, natural.x);
            EXPECT_GE(control->GetSize().y, natural.y);
        }
    EXPECT_EQ(Page(1)->Instructions()->GetLabel().utf8_string().substr(0, 25), "Welcome to the Skinshift.");
    EXPECT_FALSE(Page(1)->BackButton()->IsShown());
    // No updater runs here, so the first page offers none, as the Help menu does not.
    EXPECT_EQ(TVX::GUI::GetSkinshiftWizard()->UpdateButton(), nullptr);
    for (wxWindow* control : Page(1)->Panel()->GetChildren())
        EXPECT_NE(control->GetLabel(), "Update") << "page 1 shows an Update button";
    const wxPoint where = Page(1)->GetPosition();

    // Page 2: nothing chosen, then a character whose file names no geometry,
    // then a figure that is only a destination; typed text counts here.
    Click(Page(1)->NextButton());
    ASSERT_EQ(ShownPage(), 2);
    EXPECT_EQ(Page(2)->GetPosition(), where);
    EXPECT_TRUE(Page(2)->BackButton()->IsShown());
    Click(Page(2)->NextButton());
    const std::string noGeometry = folder.Write("NoGeometry.cr2", "{\nversion\n\t{\n\tnumber 4.01\n\t}\n}\n");
    Page(2)->TextField()->ChangeValue(noGeometry);
    Click(Page(2)->NextButton());
    Page(2)->TextField()->ChangeValue(destination);
    Click(Page(2)->NextButton());
    EXPECT_EQ(ShownPage(), 2);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Please locate the source file ( CR2 ) before proceeding",
                              "Error retrieving the OBJ file name from the file " + noGeometry,
                              "This character is not currently supported as a SOURCE file.",
                          }));
    // Locate: the chosen file lands in the field and validates.
    scripted.QueueFileChoice(source);
    Click(Page(2)->LocateButton());
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].wildcard, "CR2 files (*.CR2)|*.CR2|CRZ files (*.CRZ)|*.CRZ");
    EXPECT_EQ(Page(2)->TextField()->GetValue().utf8_string(), source);
    Click(Page(2)->NextButton());
    ASSERT_EQ(ShownPage(), 3);
    EXPECT_EQ(TVX::GUI::sourceCR2FileName, source);

    // Page 3: the source is no destination; Back and Next keep what was chosen.
    const size_t boxes = scripted.boxes.size();
    Click(Page(3)->NextButton());
    Page(3)->TextField()->ChangeValue(source);
    Click(Page(3)->NextButton());
    EXPECT_EQ(BoxTexts(boxes), (std::vector<std::string>{"Please locate the destination file ( CR2 ) before proceeding",
                                                         "This character is not currently supported."}));
    Click(Page(3)->BackButton());
    ASSERT_EQ(ShownPage(), 2);
    EXPECT_EQ(Page(2)->TextField()->GetValue().utf8_string(), source);
    Click(Page(2)->NextButton());
    Page(3)->TextField()->ChangeValue(destination);
    Click(Page(3)->NextButton());
    ASSERT_EQ(ShownPage(), 4);
    EXPECT_EQ(TVX::GUI::destCR2FileName, destination);
    EXPECT_EQ(log.sourceQuestions, (std::vector<std::string>{"dstfig", "srcfig", "srcfig"}));
    EXPECT_EQ(log.destQuestions, (std::vector<std::string>{"srcfig", "dstfig"}));

    // Page 4: a typed folder does not count, a located one does.
    Page(4)->TextField()->ChangeValue(output);
    Click(Page(4)->NextButton());
    EXPECT_EQ(scripted.boxes.back().text, "Please locate the output folder before proceeding");
    EXPECT_EQ(ShownPage(), 4);
    Click(Page(4)->LocateButton());
    EXPECT_EQ(Page(4)->TextField()->GetValue().utf8_string(), output);
    Click(Page(4)->NextButton());
    ASSERT_EQ(ShownPage(), 5);
    EXPECT_EQ(TVX::GUI::destFolder, output);

    // Page 5: an empty prefix is refused; three resolutions are offered.
    auto* options = dynamic_cast<TVX::GUI::SkinshiftWizardWindow_AdditionalOptions*>(Page(5));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->PrefixField()->GetValue(), "Transformed_");
    EXPECT_EQ(options->FormatBox()->GetValue(), "PNG");
    ASSERT_EQ(options->ResolutionBox()->GetCount(), 3u);
    EXPECT_EQ(options->ResolutionBox()->GetString(2), "High ( typically 4000x4000 max size )");
    options->PrefixField()->ChangeValue("");
    Click(Page(5)->NextButton());
    EXPECT_EQ(scripted.boxes.back().text,
              "Please enter a prefix for the newly generated files.\n\n( e.g. myCharacter -> myCharacter.MTL, "
              "myCharacter_Color1.PNG, myCharacter_Bump1.PNG, etc.)");
    EXPECT_EQ(ShownPage(), 5);
    // A prefix that would lead out of the output folder is refused.
    for (const char* unsafe : {"../Mine_", "sub/Mine_", "sub\\Mine_", "..", "Mine..", "/abs"}) {
        SCOPED_TRACE(unsafe);
        options->PrefixField()->ChangeValue(unsafe);
        Click(Page(5)->NextButton());
        EXPECT_EQ(scripted.boxes.back().text, std::string("The prefix \"") + unsafe +
                                                  "\" was refused: a prefix may not hold \"/\", \"\\\" or \"..\", so "
                                                  "that every file stays in the output folder.");
        EXPECT_EQ(ShownPage(), 5);
        EXPECT_TRUE(TVX::GUI::destPrefix.empty());
    }
    options->PrefixField()->ChangeValue("Mine_");
    options->FormatBox()->SetSelection(1);
    options->ResolutionBox()->SetSelection(1);
    Click(Page(5)->NextButton());
    ASSERT_EQ(ShownPage(), 6);
    EXPECT_EQ(TVX::GUI::destPrefix, "Mine_");
    EXPECT_EQ(TVX::GUI::imageFileFormat, "JPG");
    EXPECT_EQ(TVX::GUI::resolution, 1);

    // Page 6: no Next, a Transform button; the run asks before the source goes.
    EXPECT_FALSE(Page(6)->NextButton()->IsShown());
    ASSERT_NE(TransformButton(), nullptr);
    EXPECT_EQ(TransformButton()->GetPosition(), Page(6)->NextButton()->GetPosition());
    const size_t beforeRun = scripted.boxes.size();
    scripted.QueueAnswer(TOSAnswer::Yes);
    Click(TransformButton());
    ASSERT_EQ(log.transfers.size(), 1u);
    const TVX::GUI::SkinshiftTransferRequest& request = log.transfers[0];
    EXPECT_EQ(log.selections, (std::vector<std::pair<std::string, std::string>>{{"srcfig", "dstfig"}}));
    EXPECT_EQ(request.outputFolder, output);
    EXPECT_EQ(request.prefix, "Mine_");
    EXPECT_EQ(request.imageFormat, "JPG");
    EXPECT_EQ(request.resolution, 1);
    ASSERT_NE(request.sourceMesh, nullptr);
    ASSERT_NE(request.destMesh, nullptr);
    EXPECT_NE(request.sourceMesh, request.destMesh);
    EXPECT_EQ(progressValues, (std::vector<int>{0, 0, 10, 20, 25, 30, 40, 70, 100}));
    ASSERT_EQ(BoxTexts(beforeRun).size(), 1u);
    EXPECT_EQ(BoxTexts(beforeRun)[0],
              "The textures were transformed.\n\nWould you like to remove the source character and the maps that "
              "only it uses from the scene?");
    EXPECT_EQ(scripted.boxes.back().buttons, TOSButtons::YesNo);
    // The destination stays, the source and its map are gone.
    EXPECT_EQ(ObjectFigures(), std::vector<std::string>{"dstfig"});
    EXPECT_EQ(MapCount(), 0);
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"Mine_Body_Color.JPG", "Mine_MAT.pz2"}));
    // Within a second page 6's timer moves on to page 7.
    session.Run(1.5);
    ASSERT_EQ(ShownPage(), 7);
    EXPECT_EQ(Page(7)->GetPosition(), where);
    EXPECT_FALSE(Page(7)->BackButton()->IsShown());
    Click(Page(7)->NextButton());
    EXPECT_EQ(ShownPage(), 1);

    // Closing hides the page and brings the main window back; the pages
    // stay for the next time.
    Page(1)->Close();
    session.Run(0.2);
    EXPECT_EQ(ShownPage(), 0);
    EXPECT_TRUE(TVX_WindowWrapper_GetMainWindow()->IsShown());
    // The scene holds the destination: the command asks before it opens.
    scripted.QueueAnswer(TOSAnswer::Yes);
    Open();
    EXPECT_EQ(log.loads, loads);
    EXPECT_EQ(Page(2)->TextField()->GetValue().utf8_string(), source);
}

// The wizard with the transfer engine itself and a configuration in the
// user's SkinshiftData folder that pairs the two figures: one map group of
// 4 x 4 texels whose every texel takes its colour from the middle of the
// source's texture space.
class SkinshiftWizardWithEngine : public SkinshiftWizard {
protected:
    void SetUp() override
    {
        SkinshiftWizard::SetUp();
        TVX::GUI::SetSkinshiftEngineLink(nullptr);
        settingsFolder = App->SettingsFolder;
        App->SettingsFolder = folder.Path("settings/");
        const std::string configuration = "settings/SkinshiftData/Skinshift/";
        folder.Write(configuration + "settings.ini", "sourceObj srcfig\ndestObj dstfig\n");
        folder.Write(configuration + "DestMapGroups.txt", "group Body 4 4\nmat Skin\n");
        std::string records;
        for (int texel = 0; texel < 16; ++texel) {
            const float u = 0.5f, v = 0.5f;
            const int32_t polygon = 0;
            records.append(reinterpret_cast<const char*>(&u), 4);
            records.append(reinterpret_cast<const char*>(&v), 4);
            records.append(reinterpret_cast<const char*>(&polygon), 4);
        }
        uLongf size = compressBound(records.size());
        std::string stream(size, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                            reinterpret_cast<const Bytef*>(records.data()), records.size(), 9),
                  Z_OK);
        stream.resize(size);
        folder.Write(configuration + "S2D_Body", stream);
        // The wizard read the configurations when its first page was made,
        // perhaps in another test's folders: this test's are read again.
        TVX::GUI::skinshiftMasterConfiguration.Init();
    }
    void TearDown() override
    {
        SkinshiftWizard::TearDown();
        // Nothing of this test's folders stays selected for the next one.
        TVX::GUI::skinshiftMasterConfiguration.Clean();
        App->SettingsFolder = settingsFolder;
    }
    std::string settingsFolder;
};

TEST_F(SkinshiftWizardWithEngine, TransformsWithTheConfigurationThatPairsTheFigures)
{
    // The configured size, so the written map is the group's 4 x 4.
    WalkToTheFinalPage(2);
    scripted.QueueAnswer(TOSAnswer::Yes);
    Click(TransformButton());
    session.Run(1.5);
    EXPECT_EQ(ShownPage(), 7) << testing::PrintToString(BoxTexts());
    // The MAT writer puts the product's icon beside its pose file.
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"Transformed_Body_Color.PNG", "Transformed_MAT.png",
                                                       "Transformed_MAT.pz2"}));
    wxImage written(output + "/Transformed_Body_Color.PNG", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(written.IsOk());
    ASSERT_EQ(written.GetWidth(), 4);
    ASSERT_EQ(written.GetHeight(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(written.GetRed(x, y), 200);
            EXPECT_EQ(written.GetGreen(x, y), 100);
            EXPECT_EQ(written.GetBlue(x, y), 50);
        }
    EXPECT_EQ(ObjectFigures(), std::vector<std::string>{"dstfig"});
}

// A cancel while the engine runs writes no file at all.
TEST_F(SkinshiftWizardWithEngine, ACancelWhileTheEngineRunsWritesNothing)
{
    WalkToTheFinalPage();
    cancelFrom = 31;  // past the wizard's own stages: inside the engine's run
    const size_t before = scripted.boxes.size();
    Click(TransformButton());
    session.Run(1.3);
    EXPECT_EQ(BoxTexts(before), std::vector<std::string>{"Texture Transformation cancelled"});
    EXPECT_GT(progressValues.back(), 30);
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_TRUE(ObjectFigures().empty());
    EXPECT_EQ(ShownPage(), 6);
}

// The map is written but its MAT file cannot be (a folder stands at its
// path): nothing would apply the map, so the run is no success - the scene is
// emptied, the user is told, page 6 stays.
TEST_F(SkinshiftWizardWithEngine, AMATFileThatCannotBeWrittenFailsTheRun)
{
    WalkToTheFinalPage(2);
    std::filesystem::create_directories(output + "/Transformed_MAT.pz2");
    scripted.QueueAnswer(TOSAnswer::Yes);  // overwrite what stands at the MAT file's path
    const size_t before = scripted.boxes.size();
    Click(TransformButton());
    session.Run(1.5);
    EXPECT_EQ(BoxTexts(before),
              (std::vector<std::string>{
                  "The following file already exists...\n\n" + output + "/Transformed_MAT.pz2\n\nWould you like to "
                  "overwrite it, and ALL other files?",
                  "Texture Transformation cancelled",
                  "The MAT file Transformed_MAT.pz2 could not be written into the output folder: nothing would apply "
                  "the converted maps."}));
    EXPECT_EQ(OutputFiles(), (std::vector<std::string>{"Transformed_Body_Color.PNG", "Transformed_MAT.pz2"}));
    EXPECT_TRUE(ObjectFigures().empty());
    EXPECT_EQ(ShownPage(), 6);
}

// Declining the question keeps both characters: the wizard never deletes
// the source without asking.
TEST_F(SkinshiftWizard, KeepsTheSourceCharacterWhenTheUserSaysNo)
{
    WalkToTheFinalPage();
    scripted.QueueAnswer(TOSAnswer::No);
    Click(TransformButton());
    ASSERT_EQ(log.transfers.size(), 1u);
    std::vector<std::string> figures = ObjectFigures();
    std::sort(figures.begin(), figures.end());
    EXPECT_EQ(figures, (std::vector<std::string>{"dstfig", "srcfig"}));
    EXPECT_EQ(MapCount(), 1);
    session.Run(1.5);
    EXPECT_EQ(ShownPage(), 7);
}

// Every ending but success empties the scene, says so and stays on page 6;
// "Success!" never shows, and a cancel before the engine ran writes nothing.
TEST_F(SkinshiftWizard, EndingsOtherThanSuccessStayOnTheFinalPage)
{
    WalkToTheFinalPage();
    struct Case {
        const char* what;
        int cancelFrom;
        bool pairConfigured;
        int maps;
        bool writeMAT;
        bool engineRuns;
        std::vector<std::string> boxes;
        std::vector<std::string> files;  // what the engine left in the output folder
    };
    const Case cases[] = {
        {"cancelled after the source came in", 20, true, 1, true, false, {"Texture Transformation cancelled"}, {}},
        {"cancelled as the engine runs", 70, true, 1, true, true, {"Texture Transformation cancelled"}, {}},
        {"no configuration pairs the figures", 1000, false, 1, true, false,
         {"Error setting the current configuration for srcfig and dstfig", "Texture Transformation cancelled"}, {}},
        {"the engine wrote no map", 1000, true, 0, true, true,
         {"Texture Transformation cancelled", "No texture was transformed: no map was written into the output folder."},
         {}},
        {"the engine wrote the map but not its MAT file", 1000, true, 1, false, true,
         {"Texture Transformation cancelled",
          "The MAT file Transformed_MAT.pz2 could not be written into the output folder: nothing would apply the "
          "converted maps."},
         {"Transformed_Body_Color.PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cancelFrom = c.cancelFrom;
        log.pairConfigured = c.pairConfigured;
        log.mapsToWrite = c.maps;
        log.writeMAT = c.writeMAT;
        log.transfers.clear();
        const size_t before = scripted.boxes.size();
        Click(TransformButton());
        EXPECT_EQ(BoxTexts(before), c.boxes);
        EXPECT_EQ(log.transfers.size(), c.engineRuns ? 1u : 0u);
        EXPECT_EQ(OutputFiles(), c.files);
        for (const std::string& file : c.files) std::filesystem::remove(output + "/" + file);
        EXPECT_TRUE(ObjectFigures().empty());
        EXPECT_EQ(MapCount(), 0);
        session.Run(1.3);
        EXPECT_EQ(ShownPage(), 6);
        EXPECT_FALSE(dynamic_cast<TVX::GUI::SkinshiftWizardWindow_Final*>(Page(6))->Done());
    }
}

// A character that cannot be imported ends the run with its own message
// after the cancellation.
TEST_F(SkinshiftWizard, AFailedImportSaysWhichCharacter)
{
    WalkToTheFinalPage();
    // The chosen files are gone by the time Transform is pressed.
    std::filesystem::remove(folder.Path("Runtime/Geometries/Skinshift/dstfig.obj"));
    size_t before = scripted.boxes.size();
    Click(TransformButton());
    std::vector<std::string> texts = BoxTexts(before);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Texture Transformation cancelled", "Error loading the destination character"}));
    std::filesystem::remove(source);
    before = scripted.boxes.size();
    Click(TransformButton());
    texts = BoxTexts(before);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Texture Transformation cancelled", "Error loading the source character"}));
    EXPECT_TRUE(log.transfers.empty());
    EXPECT_TRUE(ObjectFigures().empty());
    EXPECT_EQ(ShownPage(), 6);
}

}  // namespace
