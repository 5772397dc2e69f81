/*
 * Checks a table of numbered interface texts through its lookups, its text-file format and a scan
 * of source lines for text references. Lookups read the built-in texts until a file is loaded, and
 * then the loaded entries alone. The file tests write small files into a temporary folder, load
 * them and compare texts, counts and message boxes, then save and load again. The reference test
 * works on global state instead, so it sets up a small range first and puts the count and the
 * print hook back at the end.
 */
#include "core/TKZMLanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TOS.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

// With nothing loaded the count is 0, yet the built-in texts answer for 1 to 1793. Number 1793 is
// valid but empty, which is how it differs from 1794, the first number past the end.
TEST(TKZMLanguage, OutOfRangeIsError)
{
    EXPECT_STREQ(Lang.GetText(-1), "Error");
    EXPECT_STREQ(Lang.GetText(0), "Error");
    EXPECT_STREQ(Lang.GetText(1794), "Error");
    EXPECT_STREQ(Lang.GetText(1793), "");
    EXPECT_EQ(Lang.GetCount(), 0);
}

// Entries compared with the list they were transcribed from: line breaks,
// tabs, quotes, leading spaces, a bare "%" and the free "AVAIL" entries.
TEST(TKZMLanguage, BuiltInEntries)
{
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {1, "File"},
        {2, "File Menu\n- Options for Loading, saving, importing and exporting files."},
        {7, "Converting to \"Vertex\" selection"},
        {587, "Color"},
        {589, "Bump"},
        {593, "Transparency"},
        {1127, "Transp."},
        {1128, "Displ."},
        {1194, "Reference Object"},
        {101, "AVAIL"},
        {146, "    Depth"},
        {1007, " (Auto)"},
        {717, "Relative to\n- Determines how the length of the extrusion is calculated.\n- Examples...\n- 100% of the "
              "average edge length\n- 50% of the maximum edge length\n- 1.2 absolute length\n- etc."},
        {1772, "\"%s\" is armed for hotkey assignment."},
        {1792, "Using this feature will create a new project and the current data will be lost.\n\nWould you like to "
               "proceed?"},
        {24, "Hide Selected Surface\n- Hides all of the selected surfaces.\n- Hidden surfaces will not be affected by "
             "most operations (painting, deformations, etc.)\n- Works best using polygon (as opposed to vertex) "
             "selections since it is more obvious which polygons will be affected.\n"},
        {646, "\tAuto-Rename Materials"},
        {1160, "    AVAIL"},
        {1625, "Edge Thickness\n"},
        {887, ""},   // listed as empty
        {188, ""},   // numbers without a listed text stay empty
        {1677, ""},
        {1730, ""},
    };
    // Texts come back unformatted: the "%s" in 1772 and the "100%" in 717 are expected as they
    // stand.
    for (const Case& c : cases) EXPECT_STREQ(Lang.GetText(c.number), c.text) << c.number;
}

// --- Numbered text files ---

struct TKZMLanguageFile : testing::Test {
    ScriptedOS scripted;
    TempFolder temp;
    // A table of its own, so loading files here leaves the shared Lang on its built-in texts.
    TKZMLanguage table;
};

// Numbers must run 1, 2, 3: the line numbered 4 after 2 is ignored and the
// unnumbered lines after it extend entry 2.
TEST_F(TKZMLanguageFile, NumbersMustContinueTheSequence)
{
    const std::string path = temp.Write("texts.txt",
                                        "A header line before any entry\n"
                                        "1. First  \n"
                                        "2.Second\n"
                                        "continued line \t\n"
                                        "4. Four\n"
                                        "extends two\n"
                                        "3x. not numbered\n");
    ASSERT_TRUE(table.LoadFromFile(path.c_str()));
    EXPECT_TRUE(scripted.boxes.empty());
    // The count includes the unused slot 0, so two entries give 3. Once a file is loaded its count
    // is the limit: 3 is an error here although the built-in table has a text for it.
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_STREQ(table.GetText(0), "Error");
    EXPECT_STREQ(table.GetText(1), "First");
    EXPECT_STREQ(table.GetText(2), "Second\ncontinued line\nextends two\n3x. not numbered");
    EXPECT_STREQ(table.GetText(3), "Error");
    EXPECT_STREQ(table.GetText(4), "Error");
}

// The mark counts only with a space behind it, so "1.xxHello" keeps its letters. Trailing blanks
// are cut, and UTF-8 bytes pass through unchanged.
TEST_F(TKZMLanguageFile, EntryTexts)
{
    struct Case {
        const char* line;  // entry 1 of a file
        const char* text;  // what GetText(1) gives
    } cases[] = {
        {"1.xx Hello", "Hello"},            // the translation mark is hidden
        {"1.XX Hello", "Hello"},
        {"1.xxHello", "xxHello"},
        {"1.  two spaces", " two spaces"},  // one space after the dot is skipped
        {"1.", ""},
        {"1.trailing \t ", "trailing"},
        {"1.Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"1.100% done", "100% done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The "\r\n" endings must not leave a "\r" in the text, and entry 2 shows that entry 1,
        // even an empty one, stops at its own line.
        const std::string path = temp.Write("entry.txt", std::string(c.line) + "\r\n2.next\r\n");
        ASSERT_TRUE(table.LoadFromFile(path.c_str()));
        EXPECT_STREQ(table.GetText(1), c.text);
        EXPECT_STREQ(table.GetText(2), "next");
    }

    const std::string five = temp.Write("five.txt", "1.a\n2.b\n3.c\n4.d\n5.xx word\n");
    ASSERT_TRUE(table.LoadFromFile(five.c_str()));
    EXPECT_STREQ(table.GetText(5), "word");
    table.ReplaceText(5, "changed");
    EXPECT_STREQ(table.GetText(5), "changed");
    // Emptying drops the loaded entries, the replaced one included, so number 5 is answered by the
    // built-in table again.
    table.Empty();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_STREQ(table.GetText(5), TVX_Language_Data[5]);
}

// A file without entry 1 changes nothing already loaded.
TEST_F(TKZMLanguageFile, FileWithoutDataKeepsTheTable)
{
    const std::string good = temp.Write("good.txt", "1.kept\n");
    ASSERT_TRUE(table.LoadFromFile(good.c_str()));
    // The second input has well-formed numbers, but a sequence can only begin at 1, so it holds no
    // entries either.
    for (const char* bytes : {"", "2.two\n3.three\n", "no numbers at all\n"}) {
        SCOPED_TRACE(bytes);
        const std::string path = temp.Write("bad.txt", bytes);
        // Cleared each time so that the size check below counts the box of this load alone.
        scripted.boxes.clear();
        EXPECT_FALSE(table.LoadFromFile(path.c_str()));
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].caption, "Error...");
        EXPECT_EQ(scripted.boxes[0].text, "The file " + path + " contains no data\n");
        EXPECT_STREQ(table.GetText(1), "kept");
    }
    const std::string missing = temp.Path("missing.txt");
    EXPECT_FALSE(table.LoadFromFile(missing.c_str()));
    // A file that can't be opened is reported with the same words as an empty one. The box from
    // the loop is still in the list, hence back().
    EXPECT_EQ(scripted.boxes.back().text, "The file " + missing + " contains no data\n");
    EXPECT_EQ(table.GetCount(), 2);
}

TEST_F(TKZMLanguageFile, SaveAndSaveSpecial)
{
    const std::string source = temp.Write("source.txt", "1. First\n2.Second\ncontinued\n3.\n");
    ASSERT_TRUE(table.LoadFromFile(source.c_str()));
    const std::string saved = temp.Path("saved.txt");
    const std::string special = temp.Path("special.txt");
    ASSERT_TRUE(table.SaveToFile(saved.c_str()));
    ASSERT_TRUE(table.SaveToFileSpecial(special.c_str()));
    EXPECT_EQ(ReadWholeFile(saved), "1.First\n2.Second\ncontinued\n3.\n");
    // The mark goes on the numbered line only, never on a continuation line. Entry 3 is the edge
    // case: nothing but the mark and a space, which must still read back as empty.
    EXPECT_EQ(ReadWholeFile(special), "1.xx First\n2.xx Second\ncontinued\n3.xx \n");

    // Marked texts read back as the same texts.
    TKZMLanguage again;
    ASSERT_TRUE(again.LoadFromFile(special.c_str()));
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(again.GetText(i), table.GetText(i)) << i;

    EXPECT_FALSE(table.SaveToFile(temp.Path("no/such/folder/x.txt").c_str()));
}

// Without a loaded table the built-in texts are written, for translators.
TEST_F(TKZMLanguageFile, SavingTheBuiltInTable)
{
    const std::string saved = temp.Path("builtin.txt");
    ASSERT_TRUE(table.SaveToFile(saved.c_str()));
    const std::string bytes = ReadWholeFile(saved);
    // 93 bytes cover the first three entries: 7 for "1.File", 74 for the two lines of entry 2 and
    // 12 for entry 3, line breaks included.
    EXPECT_EQ(bytes.substr(0, 93),
              "1.File\n2.File Menu\n- Options for Loading, saving, importing and exporting files.\n3.Import...\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "1793.\n");
    ASSERT_TRUE(table.LoadFromFile(saved.c_str()));
    // Every number has to be written, empty texts too, because a gap would end the sequence on
    // loading and lower this count.
    EXPECT_EQ(table.GetCount(), TVX_LANGUAGE_ENTRY_COUNT);
    EXPECT_STREQ(table.GetText(1772), TVX_Language_Data[1772]);
    EXPECT_STREQ(table.GetText(717), TVX_Language_Data[717]);
}

// --- Source-line check of text references ---

TEST(TKZMLanguageReferences, MarksReferencesBeforeAComment)
{
    std::vector<std::string> printed;
    OS.AssignOnPrintMessage([&](const char* text) { printed.push_back(text); });
    int previousCount = ReferencedArrayCount;
    ReferencedArrayCount = 10;
    // 11 slots for a count of 10, since the array is indexed by the text number itself and 10 is
    // still in range.
    ReferencedArray.assign(11, 0);

    const char* line = "x = gt(3) + gt(12) + gt( 5) + gt(x) + gt(0) // gt(7)";
    EXPECT_EQ(TKZMLanguage::GetPositionOfGTReferenceInLine(line), line + 4);
    EXPECT_EQ(TKZMLanguage::GetPositionOfGTReferenceInLine("no reference"), nullptr);
    // The result is the number of out-of-range references, here 12 and 0. 3 and 5 are marked, a
    // space before the digits being accepted; gt(x) is passed over silently and gt(7) lies behind
    // the comment sign.
    EXPECT_EQ(TKZMLanguage::TestLineForGTReferences(line), 2);
    std::vector<unsigned char> expected(11, 0);
    expected[3] = expected[5] = 1;
    EXPECT_EQ(ReferencedArray, expected);
    EXPECT_EQ(printed, (std::vector<std::string>{"Out of range, gt(12) + gt( 5) + gt(x) + gt(0) // gt(7)",
                                                 "Out of range, gt(0) // gt(7)"}));
    EXPECT_EQ(TKZMLanguage::TestLineForGTReferences("// gt(99) commented out"), 0);
    // 0 means no errors, not no references: 10 is marked. 100 would be out of range, but the
    // digits aren't followed by a closing bracket, so it isn't taken as a number.
    EXPECT_EQ(TKZMLanguage::TestLineForGTReferences("gt(10) gt(100%s)"), 0);
    EXPECT_EQ(ReferencedArray[10], 1);

    ReferencedArrayCount = previousCount;
    // The hook refers to the local list of messages, so it must be removed before the test
    // returns.
    OS.AssignOnPrintMessage(nullptr);
}

}  // namespace
