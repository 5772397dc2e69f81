#pragma once
// TVX_RasterizerTemplateC: the software triangle rasterizer, a class template
// over a shader (what a finished pixel does to the destination), a colour map
// filter, an alpha map filter (TVX_MapFilters.h) and the scalar type T of the
// depth buffer (float in the renderer, unsigned char in the paint engine).
//
// This header declares the template; its walk is in
// TVX_RasterizerTemplateC_Impl.h, included only by the one source file that
// instantiates a variant (explicitly, with an extern declaration beside its
// shader for its users), so each variant is compiled once.
//
// Use: construct an instance on the stack from the caller's options record
// (or default-construct it, then SetOptions), set the stage switches the
// instance needs, call Rasterize(). The object lives for one call; all lasting
// effects are in the images the record points at.
//
// Coverage: vertices are placed at their pixel coordinates and pixels are
// sampled at integer points. In area mode (every triangle that is not
// degenerate) a pixel belongs to the triangle when it lies inside, tested
// exactly on the vertex positions rounded to 1/256 pixel; a pixel exactly on
// an edge belongs to one side only, so triangles that share an edge or a
// vertex fill every pixel along it exactly once. Degenerate triangles (area
// below 1e-30) and calls with forceEdgeInterpolation are walked in edge mode:
// the pixels between the edge crossings of each scanline, ends included.
// Vertices further than 2^21 pixels from the origin fall back to the
// barycentric test with a tolerance of 0.0001 (then a pixel on a shared edge
// may be filled by both triangles). A triangle with a vertex that is not a
// number or infinite writes nothing.
//
// Threads: each call is self-contained. Calls may run at once on many threads
// into the same images when they share a lock table (record field lockTable):
// each pixel's depth test, shader and side-image writes then run under the
// table's lock (x + y) mod 1024. A call holds the locks of one word of the
// table (32 neighbouring keys) at a time: the plain kernels walk 16 rows at
// once in diagonal bands of one word's keys, taking the keys the band uses
// with one swap; the other kernels take the keys of a row's following pixels
// in the word with the first. A call gives back what it holds before it
// waits for a busy lock, so it never waits while it holds one. The order in
// which a call visits its own pixels is not fixed (the bands), so a shader
// reads and writes only the pixel it is handed.
// Reads of the colour, alpha, protected and soft-depth images are not
// locked: nothing may write them during the calls. A call without a lock
// table takes no locks. For output that does not depend on the order of
// calls, give overlapping triangles distinct depths with the depth test on,
// or distinct owner keys (depthOwnerPixels), or make their shaders commute.
//
// Speed: the common fills (depth test, colour map, vertex colours, nothing
// else) run on kernels with only those stages compiled in, and those that
// replace RGBA pixels with float depth go several pixels at a time: sixteen
// or eight on processors with AVX-512 or AVX2 (the processor path in use,
// KZMCpuDispatch.h), four otherwise. The general kernel, on the AVX2 and
// AVX-512 paths, goes eight pixels at a time when the stages are the
// touch-up paint frame's (byte depth with owner keys, the overlay through
// the zero-outside nearest filter, a bilinear colour map or none, the mask).
// Under a lock table it works out the inside pixels of a row (weights, depth
// byte, overlay and colour-map samples, alpha) before it walks them, and the
// depth test, mask, shader and writes stay in the pixel walk, under the
// pixel's lock. Without one it takes the whole row so: the margin's pixels,
// the depth test and the mask too, and a shader that marks itself
// kMovesBackupTowardColour (the plain touch-up blend: bytes 0 to 2 from the
// backup toward the colour by the alpha) with every write; any other shader
// gets the passing pixels one by one, in order. Every lane repeats the
// single-pixel arithmetic, so the results are the same bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/KZMMath.h"
#include "render/raster/TVX_MapFilters.h"
#include "render/raster/TVX_RasterizeOptions.h"

// Writes the colour bytes and the alpha byte: destination bytes 0 to 2 = the
// colour, byte 3 = the alpha (RGBA targets). The rasterizer hands shaders the
// colour bytes followed by the opacity byte, so four bytes are readable.
struct TVX_Shader_RGBA_Replace : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        std::uint32_t pixel;
        std::memcpy(&pixel, color, 4);
        pixel = (pixel & 0x00FFFFFFu) | static_cast<std::uint32_t>(alpha) << 24;
        std::memcpy(destination, &pixel, 4);
    }
};

namespace TVX_RasterDetail {

// The wide kernels of the plain fills (TVX_WIDE_KERNELS, TVX_MapFilters.h):
// one for each processor path of KZMCpuDispatch.h, kNone the basic code.
enum class WideKernel {
    kNone = static_cast<int>(KZMCpuPath::kBasic),
    kAvx2 = static_cast<int>(KZMCpuPath::kAvx2),
    kAvx512 = static_cast<int>(KZMCpuPath::kAvx512),
};

// The kernel of the path in use (KZMCpu_Path). Any thread.
WideKernel ChosenWideKernel();
// The kernel of the detected path (KZMCpu_DetectedPath).
WideKernel DetectedWideKernel();
// KZMCpu_ForcePath under the kernel's name (tests and benchmarks only).
bool ForceWideKernel(WideKernel kernel);

// What the wide pre-pass and the whole-span wide walk read
// (TVX_RasterizerTemplateC_AVX2.h).
struct WideSpanInput;
struct WideWalk;

// What the pixel loop of RunSpan reads and works on
// (TVX_RasterizerTemplateC_Scalar.h).
struct PixelStages;
struct SpanPixel;
enum class PixelStep;

}  // namespace TVX_RasterDetail

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
class TVX_RasterizerTemplateC : public Shader {
public:
    TVX_RasterizerTemplateC() = default;
    explicit TVX_RasterizerTemplateC(const TVX_RasterizeOptions& options) { SetOptions(options); }

    // Copies every field of the caller's record; the shader's own fields stay.
    void SetOptions(const TVX_RasterizeOptions& options) { static_cast<TVX_RasterizeOptions&>(*this) = options; }

    // Fills the triangle. True when at least one pixel was handed to the
    // shader with a non-zero alpha byte; false at once when the triangle's
    // bounding box lies wholly outside the target.
    bool Rasterize();

private:
    // One run of pixels along the secondary axis.
    struct Span {
        int primary = 0;  // the scanline (y for rows, x for columns)
        int start = 0, end = 0;  // secondary coordinates, both inclusive
        float weight0 = 0.0f, weight1 = 0.0f;  // λ0, λ1 at start
        float step0 = 0.0f, step1 = 0.0f;  // their change per pixel
        // Edge mode: the truncated span ends and their weights.
        int truncLeft = 0, truncRight = 0;
        float leftWeight0 = 0.0f, leftWeight1 = 0.0f, rightWeight0 = 0.0f, rightWeight1 = 0.0f;
        // Area mode with exact coverage: the inside pixels of this row.
        long long insideFirst = 0, insideLast = -1;
        float dilationFactor = 1.0f;
    };

    // A row of inside pixels in area mode, stepped by the call's weight steps.
    struct StripRow {
        int primary, start, end;  // y, first and last x
        float weight0, weight1;   // λ0, λ1 at start
    };

    struct WalkVertex {
        float p = 0.0f, q = 0.0f;  // primary and secondary coordinate
        float w[3] = {};           // identity weights of its input vertex
    };

    // Exact coverage of a triangle whose rounded box holds at most
    // kSmallSide x kSmallSide pixels of the target, pixel by pixel: true with
    // smallInside set (bit r * kSmallSide + c for pixel (smallX + c,
    // smallY + r)); false for a larger triangle.
    bool SmallExactCoverage();
    // The corners rounded to 1/256 pixel, ordered counter-clockwise, with
    // their edges' thresholds; false (exactEmpty) when they enclose no area.
    bool ExactSetup();
    // The state every walk starts from: shade and kept map colour, the
    // depth range, the lock table, the soft depth test's scales.
    void PerCallState();
    void ExactAreaWalk();
    void ScanlineWalk();
    // The inside pixels [first, last] of row y in exact area mode (first > last: none).
    void ExactRowInterval(int y, long long& first, long long& last) const;
    // Rows of pixels, each filled from its start, walked as rows or on the
    // plain kernels when the switches allow. Inside pixels only; the spans
    // lie on different rows.
    void FillRows(const StripRow* spans, int count);
    // Whether the record's stages are those RunLeanRows serves: inside
    // pixels with the depth test, a colour map or vertex colours, the shade
    // and the side images of shade and unshaded colour, nothing else.
    bool LeanStages() const;
    // Those stages over rows of inside pixels, the same bytes as RunSpan.
    void RunLeanRows(const StripRow* spans, int count);
    // Every stage, each switch tested at run time; with kAllInside every pixel
    // of the span is known to be inside. The span goes to the shader's own
    // span blend (bare stages in dilation), to the whole-span wide walk, or to
    // the pixel loop.
    template <bool kAllInside>
    void RunSpan(const Span& span);
    // The pixel loop: every stage pixel by pixel, with the wide pre-pass of
    // the inside run where WideStages holds.
    template <bool kAllInside>
    void RunPixelSpan(const Span& span);
    // Its steps (TVX_RasterizerTemplateC_Scalar.h), each expanded into the
    // loop: a call between them would cost as much as a stage.
#define TVX_PIXEL_STEP __attribute__((always_inline)) inline
    TVX_PIXEL_STEP void ReadPixelStages(const Span& span, TVX_RasterDetail::PixelStages& stages) const;
    template <bool kAllInside>
    TVX_PIXEL_STEP void PixelWeights(const TVX_RasterDetail::PixelStages& stages, const Span& span,
                                     float accumulated0, float accumulated1, TVX_RasterDetail::SpanPixel& pixel);
    template <bool kAllInside>
    TVX_PIXEL_STEP TVX_RasterDetail::PixelStep InsideTest(const TVX_RasterDetail::PixelStages& stages,
                                                          const Span& span, TVX_RasterDetail::SpanPixel& pixel,
                                                          bool& seenInside);
    TVX_PIXEL_STEP void BarePixel(const TVX_RasterDetail::PixelStages& stages,
                                  const TVX_RasterDetail::SpanPixel& pixel, const unsigned char* bareBytes,
                                  unsigned char shadeByte);
    template <bool kAllInside>
    TVX_PIXEL_STEP TVX_RasterDetail::PixelStep DepthTest(const TVX_RasterDetail::PixelStages& stages,
                                                         TVX_RasterDetail::SpanPixel& pixel, bool seenInside,
                                                         const std::int32_t* laneDepthByte);
    TVX_PIXEL_STEP bool PixelColour(const TVX_RasterDetail::PixelStages& stages, TVX_RasterDetail::SpanPixel& pixel,
                                    unsigned char& opacity, unsigned char& shadeByte);
    TVX_PIXEL_STEP unsigned char MaskedAlpha(const TVX_RasterDetail::PixelStages& stages,
                                             TVX_RasterDetail::SpanPixel& pixel, unsigned char opacity);
    TVX_PIXEL_STEP void PixelWrites(const TVX_RasterDetail::PixelStages& stages,
                                    const TVX_RasterDetail::SpanPixel& pixel, unsigned char shaderAlpha,
                                    unsigned char shadeByte);
#undef TVX_PIXEL_STEP
    // Whether the record switches on none of RunSpan's stages between the
    // inside test and the shader (no depth, colour, shade, alpha, mask, side
    // image, lock or checkerboard): RunSpan then hands the shader each pixel
    // at once, with white colour bytes and full alpha, as those stages leave
    // them.
    bool BareStages() const;
    // Whether RunSpan's stages are those of the wide pre-pass (the touch-up
    // frame's), and whether a span of this call then goes wide whole (no
    // locks); both hold for every span of a triangle alike.
    bool WideStages(bool allInside) const;
    bool WholeSpansWide(bool allInside) const { return WideStages(allInside) && !locks; }
    // The whole-span wide walk's reads, gathered once for all of a
    // triangle's spans, and one span on it (the bytes of RunSpan).
    void PrepareWideWalk(TVX_RasterDetail::WideWalk& walk) const;
    // The pre-pass's reads of this call (the same for every span).
    void FillWideInput(TVX_RasterDetail::WideSpanInput& input) const;
    template <bool kAllInside>
    void RunWideSpan(const Span& span, const TVX_RasterDetail::WideWalk& walk);
    // The plain fills of the software views: inside pixels, an optional depth
    // test and colour map, vertex colours; nothing else. A strip of rows is
    // walked in bands of the keys of one lock word (diagonal bands of the
    // image), each band taken once for all the rows.
    template <bool kDepth, bool kTexture>
    void RunPlainRows(const StripRow* spans, int count);
    // Rows gathered for one walk of the plain kernels.
    static constexpr int kStripRows = 16;
#if defined(__SSE2__)
    // Four neighbouring pixels from image index `index` on of a plain fill
    // that replaces RGBA pixels, with their unlimited weights, their locks
    // held; the same results as four single pixels. `any` records a non-zero
    // alpha.
    template <bool kDepth, bool kTexture>
    void PixelGroup(std::ptrdiff_t index, __m128 weights0, __m128 weights1, bool& any);
#endif
    // The record's per-pixel fields for the shader.
    void StorePixelFields(float l0, float l1, float l2, float c0, float c1, float c2, int x, int y,
                          std::ptrdiff_t index);

    // ---- working state of one call ----
    float vx[3] = {}, vy[3] = {}, vz[3] = {};
    float zMin = 0.0f, zMax = 0.0f;
    bool areaMode = true;
    bool exact = false;
    bool columns = false;
    float inverseD = 0.0f, stepLambda0 = 0.0f, stepLambda1 = 0.0f;
    // Exact coverage: the vertices in 1/256 pixels ordered counter-clockwise,
    // and per edge the threshold its value must reach (0 on owned edges).
    long long fx[3] = {}, fy[3] = {};
    long long edgeThreshold[3] = {};
    bool exactEmpty = false;
    static constexpr int kSmallSide = 4;
    bool smallTriangle = false;  // SmallExactCoverage found the inside pixels
    int smallX = 0, smallY = 0, smallColumns = 0, smallRows = 0;
    std::uint32_t smallInside = 0;
    int boxMinX = 0, boxMaxX = 0, boxMinY = 0, boxMaxY = 0;
    int primaryFirst = 0, primaryLast = 0;  // truncated S0.p and S2.p
    WalkVertex sorted[3];
    float edgeLengthSquared[3] = {}, edgeInverseLengthSquared[3] = {};
    float softTolerance = 0.0f, softScaleX = 1.0f, softScaleY = 1.0f;
    unsigned char mapColor[4] = {};  // what the colour filter leaves (a filter that writes nothing keeps it)
    bool anyAlpha = false;
    TVX_PixelLockTable* locks = nullptr;
};

// One triangle of a batch: its corners in target pixels (x, y, depth) and
// their colour-map coordinates (u, v, w).
struct TVX_RasterTriangle {
    float position[3][3] = {};
    float textureCoordinate[3][3] = {};
};

// Rasterizes triangles [start, end) of `triangles` with one rasterizer type,
// each with the caller's options and its own corners. Any thread may run any
// range; ranges that run at once need a shared lock table in `options`.
// True when some triangle wrote a pixel with a non-zero alpha.
template <class Rasterizer>
bool TVX_RasterizeTriangles(const TVX_RasterizeOptions& options, const TVX_RasterTriangle* triangles, int start,
                            int end)
{
    bool any = false;
    for (int i = start; i < end; ++i) {
        Rasterizer rasterizer(options);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) {
                rasterizer.vertexPosition[k][c] = triangles[i].position[k][c];
                rasterizer.textureCoordinate[k][c] = triangles[i].textureCoordinate[k][c];
            }
        any = rasterizer.Rasterize() || any;
    }
    return any;
}
