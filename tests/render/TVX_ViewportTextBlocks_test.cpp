// The "viewport" and "layer" text blocks, written byte for byte and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "support/CommaLocale.h"
#include "support/MemoryFile.h"

namespace {

std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(TARVIX_TEST_DATA) + "/render/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Ids are handed out per run, so the fixtures name them by placeholders.
std::string WithIds(std::string text, uint32_t viewportId, uint32_t layerId)
{
    auto replace = [&](const std::string& token, uint32_t id) {
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token))
            text.replace(at, token.size(), std::to_string(id));
    };
    replace("@VIEWPORT_ID@", viewportId);
    replace("@LAYER_ID@", layerId);
    return text;
}

// The camera of the second viewport as the viewport manager sets it up (top
// view, following another view, view-locked), moved and zoomed, showing the
// bump channel, its layer drawing a wire frame over the shaded view.
void MakeAuxViewport(TVX_Viewport& viewport)
{
    viewport.SetName("Aux 1");
    viewport.ViewportIndex = 1;
    viewport.SetToTop(true);
    viewport.SetLookAt({0.5f, -1.25f, 3.0f});
    viewport.SetZoom(2.5f);
    viewport.Lock();
    viewport.Current = 1;
    viewport.MaterialChannelName = "Bump";
    TVX_Layer& layer = *viewport.GetLayer();
    layer.SetFlag(TVX_Layer_Textured, false);
    layer.SetFlag(TVX_Layer_WireFrameOverlay, true);
    layer.Color[0] = 0.25f;
    layer.Color[1] = 0.5f;
    layer.Color[2] = 1.0f;
}

// A display group as the layer manager keeps one.
void MakeSkinGroup(TVX_Layer& layer)
{
    layer.SetName("Skin");
    layer.SetReadOnly(true);
    layer.SetCollapsed(false);
    layer.SetCurrent(true);
    layer.flags = TVX_Layer_Textured | TVX_Layer_Hidden | TVX_Layer_Smooth | TVX_Layer_Filter;
    layer.Locked = 1;
}

// Reads a block the way the project reader does: the header line, then the
// item's own reader. Returns the header line. (Not ReadBlock: the scene
// fixtures' template of that name would win the call in a unity batch.)
std::string ReadBlockHeader(TVX_Thingy& item, const std::string& text)
{
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    item.LoadFromStream_Text(file.get());
    return header.Line();
}

TEST(ViewportTextBlock, WrittenByteForByte)
{
    TVX_Viewport viewport;
    MakeAuxViewport(viewport);
    const std::string written = CaptureFile([&](FILE* file) { EXPECT_TRUE(viewport.SaveToStream_Text(file, true)); });
    EXPECT_EQ(written, WithIds(ReadFixture("viewport_block.txt"), viewport.GetID(), viewport.GetLayer()->GetID()));
    EXPECT_EQ(TextFileIndent, 0);
}

TEST(LayerTextBlock, WrittenByteForByte)
{
    TVX_Layer layer;
    MakeSkinGroup(layer);
    const std::string written = CaptureFile([&](FILE* file) { EXPECT_TRUE(layer.SaveToStream_Text(file, true)); });
    EXPECT_EQ(written, WithIds(ReadFixture("layer_block.txt"), 0, layer.GetID()));
}

// A default layer, inline at depth 2: no header, no braces.
TEST(LayerTextBlock, DefaultLayerInline)
{
    TVX_Layer layer;
    TextFileIndent = 2;
    const std::string written = CaptureFile([&](FILE* file) { EXPECT_TRUE(layer.SaveToStream_Text(file, false)); });
    TextFileIndent = 0;
    const std::string expected = "\t\tName\t\n"
                                 "\t\tReadOnly\t0\n"
                                 "\t\tCollapsed\t1\n"
                                 "\t\tID\t" + std::to_string(layer.GetID()) + "\n"
                                 "\t\tColor\t0.69999999 0.69999999 0.80000001\n"
                                 "\t\tUseViewportDefault\t1\n"
                                 "\t\tTextured\t1\n"
                                 "\t\tStippled\t0\n"
                                 "\t\tWireFrame\t0\n"
                                 "\t\tWireFrameOverlay\t0\n"
                                 "\t\tVertexOverlay\t0\n"
                                 "\t\tHidden\t0\n"
                                 "\t\tSmooth\t1\n"
                                 "\t\tFilter\t0\n"
                                 "\t\tUseLighting\t1\n"
                                 "\t\tLocked\t0\n";
    EXPECT_EQ(written, expected);
}

// Nested one level deep (inside the project block), every line gains a TAB.
TEST(ViewportTextBlock, NestedBlockIsIndented)
{
    TVX_Viewport viewport;
    MakeAuxViewport(viewport);
    TextFileIndent = 1;
    const std::string written = CaptureFile([&](FILE* file) { viewport.SaveToStream_Text(file, true); });
    TextFileIndent = 0;
    std::string expected;
    std::istringstream lines(WithIds(ReadFixture("viewport_block.txt"), viewport.GetID(), viewport.GetLayer()->GetID()));
    for (std::string line; std::getline(lines, line);) expected += "\t" + line + "\n";
    EXPECT_EQ(written, expected);
}

// Numbers do not follow the user's locale.
TEST(ViewportTextBlock, WrittenTheSameUnderACommaLocale)
{
    TVX_Viewport viewport;
    MakeAuxViewport(viewport);
    std::string written;
    {
        CommaLocale comma;
        if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
        written = CaptureFile([&](FILE* file) { viewport.SaveToStream_Text(file, true); });
    }
    EXPECT_EQ(written, WithIds(ReadFixture("viewport_block.txt"), viewport.GetID(), viewport.GetLayer()->GetID()));
}

TEST(ViewportTextBlock, ZoomWrittenAsAtLeastTheSmallestValue)
{
    TVX_Viewport viewport;
    viewport.Zoom = 0.0f;
    const std::string written = CaptureFile([&](FILE* file) { viewport.SaveToStream_Text(file, true); });
    // 1e-30 with eight decimals.
    EXPECT_NE(written.find("\tZoom\t0.00000000\n"), std::string::npos);
    viewport.Zoom = -3.0f;
    const std::string negative = CaptureFile([&](FILE* file) { viewport.SaveToStream_Text(file, true); });
    EXPECT_NE(negative.find("\tZoom\t-3.00000000\n"), std::string::npos);
}

// The golden block read into a fresh viewport restores every stored field;
// the basic keys before the viewport's own are the viewport's, those after
// them the layer's, and "Current" is the viewport's mark, not its item flag
// (which the writer would add as a second "Current" line).
TEST(ViewportTextBlock, GoldenBlockReadsBack)
{
    TVX_Viewport viewport;
    viewport.SetName("Main");
    EXPECT_EQ(ReadBlockHeader(viewport, WithIds(ReadFixture("viewport_block.txt"), 1, 2)), "viewport\t1");
    EXPECT_EQ(viewport.Loaded, 1);
    const float top[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(viewport.RotationMatrix, top, 0.0f));
    float transposed[16];
    KZMMatrix_Transpose4x4(transposed, top);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(viewport.InverseRotationMatrix, transposed, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(viewport.DefaultRotationMatrix, top, 0.0f));
    EXPECT_EQ(viewport.LookAt.x, 0.5f);
    EXPECT_EQ(viewport.LookAt.y, -1.25f);
    EXPECT_EQ(viewport.LookAt.z, 3.0f);
    EXPECT_EQ(viewport.Zoom, 2.5f);
    EXPECT_EQ(viewport.Current, 1);
    EXPECT_FALSE(viewport.IsCurrent());
    EXPECT_EQ(viewport.ViewLocked, 1);
    EXPECT_EQ(viewport.AutoView, 1);
    EXPECT_EQ(viewport.CopyViewportIndex, -1);
    EXPECT_EQ(viewport.Maximized, 0);
    EXPECT_EQ(viewport.DisplayMode, 3);
    EXPECT_EQ(viewport.MaterialChannelName, "Bump");
    EXPECT_STREQ(viewport.GetName(), "Aux 1");
    const TVX_Layer& layer = *viewport.GetLayer();
    EXPECT_STREQ(layer.GetName(), "");
    EXPECT_EQ(layer.flags, 1345u);
    EXPECT_EQ(layer.Color[0], 0.25f);
    EXPECT_EQ(layer.Color[1], 0.5f);
    EXPECT_EQ(layer.Color[2], 1.0f);
    EXPECT_EQ(layer.Locked, 0);
    // Neither reader takes the ids: the items keep their own.
    EXPECT_NE(viewport.GetID(), 1u);
}

// Everything saved comes back, into a viewport whose navigation is locked.
TEST(ViewportTextBlock, RoundTripPastTheNavigationLock)
{
    TVX_Viewport saved;
    saved.ViewportIndex = 3;
    saved.SetToRight(false);
    float odd[16];
    for (int i = 0; i < 16; ++i) odd[i] = 0.125f * static_cast<float>(i) - 0.75f;
    saved.SetRotationMatrix(odd);
    saved.SetLookAt({-7.5f, 0.0625f, 12.0f});
    saved.SetZoom(0.03125f);
    saved.CopyViewportIndex = 0;
    saved.Maximized = 1;
    saved.DisplayMode = 4;
    saved.MaterialChannelName = "Specular map";
    saved.GetLayer()->SetName("Back view");
    saved.GetLayer()->flags = TVX_Layer_Stippled | TVX_Layer_VertexOverlay;
    saved.GetLayer()->Locked = 1;
    saved.GetLayer()->Color[2] = 0.125f;
    const std::string text = CaptureFile([&](FILE* file) { saved.SaveToStream_Text(file, true); });

    TVX_Viewport loaded;
    loaded.NavLock();
    loaded.AutoView = 1;
    loaded.Lock();
    ASSERT_TRUE(loaded.IsNavLocked());
    EXPECT_EQ(ReadBlockHeader(loaded, text), "viewport\t3");
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(loaded.RotationMatrix, odd, 0.0f));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(loaded.DefaultRotationMatrix, saved.DefaultRotationMatrix, 0.0f));
    EXPECT_EQ(loaded.LookAt.x, -7.5f);
    EXPECT_EQ(loaded.LookAt.y, 0.0625f);
    EXPECT_EQ(loaded.LookAt.z, 12.0f);
    EXPECT_EQ(loaded.Zoom, 0.03125f);
    EXPECT_EQ(loaded.ViewLocked, 0);
    EXPECT_EQ(loaded.AutoView, 0);
    EXPECT_EQ(loaded.CopyViewportIndex, 0);
    EXPECT_EQ(loaded.Current, 0);
    EXPECT_EQ(loaded.Maximized, 1);
    EXPECT_EQ(loaded.DisplayMode, 4);
    EXPECT_EQ(loaded.MaterialChannelName, "Specular map");
    EXPECT_EQ(loaded.GetLayer()->flags, static_cast<unsigned>(TVX_Layer_Stippled | TVX_Layer_VertexOverlay));
    EXPECT_EQ(loaded.GetLayer()->Locked, 1);
    EXPECT_EQ(loaded.GetLayer()->Color[2], 0.125f);
    // Each name comes back to its owner.
    EXPECT_STREQ(loaded.GetName(), "");
    EXPECT_STREQ(loaded.GetLayer()->GetName(), "Back view");
    EXPECT_EQ(loaded.Loading, 0);
}

TEST(LayerTextBlock, GoldenBlockReadsBack)
{
    TVX_Layer layer;
    EXPECT_EQ(ReadBlockHeader(layer, WithIds(ReadFixture("layer_block.txt"), 0, 5)), "layer\tSkin");
    EXPECT_STREQ(layer.GetName(), "Skin");
    EXPECT_TRUE(layer.IsReadOnly());
    EXPECT_TRUE(layer.IsCurrent());
    EXPECT_EQ(layer.flags, 226u);
    EXPECT_EQ(layer.Locked, 1);
    EXPECT_EQ(layer.Color[0], 0.7f);
    EXPECT_EQ(layer.Color[2], 0.8f);
}

// One key line at a time: what each value does to the viewport.
TEST(ViewportTextBlock, KeyTable)
{
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {
        {"a matrix of 15 numbers", "RotationMatrix", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0", false},
        {"a default matrix of 15 numbers", "DefaultRotationMatrix", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0", false},
        {"a matrix that is not numbers", "RotationMatrix", "identity", false},
        {"two coordinates", "LookAt", "1 2", false},
        {"a zoom that is not a number", "Zoom", "big", false},
        {"an empty zoom", "Zoom", "", false},
        {"an auto-view that is not a number", "AutoView", "yes", false},
        {"a lock that is not a number", "ViewLocked", "-", false},
        {"a key of neither the viewport nor its layer", "Perspective", "1", false},
        {"a key in other letter case", "zoom", "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_Viewport viewport;
        viewport.SetZoom(4.0f);
        viewport.SetLookAt({1, 1, 1});
        viewport.Lock();
        viewport.SetAutoView(true);
        EXPECT_EQ(viewport.LoadFromStream_Text_ConsiderCommand(nullptr, c.key, c.value), c.taken);
        EXPECT_EQ(viewport.Loaded, 1);  // every key line marks the viewport loaded
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(viewport.RotationMatrix, 0.0f));
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(viewport.DefaultRotationMatrix, 0.0f));
        EXPECT_EQ(viewport.LookAt.x, 1.0f);
        EXPECT_EQ(viewport.Zoom, 4.0f);
        EXPECT_EQ(viewport.ViewLocked, 1);
        EXPECT_EQ(viewport.AutoView, 1);
        EXPECT_EQ(viewport.GetLayer()->flags, TVX_Layer_DefaultFlags);
    }
}

TEST(ViewportTextBlock, IntegerAndTextKeys)
{
    TVX_Viewport viewport;
    auto take = [&](const char* key, const char* value) {
        EXPECT_TRUE(viewport.LoadFromStream_Text_ConsiderCommand(nullptr, key, value)) << key;
    };
    take("Current", "5");
    take("Maximized", "-1");
    take("CopyViewportIndex", "2");
    take("DisplayMode", "1");
    take("AutoView", " 7");
    take("ViewLocked", "+1");
    EXPECT_EQ(viewport.Current, 1);
    EXPECT_EQ(viewport.Maximized, 1);
    EXPECT_EQ(viewport.CopyViewportIndex, 2);
    EXPECT_EQ(viewport.DisplayMode, 1);
    EXPECT_EQ(viewport.AutoView, 1);
    EXPECT_EQ(viewport.ViewLocked, 1);
    take("Current", "none");  // not a number: 0
    take("DisplayMode", "x");
    take("ViewLocked", "0");
    EXPECT_EQ(viewport.Current, 0);
    EXPECT_EQ(viewport.DisplayMode, 0);
    EXPECT_EQ(viewport.ViewLocked, 0);
    // A zoom of 0 is stored as read; writing it again gives the smallest value.
    take("Zoom", "0");
    EXPECT_EQ(viewport.Zoom, 0.0f);

    // Channel names are kept as they are, cut at 259 characters.
    take("MaterialChannelName", "Ambient Occlusion");
    EXPECT_EQ(viewport.MaterialChannelName, "Ambient Occlusion");
    const std::string longName(300, 'c');
    take("MaterialChannelName", longName.c_str());
    EXPECT_EQ(viewport.MaterialChannelName, std::string(259, 'c'));
}

// The layer's keys: flags by integer value, colour component by component.
TEST(LayerTextBlock, KeyTable)
{
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        bool taken;
        unsigned int flags;
        float colour[3];
        unsigned char locked;
    } cases[] = {
        {"a flag set by 2", "Stippled", "2", true, 1091u | 4u, {0.7f, 0.7f, 0.8f}, 0},
        {"a flag cleared by a word", "Textured", "on", true, 1091u & ~2u, {0.7f, 0.7f, 0.8f}, 0},
        {"a flag cleared by 0", "UseLighting", "0", true, 1091u & ~1024u, {0.7f, 0.7f, 0.8f}, 0},
        {"each flag has its own key", "Hidden", "1", true, 1091u | 32u, {0.7f, 0.7f, 0.8f}, 0},
        {"one colour component", "Color", "0.5", true, 1091u, {0.5f, 0.7f, 0.8f}, 0},
        {"three components, a fourth ignored", "Color", "0.1 0.2 0.3 0.4", true, 1091u, {0.1f, 0.2f, 0.3f}, 0},
        {"a colour that is not numbers", "Color", "red", true, 1091u, {0.7f, 0.7f, 0.8f}, 0},
        {"locked", "Locked", "3", true, 1091u, {0.7f, 0.7f, 0.8f}, 1},
        {"a key in other letter case", "color", "0.5", false, 1091u, {0.7f, 0.7f, 0.8f}, 0},
        {"an unknown key", "Opacity", "1", false, 1091u, {0.7f, 0.7f, 0.8f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_Layer layer;
        EXPECT_EQ(layer.LoadFromStream_Text_ConsiderCommand(nullptr, c.key, c.value), c.taken);
        EXPECT_EQ(layer.flags, c.flags);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(layer.Color[i], c.colour[i]) << i;
        EXPECT_EQ(layer.Locked, c.locked);
    }
}

// A block with keys and nested blocks that nobody knows reads to its end, and
// the keys after them still count.
TEST(ViewportTextBlock, UnknownKeysAndBlocksAreSkipped)
{
    const std::string text = "viewport\t0\n"
                             "{\n"
                             "\tName\tMain\n"
                             "\tFieldOfView\t45\n"
                             "\tExtras\t\n"
                             "\t{\n"
                             "\t\tZoom\t99\n"
                             "\t\tInner\t\n"
                             "\t\t{\n"
                             "\t\t\tDisplayMode\t2\n"
                             "\t\t}\n"
                             "\t}\n"
                             "\tZoom\t3.5\n"
                             "\tSmooth\t0\n"
                             "}\n"
                             "after\t\n";
    BytesFile file(text);
    TVX_TextLineReader header;
    header.Read(file.get());
    TVX_Viewport viewport;
    EXPECT_TRUE(viewport.LoadFromStream_Text(file.get()));
    EXPECT_EQ(viewport.Zoom, 3.5f);
    EXPECT_EQ(viewport.DisplayMode, 3);
    EXPECT_FALSE(viewport.GetLayer()->HasFlag(TVX_Layer_Smooth));
    EXPECT_STREQ(viewport.GetName(), "Main");
    TVX_TextLineReader next;
    next.Read(file.get());
    EXPECT_STREQ(next.Line(), "after");
}

// Every prefix of a block (a file cut short) reads without harm, and what was
// read up to the cut is applied.
TEST(ViewportTextBlock, TruncatedBlocksReadSafely)
{
    const std::string text = WithIds(ReadFixture("viewport_block.txt"), 1, 2);
    for (size_t length = 0; length <= text.size(); ++length) {
        TVX_Viewport viewport;
        BytesFile file(text.substr(0, length));
        TVX_TextLineReader header;
        header.Read(file.get());
        viewport.LoadFromStream_Text(file.get());
        if (length == text.size()) {
            EXPECT_EQ(viewport.Zoom, 2.5f);
        }
    }
}

}  // namespace
