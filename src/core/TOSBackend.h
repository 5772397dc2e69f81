#pragma once
// The seam between TOS and the window toolkit. Everything TOS needs from the
// toolkit (modal boxes, dialogs, clipboard, key polling, launching) goes
// through the installed back end: the front end installs the wxWidgets one,
// tests install a scripted one, and without either a plain back end answers
// every box with its default button and fails every dialog.

#include <string>

enum class TOSButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TOSIcon { Plain, Warning };
// The button that closed a box; Closed when it was closed any other way.
enum class TOSAnswer { Ok, Cancel, Yes, No, Closed };
enum class TOSKey { Shift, Control, Alt, Escape };

struct TOSMessageBox {
    std::string caption;
    std::string text;
    TOSButtons buttons = TOSButtons::Ok;
    TOSIcon icon = TOSIcon::Plain;
    TOSAnswer defaultButton = TOSAnswer::Ok;
};

struct TOSFileDialogRequest {
    bool save = false;              // title "Save" and overwrite prompt, else "Open" and must-exist
    std::string title;              // "Open" or "Save"
    std::string folder;             // initial folder
    std::string wildcard;           // toolkit syntax, e.g. "*.obj" or "OBJ files|*.obj|All|*.*"
    std::string defaultName;        // initial file name
    std::string defaultExtension;   // without the dot; empty for none
};

class TOSBackend {
public:
    virtual ~TOSBackend() = default;
    // Shows a modal box; called on the main thread only, inside the dialog guard.
    virtual TOSAnswer ShowMessageBox(const TOSMessageBox& box) = 0;
    // The chosen path, or empty when cancelled.
    virtual std::string ShowFileDialog(const TOSFileDialogRequest& request) = 0;
    // Red, green, blue as bytes; false when the dialog gave no valid colour.
    virtual bool ShowColourDialog(const unsigned char initial[3], unsigned char chosen[3]) = 0;
    virtual bool SetClipboardText(const std::string& text) = 0;
    // False when the clipboard cannot be opened; `text` is empty when it holds no text.
    virtual bool GetClipboardText(std::string& text) = 0;
    virtual bool IsKeyDown(TOSKey key) = 0;
    virtual bool LaunchURL(const std::string& url) = 0;
    virtual bool LaunchApp(const std::string& commandLine) = 0;
    virtual void Beep() = 0;
    // The per-user configuration folder and the documents folder (no trailing "/" needed).
    virtual std::string GetUserConfigFolder() = 0;
    virtual std::string GetDocumentsFolder() = 0;
};

TOSBackend& TOS_GetBackend();
