#include "app/TVX_AppTexts.h"

#include "core/KZMString.h"
#include "core/TKZMLanguage.h"

const char* TVX_FormatText(int number)
{
    const char* text = Lang.GetText(number);
    if (number <= 0 || number >= TVX_LANGUAGE_ENTRY_COUNT) return text;
    const char* builtIn = TVX_Language_Data[number];
    return VerifyPrintfString(text, builtIn) ? text : builtIn;
}
