#pragma once
// Texts of the scene model.
//
// A language text with its first "%s" replaced by `argument`. The text may
// come from a loaded language file, so it is never used as a format.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/TKZMLanguage.h"

inline std::string TVX_LanguageTextWith(int index, const char* argument)
{
    std::string text = Lang.GetText(index);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument ? argument : "");
    return text;
}

// printf-style formatting of a name into at most 999 characters (the limit of
// item names), for the SetName overrides that pass a name on.
inline std::string TVX_FormatName(const char* format, va_list args)
{
    char buffer[1000] = {};
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}
