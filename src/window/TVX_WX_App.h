#pragma once
// TVX::GUI::TVX_WX_App: the toolkit's application object. It starts the
// program (OnInit), looks at every toolkit event before its window does
// (FilterEvent: modifiers from the event, hot keys, the click animation of
// labels), creates, freezes, rebuilds and destroys the windows of the front
// end (windows are never destroyed inside a handler: they are hidden and
// staged, and the idle timer destroys them), and leaves through the exit
// question of the main window's close box.
//
// After the toolkit starts, LC_NUMERIC is "C" again, so numbers written to
// files never follow the user's locale.
//
// Threads: the GUI thread.

#include <map>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/weakref.h>

class wxKeyEvent;
class wxWindow;

namespace TVX::GUI {

class MainWindow;

class TVX_WX_App : public wxApp {
public:
    TVX_WX_App();
    ~TVX_WX_App() override;

    bool OnInit() override;
    int OnExit() override { return 0; }
    int FilterEvent(wxEvent& event) override;

    // True only when the main window exists, the active loop is the main
    // loop and the main window is enabled.
    bool DoFilterEvents();
    // Hot keys of a key-down: true when the key was used (the event stops).
    bool HandleMajorInterfaceHotkeys(wxKeyEvent& event);
    // A key-down goes to the window wrapper's keyboard callback, a key-up to
    // its key-up callback, as (key code cut to 8 bits, 0, 0), with no filter
    // for modifier or special keys; other events and empty slots do nothing.
    // The event filter does not use it: keys reach the OpenGL side as hot keys.
    void HandleViewportWindowKeyboardEvents(wxKeyEvent& event);

    void StageWindowForDeletion(wxWindow* window);
    void StageChildrenForDeletion(wxWindow* window);
    void DeleteWindowsStagedForDeletion();
    size_t StagedWindowCount() const { return windowsStagedForDeletion.size(); }

    void FreezeInterfaceDrawing();
    void ThawInterfaceDrawing();
    bool IsInterfaceFrozen() const { return interfaceFrozen; }

    // Re-lays out the main window and queues command 15007.
    void OnInterfaceChanged();
    void OnMenuFrameChanged();
    void UpdateWholeInterface();
    void UpdateWholeMenuFrame();
    void UpdateActionPanel();
    void ShowMenuFrame();
    void ToggleMenuFrame();
    void CreateMenuOverlays();
    void OnReadyToStartApplication();
    void SetApplicationToForeground();
    float GetRescaleRatioX() const { return 1.0f; }
    float GetRescaleRatioY() const { return 1.0f; }

    // Start-up after the toolkit exists, without the toolkit's entry (tests
    // call it on an application object of their own): the steps of OnInit.
    bool StartUp();

    MainWindow* mainWindow = nullptr;  // owned by the toolkit
    bool interfaceFrozen = false;
    bool rescaleMenuFrame = false;
    bool semiTransparentMenu = false;
    const bool showMiniBrushTip = true;
    bool doPromptforHotkeyAssignment = true;

private:
    // What the last freeze froze, thawed in the same order: the menu frame can
    // be re-created (and its old one destroyed) in between.
    std::vector<wxWeakRef<wxWindow>> frozenWindows;
    // Weak: a staged window goes with its parent when that is destroyed
    // first (staged too, or deleted by its owner), and is then skipped.
    struct WindowDestructor {
        double timeStaged = 0;
        wxWeakRef<wxWindow> window;
    };
    std::map<wxWindow*, WindowDestructor> windowsStagedForDeletion;
};

// The application object, or null while none exists (tests without one).
TVX_WX_App* GetTVXApp();

// Freezes the interface's drawing; nothing without an application object.
void FreezeTVXInterfaceDrawing();

}  // namespace TVX::GUI

// The toolkit application object's OnInterfaceChanged, or, without one, the
// main window's re-layout and command 15007.
void TVX_OnInterfaceChanged();
// Restores the "C" number format after the toolkit may have taken the user's.
void TVX_UseCNumericLocale();

// The start-up of the program as the toolkit's entry runs it: installed by
// the composition root (the core start-up, the modules and the window's
// creation through TVX_Gui); false ends the program. Without one the window
// starts on its own.
void TVX_AssignStartModules(bool (*startModules)());
