#include "panels/TVX_WizardWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include "core/KZMAssert.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "platform/NativeWindow.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowWrapper.h"

namespace TVX::GUI {

const wxSize defaultWizardWindowSize(600, 300);
const char* const dummyText =
    "This page of the wizard has no instructions of its own. Fill in what it asks for, then press 'Next' to go on, "
    "or 'Back' to change an earlier step.";

namespace wizard_window {

std::string ToolkitFolderChooser(const std::string& message)
{
    wxString chosen = wxDirSelector(wxString::FromUTF8(message), wxEmptyString, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                                    wxGetActiveWindow());
    return chosen.utf8_string();
}

WizardFolderChooser folderChooser = ToolkitFolderChooser;

// Where the file selector opens before a file was chosen on this page; it
// follows the user's choices from then on.
std::string lastFileFolder;

}  // namespace wizard_window

void SetWizardFolderChooser(WizardFolderChooser chooser)
{
    wizard_window::folderChooser = chooser ? chooser : wizard_window::ToolkitFolderChooser;
}

WizardWindow::WizardWindow()
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, defaultWizardWindowSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN, "frame")
{
    SetFontHeight(this, 15);
    Bind(wxEVT_CLOSE_WINDOW, &WizardWindow::OnClose, this);
    Bind(wxEVT_SHOW, &WizardWindow::OnShow, this);
}

WizardWindow::~WizardWindow() = default;

std::string WizardWindow::GetAppName()
{
    return std_string_printf("Tarvix-v%d.%d.%d.%d", 5, 1, 0, 4);
}

bool WizardWindow::ValidateFile(const std::string&)
{
    return true;
}

bool WizardWindow::OnNext()
{
    if (!textField) return true;
    return ValidateFile(textField->GetValue().utf8_string());
}

void WizardWindow::Init()
{
    KZM_ASSERT(wxIsMainThread());
    SetTitle(wxString::FromUTF8(GetAppName() + "-" + GetTitle()));
    CreateBasicWidgets();
    ConnectEvents();
}

void WizardWindow::CreateBasicWidgets()
{
    const wxSize client = GetClientSize();
    const int width = client.x;
    const int height = client.y;
    panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), client);
    instructions = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(GetInstructionsText()), wxPoint(8, 20),
                                    wxSize(width - 16, 100));
    // The toolkit's wrapped text can come out a little wider or taller than
    // asked for: the margin keeps it inside, and the text keeps at least its
    // natural size.
    instructions->Wrap(width - 32);
    wxSize size = instructions->GetSize();
    size.IncTo(instructions->GetBestSize());
    instructions->SetSize(size);
    if (DoShowTextEntry()) {
        const int fieldWidth = DoLocateFile() ? textEntryCtrlWidth : width - 2 * textEntryCtrlX;
        textField = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(textEntryCtrlX, textEntryCtrlY),
                                   wxSize(fieldWidth, textEntryCtrlHeight));
    }
    if (DoLocateFile())
        locateButton = new wxButton(panel, wxID_ANY, "Locate",
                                    wxPoint(textEntryCtrlX + textEntryCtrlWidth + 4, textEntryCtrlY),
                                    wxSize(120, textEntryCtrlHeight), wxBU_EXACTFIT);
    new wxStaticLine(panel, wxID_ANY, wxPoint(0, height - NavButtonHeight - 8), wxSize(width, 2));
    const int buttonY = height - NavButtonHeight - 4;
    backButton = new wxButton(panel, wxID_ANY, "Back", wxPoint(16, buttonY), wxSize(NavButtonWidth, NavButtonHeight),
                              wxBU_EXACTFIT);
    nextButton = new wxButton(panel, wxID_ANY, wxString::FromUTF8(GetNextText()),
                              wxPoint(width - NavButtonWidth - 16, buttonY), wxSize(NavButtonWidth, NavButtonHeight),
                              wxBU_EXACTFIT);
}

void WizardWindow::ConnectEvents()
{
    backButton->Bind(wxEVT_BUTTON, &WizardWindow::OnBackClick, this);
    nextButton->Bind(wxEVT_BUTTON, &WizardWindow::OnNextClick, this);
    if (locateButton) locateButton->Bind(wxEVT_BUTTON, &WizardWindow::OnLocateFileClick, this);
}

void WizardWindow::OnLocateFileClick(wxCommandEvent&)
{
    std::string chosen;
    if (DoLocateAsPath()) {
        chosen = wizard_window::folderChooser("Choose a folder");
    } else {
        // The current choice is the default name, in its own folder.
        std::string folder = wizard_window::lastFileFolder;
        std::string name;
        if (!path.empty()) SeperateFileName(path.c_str(), folder, name);
        if (OS.ExecuteOpenFileDialogMultipleTypes(chosen, folder, GetFileWildcard().c_str(), name.c_str(), true,
                                                  nullptr))
            wizard_window::lastFileFolder = folder;
    }
    if (chosen.empty()) return;
    path = chosen;
    if (textField) textField->ChangeValue(wxString::FromUTF8(path));
}

void WizardWindow::LinkNext(WizardWindow* page)
{
    nextPage = page;
    if (page) page->backPage = this;
}

void WizardWindow::BeginStep()
{
    if (nextButton) nextButton->Show(CanShowNextButton());
    if (backButton) backButton->Show(CanShowBackButton());
    current = true;
    Show();
    Raise();
}

wxPoint WizardWindow::FramePosition() const
{
    // The toolkit keeps a frame's place from the decoration sizes it last
    // saw for any window of this kind, and the window manager reports none
    // for a hidden page: its figure can lag behind a page the user moved, or
    // count from the client area (the title bar's height lower), and every
    // turn would carry the error on.
    int x = 0, y = 0;
    if (IsShown() && KZMNativeWindowFrameOrigin(GetHandle(), x, y)) return wxPoint(x, y);
    return GetPosition();
}

void WizardWindow::StepTo(WizardWindow* page)
{
    const wxPoint where = FramePosition();
    page->BeginStep();
    // Moved once shown: a page that was shown before comes back where it last
    // stood whatever place it was given while hidden.
    page->Move(where);
    current = false;
    Hide();
}

void WizardWindow::OnNextClick(wxCommandEvent&)
{
    if (!OnNext()) return;
    if (nextPage) {
        StepTo(nextPage);
        return;
    }
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
    close.SetEventObject(this);
    close.SetCanVeto(true);
    OnClose(close);
}

void WizardWindow::OnBackClick(wxCommandEvent&)
{
    if (backPage) StepTo(backPage);
}

void WizardWindow::OnClose(wxCloseEvent& event)
{
    TVX_WindowWrapper_ShowWindow();
    if (MainWindow* main = TVX_WindowWrapper_GetMainWindow()) wxTheApp->SetTopWindow(main);
    current = false;
    Hide();
    // Only the toolkit's own shutdown closes a page for good.
    if (event.CanVeto())
        event.Veto();
    else
        Destroy();
}

void WizardWindow::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown()) return;
    // The window system's map of a page shown and hidden again before the
    // loop ran arrives late and marks the page shown; only the page the
    // wizard stands on stays.
    if (!current) {
        CallAfter([this] {
            if (!current) Hide();
        });
        return;
    }
    wxTheApp->SetTopWindow(this);
}

}  // namespace TVX::GUI
