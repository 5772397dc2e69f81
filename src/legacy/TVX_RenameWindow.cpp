/*
 * Handles a name request in two halves. Execute stores the item's id, the commands, the callbacks
 * and the check, and fills the field; later a button or key event finds the window through its
 * owner id and ends the request in Confirm or Cancel. The outcome leaves as a queued event owned
 * by the item, not as a return value. The stored request stays in place until the next Execute
 * replaces it.
 */
#include "legacy/TVX_RenameWindow.h"

#include <cstring>

#include "app/TVX_UniqueNames.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Thingy.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Text.h"

namespace rename_window {

constexpr int kTextRename = 563;
constexpr int kTextName = 455;
constexpr int kTextOk = 180;
constexpr int kTextCancel = 181;
constexpr int kTextDuplicateName = 1215;  // "The name "%s" is already in use. ..."

// Events carry the window's id instead of a pointer, so one that outlives the window resolves to
// null and its callback does nothing.
TVX_RenameWindow* WindowOf(KZMEvent* event)
{
    return event ? GetThingyFromID<TVX_RenameWindow>(event->GetOwnerID()) : nullptr;
}

// Queues `command` (when above 0) for the item, with the item as owner.
void QueueFor(TVX_Thingy* item, KZMEventFunc callback, int command)
{
    // The command decides alone: with 0 or -1 a non-null callback is not queued either.
    if (command <= 0) return;
    auto event = std::make_unique<KZMEvent>(callback, item ? item->GetID() : 0u, command);
    event->SetOwner(item);
    KZMEvents_PushEvent(std::move(event));
}

}  // namespace rename_window

TVX_RenameWindow::TVX_RenameWindow(TGui_Node* parentNode) : TGui_Window(parentNode)
{
    using rename_window::kTextCancel, rename_window::kTextName, rename_window::kTextOk, rename_window::kTextRename;
    SetName(Lang.GetText(kTextRename), false);
    if (titleBar) titleBar->SetName(Lang.GetText(kTextRename), false);
    width = 230;
    height = 80;
    MakeNonResizeable();
    stayOnTop = true;

    editText = AddEditText(Lang.GetText(kTextName), 0);
    editText->x = 4;
    editText->y = 14;
    editText->width = 220;
    // The owner is the window, not the field, because OnKeyPressedCB hands this same event on to
    // OkClickedCB, which looks its owner up as a window.
    editText->field->keyPressEvent = std::make_unique<KZMEvent>(OnKeyPressedCB, GetID(), 0);

    okButton = AddButton(Lang.GetText(kTextOk), 4, 40, Lang.GetText(kTextOk + 1));
    okButton->autoSize = false;
    okButton->width = 100;
    okButton->hotKey = 13;
    okButton->clickEvent = std::make_unique<KZMEvent>(OkClickedCB, GetID(), 0);

    // Right edge at 124 + 100 = 224, in line with the field's 4 + 220.
    cancelButton = AddButton(Lang.GetText(kTextCancel), 124, 40, Lang.GetText(kTextCancel + 1));
    cancelButton->autoSize = false;
    cancelButton->width = 100;
    cancelButton->clickEvent = std::make_unique<KZMEvent>(CancelClickedCB, GetID(), 0);

    TGui_Window::Hide();
}

TVX_RenameWindow::~TVX_RenameWindow() = default;

TGui_EditField* TVX_RenameWindow::Field() const { return editText ? editText->field : nullptr; }

std::string TVX_RenameWindow::GetText() const
{
    const TGui_EditField* field = Field();
    return field ? field->GetText() : "";
}

void TVX_RenameWindow::Execute(TVX_Thingy* item, const char* comparisonText, int ok, int cancel,
                               TVX_NameCheck nameCheck, const char* title, const char* label,
                               KZMEventFunc onOk, KZMEventFunc onCancel)
{
    // Replaced even when the item is null, so nothing of an earlier request's commands, callbacks
    // or check survives.
    okCommand = ok;
    cancelCommand = cancel;
    check = nameCheck;
    okCallback = onOk;
    cancelCallback = onCancel;
    if (!item) {
        itemID = 0;
        Hide();
        return;
    }
    comparison = comparisonText ? comparisonText : "";
    // A text of 300 characters keeps its first 255, and Confirm compares the whole entered name
    // with what is left.
    if (comparison.size() > kComparisonLimit) comparison.resize(kComparisonLimit);
    // Confirm and Cancel reach the item by id alone, so it is registered for lookup before the id
    // is kept.
    item->RegisterForLookup();
    itemID = item->GetID();

    TGui_EditField* field = Field();
    field->SetText(item->GetName());
    const char* caption = title && *title ? title : Lang.GetText(rename_window::kTextRename);
    SetName(caption, false);
    if (titleBar) titleBar->SetName(caption, false);
    editText->SetName(label && *label ? label : Lang.GetText(rename_window::kTextName), false);
    // The caret goes behind the last character (4 for "Door"), and the selection left from the
    // previous text is dropped before the new text is selected.
    field->caret = static_cast<int>(field->text.size());
    field->selStart = field->selEnd = -1;

    if (TGui_IsFullWindowMode()) {
        // Filled and laid out, but neither shown nor focused: the keyboard
        // stays with the viewports (see the header).
        UpdateSize();
        Centre();
        Pop();
        field->SelectAllText();
        return;
    }
    TGui_Window::Execute();
    field->MakeActiveNode();
    field->SelectAllText();
}

// Tests run from the item's existence to the name's form to the caller's check. A refusal returns
// before Hide, so the window stays open for another try. Each path returns true.
bool TVX_RenameWindow::Confirm()
{
    auto* item = GetThingyFromID<TVX_Thingy>(itemID);
    if (!item) {
        // Deleted since the request: nothing left to name.
        Hide();
        return true;
    }
    const std::string entered = GetText();
    // Empty, blanks alone, tabs and line breaks make no name, whatever the check says.
    if (std::string reason; !TVX_IsUsableName(entered.c_str(), &reason)) {
        OS.Message("%s", reason.c_str());
        return true;
    }
    if (check) {
        std::string message;
        // A rejected name still passes if it equals the comparison text: with "Door" stored,
        // entering "door" is accepted whatever the check says.
        if (!check(entered.c_str(), item, &message) && KZMstrcmpi(entered.c_str(), comparison.c_str()) != 0) {
            if (message.empty())
                OS.Message(Lang.GetText(rename_window::kTextDuplicateName), entered.c_str());
            else
                OS.Message("%s", message.c_str());
            return true;
        }
    }
    // Passed as an argument and not as the format, since a name such as "50% grey" holds a percent
    // sign. The rename precedes the queued command, whose handler therefore finds the new name.
    item->SetName("%s", entered.c_str());
    rename_window::QueueFor(item, okCallback, okCommand);
    Hide();
    return true;
}

void TVX_RenameWindow::Cancel()
{
    Hide();
    // If the item has been deleted the lookup gives null, and the Cancel command is still queued,
    // without an owner.
    rename_window::QueueFor(GetThingyFromID<TVX_Thingy>(itemID), cancelCallback, cancelCommand);
}

bool TVX_RenameWindow::OkClickedCB(KZMEvent* event)
{
    if (TVX_RenameWindow* window = rename_window::WindowOf(event)) window->Confirm();
    return true;
}

bool TVX_RenameWindow::CancelClickedCB(KZMEvent* event)
{
    if (TVX_RenameWindow* window = rename_window::WindowOf(event)) window->Cancel();
    return true;
}

bool TVX_RenameWindow::OnKeyPressedCB(KZMEvent* event)
{
    if (event && event->intParams[0] == 13) OkClickedCB(event);
    return true;
}
