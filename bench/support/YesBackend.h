#pragma once
// The operating-system services of a headless benchmark that clicks through
// questions as a user does: Yes to New Project's and Delete's questions, the
// default answer to any other box, no dialogs, no clipboard, no keys held;
// the settings and documents folders in the private temporary folder.

#include <string>

#include "core/memory/KZMTempFiles.h"
#include "core/TOSBackend.h"

class YesBackend final : public TOSBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override
    {
        return box.buttons == TOSButtons::YesNo || box.buttons == TOSButtons::YesNoCancel ? TOSAnswer::Yes
                                                                                          : box.defaultButton;
    }
    std::string ShowFileDialog(const TOSFileDialogRequest&) override { return {}; }
    bool ShowColourDialog(const unsigned char*, unsigned char*) override { return false; }
    bool SetClipboardText(const std::string&) override { return false; }
    bool GetClipboardText(std::string&) override { return false; }
    bool IsKeyDown(TOSKey) override { return false; }
    bool LaunchURL(const std::string&) override { return false; }
    bool LaunchApp(const std::string&) override { return false; }
    void Beep() override {}
    std::string GetUserConfigFolder() override { return KZMPrivateTempFolder() + "config"; }
    std::string GetDocumentsFolder() override { return KZMPrivateTempFolder() + "documents"; }
};
