#pragma once
// TVX_RenameWindow: the small OpenGL dialog that asks for a name. One
// instance lives under the GL main window for the whole run; the command
// handlers reach it through the front end's rename hooks, both to rename an
// existing item and to ask for the name of an item about to be created (a
// placeholder item, whose OK command creates the real item and reads the
// name back with GetText).
//
// The main window always runs in full-window mode, where the window is never
// shown. In that mode the window does not take the keyboard either: were its
// hidden edit field the focused node, ordinary typing on the canvas would
// edit it instead of reaching the viewports' hot keys, and an Enter would
// rename an item the user never saw being asked about. A request therefore
// completes only when the window is driven directly (its Enter key path or
// its OK button), as it is outside full-window mode.
//
// The item is kept by id, so a request whose item was deleted meanwhile does
// nothing. An empty name, one of blanks alone and one holding a tab or a
// line break are always refused (TVX_IsUsableName).
//
// Threads: GUI thread only.

#include <string>

#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "glkit/TGui_Window.h"

class TGui_Button;
class TGui_EditField;
class TGui_EditText;
class TVX_Thingy;

class TVX_RenameWindow : public TGui_Window {
public:
    // Builds the hidden 230 x 80 dialog: the "Name" field, "Ok" (hot key
    // Enter) and "Cancel".
    explicit TVX_RenameWindow(TGui_Node* parent);
    ~TVX_RenameWindow() override;

    // Fills and runs the dialog for `item` (null: the window hides and
    // nothing else happens). `comparison` is the text a rejected name may
    // still equal, ignoring case (at most 255 characters are kept). Command
    // ids of 0 or less queue nothing. Null title and label take the
    // defaults "Rename" and "Name".
    void Execute(TVX_Thingy* item, const char* comparison, int okCommand, int cancelCommand, TVX_NameCheck check,
                 const char* title, const char* label, KZMEventFunc okCallback = nullptr,
                 KZMEventFunc cancelCallback = nullptr);

    // Checks the entered name, renames the item, queues the OK command and
    // hides the window; a refused name shows a message box and leaves all as
    // it was. The event's owner is the window.
    static bool OkClickedCB(KZMEvent* event);
    // Hides the window and queues the Cancel command; the item keeps its name.
    static bool CancelClickedCB(KZMEvent* event);
    // The field's key event: Enter confirms as OK does.
    static bool OnKeyPressedCB(KZMEvent* event);

    // The entered text; it stays after the dialog closes for the OK
    // command's handler to read.
    std::string GetText() const;
    TGui_EditField* Field() const;

    TVX_NameCheck check = nullptr;         // null: no check
    KZMEventFunc okCallback = nullptr;     // the OK event's own callback, or null
    KZMEventFunc cancelCallback = nullptr;
    int okCommand = -1;                    // 0 or less: no event
    int cancelCommand = -1;
    uint32_t itemID = 0;                   // the item being named (resolved when used)
    TGui_EditText* editText = nullptr;     // child
    TGui_Button* okButton = nullptr;       // child
    TGui_Button* cancelButton = nullptr;   // child
    std::string comparison;                // at most kComparisonLimit characters

    static constexpr size_t kComparisonLimit = 255;

private:
    bool Confirm();
    void Cancel();
};
