// The developer dump tools: the hint mark-up turned into HTML, list entries
// and hints with shared anchors, a C header of an image map, and the mends:
// they write only where they are told and a fault ends the dump, not the
// program.
#include "legacy/TVX_DumpTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>

#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"
#include "mesh/TKZMImageMap.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// What a temporary stream holds.
std::string Contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

// A node with a caption and a one-line hint.
TGui_Button* Item(TGui_Node* parent, const char* name, const char* hint)
{
    TGui_Button* button = parent->AddButton(name, 0, 0, nullptr);
    if (hint) button->SetHint("%s", hint);
    return button;
}

// Each hint shape as HTML: the bold title (unless the first line has its own
// tags), its digits and full stops dropped, and the closing lines.
TEST(DumpTools, HintsBecomeHTML)
{
    struct Case {
        const char* hint;
        const char* html;
    } cases[] = {
        {"No line break", "No line break</br>\n</br>\n"},
        {"689.Create New Map\n- Makes 2.5 maps", "<b>Create New Map</b></br>\n- Makes 2.5 maps</br>\n</br>\n"},
        {"[b]12.Title[/b]\nBody\n", "<b>Title</b></br>\nBody</br>\n</br>\n"},
        {"", "</br>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        std::string text = c.hint;
        ConvertHintToHTML(text);
        EXPECT_EQ(text, c.html);
    }
    std::string tagged = "a[b]bold[/b] plain[i]";
    RemoveTagsFromString(tagged);
    EXPECT_EQ(tagged, "abold plain");
    EXPECT_EQ(GetTabString(2), "        ");
    EXPECT_EQ(GetTabString(0), "");
}

// Two items with the same hint share one anchor and the hint is written
// once; an item without a hint writes nothing.
TEST(DumpTools, ItemsWithTheSameHintShareAnAnchor)
{
    TGui_Node root(nullptr);
    std::FILE* list = std::tmpfile();
    std::FILE* hints = std::tmpfile();
    ASSERT_TRUE(list && hints);
    LastHint.clear();
    LastHintNumStr.clear();
    EXPECT_TRUE(PrintItemToHTMLFiles(list, hints, Item(&root, "7.Open", "40.Opens a file"), 1, "help.html"));
    EXPECT_TRUE(PrintItemToHTMLFiles(list, hints, Item(&root, "8.Open Recent", "41.Opens a file"), 1, "help.html"));
    EXPECT_TRUE(PrintItemToHTMLFiles(list, hints, Item(&root, "9.Quiet", nullptr), 1, "help.html"));
    EXPECT_EQ(Contents(list), "    <li type=\"disc\"><a href=\"help.html#GT-40\">Open</a></li>\n"
                              "    <li type=\"disc\"><a href=\"help.html#GT-40\">Open Recent</a></li>\n");
    EXPECT_EQ(Contents(hints), "<a name=\"GT-40\" id=\"GT-40\">Opens a file</br>\n</br>\n</a>\n");
    std::fclose(list);
    std::fclose(hints);
}

// A caption without its number is reported in a box and ends the dump;
// the program goes on (the test would not reach its end otherwise).
TEST(DumpTools, AnUnnumberedTextEndsTheDumpNotTheProgram)
{
    ScriptedOS scripted;
    TGui_Node root(nullptr);
    std::FILE* hints = std::tmpfile();
    ASSERT_NE(hints, nullptr);
    EXPECT_FALSE(PrintItemToHTMLFiles(nullptr, hints, Item(&root, "Open", "40.Opens"), 0, "p"));
    EXPECT_FALSE(PrintItemToHTMLFiles(nullptr, hints, Item(&root, "7.Open", "Opens"), 0, "p"));
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[0].text, "Please turn on the AddNumber option to the language file");
    EXPECT_EQ(Contents(hints), "");
    std::fclose(hints);
}

// The menu dump continues its hints in a second file in the folder it is
// given once it reaches the "Viewports" entry; an unusable folder ends the
// dump with a box. Nothing is written beside the installation.
TEST(DumpTools, TheSecondHintFileGoesIntoTheGivenFolder)
{
    ScriptedOS scripted;
    TempFolder folder, installation;
    const std::string savedMain = OS.GetMainPath();
    OS.SetMainPath(installation.Root());
    TGui_Node root(nullptr);
    Item(&root, "1.File", "2.The file commands");
    Item(&root, (std::string("3.") + Lang.GetText(51)).c_str(), "4.The viewports");
    std::FILE* list = std::tmpfile();
    std::FILE* hints = std::tmpfile();
    ASSERT_TRUE(list && hints);
    EXPECT_TRUE(DumpMenuItemsRecurse(list, hints, root.firstChild, 0, "menu.html", folder.Root()));
    EXPECT_EQ(Contents(list), "<ul>\n</ul>\n");
    ASSERT_TRUE(fs::exists(folder.Path("Menu-Hints-ColB.dat")));
    std::fclose(hints);  // now the second file
    EXPECT_EQ(ReadWholeFile(folder.Path("Menu-Hints-ColB.dat")), "<a name=\"GT-4\" id=\"GT-4\">The viewports</br>\n</br>\n</a>\n");
    EXPECT_TRUE(fs::is_empty(installation.Root()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Root()), fs::directory_iterator()), 1);

    std::FILE* more = std::tmpfile();
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(DumpMenuItemsRecurse(list, more, root.firstChild, 0, "menu.html", folder.Path("missing/")));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot create the file " + folder.Path("missing/") + "Menu-Hints-ColB.dat");
    EXPECT_EQ(more, nullptr);
    std::fclose(list);
    OS.SetMainPath(savedMain);
}

// A 2 x 2 map: 16 values on one line, the last without a comma; maps of
// other depths and unwritable paths write nothing.
TEST(DumpTools, AMapBecomesACHeader)
{
    TempFolder folder;
    TKZMImageMap map;
    ASSERT_TRUE(map.SetDimensions(2, 2, 4));
    for (int i = 0; i < 16; ++i) map.GetPixels()[i] = static_cast<unsigned char>(i * 17);
    const std::string path = folder.Path("dot.h");
    ASSERT_TRUE(DumpGLTextureToHFile(&map, "Dot", path.c_str()));
    EXPECT_EQ(ReadWholeFile(path),
              "#pragma once\n\nconst int DotWidth = 2;\nconst int DotHeight = 2;\nconst int DotColorDepth = 4;\n\n"
              "const unsigned char DotData[] = {\n0x00,0x11,0x22,0x33,0x44,0x55,0x66,0x77,0x88,0x99,0xAA,0xBB,0xCC,"
              "0xDD,0xEE,0xFF};\n");
    TKZMImageMap rgb;
    ASSERT_TRUE(rgb.SetDimensions(2, 2, 3));
    EXPECT_FALSE(DumpGLTextureToHFile(&rgb, "Dot", folder.Path("rgb.h").c_str()));
    EXPECT_FALSE(fs::exists(folder.Path("rgb.h")));
    EXPECT_FALSE(DumpGLTextureToHFile(&map, "Dot", folder.Path("missing/dot.h").c_str()));
}

// Every interface graphic goes into the given folder, after asking.
TEST(DumpTools, InterfaceGraphicsGoIntoTheGivenFolder)
{
    ScriptedOS scripted;
    TempFolder folder;
    TVX_GL_InitTextures();
    auto* pixels = static_cast<unsigned char*>(KZMalloc(2 * 1 * 4));
    for (int i = 0; i < 8; ++i) pixels[i] = static_cast<unsigned char>(30 * i);
    ASSERT_NE(TVX_GL_AddTextureToList("Dot", pixels, 2, 1, true), nullptr);
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(OutputAllInterfaceGraphics(folder.Root()));
    EXPECT_TRUE(fs::is_empty(folder.Root()));
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(OutputAllInterfaceGraphics(folder.Root()));
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[1].text, "Output all interface graphics to\n\n" + folder.Root());
    TKZMImageMap written;
    ASSERT_TRUE(written.ImportFile(folder.Path("Dot.PNG").c_str(), false));
    EXPECT_EQ(written.GetWidth(), 2);
    EXPECT_EQ(written.GetBytesPerPixel(), 4);
    TVX_GL_CleanupTextures();
}

}  // namespace
