#pragma once
// Facts attached to toolkit windows as tags in the window's name, the text
// the toolkit stores with every window and the program never shows: which
// scene item a control stands for (TVX_ID=70012), which named command it runs
// (CALLBACK_NAME=...), flags such as ANIMATE_CLICK. A name is read as the
// words of TVX_CommandLine (core/KZMString.h): a tag is found by its key as
// a case-insensitive prefix of a word, a valued tag is key=value, and a
// written name joins the words with single spaces (values must not hold
// blanks: a value with a space reads back as two words).
//
// The TagText_ functions work on a name text; the window functions read the
// window's name, apply them and write the name back. A null window is
// accepted everywhere (readers answer as for a missing tag, or as stated).
//
// Toolkit strings handed to the rest of the program become UTF-8 byte
// strings that live until the main window's next idle event after start-up
// (EmptyStringGarbage).
//
// Threads: the window functions on the GUI thread; wxStringToUTF8 and
// EmptyStringGarbage on any thread (they lock).

#include <string>

class wxCommandEvent;
class wxString;
class wxWindow;

// --- Keys used by the program ---
inline constexpr const char* TVX_Tag_ID = "TVX_ID";
inline constexpr const char* TVX_Tag_CallbackName = "CALLBACK_NAME";
inline constexpr const char* TVX_Tag_AnimateClick = "ANIMATE_CLICK";
inline constexpr const char* TVX_Tag_MouseDownOffsetX = "MOUSE_DOWN_OFFSET_X";
inline constexpr const char* TVX_Tag_MouseDownOffsetY = "MOUSE_DOWN_OFFSET_Y";
inline constexpr const char* TVX_Tag_NoScaleHeight = "NO_SCALE_HEIGHT";
inline constexpr const char* TVX_Tag_PreserveRatio = "PRESERVE_RATIO";
inline constexpr const char* TVX_Tag_UniqueReshapeID = "uniqueReshapeID";
inline constexpr const char* TVX_Tag_MenuClickableText = "menuClickableText";

// --- On a name text ---
bool TagText_CheckFlag(const std::string& name, const char* key);
void TagText_SetFlag(std::string& name, const char* key);
// The number at the start of the value (atoi rules); false, `value`
// unchanged, when the tag is missing or has no "=".
bool TagText_GetInt(const std::string& name, const char* key, int& value);
void TagText_SetInt(std::string& name, const char* key, int value);
// Empty when the tag is missing or has no "=".
std::string TagText_GetString(const std::string& name, const char* key);
void TagText_SetString(std::string& name, const char* value, const char* key);
// Removes the first matching word and then a second one, if any.
void TagText_Clear(std::string& name, const char* key);

// --- On a window ---
bool CheckCustomFlagForWindow(wxWindow* window, const char* key);
void SetCustomFlagForWindow(wxWindow* window, const char* key);
bool GetCustomIntFromWindow(wxWindow* window, const char* key, int& value);
void SetCustomIntToWindow(wxWindow* window, const char* key, int value);
std::string GetCustomStringFromWindow(wxWindow* window, const char* key);
// Note the order: the value comes before the key.
void SetCustomStringToWindow(wxWindow* window, const char* value, const char* key);
void ClearCustomValueForWindow(wxWindow* window, const char* key);
// An id below TVX_GetMinimumUniqueID() (70000) becomes the toolkit id;
// any other is stored under TVX_ID.
void SetTVXIDToWindow(wxWindow* window, int id);
// The TVX_ID value; -1 when the tag is missing or has no "="; 0 for a null window.
int GetTVXIDFromWindow(wxWindow* window);
// The same, but -1 for a null window.
int GetTVXIDFromWindowSilent(wxWindow* window);
// The TVX_ID of the event's window when it is 0 or more, else the event's id.
int GetIDFromEvent(const wxCommandEvent& event);
int GetWXIDFromEvent_NotConsideringTVX_ID(const wxCommandEvent& event);
// Moves the window (and, recursively, each child in the toolkit's order)
// back to the position stored under the two mouse-down offset tags, and
// clears both tags.
void RemoveOffsetFromMouseDown(wxWindow* window);

// --- Converted strings ---
void InitializeStringGarbage();
namespace TVX::GUI {
// A UTF-8 copy of the text (up to its first zero byte), valid until the next
// EmptyStringGarbage; the caller never frees it.
const char* wxStringToUTF8(const wxString& text);
}  // namespace TVX::GUI
void EmptyStringGarbage();
// How many converted strings are waiting (for tests and leak checks).
size_t StringGarbageCount();
