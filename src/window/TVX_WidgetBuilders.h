#pragma once
// The widget builders of the toolkit panels: the layout cursor that walks
// down a panel row by row, the builder object with its creation parent, the
// panel base, and the helpers on controls (15-pixel fonts, widths, colours,
// font fitting). Controls built from a named command run it when clicked,
// carry its name under CALLBACK_NAME and arm a hotkey assignment when
// right-clicked.
//
// Threads: the GUI thread.

#include <string>

#include <wx/panel.h>

class wxButton;
class wxColour;
class wxStaticLine;
class wxStaticText;
class wxWindow;
class TVX_Thingy;

namespace TVX::GUI {

class TVXwxStaticText;

// The layout cursor.
class WidgetCursor {
public:
    void SetHome(int x, int y) { homeX = x, homeY = y; }
    void GoHome();
    void SetDefaultRowHeight(int h) { defaultRowHeight = currentRowHeight = h; }
    void SetCurrentRowHeight(int h) { currentRowHeight = h; }
    void SetBuffer(int horizontal, int vertical) { spacingX = horizontal, spacingY = vertical; }
    void SetX(int value) { x = value; }
    void SetY(int value) { y = value; }
    int X() const { return x; }
    int Y() const { return y; }
    int RowHeight() const { return currentRowHeight; }
    int SpacingX() const { return spacingX; }
    void IncWidth(int n) { x += spacingX + n; }
    // The next row: saves x, y and the row height for UndoIncHeight (unless
    // locked and not forced), then y += row height + spacing, x = home x.
    void IncHeight(bool force = false);
    void IncHeight(int dy, bool force);
    void UndoIncHeight();
    void LockIncHeight(bool lock) { locked = lock; }
    // Accounts for a placed control of this original size: the row grows to
    // its height; x advances by its width unless it is the last control again.
    void Using(const void* window, int originalWidth, int originalHeight);
    void Reset() { *this = WidgetCursor(); }

private:
    int previousX = 0, previousY = 0, previousRowHeight = 0;
    int homeX = 0, homeY = 0;
    int x = 0, y = 0;
    int spacingX = 0, spacingY = 0;
    int defaultRowHeight = 4;
    int currentRowHeight = 4;
    bool locked = false;
    const void* lastWindow = nullptr;  // not owned
};

// A copy of the window's font at pixel height h becomes its own font.
void SetFontHeight(wxWindow* window, int h);
void SetWidgetWidth(wxWindow* window, int w);
void IncWidgetY(wxWindow* window, int dy);
wxColour GetWXColour(unsigned char r, unsigned char g, unsigned char b);
// Shrinks the font one pixel at a time until the text fits (a button: its
// label within the width minus 14; any other window: its label's text, as
// the font tried measures it, within the width); never below 4 pixels.
void ResizeFontToFitWidget(wxWindow* window);
// The original size of a window: its size as first recorded by interface
// rescaling, or its current size while it has no record; gives the window
// its reshape id (TVX_InterfaceRescaling.h).
wxSize GetOriginalSize(wxWindow* window);

// Runs the named command on a click of the window, keeps its name under
// CALLBACK_NAME and arms a hotkey assignment on a right click.
void SetupClickEventWithHotkeyMapping(wxWindow* window, const std::string& commandName);
// The same for a control without a click event of its own (a text): the
// left button's press runs the command, with `id` (a tool's or scene item's
// object id, -1 for none) when it is 0 or more; a disabled control runs nothing.
void SetupLeftDownWithHotkeyMapping(wxWindow* window, const std::string& commandName, int id = -1);
// Sets the window's background to the three-byte colour (nothing when either is null).
void HighlightMenuItem(wxWindow* window, const unsigned char* rgb);
// Clears the fixed-size and end-ellipsis styles, so the text takes the size
// of its contents (now and whenever its label changes).
void MakeTextAutoscale(wxStaticText* text);
// Breaks the text's label into lines at spaces (WrapStringToWidth, each line
// measured as the toolkit draws it) to fit between its left edge and its
// parent's right edge, less the same margin it has on the left, and gives it
// its natural size with those lines. Wrapped again whenever its font or that room
// changes, as the interface rescaling changes both: a note longer than its
// panel is wide was cut at the panel's edge.
void WrapTextToParentWidth(wxStaticText* text);
// Grows the window to its natural size whenever that exceeds its size. The
// toolkit learns a new font's natural size only when the window is laid out
// on screen, after the builders placed it, so this is checked when idle.
void KeepAtLeastNaturalSize(wxWindow* window);
// Holds back the tool tip of the window under the pointer (unless it is
// `panel` or inside it) until the pointer leaves that window. A panel that
// opens under a resting pointer, as the options after a file dialog do, is
// then not covered by the tip of the entry that opened it.
void HoldBackToolTipUnderPointer(wxWindow* panel);

class BaseWindowUtilities {
public:
    void BeginCreatingWidgets(wxWindow* parent) { creationParent = parent; }
    void EndCreatingWidgets() { creationParent = nullptr; }
    wxWindow* newWidgetCreationParent() const { return creationParent; }
    WidgetCursor& Cursor() { return cursor; }

    // A button of natural size at the cursor, bound to a named command; no row advance.
    wxButton* Button(const char* label, const char* hint, const std::string& commandName);
    // A 140-pixel-wide label (or `width`), 20 high; weight 92 bold, 90 normal.
    TVXwxStaticText* Label(const char* text, const char* hint, int weight, int width);
    // A plain separator (null caption), never two in a row.
    void Separator(const char* caption);
    // A clickable text at the cursor: natural width, 20 high, the command run
    // by a left press (with `id` when 0 or more, also stored on the control),
    // a hotkey assignment on a right press; advances one row.
    TVXwxStaticText* ClickText(const char* caption, const char* hint, const std::string& commandName, bool enabled,
                               int id = -1);
    // A menu entry: a clickable text from x 0, the caption after three
    // spaces, as wide as the parent, flagged "menuClickableText", with the
    // background `colour` (three bytes) when `highlighted`.
    TVXwxStaticText* MenuEntry(const char* caption, const char* hint, const unsigned char* colour, bool highlighted,
                               const std::string& commandName, bool enabled, int id = -1);
    // A colour swatch: with a caption, a 140-pixel label first; the swatch a
    // panel of int(parent width x 0.825) less the label, filled with the
    // colour (components 0..1); a left press runs the command, a right press
    // arms a hotkey for it. Advances one row.
    wxPanel* ColorButton(const char* caption, const char* hint, const std::string& commandName, const float* rgb,
                         bool enabled);

private:
    wxWindow* creationParent = nullptr;  // not owned
    WidgetCursor cursor;
};

class BaseWindowUtilitiesPanel : public wxPanel {
public:
    explicit BaseWindowUtilitiesPanel(wxWindow* parent);
    BaseWindowUtilities& Builder() { return builder; }
    void UpdateSpecialSizes();

    // The menu frame fills a new action panel with these three, in this order
    // (a secondary menu only with PopulateManagerMenu); the base has nothing
    // to show. `item` is the first item selected in the manager tree (may be
    // null), `count` how many are selected.
    virtual void PopulateParameters(TVX_Thingy* item, int count);
    virtual void PopulateManagerMenu() {}
    virtual void PopulateActionMenu() {}
    // Remembers the item by id (0 for none): the panel never holds a pointer
    // to a scene item across events.
    void SetReferenceItem(TVX_Thingy* item);
    // The panel's heading: a bold label across the panel with the item's name
    // ("<name> ( Multiple Selected )" when `count` is 2 or more) and its hint,
    // then a plain separator. Nothing without an item.
    void DisplayBasicInformation(TVX_Thingy* item, int count);

    int halfWidthBesideLabel = 0;
    int thirdWidthBesideLabel = 0;
    int halfWidth = 0;
    int thirdWidth = 0;
    unsigned referenceItemID = 0;

private:
    BaseWindowUtilities builder;
};

}  // namespace TVX::GUI
