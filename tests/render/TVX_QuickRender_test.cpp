// Quick Render's pieces that need no display: the depth buckets, the
// fragment pools, the specular table and the shading of a leaf quad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "render/TVX_QuickRender.h"

namespace quick_render_test {

struct QuickRenderTest : testing::Test {
    void SetUp() override
    {
        QuickRender_Clean();
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
    }
    void TearDown() override { QuickRender_Clean(); }
    std::vector<std::string> warnings;
};

// Depth z = 1 (farthest) is bucket 0, z = -1 bucket 9999 (clamped); the
// post pass draws bucket 0 first.
TEST_F(QuickRenderTest, DepthBuckets)
{
    const std::pair<float, int> cases[] = {{1.0f, 0}, {-1.0f, 9999}, {0.0f, 5000}, {0.5f, 2500}, {2.0f, 0}, {-3.0f, 9999}};
    for (const auto& [z, bucket] : cases) EXPECT_EQ(QuickRender_Bucket(z), bucket) << z;
}

// More than 10000 transparent quads take a second pool; the next frame
// reuses the pools; cleaning frees them all.
TEST_F(QuickRenderTest, FragmentPoolsGrowAndAreReused)
{
    ASSERT_TRUE(QuickRender_Init(TVX_QuickRenderSettings{}));
    EXPECT_EQ(QuickRender_PoolCount(), 1);
    std::vector<TVX_QuadFragment*> made;
    for (int i = 0; i < kQuickRenderPoolSize + 1; ++i) made.push_back(GetNewQuadFragmentFromUVsDepth(0.0f));
    EXPECT_EQ(QuickRender_PoolCount(), 2);
    EXPECT_EQ(QuickRender_FragmentCount(), kQuickRenderPoolSize + 1);
    EXPECT_NE(made[kQuickRenderPoolSize], made[0] + kQuickRenderPoolSize);
    // The newest fragment heads its bucket's list.
    EXPECT_EQ(made.back()->next, made[made.size() - 2]);
    ASSERT_TRUE(QuickRender_Init(TVX_QuickRenderSettings{}));
    EXPECT_EQ(QuickRender_PoolCount(), 2);
    EXPECT_EQ(GetNewQuadFragment(), made[0]);
    QuickRender_Clean();
    EXPECT_EQ(QuickRender_PoolCount(), 0);
}

// The pools are an arena reused every frame: in an address-sanitizer build a
// fragment of an earlier frame read after the next frame started, or one not
// handed out this frame, is reported; this frame's fragments (the same
// memory taken again among them) are free to use.
TEST_F(QuickRenderTest, FragmentsGivenBackAreReportedWhereRead)
{
    if (!KZMSanitizedBuild) GTEST_SKIP() << "only an address-sanitizer build reports these";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(QuickRender_Init(TVX_QuickRenderSettings{}));
    std::vector<TVX_QuadFragment*> made;
    for (int i = 0; i < kQuickRenderPoolSize + 2; ++i) made.push_back(GetNewQuadFragmentFromUVsDepth(0.5f));
    made.back()->colour[3] = 200;
    EXPECT_DEATH(static_cast<void>(static_cast<volatile uint8_t*>((made.back() + 1)->colour)[0]), "use-after-poison");
    ASSERT_TRUE(QuickRender_Init(TVX_QuickRenderSettings{}));
    for (TVX_QuadFragment* kept : {made[0], made[kQuickRenderPoolSize - 1], made.back()}) {
        EXPECT_DEATH(static_cast<void>(static_cast<volatile uint8_t*>(kept->colour)[3]), "use-after-poison");
    }
    TVX_QuadFragment* fresh = GetNewQuadFragmentFromUVsDepth(0.5f);
    ASSERT_EQ(fresh, made[0]);
    fresh->corners[3][2] = 1.0f;
    EXPECT_EQ(fresh->next, nullptr);
    EXPECT_DEATH(static_cast<void>(static_cast<volatile uint8_t*>(made[1]->colour)[0]), "use-after-poison");
}

void* Refuse(size_t) { return nullptr; }
float fastClock = 0.0f;
float FastClock() { return fastClock += 1.0f; }

// A pool that cannot be had skips the frame: no fragment, a warning once.
TEST_F(QuickRenderTest, AFrameWithoutAPoolIsSkipped)
{
    KZMSetTimeSource(FastClock);
    KZMSetAllocator(Refuse);
    const bool started = QuickRender_Init(TVX_QuickRenderSettings{});
    TVX_QuadFragment* fragment = GetNewQuadFragmentFromUVsDepth(0.0f);
    KZMSetAllocator(nullptr);
    KZMSetTimeSource(nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(fragment, nullptr);
    EXPECT_TRUE(QuickRender_FrameSkipped());
    EXPECT_EQ(warnings, std::vector<std::string>{"Not enough memory for the Quick Render frame; it was skipped"});
    // The next frame with memory is drawn again.
    EXPECT_TRUE(QuickRender_Init(TVX_QuickRenderSettings{}));
    EXPECT_FALSE(QuickRender_FrameSkipped());
    EXPECT_NE(GetNewQuadFragment(), nullptr);
}

// The specular table against its formula, worked in double precision.
TEST_F(QuickRenderTest, SpecularTable)
{
    for (int column : {0, 1, 100, 200, 255}) EXPECT_EQ(QuickRender_Specular(0, column), 0);
    for (int row : {1, 20, 128, 255})
        for (int column = 0; column < 256; column += 15) {
            const double e = 1.0 / ((row / 255.0) * (row / 255.0));
            const int expected = std::clamp(int(255.0 * std::pow(column / 255.0, e)), 0, 255);
            EXPECT_EQ(QuickRender_Specular(row, column), expected) << row << " " << column;
        }
}

// ---- Leaf shading --------------------------------------------------------------------------------

// A 2 x 2 map of one grey as a slot's pixels.
struct GreyMap {
    explicit GreyMap(unsigned char grey) : pixels(2 * 2 * 3, grey) {}
    void Into(TVX_QuickRenderDataTextureData& slot, float scale = 1.0f)
    {
        slot.pixels = pixels.data();
        slot.width = slot.height = 2;
        slot.uStep = slot.vStep = 0.5f;
        slot.scale = scale;
    }
    std::vector<unsigned char> pixels;
};

// A unit quad whose normal is (0, sin 60, cos 60): lit at 0.5 by a view along z.
void TiltedQuad(float Q[4][3])
{
    const float s = std::sqrt(3.0f) / 2.0f, c = 0.5f;
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, c, -s}, {0, c, -s}};
    std::memcpy(Q, corners, sizeof corners);
}

// The shading worked by hand: l = 0.5 + 0.2, L = 178, shade 178, a grey-200
// map gives 178 x 200 / 255 = 139 (no specular, no ambient); without
// lighting l = 1, so the map's grey itself.
TEST_F(QuickRenderTest, ALeafIsShadedFromItsMapsAndLight)
{
    TVX_QuickRenderData data;
    data.Init();
    GreyMap grey(200);
    grey.Into(data.slots[QR_Color]);
    float Q[4][3];
    TiltedQuad(Q);
    const float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    uint8_t colour[3], alpha = 0;
    data.useLighting = true;
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, Q, UV, colour, alpha));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(colour[0], 139);
    EXPECT_EQ(colour[2], 139);
    data.useLighting = false;
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, Q, UV, colour, alpha));
    EXPECT_EQ(colour[1], 200);
    // A transparency map of grey 90 at full strength: opacity 90.
    GreyMap transparency(90);
    transparency.Into(data.slots[QR_Transparency]);
    data.slots[QR_Transparency].strengthByte = 255;
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, Q, UV, colour, alpha));
    EXPECT_EQ(alpha, 90);
    // Facing away with culling: not drawn.
    data.cull = true;
    data.viewDirection[2] = -1.0f;
    EXPECT_FALSE(QuickRender_ShadeLeaf(data, Q, UV, colour, alpha));
}

// Collapsed texture coordinates (every corner at one point) and a quad
// collapsed to a point give directions of zero length in the bump step:
// the shading stays what it is without the bump (a number, not garbage).
TEST_F(QuickRenderTest, ZeroLengthDirectionsInTheBumpStepAreGuarded)
{
    TVX_QuickRenderData data;
    data.Init();
    data.useLighting = true;
    GreyMap grey(200), bump(255);
    grey.Into(data.slots[QR_Color]);
    float Q[4][3];
    TiltedQuad(Q);
    const float collapsed[4][2] = {{0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}};
    uint8_t plain[3], bumped[3], alpha = 0;
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, Q, collapsed, plain, alpha));
    bump.Into(data.slots[QR_Bump], 0.05f);
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, Q, collapsed, bumped, alpha));
    EXPECT_EQ(std::vector<int>(bumped, bumped + 3), std::vector<int>(plain, plain + 3));
    EXPECT_EQ(plain[0], 139);
    // A quad collapsed to one point has no normal: it is lit at 0.2 (L = 51).
    const float point[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    const float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(QuickRender_ShadeLeaf(data, point, UV, bumped, alpha));
    EXPECT_EQ(bumped[0], 51 * 200 / 255);
}

}  // namespace quick_render_test
