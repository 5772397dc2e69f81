/*
 * Checks how items derived from TVX_Thingy keep their name, id, flags, text form and custom
 * properties. The loading tests write a block into a captured file, or spell it out as a string,
 * then read it with LoadFromStream_Text and compare the fields. The block's header line has to be
 * consumed before that call, either through Load or by hand. RecordingItem shows which keys reach
 * a derived class and which stay hidden in skipped blocks.
 */
#include "core/TVX_Thingy.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/TVX_Text_IO.h"
#include "support/MemoryFile.h"
#include "support/ScriptedOS.h"

namespace {

struct ThingyItem : TVX_Thingy {};

// Records every key line its block hands over and reads the array block "data".
struct RecordingItem : TVX_Thingy {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string array;

    // Returns true for "data" because the handler has read that block itself. False tells the
    // reader that a block following the key is still unread, and the reader then skips it.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override
    {
        keys.emplace_back(key, value);
        if (std::string(key) == "data") {
            int count = 0;
            void* bytes = LoadBinaryDataArrayFromTextFile(file, count);
            // The count gives the length, so zero bytes inside the data are kept. The copy has to
            // be made before the buffer is disposed of.
            array.assign(static_cast<const char*>(bytes), static_cast<size_t>(count));
            KZMBase64_Dispose(bytes);
            return true;
        }
        return false;
    }
    std::vector<std::string> KeyNames() const
    {
        std::vector<std::string> names;
        for (const auto& k : keys) names.push_back(k.first);
        return names;
    }
};

// Reads an item's block the way a caller does: header line first.
template <class T>
void Load(T& item, const std::string& text)
{
    // The header read leaves the stream at the opening brace, where LoadFromStream_Text starts.
    // Its result is ignored because the text may be empty, as with the zero-length prefix below;
    // the load must return true even then.
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    EXPECT_TRUE(item.LoadFromStream_Text(file.get()));
}

struct Thingy : testing::Test {
    // TextFileIndent is global and a test may end with it changed. Resetting it on both sides
    // keeps stray tabs out of the exact text other tests expect.
    void SetUp() override { TextFileIndent = 0; }
    void TearDown() override { TextFileIndent = 0; }
};

TEST_F(Thingy, StartsWithTheDocumentedFieldsAndIsRegistered)
{
    ThingyItem item;
    EXPECT_FALSE(item.IsReadOnly());
    EXPECT_FALSE(item.MultiSelected());
    EXPECT_FALSE(item.IsCurrent());
    EXPECT_FALSE(item.IsTreeRowSelected());
    EXPECT_TRUE(item.IsModified());
    EXPECT_EQ(item.GetSourceID(), -1);
    EXPECT_STREQ(item.GetGroupPath(), "");
    EXPECT_EQ(item.GetApproximateSize(), 0u);
    EXPECT_EQ(GetThingyFromID<TVX_Thingy>(item.GetID()), &item);
    item.SetGroupPath("Morphs/Face/");
    EXPECT_STREQ(item.GetGroupPath(), "Morphs/Face/");
    // Null clears the group path, whereas a null passed to SetName keeps the old name. Slashes are
    // also kept here but replaced in names.
    item.SetGroupPath(nullptr);
    EXPECT_STREQ(item.GetGroupPath(), "");
}

// Classes reach TVX_Thingy along several paths; the item still has one name,
// one id and one registry entry.
TEST_F(Thingy, VirtualBaseGivesOnePartAlongSeveralPaths)
{
    struct Layer : virtual TVX_Thingy {};
    struct Data : virtual TVX_Thingy {};
    struct Source : Layer, Data {};
    Source source;
    static_cast<Layer&>(source).SetName("Skin");
    EXPECT_STREQ(static_cast<Data&>(source).GetName(), "Skin");
    EXPECT_EQ(static_cast<Layer&>(source).GetID(), static_cast<Data&>(source).GetID());
    EXPECT_EQ(GetThingyFromID<Source>(source.GetID()), &source);
}

TEST_F(Thingy, NamesNeverKeepPercentSlashColonOrBackslash)
{
    struct Case {
        const char* set;
        const char* stored;
    } cases[] = {
        {"Arms/Legs", "Arms_Legs"}, {"C:\\maps\\skin", "C__maps_skin"}, {"100%% red", "100_ red"},
        {"a/b:c\\d%%e", "a_b_c_d_e"}, {"plain name", "plain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ThingyItem item;
        // SetName takes a printf format, so the text is formatted first and cleaned afterwards:
        // "100%% red" becomes "100% red" and is then stored as "100_ red".
        item.SetName(c.set);
        EXPECT_STREQ(item.GetName(), c.stored);
    }
    ThingyItem item;
    item.SetName("%s %d/%s", "Morph", 3, "x:y");
    EXPECT_STREQ(item.GetName(), "Morph 3_x_y");
    item.SetName(nullptr);
    EXPECT_STREQ(item.GetName(), "Morph 3_x_y");
    item.SetName("%s", std::string(1500, 'n').c_str());
    EXPECT_EQ(std::string(item.GetName()), std::string(999, 'n'));
}

TEST_F(Thingy, BasicKeysAreWrittenInOrder)
{
    ThingyItem item;
    item.SetName("Smile");
    item.SetReadOnly(true);
    item.SetCollapsed(false);
    item.SetCurrent(true);
    std::string written = CaptureFile([&](FILE* file) {
        TextFileIndent = 1;
        EXPECT_TRUE(item.SaveToStream_Text(file, false));
        TextFileIndent = 0;
    });
    EXPECT_EQ(written, "\tName\tSmile\n\tReadOnly\t1\n\tCollapsed\t0\n\tID\t" + std::to_string(item.GetID()) +
                           "\n\tCurrent\t1\n");

    // An item that is not current gets no Current line at all, so its text ends with the ID. An
    // empty name still gets its line.
    ThingyItem plain;
    written = CaptureFile([&](FILE* file) { EXPECT_TRUE(plain.SaveBasicStuff_Text(file)); });
    EXPECT_EQ(written, "Name\t\nReadOnly\t0\nCollapsed\t1\nID\t" + std::to_string(plain.GetID()) + "\n");
}

TEST_F(Thingy, AFailedWriteIsReported)
{
    ThingyItem item;
    // On Linux the running program's own file can be opened for reading, and a stream opened that
    // way rejects writes, so both saves below must return false.
    FILE* file = fopen("/proc/self/exe", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(item.SaveBasicStuff_Text(file));
    EXPECT_FALSE(item.SaveToStream_Text(file, true));
    fclose(file);
    EXPECT_FALSE(item.SaveBasicStuff_Text(nullptr));
}

// Name, read-only and current survive; the id is fresh and the collapsed flag
// is the class's own.
TEST_F(Thingy, RoundTripKeepsNameReadOnlyAndCurrent)
{
    ThingyItem saved;
    saved.SetName("Left Eye");
    saved.SetReadOnly(true);
    saved.SetCurrent(true);
    // Set to the opposite of the default, so the check after loading shows that the saved value
    // was not taken over.
    saved.SetCollapsed(false);
    std::string text = CaptureFile([&](FILE* file) {
        TStartTextFileBlock block("morph", saved.GetName(), file, true);
        saved.SaveToStream_Text(file, false);
    });
    ThingyItem loaded;
    Load(loaded, text);
    EXPECT_STREQ(loaded.GetName(), "Left Eye");
    EXPECT_TRUE(loaded.IsReadOnly());
    EXPECT_TRUE(loaded.IsCurrent());
    EXPECT_TRUE(loaded.Collapsed());
    EXPECT_NE(loaded.GetID(), saved.GetID());
}

// Name matches in any letter case, while ReadOnly and Current need their exact spelling. Flag
// values are read as leading integers and count as set when not zero: "7abc" gives 7 and -3 is
// set, but "yes" gives 0. Outer blanks are cut from a name and inner ones stay.
TEST_F(Thingy, BasicKeysAreMatchedByTheirOwnCaseRules)
{
    struct Case {
        const char* body;
        const char* name;
        bool readOnly;
        bool current;
    } cases[] = {
        {"Name\tA\nReadOnly\t1\nCurrent\t1\n", "A", true, true},
        {"NAME\tB\n", "B", false, false},
        {"name\t  C with  spaces \n", "C with  spaces", false, false},
        // Other cases of the flag keys are not theirs.
        {"readonly\t1\nCURRENT\t1\n", "", false, false},
        {"ReadOnly\tyes\nCurrent\t-3\n", "", false, true},
        {"ReadOnly\t7abc\n", "", true, false},
        // Names from a file are text, never a format.
        {"Name\t%s%n%d/x:y\\z\n", "_s_n_d_x_y_z", false, false},
        {"Collapsed\t0\nID\t12\n", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ThingyItem item;
        Load(item, std::string("item\t\n{\n") + c.body + "}\n");
        EXPECT_STREQ(item.GetName(), c.name);
        EXPECT_EQ(item.IsReadOnly(), c.readOnly);
        EXPECT_EQ(item.IsCurrent(), c.current);
        EXPECT_TRUE(item.Collapsed());
    }
}

TEST_F(Thingy, NamesOfTheLongestLengthSurviveDeepIndentation)
{
    ThingyItem saved;
    // 999 is the longest name kept. With 40 tabs, the key and its separator, the line has at least
    // 1044 characters, so a reader with a 1024-byte buffer would cut it.
    std::string name(999, 'x');
    name[500] = ' ';
    name[997] = '}';
    saved.SetName("%s", name.c_str());
    std::string text = CaptureFile([&](FILE* file) {
        TextFileIndent = 40;
        TStartTextFileBlock block("item", "", file, true);
        saved.SaveBasicStuff_Text(file);
        TVX_WriteKeyInt(file, "ReadOnly", 1);
    });
    RecordingItem loaded;
    Load(loaded, text);
    EXPECT_EQ(loaded.GetName(), name);
    EXPECT_TRUE(loaded.IsReadOnly());
}

// Nested blocks that no handler reads are skipped to any depth; the keys
// after them still count, and the closing line reaches the handler as "}".
TEST_F(Thingy, UnknownNestedBlocksAreSkipped)
{
    const std::string text =
        "item\tX\n"
        "{\n"
        "\tName\tFirst\n"
        "\tunknown\t\n"
        "\t{\n"
        "\t\tName\tInner\n"
        "\t\tdeeper\t\n"
        "\t\t{\n"
        "\t\t\tdeepest\t\n"
        "\t\t\t{\n"
        "\t\t\t\tReadOnly\t1\n"
        "\t\t\t}\n"
        "\t\t\tCurrent\t1\n"
        "\t\t}\n"
        "\t}\n"
        "\tName\tSecond\n"
        "\tcolour\t1 2 3\n"
        "}\n"
        "Name\tOutside\n";
    RecordingItem item;
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    item.LoadFromStream_Text(file.get());
    EXPECT_STREQ(item.GetName(), "Second");
    EXPECT_FALSE(item.IsReadOnly());
    EXPECT_FALSE(item.IsCurrent());
    // The inner Name, ReadOnly and Current lines never reach the handler. The one "}" closes the
    // skipped block; the item's own closing brace ends the load without being handed over.
    EXPECT_EQ(item.KeyNames(), (std::vector<std::string>{"Name", "unknown", "}", "Name", "colour"}));
    EXPECT_EQ(item.keys.back().second, "1 2 3");
    // The reader stopped at the item's own closing brace.
    TVX_TextLineReader after;
    ASSERT_TRUE(after.Read(file.get()));
    EXPECT_STREQ(after.Line(), "Name\tOutside");
}

// zlib bytes inside a skipped block may hold lines that look like braces;
// they are stepped over by their size, not read as lines.
TEST_F(Thingy, SkippedBlocksStepOverBinaryData)
{
    // Level 0 stores the bytes as they are, so the braces really appear in the file.
    std::string raw = "\n}\n}\n{\nName\tWrong\n}\n";
    // compress2 takes the buffer's capacity in size and replaces it with the length used, so the
    // string is cut to that length afterwards.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 0);
    packed.resize(size);
    // Guards the premise: if the packed bytes held no such lines, the test would pass without
    // proving anything.
    ASSERT_NE(packed.find("\n}\n}\n"), std::string::npos);
    // The step must follow compressedDataSize. Even at level 0 zlib adds a header and a checksum,
    // so the 20 raw bytes pack to more than 20 and rawDataSize would stop short.
    const std::string text = "item\t\n{\n\tunknown\t\n\t{\n\t\tpixels\t\n\t\t{\n\t\t\trawDataSize\t" +
                             std::to_string(raw.size()) + "\n\t\t\tcompressedDataSize\t" +
                             std::to_string(packed.size()) + "\nDATA_BEGIN\n" + packed +
                             "\nDATA_END\n\t\t}\n\t}\n\tName\tRight\n}\n";
    // A pipe cannot seek, so there the bytes have to be read and dropped; the same text must load
    // alike from both.
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        RecordingItem item;
        BytesFile seekable(text);
        PipeFile piped(text);
        FILE* file = pipe ? piped.get() : seekable.get();
        TVX_TextLineReader header;
        header.Read(file);
        item.LoadFromStream_Text(file);
        EXPECT_STREQ(item.GetName(), "Right");
        EXPECT_EQ(item.KeyNames(), (std::vector<std::string>{"unknown", "}", "Name"}));
    }
}

TEST_F(Thingy, AHandlerReadsItsOwnArrayBlock)
{
    RecordingItem saved;
    saved.SetName("Weights");
    std::string text = CaptureFile([&](FILE* file) {
        TStartTextFileBlock block("selection", "Weights", file, true);
        saved.SaveBasicStuff_Text(file);
        SaveBinaryDataToTextFile(file, "weights!", 8, "data");
        TVX_WriteKeyInt(file, "Current", 1);
    });
    RecordingItem loaded;
    Load(loaded, text);
    EXPECT_EQ(loaded.array, "weights!");
    EXPECT_TRUE(loaded.IsCurrent());
    // No "}" appears after "data", unlike after a skipped block, since the handler consumed that
    // block with its closing line.
    EXPECT_EQ(loaded.KeyNames(), (std::vector<std::string>{"Name", "ReadOnly", "Collapsed", "ID", "data", "Current"}));
}

// The reader never fails: whatever part of a block is there is read.
TEST_F(Thingy, EveryPrefixOfAnItemBlockReadsWithoutHarm)
{
    ThingyItem saved;
    saved.SetName("Cheeks");
    saved.SetCurrent(true);
    const std::string text = CaptureFile([&](FILE* file) {
        TStartTextFileBlock block("item", "", file, true);
        saved.SaveBasicStuff_Text(file);
        TStartTextFileBlock nested("extra", "", file, true);
        TVX_WriteKeyText(file, "Name", "Nested");
    });
    for (size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        ThingyItem item;
        Load(item, text.substr(0, length));
        std::string name = item.GetName();
        // A cut inside the name line may leave "Che", and an earlier cut leaves an empty name.
        // Both are prefixes of "Cheeks"; "Nested" from the inner block would not be.
        EXPECT_EQ(name, std::string("Cheeks").substr(0, name.size()));
        if (length == text.size()) {
            EXPECT_EQ(name, "Cheeks");
            EXPECT_TRUE(item.IsCurrent());
        }
    }
}

TEST_F(Thingy, CustomPropertyMembersAreIndependent)
{
    ThingyItem item;
    EXPECT_FALSE(item.PropertyBool("NO_RENAME"));
    EXPECT_EQ(item.PropertyInt("NO_RENAME"), 0);
    EXPECT_EQ(item.PropertyFloat("NO_RENAME"), 0.0f);
    EXPECT_EQ(item.PropertyPtr("NO_RENAME"), nullptr);
    EXPECT_EQ(item.PropertyString("NO_RENAME"), "");
    // Starts at 5 to show that a missing array sets the count to 0 and does not leave it alone.
    int32_t count = 5;
    EXPECT_EQ(item.PropertyFloatArray("NO_RENAME", count), nullptr);
    EXPECT_EQ(count, 0);

    item.SetPropertyBool("flag", true);
    EXPECT_TRUE(item.PropertyBool("flag"));
    // Each kind of value has its own slot under a name, so setting the bool leaves the int at its
    // default.
    EXPECT_EQ(item.PropertyInt("flag"), 0);
    item.SetPropertyInt("flag", 12);
    item.SetPropertyFloat("flag", 0.25f);
    int target = 0;
    item.SetPropertyPtr("flag", &target);
    item.SetPropertyString("flag", "text");
    EXPECT_TRUE(item.PropertyBool("flag"));
    EXPECT_EQ(item.PropertyInt("flag"), 12);
    EXPECT_EQ(item.PropertyFloat("flag"), 0.25f);
    EXPECT_EQ(item.PropertyPtr("flag"), &target);
    EXPECT_EQ(item.PropertyString("flag"), "text");
    // Names are exact.
    EXPECT_FALSE(item.PropertyBool("Flag"));
    item.SetPropertyString("flag", nullptr);
    EXPECT_EQ(item.PropertyString("flag"), "");
    item.SetPropertyBool(nullptr, true);
    EXPECT_FALSE(item.PropertyBool(nullptr));
}

// Replacing an array is the caller's to free; the item frees the arrays it
// holds when it goes.
TEST_F(Thingy, FloatArraysBelongToTheItemWhenItGoes)
{
    {
        // A block this large is mapped on its own, so the C library's count of
        // mapped bytes shows it come and go. Under AddressSanitizer that count
        // stays 0 and LeakSanitizer checks the same at exit.
        const size_t count = size_t(16) << 20;
        const size_t before = mallinfo2().hblkhd;
        auto* big = static_cast<float*>(KZMalloc(count * sizeof(float)));
        ASSERT_NE(big, nullptr);
        const bool visible = mallinfo2().hblkhd >= before + count * sizeof(float);
        {
            ThingyItem item;
            // The item keeps the pointer itself and frees it later, so the array must come from
            // KZMalloc. The count is in floats, not bytes.
            item.SetPropertyFloatArray("cache", big, static_cast<int32_t>(count));
        }
        if (visible) {
            EXPECT_LT(mallinfo2().hblkhd, before + count * sizeof(float));
        }
    }

    ThingyItem item;
    auto* first = static_cast<float*>(KZMalloc(4 * sizeof(float)));
    auto* second = static_cast<float*>(KZMalloc(2 * sizeof(float)));
    item.SetPropertyFloatArray("DEFORMER_InitNormals", first, 4);
    int32_t count = 0;
    EXPECT_EQ(item.PropertyFloatArray("DEFORMER_InitNormals", count), first);
    EXPECT_EQ(count, 4);
    // Setting a new array does not free the old one, so it is freed here first. The item holds the
    // freed pointer until the next line replaces it; nothing may read the array or destroy the
    // item in between.
    KZMfree(item.PropertyFloatArray("DEFORMER_InitNormals", count));
    item.SetPropertyFloatArray("DEFORMER_InitNormals", second, 2);
    EXPECT_EQ(item.PropertyFloatArray("DEFORMER_InitNormals", count), second);
    EXPECT_EQ(count, 2);
    item.SetPropertyInt("DEFORMER_InitNormals", 3);
    EXPECT_EQ(item.PropertyFloatArray("DEFORMER_InitNormals", count), second);
}

}  // namespace
