/*
 * Computes the colours of a stroke preview as lists of points, leaving the drawing to the caller.
 * The generic preview turns each overlay value into an alpha and looks up a colour with it. The
 * blended preview first checks that its inputs match in size, then works out each covered
 * foreground pixel: the blend rule gives a colour from the source and unlit render, coverage may
 * mix it with the grid, and light darkens the result. The background grid is cached between calls
 * and rebuilt for a new viewport size.
 */
#include "paint/TVX_StrokePreview.h"

#include <algorithm>

#include "app/TVX_Application.h"
#include "paint/TVX_TouchupBrush.h"
#include "core/KZMMath.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_HLS.h"

int LastPointProcessed = 0;

namespace stroke_preview {

// Integer blend from a (t = 0) to b (t = 255). The division truncates toward zero, so both
// directions move equally far: Mix(10, 20, 128) and Mix(20, 10, 128) both give 15.
int Mix(int a, int b, int t) { return a + (b - a) * t / 255; }

// The preview's view of an input: present, at the preview's size, with the
// bytes per pixel its role needs.
bool Fits(const TVX_PaintImageView& view, int w, int h, int bpp)
{
    return view.pixels && view.width == w && view.height == h && view.bytesPerPixel == bpp;
}

// Keep this list in step with the cases in Target: a type listed here without a case there would
// just show the unlit colour.
bool Composited(int blend)
{
    switch (blend) {
    case 7: case 8: case 11: case 18: case 12: case 19: case 13: case 20: case 14: case 15: case 24: case 25:
    case 34: case 26: case 35: case 39: case 22: case 32:
        return true;
    default:
        return false;
    }
}

// The casts keep only the low byte, so callers clamp or wrap their values to 0..255 first.
void FromHLS(uint8_t out[3], int h, int l, int s)
{
    const uint8_t hls[3] = {static_cast<uint8_t>(h), static_cast<uint8_t>(l), static_cast<uint8_t>(s)};
    HlsToRgb3(out, hls);
}

// The target colour M of a composited blend (Lighten and Darken give v directly).
void Target(const TVX_BlendedPreviewInputs& in, const uint8_t* S, const uint8_t* U, int alpha, uint8_t v[3],
            bool& direct)
{
    direct = false;
    // M starts as the unlit colour, so a type without a case changes nothing.
    uint8_t M[3] = {U[0], U[1], U[2]};
    uint8_t hls[3], shls[3];
    RGBToHLS(hls, U);
    const int h = hls[0], l = hls[1], s = hls[2];
    // s9 is a third of the average, at most 765 / 9 = 85, which limits a hue shift to about a
    // third of the 256-step circle.
    const int avgS = (S[0] + S[1] + S[2]) / 3, s9 = (S[0] + S[1] + S[2]) / 9;
    const int k = in.strength;
    switch (in.blend) {
    case 7:
        RGBToHLS(shls, S);
        // Hue and saturation come from the source, while the unlit pixel keeps its lightness.
        FromHLS(M, shls[0], l, shls[2]);
        break;
    case 8:
        for (int c = 0; c < 3; ++c) M[c] = static_cast<uint8_t>(S[c] * U[c] / 255);
        break;
    case 11:
        for (int c = 0; c < 3; ++c) M[c] = static_cast<uint8_t>(std::min(U[c] + S[c], 255));
        break;
    case 18:
        for (int c = 0; c < 3; ++c) M[c] = static_cast<uint8_t>(std::max(U[c] - S[c], 0));
        break;
    case 12: {
        const int up = Saturation_Up_Table[s];
        // With a brush image, its brightness scales the table's increase; a black source pixel
        // then leaves the saturation as it was.
        const int raised = in.useBrushImage ? std::min(s + up * avgS / 255, 255) : std::min(s + up, 255);
        FromHLS(M, h, l, raised);
        break;
    }
    case 19:
        FromHLS(M, h, l, in.useBrushImage ? std::max(s - avgS, 0) : 0);
        break;
    case 13: {
        const int d = in.useBrushImage ? s9 * k / 255 : k * 85 / 255;
        // Hue is circular, so the sum wraps instead of clamping: 200 + 85 = 285 becomes 29.
        FromHLS(M, (h + d) & 255, l, s);
        break;
    }
    case 20: {
        const int d = in.useBrushImage ? s9 : 85;
        // The mask also wraps negative results: 20 - 85 = -65 becomes 191.
        FromHLS(M, (h - d) & 255, l, s);
        break;
    }
    case 14:
        RGBToHLS(shls, S);
        FromHLS(M, h, l, s + (shls[2] - s) * Saturation_Up_Table[s] / 255);
        break;
    case 15:
        RGBToHLS(shls, S);
        FromHLS(M, shls[0], l, s);
        break;
    case 24:
        RGBToHLS(shls, S);
        // The table is indexed by the unlit lightness, before the source's lightness replaces it.
        FromHLS(M, h, shls[1], s * Adjust_Saturation_Before_Lightness_To_Target_Table[l] / 255);
        break;
    case 25:
        // Brightens by dividing by the source's inverse: U = 100 and S = 128 give 25500 / 127 =
        // 200. S = 255 is handled apart because the divisor would be zero.
        for (int c = 0; c < 3; ++c) M[c] = S[c] == 255 ? 255 : static_cast<uint8_t>(std::min(U[c] * 255 / (255 - S[c]), 255));
        break;
    case 34:
        // The darkening counterpart: U = 200 and S = 128 give 255 - 55 * 255 / 128 = 146. S = 0
        // would divide by zero, so it yields 0 directly.
        for (int c = 0; c < 3; ++c)
            M[c] = S[c] == 0 ? 0 : static_cast<uint8_t>(255 - std::min((255 - U[c]) * 255 / S[c], 255));
        break;
    case 26:
    case 35: {
        const int n = in.useBrushImage ? avgS * k / 255 : k;
        // Row 127 is the starting point for n = 0. At n = 255, type 26 reaches row 254 and type 35
        // reaches row 0; each row holds 256 entries, one per unlit value.
        const int row = in.blend == 26 ? 127 + n / 2 : 127 - n / 2;
        for (int c = 0; c < 3; ++c) M[c] = ContrastTable[std::clamp(row, 0, 255) * 256 + U[c]];
        break;
    }
    case 39:
        M[0] = S[0];
        M[1] = S[1];
        M[2] = S[2];
        break;
    case 22:
    case 32: {
        const int a = in.useBrushImage ? alpha * avgS / 255 : alpha;
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<uint8_t>(in.blend == 22 ? std::min(U[c] + a, 255) : std::max(U[c] - a, 0));
        // Alpha is already in the amount added or subtracted, so the final Mix must be skipped or
        // it would count twice.
        direct = true;
        return;
    }
    default:
        break;
    }
    for (int c = 0; c < 3; ++c) v[c] = static_cast<uint8_t>(Mix(U[c], M[c], alpha));
}

}  // namespace stroke_preview

void TVX_PreviewAlphaRamp(uint8_t ramp[256])
{
    for (int i = 0; i < 256; ++i) {
        // The two halves meet at the peak: 126 gives 252, 127 gives 255 and 128 gives 253.
        const int value = i <= 126 ? static_cast<int>(i / 127.0 * 255.0) : static_cast<int>((i - 127) * -1.5 + 255.0);
        ramp[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

void TVX_ComputeGenericPreview(const uint8_t* overlay, int w, int h, const uint8_t colours[256][3],
                               std::vector<TVX_PreviewPoint>& points)
{
    points.clear();
    if (!overlay || w <= 0 || h <= 0) return;
    uint8_t ramp[256];
    TVX_PreviewAlphaRamp(ramp);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint8_t a = ramp[overlay[static_cast<size_t>(j) * w + i]];
            // Only overlay value 0 ends up here, since 1 already ramps to 2.
            if (a == 0) continue;
            // The ramp value, not the overlay value, picks the colour.
            TVX_PreviewPoint point{i, j, {colours[a][0], colours[a][1], colours[a][2], a}};
            points.push_back(point);
        }
}

void TVX_BlendedPreviewPixel(const TVX_BlendedPreviewInputs& in, const uint8_t* S, const uint8_t* U, uint8_t L,
                             uint8_t C, const uint8_t* G, uint8_t O, uint8_t out[3])
{
    const int w = O * in.alphaFactor / 255;
    // w is the overlay scaled by the brush's alpha, and alpha also includes the source's own. With
    // O = 128, alphaFactor = 255 and S[3] = 128, w is 128 and alpha is 64.
    const int alpha = w * S[3] / 255;
    uint8_t v[3];
    if (stroke_preview::Composited(in.blend)) {
        bool direct = false;
        stroke_preview::Target(in, S, U, alpha, v, direct);
        for (int c = 0; c < 3; ++c) {
            const int q = stroke_preview::Mix(G[c], v[c], C);
            // Shifting by 8 divides by 256, not 255, so full light turns 255 into 254.
            out[c] = static_cast<uint8_t>((q * L) >> 8);
        }
        return;
    }
    // The source is laid over the grid by its own alpha first, so the outer mix uses w; using
    // alpha would apply S[3] twice.
    if (in.blend == 3) {
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<uint8_t>(stroke_preview::Mix(U[c], stroke_preview::Mix(G[c], S[c], S[3]), w));
    } else if (in.blend == TVX_BlendType_Erase && in.eraseMaskPresent) {
        // Erasing through a mask reveals the grid, whereas the plain erase below paints the
        // secondary colour.
        const int t = w * G[3] / 255;
        for (int c = 0; c < 3; ++c) v[c] = static_cast<uint8_t>(stroke_preview::Mix(U[c], G[c], t));
    } else if (in.blend == TVX_BlendType_Erase) {
        for (int c = 0; c < 3; ++c) v[c] = static_cast<uint8_t>(stroke_preview::Mix(U[c], in.secondary[c], alpha));
    } else {
        for (int c = 0; c < 3; ++c) v[c] = static_cast<uint8_t>(stroke_preview::Mix(U[c], S[c], alpha));
    }
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((v[c] * L) >> 8);
}

bool TVX_ComputeBlendedPreview(const TVX_BlendedPreviewInputs& in, std::vector<TVX_PreviewPoint>& points)
{
    using stroke_preview::Fits;
    // Cleared before any check, so a refused call cannot leave an earlier preview's points behind.
    points.clear();
    const int w = in.width, h = in.height;
    if (w <= 0 || h <= 0) return false;
    if (!Fits(in.overlay, w, h, 1) || !Fits(in.source, w, h, 4) || !Fits(in.unlit, w, h, 3) ||
        !Fits(in.light, w, h, 1) || !Fits(in.coverage, w, h, 1) || !Fits(in.grid, w, h, 4) || !in.depth ||
        in.depthWidth != w || in.depthHeight != h)
        return false;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const size_t p = static_cast<size_t>(j) * w + i;
            const uint8_t O = in.overlay.pixels[p];
            if (in.depth[p] == 0.0f || O == 0) continue;
            // The point is opaque because its colour already includes the blending; the pixel
            // function fills only the RGB bytes.
            TVX_PreviewPoint point{i, j, {0, 0, 0, 255}};
            TVX_BlendedPreviewPixel(in, in.source.pixels + p * 4, in.unlit.pixels + p * 3, in.light.pixels[p],
                                    in.coverage.pixels[p], in.grid.pixels + p * 4, O, point.rgba);
            points.push_back(point);
        }
    // True means the inputs were usable; the list can still be empty when nothing is covered.
    return true;
}

void TVX_BuildBackgroundGrid(TVX_PaintImage& grid, int w, int h, const uint8_t P[3], const uint8_t Q[3])
{
    grid.Resize(w, h, 4);
    for (int j = 0; j < grid.height; ++j)
        for (int i = 0; i < grid.width; ++i) {
            // Shifting by 2 groups pixels in fours: (5, 2) gives 1 + 0, odd, so P; (5, 6) gives 1
            // + 1, even, so Q.
            const uint8_t* colour = ((i >> 2) + (j >> 2)) % 2 ? P : Q;
            uint8_t* p = grid.At(i, j);
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
}

// The returned reference is to one shared image, which a later call with another viewport size
// rewrites; copy it if it must outlive that.
const TVX_PaintImage& GetBackroundGridOverlayPixels(TVX_Viewport* viewport)
{
    static TVX_PaintImage BackgroundGridOverlayImage;  // kept for the life of the process
    const int w = viewport ? viewport->ViewportWidth : 0, h = viewport ? viewport->ViewportHeight : 0;
    if (BackgroundGridOverlayImage.width == w && BackgroundGridOverlayImage.height == h &&
        BackgroundGridOverlayImage.HasPixels())
        return BackgroundGridOverlayImage;
    // White and black remain in use when there is no application object to ask.
    uint8_t P[3] = {255, 255, 255}, Q[3] = {0, 0, 0};
    if (App) App->GetBackgroundGridColorsForTextures(P, Q);
    TVX_BuildBackgroundGrid(BackgroundGridOverlayImage, w, h, P, Q);
    return BackgroundGridOverlayImage;
}
