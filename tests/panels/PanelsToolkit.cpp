/*
 * Runs tests against the program's own main window and menu frame, which start once per process,
 * while each test gets a new application and viewport manager. SetUp saves the main path and the
 * named commands, and TearDown puts them back once the test's panels are deleted. In between, a
 * test can bind command names to recorders, read a panel's rows, click one and let the event loop
 * run.
 */
#include "PanelsToolkit.h"

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/statline.h>

#include <array>
#include <chrono>
#include <utility>

#include "app/TVX_Application.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

// The toolkit, started once for the whole program.
struct MainWindowToolkit {
    // Each early return leaves ready false, which SetUp reports as a failed start. The application
    // object is set before wxEntryStart so that the toolkit uses it instead of making its own.
    MainWindowToolkit()
    {
        static int argc = 1;
        static char name[] = "test_panels_gl";
        static char* argv[] = {name, nullptr};
        app = new TVX::GUI::TVX_WX_App;
        wxApp::SetInstance(app);
        if (!wxEntryStart(argc, argv)) return;
        TVX::GUI::InstallPanelHooks();
        if (!app->StartUp()) return;
        app->mainWindow->SetClientSize(1000, 700);
        app->mainWindow->Move(0, 0);
        app->mainWindow->Show();
        ready = TVX::GUI::GetMenuFrame() != nullptr;
    }
    TVX::GUI::TVX_WX_App* app = nullptr;
    bool ready = false;
};

MainWindowToolkit& TheMainWindowToolkit()
{
    static MainWindowToolkit toolkit;
    return toolkit;
}

// Recording commands for the registry: plain functions, one per slot, each
// knowing its name through the slot.
constexpr size_t kSlots = 16;
std::string slotNames[kSlots];
// Points into the running fixture, because plain functions cannot capture it. TearDown sets it
// back to null, and a slot called after that records nothing.
RecordingCommands* recording = nullptr;

// The name is looked up at call time, so Slot<3> reports whatever slotNames[3] holds then and can
// serve another name in the next test.
template <size_t I>
void Slot(TVX_NamedCommandEvent& event)
{
    if (recording) recording->calls.push_back({slotNames[I], event.id});
}

// The pack expands to Slot<0>, Slot<1> and so on up to Slot<15> for 16 slots, so entry i of the
// table pairs with slotNames[i].
template <size_t... I>
constexpr std::array<TVX_NamedCommandFn, sizeof...(I)> SlotTable(std::index_sequence<I...>)
{
    return {Slot<I>...};
}
constexpr auto kSlotFunctions = SlotTable(std::make_index_sequence<kSlots>());

}  // namespace

// Each call starts again at slot 0, so a test passes all its names in one call: after {"a"} and
// then {"b"}, slot 0 would report "b". A list of 17 names fails before a slot is changed.
void MenuFrameTest::RecordCommands(const std::vector<std::string>& names)
{
    ASSERT_LE(names.size(), kSlots);
    recording = &commands;
    for (size_t i = 0; i < names.size(); ++i) {
        slotNames[i] = names[i];
        TVX_GetNamedCommands().Register(names[i], kSlotFunctions[i]);
    }
}

// The first call does the starting. It does not look for a running toolkit, whereas PanelTest's
// does, so in a program with both this one has to come first.
bool StartPanelsToolkit() { return TheMainWindowToolkit().ready; }

void MenuFrameTest::SetUp()
{
    MainWindowToolkit& toolkit = TheMainWindowToolkit();
    ASSERT_TRUE(toolkit.ready) << "the toolkit or the menu frame did not start";
    app = toolkit.app;
    scripted = std::make_unique<ScriptedOS>();
    scripted->configFolder = config.Root();
    savedMainPath = OS.GetMainPath();
    install.Write("Data/anchor.dat", "anchor");
    OS.SetMainPath(install.Root());
    ThreadCruncher_Initialize();
    KZMVirtualMemory_InitializeWithoutWriter();
    TVX_InstallToolHooks();
    viewports = std::make_unique<TVX_ViewportManager>();
    // From here on the object is reached through the global App, and TearDown deletes it.
    new TVX_Application("Tarvix");
    App->Initialize();
    KZMEvents_Clean();
    // The hooks of the previous test were reset: the panels' wiring again.
    TVX::GUI::InstallPanelHooks();
    TVX_AssignHostCommands(&commands);
    // These two are static and outlive the test, so the modes left by the previous one are reset.
    TVX::GUI::MenuFrame::secondaryPanelMode = TVX::GUI::eMenuID_None;
    TVX::GUI::MenuFrame::actionPanelMode = TVX::GUI::eActionPanel_Blank;
    // Copied before the test body runs, so bindings made by RecordCommands are not in the copy and
    // vanish when TearDown assigns it back.
    savedRegistry = TVX_GetNamedCommands();
    frame = TVX::GUI::GetMenuFrame();
    ASSERT_NE(frame, nullptr);
}

void MenuFrameTest::TearDown()
{
    if (frame) frame->Show(false);
    // The panels made from this test's managers go before the managers do.
    app->DeleteWindowsStagedForDeletion();
    // Windows the test itself staged are already gone, so this loop meets the remaining ones.
    // Staging them, not destroying them, keeps the child list intact while it is walked.
    for (int i = 0; frame && i < 3; ++i)
        for (wxWindow* child : frame->Region(i)->GetChildren()) app->StageWindowForDeletion(child);
    app->DeleteWindowsStagedForDeletion();
    TVX_GetNamedCommands() = savedRegistry;
    recording = nullptr;
    // The reverse of SetUp: the application goes before the viewport manager created ahead of it,
    // and the virtual memory is cleaned up after both.
    delete App;
    viewports.reset();
    KZMEvents_Clean();
    KZMVirtualMemory_Cleanup();
    OS.SetMainPath(savedMainPath);
}

std::vector<MenuRow> MenuFrameTest::Rows(wxWindow* parent)
{
    std::vector<MenuRow> rows;
    if (!parent) return rows;
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;  // staged for deletion
        MenuRow row;
        row.window = child;
        row.enabled = child->IsEnabled();
        if (dynamic_cast<wxStaticLine*>(child)) {
            row.text = "-";
        } else if (auto* text = dynamic_cast<TVX::GUI::TVXwxStaticText*>(child)) {
            row.text = text->GetLabelText().utf8_string();
            row.highlighted = text->UseBackgroundColour();
            const wxColour colour = text->GetBackgroundColour();
            row.colour[0] = colour.Red(), row.colour[1] = colour.Green(), row.colour[2] = colour.Blue();
        } else {
            // Other controls give no row, so indices count texts and separators only: a text, a
            // button, a line and a text make three rows, with "-" at index 1.
            continue;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> MenuFrameTest::Texts(const std::vector<MenuRow>& rows)
{
    std::vector<std::string> texts;
    for (const MenuRow& row : rows) texts.push_back(row.text);
    return texts;
}

wxWindow* MenuFrameTest::RegionPanel(int region) const
{
    wxWindow* shown = nullptr;
    // With two shown panels the expectation fails but the test goes on with the later one. The
    // result is null when none is shown.
    for (wxWindow* child : frame->Region(region)->GetChildren())
        if (child->IsShown()) {
            EXPECT_EQ(shown, nullptr) << "two panels shown in region " << region;
            shown = child;
        }
    return shown;
}

void MenuFrameTest::Click(const std::vector<MenuRow>& rows, const std::string& text)
{
    // The first row with this text wins. The rows must be read again after a panel is rebuilt,
    // since they hold plain window pointers.
    for (const MenuRow& row : rows)
        if (row.text == text) {
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.SetEventObject(row.window);
            row.window->ProcessWindowEvent(press);
            return;
        }
    ADD_FAILURE() << "no row \"" << text << "\"";
}

void MenuFrameTest::Run(double seconds)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // Run(0.1) dispatches for about 100 ms in waits of at most 5 ms, so an idle queue cannot hold
    // it far past the end. Run(0) just empties the queue.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) loop.DispatchTimeout(5);
    while (loop.Pending()) loop.Dispatch();
}
