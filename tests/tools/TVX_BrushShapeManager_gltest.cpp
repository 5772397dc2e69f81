// The brush shape manager's OpenGL parts under a real (virtual) display:
// the preview texture and the outline cursor.
#include <GL/gl.h>

#include "core/memory/KZMMemory.h"
#include "render/raster/TVX_Viewport.h"
#include "support/GLTestContext.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/ToolsFixture.h"

namespace {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

struct BrushShapeGL : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        gl.MakeCurrent();
        shapes = TVX_GetBrushShapeManager();
        viewports->Viewport(0)->Resize(0, 0, W, H);
        std::vector<uint8_t> flat(16 * 16, 255);
        shapes->SetBrushShape(flat.data(), 16, 16);
    }
    GLTestContext& gl = GLTestContext::Get();
    TVX_BrushShapeManager* shapes = nullptr;
};

// The preview is uploaded as the bytes computed without a context, with
// linear filtering and clamped coordinates, and keeps its texture name.
TEST_F(BrushShapeGL, PreviewTextureHoldsThePreviewBytes)
{
    auto* pixels = static_cast<unsigned char*>(KZMalloc(40 * 20 * 4));
    const std::vector<unsigned char> pattern = GLTestPattern(40, 20, 4);
    std::copy(pattern.begin(), pattern.end(), pixels);
    TVX_GetBrushTileManager()->CreateBrushFromData(pixels, 40, 20, 4, nullptr);
    shapes->SetupForSize(W, H, 0.05f, 0.5f);
    const GLuint name = shapes->previewTexture;
    ASSERT_NE(name, 0u);
    ASSERT_TRUE(glIsTexture(name));
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0, filter = 0, wrap = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, 0x812F);  // clamp to edge
    std::vector<unsigned char> read(32 * 16 * 4, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(read, shapes->previewPixels);
    shapes->SetupForSize(W, H, 0.1f, 0.5f);
    EXPECT_EQ(shapes->previewTexture, name);
}

// The cursor: the cross-hair points in white at the pointer, the tip's
// inside left dark.
TEST_F(BrushShapeGL, OutlineCursorDrawsTheCrossHair)
{
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TVX_Tool* tool = Tools()->currentTool;
    ASSERT_NE(tool, nullptr);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m[16];
    std::copy(identity, identity + 16, m);
    shapes->DrawBrushShape(tool, viewports->Viewport(0), 0.0f, 0.0f, m);
    glFinish();
    // A point at integer (x, y) lights one of the four pixels around it.
    auto lit = [](int x, int y) {
        const std::vector<unsigned char> rgb = GLTestReadRGB(x - 1, y - 1, 2, 2);
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] > 200 && rgb[i + 1] > 200 && rgb[i + 2] > 200) return true;
        return false;
    };
    const int cx = W / 2, cy = H / 2;
    const int cross[][2] = {{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {6, 0}, {-6, 0}, {0, 6}, {0, -6}};
    for (auto [dx, dy] : cross) EXPECT_TRUE(lit(cx + dx, cy + dy)) << dx << ", " << dy;
    EXPECT_FALSE(lit(cx + 4, cy + 4));
    EXPECT_FALSE(lit(cx - 5, cy + 3));
}

}  // namespace
