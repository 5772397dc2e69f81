// The float spinner's context menu on the virtual display: its items and
// when they are enabled, the edit items on the text field, and the two items
// of a spinner that carries a named command.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "DispatchedWindowTest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommands.h"
#include "support/ScriptedOS.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

class FloatSpinMenu : public DispatchedWindowTest {
protected:
    void SetUp() override
    {
        DispatchedWindowTest::SetUp();
        TVX_FrontEnd().UpdateWholeInterface.Install([this] { ++interfaceUpdates; });
        spinner = new TVX::GUI::wxFloatSpinCtrl(parent, 70123, 1250.5f, 0, 10000, wxPoint(0, 0), wxSize(120, 22));
        field = spinner->TextCtrl();
    }
    // A right press on the text field with `item` chosen in the menu; the
    // menu's enabled items are recorded.
    void Choose(int item)
    {
        dispatcher->popupMenu = [this, item](wxWindow* control, wxMenu& menu) {
            EXPECT_EQ(control, spinner);
            EXPECT_EQ(TVX::GUI::currentTectCtrlForContectMenu, field) << "the open menu names its field";
            enabled.clear();
            for (int id = TVX::GUI::kFloatSpinCut; id <= TVX::GUI::kFloatSpinAssignHotkey; ++id)
                enabled.push_back(menu.IsEnabled(id));
            wxCommandEvent chosen(wxEVT_MENU, item);
            menu.ProcessEvent(chosen);
        };
        wxMouseEvent right(wxEVT_RIGHT_DOWN);
        right.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(right);
        EXPECT_EQ(TVX::GUI::currentTectCtrlForContectMenu, nullptr) << "no menu is open afterwards";
    }

    TVX::GUI::wxFloatSpinCtrl* spinner = nullptr;
    wxTextCtrl* field = nullptr;
    std::vector<bool> enabled;
    int interfaceUpdates = 0;
};

TEST_F(FloatSpinMenu, ItemsInOrder)
{
    std::unique_ptr<wxMenu> menu(spinner->BuildContextMenu(field));
    std::vector<std::string> texts;
    for (const wxMenuItem* item : menu->GetMenuItems())
        texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    EXPECT_EQ(texts, (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete", "-", "Adjust Visually in Viewport",
                                               "Assign Hotkey"}));
}

// Without a selection nothing can be cut, copied or deleted, and without a
// command the last two items are off; Delete removes the selected text,
// which the spinner then reads as its value.
TEST_F(FloatSpinMenu, DeleteRemovesTheSelectionAndAnEmptyBindingOffersNothing)
{
    field->SetSelection(0, 0);
    Choose(0);
    ASSERT_EQ(enabled.size(), 6u);
    EXPECT_FALSE(enabled[0]) << "Cut";
    EXPECT_FALSE(enabled[1]) << "Copy";
    EXPECT_FALSE(enabled[3]) << "Delete";
    EXPECT_FALSE(enabled[4]) << "Adjust Visually in Viewport";
    EXPECT_FALSE(enabled[5]) << "Assign Hotkey";

    ASSERT_EQ(field->GetValue(), "1,250.5");
    field->SetSelection(0, 2);  // "1,"
    Choose(TVX::GUI::kFloatSpinDelete);
    EXPECT_TRUE(enabled[0] && enabled[1] && enabled[3]) << "a selection can be cut, copied and deleted";
    EXPECT_EQ(field->GetValue(), "250.5");
    EXPECT_FLOAT_EQ(spinner->GetValue(), 250.5f);

    Choose(TVX::GUI::kFloatSpinAdjustVisually);
    Choose(TVX::GUI::kFloatSpinAssignHotkey);
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(armed.empty());
}

// With a binding the adjustment item runs its command and the hotkey item
// arms the command's name with the binding's id, then rebuilds the interface.
TEST_F(FloatSpinMenu, BoundSpinnerAdjustsAndArmsItsCommand)
{
    spinner->SetBinding(TVX::GUI::TVX_WX_EventUnion("EventDispatch::TestCommand", dispatcher, Record, 31));
    Choose(TVX::GUI::kFloatSpinAdjustVisually);
    EXPECT_TRUE(enabled[4] && enabled[5]);
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_TRUE(armed.empty());

    scripted->QueueAnswer(TOSAnswer::Ok);
    Choose(TVX::GUI::kFloatSpinAssignHotkey);
    EXPECT_EQ(armed, std::vector<std::string>{"TestCommand 31"});
    EXPECT_EQ(interfaceUpdates, 1);
    ASSERT_EQ(scripted->boxes.size(), 1u);
    EXPECT_EQ(Received().size(), 1u) << "arming runs no command";

    // With no menu open a choice does nothing.
    wxCommandEvent late(wxEVT_MENU, TVX::GUI::kFloatSpinAdjustVisually);
    spinner->OnContextItemMenuSelected(late);
    EXPECT_EQ(Received().size(), 1u);
}

}  // namespace
