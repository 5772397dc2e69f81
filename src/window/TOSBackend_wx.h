#pragma once
// The wxWidgets back end of TOS: message boxes, file and colour dialogs, the
// clipboard, key polling, the browser, program launches, the bell and the
// per-user folders, all through the toolkit.
//
// Threads: everything here belongs to the GUI thread. TOS already keeps boxes
// and dialogs there; the clipboard and key polls answer "no" on any other
// thread instead of touching the display from it.

#include <memory>
#include <string>

#include "core/TOSBackend.h"

class wxFileDialog;

class TOSBackend_wx final : public TOSBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override;
    std::string ShowFileDialog(const TOSFileDialogRequest& request) override;
    bool ShowColourDialog(const unsigned char initial[3], unsigned char chosen[3]) override;
    bool SetClipboardText(const std::string& text) override;
    bool GetClipboardText(std::string& text) override;
    bool IsKeyDown(TOSKey key) override;
    // Only web, mail and file addresses (http, https, mailto, file) are opened.
    bool LaunchURL(const std::string& url) override;
    // The command line is split into words (quotes group) and run directly,
    // never through a shell; returns without waiting.
    bool LaunchApp(const std::string& commandLine) override;
    void Beep() override;
    std::string GetUserConfigFolder() override;
    std::string GetDocumentsFolder() override;
};

// The toolkit style of a message box: its buttons, its icon and the button
// that Enter presses.
long TOSBackend_wx_MessageStyle(const TOSMessageBox& box);

// A wildcard in the toolkit's "description|patterns|..." form (or a bare
// pattern list such as "*.obj") whose patterns match any letter case: GTK
// compares patterns case and all, and "figure.obj" must show under "*.OBJ".
// Each pattern is kept as given, followed by its any-case spelling
// ("*.OBJ;*.[oO][bB][jJ]"): the toolkit takes the first pattern's extension
// for a default name that has none. Descriptions are left as they are; a bare
// list gets the toolkit's own description ("obj files (*.obj)"); an empty
// description with no pattern (the program's lists end in "||") is dropped.
// Patterns without letters or with a bracket class of their own stay as
// they are.
std::string TOSBackend_wx_AnyCaseWildcard(const std::string& wildcard);
// The dialog ShowFileDialog shows, built but not shown (null without a
// usable display): its folder, name, style and any-case filters.
std::unique_ptr<wxFileDialog> TOSBackend_wx_MakeFileDialog(const TOSFileDialogRequest& request);

// Makes the wx back end the one TOS uses, for the rest of the run. Call on the
// GUI thread once the wxApp exists; calling it again changes nothing.
void InstallTOSBackend_wx();
// The installed instance (the same object every time).
TOSBackend_wx& GetTOSBackend_wx();
