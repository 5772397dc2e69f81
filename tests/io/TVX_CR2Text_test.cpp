#include "io/TVX_CR2Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/TOS.h"
#include "support/CommaLocale.h"

namespace {

struct PathCase {
    const char* text;  // as the character file gives it
    const char* base;  // the character file's folder
    const char* expected;
    bool refused;
};

}  // namespace

// Character-file paths become file paths rooted at the library's Runtime
// folder, normalised; a path that climbs out of its Runtime folder is refused
// with a message, whatever form it came in.
TEST(CR2Text, ConvertPoserPathRootsAndNormalisesAndRefusesEscapes)
{
    const char* const library = "/Poser/Runtime/Libraries/Character/";
    const char* const loose = "/home/user/characters/";
    const PathCase cases[] = {
        {":Runtime:Geometries:Foo:foo.obj", library, "/Poser/Runtime/Geometries/Foo/foo.obj", false},
        {"\":Runtime:Geometries:Foo:foo.obj\"", library, "/Poser/Runtime/Geometries/Foo/foo.obj", false},
        {":runtime:Textures:skin.jpg", "/P/runtime/x/RUNTIME/Libraries/", "/P/runtime/x/runtime/Textures/skin.jpg",
         false},
        {"GetStringRes(1052,24)", library, "/Poser/Runtime/Geometries/maleCasLo/maleCasLo.obj", false},
        {":Runtime:Geometries:Foo:foo.obj", loose, "/home/user/characters/foo.obj", false},
        // Without a library only the file name is used, so nothing climbs.
        {":Runtime:Textures:../../../x.jpg", loose, "/home/user/characters/x.jpg", false},
        {"NO_MAP", library, "", false},
        {" no_map ", library, "", false},
        {":Textures:skin.jpg", library, "Textures:skin.jpg", false},
        {"textures//./skin.jpg", library, "textures/skin.jpg", false},
        {":Runtime::Textures:.:Foo:..:skin.jpg", library, "/Poser/Runtime/Textures/skin.jpg", false},
        {":Runtime:Textures:Haut \xc3\xa4:\xc3\xa4.jpg", library, "/Poser/Runtime/Textures/Haut \xc3\xa4/\xc3\xa4.jpg",
         false},
        {":Runtime:..:..:etc:passwd", library, "", true},
        {":Runtime:Textures:..:..:x.jpg", library, "", true},
        {":Runtime:Textures/../../../x.jpg", library, "", true},
        {"/data/Runtime/Textures/../../secret.jpg", library, "", true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
        std::string path = c.text;
        EXPECT_EQ(ConvertPoserPath(path, c.base), !c.refused);
        EXPECT_EQ(path, c.expected);
        if (c.refused) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], std::string("The path ") + c.text + " leaves its Runtime folder and is not used");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        OS.AssignOnWarningMessage(nullptr);
    }
}

TEST(CR2Text, RuntimeRelativeNamesAndActorNames)
{
    struct Case {
        const char* path;
        const char* expected;
        bool found;
    };
    const Case cases[] = {
        {"/Poser/Runtime/Geometries/Foo/foo.obj", ":Runtime:Geometries:Foo:foo.obj", true},
        {"/a/runtime/b.jpg", ":runtime:b.jpg", true},
        {"/a/Runtime/b/Runtime/c.jpg", ":Runtime:b:Runtime:c.jpg", true},
        {"/home/user/skin.jpg", "/home/user/skin.jpg", false},
        {"/home/MyRuntime/skin.jpg", "/home/MyRuntime/skin.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(MakeFileNameRuntimeRelative(path), c.found);
        EXPECT_EQ(path, c.expected);
    }

    EXPECT_TRUE(Morph_NamesEqual("hip:1", "HIP"));
    EXPECT_TRUE(Morph_NamesEqual("hip:1", "hip:2"));
    EXPECT_FALSE(Morph_NamesEqual("lShldr:1", "lShldr2"));
    EXPECT_FALSE(Morph_NamesEqual("hip", "hips"));
}

// Numbers read as sscanf reads them in the "C" locale, also when the user's
// locale writes decimals with a comma.
TEST(CR2Text, NumbersReadTheSameInEveryLocale)
{
    CommaLocale comma;
    struct Case {
        const char* text;
        int read;
        float values[3];
    };
    const Case cases[] = {
        {"1.5 -2 +3e2", 3, {1.5f, -2.0f, 300.0f}},
        {" \t0.25\t.5-7", 3, {0.25f, 0.5f, -7.0f}},
        {"0.1 0.2abc 5", 2, {0.1f, 0.2f, 0}},
        {"abc", 0, {0, 0, 0}},
        {"1,5 2", 1, {1.0f, 0, 0}},
        {"", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float values[3] = {0, 0, 0};
        EXPECT_EQ(TVX_ScanFloats(c.text, values, 3), c.read);
        for (int i = 0; i < c.read; ++i) EXPECT_EQ(values[i], c.values[i]);
    }
    int index = 0;
    const char* rest = nullptr;
    ASSERT_TRUE(TVX_ScanInt(" 12 0.5 0.25 -1", index, &rest));
    EXPECT_EQ(index, 12);
    float delta[3];
    EXPECT_EQ(TVX_ScanFloats(rest, delta, 3), 3);
    EXPECT_EQ(delta[2], -1.0f);
    EXPECT_TRUE(TVX_ScanInt("+7", index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(TVX_ScanInt("x1", index));
    EXPECT_FALSE(TVX_ScanInt("99999999999", index));
}

// Every kind of line end, NUL bytes dropped, lines of any length (ends at
// every place of a 16-byte block), and where each line starts and the next
// one does.
TEST(CR2Text, LinesSplitAtEveryEndAndDropNulBytes)
{
    const std::string text("a\nbb\r\ncc\n\rd\re\r\r\nf\0g\nlong line of thirty-one bytes!!\n"
                           "0123456789abcdef\n\0\0\r\nlast",
                           77);
    struct Expected {
        std::string line;
        size_t begin, end;
    };
    const std::vector<Expected> expected = {
        {"a", 0, 2},  {"bb", 2, 6},  {"cc", 6, 10}, {"d", 10, 12}, {"e", 12, 14}, {"", 14, 16},
        {"fg", 16, 20}, {"long line of thirty-one bytes!!", 20, 52}, {"0123456789abcdef", 52, 69},
        {"", 69, 73},  {"last", 73, 77},
    };
    TVX_CR2Lines lines(text);
    std::string_view line;
    size_t begin = 0, end = 0;
    std::vector<Expected> read;
    while (lines.Next(line, begin, end)) {
        read.push_back({std::string(line), begin, end});
        EXPECT_EQ(lines.Offset(), end);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].line, expected[i].line);
        EXPECT_EQ(read[i].begin, expected[i].begin);
        EXPECT_EQ(read[i].end, expected[i].end);
    }

    // A line's end found past every position in a block of 16.
    for (size_t length = 0; length < 40; ++length) {
        const std::string one = std::string(length, 'x') + "\r\ny";
        TVX_CR2Lines split(one);
        ASSERT_TRUE(split.Next(line, begin, end));
        EXPECT_EQ(line.size(), length);
        EXPECT_EQ(end, length + 2);
    }
}

// Every processor path passes over the same bytes: each of the 256 byte
// values, at every place of a run long enough for the wide loops (and in
// their tails), stops the skip exactly when it is not one of the plain
// bytes (digits, blank, tab, line feed, return, ".", "-", "+", "d", "e", "E").
TEST(CR2Text, SkipPlainLinesIsTheSameOnEveryProcessorPath)
{
    const std::string plainBytes = "0123456789 \t\n\r.-+deE";
    const std::string run = "\t\t\td 12 0.00100000 -0.50000000 +1e-3\n\t\t\td 7 1.5E2 0 0\r\n";  // 61 bytes
    for (KZMCpuPath path : KZMCpu_RunnablePaths()) {
        SCOPED_TRACE(KZMCpu_PathName(path));
        KZMCpuScopedPath use(path);
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            const bool plain = plainBytes.find(byte) != std::string::npos;
            for (size_t at = 0; at < run.size(); at += 3) {
                std::string text = run + run;
                text[run.size() + at] = byte;
                // Where the skip ends: the start of the line holding the byte,
                // or, when every byte is plain, the end of the text (the start
                // of its last line when that has no line end).
                size_t expected = plain ? text.size() : run.size() + at;
                while (expected > 0 && text[expected - 1] != '\n' && text[expected - 1] != '\r') --expected;
                TVX_CR2Lines lines(text);
                lines.SkipPlainLines();
                ASSERT_EQ(lines.Offset(), expected) << "byte " << value << " at " << at;
            }
        }
    }
}

// Delta lines are passed over whole, up to the start of the first line with
// any other byte, however its line ends pair; a NUL byte counts as other.
TEST(CR2Text, SkipPlainLinesStopsAtTheLineOfTheFirstOtherByte)
{
    struct Case {
        std::string text;
        size_t from, to;
    };
    const std::string deltas = "\t\td 0 0.001 -0.5 +1e-3\n\t\td 12 1.5E2 0 0\r\n";  // 41 bytes
    const Case cases[] = {
        {deltas + "\t\t}\n", 0, 41},
        {deltas + "\t\td 1 2 3 }\n", 0, 41},            // the other byte late in its line
        {"d 1 2 3\n\r\t}", 0, 9},                       // LF CR is one line end
        {"d 1 2 3\r\r}", 0, 9},                          // CR, then an empty line
        {std::string("d 1 2\n d 3\0 4\n", 15), 0, 6},  // NUL
        {deltas, 0, 41},                                   // to the end
        {"d 1 2\n3 4", 0, 6},                             // a last line without an end
        {"actor x\nd 1\n", 0, 0},                        // the first line is not plain
        {deltas + "name x\n", 23, 41},                    // from the second line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TVX_CR2Lines lines(c.text);
        std::string_view line;
        while (lines.Offset() < c.from) ASSERT_TRUE(lines.Next(line));
        lines.SkipPlainLines();
        EXPECT_EQ(lines.Offset(), c.to);
    }
}
