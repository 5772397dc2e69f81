// The projection brush's snapshot and its sidecar: the sidecar's text and
// reader, a sidecar checked before anything changes, and writes that are
// checked so a failed snapshot leaves the tiling as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOManager.h"
#include "mesh/KZMImageLoader.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_TouchupBrush_Render.h"
#include "support/TempFolder.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"

namespace {

// Every value here is a short binary fraction that a float holds exactly and eight decimals print
// in full, so a round trip through text can be compared with EXPECT_EQ. Indices divisible by 5 are
// the diagonal of a 4 x 4 matrix and get 1; the others get -0.125 x i, for example -1.75 at index
// 14. Distinct off-diagonal values make a swapped or transposed entry show.
TVX_ProjectionInfo SampleInfo()
{
    TVX_ProjectionInfo info;
    for (int i = 0; i < 16; ++i) info.rotationMatrix[i] = (i % 5 == 0) ? 1.0f : -0.125f * i;
    info.tileCentre[0] = 0.5f;
    info.tileCentre[1] = -2.25f;
    info.tileCentre[2] = 3.0f;
    info.zoom = 0.75f;
    info.tileWidth = 1.5f;
    info.tileHeight = 1.125f;
    return info;
}

// Compares bit for bit in value, with no tolerance; the index streamed after a failure tells which
// entry differs.
void ExpectSame(const TVX_ProjectionInfo& a, const TVX_ProjectionInfo& b)
{
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.rotationMatrix[i], b.rotationMatrix[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.tileCentre[i], b.tileCentre[i]) << i;
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.tileWidth, b.tileWidth);
    EXPECT_EQ(a.tileHeight, b.tileHeight);
}

TEST(ProjectionInfo, WrittenAsFiveKeyLinesAndReadBackInAnyLayout)
{
    const TVX_ProjectionInfo info = SampleInfo();
    const std::string text = TVX_WriteProjectionInfo(info);
    EXPECT_EQ(text,
              "rotationMatrix\t1.00000000 -0.12500000 -0.25000000 -0.37500000 -0.50000000 1.00000000 -0.75000000 "
              "-0.87500000 -1.00000000 -1.12500000 1.00000000 -1.37500000 -1.50000000 -1.62500000 -1.75000000 "
              "1.00000000 \n"
              "tileCentre\t0.50000000 -2.25000000 3.00000000\n"
              "zoom\t0.75000000\n"
              "tileWidth\t1.50000000\n"
              "tileHeight\t1.12500000\n");
    // The same file indented, with CR LF ends, in another order, with an unknown key and a stray high byte.
    std::string layout = "\t\tzoom\t0.75000000  \r\n\r\nunknown 5\r\ntileWidth  1.5\r\n";
    // The matrix line is reused whole, up to but without its line feed, so that it can be given a
    // CR LF end like its neighbours.
    layout += text.substr(0, text.find('\n')) + "\r\n";
    layout += "tileHeight\t1.125\xC3\r\n   tileCentre 0.5 -2.25 3\r\n";
    // Both texts must give the same numbers, so shorter spellings such as 1.5 for 1.50000000 and
    // spaces in place of the tab after a key are accepted too.
    for (const std::string& each : {text, layout}) {
        TVX_ProjectionInfo read;
        std::string error;
        ASSERT_TRUE(TVX_ReadProjectionInfo(each, read, error)) << error;
        ExpectSame(read, info);
    }
}

// A sidecar is refused, with `info` untouched, unless it holds 16 finite
// matrix numbers, a finite centre, a zoom above 0 and a tile size above 0.
TEST(ProjectionInfo, MalformedSidecarsAreRefused)
{
    const std::string good = TVX_WriteProjectionInfo(SampleInfo());
    // Gives the good sidecar with one key's value exchanged, so that a case has a single defect.
    // rfind from position 0 is a starts-with test, and the tab after the key keeps a key from
    // matching a longer one that begins alike. A key that is not found leaves the text as it was.
    auto replaced = [&](const std::string& key, const std::string& value) {
        std::string text;
        std::istringstream lines(good);
        for (std::string line; std::getline(lines, line);)
            text += (line.rfind(key + "\t", 0) == 0 ? key + "\t" + value : line) + "\n";
        return text;
    };
    // The counterpart of replaced: it drops the key's whole line and keeps the others in order.
    auto without = [&](const std::string& key) {
        std::string text;
        std::istringstream lines(good);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + "\t", 0) != 0) text += line + "\n";
        return text;
    };
    // One number short of a matrix. Adding nan at the end or inf at the front makes 16 entries, so
    // those two cases are refused for the value and not for the count.
    const std::string fifteen = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0";
    const std::pair<std::string, std::string> cases[] = {
        {"15 matrix numbers", replaced("rotationMatrix", fifteen)},
        {"nan in the matrix", replaced("rotationMatrix", fifteen + " nan")},
        {"inf in the matrix", replaced("rotationMatrix", "inf " + fifteen)},
        {"no matrix", without("rotationMatrix")},
        {"no centre", without("tileCentre")},
        {"two centre numbers", replaced("tileCentre", "1 2")},
        {"nan centre", replaced("tileCentre", "1 nan 2")},
        {"zoom 0", replaced("zoom", "0.00000000")},
        {"negative zoom", replaced("zoom", "-1")},
        {"unreadable zoom", replaced("zoom", "abc")},
        {"no zoom", without("zoom")},
        {"infinite zoom", replaced("zoom", "inf")},
        // Beyond a float: the read fails with the largest float stored.
        {"zoom beyond a float", replaced("zoom", "1e40")},
        {"tile width beyond a float", replaced("tileWidth", "1e40")},
        {"tile height beyond a float", replaced("tileHeight", "3.5e38")},
        {"nan tile width", replaced("tileWidth", "nan")},
        {"tile height 0", replaced("tileHeight", "0")},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // The 42 occurs in none of the texts. Where the zoom itself is fine and a later key is
        // bad, a reader that stored values as it went would leave 0.75 here, so the check after
        // the call shows that nothing is stored before the whole text has passed.
        TVX_ProjectionInfo read = SampleInfo();
        read.zoom = 42.0f;
        std::string error;
        EXPECT_FALSE(TVX_ReadProjectionInfo(text, read, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(read.zoom, 42.0f);
    }
}

// A 40 x 30 viewport on a paint sheet, with the projection brush as the current tool and the
// tiling in a known state. Files go into the fixture's own temporary folder, and warnings are read
// from the messages list.
struct Snapshots : ToolsTest {
    void SetUp() override
    {
        // The I/O manager loads the reloaded image as the brush image.
        TVX_InstallIOManager();
        ToolsTest::SetUp();
        sheet.Build(*viewports, 40, 30);
        TVX_InstallStrokeHooks();
        TVX_Hub()->TouchupRenderManager()->Initialize();
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        tiles = TVX_GetBrushTileManager();
        // This style and width 1 are the state that TilingUntouched compares with. A snapshot sets
        // the fixed plane and another width, so either change is noticed.
        tiles->SetPaintMappingStyle(ePaintMapping_ViewportPlane);
        tiles->SetTileWidth(1.0f);
        ProjectionMultiplier = 1.0f;
    }
    void TearDown() override
    {
        // The multiplier is a global that a test may have raised; left at 2 it would double the
        // image size of later snapshots.
        ProjectionMultiplier = 1.0f;
        // The brush is a member and is destroyed with the fixture, so another tool is made current
        // while the brush still exists.
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    // Binary mode keeps the bytes as they are, which matters for the image files read with this as
    // well as for line ends. A file that cannot be opened gives an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& path) const { return std::ifstream(path).good(); }
    // Compares with the values from SetUp, not with those before the last call. A test that has
    // already taken or reloaded a snapshot must set the style and width back before relying on
    // this.
    bool TilingUntouched() const
    {
        return tiles->GetPaintMappingStyle() == ePaintMapping_ViewportPlane && tiles->TileWidth == 1.0f;
    }
    PaintSheet sheet;
    TVX_ProjectionBrush brush;
    TVX_BrushTileManager* tiles = nullptr;
    TempFolder folder;
};

// A snapshot at Resolution 2: an image of twice the viewport's size with
// black corners, the sidecar of the viewport's camera, and the fixed-plane tiling.
TEST_F(Snapshots, TakeWritesTheImageAndSidecarThenSetsTheTiling)
{
    // The multiplier scales both sides: 40 x 30 becomes the 80 x 60 checked below.
    ProjectionMultiplier = 2.0f;
    const std::string path = folder.Path("Shot.PNG");
    ASSERT_TRUE(brush.TakeSnapshot(path));
    int w = 0, h = 0, depth = 0;
    // Four bytes per pixel are asked for, so pixel offsets are multiplied by 4 below. The buffer
    // belongs to the caller and is given back with KZMfree.
    unsigned char* pixels = KZMLoadImageFile(path.c_str(), 4, w, h, depth);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    // Pixel indices of the four corners; for 80 x 60 they are 0, 79, 4720 and 4799.
    for (size_t corner : {size_t(0), size_t(w - 1), size_t(h - 1) * w, size_t(h - 1) * w + w - 1})
        EXPECT_EQ(std::vector<int>(pixels + corner * 4, pixels + corner * 4 + 4), (std::vector<int>{0, 0, 0, 255}));
    KZMfree(pixels);
    TVX_ProjectionInfo read;
    std::string error;
    // The sidecar's name is the image's with the extension exchanged, here .PNG in capitals for
    // .projectionInfo.
    ASSERT_TRUE(TVX_ReadProjectionInfo(Read(folder.Path("Shot.projectionInfo")), read, error)) << error;
    EXPECT_FLOAT_EQ(read.zoom, 0.6f);
    EXPECT_FLOAT_EQ(read.tileWidth, 1.2f);
    // The height follows the viewport's shape: 1.2 x 30 / 40 = 0.9. The multiplier of 2 enlarges
    // the image but not the tile.
    EXPECT_FLOAT_EQ(read.tileHeight, 1.2f * 30 / 40);
    EXPECT_FLOAT_EQ(read.tileCentre[0], 0.5f);
    EXPECT_EQ(tiles->GetPaintMappingStyle(), ePaintMapping_FixedPlane);
    EXPECT_FLOAT_EQ(tiles->TileWidth, 1.2f);
    EXPECT_TRUE(tiles->TileBrushTexture);
}

// A write that fails (a missing folder; a sidecar name taken by a folder)
// says so and leaves the tiling as it was.
TEST_F(Snapshots, AFailedWriteWarnsAndLeavesTheTiling)
{
    for (const std::string& path : {folder.Path("missing/Shot.PNG"), folder.Path("Taken.PNG")}) {
        SCOPED_TRACE(path);
        // A folder standing under the sidecar's name makes the second path fail at the sidecar,
        // whereas the first path fails because its folder does not exist. Creating the folder
        // again on the second pass does no harm.
        std::filesystem::create_directories(folder.Path("Taken.projectionInfo"));
        messages.clear();
        EXPECT_FALSE(brush.TakeSnapshot(path));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind("! ", 0), 0u) << messages.back();
        EXPECT_NE(messages.back().find("the tiling is unchanged"), std::string::npos) << messages.back();
        EXPECT_TRUE(TilingUntouched());
        // A failed sidecar write must not leave a temporary file behind next to the image.
        EXPECT_FALSE(Exists(folder.Path("Taken.projectionInfo.tmp")));
    }
}

// Reload: a malformed sidecar changes nothing (no brush image, camera,
// tiling or undo record); a good one restores them; a missing one warns and
// still loads the image.
TEST_F(Snapshots, ReloadChecksTheSidecarBeforeAnythingChanges)
{
    const std::string path = folder.Path("Shot.PNG");
    ASSERT_TRUE(brush.TakeSnapshot(path));
    // Taking the snapshot has already set the tiling, so it is put back first. The brush image
    // flag and the undo records are cleared too, so that whatever is found after the reload comes
    // from the reload.
    tiles->SetPaintMappingStyle(ePaintMapping_ViewportPlane);
    tiles->SetTileWidth(1.0f);
    tiles->HasBrushImage = false;
    TVX_UndoManager* undo = TVX_Hub()->UndoManager();
    while (undo->UndoAvailable()) undo->Undo();
    const std::string good = Read(folder.Path("Shot.projectionInfo"));
    // Differs from the snapshot's 0.6, so a camera that was restored and one that was left alone
    // can be told apart.
    sheet.viewport->SetZoomForLoadingOnly(2.0f);
    // Cutting at the zoom line also drops both tile sizes. The message expected below still names
    // the zoom, so the zoom is reported ahead of the missing sizes.
    folder.Write("Shot.projectionInfo", good.substr(0, good.find("zoom")) + "zoom\t0\n");
    messages.clear();
    EXPECT_FALSE(brush.ReloadSnapshot(path));
    EXPECT_NE(messages.back().find("is not valid: its zoom is not above 0"), std::string::npos) << messages.back();
    EXPECT_FALSE(tiles->HasBrushImage);
    EXPECT_TRUE(TilingUntouched());
    EXPECT_EQ(sheet.viewport->GetZoom(), 2.0f);
    EXPECT_FALSE(undo->UndoAvailable());

    folder.Write("Shot.projectionInfo", good);
    EXPECT_TRUE(brush.ReloadSnapshot(path));
    EXPECT_TRUE(tiles->HasBrushImage);
    EXPECT_EQ(tiles->GetPaintMappingStyle(), ePaintMapping_FixedPlane);
    EXPECT_FLOAT_EQ(sheet.viewport->GetZoom(), 0.6f);
    const TVX_TextureBrushImage* image = tiles->GetCurrentTextureBrushImage();
    ASSERT_NE(image, nullptr);
    // Byte 3 is the first pixel's alpha. The snapshot test finds 255 there in the file, so the
    // transparency comes from the reload.
    EXPECT_EQ(const_cast<TVX_TextureBrushImage*>(image)->GetPixels()[3], 0);  // a corner made transparent

    std::filesystem::remove(folder.Path("Shot.projectionInfo"));
    messages.clear();
    // False here means that the projection was not restored, although the image is still loaded.
    // The warning is looked for at the front of the list, as other messages may follow it.
    EXPECT_FALSE(brush.ReloadSnapshot(path));
    EXPECT_EQ(messages.front(), "! The projection info file " + folder.Path("Shot.projectionInfo") + " cannot be found");
    EXPECT_TRUE(tiles->HasBrushImage);
}

// An image that cannot be loaded beside a good sidecar: the reload warned,
// then emptied the brush image, set the camera and the tiling and answered
// true. It now refuses before anything changes, as for a malformed sidecar.
TEST_F(Snapshots, ReloadRefusesAnImageThatCannotBeLoaded)
{
    const std::string path = folder.Path("Shot.PNG");
    ASSERT_TRUE(brush.TakeSnapshot(path));
    // Kept in memory because the loop overwrites the file, and the cut-short case needs half of
    // the real bytes. The sidecar is not touched in the loop, so the refusals come from the image
    // alone.
    const std::string image = Read(path);
    ASSERT_TRUE(brush.ReloadSnapshot(path));  // a brush image to keep
    ASSERT_TRUE(tiles->HasBrushImage);
    // Empty bytes stand for no file at all: the loop then removes the image instead of writing it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"not an image", "not an image at all"}, {"cut short", image.substr(0, image.size() / 2)},
                 {"missing", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty())
            std::filesystem::remove(path);
        else
            folder.Write("Shot.PNG", c.bytes);
        // The good reload before the loop set the tiling, the camera and a brush image. Style,
        // width, undo records and zoom are reset on each pass so that a case does not depend on
        // the one before; the brush image is meant to stay.
        tiles->SetPaintMappingStyle(ePaintMapping_ViewportPlane);
        tiles->SetTileWidth(1.0f);
        TVX_UndoManager* undo = TVX_Hub()->UndoManager();
        while (undo->UndoAvailable()) undo->Undo();
        sheet.viewport->SetZoomForLoadingOnly(2.0f);
        messages.clear();
        EXPECT_FALSE(brush.ReloadSnapshot(path));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "! The image " + path +
                                       " cannot be loaded; the brush image, the camera and the tiling are unchanged");
        EXPECT_TRUE(tiles->HasBrushImage);
        EXPECT_TRUE(TilingUntouched());
        EXPECT_EQ(sheet.viewport->GetZoom(), 2.0f);
        EXPECT_FALSE(undo->UndoAvailable());
    }
}

TEST_F(Snapshots, ParametersAndTheFactory)
{
    // Emptying the list first makes the lookups below see just what UpdateParameters adds.
    brush.ClearParameters();
    brush.UpdateParameters();
    // Parameters are found by the address they were registered with: a variable's, or for the
    // blend list its function's, which needs the cast because a function pointer does not convert
    // to const void* by itself.
    EXPECT_EQ(brush.FindParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc)), nullptr);
    ASSERT_NE(brush.FindParameter(&ProjectionMultiplier), nullptr);
    EXPECT_EQ(brush.FindParameter(&ProjectionMultiplier)->GetFloatMax(), 10.0f);
    EXPECT_NE(brush.FindParameter(&IncludeLightingInOverlay), nullptr);
    EXPECT_STREQ(brush.parameters[brush.parameters.Count() - 1]->GetName(), Lang.GetText(1649));
    EXPECT_EQ(brush.GetTrueBlendType(), 0);
    // The factory hands over a raw pointer that the caller owns. The dynamic_cast also fails on
    // null, so an unknown name would be caught here.
    std::unique_ptr<TVX_Tool> tool(TVX_CreatePaintBrush("TVX_ProjectionBrush"));
    EXPECT_NE(dynamic_cast<TVX_ProjectionBrush*>(tool.get()), nullptr);
}

}  // namespace
