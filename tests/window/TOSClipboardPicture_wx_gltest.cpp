// Pictures through the system clipboard under a real (virtual) display: what
// TOS puts there comes back byte for byte, other programs can paste its
// bitmap, and the program's own mask format is read with care.
#include "window/TOSClipboardPicture_wx.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WindowToolkit.h"
#include "core/KZMCoreHooks.h"
#include "core/TOS.h"
#include "support/TempFolder.h"
#include "window/TOSBackend_wx.h"

namespace {

// Collects the toolkit's log lines for the life of a test.
class CollectedLog : public wxLog {
public:
    CollectedLog() : previous(wxLog::SetActiveTarget(this)), wasEnabled(wxLog::EnableLogging(true)) {}
    ~CollectedLog() override
    {
        wxLog::SetActiveTarget(previous);
        wxLog::EnableLogging(wasEnabled);
    }
    std::vector<std::string> lines;

protected:
    void DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) override
    {
        lines.push_back(text.ToStdString());
    }

private:
    wxLog* previous;
    bool wasEnabled;
};

class ClipboardPicture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowToolkit::Get().Ready()) << "the toolkit could not open the display";
        InstallTOSBackend_wx();
        InstallTOSClipboardPicture_wx();
    }
    void TearDown() override { TOS_AssignClipboardPicture(nullptr, nullptr, nullptr); }

    // A 3 x 2 picture in the image-map layout (rows from the bottom) whose
    // bytes all differ.
    static std::vector<unsigned char> Colours()
    {
        std::vector<unsigned char> rgb(18);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(11 * i + 5);
        return rgb;
    }
};

TEST_F(ClipboardPicture, RoundTripWithAndWithoutAlpha)
{
    const std::vector<unsigned char> rgb = Colours();
    const std::vector<unsigned char> alpha = {0, 1, 127, 128, 254, 255};
    ASSERT_TRUE(OS.SetClipboardImage(rgb.data(), 3, 2, alpha.data()));
    std::vector<unsigned char> gotRgb, gotAlpha;
    int width = 0, height = 0;
    ASSERT_TRUE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(gotRgb, rgb);
    EXPECT_EQ(gotAlpha, alpha);

    ASSERT_TRUE(OS.SetClipboardImage(rgb.data(), 3, 2, nullptr));
    ASSERT_TRUE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(gotRgb, rgb);
    EXPECT_TRUE(gotAlpha.empty());
}

// Another program's paste: the bitmap shows the picture the right way up
// (the top row first), and it saves to a file as a map would.
TEST_F(ClipboardPicture, OthersPasteTheBitmapAndItSavesToAFile)
{
    const std::vector<unsigned char> rgb = Colours();
    ASSERT_TRUE(OS.SetClipboardImage(rgb.data(), 3, 2, nullptr));
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(wxTheClipboard->IsSupported(wxDF_BITMAP));
        wxBitmapDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        const wxImage image = data.GetBitmap().ConvertToImage();
        ASSERT_EQ(image.GetWidth(), 3);
        ASSERT_EQ(image.GetHeight(), 2);
        // The first row on screen is the image map's last row.
        EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + 9),
                  std::vector<unsigned char>(rgb.begin() + 9, rgb.end()));
    }
    TempFolder folder;
    const std::string path = folder.Path("pasted.png");
    ASSERT_TRUE(OS.WriteClipboardImageToFile(path.c_str()));
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(path, wxBITMAP_TYPE_PNG));
    ASSERT_EQ(saved.GetWidth(), 3);
    ASSERT_EQ(saved.GetHeight(), 2);
    EXPECT_EQ(std::vector<unsigned char>(saved.GetData(), saved.GetData() + 18),
              (std::vector<unsigned char>{104, 115, 126, 137, 148, 159, 170, 181, 192, 5, 16, 27, 38, 49, 60, 71, 82, 93}));
}

// Text on the clipboard: no picture of the program's, no bitmap to save,
// and the log says so.
TEST_F(ClipboardPicture, TextIsNoPicture)
{
    ASSERT_TRUE(OS.SetClipboardText("not a picture"));
    CollectedLog log;
    std::vector<unsigned char> gotRgb = {1}, gotAlpha = {1};
    int width = 5, height = 5;
    EXPECT_FALSE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_TRUE(gotRgb.empty() && gotAlpha.empty() && width == 0 && height == 0);
    TempFolder folder;
    EXPECT_FALSE(OS.WriteClipboardImageToFile(folder.Path("none.png").c_str()));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"No bitmap on clipboard"}));
}

// The mask format: the width and height as signed 32-bit little-endian
// numbers, then the alpha bytes in the order stored.
TEST_F(ClipboardPicture, MaskFormatBytes)
{
    const unsigned char alpha[] = {9, 8, 7, 6, 5, 4};
    wxImage image(3, 2);
    const wxAlphaMaskClipboardObject object{wxBitmap(image), alpha, 3, 2};
    const wxDataFormat mask = wxAlphaMaskClipboardObject::MaskFormat();
    EXPECT_EQ(mask.GetId(), "TVX_ALPHA_MASK");
    ASSERT_EQ(object.GetDataSize(mask), 14u);
    std::vector<unsigned char> bytes(14);
    ASSERT_TRUE(object.GetDataHere(mask, bytes.data()));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{3, 0, 0, 0, 2, 0, 0, 0, 9, 8, 7, 6, 5, 4}));

    // Offered to others as the mask and the bitmap, taken only as the mask.
    ASSERT_EQ(object.GetFormatCount(wxDataObject::Get), 2u);
    wxDataFormat formats[2];
    object.GetAllFormats(formats, wxDataObject::Get);
    EXPECT_EQ(formats[0], mask);
    EXPECT_EQ(formats[1], wxDataFormat(wxDF_BITMAP));
    EXPECT_EQ(object.GetFormatCount(wxDataObject::Set), 1u);

    wxAlphaMaskClipboardObject read;
    ASSERT_TRUE(read.SetData(mask, bytes.size(), bytes.data()));
    EXPECT_EQ(read.GetMaskWidth(), 3);
    EXPECT_EQ(read.GetMaskHeight(), 2);
    EXPECT_EQ(read.GetMask(), std::vector<unsigned char>(alpha, alpha + 6));
}

// Another program's data under the mask's name is checked before use: a
// length that disagrees with the size it names, negative or half-empty
// sizes, a cut header. Data of another format is refused with the toolkit's
// assertion.
TEST_F(ClipboardPicture, ForeignMaskDataIsRefused)
{
    const wxDataFormat mask = wxAlphaMaskClipboardObject::MaskFormat();
    const std::vector<std::vector<unsigned char>> cases = {
        {3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5},              // one byte short
        {3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},        // one byte over
        {0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0},                 // width -1
        {0, 0, 0, 0, 2, 0, 0, 0},                             // width 0, height 2
        {0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f, 1},  // a size far past the data
        {3, 0, 0, 0, 2, 0, 0},                                // the header cut
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        wxAlphaMaskClipboardObject read;
        EXPECT_FALSE(read.SetData(mask, bytes.size(), bytes.data()));
        EXPECT_EQ(read.GetMaskWidth(), 0);
        EXPECT_TRUE(read.GetMask().empty());
    }
    const unsigned char none[8] = {};
    wxAlphaMaskClipboardObject empty;
    EXPECT_TRUE(empty.SetData(mask, sizeof none, none));

    static std::string asserted;
    asserted.clear();
    const wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&, const wxString& message) {
            asserted = message.ToStdString();
        });
    wxAlphaMaskClipboardObject object;
    const unsigned char text[] = {'h', 'i'};
    EXPECT_FALSE(object.SetData(wxDataFormat(wxDF_TEXT), sizeof text, text));
    wxSetAssertHandler(previous);
    EXPECT_EQ(asserted, "unsupported format");
}

}  // namespace
