// The OpenGL main window's window callbacks and the hooks it installs in OS
// and the command queue. Every guarded callback runs one at a time and not
// while a dialog of OS is open; an exception is reported with the callback's
// name; the end requests a redisplay when commands wait and drains the queue.
#include <new>
#include <stdexcept>
#include <string>

#include "commands/TVX_Events.h"
#include "core/KZMErrors.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

bool insideEvent = false;  // TEventOneAtATimeLocker::InsideEvent

// The one-at-a-time guard: false (nothing runs) while another callback runs
// or a dialog is open; otherwise holds the flag until destroyed.
class OneAtATime {
public:
    // A nested guard finds the flag already set and gets entered == false, so its callback returns
    // at once while the outer one carries on undisturbed.
    OneAtATime() : entered(!insideEvent && !TOS::IsInDialog())
    {
        if (entered) insideEvent = true;
    }
    ~OneAtATime()
    {
        // Only the guard that set the flag clears it. If a refused guard cleared it too, the outer
        // callback would lose its protection halfway through.
        if (entered) insideEvent = false;
    }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;
    explicit operator bool() const { return entered; }

private:
    bool entered;
};

// The queue is peeked before it is drained, because afterwards it could be empty and the redraw
// for those commands would not be requested. Callbacks holding a OneAtATime run this with the flag
// still set, so a guarded callback triggered by a command is refused.
void End()
{
    if (KZMEvents_PeekEvent()) TGui_PostRedisplay();
    TVX_ProcessEvents();
}

// A return inside the work lambda leaves only the lambda, so a caller that bails out on a null
// window still reaches the End() after this call.
template <class Work>
void Guarded(const char* place, Work work)
{
    try {
        work();
    }
    KZM_CATCH_AND_REPORT(place)
}

// Text 1066, or this program's own wording while the table leaves it empty.
const char* ToolErrorText()
{
    const char* text = Lang.GetText(1066);
    return *text ? text
                 : "Sorry, the current tool ran into an error. Please report what you were doing when it happened.";
}

// Hides the viewport cursor while the current tool draws its own and the
// pointer is over a viewport panel.
void UpdateCursor(TVX_MainWindow* window, bool considerDrag)
{
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    // Without a tool nobody else would draw a pointer, so the system cursor stays. During a drag
    // it also stays, but only for callers that pass considerDrag; MotionCB does, PassiveCB does
    // not.
    if (!tool || (considerDrag && window->GetDragDropNode())) {
        TVX_WindowWrapper_ShowCursor();
        return;
    }
    try {
        // dynamic_cast yields null for a null node as well, so a pointer over no widget counts as
        // not being over a panel.
        const bool overPanel = dynamic_cast<TVX_ViewportPanel*>(window->GetMouseOverNode()) != nullptr;
        if (tool->DrawsOwnMouseCursor() && overPanel)
            TVX_WindowWrapper_HideCursor();
        else
            TVX_WindowWrapper_ShowCursor();
    } catch (...) {
        // The failing call may have been the tool's own, so the cursor is shown again rather than
        // left hidden from an earlier move.
        OS.WarningMessage("%s", ToolErrorText());
        TVX_WindowWrapper_ShowCursor();
    }
}

constexpr int kCommandImportPanel = 15003;
constexpr int kCommandConsiderImport = 15005;
constexpr int kTextOpenProject = 381;

// Sets window even when it returns false, and it may then be null, so callers must test the result
// before using it.
bool MessageHooksLive(TVX_MainWindow*& window)
{
    window = TVX_GetMainWindow();
    return TVX_App().IsStarted() && window && window->messageListNode;
}

}  // namespace

bool TVX_IsInsideWindowCallback() { return insideEvent; }

// Climbs from the hit node through pass-through parents but stops below the main window. A
// pass-through label on a panel therefore resolves to the panel, while a pass-through direct child
// of the window is returned itself. Null means nothing was hit.
TGui_Node* TVX_MainWindow::NodeForDrop(int x, int y)
{
    TGui_Node* found = nullptr;
    GetNodeFromPoint(firstChild, x, y, &found);
    // Input that a pass-through node lets through goes to its parent.
    while (found && found->passThrough && found->parent && found->parent != this) found = found->parent;
    return found;
}

void TVX_MainWindow::DisplayCB()
{
    OneAtATime guard;
    if (!guard) return;
    if (TVX_MainWindow* window = TVX_GetMainWindow()) window->Display();
}

void TVX_MainWindow::ReshapeCB(int newWidth, int newHeight)
{
    OneAtATime guard;
    // A zero dimension is dropped before any layout, so the panels and the message window keep
    // their last usable sizes.
    if (!guard || newWidth == 0 || newHeight == 0) return;
    Guarded("TVX_MainWindow::ReshapeCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        int messageHeight = 0;
        // Must be worked out before Reshape, while window->height is still the old height. The
        // message window keeps its share of the canvas: 120 of 800 pixels becomes 150 at a new
        // height of 1000, but at 300 the share of 45 is raised to 50.
        if (window->messageWindow && window->height > 0)
            messageHeight = std::max(50, window->messageWindow->height * newHeight / window->height);
        window->Reshape(newWidth, newHeight);
        if (window->messageWindow && messageHeight > 0) {
            window->messageWindow->height = messageHeight;
            // Anchors the message window to the bottom edge using the height after Reshape: with
            // 1000 and 150 its top lands at y = 850.
            window->messageWindow->SetPosition(window->messageWindow->x, window->height - messageHeight);
        }
        TVX_Viewports().OnAllViewportsChanged();
        TVX_App().RestartLastInputTimer();
    });
    End();
}

void TVX_MainWindow::MouseCB(int button, int state, int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::MouseCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        // Stored before the press is routed, so handlers see the current position. OnMotion
        // compares against the same pair and ignores a motion to this pixel.
        OS.lastMouseX = x;
        OS.lastMouseY = y;
        window->OnMouse(button, state, x, y);
        if (TGui_Node* holder = window->GetOnMouseDownNode()) {
            // A press held by something other than a viewport panel takes the focus from the tool,
            // and KeyboardCB then stops passing keys to it.
            if (!dynamic_cast<TVX_ViewportPanel*>(holder)) TVX_Tools().SetToolFocus(false);
            // Compared with the current panel only: holding a different viewport panel keeps the
            // tool focus but still releases the wheel lock.
            if (holder != window->GetCurrentViewportPanel() && IsMouseWheelLocked()) UnlockMouseWheel();
        }
    });
    End();
}

void TVX_MainWindow::DoubleClickCB(int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::DoubleClickCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        OS.lastMouseX = x;
        OS.lastMouseY = y;
        window->OnDoubleClick2(x, y);
        // Applies the same focus and wheel-lock rules as MouseCB, since a double click can also
        // leave a widget holding the mouse.
        if (TGui_Node* holder = window->GetOnMouseDownNode()) {
            if (!dynamic_cast<TVX_ViewportPanel*>(holder)) TVX_Tools().SetToolFocus(false);
            if (holder != window->GetCurrentViewportPanel() && IsMouseWheelLocked()) UnlockMouseWheel();
        }
    });
    End();
}

void TVX_MainWindow::OnMotion(int x, int y)
{
    // Skips repeated reports of one position, so neither the widgets nor the last-input timer
    // react when the pointer has not moved.
    if (x == OS.lastMouseX && y == OS.lastMouseY) return;
    OS.lastMouseX = x;
    OS.lastMouseY = y;
    ProcessMouseMotion(x, y);
    ProcessMouseOverMouseDownViewports();
    TVX_App().RestartLastInputTimer();
    // Under MotionCB this drain happens inside Guarded, so an exception from a command is reported
    // under that callback's name; the End() there handles what is left.
    End();
}

void TVX_MainWindow::MotionCB(int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::MotionCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        UpdateCursor(window, true);
        window->OnMotion(x, y);
    });
    End();
}

void TVX_MainWindow::PassiveCB(int x, int y)
{
    static bool wasPolyInfoNodeVisible = false;
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::PassiveCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        try {
            window->ProcessPassiveMouseMotion(x, y);
        } catch (...) {
            // A widget's passive handler failing must not stop the hover work.
        }
        // While a widget holds the mouse, hover work stops here and the stored position stays as
        // it was.
        if (window->GetOnMouseDownNode()) return;
        OS.lastMouseX = x;
        OS.lastMouseY = y;
        TVX_App().OnIdleOrPassive();
        TGui_Node* marker = window->lockIconNode;
        // Sampled before the marker may be hidden below, because the redraw decision needs its
        // state from the start of this move.
        const bool visibleAtStart = marker && marker->visible;
        const bool overPanel = dynamic_cast<TVX_ViewportPanel*>(window->GetMouseOverNode()) != nullptr;
        if (!overPanel && visibleAtStart) {
            marker->Hide();
            TGui_PostRedisplay();
        }
        // Redraws for one more move after the marker was last seen, so its image is cleared. Seen
        // on move 1 and gone on moves 2 and 3: moves 1 and 2 redraw, move 3 does not.
        if (visibleAtStart || wasPolyInfoNodeVisible) TGui_PostRedisplay();
        wasPolyInfoNodeVisible = visibleAtStart;
        TGui_BlankApp::PassiveCB(x, y);
        window->ProcessMouseOverMouseDownViewports();
        UpdateCursor(window, false);
    });
}

void TVX_MainWindow::MouseWheelCB(int direction)
{
    // A locked wheel drops the event entirely, including the queue drain.
    if (IsMouseWheelLocked()) return;
    if (TVX_MainWindow* window = TVX_GetMainWindow()) window->ProcessMouseWheel(direction);
    End();
}

void TVX_MainWindow::KeyboardCB(unsigned char key, int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::KeyboardCB()", [&] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (!window) return;
        if (key == 27) TVX_WindowWrapper_ShowCursor();
        TVX_HostTool* tool = TVX_Tools().CurrentTool();
        // The tool gets the key first, but does not consume it: the widget tree receives the same
        // key next.
        if (TVX_Tools().DoesToolHaveFocus() && tool) tool->OnKeyPress(TVX_CurrentMesh(), key);
        window->ProcessKey(key, x, y, TVX_GetKeyModifiers());
        TVX_App().RestartLastInputTimer();
    });
    End();
}

void TVX_MainWindow::SpecialCB(int key, int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::SpecialCB()", [&] {
        if (TVX_MainWindow* window = TVX_GetMainWindow()) window->ProcessSpecialKey(key, x, y, TVX_GetKeyModifiers());
        TVX_App().RestartLastInputTimer();
    });
    End();
}

void TVX_MainWindow::IdleCB()
{
    OneAtATime guard;
    if (!guard) return;
    // Drains first, so waiting commands run before the idle work; commands that work queues wait
    // for a later drain.
    End();
    Guarded("TVX_MainWindow::IdleCB()", [] {
        if (TVX_MainWindow* window = TVX_GetMainWindow()) window->ProcessIdle();
    });
}

void TVX_MainWindow::VisibilityCB(int visible)
{
    OneAtATime guard;
    if (!guard) return;
    Guarded("TVX_MainWindow::VisibilityCB()", [&] { TGui_BlankApp::VisibilityCB(visible); });
    if (visible == 1) End();
}

int TVX_MainWindow::ExitCB()
{
    OneAtATime guard;
    // Answers 0 during another callback or an open dialog, without asking the application.
    if (!guard) return 0;
    return TVX_App().ExitRequested() ? 1 : 0;
}

// The drag position is not used; the callback just keeps the queue moving during a drag.
void TVX_MainWindow::DragCB(int, int) { End(); }

void TVX_MainWindow::DragDropCB(const char* path, int x, int y)
{
    OneAtATime guard;
    if (!guard) return;
    TVX_MainWindow* window = TVX_GetMainWindow();
    if (!window || !path || !TOS::FileExists(path)) return;
    // The drop arrives in canvas pixels with y counted from the top, as the
    // widget tree counts it: it is looked up where it was dropped.
    TGui_Node* node = window->NodeForDrop(x, y);
    if (!node) return;
    std::string extension;
    GetExtensionFromFileName(extension, path);
    // Projects are accepted on any widget found, whereas objects and images need a viewport panel.
    // Answering No also ends the drop.
    if (KZMstrcmpi(extension.c_str(), "tarvix") == 0) {
        if (OS.MessageYesNo("%s", Lang.GetText(kTextOpenProject))) TVX_Import().LoadProjectFromFile(path);
        return;
    }
    if (dynamic_cast<TVX_ViewportPanel*>(node)) {
        if (TVX_Import().IsObjectImportType(extension.c_str())) {
            // Must come first: the two calls after it take no path and work on the file registered
            // here.
            TVX_Import().ConsiderImportingFile(path);
            if (TVX_Import().ImportRequiresDialog())
                KZMEvents_PushEvent(kCommandImportPanel);
            else
                TVX_Import().ImportPendingFile();
            return;
        }
        if (TVX_Import().IsImageImportType(extension.c_str())) {
            auto event = std::make_unique<KZMEvent>(kCommandConsiderImport);
            event->AssignStringParameter(path, 0);
            KZMEvents_PushEvent(std::move(event));
            return;
        }
    }
    // Reached for a file type that is not supported, or for an object or image dropped outside the
    // panels.
    OS.Beep();
    End();
}

void TVX_MainWindow::DoProgress()
{
    TVX_MainWindow* window = TVX_GetMainWindow();
    if (!window || OS.IsDrawingInProgress()) return;
    // Cycles through 0 to 5 dots: after 5 the increment gives 6, which wraps to 0.
    if (++window->progressCounter > 5) window->progressCounter = 0;
    DrawProgressCB();
}

void TVX_MainWindow::DrawProgressCB()
{
    static std::string lastMessage;
    TVX_MainWindow* window = TVX_GetMainWindow();
    std::string title = TVX_App().Title();
    // With title "App", message "Saving" and a counter of 3 this gives "App-Saving...". Once
    // progress ends, the plain title differs from the last one and is set again.
    if (OS.IsInProgress() && window)
        title += "-" + TVX_App().CustomProgressMessage() + std::string(static_cast<size_t>(window->progressCounter), '.');
    if (title == lastMessage) return;
    lastMessage = title;
    TVX_WindowWrapper_SetWindowTitle(title.c_str());
}

namespace {

// Prints into the OpenGL message list at once, or, while a frame is drawn or
// off the GUI thread, keeps the message for after the next frame.
void PrintOrKeep(const char* text, int eventID, int kind, bool warning)
{
    TVX_MainWindow* window = nullptr;
    if (!MessageHooksLive(window)) return;
    // std::mutex cannot be locked again by its holder, so nothing called below may print through
    // these hooks on the same thread.
    std::lock_guard<std::mutex> lock(MessageMutex);
    // The flash happens at once even if the warning's text is kept until after the frame.
    if (kind == 1 && TOS::IsMainThread()) window->messageListNode->Flash(false);
    if (OS.IsDrawingInProgress() || !TOS::IsMainThread())
        window->AddPendingMessage(text, eventID, kind);
    else if (kind == 3)
        window->PrintHint(window->hintAreaNode, text);
    else
        window->DoPrintMessage(window->messageListNode, text, true, false, warning, kind == 2 ? eventID : -1);
}

}  // namespace

void Tarvix_OnPrintMessageWithEvent(int command, const char* text) { PrintOrKeep(text, command, 2, true); }
void Tarvix_OnPrintMessage(const char* text) { PrintOrKeep(text, 0, 0, false); }
void Tarvix_OnWarningMessage(const char* text) { PrintOrKeep(text, 0, 1, true); }
void Tarvix_OnPrintHint(const char* text) { PrintOrKeep(text, 0, 3, false); }

void Tarvix_OnPrintMessageNoRepeatFailed(const char*)
{
    TVX_MainWindow* window = nullptr;
    if (!MessageHooksLive(window)) return;
    std::lock_guard<std::mutex> lock(MessageMutex);
    if (TOS::IsMainThread()) window->messageListNode->Flash(true);
}

void Tarvix_OnDebugMessage(const char* text)
{
    TVX_MainWindow* window = nullptr;
    // Only texts containing "GGG-" reach the list. The null test must precede the search, and
    // debug texts from other threads are dropped, not kept.
    if (!text || !KZMstrstri(text, "GGG-") || !TOS::IsMainThread() || !MessageHooksLive(window)) return;
    std::lock_guard<std::mutex> lock(MessageMutex);
    // Flashing on a repeated first line is switched off for this print only, then put back to the
    // caller's setting.
    const bool flash = DoFlashOnRepeatMessage;
    DoFlashOnRepeatMessage = false;
    window->DoPrintMessage(window->messageListNode, text, true, false, false, -1);
    DoFlashOnRepeatMessage = flash;
}

void Tarvix_OnClearMessages()
{
    // The notices are reset even without a window or off the GUI thread; only emptying the list
    // depends on those. Messages still pending from a frame are not removed.
    TVX_App().ResetOneTimeNotices();
    TVX_MainWindow* window = TVX_GetMainWindow();
    if (!window || !window->messageListNode || !TOS::IsMainThread()) return;
    std::lock_guard<std::mutex> lock(MessageMutex);
    window->messageListNode->Empty();
}

bool Tarvix_OnPushEvent(KZMEvent*) { return TVX_GetMainWindow() != nullptr; }

// May run before the main window exists, as each installed hook checks for it.
void TVX_InstallMainWindowHooks()
{
    OS.AssignOnDoProgress(TVX_MainWindow::DoProgress);
    OS.AssignOnPrintMessageWithEvent(Tarvix_OnPrintMessageWithEvent);
    OS.AssignOnDebugMessage(Tarvix_OnDebugMessage);
    OS.AssignOnClearMessages(Tarvix_OnClearMessages);
    KZMEvents_AssignOnPushEvent(Tarvix_OnPushEvent);
}
