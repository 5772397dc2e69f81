// The brush image and the brush shape: loaded from image files and maps, and
// the outline mask of a new shape, traced along 256 rays from its centre.

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

namespace brush_loading_detail {

constexpr int kRays = 256;

// Every pixel it is handed becomes 255.
struct TVX_Shader_Fill : TVX_ShaderBase {
    // The source pixels and the opacity are ignored, so a pixel covered by several triangles still
    // ends at 255 and the drawing order does not matter.
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char) const
    {
        *destination = 255;
    }
};
using FillRasterizer = TVX_RasterizerTemplateC<TVX_Shader_Fill, MapFilter, MapFilter, unsigned char>;

// The rays' directions and the point of a ray at a radius.
struct Rays {
    // The centre is a whole pixel, rounded down: a 5 x 4 shape has it at (2, 2). Ray 0 points
    // along +x and ray 64, a quarter turn on, along +y, towards higher rows.
    Rays(int width, int height) : cx(width / 2), cy(height / 2)
    {
        for (int i = 0; i < kRays; ++i) {
            const float angle = static_cast<float>(i) / static_cast<float>(kRays) * 2.0f * static_cast<float>(M_PI);
            cosine[i] = std::cos(static_cast<double>(angle));
            sine[i] = std::sin(static_cast<double>(angle));
        }
    }
    float X(int ray, float radius) const { return static_cast<float>(cosine[ray] * radius + cx); }
    float Y(int ray, float radius) const { return static_cast<float>(sine[ray] * radius + cy); }
    int cx, cy;
    double cosine[kRays], sine[kRays];
};

// Each ray from outside in, half a pixel at a time, to the first
// radius whose pixel belongs to the tip (or to radius 1).
void Trace(const unsigned char* shape, int width, int height, const Rays& rays, float* radius)
{
    bool done[kRays] = {};
    // The start radius lies beyond the farthest corner from the centre. For a 100 x 50 shape it is
    // 141.4, while the corners are about 56 away.
    std::fill(radius, radius + kRays, static_cast<float>(std::max(width, height)) * 1.4142135f);
    // Gives the pixel under a ray's point and tells whether it lies in the map. The answer has to
    // be checked before x and y index the shape.
    auto inside = [&](int ray, float r, int& x, int& y) {
        x = static_cast<int>(rays.X(ray, r));
        y = static_cast<int>(rays.Y(ray, r));
        return x >= 0 && x < width && y >= 0 && y < height;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < kRays; ++i) {
            if (done[i]) continue;
            const float r = radius[i];
            int x, y;
            if (!inside(i, r, x, y)) {
                radius[i] = std::max(0.0f, r - 0.5f);
                changed = true;
                continue;
            }
            // The pixel looked up is the one at the radius after the step, and that radius is
            // kept: from 10 a ray goes to 9.5 and stays there when the shape is not zero at that
            // point. A finished ray is skipped in later sweeps.
            const float next = std::max(1.0f, r - 0.5f);
            radius[i] = next;
            if (inside(i, next, x, y) && shape[static_cast<size_t>(y) * width + x] != 0) done[i] = true;
            if (std::fabs(r - next) > 0.25f) changed = true;
        }
    }
}

// Smoothing: a point that does not stand out beyond the midpoint of its two
// neighbours (seen from the centre) takes their mean radius.
void Smooth(const Rays& rays, float* radius)
{
    // The radii change in place, so a lifted point can turn its neighbour into a dent. Passes
    // therefore repeat until one changes nothing, with 10000 as the upper bound.
    for (int pass = 0; pass < 10000; ++pass) {
        bool changed = false;
        for (int j = 0; j < kRays; ++j) {
            const int a = (j + kRays - 1) % kRays, b = (j + 1) % kRays;
            const float px = rays.X(j, radius[j]), py = rays.Y(j, radius[j]);
            const float ax = rays.X(a, radius[a]), ay = rays.Y(a, radius[a]);
            const float bx = rays.X(b, radius[b]), by = rays.Y(b, radius[b]);
            // Twice the dot product of the point's offset from the centre with its offset from the
            // neighbours' midpoint; zero or less means a dent. A radius of 10 between two of 20
            // gives a negative value and becomes 20. Three equal radii of 20 give a small positive
            // value, because the chord's midpoint lies slightly inside the circle, so a round
            // outline is left alone.
            const float outward = (px - rays.cx) * ((px - ax) + (px - bx)) + (py - rays.cy) * ((py - ay) + (py - by));
            if (outward <= 0.0f) {
                radius[j] = (radius[a] + radius[b]) / 2.0f;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// The map's alpha-mask pixels when the mask has exactly the image's size; null otherwise.
const unsigned char* MaskOfSize(TKZMMaterialMapSource* map, const TKZMImageMap& image)
{
    // The callers index the mask with the image's own pixel index. A mask of another size would
    // pair the wrong pixels or be read past its end, so it is ignored altogether.
    TKZMImageMap& mask = map->GetAlphaMask();
    const unsigned char* alpha = map->GetAlphaMaskPixels();
    return alpha && mask.GetWidth() == image.GetWidth() && mask.GetHeight() == image.GetHeight() ? alpha : nullptr;
}

}  // namespace brush_loading_detail

// The mask must have room for width x height bytes. A null shape leaves it all zero.
void TVX_MakeBrushOutlineMask(const unsigned char* shape, int width, int height, unsigned char* mask)
{
    const size_t count = static_cast<size_t>(width) * height;
    std::fill(mask, mask + count, 0);
    if (!shape || width <= 0 || height <= 0) return;
    const brush_loading_detail::Rays rays(width, height);
    float radius[brush_loading_detail::kRays];
    brush_loading_detail::Trace(shape, width, height, rays, radius);
    brush_loading_detail::Smooth(rays, radius);
    // Widening comes after the smoothing, so each ray gains the same one pixel: 9.5 becomes 10.5.
    for (float& r : radius) r = std::max(0.0f, r + 1.0f);
    // The outline is filled as a fan of triangles, each between the centre and two neighbouring
    // rays; the modulo joins ray 255 back to ray 0.
    for (int i = 0; i < brush_loading_detail::kRays; ++i) {
        const int next = (i + 1) % brush_loading_detail::kRays;
        brush_loading_detail::FillRasterizer rasterizer;
        rasterizer.targetWidth = width;
        rasterizer.targetStride = width;
        rasterizer.targetHeight = height;
        rasterizer.targetPixels = mask;
        rasterizer.targetBytesPerPixel = 1;
        const float corners[3][2] = {{static_cast<float>(rays.cx), static_cast<float>(rays.cy)},
                                     {rays.X(next, radius[next]), rays.Y(next, radius[next])},
                                     {rays.X(i, radius[i]), rays.Y(i, radius[i])}};
        for (int k = 0; k < 3; ++k) {
            rasterizer.vertexPosition[k][0] = corners[k][0];
            rasterizer.vertexPosition[k][1] = corners[k][1];
        }
        rasterizer.Rasterize();
    }
    // The rays can miss thin parts of the tip: at radius 100 they are about 2.5 pixels apart.
    // Setting the tip's own pixels last guarantees that the mask covers the whole tip.
    for (size_t p = 0; p < count; ++p)
        if (shape[p]) mask[p] = 255;
}

// Call it only after HasBrushImage, the pixels and the aspect have their new values, since they
// are handed on from here. A cleared brush image is passed as null, even though the image object
// itself stays.
void TVX_IOManager::AfterBrushImageChange()
{
    KZMEvents_PushEvent(12016);
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    TVX_CallSetBrushImage(HasBrushImage ? brushImage.get() : nullptr, BrushImageAspect);
}

// Name and aspect are reset before the file is tried, so a failure leaves an empty name and an
// aspect of 1. The loaded aspect goes through a local and reaches the field only on success.
bool TVX_IOManager::LoadBrushFromFile(const char* path)
{
    CurrentBrushTextureName.clear();
    BrushImageAspect = 1.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    float aspect = 1.0f;
    if (path && *path && OS.FileExists(path) &&
        GetMapFromFile(path, &pixels, &width, &height, false, &aspect, false, false, false)) {
        BrushImageAspect = aspect;
        // A fully transparent texel stamps nothing: its colour is made black.
        for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p)
            if (pixels[p * 4 + 3] == 0) pixels[p * 4] = pixels[p * 4 + 1] = pixels[p * 4 + 2] = 0;
        brushImage->DeleteThumbnails();
        // The pixel buffer is handed to the image and not freed here, unlike in
        // LoadBrushShapeFromFile, which only reads its buffer.
        brushImage->CreateWithPixelData(pixels, width, height, 4, true);
        HasBrushImage = true;
        CurrentBrushTextureName = path;
        AfterBrushImageChange();
        return true;
    }
    HasBrushImage = false;
    AfterBrushImageChange();
    return false;
}

bool TVX_IOManager::LoadBrushTexture(const char* path)
{
    // A missing file returns before anything changes, so the current brush image stays. An
    // unreadable one gets as far as LoadBrushFromFile, which clears it.
    if (!path || !OS.FileExists(path)) return false;
    KZMEvents_PushEvent(12015);
    KZMEvents_PushEvent(7033);
    if (LoadBrushFromFile(path)) return true;
    OS.WarningMessage(TVX_FormatText(1021), path);
    return false;
}

void TVX_IOManager::LoadBrushImageFromImageMap(TKZMImageMap* map)
{
    if (!map) return;
    brushImage->DeleteThumbnails();
    brushImage->Copy(map);
    // The depth is converted on the brush's own copy, so the source map keeps its format.
    if (brushImage->GetBytesPerPixel() != 4) brushImage->SetColorDepth(4);
    HasBrushImage = true;
    CurrentBrushTextureName = map->GetName();
    AfterBrushImageChange();
}

void TVX_IOManager::LoadBrushImageFromMaterialMap(TKZMMaterialMapSource* map)
{
    if (!map) return;
    brushImage->DeleteThumbnails();
    brushImage->Copy(map);
    if (brushImage->GetBytesPerPixel() != 4) brushImage->SetColorDepth(4);
    // The mask is compared with the copy after its conversion to 4 bytes, because it is written
    // into the fourth byte of each pixel. The colours stay as they are, even where the mask is 0.
    const unsigned char* alpha = brush_loading_detail::MaskOfSize(map, *brushImage);
    unsigned char* pixels = brushImage->GetPixels();
    if (alpha && pixels && brushImage->GetBytesPerPixel() == 4)
        for (size_t p = 0; p < brushImage->GetByteCount() / 4; ++p) pixels[p * 4 + 3] = alpha[p];
    HasBrushImage = true;
    CurrentBrushTextureName = map->GetName();
    AfterBrushImageChange();
}

bool TVX_IOManager::LoadBrushShapeFromFile(const char* path)
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The file is read before the shape is touched, which is what keeps the old shape after a
    // failure.
    if (!path || !GetMapFromFile(path, &pixels, &width, &height, false, nullptr, false, false, false)) {
        OS.WarningMessage(TVX_FormatText(1016), path ? path : "");
        return false;
    }
    brushShape->DeleteThumbnails();
    if (brushShape->SetDimensions(width, height, 1)) {
        // The sum is formed as int, so it cannot overflow a byte: 200, 100 and 50 give 350 / 3 =
        // 116. The file's alpha plays no part.
        unsigned char* grey = brushShape->GetPixels();
        for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p)
            grey[p] = static_cast<unsigned char>((pixels[p * 4] + pixels[p * 4 + 1] + pixels[p * 4 + 2]) / 3);
    }
    KZMfree(pixels);
    AfterLoadBrushShape();
    return true;
}

void TVX_IOManager::LoadBrushShapeFromMaterialMap(TKZMMaterialMapSource* map)
{
    if (!map) return;
    brushShape->DeleteThumbnails();
    brushShape->Copy(map);
    if (brushShape->GetBytesPerPixel() != 1) brushShape->SetColorDepth(1);
    const unsigned char* alpha = brush_loading_detail::MaskOfSize(map, *brushShape);
    unsigned char* grey = brushShape->GetPixels();
    // A grey of 200 under a mask value of 128 becomes 25600 / 255 = 100. Where the result is 0 the
    // pixel no longer belongs to the tip, so the mask also shapes the outline traced next.
    if (alpha && grey && brushShape->GetBytesPerPixel() == 1)
        for (size_t p = 0; p < brushShape->GetByteCount(); ++p) grey[p] = static_cast<unsigned char>(alpha[p] * grey[p] / 255);
    AfterLoadBrushShape();
}

// Runs after each change of the shape's pixels, so that the texture and the outline mask match
// them. The outline needs 1 byte per pixel; with another depth, or without pixels, the mask is set
// to 0 x 0 and no stale outline is handed on.
void TVX_IOManager::AfterLoadBrushShape()
{
    brushShape->MakeGLTexture(256, 256);
    KZMEvents_PushEvent(12016);
    const int width = brushShape->GetWidth(), height = brushShape->GetHeight();
    const unsigned char* shape = brushShape->GetBytesPerPixel() == 1 ? brushShape->GetPixels() : nullptr;
    if (shape && outlineMask->SetDimensions(width, height, 1))
        TVX_MakeBrushOutlineMask(shape, width, height, outlineMask->GetPixels());
    else
        outlineMask->SetDimensions(0, 0, 1);
    TVX_CallSetBrushShape(*brushShape, *outlineMask);
}
