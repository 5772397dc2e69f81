#pragma once
// The one modal progress dialog of long operations on the GUI thread, with a
// Cancel button. A message box or file dialog of OS pauses it (the dialog
// closes, title, message and value are kept) and resumes it afterwards, so
// no box hides behind it.
//
// Threads: the GUI thread.

#include <memory>
#include <string>

namespace TVX::GUI {

// The dialog itself, replaceable so the rules can be checked without a
// display. Update returns false once the user cancelled.
class ProgressDialogView {
public:
    virtual ~ProgressDialogView() = default;
    virtual bool Update(int value) = 0;
};
using ProgressDialogFactory = std::unique_ptr<ProgressDialogView> (*)(const std::string& title,
                                                                     const std::string& message);
// Null restores the toolkit's dialog.
void Progress_SetDialogFactory(ProgressDialogFactory factory);

void Progress_Start(const std::string& title, const std::string& message);
// False while no operation runs, and once the user pressed Cancel. While
// paused the value is kept for the resume and the answer is true.
bool Progress_Update(int value);
void Progress_Stop();
void Progress_Pause();
void Progress_Resume();
bool Progress_IsDialogShown();

// Makes OS pause and resume the dialog around its boxes and dialogs.
void Progress_InstallDialogGuards();

}  // namespace TVX::GUI
