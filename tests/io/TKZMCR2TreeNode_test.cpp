#include "io/TKZMCR2TreeNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "IOTestSupport.h"
#include "core/KZMErrors.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

class CR2Tree : public testing::Test {
protected:
    std::unique_ptr<TKZMCR2TreeNode> Read(const std::string& text, bool keepSeparate = true,
                                          const char* name = "figure.cr2")
    {
        return ImportCR2Tree(folder.Write(name, text).c_str(), keepSeparate);
    }

    // The tree printed as PrintTree writes it from the root's first child.
    std::string Print(const TKZMCR2TreeNode* root)
    {
        const std::string path = folder.Path("printed.cr2");
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(PrintTree(file, root->GetChild(), 0));
        std::fclose(file);
        return ReadWholeFile(path);
    }

    std::string Compress(const std::string& text, int windowBits)
    {
        z_stream stream{};
        EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(deflateBound(&stream, text.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

    ScriptedOS os;
    TempFolder folder;
};

const char* const kFigure =
    "version\n"
    "{\n"
    "number 4.01\n"
    "}\n"
    "actor hip:1\n"
    "{\n"
    "name GetStringRes(1024,6)\n"
    "channels\n"
    "{\n"
    "}\n"
    "}\n"
    "actor chest:1\n"
    "{\n"
    "storageOffset 0 0.3487 0\n"
    "}\n";

}  // namespace

// The root holds the outermost block's items; every "{" line opens the block
// of the line before it; an empty block survives and is printed.
TEST_F(CR2Tree, ReadsBlocksIntoNodesAndPrintsThemWithTabs)
{
    auto root = Read("{\n" + std::string(kFigure) + "}\n");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetCommand(), "");
    EXPECT_TRUE(root->HasBlock());
    TKZMCR2TreeNode* version = root->GetChild();
    ASSERT_TRUE(version);
    EXPECT_STREQ(version->GetCommand(), "version");
    EXPECT_STREQ(version->GetParameter(), "");
    EXPECT_STREQ(version->GetChild()->GetParameter(), "4.01");
    TKZMCR2TreeNode* hip = root->Find("ACTOR", "hip:1", false);
    ASSERT_TRUE(hip);
    TKZMCR2TreeNode* channels = hip->Find("channels", nullptr, false);
    ASSERT_TRUE(channels);
    EXPECT_TRUE(channels->HasBlock());
    EXPECT_EQ(channels->GetChild(), nullptr);
    EXPECT_STREQ(hip->GetNext()->GetParameter(), "chest:1");

    EXPECT_EQ(Print(root.get()),
              "{\n"
              "\tversion \n"
              "\t{\n"
              "\t\tnumber 4.01\n"
              "\t}\n"
              "\tactor hip:1\n"
              "\t{\n"
              "\t\tname GetStringRes(1024,6)\n"
              "\t\tchannels \n"
              "\t\t{\n"
              "\t\t}\n"
              "\t}\n"
              "\tactor chest:1\n"
              "\t{\n"
              "\t\tstorageOffset 0 0.3487 0\n"
              "\t}\n"
              "}\n");
}

// Reading what was printed gives the same print again: nothing is lost or
// reordered, whatever the line ends of the source were.
TEST_F(CR2Tree, PrintedTreesReadBackUnchanged)
{
    std::string crlf;
    for (char c : "{\n" + std::string(kFigure) + "}\n") crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto first = Read(crlf);
    ASSERT_TRUE(first);
    const std::string printed = Print(first.get());
    auto second = Read(printed);
    ASSERT_TRUE(second);
    EXPECT_EQ(Print(second.get()), printed);
}

// Lines of any length come back whole, and bytes outside ASCII survive.
TEST_F(CR2Tree, LongLinesAndUTF8BytesAreKept)
{
    const std::string longValue(12000, 'x');
    const std::string name = "Haut \xc3\xa4u\xc3\x9f" "ere";  // UTF-8
    auto root = Read("{\nmaterial " + name + "\n{\nvalue " + longValue + "\n}\n}\n");
    ASSERT_TRUE(root);
    TKZMCR2TreeNode* material = root->GetChild();
    EXPECT_STREQ(material->GetParameter(), name.c_str());
    EXPECT_EQ(std::string(material->GetChild()->GetParameter()), longValue);
    EXPECT_EQ(material->GetChild()->GetNext(), nullptr);
}

// Repeated actor blocks: kept apart for the write-back, merged (children in
// file order) otherwise, also across figure numbers.
TEST_F(CR2Tree, RepeatedActorsMergeUnlessKeptSeparate)
{
    const std::string text =
        "{\nactor hip:1\n{\na 1\n}\nactor hip:2\n{\nb 2\n}\nactor chest:1\n{\nc 3\n}\n}\n";
    auto separate = Read(text, true);
    ASSERT_TRUE(separate);
    EXPECT_STREQ(separate->GetItem(3)->GetParameter(), "hip:2");

    auto merged = Read(text, false);
    ASSERT_TRUE(merged);
    TKZMCR2TreeNode* hip = merged->GetChild();
    EXPECT_STREQ(hip->GetParameter(), "hip:1");
    ASSERT_TRUE(hip->GetChild());
    EXPECT_STREQ(hip->GetChild()->GetCommand(), "a");
    ASSERT_TRUE(hip->GetChild()->GetNext());
    EXPECT_STREQ(hip->GetChild()->GetNext()->GetCommand(), "b");
    EXPECT_STREQ(hip->GetNext()->GetParameter(), "chest:1");
    EXPECT_EQ(hip->GetNext()->GetNext(), nullptr);
}

// The finders' command, parameter and suffix rules.
TEST_F(CR2Tree, FindersFollowTheirMatchingRules)
{
    auto root = Read("{\nactor hip:7\n{\n}\nactor hip2:1\n{\nchannels\n{\ntargetGeom Smile\n{\n}\n}\n}\n"
                     "prop ball:1\n{\n}\n}\n");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->Find("actor", "hip:1", true)->GetParameter(), "hip:7");
    EXPECT_EQ(root->Find("actor", "hip:1", false), nullptr);
    EXPECT_STREQ(root->Find("actor", nullptr, false)->GetParameter(), "hip:7");
    EXPECT_STREQ(root->Find(nullptr, "BALL:1", false)->GetCommand(), "prop");
    EXPECT_STREQ(root->GetChild()->FindNext("actor", nullptr, false)->GetParameter(), "hip2:1");
    EXPECT_EQ(root->GetChild()->FindNext("actor", "hip:3", false), nullptr);
    // A prefix of the key: "hip" finds hip:7 first, then with n = 4 "hip2".
    EXPECT_STREQ(root->FindN("actor", 3, "hip2:1", true)->GetParameter(), "hip:7");
    EXPECT_STREQ(root->FindN("actor", 4, "hip2:1", true)->GetParameter(), "hip2:1");
    EXPECT_STREQ(root->FindWithWildCard("ac?or", "*2:*")->GetParameter(), "hip2:1");
    EXPECT_EQ(root->FindWithWildCard("actor", "hip"), nullptr);
    // Depth first with the key as a prefix: hip:1 with the flag finds hip:7,
    // then the walk reaches hip2:1 and the nested target.
    EXPECT_STREQ(TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "actor", "hip:1", true)->GetParameter(),
                 "hip:7");
    EXPECT_STREQ(TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "actor", "hip2", false)->GetParameter(),
                 "hip2:1");
    EXPECT_STREQ(TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "targetGeom", nullptr, false)->GetParameter(),
                 "Smile");
    EXPECT_EQ(TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "targetGeom", "Frown", false), nullptr);

    EXPECT_TRUE(CR2_ParametersEqual("hip:1", "HIP:2", true));
    EXPECT_TRUE(CR2_ParametersEqual("hip", "hip:2", true));
    EXPECT_FALSE(CR2_ParametersEqual("hip:1", "hip:2", false));
    EXPECT_FALSE(CR2_ParametersEqual("hip2:1", "hip:1", true));
}

// Compressed characters (gzip or zlib, by a name ending in "z") read like
// plain ones; a broken stream or a missing file gives no tree.
TEST_F(CR2Tree, CompressedCharactersAreReadInMemory)
{
    const std::string text = "{\n" + std::string(kFigure) + "}\n";
    auto plain = Read(text);
    ASSERT_TRUE(plain);
    const std::string expected = Print(plain.get());
    for (int windowBits : {15 + 16, 15}) {  // gzip, zlib
        SCOPED_TRACE(windowBits);
        auto tree = Read(Compress(text, windowBits), true, "figure.crz");
        ASSERT_TRUE(tree);
        EXPECT_EQ(Print(tree.get()), expected);
        auto upper = Read(Compress(text, windowBits), true, "FIGURE.CRZ");
        EXPECT_TRUE(upper);
    }
    std::string cut = Compress(text, 15 + 16);
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(Read(cut, true, "cut.crz"));
    // Compressed bytes under a plain name are not a character.
    EXPECT_FALSE(Read(Compress(text, 15), true, "packed.cr2"));
    EXPECT_FALSE(ImportCR2Tree(folder.Path("missing.cr2").c_str(), true));
    EXPECT_FALSE(ImportCR2Tree("", true));
    EXPECT_FALSE(ImportCR2Tree(nullptr, true));
}

// Files without blocks give no tree; braces outside the outermost block, or
// nesting no character file has, are parse errors with their texts.
TEST_F(CR2Tree, BrokenStructuresFailCleanly)
{
    EXPECT_FALSE(Read("version 4\nactor hip\n"));
    auto ignoredBefore = Read("stray line\n{\na 1\n}\ntrailing line\n");
    ASSERT_TRUE(ignoredBefore);
    EXPECT_STREQ(ignoredBefore->GetChild()->GetCommand(), "a");
    EXPECT_EQ(ignoredBefore->GetChild()->GetNext(), nullptr);

    struct Case {
        std::string text;
        const char* error;
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "node\n{\n";
    const Case cases[] = {
        {"{\na\n}\n{\n", "Error parsing the file (CurrentNode == NULL) (1)"},
        {"{\na\n}\n}\n", "Error parsing the file (CurrentNode == NULL) (2)"},
        {"}\n{\na\n}\n", "Error parsing the file (CurrentNode == NULL) (2)"},
        {"{\n" + deep, "Error parsing the file (blocks nested deeper than 256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            Read(c.text);
            ADD_FAILURE() << "no error raised";
        } catch (const KZMException& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // Unbalanced the other way (a block never closed) still gives the tree read so far.
    auto open = Read("{\na\n{\nb 1\n");
    ASSERT_TRUE(open);
    EXPECT_STREQ(open->GetChild()->GetChild()->GetCommand(), "b");
}

// Printing a tree read with its layout gives the file back byte for byte:
// line ends of every kind, indentation, blank lines, lines outside the
// outermost block, a brace with blanks around it, a line of 12,000
// characters, UTF-8 bytes and a last line without its terminator.
TEST_F(CR2Tree, AnUnchangedTreePrintsTheFileBackByteForByte)
{
    const std::string longValue(12000, 'x');
    const std::string texts[] = {
        "written by hand\r\n{\r\nversion\r\n\t{\r\n\tnumber 4.01\r\n\t}\r\n\r\nactor hip:1\r\n  {  \r\n"
        "    name  GetStringRes(1024,6)   \r\n    channels\r\n    {\r\n    }\r\n  }\r\n}\r\nafter the end\r\n",
        "{\nfigure\n\t{\n\tmaterial Haut \xc3\xa4u\xc3\x9f" "ere\n\t\t{\n\t\tvalue " + longValue +
            "\n\t\t}\n\t}\n}",
        "{\rmixed\n{\n\ra b\r\n}\n\r}\n\n\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        auto root = Read(text);
        ASSERT_TRUE(root);
        std::string printed;
        ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *root));
        EXPECT_TRUE(printed == text) << printed;
    }
}

// Changes show only where they were made: a changed line keeps its
// indentation, trailing blanks and line end; new nodes are written a tab
// per level with the file's line end; removed children leave their braces.
TEST_F(CR2Tree, ChangesShowOnlyWhereTheyWereMade)
{
    const std::string text =
        "{\r\nactor hip:1\r\n  {\r\n  name hip   \r\n  channels\r\n    {\r\n    old 1\r\n    }\r\n  }\r\n}\r\n";
    auto root = Read(text);
    ASSERT_TRUE(root);
    TKZMCR2TreeNode* hip = root->GetChild();
    hip->Find("name", nullptr, false)->SetParameter("Hip \xc3\xa4");
    TKZMCR2TreeNode* channels = hip->Find("channels", nullptr, false);
    channels->Empty();
    auto* added = new TKZMCR2TreeNode("targetGeom", "Smile");
    channels->LinkChild(added);
    added->LinkChild(new TKZMCR2TreeNode("indexes", "1"));
    std::string printed;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *root));
    EXPECT_EQ(printed,
              "{\r\nactor hip:1\r\n  {\r\n  name Hip \xc3\xa4   \r\n  channels\r\n    {\r\n"
              "\t\t\ttargetGeom Smile\r\n\t\t\t{\r\n\t\t\t\tindexes 1\r\n\t\t\t}\r\n    }\r\n  }\r\n}\r\n");

    // A merged tree has no layout of its own: it prints as PrintTree does.
    auto merged = Read(text, false);
    ASSERT_TRUE(merged);
    std::string mergedPrint;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(mergedPrint, *merged));
    EXPECT_EQ(mergedPrint, Print(merged.get()));
    // So does a tree whose outermost block never closed, with its brace added.
    auto open = Read("{\nactor hip:1\n{\nname hip\n");
    ASSERT_TRUE(open);
    std::string openPrint;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(openPrint, *open));
    EXPECT_EQ(openPrint, "{\nactor hip:1\n{\nname hip\n\t}\n}\n");
    EXPECT_FALSE(PrintCR2TreeKeepingLayout(openPrint, *open->GetChild()));
}

// A "{" right after another opens the block of an unnamed item: its items
// survive the closing of that block, and both printers give the block alone.
TEST_F(CR2Tree, ABlockWithoutItsLineKeepsItsItems)
{
    const std::string text = "{\na\n{\n{\nb 1\n}\n}\n}\n";
    auto root = Read(text);
    ASSERT_TRUE(root);
    const TKZMCR2TreeNode* b = TKZMCR2TreeNode::RecursivelyFind(root->GetChild(), "b", nullptr, false);
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->GetParameter(), "1");
    std::string printed;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *root));
    EXPECT_EQ(printed, text);
    EXPECT_EQ(Print(root.get()), "{\n\ta \n\t{\n\t\t{\n\t\t\tb 1\n\t\t}\n\t}\n}\n");
    // Blank lines after the last item of a block left open stay before the
    // braces that close it.
    auto unclosed = Read("{\nx\n{\na 1\n\n\n");
    ASSERT_TRUE(unclosed);
    std::string unclosedPrint;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(unclosedPrint, *unclosed));
    EXPECT_EQ(unclosedPrint, "{\nx\n{\na 1\n\n\n\t}\n}\n");
    // An empty block opened last and never closed leaves nothing behind.
    auto open = Read("{\na\n{\n");
    ASSERT_TRUE(open);
    std::string openPrint;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(openPrint, *open));
    EXPECT_EQ(openPrint, "{\na\n{\n\t}\n}\n");
}

// A second block after an item's first joins the first (its items follow the
// first block's), and the braces between them print where they stood.
TEST_F(CR2Tree, ASecondBlockJoinsTheFirst)
{
    for (const std::string text : {"{\nx\n  {\n  a 1\n  }\n  {\n  b 2\n  }\n}\n", "{\nx\n{\na 1\n}\n\n{\n}\n}\n"}) {
        SCOPED_TRACE(text);
        auto root = Read(text);
        ASSERT_TRUE(root);
        EXPECT_STREQ(root->GetChild()->GetChild()->GetCommand(), "a");
        std::string printed;
        ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *root));
        EXPECT_EQ(printed, text);
    }
}

// An unnamed item (a block right after a block's "{") is not named by the
// line after its block: that line follows it, as the file has it.
TEST_F(CR2Tree, TheLineAfterAnUnnamedBlockFollowsIt)
{
    const std::string text = "{\nx\n{\n{\na 1\n}\nb 2\n}\n{\n}\n}\n";
    auto root = Read(text);
    ASSERT_TRUE(root);
    const TKZMCR2TreeNode* unnamed = root->GetChild()->GetChild();
    ASSERT_TRUE(unnamed);
    EXPECT_STREQ(unnamed->GetChild()->GetCommand(), "a");
    ASSERT_TRUE(unnamed->GetNext());
    EXPECT_STREQ(unnamed->GetNext()->GetCommand(), "b");
    std::string printed;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *root));
    EXPECT_EQ(printed, text);
    // A file's own "<AVAILABLE>" line is an item like any other.
    const std::string named = "{\n<AVAILABLE> 1\n{\n}\n}\n";
    auto withName = Read(named);
    ASSERT_TRUE(withName);
    EXPECT_STREQ(withName->GetChild()->GetParameter(), "1");
    std::string namedPrint;
    ASSERT_TRUE(PrintCR2TreeKeepingLayout(namedPrint, *withName));
    EXPECT_EQ(namedPrint, named);
    // x's second, empty block joins its first.
    EXPECT_EQ(Print(root.get()), "{\n\tx \n\t{\n\t\t{\n\t\t\ta 1\n\t\t}\n\t\tb 2\n\t}\n}\n");
}

namespace {

// The items of a tree in pre-order, each as "depth command parameter"
// (placeholders, which stand for a block alone, left out).
std::vector<std::string> TreeItemLines(const TKZMCR2TreeNode& root)
{
    std::vector<std::string> lines;
    std::vector<std::pair<const TKZMCR2TreeNode*, int>> pending;
    if (root.GetChild()) pending.push_back({root.GetChild(), 0});
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->IsPlaceholder())
            lines.push_back(std::to_string(depth) + " " + node->GetCommand() + " " + node->GetParameter());
        if (node->GetNext()) pending.push_back({node->GetNext(), depth});
        if (node->GetChild()) pending.push_back({node->GetChild(), depth + 1});
    }
    return lines;
}

}  // namespace

// Every prefix of the fixture character and of two pose files the program
// wrote (a MOR and a MAT file: the same text form) reads as far as it goes,
// as the write-back's tree reader promises: no tree before the first "{";
// then the items read so far in the whole's order, only the last one
// perhaps cut; marked EndsInsideABlock until the outermost "}"; and printed
// with its layout as the prefix itself, a line feed ending a cut line, then
// one "}" for each block still open (the write-back refuses such a tree).
// Merged trees read every prefix too. Every prefix of the compressed
// character but the whole cannot be decompressed and gives no tree.
TEST_F(CR2Tree, EveryPrefixReadsAsFarAsItGoes)
{
    const std::string golden = std::string(TARVIX_TEST_DATA) + "/io/golden/";
    for (const std::string& file : {FixtureCharacter(), golden + "Nose.pz2", golden + "Fixture-MAT.pz2"}) {
        SCOPED_TRACE(file);
        const std::string whole = ReadWholeFile(file);
        ASSERT_EQ(CharacterBlocksOpenAtTheEnd(whole), 0);
        auto wholeTree = ImportCR2TreeFromText(whole, true);
        ASSERT_TRUE(wholeTree);
        EXPECT_FALSE(wholeTree->EndsInsideABlock());
        const std::vector<std::string> wholeItems = TreeItemLines(*wholeTree);
        for (size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string prefix = whole.substr(0, length);
            auto tree = ImportCR2TreeFromText(prefix, true);
            ASSERT_EQ(tree != nullptr, prefix.find('{') != std::string::npos);
            ASSERT_EQ(ImportCR2TreeFromText(prefix, false) != nullptr, tree != nullptr);
            if (!tree) continue;
            const int open = CharacterBlocksOpenAtTheEnd(prefix);
            ASSERT_EQ(tree->EndsInsideABlock(), open > 0);

            const std::vector<std::string> items = TreeItemLines(*tree);
            ASSERT_LE(items.size(), wholeItems.size());
            for (size_t i = 0; i + 1 < items.size(); ++i) ASSERT_EQ(items[i], wholeItems[i]) << i;
            if (!items.empty()) {
                std::string last = items.back();
                last.erase(last.find_last_not_of(' ') + 1);
                ASSERT_EQ(wholeItems[items.size() - 1].rfind(last, 0), 0u) << last;
            }

            std::string expected = prefix;
            if (open > 0 && prefix.back() != '\n' && prefix.back() != '\r') expected += '\n';
            for (int depth = open - 1; depth >= 0; --depth) expected += std::string(static_cast<size_t>(depth), '\t') + "}\n";
            std::string printed;
            ASSERT_TRUE(PrintCR2TreeKeepingLayout(printed, *tree));
            ASSERT_EQ(printed, expected);
        }
    }

    const std::string packed = ReadWholeFile(FixtureCharacter("crz"));
    ASSERT_FALSE(packed.empty());
    for (size_t length = 0; length <= packed.size(); ++length) {
        SCOPED_TRACE(length);
        // A file of its own each time: rewriting one file makes the file
        // system flush it to disk at every close.
        auto tree = ImportCR2Tree(folder.Write(std::to_string(length) + ".crz", packed.substr(0, length)).c_str(), true);
        ASSERT_EQ(tree != nullptr, length == packed.size());
    }
}
