// The bleed brush: the exact whole-map bleed against a brute-force search
// written from its rule, the same bytes on any pool size, the radius held to
// the map, a cancel that changes nothing, the button on highlighted maps, and
// the stroke bleed through the paint application, texel by texel, with undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintBrushes.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The rule, by searching every island texel: the nearest by Euclidean
// distance, ties to the leftmost column and then the lowest row; bled when
// it lies within the square of half-size round(outer) and farther than inner.
void BruteForceBleed(const Bytes& overdraw, Bytes& rgb, Bytes& alpha, int W, int H, float inner, float outer)
{
    const long r = std::lround(std::min(outer, float(std::max(W, H))));
    const Bytes rgbIn = rgb, alphaIn = alpha;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (overdraw[y * W + x] == 255) continue;
            long best = -1;
            int bx = 0, by = 0;
            for (int j = 0; j < W; ++j)      // columns first: the leftmost wins a tie
                for (int i = 0; i < H; ++i) {  // then the lowest row
                    if (overdraw[i * W + j] != 255) continue;
                    const long d = long(x - j) * (x - j) + long(y - i) * (y - i);
                    if (best < 0 || d < best) {
                        best = d;
                        bx = j;
                        by = i;
                    }
                }
            if (best < 0 || std::labs(x - bx) > r || std::labs(y - by) > r) continue;
            if (!(float(best) > inner * inner)) continue;
            for (int c = 0; c < 3; ++c) rgb[(y * W + x) * 3 + c] = rgbIn[(by * W + bx) * 3 + c];
            alpha[y * W + x] = alphaIn[by * W + bx];
        }
}

// Islands of a few shapes and every texel a colour of its own.
struct BleedScene {
    BleedScene(int W, int H, unsigned seed) : W(W), H(H), overdraw(W * H, 0), rgb(W * H * 3), alpha(W * H)
    {
        unsigned s = seed;
        auto next = [&s] { return s = s * 1103515245u + 12345u, (s >> 16) & 0x7fff; };
        for (int k = 0; k < W * H * 3; ++k) rgb[k] = uint8_t(next());
        for (int k = 0; k < W * H; ++k) alpha[k] = uint8_t(next());
        // Scattered texels and a block.
        for (int k = 0; k < W * H / 40 + 1; ++k) overdraw[next() % (W * H)] = 255;
        for (int y = H / 3; y < H / 2; ++y)
            for (int x = W / 4; x < W / 3; ++x) overdraw[y * W + x] = 255;
        overdraw[0] = 17;  // any value but 255 is outside
    }
    int W, H;
    Bytes overdraw, rgb, alpha;
};

TEST(BleedMapExact, MatchesTheNearestIslandTexelRuleOnEveryPoolSize)
{
    struct Case {
        int W, H;
        unsigned seed;
        float inner, outer;
    } cases[] = {
        {37, 23, 1, 1.0f, 16.0f}, {37, 23, 1, 0.0f, 2.0f},   {37, 23, 1, 1.5f, 4.4f},
        {64, 48, 7, 1.0f, 3.5f},  {64, 48, 7, 2.0f, 64.0f},  {5, 90, 3, 0.0f, 1e30f},
        {90, 5, 4, 1.0f, 0.0f},   {16, 16, 9, 1.0f, INFINITY},
        // Several blocks of rows, the last one short.
        {70, 150, 11, 1.0f, 16.0f}, {33, 131, 12, 0.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " inner " << c.inner << " outer " << c.outer);
        BleedScene scene(c.W, c.H, c.seed);
        Bytes wantRgb = scene.rgb, wantAlpha = scene.alpha;
        BruteForceBleed(scene.overdraw, wantRgb, wantAlpha, c.W, c.H, c.inner, c.outer);
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            Bytes rgb = scene.rgb, alpha = scene.alpha;
            ASSERT_TRUE(TVX_BleedMapExact(scene.overdraw.data(), rgb.data(), 3, alpha.data(), c.W, c.H, c.inner,
                                          c.outer, nullptr));
            EXPECT_EQ(rgb, wantRgb);
            EXPECT_EQ(alpha, wantAlpha);
        }
    }
}

// A map taller than 32767 rows (its rows no longer fit 16 bits): one column
// with a few island texels, where the nearest is the nearest row, the lower
// on a tie.
TEST(BleedMapExact, AColumnTallerThanSixteenBitRows)
{
    const int H = 33000;
    Bytes overdraw(H, 0), rgb(H * 3), alpha(H);
    for (int y = 0; y < H; ++y) rgb[y * 3] = rgb[y * 3 + 1] = rgb[y * 3 + 2] = alpha[y] = uint8_t(y * 7);
    const std::vector<int> islands = {40, 100, 32760, 32800, 32990};
    for (int y : islands) overdraw[y] = 255;
    Bytes wantRgb = rgb, wantAlpha = alpha;
    for (int y = 0; y < H; ++y) {
        if (overdraw[y] == 255) continue;
        int best = -1;
        for (int i : islands)  // in increasing order: the lower row wins a tie
            if (best < 0 || std::abs(y - i) < std::abs(y - best)) best = i;
        if (std::abs(y - best) > 25 || std::abs(y - best) <= 1) continue;
        std::memcpy(&wantRgb[y * 3], &rgb[best * 3], 3);
        wantAlpha[y] = alpha[best];
    }
    ScopedPool pool(8);
    ASSERT_TRUE(TVX_BleedMapExact(overdraw.data(), rgb.data(), 3, alpha.data(), 1, H, 1.0f, 25.0f, nullptr));
    EXPECT_EQ(rgb, wantRgb);
    EXPECT_EQ(alpha, wantAlpha);
    EXPECT_NE(rgb[32780 * 3], uint8_t(32780 * 7));  // between 32760 and 32800: bled from 32760
}

// Equally near island texels: the left column wins, then the lower row.
TEST(BleedMapExact, TiesGoToTheLeftColumnThenTheLowerRow)
{
    // A 3 x 3 map, islands at (0, 0) and (2, 2), both at distance^2 2 from (1, 1);
    // and at (0, 2) and (2, 0) in the second case.
    for (auto [a, b] : {std::pair{0, 8}, std::pair{2, 6}}) {
        Bytes overdraw(9, 0), rgb(27, 0), alpha(9, 0);
        overdraw[a] = overdraw[b] = 255;
        rgb[a * 3] = 10;
        rgb[b * 3] = 20;
        ASSERT_TRUE(TVX_BleedMapExact(overdraw.data(), rgb.data(), 3, alpha.data(), 3, 3, 0.0f, 5.0f, nullptr));
        const int left = (a % 3 < b % 3) ? a : b;
        EXPECT_EQ(rgb[4 * 3], rgb[left * 3]) << a << ", " << b;
    }
    // The same column, above and below at the same distance: the lower row.
    Bytes overdraw(9, 0), rgb(27, 0), alpha(9, 0);
    overdraw[1] = overdraw[7] = 255;
    rgb[1 * 3] = 10;
    rgb[7 * 3] = 20;
    ASSERT_TRUE(TVX_BleedMapExact(overdraw.data(), rgb.data(), 3, alpha.data(), 3, 3, 0.0f, 5.0f, nullptr));
    EXPECT_EQ(rgb[4 * 3], 10);
}

TEST(BleedMapExact, ACancelLeavesTheImagesAsTheyWere)
{
    BleedScene scene(40, 30, 5);
    Bytes rgb = scene.rgb, alpha = scene.alpha;
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(TVX_BleedMapExact(scene.overdraw.data(), rgb.data(), 3, alpha.data(), 40, 30, 1.0f, 16.0f, &cancel));
    EXPECT_EQ(rgb, scene.rgb);
    EXPECT_EQ(alpha, scene.alpha);
}

// The button on the map manager's highlighted maps.
class BleedButton : public ::testing::Test {
protected:
    TKZMMaterialMapSource* Map(const char* name, int W, int H, const BleedScene& scene, bool highlighted)
    {
        TKZMMaterialMapSource* map = Maps()->CreateMapSource();
        map->SetName("%s", name);
        map->SetDimensions(W, H, 3);
        std::copy(scene.rgb.begin(), scene.rgb.end(), map->GetPixels());
        map->overdrawBuffer.SetDimensions(W, H, 1);
        std::copy(scene.overdraw.begin(), scene.overdraw.end(), map->overdrawBuffer.GetPixels());
        if (highlighted) Maps()->GetMapTree()->SelectItem(map->GetID(), false, highlightedCount++ > 0);
        return map;
    }
    static Bytes Pixels(TKZMMaterialMapSource* map)
    {
        return Bytes(map->GetPixels(), map->GetPixels() + size_t(map->GetWidth()) * map->GetHeight() * 3);
    }
    TVX_MapManager* Maps() const { return app.Hub()->MapManager(); }
    AppFixture app;
    int highlightedCount = 0;
};

TEST_F(BleedButton, BleedsTheHighlightedMapsWithUndo)
{
    TVX_BleedBrush brush;
    EXPECT_EQ(brush.BleedHighlightedMaps(), 0);
    EXPECT_EQ(app.messages.back(), std::string("! ") + Lang.GetText(1541));
    BleedScene first(20, 12, 2), second(9, 14, 3);
    TKZMMaterialMapSource* a = Map("A.png", 20, 12, first, true);
    TKZMMaterialMapSource* b = Map("B.png", 9, 14, second, true);
    TKZMMaterialMapSource* other = Map("C.png", 9, 14, second, false);
    const Bytes otherBefore = Pixels(other), aBefore = Pixels(a);
    brush.outerRadius = 3.0f;
    EXPECT_EQ(brush.BleedHighlightedMaps(), 2);
    EXPECT_EQ(app.messages.back(), "> Bled the texture seams for 2 maps");
    Bytes wantA = first.rgb, wantB = second.rgb, unusedAlpha(20 * 14, 0);
    BruteForceBleed(first.overdraw, wantA, unusedAlpha, 20, 12, 1.0f, 3.0f);
    BruteForceBleed(second.overdraw, wantB, unusedAlpha, 9, 14, 1.0f, 3.0f);
    EXPECT_EQ(Pixels(a), wantA);
    EXPECT_EQ(Pixels(b), wantB);
    EXPECT_EQ(Pixels(other), otherBefore);
    // Each map's edit is undone on its own.
    app.Hub()->UndoManager()->Undo();
    app.Hub()->UndoManager()->Undo();
    EXPECT_EQ(Pixels(a), aBefore);
}

// Escape during the bleed: nothing changes and nothing is recorded.
TEST_F(BleedButton, EscapeCancelsAndLeavesTheMapsUnchanged)
{
    TVX_BleedBrush brush;
    BleedScene scene(30, 20, 8);
    TKZMMaterialMapSource* map = Map("A.png", 30, 20, scene, true);
    const Bytes before = Pixels(map);
    app.scripted.SetKeyDown(TOSKey::Escape, true);
    EXPECT_EQ(brush.BleedHighlightedMaps(), -1);
    app.scripted.SetKeyDown(TOSKey::Escape, false);
    EXPECT_EQ(Pixels(map), before);
    EXPECT_FALSE(app.Hub()->UndoManager()->UndoAvailable());
}

TEST_F(BleedButton, ParametersAndTheButtonCallback)
{
    TVX_BleedBrush brush;
    brush.ClearParameters();
    brush.UpdateParameters();
    TVX_Parameter* outer = brush.FindParameter(&brush.outerRadius);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetFloatMax(), 20000.0f);
    EXPECT_EQ(brush.FindParameter(&brush.innerRadius)->GetFloatMax(), 10.0f);
    EXPECT_EQ(brush.FindParameter(brush.GetDensityPtr()), nullptr);
    TVX_Parameter* button = brush.FindParameter(reinterpret_cast<const void*>(&TVX_BleedBrush::FixHighlightedMaps));
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->GetName(), Lang.GetText(1570));
    KZMEvent event(&TVX_BleedBrush::FixHighlightedMaps, button->GetID(), 0, 0);
    EXPECT_TRUE(TVX_BleedBrush::FixHighlightedMaps(&event));
    KZMEvent stale(&TVX_BleedBrush::FixHighlightedMaps, 0, 0, 0);
    EXPECT_FALSE(TVX_BleedBrush::FixHighlightedMaps(&stale));
    float colour[4];
    brush.GetBrushColor4(colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
}

// ---- The stroke bleed ----

// A 16 x 16 map. Island A (texels x 4..10, y 5..11) is the UV island of a
// 2 x 2-quad plane over -0.5..0.5; island B (x 12..14, same rows) is painted
// by nothing, so the column x = 11 between them is as near to one as to the
// other. The plane fills overlay pixels 16..48 of a 64 x 64 overlay, so a
// texel row y lies at overlay row 16 + (y - 5) 32 / 6: rows up to 7 (26.7)
// lie in the stroke, a band over overlay rows 0..29, and rows from 8 (32) on
// lie outside it.
constexpr int kSide = 16, kOverlay = 64, kStrokeRows = 30;
bool OnIsland(int x, int y) { return y >= 5 && y <= 11 && ((x >= 4 && x <= 10) || (x >= 12 && x <= 14)); }

std::string IslandPlaneObj()
{
    std::ostringstream obj;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) obj << "v " << (-0.5f + 0.5f * i) << " " << (-0.5f + 0.5f * j) << " 0\n";
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) obj << "vt " << (4.0f + 3.0f * i) / kSide << " " << (5.0f + 3.0f * j) / kSide << "\n";
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int a = 1 + j * 3 + i;
            obj << "f " << a << "/" << a << " " << a + 1 << "/" << a + 1 << " " << a + 4 << "/" << a + 4 << " " << a + 3
                << "/" << a + 3 << "\n";
        }
    return obj.str();
}

struct BleedStrokeCase {
    const char* name;
    float inner, outer;
    bool rgb, alphaMask, withMask, lockMask;
};

// The rule, texel by texel: a texel the stroke reaches outside the islands whose stroke alpha a
// is not 0 looks for the first island texel, rows upward and columns
// rightward, at the least squared distance within min(outer, 2) around it;
// when inner^2 < d < min(outer, 2)^2 its colour moves toward that texel's by
// the alpha-with-mask weight of (its mask x w / 255) and its own mask, and
// its mask toward that texel's mask by w, w being the alpha-with-mask weight
// of a and its own mask (quotients truncated toward zero).
void BleedStrokeModel(const BleedStrokeCase& c, const Bytes& overdraw, Bytes& rgb, Bytes& mask)
{
    const Bytes rgbIn = rgb, maskIn = mask;
    const float R = std::min(c.outer, 2.0f);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int at = y * kSide + x;
            const int a = y < 8 ? 127 : 0;  // the band's 255 times the stroke alpha 0.5
            const int m = c.withMask ? maskIn[at] : 255;
            const int w = AdjustAlphaConsiderMask(a, m);
            // The rasterizer hands over island A's triangles and their margin
            // of 2 texels (squared distance 4 to the island's edge).
            const int dx = std::max({4 - x, 0, x - 10}), dy = std::max({5 - y, 0, y - 11});
            if (overdraw[at] == 255 || w == 0 || dx * dx + dy * dy > 4) continue;
            long best = -1;
            int found = -1;
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j) {
                    if (overdraw[i * kSide + j] != 255 || std::abs(i - y) > R || std::abs(j - x) > R) continue;
                    const long d = long(x - j) * (x - j) + long(y - i) * (y - i);
                    if (best < 0 || d < best) best = d, found = i * kSide + j;
                }
            if (found < 0 || !(c.inner * c.inner < float(best) && float(best) < R * R)) continue;
            const int foundMask = c.alphaMask && c.withMask ? maskIn[found] : 255;
            if (c.rgb) {
                const int wc = AdjustAlphaConsiderMask(foundMask * w / 255, m);
                for (int k = 0; k < 3; ++k)
                    rgb[at * 3 + k] = uint8_t(rgbIn[at * 3 + k] + (rgbIn[found * 3 + k] - rgbIn[at * 3 + k]) * wc / 255);
            }
            if (c.alphaMask && c.withMask && !c.lockMask) mask[at] = uint8_t(m + (foundMask - m) * w / 255);
        }
}

class BleedStroke : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TempFolder folder;
        ASSERT_TRUE(LoadObjData(folder.Write("plane.obj", IslandPlaneObj()).c_str(), &plane, false, false, false, false));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) overdraw[y * kSide + x] = OnIsland(x, y) ? 255 : 0;
        for (int y = 0; y < kOverlay; ++y)
            for (int x = 0; x < kOverlay; ++x) overlay[y * kOverlay + x] = y < kStrokeRows ? 255 : 0;
    }
    // A map whose every byte differs from its neighbours'.
    void Fill(TKZMMaterialMapSource& map, bool withMask)
    {
        map.SetDimensions(kSide, kSide, 3);
        for (int i = 0; i < kSide * kSide * 3; ++i) map.GetPixels()[i] = uint8_t(i * 53 + 7);
        if (!withMask) return;
        map.GetAlphaMask().SetDimensions(kSide, kSide, 1);
        for (int i = 0; i < kSide * kSide; ++i) map.GetAlphaMaskPixels()[i] = uint8_t(90 + (i * 29) % 166);
    }
    static Bytes Colour(TKZMMaterialMapSource& map) { return Bytes(map.GetPixels(), map.GetPixels() + kSide * kSide * 3); }
    static Bytes Mask(TKZMMaterialMapSource& map)
    {
        const uint8_t* m = map.GetAlphaMaskPixels();
        return m ? Bytes(m, m + kSide * kSide) : Bytes(kSide * kSide, 255);
    }
    TVX_PaintStroke Stroke(TVX_BleedBrush& brush, bool lockMask)
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = kOverlay;
        brush.GetBrushColor4(stroke.color);
        stroke.color[3] = 0.5f;
        stroke.context.lockAlphaMask = lockMask;
        stroke.brush = &brush;
        return stroke;
    }
    TKZMPolyMesh plane;
    Bytes overdraw = Bytes(kSide * kSide), overlay = Bytes(kOverlay * kOverlay);
};

// The texels just outside island A's edge in the stroke's rows take the
// bleed, as far as the band reaches and no farther; the same bytes on 1 and 8
// paint threads; undo gives back every byte.
TEST_F(BleedStroke, BleedsTheTexelsJustOutsideTheIslandWithUndo)
{
    const BleedStrokeCase cases[] = {
        // name, inner, outer, rgb, alpha mask, map with mask, lock mask
        {"defaults: only the diagonal neighbours", 1.0f, 16.0f, true, true, true, false},
        {"inner 0: the direct neighbours too", 0.0f, 16.0f, true, true, true, false},
        {"outer 1.2: the diagonal neighbours left out", 0.0f, 1.2f, true, true, true, false},
        {"colour only", 0.0f, 16.0f, true, false, true, false},
        {"mask only", 0.0f, 16.0f, false, true, true, false},
        {"map without a mask", 0.0f, 16.0f, true, true, false, false},
        {"Lock Alpha Mask", 0.0f, 16.0f, true, true, true, true},
        {"neither channel", 0.0f, 16.0f, false, false, true, false},
    };
    for (const BleedStrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_BleedBrush brush;
        brush.innerRadius = c.inner;
        brush.outerRadius = c.outer;
        brush.bleedRGB = c.rgb;
        brush.bleedAlphaMask = c.alphaMask;
        Bytes results[2];
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            TKZMMaterialMapSource map;
            Fill(map, c.withMask);
            const Bytes colourBefore = Colour(map), maskBefore = Mask(map);
            Bytes wantColour = colourBefore, wantMask = maskBefore;
            BleedStrokeModel(c, overdraw, wantColour, wantMask);
            TVX_PaintStroke stroke = Stroke(brush, c.lockMask);
            stroke.threadCount = threads;
            TVX_Undo_Node_Paint undo;
            const TVX_PaintResult result = TVX_ApplyPaintToLayer(&plane, {0, 1, 2, 3}, {&map, overdraw.data()}, stroke, &undo);
            EXPECT_EQ(result.status, TVX_PaintStatus::Painted);
            EXPECT_EQ(Colour(map), wantColour);
            EXPECT_EQ(Mask(map), wantMask);
            results[threads == 8] = Colour(map);
            ASSERT_EQ(undo.maps.size(), 1u);
            UndoRedoPaintStroke(undo.maps[0].get(), &map, nullptr);
            EXPECT_EQ(Colour(map), colourBefore);
            EXPECT_EQ(Mask(map), maskBefore);
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

// The model's reach, pinned by hand for the defaults: of the texels outside
// island A, just the two diagonal corners below it in the stroke's rows
// change, the gap column x = 11 stays (its nearest texels are direct
// neighbours), and so does everything two texels out.
TEST_F(BleedStroke, DefaultsChangeOnlyTheLowerDiagonalCorners)
{
    TVX_BleedBrush brush;
    TKZMMaterialMapSource map;
    Fill(map, false);
    const Bytes before = Colour(map);
    TVX_Undo_Node_Paint undo;
    TVX_ApplyPaintToLayer(&plane, {0, 1, 2, 3}, {&map, overdraw.data()}, Stroke(brush, false), &undo);
    const Bytes after = Colour(map);
    std::vector<std::pair<int, int>> changed;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::memcmp(&before[(y * kSide + x) * 3], &after[(y * kSide + x) * 3], 3) != 0) changed.push_back({x, y});
    const std::vector<std::pair<int, int>> want = {{3, 4}, {11, 4}};
    EXPECT_EQ(changed, want);
    // Texel (3, 4) moved halfway (w = 127 on a map without a mask) toward
    // its diagonal neighbour (4, 5): c + trunc((f - c) 127 / 255).
    for (int k = 0; k < 3; ++k) {
        const int c = before[(4 * kSide + 3) * 3 + k], f = before[(5 * kSide + 4) * 3 + k];
        EXPECT_EQ(after[(4 * kSide + 3) * 3 + k], uint8_t(c + (f - c) * 127 / 255)) << k;
    }
}

// Without an overdraw buffer no texel is known to lie outside an island.
TEST_F(BleedStroke, WithoutAnOverdrawBufferNothingChanges)
{
    TVX_BleedBrush brush;
    brush.innerRadius = 0.0f;
    TKZMMaterialMapSource map;
    Fill(map, true);
    const Bytes colour = Colour(map), mask = Mask(map);
    TVX_ApplyPaintToLayer(&plane, {0, 1, 2, 3}, {&map, nullptr}, Stroke(brush, false), nullptr);
    EXPECT_EQ(Colour(map), colour);
    EXPECT_EQ(Mask(map), mask);
}

// A stroke on a scene mesh reads the map's own overdraw buffer: on the
// sheet, the skin's island ends at u = 0.75 (texel column 12 of 16); with
// the column's texels marked outside it, an opaque stroke at inner radius 0
// gives each of them the colour of its left neighbour and changes nothing
// else.
struct BleedStrokeOnTheSheet : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        sheet.Build(*viewports);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        brush.strokeMin[0] = brush.strokeMin[1] = -1.0f;
        brush.strokeMax[0] = brush.strokeMax[1] = 1.0f;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    TVX_BleedBrush brush;
    PaintSheet sheet;
};

TEST_F(BleedStrokeOnTheSheet, TheColumnPastTheIslandTakesItsNeighboursColour)
{
    TKZMMaterialMapSource* map = sheet.colour;
    for (int i = 0; i < 16 * 16 * 3; ++i) map->GetPixels()[i] = uint8_t(i * 31 + 5);
    map->overdrawBuffer.SetDimensions(16, 16, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) map->overdrawBuffer.GetPixels()[y * 16 + x] = x < 12 ? 255 : 0;
    const Bytes before(map->GetPixels(), map->GetPixels() + 16 * 16 * 3);
    Bytes want = before;
    for (int y = 0; y < 16; ++y) std::memcpy(&want[(y * 16 + 12) * 3], &before[(y * 16 + 11) * 3], 3);
    brush.innerRadius = 0.0f;
    std::vector<unsigned char> overlay(400 * 400, 255);
    TVX_PaintStroke stroke;
    stroke.overlay = overlay.data();
    stroke.overlayWidth = stroke.overlayHeight = 400;
    std::memcpy(stroke.viewMatrix, sheet.viewport->CombinedMatrix, sizeof stroke.viewMatrix);
    brush.GetBrushColor4(stroke.color);
    TVX_Undo_Node_Paint undo;
    EXPECT_TRUE(TVX_ApplyPaint(brush, sheet.mesh, sheet.viewport, stroke, &undo));
    EXPECT_EQ(Bytes(map->GetPixels(), map->GetPixels() + 16 * 16 * 3), want);
}

}  // namespace
