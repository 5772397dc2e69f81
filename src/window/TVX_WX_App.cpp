#include "window/TVX_WX_App.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <clocale>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "window/TOSBackend_wx.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"
#include "window/TVX_WindowWrapper.h"

namespace {

bool (*startModules)() = nullptr;
bool checkForOffsetOnMouseUp = false;
// Escape went down and has not come up since: a held key.
bool escapeHeld = false;
constexpr int kCommandUpdateViewportControls = 15007;
constexpr int kAppCommandHideSplash = 12024;
constexpr int kCommandToggleMaximise = 7036;
constexpr uint32_t kOwnerShowLayout = 1;  // 7036's owner that shows the layout instead of toggling it
constexpr int kTextAssignmentCancelled = 1770;

}  // namespace

void TVX_AssignStartModules(bool (*start)()) { startModules = start; }

void TVX_UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

void TVX_OnInterfaceChanged()
{
    if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) {
        app->OnInterfaceChanged();
        return;
    }
    if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->HandleInterfaceReshape();
    KZMEvents_PushEvent(kCommandUpdateViewportControls);
}

namespace TVX::GUI {

TVX_WX_App* GetTVXApp() { return wxTheApp ? dynamic_cast<TVX_WX_App*>(wxTheApp) : nullptr; }

void FreezeTVXInterfaceDrawing()
{
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
}

TVX_WX_App::TVX_WX_App() = default;

TVX_WX_App::~TVX_WX_App() { windowsStagedForDeletion.clear(); }

bool TVX_WX_App::OnInit()
{
    try {
        return StartUp();
    } catch (const std::exception& error) {
        OS.ErrorMessage("Caught the exception following exception in bool TVX_WX_App::OnInit()\n\n%s", error.what());
    } catch (...) {
        OS.ErrorMessage("Caught an unknown exception in bool TVX_WX_App::OnInit()");
    }
    return false;
}

bool TVX_WX_App::StartUp()
{
    InitializeStringGarbage();
    // GTK takes the user's locale when the toolkit starts; numbers in files
    // must keep "." whatever the desktop's language.
    TVX_UseCNumericLocale();
    wxLog::EnableLogging(false);  // the toolkit's own log boxes stay quiet for the whole run
    OS.SetMainThread();
    InstallTOSBackend_wx();
    if (startModules) return startModules();
    // Without a composition root (tests): the window alone.
    wxInitAllImageHandlers();
    mainWindow = new MainWindow;
    SetFontHeight(mainWindow, 15);
    SetTopWindow(mainWindow);
    CreateMenuOverlays();
    OnInterfaceChanged();
    return true;
}

bool TVX_WX_App::DoFilterEvents()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return mainWindow && loop && loop->IsMain() && mainWindow->IsEnabled();
}

int TVX_WX_App::FilterEvent(wxEvent& event)
{
    if (!DoFilterEvents()) return -1;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_BUTTON && dynamic_cast<wxButton*>(event.GetEventObject())) mainWindow->ClearFocus();
    auto* mouse = dynamic_cast<wxMouseEvent*>(&event);
    auto* key = dynamic_cast<wxKeyEvent*>(&event);
    if (mouse) TVX_WindowWrapper_SetModifiersDirectlyFromEvent(mouse->GetModifiers());
    if (key) TVX_WindowWrapper_SetModifiersDirectlyFromEvent(key->GetModifiers());
    if (type == wxEVT_ACTIVATE)
        for (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()); window; window = window->GetParent())
            if (dynamic_cast<wxFrame*>(window)) {
                SetTopWindow(window);
                break;
            }
    if (mouse) {
        auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (type == wxEVT_LEAVE_WINDOW && source == static_cast<wxWindow*>(mainWindow->GetGLCanvas())) {
            if (TVX_MainWindow* gl = TVX_GetMainWindow()) gl->SetMouseOverNode(nullptr);
            TVX_WindowWrapper_ShowCursor();
        }
        if (type == wxEVT_LEFT_UP && checkForOffsetOnMouseUp) {
            RemoveOffsetFromMouseDown(mainWindow);
            checkForOffsetOnMouseUp = false;
        }
        if (type == wxEVT_LEFT_DOWN) {
            TVX_Tools().SetToolFocus(source == static_cast<wxWindow*>(mainWindow->GetGLCanvas()));
            wxWindow* under = wxFindWindowAtPoint(wxGetMousePosition());
            if (auto* text = dynamic_cast<TVXwxStaticText*>(under); text && CheckCustomFlagForWindow(text, TVX_Tag_AnimateClick)) {
                SetCustomIntToWindow(text, TVX_Tag_MouseDownOffsetX, text->GetPosition().x);
                SetCustomIntToWindow(text, TVX_Tag_MouseDownOffsetY, text->GetPosition().y);
                text->Move(text->GetPosition().x + 1, text->GetPosition().y + 1);
                checkForOffsetOnMouseUp = true;
            }
            wxWindow* focus = wxWindow::FindFocus();
            if (auto* field = dynamic_cast<wxTextCtrl*>(focus); field && under && under != field)
                if (auto* spin = dynamic_cast<wxFloatSpinCtrl*>(field->GetParent())) spin->CallAfter([spin] { spin->RecreateTextCtrl(); });
        }
    }
    if (key && HandleMajorInterfaceHotkeys(*key)) return 1;
    return -1;
}

bool TVX_WX_App::HandleMajorInterfaceHotkeys(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (event.GetEventType() == wxEVT_KEY_UP && code == WXK_ESCAPE) escapeHeld = false;
    if (event.GetEventType() != wxEVT_KEY_DOWN) return false;
    if ((code >= 306 && code <= 309) || code == 396) return false;
    // A held Escape cancels once: each repeat would refresh every map and
    // rebuild the interface again, and at the keyboard's repeat rate they
    // queue up faster than they are done. (The toolkit's own repeat flag is
    // not filled in on GTK, so a repeat is a second press before a release.)
    if (code == WXK_ESCAPE) {
        if (escapeHeld) return true;
        escapeHeld = true;
    }
    TVX_WindowWrapper_SetModifiersFromGetKeys();
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    TVX_HostTools& tools = TVX_Tools();
    if (!tools.IsHotkeyAssignmentArmed()) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus())) {
            const bool spinSpace = code == ' ' && dynamic_cast<wxFloatSpinCtrl*>(field->GetParent());
            if (!spinSpace) {
                tools.DisarmHotkeyAssignment();
                return false;
            }
        }
    }
    if (IsMouseDownInViewport()) return false;
    if (tools.IsHotkeyAssignmentArmed() && code == WXK_ESCAPE) {
        OS.Message("%s", Lang.GetText(kTextAssignmentCancelled));
        OS.WarningMessage("%s", Lang.GetText(kTextAssignmentCancelled));
        tools.DisarmHotkeyAssignment();
        return true;
    }
    return tools.ProcessHotkey(code, TVX_GetKeyModifiers(), doPromptforHotkeyAssignment);
}

void TVX_WX_App::HandleViewportWindowKeyboardEvents(wxKeyEvent& event)
{
    const wxEventType type = event.GetEventType();
    TVX_KeyCallback callback = nullptr;
    if (type == wxEVT_KEY_DOWN)
        callback = TVX_WindowWrapper_Callbacks().fKeyboardFunc;
    else if (type == wxEVT_KEY_UP)
        callback = TVX_WindowWrapper_Callbacks().fKeyboardUpFunc;
    if (callback) callback(static_cast<unsigned char>(event.GetKeyCode()), 0, 0);
}

void TVX_WX_App::StageWindowForDeletion(wxWindow* window)
{
    if (!window) return;
    // A key left by a window destroyed meanwhile may name a new window at
    // the same address.
    const auto staged = windowsStagedForDeletion.find(window);
    if (staged != windowsStagedForDeletion.end() && staged->second.window) return;
    window->Hide();
    windowsStagedForDeletion[window] = {static_cast<double>(std::time(nullptr)), window};
}

void TVX_WX_App::StageChildrenForDeletion(wxWindow* window)
{
    if (!window) return;
    for (wxWindow* child : window->GetChildren()) StageWindowForDeletion(child);
}

void TVX_WX_App::DeleteWindowsStagedForDeletion()
{
    for (auto& [pointer, staged] : windowsStagedForDeletion)
        if (wxWindow* window = staged.window) window->Destroy();
    windowsStagedForDeletion.clear();
}

namespace {

// The windows frozen while the interface is rebuilt, in the order they freeze.
std::vector<wxWindow*> FreezableWindows(MainWindow* window)
{
    std::vector<wxWindow*> windows = {window->topPanel, window->bottomPanel, TVX_MenuFrame().Window()};
    for (int i = 0; i < 4; ++i) {
        windows.push_back(window->orientationComboBoxes[i]);
        windows.push_back(window->displayModeComboBoxes[i]);
    }
    return windows;
}

}  // namespace

void TVX_WX_App::FreezeInterfaceDrawing()
{
    if (!mainWindow || interfaceFrozen) return;
    interfaceFrozen = true;
    frozenWindows.clear();
    for (wxWindow* window : FreezableWindows(mainWindow)) {
        if (!window) continue;
        window->Freeze();
        frozenWindows.emplace_back(window);
    }
}

void TVX_WX_App::ThawInterfaceDrawing()
{
    if (!mainWindow || !interfaceFrozen) return;
    interfaceFrozen = false;
    for (wxWindow* window : frozenWindows)
        if (window) window->Thaw();
    frozenWindows.clear();
}

void TVX_WX_App::OnInterfaceChanged()
{
    if (!mainWindow) return;
    mainWindow->HandleInterfaceReshape();
    KZMEvents_PushEvent(kCommandUpdateViewportControls);
}

void TVX_WX_App::OnMenuFrameChanged()
{
    if (mainWindow && TVX_InterfaceRescalingInstalled()) mainWindow->HandleInterfaceReshapeMenuFrameOnly();
}

void TVX_WX_App::UpdateWholeInterface()
{
    FreezeInterfaceDrawing();
    TVX_MenuFrame().UpdateMenuFrame();
    if (mainWindow) {
        mainWindow->UpdateViewportControls();
        mainWindow->UpdateLayerComboBox();
        mainWindow->UpdateMiniBrushTipPanel();
    }
}

void TVX_WX_App::UpdateWholeMenuFrame()
{
    FreezeInterfaceDrawing();
    TVX_MenuFrame().UpdateMenuFrame();
}

void TVX_WX_App::UpdateActionPanel()
{
    FreezeInterfaceDrawing();
    TVX_MenuFrame().UpdateActionPanel();
}

void TVX_WX_App::ShowMenuFrame()
{
    FreezeInterfaceDrawing();
    KZMEvents_PushEvent(kAppCommandHideSplash);
    UpdateWholeInterface();
    TVX_MenuFrame().ShowMenuFrame(true);
}

void TVX_WX_App::ToggleMenuFrame()
{
    FreezeInterfaceDrawing();
    if (TVX_MenuFrame().MenuFrameShown()) {
        TVX_MenuFrame().ShowMenuFrame(false);
        if (mainWindow) mainWindow->ClearFocus();
        SetApplicationToForeground();
    } else {
        ShowMenuFrame();
    }
}

void TVX_WX_App::CreateMenuOverlays()
{
    // The menu frame belongs to the panels floor, which installs the service
    // that makes it; without the panels there is none.
    if (mainWindow) TVX_MenuFrame().CreateMenuFrame(mainWindow);
}

void TVX_WX_App::OnReadyToStartApplication()
{
    // The window shows the layout the start-up's empty project left, as
    // after New Project (owner 1 keeps the viewports' full-window state); a
    // toggle here took the main viewport out of the full window that the
    // project's defaults give it, and the first New Project put it back.
    if (mainWindow) KZMProcessEventNow(nullptr, kOwnerShowLayout, kCommandToggleMaximise);
    UpdateWholeInterface();
}

void TVX_WX_App::SetApplicationToForeground()
{
    if (!mainWindow) return;
    mainWindow->SetFocus();
    mainWindow->Raise();
    mainWindow->Show();
    mainWindow->Refresh(false);
    TVX_MenuFrame().RaiseIfShown();
}

}  // namespace TVX::GUI
