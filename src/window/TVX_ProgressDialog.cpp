/*
 * Runs one progress dialog from state shared at namespace scope. Start creates the dialog through
 * the factory, Update feeds it values and Stop ends the operation. Pause destroys only the dialog,
 * and Resume builds a new one from the saved title, message and value.
 */
#include "window/TVX_ProgressDialog.h"

#include <wx/progdlg.h>

#include "core/TOS.h"

namespace TVX::GUI {

namespace {

class ToolkitProgressDialog final : public ProgressDialogView {
public:
    ToolkitProgressDialog(const std::string& title, const std::string& message) :
        dialog(wxString::FromUTF8(title), wxString::FromUTF8(message), 100, nullptr,
               wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE)
    {
    }
    // An empty message makes wxProgressDialog keep the text it already shows. Values run up to the
    // maximum of 100 set in the constructor.
    bool Update(int value) override { return dialog.Update(value, wxEmptyString); }

private:
    wxProgressDialog dialog;
};

std::unique_ptr<ProgressDialogView> MakeToolkitDialog(const std::string& title, const std::string& message)
{
    return std::make_unique<ToolkitProgressDialog>(title, message);
}

ProgressDialogFactory factory = MakeToolkitDialog;
// Null both when idle and when paused; progressInProgress tells the two apart.
std::unique_ptr<ProgressDialogView> progressDialog;
bool progressInProgress = false;
int progressProgress = 0;
std::string progressTitle;
std::string progressMessage;

}  // namespace

void Progress_SetDialogFactory(ProgressDialogFactory replacement)
{
    factory = replacement ? replacement : MakeToolkitDialog;
}

void Progress_Start(const std::string& title, const std::string& message)
{
    progressTitle = title;
    progressMessage = message;
    if (!progressDialog) progressDialog = factory(title, message);
    progressInProgress = true;
    progressProgress = 0;
    progressDialog->Update(0);
}

bool Progress_Update(int value)
{
    if (!progressInProgress) return false;
    // Stored before the pause check, so a value reported while paused is the one Resume shows.
    progressProgress = value;
    // Paused: the value waits for the resume.
    if (!progressDialog) return true;
    return progressDialog->Update(value);
}

void Progress_Stop()
{
    progressDialog.reset();
    // Clearing the flag keeps a later Resume from bringing back the dialog of a finished
    // operation.
    progressInProgress = false;
}

void Progress_Pause()
{
    if (progressInProgress) progressDialog.reset();
}

void Progress_Resume()
{
    // Guards inside guards resume once: at most one dialog exists.
    if (!progressInProgress || progressDialog) return;
    progressDialog = factory(progressTitle, progressMessage);
    progressDialog->Update(progressProgress);
}

bool Progress_IsDialogShown() { return progressDialog != nullptr; }

void Progress_InstallDialogGuards()
{
    OS.OnProgressPause = Progress_Pause;
    OS.OnProgressResume = Progress_Resume;
}

}  // namespace TVX::GUI
