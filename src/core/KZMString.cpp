/*
 * Handles text for the rest of the library: comparing without case, trimming, splitting, file
 * names, locale-free number conversion, word lists, command-line entries and a table that numbers
 * names. The char* trimming forms run their std::string form through InPlace. Both parsers share
 * SplitWords, and command-line lookups and edits go through FindEntry. Of the data here only the
 * intern table is shared between threads, and a mutex guards it.
 */
#include "core/KZMString.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "core/memory/KZMMemory.h"

namespace {

// Narrowing to signed char on the way in and out gives the same order whether plain char is signed
// or not, and keeps the difference of two results within -255..255.
int LowerSigned(char c) { return static_cast<signed char>(KZM_tolower(static_cast<signed char>(c))); }

// Space, tab and line-feed: what the trimming functions remove.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Runs a std::string version of an operation that never lengthens its text
// on a char buffer, in place.
template <class Operation>
void InPlace(char* s, Operation operation)
{
    if (!s) return;
    std::string text(s);
    operation(text);
    // The extra byte is the terminator. The result goes back into the caller's buffer, whose size
    // is unknown here, so an operation that made the text longer would write past its end.
    memcpy(s, text.c_str(), text.size() + 1);
}

bool MatchesAt(const char* text, const char* part)
{
    // The end of text is tested before the characters are compared, so a part longer than what is
    // left of text fails without reading past the terminator. An empty part matches anywhere;
    // KZMstrstri turns it away first.
    for (; *part; ++text, ++part)
        if (*text == 0 || LowerSigned(*text) != LowerSigned(*part)) return false;
    return true;
}

// Position of the '.' that starts the extension of the last path component,
// or npos. A '.' in a folder name never counts, nor a '.' that starts the
// component (a hidden file has no extension).
size_t ExtensionDot(std::string_view path)
{
    size_t slash = path.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // One comparison covers both exclusions: in "a.b/c" the dot is at 1 and the component starts
    // at 4, and in ".profile" both are 0. A dot at the very end still counts and gives an empty
    // extension.
    if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
    return dot;
}

// Parses the longest number at the front of `text` the way strtod would for
// the characters the callers collect (digits, '.', signs); 0 when none.
double LeadingNumber(std::string_view text)
{
    // from_chars takes a leading '-' but no '+', so the plus is removed first. When nothing can be
    // parsed it leaves value at 0; "1.2.3" gives 1.2.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

// A trimmed text converted whole (strtol / strtod rules, locale-free); false
// when it is empty or characters are left over.
template <class Number>
bool ConvertWhole(Number& value, const char* text)
{
    std::string trimmed = text ? text : "";
    DeleteLeadingAndTrailingWhiteSpace(trimmed);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return false;
    Number parsed = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Both tests are needed: the error code catches text without a number and values out of range,
    // the pointer catches leftovers, as in "12abc", where parsing stops after two characters. The
    // caller's value is written only after both pass.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return false;
    value = parsed;
    return true;
}

// ',' between every group of three digits of the integer part.
std::string GroupThousands(const std::string& number)
{
    size_t first = (number.empty() || (number[0] != '-' && number[0] != '+')) ? 0 : 1;
    size_t end = first;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
    std::string grouped = number.substr(0, first);
    for (size_t i = first; i < end; ++i) {
        grouped += number[i];
        // Counting the digits still to come puts the commas right without knowing the length of
        // the first group: in "-1234567.5" six are left after the 1 and three after the 4, giving
        // "-1,234,567.5".
        size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) grouped += ',';
    }
    return grouped + number.substr(end);
}

std::string FixedText(double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign and point about 89 decimals
    // still fit. If more are asked for than fit, to_chars reports an error and does not overrun.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

// Splits `buffer` in place into NUL-terminated words and returns where each starts.
std::vector<size_t> SplitWords(std::string& buffer, bool dotMode)
{
    // Offsets are collected, not pointers, and each separator is overwritten with a NUL, so the
    // buffer keeps its size and a caller can turn every offset into a C string.
    std::vector<size_t> starts;
    size_t length = buffer.size();
    size_t i = 0;
    auto white = [&](size_t at) { return TKZMStringParser::isspace(static_cast<unsigned char>(buffer[at])); };
    while (i < length) {
        while (i < length && white(i)) ++i;
        if (i >= length) break;
        // In dot mode only '.' ends a word, so blanks inside one stay: "a b.c" gives "a b" and
        // "c". Two dots in a row give an empty word between them.
        if (dotMode) {
            starts.push_back(i);
            while (i < length && buffer[i] != '.') ++i;
            if (i < length) buffer[i++] = 0;
            continue;
        }
        // A quoted word ends at a quote followed by white space or the end of the text, so a quote
        // inside it stays: "a"b" yields a"b. A lone quote at the very end yields an empty word,
        // its offset being that of the buffer's own terminator.
        if (buffer[i] == '"') {
            ++i;
            starts.push_back(i);
            while (i < length && !(buffer[i] == '"' && (i + 1 == length || white(i + 1)))) ++i;
            if (i < length) buffer[i++] = 0;
            continue;
        }
        starts.push_back(i);
        while (i < length && !white(i)) ++i;
        if (i < length) buffer[i++] = 0;
    }
    return starts;
}

struct InternTable {
    std::mutex mutex;  // guards both maps and the counter
    std::map<std::string, int> numbers;
    // Entries are never changed or erased, and map nodes do not move when others are added. That
    // is why int2string can hand out a pointer that stays good after the lock is released.
    std::map<int, std::string> names;
    int counter = 0;
};

InternTable& Interned()
{
    static InternTable* table = new InternTable;  // outlives every static object
    return *table;
}

}  // namespace

int KZMstrcmpi(const char* a, const char* b)
{
    // The largest unsigned value serves as "no limit", so the comparison ends at a terminator or a
    // difference. Neither string may be null.
    return KZMstrncmpi(a, b, ~0u);
}

int KZMstrncmpi(const char* a, const char* b, unsigned n)
{
    unsigned i = 0;
    for (; i < n; ++i) {
        if (a[i] == 0 || b[i] == 0) break;
        int difference = LowerSigned(a[i]) - LowerSigned(b[i]);
        if (difference != 0) return difference;
    }
    // Reaching n without a difference means equal, and n = 0 reads no character. Otherwise a
    // string ended first, and the shorter sorts first: "ab" comes before "abc".
    if (i == n) return 0;
    if (a[i] != 0) return 1;
    if (b[i] != 0) return -1;
    return 0;
}

// --- Lines and words ---

bool CharIsWhitespace(int c) { return c == ' ' || c == '\t'; }

bool StringContainsWhitespace(const char* s) { return s && strpbrk(s, " \t") != nullptr; }

void DeleteLeadingWhiteSpace(std::string& s)
{
    size_t first = 0;
    while (first < s.size() && IsTrimmed(s[first])) ++first;
    s.erase(0, first);
}

void DeleteTrailingWhiteSpace(std::string& s)
{
    size_t end = s.size();
    while (end > 0 && IsTrimmed(s[end - 1])) --end;
    s.resize(end);
}

void DeleteLeadingAndTrailingWhiteSpace(std::string& s)
{
    // With the end cut first, the erase at the front has to move only the characters that stay.
    DeleteTrailingWhiteSpace(s);
    DeleteLeadingWhiteSpace(s);
}

void DeleteLeadingWhiteSpace(char* s) { InPlace(s, [](std::string& t) { DeleteLeadingWhiteSpace(t); }); }
void DeleteTrailingWhiteSpace(char* s) { InPlace(s, [](std::string& t) { DeleteTrailingWhiteSpace(t); }); }
void DeleteLeadingAndTrailingWhiteSpace(char* s)
{
    InPlace(s, [](std::string& t) { DeleteLeadingAndTrailingWhiteSpace(t); });
}

void GetCommandAndParameter(const char* line, std::string& key, std::string& value)
{
    // The outputs are emptied before line is read, so a null line leaves both empty, and line must
    // not point into either string. "  size  3 4 " gives "size" and "3 4": only the first gap
    // splits.
    key.clear();
    value.clear();
    if (!line) return;
    const char* p = line;
    while (*p && IsTrimmed(*p)) ++p;
    const char* keyStart = p;
    while (*p && !IsTrimmed(*p)) ++p;
    key.assign(keyStart, p);
    value.assign(p);
    DeleteLeadingAndTrailingWhiteSpace(value);
}

void StripQuotesFromString(std::string& s)
{
    // Quotes turn into blanks, not nothing, so the text keeps its length until the trim. Outer
    // quotes vanish with it, while one between two words leaves a blank.
    for (char& c : s)
        if (c == '"') c = ' ';
    DeleteLeadingAndTrailingWhiteSpace(s);
}

void StripQuotesFromString(char* s) { InPlace(s, [](std::string& t) { StripQuotesFromString(t); }); }

void ReplaceCharactersInString(char* s, const char* set, char c)
{
    if (!s || !set) return;
    for (; *s; ++s)
        if (strchr(set, *s)) *s = c;
}

void SeparateLastWordFromString(const char* text, std::string& rest, std::string& lastWord)
{
    std::string trimmed = text ? text : "";
    DeleteLeadingAndTrailingWhiteSpace(trimmed);
    // Only a space splits here, not a tab. A single word goes to rest and leaves lastWord empty.
    // Since the work is done on a copy, text may point into either output.
    size_t space = trimmed.rfind(' ');
    if (space == std::string::npos) {
        rest = trimmed;
        lastWord.clear();
        return;
    }
    lastWord = trimmed.substr(space + 1);
    rest = trimmed.substr(0, space);
}

int GetHotkeyFromUnderlinedLetterInText(const char* text)
{
    if (!text) return 0;
    for (const char* p = text; (p = strchr(p, '[')) != nullptr; ++p) {
        // Looks for the underline tag in either case and skips other tags: "[b][u]Save[/u]" gives
        // 's'. The key is the character right after the closing bracket.
        if (p[1] != 'u' && p[1] != 'U') continue;
        const char* close = strchr(p, ']');
        if (!close) return 0;
        return KZM_tolower(static_cast<unsigned char>(close[1]));
    }
    return 0;
}

bool VerifyPrintfString(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    for (;;) {
        a = strchr(a, '%');
        b = strchr(b, '%');
        // The strings agree only if they run out of '%' together; the text between the signs is
        // not compared, so "%d of %s" agrees with "%d/%s".
        if (!a || !b) return !a && !b;
        if (a[1] != b[1]) return false;
        // Step over the character after '%' too, so "%%" counts as one pair.
        a += a[1] ? 2 : 1;
        b += b[1] ? 2 : 1;
    }
}

const char* KZMstrstri(const char* text, const char* part)
{
    if (!text || !part || !*part) return nullptr;
    for (const char* p = text; *p; ++p)
        if (MatchesAt(p, part)) return p;
    return nullptr;
}

char* KZMstrstri(char* text, const char* part)
{
    return const_cast<char*>(KZMstrstri(static_cast<const char*>(text), part));
}

const char* strstri_last(const char* text, const char* part)
{
    const char* last = nullptr;
    // The search resumes one character after each match, not after its end, so overlapping matches
    // count: "aa" is last found in "aaa" at index 1.
    for (const char* p = KZMstrstri(text, part); p; p = KZMstrstri(p + 1, part)) last = p;
    return last;
}

void PadWithZero(std::string& s, int width)
{
    // The signed comparison makes a negative width do nothing, and text already wide enough is
    // never cut. "7" at width 3 becomes "007".
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
}

void KZMCreateString(char*& target, const char* text)
{
    // The old pointer is overwritten, not freed, so target must not own a block on entry. It stays
    // null for a null text or when KZMalloc fails; otherwise the block is released with
    // KZMFreeString.
    target = nullptr;
    if (!text) return;
    size_t size = strlen(text) + 1;
    target = static_cast<char*>(KZMalloc(size));
    if (target) memcpy(target, text, size);
}

void KZMFreeString(char*& target)
{
    KZMfree(target);
    // Clearing the pointer makes a second call harmless, since KZMfree accepts null.
    target = nullptr;
}

std::string std_string_printf(const char* format, ...)
{
    // Longer results are cut to 9999 characters, as vsnprintf keeps the last byte for the
    // terminator.
    char buffer[10000] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// --- File names ---

void SeperateFileName(const char* path, std::string& folder, std::string& name)
{
    std::string_view text = path ? path : "";
    size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) {
        folder.clear();
        name.assign(text);
        return;
    }
    // The slash stays with the folder, so folder + name gives the path again: "a/b/c.txt" splits
    // into "a/b/" and "c.txt".
    folder.assign(text.substr(0, slash + 1));
    name.assign(text.substr(slash + 1));
}

void GetPathFromFileName(std::string& folder, const char* path)
{
    std::string name;
    SeperateFileName(path, folder, name);
}

void GetShortNameFromFileName(std::string& name, const char* path, bool removeExtension)
{
    std::string folder;
    SeperateFileName(path, folder, name);
    if (removeExtension) RemoveExtensionFromFileName(name);
}

const char* GetExtensionFromFileName(const char* path)
{
    if (!path) return "";
    size_t dot = ExtensionDot(path);
    // The result points into path, at its terminator when there is no extension, so it lasts only
    // as long as path does and must not be freed.
    return dot == std::string_view::npos ? path + strlen(path) : path + dot + 1;
}

void GetExtensionFromFileName(std::string& extension, const char* path) { extension = GetExtensionFromFileName(path); }

void GetExtensionFromFileName(const char* path, std::string* base, std::string& extension)
{
    std::string_view text = path ? path : "";
    size_t dot = ExtensionDot(text);
    extension.assign(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));
    // Without an extension dot is npos, and substr then takes the whole path as the base.
    if (base) base->assign(text.substr(0, dot));
}

void RemoveExtensionFromFileName(std::string& s)
{
    size_t dot = ExtensionDot(s);
    if (dot != std::string::npos) s.resize(dot);
}

void RemoveExtensionFromFileName(char* s) { InPlace(s, [](std::string& t) { RemoveExtensionFromFileName(t); }); }

void AddLastSlashIfNecessary(std::string& path)
{
    // An empty path stays empty; adding a slash would turn it into the root folder.
    if (!path.empty() && path.back() != '/') path += '/';
}

// --- Numbers ---

void FloatToStringWithCommas(std::string& out, double value, int decimals)
{
    // A negative precision means printf's default of six.
    int n = decimals < 0 ? 6 : decimals;
    double magnitude = std::fabs(value);
    // d is the power of ten of the leading digit: 3 for 1234.5. Zero, tiny and non-finite values
    // take 0, because their logarithm could not be used as an int or would mislead. 12345.678 with
    // 3 decimals has d = 4, so n drops to 1 and the result is "12,345.7".
    int d = (magnitude > 1e-30 && std::isfinite(magnitude)) ? static_cast<int>(std::log10(magnitude)) : 0;
    // At most about six significant digits are shown.
    if (n + d > 5) n = d < 6 ? 5 - d : 0;
    std::string text = FixedText(value, n);
    // Zeros are stripped only behind a decimal point; without this test "1200" would shrink to
    // "12". "1234.50" becomes "1234.5", and "2.00" loses its point as well.
    if (n > 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    out = GroupThousands(text);
}

bool StringToFloatWithCommas(double& value, const char* text)
{
    if (!text) return false;
    // At most the first 255 characters are looked at. On a false return value keeps what it held.
    std::string_view view(text, strnlen(text, 255));
    size_t i = 0;
    while (i < view.size() && CharIsWhitespace(view[i])) ++i;
    auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; };
    if (i >= view.size() || !(numeric(view[i]) || view[i] == ',')) return false;
    std::string number;
    for (; i < view.size() && (numeric(view[i]) || view[i] == ','); ++i)
        if (view[i] != ',') number += view[i];
    // What follows the number is its unit, in either case: "1,250.5 k" gives 1250500. Any other
    // unit is ignored and the number stands as it is.
    std::string unit(view.substr(i));
    DeleteLeadingAndTrailingWhiteSpace(unit);
    value = LeadingNumber(number);
    if (KZMstrcmpi(unit.c_str(), "M") == 0)
        value *= 1000000.0;
    else if (KZMstrcmpi(unit.c_str(), "K") == 0)
        value *= 1000.0;
    return true;
}

bool StringToFloatWithCommas(float& value, const char* text)
{
    // The unit is applied in double and rounded to float once, at the end.
    double wide = 0;
    if (!StringToFloatWithCommas(wide, text)) return false;
    value = static_cast<float>(wide);
    return true;
}

bool ConvertStringToInt(int& value, const char* text) { return ConvertWhole(value, text); }
bool ConvertStringToFloat(float& value, const char* text) { return ConvertWhole(value, text); }

// --- Rarely used ---

void ReplaceChars(char* s, char from, char to)
{
    if (!s) return;
    for (; *s; ++s)
        if (*s == from) *s = to;
}

void ConvertMacPath(char* s)
{
    if (!s) return;
    for (; *s; ++s)
        if (*s == ':' && s[1] != '/') *s = '/';
}

// strchr would find the terminator when asked for 0, so a zero c is ruled out first.
bool SearchForCharacterInString(const char* s, char c) { return s && c && strchr(s, c) != nullptr; }

std::string EncodeSpecialCharactersInString(const char* in)
{
    std::string out;
    // The result holds no space, tab or line-feed, so it passes through white-space splitting as
    // one word. Escaping the backslash itself is what lets DecodeSpecialCharactersInString restore
    // the text exactly.
    for (const char* p = in ? in : ""; *p; ++p) {
        switch (*p) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case ' ': out += "\\s"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p;
        }
    }
    return out;
}

std::string DecodeSpecialCharactersInString(const char* in)
{
    std::string out;
    for (const char* p = in ? in : ""; *p; ++p) {
        // A backslash at the very end has nothing to escape and is kept. Before an unknown
        // character the backslash is dropped, which also turns a doubled one into a single one.
        if (*p != '\\' || p[1] == 0) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 's': out += ' '; break;
        default: out += *p;
        }
    }
    return out;
}

// --- Word lists ---

TKZMStringParser::TKZMStringParser(const char* text, bool dotMode)
{
    if (!text) return;
    buffer = text;
    // The words point into the buffer member, so it must not be modified or reallocated while they
    // are in use.
    for (size_t start : SplitWords(buffer, dotMode)) words.push_back(buffer.c_str() + start);
}

const char* TKZMStringParser::GetWord(int index) const
{
    return index >= 0 && index < GetWordCount() ? words[static_cast<size_t>(index)] : nullptr;
}

TKZMStringParserB::TKZMStringParserB(const char* text, bool dotMode)
{
    if (!text) return;
    std::string buffer = text;
    // Each word is copied into a string of its own, as the split buffer ends with this
    // constructor.
    for (size_t start : SplitWords(buffer, dotMode)) words.emplace_back(buffer.c_str() + start);
}

const char* TKZMStringParserB::GetWord(int index) const
{
    return index >= 0 && index < GetWordCount() ? words[static_cast<size_t>(index)].c_str() : nullptr;
}

int TVX_CommandLine::FindEntry(const char* name) const
{
    if (!name) return -1;
    unsigned length = static_cast<unsigned>(strlen(name));
    for (size_t i = 0; i < words.size(); ++i)
        if (KZMstrncmpi(words[i].c_str(), name, length) == 0) return static_cast<int>(i);
    return -1;
}

bool TVX_CommandLine::GetStringValue(std::string& value, const char* name) const
{
    int index = FindEntry(name);
    if (index < 0) return false;
    const std::string& entry = words[static_cast<size_t>(index)];
    size_t equals = entry.find('=');
    // An entry without '=' is a flag: it is found, but it has no value, and value stays as it was.
    if (equals == std::string::npos) return false;
    value = entry.substr(equals + 1);
    return true;
}

bool TVX_CommandLine::GetIntValue(int& value, const char* name) const
{
    std::string text;
    if (!GetStringValue(text, name)) return false;
    // atoi rules: leading blanks and a sign, then digits; 0 when there are none.
    std::string_view digits = text;
    while (!digits.empty() && CharIsWhitespace(digits[0])) digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    int parsed = 0;
    // The error code is not looked at: without digits, or with a number too large for int, parsed
    // stays 0 and the call still returns true.
    std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    value = parsed;
    return true;
}

void TVX_CommandLine::SetEntry(const char* name, const std::string& entry)
{
    int index = FindEntry(name);
    if (index >= 0)
        words[static_cast<size_t>(index)] = entry;
    else
        words.push_back(entry);
}

void TVX_CommandLine::SetStringValue(const char* value, const char* name)
{
    if (!name) return;
    // A null value is stored as "name=", which reads back as an empty string, not as a flag.
    SetEntry(name, std::string(name) + "=" + (value ? value : ""));
}

void TVX_CommandLine::SetIntValue(int value, const char* name) { SetStringValue(std::to_string(value).c_str(), name); }

void TVX_CommandLine::SetFlag(const char* name)
{
    if (!name) return;
    SetEntry(name, name);
}

void TVX_CommandLine::DeleteEntry(const char* name)
{
    for (int removals = 0; removals < 2; ++removals) {
        // The search starts afresh each round because erasing shifts the later indexes. At most
        // two matching entries go in one call.
        int index = FindEntry(name);
        if (index < 0) return;
        words.erase(words.begin() + index);
    }
}

std::string TVX_CommandLine::GetCommandString() const
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    return text;
}

// --- Interned names ---

int string2int(const char* name)
{
    if (!name) name = "";
    InternTable& table = Interned();
    std::lock_guard lock(table.mutex);
    auto found = table.numbers.find(name);
    if (found != table.numbers.end()) return found->second;
    // Numbers count up from 0 in the order names are first asked for. Lookup and insertion share
    // one lock, so two threads asking for the same new name get the same number.
    int number = table.counter++;
    table.numbers.emplace(name, number);
    table.names.emplace(number, name);
    return number;
}

const char* int2string(int number)
{
    InternTable& table = Interned();
    std::lock_guard lock(table.mutex);
    auto found = table.names.find(number);
    return found == table.names.end() ? nullptr : found->second.c_str();
}

void KZMAppendFixed(std::string& out, double value, int decimals)
{
    // Room for the largest double in fixed notation with its decimals.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, result.ptr);
}

std::string KZMFixedText(double value, int decimals)
{
    std::string text;
    KZMAppendFixed(text, value, decimals);
    return text;
}

void KZMAppendInt(std::string& out, long long value)
{
    // A long long needs at most 20 characters, sign included, so the conversion cannot run out of
    // room.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}
