#include "mesh/TKZMMaterialMapSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "core/KZMMath.h"
#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/KZMWholeFile.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/TVX_Text_IO.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"

namespace {

std::atomic<int> compositeThreadLimit{0};

using Block = KZMBytes;

}  // namespace

// One job of a worker's list, on the rectangle x0..x1 by y0..y1 of the
// composite: a fill (no mix function, not finishing), a layer, or the finish.
struct TResolveLayer_BlockInfo {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;             // x1 and y1 exclusive
    TVX_LayerDefinition* layer = nullptr;            // not owned; null for fill and finish
    const unsigned char* layerPixels = nullptr;      // the layer image's RGB
    const unsigned char* layerMask = nullptr;        // its alpha mask
    bool finishing = false;
    TVX_MixMapLayersFunction mix = nullptr;
    float strength = 1.0f;                           // the layer's, taken before the workers start
};

// What the workers composite: the shared buffers and the runs, each a list
// of jobs; the balanced job runner hands every worker the next run not yet
// taken until none is left, so a worker slowed down (by other programs) holds
// up no share of its own. Runs are disjoint, so the bytes do not depend on
// who took which.
struct TResolveLayer_Info {
    unsigned char* pixels = nullptr;                 // composite RGB (not owned)
    unsigned char* mask = nullptr;                   // composite coverage (not owned)
    int width = 0;
    int height = 0;
    unsigned char background[2][3] = {};             // checkerboard: first, second
    bool forExport = false;                          // no checkerboard
    std::vector<TResolveLayer_BlockInfo> blocks;     // the jobs of every run, run after run
    std::vector<size_t> runs;                        // index in blocks of each run's first job

    struct LayerJob {
        TVX_LayerDefinition* layer;
        const unsigned char* pixels;
        const unsigned char* mask;
        TVX_MixMapLayersFunction mix;
        float strength;
    };
    // The jobs of one run: fill, each layer, finish.
    void AddRun(int x0, int y0, int x1, int y1, const std::vector<LayerJob>& layers)
    {
        runs.push_back(blocks.size());
        TResolveLayer_BlockInfo job;
        job.x0 = x0, job.y0 = y0, job.x1 = x1, job.y1 = y1;
        blocks.push_back(job);
        for (const LayerJob& layer : layers) {
            TResolveLayer_BlockInfo mix = job;
            mix.layer = layer.layer;
            mix.layerPixels = layer.pixels;
            mix.layerMask = layer.mask;
            mix.mix = layer.mix;
            mix.strength = layer.strength;
            blocks.push_back(mix);
        }
        TResolveLayer_BlockInfo finish = job;
        finish.finishing = true;
        blocks.push_back(finish);
    }
};

namespace {

// The checkerboard under row y of a run from column x0 to x1 (first colour
// where x div 4 + y div 4 is odd): one row for each parity of y div 4.
struct CheckerboardRows {
    std::vector<unsigned char> rows[2];
    int x0 = 0, x1 = -1;  // the columns made
    void Make(const TResolveLayer_Info& info, int first, int end)
    {
        if (first == x0 && end == x1) return;
        x0 = first, x1 = end;
        for (int parity = 0; parity < 2; ++parity) {
            std::vector<unsigned char>& row = rows[parity];
            row.resize(3 * static_cast<size_t>(x1 - x0));
            for (int x = x0; x < x1; ++x)
                std::memcpy(&row[3 * static_cast<size_t>(x - x0)],
                            info.background[(((x >> 2) + parity) & 1) ? 0 : 1], 3);
        }
    }
    const unsigned char* Under(int y) const { return rows[(y >> 2) & 1].data(); }
};

// True when the mask is 0 over the rectangle. A pixel of coverage 0 mixes
// nothing in any mode (its effective alpha is 0), so such a row of a layer
// (most of a paint layer is empty) is skipped whole.
bool MaskIsEmpty(const unsigned char* mask, int width, int x0, int y0, int x1, int y1)
{
    const size_t count = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const unsigned char* row = mask + static_cast<size_t>(y) * static_cast<size_t>(width) + x0;
        size_t i = 0;
        uint64_t any = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, row + i, 8);
            any |= word;
        }
        for (; i < count; ++i) any |= row[i];
        if (any) return false;
    }
    return true;
}

// Row y of a job: a fill, a layer (skipped where its coverage is 0, which
// mixes nothing in any mode), or the finish: colour back from
// coverage-weighted to plain and, for display, over the checkerboard.
void RunJob(const TResolveLayer_Info& info, const TResolveLayer_BlockInfo& job, int y,
            const CheckerboardRows& checkerboard)
{
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(info.width) + static_cast<size_t>(job.x0);
    if (job.finishing)
        MixMapLayers_PostMixRow(info.pixels + 3 * start, info.mask + start,
                                info.forExport ? nullptr : checkerboard.Under(y), job.x1 - job.x0);
    else if (!job.mix)
        MixMapLayers_FillInBlack(info.pixels, info.mask, job.x0, y, job.x1, y + 1, info.width, info.height, nullptr,
                                 nullptr);
    else if (!MaskIsEmpty(job.layerMask, info.width, job.x0, y, job.x1, y + 1))
        job.mix(job.strength, info.pixels, info.mask, job.layerPixels, job.layerMask, job.x0, y, job.x1, y + 1,
                info.width, info.height);
}

// One run (a fill, its layers and a finish on one rectangle), a row at a
// time through all the run's jobs: each pixel still sees the jobs in layer
// order, the row's composite stays in the cache between them, and every
// layer is read in long straight stretches. The checkerboard is the worker's
// own scratch.
void ResolveMapLayerRun(const TResolveLayer_Info& info, size_t run, CheckerboardRows& checkerboard)
{
    const size_t first = info.runs[run];
    const size_t end = run + 1 < info.runs.size() ? info.runs[run + 1] : info.blocks.size();
    const TResolveLayer_BlockInfo& area = info.blocks[first];
    if (!info.forExport) checkerboard.Make(info, area.x0, area.x1);
    for (int y = area.y0; y < area.y1; ++y)
        for (size_t j = first; j < end; ++j) RunJob(info, info.blocks[j], y, checkerboard);
}

}  // namespace

// --- Construction ---

TKZMMaterialMapSource::TKZMMaterialMapSource()
{
    SetName("%s", "Map.PNG");
    Enable();
    RegisterForLookup();
    for (int b = 0; b < kBlockCount; ++b) staleList[b] = b;
    staleCount = kBlockCount;
}

TKZMMaterialMapSource::~TKZMMaterialMapSource()
{
    greyValues.clear();
    // The layer images go with the data set's part, the pixels with the image map's.
}

// --- Pixels, mask and layers ---

unsigned char* TKZMMaterialMapSource::GetPixels() { return TKZMImageMap::GetPixels(); }

unsigned char* TKZMMaterialMapSource::GetAlphaMaskPixels()
{
    Lock guard(this);
    return alphaMask.GetByteCount() ? alphaMask.GetPixels() : nullptr;
}

bool TKZMMaterialMapSource::IsAlphaMaskValid()
{
    Lock guard(this);
    return alphaMask.GetWidth() == width && alphaMask.GetHeight() == height && alphaMask.GetBytesPerPixel() == 1;
}

unsigned char* TKZMMaterialMapSource::GetResolvedPixels()
{
    Lock guard(this);
    ResolveLayers(false);
    return GetPixels();
}

unsigned char* TKZMMaterialMapSource::GetResolvedAlphaMaskPixels()
{
    Lock guard(this);
    ResolveLayers(false);
    return GetAlphaMaskPixels();
}

TKZMMaterialMapSource* TKZMMaterialMapSource::GetMapLayer(TVX_LayerDefinition* layer, bool create)
{
    Lock guard(this);
    auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID());
    if (!layer) return group && !group->Items().IsEmpty() ? nullptr : this;

    TVX_LayerData* item = GetLayerData<TVX_LayerData>(layer->GetID());
    if (item == static_cast<TVX_LayerData*>(this)) return nullptr;
    if (item || !create) return dynamic_cast<TKZMMaterialMapSource*>(item);

    auto image = std::make_unique<TKZMMaterialMapSource>();
    image->SetName("%s", GetName());
    std::copy(defaultColor, defaultColor + 3, image->defaultColor);
    if (width > 0 && height > 0) {
        // Defined colour under a mask of 0: nothing shows until it is painted,
        // and what is painted blends with the layer's own colour, not with
        // whatever the memory held.
        if (!image->SetDimensions(width, height, 3)) return nullptr;
        image->ClearToColor(defaultColor);
        if (!image->alphaMask.SetDimensions(width, height, 1)) return nullptr;
        image->alphaMask.ClearToValue(0);
    }
    if (group) image->SetLayerTopGroup(group);
    TKZMMaterialMapSource* made = image.release();
    layer->AddLayerDataForSet(this, made);
    return made;
}

TKZMMaterialMapSource* TKZMMaterialMapSource::GetCurrentLayerMap(bool create)
{
    auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID());
    if (!group) return nullptr;
    TVX_LayerDefinition* layer = group->GetCurrentLayer<TVX_LayerDefinition>();
    return layer ? GetMapLayer(layer, create) : this;
}

TKZMMaterialMapSource* TKZMMaterialMapSource::GetFirstLayerMap(bool create)
{
    auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID());
    if (!group) return nullptr;
    TVX_LayerDefinition* layer = group->GetFirstLayer<TVX_LayerDefinition>();
    return layer ? GetMapLayer(layer, create) : this;
}

unsigned char* TKZMMaterialMapSource::GetCurrentLayerPixels(bool create)
{
    auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID());
    TVX_LayerDefinition* layer = group ? group->GetCurrentLayer<TVX_LayerDefinition>() : nullptr;
    TKZMMaterialMapSource* image = layer ? GetMapLayer(layer, create) : nullptr;
    return image ? image->GetPixels() : nullptr;
}

std::vector<TKZMMaterialMapSource*> TKZMMaterialMapSource::OrderedLayerImages()
{
    std::vector<TKZMMaterialMapSource*> images;
    for (const auto& [order, itemID] : OrderedLayerData()) {
        auto* image = GetThingyFromID<TKZMMaterialMapSource>(itemID);
        if (image && image != this) images.push_back(image);
    }
    return images;
}

bool TKZMMaterialMapSource::HasLayerImages() const
{
    for (const auto& [layerID, itemID] : RawLayerData()) {
        auto* image = GetThingyFromID<TKZMMaterialMapSource>(itemID);
        if (image && image != this && GetThingyFromID<TVX_LayerDefinition>(layerID)) return true;
    }
    return false;
}

void TKZMMaterialMapSource::GetListOfAllAccessoryImageMaps(KZMList<TKZMImageMap*>& list)
{
    list.Append(this);
    list.Append(&alphaMask);
    // Without cleaning the layer data: the allocator may ask for this list on
    // any thread, where deleting orphaned images is not allowed. Layer order
    // as in compositing.
    std::multimap<uint32_t, TKZMMaterialMapSource*> ordered;
    for (const auto& [layerID, itemID] : RawLayerData()) {
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(layerID);
        auto* image = GetThingyFromID<TKZMMaterialMapSource>(itemID);
        if (layer && image && image != this) ordered.emplace(static_cast<uint32_t>(layer->GetLayerOrder()), image);
    }
    for (const auto& [order, image] : ordered) image->GetListOfAllAccessoryImageMaps(list);
}

void TKZMMaterialMapSource::PushPixelsToVirtualMemory()
{
    KZMList<TKZMImageMap*> maps;
    GetListOfAllAccessoryImageMaps(maps);
    for (int i = 0; i < maps.Count(); ++i) maps[i]->TKZMImageMap::PushPixelsToVirtualMemory();
}

// --- Set-up and editing ---

bool TKZMMaterialMapSource::Initialize(int w, int h, const float* colour)
{
    Lock guard(this);
    if (!SetDimensions(w, h, 3)) return false;
    mapFileName.clear();
    if (colour) ClearToColor(colour);
    OnWholeMapChanged();
    return true;
}

bool TKZMMaterialMapSource::InitializeBlank(const float* colour)
{
    const int side = std::min(static_cast<int>(KZMDefaultTextureSize), static_cast<int>(TVX_MAX_TEXTURE_SIZE));
    return Initialize(side, side, colour);
}

bool TKZMMaterialMapSource::InitializeWithPixelData(int w, int h, const unsigned char* rgb)
{
    if (!rgb) return false;
    Lock guard(this);
    if (!SetDimensions(w, h, 3)) return false;
    unsigned char* target = GetPixels();
    if (!target) return false;
    memcpy_Multithread(target, rgb, KZMRawImageBytes(w, h, 3));
    OnWholeMapChanged();
    return true;
}

bool TKZMMaterialMapSource::SetDimensions(int w, int h, char depth)
{
    Lock guard(this);
    if (!TKZMImageMap::SetDimensions(w, h, depth)) return false;
    // Even at the same size: a map set up anew is opaque (the first paint
    // layer's image relies on it when it copies a map without a mask).
    if (alphaMask.GetByteCount()) {
        if (!alphaMask.SetDimensions(w, h, 1)) return false;
        alphaMask.ClearToValue(255);
    }
    return true;
}

bool TKZMMaterialMapSource::Resize(int w, int h)
{
    w = std::min(w, static_cast<int>(TVX_MAX_TEXTURE_SIZE));
    h = std::min(h, static_cast<int>(TVX_MAX_TEXTURE_SIZE));
    Lock guard(this);
    if (!TKZMImageMap::Resize(w, h, KZMImageMap_Resize_Smooth)) return false;
    if (alphaMask.GetByteCount() && !alphaMask.Resize(w, h, KZMImageMap_Resize_Smooth)) return false;
    bool resized = true;
    for (TKZMMaterialMapSource* image : OrderedLayerImages()) resized = image->Resize(w, h) && resized;
    return resized;
}

bool TKZMMaterialMapSource::Copy(TKZMMaterialMapSource* other)
{
    if (!other || other == this) return false;
    const unsigned char* source = other->GetPixels();
    if (!source || other->GetBytesPerPixel() != 3) return false;
    Lock guard(this);
    if (!Initialize(other->GetWidth(), other->GetHeight(), nullptr)) return false;
    SetEnabled(other->IsEnabled());
    unsigned char* target = GetPixels();
    if (!target) return false;
    memcpy_Multithread(target, source, GetByteCount());
    mapFileName = other->mapFileName;
    SetName("%s", other->GetName());
    OnWholeMapChanged();
    return true;
}

void TKZMMaterialMapSource::SetMapFileName(const char* name)
{
    mapFileName = name ? name : "";
    CleanFileNameFromDifferent_OS(mapFileName);
}

void TKZMMaterialMapSource::GetMapFileName(char* out) const
{
    if (out) std::memcpy(out, mapFileName.c_str(), mapFileName.size() + 1);
}

// --- Change notifications and stale blocks ---

void TKZMMaterialMapSource::InvalidateHelpers() { thumbnailOutOfDate.store(true); }

void TKZMMaterialMapSource::OnWholeMapChanged()
{
    TKZMImageMap::OnWholeMapChanged();
    InvalidateResolvedMap();
}

void TKZMMaterialMapSource::OnPartialMapChanged(const TVX_Vector2& min, const TVX_Vector2& max)
{
    TKZMImageMap::OnPartialMapChanged(min, max);
    InvalidateResolvedMapInUVRange(min, max);
}

void TKZMMaterialMapSource::InvalidateResolvedMap()
{
    Lock guard(this);
    thumbnailOutOfDate.store(true);
    std::memset(blockStates, 0, sizeof blockStates);
    for (int b = 0; b < kBlockCount; ++b) staleList[b] = b;
    staleCount = kBlockCount;
}

void TKZMMaterialMapSource::InvalidateResolvedMapInUVRange(const TVX_Vector2& min, const TVX_Vector2& max)
{
    Lock guard(this);
    if (width < 0.99 || height < 0.99) return;
    thumbnailOutOfDate.store(true);
    // Two pixels of margin: the brush's filtered edge. Columns measure their
    // margin in the width and rows in the height, so a map that is not
    // square is not over- or under-marked.
    const float marginU = 2.0f / static_cast<float>(width);
    const float marginV = 2.0f / static_cast<float>(height);
    auto cell = [](float value) { return std::clamp(static_cast<int>(value * kGridSize), 0, kGridSize - 1); };
    const int column0 = cell(min.x - marginU), column1 = cell(max.x + marginU);
    const int row0 = cell(min.y - marginV), row1 = cell(max.y + marginV);
    for (int row = row0; row <= row1; ++row) {
        for (int column = column0; column <= column1; ++column) {
            const int block = row * kGridSize + column;
            if (blockStates[block] != 1) continue;
            if (staleCount >= kBlockCount) {
                InvalidateResolvedMap();
                return;
            }
            blockStates[block] = 0;
            staleList[staleCount++] = block;
        }
    }
}

void TKZMMaterialMapSource::GetBlockRect(int block, int w, int h, int& x0, int& y0, int& x1, int& y1)
{
    const int64_t column = block % kGridSize, row = block / kGridSize;
    x0 = static_cast<int>(column * w / kGridSize);
    x1 = static_cast<int>((column + 1) * w / kGridSize);
    y0 = static_cast<int>(row * h / kGridSize);
    y1 = static_cast<int>((row + 1) * h / kGridSize);
}

void TKZMMaterialMapSource::SetCompositeThreadLimit(int threads) { compositeThreadLimit.store(std::max(threads, 0)); }

void TKZMMaterialMapSource::ResolveLayers(bool forExport)
{
    Lock guard(this);
    auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID());
    if (!group || group->Items().IsEmpty() || staleCount == 0) return;
    // A layer image is the layer's paint itself: it never composites.
    if (GetLayerDefinitionID() != 0 && GetOwnerID() != 0 && GetOwnerID() != GetID()) return;
    if (width <= 0 || height <= 0 || bytesPerPixel != 3) return;

    if (!IsAlphaMaskValid() && !alphaMask.SetDimensions(width, height, 1)) return;

    std::vector<TKZMMaterialMapSource*> images = OrderedLayerImages();
    auto giveOpaqueMask = [&](TKZMMaterialMapSource* image) {
        if (image->IsAlphaMaskValid()) return;
        if (image->alphaMask.SetDimensions(width, height, 1)) image->alphaMask.ClearToValue(255);
    };
    for (size_t i = 0; i < images.size(); ++i) {
        TKZMMaterialMapSource* image = images[i];
        if (image->GetWidth() != width || image->GetHeight() != height) image->Resize(width, height);
        if (i > 0) giveOpaqueMask(image);
    }
    for (TKZMMaterialMapSource* image : images) {
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(image->GetLayerDefinitionID());
        if (layer && !layer->IsHidden()) {
            giveOpaqueMask(image);
            break;
        }
    }

    TResolveLayer_Info info;
    info.width = width;
    info.height = height;
    info.forExport = forExport;
    TKZMImageMap_GetBackgroundGridColors(info.background[0], info.background[1]);
    info.pixels = GetPixels();
    info.mask = alphaMask.GetPixels();
    if (!info.pixels || !info.mask) return;

    // Every pointer is taken here, before the workers start (taking them
    // brings paged-out layers back and marks them in use).
    std::vector<TResolveLayer_Info::LayerJob> layers;
    for (TKZMMaterialMapSource* image : images) {
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(image->GetLayerDefinitionID());
        const TVX_MixMapLayersFunction mix = layer && !layer->IsHidden() ? layer->GetMixFunction() : nullptr;
        if (!mix) continue;
        if (image->GetWidth() != width || image->GetHeight() != height || image->GetBytesPerPixel() != 3 ||
            !image->IsAlphaMaskValid())
            continue;  // could not be brought to the map's size (out of memory): left out
        const unsigned char* pixels = image->GetPixels();
        const unsigned char* mask = image->GetAlphaMaskPixels();
        if (!pixels || !mask) continue;
        layers.push_back({layer, pixels, mask, mix, layer->GetStrength()});
    }

    // Runs of stale blocks along a row of blocks, cut into bands of a few
    // pixel rows: enough of them to keep every worker busy to the end.
    constexpr int kBandRows = 8;
    for (int s = 0; s < staleCount; ++s) {
        const int block = staleList[s];
        if (block < 0 || block >= kBlockCount || blockStates[block] == 1) continue;
        const int row = block / kGridSize;
        int end = block % kGridSize;
        while (end < kGridSize && blockStates[row * kGridSize + end] == 0) blockStates[row * kGridSize + end++] = 1;
        int x0, y0, x1, y1, unused0, unused1;
        GetBlockRect(block, width, height, x0, y0, unused0, y1);
        GetBlockRect(row * kGridSize + end - 1, width, height, unused0, unused1, x1, y1);
        if (x0 >= x1) continue;  // the empty blocks of a small map
        for (int top = y0; top < y1; top += kBandRows) info.AddRun(x0, top, x1, std::min(top + kBandRows, y1), layers);
    }

    std::vector<CheckerboardRows> checkerboards(static_cast<size_t>(TKZMSlotCount(nullptr)));
    TKZMRunJobsBalanced(nullptr, static_cast<int>(info.runs.size()), compositeThreadLimit.load(),
                        [&](int run, int worker) {
                            ResolveMapLayerRun(info, static_cast<size_t>(run),
                                               checkerboards[static_cast<size_t>(worker)]);
                        });

    for (int s = 0; s < staleCount; ++s)
        if (staleList[s] >= 0 && staleList[s] < kBlockCount) blockStates[staleList[s]] = 1;
    staleCount = 0;
}

void TKZMMaterialMapSource::MakeThumbnail(float* a, float* b)
{
    if (!IsThumbnailOutOfDate()) return;
    ResolveLayers(false);
    TKZMImageMap::MakeThumbnail(a, b);
}

const unsigned char* TKZMMaterialMapSource::CreateTempGreyValues()
{
    Lock guard(this);
    if (bytesPerPixel != 1 && bytesPerPixel != 3)
        KZMThrowException("CreateTempGreyValues only supports color depths 1 and 3");
    const unsigned char* source = GetPixels();
    const size_t count = static_cast<size_t>(KZMRawImageBytes(width, height, 1));
    greyValues.assign(count, 0);
    if (!source) return greyValues.data();
    if (bytesPerPixel == 1) {
        std::memcpy(greyValues.data(), source, count);
    } else {
        for (size_t i = 0; i < count; ++i)
            greyValues[i] = static_cast<unsigned char>((source[3 * i] + source[3 * i + 1] + source[3 * i + 2]) / 3);
    }
    return greyValues.data();
}

// --- Files ---

bool TKZMMaterialMapSource::ImportFile(const char* name)
{
    int w = 0, h = 0, depth = 0;
    Block loaded(KZMLoadImageFile(name, 4, w, h, depth));
    if (!loaded) return false;
    const size_t count = static_cast<size_t>(KZMRawImageBytes(w, h, 1));
    const unsigned char* rgba = loaded.get();
    bool transparent = false;
    for (size_t i = 0; i < count && !transparent; ++i) transparent = rgba[4 * i + 3] != 255;

    Lock guard(this);
    if (!SetDimensions(w, h, 3)) return false;
    unsigned char* rgb = GetPixels();
    if (!rgb) return false;
    for (size_t i = 0; i < count; ++i) std::memcpy(rgb + 3 * i, rgba + 4 * i, 3);
    // A picture that is opaque everywhere needs no mask; one with an alpha
    // channel or a mask colour that shows through anywhere gets it.
    if (transparent) {
        if (!alphaMask.SetDimensions(w, h, 1)) return false;
        unsigned char* mask = alphaMask.GetPixels();
        if (!mask) return false;
        for (size_t i = 0; i < count; ++i) mask[i] = rgba[4 * i + 3];
    }
    OnWholeMapChanged();
    return true;
}

bool TKZMMaterialMapSource::EncodeForExport(const char* name, std::vector<char>& encoded, std::string& warning)
{
    Lock guard(this);
    encoded.clear();
    warning.clear();
    const unsigned char* rgb = GetPixels();
    if (!rgb || bytesPerPixel != 3) {
        warning = std::string("The map ") + GetName() + " has no pixels to save";
        return false;
    }
    const unsigned char* mask = IsAlphaMaskValid() ? GetAlphaMaskPixels() : nullptr;
    if (!mask) return KZMEncodeImageFile(name, rgb, width, height, 3, encoded, warning);
    const size_t count = static_cast<size_t>(KZMRawImageBytes(width, height, 1));
    Block rgba(static_cast<unsigned char*>(KZMalloc(KZMRawImageBytes(width, height, 4))));
    if (!rgba) {
        warning = std::string("Not enough memory to save the map ") + GetName();
        return false;
    }
    unsigned char* out = rgba.get();
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + 4 * i, rgb + 3 * i, 3);
        out[4 * i + 3] = mask[i];
    }
    return KZMEncodeImageFile(name, out, width, height, 4, encoded, warning);
}

bool TKZMMaterialMapSource::ExportFile(const char* name)
{
    std::vector<char> encoded;
    std::string warning;
    const bool saved =
        EncodeForExport(name, encoded, warning) && KZMWriteEncodedImageFile(name, encoded, warning);
    if (!warning.empty()) OS.WarningMessage("%s", warning.c_str());
    // The composite may hold the export form: the next display composites again.
    InvalidateResolvedMap();
    return saved;
}

// --- Text ---

bool TKZMMaterialMapSource::SaveToStream_Text(FILE* file, bool flag)
{
    if (!file) return false;
    Lock guard(this);
    if (!SaveBasicStuff_Text(file)) return false;
    TVX_WriteKeyInt(file, "Width", width);
    TVX_WriteKeyInt(file, "Height", height);
    TVX_WriteKeyText(file, "MapFileName", mapFileName.c_str());
    TVX_WriteKeyFloats(file, "DefaultColor", defaultColor, 3);

    bool ok = true;
    const unsigned char* pixels = bytesPerPixel == 3 ? GetPixels() : nullptr;
    if (!HasLayerImages() && pixels) {
        if (SaveAsBinaryFile()) {
            ok = SaveBinaryDataToTextFile_GZipped(file, pixels, GetByteCount(), "binaryData");
        } else {
            std::string path;
            FILE* temporary = KZMCreatePrivateTempFile("PNG", path);
            std::vector<unsigned char> png;
            if (temporary) {
                fclose(temporary);
                if (SaveMapToFile(path.c_str(), const_cast<unsigned char*>(pixels), width, height, false) &&
                    KZMReadWholeFile(path.c_str(), png))
                    ok = SaveBinaryDataToTextFile(file, png.data(), png.size(), "data");
                std::remove(path.c_str());
            }
        }
    }
    if (const unsigned char* mask = IsAlphaMaskValid() ? GetAlphaMaskPixels() : nullptr) {
        const size_t bytes = static_cast<size_t>(KZMRawImageBytes(width, height, 1));
        ok = (SaveAsBinaryFile() ? SaveBinaryDataToTextFile_GZipped(file, mask, bytes, "maskBinary")
                                 : SaveBinaryDataToTextFile(file, mask, bytes, "mask")) &&
             ok;
    }
    for (TKZMMaterialMapSource* image : OrderedLayerImages()) {
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(image->GetLayerDefinitionID());
        if (!layer) continue;
        TStartTextFileBlock block("layer", layer->GetName(), file, true);
        ok = image->SaveToStream_Text(file, flag) && ok;
    }
    return ok && !ferror(file);
}

bool TKZMMaterialMapSource::LoadFromStream_Text(FILE* file)
{
    pixelsAwaited = false;
    const bool read = TVX_Thingy::LoadFromStream_Text(file);
    // A new size is a new buffer of whatever the memory held before: a block
    // without pixels, or with pixels that could not be read, must not save
    // that into the next project.
    if (pixelsAwaited && GetPixels()) ClearToColor(defaultColor);
    pixelsAwaited = false;
    return read;
}

bool TKZMMaterialMapSource::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return false;
    if (!value) value = "";
    if (KZMstrcmpi(key, "Width") == 0) {
        pendingWidth = TVX_TextToInt(value);
        return true;
    }
    if (KZMstrcmpi(key, "Height") == 0) {
        // A refused size (warned) leaves the map as it was; the pixel blocks
        // that follow are then checked against that size.
        if (SetDimensions(pendingWidth, TVX_TextToInt(value), 3)) pixelsAwaited = true;
        return true;
    }
    if (std::strcmp(key, "MapFileName") == 0) {
        SetMapFileName(value);
        return true;
    }
    if (KZMstrcmpi(key, "FileFormat") == 0) {
        std::string name = GetName();
        CleanFileNameFromDifferent_OS(name);
        if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
        if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
        SetName("%s.%s", name.c_str(), value);
        return true;
    }
    if (std::strcmp(key, "DefaultColor") == 0) {
        TVX_TextToFloats(value, defaultColor, 3);
        return true;
    }
    if (KZMstrcmpi(key, "binaryData") == 0) {
        if (bytesPerPixel != 3 || !GetPixels()) return false;  // no size yet: the block is skipped
        void* data = nullptr;
        int count = 0;
        if (!LoadBinaryDataArrayFromTextFile_GZipped(file, data, count, true)) {
            OS.WarningMessage("The pixels of the map '%s' could not be read", GetName());
            return true;
        }
        Block loaded(static_cast<unsigned char*>(data));
        if (static_cast<uint64_t>(count) != GetByteCount()) {
            OS.WarningMessage("The pixels of the map '%s' do not match its size", GetName());
            return true;
        }
        memcpy_Multithread(GetPixels(), loaded.get(), GetByteCount());
        pixelsAwaited = false;
        OnWholeMapChanged();
        return true;
    }
    if (KZMstrcmpi(key, "data") == 0) {
        ReadPixelsFromPNGBlock(file);
        return true;
    }
    if (KZMstrcmpi(key, "maskBinary") == 0) {
        ReadMaskBlock(file, true);
        return true;
    }
    if (KZMstrcmpi(key, "mask") == 0) {
        ReadMaskBlock(file, false);
        return true;
    }
    if (KZMstrcmpi(key, "layer") == 0) return ReadLayerBlock(file, value);
    return true;
}

void TKZMMaterialMapSource::ReadPixelsFromPNGBlock(FILE* file)
{
    int count = 0;
    Block png(static_cast<unsigned char*>(LoadBinaryDataArrayFromTextFile(file, count)));
    if (!png) return;
    std::string path;
    FILE* temporary = KZMCreatePrivateTempFile("PNG", path);
    if (!temporary) {
        OS.WarningMessage("%s", Lang.GetText(1068));
        return;
    }
    const bool written = fwrite(png.get(), 1, static_cast<size_t>(count), temporary) == static_cast<size_t>(count);
    fclose(temporary);
    int w = 0, h = 0, depth = 0;
    Block loaded(written ? KZMLoadImageFile(path.c_str(), 3, w, h, depth) : nullptr);
    std::remove(path.c_str());
    if (!loaded) return;
    Lock guard(this);
    if (!SetDimensions(w, h, 3)) return;
    if (unsigned char* target = GetPixels()) {
        memcpy_Multithread(target, loaded.get(), KZMRawImageBytes(w, h, 3));
        pixelsAwaited = false;
        OnWholeMapChanged();
    }
}

void TKZMMaterialMapSource::ReadMaskBlock(FILE* file, bool binary)
{
    Block bytes;
    int count = 0;
    if (binary) {
        void* data = nullptr;
        if (LoadBinaryDataArrayFromTextFile_GZipped(file, data, count, true)) bytes.reset(static_cast<unsigned char*>(data));
        else count = -1;
    } else {
        bytes.reset(static_cast<unsigned char*>(LoadBinaryDataArrayFromTextFile(file, count)));
        if (!bytes) count = -1;
    }
    Lock guard(this);
    const uint64_t expected = KZMRawImageBytes(width, height, 1);
    if (count >= 0 && expected != 0 && static_cast<uint64_t>(count) == expected) {
        if (alphaMask.SetDimensions(width, height, 1))
            if (unsigned char* mask = alphaMask.GetPixels()) {
                std::memcpy(mask, bytes.get(), expected);
                InvalidateResolvedMap();
                return;
            }
    }
    // A Base64 mask of length 0 is an empty mask, nothing more to say.
    if (!binary && count == 0) return;
    alphaMask.SetDimensions(0, 0, 1);
    OS.WarningMessage("The mask in the map '%s' has the wrong dimensions", GetName());
}

bool TKZMMaterialMapSource::ReadLayerBlock(FILE* file, const char* layerName)
{
    TVX_LayerGroup* tree = TVX_GetMapLayerTree();
    if (!tree) return false;
    // The first layer of that name that has no image here yet: two layers of
    // the same name both get theirs back, in order.
    TVX_LayerDefinition* layer = nullptr;
    for (TVX_LayerDefinition* candidate : tree->Items().GetParsingQueue<TVX_LayerDefinition*>().elements) {
        if (KZMstrcmpi(candidate->GetName(), layerName) != 0) continue;
        if (GetLayerData<TVX_LayerData>(candidate->GetID())) continue;
        layer = candidate;
        break;
    }
    if (!layer) return false;  // the text reader skips the block
    // A layer image may itself hold layer blocks, so a hostile file can nest
    // them as deep as it likes: past the limit the read fails.
    if (!MayReadNestedBlock(file)) return true;
    auto image = std::make_unique<TKZMMaterialMapSource>();
    if (!image->LoadFromStream_Text(file)) return true;
    if (auto* group = GetThingyFromID<TVX_LayerGroup>(GetLayerGroupID())) image->SetLayerTopGroup(group);
    layer->AddLayerDataForSet(this, image.release());
    InvalidateResolvedMap();
    return true;
}
