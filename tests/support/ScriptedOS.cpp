/*
 * Answers the program's dialog, clipboard and launch calls from memory. A test queues its answers
 * first; each dialog call then records its request and takes the front entry of its own queue, so
 * boxes, file dialogs and colour dialogs do not use up each other's answers.
 */
#include "support/ScriptedOS.h"

#include <cstdio>

#include "core/memory/KZMTempFiles.h"
#include "core/KZMCoreHooks.h"

ScriptedOS::ScriptedOS()
    : configFolder(KZMPrivateTempFolder() + "config"), documentsFolder(KZMPrivateTempFolder() + "documents")
{
    TOS_SetBackend(this);
}
// Null goes in, not the back end found at construction, so of two nested objects the inner one's
// end also uninstalls the outer.
ScriptedOS::~ScriptedOS() { TOS_SetBackend(nullptr); }

void ScriptedOS::QueueColour(unsigned char r, unsigned char g, unsigned char b) { colours.push_back({r, g, b}); }

TOSAnswer ScriptedOS::ShowMessageBox(const TOSMessageBox& box)
{
    boxes.push_back(box);
    if (echoBoxes) fprintf(stderr, "[box] %s\n", box.text.c_str());
    if (answers.empty()) return box.defaultButton;
    TOSAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::string ScriptedOS::ShowFileDialog(const TOSFileDialogRequest& request)
{
    fileDialogs.push_back(request);
    if (fileChoices.empty()) return {};
    std::string path = fileChoices.front();
    fileChoices.pop_front();
    return path;
}

bool ScriptedOS::ShowColourDialog(const unsigned char initial[3], unsigned char chosen[3])
{
    colourDialogInitials.push_back({initial[0], initial[1], initial[2]});
    // With no colour queued the dialog counts as cancelled and `chosen` keeps the caller's values.
    if (colours.empty()) return false;
    for (int i = 0; i < 3; ++i) chosen[i] = colours.front()[i];
    colours.pop_front();
    return true;
}

bool ScriptedOS::SetClipboardText(const std::string& text)
{
    if (!clipboardAvailable) return false;
    clipboard = text;
    return true;
}

bool ScriptedOS::GetClipboardText(std::string& text)
{
    // Cleared before the check, so a failed read leaves no old text behind.
    text.clear();
    if (!clipboardAvailable) return false;
    text = clipboard;
    return true;
}

bool ScriptedOS::LaunchURL(const std::string& url)
{
    launched.push_back(url);
    return true;
}

bool ScriptedOS::LaunchApp(const std::string& commandLine)
{
    launched.push_back(commandLine);
    return true;
}
