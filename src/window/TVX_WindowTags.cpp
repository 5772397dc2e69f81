/*
 * Reads and edits tags kept in the name of a toolkit window, and keeps UTF-8 copies of toolkit
 * strings alive for callers that hold bare pointers. A window call turns the name into UTF-8 text
 * and hands it to a TagText_ function, which parses it with a fresh TVX_CommandLine; a writer then
 * stores the rebuilt text as the whole name. No parsed form is cached, so each call sees the
 * current name. The string copies share one mutex-guarded list that grows until
 * EmptyStringGarbage.
 */
#include "window/TVX_WindowTags.h"

#include <wx/event.h>
#include <wx/window.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/KZMString.h"
#include "core/TKZMThingy.h"

namespace {

std::mutex stringGarbageMutex;
// Holds pointers rather than strings: when the vector grows it moves only the pointers, so text
// handed out by wxStringToUTF8 stays at its address.
std::vector<std::unique_ptr<std::string>> stringGarbageCollector;

std::string NameOf(wxWindow* window)
{
    // The buffer may point into the string it came from: keep that alive.
    const wxString name = window->GetName();
    const wxScopedCharBuffer bytes = name.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

void SetNameOf(wxWindow* window, const std::string& name) { window->SetName(wxString::FromUTF8(name)); }

// Applies `change` to the window's name and writes the result back.
template <class Change>
void EditName(wxWindow* window, Change change)
{
    if (!window) return;
    std::string name = NameOf(window);
    change(name);
    SetNameOf(window, name);
}

}  // namespace

bool TagText_CheckFlag(const std::string& name, const char* key) { return TVX_CommandLine(name.c_str()).CheckFlag(key); }

void TagText_SetFlag(std::string& name, const char* key)
{
    TVX_CommandLine line(name.c_str());
    line.SetFlag(key);
    name = line.GetCommandString();
}

bool TagText_GetInt(const std::string& name, const char* key, int& value)
{
    // Read into a local first, so a failed read leaves the caller's value alone;
    // GetTVXIDFromWindowSilent relies on this to keep its -1.
    int read = 0;
    if (!TVX_CommandLine(name.c_str()).GetIntValue(read, key)) return false;
    value = read;
    return true;
}

void TagText_SetInt(std::string& name, const char* key, int value)
{
    TVX_CommandLine line(name.c_str());
    line.SetIntValue(value, key);
    name = line.GetCommandString();
}

std::string TagText_GetString(const std::string& name, const char* key)
{
    std::string value;
    if (!TVX_CommandLine(name.c_str()).GetStringValue(value, key)) value.clear();
    return value;
}

void TagText_SetString(std::string& name, const char* value, const char* key)
{
    TVX_CommandLine line(name.c_str());
    line.SetStringValue(value ? value : "", key);
    name = line.GetCommandString();
}

void TagText_Clear(std::string& name, const char* key)
{
    TVX_CommandLine line(name.c_str());
    line.DeleteEntry(key);
    name = line.GetCommandString();
}

bool CheckCustomFlagForWindow(wxWindow* window, const char* key)
{
    return window && TagText_CheckFlag(NameOf(window), key);
}

void SetCustomFlagForWindow(wxWindow* window, const char* key)
{
    EditName(window, [key](std::string& name) { TagText_SetFlag(name, key); });
}

bool GetCustomIntFromWindow(wxWindow* window, const char* key, int& value)
{
    return window && TagText_GetInt(NameOf(window), key, value);
}

void SetCustomIntToWindow(wxWindow* window, const char* key, int value)
{
    EditName(window, [key, value](std::string& name) { TagText_SetInt(name, key, value); });
}

std::string GetCustomStringFromWindow(wxWindow* window, const char* key)
{
    return window ? TagText_GetString(NameOf(window), key) : std::string();
}

void SetCustomStringToWindow(wxWindow* window, const char* value, const char* key)
{
    EditName(window, [value, key](std::string& name) { TagText_SetString(name, value, key); });
}

void ClearCustomValueForWindow(wxWindow* window, const char* key)
{
    EditName(window, [key](std::string& name) { TagText_Clear(name, key); });
}

void SetTVXIDToWindow(wxWindow* window, int id)
{
    if (!window) return;
    // Example: 105 becomes the toolkit id, while 70012 goes into the name as TVX_ID=70012. The
    // comparison is signed, so a negative id counts as below the minimum.
    if (id < static_cast<int>(TVX_GetMinimumUniqueID()))
        window->SetId(id);
    else
        SetCustomIntToWindow(window, TVX_Tag_ID, id);
}

int GetTVXIDFromWindowSilent(wxWindow* window)
{
    int id = -1;
    if (window) GetCustomIntFromWindow(window, TVX_Tag_ID, id);
    return id;
}

int GetTVXIDFromWindow(wxWindow* window) { return window ? GetTVXIDFromWindowSilent(window) : 0; }

int GetIDFromEvent(const wxCommandEvent& event)
{
    // The cast gives null when the event has no object or comes from something that is no window,
    // such as a menu; the event's own id then answers.
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (window) {
        int id = GetTVXIDFromWindowSilent(window);
        if (id >= 0) return id;
    }
    return event.GetId();
}

int GetWXIDFromEvent_NotConsideringTVX_ID(const wxCommandEvent& event) { return event.GetId(); }

void RemoveOffsetFromMouseDown(wxWindow* window)
{
    if (!window) return;
    int x = 0, y = 0;
    // Both tags must be readable before anything moves: with only the x tag, the window stays put
    // and the tag remains. Clearing after the move keeps a second call from moving the window
    // again.
    if (GetCustomIntFromWindow(window, TVX_Tag_MouseDownOffsetX, x) &&
        GetCustomIntFromWindow(window, TVX_Tag_MouseDownOffsetY, y)) {
        window->Move(x, y);
        ClearCustomValueForWindow(window, TVX_Tag_MouseDownOffsetX);
        ClearCustomValueForWindow(window, TVX_Tag_MouseDownOffsetY);
    }
    // Children are visited even when this window had no tags, since a tagged control can sit
    // inside an untagged parent.
    for (wxWindow* child : window->GetChildren()) RemoveOffsetFromMouseDown(child);
}

void InitializeStringGarbage()
{
    // The mutex is a static object; nothing to set up, kept as the first step
    // of start-up so the order of the start-up sequence stays visible.
}

const char* TVX::GUI::wxStringToUTF8(const wxString& text)
{
    wxScopedCharBuffer bytes = text.utf8_str();
    // A null buffer becomes an empty string, because std::string must not be built from a null
    // pointer.
    auto copy = std::make_unique<std::string>(bytes.data() ? bytes.data() : "");
    // Taken before the move below empties `copy`; the string itself stays where it is on the heap,
    // so the pointer remains good.
    const char* pointer = copy->c_str();
    std::lock_guard<std::mutex> lock(stringGarbageMutex);
    stringGarbageCollector.push_back(std::move(copy));
    return pointer;
}

void EmptyStringGarbage()
{
    // Frees the copies of all threads at once, so no pointer from wxStringToUTF8 may still be in
    // use at this point.
    std::lock_guard<std::mutex> lock(stringGarbageMutex);
    stringGarbageCollector.clear();
}

size_t StringGarbageCount()
{
    std::lock_guard<std::mutex> lock(stringGarbageMutex);
    return stringGarbageCollector.size();
}
