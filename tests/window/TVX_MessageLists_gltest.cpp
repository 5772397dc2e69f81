// The message list as the user sees it in the main window on the virtual
// display: whatever was shown before, the newest line is the first row in
// view, in the collapsed box of three rows too.
#include <gtest/gtest.h>

#include <wx/listbox.h>

#include <string>

#include "WindowToolkit.h"
#include "core/TOS.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

// GTK keeps the rows in view where they are when rows are inserted above
// them: every line after the first used to go in above the box's top edge,
// out of view (after a save or a refused import the user saw old lines).
TEST(MessageListInTheWindow, NewestLineIsAlwaysInView)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
    toolkit.Reinstall();
    TVX::GUI::MainWindow* frame = toolkit.Frame();
    wxListBox* list = frame->messageListBox;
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

// A path with letters outside ASCII comes through to the list byte for byte,
// as the manager tree shows the same name (the list dropped every such byte
// and the user read ".../ncd figure/f.obj").
TEST(MessageListInTheWindow, Utf8LettersComeThroughWhole)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
    toolkit.Reinstall();
    wxListBox* list = toolkit.Frame()->messageListBox;
    list->Clear();
    const char* path = "/home/artist/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 figure/f\xC3\xB6\xC3\xB6.obj";
    OS.PrintMessage("Importing the OBJ file %s", path);
    OS.WarningMessage("Could not save %s", path);
    toolkit.Run(0.1);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0).utf8_string(), std::string("! Could not save ") + path);
    EXPECT_EQ(list->GetString(1).utf8_string(), std::string("> Importing the OBJ file ") + path);
}

}  // namespace
