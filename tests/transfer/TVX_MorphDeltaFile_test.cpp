// Morph-delta files: exact bytes, and every file a reader refuses.
#include "transfer/TVX_MorphDeltaFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

// Shifts the lowest byte out first, so the expected bytes do not depend on the byte order of the
// machine: 2 gives 02 00 00 00.
std::string LE32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Copies the bit pattern instead of converting the value, so 1.0f (0x3F800000) becomes 00 00 80 3F
// and -0.0f keeps its sign bit.
std::string F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return LE32(bits);
}

// Ends each box's text with a newline, so a comparison with one message plus "\n" also fails when
// a second box was shown or none.
std::string Boxes(const ScriptedOS& os)
{
    std::string all;
    for (const TOSMessageBox& box : os.boxes) all += box.text + "\n";
    return all;
}

TEST(MorphDeltaFile, WritesCountThenLittleEndianRecords)
{
    ScriptedOS os;
    TempFolder folder;
    // Two vertices of three floats. Since -0.0f == 0.0f, the vector comparison below would miss a
    // lost sign; the comparison of the file's bytes catches it.
    const std::vector<float> deltas = {1.0f, -2.5f, 0.125f, 3e-7f, 0.0f, -0.0f};
    ASSERT_TRUE(TVX_WriteMorphDeltaFile(folder.Path("m.DAT").c_str(), deltas.data(), 2));
    std::string expected = LE32(2);
    for (float d : deltas) expected += F32(d);
    EXPECT_EQ(ReadWholeFile(folder.Path("m.DAT")), expected);
    std::vector<float> back;
    ASSERT_TRUE(TVX_ReadMorphDeltaFile(folder.Path("m.DAT").c_str(), 2, back));
    EXPECT_EQ(back, deltas);
    // No vertices: the count alone.
    ASSERT_TRUE(TVX_WriteMorphDeltaFile(folder.Path("empty.DAT").c_str(), nullptr, 0));
    EXPECT_EQ(ReadWholeFile(folder.Path("empty.DAT")), LE32(0));
    // The vector still holds the six floats of the first read, so finding it empty shows that a
    // successful read replaces the old contents.
    EXPECT_TRUE(TVX_ReadMorphDeltaFile(folder.Path("empty.DAT").c_str(), 0, back));
    EXPECT_TRUE(back.empty());
    EXPECT_TRUE(os.boxes.empty());
}

// Every refusal is one box that names the file: a file too short to hold
// its count is cut short like any other (it said only "Vertex count does not
// match", naming nothing).
TEST(MorphDeltaFile, RefusesFilesOfAnotherCountOrLength)
{
    TempFolder folder;
    const std::string record = F32(1.0f) + F32(2.0f) + F32(3.0f);
    // 4 bytes of count and two records of 12 bytes make 28, the size the messages below ask for.
    const std::string two = LE32(2) + record + record;
    const std::string path = folder.Path("bad.DAT");
    const std::string named = "morph-delta file " + path;
    // The expected count, not the stored one, sets the size in the messages: 4 + 12 x 2 = 28, or 4
    // for no vertices. A stored count that differs is reported ahead of a wrong length: the first
    // case has 28 bytes where 3 vertices need 40.
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
        std::string message;
    } cases[] = {
        {"count differs", two, 3, "Vertex count does not match: the " + named + " is for 2 vertices, not 3."},
        {"negative count", LE32(0xFFFFFFFFu) + record, 1,
         "Vertex count does not match: the " + named + " is for -1 vertices, not 1."},
        {"no room for a count", std::string("\2\0\0", 3), 2, "The " + named + " has 3 bytes; 2 vertices need 28."},
        {"empty file", "", 0, "The " + named + " has 0 bytes; 0 vertices need 4."},
        {"last record short", two.substr(0, two.size() - 1), 2, "The " + named + " has 27 bytes; 2 vertices need 28."},
        {"records missing", LE32(2) + record, 2, "The " + named + " has 16 bytes; 2 vertices need 28."},
        {"bytes after the records", two + "x", 2, "The " + named + " has 29 bytes; 2 vertices need 28."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedOS os;
        ASSERT_EQ(folder.Write("bad.DAT", c.bytes), path);
        // A marker value that a refused read must leave in place.
        std::vector<float> deltas = {9.0f};
        EXPECT_FALSE(TVX_ReadMorphDeltaFile(path.c_str(), c.expected, deltas));
        EXPECT_EQ(deltas, std::vector<float>{9.0f});  // untouched
        EXPECT_EQ(Boxes(os), c.message + "\n");
    }
    ScriptedOS os;
    std::vector<float> deltas;
    EXPECT_FALSE(TVX_ReadMorphDeltaFile(folder.Path("missing.DAT").c_str(), 2, deltas));
    EXPECT_EQ(Boxes(os), "Cannot open file " + folder.Path("missing.DAT") + "\n");
}

TEST(MorphDeltaFile, AFailedWriteLeavesNoPartialFile)
{
    TempFolder folder;
    {
        ScriptedOS os;
        const float deltas[3] = {};
        EXPECT_FALSE(TVX_WriteMorphDeltaFile(folder.Path("no/such/folder/m.DAT").c_str(), deltas, 1));
        EXPECT_EQ(Boxes(os), "Cannot create file " + folder.Path("no/such/folder/m.DAT") + "\n");
    }
    // A file-size limit makes the write fail part way.
    ScriptedOS os;
    // 1000 vertices need 4 + 12 x 1000 = 12004 bytes, far over the limit of 100 set below.
    std::vector<float> deltas(3 * 1000, 1.0f);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, the write past the limit returns an error
    // instead.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops; the hard limit stays, so the old value can be set again without
    // privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = TVX_WriteMorphDeltaFile(folder.Path("m.DAT").c_str(), deltas.data(), 1000);
    // Restored before the checks, so neither their output nor later tests run under the small
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("m.DAT")));
    EXPECT_EQ(Boxes(os), "Could not write " + folder.Path("m.DAT") + "; the incomplete file was deleted.\n");
}

}  // namespace
