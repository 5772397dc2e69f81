#pragma once
// Pictures on the system clipboard through the toolkit: the services behind
// TOS::SetClipboardImage, GetClipboardImage and WriteClipboardImageToFile
// (the hooks of core/KZMCoreHooks.h).
//
// A picture goes on the clipboard as a wxAlphaMaskClipboardObject: its
// colours as the toolkit's bitmap, which every program can paste, and its
// alpha in the program's own format "TVX_ALPHA_MASK", which only this
// program reads back. Failures are logged through the toolkit's log ("Can't
// open clipboard", "Failed to copy bitmap to clipboard", "No bitmap on
// clipboard", "Can't paste bitmap from the clipboard"), which the program
// keeps switched off.
//
// Threads: the GUI thread; elsewhere, or before the toolkit started, every
// service fails without touching the display.

#include <wx/dataobj.h>

#include <vector>

struct TOSClipboardPicture;

// The program's clipboard object. Its own format holds the mask's width and
// height (signed 32-bit, little-endian) and then width x height alpha bytes,
// rows in the order stored; a width and height of 0 mean no mask. It offers
// that format and the bitmap's for reading by others, and takes only its own
// format: data of any other format is refused (the toolkit's assertion
// "unsupported format").
class wxAlphaMaskClipboardObject : public wxDataObject {
public:
    // An empty object, to receive the mask from the clipboard.
    wxAlphaMaskClipboardObject();
    // A picture: `bitmap` and, with `alpha`, its width x height alpha bytes.
    wxAlphaMaskClipboardObject(const wxBitmap& bitmap, const unsigned char* alpha, int width, int height);

    // The program's own format.
    static wxDataFormat MaskFormat();

    int GetMaskWidth() const { return maskWidth; }
    int GetMaskHeight() const { return maskHeight; }
    const std::vector<unsigned char>& GetMask() const { return mask; }

    wxDataFormat GetPreferredFormat(Direction direction = Get) const override;
    size_t GetFormatCount(Direction direction = Get) const override;
    void GetAllFormats(wxDataFormat* formats, Direction direction = Get) const override;
    size_t GetDataSize(const wxDataFormat& format) const override;
    bool GetDataHere(const wxDataFormat& format, void* buffer) const override;
    // Own format only; false for data whose length disagrees with the size it
    // names (another program may have put anything under the name).
    bool SetData(const wxDataFormat& format, size_t length, const void* buffer) override;

private:
    wxBitmapDataObject bitmap;
    std::vector<unsigned char> mask;
    int maskWidth = 0;
    int maskHeight = 0;
};

// The three services on the toolkit's clipboard (what the hooks call).
bool TOSClipboardPicture_wx_Put(const TOSClipboardPicture& picture);
bool TOSClipboardPicture_wx_Take(TOSClipboardPicture& picture);
bool TOSClipboardPicture_wx_WriteToFile(const char* path);

// Installs them as the clipboard picture hooks of TOS.
void InstallTOSClipboardPicture_wx();
