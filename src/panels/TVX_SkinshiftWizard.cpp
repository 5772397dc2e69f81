/*
 * Leads the user through seven linked pages and then converts one character's textures for
 * another. Pages 2 to 5 check their input and store it in the variables below, which the run reads
 * back, so a second pass starts from the previous answers. The Transform button of page 6 starts a
 * fresh project, imports both characters, selects the configuration for their figures and hands
 * the meshes to the engine link. Page 1 has the link load its configurations in Init, which has to
 * happen before pages 2 and 3 can test a figure.
 */
#include "panels/TVX_SkinshiftWizard.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <strings.h>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "panels/TVX_FileMenuPanels.h"
#include "panels/TVX_SkinshiftCharacterFile.h"
#include "panels/TVX_SkinshiftEngineLink.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "transfer/TVX_SkinshiftConfiguration.h"
#include "transfer/TVX_TransTextureTransferTool.h"
#include "transfer/TVX_TransferText.h"
#include "window/TVX_ProgressDialog.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace TVX::GUI {

// This and the next variable are written by ValidateCharacter after all its checks have passed, so
// a refused file leaves the earlier choice in place.
std::string sourceCR2FileName;
std::string destCR2FileName;
std::string destFolder;
std::string destPrefix;
std::string imageFileFormat;
// Index into resolutionDescriptions, passed unchanged to the engine as the request's resolution.
int resolution = 0;
// Page 5 finds the chosen index by comparing these texts without regard to letter case, so they
// must stay distinct in that sense.
const char* const resolutionDescriptions[4] = {
    "Low ( typically 1000x1000 max size )",
    "Medium ( typically 2000x2000 max size )",
    "High ( typically 4000x4000 max size )",
    "Ultra-High ( typically 8000x8000 max size )",
};

namespace skinshift_wizard {

// Pairs of description and pattern separated by '|', the form wxWidgets file dialogs take.
constexpr const char* kCharacterWildcard = "CR2 files (*.CR2)|*.CR2|CRZ files (*.CRZ)|*.CRZ";
// The resolutions the wizard offers: the fourth would only be the configured
// size again in client mode.
constexpr int kOfferedResolutions = 3;

// The transfer floor's configurations and engine.
class TransferEngineLink final : public SkinshiftEngineLink {
public:
    void LoadConfigurations() override { skinshiftMasterConfiguration.Init(); }
    bool IsSourceObjectValid(const std::string& figure) override
    {
        return skinshiftMasterConfiguration.IsSourceObjectValid(figure.c_str());
    }
    bool IsDestObjectValid(const std::string& figure) override
    {
        return skinshiftMasterConfiguration.IsDestObjectValid(figure.c_str());
    }
    bool SelectCurrentConfiguration(const std::string& sourceFigure, const std::string& destFigure) override
    {
        return skinshiftMasterConfiguration.SelectCurrentConfiguration(sourceFigure.c_str(), destFigure.c_str());
    }
    // Uses a new engine object for each run, so no flag or count carries over from the run before.
    SkinshiftTransferResult Transfer(const SkinshiftTransferRequest& request) override
    {
        SkinshiftTransferResult result;
        SkinshiftConfiguration* config = skinshiftMasterConfiguration.CurrentConfig();
        // Without a current configuration nothing can run. Reporting this as cancelled makes
        // TransformInProgress end with Cancelled instead of NoMaps.
        if (!config) {
            result.cancelled = true;
            return result;
        }
        TVX_TransTextureTransferTool engine;
        engine.clientMode = true;
        engine.SetProgressCallback(request.progress);
        engine.SetupTransfer(config, request.sourceMesh, request.destMesh, request.outputFolder.c_str(),
                             request.prefix.c_str(), request.imageFormat.c_str(), request.resolution);
        engine.PerformTransfer();
        // The engine is a local object, so its outcome is copied out before it is destroyed on
        // return.
        result.cancelled = engine.cancelled;
        result.status = engine.status;
        result.mapsWritten = engine.mapsWritten;
        result.matWritten = engine.matWritten;
        return result;
    }
};

TransferEngineLink transferEngine;
// Empty means that transferEngine above answers.
std::unique_ptr<SkinshiftEngineLink> engineLink;
// Null until OpenSkinshiftWizard first runs; the same window is used again afterwards.
SkinshiftWizardWindow_Main* firstPage = nullptr;  // a toolkit window, not owned

// Pages 2 and 3 differ only in their words and the figure test.
struct CharacterPage {
    const char* missing;      // no file at the path
    const char* unsupported;  // no configuration takes the figure
    // Points to a virtual method, so the call reaches the override of whichever link is installed.
    bool (SkinshiftEngineLink::*supported)(const std::string&);
    // Where ValidateCharacter stores an accepted path.
    std::string* setting;
};

const CharacterPage kSourcePage{"Please locate the source file ( CR2 ) before proceeding",
                                "This character is not currently supported as a SOURCE file.",
                                &SkinshiftEngineLink::IsSourceObjectValid, &sourceCR2FileName};
const CharacterPage kDestinationPage{"Please locate the destination file ( CR2 ) before proceeding",
                                     "This character is not currently supported.",
                                     &SkinshiftEngineLink::IsDestObjectValid, &destCR2FileName};

// Tests in order that the file exists, that it names a geometry and that a configuration takes
// that figure; each failure shows its own box and ends the check. For example, a file whose
// figureResFile is ":Runtime:Geometries:Fixture:fixture.obj" gives "fixture", and page 2 asks
// IsSourceObjectValid("fixture").
bool ValidateCharacter(const CharacterPage& page, const std::string& path)
{
    if (!TOS::FileExists(path.c_str())) {
        OS.ErrorMessage("%s", page.missing);
        return false;
    }
    std::string figure;
    if (!GetOBJFileNameFromFile(path, figure)) {
        OS.ErrorMessage("Error retrieving the OBJ file name from the file %s", path.c_str());
        return false;
    }
    // Fetched anew for each check, because SetSkinshiftEngineLink destroys the link it replaces
    // and a kept pointer would dangle.
    SkinshiftEngineLink* link = GetSkinshiftEngineLink();
    if (!(link->*page.supported)(figure)) {
        OS.ErrorMessage("%s", page.unsupported);
        return false;
    }
    *page.setting = path;
    return true;
}

// How a run ended.
enum class Ending { Succeeded, Cancelled, SourceMissing, DestinationMissing, NoMaps, NoMATFile };

// Shortens the object's OBJ path with the same helper call as the character file reader, so the
// names used to select a configuration have the form of those tested on pages 2 and 3.
std::string FigureName(const TVX_Object* object)
{
    std::string name;
    GetShortNameFromFileName(name, object->OBJFileName.c_str(), true);
    return name;
}

// Everything a run switches for its length, put back on every ending.
class RunSettings {
public:
    // Only records the import flags; TransformInProgress does the switching. `io` must be non-null
    // and outlive this object, because the destructor writes through it.
    explicit RunSettings(TVX_IOManager* io) : io(io)
    {
        importMaps = io->ImportMaps;
        importMorphs = io->ImportMorphs;
    }
    ~RunSettings()
    {
        // These two painting switches were not saved: they are set to true whatever they were
        // before the run. The import flags below do get their recorded values back.
        SetDoTestForPaintingOverlap(true);
        SetDoCreateOverdrawBuffers(true);
        // True only if SilenceStatusLine found a main window and took the message printer away, so
        // hooks that were left alone are not installed a second time.
        if (silenced) TVX_WindowWrapper_GetMainWindow()->InstallMessageHooks();
        io->ImportMaps = importMaps;
        io->ImportMorphs = importMorphs;
        KZMEvents_PushEvent(7022);
        KZMEvents_PushEvent(12016);
    }
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;

    // The main window's status line stays quiet while a quiet engine runs.
    void SilenceStatusLine()
    {
        // The destructor restores the printer through the main window; without one, the printer is
        // left as it is.
        if (!TVX_WindowWrapper_GetMainWindow()) return;
        silenced = true;
        OS.AssignOnPrintMessage(nullptr);
    }

private:
    TVX_IOManager* io;  // not owned
    bool importMaps = true;
    bool importMorphs = false;
    bool silenced = false;
};

// The steps of the run from the import of the characters to the engine's end,
// inside the progress display. `source` is the imported source character.
Ending TransformInProgress(SkinshiftEngineLink& link, TVX_IOManager& io, TVX_ObjectManager& objects,
                           TVX_Object*& source)
{
    // Locals are destroyed in reverse order, so on every return the progress display stops first
    // and the settings are restored after it. Declaring this object first also covers the early
    // returns between the two imports.
    RunSettings settings(&io);
    ProgressAutoStartStop progress("Transforming...", "Please wait while the textures are being transformed...");
    if (!link.Verbose()) settings.SilenceStatusLine();
    // Remembers a cancellation: once the display has answered false, every later report gives
    // false too, even if the display would answer true again.
    bool cancelled = false;
    const auto report = [&cancelled](int percent) {
        if (!OnUpdateProgressBar(percent)) cancelled = true;
        return !cancelled;
    };
    // The result is not tested here, but a cancellation at this point is remembered and ends the
    // run at report(10), after the source import.
    report(0);
    // Client mode paints nothing: the overlap test is wasted, and the
    // overdraw buffers are what the output bleeds the maps with.
    SetDoTestForPaintingOverlap(false);
    SetDoCreateOverdrawBuffers(true);

    io.ImportMorphs = false;
    io.ImportMaps = true;
    io.ImportCR2File(sourceCR2FileName.c_str());
    // The import call's outcome is read from the current object. Storing it in the caller's
    // reference lets RunSkinshiftTransformation offer to remove the source later.
    source = objects.GetCurrentObject();
    if (!source || !source->GetMesh()) return Ending::SourceMissing;
    if (!report(10)) return Ending::Cancelled;

    // Switched between the two imports: the source came in with its maps, the destination comes in
    // without.
    io.ImportMaps = false;
    io.ImportCR2File(destCR2FileName.c_str());
    // A failed import leaves the source current.
    TVX_Object* destination = objects.GetCurrentObject();
    if (!destination || destination == source || !destination->GetMesh()) return Ending::DestinationMissing;
    if (!report(20)) return Ending::Cancelled;

    const std::string sourceFigure = FigureName(source);
    const std::string destFigure = FigureName(destination);
    // Pages 2 and 3 tested each figure on its own, so the pair can still fail here. With
    // configurations A to B and C to D, source A and destination D both pass their pages, yet no
    // configuration pairs them.
    if (!link.SelectCurrentConfiguration(sourceFigure, destFigure)) {
        OS.ErrorMessage("Error setting the current configuration for %s and %s", sourceFigure.c_str(),
                        destFigure.c_str());
        return Ending::Cancelled;
    }
    // The second report is skipped when the first one finds a cancellation.
    if (!report(25) || !report(30)) return Ending::Cancelled;

    for (TVX_Object* object : {source, destination})
        object->GetMesh()->SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    // Announced after the flag has been cleared on both meshes, so the work this call sets off
    // does not find it still true.
    objects.OnShapeChanged(true, true, true);

    SkinshiftTransferRequest request;
    request.sourceMesh = source->GetMesh();
    request.destMesh = destination->GetMesh();
    request.outputFolder = destFolder;
    request.prefix = destPrefix;
    request.imageFormat = imageFileFormat;
    request.resolution = resolution;
    // The engine gets the plain function, not `report`, so a cancellation during the transfer
    // comes back in result.cancelled and not in the local flag.
    request.progress = OnUpdateProgressBar;
    TKZMTimer stopwatch;
    stopwatch.Start();
    const SkinshiftTransferResult result = link.Transfer(request);
    if (link.Verbose()) OS.PrintMessage("Time for actual transfer = %.3f", stopwatch.Read());
    // Tested before the status and the map count: a run cancelled before its first map has
    // mapsWritten 0 and would otherwise end as NoMaps.
    if (result.cancelled) return Ending::Cancelled;
    // An engine error was shown by the engine; a run that wrote nothing is
    // no success either.
    if (result.status != 0 || result.mapsWritten <= 0) return Ending::NoMaps;
    // Maps that nothing applies to the destination are no success either.
    if (!result.matWritten) return Ending::NoMATFile;
    return Ending::Succeeded;
}

// The source character and the maps only it uses leave the scene, when the
// user agrees.
void OfferToDeleteSource(TVX_Object* source)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    if (!objects || !source) return;
    if (!OS.MessageYesNo("The textures were transformed.\n\nWould you like to remove the source character and the "
                         "maps that only it uses from the scene?"))
        return;
    // The deletion below takes whatever is highlighted. Clearing first and then marking the source
    // alone keeps the destination out of it.
    hub->ClearHighlightedItems(nullptr);
    source->SetMultiSelected(true);
    // The user answered already: the object manager asks nothing more.
    const bool prompts = __withPrompts;
    // This switch is global, so the earlier value is put back straight after the deletion;
    // otherwise later deletions would stop asking as well.
    __withPrompts = false;
    objects->DeleteHighlightedObjectsWithPrompts();
    __withPrompts = prompts;
    objects->OnShapeChanged(true, true, true);
}

}  // namespace skinshift_wizard

// The previous link is destroyed by the assignment, so pointers obtained from
// GetSkinshiftEngineLink before this call must not be used after it. The wizard asks for
// LoadConfigurations only in page 1's Init; a link installed later has to have its configurations
// ready by itself.
void SetSkinshiftEngineLink(std::unique_ptr<SkinshiftEngineLink> link)
{
    skinshift_wizard::engineLink = std::move(link);
}

// Falls back to the static transferEngine when no link is installed, so callers have an object to
// call in either case.
SkinshiftEngineLink* GetSkinshiftEngineLink()
{
    if (skinshift_wizard::engineLink) return skinshift_wizard::engineLink.get();
    return &skinshift_wizard::transferEngine;
}

// Pairs the start of the display with the stop in the destructor, so a caller may return at any
// step without leaving the display open.
ProgressAutoStartStop::ProgressAutoStartStop(const std::string& title, const std::string& message)
{
    Progress_Start(title, message);
}

ProgressAutoStartStop::~ProgressAutoStartStop()
{
    Progress_Stop();
}

// A free function with the signature of SkinshiftTransferRequest::progress, so it can be handed to
// the engine as it stands. False means that the user cancelled.
bool OnUpdateProgressBar(int percent)
{
    return Progress_Update(percent);
}

// ---- Page 1 ----

SkinshiftWizardWindow_Main::SkinshiftWizardWindow_Main()
{
    // Page 1 has to be in the list before the first CreateNewWindow, which links from
    // pages.back(); that call is undefined on an empty vector.
    pages.push_back(this);
    CreateNewWindow(new SkinshiftWizardWindow_LocateSource);
    CreateNewWindow(new SkinshiftWizardWindow_LocateDestination);
    CreateNewWindow(new SkinshiftWizardWindow_LocateOutputFolder);
    CreateNewWindow(new SkinshiftWizardWindow_AdditionalOptions);
    CreateNewWindow(new SkinshiftWizardWindow_Final);
    CreateNewWindow(new SkinshiftWizardWindow_AfterTransformation);
    // Closes the ring: Next on page 7 leads back to page 1 for another transformation.
    pages.back()->LinkNext(this);
}

// Builds the page's controls and appends it to the chain. Page 1 does not pass through here:
// OpenSkinshiftWizard calls its Init once the constructor has finished, since a virtual call
// inside a constructor would not reach a more derived override.
void SkinshiftWizardWindow_Main::CreateNewWindow(WizardWindow* page)
{
    page->Init();
    pages.back()->LinkNext(page);
    pages.push_back(page);
}

// Numbers start at 1: Page(1) is pages[0] and Page(7) is pages[6], while Page(0) and Page(8) give
// null.
WizardWindow* SkinshiftWizardWindow_Main::Page(int number) const
{
    if (number < 1 || number > static_cast<int>(pages.size())) return nullptr;
    return pages[static_cast<size_t>(number - 1)];
}

std::string SkinshiftWizardWindow_Main::GetInstructionsText()
{
    return "Welcome to the Skinshift.\n\nThis utility will convert the textures from one character to "
           "another.\n\nPlease press 'Next' to begin.";
}

void SkinshiftWizardWindow_Main::Init()
{
    // The base Init comes first because the panel and the Next button are used below for placing
    // the Update button.
    SkinshiftWizardWindow_Base::Init();
    if (SkinshiftEngineLink* link = GetSkinshiftEngineLink()) link->LoadConfigurations();
    // Where the system's package manager updates the program there is no
    // updater to run: the Help menu offers none either.
    if (!HelpMenuOffersUpdates()) return;
    // Centres the button: a client width of 600 and a button width of 100 would give x = 250.
    const int x = (panel->GetClientSize().x - NavButtonWidth) / 2;
    updateButton = new wxButton(panel, wxID_ANY, "Update", wxPoint(x, nextButton->GetPosition().y),
                                wxSize(NavButtonWidth, NavButtonHeight), wxBU_EXACTFIT);
    updateButton->Bind(wxEVT_BUTTON, &SkinshiftWizardWindow_Main::OnUpdateClick, this);
}

void SkinshiftWizardWindow_Main::OnUpdateClick(wxCommandEvent&)
{
    TVX_Commands().CallCommandByName("CheckForUpdates");
}

// ---- Pages 2 and 3 ----

std::string SkinshiftWizardWindow_LocateSource::GetInstructionsText()
{
    return "Please locate the source CR2 file.\n\n( This is the character that you are converting the textures "
           "FROM )\n\nSupported characters:\nVictoria 4.2";
}

std::string SkinshiftWizardWindow_LocateSource::GetFileWildcard()
{
    return skinshift_wizard::kCharacterWildcard;
}

bool SkinshiftWizardWindow_LocateSource::ValidateFile(const std::string& file)
{
    // An accepted file is stored in sourceCR2FileName by this call, so validation is also what
    // saves the page's answer.
    return skinshift_wizard::ValidateCharacter(skinshift_wizard::kSourcePage, file);
}

std::string SkinshiftWizardWindow_LocateDestination::GetInstructionsText()
{
    return "Please locate the destination CR2 file.\n\n( This is the character that you are converting the textures "
           "TO ).\n\nSupported Characters:\nDawn";
}

std::string SkinshiftWizardWindow_LocateDestination::GetFileWildcard()
{
    return skinshift_wizard::kCharacterWildcard;
}

bool SkinshiftWizardWindow_LocateDestination::ValidateFile(const std::string& file)
{
    return skinshift_wizard::ValidateCharacter(skinshift_wizard::kDestinationPage, file);
}

// ---- Page 4 ----

std::string SkinshiftWizardWindow_LocateOutputFolder::GetInstructionsText()
{
    return "Please locate the folder to output the newly created files.\n\nThis folder will contain the textures and "
           "a MAT file for applying in Poser.\n\nIt is best to export the files into the same 'Runtime' library as "
           "the source characters";
}

bool SkinshiftWizardWindow_LocateOutputFolder::OnNext()
{
    // The path is held as UTF-8. Text that is not valid UTF-8 converts to an empty wxString, which
    // names no folder and is refused as well.
    if (path.empty() || !wxDirExists(wxString::FromUTF8(path))) {
        OS.ErrorMessage("%s", "Please locate the output folder before proceeding");
        return false;
    }
    destFolder = path;
    return true;
}

// ---- Page 5 ----

void SkinshiftWizardWindow_AdditionalOptions::Init()
{
    SkinshiftWizardWindow_Base::Init();
    const auto label = [this](const char* text, int y) {
        // The panel becomes the parent and deletes its child windows, so the pointer need not be
        // kept.
        new wxStaticText(panel, wxID_ANY, text, wxPoint(8, y));
    };
    label("Output File Prefix", 60);
    prefixField = new wxTextCtrl(panel, wxID_ANY, "Transformed_", wxPoint(150, 60), wxSize(420, textEntryCtrlHeight));
    label("Image File Format", 94);
    const wxString formats[] = {"PNG", "JPG"};
    formatBox = new wxComboBox(panel, wxID_ANY, "PNG", wxPoint(150, 94), wxSize(420, textEntryCtrlHeight), 2, formats,
                               wxCB_READONLY | wxCB_DROPDOWN);
    label("Resolution", 128);
    wxArrayString descriptions;
    for (int i = 0; i < skinshift_wizard::kOfferedResolutions; ++i) descriptions.Add(resolutionDescriptions[i]);
    // A stored value outside 0 to 2 is shown as the last offered entry: both 3 and -1 give index
    // 2.
    const int shown = resolution >= 0 && resolution < skinshift_wizard::kOfferedResolutions
                          ? resolution
                          : skinshift_wizard::kOfferedResolutions - 1;
    resolutionBox = new wxComboBox(panel, wxID_ANY, resolutionDescriptions[shown], wxPoint(150, 128),
                                   wxSize(420, textEntryCtrlHeight), descriptions, wxCB_READONLY | wxCB_DROPDOWN);
    resolutionBox->SetSelection(shown);
    formatBox->SetSelection(0);
}

bool SkinshiftWizardWindow_AdditionalOptions::OnNext()
{
    const std::string prefix = prefixField->GetValue().utf8_string();
    if (prefix.empty()) {
        OS.ErrorMessage("%s",
                        "Please enter a prefix for the newly generated files.\n\n( e.g. myCharacter -> "
                        "myCharacter.MTL, myCharacter_Color1.PNG, myCharacter_Bump1.PNG, etc.)");
        return false;
    }
    // The prefix begins every file name: it may not lead out of the output folder.
    if (!TVX_IsPlainFileNamePart(prefix)) {
        OS.ErrorMessage("The prefix \"%s\" was refused: a prefix may not hold \"/\", \"\\\" or \"..\", so that "
                        "every file stays in the output folder.",
                        prefix.c_str());
        return false;
    }
    // Reached only with an accepted prefix, so a refusal above leaves all three stored options as
    // they were.
    destPrefix = prefix;
    imageFileFormat = formatBox->GetValue().utf8_string();
    const std::string chosen = resolutionBox->GetValue().utf8_string();
    // Turns the shown text back into its index; if no text matched, the earlier resolution would
    // stay.
    for (int i = 0; i < skinshift_wizard::kOfferedResolutions; ++i)
        if (strcasecmp(chosen.c_str(), resolutionDescriptions[i]) == 0) resolution = i;
    return true;
}

// ---- Page 6 ----

SkinshiftWizardWindow_Final::SkinshiftWizardWindow_Final() : timer(this)
{
    // Bound to this timer's id, so events of other timers do not reach the handler, and bound
    // before the start so that no tick is missed.
    Bind(wxEVT_TIMER, &SkinshiftWizardWindow_Final::OnWindowTimer, this, timer.GetId());
    // Repeats every 1000 ms for the life of the page. Ticks do nothing until `done` is set, so the
    // page turns up to about a second after a successful run.
    timer.Start(1000);
}

SkinshiftWizardWindow_Final::~SkinshiftWizardWindow_Final()
{
    timer.Stop();
}

std::string SkinshiftWizardWindow_Final::GetInstructionsText()
{
    return "Final Step\n\nPress 'Transform' to begin the texture transformation.\n\nPlease note that high resolution "
           "textures may take a while to process, so please be patient.";
}

void SkinshiftWizardWindow_Final::Init()
{
    SkinshiftWizardWindow_Base::Init();
    // Takes the position of the Next button, since this page is left through a successful run.
    transformButton = new wxButton(panel, wxID_ANY, "Transform", nextButton->GetPosition(),
                                   wxSize(NavButtonWidth, NavButtonHeight), wxBU_EXACTFIT);
    transformButton->Bind(wxEVT_BUTTON, &SkinshiftWizardWindow_Final::OnTransformClick, this);
}

// The whole run takes place inside this click handler. Success only sets a flag, and the timer
// turns the page after the handler has returned; after a failure the page stays for another try.
void SkinshiftWizardWindow_Final::OnTransformClick(wxCommandEvent&)
{
    if (RunSkinshiftTransformation(this)) done = true;
}

void SkinshiftWizardWindow_Final::OnWindowTimer(wxTimerEvent&)
{
    if (!done) return;
    // Cleared before the page is turned, so a tick that arrives during OnNextClick cannot turn it
    // a second time.
    done = false;
    // OnNextClick is called directly with an event made to look like a click on the Next button,
    // so the page is left by the ordinary route.
    wxCommandEvent next(wxEVT_BUTTON, nextButton->GetId());
    OnNextClick(next);
}

// ---- Page 7 ----

std::string SkinshiftWizardWindow_AfterTransformation::GetInstructionsText()
{
    return "Click next to perform another transformation, or close the window to exit the program";
}

// ---- The run ----

bool RunSkinshiftTransformation(WizardWindow* finalPage)
{
    using namespace skinshift_wizard;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_IOManager* io = hub ? hub->IOManager() : nullptr;
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    SkinshiftEngineLink* link = GetSkinshiftEngineLink();
    // Ends without a message, and before the open project is replaced, when one of the services
    // the run needs is absent.
    if (!App || !io || !objects || !link) return false;
    // Must precede the imports, so that the run starts from a new project and not from the scene
    // that was open.
    App->CreateNewProject();
    if (finalPage) finalPage->Hide();
    TVX_Object* source = nullptr;
    // When this returns, the progress display has stopped and the import flags and the message
    // printer are restored, so the questions and boxes below appear in the normal state.
    const Ending ending = TransformInProgress(*link, *io, *objects, source);
    if (finalPage) finalPage->Show();
    if (ending == Ending::Succeeded) {
        OfferToDeleteSource(source);
        return true;
    }
    // The imported characters go; the user may change the pages and try again.
    App->CreateNewProject();
    // Shown for every ending but success, followed by a specific box where there is one.
    // Ending::Cancelled adds none: the user knows, or the missing configuration has already been
    // reported.
    OS.ErrorMessage("%s", "Texture Transformation cancelled");
    if (ending == Ending::SourceMissing) OS.ErrorMessage("%s", "Error loading the source character");
    if (ending == Ending::DestinationMissing) OS.ErrorMessage("%s", "Error loading the destination character");
    if (ending == Ending::NoMaps)
        OS.ErrorMessage("%s", "No texture was transformed: no map was written into the output folder.");
    if (ending == Ending::NoMATFile)
        OS.ErrorMessage("The MAT file %sMAT.pz2 could not be written into the output folder: nothing would apply "
                        "the converted maps.",
                        destPrefix.c_str());
    return false;
}

// ---- Opening ----

void OpenSkinshiftWizard()
{
    using skinshift_wizard::firstPage;
    // The pages are built once. Later openings reuse them with the contents of their fields, and
    // do not load the configurations again.
    if (!firstPage) {
        firstPage = new SkinshiftWizardWindow_Main;
        firstPage->Init();
        firstPage->Centre();
    }
    // The menu frame and the main window are hidden before the first step begins, which leaves the
    // wizard in their place.
    TVX_MenuFrame().ShowMenuFrame(false);
    TVX_WindowWrapper_HideWindow();
    firstPage->BeginStep();
}

// Gives null until the wizard has been opened for the first time.
SkinshiftWizardWindow_Main* GetSkinshiftWizard()
{
    return skinshift_wizard::firstPage;
}

}  // namespace TVX::GUI
