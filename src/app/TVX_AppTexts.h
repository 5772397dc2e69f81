#pragma once
// Language texts that are used as formats. A loaded translation is used only
// when its placeholders match those of the built-in text; otherwise the
// built-in text is, so a text file can never pass a format of its own to
// printf.

// The text of `number` fit to be a format with the built-in text's arguments.
const char* TVX_FormatText(int number);

// The name of a folder a manager's tree is given when it is made.
constexpr int kTVX_TextNewFolder = 1325;

// Asks whether to delete the `count` highlighted items of a manager's tree
// (one question for a single item, another giving the number); the answer.
bool TVX_ConfirmDeleteItems(int count);
