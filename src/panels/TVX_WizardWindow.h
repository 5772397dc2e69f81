#pragma once
// TVX::GUI::WizardWindow: one page of a step-by-step wizard, a small
// top-level window with a title, an instruction text, optionally a text
// field with a "Locate" button (a file or a folder), and Back and Next at the
// bottom. A wizard is a chain of pages linked with LinkNext; Back and Next
// move the neighbour to this page's position, start it and hide this one.
// Derived pages customise the frame through the virtual operations below and
// add their own controls in their Init, after the base Init.
//
// Pages belong to the toolkit's window tree and are never destroyed while the
// program runs: the close box hides the page and shows the main window
// again. The pages do not own each other.
//
// Threads: the GUI thread.

#include <wx/frame.h>

#include <string>

class wxButton;
class wxCommandEvent;
class wxCloseEvent;
class wxPanel;
class wxShowEvent;
class wxStaticText;
class wxTextCtrl;

namespace TVX::GUI {

// Layout of every page, in pixels.
inline constexpr int NavButtonWidth = 100;
inline constexpr int NavButtonHeight = 30;
inline constexpr int textEntryCtrlX = 8;
inline constexpr int textEntryCtrlY = 180;
inline constexpr int textEntryCtrlWidth = 450;
inline constexpr int textEntryCtrlHeight = 30;
extern const wxSize defaultWizardWindowSize;  // 600 x 300
// The instruction text of a page that gives none of its own.
extern const char* const dummyText;

// The folder selector of the Locate button on pages that locate a folder:
// the chosen folder, or empty when cancelled. Replaceable so a test can
// answer it; null restores the toolkit's folder selector.
using WizardFolderChooser = std::string (*)(const std::string& message);
void SetWizardFolderChooser(WizardFolderChooser chooser);

class WizardWindow : public wxFrame {
public:
    // The frame without parent, default position, defaultWizardWindowSize, a
    // fixed-size caption with a close box, font 15 pixels high. The widgets
    // come later, from Init.
    WizardWindow();
    ~WizardWindow() override;

    // --- What a page customises ---
    virtual void OnLocateFileClick(wxCommandEvent& event);
    // A Locate button (and so a text field) on this page.
    virtual bool DoLocateFile() { return false; }
    virtual bool DoShowTextEntry() { return DoLocateFile(); }
    // The page's own title ("title" unless a page says otherwise); the
    // window's title is GetAppName() + "-" + GetTitle(). The toolkit's own
    // GetTitle() const stays reachable for the window's caption.
    using wxFrame::GetTitle;
    virtual std::string GetTitle() { return "title"; }
    virtual std::string GetAppName();
    virtual std::string GetInstructionsText() { return dummyText; }
    virtual std::string GetNextText() { return "Next"; }
    virtual std::string GetFileWildcard() { return "All Files (*.*)|*.*"; }
    // Locate chooses a folder rather than a file.
    virtual bool DoLocateAsPath() { return false; }
    // Next's check: the text field's text through ValidateFile, or true
    // without a text field. False stays on the page (the check has shown
    // its own message).
    virtual bool OnNext();
    virtual bool ValidateFile(const std::string& path);
    virtual bool CanShowNextButton() { return true; }
    virtual bool CanShowBackButton() { return backPage != nullptr; }
    // The title, the widgets and their events. A page with controls of its
    // own calls this first.
    virtual void Init();

    // --- The chain ---
    // `page` follows this page, and this page precedes `page`.
    void LinkNext(WizardWindow* page);
    void SetNextWindow(WizardWindow* page) { nextPage = page; }
    void SetBackWindow(WizardWindow* page) { backPage = page; }
    WizardWindow* NextWindow() const { return nextPage; }
    WizardWindow* BackWindow() const { return backPage; }
    // Shows or hides Next and Back as the page allows, then shows the page.
    void BeginStep();

    void OnNextClick(wxCommandEvent& event);
    void OnBackClick(wxCommandEvent& event);
    // The close box: the main window comes back, the page hides and survives.
    void OnClose(wxCloseEvent& event);
    void OnShow(wxShowEvent& event);

    // The path last chosen with Locate (UTF-8); empty at first.
    const std::string& Path() const { return path; }
    wxPanel* Panel() const { return panel; }
    wxStaticText* Instructions() const { return instructions; }
    wxButton* BackButton() const { return backButton; }
    wxButton* NextButton() const { return nextButton; }
    wxButton* LocateButton() const { return locateButton; }
    wxTextCtrl* TextField() const { return textField; }

protected:
    void CreateBasicWidgets();
    void ConnectEvents();
    // Moves `page` to this page's position, starts it and hides this page.
    void StepTo(WizardWindow* page);
    // Where this page's frame stands: the window system's answer while the
    // page is on the screen, else the toolkit's.
    wxPoint FramePosition() const;

    std::string path;                  // the file or folder last located
    wxPanel* panel = nullptr;          // fills the client area; parent of every control
    WizardWindow* backPage = nullptr;  // not owned
    WizardWindow* nextPage = nullptr;  // not owned
    wxStaticText* instructions = nullptr;
    wxButton* backButton = nullptr;
    wxButton* nextButton = nullptr;
    wxButton* locateButton = nullptr;  // null on pages that locate nothing
    wxTextCtrl* textField = nullptr;   // null on pages without a text entry
    bool current = false;              // the page the wizard stands on (from BeginStep until it moves on)
};

}  // namespace TVX::GUI
