// A run of the window and its panels as a user opens them: the main window,
// the menu frame with the paint tools, a brush's tool panel, the OBJ import
// options and the export options. GTK must print no warning or critical
// (a control squeezed below its natural size makes it complain), every
// label and float spinner shown has at least its natural size, and options
// opened under a resting pointer are not covered by a menu entry's tip.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <sstream>
#include <string>
#include <vector>

#include "GtkDiagnostics.h"
#include "PanelsToolkit.h"
#include "app/TVX_Application.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_WorkerManager.h"
#include "io/TVX_IOManager.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

using namespace TVX::GUI;

class ControlSizes : public MenuFrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GtkDiagnostics::Get().Start()) << "standard error could not be read";
        // The application made by the fixture gets a real import/export manager.
        TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, TVX_MakeManager<TVX_IOManager>);
        MenuFrameTest::SetUp();
        RegisterDialogPanels();  // the tool panel and the import and export options, as the program has them
    }
    void TearDown() override
    {
        MenuFrameTest::TearDown();
        GtkDiagnostics::Get().Stop();
    }

    // Where a shown label, spinner or part of a spinner is smaller than its
    // natural size. A spinner's text field may be narrower than the
    // toolkit's default width for text fields, never lower than its text.
    static void CollectSqueezed(wxWindow* window, std::vector<std::string>& squeezed, int& spinners)
    {
        if (!window->IsShown()) return;
        const bool inSpinner = dynamic_cast<wxFloatSpinCtrl*>(window->GetParent()) != nullptr;
        const bool field = inSpinner && dynamic_cast<wxTextCtrl*>(window);
        spinners += dynamic_cast<wxFloatSpinCtrl*>(window) != nullptr;
        if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxFloatSpinCtrl*>(window) ||
            dynamic_cast<wxSpinButton*>(window) || field) {
            const wxSize size = window->GetSize();
            const wxSize best = window->GetBestSize();
            if ((!field && size.x < best.x) || size.y < best.y) {
                std::ostringstream line;
                line << wxString(window->GetClassInfo()->GetClassName()).utf8_string() << " \""
                     << window->GetLabel().utf8_string() << "\" " << size.x << "x" << size.y << " < " << best.x << "x"
                     << best.y;
                squeezed.push_back(line.str());
            }
        }
        for (wxWindow* child : window->GetChildren()) CollectSqueezed(child, squeezed, spinners);
    }
    std::vector<std::string> Squeezed()
    {
        // The idle time the program has between any two events: controls
        // grow to the natural sizes the toolkit found while laying them out.
        wxTheApp->ProcessIdle();
        std::vector<std::string> squeezed;
        CollectSqueezed(app->mainWindow, squeezed, spinnersSeen);
        CollectSqueezed(frame, squeezed, spinnersSeen);
        return squeezed;
    }
    int spinnersSeen = 0;
};

TEST_F(ControlSizes, PanelsShowWithoutGtkWarningsAndNothingSqueezed)
{
    TVX_ToolManager* tools = App->GetWorkerManager()->ToolManager();
    ASSERT_NE(tools, nullptr);
    frame->Show();
    frame->SetSecondaryMenu(eMenuID_PaintBrushes);
    tools->ChangeTool(nullptr, tools->paintTools, 1);  // a brush: size, strength, hardness spinners
    ASSERT_NE(tools->currentTool, nullptr);
    frame->SetActionPanelMode(eActionPanel_CurrentTool);
    Run(0.5);
    std::vector<std::string> squeezed = Squeezed();

    TVX_IOManager* io = TVX_IO();
    ASSERT_NE(io, nullptr);
    io->ConsiderImportingFile("/x/figure.obj");
    frame->SetSecondaryMenu(eMenuID_File);
    frame->SetActionPanelMode(eActionPanel_ImportOptions);
    Run(0.5);
    for (const std::string& line : Squeezed()) squeezed.push_back(line);

    frame->SetActionPanelMode(eActionPanel_ExportOptions);
    Run(0.5);
    for (const std::string& line : Squeezed()) squeezed.push_back(line);

    EXPECT_GE(spinnersSeen, 4) << "the brush's and the import's spinners were shown";
    EXPECT_TRUE(squeezed.empty()) << ::testing::PrintToString(squeezed);
    EXPECT_TRUE(GtkDiagnostics::Get().Lines().empty()) << ::testing::PrintToString(GtkDiagnostics::Get().Lines());
}

// After the file dialog the pointer rests on the "Import..." entry that
// opened it: the options open without that entry's eight-line tip over them,
// and the entry has its tip again once the pointer has left it.
TEST_F(ControlSizes, OptionsOpenUnderARestingPointerWithoutItsTip)
{
    frame->Show();
    frame->SetSecondaryMenu(eMenuID_File);
    Run(0.3);
    const auto entry = [this] {
        for (const MenuRow& row : Rows(RegionPanel(1)))
            if (row.text == "   Import...") return row.window;
        return static_cast<wxWindow*>(nullptr);
    };
    ASSERT_NE(entry(), nullptr);
    wxUIActionSimulator pointer;
    const wxPoint onEntry = entry()->GetScreenRect().GetPosition() + wxPoint(30, 8);
    pointer.MouseMove(onEntry);
    Run(0.3);
    ASSERT_EQ(wxFindWindowAtPoint(wxGetMousePosition()), entry()) << "the pointer is on the entry";

    TVX_IO()->ConsiderImportingFile("/x/figure.obj");
    frame->SetActionPanelMode(eActionPanel_ImportOptions);
    Run(0.3);
    wxWindow* resting = entry();  // built again with the menu
    ASSERT_NE(resting, nullptr);
    EXPECT_EQ(wxFindWindowAtPoint(wxGetMousePosition()), resting);
    EXPECT_EQ(resting->GetToolTip(), nullptr) << "no tip over the options while the pointer rests";

    pointer.MouseMove(frame->Region(0)->GetScreenRect().GetPosition() + wxPoint(20, 400));
    Run(0.3);
    ASSERT_NE(resting->GetToolTip(), nullptr) << "the tip is back once the pointer left";
    EXPECT_EQ(resting->GetToolTipText().utf8_string().rfind("Import...\n\nAvailable file formats are...", 0), 0u);
}

}  // namespace
