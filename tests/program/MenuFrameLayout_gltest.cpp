// The menu frame's rows in the program's own window, where every rebuild of
// a panel and every layout of the main window runs the interface pass that
// scales the frame's controls from what they were built as and fits the
// frame to its content (the panel tests run without it): a brush's small
// "adjust" texts stay inside the frame in their 10-pixel font, the export
// dialog's "Type" box and the MOR export's "Channel" field keep their
// natural sizes, and the manager tree reaches down to the frame's bottom,
// also after the main window was resized.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Hub.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

class MenuFrameLayout : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
        KZMEvents_PushEvent(12024);  // the splash goes
        session.Run(0.3);
        frame = TVX::GUI::GetMenuFrame();
        ASSERT_NE(frame, nullptr);
        if (!frame->IsShown()) {
            ASSERT_TRUE(TVX_Commands().CallCommandByName("ToggleMenuFrame"));
        }
        session.Run(0.5);
    }

    // The shown child of an action panel region.
    wxWindow* ActionPanel() const
    {
        for (wxWindow* child : frame->Region(2)->GetChildren())
            if (child->IsShown()) return child;
        return nullptr;
    }

    // What is wrong with a control that shows a text: smaller than the text
    // (or than its natural size), past its panel's right edge, or (a
    // label) in another font height than `font`. Empty when all is well.
    static std::string Wrong(wxWindow* control, int font = 0)
    {
        std::ostringstream wrong;
        const wxSize size = control->GetSize();
        wxSize needed = control->GetTextExtent(control->GetLabel());
        if (auto* field = dynamic_cast<wxTextCtrl*>(control))
            needed = field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x);
        else if (!dynamic_cast<wxStaticText*>(control))
            needed.IncTo(control->GetBestSize());
        if (size.x < needed.x || size.y < needed.y)
            wrong << size.x << "x" << size.y << " < " << needed.x << "x" << needed.y << "; ";
        const int right = control->GetParent()->GetClientSize().x;
        if (control->GetRect().GetRight() >= right)
            wrong << "reaches x " << control->GetRect().GetRight() << " of " << right << "; ";
        if (font > 0 && control->GetFont().GetPixelSize().y != font)
            wrong << "font " << control->GetFont().GetPixelSize().y << " pixels; ";
        return wrong.str();
    }

    // Checks the rows, then again after a main window's layout at another size.
    void CheckTwice(const std::function<void()>& check)
    {
        wxTheApp->ProcessIdle();
        {
            SCOPED_TRACE("as built");
            check();
        }
        TVX::GUI::MainWindow* window = TVX::GUI::GetTVXApp()->mainWindow;
        const wxSize client = window->GetClientSize();
        window->SetClientSize(client.x + 300, client.y + 100);
        window->HandleInterfaceReshape();
        session.Run(0.3);
        wxTheApp->ProcessIdle();
        {
            SCOPED_TRACE("after the main window's layout at another size");
            check();
        }
        window->SetClientSize(client);
        window->HandleInterfaceReshape();
        session.Run(0.3);
    }

    ProgramSession& session = ProgramSession::Get();
    TVX::GUI::MenuFrame* frame = nullptr;
};

// Sized for the 15-pixel font they are made with, the "adjust" texts reached
// past the frame's edge; sized to their 10-pixel text alone, the pass shrank
// their font to 4 pixels (the toolkit's natural size still measured the old
// font) and they grew past the edge again.
TEST_F(MenuFrameLayout, AdjustTextsStayInsideTheFrameInTheirFont)
{
    TVX_ToolManager* tools = TVX_Hub()->ToolManager();
    ASSERT_NE(tools, nullptr);
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_PaintBrushes);
    tools->ChangeTool(nullptr, tools->paintTools, 0);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_CurrentTool);
    session.Run(0.5);
    CheckTwice([this] {
        wxWindow* panel = ActionPanel();
        ASSERT_NE(panel, nullptr);
        int adjusts = 0;
        for (wxWindow* child : panel->GetChildren()) {
            if (!child->IsShown() || child->GetLabel() != "adjust") continue;
            ++adjusts;
            EXPECT_EQ(Wrong(child, 10), "") << "adjust text " << adjusts;
        }
        EXPECT_GE(adjusts, 3);
    });
}

// The "Type" box was 114 pixels for names of up to 169, the "Channel" field
// 16 pixels high for 24.
TEST_F(MenuFrameLayout, ExportRowsKeepTheirNaturalSizes)
{
    TVX_IOManager* io = TVX_IO();
    ASSERT_NE(io, nullptr);
    io->ExportTypes.cursorIndex = 7;  // "MOR Injection File"
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ExportOptions);
    session.Run(0.5);
    CheckTwice([this] {
        auto* panel = dynamic_cast<TVX::GUI::ExportPanelBase*>(ActionPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->TypeBox()->GetValue().utf8_string(), "MOR Injection File");
        EXPECT_EQ(Wrong(panel->TypeBox()), "");
        wxTextCtrl* channel = nullptr;
        for (wxWindow* child : panel->GetChildren())
            if (auto* field = dynamic_cast<wxTextCtrl*>(child)) channel = field;
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetValue().utf8_string(), "PBMCC_01");
        EXPECT_EQ(Wrong(channel), "");
    });
}

// The tree ends where the frame's client area does: neither below it (its
// last rows out of reach) nor short of it.
TEST_F(MenuFrameLayout, ManagerTreeEndsAtTheFramesBottom)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Manager);
    session.Run(0.5);
    CheckTwice([this] {
        TVX::GUI::ManagerTreePanel* panel = nullptr;
        for (wxWindow* child : frame->Region(1)->GetChildren())
            if (child->IsShown()) panel = dynamic_cast<TVX::GUI::ManagerTreePanel*>(child);
        ASSERT_NE(panel, nullptr);
        wxWindow* tree = panel->Tree();
        const int bottom = frame->ScreenToClient(tree->GetScreenPosition()).y + tree->GetSize().y;
        EXPECT_EQ(bottom, frame->GetClientSize().y);
    });
}

}  // namespace
