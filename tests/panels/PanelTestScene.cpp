/*
 * Puts a panel under test into a real window and replaces its surroundings with recorders. SetUp
 * starts the application and then installs hooks that append pushed commands, modes and menus to
 * the fixture's vectors. The static helpers find a panel's direct children, send them synthetic
 * events and read back what they show. One frame and region last for the whole process, while the
 * panels in the region are destroyed after each test, before the application stops.
 */
#include "panels/PanelTestScene.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/checkbox.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_ManagerSlots.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommands.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"

namespace {

// The frame of the action panel region, created once: the toolkit cannot
// be started twice in one process.
struct Toolkit {
    Toolkit()
    {
        // Static because wxEntryStart takes argc by reference and the toolkit may still use the
        // arguments after this constructor returns.
        static int argc = 1;
        static char name[] = "test_panels_gl";
        static char* argv[] = {name, nullptr};
        // Another fixture of this program may have started the toolkit already.
        if (!wxTheApp) {
            wxApp::SetInstance(new wxApp);
            // On failure region stays null, and SetUp's assertion then fails in each test, as the
            // start is not tried again.
            if (!wxEntryStart(argc, argv)) return;
        }
        frame = new wxFrame(nullptr, wxID_ANY, "panels", wxPoint(0, 0), wxSize(770, 468));
        region = new wxPanel(frame, wxID_ANY, wxPoint(461, 0), wxSize(308, 468), 0, "panel");
        frame->Show();
    }
    wxFrame* frame = nullptr;
    wxPanel* region = nullptr;
};

Toolkit& TheToolkit()
{
    static Toolkit toolkit;
    return toolkit;
}

}  // namespace

wxWindow* PanelTest::Region() { return TheToolkit().region; }

void PanelTest::SetUp()
{
    // A failed assertion leaves SetUp at once, but TearDown still runs, hence its own check of
    // Region().
    ASSERT_NE(Region(), nullptr) << "the toolkit could not start";
    TVX_InstallToolHooks();
    TVX_InstallIOManager();
    // Registered before StartApplication so that the factory is in place when the application
    // starts.
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, TVX_MakeManager<TestViewportManager>);
    StartApplication();
    messages.clear();
    KZMEvents_Clean();
    KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
        queued.push_back(event->GetCommand());
        return true;
    });
    // The program's dispatcher with every named command; the front end's
    // hooks the panels call then record instead.
    TVX::GUI::InstallEventDispatch();
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.SetActionPanelMode.Install([this](int mode) { modes.push_back(mode); });
    frontEnd.SetSecondaryMenu.Install([this](int menu) { menus.push_back(menu); });
    frontEnd.UpdateActionPanel.Install([this] { ++actionPanelUpdates; });
}

void PanelTest::TearDown()
{
    // The region outlives the test, so its panels are removed by hand, while the application they
    // were built against still runs. Window pointers a test got from Build, Box or Spinners are
    // dead after this.
    if (Region()) Region()->DestroyChildren();
    TVX_GetNamedCommands().Clear();
    StopApplication();
    KZMEvents_Clean();
}

TVX_IOManager* PanelTest::IO() const { return TVX_IO(); }

TVX_Object* PanelTest::ImportBase()
{
    if (!IO() || !IO()->ImportObject(TARVIX_SHARED_DATA "/makehuman/base.obj")) return nullptr;
    return TVX_Objects()->GetCurrentObject();
}

void PanelTest::Populate(TVX::GUI::BaseWindowUtilitiesPanel* panel, TVX_Thingy* item, int count)
{
    // The order of these calls shows in the results: Texts, Entries and Spinners list children in
    // creation order, so what one step adds comes before what the next adds.
    panel->SetReferenceItem(item);
    panel->PopulateParameters(item, count);
    panel->PopulateManagerMenu();
    panel->PopulateActionMenu();
}

void PanelTest::Drain()
{
    // The toolkit's main loop is not entered here, so a temporary loop is made the active one
    // until the function returns.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    while (loop.Pending()) loop.Dispatch();
}

std::vector<std::string> PanelTest::Texts(wxWindow* panel, const char* name)
{
    std::vector<std::string> texts;
    for (wxWindow* child : panel->GetChildren()) {
        // Only the first word of the window's name counts: "label 3" matches "label", and a name
        // without a space is compared whole.
        if (child->GetName().BeforeFirst(' ') != name) continue;
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabelText().utf8_string());
        else
            texts.push_back(child->GetLabel().utf8_string());
    }
    return texts;
}

wxCheckBox* PanelTest::Box(wxWindow* panel, const std::string& caption)
{
    for (wxWindow* child : panel->GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(child); box && box->GetLabel().utf8_string() == caption) return box;
    return nullptr;
}

void PanelTest::Tick(wxCheckBox* box, bool checked)
{
    // SetValue sends no event, so the checkbox event is built by hand. The handlers have run by
    // the time Tick returns.
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(checked ? 1 : 0);
    box->ProcessWindowEvent(event);
}

std::vector<TVX::GUI::wxFloatSpinCtrl*> PanelTest::Spinners(wxWindow* panel)
{
    std::vector<TVX::GUI::wxFloatSpinCtrl*> found;
    for (wxWindow* child : panel->GetChildren())
        if (auto* spinner = dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(child)) found.push_back(spinner);
    return found;
}

void PanelTest::Type(TVX::GUI::wxFloatSpinCtrl* spinner, const char* text)
{
    // ChangeValue, unlike SetValue, sends no text event, so the spinner first reacts in
    // OnTextEntered. Drain then delivers what it posted.
    spinner->TextCtrl()->ChangeValue(text);
    spinner->OnTextEntered(true);
    Drain();
}

std::vector<MenuEntry> PanelTest::Entries(wxWindow* panel)
{
    std::vector<MenuEntry> entries;
    for (wxWindow* child : panel->GetChildren()) {
        const std::string command = GetCustomStringFromWindow(child, TVX_Tag_CallbackName);
        auto* text = dynamic_cast<TVX::GUI::TVXwxStaticText*>(child);
        // An entry needs both a command and the custom text class, so plain captions without a
        // command are left out.
        if (command.empty() || !text) continue;
        entries.push_back({text->GetLabelText().utf8_string(), command, child->IsEnabled()});
    }
    return entries;
}

void PanelTest::Press(wxWindow* window)
{
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(window);
    window->ProcessWindowEvent(press);
}

std::vector<wxWindow*> PanelTest::Children(wxWindow* panel)
{
    // A copy of the list, so a caller can go on walking it when the panel gains or loses children.
    return std::vector<wxWindow*>(panel->GetChildren().begin(), panel->GetChildren().end());
}
