/*
 * Adapts toolkit controls: static texts get extra style bits, a combo box shows its items as a
 * popup menu, a panel draws an image stretched to its area, and a frame lists debug texts. In the
 * combo box a left press rebuilds the id map and opens the menu; the chosen id goes back through
 * that map and leaves as a selection event. The image panel keeps its source image apart from a
 * bitmap cached for the last drawn size. Debug texts go through one window pointer, and those from
 * other threads wait in a queue until the GUI thread prints.
 */
#include "window/TVX_CustomControls.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/thread.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/TOS.h"
#include "core/memory/KZMMemory.h"
#include "mesh/KZMImageLoader.h"
#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

TVXwxStaticText::TVXwxStaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                                 const wxSize& size, long style, const wxString& name) :
    wxStaticText(parent, id, label, position, size, style, name)
{
    // Stored without a style change: the text is cut with "..." when narrow.
    SetWindowStyleFlag(GetWindowStyleFlag() | 0x10);
}

wxClickTextB::wxClickTextB(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                           const wxSize& size, long style, const wxString& name) :
    wxStaticText(parent, id, label, position, size, style | 0x20000, name)
{
}

std::map<int, std::string> TVX_ComboPopupEntries(const std::vector<std::string>& items)
{
    std::map<int, std::string> entries;
    // Separators use up no id: {"A", "-", "B"} gives 2 -> A and 3 -> B. Ids rise in item order, so
    // walking the map meets the entries in the order of the items.
    int id = 2;
    for (const std::string& item : items)
        if (item != "-") entries[id++] = item;
    return entries;
}

TVXwxComboBox::TVXwxComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                             const wxSize& size, int count, const wxString choices[], long style) :
    wxComboBox(parent, id, value, position, size, count, choices, style, wxDefaultValidator, "comboBox")
{
    // Neither handler skips its event, so the toolkit's default handling of the press does not
    // follow; the empty one swallows the second press of a double click.
    Bind(wxEVT_LEFT_DOWN, &TVXwxComboBox::OnPopupMenu, this);
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
}

void TVXwxComboBox::RebuildItemMap()
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < GetCount(); ++i) items.push_back(GetString(i).utf8_string());
    itemMap = TVX_ComboPopupEntries(items);
}

void TVXwxComboBox::OnPopupMenu(wxMouseEvent&)
{
    // Must come before the loop below, which steps through map and items together: each item other
    // than "-" uses up exactly one entry, so the iterator stays within the map.
    RebuildItemMap();
    std::vector<std::string> items;
    for (unsigned i = 0; i < GetCount(); ++i) items.push_back(GetString(i).utf8_string());
    wxMenu menu;
    auto entry = itemMap.begin();
    for (const std::string& item : items) {
        if (item == "-") {
            menu.AppendSeparator();
        } else {
            menu.Append(entry->first, wxString::FromUTF8(item), "");
            ++entry;
        }
    }
    // The menu may live on the stack because PopupMenu returns only once it is closed.
    menu.Bind(wxEVT_MENU, &TVXwxComboBox::OnPopupItemClick, this);
    PopupMenu(&menu, 8, GetSize().GetHeight() + 8);
}

void TVXwxComboBox::OnPopupItemClick(wxCommandEvent& event) { ChooseEntry(event.GetId()); }

void TVXwxComboBox::ChooseEntry(int id)
{
    auto found = itemMap.find(id);
    if (found == itemMap.end()) return;
    SetValue(wxString::FromUTF8(found->second));
    wxCommandEvent selected(wxEVT_COMBOBOX, id);
    // Lets a handler find the box from the event, as EventDispatch::MakeEvent does for the tags.
    selected.SetEventObject(this);
    // Counts without separators: in {"A", "-", "B"} choosing B has id 3 and sends 1, although B is
    // item 2 of the box.
    selected.SetInt(id - 2);
    GetEventHandler()->ProcessEvent(selected);
}

}  // namespace TVX::GUI

namespace TVX::GUI {

// --- Image panel ---

wxImagePanel::wxImagePanel(wxWindow* parent, const unsigned char* pixels, int width, int height) :
    wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0x280000, "panel")
{
    // Wrapped without copying, then mirrored into the panel's own image.
    wxImage wrapped(width, height, const_cast<unsigned char*>(pixels), true);
    image = new wxImage(wrapped.Mirror(false));
    SetSize(width, height);
    BindEvents();
}

wxImagePanel::wxImagePanel(wxWindow* parent, const wxString& file, wxBitmapType) :
    wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0x280000, "panel")
{
    // An empty image first, since LoadFile assigns through this pointer; if loading fails it stays
    // invalid and render draws nothing.
    image = new wxImage;
    LoadFile(file);
    BindEvents();
}

bool wxImagePanel::LoadFile(const wxString& file)
{
    // Through the checked loader: a file from outside never reaches a
    // decoder its header has not been checked for.
    int width = 0, height = 0, depth = 0;
    unsigned char* pixels = KZMLoadImageFile(file.fn_str(), 3, width, height, depth);
    if (!pixels) return false;
    wxImage upright = wxImage(width, height, pixels, true).Mirror(false);  // the loader's rows run bottom-up
    // The wrapping image was told not to free these pixels, so they are released here; the
    // mirrored image has its own.
    KZMfree(pixels);
    if (!upright.IsOk()) {
        OS.WarningMessage("Not enough memory for the image %s (%d x %d pixels)",
                          static_cast<const char*>(file.fn_str()), width, height);
        return false;
    }
    *image = upright;
    // render compares only sizes, so without this reset a new image at an unchanged panel size
    // would still paint the old bitmap.
    scaled = wxBitmap();
    scaledWidth = scaledHeight = -1;
    Refresh();
    return true;
}

wxImagePanel::~wxImagePanel() { delete image; }

void wxImagePanel::BindEvents()
{
    Bind(wxEVT_PAINT, &wxImagePanel::paintEvent, this);
    Bind(wxEVT_SIZE, &wxImagePanel::OnSize, this);
}

void wxImagePanel::paintEvent(wxPaintEvent&)
{
    wxPaintDC dc(this);
    render(dc);
}

void wxImagePanel::paintNow()
{
    wxClientDC dc(this);
    render(dc);
}

void wxImagePanel::OnSize(wxSizeEvent& event)
{
    // The whole panel is redrawn, as a new size changes the scaling everywhere.
    Refresh();
    event.Skip();
}

void wxImagePanel::render(wxDC& dc)
{
    if (!image->IsOk()) return;
    int w = 0, h = 0;
    dc.GetSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    // Scales only when the size changed or no bitmap is cached. Width and height stretch
    // independently: a 200 x 100 image on a 400 x 300 panel becomes 400 x 300.
    if (w != scaledWidth || h != scaledHeight || !scaled.IsOk()) {
        if (image->GetWidth() == w && image->GetHeight() == h)
            scaled = wxBitmap(*image);
        else
            scaled = wxBitmap(image->Scale(w, h, wxIMAGE_QUALITY_BILINEAR));
        scaledWidth = w;
        scaledHeight = h;
    }
    dc.DrawBitmap(scaled, 0, 0, false);
}

// --- Debug window ---

namespace {
TVX_WX_DebugWindow* theDebugWindow = nullptr;
constexpr unsigned kDebugLines = 100;
}  // namespace

TVX_WX_DebugWindow::~TVX_WX_DebugWindow()
{
    // Clears the pointer only if it names this window, so closing one leaves another that was set
    // meanwhile in place.
    if (theDebugWindow == this) theDebugWindow = nullptr;
}

bool TVX_WX_DebugWindow::Create()
{
    if (!wxFrame::Create(nullptr, wxID_ANY, "Debug Window", wxDefaultPosition, wxSize(500, 500),
                         wxDEFAULT_FRAME_STYLE))
        return false;
    // As the frame's only child, the list is stretched by the toolkit to fill it.
    list = new wxListBox(this, wxID_ANY);
    SetFontHeight(list, 15);
    Show();
    return true;
}

void TVX_WX_DebugWindow::PrintMessage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!wxIsMainThread()) {
        pending.push_back(text);
        return;
    }
    if (!list) return;
    // Each text goes in at row 0, so the last inserted ends on top: with a and b waiting and c
    // printed now, the list reads c, b, a. The trimming below then removes from the bottom, the
    // oldest.
    for (const std::string& waiting : pending) list->Insert(wxString::FromUTF8(waiting), 0);
    pending.clear();
    list->Insert(wxString::FromUTF8(text), 0);
    while (list->GetCount() > kDebugLines) list->Delete(list->GetCount() - 1);
    list->SetFirstItem(0);
}

TVX_WX_DebugWindow* debugWindow() { return theDebugWindow; }

void SetDebugWindow(TVX_WX_DebugWindow* window) { theDebugWindow = window; }

void TVX_WX_PrintMessage(const char* format, ...)
{
    if (!theDebugWindow || !format) return;
    // Room for the terminator too; vsnprintf cuts longer text and still terminates it.
    char text[10001];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    theDebugWindow->PrintMessage(text);
}

}  // namespace TVX::GUI
