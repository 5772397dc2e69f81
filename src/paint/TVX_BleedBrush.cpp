#include "paint/TVX_PaintBrushes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "core/threads/TThreadCruncher.h"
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

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Runs `body(index, scratch)` for every index of [0, count) on the worker pool
// (inline without one), each slot taking the next index as it comes free, so
// that a slot the system keeps waiting holds up only the index it has;
// `scratch` belongs to the slot (made by `makeScratch`). Stops taking indices
// when `cancel` is set.
template <class MakeScratch, class Body>
void ForEachIndex(int count, const std::atomic<bool>* cancel, MakeScratch&& makeScratch, Body&& body)
{
    std::atomic<int> next{0};
    auto slot = [&](const TThreadCruncher_ArrayInfo&) {
        auto scratch = makeScratch();
        for (int index = next.fetch_add(1); index < count && !Cancelled(cancel); index = next.fetch_add(1))
            body(index, scratch);
    };
    const int slots = ThreadCruncher ? std::min(ThreadCruncher->GetSlotCount(), count) : 1;
    if (ThreadCruncher && slots > 1)
        ThreadCruncher->ProcessArray(slots, 1, slot);
    else
        slot(TThreadCruncher_ArrayInfo{0, count, 0, 1, nullptr});
}

// The bleed goes through the map in blocks of rows. A block first learns,
// for every column, the nearest island row above and below it from a small
// summary of all blocks, then finds each of its rows' nearest island rows
// per column in scratch of its own: no buffer of the map's size is made,
// whose fresh pages would cost more than the search.
constexpr int kBlockRows = 64;
// The loops over a row go a group of columns at a time with the count fixed,
// so that the compiler makes each group a few vector steps; the rest of a row
// goes one by one.
constexpr int kGroup = 32;

// Runs `one(first, count)` over [0, width) in groups of kGroup (count a
// constant there) and one last short group.
template <class One>
void InGroups(int width, One&& one)
{
    int x = 0;
    for (; x + kGroup <= width; x += kGroup) one(x, std::integral_constant<int, kGroup>{});
    if (x < width) one(x, width - x);
}

// nearest[j] = row where column j of the overdraw row is an island texel.
template <class Row, class Count>
void TakeIslandRow(const uint8_t* __restrict island, Row* __restrict nearest, Row row, Count count)
{
    for (int k = 0; k < count; ++k) nearest[k] = island[k] == 255 ? row : nearest[k];
}

// Per column: of its nearest island rows at or before a row (`above`, the
// smaller index; -1 for none) and at or after it (`below`), the nearer; a tie
// goes to the smaller index (the lower row of a map stored bottom-up).
template <class Row, class Count>
void Nearer(const Row* __restrict above, const Row* __restrict below, Row* __restrict out, Row row, Count count)
{
    for (int k = 0; k < count; ++k) {
        const Row a = above[k], b = below[k];
        const bool belowWins = b >= 0 && (a < 0 || b - row < row - a);
        out[k] = belowWins ? b : a;
    }
}

// The summary of the blocks: per block and column, the first and the last
// island row in the block (-1 for none), turned by the second step into the
// nearest island row after the block (first) and before it (last).
template <class Row>
struct BlockSummary {
    int width = 0, blocks = 0;
    std::unique_ptr<Row[]> first, last;
    Row* First(int block) { return first.get() + static_cast<size_t>(block) * width; }
    Row* Last(int block) { return last.get() + static_cast<size_t>(block) * width; }
};

template <class Row>
void SummariseBlock(const uint8_t* overdraw, int width, int height, int block, BlockSummary<Row>& summary)
{
    Row* first = summary.First(block);
    Row* last = summary.Last(block);
    std::fill(last, last + width, Row(-1));
    const int y0 = block * kBlockRows, y1 = std::min(height, y0 + kBlockRows);
    for (int y = y1 - 1; y >= y0; --y)
        InGroups(width, [&](int x, auto count) {
            TakeIslandRow(overdraw + static_cast<size_t>(y) * width + x, last + x, static_cast<Row>(y), count);
        });
    // Walking down, `last` ends as the first island row; kept as such, and
    // the last row found walking up.
    std::copy(last, last + width, first);
    std::fill(last, last + width, Row(-1));
    for (int y = y0; y < y1; ++y)
        InGroups(width, [&](int x, auto count) {
            TakeIslandRow(overdraw + static_cast<size_t>(y) * width + x, last + x, static_cast<Row>(y), count);
        });
}

// In place: first[b] becomes the first island row after block b, last[b] the
// last island row before it (per column, -1 for none).
template <class Row>
void SpreadSummary(BlockSummary<Row>& summary)
{
    const int width = summary.width;
    std::vector<Row> carried(static_cast<size_t>(width), Row(-1)), held(static_cast<size_t>(width));
    for (int b = 0; b < summary.blocks; ++b) {
        Row* last = summary.Last(b);
        for (int j = 0; j < width; ++j) {
            held[j] = last[j];
            last[j] = carried[j];
            carried[j] = held[j] >= 0 ? held[j] : carried[j];
        }
    }
    std::fill(carried.begin(), carried.end(), Row(-1));
    for (int b = summary.blocks - 1; b >= 0; --b) {
        Row* first = summary.First(b);
        for (int j = 0; j < width; ++j) {
            held[j] = first[j];
            first[j] = carried[j];
            carried[j] = held[j] >= 0 ? held[j] : carried[j];
        }
    }
}

// The envelope of one row (see BleedRow), kept by each slot.
struct RowScratch {
    std::vector<int32_t> sites;       // columns on the envelope
    std::vector<int64_t> zNum, zDen;  // left breakpoint of each site (den > 0)
};

struct BleedTarget {
    const uint8_t* overdraw;
    uint8_t* rgb;
    int bytesPerPixel;
    uint8_t* alpha;
    int width;
    long radius;
    float innerSquared;
};

// Row y, given `rowOf`, the nearest island row of each column: the lower
// envelope of the parabolas (x - j)^2 + (rowOf[j] - y)^2 of the columns j
// that have an island texel, with exact rational breakpoints; where two
// columns are equally near, the left one wins. Then every texel of the row
// outside the islands whose nearest island texel lies within the square of
// half-size `radius` and farther than the inner radius takes that texel's
// bytes. Only texels outside the islands are written and only island texels
// read, so rows may go in any order and on any thread.
template <class Row>
void BleedRow(const BleedTarget& t, int y, const Row* rowOf, RowScratch& s)
{
    const int width = t.width;
    s.sites.clear();
    s.zNum.clear();
    s.zDen.clear();
    auto value = [&](int64_t j) {
        const int64_t g = rowOf[j] - y;
        return g * g + j * j;
    };
    for (int j = 0; j < width; ++j) {
        if (rowOf[j] < 0) continue;
        const int64_t valueJ = value(j);
        // The breakpoint with the top site k: (value(j) - value(k)) / (2 (j - k)).
        while (!s.sites.empty()) {
            const int64_t k = s.sites.back();
            const int64_t num = valueJ - value(k), den = 2 * (j - k);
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
    if (s.sites.empty()) return;
    const uint8_t* island = t.overdraw + static_cast<size_t>(y) * width;
    const size_t rowStart = static_cast<size_t>(y) * width;
    const size_t colourBytes = static_cast<size_t>(std::min(t.bytesPerPixel, 3));
    size_t k = 0;
    for (int x = 0; x < width; ++x) {
        // The next site takes over strictly after its breakpoint: a tie stays left.
        while (k + 1 < s.sites.size() && s.zNum[k + 1] < static_cast<int64_t>(x) * s.zDen[k + 1]) ++k;
        if (island[x] == 255) continue;
        const int j = s.sites[k];
        const long dx = x - j, dy = y - rowOf[j];
        if (std::labs(dx) > t.radius || std::labs(dy) > t.radius) continue;
        if (!(static_cast<float>(dx * dx + dy * dy) > t.innerSquared)) continue;
        const size_t at = rowStart + x, source = static_cast<size_t>(rowOf[j]) * width + j;
        if (t.rgb) std::memcpy(t.rgb + at * t.bytesPerPixel, t.rgb + source * t.bytesPerPixel, colourBytes);
        if (t.alpha) t.alpha[at] = t.alpha[source];
    }
}

// What a slot keeps while it bleeds blocks: per row of a block the nearest
// island row at or after it in each column, the running nearest row at or
// before, the row's nearest rows, and the envelope.
template <class Row>
struct BlockScratch {
    explicit BlockScratch(int width)
        : below(static_cast<size_t>(width) * kBlockRows), above(static_cast<size_t>(width)),
          nearest(static_cast<size_t>(width))
    {
    }
    std::vector<Row> below, above, nearest;
    RowScratch envelope;
};

template <class Row>
void BleedBlock(const BleedTarget& t, int height, int block, BlockSummary<Row>& summary, BlockScratch<Row>& s)
{
    const int width = t.width;
    const int y0 = block * kBlockRows, y1 = std::min(height, y0 + kBlockRows);
    // From the block's last row back: the nearest island row at or after each row.
    const Row* after = summary.First(block);
    for (int y = y1 - 1; y >= y0; --y) {
        Row* below = s.below.data() + static_cast<size_t>(y - y0) * width;
        const Row* from = y + 1 < y1 ? below + width : after;
        std::copy(from, from + width, below);
        InGroups(width, [&](int x, auto count) {
            TakeIslandRow(t.overdraw + static_cast<size_t>(y) * width + x, below + x, static_cast<Row>(y), count);
        });
    }
    // From its first row on: the nearest at or before, the nearer of the
    // two, the row's bleed.
    const Row* before = summary.Last(block);
    std::copy(before, before + width, s.above.begin());
    for (int y = y0; y < y1; ++y) {
        const Row* below = s.below.data() + static_cast<size_t>(y - y0) * width;
        InGroups(width, [&](int x, auto count) {
            TakeIslandRow(t.overdraw + static_cast<size_t>(y) * width + x, s.above.data() + x, static_cast<Row>(y),
                          count);
            Nearer(s.above.data() + x, below + x, s.nearest.data() + x, static_cast<Row>(y), count);
        });
        BleedRow(t, y, s.nearest.data(), s.envelope);
    }
}

// The whole bleed with rows stored as `Row`.
template <class Row>
bool BleedWith(const BleedTarget& t, int height, const std::atomic<bool>* cancel)
{
    const int width = t.width;
    BlockSummary<Row> summary;
    summary.width = width;
    summary.blocks = (height + kBlockRows - 1) / kBlockRows;
    // Every element is written before it is read.
    summary.first.reset(new Row[static_cast<size_t>(summary.blocks) * width]);
    summary.last.reset(new Row[static_cast<size_t>(summary.blocks) * width]);
    ForEachIndex(summary.blocks, cancel, [] { return 0; },
                 [&](int block, int) { SummariseBlock(t.overdraw, width, height, block, summary); });
    if (Cancelled(cancel)) return false;
    SpreadSummary(summary);
    ForEachIndex(summary.blocks, cancel, [&] { return BlockScratch<Row>(width); },
                 [&](int block, BlockScratch<Row>& scratch) { BleedBlock(t, height, block, summary, scratch); });
    return !Cancelled(cancel);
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

bool TVX_BleedMapExact(const uint8_t* overdraw, uint8_t* rgb, int bytesPerPixel, uint8_t* alpha, int width,
                       int height, float innerRadius, float outerRadius, const std::atomic<bool>* cancel)
{
    if (!overdraw || width <= 0 || height <= 0) return !bleed_brush::Cancelled(cancel);
    // The square never needs to reach past the map.
    const float limit = static_cast<float>(std::max(width, height));
    const long radius = std::isnan(outerRadius) ? 0 : std::lround(std::clamp(outerRadius, 0.0f, limit));
    const float innerSquared = std::isfinite(innerRadius) ? innerRadius * innerRadius : 0.0f;
    const bleed_brush::BleedTarget target{overdraw, rgb, bytesPerPixel, alpha, width, radius, innerSquared};
    // Rows as 16-bit numbers halve the memory the passes stream through
    // wherever they fit (every map the program makes: sides up to 20000).
    if (height <= std::numeric_limits<int16_t>::max()) return bleed_brush::BleedWith<int16_t>(target, height, cancel);
    return bleed_brush::BleedWith<int32_t>(target, height, cancel);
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
    AddFloatParameter(Lang.GetText(1574), Lang.GetText(1575), &outerRadius, 0.0f, bleed_brush::kLargestTextureSize);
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
    bleed_brush::TVX_BleedRasterizer rasterizer(options);
    rasterizer.SetStrength(context.strength);
    rasterizer.bleedRGB = bleedRGB;
    rasterizer.bleedAlphaMask = bleedAlphaMask;
    const float outer = std::isnan(outerRadius) ? 0.0f : std::max(outerRadius, 0.0f);
    rasterizer.reach = std::min(outer, bleed_brush::kStrokeReach);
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
        std::this_thread::sleep_for(bleed_brush::kPollInterval);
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
