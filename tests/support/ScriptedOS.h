#pragma once
// A TOS back end for tests: records every box and dialog and answers from a
// script. Install it for the life of a test with ScriptedOS scripted;.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/TOSBackend.h"

class ScriptedOS final : public TOSBackend {
public:
    ScriptedOS();   // installs itself
    ~ScriptedOS() override;  // restores the plain back end

    // Answers for the next boxes, in order; when none is queued a box answers its default button.
    void QueueAnswer(TOSAnswer answer) { answers.push_back(answer); }
    // Paths for the next file dialogs; when none is queued a dialog is cancelled.
    void QueueFileChoice(const std::string& path) { fileChoices.push_back(path); }
    void QueueColour(unsigned char r, unsigned char g, unsigned char b);
    void SetKeyDown(TOSKey key, bool down) { keys[static_cast<int>(key)] = down; }

    std::vector<TOSMessageBox> boxes;               // every box shown, in order
    std::vector<TOSFileDialogRequest> fileDialogs;  // every file dialog shown, in order
    std::vector<std::string> launched;              // URLs and command lines
    std::string clipboard;
    bool clipboardAvailable = true;
    std::string configFolder;     // inside the private temporary folder unless a test sets it
    std::string documentsFolder;  // likewise

    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override;
    std::string ShowFileDialog(const TOSFileDialogRequest& request) override;
    bool ShowColourDialog(const unsigned char initial[3], unsigned char chosen[3]) override;
    bool SetClipboardText(const std::string& text) override;
    bool GetClipboardText(std::string& text) override;
    bool IsKeyDown(TOSKey key) override { return keys[static_cast<int>(key)]; }
    bool LaunchURL(const std::string& url) override;
    bool LaunchApp(const std::string& commandLine) override;
    void Beep() override { ++beeps; }
    std::string GetUserConfigFolder() override { return configFolder; }
    std::string GetDocumentsFolder() override { return documentsFolder; }

    int beeps = 0;
    bool echoBoxes = false;  // each box's text also goes to standard error ("[box] text"), for death tests
    std::vector<std::vector<unsigned char>> colourDialogInitials;

private:
    std::deque<TOSAnswer> answers;
    std::deque<std::string> fileChoices;
    std::deque<std::vector<unsigned char>> colours;
    bool keys[4] = {};
};
