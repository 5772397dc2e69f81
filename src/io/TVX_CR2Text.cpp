#include "io/TVX_CR2Text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/KZMString.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMWholeFile.h"
#include "core/formats/TVX_gzip.h"
#include "core/TOS.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2StringResources.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if TVX_CPU_PATHS
#include <immintrin.h>
#endif

namespace {

// More text than any character file holds: past it a compressed stream is
// taken for damaged or hostile.
constexpr size_t kMaxDecompressedBytes = size_t(1) << 31;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The first line feed, return or NUL byte from `from` on; `end` when none.
// Character files are mostly short lines, where one pass for the three
// bytes costs far less than a library search for each.
const char* FindLineStop(const char* from, const char* end)
{
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    for (; end - from >= 16; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, feed), _mm_cmpeq_epi8(chunk, ret)),
                                         _mm_cmpeq_epi8(chunk, nul));
        if (const int mask = _mm_movemask_epi8(hit)) return from + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (from < end && *from != '\n' && *from != '\r' && *from != '\0') ++from;
    return from;
}

bool IsRuntime(std::string_view part)
{
    return part.size() == 7 && KZMstrncmpi(part.data(), "runtime", 7) == 0;
}

// Position of the first (or last) occurrence of `part` in `text` ignoring case; npos when none.
size_t FindIgnoringCase(const std::string& text, const char* part, bool last)
{
    const char* found = last ? strstri_last(text.c_str(), part) : KZMstrstri(text.c_str(), part);
    return found ? static_cast<size_t>(found - text.c_str()) : std::string::npos;
}

void Trim(std::string& text) { DeleteLeadingAndTrailingWhiteSpace(text); }

// Past blanks, tabs and a "+" sign that starts a number.
const char* NumberStart(const char* text, const char* end)
{
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    if (text + 1 < end && *text == '+' && text[1] != '-' && text[1] != '+') ++text;
    return text;
}

}  // namespace

bool Morph_NamesEqual(const char* a, const char* b) { return CR2_ParametersEqual(a, b, true); }

std::string TVX_NormalisePath(const std::string& path, bool& leavesRuntime)
{
    leavesRuntime = false;
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    long runtimeAt = -1;  // index in `parts` of the first Runtime folder still on the path
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                if (static_cast<long>(parts.size()) - 1 == runtimeAt) {
                    leavesRuntime = true;
                    runtimeAt = -1;
                }
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
        if (runtimeAt < 0 && IsRuntime(part)) runtimeAt = static_cast<long>(parts.size()) - 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out.append(parts[i]);
    }
    return out;
}

bool ConvertPoserPath(std::string& path, const std::string& baseFolder)
{
    const std::string asRead = path;
    for (char& c : path)
        if (c == '"') c = ' ';
    Trim(path);
    TVX_ResolveStringResReference(path);

    const size_t runtimeInText = FindIgnoringCase(path, ":Runtime:", false);
    if (runtimeInText != std::string::npos) {
        std::string tail = path.substr(runtimeInText);
        const size_t runtimeInBase = FindIgnoringCase(baseFolder, "/runtime/", true);
        if (runtimeInBase != std::string::npos) {
            // Only the file's own colons are separators: the user's folders
            // may hold colons of their own.
            for (char& c : tail)
                if (c == ':') c = '/';
            path = baseFolder.substr(0, runtimeInBase) + tail;
        } else {
            // No library around the file: look beside it, by file name alone.
            const size_t cut = path.find_last_of(":/\\");
            path = baseFolder + path.substr(cut + 1);
        }
    } else if (KZMstrcmpi(path.c_str(), "NO_MAP") == 0) {
        path.clear();
    }
    Trim(path);
    if (!path.empty() && path[0] == ':') {
        path.erase(0, 1);
        Trim(path);
    }
    if (path.empty()) return true;

    bool leavesRuntime = false;
    std::string normal = TVX_NormalisePath(path, leavesRuntime);
    if (leavesRuntime) {
        OS.WarningMessage("The path %s leaves its Runtime folder and is not used", asRead.c_str());
        path.clear();
        return false;
    }
    path = std::move(normal);
    return true;
}

bool MakeFileNameRuntimeRelative(std::string& path)
{
    const size_t at = FindIgnoringCase(path, "/Runtime/", false);
    if (at == std::string::npos) return false;
    path.erase(0, at);
    for (char& c : path)
        if (c == '/') c = ':';
    return true;
}

int TVX_ScanFloats(const char* text, float* values, int count)
{
    return text ? TVX_ScanFloats(text, text + std::strlen(text), values, count) : 0;
}

int TVX_ScanFloats(const char* text, const char* end, float* values, int count, const char** rest)
{
    int read = 0;
    for (; read < count; ++read) {
        text = NumberStart(text, end);
        if (KZMParseFloatFast(text, end, values[read])) continue;
        const auto result = std::from_chars(text, end, values[read], std::chars_format::general);
        if (result.ec != std::errc()) break;
        text = result.ptr;
    }
    if (rest) *rest = text;
    return read;
}

bool TVX_ScanInt(const char* text, int& value, const char** rest)
{
    return text && TVX_ScanInt(text, text + std::strlen(text), value, rest);
}

bool TVX_ScanInt(const char* text, const char* end, int& value, const char** rest)
{
    text = NumberStart(text, end);
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc()) return false;
    if (rest) *rest = result.ptr;
    return true;
}

bool TVX_IsCompressedCharacterName(std::string_view path)
{
    return !path.empty() && (path.back() == 'z' || path.back() == 'Z');
}

bool TVX_ReadCharacterText(const char* path, std::string& text)
{
    text.clear();
    if (!path || !*path) return false;
    const bool compressed = TVX_IsCompressedCharacterName(path);
    // A plain file is read straight into the text; a pipe or the like below.
    if (!compressed && KZMReadWholeFile(path, text)) return true;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    size_t size = 0;
    char* bytes = KZMReadWholeFile(file, size);
    std::fclose(file);
    if (!bytes) return false;
    bool ok = true;
    if (!compressed)
        text.assign(bytes, size);
    else
        ok = ExtractGZipToBytes(bytes, size, text, kMaxDecompressedBytes);
    KZMfree(bytes);
    return ok;
}

namespace {

// The bytes of a morph's delta lines (see SkipPlainLines).
bool Plain(unsigned char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '.' || c == '-' ||
           c == '+' || c == 'd' || c == 'e' || c == 'E';
}

using PlainRunFunction = const char* (*)(const char* from, const char* end);

// Passes over plain bytes 16 at a time: where a block holds another byte, or
// where fewer than 16 are left (the caller goes on byte by byte).
const char* PlainRunBasic(const char* from, const char* end)
{
#ifdef __SSE2__
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i others[] = {_mm_set1_epi8(' '), _mm_set1_epi8('\t'), _mm_set1_epi8('\n'), _mm_set1_epi8('\r'),
                              _mm_set1_epi8('.'), _mm_set1_epi8('-'),  _mm_set1_epi8('+'),  _mm_set1_epi8('d'),
                              _mm_set1_epi8('e'), _mm_set1_epi8('E')};
    for (; end - from >= 16; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i offset = _mm_sub_epi8(chunk, zero);
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);  // a digit
        for (const __m128i& other : others) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, other));
        if (const int mask = ~_mm_movemask_epi8(hit) & 0xffff) return from + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    (void)end;
    return from;
}

#if TVX_CPU_PATHS
// The same 32 bytes at a time, each byte classified by two table lookups:
// the plain bytes fall in five rows of 16 (high nibble 0, 2, 3, 4 and 6),
// each with a bit of its own; a byte is plain when the bits its high and
// its low nibble pick share one. Bytes from 0x80 up pick no bit.
TVX_TARGET_AVX2 const char* PlainRunAvx2(const char* from, const char* end)
{
    // Rows: bit 0 high nibble 0 (tab, line feed, return), bit 1 high nibble
    // 2 (blank, "+", "-", "."), bit 2 digits, bit 3 "E", bit 4 "d" and "e".
    const __m256i byLow = _mm256_setr_epi8(6, 4, 4, 4, 20, 28, 4, 4, 4, 5, 1, 2, 0, 3, 2, 0,  //
                                           6, 4, 4, 4, 20, 28, 4, 4, 4, 5, 1, 2, 0, 3, 2, 0);
    const __m256i byHigh = _mm256_setr_epi8(1, 0, 2, 4, 8, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            1, 0, 2, 4, 8, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    for (; end - from >= 32; from += 32) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i low = _mm256_shuffle_epi8(byLow, _mm256_and_si256(chunk, nibble));
        const __m256i high = _mm256_shuffle_epi8(byHigh, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), nibble));
        const __m256i other = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
        if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(other)))
            return from + __builtin_ctz(mask);
    }
    return from;
}
#else
const char* PlainRunAvx2(const char* from, const char* end) { return PlainRunBasic(from, end); }
#endif

}  // namespace

void TVX_CR2Lines::SkipPlainLines()
{
    const char* base = text.data();
    const char* end = base + text.size();
    const char* from = KZMCpu_Pick<PlainRunFunction>(PlainRunBasic, PlainRunAvx2, PlainRunAvx2)(base + at, end);
    while (from < end && Plain(static_cast<unsigned char>(*from))) ++from;
    // Back to the start of the line that holds the first other byte: just
    // past the last line end before it (a line start however the ends pair).
    const char* start = from;
    while (start > base + at && start[-1] != '\n' && start[-1] != '\r') --start;
    at = static_cast<size_t>(start - base);
}

bool TVX_CR2Lines::Next(std::string_view& line, size_t& begin, size_t& end)
{
    if (at >= text.size()) return false;
    begin = at;
    const char* base = text.data();
    const char* stop = FindLineStop(base + at, base + text.size());
    if (stop < base + text.size() && *stop == '\0') {
        // A line holding NUL bytes (rare): its end is looked for past them,
        // and the line is given without them.
        const char* feed = static_cast<const char*>(std::memchr(base + at, '\n', text.size() - at));
        const size_t limit = feed ? static_cast<size_t>(feed - base) : text.size();
        const char* ret = static_cast<const char*>(std::memchr(base + at, '\r', limit - at));
        stop = ret ? ret : base + limit;
        scratch.clear();
        for (const char* c = base + at; c < stop; ++c)
            if (*c != '\0') scratch.push_back(*c);
        line = scratch;
    } else {
        line = text.substr(at, static_cast<size_t>(stop - (base + at)));
    }
    at = static_cast<size_t>(stop - base);
    if (at < text.size()) {
        const char first = text[at++];
        const char pair = first == '\n' ? '\r' : '\n';
        if (at < text.size() && text[at] == pair) ++at;
    }
    end = at;
    return true;
}

std::string_view TVX_Trim(std::string_view line)
{
    size_t first = 0, last = line.size();
    while (first < last && IsBlank(line[first])) ++first;
    while (last > first && IsBlank(line[last - 1])) --last;
    return line.substr(first, last - first);
}

void TVX_SplitCommand(std::string_view line, std::string_view& command, std::string_view& parameter)
{
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    size_t stop = first;
    while (stop < line.size() && !IsBlank(line[stop])) ++stop;
    command = line.substr(first, stop - first);
    parameter = TVX_Trim(line.substr(stop));
}
