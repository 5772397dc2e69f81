#pragma once
// TOS: the program's one gateway to the operating system and the window
// toolkit for everything that is not drawing. One global instance, `OS`.
//
// Threads: modal boxes, dialogs and DoProgress act only on the main thread;
// called elsewhere they return the neutral answer at once. Message lines call
// their hooks on the calling thread (the front end guards its list itself).
// Texts that come from files or the user must be passed through "%s".
//
// Paths use "/" as separator; folder results always end in "/". Path results
// are std::strings, so no path is ever cut or overflows a buffer.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMTimer.h"
#include "core/TOSBackend.h"

class TOSWarningHold;

class TOS {
public:
    using TextHook = std::function<void(const char* text)>;
    using CommandTextHook = std::function<void(int command, const char* text)>;
    using PlainHook = std::function<void()>;
    // Folder walk hooks: folders end in "/", file names are bare.
    using FolderHook = std::function<void(const char* folder, void* userData)>;
    using FileHook = std::function<void(const char* folder, const char* file, void* userData)>;

    TOS();
    ~TOS();
    TOS(const TOS&) = delete;
    TOS& operator=(const TOS&) = delete;

    // --- Modal message boxes (texts cut at 999 bytes, never inside a UTF-8
    // letter; message lines the same, hints and command messages at 9999) ---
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
    // Warning lines of the main thread go into a TOSWarningHold while one
    // lives (see below); the other lines are never held.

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
    // The processors the calling thread may run on (those online, fewer
    // where it is bound to a set of them), or -1 when the platform cannot
    // tell. GetNumberOfCPUs is this, clamped, on the main thread at start.
    static int CountUsableProcessors();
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
    // Puts a picture on the system clipboard: `rgb` holds width x height
    // triples in the image-map layout (rows from the bottom); `alpha`
    // (optional) width x height bytes with rows from the top, kept as given.
    // False for a missing picture or a size below 1 x 1 or above the
    // largest the toolkit holds, without a toolkit clipboard, or when the
    // clipboard refuses it. GUI thread only; nothing in the program calls it.
    bool SetClipboardImage(const unsigned char* rgb, int width, int height, const unsigned char* alpha);
    // Takes back a picture that SetClipboardImage put there: true when the
    // clipboard holds one; then `alpha` is as it was given (empty when none
    // was), `rgb` the colours of the clipboard's bitmap in the image-map
    // layout (empty when it holds none of that size), `width` and `height`
    // the picture's size. False, with every argument emptied, otherwise.
    bool GetClipboardImage(std::vector<unsigned char>& rgb, int& width, int& height, std::vector<unsigned char>& alpha);
    // Saves the clipboard's bitmap (whatever program put it there) to an
    // image file whose extension picks the format (JPEG at quality 100),
    // replacing the file only when the new one is complete. False when there
    // is no bitmap or it cannot be saved.
    bool WriteClipboardImageToFile(const char* path);
    bool LaunchURL(const char* url);
    // Starts the command without waiting; false when it could not be started.
    bool LaunchApp(const char* commandLine);
    // Frees the stored arguments, removes the private temporary folder and
    // ends the process. Status 0 for a normal exit, non-zero after an error.
    [[noreturn]] void Exit(int status = 0);

    // --- Start-up and arguments ---
    // The first call of start-up: the installation folder into the main path,
    // then the command-line arguments. Start-up refuses to go on when
    // WasAnchorFound() is false.
    void OnApplicationStartup();
    void OnApplicationShutdown() { CleanArguments(); }
    // The installation folder: the first folder whose "Data" folder holds
    // "anchor.dat" (with a trailing "/"), climbing first from the program's
    // own folder, then from the working directory, and last the installation
    // folder fixed when the build was configured (tried as it is, so a
    // program built outside its source tree starts); the working directory
    // when none holds it. Never fails; sets what WasAnchorFound() and
    // GetMainPathSearch() report.
    static void GetMainPathOnStartup(std::string& path);
    // The same search from given folders (an empty folder is skipped); true
    // when an anchor was found. `searched`, when given, receives the text that
    // names where the search looked (see GetMainPathSearch).
    static bool FindMainPath(const std::string& programFolder, const std::string& workingFolder,
                             const std::string& installationFolder, std::string& path,
                             std::string* searched = nullptr);
    // The folder the search starts from before the working directory: null
    // for the program's own (the default); an empty text skips it (tests
    // that start the program "elsewhere").
    static void SetProgramFolder(const char* folder);
    // The installation folder tried last: null for the one fixed when the
    // build was configured (the default); an empty text skips it.
    static void SetInstallationFolder(const char* folder);
    static bool WasAnchorFound();
    // Where the last GetMainPathOnStartup looked, for the message of a
    // refused start: "Searched for Data/anchor.dat in:" and a line for each
    // folder, those climbed from followed by " and the folders above it".
    static const std::string& GetMainPathSearch();
    // The installation folder found at start-up, with a trailing "/".
    const std::string& GetMainPath() const { return mainPath; }
    void SetMainPath(const std::string& path) { mainPath = path; }
    // The program's own command line, its path first, as the bytes it was given.
    static std::vector<std::string> GetCommandLineArguments();
    int GetArgumentCount() const { return argumentCount; }
    // Null outside 0..count-1.
    const char* GetArgument(int index) const;
    void CleanArguments();

    // --- Folders and names ---
    // The per-user configuration folder; with a non-empty `name` its hidden
    // sub-folder ".name/", created (rwxr-xr-x) when missing. False when a
    // folder could not be created.
    bool CreateApplicationDataFolder(std::string& out, const char* name);
    // The system's temporary folder / the user's documents folder, with "/".
    bool GetTemporaryPath(std::string& out);
    bool GetDocumentsPath(std::string& out);
    // The user's home folder with "/": $HOME, else the account's entry in
    // the password database, else "/". Where file dialogs start before the
    // user has chosen a folder of their own.
    static std::string GetHomePath();
    // A name that does not exist yet: `folder` + ten capital letters + "." +
    // `extension`; the file is not created. The shared system temporary folder
    // is never used: names meant for it are made in the program's private
    // temporary folder (owner-only), so no other user can predict or plant
    // them. False when no free name was found or the private folder is missing.
    bool GetTemporaryFileName(std::string& out, const char* folder, const char* extension);
    // GetTemporaryFileName in the private temporary folder.
    bool GetTemporaryFileNameInSystemTemp(std::string& out, const char* extension);
    bool GetDesktopPathZ(std::string& out)
    {
        out.clear();
        return false;
    }
    bool ConvertToLongFileName(std::string& out, const char* path)
    {
        out = path ? path : "";
        return false;
    }

    // --- Files: results only through the bool, no messages ---
    static bool FileExists(const char* path);
    static bool DirectoryExists(const char* path);
    // Removes a file (never a folder); the flag has no effect.
    bool OS_DeleteFile(const char* path, bool = false);
    // Copies `source` onto `destination` (destination first), overwriting.
    bool OS_CopyFile(const char* destination, const char* source);
    // Renames `source` to `target`; never overwrites an existing `target`.
    bool RenameFile(const char* target, const char* source);
    // Creates one folder, rwx------.
    bool MakeFolder(const char* path);
    // Not available: shows an error box and returns false.
    bool OS_MoveFile(const char* a, const char* b);
    bool LaunchDocument(const char*) { return false; }
    // `name` with its extension replaced by `extension` unless it already has
    // that extension ignoring case; a '.' in a folder name is no extension.
    static void CreateFileNameWithAppropiateExtension(std::string& out, const char* name, const char* extension);

    // --- Dialogs: main thread only (elsewhere false at once), inside the
    // dialog guard; false when cancelled. `result` is emptied first; with
    // `rememberFolder` a choice also moves `folder` to the chosen file's folder.
    // A `folder` that is empty or no existing folder opens the dialog in the
    // home folder. `message` is not shown: the titles are "Open" and "Save".
    // Wildcards are given in the program's spelling ("*.OBJ"); the back end
    // matches them in any letter case. ---
    // Wildcard "*." + extension, or "*.*" without one.
    bool ExecuteOpenFileDialog(std::string& result, std::string& folder, const char* message, const char* extension,
                               const char* defaultName, bool rememberFolder);
    // Asks before overwriting; the chosen name always ends in "." + extension,
    // in the letter case the user typed when the name already has it.
    bool ExecuteSaveFileDialog(std::string& result, std::string& folder, const char* message, const char* extension,
                               const char* defaultName, bool rememberFolder);
    // `wildcard` in the toolkit's "description|pattern|..." form; the path as
    // chosen. `filterIndex` is neither read nor written.
    bool ExecuteOpenFileDialogMultipleTypes(std::string& result, std::string& folder, const char* wildcard,
                                            const char* defaultName, bool rememberFolder, int* filterIndex);
    bool ExecuteSaveFileDialogMultipleTypes(std::string& result, std::string& folder, const char* wildcard,
                                            const char* defaultName, bool rememberFolder, int* filterIndex);
    // Red, green, blue in 0..1. False (result unchanged) off the main thread,
    // without a valid colour, or when Shift is held as the dialog closes (then
    // a warning line says so).
    bool ExecuteColorDialog(float* result, const float* initial);
    // Makes `path` name an existing file: as it is, in `searchFolder`, or as
    // the user finds it after a question and an open dialog. `cancelled`
    // (optional) turns the question into Yes/No/Cancel and reports a Cancel.
    bool LocateFile(std::string& path, const char* searchFolder, bool* cancelled);

    // --- Matching and walking ---
    // '*' any run (also empty), '?' one character; letters compared in upper
    // case when `caseSensitive` is 0.
    static bool IsWildcardMatch(const char* pattern, const char* text, int caseSensitive);
    // Walks every sub-folder and file below `folder` (hidden ones too, always
    // recursively): in each folder first the sub-folders (announced, then
    // walked), then the folder's own files, each sorted by name. The leave hook
    // gets the previously announced folder just before the next is announced,
    // and once more at the end. `pattern` and the bool have no effect. False
    // when the folder cannot be opened.
    bool RecurseFolders(const char* pattern, const char* folder, bool, const FolderHook& onEnterFolder,
                        const FolderHook& onLeaveFolder, const FileHook& onFile, void* userData);
    // The full path of the first file (in walk order) whose name matches
    // `pattern` ignoring case; sub-folders only with `recurse`.
    bool FindFile(const char* pattern, const char* folder, std::string& result, bool recurse);
    // Appends a KZMCreateString copy of every matching full path to `list`
    // (the caller frees them with KZMFreeString); true when one matched.
    bool FindFiles(const char* pattern, const char* folder, KZMList<char*>* list, bool recurse, bool = false);

    // --- The text-line reader of every text format ---
    // Reads one line of at most size - 1 bytes into `buffer` and returns it.
    // A line ends at LF, CR, CRLF or LFCR (the terminator is not stored); NUL
    // bytes are dropped, all others (UTF-8 included) kept. A longer line comes
    // back in pieces of size - 1. At the end of the file, the text read so far
    // (possibly empty). Safe on any thread for different files.
    static char* fgets(char* buffer, int size, FILE* file);
    // Reads one whole line into `line`, cut at the same terminators and with
    // NUL bytes dropped as fgets does. A line of more than `limit` bytes is
    // read to its end but refused: false, with `line` empty. At the end of
    // the file, the text read so far (possibly empty) and true.
    static bool ReadLine(std::string& line, FILE* file, size_t limit);

    // Empty on this platform.
    void RestoreWindowIfMinimized() {}
    void* GetWindowHandle(const char*) { return nullptr; }
    long GetMainWindowStyle() const { return 0; }
    long GetToolWindowStyle() const { return 0; }
    long GetDialogWindowStyle() const { return 0; }
    void MaximizeWindow(void*) {}
    // Iconifies the top-level window holding this native handle (the toolkit's own).
    void MinimizeWindow(void* window);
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
    friend class TOSWarningHold;
    // A warning line for the innermost hold: true when it took the text.
    bool HoldWarning(const std::string& text, bool noRepeat);
    TOSAnswer ShowBox(TOSButtons buttons, TOSIcon icon, TOSAnswer defaultButton, const char* caption,
                      const std::string& text);
    void PrintNoRepeat(const TextHook& shown, const TextHook& repeated, const std::string& text);

    std::string lastMessage;  // last text shown on the message or warning line
    TOSWarningHold* warningHold = nullptr;  // the innermost hold (main thread only); not owned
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

    std::vector<std::string> arguments;  // copies of the command-line arguments
    int argumentCount = 0;
    std::string mainPath;  // the installation folder, with a trailing "/"

    bool RunFileDialog(std::string& result, std::string& folder, const TOSFileDialogRequest& request,
                       bool rememberFolder);
};

extern TOS OS;

// Keeps the warning lines the main thread shows while it lives, for a reader
// of a whole file: what the readers of its items say about a file that is
// then refused would describe a scene that is gone, and the refusal is the
// one line the user needs. Release shows the kept lines in order (into the
// next hold out, when holds nest); the destructor drops what was not
// released. Made off the main thread it holds nothing.
class TOSWarningHold {
public:
    TOSWarningHold();
    ~TOSWarningHold();
    TOSWarningHold(const TOSWarningHold&) = delete;
    TOSWarningHold& operator=(const TOSWarningHold&) = delete;

    // Ends the hold and shows what it kept; later lines are shown at once.
    void Release();

private:
    friend class TOS;
    struct Line {
        std::string text;
        bool noRepeat;  // from WarningMessageNoRepeat
    };
    std::vector<Line> lines;
    TOSWarningHold* outer = nullptr;  // not owned
    bool holding = false;
    // Ends the hold without showing anything.
    void Detach();
};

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
