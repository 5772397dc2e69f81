#include "core/TKZMLanguage.h"

#include "core/KZMString.h"

const char* const Language_Error_Message = "Error";
TKZMLanguage Lang;

const char* TKZMLanguage::GetText(int index) const
{
    if (count > 0) {
        if (index < 0 || index >= count) return Language_Error_Message;
        const char* text = texts[index].c_str();
        // Texts marked for translation carry an "xx " prefix that is never shown.
        if (KZMstrncmpi(text, "xx ", 3) == 0) text += 3;
        return text;
    }
    if (index < 0 || index >= TVX_LANGUAGE_ENTRY_COUNT) return Language_Error_Message;
    return TVX_Language_Data[index];
}

void TKZMLanguage::Empty()
{
    texts.clear();
    count = 0;
}

void TKZMLanguage::ReplaceText(int index, const char* text)
{
    if (index < 0 || index >= count || !text) return;
    texts[index] = text;
}
