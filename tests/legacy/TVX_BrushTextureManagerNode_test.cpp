// The legacy brush image picker's thumbnails: 32 x 32 RGB maps, the special
// entries' made from the interface graphics with their alpha dropped and an
// image file's read as RGB, without a warning in the message list.
#include "legacy/TVX_BrushTextureManagerNode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_BrushImageLibrary.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Master.h"
#include "legacy/LegacyFixture.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TVX_TreeGroup.h"
#include "support/TempFolder.h"
#include "tools/TVX_ToolManager.h"

namespace {

using Colour = std::array<unsigned char, 3>;

// A graphic of 2 x 2 pixels of one colour, with or without an alpha byte.
void AddGraphic(const char* name, Colour colour, bool alpha)
{
    // The depth is also the stride between pixels: 16 bytes in all with alpha, 12 without.
    const int depth = alpha ? 4 : 3;
    auto* pixels = static_cast<unsigned char*>(KZMalloc(2 * 2 * depth));
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) pixels[i * depth + c] = colour[c];
        // An alpha value unlike the test's colour bytes, so that an alpha byte slipping into a
        // thumbnail shows up in the comparison.
        if (alpha) pixels[i * depth + 3] = 77;
    }
    // The buffer goes to the texture list and is not freed here. A failing ASSERT leaves only this
    // helper; the calling test would run on.
    ASSERT_NE(TVX_GL_AddTextureToList(name, pixels, 2, 2, alpha), nullptr);
}

std::vector<unsigned char> Repeated(Colour colour, int count)
{
    // Builds the expected pixel bytes without padding: 32 * 32 repeats of a colour give 3072
    // bytes, the size of a whole thumbnail.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), colour.begin(), colour.end());
    return bytes;
}

struct BrushPicker : LegacyAppTest {
    std::vector<std::string> warnings;

    void SetUp() override
    {
        LegacyAppTest::SetUp();
        TVX_GL_InitTextures();
        // The handler captures this fixture, so TearDown has to take it off again before the
        // fixture and its `warnings` are destroyed.
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
    }
    void TearDown() override
    {
        OS.AssignOnWarningMessage(nullptr);
        TVX_GL_CleanupTextures();
        LegacyAppTest::TearDown();
    }
};

TEST_F(BrushPicker, ThumbnailsAreRGBWithTheirSourcesColours)
{
    const Colour none{10, 200, 30}, load{240, 120, 5}, file{60, 70, 250};
    // One graphic has four bytes per pixel and the other three, so both source depths have to end
    // up as RGB.
    AddGraphic("NoTexture", none, true);
    AddGraphic("FileFolder", load, false);
    TempFolder folder;
    TKZMImageMap picture;
    ASSERT_TRUE(picture.SetDimensions(8, 8, 4));
    // Every pixel is the same, so scaling 8 x 8 up to 32 x 32 cannot change the colour; only a
    // mishandled alpha of 128 could.
    for (int i = 0; i < 64; ++i) {
        for (int c = 0; c < 3; ++c) picture.GetPixels()[i * 4 + c] = file[c];
        picture.GetPixels()[i * 4 + 3] = 128;
    }
    ASSERT_TRUE(picture.ExportFile(folder.Path("Pale.png").c_str()));
    TVX_FillBrushLibrary(App->BrushImages.get(), folder.Root(), {TVX_NoTextureEntry, TVX_LoadTextureEntry});
    // Two special entries and the one picture in the folder.
    ASSERT_EQ(App->BrushImages->Items().Count(), 3);

    auto* picker = new TVX_BrushTextureManagerNode(root.get(), TVX_GetToolManager(), false);
    picker->Update();

    struct Case {
        const char* entry;
        Colour colour;
    };
    for (const Case& c : {Case{TVX_NoTextureEntry, none}, Case{TVX_LoadTextureEntry, load}, Case{"Pale", file}}) {
        SCOPED_TRACE(c.entry);
        // Stays null when no item has the name or the item is of another type; the ASSERT below
        // then ends the test before the preview is read.
        TBrushImageLibraryEntry* entry = nullptr;
        for (TVX_Thingy* item : App->BrushImages->Items().items)
            if (std::string(item->GetName()) == c.entry) entry = dynamic_cast<TBrushImageLibraryEntry*>(item);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->preview, nullptr);
        TKZMImageMap& thumbnail = *entry->preview;
        ASSERT_EQ(thumbnail.GetWidth(), 32);
        ASSERT_EQ(thumbnail.GetHeight(), 32);
        ASSERT_EQ(thumbnail.GetBytesPerPixel(), 3);
        // The size and depth asserted above make this range valid: 32 * 32 * 3 = 3072 bytes,
        // compared in one go, so a single wrong pixel fails the case.
        EXPECT_EQ(std::vector<unsigned char>(thumbnail.GetPixels(), thumbnail.GetPixels() + 32 * 32 * 3),
                  Repeated(c.colour, 32 * 32));
    }
    // Comparing with an empty list, rather than asking for emptiness, prints the warning texts
    // when it fails.
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

// A library folder's own collapse callback: the folder flips and the trees
// are refreshed; a folder that is gone is reported.
TEST_F(BrushPicker, FolderToggleFlipsTheFolderOrReportsItGone)
{
    // Drops whatever the set-up recorded, so the counts below belong to the toggles alone.
    commands.clear();
    auto* folder = new TVX_TreeGroup;
    App->BrushImages->LinkChild(folder);
    const bool collapsed = folder->Collapsed();
    // The event carries the folder's ID, not a pointer, which is why the callback has to look the
    // folder up and can find it missing.
    KZMEvent toggle(ToggleCollapsedImageGroupCB, folder->GetID(), -1);
    EXPECT_TRUE(ToggleCollapsedImageGroupCB(&toggle));
    EXPECT_EQ(folder->Collapsed(), !collapsed);
    // The same event serves twice: the callback flips the present state instead of setting a fixed
    // one, so the second call restores the first.
    EXPECT_TRUE(ToggleCollapsedImageGroupCB(&toggle));
    EXPECT_EQ(folder->Collapsed(), collapsed);
    // One refresh command for each toggle, and no message box so far.
    EXPECT_EQ(commands, (std::vector<int>{12022, 12022}));
    EXPECT_TRUE(scripted.boxes.empty());

    // No folder is found for ID 0: the callback returns false and shows one box, and the command
    // count stays at 2 because nothing is refreshed.
    KZMEvent gone(ToggleCollapsedImageGroupCB, 0u, -1);
    EXPECT_FALSE(ToggleCollapsedImageGroupCB(&gone));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Thingy == NULL");
    EXPECT_EQ(commands.size(), 2u);
}

}  // namespace
