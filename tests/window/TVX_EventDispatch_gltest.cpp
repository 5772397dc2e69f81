// The toolkit's end of the named commands: a control's event reaches its
// command with the control's state, id and tags; by-name calls; the right
// click's context menu arms a hotkey or searches the help site.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

#include "DispatchedWindowTest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommands.h"
#include "support/ScriptedOS.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"

namespace {

using TVX::GUI::EventDispatch;
using TVX::GUI::TVX_WX_EventUnion;

// A callable for the constructor's third argument; the checks that pass it look only at the
// resulting name and id.
void Nothing(TVX_NamedCommandEvent&) {}

using EventDispatchTest = DispatchedWindowTest;

TEST(EventUnion, NamesLoseTheirFirstQualifier)
{
    // An event built without arguments binds nothing, and its id of -1 means no id was given.
    const TVX_WX_EventUnion none;
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.command, nullptr);
    EXPECT_EQ(none.sink, nullptr);
    EXPECT_EQ(none.id, -1);
    EXPECT_FALSE(none.Binds());
    // Only the text up to the first "::" is dropped, so "A::B::C" keeps "B::C" rather than just
    // "C", and a name without a qualifier stays whole.
    EXPECT_EQ(TVX_WX_EventUnion("EventDispatch::Undo", nullptr, Nothing).name, "Undo");
    EXPECT_EQ(TVX_WX_EventUnion("A::B::C", nullptr, Nothing).name, "B::C");
    EXPECT_EQ(TVX_WX_EventUnion("Undo", nullptr, Nothing, 7).id, 7);
}

// A check box's and a choice's own events carry their state to the command;
// the control's TVX_ID tag is the event's id.
TEST_F(EventDispatchTest, ControlStateReachesTheCommand)
{
    // The parent window owns its child controls and deletes them, so the raw new needs no matching
    // delete here.
    auto* box = new wxCheckBox(parent, wxID_ANY, "Anti Alias");
    TVX::GUI::SetupClickEventWithHotkeyMapping(box, "TestCommand");
    SetTVXIDToWindow(box, 70012);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    // A hand-made event has no source until one is set. ProcessEvent runs the handlers before it
    // returns, so the received command can be checked straight afterwards.
    click.SetEventObject(box);
    click.SetInt(1);
    box->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_TRUE(Received()[0].fromWidget);
    EXPECT_TRUE(Received()[0].IsChecked());
    // The tag wins over the window's own id, which wxID_ANY left to the toolkit to pick. Tags hold
    // text, so the same number reads back below as a string.
    EXPECT_EQ(Received()[0].id, 70012);
    EXPECT_EQ(Received()[0].Tag(TVX_Tag_CallbackName), "TestCommand");
    EXPECT_EQ(Received()[0].Tag(TVX_Tag_ID), "70012");

    wxArrayString items;
    items.Add("one");
    items.Add("two");
    // This control gets no TVX_ID from the test, so its window id 321 is what the command should
    // report.
    auto* choice = new wxChoice(parent, 321, wxDefaultPosition, wxDefaultSize, items);
    TVX::GUI::SetupClickEventWithHotkeyMapping(choice, "TestCommand");
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    // The selection is a zero-based index, so 1 goes with the second item, "two".
    chosen.SetInt(1);
    chosen.SetString("two");
    choice->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_EQ(Received().size(), 2u);
    EXPECT_EQ(Received()[1].intValue, 1);
    EXPECT_EQ(Received()[1].text, "two");
    EXPECT_EQ(Received()[1].id, 321);
}

TEST_F(EventDispatchTest, ByNameCallsGoThroughTheDispatcher)
{
    EXPECT_TRUE(TVX_Commands().CallCommandByName("TestCommand"));
    EXPECT_FALSE(TVX_Commands().CallCommandByName("NoSuchCommand"));
    EXPECT_TRUE(TVX_FrontEnd().CallCommandByName("TestCommand", 9));
    // Names match by exact case, and a failed lookup delivers nothing: of the four calls, only the
    // first and third are received, with ids -1 (none passed) and 9.
    EXPECT_FALSE(TVX_FrontEnd().CallCommandByName("testcommand", 9));
    ASSERT_EQ(Received().size(), 2u);
    EXPECT_FALSE(Received()[0].fromWidget);
    EXPECT_EQ(Received()[0].id, -1);
    EXPECT_EQ(Received()[1].id, 9);
    EXPECT_TRUE(dispatcher->DoesEventWithNameExist("DummyEvent"));
    EXPECT_TRUE(dispatcher->CallCommandEventByName("DummyEvent"));

    // Disabling through the dispatcher must show at the global gate, and enabling again keeps the
    // gate from staying shut after this check.
    dispatcher->DisableSetEvents();
    EXPECT_FALSE(TVX_NamedCommandGate().IsEnabled());
    dispatcher->EnableSetEvents();
    EXPECT_TRUE(dispatcher->IsEnabled());
}

// Item 1 is enabled only for a registered command name; both texts are the
// language table's.
TEST_F(EventDispatchTest, ContextMenuItems)
{
    auto* known = new wxButton(parent, wxID_ANY, "Known");
    TVX::GUI::SetupClickEventWithHotkeyMapping(known, "TestCommand");
    auto* unknown = new wxButton(parent, wxID_ANY, "Unknown");
    TVX::GUI::SetupClickEventWithHotkeyMapping(unknown, "NotACommand");
    for (const auto& [control, enabled] : {std::pair<wxWindow*, bool>{known, true}, {unknown, false}}) {
        // The menu belongs to the caller, since a menu attached to no menu bar is not deleted by
        // the toolkit.
        std::unique_ptr<wxMenu> menu(dispatcher->BuildContextMenu(control));
        ASSERT_EQ(menu->GetMenuItemCount(), 3u);
        EXPECT_EQ(menu->GetLabelText(TVX::GUI::TVX_ContextItem_AssignHotkey), "Assign Hotkey");
        EXPECT_EQ(menu->GetLabelText(TVX::GUI::TVX_ContextItem_SearchHelp), "Search for help with this item ( beta )");
        EXPECT_EQ(menu->IsEnabled(TVX::GUI::TVX_ContextItem_AssignHotkey), enabled);
        EXPECT_TRUE(menu->IsEnabled(TVX::GUI::TVX_ContextItem_SearchHelp));
    }
}

// A right click opens the menu; the choice runs while it is open, with the
// control's label, command name and TVX_ID; afterwards no menu is open.
TEST_F(EventDispatchTest, RightClickArmsAHotkeyOrSearchesHelp)
{
    auto* button = new wxButton(parent, wxID_ANY, "Anti Alias");
    TVX::GUI::SetupClickEventWithHotkeyMapping(button, "TestCommand");
    SetTVXIDToWindow(button, 70044);
    int choice = TVX::GUI::TVX_ContextItem_AssignHotkey;
    int popups = 0;
    // Replaces the real popup, which would wait for a user. The two globals are checked here
    // because they are set only while the menu is open, and the choice is then sent to the menu
    // directly.
    dispatcher->popupMenu = [&](wxWindow* control, wxMenu& menu) {
        ++popups;
        EXPECT_EQ(control, button);
        EXPECT_EQ(TVX::GUI::currentWindowForMainContextMenu, button);
        EXPECT_EQ(TVX::GUI::currentWindowForMainContextMenu_id, 70044);
        wxCommandEvent selected(wxEVT_MENU, choice);
        menu.ProcessEvent(selected);
    };
    // Queued before the click because the message box comes up while the click is still being
    // processed.
    scripted->QueueAnswer(TOSAnswer::Ok);
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(right);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(armed, std::vector<std::string>{"TestCommand 70044"});
    ASSERT_EQ(scripted->boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(scripted->boxes[0].text.rfind("\"Anti Alias\" is armed for hotkey assignment.", 0), 0u);
    EXPECT_EQ(TVX::GUI::currentWindowForMainContextMenu, nullptr);
    EXPECT_EQ(TVX::GUI::currentWindowForMainContextMenu_id, -1);
    EXPECT_TRUE(Received().empty());  // the right click runs no command

    choice = TVX::GUI::TVX_ContextItem_SearchHelp;
    button->GetEventHandler()->ProcessEvent(right);
    ASSERT_EQ(scripted->launched.size(), 1u);
    // The query is the label followed by the command name, with spaces written as plus signs:
    // "Anti Alias" and "TestCommand" give "Anti+Alias+TestCommand".
    EXPECT_NE(scripted->launched[0].find("/main/?s=Anti+Alias+TestCommand"), std::string::npos);

    // With no menu open a choice does nothing.
    wxCommandEvent late(wxEVT_MENU, TVX::GUI::TVX_ContextItem_AssignHotkey);
    // The current control is null again by now, so the list keeps just the entry from the first
    // click.
    dispatcher->OnMainContextItemMenuSelected(late);
    EXPECT_EQ(armed.size(), 1u);
}

}  // namespace
