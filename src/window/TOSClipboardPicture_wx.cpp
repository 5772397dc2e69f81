/*
 * Moves pictures between the program's byte arrays and the system clipboard. Put checks the array
 * sizes and hands the clipboard one object that can be read as a bitmap or as a mask block. Take
 * reads the mask block first and then adds the colours if a bitmap of matching size is there.
 * WriteToFile needs only the bitmap, so it also works for pictures copied in other programs. Each
 * service holds the clipboard open through a locker for as long as it reads or writes.
 */
#include "window/TOSClipboardPicture_wx.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <cstdint>
#include <cstring>

#include "core/KZMCoreHooks.h"
#include "mesh/KZMImageLoader.h"

namespace clipboard_picture {

constexpr size_t kMaskHeader = 8;  // width and height, signed 32-bit each

// Tested before any clipboard call, since wxTheClipboard may be used only on the main thread of a
// running application.
bool ClipboardUsable() { return wxTheApp && wxIsMainThread(); }

void PutInt32(unsigned char* at, int32_t value)
{
    // Shifting the unsigned copy is well defined for negative values too. The low byte goes first
    // whatever the machine's byte order: 300 is stored as 44, 1, 0, 0.
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t GetInt32(const unsigned char* at)
{
    // The inverse of PutInt32. Each byte is widened before the shift, so that a high top byte does
    // not overflow a signed int.
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

}  // namespace clipboard_picture

// --- The clipboard object ---

wxAlphaMaskClipboardObject::wxAlphaMaskClipboardObject() = default;

wxAlphaMaskClipboardObject::wxAlphaMaskClipboardObject(const wxBitmap& picture, const unsigned char* alpha, int width,
                                                       int height) :
    bitmap(picture)
{
    // Without alpha the mask stays empty and its size 0 x 0, which GetDataHere then writes as "no
    // mask". With alpha, the caller must supply width x height bytes; they are copied.
    if (alpha && width > 0 && height > 0) {
        maskWidth = width;
        maskHeight = height;
        mask.assign(alpha, alpha + static_cast<size_t>(width) * static_cast<size_t>(height));
    }
}

wxDataFormat wxAlphaMaskClipboardObject::MaskFormat()
{
    // Other processes find the format by this name, so changing it cuts off exchange with running
    // copies that use the old one.
    static const wxDataFormat format("TVX_ALPHA_MASK");
    return format;
}

wxDataFormat wxAlphaMaskClipboardObject::GetPreferredFormat(Direction) const { return MaskFormat(); }

size_t wxAlphaMaskClipboardObject::GetFormatCount(Direction direction) const
{
    // Read by others as the mask or the bitmap; written to only as the mask.
    return direction == Get ? 2 : 1;
}

void wxAlphaMaskClipboardObject::GetAllFormats(wxDataFormat* formats, Direction direction) const
{
    // The array must have room for GetFormatCount(direction) entries, so the two methods have to
    // change together.
    formats[0] = MaskFormat();
    if (direction == Get) formats[1] = bitmap.GetFormat();
}

size_t wxAlphaMaskClipboardObject::GetDataSize(const wxDataFormat& format) const
{
    // Must match what GetDataHere writes, because the buffer is allocated from this number. A 2 x
    // 3 mask takes 8 + 6 = 14 bytes, no mask takes 8.
    if (format == MaskFormat()) return clipboard_picture::kMaskHeader + mask.size();
    return bitmap.GetDataSize(format);
}

bool wxAlphaMaskClipboardObject::GetDataHere(const wxDataFormat& format, void* buffer) const
{
    using clipboard_picture::PutInt32, clipboard_picture::kMaskHeader;
    if (format != MaskFormat()) return bitmap.GetDataHere(format, buffer);
    auto* bytes = static_cast<unsigned char*>(buffer);
    PutInt32(bytes, maskWidth);
    PutInt32(bytes + 4, maskHeight);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!mask.empty()) std::memcpy(bytes + kMaskHeader, mask.data(), mask.size());
    return true;
}

bool wxAlphaMaskClipboardObject::SetData(const wxDataFormat& format, size_t length, const void* buffer)
{
    using clipboard_picture::GetInt32, clipboard_picture::kMaskHeader;
    if (format != MaskFormat()) {
        wxFAIL_MSG("unsupported format");
        return false;
    }
    // The header has to be complete before its two numbers are read.
    if (!buffer || length < kMaskHeader) return false;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const int32_t width = GetInt32(bytes);
    const int32_t height = GetInt32(bytes + 4);
    // Either both sides are 0, meaning no mask, or neither is.
    if (width < 0 || height < 0 || (width == 0) != (height == 0)) return false;
    // Two non-negative 32-bit numbers multiplied in 64 bits cannot overflow, so a huge claimed
    // size cannot wrap round to a small one that passes the length test.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (length - kMaskHeader != count) return false;
    // The members change only after every test has passed; refused data leaves the previous mask
    // in place.
    maskWidth = width;
    maskHeight = height;
    mask.assign(bytes + kMaskHeader, bytes + length);
    return true;
}

// --- The services ---

bool TOSClipboardPicture_wx_Put(const TOSClipboardPicture& picture)
{
    if (!clipboard_picture::ClipboardUsable() || picture.width < 1 || picture.height < 1) return false;
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    // A 4 x 2 picture needs exactly 24 colour bytes and either no alpha or 8 bytes of it. The
    // copies below rely on these sizes.
    if (picture.rgb.size() != pixels * 3 || (!picture.alpha.empty() && picture.alpha.size() != pixels)) return false;
    // The false skips clearing the pixels, as the memcpy overwrites them all.
    wxImage image(picture.width, picture.height, false);
    if (!image.IsOk()) return false;
    std::memcpy(image.GetData(), picture.rgb.data(), picture.rgb.size());
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError("Can't open clipboard");
        return false;
    }
    // The bitmap carries the colours alone: a bitmap with alpha would come
    // back with the colours of see-through pixels changed, and the mask
    // keeps the alpha exactly.
    auto* object = new wxAlphaMaskClipboardObject(wxBitmap(image), picture.alpha.empty() ? nullptr : picture.alpha.data(),
                                                  picture.width, picture.height);
    // SetData takes ownership of the object even when it fails, so deleting it in the failure
    // branch would free it twice.
    if (!wxTheClipboard->SetData(object)) {
        wxLogError("Failed to copy bitmap to clipboard");
        return false;
    }
    return true;
}

bool TOSClipboardPicture_wx_Take(TOSClipboardPicture& picture)
{
    // Emptied first, so a failed call never leaves the caller's old picture looking like a new
    // one.
    picture = TOSClipboardPicture();
    if (!clipboard_picture::ClipboardUsable()) return false;
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError("Can't open clipboard");
        return false;
    }
    wxAlphaMaskClipboardObject mask;
    // The mask block is required even for an opaque picture. Put writes it every time, with size 0
    // x 0 when there is no alpha, so a bitmap without the block is not accepted here.
    if (!wxTheClipboard->IsSupported(wxAlphaMaskClipboardObject::MaskFormat()) || !wxTheClipboard->GetData(mask))
        return false;
    picture.width = mask.GetMaskWidth();
    picture.height = mask.GetMaskHeight();
    picture.alpha = mask.GetMask();
    // Colours are optional. If the bitmap is absent or cannot be read, the call still succeeds
    // with the mask alone and rgb stays empty.
    if (wxTheClipboard->IsSupported(wxDF_BITMAP)) {
        wxBitmapDataObject data;
        if (wxTheClipboard->GetData(data) && data.GetBitmap().IsOk()) {
            const wxImage image = data.GetBitmap().ConvertToImage();
            // With a mask, the bitmap must have the same size, or one alpha byte would no longer
            // belong to one pixel; a mismatch drops the colours and keeps the mask. Without a mask
            // any size will do, and the picture takes its size from the bitmap.
            const bool sized = picture.alpha.empty() || (image.GetWidth() == picture.width &&
                                                         image.GetHeight() == picture.height);
            if (image.IsOk() && sized) {
                picture.width = image.GetWidth();
                picture.height = image.GetHeight();
                const size_t bytes = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3;
                picture.rgb.assign(image.GetData(), image.GetData() + bytes);
            }
        }
    }
    return true;
}

bool TOSClipboardPicture_wx_WriteToFile(const char* path)
{
    // The path is only tested for null; the clipboard is not opened when there is nowhere to
    // write.
    if (!clipboard_picture::ClipboardUsable() || !path) return false;
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError("Can't open clipboard");
        return false;
    }
    if (!wxTheClipboard->IsSupported(wxDF_BITMAP)) {
        wxLogError("No bitmap on clipboard");
        return false;
    }
    wxBitmapDataObject data;
    if (!wxTheClipboard->GetData(data) || !data.GetBitmap().IsOk()) {
        wxLogError("Can't paste bitmap from the clipboard");
        return false;
    }
    const wxImage image = data.GetBitmap().ConvertToImage();
    // The conversion can fail even for a valid bitmap, and the pixel pointers may be read only
    // when it succeeded.
    if (!image.IsOk()) return false;
    // Saved as every map is (format by extension, JPEG at quality 100, the
    // file replaced only once the new one is complete).
    const int width = image.GetWidth(), height = image.GetHeight();
    // The depth is the number of bytes per pixel. It sizes the buffer and must be the same in the
    // copy and the save: 10 x 10 pixels take 300 bytes without alpha and 400 with it.
    const int depth = image.HasAlpha() ? 4 : 3;
    std::vector<unsigned char> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * depth);
    KZMImage_CopyRowsBottomUp(image.GetData(), image.HasAlpha() ? image.GetAlpha() : nullptr, nullptr, width, height,
                              depth, raw.data());
    return KZMSaveImageFile(path, raw.data(), width, height, depth);
}

void InstallTOSClipboardPicture_wx()
{
    // The hooks are plain functions without state of their own, so nothing has to be kept alive
    // for them.
    TOS_AssignClipboardPicture(TOSClipboardPicture_wx_Put, TOSClipboardPicture_wx_Take,
                               TOSClipboardPicture_wx_WriteToFile);
}
