/*
 * Derives from one greyscale brush shape the images needed for painting and for the cursor: scaled
 * tips, an outline, a coloured preview and a grainy illustration. SetBrushShape stores the source
 * and invalidates what was derived; SetupForSize rebuilds it and notes the size and hardness used,
 * which IsOverlayValid compares with the current tool. DrawBrushShape runs that setup when needed
 * and then draws the outline or the illustrated tip with OpenGL. The stroke overlay is shared with
 * painting, so setup neither resizes nor clears it during a stroke.
 */
#include "tools/brushstate/TVX_BrushShapeManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "app/TVX_Hub.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMTimer.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"
#include "mesh/KZMImageLoader.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"

TVX_BrushShapeManager* TVX_GetBrushShapeManager()
{
    // Without a hub there is no manager, so callers must be ready for null.
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->BrushShapeManager() : nullptr;
}

// Discards the old content even if the size is unchanged: every pixel becomes 0. Negative sides
// count as 0 and give an empty image.
void TVX_ByteImage::Resize(int w, int h)
{
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.assign(static_cast<size_t>(width) * height, 0);
}

namespace brush_shape {

// The cursor's cross hair, drawn with every outline.
const std::pair<int, int> kCrossHair[13] = {{0, 0},  {2, 0},  {-2, 0}, {0, 2},  {0, -2}, {4, 0}, {-4, 0},
                                            {0, 4},  {0, -4}, {6, 0},  {-6, 0}, {0, 6},  {0, -6}};

bool Painting()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    return tools && tools->IsPainting();
}

}  // namespace brush_shape

TVX_BrushShapeManager::TVX_BrushShapeManager() { SetName("%s", "TVX_BrushShapeManager"); }

TVX_BrushShapeManager::~TVX_BrushShapeManager()
{
    // Deleting a texture needs a current context, which may already be gone at shutdown.
    if (previewTexture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &previewTexture);
}

uint8_t TVX_BrushShapeManager::HardnessBoost(float hardness)
{
    return static_cast<uint8_t>(static_cast<int>(std::pow(hardness, 6.0f) * 255.0f));
}

// Samples bilinearly with pixel centres at half coordinates: x = 1.0 becomes 0.5 and averages
// columns 0 and 1. Points beyond the outermost centres return 0, so an image 4 wide answers from
// 0.5 to 3.5.
uint8_t TVX_BrushShapeManager::GetColorFromMap_A(const TVX_ByteImage& image, float x, float y)
{
    x -= 0.5f;
    y -= 0.5f;
    if (image.width <= 0 || image.height <= 0) return 0;
    if (x < 0.0f || y < 0.0f || x > image.width - 1 || y > image.height - 1) return 0;
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // At the last centre there is no next pixel, so the neighbour is held at the edge; its weight
    // is 0 there.
    int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    float fx = x - x0, fy = y - y0;
    float top = image.At(x0, y0) * (1 - fx) + image.At(x1, y0) * fx;
    float bottom = image.At(x0, y1) * (1 - fx) + image.At(x1, y1) * fx;
    return static_cast<uint8_t>(top * (1 - fy) + bottom * fy);
}

// Expects w * h bytes, one per pixel, with sides that are not negative. The bytes are copied, so
// the caller keeps its buffer and may free it afterwards.
void TVX_BrushShapeManager::SetBrushShape(const uint8_t* pixels, int w, int h)
{
    brushShape.Resize(w, h);
    std::copy(pixels, pixels + static_cast<size_t>(w) * h, brushShape.pixels.begin());
    simplifiedShape.Resize(w, h);
    // A pure mask: any value above 0 becomes 255, even a faint 1.
    for (size_t i = 0; i < brushShape.pixels.size(); ++i) simplifiedShape.pixels[i] = brushShape.pixels[i] ? 255 : 0;
    // Only sized here; its content depends on hardness and is filled in by SetupForSize.
    hardenedShape.Resize(w, h);
    InvalidateOverlay();
}

void TVX_BrushShapeManager::UseBuiltInRoundShape(int size)
{
    std::vector<uint8_t> disc(static_cast<size_t>(size) * size);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance of the pixel centre from the middle, as a fraction of the radius. For size
            // 4, pixel (1,1) gives 0.35 and a value of 216, while corner (0,0) gives 1.06 and
            // stays 0.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            // A soft edge so hardness still shapes the falloff.
            float v = d >= 1.0f ? 0.0f : std::cos(d * static_cast<float>(M_PI) / 2.0f);
            disc[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>(v * 255.0f);
        }
    SetBrushShape(disc.data(), size, size);
    // No file stands behind this shape, so a path from an earlier load must not remain.
    shapePath.clear();
}

void TVX_BrushShapeManager::InitializeDefaultBrushShape(bool force)
{
    // A shape already present is kept unless force asks for the default again.
    if (!brushShape.pixels.empty() && !force) return;
    std::string path = OS.GetMainPath() + "BrushShapes/01-Simple/Simple-0001.png";
    int w = 0, h = 0, depth = 0;
    unsigned char* pixels = OS.FileExists(path.c_str()) ? KZMLoadImageFile(path.c_str(), 1, w, h, depth) : nullptr;
    // Anything but a non-empty image of depth 1 is refused, because SetBrushShape reads one byte
    // per pixel.
    if (!pixels || depth != 1 || w <= 0 || h <= 0) {
        KZMfree(pixels);
        // Painting goes on with a plain round tip rather than ending the program.
        OS.WarningMessage("The brush shape \"%s\" cannot be read; a round brush shape is used instead.", path.c_str());
        UseBuiltInRoundShape();
        return;
    }
    SetBrushShape(pixels, w, h);
    KZMfree(pixels);
    shapePath = path;
}

bool TVX_BrushShapeManager::IsOverlayValid()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!viewport || !tools || !tools->currentTool) return false;
    // Once cleared, the flag stays false until SetupForSize has run, even if size and hardness
    // return to their old values.
    if (strokeOverlay.width != viewport->ViewportWidth || strokeOverlay.height != viewport->ViewportHeight) valid = false;
    // The tolerance ignores float noise: a size going from 0.1 to 0.10005 keeps the tips, 0.1002
    // rebuilds them.
    if (std::fabs(tools->currentTool->GetSize() - setupSize) > 1e-4f ||
        std::fabs(tools->currentTool->GetHardness() - setupHardness) > 1e-4f)
        valid = false;
    return valid;
}

void TVX_BrushShapeManager::SetupOverlayAndBrushShape(TVX_Viewport* viewport, float size, float hardness)
{
    if (!viewport) return;
    SetupForSize(viewport->ViewportWidth, viewport->ViewportHeight, size, hardness);
}

void TVX_BrushShapeManager::SetupForSize(int w, int h, float size, float hardness)
{
    if (brushShape.pixels.empty()) UseBuiltInRoundShape();
    // During a stroke the overlay holds what has been painted so far, so it is neither resized nor
    // cleared below; the tips are rebuilt either way.
    const bool painting = brush_shape::Painting();
    if (!painting && (strokeOverlay.width != w || strokeOverlay.height != h || strokeOverlay.pixels.empty()))
        strokeOverlay.Resize(w, h);
    const int W = brushShape.width, H = brushShape.height;
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const float aspect = tiles ? tiles->GetBrushTextureAspect() : 1.0f;
    // Size is a fraction of the viewport width, so 0.1 of 800 pixels gives a tip 80 wide.
    int tipWidth = static_cast<int>(w * size);
    // The viewport height cancels out, which leaves a square in pixels before the texture aspect
    // is applied: at 800 by 600 and size 0.1 both sides are about 80.
    int tipHeight = static_cast<int>(h * (size / (static_cast<float>(h) / w)) / aspect);
    const float shapeRatio = static_cast<float>(W) / static_cast<float>(H);
    // Keeps the proportions of the shape image: a 200 by 100 shape has ratio 2, so a height of 80
    // becomes 40.
    if (shapeRatio > 1e-30f) tipHeight = static_cast<int>(tipHeight / shapeRatio);
    // A tiny or zero size still gives one pixel, which the divisions and pixel accesses below
    // need.
    tipWidth = std::max(1, tipWidth);
    tipHeight = std::max(1, tipHeight);
    if (!painting) strokeOverlay.Clear();
    brushTip.Resize(tipWidth, tipHeight);
    simplifiedTip.Resize(tipWidth, tipHeight);
    hardTip.Resize(tipWidth, tipHeight);
    outlinePoints.clear();
    const int boost = HardnessBoost(hardness);
    hardenedShape.Resize(W, H);
    // Hardness acts as a gain that saturates: with a boost of 3, 50 becomes 200 and 100 is capped
    // at 255. At full hardness the factor is 256, so any non-zero pixel turns solid.
    for (size_t i = 0; i < brushShape.pixels.size(); ++i)
        hardenedShape.pixels[i] = static_cast<uint8_t>(std::min(255, brushShape.pixels[i] * (boost + 1)));
    // A single column would be sampled at 0, outside the outermost pixel centres, and come out
    // empty. Setting the first pixel directly keeps the smallest brush working.
    if (tipWidth == 1) {
        brushTip.pixels[0] = hardTip.pixels[0] = simplifiedTip.pixels[0] = 255;
    } else {
        for (int i = 0; i < tipHeight; ++i)
            for (int j = 0; j < tipWidth; ++j) {
                // Maps the tip pixel back into the shape image: in a tip 80 wide, column 40 of a
                // 200 wide shape reads at 100.
                float sx = static_cast<float>(j) * W / tipWidth, sy = static_cast<float>(i) * H / tipHeight;
                uint8_t v = GetColorFromMap_A(brushShape, sx, sy);
                brushTip.At(j, i) = v;
                simplifiedTip.At(j, i) = GetColorFromMap_A(simplifiedShape, sx, sy);
                hardTip.At(j, i) = static_cast<uint8_t>(std::min(255, v * (boost + 1)));
            }
    }
    // These steps come after the loops because the outline and preview read brushTip, and
    // IllustrateTip copies hardTip.
    BuildOutline();
    CreatePreviewBrushImageTip();
    valid = true;
    setupSize = size;
    setupHardness = hardness;
    IllustrateTip();
}

// Gives the largest power of two not above n, limited to 512: 300 becomes 256 and 2000 becomes
// 512. Zero or less gives 1.
int TVX_BrushShapeManager::PreviewSide(int n)
{
    if (n <= 2) return std::max(n, 1);
    int side = 1;
    while (side * 2 <= n && side < 512) side *= 2;
    return side;
}

void TVX_BrushShapeManager::ComputePreviewBrushImageTip(const uint8_t* rgba, int W, int H, const TVX_ByteImage& tip,
                                                        std::vector<uint8_t>& out, int& tw, int& th)
{
    tw = PreviewSide(W);
    th = PreviewSide(H);
    out.assign(static_cast<size_t>(tw) * th * 4, 0);
    // Clamping repeats the border pixel, so the x0 + 1 and y0 + 1 neighbours can be read at the
    // last column and row.
    auto texel = [&](int x, int y, int k) {
        x = std::clamp(x, 0, W - 1);
        y = std::clamp(y, 0, H - 1);
        return static_cast<float>(rgba[(static_cast<size_t>(y) * W + x) * 4 + k]);
    };
    for (int row = 0; row < th; ++row)
        for (int column = 0; column < tw; ++column) {
            const float u = static_cast<float>(column) / tw, v = static_cast<float>(row) / th;
            const float x = u * W, y = v * H;
            const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
            const float fx = x - x0, fy = y - y0;
            uint8_t* o = &out[(static_cast<size_t>(row) * tw + column) * 4];
            for (int k = 0; k < 3; ++k) {
                const float top = texel(x0, y0, k) + (texel(x0 + 1, y0, k) - texel(x0, y0, k)) * fx;
                const float bottom = texel(x0, y0 + 1, k) + (texel(x0 + 1, y0 + 1, k) - texel(x0, y0 + 1, k)) * fx;
                o[k] = static_cast<uint8_t>(top + (bottom - top) * fy);
            }
            // The tip is stretched over the whole preview and read without blending, whatever its
            // own size.
            const int tx = std::clamp(static_cast<int>(u * tip.width), 0, std::max(tip.width - 1, 0));
            const int ty = std::clamp(static_cast<int>(v * tip.height), 0, std::max(tip.height - 1, 0));
            // Alpha is a half-transparent 127 where the tip has any coverage and 0 elsewhere; an
            // empty tip makes the preview fully transparent.
            o[3] = !tip.pixels.empty() && tip.At(tx, ty) ? 127 : 0;
        }
}

void TVX_BrushShapeManager::CreatePreviewBrushImageTip()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TVX_TextureBrushImage* image = tiles ? tiles->GetCurrentColorizeTextureBrushImage() : nullptr;
    // Without a usable four-byte colour image the previous preview bytes and texture remain as
    // they are.
    if (!image || image->GetBytesPerPixel() != 4 || image->GetWidth() <= 0 || image->GetHeight() <= 0) return;
    const uint8_t* rgba = image->GetPixels();
    if (!rgba) return;
    ComputePreviewBrushImageTip(rgba, image->GetWidth(), image->GetHeight(), brushTip, previewPixels, previewWidth,
                                previewHeight);
    // The bytes stand without a context; the texture is made when one exists.
    if (!KZMGL_HasCurrentContext()) return;
    // The texture name is created once and reused by later uploads; the destructor releases it.
    if (!previewTexture) glGenTextures(1, &previewTexture);
    glBindTexture(GL_TEXTURE_2D, previewTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, previewWidth, previewHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 previewPixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void TVX_BrushShapeManager::BuildOutline()
{
    // Replaces the old points and starts with the cross hair, so the cursor is visible even if the
    // tip has no outline.
    outlinePoints.assign(std::begin(brush_shape::kCrossHair), std::end(brush_shape::kCrossHair));
    const int tw = brushTip.width, th = brushTip.height;
    // Values 0 and 1 count as empty. Positions beyond the tip do too, so coverage touching the
    // tip's border still gets an outline there.
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < tw && y < th && brushTip.At(x, y) >= 2; };
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            if (!inside(x, y)) continue;
            if (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)) continue;
            // Stored relative to the tip's middle, since drawing moves the origin to the cursor: a
            // tip 5 wide gives x from -2 to 2.
            outlinePoints.emplace_back(x - tw / 2, y - th / 2);
        }
}

void TVX_BrushShapeManager::IllustrateTip()
{
    // Without a current tool the illustration stays a plain copy of the hard tip.
    illustratedTip = hardTip;
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools || !tools->currentTool) return;
    const float density = tools->currentTool->GetDensity();
    const int strength = static_cast<int>(tools->currentTool->GetStrength() * 255.0f);
    std::mt19937 random(static_cast<unsigned>(KZMGetTime() * 1000.0f));
    for (uint8_t& p : illustratedTip.pixels) {
        int draw = static_cast<int>(random() % 1000u);
        // Density is the share of pixels kept and strength scales the survivors: density 0.25
        // keeps draws 0 to 249 of 1000, and strength 0.5 turns 200 into 200 * 127 / 255 = 99.
        p = draw < density * 1000.0f ? static_cast<uint8_t>(p * strength / 255) : 0;
    }
}

void TVX_BrushShapeManager::MirrorOverlay()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools) return;
    const int w = strokeOverlay.width, h = strokeOverlay.height;
    if (tools->CanMirrorX())
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x) {
                // Both sides take the stronger value, so 40 and 200 become 200 on each and nothing
                // painted is lost. In an odd width the middle column is its own mirror and is
                // skipped.
                uint8_t m = std::max(strokeOverlay.At(x, y), strokeOverlay.At(w - 1 - x, y));
                strokeOverlay.At(x, y) = strokeOverlay.At(w - 1 - x, y) = m;
            }
    // Works on the result of the X pass, so with both mirrors on a mark appears in all four
    // quarters.
    if (tools->CanMirrorY())
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t m = std::max(strokeOverlay.At(x, y), strokeOverlay.At(x, h - 1 - y));
                strokeOverlay.At(x, y) = strokeOverlay.At(x, h - 1 - y) = m;
            }
}

// Spreads each value n pixels in every direction, clipped at the borders: with n = 1 a single
// pixel becomes a 3 by 3 block. Zero or less changes nothing.
void TVX_BrushShapeManager::GrowOverlayAlphaMap(int n)
{
    if (n <= 0) return;
    const int w = strokeOverlay.width, h = strokeOverlay.height;
    // Separable maximum: rows, then columns, each into its own block.
    std::vector<uint8_t> rows(strokeOverlay.pixels.size()), grown(strokeOverlay.pixels.size());
    // Writing in place would let a value already spread be picked up again by the next pixel and
    // run across the row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t m = 0;
            for (int k = std::max(0, x - n); k <= std::min(w - 1, x + n); ++k) m = std::max(m, strokeOverlay.At(k, y));
            rows[static_cast<size_t>(y) * w + x] = m;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t m = 0;
            for (int k = std::max(0, y - n); k <= std::min(h - 1, y + n); ++k) m = std::max(m, rows[static_cast<size_t>(k) * w + x]);
            grown[static_cast<size_t>(y) * w + x] = m;
        }
    strokeOverlay.pixels.swap(grown);
}

// Takes x and y from -1 to 1 across the viewport and an optional matrix of 16 floats. It needs a
// current context and leaves projection and modelview at identity, so the caller must set its own
// matrices again.
void TVX_BrushShapeManager::DrawBrushShape(TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix)
{
    if (!tool || !viewport || !KZMGL_HasCurrentContext()) return;
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool adjusting = tools && tools->BrushAdjustmentMode() != eBrushAdjustment_None;
    if (adjusting) {
        matrix = nullptr;
        // While the brush is adjusted, the pointer changes the brush rather than moving it, so the
        // tip stays at the press position.
        if (tool->lastState == 0) x = tool->pressX, y = tool->pressY;
    }
    if (!IsBrushShapeValid()) SetupOverlayAndBrushShape(viewport, tool->GetSize(), tool->GetHardness());
    const int w = viewport->ViewportWidth, h = viewport->ViewportHeight;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -10000, 10000);
    // One unit is one pixel here; in a viewport 800 wide, x = 0 lands at 400. Rounding down keeps
    // the outline points on the pixel grid.
    glTranslatef(std::floor((x + 1) * w / 2), std::floor((y + 1) * h / 2), 0);
    glMatrixMode(GL_MODELVIEW);
    if (matrix) {
        float t[16];
        // Transposes the matrix, because glLoadMatrixf reads its 16 values column by column.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t[4 * i + j] = matrix[4 * j + i];
        glLoadMatrixf(t);
    } else {
        glLoadIdentity();
    }
    if (tool->lastState == 0 && tool->GetSize() > 1e-30f) {
        // Scales the finished outline instead of rebuilding the tip: an effective size of 0.05 at
        // size 0.1 draws it at half scale.
        float s = tool->GetEffectiveSize() / tool->GetSize();
        glScalef(s, s, 1);
    }
    if (!adjusting) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const struct {
            float alpha, size;
            int dx, dy;
        } passes[2] = {{0.025f, 7, 1, -1}, {0.03f, 4, 0, 0}};
        // Two faint, wide black passes form a soft shadow under the white points, which keeps the
        // outline visible on light ground. They must come first, or they would darken the white.
        for (const auto& pass : passes) {
            glColor4f(0, 0, 0, pass.alpha);
            glPointSize(pass.size);
            glBegin(GL_POINTS);
            for (auto [dx, dy] : outlinePoints) glVertex2i(dx + pass.dx, dy + pass.dy);
            glEnd();
        }
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        glPointSize(1);
        glBegin(GL_POINTS);
        for (auto [dx, dy] : outlinePoints) glVertex2i(dx, dy);
        glEnd();
    } else {
        // The tip itself, black on a white square, while the brush is adjusted.
        const float hw = illustratedTip.width / 2.0f, hh = illustratedTip.height / 2.0f;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 0.85f);
        glRectf(-hw, -hh, hw, hh);
        glColor4f(0, 0, 0, 1);
        glRasterPos2f(-hw, -hh);
        glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
        // Colour stays 0 and the tip goes into alpha, so blending darkens the white square
        // according to the tip's strength.
        std::vector<uint8_t> rgba(illustratedTip.pixels.size() * 4, 0);
        for (size_t i = 0; i < illustratedTip.pixels.size(); ++i) rgba[4 * i + 3] = illustratedTip.pixels[i];
        glDrawPixels(illustratedTip.width, illustratedTip.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glDisable(GL_BLEND);
    }
    glPointSize(1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
