/*
 * Turns the toolkit-neutral requests of TOS into wxWidgets calls and turns the answers back. Text
 * passes through ToWx and FromWx, paths through PathToWx and PathFromWx, since the two can differ
 * in encoding. The services that touch the display ask DisplayUsable first and give a harmless
 * answer when it says no. File dialogs are built in steps: the wildcard is rewritten for any
 * letter case, the dialog is made, and only then is it shown. InstallTOSBackend_wx must run before
 * TOS can reach any of this.
 */
#include "window/TOSBackend_wx.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/KZMCoreHooks.h"

namespace {

// Interface texts are UTF-8; a text that is not (an old file's Latin-1 name)
// is shown byte for byte rather than dropped.
wxString ToWx(const std::string& text)
{
    // The length is passed along, so a zero byte inside the text does not end it.
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    // FromUTF8 gives an empty string for invalid UTF-8, so an empty result from non-empty input is
    // the sign of failure. Latin-1 maps each byte to a character and cannot fail in the same way.
    if (converted.empty() && !text.empty()) converted = wxString(text.data(), wxConvISO8859_1, text.size());
    return converted;
}

std::string FromWx(const wxString& text)
{
    // The buffer must stay alive until the string has copied its bytes, hence the named local.
    wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// Paths keep the file system's own bytes.
wxString PathToWx(const std::string& path)
{
    // A failed conversion yields an empty string. The path is then read as ordinary text, so the
    // dialog still has something to show.
    wxString converted(path.c_str(), *wxConvFileName);
    return converted.empty() ? ToWx(path) : converted;
}

std::string PathFromWx(const wxString& path)
{
    // A null buffer is tested before the std::string is built, because constructing one from a
    // null pointer is undefined.
    wxCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data()) : FromWx(path);
}

wxWindow* TopWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// wxTheApp is tested first; it is null before the toolkit starts and after it has shut down.
bool DisplayUsable() { return wxTheApp && wxIsMainThread(); }

std::string HomeFolder()
{
    // The last character is dropped without a look at it, so GetHomePath has to end in "/":
    // "/home/user/" becomes "/home/user". A lone "/" is kept, as removing it would leave no path.
    std::string home = TOS::GetHomePath();
    if (home.size() > 1) home.pop_back();  // the toolkit's folders have no closing "/"
    return home;
}

}  // namespace

long TOSBackend_wx_MessageStyle(const TOSMessageBox& box)
{
    long style = 0;
    switch (box.buttons) {
    case TOSButtons::Ok: style = wxOK; break;
    case TOSButtons::OkCancel: style = wxOK | wxCANCEL; break;
    case TOSButtons::YesNo: style = wxYES_NO; break;
    case TOSButtons::YesNoCancel: style = wxYES_NO | wxCANCEL; break;
    }
    // Only Warning gets a picture. Other icons ask for wxICON_NONE explicitly, which stops the
    // toolkit from choosing one itself.
    style |= box.icon == TOSIcon::Warning ? wxICON_WARNING : wxICON_NONE;
    switch (box.defaultButton) {
    case TOSAnswer::Cancel: style |= wxCANCEL_DEFAULT; break;
    case TOSAnswer::No: style |= wxNO_DEFAULT; break;
    default: break;  // OK and Yes are the toolkit's own defaults
    }
    return style;
}

TOSAnswer TOSBackend_wx::ShowMessageBox(const TOSMessageBox& box)
{
    // Nobody can be asked here, so the caller gets the answer that pressing Enter would have
    // given.
    if (!DisplayUsable()) return box.defaultButton;
    wxMessageDialog dialog(TopWindow(), ToWx(box.text), ToWx(box.caption), TOSBackend_wx_MessageStyle(box));
    switch (dialog.ShowModal()) {
    case wxID_OK: return TOSAnswer::Ok;
    case wxID_CANCEL: return TOSAnswer::Cancel;
    case wxID_YES: return TOSAnswer::Yes;
    case wxID_NO: return TOSAnswer::No;
    default: return TOSAnswer::Closed;
    }
}

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // At the last part end is npos. The count end - start is then larger than what is left,
        // and substr cuts it to the end of the text. "a||" gives "a", "" and "", and an empty text
        // gives one empty part, so the result is never empty.
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// "*.OBJ;*.png" -> "*.OBJ;*.[oO][bB][jJ];*.png;*.[pP][nN][gG]"; empty
// patterns (a trailing ';') are dropped.
std::string AnyCasePatterns(const std::string& patterns)
{
    std::string out;
    auto add = [&out](const std::string& pattern) {
        if (!out.empty()) out += ';';
        out += pattern;
    };
    for (const std::string& pattern : Split(patterns, ';')) {
        if (pattern.empty()) continue;
        add(pattern);
        // A pattern with a bracket class is kept as it is; spelling out its letters would nest
        // brackets inside brackets.
        if (pattern.find('[') != std::string::npos) continue;
        std::string anyCase;
        bool hasLetter = false;
        for (const char c : pattern) {
            const unsigned char u = static_cast<unsigned char>(c);
            // Only ASCII letters are doubled. Bytes from 128 up belong to multi-byte UTF-8
            // characters and must stay together. The unsigned copy is needed because isalpha is
            // undefined for negative values.
            if (std::isalpha(u) && u < 128) {
                hasLetter = true;
                anyCase += '[';
                anyCase += static_cast<char>(std::tolower(u));
                anyCase += static_cast<char>(std::toupper(u));
                anyCase += ']';
            } else {
                anyCase += c;
            }
        }
        // "*.3ds" adds "*.3[dD][sS]", while "*.*" has no letters and would only be repeated.
        if (hasLetter) add(anyCase);
    }
    return out;
}

}  // namespace

std::string TOSBackend_wx_AnyCaseWildcard(const std::string& wildcard)
{
    if (wildcard.find('|') == std::string::npos) {
        // The description the toolkit gives a bare list, so the user reads
        // the program's own spelling and not the bracket form.
        const size_t dot = wildcard.find("*.");
        // The first "*." is skipped for the description: "*.obj" gives "obj files
        // (*.obj)|*.obj;*.[oO][bB][jJ]".
        const std::string shown = dot == std::string::npos ? wildcard : wildcard.substr(dot + 2);
        return shown + " files (" + wildcard + ")|" + AnyCasePatterns(wildcard);
    }
    // Description and patterns in pairs; an empty pair (the program's lists
    // end in "||") would show as a nameless filter.
    const std::vector<std::string> fields = Split(wildcard, '|');
    std::string out;
    // "Mesh|*.OBJ||" splits into "Mesh", "*.OBJ", "" and "". The first pair becomes
    // "Mesh|*.OBJ;*.[oO][bB][jJ]" and the second is skipped. A description without a partner at
    // the end gets empty patterns instead of a read past the list.
    for (size_t i = 0; i < fields.size(); i += 2) {
        const std::string patterns = i + 1 < fields.size() ? AnyCasePatterns(fields[i + 1]) : std::string();
        if (fields[i].empty() && patterns.empty()) continue;
        if (!out.empty()) out += '|';
        out += fields[i] + '|' + patterns;
    }
    return out;
}

std::unique_ptr<wxFileDialog> TOSBackend_wx_MakeFileDialog(const TOSFileDialogRequest& request)
{
    if (!DisplayUsable()) return nullptr;
    long style = request.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    std::string wildcard = request.wildcard;
    // The default extension is expected without its dot: "obj" becomes "*.obj".
    if (wildcard.empty()) wildcard = request.defaultExtension.empty() ? "*.*" : "*." + request.defaultExtension;
    return std::make_unique<wxFileDialog>(TopWindow(), ToWx(request.title), PathToWx(request.folder),
                                          PathToWx(request.defaultName), ToWx(TOSBackend_wx_AnyCaseWildcard(wildcard)),
                                          style);
}

std::string TOSBackend_wx::ShowFileDialog(const TOSFileDialogRequest& request)
{
    std::unique_ptr<wxFileDialog> dialog = TOSBackend_wx_MakeFileDialog(request);
    // An empty string means no file was chosen, whether the user cancelled or no dialog could be
    // built.
    if (!dialog || dialog->ShowModal() != wxID_OK) return {};
    return PathFromWx(dialog->GetPath());
}

bool TOSBackend_wx::ShowColourDialog(const unsigned char initial[3], unsigned char chosen[3])
{
    if (!DisplayUsable()) return false;
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(initial[0], initial[1], initial[2]));
    wxColourDialog dialog(TopWindow(), &data);
    // The colour is read however the dialog closed; holding Shift is the way
    // to throw it away (TOS tests that).
    dialog.ShowModal();
    wxColour colour = dialog.GetColourData().GetColour();
    // chosen is written only past this point, so on false the caller's colour is unchanged.
    if (!colour.IsOk()) return false;
    chosen[0] = colour.Red();
    chosen[1] = colour.Green();
    chosen[2] = colour.Blue();
    return true;
}

bool TOSBackend_wx::SetClipboardText(const std::string& text)
{
    if (!DisplayUsable()) return false;
    // The locker opens the clipboard and closes it again on every return path.
    wxClipboardLocker locker;
    if (!locker) return false;
    // The clipboard takes ownership of the data object, so it must come from new and must not be
    // deleted here.
    return wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
}

bool TOSBackend_wx::GetClipboardText(std::string& text)
{
    text.clear();
    if (!DisplayUsable()) return false;
    wxClipboardLocker locker;
    if (!locker) return false;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = FromWx(data.GetText());
    }
    // True means the clipboard could be opened. If it held no text, the result is true with an
    // empty string, so callers must test the text as well.
    return true;
}

bool TOSBackend_wx::IsKeyDown(TOSKey key)
{
    if (!DisplayUsable()) return false;
    switch (key) {
    case TOSKey::Shift: return wxGetKeyState(WXK_SHIFT);
    case TOSKey::Control: return wxGetKeyState(WXK_CONTROL);
    case TOSKey::Alt: return wxGetKeyState(WXK_ALT);
    case TOSKey::Escape:
        // The toolkit can poll keys other than modifiers only on X11.
        return wxGetDisplayInfo().type == wxDisplayX11 && wxGetKeyState(WXK_ESCAPE);
    }
    return false;
}

bool TOSBackend_wx::LaunchURL(const std::string& url)
{
    if (!DisplayUsable()) return false;
    // The address has to begin with one of the listed schemes; a plain path or another scheme is
    // refused before the browser is asked.
    bool allowed = false;
    for (const char* scheme : {"http://", "https://", "mailto:", "file://"})
        allowed = allowed || KZMstrncmpi(url.c_str(), scheme, static_cast<unsigned>(strlen(scheme))) == 0;
    if (!allowed) return false;
    return wxLaunchDefaultBrowser(ToWx(url));
}

bool TOSBackend_wx::LaunchApp(const std::string& commandLine)
{
    if (!DisplayUsable() || commandLine.empty()) return false;
    // wxExecute splits the text into arguments itself and starts the program
    // without a shell, so ';', '|' or '$(...)' in it are plain characters.
    return wxExecute(ToWx(commandLine), wxEXEC_ASYNC) > 0;
}

void TOSBackend_wx::Beep()
{
    if (DisplayUsable()) wxBell();
}

std::string TOSBackend_wx::GetUserConfigFolder()
{
    // The standard paths need the application object, so before it exists the home folder stands
    // in.
    if (!wxTheApp) return HomeFolder();
    return PathFromWx(wxStandardPaths::Get().GetUserConfigDir());
}

std::string TOSBackend_wx::GetDocumentsFolder()
{
    if (!wxTheApp) return HomeFolder() + "/Documents";
    return PathFromWx(wxStandardPaths::Get().GetDocumentsDir());
}

TOSBackend_wx& GetTOSBackend_wx()
{
    // Built on the first call and kept until the program ends, so the pointer handed to
    // TOS_SetBackend stays valid.
    static TOSBackend_wx backend;
    return backend;
}

void InstallTOSBackend_wx() { TOS_SetBackend(&GetTOSBackend_wx()); }
