// Textures and the named list without an OpenGL context: everything that
// does not draw works, and Set fails cleanly.
#include "core/gl/TVX_GL_Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "support/TempFolder.h"

namespace {

// A KZMalloc copy of `bytes`, as the texture constructor wants.
unsigned char* Block(const std::vector<unsigned char>& bytes)
{
    auto* block = static_cast<unsigned char*>(KZMalloc(bytes.size()));
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// The size follows GetColorDepth, so after a conversion to RGB this reads three bytes a pixel and
// not the four the block began with.
std::vector<unsigned char> Pixels(const TVX_GL_Texture& texture)
{
    const size_t size = size_t(texture.width) * size_t(texture.height) * size_t(texture.GetColorDepth());
    return std::vector<unsigned char>(texture.pixels, texture.pixels + size);
}

// Covers each drawing call with no context current. Calls that return a result must report false;
// the others have only to return without harm.
TEST(GLTexture, SetFailsWithoutAContext)
{
    TVX_GL_Texture texture(Block({1, 2, 3, 4, 5, 6}), 2, 1, false);
    EXPECT_FALSE(texture.Set());
    // A failed Set must not mark the texture as used, or the report of unused textures would leave
    // it out.
    EXPECT_FALSE(texture.used);
    EXPECT_EQ(texture.texture, 0u);
    texture.Remove();
    texture.Unbind();
    // Starts from a value other than zero to show that a failing call still writes 0, so callers
    // never keep a stale name.
    unsigned name = 77;
    EXPECT_FALSE(TVX_GL_GenTextures(1, &name));
    EXPECT_EQ(name, 0u);
    const unsigned char grey[4] = {1, 2, 3, 4};
    EXPECT_FALSE(TVX_GL_SetActualTexture(grey, 2, 2, TVX_GL_NEAREST, true, false));
    EXPECT_FALSE(TVX_GL_SetTexture(grey, 2, 2, TVX_GL_NEAREST));
    TVX_GL_Optimize_DrawPixels();
    TVX_GL_RemoveTexture();
}

TEST(GLTexture, UploadSizes)
{
    // Padding gives the smallest power of two not below the side: 1025 becomes 2048, 3 becomes 4,
    // and 1 stays 1. The largest one an int holds is 1 << 30, so one pixel more has to fail
    // instead of overflowing.
    const struct {
        int width, height;
        bool pad;
        bool ok;
        int uploadWidth, uploadHeight;
    } cases[] = {
        {100, 60, true, true, 128, 64},
        {64, 32, true, true, 64, 32},
        {100, 60, false, true, 100, 60},
        {1, 1, true, true, 1, 1},
        {3, 1025, true, true, 4, 2048},
        {1 << 30, 1, true, true, 1 << 30, 1},
        {(1 << 30) + 1, 1, true, false, 0, 0},  // no power of two above it fits
        {0, 5, false, false, 0, 0},
        {5, -1, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.pad ? " padded" : ""));
        TVX_GL_Texture texture;
        // No pixels are given: the size comes from these three fields alone, which lets huge sides
        // be tried without allocating anything.
        texture.width = c.width;
        texture.height = c.height;
        texture.padToPowerOfTwo = c.pad;
        // Neither 0 nor a valid size, so the zeros expected after a failure must have been written
        // by the call.
        int width = -1;
        int height = -1;
        EXPECT_EQ(texture.GetUploadSize(width, height), c.ok);
        EXPECT_EQ(width, c.uploadWidth);
        EXPECT_EQ(height, c.uploadHeight);
    }
}

TEST(GLTexture, ConvertToRGBDropsAlphaOfOwnedPixelsOnly)
{
    // Bytes 4 and 8 are the alphas. The colours close up over them, so the second pixel moves from
    // offset 4 to offset 3.
    TVX_GL_Texture owned(Block({1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, true);
    EXPECT_TRUE(owned.ConvertToRGB());
    EXPECT_FALSE(owned.hasAlpha);
    EXPECT_FALSE(owned.blend);
    EXPECT_EQ(owned.GetColorDepth(), 3);
    EXPECT_EQ(Pixels(owned), (std::vector<unsigned char>{1, 2, 3, 5, 6, 7}));

    // An RGB texture keeps everything.
    EXPECT_TRUE(owned.ConvertToRGB());
    EXPECT_EQ(Pixels(owned), (std::vector<unsigned char>{1, 2, 3, 5, 6, 7}));

    // Borrowed pixels are not this texture's to replace.
    std::vector<unsigned char> map = {9, 8, 7, 6, 5, 4, 3, 2};
    TVX_GL_Texture borrowed;
    borrowed.SetupWithExternalImage(map.data(), 2, 1, false, true);
    // The result is true even though nothing was converted, so a caller has to look at hasAlpha,
    // not at the result, to learn the pixel size.
    EXPECT_TRUE(borrowed.ConvertToRGB());
    EXPECT_TRUE(borrowed.hasAlpha);
    EXPECT_TRUE(borrowed.blend);
    EXPECT_EQ(borrowed.pixels, map.data());
    EXPECT_EQ(map, (std::vector<unsigned char>{9, 8, 7, 6, 5, 4, 3, 2}));
}

// Bytes 0 and 2 of each pixel change places, in steps of 3 or 4 bytes. A step of 3 on RGBA data
// would mix alpha into the colours; here the alphas 4 and 8 stay where they were.
TEST(GLTexture, SwapRBChannelsFollowsThePixelSize)
{
    TVX_GL_Texture rgb(Block({1, 2, 3, 4, 5, 6}), 2, 1, false);
    rgb.SwapRBChannels();
    EXPECT_EQ(Pixels(rgb), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
    TVX_GL_Texture rgba(Block({1, 2, 3, 4, 5, 6, 7, 8}), 2, 1, true);
    rgba.SwapRBChannels();
    EXPECT_EQ(Pixels(rgba), (std::vector<unsigned char>{3, 2, 1, 4, 7, 6, 5, 8}));
}

// Borrowed pixels outlive the texture; pixels the texture owned before it
// borrowed others are freed (a leak checker run sees both).
TEST(GLTexture, ExternalImagesAreBorrowed)
{
    std::vector<unsigned char> map(4 * 4 * 3, 5);
    {
        auto* texture = new TVX_GL_Texture(Block(std::vector<unsigned char>(12, 1)), 2, 2, false);
        // These three are set away from what is expected below, to show that borrowing an image
        // resets them. Blend comes back on even for an image without alpha.
        texture->filter = 0x2601;
        texture->compress = true;
        texture->blend = false;
        texture->SetupWithExternalImage(map.data(), 4, 4, true, false);
        EXPECT_TRUE(texture->externalPixels);
        EXPECT_TRUE(texture->externalTexture);
        EXPECT_FALSE(texture->hasAlpha);
        EXPECT_TRUE(texture->blend);
        EXPECT_FALSE(texture->compress);
        EXPECT_EQ(texture->filter, TVX_GL_NEAREST);
        EXPECT_EQ(texture->width, 4);
        EXPECT_EQ(texture->height, 4);
        EXPECT_EQ(texture->pixels, map.data());
        // Deleted while it still borrows the map. The vector owns that memory, so the destructor
        // must leave it alone.
        delete texture;
    }
    EXPECT_EQ(map, std::vector<unsigned char>(4 * 4 * 3, 5));
}

// The list is global and outlives each test, so it is emptied after every one. Some tests have
// already cleaned up by then, which means clean-up has to bear being called with no list.
class TextureList : public testing::Test {
protected:
    void TearDown() override { TVX_GL_CleanupTextures(); }
};

TEST_F(TextureList, NothingWithoutAList)
{
    TVX_GL_CleanupTextures();
    EXPECT_EQ(TVX_GL_AddTextureToList("Icon", Block({1, 2, 3}), 1, 1, false), nullptr);  // the pixels are freed
    EXPECT_EQ(TVX_GL_GetTextureFromList("Icon"), nullptr);
    EXPECT_EQ(KZMglut_Textures_GetTexture(0), nullptr);
    EXPECT_EQ(TVX_GetTextureCount(), 0);
    TVX_GL_UnbindAllTextures();
    TempFolder folder;
    // With no list the report fails before creating its file, so no empty report is left behind.
    EXPECT_FALSE(TVX_GL_ReportUnusedTextures(folder.Path("unused.txt").c_str()));
    EXPECT_FALSE(TOS::FileExists(folder.Path("unused.txt").c_str()));
}

TEST_F(TextureList, AddFindByNameAndCleanUp)
{
    TVX_GL_InitTextures();
    TVX_GL_Texture* brush = TVX_GL_AddTextureToList("BrushTileTool", Block({1, 2, 3, 4}), 1, 1, true);
    TVX_GL_Texture* icon = TVX_GL_AddTextureToList("Icon", Block({1, 2, 3}), 1, 1, false);
    TVX_GL_Texture* unnamed = TVX_GL_AddTextureToList("", Block({1, 2, 3}), 1, 1, false);
    // Differs from the earlier entry only in case. Both are kept, as adding doesn't look for
    // duplicates, and a search finds the earlier one.
    TVX_GL_Texture* second = TVX_GL_AddTextureToList("ICON", Block({4, 5, 6}), 1, 1, false);
    TVX_GL_Texture* percent = TVX_GL_AddTextureToList("100%s", Block({4, 5, 6}), 1, 1, false);
    ASSERT_NE(brush, nullptr);
    // A zero width is refused, so this entry is missing from the count of five below.
    EXPECT_EQ(TVX_GL_AddTextureToList("Empty", Block({1}), 0, 1, false), nullptr);

    EXPECT_EQ(TVX_GetTextureCount(), 5);
    EXPECT_STREQ(brush->GetName(), "BrushTileTool");
    EXPECT_STREQ(percent->GetName(), "100_s");  // item names never carry a format character
    EXPECT_EQ(GetThingyFromID<TVX_GL_Texture>(brush->GetID()), brush);
    EXPECT_TRUE(brush->hasAlpha);
    EXPECT_EQ(brush->width, 1);

    EXPECT_EQ(TVX_GL_GetTextureFromList("brushtiletool"), brush);
    EXPECT_EQ(TVX_GL_GetTextureFromList("BRUSHTILETOOL"), brush);
    EXPECT_EQ(TVX_GL_GetTextureFromList("icon"), icon);  // the first of two in list order
    EXPECT_EQ(TVX_GL_GetTextureFromList(""), nullptr);   // an empty name is never found
    EXPECT_EQ(TVX_GL_GetTextureFromList("Icon2"), nullptr);
    EXPECT_EQ(TVX_GL_GetTextureFromList(nullptr), nullptr);

    // Indexes follow the order of adding. The unnamed texture can be reached this way although no
    // search by name finds it.
    const TVX_GL_Texture* order[] = {brush, icon, unnamed, second, percent};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KZMglut_Textures_GetTexture(i), order[i]) << i;
    EXPECT_EQ(KZMglut_Textures_GetTexture(-1), nullptr);
    EXPECT_EQ(KZMglut_Textures_GetTexture(5), nullptr);

    // Read before clean-up, because the pointer is dangling afterwards. The lookup by ID then
    // shows that the texture is gone from there as well as from the list.
    const uint32_t brushID = brush->GetID();
    TVX_GL_CleanupTextures();
    EXPECT_EQ(TVX_GetTextureCount(), 0);
    EXPECT_EQ(TVX_GL_GetTextureFromList("Icon"), nullptr);
    EXPECT_EQ(GetThingyFromID(brushID), nullptr);
}

// A second initialisation discards the textures already held, so pointers from before it must not
// be used.
TEST_F(TextureList, InitialisingAgainStartsEmpty)
{
    TVX_GL_InitTextures();
    TVX_GL_AddTextureToList("Icon", Block({1, 2, 3}), 1, 1, false);
    TVX_GL_InitTextures();
    EXPECT_EQ(TVX_GetTextureCount(), 0);
    EXPECT_EQ(TVX_GL_GetTextureFromList("Icon"), nullptr);
}

TEST_F(TextureList, ReportsTexturesNeverSet)
{
    TVX_GL_InitTextures();
    TVX_GL_AddTextureToList("Icon", Block({1, 2, 3}), 1, 1, false);
    // Marked by hand, since Set can't succeed without a context.
    TVX_GL_AddTextureToList("Knob", Block({1, 2, 3}), 1, 1, false)->used = true;
    TVX_GL_AddTextureToList("Slider", Block({1, 2, 3}), 1, 1, false);
    TempFolder folder;
    const std::string path = folder.Path("unused.txt");
    ASSERT_TRUE(TVX_GL_ReportUnusedTextures(path.c_str()));
    // The heading has no line break of its own, so the first name follows on the same line. Names
    // come in list order, one to a line.
    EXPECT_EQ(ReadWholeFile(path), "Unused textures....Icon\nSlider\n");
    EXPECT_FALSE(TVX_GL_ReportUnusedTextures(folder.Path("missing/unused.txt").c_str()));
}

// The older cache: InitTextures clears the first 256 entries only; lookups
// stop at the first entry without a window id.
TEST_F(TextureList, BindIDTable)
{
    // Equal contents on purpose: entries are told apart by the address of the buffer, not by its
    // bytes.
    const unsigned char a[3] = {};
    const unsigned char b[3] = {};
    BindID[0] = {7, 11, a};
    BindID[1] = {8, 12, b};
    BindID[255] = {9, 13, a};
    BindID[256] = {10, 14, b};
    // Entries 0 and 1 have window ids, so 2 is the first free one, even though 255 and 256 are
    // filled further on.
    EXPECT_EQ(GetAvailableBindID(), &BindID[2]);
    EXPECT_EQ(TVX_GL_GetWindowTextureBind(8, b), &BindID[1]);
    EXPECT_EQ(TVX_GL_GetWindowTextureBind(8, a), nullptr);
    EXPECT_EQ(TVX_GL_GetWindowTextureBind(10, b), nullptr);  // beyond the first free entry

    TVX_GL_InitTextures();
    EXPECT_EQ(BindID[0].windowID, 0);
    EXPECT_EQ(BindID[0].texture, 0u);
    EXPECT_EQ(BindID[0].pixels, nullptr);
    EXPECT_EQ(BindID[255].windowID, 0);
    EXPECT_EQ(BindID[256].windowID, 10);
    EXPECT_EQ(GetAvailableBindID(), &BindID[0]);
    // A cleared entry itself holds window 0 and no pixels, so this search matches it; the
    // comparison must come before the stop at a free entry.
    EXPECT_EQ(TVX_GL_GetWindowTextureBind(0, nullptr), &BindID[0]);

    // With each entry taken there is none to hand out, and callers get null.
    for (TVX_GL_BindIDEntry& entry : BindID) entry.windowID = 1;
    EXPECT_EQ(GetAvailableBindID(), nullptr);
    // Empties the whole table, because TVX_GL_InitTextures would leave the entries from 256 on
    // filled for later tests.
    for (TVX_GL_BindIDEntry& entry : BindID) entry = {};
}

}  // namespace
