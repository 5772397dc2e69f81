// The message list as the user sees it in the main window on the virtual
// display: whatever was shown before, the newest line is the first row in
// view, in the collapsed box of three rows too.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/listbox.h>

#include <clocale>
#include <string>
#include <vector>

#include "WindowToolkit.h"
#include "core/TOS.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

// The main window of the program's toolkit, its hooks installed afresh.
class MessageListInTheWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        toolkit.Reinstall();
        frame = toolkit.Frame();
        list = frame->messageListBox;
    }
    WindowToolkit& toolkit = WindowToolkit::Get();
    TVX::GUI::MainWindow* frame = nullptr;
    wxListBox* list = nullptr;  // the frame's message list
};

// GTK keeps the rows in view where they are when rows are inserted above
// them: every line after the first used to go in above the box's top edge,
// out of view (after a save or a refused import the user saw old lines).
TEST_F(MessageListInTheWindow, NewestLineIsAlwaysInView)
{
    ASSERT_FALSE(frame->messagesExpanded);
    toolkit.Run(0.2);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const std::string line = "Saved the project /home/artist/first" + std::to_string(i) + ".tarvix";
        if (i % 3 == 2)
            OS.WarningMessage("%s", line.c_str());
        else
            OS.PrintMessage("%s", line.c_str());
        toolkit.Run(0.1);
        EXPECT_EQ(list->GetString(0), (i % 3 == 2 ? "! " : "> ") + line);
        EXPECT_EQ(list->GetTopItem(), 0);
    }
    // Scrolled down by the user in the expanded list, the next line still shows.
    frame->ToggleMessagesExpanded();
    toolkit.Run(0.2);
    list->SetFirstItem(static_cast<int>(list->GetCount()) - 1);
    toolkit.Run(0.1);
    ASSERT_GT(list->GetTopItem(), 0);
    OS.PrintMessage("%s", "Importing the OBJ file /home/artist/figure.obj");
    toolkit.Run(0.1);
    EXPECT_EQ(list->GetTopItem(), 0);
    EXPECT_EQ(list->GetString(0), "> Importing the OBJ file /home/artist/figure.obj");
    frame->ToggleMessagesExpanded();
    toolkit.Run(0.2);
}

// The rows the list shows, top first, as UTF-8 bytes.
std::vector<std::string> Rows(wxListBox& list)
{
    std::vector<std::string> rows;
    for (unsigned i = 0; i < list.GetCount(); ++i) rows.push_back(list.GetString(i).utf8_string());
    return rows;
}

std::string Joined(const std::vector<std::string>& rows)
{
    std::string text;
    for (const std::string& row : rows) text += (text.empty() ? "" : " ") + row;
    return text;
}

// A path with letters outside ASCII comes through to the list byte for byte,
// as the manager tree shows the same name (the list dropped every such byte
// and the user read ".../ncd figure/f.obj").
TEST_F(MessageListInTheWindow, Utf8LettersComeThroughWhole)
{
    list->Clear();
    const char* path = "/home/artist/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 figure/f\xC3\xB6\xC3\xB6.obj";
    OS.PrintMessage("Importing the OBJ file %s", path);
    OS.WarningMessage("Could not save %s", path);
    toolkit.Run(0.1);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0).utf8_string(), std::string("! Could not save ") + path);
    EXPECT_EQ(list->GetString(1).utf8_string(), std::string("> Importing the OBJ file ") + path);
}

// A path is shown as it is: its brackets were read as mark-up ("figures
// [old]/male[2].obj" came out as "figures /male.obj", a file that does not
// exist) and one Latin-1 byte emptied the whole row. The program's own
// mark-up in the same line still goes, in the messages and in the hints.
TEST_F(MessageListInTheWindow, PathsAreShownAsTheyAre)
{
    list->Clear();
    const char* brackets = "/home/artist/figures [old]/male[2].obj";
    const char* latin1 = "/home/artist/caf\xE9 [1]/skin.png";
    OS.PrintMessage("Importing the OBJ file %s", brackets);
    OS.WarningMessage("[b]Could not[/b] load %s", latin1);
    OS.PrintHint("[b]Object:[/b] %s\n[u]Map:[/u] %s", "figure [copy]", "caf\xE9.png");
    toolkit.Run(0.1);
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"! Could not load /home/artist/caf\xEF\xBF\xBD [1]/skin.png",
                                                     "> Importing the OBJ file /home/artist/figures [old]/male[2].obj"}));
    EXPECT_EQ(Rows(*frame->hintListBox),
              (std::vector<std::string>{"Object: figure [copy]", "Map: caf\xEF\xBF\xBD.png"}));
}

// A line longer than the list breaks at spaces: each row as full as the
// list's font allows, and put together again with one space a break it is
// the line (a cut inside a word put `...in the object "ma` and `le1591.Obj".`
// on two rows). In a locale that is not UTF-8 the rows are measured as
// UTF-8 all the same (the toolkit's conversion from the locale measured
// every row with a letter outside ASCII as empty).
TEST_F(MessageListInTheWindow, LongLinesBreakAtSpacesWithinTheWidth)
{
    std::string line = "Could not find the material \"sk\xC3\xAEn\" in the object \"m\xC3\xA4le1591.Obj\".";
    for (int i = 0; i < 3; ++i) line += " The file /home/artist/f\xC3\xB6\xC3\xB6/male1591.obj names it in group " + std::to_string(i) + ".";
    const std::string desktop = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"", "C"}) {
        SCOPED_TRACE(locale);
        if (*locale) std::setlocale(LC_CTYPE, locale);
        // A line the same as the last one would only flash the list.
        const std::string text = line + " Locale " + (*locale ? locale : "of the desktop") + ".";
        list->Clear();
        OS.WarningMessage("%s", text.c_str());
        toolkit.Run(0.1);
        std::setlocale(LC_CTYPE, desktop.c_str());
        const std::vector<std::string> rows = Rows(*list);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(Joined(rows), "! " + text);
        wxClientDC dc(list);
        dc.SetFont(list->GetFont());
        const int limit = list->GetSize().GetWidth() - 40;
        auto width = [&dc](const std::string& text) { return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth(); };
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]);
            EXPECT_LE(width(rows[i]), limit);
            if (i + 1 == rows.size()) break;
            const std::string next = rows[i + 1].substr(0, rows[i + 1].find(' '));
            EXPECT_GT(width(rows[i] + " " + next), limit);  // the next row's first word did not fit
        }
    }
}

}  // namespace
