/*
 * Gives the program message boxes, message lines, key states, progress, clipboard and exit through
 * one global object, `OS`. Boxes, keys and clipboard text go to the backend set with
 * TOS_SetBackend, or to a plain one when none is set; message lines go to hooks on `OS`, and
 * clipboard pictures to hooks installed apart. Boxes and picture transfers are refused off the
 * main thread, which is recorded when `OS` is built. On that thread warning lines can be collected
 * in a TOSWarningHold and printed later by its Release.
 */
#include "core/TOS.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOSBackend.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "platform/NativeWindow.h"

// The texts of the messages, in a namespace of their own: this file is
// compiled in a batch with its neighbours, whose line buffers have other sizes.
namespace os_text {

constexpr size_t kLineBuffer = 1000;   // boxes and message lines, terminator included
constexpr size_t kHintBuffer = 10000;  // hints and command messages

std::string Format(size_t capacity, const char* format, va_list args)
{
    // The string starts as zeros, so a vsnprintf that writes nothing leaves an empty text after
    // the resize below.
    std::string text(capacity, '\0');
    const int wanted = vsnprintf(text.data(), capacity, format, args);
    text.resize(strlen(text.c_str()));
    // `wanted` is the length of the uncut text without its terminator. With a capacity of 1000,
    // 999 bytes still fit and 1000 already lose one.
    if (wanted >= 0 && static_cast<size_t>(wanted) >= capacity) {
        // A cut inside a UTF-8 letter would leave its first bytes alone, and
        // the toolkit refuses such a text whole: the cut goes before it.
        size_t lead = text.size();
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
        // `lead - 1` is now the index of the last byte that does not continue a letter. If 999
        // bytes end in the first two of a three-byte letter, that index is 997, and 997 + 3 = 1000
        // exceeds 999, so the text shrinks to 997 bytes. A letter that fits whole starts at 996,
        // gives 999 and stays.
        if (lead > 0) {
            const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead - 1 + length > text.size()) text.resize(lead - 1);
        }
    }
    return text;
}

}  // namespace os_text

// `capacity` names one of os_text's buffer sizes.
#define TOS_FORMAT(capacity, format, text)     \
    va_list args_;                             \
    va_start(args_, format);                   \
    std::string text = os_text::Format(os_text::capacity, format, args_); \
    va_end(args_)

namespace {

std::atomic<bool> newIsInDialog{false};

std::thread::id& MainThreadID()
{
    // Set by the first call, whichever thread makes it. Being local to the function, it is ready
    // even when called during static initialisation.
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

// Without a toolkit: boxes answer their default button (and say so on stderr),
// dialogs and the clipboard fail, no key is down.
class PlainBackend final : public TOSBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override
    {
        fprintf(stderr, "%s %s\n", box.caption.c_str(), box.text.c_str());
        return box.defaultButton;
    }
    std::string ShowFileDialog(const TOSFileDialogRequest&) override { return {}; }
    bool ShowColourDialog(const unsigned char*, unsigned char*) override { return false; }
    bool SetClipboardText(const std::string&) override { return false; }
    bool GetClipboardText(std::string& text) override
    {
        text.clear();
        return false;
    }
    bool IsKeyDown(TOSKey) override { return false; }
    bool LaunchURL(const std::string&) override { return false; }
    bool LaunchApp(const std::string&) override { return false; }
    void Beep() override {}
    std::string GetUserConfigFolder() override
    {
        if (const char* home = getenv("HOME")) return home;
        return "/tmp";
    }
    std::string GetDocumentsFolder() override { return GetUserConfigFolder() + "/Documents"; }
};

PlainBackend plainBackend;
TOSBackend* installedBackend = nullptr;

}  // namespace

TOS OS;
float KZMTabletPressure_OSX_Cocoa = 1.0f;
float* KZMTablet_Sensitivity = nullptr;
float* KZMTablet_Cutoff = nullptr;

// The pointer is only stored, not owned: the backend must live as long as it is installed. Passing
// null returns to the plain backend.
void TOS_SetBackend(TOSBackend* backend) { installedBackend = backend; }
TOSBackend& TOS_GetBackend() { return installedBackend ? *installedBackend : plainBackend; }

TOS::TOS()
{
    MainThreadID();  // OS is built during static initialisation, on the main thread
    cpuCount = ClampProcessorCount(CountUsableProcessors());
}

TOS::~TOS() = default;

// An unknown count of -1 becomes 1, and 64 becomes 32.
int TOS::ClampProcessorCount(int reported) { return std::clamp(reported, 1, 32); }

int TOS::CountUsableProcessors()
{
    // The processors online, or fewer where the program was started on a
    // set of them (taskset, a container's processor set): a worker per
    // processor online would have threads take turns on the same ones.
    const int online = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the call fails, the count of processors online is used below. With 16 online and 4
    // allowed the result is 4; when hardware_concurrency reports 0 for unknown, the allowed set
    // alone decides.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int usable = CPU_COUNT(&allowed);
        if (usable > 0) return online > 0 ? std::min(online, usable) : usable;
    }
#endif
    return online > 0 ? online : -1;
}

bool TOS::IsMainThread() { return std::this_thread::get_id() == MainThreadID(); }
void TOS::SetMainThread() { MainThreadID() = std::this_thread::get_id(); }

// --- Held warning lines ---

TOSWarningHold::TOSWarningHold()
{
    // Off the main thread the hold stays inert: it never joins the chain, and Detach returns at
    // once.
    if (!TOS::IsMainThread()) return;
    holding = true;
    // The holds form a stack through `outer`, with the newest at its head; HoldWarning adds lines
    // to that one only.
    outer = OS.warningHold;
    OS.warningHold = this;
}

// Lines not yet released are dropped with the object; Release is what prints them.
TOSWarningHold::~TOSWarningHold() { Detach(); }

void TOSWarningHold::Detach()
{
    if (!holding) return;
    holding = false;
    // Holds end in the order they began; one that ends early is taken out
    // of the chain wherever it is.
    for (TOSWarningHold** link = &OS.warningHold; *link; link = &(*link)->outer)
        if (*link == this) {
            *link = outer;
            break;
        }
}

void TOSWarningHold::Release()
{
    // Must come before the printing, or each line would land in this same hold again. If an outer
    // hold is active, the lines move on to that one.
    Detach();
    std::vector<Line> kept;
    // Emptying `lines` first makes a second Release print nothing.
    kept.swap(lines);
    for (const Line& line : kept) {
        // Whether a line is a repeat is decided now, against the last message at this moment, not
        // when it was held. The "%s" keeps percent signs in the stored text from being read as
        // placeholders.
        if (line.noRepeat)
            OS.WarningMessageNoRepeat("%s", line.text.c_str());
        else
            OS.WarningMessage("%s", line.text.c_str());
    }
}

// --- Dialog guard ---

TOS_OnDialogOpenClose::TOS_OnDialogOpenClose(const TOS::PlainHook& open, const TOS::PlainHook& close)
{
    if (OS.OnProgressPause) OS.OnProgressPause();
    newIsInDialog = true;
    onOpen = open;
    onClose = close;
    if (onOpen) onOpen();
}

TOS_OnDialogOpenClose::~TOS_OnDialogOpenClose()
{
    // The constructor's steps undone in reverse: progress resumes only after the close hook has
    // run and the flag is down.
    if (onClose) onClose();
    newIsInDialog = false;
    if (OS.OnProgressResume) OS.OnProgressResume();
}

void TOS::BeforeDialog()
{
    inDialog = true;
    newIsInDialog = true;
}
void TOS::MinimizeWindow(void* window) { KZMMinimizeNativeWindow(window); }

void TOS::BeforeFileDialog() { BeforeDialog(); }
void TOS::AfterDialog()
{
    inDialog = false;
    newIsInDialog = false;
}
void TOS::AfterFileDialog() { AfterDialog(); }
// Reads the atomic flag, which both the dialog guard and the BeforeDialog/AfterDialog pair set;
// `inDialog` is not consulted.
bool TOS::IsInDialog() { return newIsInDialog; }

// --- Modal boxes ---

TOSAnswer TOS::ShowBox(TOSButtons buttons, TOSIcon icon, TOSAnswer defaultButton, const char* caption,
                       const std::string& text)
{
    // Lives until the function returns, so progress stays paused and the dialog flag set for as
    // long as the box is up.
    TOS_OnDialogOpenClose guard(OnDialogOpen, OnDialogClose);
    TOSMessageBox box;
    box.caption = caption;
    box.text = text;
    box.buttons = buttons;
    box.icon = icon;
    box.defaultButton = defaultButton;
    return TOS_GetBackend().ShowMessageBox(box);
}

void TOS::Message(const char* format, ...)
{
    if (!IsMainThread()) return;
    TOS_FORMAT(kLineBuffer, format, text);
    ShowBox(TOSButtons::Ok, TOSIcon::Plain, TOSAnswer::Ok, "Message...", text);
}

void TOS::ErrorMessage(const char* format, ...)
{
    if (!IsMainThread()) return;
    TOS_FORMAT(kLineBuffer, format, text);
    ShowBox(TOSButtons::Ok, TOSIcon::Warning, TOSAnswer::Ok, "Error...", text);
}

bool TOS::MessageOkCancel(const char* format, ...)
{
    // Refusal on another thread looks like Cancel to the caller, so nothing counts as confirmed
    // without a box having been shown.
    if (!IsMainThread()) return false;
    TOS_FORMAT(kLineBuffer, format, text);
    return ShowBox(TOSButtons::OkCancel, TOSIcon::Warning, TOSAnswer::Ok, "Confirm...", text) == TOSAnswer::Ok;
}

bool TOS::MessageYesNoB(bool yesIsDefault, const char* format, ...)
{
    if (!IsMainThread()) return false;
    TOS_FORMAT(kLineBuffer, format, text);
    // Only the preselected button depends on `yesIsDefault`; the result is true for Yes alone.
    TOSAnswer defaultButton = yesIsDefault ? TOSAnswer::Yes : TOSAnswer::No;
    return ShowBox(TOSButtons::YesNo, TOSIcon::Warning, defaultButton, "Confirm...", text) == TOSAnswer::Yes;
}

bool TOS::MessageYesNo(const char* format, ...)
{
    if (!IsMainThread()) return false;
    TOS_FORMAT(kLineBuffer, format, text);
    return ShowBox(TOSButtons::YesNo, TOSIcon::Warning, TOSAnswer::No, "Confirm...", text) == TOSAnswer::Yes;
}

int TOS::MessageYesNoCancel(const char* format, ...)
{
    // The same value as Cancel: the caller gets 0 for Yes, 1 for No and 2 for everything else.
    if (!IsMainThread()) return 2;
    TOS_FORMAT(kLineBuffer, format, text);
    switch (ShowBox(TOSButtons::YesNoCancel, TOSIcon::Warning, TOSAnswer::Yes, "Confirm...", text)) {
    case TOSAnswer::Yes: return 0;
    case TOSAnswer::No: return 1;
    default: return 2;
    }
}

// --- Message lines ---

void TOS::PrintMessage(const char* format, ...)
{
    if (!OnPrintMessage) return;
    TOS_FORMAT(kLineBuffer, format, text);
    lastMessage = text;
    OnPrintMessage(text.c_str());
}

void TOS::WarningMessage(const char* format, ...)
{
    // An active hold is reason enough to format the text even without a hook, since one may be
    // installed by the time the hold is released.
    if (!OnWarningMessage && !warningHold) return;
    TOS_FORMAT(kLineBuffer, format, text);
    // The hook is tested again because a hold refuses lines from other threads, and such a line
    // may arrive here with no hook to take it. A held line leaves `lastMessage` alone until it is
    // really printed.
    if (HoldWarning(text, false) || !OnWarningMessage) return;
    lastMessage = text;
    OnWarningMessage(text.c_str());
}

bool TOS::HoldWarning(const std::string& text, bool noRepeat)
{
    if (!warningHold || !IsMainThread()) return false;
    warningHold->lines.push_back({text, noRepeat});
    return true;
}

void TOS::PrintNoRepeat(const TextHook& shown, const TextHook& repeated, const std::string& text)
{
    // Only the latest line counts: A, B, A is shown three times, while A, A shows the second
    // through `repeated`, or not at all without that hook. `lastMessage` is shared by messages and
    // warnings, so a warning can repeat a message.
    if (KZMstrcmpi(text.c_str(), lastMessage.c_str()) != 0) {
        lastMessage = text;
        shown(text.c_str());
    } else if (repeated) {
        repeated(text.c_str());
    }
}

void TOS::PrintMessageNoRepeat(const char* format, ...)
{
    if (!OnPrintMessage) return;
    TOS_FORMAT(kLineBuffer, format, text);
    PrintNoRepeat(OnPrintMessage, OnPrintMessageNoRepeatFailed, text);
}

void TOS::WarningMessageNoRepeat(const char* format, ...)
{
    if (!OnWarningMessage && !warningHold) return;
    TOS_FORMAT(kLineBuffer, format, text);
    if (HoldWarning(text, true) || !OnWarningMessage) return;
    PrintNoRepeat(OnWarningMessage, OnWarningMessageNoRepeatFailed, text);
}

void TOS::PrintMessageNoRepeatB(const char* format, ...)
{
    if (!OnPrintMessage) return;
    TOS_FORMAT(kLineBuffer, format, text);
    // Only the part before the first placeholder is compared and shown.
    const char* percent = strchr(format, '%');
    // "Loading %s" gives a lead of 8, so "Loading " is kept whatever the argument is, and a loop
    // over many items prints one line. Without a percent sign the whole text is used. The minimum
    // below covers a formatted text that was cut shorter than the lead.
    size_t lead = percent ? static_cast<size_t>(percent - format) : text.size();
    text.resize(std::min(lead, text.size()));
    if (KZMstrncmpi(text.c_str(), lastMessage.c_str(), static_cast<unsigned>(text.size())) == 0) return;
    lastMessage = text;
    OnPrintMessage(text.c_str());
}

void TOS::PrintHint(const char* format, ...)
{
    if (!OnPrintHint) return;
    TOS_FORMAT(kHintBuffer, format, text);
    // Hints do not touch `lastMessage`, so they have no influence on which message line counts as
    // a repeat.
    OnPrintHint(text.c_str());
}

void TOS::PrintMessageWithEvent(int command, const char* format, ...)
{
    if (!OnPrintMessageWithEvent) return;
    TOS_FORMAT(kHintBuffer, format, text);
    OnPrintMessageWithEvent(command, text.c_str());
}

void TOS::DebugMessage(const char* format, ...)
{
    if (!OnDebugMessage) return;
    TOS_FORMAT(kLineBuffer, format, text);
    OnDebugMessage(text.c_str());
}

#undef TOS_FORMAT

void TOS::ClearMessages()
{
    if (OnClearMessages) OnClearMessages();
}

// --- Keys ---

bool TOS::IsShiftHeldRightNow() const { return TOS_GetBackend().IsKeyDown(TOSKey::Shift); }
bool TOS::IsCtrlHeldRightNow() const { return TOS_GetBackend().IsKeyDown(TOSKey::Control); }
bool TOS::IsAltHeldRightNow() const { return TOS_GetBackend().IsKeyDown(TOSKey::Alt); }
bool TOS::IsEscHeldRightNow() const { return TOS_GetBackend().IsKeyDown(TOSKey::Escape); }

// --- Progress ---

void TOS::InProgress()
{
    inProgress = true;
    progressTimer.Start();
}

void TOS::NotInProgress()
{
    // A second call does nothing, so the closing hook call below happens once per InProgress.
    if (!inProgress) return;
    // Cleared before the hook runs, so this last call, made without regard to the elapsed time,
    // already finds `inProgress` false.
    inProgress = false;
    if (OnDoProgress) OnDoProgress();
}

void TOS::DoProgress()
{
    if (!IsMainThread()) return;
    if (!OnDoProgress || !inProgress) return;
    // Limits how often the hook runs, however often a loop calls this: readings of 0.2 and 0.4
    // return here, 0.6 passes and starts the next interval.
    if (progressTimer.Read() < 0.5) return;
    progressTimer.Start();
    OnDoProgress();
}

void TOS::ResetProgressTime()
{
    if (inProgress)
        progressTimer.Start();
    else
        progressTimer.Stop();
}

double TOS::GetProgressTime() const { return inProgress ? progressTimer.Read() : 0; }

// --- Others ---

void TOS::Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
void TOS::Beep() { TOS_GetBackend().Beep(); }
bool TOS::SetClipboardText(const char* text) { return TOS_GetBackend().SetClipboardText(text ? text : ""); }

bool TOS::GetClipboardText(char* buffer, int size)
{
    // Without room for the terminator nothing may be written, not even the empty string set below.
    if (size <= 0) return false;
    buffer[0] = 0;
    std::string text;
    if (!TOS_GetBackend().GetClipboardText(text)) return false;
    // One byte is reserved for the terminator: a size of 8 copies at most 7 bytes.
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    // Empty text counts as failure, so true means that `buffer` holds at least one character.
    return buffer[0] != 0;
}

// --- Clipboard pictures ---

namespace {

KZMHook<bool(const TOSClipboardPicture&)> putClipboardPicture{"core/putClipboardPicture"};
KZMHook<bool(TOSClipboardPicture&)> takeClipboardPicture{"core/takeClipboardPicture"};
KZMHook<bool(const char*)> writeClipboardPicture{"core/writeClipboardPicture"};

// The toolkit sizes its pictures in int arithmetic, up to 4 bytes a pixel.
constexpr int64_t kMostClipboardPixels = INT32_MAX / 4;

// Rows from the bottom to rows from the top, or back: the same swap.
std::vector<unsigned char> FlipRows(const unsigned char* rgb, int width, int height)
{
    // Rows are packed at 3 bytes a pixel without padding. For width 2 and height 3 a row is 6
    // bytes, and the copies read from offsets 12, 6 and 0. The arithmetic is in size_t because the
    // byte count can pass the range of int.
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<unsigned char> flipped(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        memcpy(flipped.data() + static_cast<size_t>(y) * row, rgb + static_cast<size_t>(height - 1 - y) * row, row);
    return flipped;
}

}  // namespace

void TOS_AssignClipboardPicture(std::function<bool(const TOSClipboardPicture&)> put,
                                std::function<bool(TOSClipboardPicture&)> take,
                                std::function<bool(const char* path)> writeToFile)
{
    putClipboardPicture.Install(std::move(put));
    takeClipboardPicture.Install(std::move(take));
    writeClipboardPicture.Install(std::move(writeToFile));
}

bool TOS::SetClipboardImage(const unsigned char* rgb, int width, int height, const unsigned char* alpha)
{
    // The product is formed in 64 bits: 50000 by 50000 is 2500000000, which would overflow an int
    // before it could be compared with the limit.
    if (!IsMainThread() || !rgb || width < 1 || height < 1 ||
        static_cast<int64_t>(width) * height > kMostClipboardPixels)
        return false;
    TOSClipboardPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb = FlipRows(rgb, width, height);
    // One byte per pixel, copied in the order given; only the colour rows are flipped, here and in
    // GetClipboardImage.
    if (alpha) picture.alpha.assign(alpha, alpha + static_cast<size_t>(width) * static_cast<size_t>(height));
    return putClipboardPicture(picture);
}

bool TOS::GetClipboardImage(std::vector<unsigned char>& rgb, int& width, int& height,
                            std::vector<unsigned char>& alpha)
{
    // Cleared before anything can fail, so each false return leaves empty vectors and a size of 0
    // by 0.
    rgb.clear();
    alpha.clear();
    width = height = 0;
    TOSClipboardPicture picture;
    if (!IsMainThread() || !takeClipboardPicture(picture)) return false;
    // Whatever the toolkit hands back is checked against the size it names:
    // another program may have put the mask format there.
    const int64_t pixels = static_cast<int64_t>(picture.width) * picture.height;
    // Width and height are tested on their own because two negative values would give a positive
    // product.
    if (picture.width < 1 || picture.height < 1 || pixels > kMostClipboardPixels) return false;
    if (!picture.alpha.empty() && static_cast<int64_t>(picture.alpha.size()) != pixels) return false;
    // Colours of the wrong length are left out but do not fail the call, since a picture may bring
    // only a mask. The caller must check that `rgb` is not empty before reading pixels from it.
    if (static_cast<int64_t>(picture.rgb.size()) == pixels * 3)
        rgb = FlipRows(picture.rgb.data(), picture.width, picture.height);
    alpha = std::move(picture.alpha);
    width = picture.width;
    height = picture.height;
    return true;
}

bool TOS::WriteClipboardImageToFile(const char* path)
{
    return IsMainThread() && path && *path && writeClipboardPicture(path);
}

bool TOS::LaunchURL(const char* url) { return url && TOS_GetBackend().LaunchURL(url); }
bool TOS::LaunchApp(const char* commandLine) { return commandLine && TOS_GetBackend().LaunchApp(commandLine); }

void TOS::Exit(int status)
{
    CleanArguments();
    // Page files and decompressed copies hold the user's data: none may stay
    // behind, whatever way the program ends.
    KZMRemovePrivateTempFolder();
    // std::_Exit need not write out buffered streams, so all open output is flushed here first.
    fflush(nullptr);
    // Worker threads may still run: leave without static destructors.
    std::_Exit(status);
}

// --- Tablet pressure ---

float KZMTablet_GetPressure()
{
    float p = KZMTabletPressure_OSX_Cocoa;
    // A reading of practically zero is answered with full pressure, not with none, and skips the
    // curve. The initial value of 1 also comes out as 1, since the curve maps 1 to 1 for every
    // setting.
    if (p < 1e-30f) return 1.0f;
    return KZMTablet_AdjustPressure(p);
}

float KZMTablet_AdjustPressure(float p)
{
    // Without installed settings s is 0.5 and c is 0, which makes e = 1 and returns any p from 0
    // to 1 unchanged.
    float s = std::clamp(KZMTablet_Sensitivity ? *KZMTablet_Sensitivity : 0.5f, 0.01f, 1.0f);
    // The upper bound of 0.99 keeps the divisor 1 - c above zero.
    float c = std::clamp(KZMTablet_Cutoff ? *KZMTablet_Cutoff : 0.0f, 0.0f, 0.99f);
    // Pressure up to the cutoff becomes 0 and the rest is stretched back to reach 1: p = 0.6 with
    // c = 0.2 gives 0.4 / 0.8 = 0.5.
    float x = std::max(p - c, 0.0f) / (1.0f - c);
    float e = 2.0f * s;
    float y = x;
    // Four rounds raise x to the power e^4. With s = 1, e is 2 and the result is x^16, so 0.5
    // falls to about 0.000015; with s = 0.25, e is 0.5 and the result is x^(1/16), so 0.5 rises to
    // about 0.96. A larger s therefore asks for a harder press.
    for (int i = 0; i < 4; ++i) y = static_cast<float>(std::pow(static_cast<double>(y), static_cast<double>(e)));
    return y;
}
