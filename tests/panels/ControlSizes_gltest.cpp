// A run of the window and its panels as a user opens them: the main window,
// the menu frame with the paint tools, a brush's tool panel, the OBJ import
// options and the export options. GTK must print no warning or critical
// (a control squeezed below its natural size makes it complain), every
// label and float spinner shown has at least its natural size, and options
// opened under a resting pointer are not covered by a menu entry's tip.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "GtkDiagnostics.h"
#include "PanelsToolkit.h"
#include "app/TVX_Application.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_WorkerManager.h"
#include "io/TVX_IOManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

class ControlSizes : public MenuFrameTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GtkDiagnostics::Get().Start()) << "standard error could not be read";
        // The application made by the fixture gets a real import/export manager.
        TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, TVX_MakeManager<TVX_IOManager>);
        MenuFrameTest::SetUp();
        TVX::GUI::RegisterDialogPanels();  // the tool panel and the import and export options, as the program has them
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
        const bool inSpinner = dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(window->GetParent()) != nullptr;
        const bool field = inSpinner && dynamic_cast<wxTextCtrl*>(window);
        spinners += dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(window) != nullptr;
        if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(window) ||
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
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_PaintBrushes);
    tools->ChangeTool(nullptr, tools->paintTools, 1);  // a brush: size, strength, hardness spinners
    ASSERT_NE(tools->currentTool, nullptr);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_CurrentTool);
    Run(0.5);
    std::vector<std::string> squeezed = Squeezed();

    TVX_IOManager* io = TVX_IO();
    ASSERT_NE(io, nullptr);
    io->ConsiderImportingFile("/x/figure.obj");
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ImportOptions);
    Run(0.5);
    for (const std::string& line : Squeezed()) squeezed.push_back(line);

    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ExportOptions);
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
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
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
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_ImportOptions);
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

// A control with a text inside: its size against what it needs, and whether
// it lies wholly inside its panel; an empty string when all is well.
std::string Clipped(wxWindow* control)
{
    std::ostringstream problem;
    const wxSize size = control->GetSize();
    wxSize needed = control->GetBestSize();
    std::string text;
    if (auto* field = dynamic_cast<wxTextCtrl*>(control)) {
        text = field->GetValue().utf8_string();
        needed.IncTo(field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x));
    } else if (auto* box = dynamic_cast<wxComboBox*>(control)) {
        text = box->GetValue().utf8_string();
    } else {
        text = control->GetLabel().utf8_string();
        needed.IncTo(control->GetTextExtent(control->GetLabel()));
    }
    if (size.x < needed.x || size.y < needed.y)
        problem << "\"" << text << "\" " << size.x << "x" << size.y << " < " << needed.x << "x" << needed.y << "; ";
    const wxRect rect = control->GetRect();
    const wxSize room = control->GetParent()->GetClientSize();
    if (rect.x < 0 || rect.GetRight() >= room.x || rect.GetBottom() >= room.y)
        problem << "\"" << text << "\" at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
                << " passes its panel's " << room.x << "x" << room.y;
    return problem.str();
}

wxTextCtrl* FirstTextField(wxWindow* panel)
{
    for (wxWindow* child : panel->GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) return field;
    return nullptr;
}

// Controls the row layout of the panels made too small for their texts:
// the export dialog's "Type" box (114 pixels: "Image Ma", "MOR Injec"),
// the MOR export's "Channel" field and the new map's "Name" field (16
// pixels high: an underscore vanishes). Each shows its text whole, at
// least its natural size, inside the menu frame.
TEST_F(ControlSizes, RowControlsShowTheirTextsWholeInsideThePanel)
{
    frame->Show();
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_File);
    TVX_IOManager* io = TVX_IO();
    ASSERT_NE(io, nullptr);
    for (int type = 0; type < io->ExportTypes.Count(); ++type) {
        SCOPED_TRACE(type);
        io->ExportTypes.cursorIndex = type;
        frame->SetActionPanelMode(TVX::GUI::eActionPanel_ExportOptions);
        Run(0.2);
        wxTheApp->ProcessIdle();
        auto* panel = dynamic_cast<TVX::GUI::ExportPanelBase*>(RegionPanel(2));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Clipped(panel->TypeBox()), "");
        // The box holds the longest name, "MOR Injection File", whole.
        EXPECT_GE(panel->TypeBox()->GetSize().x,
                  panel->TypeBox()->GetTextExtent("MOR Injection File").x + panel->TypeBox()->GetSize().y);
        const std::vector<MenuRow> rows = Rows(panel);
        const auto type_label = std::find_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.text == "Type"; });
        ASSERT_NE(type_label, rows.end());
        EXPECT_EQ(Clipped(type_label->window), "");
        if (io->GetCurrentExportType() == eImportExportType_MOR) {
            wxTextCtrl* channel = FirstTextField(panel);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->GetValue().utf8_string(), "PBMCC_01");
            EXPECT_EQ(Clipped(channel), "");
        }
    }
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_NewImageMap);
    Run(0.2);
    wxTheApp->ProcessIdle();
    wxTextCtrl* name = FirstTextField(RegionPanel(2));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue().utf8_string(), "New Map.PNG");
    EXPECT_EQ(Clipped(name), "");
}

// The small "adjust" texts beside a brush's spinners were sized for the
// 15-pixel font they are made with, not the 10-pixel one they show: they
// reached past the menu frame's right edge.
TEST_F(ControlSizes, AdjustTextsStayInsideTheMenuFrame)
{
    TVX_ToolManager* tools = App->GetWorkerManager()->ToolManager();
    ASSERT_NE(tools, nullptr);
    frame->Show();
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_PaintBrushes);
    tools->ChangeTool(nullptr, tools->paintTools, 1);
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_CurrentTool);
    Run(0.3);
    wxTheApp->ProcessIdle();
    int adjusts = 0;
    for (const MenuRow& row : Rows(RegionPanel(2))) {
        if (row.text != "adjust") continue;
        ++adjusts;
        EXPECT_EQ(Clipped(row.window), "");
        EXPECT_LE(row.window->GetScreenRect().GetRight(), frame->GetScreenRect().GetRight());
    }
    EXPECT_EQ(adjusts, 3) << "size, strength and hardness";
}

// With many rows (here 60 objects) the manager tree scrolls, and its last
// row can be brought into view inside the frame's client area also when
// that is lower than the regions' 468 pixels, as it is under a window
// manager's title bar: the tree used to reach down past the frame's bottom,
// so the last rows (the presets and hotkeys) could not be reached.
TEST_F(ControlSizes, ManagerTreeScrollsToItsLastRowInsideTheShownFrame)
{
    for (int i = 0; i < 60; ++i) {
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("Object %02d", i);
    }
    const wxSize client = frame->GetClientSize();
    frame->Show();
    // What a 28-pixel title bar leaves of the frame's 468.
    frame->SetClientSize(client.x, TVX::GUI::kMenuFrameRegionHeight - 28);
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Manager);
    Run(0.3);
    wxTheApp->ProcessIdle();
    auto* panel = dynamic_cast<TVX::GUI::ManagerTreePanel*>(RegionPanel(1));
    ASSERT_NE(panel, nullptr);
    wxTreeCtrl* tree = panel->Tree();
    ASSERT_NE(tree, nullptr);
    const int shown = frame->GetClientSize().y;
    ASSERT_EQ(shown, TVX::GUI::kMenuFrameRegionHeight - 28);
    EXPECT_LE(frame->ScreenToClient(tree->GetScreenPosition()).y + tree->GetSize().y, shown);

    wxTreeItemId last = tree->GetLastChild(tree->GetRootItem());
    while (last.IsOk() && tree->ItemHasChildren(last) && tree->IsExpanded(last))
        last = tree->GetLastChild(last);
    ASSERT_TRUE(last.IsOk());
    tree->EnsureVisible(last);
    Run(0.2);
    wxRect row;
    ASSERT_TRUE(tree->GetBoundingRect(last, row, true)) << "the last row is not in view";
    const wxPoint top = frame->ScreenToClient(tree->ClientToScreen(row.GetTopLeft()));
    EXPECT_GE(top.y, 0);
    EXPECT_LE(top.y + row.height, shown) << tree->GetItemText(last).utf8_string();
    EXPECT_LE(row.GetBottom(), tree->GetClientSize().y);
    frame->SetClientSize(client);
}

// The Hotkeys panel's note ran on in one line past the panel's right edge
// ("... to assign a hotk"): it wraps to the panel's width, every word shown,
// at least its natural size, and the window laid out again (as a change of
// the main window's size does) keeps it so.
TEST_F(ControlSizes, HotkeysNoteWrapsInsideItsPanel)
{
    TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
    ASSERT_NE(hotkeys, nullptr);
    hotkeys->UpdateManagerGroup();
    frame->Show();
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Manager);
    Run(0.2);
    TVX_UtilityManager* selection = App->GetWorkerManager()->UtilityManager();
    selection->ClearSelectedManagerItems();
    selection->AddSelectedManagerItem(hotkeys->GetManagerGroup());
    frame->SetActionPanelMode(TVX::GUI::eActionPanel_SelectedManagerItem);
    const std::string note = "Note: Right click most interface items to assign a hotkey";
    for (const bool relaidOut : {false, true}) {
        SCOPED_TRACE(relaidOut ? "laid out again" : "as opened");
        if (relaidOut) app->mainWindow->HandleInterfaceReshape();
        Run(0.3);
        wxTheApp->ProcessIdle();
        wxStaticText* shown = nullptr;
        for (const MenuRow& row : Rows(RegionPanel(2)))
            if (auto* text = dynamic_cast<wxStaticText*>(row.window); text && text->GetLabel().rfind("Note:", 0) == 0)
                shown = text;
        ASSERT_NE(shown, nullptr) << ::testing::PrintToString(Texts(Rows(RegionPanel(2))));
        std::string words = shown->GetLabel().utf8_string();
        std::replace(words.begin(), words.end(), '\n', ' ');
        EXPECT_EQ(words, note);
        EXPECT_EQ(Clipped(shown), "");
        EXPECT_LE(shown->GetScreenRect().GetRight(), frame->GetScreenRect().GetRight());
        EXPECT_LT(shown->GetTextExtent(wxString::FromUTF8(note)).x, shown->GetParent()->GetClientSize().x * 2)
            << "the font stays readable";
    }
    std::vector<std::string> squeezed = Squeezed();
    EXPECT_TRUE(squeezed.empty()) << ::testing::PrintToString(squeezed);
    EXPECT_TRUE(GtkDiagnostics::Get().Lines().empty()) << ::testing::PrintToString(GtkDiagnostics::Get().Lines());
}

}  // namespace

// While the window manager is still placing the window (or a user drags it
// down to almost nothing) the client area can be smaller than the panels'
// fixed parts: the layout then gives them no room, never a negative size.
TEST_F(ControlSizes, AWindowTooSmallForItsPanelsLaysThemOutWithoutComplaint)
{
    TVX::GUI::MainWindow* window = app->mainWindow;
    ASSERT_NE(window, nullptr);
    const wxSize minimum = window->GetMinSize();
    window->SetMinSize(wxDefaultSize);
    for (const wxSize client : {wxSize(120, 40), wxSize(2, 2), wxSize(600, 90)}) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{client.x, client.y}));
        window->SetClientSize(client);
        window->HandleInterfaceReshape();
        Run(0.1);
        EXPECT_TRUE(GtkDiagnostics::Get().Lines().empty()) << ::testing::PrintToString(GtkDiagnostics::Get().Lines());
        GtkDiagnostics::Get().Clear();
    }
    window->SetMinSize(minimum);
}
