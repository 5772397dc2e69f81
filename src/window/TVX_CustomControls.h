#pragma once
// The program's own toolkit controls: a static text whose style always
// carries the end-ellipsis bit, a combo box whose list opens as a popup
// menu under the box, in which an item that is exactly "-" is a separator,
// a panel that shows an image scaled to its size, and the developer's debug
// window (a list of the latest texts).
//
// Threads: the GUI thread; the debug window also takes texts from any thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

class wxDC;
class wxImage;
class wxListBox;

namespace TVX::GUI {

class TVXwxStaticText : public wxStaticText {
public:
    TVXwxStaticText(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "staticText");
};

// A static text with the toolkit's style bit 0x20000 added.
class wxClickTextB : public wxStaticText {
public:
    wxClickTextB(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "staticText");
};

// The popup's entries: ids from 2 up for the items that are not "-", in order.
std::map<int, std::string> TVX_ComboPopupEntries(const std::vector<std::string>& items);

class TVXwxComboBox : public wxComboBox {
public:
    TVXwxComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                  const wxSize& size, int count, const wxString choices[], long style);

    // Opens the popup menu (a left press on the box does).
    void OnPopupMenu(wxMouseEvent& event);
    // A popup entry was chosen: sets the text and sends a selection event
    // whose integer is the entry's id - 2 (separators not counted).
    void OnPopupItemClick(wxCommandEvent& event);
    void ChooseEntry(int id);
    // The popup's id -> text map from the box's items (rebuilt at every opening).
    void RebuildItemMap();

private:
    std::map<int, std::string> itemMap;
};

// An image drawn scaled (bilinear) to the panel's size; the scaled bitmap
// is kept until the size changes.
class wxImagePanel : public wxPanel {
public:
    // A copy of `width` x `height` RGB pixels (3 bytes each, rows bottom-up as
    // image maps store them), shown upright; the panel takes the image's size.
    // The caller keeps the pixels.
    wxImagePanel(wxWindow* parent, const unsigned char* pixels, int width, int height);
    // The image of a file, read as the image maps read theirs
    // (KZMLoadImageFile, which tells the format by the file's bytes: `type`
    // is not used); the panel's size is left as it is. When the file cannot
    // be read the loader's warning names it and the panel shows nothing.
    wxImagePanel(wxWindow* parent, const wxString& file, wxBitmapType type);
    ~wxImagePanel() override;

    // Shows the image of a file in place of the one shown. False after the
    // loader's warning, which names the file; the image and its cached
    // bitmap are then as they were.
    bool LoadFile(const wxString& file);

    void paintEvent(wxPaintEvent& event);
    void paintNow();
    void OnSize(wxSizeEvent& event);
    // Draws the image at the context's size.
    void render(wxDC& dc);
    const wxImage& Image() const { return *image; }
    wxSize CachedSize() const { return {scaledWidth, scaledHeight}; }

private:
    void BindEvents();
    wxImage* image = nullptr;  // owned
    wxBitmap scaled;
    int scaledWidth = -1, scaledHeight = -1;  // -1 x -1: no cached bitmap yet
};

// The developer's debug window: "Debug Window", 500 x 500, a list of the
// latest 100 texts, newest on top.
class TVX_WX_DebugWindow : public wxFrame {
public:
    TVX_WX_DebugWindow() = default;
    ~TVX_WX_DebugWindow() override;
    // Makes the frame with its list and shows it.
    bool Create();
    // On the GUI thread: the texts queued from other threads, oldest first,
    // then this one, at the top of the list; from any other thread the text
    // is queued.
    void PrintMessage(const std::string& text);
    wxListBox* List() const { return list; }

private:
    std::vector<std::string> pending;
    std::mutex mutex;
    wxListBox* list = nullptr;  // child
};

// The debug window of the run; null while there is none (nothing in the
// program opens one).
TVX_WX_DebugWindow* debugWindow();
void SetDebugWindow(TVX_WX_DebugWindow* window);
// Formats up to 10000 characters and passes them to the debug window, if any.
void TVX_WX_PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace TVX::GUI
