#pragma once
// TOS: the program's one gateway to the operating system and the window
// toolkit for everything that is not drawing. One global instance, `OS`.
//
// Threads: modal boxes, dialogs and DoProgress act only on the main thread;
// called elsewhere they return the neutral answer at once. Message lines call
// their hooks on the calling thread (the front end guards its list itself).
// Texts that come from files or the user must be passed through "%s".

#include <functional>
#include <string>

#include "core/KZMTimer.h"
#include "core/TOSBackend.h"

class TOS {
public:
    using TextHook = std::function<void(const char* text)>;
    using CommandTextHook = std::function<void(int command, const char* text)>;
    using PlainHook = std::function<void()>;

    TOS();
    ~TOS();
    TOS(const TOS&) = delete;
    TOS& operator=(const TOS&) = delete;

    // --- Modal message boxes (texts cut at 999 characters) ---
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True when OK was pressed; false off the main thread.
    bool MessageOkCancel(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True when Yes was pressed; the default button is Yes only when `yesIsDefault`.
    bool MessageYesNoB(bool yesIsDefault, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Yes/No with No as the default.
    bool MessageYesNo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // 0 Yes, 1 No, 2 Cancel (or closed any other way, or off the main thread).
    int MessageYesNoCancel(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // --- Message lines: nothing happens while the hook is missing ---
    void PrintMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WarningMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintMessageNoRepeat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WarningMessageNoRepeat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintMessageNoRepeatB(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintHint(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintMessageWithEvent(int command, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void DebugMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ClearMessages();
    const char* GetLastMessage() const { return lastMessage.c_str(); }

    void AssignOnDoProgress(PlainHook hook) { OnDoProgress = std::move(hook); }
    void AssignOnPrintMessage(TextHook hook) { OnPrintMessage = std::move(hook); }
    void AssignOnWarningMessage(TextHook hook) { OnWarningMessage = std::move(hook); }
    void AssignOnWarningMessageNoRepeatFailed(TextHook hook) { OnWarningMessageNoRepeatFailed = std::move(hook); }
    void AssignOnPrintMessageNoRepeatFailed(TextHook hook) { OnPrintMessageNoRepeatFailed = std::move(hook); }
    void AssignOnPrintHint(TextHook hook) { OnPrintHint = std::move(hook); }
    void AssignOnPrintMessageWithEvent(CommandTextHook hook) { OnPrintMessageWithEvent = std::move(hook); }
    void AssignOnDebugMessage(TextHook hook) { OnDebugMessage = std::move(hook); }
    void AssignOnClearMessages(PlainHook hook) { OnClearMessages = std::move(hook); }

    // --- Dialog state ---
    void BeforeDialog();
    void BeforeFileDialog();
    void AfterDialog();
    void AfterFileDialog();
    static bool IsInDialog();
    bool CheckToSeeIfDialogCrashedProgramLastTime() const { return false; }

    // --- System facts and keys ---
    // Processor count clamped to 1..32, computed once at construction.
    int GetNumberOfCPUs() const { return cpuCount; }
    // Clamps a count the platform reported (-1 when unknown) to 1..32.
    static int ClampProcessorCount(int reported);
    void SetAltHeld(bool held) { altHeld = held; }
    void SetCtrlHeld(bool held) { ctrlHeld = held; }
    void SetShiftHeld(bool held) { shiftHeld = held; }
    bool IsAltHeld() const { return altHeld; }
    bool IsCtrlHeld() const { return ctrlHeld; }
    bool IsShiftHeld() const { return shiftHeld; }
    bool IsShiftHeldRightNow() const;
    bool IsCtrlHeldRightNow() const;
    bool IsAltHeldRightNow() const;
    bool IsEscHeldRightNow() const;

    // --- Progress: the hook runs at most every 0.5 s, on the main thread ---
    void InProgress();
    void NotInProgress();
    bool IsInProgress() const { return inProgress; }
    void DoProgress();
    void ResetProgressTime();
    double GetProgressTime() const;

    void BeginDrawing() { drawingInProgress = true; }
    void EndDrawing() { drawingInProgress = false; }
    bool IsDrawingInProgress() const { return drawingInProgress; }

    // --- Others ---
    void Pause(int milliseconds);
    void Beep();
    bool SetClipboardText(const char* text);
    // Copies at most size - 1 characters; true when the buffer is not empty.
    bool GetClipboardText(char* buffer, int size);
    bool LaunchURL(const char* url);
    // Starts the command without waiting; false when it could not be started.
    bool LaunchApp(const char* commandLine);
    // Ends the process. Status 0 for a normal exit, non-zero after an error.
    [[noreturn]] void Exit(int status = 0);

    // Empty on this platform.
    void RestoreWindowIfMinimized() {}
    void* GetWindowHandle(const char*) { return nullptr; }
    long GetMainWindowStyle() const { return 0; }
    long GetToolWindowStyle() const { return 0; }
    long GetDialogWindowStyle() const { return 0; }
    void MaximizeWindow(void*) {}
    void MinimizeWindow(void*) {}
    bool UserMouseMotionWaiting() const { return false; }
    bool UserInputWaiting() const { return false; }
    bool PopMouseMotionEvent(int&, int&) { return false; }

    // --- Threads ---
    // The toolkit's main thread: the thread that built OS, until the front end says otherwise.
    static bool IsMainThread();
    static void SetMainThread();

    // Last pointer position, written by the front end's motion handlers; -1 at start.
    int lastMouseX = -1;
    int lastMouseY = -1;

    // Start-up's dialog hooks (assigned directly).
    PlainHook OnDialogOpen;
    PlainHook OnDialogClose;
    // The front end's progress dialog is paused while a modal box is up.
    PlainHook OnProgressPause;
    PlainHook OnProgressResume;

private:
    friend class TOS_OnDialogOpenClose;
    TOSAnswer ShowBox(TOSButtons buttons, TOSIcon icon, TOSAnswer defaultButton, const char* caption,
                      const std::string& text);
    void PrintNoRepeat(const TextHook& shown, const TextHook& repeated, const std::string& text);

    std::string lastMessage;  // last text shown on the message or warning line
    int cpuCount = 1;
    bool altHeld = false;
    bool ctrlHeld = false;
    bool shiftHeld = false;
    bool inDialog = false;
    bool inProgress = false;
    bool drawingInProgress = false;
    TKZMTimer progressTimer;  // time since the progress hook last ran

    PlainHook OnDoProgress;
    TextHook OnPrintMessage;
    TextHook OnWarningMessage;
    TextHook OnWarningMessageNoRepeatFailed;
    TextHook OnPrintMessageNoRepeatFailed;
    TextHook OnPrintHint;
    CommandTextHook OnPrintMessageWithEvent;
    TextHook OnDebugMessage;
    PlainHook OnClearMessages;
};

extern TOS OS;

// Brackets every modal box and dialog: pauses the progress display, marks the
// program as in a dialog and calls the open hook; undoes it all on destruction.
class TOS_OnDialogOpenClose {
public:
    TOS_OnDialogOpenClose(const TOS::PlainHook& onOpen, const TOS::PlainHook& onClose);
    ~TOS_OnDialogOpenClose();
    TOS_OnDialogOpenClose(const TOS_OnDialogOpenClose&) = delete;
    TOS_OnDialogOpenClose& operator=(const TOS_OnDialogOpenClose&) = delete;

private:
    TOS::PlainHook onOpen;
    TOS::PlainHook onClose;
};

// Tablet pressure: raw pen pressure of the latest pointer event (0..1), stored
// by the window layer; 1.0 at start.
extern float KZMTabletPressure_OSX_Cocoa;
// The application's tablet settings; start-up points these at its own fields.
extern float* KZMTablet_Sensitivity;
extern float* KZMTablet_Cutoff;
// 1.0 for a mouse (no pressure reported), else the adjusted pressure.
float KZMTablet_GetPressure();
// x = max(p - cutoff, 0) / (1 - cutoff), raised to (2 sensitivity) four times.
float KZMTablet_AdjustPressure(float p);
