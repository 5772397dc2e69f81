#pragma once
// The Skinshift wizard: seven wizard pages that lead the user through a
// texture transformation from a source character to a destination character
// (Poser CR2 or CRZ files): the two characters, an output folder, a file
// prefix, an image format and a resolution, then "Transform", which
// replaces the scene by the two imported characters and runs the transfer
// engine in client mode (TVX_SkinshiftEngineLink.h).
//
// A run succeeds only when the engine ends with no error status, not
// cancelled, with at least one map and the MAT file that applies the maps
// written; only then does page 7 ("Success!")
// show, and only then is the user asked whether the source character and
// the maps only it uses should leave the scene. Every other ending starts a
// new project, says so and stays on page 6.
//
// The pages are made once, on the first OpenSkinshiftWizard, and live until
// the program ends (closing a page hides it). The settings below stay from
// one use of the wizard to the next.
//
// Threads: the GUI thread.

#include <wx/timer.h>

#include <string>
#include <vector>

#include "panels/TVX_WizardWindow.h"

class wxComboBox;
class wxTimerEvent;

namespace TVX::GUI {

// --- The wizard's settings, filled by the pages ---
extern std::string sourceCR2FileName;  // page 2
extern std::string destCR2FileName;    // page 3
extern std::string destFolder;         // page 4
extern std::string destPrefix;         // page 5
extern std::string imageFileFormat;    // page 5: "PNG" or "JPG"
extern int resolution;                 // page 5: index into resolutionDescriptions
// The engine's resolutions 0 to 3; the wizard offers the first three.
extern const char* const resolutionDescriptions[4];

// The progress display for the length of a run: started with a title and a
// message, stopped when the object goes.
class ProgressAutoStartStop {
public:
    ProgressAutoStartStop(const std::string& title, const std::string& message);
    ~ProgressAutoStartStop();
    ProgressAutoStartStop(const ProgressAutoStartStop&) = delete;
    ProgressAutoStartStop& operator=(const ProgressAutoStartStop&) = delete;
};

// The engine's progress callback: the percentage to the progress display;
// false once the user pressed its Cancel.
bool OnUpdateProgressBar(int percent);

class SkinshiftWizardWindow_Base : public WizardWindow {};

// Page 1: "Getting Started...". Owns the list of the seven pages (not the
// pages) and reads the configurations in its Init.
class SkinshiftWizardWindow_Main : public SkinshiftWizardWindow_Base {
public:
    // Makes pages 2 to 7 (each initialised) and links page 7 back to this
    // one. This page's own Init is the caller's.
    SkinshiftWizardWindow_Main();
    std::string GetTitle() override { return "Getting Started..."; }
    std::string GetInstructionsText() override;
    bool CanShowBackButton() override { return false; }
    void Init() override;
    void OnUpdateClick(wxCommandEvent& event);

    // Page `number` (1 to 7), or null.
    WizardWindow* Page(int number) const;
    // Null where the program offers no updater (Linux: HelpMenuOffersUpdates).
    wxButton* UpdateButton() const { return updateButton; }

private:
    void CreateNewWindow(WizardWindow* page);

    std::vector<WizardWindow*> pages;  // the chain in order, this page first; not owned
    wxButton* updateButton = nullptr;
};

// Pages 2 and 3: the source and the destination character file.
class SkinshiftWizardWindow_LocateSource : public SkinshiftWizardWindow_Base {
public:
    std::string GetTitle() override { return "Locate Source..."; }
    std::string GetInstructionsText() override;
    bool DoLocateFile() override { return true; }
    std::string GetFileWildcard() override;
    // The file exists, names its geometry, and some configuration takes
    // that figure as source; then it is sourceCR2FileName.
    bool ValidateFile(const std::string& path) override;
};

class SkinshiftWizardWindow_LocateDestination : public SkinshiftWizardWindow_Base {
public:
    std::string GetTitle() override { return "Locate Destination..."; }
    std::string GetInstructionsText() override;
    bool DoLocateFile() override { return true; }
    std::string GetFileWildcard() override;
    bool ValidateFile(const std::string& path) override;
};

// Page 4: the output folder, as last chosen with Locate (typed text does
// not count).
class SkinshiftWizardWindow_LocateOutputFolder : public SkinshiftWizardWindow_Base {
public:
    std::string GetTitle() override { return "Locate Output Folder..."; }
    std::string GetInstructionsText() override;
    bool DoLocateFile() override { return true; }
    bool DoLocateAsPath() override { return true; }
    bool OnNext() override;
};

// Page 5: prefix, image format and resolution.
class SkinshiftWizardWindow_AdditionalOptions : public SkinshiftWizardWindow_Base {
public:
    std::string GetTitle() override { return "Additional Options..."; }
    std::string GetInstructionsText() override { return "Additional options"; }
    void Init() override;
    bool OnNext() override;

    wxTextCtrl* PrefixField() const { return prefixField; }
    wxComboBox* FormatBox() const { return formatBox; }
    wxComboBox* ResolutionBox() const { return resolutionBox; }

private:
    wxTextCtrl* prefixField = nullptr;
    wxComboBox* formatBox = nullptr;
    wxComboBox* resolutionBox = nullptr;
};

// Page 6: "Transform" runs the transformation; after a success the page's
// timer moves on to page 7 within a second.
class SkinshiftWizardWindow_Final : public SkinshiftWizardWindow_Base {
public:
    SkinshiftWizardWindow_Final();
    ~SkinshiftWizardWindow_Final() override;
    std::string GetTitle() override { return "Final Step..."; }
    std::string GetInstructionsText() override;
    bool CanShowNextButton() override { return false; }
    void Init() override;
    void OnTransformClick(wxCommandEvent& event);
    void OnWindowTimer(wxTimerEvent& event);

    wxButton* TransformButton() const { return transformButton; }
    bool Done() const { return done; }

private:
    wxButton* transformButton = nullptr;
    bool done = false;  // a run succeeded; the timer moves on
    wxTimer timer;
};

// Page 7: "Success!"; Next starts again at page 1.
class SkinshiftWizardWindow_AfterTransformation : public SkinshiftWizardWindow_Base {
public:
    std::string GetTitle() override { return "Success!"; }
    std::string GetInstructionsText() override;
    bool CanShowBackButton() override { return false; }
};

// The transformation run of page 6: true when it succeeded (the caller
// moves on), false after any other ending (already reported).
bool RunSkinshiftTransformation(WizardWindow* finalPage);

// What command 15011 opens: the first page, made and initialised on first
// use, centred and started, with the main window and the menu frame hidden.
void OpenSkinshiftWizard();
// The first page once the wizard was opened, else null.
SkinshiftWizardWindow_Main* GetSkinshiftWizard();

}  // namespace TVX::GUI
