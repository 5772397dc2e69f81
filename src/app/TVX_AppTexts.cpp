/*
 * Looks up language texts by number, vets those used as printf formats, and picks the delete
 * question by item count.
 */
#include "app/TVX_AppTexts.h"

#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"

const char* TVX_FormatText(int number)
{
    const char* text = Lang.GetText(number);
    // Keeps the table index below in range: 0 and the entry count itself are excluded.
    if (number <= 0 || number >= TVX_LANGUAGE_ENTRY_COUNT) return text;
    const char* builtIn = TVX_Language_Data[number];
    return VerifyPrintfString(text, builtIn) ? text : builtIn;
}

bool TVX_ConfirmDeleteItems(int count)
{
    constexpr int kTextDeleteOne = 304;
    constexpr int kTextDeleteMany = 1062;
    return count == 1 ? OS.MessageYesNo("%s", Lang.GetText(kTextDeleteOne))
                      : OS.MessageYesNo(TVX_FormatText(kTextDeleteMany), count);
}
