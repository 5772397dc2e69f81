#include "core/TVX_Text_IO.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/formats/TVX_gzip.h"

int TextFileIndent = 0;

namespace {

bool saveAsBinaryFile = false;

constexpr size_t kBase64LineLength = 80;
// Input bytes per Base64 line: 80 characters are 20 groups of three bytes.
constexpr size_t kBytesPerLine = kBase64LineLength / 4 * 3;
// The writer encodes this many bytes at a time (whole lines), so writing a
// large map never needs its whole Base64 text in memory.
constexpr size_t kWriteSlice = kBytesPerLine * 65536;
// Worker-pool blocks of the Base64 coder: whole groups on both sides.
constexpr size_t kEncodeBlockBytes = 6144;
constexpr size_t kEncodeBlockChars = kEncodeBlockBytes / 3 * 4;
// A progress pulse per this many written or read Base64 characters.
constexpr size_t kProgressCharacters = 10000;
// Deflate cannot expand data by more than 1032:1 (a 258-byte match in two
// bits), so a raw size beyond that of the compressed size is a lie.
constexpr long long kMaxDeflateRatio = 1032;
// When the rest of a file cannot be measured (a pipe), buffers start at
// this size and double as bytes really arrive, so a made-up size never claims
// more than twice the bytes that are there.
constexpr size_t kGrowthStep = size_t(16) << 20;

using KZMBlock = KZMBytes;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    unsigned char value[256];
    bool valid[256];
    constexpr DecodeTable() : value(), valid()
    {
        for (int c = 0; c < 256; ++c) value[c] = 61;  // outside the alphabet
        for (int i = 0; i < 64; ++i) {
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
            valid[static_cast<unsigned char>(kAlphabet[i])] = true;
        }
        valid[static_cast<unsigned char>('=')] = true;
    }
};
constexpr DecodeTable kDecode;

// --- Writing helpers ---

void AppendIndent(std::string& line)
{
    if (TextFileIndent > 0) line.append(static_cast<size_t>(TextFileIndent), '\t');
}

// CR and LF inside a text would end its line early and let the rest be read
// as a key or a brace of its own.
void AppendSafeText(std::string& line, const char* text)
{
    if (!text) return;
    for (; *text; ++text) line += (*text == '\n' || *text == '\r') ? ' ' : *text;
}

void WriteLine(FILE* file, const std::string& line)
{
    if (file) fwrite(line.data(), 1, line.size(), file);
}

void WriteKeyValue(FILE* file, const char* key, const std::string& value)
{
    std::string line;
    AppendIndent(line);
    AppendSafeText(line, key);
    line += '\t';
    line += value;
    line += '\n';
    WriteLine(file, line);
}

std::string DecimalText(long long value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// --- Reading helpers ---

// A size of an array block: plain decimal digits that fit in 63 bits; -1
// for anything else (a sign, other characters, nothing at all).
long long ParseCount(const std::string& text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
    long long value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return -1;
    return value;
}

// Bytes between the read position and the end of the file; -1 when the file
// cannot tell (a pipe).
long long RemainingBytes(FILE* file)
{
    if (feof(file)) return 0;
    off_t position = ftello(file);
    if (position < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return end < position ? 0 : static_cast<long long>(end - position);
}

// Reads exactly `size` bytes into a new block; null when fewer are there or
// memory ran out.
KZMBlock ReadExactly(FILE* file, size_t size)
{
    long long remaining = RemainingBytes(file);
    if (remaining >= 0) {
        if (static_cast<unsigned long long>(remaining) < size) return nullptr;
        KZMBlock block(static_cast<unsigned char*>(KZMalloc(std::max<size_t>(size, 1))));
        if (!block || KZM_fread(block.get(), 1, size, file) != size) return nullptr;
        return block;
    }
    KZMBlock block;
    size_t capacity = 0;
    size_t filled = 0;
    while (filled < size) {
        if (filled == capacity) {
            size_t grown = std::min(size, std::max(kGrowthStep, capacity * 2));
            void* larger = KZMrealloc(block.get(), capacity, grown);
            if (!larger) return nullptr;
            block.release();
            block.reset(static_cast<unsigned char*>(larger));
            capacity = grown;
        }
        size_t got = fread(block.get() + filled, 1, capacity - filled, file);
        if (got == 0) return nullptr;
        filled += got;
    }
    return block;
}

// Steps over `size` bytes of binary data without reading them as lines.
void SkipBytes(FILE* file, long long size)
{
    long long remaining = RemainingBytes(file);
    if (remaining >= 0) {
        off_t position = ftello(file);
        fseeko(file, position + static_cast<off_t>(std::min(size, remaining)), SEEK_SET);
        return;
    }
    char discard[16384];
    while (size > 0) {
        size_t got = fread(discard, 1, static_cast<size_t>(std::min<long long>(size, sizeof discard)), file);
        if (got == 0) return;
        size -= static_cast<long long>(got);
    }
}

// Reads up to the trimmed line "{"; false at the end of the file.
bool ReadUpToOpeningBrace(FILE* file, TVX_TextLineReader& reader)
{
    while (reader.Read(file))
        if (reader.LineIs("{")) return true;
    return false;
}

// Reads up to the trimmed line "}"; false at the end of the file.
bool ReadUpToClosingBrace(FILE* file, TVX_TextLineReader& reader)
{
    while (reader.Read(file))
        if (reader.LineIs("}")) return true;
    return false;
}

locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

double ParseDouble(const char* text, char** end)
{
    locale_t c = CLocale();
    if (c) return strtod_l(text, end, c);
    // Without a C locale object only the plain decimal form is read.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    double value = 0;
    auto result = std::from_chars(p, p + strlen(p), value);
    if (result.ptr == p) {
        *end = const_cast<char*>(text);
        return 0;
    }
    *end = const_cast<char*>(result.ptr);
    return negative ? -value : value;
}

// --- Base64 ---

void EncodeGroups(const unsigned char* in, size_t n, char* out)
{
    size_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4) {
        unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    }
    if (i == n) return;
    unsigned v = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
}

struct Decoded {
    size_t produced = 0;
    bool stopped = false;  // ended at a fill character or a short last group
};

Decoded DecodeGroups(const char* text, size_t n, unsigned char* out)
{
    Decoded d;
    auto value = [](char c) { return unsigned(kDecode.value[static_cast<unsigned char>(c)]); };
    for (size_t i = 0; i < n; i += 4) {
        size_t left = n - i;
        unsigned v0 = value(text[i]);
        unsigned v1 = left > 1 ? value(text[i + 1]) : 0;
        out[d.produced++] = static_cast<unsigned char>(v0 << 2 | v1 >> 4);
        if (left < 3 || text[i + 2] == '=') {
            d.stopped = true;
            return d;
        }
        unsigned v2 = value(text[i + 2]);
        out[d.produced++] = static_cast<unsigned char>(v1 << 4 | v2 >> 2);
        if (left < 4 || text[i + 3] == '=') {
            d.stopped = true;
            return d;
        }
        out[d.produced++] = static_cast<unsigned char>(v2 << 6 | value(text[i + 3]));
    }
    return d;
}

// Blocks of the Base64 coder per chunk of the worker pool: four blocks are
// some tens of microseconds of work, more than handing them over costs.
constexpr int kBlocksPerChunk = 4;

// Runs body(first, last) over blocks [first, last) of `blockCount` on the
// worker pool; small counts stay on this thread.
template <class Body>
void ForEachBlock(size_t blockCount, Body body)
{
    if (blockCount == 0) return;
    if (blockCount < 2 * kBlocksPerChunk || blockCount > INT_MAX) {
        body(size_t(0), blockCount);
        return;
    }
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(static_cast<int>(blockCount), kBlocksPerChunk,
                                 [&](const TThreadCruncher_ArrayInfo& info) {
                                     body(static_cast<size_t>(info.start), static_cast<size_t>(info.end));
                                 });
}

// Encodes `n` bytes into exactly KZMBase64_GetEncodedBufferSize(n) characters.
void EncodeInto(const unsigned char* in, size_t n, char* out)
{
    size_t blocks = (n + kEncodeBlockBytes - 1) / kEncodeBlockBytes;
    ForEachBlock(blocks, [&](size_t first, size_t last) {
        size_t begin = first * kEncodeBlockBytes;
        size_t end = std::min(n, last * kEncodeBlockBytes);
        EncodeGroups(in + begin, end - begin, out + first * kEncodeBlockChars);
    });
}

// Builds the Base64 lines of one slice: 80 characters and a line-feed each.
void AppendLines(std::string& lines, const char* text, size_t n, size_t& sinceProgress)
{
    for (size_t at = 0; at < n; at += kBase64LineLength) {
        size_t length = std::min(kBase64LineLength, n - at);
        lines.append(text + at, length);
        lines += '\n';
        sinceProgress += length;
        if (sinceProgress >= kProgressCharacters) {
            sinceProgress = 0;
            OS.DoProgress();
        }
    }
}

// Raised inside the Base64 block reader at the first sign of a broken block
// and caught at its entry, which counts the block and gives null: the file's
// reader decides what a broken block means for the file.
struct BrokenBlock {};
[[noreturn]] void InvalidData() { throw BrokenBlock{}; }

thread_local size_t refusedLines = 0;
void CountRefusedLine() { ++refusedLines; }
thread_local size_t refusedBlocks = 0;
bool RefuseBlock()
{
    ++refusedBlocks;
    return false;
}

// --- Reading Base64 blocks ---

// What a stretch of block text holds besides the alphabet.
struct Checked {
    bool invalid = false;     // a character outside the alphabet and '='
    size_t fills = 0;         // '=' characters
    size_t firstFill = SIZE_MAX;  // position of the first, in the whole text
};

// Decodes whole groups of `n` characters (n a multiple of 4) into 3 bytes
// each, '=' counting as 0, and reports what is not in the alphabet. `at` is
// the position of `text` in the whole text.
Checked DecodeAndCheck(const char* text, size_t n, unsigned char* out, size_t at)
{
    static constexpr struct Table {
        unsigned char value[256];
        constexpr Table() : value()
        {
            for (int c = 0; c < 256; ++c) value[c] = 0x80;  // not in the alphabet
            for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
            value[static_cast<unsigned char>('=')] = 0x40;
        }
    } kTable;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    unsigned special = 0;
    for (size_t i = 0; i < n; i += 4, out += 3) {
        const unsigned a = kTable.value[in[i]], b = kTable.value[in[i + 1]];
        const unsigned c = kTable.value[in[i + 2]], d = kTable.value[in[i + 3]];
        special |= a | b | c | d;
        const unsigned v = (a & 63) << 18 | (b & 63) << 12 | (c & 63) << 6 | (d & 63);
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    Checked checked;
    if (!(special & 0xC0)) return checked;
    for (size_t i = 0; i < n; ++i) {
        const unsigned value = kTable.value[in[i]];
        if (value & 0x80) checked.invalid = true;
        if (value & 0x40 && checked.fills++ == 0) checked.firstFill = at + i;
    }
    return checked;
}

// The Base64 lines of a block, from the line after "Size" through the
// closing "}", read in bulk: a buffered reader finds the line ends with
// memchr and gathers the characters, which are decoded a stretch at a time
// on the worker pool. Lines are cut, trimmed and matched exactly as
// TVX_TextLineReader does (CR and LF end a line, NUL bytes are dropped, the
// whole line is trimmed of blanks, tabs and line-feeds, and a line longer
// than TVX_TextLine_MaxLength is refused and counted).
//
// The reader never takes more from the file than the characters still
// missing could fill: the bytes read in bulk all lie before the block's last
// character when the block is sound, and the lines after it are read by the
// line reader, so the file stands right after the closing "}" in the end.
class Base64BlockReader {
public:
    // `expected` characters; `known`: the file holds at least that many more
    // bytes (else the output grows as the text arrives).
    Base64BlockReader(FILE* file, size_t expected, bool known) : file(file), expected(expected), known(known) {}

    // The decoded bytes, a KZMalloc block of at least one byte, and their
    // number; null (after reading the block) when memory ran out. Raises
    // BrokenBlock for a broken block.
    unsigned char* Read(size_t& produced)
    {
        produced = 0;
        if (!Reserve(std::min(KZMBase64_GetDecodedBufferSize(expected), known ? SIZE_MAX : kGrowthStart)))
            outOfMemory = true;
        ReadInBulk();
        ReadTail();
        if (!closed || taken != expected) InvalidData();
        Decode(true);
        if (checked.invalid) InvalidData();
        // Fill characters may only close the text: one or two, at its very end.
        if (checked.fills > 0 && (checked.firstFill + 2 < expected || checked.fills != expected - checked.firstFill))
            InvalidData();
        if (outOfMemory) return nullptr;
        produced = expected / 4 * 3 - checked.fills;
        return output.release();
    }

private:
    // Output first asked for when the size cannot be checked against the file.
    static constexpr size_t kGrowthStart = size_t(256) << 10;
    // Bytes read from the file at a time, and characters decoded at a time
    // (whole blocks of the coder).
    static constexpr size_t kRawBytes = size_t(1) << 20;
    static constexpr size_t kDecodeCharacters = kEncodeBlockChars * 64;

    struct Buffers {
        std::vector<char> raw;   // file bytes: the unfinished line, then what was read after it
        std::vector<char> text;  // gathered characters not yet decoded
        bool inUse = false;
    };
    // The thread's buffers, kept for the next block (reading a project reads
    // many); a block read while another is (from a progress hook) has its own.
    class BorrowedBuffers {
    public:
        BorrowedBuffers() : buffers(Kept().inUse ? own : Kept()) { buffers.inUse = true; }
        ~BorrowedBuffers() { buffers.inUse = false; }
        Buffers* operator->() { return &buffers; }

    private:
        static Buffers& Kept()
        {
            thread_local Buffers kept;
            return kept;
        }
        Buffers own;
        Buffers& buffers;
    };

    bool Reserve(size_t bytes)
    {
        bytes = std::max<size_t>(bytes, 1);
        if (bytes <= capacity) return true;
        void* larger = KZMrealloc(output.get(), static_cast<unsigned long>(capacity), static_cast<unsigned long>(bytes));
        if (!larger) return false;
        output.release();
        output.reset(static_cast<unsigned char*>(larger));
        capacity = bytes;
        return true;
    }

    void ReadInBulk()
    {
        std::vector<char>& raw = buffers->raw;
        buffers->text.clear();
        size_t kept = 0;          // bytes of the unfinished line at the start of raw
        bool keptNul = false;     // it holds a NUL byte
        while (!closed && kept < expected - taken) {
            const size_t want = std::min(kRawBytes, expected - taken - kept);
            if (raw.size() < kept + want) raw.resize(kept + want);
            const size_t got = fread(raw.data() + kept, 1, want, file);
            if (got == 0) break;
            OS.DoProgress();
            const size_t end = kept + got;
            char* const base = raw.data();
            const bool nul = keptNul || std::memchr(base + kept, 0, got);
            const bool cr = std::memchr(base + kept, '\r', got) != nullptr;
            size_t line = 0;     // start of the current line
            size_t from = kept;  // where its end may be: the unfinished line has none
            for (;;) {
                if (!nul && !cr && from == line) line = from = TakeWholeLines(base + line, base + end) - base;
                const char* stop = static_cast<const char*>(std::memchr(base + from, '\n', end - from));
                if (cr) {
                    const size_t scan = (stop ? static_cast<size_t>(stop - base) : end) - from;
                    if (const void* found = std::memchr(base + from, '\r', scan)) stop = static_cast<const char*>(found);
                }
                if (!stop) break;
                TakeLine(base + line, static_cast<size_t>(stop - base) - line, nul);
                line = from = static_cast<size_t>(stop - base) + 1;
                if (closed) return;
            }
            kept = end - line;
            keptNul = kept > 0 && nul;
            if (line > 0) std::memmove(base, base + line, kept);
            if (buffers->text.size() >= kDecodeCharacters) Decode(false);
        }
        if (closed || kept == 0) return;
        // The characters read fill the text, but their line has not ended:
        // the rest of it comes byte by byte.
        raw.resize(kept);
        flockfile(file);
        for (int c = getc_unlocked(file); c != EOF && c != '\n' && c != '\r'; c = getc_unlocked(file))
            raw.push_back(static_cast<char>(c));
        funlockfile(file);
        TakeLine(raw.data(), raw.size(), keptNul || std::memchr(raw.data() + kept, 0, raw.size() - kept));
    }

    // The run of lines from `from` on (before `end`, in text without NUL
    // and CR bytes) that are as the writer makes them, kBase64LineLength
    // characters and a line-feed with no blank at either end, gathered at
    // once: such a line needs no trimming and cannot close the block. Only
    // lines the announced size still has room for are taken. Returns where
    // the run ends.
    const char* TakeWholeLines(const char* from, const char* end)
    {
        constexpr size_t kLength = kBase64LineLength;
        static_assert(kLength <= TVX_TextLine_MaxLength);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        const size_t room = (expected - taken) / kLength;
        const char* p = from;
        size_t lines = 0;
        while (lines < room && static_cast<size_t>(end - p) > kLength && p[kLength] == '\n' && !blank(p[0]) &&
               !blank(p[kLength - 1]) && !std::memchr(p, '\n', kLength)) {
            p += kLength + 1;
            ++lines;
        }
        if (lines == 0) return from;
        std::vector<char>& text = buffers->text;
        const size_t at = text.size();
        text.resize(at + lines * kLength);
        for (size_t k = 0; k < lines; ++k) std::memcpy(text.data() + at + k * kLength, from + k * (kLength + 1), kLength);
        taken += lines * kLength;
        return p;
    }

    // The lines after the bulk: normally only the closing "}".
    void ReadTail()
    {
        TVX_TextLineReader reader;
        while (!closed && reader.Read(file)) {
            OS.DoProgress();
            TakeTrimmed(reader.Line(), strlen(reader.Line()));
        }
    }

    // One line without its end; `mayHoldNul`: it may hold NUL bytes, which
    // are dropped first.
    void TakeLine(const char* line, size_t length, bool mayHoldNul)
    {
        if (mayHoldNul) {
            std::string& kept = lineScratch;
            kept.clear();
            for (size_t i = 0; i < length; ++i)
                if (line[i] != '\0') kept += line[i];
            line = kept.data();
            length = kept.size();
        }
        if (length > TVX_TextLine_MaxLength) {
            CountRefusedLine();
            return;
        }
        TakeTrimmed(line, length);
    }

    void TakeTrimmed(const char* piece, size_t length)
    {
        auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        while (length > 0 && trimmed(piece[length - 1])) --length;
        while (length > 0 && trimmed(*piece)) ++piece, --length;
        if (length == 1 && *piece == '}') {
            closed = true;
            return;
        }
        if (length > expected - taken) InvalidData();  // more than "Size" announced
        buffers->text.insert(buffers->text.end(), piece, piece + length);
        taken += length;
    }

    // Decodes the gathered characters: whole blocks of the coder, or all of
    // them at the end.
    void Decode(bool last)
    {
        std::vector<char>& text = buffers->text;
        const size_t n = last ? text.size() : text.size() / kEncodeBlockChars * kEncodeBlockChars;
        if (n == 0) return;
        const size_t at = decoded / 4 * 3;
        const size_t bytes = at + n / 4 * 3;
        if (!outOfMemory && bytes > capacity) {
            const size_t all = KZMBase64_GetDecodedBufferSize(expected);
            outOfMemory = !Reserve(std::min(all, std::max(bytes, 2 * capacity)));
        }
        if (outOfMemory) {
            // Nothing to decode into: the text is still checked.
            if (!KZMBase64_VerifyEncodedData(text.data(), n)) checked.invalid = true;
            for (size_t i = 0; i < n; ++i)
                if (text[i] == '=' && checked.fills++ == 0) checked.firstFill = decoded + i;
        } else {
            const size_t blocks = (n + kEncodeBlockChars - 1) / kEncodeBlockChars;
            std::vector<Checked> results(blocks);
            ForEachBlock(blocks, [&](size_t first, size_t end) {
                for (size_t b = first; b < end; ++b) {
                    const size_t begin = b * kEncodeBlockChars;
                    results[b] = DecodeAndCheck(text.data() + begin, std::min(kEncodeBlockChars, n - begin),
                                                output.get() + at + b * kEncodeBlockBytes, decoded + begin);
                }
            });
            for (const Checked& result : results) {
                checked.invalid = checked.invalid || result.invalid;
                if (result.fills > 0 && checked.fills == 0) checked.firstFill = result.firstFill;
                checked.fills += result.fills;
            }
        }
        decoded += n;
        text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    }

    FILE* file;
    const size_t expected;       // characters the block announced
    const bool known;
    KZMBlock output;             // the decoded bytes
    size_t capacity = 0;         // bytes of `output`
    size_t taken = 0;            // characters gathered so far
    size_t decoded = 0;          // characters decoded so far
    bool closed = false;         // the closing "}" was read
    bool outOfMemory = false;
    Checked checked;             // of the characters decoded so far
    std::string lineScratch;
    BorrowedBuffers buffers;
};

}  // namespace

void SetSaveAsBinaryFile(bool value) { saveAsBinaryFile = value; }
bool SaveAsBinaryFile() { return saveAsBinaryFile; }

// --- Writing ---

void TVX_WriteTextFileIndent(FILE* file)
{
    std::string tabs;
    AppendIndent(tabs);
    WriteLine(file, tabs);
}

void TVX_WriteKeyInt(FILE* file, const char* key, long long value) { WriteKeyValue(file, key, DecimalText(value)); }

void TVX_WriteKeyText(FILE* file, const char* key, const char* text)
{
    std::string value;
    AppendSafeText(value, text);
    WriteKeyValue(file, key, value);
}

void TVX_WriteKeyFloat(FILE* file, const char* key, double value, int decimals)
{
    WriteKeyValue(file, key, TVX_FormatFixed(value, decimals));
}

void TVX_WriteKeyMatrix(FILE* file, const char* key, const float* matrix)
{
    std::string line = key ? key : "";
    line += '\t';
    for (int i = 0; i < 16; ++i) line += TVX_FormatFixed(matrix[i], 8) + " ";
    line += '\n';
    TVX_WriteTextFileIndent(file);
    fputs(line.c_str(), file);
}

void TVX_WriteKeyFloats(FILE* file, const char* key, const float* values, int count, int decimals)
{
    std::string text;
    for (int i = 0; values && i < count; ++i) {
        if (i > 0) text += ' ';
        text += TVX_FormatFixed(values[i], decimals);
    }
    WriteKeyValue(file, key, text);
}

std::string TVX_FormatFixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 60);
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

TStartTextFileBlock::TStartTextFileBlock(const char* name, const char* value, FILE* file, bool write)
    : file(file), opened(write)
{
    if (!opened) return;
    std::string lines;
    AppendIndent(lines);
    AppendSafeText(lines, name);
    lines += '\t';
    AppendSafeText(lines, value);
    lines += '\n';
    AppendIndent(lines);
    lines += "{\n";
    WriteLine(file, lines);
    ++TextFileIndent;
}

TStartTextFileBlock::~TStartTextFileBlock()
{
    if (!opened) return;
    --TextFileIndent;
    std::string line;
    AppendIndent(line);
    line += "}\n";
    WriteLine(file, line);
}

const char* GetParameterNameAfterPointer(const char* text)
{
    if (!text) return "";
    const char* arrow = strrchr(text, '>');
    return arrow ? arrow + 1 : text;
}

// --- Reading ---

bool TVX_TextLineReader::Read(FILE* file)
{
    line.clear();
    // An error is an end too: the line reader returns nothing more after one.
    if (!file || feof(file) || ferror(file)) return false;
    if (!TOS::ReadLine(line, file, TVX_TextLine_MaxLength)) CountRefusedLine();
    constexpr const char* kTrimmed = " \t\n";
    const size_t last = line.find_last_not_of(kTrimmed);
    if (last == std::string::npos) {
        line.clear();
        return true;
    }
    line.erase(last + 1);
    line.erase(0, line.find_first_not_of(kTrimmed));
    return true;
}

bool TVX_TextLineReader::LineIs(const char* text) const { return text && line == text; }

void TVX_TextLineReader::Split(std::string& key, std::string& value) const
{
    GetCommandAndParameter(line.c_str(), key, value);
}

size_t TVX_TextLinesRefused() { return refusedLines; }

size_t TVX_TextBlocksRefused() { return refusedBlocks; }

void TVX_SkipTextFileBlock(FILE* file, TVX_TextLineReader& reader)
{
    int depth = 1;
    long long dataSize = -1;  // the last "compressedDataSize" met
    std::string key, value;
    while (depth > 0 && reader.Read(file)) {
        reader.Split(key, value);
        if (key == "}")
            --depth;
        else if (key == "{")
            ++depth;
        else if (key == "compressedDataSize")
            dataSize = ParseCount(value);
        else if (key == "DATA_BEGIN" && dataSize > 0) {
            SkipBytes(file, dataSize);
            dataSize = -1;
        }
    }
}

int TVX_TextToInt(const char* text)
{
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double TVX_TextToDouble(const char* text)
{
    if (!text) return 0;
    char* end = nullptr;
    return ParseDouble(text, &end);
}

int TVX_TextToFloats(const char* text, float* values, int count)
{
    if (!text || !values) return 0;
    int read = 0;
    const char* p = text;
    while (read < count) {
        char* end = nullptr;
        double value = ParseDouble(p, &end);
        if (end == p) break;
        values[read++] = static_cast<float>(value);
        p = end;
    }
    return read;
}

// --- Array blocks ---

bool SaveBinaryDataToTextFile(FILE* file, const void* data, size_t byteCount, const char* name)
{
    if (!file || (!data && byteCount > 0) || byteCount > TVX_TextArray_MaxBytes) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    {
        TStartTextFileBlock block(name, "", file, true);
        TVX_WriteKeyInt(file, "Size", static_cast<long long>(KZMBase64_GetEncodedBufferSize(byteCount)));
        if (byteCount == 0) fputc('\n', file);
        std::vector<char> text;
        std::string lines;
        size_t sinceProgress = 0;
        for (size_t offset = 0; offset < byteCount; offset += kWriteSlice) {
            size_t slice = std::min(kWriteSlice, byteCount - offset);
            size_t characters = KZMBase64_GetEncodedBufferSize(slice);
            text.resize(characters);
            EncodeInto(bytes + offset, slice, text.data());
            lines.clear();
            AppendLines(lines, text.data(), characters, sinceProgress);
            WriteLine(file, lines);
        }
    }
    return !ferror(file);
}

namespace {

void* ReadBase64Block(FILE* file, int& byteCount)
{
    TVX_TextLineReader reader;
    if (!ReadUpToOpeningBrace(file, reader)) InvalidData();

    long long size = -1;
    std::string key, value;
    for (;;) {
        if (!reader.Read(file)) InvalidData();
        reader.Split(key, value);
        if (key == "}") InvalidData();
        if (key == "Size") {
            size = ParseCount(value);
            break;
        }
    }
    if (size < 0 || size > INT_MAX || size % 4 != 0) InvalidData();
    long long remaining = RemainingBytes(file);
    if (remaining >= 0 && size > remaining) InvalidData();

    Base64BlockReader block(file, static_cast<size_t>(size), remaining >= 0);
    size_t produced = 0;
    unsigned char* decoded = block.Read(produced);
    if (!decoded) return nullptr;
    byteCount = static_cast<int>(produced);
    return decoded;
}

}  // namespace

void* LoadBinaryDataArrayFromTextFile(FILE* file, int& byteCount)
{
    byteCount = 0;
    if (!file) return nullptr;
    try {
        return ReadBase64Block(file, byteCount);
    } catch (const BrokenBlock&) {
        byteCount = 0;
        RefuseBlock();
        return nullptr;
    }
}

bool SaveBinaryDataToTextFile_GZipped(FILE* file, const void* data, size_t byteCount, const char* name)
{
    if (!file || (!data && byteCount > 0) || byteCount > TVX_TextArray_MaxBytes) return false;
    unsigned char* packed = nullptr;
    unsigned long packedLength = 0;
    if (!CompressGZipToMemory(packed, packedLength, data, byteCount)) return false;
    KZMBlock owner(packed);
    {
        TStartTextFileBlock block(name, "", file, true);
        TVX_WriteKeyInt(file, "rawDataSize", static_cast<long long>(byteCount));
        TVX_WriteKeyInt(file, "compressedDataSize", static_cast<long long>(packedLength));
        fputs("DATA_BEGIN\n", file);
        fwrite(packed, 1, packedLength, file);
        fputs("\nDATA_END\n", file);
    }
    return !ferror(file);
}

bool LoadBinaryDataArrayFromTextFile_GZipped(FILE* file, void*& data, int& byteCount, bool allocate)
{
    if (allocate) {
        data = nullptr;
        byteCount = 0;
    }
    if (!file) return false;
    if (!allocate && (byteCount < 0 || (!data && byteCount > 0))) return false;
    TVX_TextLineReader reader;
    if (!ReadUpToOpeningBrace(file, reader)) return RefuseBlock();

    long long raw = -1;
    long long packedSize = -1;
    bool begun = false;
    std::string key, value;
    while (!begun && reader.Read(file)) {
        reader.Split(key, value);
        if (key == "compressedDataSize")
            packedSize = ParseCount(value);
        else if (key == "rawDataSize")
            raw = ParseCount(value);
        else if (key == "DATA_BEGIN")
            begun = true;
        else if (key == "}")
            return RefuseBlock();
    }
    if (!begun || raw < 0 || packedSize <= 0) return RefuseBlock();
    if (raw > static_cast<long long>(TVX_TextArray_MaxBytes) || packedSize > INT_MAX) return RefuseBlock();
    if (raw > packedSize * kMaxDeflateRatio) return RefuseBlock();
    if (!allocate && raw != byteCount) return RefuseBlock();

    KZMBlock packed = ReadExactly(file, static_cast<size_t>(packedSize));
    if (!packed) return RefuseBlock();
    // The data is followed by a line-feed and "DATA_END"; anything else means
    // the sizes do not describe the bytes.
    if (!reader.Read(file) || !reader.LineIs("")) return RefuseBlock();
    if (!reader.Read(file) || !reader.LineIs("DATA_END")) return RefuseBlock();
    if (!ReadUpToClosingBrace(file, reader)) return RefuseBlock();

    // Decompressed aside, so a caller's buffer only changes on success.
    KZMBlock out(static_cast<unsigned char*>(KZMalloc(static_cast<unsigned long>(std::max<long long>(raw, 1)))));
    if (!out) return false;
    if (!ExtractGZipToMemory(out.get(), static_cast<unsigned long>(raw), packed.get(),
                             static_cast<unsigned long>(packedSize)))
        return RefuseBlock();
    if (allocate) {
        data = out.release();
        byteCount = static_cast<int>(raw);
    } else {
        memcpy_Multithread(data, out.get(), static_cast<size_t>(raw));
    }
    return true;
}

bool LoadBinaryDataArrayFromTextFile_GZipped(FILE* file, void* buffer, int byteCount)
{
    return LoadBinaryDataArrayFromTextFile_GZipped(file, buffer, byteCount, false);
}

// --- Base64 ---

size_t KZMBase64_GetEncodedBufferSize(size_t n) { return 4 * (n / 3) + (n % 3 ? 4 : 0); }

size_t KZMBase64_GetDecodedBufferSize(size_t n) { return 3 * (n / 4) + (n % 4 ? 3 : 0); }

char* KZMBase64_Encode(const void* data, size_t n, size_t& outLength)
{
    outLength = 0;
    if ((!data && n > 0) || n > SIZE_MAX / 4 * 3 - 3) return nullptr;
    size_t characters = KZMBase64_GetEncodedBufferSize(n);
    auto* out = static_cast<char*>(KZMalloc(std::max<size_t>(characters, 1)));
    if (!out) return nullptr;
    EncodeInto(static_cast<const unsigned char*>(data), n, out);
    outLength = characters;
    return out;
}

unsigned char* KZMBase64_Decode(const char* text, size_t n, size_t& outLength)
{
    outLength = 0;
    if (!text && n > 0) return nullptr;
    auto* out = static_cast<unsigned char*>(KZMalloc(std::max<size_t>(KZMBase64_GetDecodedBufferSize(n), 1)));
    if (!out) return nullptr;
    size_t blocks = (n + kEncodeBlockChars - 1) / kEncodeBlockChars;
    std::vector<Decoded> results(blocks);
    ForEachBlock(blocks, [&](size_t first, size_t last) {
        for (size_t b = first; b < last; ++b) {
            size_t begin = b * kEncodeBlockChars;
            size_t length = std::min(kEncodeBlockChars, n - begin);
            results[b] = DecodeGroups(text + begin, length, out + b * kEncodeBlockBytes);
        }
    });
    // Blocks after the first stop were decoded for nothing; their bytes lie
    // beyond the length.
    for (const Decoded& result : results) {
        outLength += result.produced;
        if (result.stopped) break;
    }
    return out;
}

bool KZMBase64_VerifyEncodedData(const char* text, size_t n)
{
    if (!text) return n == 0;
    for (size_t i = 0; i < n; ++i)
        if (!kDecode.valid[static_cast<unsigned char>(text[i])]) return false;
    return true;
}

void KZMBase64_Dispose(void* buffer) { KZMfree(buffer); }
