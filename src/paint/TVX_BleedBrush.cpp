#include "paint/TVX_PaintBrushes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_GL_TextureList.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_BlendDispatch.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "tools/TVX_Parameter.h"

namespace bleed_brush {

// The largest texture side: the outer radius's upper limit.
constexpr float kLargestTextureSize = 20000.0f;
// How often the GUI thread looks at the Escape key and the progress while the
// bleed runs.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// The stroke bleed searches at most this far (texels), whatever the outer
// radius, so that painting stays interactive; the button takes the rest.
constexpr float kStrokeReach = 2.0f;

// Splits [0, count) over the worker pool (inline without one); `body(first,
// last)` per chunk. Stops early when `cancel` is set.
template <class Body>
void ForRanges(int count, const std::atomic<bool>* cancel, Body&& body)
{
    auto chunk = [&](const TThreadCruncher_ArrayInfo& info) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        body(info.start, info.end);
    };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(count, chunk);
    else
        chunk(TThreadCruncher_ArrayInfo{0, count, 0, 1, nullptr});
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One column of the first pass: for every row, the nearest island row of the
// column (-1 for none); between equally near rows above and below, the lower.
void NearestRowsOfColumn(const uint8_t* overdraw, int width, int height, int x, int32_t* rows)
{
    int last = -1;
    for (int y = 0; y < height; ++y) {
        if (overdraw[static_cast<size_t>(y) * width + x] == 255) last = y;
        rows[static_cast<size_t>(y) * width + x] = last;
    }
    last = -1;
    for (int y = height - 1; y >= 0; --y) {
        if (overdraw[static_cast<size_t>(y) * width + x] == 255) last = y;
        int32_t& below = rows[static_cast<size_t>(y) * width + x];
        if (last >= 0 && (below < 0 || last - y < y - below)) below = last;
    }
}

// The second pass over one row: the lower envelope of the parabolas
// (x - j)^2 + g(j)^2 of the columns j that have an island texel, with exact
// rational breakpoints; where two columns are equally near, the left one
// wins. On return rows[j] of this row holds the nearest island texel's index
// (row * width + column) or -1.
struct RowScratch {
    std::vector<int32_t> rowOf;  // the first pass's rows of this row
    std::vector<int64_t> g2;     // squared vertical distance per column
    std::vector<int32_t> sites;  // columns on the envelope
    std::vector<int64_t> zNum, zDen;  // left breakpoint of each site (den > 0)
};

void NearestOfRow(int y, int width, int32_t* rows, RowScratch& s)
{
    int32_t* row = rows + static_cast<size_t>(y) * width;
    s.rowOf.assign(row, row + width);
    s.g2.resize(width);
    s.sites.clear();
    s.zNum.clear();
    s.zDen.clear();
    auto value = [&](int64_t j) { return s.g2[j] + j * j; };
    for (int j = 0; j < width; ++j) {
        if (s.rowOf[j] < 0) continue;
        const int64_t g = s.rowOf[j] - y;
        s.g2[j] = g * g;
        // The breakpoint with the top site k: (value(j) - value(k)) / (2 (j - k)).
        while (!s.sites.empty()) {
            const int64_t k = s.sites.back();
            const int64_t num = value(j) - value(k), den = 2 * (j - k);
            // At or before the top site's own breakpoint the top never wins.
            if (s.sites.size() > 1 && num * s.zDen.back() <= s.zNum.back() * den) {
                s.sites.pop_back();
                s.zNum.pop_back();
                s.zDen.pop_back();
                continue;
            }
            s.sites.push_back(j);
            s.zNum.push_back(num);
            s.zDen.push_back(den);
            break;
        }
        if (s.sites.empty()) {
            s.sites.push_back(j);
            s.zNum.push_back(std::numeric_limits<int32_t>::min());
            s.zDen.push_back(1);
        }
    }
    size_t k = 0;
    for (int x = 0; x < width; ++x) {
        if (s.sites.empty()) {
            row[x] = -1;
            continue;
        }
        // The next site takes over strictly after its breakpoint: a tie stays left.
        while (k + 1 < s.sites.size() && s.zNum[k + 1] < static_cast<int64_t>(x) * s.zDen[k + 1]) ++k;
        const int j = s.sites[k];
        row[x] = s.rowOf[j] * width + j;
    }
}

// The stroke bleed, per texel the rasterizer hands over (its lock held and
// its coverage test passed): a texel outside the islands within the band
// takes the colour and mask of its nearest island texel, weighted by the
// stroke's alpha with the mask (the rasterizer's alpha-with-mask path gives
// that weight). Every texel handed over is written in full from the
// pre-stroke backups, also when it is left as it was, so that of two
// triangles reaching a texel the one that wins its coverage test decides it
// whatever order the paint threads run them in. For the same reason each
// texel weighs its own alpha alone: the rasterizer's visiting order is not
// fixed, so nothing is carried from one texel to the next.
//
// Reads around the texel only island texels of the overdraw buffer and the
// backups, which no paint thread writes during the stroke.
struct TVX_Shader_Bleed : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;
    static constexpr bool kReadsPixelIndex = true;

    bool bleedRGB = true;
    bool bleedAlphaMask = true;
    float reach = 2.0f;              // R: the search reaches this far (texels)
    float reachSquared = 4.0f;       // R^2: the band ends below it
    float innerRadius = 1.0f;
    float innerSquared = 1.0f;       // the band starts above it
    bool lockAlphaMask = false;      // the stroke never writes the mask

    // The alpha mask before the stroke (255 on a map without one).
    int MaskBefore(std::ptrdiff_t index) const
    {
        if (!coveragePixels) return 255;
        return (maskPixels ? maskPixels : coveragePixels)[index];
    }

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char w) const
    {
        const std::ptrdiff_t index = pixelIndex;
        const unsigned char* before = sourcePixels + index * 3;
        const int maskBefore = MaskBefore(index);
        unsigned char colour[3] = {before[0], before[1], before[2]};
        int mask = maskBefore;
        if (w != 0 && protectedPixels[index] != 255) {
            const int width = targetStride, height = targetHeight;
            const int x = static_cast<int>(index % width), y = static_cast<int>(index / width);
            const int x0 = std::max(0, static_cast<int>(static_cast<float>(x) - reach));
            const int x1 = std::min(width, static_cast<int>(static_cast<float>(x) + reach + 1.0f));
            const int y0 = std::max(0, static_cast<int>(static_cast<float>(y) - reach));
            const int y1 = std::min(height, static_cast<int>(static_cast<float>(y) + reach + 1.0f));
            long best = static_cast<long>(width) * width;
            std::ptrdiff_t found = -1;
            for (int i = y0; i < y1; ++i)
                for (int j = x0; j < x1; ++j) {
                    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * width + j;
                    if (protectedPixels[at] != 255) continue;
                    const long d = static_cast<long>(x - j) * (x - j) + static_cast<long>(y - i) * (y - i);
                    if (d < best) {
                        best = d;
                        found = at;
                    }
                }
            const float distance = static_cast<float>(best);
            if (found >= 0 && innerSquared < distance && distance < reachSquared) {
                const int foundAlpha = bleedAlphaMask ? MaskBefore(found) : 255;
                if (bleedRGB) {
                    const int wc = AdjustAlphaConsiderMask_Table[KZMDivideBy255(foundAlpha * w) + 256 * maskBefore];
                    const unsigned char* from = sourcePixels + found * 3;
                    for (int c = 0; c < 3; ++c)
                        colour[c] = static_cast<unsigned char>(colour[c] + KZMDivideBy255((from[c] - colour[c]) * wc));
                }
                if (bleedAlphaMask) mask = static_cast<unsigned char>(maskBefore + KZMDivideBy255((foundAlpha - maskBefore) * w));
            }
        }
        std::memcpy(destination, colour, 3);
        if (coveragePixels && !lockAlphaMask) coveragePixels[index] = static_cast<unsigned char>(mask);
    }
};

using TVX_BleedRasterizer = TVX_RasterizerTemplateC<TVX_Shader_Bleed, MapFilter_RGBA_Linear_Repeat,
                                                    MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

}  // namespace bleed_brush

using namespace bleed_brush;

bool TVX_BleedMapExact(const uint8_t* overdraw, uint8_t* rgb, int bytesPerPixel, uint8_t* alpha, int width,
                       int height, float innerRadius, float outerRadius, const std::atomic<bool>* cancel)
{
    if (!overdraw || width <= 0 || height <= 0) return !Cancelled(cancel);
    // The square never needs to reach past the map.
    const float limit = static_cast<float>(std::max(width, height));
    const long radius = std::isnan(outerRadius) ? 0 : std::lround(std::clamp(outerRadius, 0.0f, limit));
    const float innerSquared = std::isfinite(innerRadius) ? innerRadius * innerRadius : 0.0f;
    std::vector<int32_t> nearest(static_cast<size_t>(width) * height);
    ForRanges(width, cancel, [&](int first, int last) {
        for (int x = first; x < last && !Cancelled(cancel); ++x)
            NearestRowsOfColumn(overdraw, width, height, x, nearest.data());
    });
    if (Cancelled(cancel)) return false;
    ForRanges(height, cancel, [&](int first, int last) {
        RowScratch scratch;
        for (int y = first; y < last && !Cancelled(cancel); ++y) NearestOfRow(y, width, nearest.data(), scratch);
    });
    if (Cancelled(cancel)) return false;
    // Only texels outside the islands are written and only island texels
    // read, so the rows may go in any order.
    ForRanges(height, nullptr, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                const int32_t source = nearest[at];
                if (overdraw[at] == 255 || source < 0) continue;
                const long dx = x - source % width, dy = y - source / width;
                if (std::labs(dx) > radius || std::labs(dy) > radius) continue;
                if (!(static_cast<float>(dx * dx + dy * dy) > innerSquared)) continue;
                if (rgb) std::memcpy(rgb + at * bytesPerPixel, rgb + static_cast<size_t>(source) * bytesPerPixel,
                                     static_cast<size_t>(std::min(bytesPerPixel, 3)));
                if (alpha) alpha[at] = alpha[source];
            }
    });
    return true;
}

TVX_BleedBrush::TVX_BleedBrush()
{
    SetName("%s", Lang.GetText(1568));
    iconImage = TVX_GL_GetTextureFromList("BleedBrush");
    SetHint("%s", Lang.GetText(1569));
}

void TVX_BleedBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    DeleteParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
    DeleteParameter(GetDensityPtr());
    for (const void* own : {static_cast<const void*>(&innerRadius), static_cast<const void*>(&outerRadius),
                            static_cast<const void*>(&bleedRGB), static_cast<const void*>(&bleedAlphaMask),
                            reinterpret_cast<const void*>(&FixHighlightedMaps)})
        DeleteParameter(own);
    AddParameterSeparator();
    AddFloatParameter(Lang.GetText(1572), Lang.GetText(1573), &innerRadius, 0.0f, 10.0f);
    AddFloatParameter(Lang.GetText(1574), Lang.GetText(1575), &outerRadius, 0.0f, kLargestTextureSize);
    AddBoolParameter(Lang.GetText(1576), Lang.GetText(1577), &bleedRGB);
    AddBoolParameter(Lang.GetText(1578), Lang.GetText(1579), &bleedAlphaMask);
    AddButtonParameter(Lang.GetText(1570), Lang.GetText(1571), &FixHighlightedMaps, 0);
}

void TVX_BleedBrush::GetBrushColor4(float out[4]) { std::fill(out, out + 4, 1.0f); }

bool TVX_BleedBrush::RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    // Without an overdraw buffer no texel is known to lie outside the
    // islands; the backups are what every written texel is made from.
    if (!options.protectedPixels || !options.targetPixels || !options.sourcePixels ||
        options.targetBytesPerPixel < 3 || options.targetWidth <= 0 || options.targetHeight <= 0 ||
        options.targetStride != options.targetWidth)
        return false;
    TVX_BleedRasterizer rasterizer(options);
    rasterizer.SetStrength(context.strength);
    rasterizer.bleedRGB = bleedRGB;
    rasterizer.bleedAlphaMask = bleedAlphaMask;
    const float outer = std::isnan(outerRadius) ? 0.0f : std::max(outerRadius, 0.0f);
    rasterizer.reach = std::min(outer, kStrokeReach);
    rasterizer.reachSquared = rasterizer.reach * rasterizer.reach;
    rasterizer.innerRadius = std::isfinite(innerRadius) ? innerRadius : 0.0f;
    rasterizer.innerSquared = rasterizer.innerRadius * rasterizer.innerRadius;
    rasterizer.lockAlphaMask = context.lockAlphaMask;
    // The coverage test on bytes (the texel goes to the triangle that covers
    // it most), the stroke's alpha from the overlay and the corners, the
    // margin outside the triangle without island texels, and the alpha
    // adjusted by the mask; the shader writes the mask itself.
    rasterizer.colorMapPixels = nullptr;
    rasterizer.depthTest = true;
    rasterizer.depthBytes = true;
    rasterizer.depthReadOnly = false;
    rasterizer.useVertexColors = true;
    rasterizer.mapGivesColor = false;
    rasterizer.useTextureCoordinates = false;
    rasterizer.protectDilation = true;
    rasterizer.useMask = true;
    rasterizer.plainAlpha = false;
    rasterizer.noCoverageAccumulation = true;
    rasterizer.alphaMapUsesColorCoordinates = false;
    rasterizer.writeTarget = true;
    rasterizer.checkerboard = false;
    return rasterizer.Rasterize();
}

bool TVX_BleedBrush::FixHighlightedMaps(KZMEvent* event)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    auto* brush = parameter ? dynamic_cast<TVX_BleedBrush*>(parameter->owner) : nullptr;
    if (!brush) return false;
    brush->BleedHighlightedMaps();
    return true;
}

int TVX_BleedBrush::BleedHighlightedMaps()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (!maps) return 0;
    // The maps to bleed and copies of their images: the bleed works on the
    // copies, so a cancel leaves every map as it was.
    struct Job {
        TKZMMaterialMapSource* map;
        TKZMMaterialMapSource* target;
        std::vector<uint8_t> rgb, alpha;
    };
    std::vector<Job> jobs;
    for (TKZMMaterialMapSource* map : maps->GetHighlightedMaps()) {
        TKZMMaterialMapSource* target = maps->GetEditTarget(map, false);
        if (!target || !map->overdrawBuffer.GetPixels()) continue;
        const int w = target->GetWidth(), h = target->GetHeight();
        if (map->overdrawBuffer.GetWidth() != w || map->overdrawBuffer.GetHeight() != h) continue;
        Job job{map, target, {}, {}};
        const size_t texels = static_cast<size_t>(w) * h;
        if (bleedRGB && target->GetPixels() && target->GetBytesPerPixel() >= 3)
            job.rgb.assign(target->GetPixels(), target->GetPixels() + texels * target->GetBytesPerPixel());
        if (bleedAlphaMask && target->GetAlphaMaskPixels())
            job.alpha.assign(target->GetAlphaMaskPixels(), target->GetAlphaMaskPixels() + texels);
        jobs.push_back(std::move(job));
    }
    if (jobs.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1541));
        if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
            viewports->OnAllViewportsChanged();
        return 0;
    }
    // The work runs on its own thread (which hands the rows to the pool); the
    // GUI thread shows progress and watches Escape until it ends.
    std::atomic<bool> cancel{false}, done{false};
    std::exception_ptr failure;
    const float inner = innerRadius, outer = outerRadius;
    std::thread worker([&] {
        try {
            for (Job& job : jobs) {
                if (cancel) break;
                TVX_BleedMapExact(job.map->overdrawBuffer.GetPixels(), job.rgb.empty() ? nullptr : job.rgb.data(),
                                  job.target->GetBytesPerPixel(), job.alpha.empty() ? nullptr : job.alpha.data(),
                                  job.target->GetWidth(), job.target->GetHeight(), inner, outer, &cancel);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    const bool showing = OS.IsInProgress();
    if (!showing) OS.InProgress();
    while (!done) {
        if (OS.IsEscHeldRightNow()) cancel = true;
        OS.DoProgress();
        std::this_thread::sleep_for(kPollInterval);
    }
    worker.join();
    if (!showing) OS.NotInProgress();
    // Escape down at the end counts too: a quick bleed is cancelled as surely as a slow one.
    if (OS.IsEscHeldRightNow()) cancel = true;
    if (failure || cancel) {
        if (failure) OS.WarningMessage("%s", "The bleed of the highlighted maps failed");
        OS.PrintMessage("%s", "Bleeding cancelled: the maps are unchanged");
        return -1;
    }
    TVX_UndoManager* undo = hub->UndoManager();
    for (Job& job : jobs) {
        if (undo) undo->SetupUndoForMapEdit(job.target, false);
        if (!job.rgb.empty()) std::copy(job.rgb.begin(), job.rgb.end(), job.target->GetPixels());
        if (!job.alpha.empty()) std::copy(job.alpha.begin(), job.alpha.end(), job.target->GetAlphaMaskPixels());
        maps->OnWholeMapChanged(job.map);
    }
    const int count = static_cast<int>(jobs.size());
    OS.PrintMessage("Bled the texture seams for %d maps", count);
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    return count;
}
