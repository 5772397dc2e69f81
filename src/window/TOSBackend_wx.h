#pragma once
// The wxWidgets back end of TOS: message boxes, file and colour dialogs, the
// clipboard, key polling, the browser, program launches, the bell and the
// per-user folders, all through the toolkit.
//
// Threads: everything here belongs to the GUI thread. TOS already keeps boxes
// and dialogs there; the clipboard and key polls answer "no" on any other
// thread instead of touching the display from it.

#include "core/TOSBackend.h"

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

// Makes the wx back end the one TOS uses, for the rest of the run. Call on the
// GUI thread once the wxApp exists; calling it again changes nothing.
void InstallTOSBackend_wx();
// The installed instance (the same object every time).
TOSBackend_wx& GetTOSBackend_wx();
