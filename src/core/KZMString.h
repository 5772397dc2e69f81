#pragma once
// Character and text helpers used by every module: trimming and splitting
// lines of text files, file-name surgery ('/' is the only folder separator),
// numbers with thousands separators, word lists, the key/value store kept in
// widget names and interned command names.
//
// Functions that can only shorten a text work in place on char buffers (and on
// std::string); everything that produces a new text writes a std::string, so
// no output can overflow. Numbers are parsed and printed the same whatever the
// user's locale. All functions are safe on any thread unless noted.

#include <cstdint>
#include <string>
#include <vector>

// Letter case of one character; ASCII rules, so results never depend on the
// user's locale.
inline int KZM_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int KZM_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Case-insensitive comparison: at the first difference, lower(a[i]) - lower(b[i])
// with the characters taken as signed bytes; otherwise 1 when a is longer, -1
// when b is longer, 0 when equal ignoring case.
int KZMstrcmpi(const char* a, const char* b);
// The same over at most n characters; reaching n characters gives 0.
int KZMstrncmpi(const char* a, const char* b, unsigned n);
// Whether `text` equals `name` ignoring case (KZMstrcmpi): a key of a text file.
inline bool KZMIsKeyAnyCase(const std::string& text, const char* name) { return KZMstrcmpi(text.c_str(), name) == 0; }

// --- Lines and words ---

// Space and tab.
bool CharIsWhitespace(int c);
bool StringContainsWhitespace(const char* s);
// Leading / trailing spaces, tabs and line-feeds are removed.
void DeleteLeadingWhiteSpace(char* s);
void DeleteLeadingWhiteSpace(std::string& s);
void DeleteTrailingWhiteSpace(char* s);
void DeleteTrailingWhiteSpace(std::string& s);
void DeleteLeadingAndTrailingWhiteSpace(char* s);
void DeleteLeadingAndTrailingWhiteSpace(std::string& s);
// The key/value split of every text file: `key` is the first run of non-white
// characters, `value` the rest without white space at either end.
void GetCommandAndParameter(const char* line, std::string& key, std::string& value);
// Every '"' becomes a space, then both ends are trimmed.
void StripQuotesFromString(char* s);
void StripQuotesFromString(std::string& s);
// Every character of `s` that occurs in `set` becomes `c`.
void ReplaceCharactersInString(char* s, const char* set, char c);
// Trims a copy of `text`; `lastWord` is what follows its last space (empty
// without a space) and `rest` what comes before it.
void SeparateLastWordFromString(const char* text, std::string& rest, std::string& lastWord);
// The letter after a "[u...]" tag of a menu caption, in lower case; 0 for none.
int GetHotkeyFromUnderlinedLetterInText(const char* text);
// True when `a` and `b` take the same printf arguments: the characters after
// each '%' agree pair by pair and both run out together.
bool VerifyPrintfString(const char* a, const char* b);
// First / last occurrence of `part` in `text` ignoring case; null when absent
// or when `part` is empty.
const char* KZMstrstri(const char* text, const char* part);
char* KZMstrstri(char* text, const char* part);
const char* strstri_last(const char* text, const char* part);
// Prefixes '0' characters up to `width`.
void PadWithZero(std::string& s, int width);
// A KZMalloc copy of `text` in `target` (null for a null text); KZMFreeString
// releases it and nulls `target` (null is allowed).
void KZMCreateString(char*& target, const char* text);
void KZMFreeString(char*& target);
// printf into a std::string, cut at 9999 characters.
std::string std_string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- File names ('/' separates folders) ---

// `folder` = up to and including the last '/', `name` = the rest.
void SeperateFileName(const char* path, std::string& folder, std::string& name);
void GetPathFromFileName(std::string& folder, const char* path);
// The name part; with `removeExtension`, without its extension.
void GetShortNameFromFileName(std::string& name, const char* path, bool removeExtension);
// The extension is the text after the last '.' of the last path component; a
// '.' in a folder name never counts, nor one that starts the component (a
// hidden file such as ".settings" has no extension).
//   The extension, pointing into `path`; its empty end when there is none.
const char* GetExtensionFromFileName(const char* path);
void GetExtensionFromFileName(std::string& extension, const char* path);
//   Also `path` without the extension and its '.' in `base` when not null.
void GetExtensionFromFileName(const char* path, std::string* base, std::string& extension);
// Cuts the extension and its '.' (only the last one of a double extension).
void RemoveExtensionFromFileName(char* s);
void RemoveExtensionFromFileName(std::string& s);
// Appends '/' to a non-empty path that does not end with one.
void AddLastSlashIfNecessary(std::string& path);

// --- Numbers ---

// `decimals` decimals, at most about six significant digits, trailing zeros
// (and a bare '.') removed, ',' between groups of three integer digits.
void FloatToStringWithCommas(std::string& out, double value, int decimals);
// Reads what FloatToStringWithCommas writes, with an optional unit after it
// ("K" x 1000, "M" x 1000000, any case). False when, after leading spaces and
// tabs, the text does not begin with a digit, '.', ',', '-' or '+'.
bool StringToFloatWithCommas(double& value, const char* text);
bool StringToFloatWithCommas(float& value, const char* text);
// `value` appended as printf("%.<decimals>f") prints it in the "C" locale,
// whatever the user's locale (files are written with these).
void KZMAppendFixed(std::string& out, double value, int decimals);
// The same as a text of its own.
std::string KZMFixedText(double value, int decimals);
// `value` appended as printf("%lld").
void KZMAppendInt(std::string& out, long long value);
// A trimmed text converted whole; false when it is empty or characters are left.
bool ConvertStringToInt(int& value, const char* text);
bool ConvertStringToFloat(float& value, const char* text);

// The quick case of reading a float as strtof does (correctly rounded):
// a plain decimal at `p` (an optional sign, digits, an optional point with
// decimals; at most nine digits in all and ten decimals), which is what
// exporters write. Its digits as an integer below 2^24 and the power of ten
// are both exact floats, so one division rounds as strtof does. `p` moves
// past the number; false, with nothing consumed, for anything else (more
// digits, an exponent, "0x", no digits), which the caller reads in full.
inline bool KZMParseFloatFast(const char*& p, const char* end, float& value)
{
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    uint32_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    for (; q < end && isDigit(*q); ++q, ++digits) {
        if (digits == 9) return false;
        mantissa = mantissa * 10 + static_cast<uint32_t>(*q - '0');
    }
    if (q < end && *q == '.') {
        for (++q; q < end && isDigit(*q); ++q, ++digits, ++decimals) {
            if (decimals == 10 || digits == 9) return false;
            mantissa = mantissa * 10 + static_cast<uint32_t>(*q - '0');
        }
    }
    if (digits == 0 || mantissa >= (1u << 24)) return false;
    if (q < end && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X')) return false;
    float result = static_cast<float>(mantissa);
    if (decimals) result /= kPowersOfTen[decimals];
    value = negative ? -result : result;
    p = q;
    return true;
}

// --- Rarely used ---

// Every `from` becomes `to`.
void ReplaceChars(char* s, char from, char to);
// Every ':' not followed by '/' becomes '/'.
void ConvertMacPath(char* s);
bool SearchForCharacterInString(const char* s, char c);
// Tab, line-feed, space and backslash become "\t", "\n", "\s" and "\\".
std::string EncodeSpecialCharactersInString(const char* in);
// The reverse; a backslash before any other character yields that character.
std::string DecodeSpecialCharactersInString(const char* in);

// --- Word lists ---

// Splits a copy of a text into words.
//   Word mode: spaces, tabs and line-feeds separate words; a word that begins
//   with '"' runs to the next '"' that is followed by the end or white space
//   (both quotes are dropped), or to the end of the text.
//   Dot mode: each word runs to the next '.' (dropped) after its leading white
//   space; spaces inside a word stay.
// A null text gives no words; trailing white space gives no empty last word.
class TKZMStringParser {
public:
    explicit TKZMStringParser(const char* text, bool dotMode = false);
    TKZMStringParser(const TKZMStringParser&) = delete;
    TKZMStringParser& operator=(const TKZMStringParser&) = delete;

    int GetWordCount() const { return static_cast<int>(words.size()); }
    // Null outside 0..count-1.
    const char* GetWord(int index) const;
    // The separator test of word mode: space, tab and line-feed.
    static bool isspace(int c) { return c == ' ' || c == '\t' || c == '\n'; }

    std::vector<const char*> words;  // pieces of `buffer`, in order

private:
    std::string buffer;  // the parsed copy, words NUL-terminated inside it
};

// The same rules; the words are copies that may be changed.
class TKZMStringParserB {
public:
    explicit TKZMStringParserB(const char* text, bool dotMode = false);
    virtual ~TKZMStringParserB() = default;

    int GetWordCount() const { return static_cast<int>(words.size()); }
    const char* GetWord(int index) const;
    static bool isspace(int c) { return TKZMStringParser::isspace(c); }

    std::vector<std::string> words;
};

// Entries "key=value" or bare flags kept in a widget name or a command text.
// Names are matched as a case-insensitive prefix: foo matches foo3=3.
class TVX_CommandLine : public TKZMStringParserB {
public:
    explicit TVX_CommandLine(const char* text) : TKZMStringParserB(text, false) {}

    // Index of the first entry that begins with `name` ignoring case, or -1.
    int FindEntry(const char* name) const;
    bool CheckFlag(const char* name) const { return FindEntry(name) != -1; }
    // The integer / text after the first '=' of the entry; false when the entry
    // is missing or has no '='.
    bool GetIntValue(int& value, const char* name) const;
    bool GetStringValue(std::string& value, const char* name) const;
    // The entry becomes name=value (or the bare name); replaces the found entry
    // or is appended.
    void SetStringValue(const char* value, const char* name);
    void SetIntValue(int value, const char* name);
    void SetFlag(const char* name);
    // Removes the found entry and, when there is one, a second match.
    void DeleteEntry(const char* name);
    // The entries joined by single spaces, without quotes.
    std::string GetCommandString() const;

private:
    void SetEntry(const char* name, const std::string& entry);
};

// --- Interned names: small integers for command names, stable within one run ---

// The integer of `name`, giving the next free one (from 0) to a new name.
int string2int(const char* name);
// The name of an interned integer, or null. The text lives until the program ends.
const char* int2string(int number);
