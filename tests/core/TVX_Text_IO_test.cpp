#include "core/TVX_Text_IO.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/TVX_Thingy.h"
#include "support/CommaLocale.h"
#include "support/MemoryFile.h"
#include "support/ScriptedOS.h"

namespace {

// Every test starts from a file written at depth 0 in text mode.
struct TextIO : testing::Test {
    void SetUp() override
    {
        TextFileIndent = 0;
        SetSaveAsBinaryFile(false);
    }
    void TearDown() override { TextFileIndent = 0; }
};

std::string TextPayload(size_t size)
{
    std::string data(size, '\0');
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Runs of a repeated byte between noise, so zlib has work of both kinds.
        data[i] = (i / 97) % 3 == 0 ? static_cast<char>('A' + (i / 97) % 26) : static_cast<char>(state);
    }
    return data;
}

// A plain Base64 encoder written independently of the one under test.
std::string ReferenceBase64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                     unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                     (rest > 1 ? unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0u);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string ZlibLevel(const std::string& bytes, int level)
{
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
              level);
    out.resize(size);
    return out;
}

std::string GzipOf(const std::string& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Base64BlockOf(const std::string& bytes, const char* name = "A")
{
    return CaptureFile([&](FILE* file) { SaveBinaryDataToTextFile(file, bytes.data(), bytes.size(), name); });
}

std::string ZlibBlockOf(const std::string& bytes, const char* name = "A")
{
    return CaptureFile([&](FILE* file) { SaveBinaryDataToTextFile_GZipped(file, bytes.data(), bytes.size(), name); });
}

// A zlib block written by hand around any compressed bytes.
std::string HandZlibBlock(const std::string& raw, const std::string& packed)
{
    return "A\t\n{\n\trawDataSize\t" + std::to_string(raw.size()) + "\n\tcompressedDataSize\t" +
           std::to_string(packed.size()) + "\nDATA_BEGIN\n" + packed + "\nDATA_END\n}\n";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A block file as a reader meets it, seekable or a pipe, with its header
// line already read.
class BlockFile {
public:
    BlockFile(const std::string& bytes, bool pipe) : seekable(bytes), piped(bytes), file(pipe ? piped.get() : seekable.get())
    {
        TVX_TextLineReader header;
        header.Read(file);
    }
    FILE* get() const { return file; }

private:
    BytesFile seekable;
    PipeFile piped;
    FILE* file;
};

// Reads a Base64 block after its header line, as a class handler does.
std::string ReadBase64(FILE* file)
{
    TVX_TextLineReader reader;
    reader.Read(file);  // the header line
    int count = -1;
    void* data = LoadBinaryDataArrayFromTextFile(file, count);
    EXPECT_NE(data, nullptr);
    std::string bytes(static_cast<const char*>(data), data ? static_cast<size_t>(count) : 0);
    KZMBase64_Dispose(data);
    return bytes;
}

// Reads a zlib block after its header line; a failure must be counted as a
// refused block, a success must not.
bool ReadZlib(FILE* file, std::string& bytes)
{
    TVX_TextLineReader reader;
    reader.Read(file);
    void* data = reinterpret_cast<void*>(1);
    int count = -1;
    const size_t refusedBefore = TVX_TextBlocksRefused();
    bool ok = LoadBinaryDataArrayFromTextFile_GZipped(file, data, count, true);
    EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + (ok ? 0 : 1));
    if (!ok) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(count, 0);
        return false;
    }
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(count));
    KZMfree(data);
    return true;
}

// The largest single request KZMalloc passed on: hostile sizes must never
// reach the allocator.
std::atomic<size_t> largestRequest{0};
void* RecordingAllocator(size_t size)
{
    size_t seen = largestRequest.load();
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
    return malloc(size);
}
struct AllocationWatch {
    AllocationWatch()
    {
        largestRequest = 0;
        KZMSetAllocator(RecordingAllocator);
    }
    ~AllocationWatch() { KZMSetAllocator(nullptr); }
};

// --- The example item block, byte for byte ---

struct ExampleItem : TVX_Thingy {
    bool SaveToStream_Text(FILE* file, bool) override
    {
        TStartTextFileBlock block("B", "", file, true);
        SaveBasicStuff_Text(file);
        return SaveBinaryDataToTextFile(file, "abc", 3, "A");
    }
};

TEST_F(TextIO, ExampleItemBlockIsWrittenByteForByte)
{
    std::ifstream in(std::string(TARVIX_TEST_DATA) + "/core/text_block_example.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExampleItem item;
    item.SetName("Skin Map");
    expected.replace(expected.find("@ID@"), 4, std::to_string(item.GetID()));

    std::string written = CaptureFile([&](FILE* file) {
        TStartTextFileBlock outer("Outer", "", file, true);
        EXPECT_TRUE(item.SaveToStream_Text(file, true));
    });
    EXPECT_EQ(written, "Outer\t\n{\n" + expected + "}\n");
    EXPECT_EQ(TextFileIndent, 0);
}

// --- Block syntax ---

TEST_F(TextIO, BlocksIndentByDepthAndCloseInOrder)
{
    std::string written = CaptureFile([](FILE* file) {
        TStartTextFileBlock top("object", "Figure 1", file, true);
        TVX_WriteKeyInt(file, "Hidden", 0);
        {
            TStartTextFileBlock skipped("mesh", "", file, false);
            EXPECT_EQ(TextFileIndent, 1);
            TStartTextFileBlock nested("mesh", "", file, true);
            TVX_WriteKeyText(file, "Name", "Body");
        }
        EXPECT_EQ(TextFileIndent, 1);
    });
    EXPECT_EQ(written,
              "object\tFigure 1\n{\n"
              "\tHidden\t0\n"
              "\tmesh\t\n\t{\n"
              "\t\tName\tBody\n"
              "\t}\n"
              "}\n");
    EXPECT_EQ(TextFileIndent, 0);
    EXPECT_EQ(CaptureFile([](FILE* file) { TStartTextFileBlock none("x", "y", file, false); }), "");
}

TEST_F(TextIO, KeyLinesAreExactAndLocaleFree)
{
    auto write = [] {
        return CaptureFile([](FILE* file) {
            TextFileIndent = 2;
            TVX_WriteKeyInt(file, "Count", -42);
            TVX_WriteKeyFloat(file, "Strength", 0.5);
            TVX_WriteKeyFloat(file, "Scale", -1234.567891234);
            TVX_WriteKeyFloat(file, "Brightness", 1.0 / 3.0, 2);
            const float position[3] = {1.5f, -0.25f, 100.0f};
            TVX_WriteKeyFloats(file, "Position", position, 3);
            // A text with line breaks must not break the line structure.
            TVX_WriteKeyText(file, "Name", "two\nlines\r}");
            TextFileIndent = 0;
        });
    };
    const std::string expected =
        "\t\tCount\t-42\n"
        "\t\tStrength\t0.50000000\n"
        "\t\tScale\t-1234.56789123\n"
        "\t\tBrightness\t0.33\n"
        "\t\tPosition\t1.50000000 -0.25000000 100.00000000\n"
        "\t\tName\ttwo lines }\n";
    EXPECT_EQ(write(), expected);
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale";
    EXPECT_EQ(write(), expected);
}

TEST_F(TextIO, FixedFormatMatchesPrintfInTheCLocale)
{
    const double values[] = {0.0, -0.0, 1e-9, 0.123456785, 2.5, -7.125, 123456789.123456789, 1e20, 3.4028234663852886e38};
    for (double value : values) {
        for (int decimals : {0, 2, 6, 8}) {
            SCOPED_TRACE(std::to_string(value) + " " + std::to_string(decimals));
            char expected[512];
            snprintf(expected, sizeof expected, "%.*f", decimals, value);
            EXPECT_EQ(TVX_FormatFixed(value, decimals), expected);
        }
    }
}

TEST_F(TextIO, NumbersAreReadLikeTheCLibraryInAnyLocale)
{
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        {"12", 12}, {"  -7x", -7}, {"+5", 5}, {"abc", 0}, {"", 0}, {"1.9", 1},
        {"99999999999", 2147483647}, {"-99999999999", -2147483648}, {"\t 0012 3", 12},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TVX_TextToInt(c.text), c.value);
    }
    EXPECT_EQ(TVX_TextToInt(nullptr), 0);

    auto check = [] {
        EXPECT_DOUBLE_EQ(TVX_TextToDouble("0.50000000"), 0.5);
        EXPECT_DOUBLE_EQ(TVX_TextToDouble(" -1234.5e-2 tail"), -12.345);
        EXPECT_DOUBLE_EQ(TVX_TextToDouble("nonsense"), 0.0);
        EXPECT_EQ(TVX_TextToDouble("1e999"), HUGE_VAL);
        float values[4] = {9, 9, 9, 9};
        EXPECT_EQ(TVX_TextToFloats("1.5 -0.25\t100.00000000 x 7", values, 4), 3);
        EXPECT_EQ(values[0], 1.5f);
        EXPECT_EQ(values[1], -0.25f);
        EXPECT_EQ(values[2], 100.0f);
        EXPECT_EQ(values[3], 9.0f);
        EXPECT_EQ(TVX_TextToFloats("1 2 3", values, 2), 2);
    };
    check();
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale";
    check();
}

TEST_F(TextIO, ParameterNameIsWhatFollowsTheLastArrow)
{
    EXPECT_STREQ(GetParameterNameAfterPointer("ToolManager()->MirrorX"), "MirrorX");
    EXPECT_STREQ(GetParameterNameAfterPointer("app()->views()->Grid"), "Grid");
    EXPECT_STREQ(GetParameterNameAfterPointer("Compressed"), "Compressed");
    EXPECT_STREQ(GetParameterNameAfterPointer("ends->"), "");
    EXPECT_STREQ(GetParameterNameAfterPointer(nullptr), "");
}

TEST_F(TextIO, BinarySwitchIsKept)
{
    SetSaveAsBinaryFile(true);
    EXPECT_TRUE(SaveAsBinaryFile());
    SetSaveAsBinaryFile(false);
    EXPECT_FALSE(SaveAsBinaryFile());
}

TEST_F(TextIO, LineReaderTrimsAndEndsAtTheEndOfTheFile)
{
    BytesFile file(" \tkey  value with  spaces \t\r\n{\r\n\n\tlast line without end");
    TVX_TextLineReader reader;
    std::string key, value;
    ASSERT_TRUE(reader.Read(file.get()));
    reader.Split(key, value);
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "value with  spaces");
    ASSERT_TRUE(reader.Read(file.get()));
    EXPECT_TRUE(reader.LineIs("{"));
    ASSERT_TRUE(reader.Read(file.get()));
    EXPECT_TRUE(reader.LineIs(""));
    ASSERT_TRUE(reader.Read(file.get()));
    EXPECT_STREQ(reader.Line(), "last line without end");
    EXPECT_FALSE(reader.Read(file.get()));
    EXPECT_STREQ(reader.Line(), "");
}

// --- Base64 functions ---

TEST_F(TextIO, Base64SizesFollowTheirFormulas)
{
    const size_t encoded[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {59, 80}, {60, 80}, {61, 84}};
    for (const auto& c : encoded) EXPECT_EQ(KZMBase64_GetEncodedBufferSize(c[0]), c[1]) << c[0];
    const size_t decoded[][2] = {{0, 0}, {1, 3}, {3, 3}, {4, 3}, {5, 6}, {8, 6}, {80, 60}, {84, 63}};
    for (const auto& c : decoded) EXPECT_EQ(KZMBase64_GetDecodedBufferSize(c[0]), c[1]) << c[0];
}

TEST_F(TextIO, Base64EncodesTheStandardVectors)
{
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& v : vectors) {
        SCOPED_TRACE(v[1]);
        size_t length = 99;
        char* text = KZMBase64_Encode(v[0], strlen(v[0]), length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, length), v[1]);
        KZMBase64_Dispose(text);

        unsigned char* bytes = KZMBase64_Decode(v[1], strlen(v[1]), length);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), v[0]);
        KZMBase64_Dispose(bytes);
    }
}

TEST_F(TextIO, Base64DecodeRulesForOddInput)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        // Decoding stops at the first fill character in the third or fourth place.
        {"Zg==Zm9v", "f"},
        {"Zm8=Zm9v", "fo"},
        // A short last group still yields its bytes.
        {"Zm9vZm9", "foofo"},
        {"Zm9vZg", "foof"},
        {"Z", "d"},
        // Characters outside the alphabet count as 61, the value of '9'.
        {"!!!!", "\xf7\xdf\x7d"},
        {"9999", "\xf7\xdf\x7d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t length = 0;
        unsigned char* bytes = KZMBase64_Decode(c.text, strlen(c.text), length);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), c.bytes);
        KZMBase64_Dispose(bytes);
    }
    KZMBase64_Dispose(nullptr);
}

TEST_F(TextIO, Base64VerifyAcceptsTheAlphabetAndFillOnly)
{
    EXPECT_TRUE(KZMBase64_VerifyEncodedData("AZaz09+/=", 9));
    EXPECT_TRUE(KZMBase64_VerifyEncodedData("", 0));
    for (const char* bad : {"ab c", "ab\tc", "ab-c", "ab_c", "ab.c", "\x80xyz"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KZMBase64_VerifyEncodedData(bad, strlen(bad)));
    }
    // Only the first n characters count.
    EXPECT_TRUE(KZMBase64_VerifyEncodedData("abc!", 3));
}

// Large arrays are coded in blocks on the worker pool: every block boundary
// and the short tail must come out as one serial pass would make them.
TEST_F(TextIO, LargeBase64MatchesASerialCoderAtEverySize)
{
    for (size_t size : {size_t(6143), size_t(6144), size_t(6145), size_t(3 << 20) + 1, size_t(5 << 20) + 2}) {
        SCOPED_TRACE(size);
        std::string bytes = TextPayload(size);
        size_t length = 0;
        char* text = KZMBase64_Encode(bytes.data(), bytes.size(), length);
        ASSERT_NE(text, nullptr);
        std::string encoded(text, length);
        KZMBase64_Dispose(text);
        ASSERT_EQ(encoded, ReferenceBase64(bytes));
        unsigned char* decoded = KZMBase64_Decode(encoded.data(), encoded.size(), length);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(length, size);
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(decoded), length) == bytes);
        KZMBase64_Dispose(decoded);
    }
    // A fill character deep inside a large text stops decoding there, even
    // when later blocks are decoded on other threads.
    std::string text = ReferenceBase64(TextPayload(3 << 20));
    text[200002] = '=';
    size_t length = 0;
    unsigned char* decoded = KZMBase64_Decode(text.data(), text.size(), length);
    EXPECT_EQ(length, 200000u / 4 * 3 + 1);
    KZMBase64_Dispose(decoded);
}

// --- Base64 array blocks ---

TEST_F(TextIO, Base64BlockLayoutAtTheLineBoundaries)
{
    EXPECT_EQ(Base64BlockOf(""), "A\t\n{\n\tSize\t0\n\n}\n");
    EXPECT_EQ(Base64BlockOf("abc"), "A\t\n{\n\tSize\t4\nYWJj\n}\n");
    struct Case {
        size_t bytes;
        std::vector<size_t> lineLengths;
    } cases[] = {{1, {4}}, {2, {4}}, {3, {4}}, {59, {80}}, {60, {80}}, {61, {80, 4}}, {120, {80, 80}}, {121, {80, 80, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes = TextPayload(c.bytes);
        std::vector<std::string> lines = Lines(Base64BlockOf(bytes));
        ASSERT_EQ(lines.size(), 4 + c.lineLengths.size());
        EXPECT_EQ(lines[2], "\tSize\t" + std::to_string(KZMBase64_GetEncodedBufferSize(c.bytes)));
        std::string text;
        for (size_t i = 0; i < c.lineLengths.size(); ++i) {
            EXPECT_EQ(lines[3 + i].size(), c.lineLengths[i]);
            text += lines[3 + i];
        }
        EXPECT_EQ(text, ReferenceBase64(bytes));
        EXPECT_EQ(lines.back(), "}");
    }
    std::string one = Base64BlockOf("f");
    EXPECT_EQ(one.substr(one.size() - 7), "Zg==\n}\n");
    std::string two = Base64BlockOf("fo");
    EXPECT_EQ(two.substr(two.size() - 7), "Zm8=\n}\n");
}

TEST_F(TextIO, Base64BlocksRoundTrip)
{
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(59), size_t(60), size_t(61), size_t(1 << 20)}) {
        SCOPED_TRACE(size);
        std::string bytes = TextPayload(size);
        BytesFile file(Base64BlockOf(bytes) + "after\t1\n");
        EXPECT_TRUE(ReadBase64(file.get()) == bytes);
        // The reader stops right after the block's "}".
        TVX_TextLineReader reader;
        ASSERT_TRUE(reader.Read(file.get()));
        EXPECT_STREQ(reader.Line(), "after\t1");
    }
}

TEST_F(TextIO, Base64BlockReadsFromAFileThatCannotSeek)
{
    std::string bytes = TextPayload(100000);
    PipeFile pipe(Base64BlockOf(bytes));
    EXPECT_TRUE(ReadBase64(pipe.get()) == bytes);
}

TEST_F(TextIO, Base64ReaderAcceptsWhatOtherWritersProduce)
{
    const char* variants[] = {
        "A\r\n{\r\n\tSize\t4\r\nYWJj\r\n}\r\n",          // CR LF line ends
        "A\n\r{\n\r\tSize\t4\n\rYWJj\n\r}\n\r",          // LF CR line ends
        "A\n{\n  Size   4\n \t YWJj \t \n}\n",           // blanks around the data
        "A\n{\nComment\tx\nSize\t4\nYW\n\nJj\n}\n",       // another key first; a split, blank line
        "A\n\n{\nSize\t4\nYWJj\n}",                      // no final line-feed
    };
    for (const char* text : variants) {
        SCOPED_TRACE(text);
        BytesFile file(text);
        EXPECT_EQ(ReadBase64(file.get()), "abc");
    }
}

// The block's body read line by line with the text line reader, as the
// format is defined: every line trimmed, "}" closes, characters of the
// alphabet only, no more than "Size" announced, fill only at the very end.
// An independent reference for the bulk reader. False: "Invalid data".
bool ReferenceBody(FILE* file, size_t expected, std::string& bytes)
{
    TVX_TextLineReader reader;
    std::string text;
    bool closed = false;
    while (reader.Read(file)) {
        if (reader.LineIs("}")) {
            closed = true;
            break;
        }
        const std::string line = reader.Line();
        for (char c : line)
            if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
        if (line.size() > expected - text.size()) return false;
        text += line;
    }
    if (!closed || text.size() != expected) return false;
    const size_t fill = text.find('=');
    if (fill != std::string::npos && (fill + 2 < text.size() || text.find_first_not_of('=', fill) != std::string::npos))
        return false;
    size_t length = 0;
    unsigned char* decoded = KZMBase64_Decode(text.data(), text.size(), length);
    bytes.assign(reinterpret_cast<char*>(decoded), length);
    KZMBase64_Dispose(decoded);
    return true;
}

// The bulk reader takes lines in large reads and finds their ends itself: it
// must agree with the line-by-line definition on every way other writers
// (and damage) lay lines out: any line length, CR, LF and both, blanks and
// tabs around the data, empty lines, NUL bytes, long lines (read whole),
// and broken text; and it
// must leave the file right after the block.
TEST_F(TextIO, Base64BulkReaderAgreesWithTheLineByLineDefinition)
{
    uint32_t state = 99;
    auto next = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    const char* ends[] = {"\n", "\r\n", "\n\r", "\r"};
    int accepted = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const size_t size = round % 50 == 0 ? 0 : next(4) == 0 ? next(100000) : next(3000);
        const std::string payload = TextPayload(size + round);
        std::string text = ReferenceBase64(payload);
        const size_t announced = text.size();
        // Damage in some rounds: a character outside the alphabet, a fill
        // inside, one character missing or one too many.
        const uint32_t damage = next(10);
        if (!text.empty() && damage == 0) text[next(static_cast<uint32_t>(text.size()))] = '*';
        if (text.size() > 8 && damage == 1) text[next(static_cast<uint32_t>(text.size() - 4))] = '=';
        if (!text.empty() && damage == 2) text.erase(next(static_cast<uint32_t>(text.size())), 1);
        if (damage == 3) text.insert(next(static_cast<uint32_t>(text.size() + 1)), "Q");

        const uint32_t layout = next(4);
        const char* end = ends[next(4)];
        std::string body;
        for (size_t at = 0; at < text.size();) {
            size_t length = layout == 0 ? 80 : layout == 1 ? next(200) : layout == 2 ? 20000 + next(30000) : text.size();
            length = std::min(length, text.size() - at);
            if (next(8) == 0) body += std::string(next(3), ' ') + (next(2) ? "\t" : "");
            std::string line = text.substr(at, length);
            if (next(16) == 0 && !line.empty()) line.insert(next(static_cast<uint32_t>(line.size())), 1, '\0');
            if (next(40) == 0 && line.size() > 1 && line.size() < 1000) {
                // A long run of blanks inside the data: lines are read whole,
                // so they are part of the line and the block is refused.
                const size_t cut = 1 + next(static_cast<uint32_t>(line.size() - 1));
                line.insert(cut, std::string(32767 - cut, ' '));
            }
            body += line;
            if (next(8) == 0) body += std::string(next(3), '\t') + " ";
            body += end;
            if (next(16) == 0) body += end;  // an empty line
            at += length;
        }
        // A "}" after a long run of blanks is a closing line (the whole line
        // is trimmed); the real closing line then follows it.
        const bool earlyClose = next(20) == 0;
        if (earlyClose) body += std::string(32767, ' ') + "}" + end;
        const std::string block =
            "A\t\n{\n\tSize\t" + std::to_string(announced) + "\n" + body + "}" + end + "after\t1\n";

        std::string expected;
        bool referenceOk;
        {
            BytesFile file(block);
            TVX_TextLineReader reader;
            for (int i = 0; i < 3; ++i) reader.Read(file.get());  // header, "{", "Size"
            referenceOk = ReferenceBody(file.get(), announced, expected);
        }
        accepted += referenceOk;
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "pipe" : "file");
            ScriptedOS scripted;
            BlockFile opened(block, pipe);
            FILE* file = opened.get();
            TVX_TextLineReader reader;
            int count = -1;
            const size_t refusedBefore = TVX_TextBlocksRefused();
            void* data = LoadBinaryDataArrayFromTextFile(file, count);
            EXPECT_TRUE(scripted.boxes.empty());
            if (data) {
                ASSERT_TRUE(referenceOk) << "accepted a block the definition refuses";
                EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore);
                EXPECT_TRUE(std::string(static_cast<char*>(data), static_cast<size_t>(count)) == expected);
                KZMBase64_Dispose(data);
                ASSERT_TRUE(reader.Read(file));
                if (earlyClose) {
                    EXPECT_STREQ(reader.Line(), "}");
                    ASSERT_TRUE(reader.Read(file));
                }
                EXPECT_STREQ(reader.Line(), "after\t1");
            } else {
                EXPECT_FALSE(referenceOk) << "refused a block the definition accepts";
                EXPECT_EQ(count, 0);
                EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + 1);
            }
        }
    }
    EXPECT_GT(accepted, 70);  // the sound blocks are not drowned by the damaged ones
}

// Lines of 80 bytes with the line-feed after them, as the writer lays them
// out, are gathered whole; 80-byte lines that are not 80 characters of data
// (a blank or tab at either end, a line-feed inside, a blank inside) are
// still cut and trimmed as the definition says, among whole lines before and
// after them, and a whole line the announced size has no room for is refused.
TEST_F(TextIO, Base64LinesOfTheWritersLengthAreTakenAsTheDefinitionSays)
{
    const std::string payload = TextPayload(60 * 40);
    const std::string text = ReferenceBase64(payload);  // 3200 characters
    struct Case {
        const char* label;
        const char* before;  // around the 79 characters of the sixth line
        const char* inside;  // after its first 40
        const char* after;
        bool sound;
    } cases[] = {
        {"whole", "", "", "*", true},  // "*": the 80th character
        {"blank first", " ", "", "", true},
        {"tab last", "", "", "\t", true},
        {"line-feed inside", "", "\n", "", true},
        {"blank inside", "", " ", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Five whole lines, the case's line of 80 bytes, then whole lines of
        // the rest: the text is the same in every case.
        std::string body;
        size_t at = 0;
        for (int line = 0; line < 5; ++line, at += 80) body += text.substr(at, 80) + "\n";
        const std::string laid = c.before + text.substr(at, 40) + c.inside + text.substr(at + 40, 39) +
                                 (std::string(c.after) == "*" ? text.substr(at + 79, 1) : std::string(c.after));
        ASSERT_EQ(laid.size(), 80u);
        body += laid + "\n";
        at += std::string(c.after) == "*" ? 80 : 79;
        for (; at < text.size(); at += 80) body += text.substr(at, 80) + "\n";
        for (size_t announced : {text.size(), text.size() - 80}) {
            SCOPED_TRACE(announced);
            const std::string block = "A\t\n{\n\tSize\t" + std::to_string(announced) + "\n" + body + "}\nafter\t1\n";
            std::string expected;
            bool referenceOk;
            {
                BytesFile file(block);
                TVX_TextLineReader reader;
                for (int i = 0; i < 3; ++i) reader.Read(file.get());
                referenceOk = ReferenceBody(file.get(), announced, expected);
            }
            ASSERT_EQ(referenceOk, c.sound && announced == text.size());
            BlockFile file(block, false);
            int count = -1;
            const size_t refusedBefore = TVX_TextBlocksRefused();
            if (void* data = LoadBinaryDataArrayFromTextFile(file.get(), count)) {
                ASSERT_TRUE(referenceOk) << "accepted a block the definition refuses";
                EXPECT_TRUE(std::string(static_cast<char*>(data), static_cast<size_t>(count)) == payload);
                KZMBase64_Dispose(data);
            } else {
                EXPECT_FALSE(referenceOk) << "refused a block the definition accepts";
                EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + 1);
            }
        }
    }
}

// Every kind of broken Base64 block is refused (null, counted, no message:
// the file's reader says what that means for the file), before any buffer
// is sized from the file's claims.
TEST_F(TextIO, HostileBase64BlocksAreRefusedWithoutAMessage)
{
    const char* blocks[] = {
        "A\t\n{\n\tSize\t-4\nYWJj\n}\n",                 // negative size
        "A\t\n{\n\tSize\t+4\nYWJj\n}\n",                 // not a plain number
        "A\t\n{\n\tSize\t4x\nYWJj\n}\n",
        "A\t\n{\n\tSize\t\nYWJj\n}\n",                   // no value
        "A\t\n{\nYWJj\n}\n",                             // no "Size" before the end of the block
        "A\t\n{\n\tSize\t99999999999\nYWJj\n}\n",        // beyond 32 bits
        "A\t\n{\n\tSize\t2000000000\nYWJj\n}\n",         // far more than the file holds
        "A\t\n{\n\tSize\t5\nYWJjZ\n}\n",                 // not whole groups of four
        "A\t\n{\n\tSize\t4\nYWJjYWJj\n}\n",              // more characters than announced
        "A\t\n{\n\tSize\t4\nYWJj\nYWJj\n}\n",
        "A\t\n{\n\tSize\t8\nYWJj\n}\n",                  // fewer characters than announced
        "A\t\n{\n\tSize\t8\nYW=jYWJj\n}\n",              // fill inside the text
        "A\t\n{\n\tSize\t4\nY===\n}\n",                  // three fill characters
        "A\t\n{\n\tSize\t8\nYWJ=YWJj\n}\n",              // fill in a group before the last
        "A\t\n{\n\tSize\t4\nYW Jj\n}\n",                 // blank inside a line
        "A\t\n{\n\tSize\t4\nYWJ*\n}\n",                  // outside the alphabet
        "A\t\n{\n\tSize\t4\nYWJj\n",                     // no closing brace
        "A\t\n{\n\tSize\t4\n",
        "A\t\n{\n",
        "A\t\n",                                         // no opening brace
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        for (bool pipe : {false, true}) {
            ScriptedOS scripted;
            AllocationWatch watch;
            BlockFile file(block, pipe);
            int count = -1;
            const size_t refusedBefore = TVX_TextBlocksRefused();
            void* data = LoadBinaryDataArrayFromTextFile(file.get(), count);
            EXPECT_EQ(data, nullptr);
            KZMBase64_Dispose(data);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + 1);
            EXPECT_TRUE(scripted.boxes.empty());
            EXPECT_LT(largestRequest.load(), size_t(1) << 20);
        }
    }
}

// --- zlib data blocks ---

TEST_F(TextIO, ZlibBlockLayoutIsExact)
{
    for (size_t size : {size_t(0), size_t(3), size_t(61), size_t(1 << 20)}) {
        SCOPED_TRACE(size);
        std::string bytes = TextPayload(size);
        std::string packed = ZlibLevel(bytes, 1);
        TextFileIndent = 1;
        std::string block = ZlibBlockOf(bytes, "verticesBinary");
        EXPECT_EQ(block, "\tverticesBinary\t\n\t{\n\t\trawDataSize\t" + std::to_string(size) +
                             "\n\t\tcompressedDataSize\t" + std::to_string(packed.size()) + "\nDATA_BEGIN\n" + packed +
                             "\nDATA_END\n\t}\n");
        size_t data = block.find("DATA_BEGIN\n") + 11;
        EXPECT_EQ(static_cast<unsigned char>(block[data]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(block[data + 1]), 0x01);
        EXPECT_EQ(TextFileIndent, 1);
    }
}

TEST_F(TextIO, ZlibBlocksRoundTrip)
{
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(59), size_t(60), size_t(61), size_t(1 << 20)}) {
        SCOPED_TRACE(size);
        std::string bytes = TextPayload(size);
        std::string block = ZlibBlockOf(bytes) + "after\t1\n";
        {
            BytesFile file(block);
            std::string read;
            ASSERT_TRUE(ReadZlib(file.get(), read));
            EXPECT_TRUE(read == bytes);
            TVX_TextLineReader reader;
            ASSERT_TRUE(reader.Read(file.get()));
            EXPECT_STREQ(reader.Line(), "after\t1");
        }
        {
            BytesFile file(block);
            TVX_TextLineReader reader;
            reader.Read(file.get());
            std::string buffer(size, '\x55');
            EXPECT_TRUE(LoadBinaryDataArrayFromTextFile_GZipped(file.get(), buffer.data(), static_cast<int>(size)));
            EXPECT_TRUE(buffer == bytes);
        }
    }
}

TEST_F(TextIO, ZlibBlockReadsGzipDataAndFromAFileThatCannotSeek)
{
    std::string bytes = TextPayload(200000);
    BytesFile gzip(HandZlibBlock(bytes, GzipOf(bytes)));
    std::string read;
    ASSERT_TRUE(ReadZlib(gzip.get(), read));
    EXPECT_TRUE(read == bytes);

    PipeFile pipe(ZlibBlockOf(bytes));
    ASSERT_TRUE(ReadZlib(pipe.get(), read));
    EXPECT_TRUE(read == bytes);
}

// A caller's buffer must match the array exactly, and a failed read leaves
// it as it was.
TEST_F(TextIO, ZlibBlockIntoACallerBufferOfTheWrongSizeFails)
{
    std::string bytes = TextPayload(300);
    std::string corrupt = HandZlibBlock(bytes, ZlibLevel(bytes, 1));
    corrupt[corrupt.find("DATA_BEGIN") + 40] ^= 0x5a;
    struct Case {
        const char* what;
        std::string block;
        int bufferSize;
    } cases[] = {
        {"larger buffer", ZlibBlockOf(bytes), 301},
        {"smaller buffer", ZlibBlockOf(bytes), 299},
        {"empty buffer", ZlibBlockOf(bytes), 0},
        {"corrupt data", corrupt, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytesFile file(c.block);
        TVX_TextLineReader reader;
        reader.Read(file.get());
        std::string buffer(static_cast<size_t>(c.bufferSize), '\x55');
        EXPECT_FALSE(LoadBinaryDataArrayFromTextFile_GZipped(file.get(), buffer.data(), c.bufferSize));
        EXPECT_EQ(buffer, std::string(static_cast<size_t>(c.bufferSize), '\x55'));
    }
}

TEST_F(TextIO, HostileZlibBlocksFail)
{
    const std::string raw = TextPayload(5000);
    const std::string packed = ZlibLevel(raw, 1);
    const std::string good = HandZlibBlock(raw, packed);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string block = good;
        block.replace(block.find(from), from.size(), to);
        return block;
    };
    const std::string rawLine = "rawDataSize\t" + std::to_string(raw.size());
    const std::string packedLine = "compressedDataSize\t" + std::to_string(packed.size());
    std::string flipped = good;
    flipped[good.find("DATA_BEGIN") + 11 + packed.size() / 2] ^= 0x21;
    std::string truncatedStream = HandZlibBlock(raw, packed.substr(0, packed.size() - 9));

    struct Case {
        const char* what;
        std::string block;
    } cases[] = {
        {"closing brace before DATA_BEGIN", "A\t\n{\n\trawDataSize\t3\n\tcompressedDataSize\t11\n}\nDATA_BEGIN\n"},
        {"no DATA_BEGIN", good.substr(0, good.find("DATA_BEGIN"))},
        {"no opening brace", "A\t\n"},
        {"no raw size", replaced(rawLine, "note\t1")},
        {"no compressed size", replaced(packedLine, "note\t1")},
        {"compressed size 0", replaced(packedLine, "compressedDataSize\t0")},
        {"negative raw size", replaced(rawLine, "rawDataSize\t-5000")},
        {"raw size not a number", replaced(rawLine, "rawDataSize\t5000x")},
        {"raw size beyond 32 bits", replaced(rawLine, "rawDataSize\t99999999999")},
        {"raw size zlib cannot reach", replaced(rawLine, "rawDataSize\t1600000000")},
        {"negative compressed size", replaced(packedLine, "compressedDataSize\t-1")},
        {"compressed size larger than the file", replaced(packedLine, "compressedDataSize\t2000000000")},
        {"compressed size just past the data", replaced(packedLine, "compressedDataSize\t" + std::to_string(packed.size() + 40))},
        {"more data than announced", replaced(packedLine, "compressedDataSize\t" + std::to_string(packed.size() - 5))},
        {"raw size above what the data yields", replaced(rawLine, "rawDataSize\t5001")},
        {"corrupt data", flipped},
        {"cut stream", truncatedStream},
        {"junk line before DATA_END", replaced("\nDATA_END", "\nxx\nDATA_END")},
        {"junk right after the data", replaced("\nDATA_END", "xx\nDATA_END")},
        {"no DATA_END", replaced("\nDATA_END\n", "\n")},
        {"no closing brace", good.substr(0, good.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "pipe" : "file");
            ScriptedOS scripted;
            AllocationWatch watch;
            BytesFile seekable(c.block);
            PipeFile piped(c.block);
            std::string read;
            EXPECT_FALSE(ReadZlib(pipe ? piped.get() : seekable.get(), read));
            EXPECT_TRUE(scripted.boxes.empty());
            // Only the pipe has to take data in before it knows it is short,
            // and then no more than twice what arrives (16 MiB to start).
            EXPECT_LE(largestRequest.load(), pipe ? size_t(16) << 20 : size_t(1) << 20);
        }
    }
    // The unchanged block reads, so every case above failed for its own fault.
    BytesFile file(good);
    std::string read;
    EXPECT_TRUE(ReadZlib(file.get(), read));
    EXPECT_TRUE(read == raw);
}

// Bytes beyond the announced size are checked and dropped, as the format has always done.
TEST_F(TextIO, ZlibBlockIgnoresDecompressedBytesBeyondTheRawSize)
{
    std::string raw = TextPayload(1000);
    std::string block = HandZlibBlock(raw, ZlibLevel(raw, 1));
    block.replace(block.find("rawDataSize\t1000"), 16, "rawDataSize\t600");
    BytesFile file(block);
    std::string read;
    ASSERT_TRUE(ReadZlib(file.get(), read));
    EXPECT_TRUE(read == raw.substr(0, 600));
}

// Every prefix of a file of blocks either fails cleanly or yields exactly
// the arrays that are complete in it.
TEST_F(TextIO, EveryPrefixOfABlockFileFailsOrReadsWhatIsComplete)
{
    const std::string first = TextPayload(130);
    const std::string second = TextPayload(700);
    const std::string whole = Base64BlockOf(first) + ZlibBlockOf(second, "B");
    const size_t base64End = Base64BlockOf(first).size();
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        ScriptedOS scripted;
        BytesFile file(whole.substr(0, length));
        TVX_TextLineReader reader;
        reader.Read(file.get());
        int count = -1;
        const size_t refusedBefore = TVX_TextBlocksRefused();
        void* data = LoadBinaryDataArrayFromTextFile(file.get(), count);
        EXPECT_TRUE(scripted.boxes.empty());
        if (!data) {
            // Only a block without its closing brace may fail.
            EXPECT_LT(length, base64End - 1);
            EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + 1);
            continue;
        }
        EXPECT_GE(length, base64End - 1);
        EXPECT_TRUE(std::string(static_cast<char*>(data), static_cast<size_t>(count)) == first);
        KZMBase64_Dispose(data);
        std::string read;
        bool ok = ReadZlib(file.get(), read);
        EXPECT_EQ(ok, length >= whole.size() - 1);
        if (ok) {
            EXPECT_TRUE(read == second);
        }
    }
}

TEST_F(TextIO, WritersRefuseWhatTheyCannotWriteAndReportFailedWrites)
{
    EXPECT_EQ(CaptureFile([](FILE* file) { EXPECT_FALSE(SaveBinaryDataToTextFile(file, nullptr, 4, "A")); }), "");
    EXPECT_EQ(CaptureFile([](FILE* file) { EXPECT_FALSE(SaveBinaryDataToTextFile_GZipped(file, nullptr, 4, "A")); }),
              "");
    const char byte = 0;
    EXPECT_EQ(CaptureFile([&](FILE* file) {
                  EXPECT_FALSE(SaveBinaryDataToTextFile(file, &byte, TVX_TextArray_MaxBytes + 1, "A"));
                  EXPECT_FALSE(SaveBinaryDataToTextFile_GZipped(file, &byte, TVX_TextArray_MaxBytes + 1, "A"));
              }),
              "");
    // A file that cannot be written (opened for reading only).
    FILE* file = fopen("/proc/self/exe", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(SaveBinaryDataToTextFile(file, "abc", 3, "A"));
    EXPECT_FALSE(SaveBinaryDataToTextFile_GZipped(file, "abc", 3, "A"));
    fclose(file);
    EXPECT_EQ(TextFileIndent, 0);
}

}  // namespace
