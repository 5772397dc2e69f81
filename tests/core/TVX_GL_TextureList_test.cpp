// Start-up loading of the interface graphics from a small archive built here.
#include "core/gl/TVX_GL_TextureList.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <string>
#include <vector>

#include "core/TKZMLanguage.h"
#include "core/memory/KZMMemory.h"
#include "core/formats/TKZMWadFile.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

// A picture file of `type` from top-down RGB rows (and alpha when given).
std::string PictureFile(int width, int height, const std::vector<unsigned char>& rgb,
                        const std::vector<unsigned char>& alpha, wxBitmapType type)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::InitStandardHandlers();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image(width, height);
    memcpy(image.GetData(), rgb.data(), rgb.size());
    if (!alpha.empty()) {
        image.InitAlpha();
        memcpy(image.GetAlpha(), alpha.data(), alpha.size());
    }
    wxMemoryOutputStream stream;
    EXPECT_TRUE(image.SaveFile(stream, type));
    std::string bytes(stream.GetSize(), '\0');
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// 3 x 2 with transparency: top row red, green, blue; bottom row white, grey, black.
const std::vector<unsigned char> kBrushRGB = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0};
const std::vector<unsigned char> kBrushAlpha = {255, 128, 0, 10, 20, 30};
// 2 x 2 opaque.
const std::vector<unsigned char> kIconRGB = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Entry {
    std::string name;
    std::string bytes;
};

class LoadTextures : public testing::Test {
protected:
    void SetUp() override
    {
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
        TVX_GL_InitTextures();
    }
    void TearDown() override
    {
        OS.AssignOnWarningMessage(nullptr);
        TVX_GL_CleanupTextures();
    }

    void WriteArchive(const std::string& relativePath, const std::vector<Entry>& entries)
    {
        const std::string path = folder.Write(relativePath, "");
        TKZMWadFile archive;
        ASSERT_TRUE(archive.Create(path.c_str()));
        for (const Entry& entry : entries)
            ASSERT_TRUE(archive.PushFileFromMemory(entry.name.c_str(), entry.bytes.data(), entry.bytes.size()));
        ASSERT_TRUE(archive.Close());
    }

    std::vector<Entry> StandardEntries()
    {
        return {{"BrushTileTool.png", PictureFile(3, 2, kBrushRGB, kBrushAlpha, wxBITMAP_TYPE_PNG)},
                {"Icon.bmp", PictureFile(2, 2, kIconRGB, {}, wxBITMAP_TYPE_BMP)},
                {"readme.txt", "not a picture"}};
    }

    ScriptedOS scripted;
    TempFolder folder;
    std::vector<std::string> warnings;
};

std::vector<unsigned char> Pixels(const TVX_GL_Texture* texture)
{
    const size_t size = size_t(texture->width) * size_t(texture->height) * size_t(texture->GetColorDepth());
    return std::vector<unsigned char>(texture->pixels, texture->pixels + size);
}

TEST_F(LoadTextures, RegistersEveryPictureUnderItsName)
{
    WriteArchive("Data/Graphics.dat", StandardEntries());
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));
    EXPECT_TRUE(scripted.boxes.empty());
    ASSERT_EQ(TVX_GetTextureCount(), 2);

    const TVX_GL_Texture* brush = TVX_GL_GetTextureFromList("BrushTileTool");
    ASSERT_NE(brush, nullptr);
    EXPECT_STREQ(brush->GetName(), "BrushTileTool");
    EXPECT_EQ(brush->width, 3);
    EXPECT_EQ(brush->height, 2);
    EXPECT_TRUE(brush->hasAlpha);
    // Rows bottom-up, alpha kept.
    EXPECT_EQ(Pixels(brush), (std::vector<unsigned char>{255, 255, 255, 10, 128, 128, 128, 20, 0, 0, 0, 30,
                                                         255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}));

    const TVX_GL_Texture* icon = TVX_GL_GetTextureFromList("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->GetName(), "Icon");
    EXPECT_FALSE(icon->hasAlpha);
    EXPECT_EQ(Pixels(icon), (std::vector<unsigned char>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "readme.txt in " + folder.Path("Data/Graphics.dat") + " is not a picture");
}

// Only "Data", the folder that holds "anchor.dat", is looked in: names are
// case-sensitive, and a "data" folder beside it is another folder.
TEST_F(LoadTextures, IgnoresALowerCaseDataFolder)
{
    WriteArchive("data/Graphics.dat", StandardEntries());
    EXPECT_EQ(Tarvix_GetGraphicsArchivePath(folder.Root()), folder.Path("Data/Graphics.dat"));
    EXPECT_FALSE(Tarvix_LoadTextures(folder.Root()));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot open the file " + folder.Path("Data/Graphics.dat"));
}

TEST_F(LoadTextures, PrefersTheDataFolder)
{
    WriteArchive("data/Graphics.dat", {{"Old.bmp", PictureFile(2, 2, kIconRGB, {}, wxBITMAP_TYPE_BMP)}});
    WriteArchive("Data/Graphics.dat", StandardEntries());
    std::string withoutSlash = folder.Root();
    withoutSlash.pop_back();
    EXPECT_EQ(Tarvix_GetGraphicsArchivePath(withoutSlash), folder.Path("Data/Graphics.dat"));
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));
    EXPECT_EQ(TVX_GL_GetTextureFromList("Old"), nullptr);
}

TEST_F(LoadTextures, MissingArchiveIsAnError)
{
    EXPECT_FALSE(Tarvix_LoadTextures(folder.Root()));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot open the file " + folder.Path("Data/Graphics.dat"));
    EXPECT_EQ(TVX_GetTextureCount(), 0);
}

TEST_F(LoadTextures, ArchiveWithoutTheBrushTileIsObsolete)
{
    WriteArchive("Data/Graphics.dat", {{"Icon.bmp", PictureFile(2, 2, kIconRGB, {}, wxBITMAP_TYPE_BMP)}});
    EXPECT_FALSE(Tarvix_LoadTextures(folder.Root()));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text,
              "The file...\n\n" + folder.Root() +
                  "Data/Graphics.dat\n\nis obsolete. Please either perform a full installation of this software, or if "
                  "you are installing a patch, please make sure that all of the supporting data files have been placed "
                  "in their proper locations.");
}

// A picture whose bytes are cut short is skipped; the pictures before it stay.
TEST_F(LoadTextures, BrokenPicturesAreSkipped)
{
    std::string cut = PictureFile(2, 2, kIconRGB, {}, wxBITMAP_TYPE_PNG);
    cut.resize(cut.size() / 2);
    std::vector<Entry> entries = StandardEntries();
    entries.insert(entries.begin(), {"Cut.png", cut});
    entries.push_back({"Empty.png", ""});
    WriteArchive("Data/Graphics.dat", entries);
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));
    EXPECT_EQ(TVX_GetTextureCount(), 2);
    EXPECT_EQ(TVX_GL_GetTextureFromList("Cut"), nullptr);
    EXPECT_EQ(warnings.size(), 3u);
}

// A JPEG cut short was registered with its missing rows grey, beside the
// texture of its name already in the list; it is refused with a warning that
// names it and the list keeps what it had.
TEST_F(LoadTextures, DamagedPicturesAddNothing)
{
    std::vector<unsigned char> photo(16 * 16 * 3);
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<unsigned char>(i * 5);
    const std::string jpeg = PictureFile(16, 16, photo, {}, wxBITMAP_TYPE_JPEG);
    auto* one = static_cast<unsigned char*>(KZMalloc(3));
    one[0] = one[1] = one[2] = 9;
    TVX_GL_Texture* previous = TVX_GL_AddTextureToList("Photo", one, 1, 1, false);
    std::vector<Entry> entries = StandardEntries();
    // Cut inside its scan, where the toolkit's decoder pads the rest out.
    entries.push_back({"Photo.jpg", jpeg.substr(0, (jpeg.find("\xff\xda") + jpeg.size()) / 2)});
    WriteArchive("Data/Graphics.dat", entries);
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));

    EXPECT_EQ(TVX_GetTextureCount(), 3);  // the photo there before, the brush, the icon
    EXPECT_EQ(TVX_GL_GetTextureFromList("Photo"), previous);
    EXPECT_EQ(Pixels(previous), (std::vector<unsigned char>{9, 9, 9}));
    const std::string archive = folder.Path("Data/Graphics.dat");
    EXPECT_EQ(warnings, (std::vector<std::string>{"readme.txt in " + archive + " is not a picture",
                                                  "Photo.jpg in " + archive + " is damaged: it is cut short"}));
}

// A 5-6-5 BMP (bit masks after a 40-byte header), which the toolkit's
// decoder could not read, is registered with its pixels.
TEST_F(LoadTextures, BmpsWithBitMasksLoad)
{
    // 2 x 1: red, blue; 16 bits a pixel, compression 3, masks 0xF800, 0x07E0, 0x001F.
    const std::string info = std::string("\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x10\0\x03\0\0\0", 20) +
                             std::string(20, '\0') + std::string("\x00\xf8\0\0\xe0\x07\0\0\x1f\0\0\0", 12);
    const std::string bmp = std::string("BM\0\0\0\0\0\0\0\0\x42\0\0\0", 14) + info + std::string("\x00\xf8\x1f\x00", 4);
    std::vector<Entry> entries = StandardEntries();
    entries.push_back({"Masks.bmp", bmp});
    WriteArchive("Data/Graphics.dat", entries);
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));
    const TVX_GL_Texture* masked = TVX_GL_GetTextureFromList("Masks");
    ASSERT_NE(masked, nullptr);
    EXPECT_FALSE(masked->hasAlpha);
    EXPECT_EQ(Pixels(masked), (std::vector<unsigned char>{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(warnings.size(), 1u);  // readme.txt
}

// The list is made when start-up did not make it first.
TEST_F(LoadTextures, MakesTheListWhenThereIsNone)
{
    TVX_GL_CleanupTextures();
    WriteArchive("Data/Graphics.dat", StandardEntries());
    ASSERT_TRUE(Tarvix_LoadTextures(folder.Root()));
    EXPECT_EQ(TVX_GetTextureCount(), 2);
}

TEST_F(LoadTextures, UsesTheInstallationFolder)
{
    WriteArchive("Data/Graphics.dat", StandardEntries());
    const std::string saved = OS.GetMainPath();
    OS.SetMainPath(folder.Root());
    EXPECT_TRUE(Tarvix_LoadTextures());
    OS.SetMainPath(saved);
    EXPECT_EQ(TVX_GetTextureCount(), 2);
}

}  // namespace
