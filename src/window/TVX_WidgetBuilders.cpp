/*
 * Places native controls on a panel row by row and ties them to named commands. A builder method
 * typically creates a control at the cursor, sets its font, reports its original size through
 * Using and then moves to the next row; Button leaves that last step to the caller. The setup
 * functions bind mouse and control events, which go to the event dispatcher if there is one and
 * otherwise straight to the commands. Sizes the toolkit settles late are corrected by idle
 * handlers bound to the control. Building happens between BeginCreatingWidgets, which supplies the
 * parent, and EndCreatingWidgets.
 */
#include "window/TVX_WidgetBuilders.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/dcclient.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/TVX_Thingy.h"
#include "glkit/TGui_Font.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_DisplayText.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {

// Only the position and row height go back. Spacing, lock, saved row and last window stay; Reset
// clears those.
void WidgetCursor::GoHome()
{
    x = homeX;
    y = homeY;
    currentRowHeight = defaultRowHeight;
}

// Using has by now raised the row height to the row's tallest control. With y 10, a 20-pixel
// control and spacing 4, y becomes 34 and the row height falls back to its default.
void WidgetCursor::IncHeight(bool force) { IncHeight(currentRowHeight, force); }

void WidgetCursor::IncHeight(int dy, bool force)
{
    if (locked && !force) return;
    // One level of undo, saved before anything moves: x is still the place just after the row's
    // last control.
    previousX = x;
    previousY = y;
    previousRowHeight = currentRowHeight;
    y += dy + spacingY;
    x = homeX;
    currentRowHeight = defaultRowHeight;
}

// Returns to the end of the row just left, so another control can stand beside its last one. While
// locked, an unforced IncHeight saved nothing, and restoring would bring back an older row.
void WidgetCursor::UndoIncHeight()
{
    if (locked) return;
    x = previousX;
    y = previousY;
    currentRowHeight = previousRowHeight;
}

void WidgetCursor::Using(const void* window, int originalWidth, int originalHeight)
{
    currentRowHeight = std::max(currentRowHeight, originalHeight);
    // Controls are told apart by address, so reporting the same one twice running may raise the
    // row height but moves x once.
    if (window != lastWindow) x += originalWidth + spacingX;
    lastWindow = window;
}

namespace {

// The toolkit finds a pixel height by measuring candidate sizes on a screen
// context, which costs a round trip to the display each time: each font at
// each height is measured once.
wxFont FontWithPixelHeight(const wxFont& base, int h)
{
    static std::map<std::tuple<wxString, int, int, int, int>, wxFont> cache;
    // The key holds font attributes, not the window, so controls with like fonts share an entry
    // per height. Nothing locks the map: it relies on the GUI thread being the sole caller.
    const auto key = std::make_tuple(base.GetFaceName(), static_cast<int>(base.GetFamily()),
                                     static_cast<int>(base.GetWeight()), static_cast<int>(base.GetStyle()), h);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    wxFont font = base;
    font.SetPixelSize(wxSize(0, h));
    cache.emplace(key, font);
    return font;
}

}  // namespace

void SetFontHeight(wxWindow* window, int h)
{
    if (!window) return;
    // SetOwnFont keeps the font from being inherited by the window's children.
    window->SetOwnFont(FontWithPixelHeight(window->GetFont(), h));
}

void SetWidgetWidth(wxWindow* window, int w)
{
    if (window) window->SetSize(w, window->GetSize().GetHeight());
}

void IncWidgetY(wxWindow* window, int dy)
{
    if (window) window->Move(window->GetPosition().x, window->GetPosition().y + dy);
}

wxColour GetWXColour(unsigned char r, unsigned char g, unsigned char b) { return wxColour(r, g, b, 255); }

void ResizeFontToFitWidget(wxWindow* window)
{
    if (!window) return;
    wxFont font = window->GetFont();
    int height = font.GetPixelSize().GetHeight();
    if (auto* button = dynamic_cast<wxButton*>(window)) {
        wxClientDC dc(button);
        const int limit = button->GetSize().GetWidth() - 14;
        // Testing the next height down makes 4 the floor: at 5, 4 > 3 allows one more step; at 4,
        // 3 > 3 ends the loop whether or not the label fits.
        while (height - 1 > 3) {
            dc.SetFont(font);
            if (dc.GetTextExtent(button->GetLabel()).GetWidth() <= limit) break;
            font = FontWithPixelHeight(font, --height);
        }
        button->SetOwnFont(font);
        return;
    }
    // Any other window: its text is measured with each font tried. (The
    // toolkit's best size follows a font change only once the window is
    // restyled on screen, and rounds a pixel up: asked after each step it
    // still gave the old font's width, and every label ran down to 4 pixels.)
    const int width = window->GetSize().GetWidth();
    auto* control = dynamic_cast<wxControl*>(window);  // its label as shown, without mnemonics
    const wxString text = control ? control->GetLabelText() : window->GetLabel();
    const auto textWidth = [&](const wxFont& tried) {
        int w = 0, h = 0;
        window->GetTextExtent(text, &w, &h, nullptr, nullptr, &tried);
        return w;
    };
    const int startHeight = height;
    while (textWidth(font) > width && height - 1 > 3) font = FontWithPixelHeight(font, --height);
    // The text fitted at once or was already at the floor, so the window keeps the font it had,
    // inherited or its own.
    if (height == startHeight) return;
    window->SetOwnFont(font);
    window->InvalidateBestSize();
}

// One handler is bound to eight event types, so the caller need not say what kind of control this
// is. The name is copied into the handlers and may go away after the call. Neither handler calls
// Skip, so the events do not travel on to the parent. An empty name binds nothing, the right click
// included.
void SetupClickEventWithHotkeyMapping(wxWindow* window, const std::string& commandName)
{
    if (!window || commandName.empty()) return;
    // The control's own event carries its state (a check box's, a choice's
    // selection, a text): the dispatcher hands it to the command. Without a
    // dispatcher the command runs by name.
    auto run = [commandName](wxCommandEvent& event) {
        if (EventDispatch* dispatcher = GetEventDispatch())
            dispatcher->RunFromControl(commandName, event);
        else
            TVX_Commands().CallCommandByName(commandName.c_str());
    };
    for (const wxEventTypeTag<wxCommandEvent>& type : {wxEVT_BUTTON, wxEVT_CHECKBOX, wxEVT_CHOICE, wxEVT_COMBOBOX,
                                                       wxEVT_LISTBOX, wxEVT_RADIOBUTTON, wxEVT_TOGGLEBUTTON,
                                                       wxEVT_TEXT_ENTER})
        window->Bind(type, run);
    // The dispatcher's arming call below is handed the window without the name, which is kept on
    // the control here.
    SetCustomStringToWindow(window, commandName.c_str(), TVX_Tag_CallbackName);
    // The right click is consumed: it opens the control's context menu only.
    window->Bind(wxEVT_RIGHT_DOWN, [window, commandName](wxMouseEvent&) {
        if (EventDispatch* dispatcher = GetEventDispatch())
            dispatcher->ArmHotkeyAssignment(window);
        else
            TVX_Commands().ArmHotkeyAssignment(commandName.c_str());
    });
}

void SetupLeftDownWithHotkeyMapping(wxWindow* window, const std::string& commandName, int id)
{
    if (!window || commandName.empty()) return;
    // The press becomes the control's click for the dispatcher, so the
    // command sees the control and the id it stands for. Without a
    // dispatcher the command runs by name with the id.
    window->Bind(wxEVT_LEFT_DOWN, [window, commandName, id](wxMouseEvent&) {
        // Asked at the press, not when binding: ClickText sets the enabled state after this setup,
        // and it may change later.
        if (!window->IsEnabled()) return;
        if (EventDispatch* dispatcher = GetEventDispatch()) {
            // The id becomes the event's id only below TVX_GetMinimumUniqueID(). Were that 1000,
            // 12 would travel as 12, while 1200 and -1 would become wxID_ANY. The path without a
            // dispatcher passes on any id from 0 up.
            wxCommandEvent click(wxEVT_BUTTON, id >= 0 && id < static_cast<int>(TVX_GetMinimumUniqueID()) ? id : wxID_ANY);
            // An event made by hand has no source until one is set.
            click.SetEventObject(window);
            dispatcher->RunFromControl(commandName, click);
        } else if (id >= 0) {
            TVX_Commands().CallCommandByNameWithID(commandName.c_str(), id);
        } else {
            TVX_Commands().CallCommandByName(commandName.c_str());
        }
    });
    SetCustomStringToWindow(window, commandName.c_str(), TVX_Tag_CallbackName);
    window->Bind(wxEVT_RIGHT_DOWN, [window, commandName](wxMouseEvent&) {
        if (EventDispatch* dispatcher = GetEventDispatch())
            dispatcher->ArmHotkeyAssignment(window);
        else
            TVX_Commands().ArmHotkeyAssignment(commandName.c_str());
    });
}

void HighlightMenuItem(wxWindow* window, const unsigned char* rgb)
{
    if (window && rgb) window->SetBackgroundColour(GetWXColour(rgb[0], rgb[1], rgb[2]));
}

void MakeTextAutoscale(wxStaticText* text)
{
    if (!text) return;
    text->SetWindowStyleFlag(text->GetWindowStyleFlag() & ~static_cast<long>(wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END));
    text->InvalidateBestSize();
    // The text's extent in its font is known at once, the toolkit's natural
    // size only once the text is on screen.
    const wxSize best = text->GetBestSize();
    const wxSize extent = text->GetTextExtent(text->GetLabel());
    // The larger value is taken on each axis: a natural size of 60 by 15 and an extent of 72 by 14
    // give 72 by 15.
    text->SetSize(std::max(best.x, extent.x), std::max(best.y, extent.y));
    KeepAtLeastNaturalSize(text);
}

namespace widget_builders {

// What a wrapped text's lines depend on: its font's pixel height and the room beside it.
struct WrapRoom {
    int fontHeight = 0;
    int width = 0;
    // Equal rooms let the idle handler of WrapTextToParentWidth leave the line breaks alone.
    bool operator==(const WrapRoom& other) const { return fontHeight == other.fontHeight && width == other.width; }
};

// The left margin is repeated on the right: a text at x 10 in a client area 300 wide gets 300 - 10
// - 10 = 280. A negative x counts as margin 0. Without a parent the same text gets -20, which Wrap
// takes as no limit.
WrapRoom RoomOf(wxStaticText* text)
{
    const int margin = std::max(0, text->GetPosition().x);
    const int parentWidth = text->GetParent() ? text->GetParent()->GetClientSize().GetWidth() : 0;
    return {text->GetFont().GetPixelSize().GetHeight(), parentWidth - text->GetPosition().x - margin};
}

void Wrap(wxStaticText* text, const std::string& words, int width)
{
    // The control's own measure of a line in its font.
    const auto lineWidth = [text](const std::string& line) { return text->GetTextExtent(wxString::FromUTF8(line)).x; };
    wxString label;
    for (const std::string& row : width > 0 ? WrapStringToWidth(words.c_str(), width, lineWidth)
                                            : std::vector<std::string>{words})
        label += (label.empty() ? "" : "\n") + wxString::FromUTF8(row);
    // SetLabelText shows an ampersand as itself, where SetLabel would read it as a mnemonic.
    text->SetLabelText(label);
    // A control made with a size has that size as its least, below which
    // its natural size then never goes.
    text->SetMinSize(wxDefaultSize);
    // The natural size is cached, so it must be dropped after the label changed and before it is
    // asked for again.
    text->InvalidateBestSize();
    text->SetSize(text->GetBestSize());
}

}  // namespace widget_builders

void WrapTextToParentWidth(wxStaticText* text)
{
    if (!text) return;
    // Kept unbroken, because Wrap puts line breaks into the label. Starting from these words lets
    // a wider room join lines again; it also means a label set later by other code is replaced at
    // the next wrap.
    const std::string words = text->GetLabelText().utf8_string();
    widget_builders::WrapRoom room = widget_builders::RoomOf(text);
    widget_builders::Wrap(text, words, room.width);
    text->Bind(wxEVT_IDLE, [text, words, room](wxIdleEvent& event) mutable {
        event.Skip();
        const widget_builders::WrapRoom now = widget_builders::RoomOf(text);
        // Wrapping is repeated in an unchanged room too, once the control is smaller than its
        // natural size on either axis.
        const bool natural = text->GetSize().x >= text->GetBestSize().x && text->GetSize().y >= text->GetBestSize().y;
        if (now == room && natural) return;
        room = now;
        widget_builders::Wrap(text, words, room.width);
    });
}

void HoldBackToolTipUnderPointer(wxWindow* panel)
{
    wxWindow* window = wxFindWindowAtPoint(wxGetMousePosition());
    if (!window || !window->GetToolTip()) return;
    if (panel && (window == panel || panel->IsDescendant(window))) return;
    // Read out first: once unset, the window has no tip text to give back.
    const wxString tip = window->GetToolTipText();
    window->UnsetToolTip();
    // A text has no window of its own to be told of the pointer leaving it:
    // where the pointer is, is looked at when idle.
    window->Bind(wxEVT_IDLE, [window, tip, held = true](wxIdleEvent& event) mutable {
        event.Skip();
        if (!held || wxFindWindowAtPoint(wxGetMousePosition()) == window) return;
        // The handler stays bound, so this flag makes the tip come back only once.
        held = false;
        // A tip given to the window in the meantime is kept.
        if (!window->GetToolTip()) window->SetToolTip(tip);
    });
}

void KeepAtLeastNaturalSize(wxWindow* window)
{
    if (!window) return;
    window->Bind(wxEVT_IDLE, [window, acted = wxSize()](wxIdleEvent& event) mutable {
        event.Skip();
        const wxSize best = window->GetBestSize();  // cached until the toolkit's natural size changes
        // Each change of natural size is acted on once, so a window made smaller afterwards stays
        // so until its natural size changes again.
        if (best == acted) return;
        acted = best;
        const wxSize size = window->GetSize();
        // Grows one axis without shrinking the other: 80 by 20 with a natural size of 95 by 18
        // becomes 95 by 20.
        if (size.x < best.x || size.y < best.y) window->SetSize(std::max(size.x, best.x), std::max(size.y, best.y));
    });
}

TVXwxStaticText* BaseWindowUtilities::ClickText(const char* caption, const char* hint, const std::string& commandName,
                                                bool enabled, int id)
{
    auto* text = new TVXwxStaticText(creationParent, wxID_ANY, "", wxPoint(cursor.X(), cursor.Y()));
    text->SetLabelText(wxString::FromUTF8(caption ? caption : ""));
    SetFontHeight(text, 15);
    // Measured after the font is set, since the natural width depends on it.
    text->SetSize(text->GetBestSize().GetWidth(), 20);
    if (hint && *hint) text->SetToolTip(wxString::FromUTF8(hint));
    if (id >= 0) SetTVXIDToWindow(text, id);
    if (!commandName.empty()) {
        SetupLeftDownWithHotkeyMapping(text, commandName, id);
        SetCustomFlagForWindow(text, TVX_Tag_AnimateClick);
    }
    text->Enable(enabled);
    // The cursor counts in original sizes, as do the parent widths used by the builders, so the
    // two can be combined.
    const wxSize size = GetOriginalSize(text);
    cursor.Using(text, size.GetWidth(), size.GetHeight());
    cursor.IncHeight(false);
    return text;
}

TVXwxStaticText* BaseWindowUtilities::MenuEntry(const char* caption, const char* hint, const unsigned char* colour,
                                                bool highlighted, const std::string& commandName, bool enabled, int id)
{
    // An entry ignores the home margin. The row advance inside ClickText then puts x back to home
    // for whatever follows.
    cursor.SetX(0);
    const std::string indented = std::string("   ") + (caption ? caption : "");
    TVXwxStaticText* entry = ClickText(indented.c_str(), hint, commandName, enabled, id);
    // ClickText sized the text to its caption. With this style a later label change does not
    // shrink the entry from the full width set next.
    entry->SetWindowStyleFlag(entry->GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    entry->SetSize(GetOriginalSize(creationParent).GetWidth(), 20);
    SetCustomFlagForWindow(entry, TVX_Tag_MenuClickableText);
    if (highlighted) HighlightMenuItem(entry, colour);
    return entry;
}

wxPanel* BaseWindowUtilities::ColorButton(const char* caption, const char* hint, const std::string& commandName,
                                          const float* rgb, bool enabled)
{
    int offset = 0;
    if (caption) {
        Label(caption, hint, 90, 140);
        // Label has already moved to the next row. Undoing that puts the cursor back beside it:
        // from x 10 with no horizontal spacing, the swatch starts at 150.
        cursor.UndoIncHeight();
        offset = 140;
    }
    auto* swatch = new wxPanel(creationParent, wxID_ANY, wxPoint(cursor.X(), cursor.Y()), wxSize(100, 20),
                               wxTAB_TRAVERSAL, "panel");
    // Replaces the 100 given at creation. A parent 300 wide gives int(247.5) = 247, so 247 without
    // a caption and 107 beside one.
    SetWidgetWidth(swatch, static_cast<int>(GetOriginalSize(creationParent).GetWidth() * 0.825) - offset);
    if (hint && *hint) swatch->SetToolTip(wxString::FromUTF8(hint));
    const wxSize size = GetOriginalSize(swatch);
    cursor.Using(swatch, size.GetWidth(), size.GetHeight());
    swatch->Enable(enabled);
    cursor.IncHeight(false);
    // Components must lie in 0..1, as the product is cut down to a byte: 0.5 gives 127. Without a
    // colour the swatch keeps its default background.
    if (rgb)
        swatch->SetBackgroundColour(GetWXColour(static_cast<unsigned char>(255.0f * rgb[0]),
                                                static_cast<unsigned char>(255.0f * rgb[1]),
                                                static_cast<unsigned char>(255.0f * rgb[2])));
    SetupLeftDownWithHotkeyMapping(swatch, commandName);
    return swatch;
}

wxButton* BaseWindowUtilities::Button(const char* label, const char* hint, const std::string& commandName)
{
    auto* button = new wxButton(creationParent, wxID_ANY, wxString::FromUTF8(label ? label : ""), wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    button->Move(cursor.X(), cursor.Y());
    SetFontHeight(button, 15);
    if (hint && *hint) button->SetToolTip(wxString::FromUTF8(hint));
    const wxSize size = GetOriginalSize(button);
    // x moves past the button and no IncHeight follows, so the next control lands beside it until
    // the caller ends the row.
    cursor.Using(button, size.GetWidth(), size.GetHeight());
    SetupClickEventWithHotkeyMapping(button, commandName);
    return button;
}

TVXwxStaticText* BaseWindowUtilities::Label(const char* text, const char* hint, int weight, int width)
{
    const int parentWidth = GetOriginalSize(creationParent).GetWidth();
    auto* label = new TVXwxStaticText(creationParent, wxID_ANY, "", wxPoint(cursor.X(), cursor.Y()),
                                      wxSize(width < 1 ? parentWidth : width, 20), 1);
    label->SetLabelText(TVX_DisplayText(text));  // a heading may be a name from a file
    SetFontHeight(label, 15);
    if (hint && *hint) label->SetToolTip(wxString::FromUTF8(hint));
    const wxSize size = GetOriginalSize(label);
    cursor.Using(label, size.GetWidth(), size.GetHeight());
    // Taken after SetFontHeight, so the weight is added to the 15-pixel font. Any weight but 92
    // gives normal.
    wxFont font = label->GetFont();
    font.SetWeight(weight == 92 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    label->SetOwnFont(font);
    label->SetName("label");
    cursor.IncHeight(false);
    return label;
}

void BaseWindowUtilities::Separator(const char* caption)
{
    if (!creationParent) return;
    const wxWindowList& children = creationParent->GetChildren();
    // Children stand in creation order, so the last one tells whether a line was just built.
    if (!caption && !children.empty() && dynamic_cast<wxStaticLine*>(children.back())) return;
    cursor.SetX(-2);
    // Starting at -2 and 4 wider, the line passes both edges by 2: in a parent 300 wide it runs
    // from -2 to 302.
    const int width = GetOriginalSize(creationParent).GetWidth() + 4;
    auto* line = new wxStaticLine(creationParent, wxID_ANY, wxPoint(cursor.X(), cursor.Y()), wxSize(width, -1),
                                  wxLI_HORIZONTAL, "staticLine");
    SetCustomFlagForWindow(line, TVX_Tag_NoScaleHeight);
    // The line is not reported through Using, so a fresh row advances by its default height: 4
    // plus the panel's spacing of 4 moves y by 8.
    cursor.IncHeight(false);
}

BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel(wxWindow* parent) :
    wxPanel(parent, wxID_ANY, wxDefaultPosition, GetOriginalSize(parent), 0x280000, "panel")
{
    // Reset comes first, as it would wipe home and spacing; GoHome must follow SetHome, which does
    // not move the cursor.
    builder.Cursor().Reset();
    builder.Cursor().SetHome(10, 10);
    builder.Cursor().GoHome();
    builder.Cursor().SetBuffer(0, 4);
    UpdateSpecialSizes();
}

void BaseWindowUtilitiesPanel::PopulateParameters(TVX_Thingy*, int) {}

void BaseWindowUtilitiesPanel::SetReferenceItem(TVX_Thingy* item) { referenceItemID = item ? item->GetID() : 0; }

void BaseWindowUtilitiesPanel::DisplayBasicInformation(TVX_Thingy* item, int count)
{
    if (!item) return;
    std::string heading = item->GetName();
    if (count >= 2) heading += " ( Multiple Selected )";
    builder.BeginCreatingWidgets(this);
    builder.Label(heading.c_str(), item->GetHint(), 92, -1);
    builder.Separator(nullptr);
    // Clears the parent, so a caller that goes on building must call BeginCreatingWidgets again.
    builder.EndCreatingWidgets();
}

// Fractions are cut off: for a width of 344 the results are 200 / 2 = 100, 200 / 3 = 66, 154.8 to
// 154 and 103.2 to 103. The fields do not follow the panel; they are right only as of the last
// call.
void BaseWindowUtilitiesPanel::UpdateSpecialSizes()
{
    const int w = GetOriginalSize(this).GetWidth();
    halfWidthBesideLabel = (w - 144) / 2;
    thirdWidthBesideLabel = (w - 144) / 3;
    halfWidth = static_cast<int>(static_cast<float>(w) * 0.9f * 0.5f);
    thirdWidth = static_cast<int>(static_cast<float>(w) * 0.9f / 3.0f);
}

}  // namespace TVX::GUI
