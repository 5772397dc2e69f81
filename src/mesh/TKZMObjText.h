#pragma once
// The text steps the OBJ and MTL readers share: blanks and line ends, the
// statement loop and the rest of a line, and floats read exactly as strtof
// reads them whatever the user's locale. Internal to the mesh folder; both
// readers use them on texts of any length given as [p, end) (no terminator
// needed), so nothing here reads past `end`.
//
// A named namespace, not an unnamed one: a reader compiled in a batch with
// its neighbours takes these by name, so they never meet a neighbour's own
// file-local IsBlank or ParseFloat.

#include <locale.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "core/KZMString.h"

namespace obj_text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
// Where a number or a corner may end: a blank, the line's end or a comment.
inline bool IsFieldEnd(const char* p, const char* end) { return p >= end || IsBlank(*p) || IsLineEnd(*p) || *p == '#'; }

inline const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && IsBlank(*p)) ++p;
    return p;
}

inline const char* SkipLine(const char* p, const char* end)
{
    while (p < end && !IsLineEnd(*p)) ++p;
    return p;
}

// SkipLine in a text without '\r': the C library's search for '\n' takes
// many bytes a step (most lines of a figure are skipped by one pass or the
// other).
inline const char* SkipLineWithoutCR(const char* p, const char* end)
{
    const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
}

// The rest of the line from p, without blanks at either end.
inline std::string_view RestOfLine(const char*& p, const char* end)
{
    const char* start = SkipBlanks(p, end);
    const char* stop = SkipLine(start, end);
    p = stop;
    while (stop > start && IsBlank(stop[-1])) --stop;
    return std::string_view(start, static_cast<size_t>(stop - start));
}

inline locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtof in the C locale on a copy of the field: hexadecimal floats, and
// values beyond float's range (infinity) or below it (zero or denormal).
inline bool ParseFloatSlow(const char*& p, const char* end, float& value)
{
    const char* stop = p;
    while (!IsFieldEnd(stop, end)) ++stop;
    const std::string field(p, stop);
    char* used = nullptr;
    const float result = strtof_l(field.c_str(), &used, CLocale());
    if (used == field.c_str()) return false;
    value = result;
    p += used - field.c_str();
    return true;
}

// A floating-point number as strtof reads it (correctly rounded), whatever
// the locale.
inline bool ParseFloat(const char*& p, const char* end, float& value)
{
    if (KZMParseFloatFast(p, end, value)) return true;
    const char* q = p;
    if (q < end && *q == '+') {
        ++q;  // from_chars takes no plus sign
        if (q < end && (*q == '+' || *q == '-')) return false;
    }
    auto [stop, error] = std::from_chars(q, end, value);
    if (error == std::errc()) {
        // "0x..." is a hexadecimal float to strtof; from_chars stopped at the x.
        if (stop < end && (*stop == 'x' || *stop == 'X')) return ParseFloatSlow(p, end, value);
        p = stop;
        return true;
    }
    if (error == std::errc::result_out_of_range) return ParseFloatSlow(p, end, value);
    return false;
}

// Calls handle(p, end) at the first character of every non-empty line of
// [begin, end); the handler reads what it needs, the rest of the line is skipped.
template <class Handler>
void ForEachStatement(const char* begin, const char* end, Handler&& handle)
{
    const bool withoutCR = !std::memchr(begin, '\r', static_cast<size_t>(end - begin));
    const char* p = begin;
    while (p < end) {
        if (IsBlank(*p) || IsLineEnd(*p)) {
            ++p;
            continue;
        }
        handle(p, end);
        p = withoutCR ? SkipLineWithoutCR(p, end) : SkipLine(p, end);
    }
}

}  // namespace obj_text
