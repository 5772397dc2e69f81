// The stroke's source images: what a touch-up stroke paints from, built at
// the press, the touch-up render request, the stamping thread's per-stamp
// colour steps, and the image and colour the paint application reads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "core/KZMMath.h"
#include "core/KZMRandom.h"
#include "core/TOS.h"
#include "paint/TVX_PaintSamplers.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

float ProjectionMultiplier = 1.0f;
// SetupRenderCallbacks ties this hook to the end of the frame for blend 30, so whatever is
// installed here runs on the frame thread.
KZMHook<void(TVX_TouchupBrush* brush)> TouchupBrush_GenerateSaturationFiller_CallBack{
    "paint/TouchupBrush_GenerateSaturationFiller_CallBack"};

namespace touchup_source {

// The blends whose source is the brush colour or the brush image.
bool PaintsBrushColourOrImage(int blend)
{
    // This list is narrower than the one in GetBrushImage and GetStrokeSourceImage, which also
    // take 9, 10, 23, 33 and 45. Those five read the base brush's image, so sourceImage is not
    // filled for them here.
    return TVX_BlendTypeIsOneOf(
        blend, {0, 7, 8, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 24, 25, 26, 27, 28, 32, 34, 35, 36, 37});
}

// Resized only when it is not already w x h x 4 with pixels.
void EnsureRGBA(TVX_PaintImage& image, int w, int h)
{
    // On this early return the old contents stay in the image, so a caller has to write every
    // pixel it wants to rely on.
    if (image.HasPixels() && image.width == w && image.height == h && image.bytesPerPixel == 4) return;
    image.Resize(w, h, 4);
}

// Halves away from zero.
uint8_t RoundByte(float v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// The smudge step's scratch: used only by the stamping thread.
std::vector<uint8_t> smudgeCells;  // tw x th cells of RGBA + weight

// The clipped tip rectangle of a stamp at (x, y) on a W x H image.
struct TipRect {
    // May be negative when the tip hangs over the left or top edge. The steps subtract it from an
    // image position to find the matching tip cell, so it must stay unclipped.
    int left, top;            // the tip's origin on the image
    int x0, y0, x1, y1;       // clipped image range, exclusive ends
};

// Maps a stamp centre from the -1 to 1 range onto image pixels and moves back by half the tip.
// With W = 800, x = 0 and tw = 65, the centre is 400, the half is 32 and left is 368. A tip wholly
// off the image gives a start at or past the end, so the callers' loops do not run.
TipRect Clip(float x, float y, int W, int H, int tw, int th)
{
    TipRect r;
    r.left = static_cast<int>((x + 1.0f) / 2.0f * W - static_cast<float>(tw / 2));
    r.top = static_cast<int>((y + 1.0f) / 2.0f * H - static_cast<float>(th / 2));
    r.x0 = std::max(r.left, 0);
    r.y0 = std::max(r.top, 0);
    r.x1 = std::min(r.left + tw, W);
    r.y1 = std::min(r.top + th, H);
    return r;
}

}  // namespace touchup_source

// ---- Builders ----

void TVX_TouchupBrush::GenerateOverlayImage(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    // Without a viewport the size stays 0 x 0 and both pixel pointers stay null; the branches
    // below have to cope with that.
    int w = 0, h = 0;
    unsigned char* rendered = nullptr;
    unsigned char* unlit = nullptr;
    if (viewport) viewport->GetRenderedPixelInfo(&w, &h, &rendered, &unlit, nullptr, nullptr);
    const int blend = GetBlendType();
    // Erasing needs neither a frame nor viewport pixels: an opaque white source is enough, so this
    // returns before a render is started.
    if (blend == TVX_BlendType_Erase) {
        sourceImage.Resize(w, h, 4);
        std::fill(sourceImage.pixels.begin(), sourceImage.pixels.end(), 255);
        return;
    }
    // The frame is started ahead of the returns below, so a blend that builds no source image here
    // can still have its render running.
    if (DoRenderCurrentViewport()) OnRenderCurrentViewport(viewport);
    if (blend == 2 || blend == 3) return;
    // Tested before the brush colour or image branch, because a colour-blending stroke needs the
    // viewport's pixels in sourceImage to stamp onto, not a flat fill.
    if (WorkhorseRequiresColorBlending()) {
        GenerateImageForWorkhorseColorBlending(mesh, viewport);
        return;
    }
    // The rendered pixels can be null as well, which is why the noise branch tests unlit once
    // more.
    if (!unlit) {
        OS.WarningMessage("%s", "UnlitRenderedPixels == NULL, using R4 normal pixels instead...");
        unlit = rendered;
    }
    touchup_source::EnsureRGBA(sourceImage, w, h);
    if (touchup_source::PaintsBrushColourOrImage(blend))
        PutBrushColorAndOrImageToTheOverlayImage(viewport);
    else if (blend == 39 && unlit)
        TVX_GenerateNoisePixels(sourceImage, unlit, w, h, GetStrength());
}

void TVX_GenerateNoisePixels(TVX_PaintImage& out, const uint8_t* rgb, int w, int h, float strength)
{
    out.Resize(w, h, 4);
    // The shift in byte steps: a strength of 0.5 gives 10, and anything below 0.1 gives 1, so the
    // noise never vanishes entirely.
    const int amount = static_cast<int>(std::max(1.0f, strength * 20.0f));
    // Reseeding about once per hundred pixels breaks the generator's
    // sequence into short runs without paying for a seed per pixel.
    auto reseed = [] { KZMSetRandomSeed(KZMrandom(100000) + 100000); };
    reseed();
    const size_t count = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < count; ++i) {
        if (KZMrandom(100) == 0) reseed();
        // One draw serves all three channels, so a pixel gets lighter, darker or stays, without
        // coloured specks. With an amount of 10, a channel at 250 becomes 255 or 240.
        const int r = KZMrandom(3);
        for (int c = 0; c < 3; ++c) {
            const int v = rgb[i * 3 + c];
            out.pixels[i * 4 + c] = static_cast<uint8_t>(r == 1 ? std::min(255, v + amount)
                                                                : r == 2 ? std::max(0, v - amount) : v);
        }
        out.pixels[i * 4 + 3] = 255;
    }
}

void TVX_TouchupBrush::PutBrushColorAndOrImageToTheOverlayImage(TVX_Viewport* viewport)
{
    int w = 0, h = 0;
    if (viewport) viewport->GetRenderedPixelInfo(&w, &h, nullptr, nullptr, nullptr, nullptr);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    // The source is built at the viewport's size and read together with the overlay, so a mismatch
    // ends the call and leaves sourceImage untouched. Without a shape manager there is nothing to
    // compare and the fill goes ahead.
    if (shapes && (shapes->strokeOverlay.width != w || shapes->strokeOverlay.height != h)) {
        OS.DebugMessage("%s", "Overlay is not the same size as the viewport");
        return;
    }
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    // Without a brush image the tiling has nothing to show: the colour fills.
    TKZMImageMap* image = nullptr;
    if (tiles && tiles->HasBrushImage)
        image = UseBrushTiling() ? &tiles->RenderedTileImage : tiles->GetCurrentColorizeTextureBrushImage();
    const uint8_t* pixels = image ? image->GetPixels() : nullptr;
    touchup_source::EnsureRGBA(sourceImage, w, h);
    // Pixels are non-null only if image is, so image can be used without its own test. A brush
    // image that is not four bytes per pixel falls through to the colour fill.
    if (pixels && image->GetBytesPerPixel() == 4 && w > 0 && h > 0) {
        const int iw = image->GetWidth(), ih = image->GetHeight();
        // Stretches the image over the whole viewport and samples at pixel centres. For a 256 wide
        // image on a 1024 wide viewport the step is 0.25: pixel 0 reads at 0.125 and pixel 1023 at
        // 255.875.
        const float stepX = static_cast<float>(iw) / w, stepY = static_cast<float>(ih) / h;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                GetColorFromMap_RGBA_Repeat(sourceImage.At(i, j), pixels, iw, ih, stepX * (i + 0.5f),
                                            stepY * (j + 0.5f));
        return;
    }
    float colour[4];
    GetBrushColor4(colour);
    // The alpha from GetBrushColor4 carries the strength and is dropped here in favour of 255. The
    // paint application fetches that alpha itself through stroke.color, so using it here too would
    // bring the strength in twice.
    const uint8_t fill[4] = {TVX_ColourByte(colour[0]), TVX_ColourByte(colour[1]), TVX_ColourByte(colour[2]), 255};
    for (size_t i = 0; i < sourceImage.pixels.size(); i += 4) std::copy(fill, fill + 4, sourceImage.pixels.data() + i);
}

void TVX_TouchupBrush::GenerateImageForWorkhorseColorBlending(TVX_Mesh*, TVX_Viewport* viewport)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    // The tip has to exist before its size is read below, since the tip images take their
    // dimensions from it.
    if (shapes && !shapes->IsBrushShapeValid()) shapes->SetupOverlayAndBrushShape(viewport, GetSize(), GetHardness());
    const int tw = shapes ? shapes->brushTip.width : 0, th = shapes ? shapes->brushTip.height : 0;
    tipImage.Resize(tw, th, 4);
    tipAlphaImage.Resize(tw, th, 1);
    int w = 0, h = 0;
    unsigned char* unlit = nullptr;
    if (viewport) viewport->GetRenderedPixelInfo(&w, &h, nullptr, &unlit, nullptr, nullptr);
    if (!unlit) {
        OS.Message("%s", "Viewport->r4s->UnlitRenderedPixels.GetPixels() == NULL");
        return;
    }
    // 4. The tip: the brush image at the tip's size, or the primary colour.
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    TKZMImageMap* brushImage = tiles ? tiles->GetCurrentColorizeTextureBrushImage() : nullptr;
    const uint8_t* brushPixels = brushImage ? brushImage->GetPixels() : nullptr;
    // The test on tw and th also guards the divisions in the sampling. For a 256 wide brush image
    // and a 64 wide tip, tip pixel 0 reads at 2.0 and pixel 63 at 254.0.
    if (brushPixels && brushImage->GetBytesPerPixel() == 4 && tw > 0 && th > 0) {
        const int iw = brushImage->GetWidth(), ih = brushImage->GetHeight();
        for (int j = 0; j < th; ++j)
            for (int i = 0; i < tw; ++i)
                GetColorFromMap_RGBA_Fast(tipImage.At(i, j), brushPixels, iw, ih, (i + 0.5f) * iw / tw,
                                          (j + 0.5f) * ih / th);
    } else {
        const uint8_t fill[4] = {TVX_ColourByte(primaryColor[0]), TVX_ColourByte(primaryColor[1]),
                                 TVX_ColourByte(primaryColor[2]), 255};
        for (size_t i = 0; i < tipImage.pixels.size(); i += 4) std::copy(fill, fill + 4, tipImage.pixels.data() + i);
    }
    // 5.
    sourceImage.Resize(w, h, 4);
    // Widens the viewport's three bytes per pixel to four with full alpha, the layout the stamping
    // steps insist on.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        std::copy(unlit + i * 3, unlit + i * 3 + 3, sourceImage.pixels.data() + i * 4);
        sourceImage.pixels[i * 4 + 3] = 255;
    }
    coverageImage.Resize(w, h, 1);
    std::fill(coverageImage.pixels.begin(), coverageImage.pixels.end(), 255);
    // 6. Background pixels next to the figure take their neighbours' mean,
    // so colour picked up at a silhouette is not the background's.
    TVX_DepthBuffer* depthBuffer = viewport->GetDepthBuffer();
    // The viewport is non-null here, because unlit could come from nowhere else. The depth is
    // indexed with w and h below, so it has to have the viewport's dimensions.
    const float* depth = depthBuffer ? depthBuffer->GetData() : nullptr;
    // Without depth, figure and background cannot be told apart, so the plain copy of the viewport
    // stands as the source.
    if (!depth) return;
    const std::vector<uint8_t> original = sourceImage.pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Depth 0 marks background. Only such pixels are written and only neighbours with a
            // positive depth are read, so the fill is one pixel wide and does not spread outwards.
            if (depth[static_cast<size_t>(y) * w + x] != 0.0f) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    const size_t n = static_cast<size_t>(ny) * w + nx;
                    if (depth[n] <= 0.0f) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += original[n * 4 + c];
                    ++count;
                }
            // Background with no figure pixel around it keeps its colour; this also keeps the
            // division below away from zero.
            if (count == 0) continue;
            uint8_t* p = sourceImage.At(x, y);
            // Integer mean, rounded down: two neighbours with 100 and 201 give 150. The alpha
            // stays at 255.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
        }
}

void TVX_GenerateBlurredPixels(uint8_t* pixels, int w, int h, int b, const float* depth, int passes,
                               const uint8_t background[3])
{
    // The loops write a fourth byte as alpha, hence the lower limit on b; bytes beyond it are
    // carried along unblurred for figure pixels.
    if (!pixels || !depth || w <= 0 || h <= 0 || b < 4) return;
    std::vector<uint8_t> scratch(static_cast<size_t>(w) * h * b);
    uint8_t* from = pixels;
    uint8_t* to = scratch.data();
    // Weight 1 up to a depth step of 0.01, 0 from 0.015 on.
    auto stepWeight = [](float diff) { return 1.0f - std::clamp((diff - 0.01f) / 0.005f, 0.0f, 1.0f); };
    // Each pass averages a 3 x 3 neighbourhood, so colour travels at most one pixel per pass and
    // the number of passes sets the reach of the blur. Reading from one buffer and writing to the
    // other keeps a pass from averaging its own results.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                uint8_t* out = to + i * b;
                const float d = depth[i];
                // Background is not blurred but replaced by the given colour with alpha 0.
                if (d == 0.0f) {
                    out[0] = background[0];
                    out[1] = background[1];
                    out[2] = background[2];
                    out[3] = 0;
                    continue;
                }
                float sums[4] = {0, 0, 0, 0}, weights = 0.0f, largest = 0.0f;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                        const size_t n = static_cast<size_t>(ny) * w + nx;
                        const float diff = std::fabs(d - depth[n]);
                        // Recorded before the background test, so the jump to depth 0 counts at a
                        // silhouette. A figure pixel at depth 0.5 beside background gets largest =
                        // 0.5, and the alpha written below becomes 0.
                        largest = std::max(largest, diff);
                        if (depth[n] == 0.0f) continue;
                        // Keeps colour from bleeding across depth edges: a difference of 0.012
                        // still counts with 0.6, while 0.02 counts with nothing.
                        const float weight = stepWeight(diff);
                        for (int c = 0; c < 4; ++c) sums[c] += weight * from[n * b + c];
                        weights += weight;
                    }
                // The pixel itself has a difference of 0 and so a weight of 1, which keeps the sum
                // at 1 or more for finite depths. A depth that is not a number makes this
                // comparison false, and the pixel is copied as it was.
                if (weights > 1e-30f) {
                    for (int c = 0; c < 3; ++c) out[c] = touchup_source::RoundByte(sums[c] / weights);
                    out[3] = touchup_source::RoundByte(stepWeight(largest) * sums[3] / weights);
                    for (int c = 4; c < b; ++c) out[c] = from[i * b + c];
                } else {
                    std::copy(from + i * b, from + i * b + b, out);
                }
            }
        // After the swap, from holds the newest result, ready for the next pass or the copy below.
        std::swap(from, to);
    }
    // An odd number of passes ends in the scratch buffer and must be copied back; an even number,
    // zero included, already ends in the caller's pixels.
    if (from != pixels) std::copy(from, from + static_cast<size_t>(w) * h * b, pixels);
}

void TouchupBrush_GenerateBlurredImage_CallBack(void* data)
{
    // Works on the set-up's colour image in place, with the depth of the same frame, so both must
    // be complete when it is called.
    auto* brush = static_cast<TVX_TouchupBrush*>(data);
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* render = hub ? hub->TouchupRenderManager() : nullptr;
    TVX_RenderSetup* setup = render ? render->GetRenderSetup() : nullptr;
    if (!brush || !render || !render->GetRenderer() || !setup) return;
    // Strength 0 gives 1 pass, 0.5 gives 10 (10.5 cut down) and 1 gives 20.
    const int passes = static_cast<int>(brush->GetStrength() * 19.0f + 1.0f);
    const uint8_t background[3] = {TVX_ColourByte(brush->secondaryColor[0]), TVX_ColourByte(brush->secondaryColor[1]),
                                   TVX_ColourByte(brush->secondaryColor[2])};
    TVX_RenderImage& image = setup->ColorImage;
    // The blur uses one width and height to index both buffers, so differing sizes mean no blur at
    // all.
    if (image.width != setup->DepthBuffer.GetWidth() || image.height != setup->DepthBuffer.GetHeight()) return;
    TVX_GenerateBlurredPixels(image.GetPixels(), image.width, image.height, image.bytesPerPixel,
                              setup->DepthBuffer.GetData(), passes, background);
}

// ---- The touch-up render ----

void TVX_TouchupBrush::SetupRenderCallbacks()
{
    // Chooses the completion for the next frame. It has to run before StartTouchupRender, which
    // looks at whether renderCompletion is set, and a blend other than 30 must clear what an
    // earlier stroke left. The lambda holds a bare this, so the brush has to outlive the frame.
    if (GetBlendType() == 30)
        renderCompletion = [this] { TouchupBrush_GenerateSaturationFiller_CallBack(this); };
    else
        renderCompletion = nullptr;
}

void TVX_TouchupBrush::OnRenderCurrentViewport(TVX_Viewport* viewport)
{
    TVX_PaintBrush_BaseV3::OnRenderCurrentViewport(viewport);
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* render = hub ? hub->TouchupRenderManager() : nullptr;
    TVX_RenderSetup* setup = render ? render->GetRenderSetup() : nullptr;
    if (!setup || !viewport) return;
    // The defaults go in first, so that the size, render type and view chosen below are laid over
    // them and not the other way round.
    setup->InitializeDefaults(viewport);
    int w = 0, h = 0;
    GetViewportRerenderDimensions(viewport, w, h);
    setup->Viewport.ViewportWidth = w;
    setup->Viewport.ViewportHeight = h;
    setup->RenderType = 0;  // software
    setup->View = 9;        // the current map layer
    SetupRenderCallbacks();
    StartTouchupRender(setup);
}

// ---- The stamping thread's steps ----

void OnOverlayBrushStepForSmudgeFunc(TOverlay_Workhorse& stamper, float px, float py, float x, float y)
{
    const TVX_PaintImage& tip = stamper.Tip();
    TVX_PaintImage& colour = stamper.ColourImage();
    const int tw = tip.width, th = tip.height;
    // The mixing below handles four channels, and the cells are laid out by tip size, so an empty
    // tip or another pixel layout ends the step.
    if (tw == 0 || th == 0 || !colour.HasPixels() || colour.bytesPerPixel != 4) return;
    const std::vector<float>& alpha = stamper.StampAlpha();
    const int W = colour.width, H = colour.height;
    // Five bytes per cell. Old values are not cleared between stamps; the pick-up rewrites the
    // weight of each cell that the lay-down reads.
    touchup_source::smudgeCells.resize(static_cast<size_t>(tw) * th * 5);
    const touchup_source::TipRect r = touchup_source::Clip(x, y, W, H, tw, th);
    // The offset back to where the tip was at the previous point. Moving right by 0.1 on an 800
    // wide image gives dx = -40, so each pixel picks up colour 40 pixels to its left and the
    // stroke drags it along.
    const float dx = (x - px) * -0.5f * W, dy = (y - py) * -0.5f * H;
    // Pick up everything first, so the lay-down never reads its own writes.
    for (int j = r.y0; j < r.y1; ++j)
        for (int i = r.x0; i < r.x1; ++i) {
            const size_t k = static_cast<size_t>(j - r.top) * tw + (i - r.left);
            uint8_t* cell = &touchup_source::smudgeCells[k * 5];
            const int a = static_cast<int>(255.0f * alpha[k]);
            cell[4] = static_cast<uint8_t>(a);
            // A cell of weight 0 may hold colour left from an earlier stamp; the lay-down
            // multiplies that difference by 0, so looking the colour up would be wasted work.
            if (a != 0) GetColorFromMap_RGBA_Fast(cell, colour.pixels.data(), W, H, i + dx + 0.5f, j + dy + 0.5f);
        }
    for (int j = r.y0; j < r.y1; ++j)
        for (int i = r.x0; i < r.x1; ++i) {
            const size_t k = static_cast<size_t>(j - r.top) * tw + (i - r.left);
            const uint8_t* cell = &touchup_source::smudgeCells[k * 5];
            uint8_t* c = colour.At(i, j);
            // Moves each channel, alpha included, towards the picked-up colour by weight / 255.
            // The product can be as low as -65025, and the offset shifts it to a valid table
            // index.
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = static_cast<uint8_t>(c[ch] + DivideBy255Table[kDivideBy255Offset + (cell[ch] - c[ch]) * cell[4]]);
        }
}

void OnOverlayBrushStepForBrushImageFunc(TOverlay_Workhorse& stamper, float, float, float x, float y)
{
    const TVX_PaintImage& tipColour = stamper.TipColourImage();
    TVX_PaintImage& colour = stamper.ColourImage();
    const int tw = stamper.Tip().width, th = stamper.Tip().height;
    if (tw == 0 || th == 0 || !colour.HasPixels() || colour.bytesPerPixel != 4) return;
    // The same index k reads both the stamp's alpha and the tip's colour, so the two must have
    // equal dimensions.
    if (tipColour.width != tw || tipColour.height != th || tipColour.bytesPerPixel != 4) return;
    const std::vector<float>& alpha = stamper.StampAlpha();
    const touchup_source::TipRect r = touchup_source::Clip(x, y, colour.width, colour.height, tw, th);
    for (int j = r.y0; j < r.y1; ++j)
        for (int i = r.x0; i < r.x1; ++i) {
            const size_t k = static_cast<size_t>(j - r.top) * tw + (i - r.left);
            const uint8_t* t = tipColour.pixels.data() + k * 4;
            // The brush image's own alpha scales the stamp: 200 with a stamp alpha of 0.5 gives
            // 100. Fully transparent spots leave the stroke's colour alone.
            const int a = static_cast<uint8_t>(static_cast<int>(t[3] * alpha[k]));
            if (a == 0) continue;
            uint8_t* c = colour.At(i, j);
            // Three channels only: unlike the smudge step, this leaves the alpha of the colour
            // image as it was.
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = static_cast<uint8_t>(c[ch] + DivideBy255Table[kDivideBy255Offset + (t[ch] - c[ch]) * a]);
        }
}

TOverlay_StepCallback TVX_TouchupBrush::GetOnOverlayBrushStep()
{
    // Tested first, so blend 3 gets the smudge step whatever WorkhorseRequiresColorBlending says.
    // A null result means the stroke has no colour step per stamp.
    if (GetBlendType() == 3) return OnOverlayBrushStepForSmudgeFunc;
    if (WorkhorseRequiresColorBlending()) return OnOverlayBrushStepForBrushImageFunc;
    return nullptr;
}

// ---- What the paint application reads ----

TKZMImageMap* TVX_TouchupBrush::GetBrushImage()
{
    const int blend = GetBlendType();
    if (WorkhorseRequiresColorBlending()) return nullptr;  // the stroke's own source image (GetStrokeSourceImage)
    if (blend == 45 || TVX_BlendTypeIsOneOf(blend, {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 23, 24,
                                                   25, 26, 27, 28, 32, 33, 34, 35, 36, 37}))
        return TVX_PaintBrush_BaseV3::GetBrushImage();
    return nullptr;
}

TVX_PaintImageView TVX_TouchupBrush::GetStrokeSourceImage()
{
    const int blend = GetBlendType();
    // A view into sourceImage without a copy; resizing that image can leave an earlier view
    // pointing at freed pixels. An empty image gives a null pointer, which the paint application
    // takes as no source.
    auto own = [this] {
        return TVX_PaintImageView{sourceImage.pixels.empty() ? nullptr : sourceImage.pixels.data(), sourceImage.width,
                                  sourceImage.height, sourceImage.bytesPerPixel};
    };
    // Has to precede the blend lists: a colour-blending stroke paints from its stamped image even
    // if its blend number appears in one of them.
    if (WorkhorseRequiresColorBlending()) return own();
    if (blend == 45 || TVX_BlendTypeIsOneOf(blend, {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 23, 24,
                                                   25, 26, 27, 28, 32, 33, 34, 35, 36, 37})) {
        TKZMImageMap* image = TVX_PaintBrush_BaseV3::GetBrushImage();
        if (!image || !image->GetPixels()) return {};
        return {image->GetPixels(), image->GetWidth(), image->GetHeight(), image->GetBytesPerPixel()};
    }
    // These blends read the off-screen frame begun at the press, and the call blocks until that
    // frame is finished.
    if (TVX_BlendTypeIsOneOf(blend, {29, 30, 41, 42})) return GetTouchupRendererImage();
    // With an empty view the paint application leaves stroke.brushImage unset.
    if (blend == 39 || blend == 40) return {};
    return own();
}

void TVX_TouchupBrush::GetBrushColor4(float out[4])
{
    const int blend = GetBlendType();
    // Erasing paints with the secondary colour, the others start from the primary one; some cases
    // below then replace it with white.
    const float* rgb = blend == TVX_BlendType_Erase ? secondaryColor : primaryColor;
    const float strength = GetStrength();
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    // Opaque at any strength. The strength is not lost, since the paint application also passes it
    // on in stroke.context.strength.
    if (TVX_BlendTypeIsOneOf(blend, {26, 27, 28, 35, 36, 37, 39})) {
        out[3] = 1.0f;
    } else if (blend == 2) {
        // Ramps up over the lowest tenth of the range: 0.05 gives 0.5, and from 0.1 on the alpha
        // is 1.
        out[3] = strength > 0.1f ? 1.0f : strength / 0.1f;
    } else if (TVX_BlendTypeIsOneOf(blend, {12, 13, 19, 20, 22, 23, 29, 30, 32, 33})) {
        out[0] = out[1] = out[2] = 1.0f;
        out[3] = strength;
    } else if (blend == 42) {
        out[0] = out[1] = out[2] = 1.0f;
        // The same steep ramp as for blend 2, but on white: a strength of 0.05 gives 0.5 and 0.1
        // already gives 1.
        out[3] = std::clamp(strength * 10.0f, 0.0f, 1.0f);
    } else {
        out[3] = strength;
    }
}
