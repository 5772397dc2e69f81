// The bleed brush: the exact whole-map bleed against a brute-force search
// written from its rule, the same bytes on any pool size, the radius held to
// the map, a cancel that changes nothing, and the button on highlighted maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/AppTestScene.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_PaintBrushes.h"
#include "support/ScopedPool.h"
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

}  // namespace
