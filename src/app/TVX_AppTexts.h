#pragma once
// Language texts that are used as formats. A loaded translation is used only
// when its placeholders match those of the built-in text; otherwise the
// built-in text is, so a text file can never pass a format of its own to
// printf.

// The text of `number` fit to be a format with the built-in text's arguments.
const char* TVX_FormatText(int number);
