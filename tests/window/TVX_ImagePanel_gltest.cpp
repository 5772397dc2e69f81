// The image panel's pictures from files, on the virtual display.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "DispatchedWindowTest.h"
#include "core/TOS.h"
#include "mesh/KZMImageLoader.h"
#include "support/TempFolder.h"
#include "window/TVX_CustomControls.h"

namespace tvx_image_panel_gltest {

class ImagePanelFiles : public DispatchedWindowTest {
protected:
    void SetUp() override
    {
        DispatchedWindowTest::SetUp();
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
    }
    void TearDown() override
    {
        OS.AssignOnWarningMessage(nullptr);
        DispatchedWindowTest::TearDown();
    }

    // A 2 x 2 PNG: top row red, green; bottom row blue, white.
    std::string Picture(const char* name)
    {
        const unsigned char bottomUp[12] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
        const std::string path = folder.Path(name);
        EXPECT_TRUE(KZMSaveImageFile(path.c_str(), bottomUp, 2, 2, 3));
        return path;
    }

    TempFolder folder;
    std::vector<std::string> warnings;
};

std::vector<unsigned char> Rgb(const wxImage& image)
{
    if (!image.IsOk()) return {};
    return std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
}

const std::vector<unsigned char> kUpright = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

TEST_F(ImagePanelFiles, AFileThatReadsIsShownUpright)
{
    auto* panel = new TVX::GUI::wxImagePanel(parent, wxString::FromUTF8(Picture("picture.png")), wxBITMAP_TYPE_ANY);
    EXPECT_EQ(Rgb(panel->Image()), kUpright);
    EXPECT_TRUE(warnings.empty());
}

// The file was loaded without a look at the result: a broken one left an
// empty image and said nothing, and a file's bytes went to the toolkit's
// decoder unchecked. Now the loader's warning names the file, and a panel
// that showed a picture keeps it, with its cached bitmap.
TEST_F(ImagePanelFiles, AFileThatDoesNotReadIsSaidAndChangesNothing)
{
    const std::string broken = folder.Write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture");
    auto* empty = new TVX::GUI::wxImagePanel(parent, wxString::FromUTF8(broken), wxBITMAP_TYPE_PNG);
    EXPECT_FALSE(empty->Image().IsOk());
    EXPECT_EQ(warnings,
              std::vector<std::string>{"The PNG file " + broken + " is damaged: its picture size cannot be read"});

    auto* shown = new TVX::GUI::wxImagePanel(parent, wxString::FromUTF8(Picture("shown.png")), wxBITMAP_TYPE_PNG);
    wxBitmap target(4, 4, 24);
    {
        wxMemoryDC dc(target);
        shown->render(dc);
    }
    ASSERT_EQ(shown->CachedSize(), wxSize(4, 4));
    const std::string missing = folder.Path("missing.png");
    const std::string cut = folder.Write("cut.bmp", std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18));
    struct Case {
        std::string path;
        std::string warning;
    };
    const Case cases[] = {
        {missing, "The image file " + missing + " cannot be opened"},
        {broken, "The PNG file " + broken + " is damaged: its picture size cannot be read"},
        {cut, "The BMP file " + cut + " is damaged: its header is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        warnings.clear();
        EXPECT_FALSE(shown->LoadFile(wxString::FromUTF8(c.path)));
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(Rgb(shown->Image()), kUpright);
        EXPECT_EQ(shown->CachedSize(), wxSize(4, 4));
    }
    // A file that reads takes the place of the picture and of its cache.
    const unsigned char grey[3] = {7, 8, 9};
    const std::string next = folder.Path("next.png");
    ASSERT_TRUE(KZMSaveImageFile(next.c_str(), grey, 1, 1, 3));
    warnings.clear();
    EXPECT_TRUE(shown->LoadFile(wxString::FromUTF8(next)));
    EXPECT_EQ(Rgb(shown->Image()), (std::vector<unsigned char>{7, 8, 9}));
    EXPECT_EQ(shown->CachedSize(), wxSize(-1, -1));
    EXPECT_TRUE(warnings.empty());
}

}  // namespace tvx_image_panel_gltest
