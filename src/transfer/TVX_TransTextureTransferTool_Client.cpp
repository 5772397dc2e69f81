// Client mode: the configuration's correspondence files replayed texel by
// texel. Each group's file is inflated once, as a stream, one row of records
// at a time, and every channel of the group is filled from the same rows.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/TVX_Application.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Mesh.h"
#include "transfer/TVX_TransTextureTransferTool.h"

namespace {

TKZMMaterialMapSource* TargetOf(TKZMMaterialMapSource* map)
{
    TVX_MapManager* maps = App && App->GetWorkerManager() ? App->GetWorkerManager()->MapManager() : nullptr;
    TKZMMaterialMapSource* target = maps ? maps->GetEditTarget(map, true) : nullptr;
    return target ? target : map;
}

// Reads little-endian records whatever the machine.
TVX_CorrespondenceRecord DecodeRecord(const unsigned char* in)
{
    auto word = [&](int at) {
        return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
    };
    TVX_CorrespondenceRecord record;
    const uint32_t u = word(0), v = word(4), p = word(8);
    std::memcpy(&record.u, &u, 4);
    std::memcpy(&record.v, &v, 4);
    std::memcpy(&record.polygon, &p, 4);
    return record;
}

// A zlib or gzip stream inflated from a file in pieces the caller asks for.
class InflateStream {
public:
    explicit InflateStream(const char* path) : file(fopen(path, "rb"))
    {
        if (file) ok = inflateInit2(&stream, 15 + 32) == Z_OK;  // 32: zlib or gzip header
    }
    ~InflateStream()
    {
        if (ok) inflateEnd(&stream);
        if (file) fclose(file);
    }
    bool IsOpen() const { return file && ok; }
    // Fills exactly `length` bytes; false when the stream ends first or is damaged.
    bool Read(unsigned char* out, size_t length)
    {
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(length);
        while (stream.avail_out > 0) {
            if (ended || broken) return false;
            if (stream.avail_in == 0) {
                const size_t got = fread(input, 1, sizeof input, file);
                if (got == 0) return false;  // the file ends inside the stream
                stream.next_in = input;
                stream.avail_in = static_cast<uInt>(got);
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) ended = true;
            else if (result != Z_OK && result != Z_BUF_ERROR) broken = true;
        }
        return true;
    }
    // True when the stream holds no byte more (its end reached and intact).
    bool AtEnd()
    {
        unsigned char extra;
        if (!ended && Read(&extra, 1)) return false;
        return ended && !broken;
    }

private:
    FILE* file;
    z_stream stream{};
    bool ok = false, ended = false, broken = false;
    unsigned char input[1 << 16];
};

}  // namespace

// The source map of the current run of texels of one material.
struct TVX_TransTextureTransferTool::SourceCache {
    int material = -2;
    const unsigned char* pixels = nullptr;
    int width = 0, height = 0, bytesPerPixel = 0;
};

void TVX_TransTextureTransferTool::SampleRecordsIntoRow(TVX_DestMapInfo* entry, SourceCache& cache,
                                                        const TVX_CorrespondenceRecord* records, unsigned char* row,
                                                        int width, int bytesPerPixel)
{
    for (int x = 0; x < width; ++x, row += bytesPerPixel) {
        const TVX_CorrespondenceRecord& record = records[x];
        if (record.polygon < 0 || record.polygon >= sourceMesh->GetPolygonCount()) continue;
        const int material = sourceMesh->vGetPolyM(record.polygon);
        if (material != cache.material) {
            cache.material = material;
            cache.pixels = nullptr;
            if (TKZMMaterialMapSource* map = sourceMesh->GetMapFromPolygon(entry->channel, record.polygon)) {
                cache.pixels = map->GetPixels();
                cache.width = map->GetWidth();
                cache.height = map->GetHeight();
                cache.bytesPerPixel = map->GetBytesPerPixel();
            }
        }
        if (!cache.pixels || cache.width < 1 || cache.height < 1 || cache.bytesPerPixel < 3) continue;
        // Bilinear, pixel centres at half-integers, clamped at the borders.
        const float fx = std::clamp(record.u * cache.width - 0.5f, -1.0f, cache.width + 1.0f);
        const float fy = std::clamp(record.v * cache.height - 0.5f, -1.0f, cache.height + 1.0f);
        const int x0 = std::clamp(static_cast<int>(fx), 0, cache.width - 1);
        const int x1 = std::clamp(static_cast<int>(fx + 1.0f), 0, cache.width - 1);
        const int y0 = std::clamp(static_cast<int>(fy), 0, cache.height - 1);
        const int y1 = std::clamp(static_cast<int>(fy + 1.0f), 0, cache.height - 1);
        const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        const size_t stride = static_cast<size_t>(cache.width), bpp = static_cast<size_t>(cache.bytesPerPixel);
        const unsigned char* p00 = cache.pixels + (y0 * stride + x0) * bpp;
        const unsigned char* p10 = cache.pixels + (y0 * stride + x1) * bpp;
        const unsigned char* p01 = cache.pixels + (y1 * stride + x0) * bpp;
        const unsigned char* p11 = cache.pixels + (y1 * stride + x1) * bpp;
        for (int c = 0; c < 3; ++c) {
            const float value = (p00[c] * (1.0f - ax) + p10[c] * ax) * (1.0f - ay) + (p01[c] * (1.0f - ax) + p11[c] * ax) * ay;
            row[c] = static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
        }
    }
}

void TVX_TransTextureTransferTool::TransferVoxelsToDestViaSourceToDestMap(TVX_DestMapInfo* entry,
                                                                          const TVX_CorrespondenceRecord* table)
{
    if (!entry || !entry->map || !table) return;
    TKZMMaterialMapSource* target = TargetOf(entry->map);
    unsigned char* pixels = target->GetPixels();
    if (!pixels) return;
    const int width = target->GetWidth(), height = target->GetHeight(), bpp = target->GetBytesPerPixel();
    SourceCache cache;
    for (int y = 0; y < height; ++y)
        SampleRecordsIntoRow(entry, cache, table + static_cast<size_t>(y) * width,
                             pixels + static_cast<size_t>(y) * width * bpp, width, bpp);
}

bool TVX_TransTextureTransferTool::TransferGroupFromCorrespondenceFile(MapGroupInfo* group,
                                                                       const std::vector<TVX_DestMapInfo*>& entries)
{
    const std::string path = CorrespondenceFileName(config->folder, group->name);
    InflateStream stream(path.c_str());
    auto refuse = [&](const char* why) {
        OS.ErrorMessage("Error decompressing file %s\n\n%s", path.c_str(), why);
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return false;
    };
    if (!stream.IsOpen()) return refuse("The file cannot be opened.");
    const int width = group->width, height = group->height;
    struct Target {
        TVX_DestMapInfo* entry;
        unsigned char* pixels;
        int bytesPerPixel;
        SourceCache cache;
    };
    std::vector<Target> targets;
    for (TVX_DestMapInfo* entry : entries) {
        TKZMMaterialMapSource* target = TargetOf(entry->map);
        unsigned char* pixels = target ? target->GetPixels() : nullptr;
        if (!pixels || target->GetWidth() != width || target->GetHeight() != height) continue;
        targets.push_back({entry, pixels, target->GetBytesPerPixel(), {}});
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * 12);
    std::vector<TVX_CorrespondenceRecord> records(static_cast<size_t>(width));
    const int polygonCount = sourceMesh->GetPolygonCount();
    const int step = std::max(1, height / 10);
    for (int y = 0; y < height; ++y) {
        if (!stream.Read(bytes.data(), bytes.size()))
            return refuse("It holds fewer records than its map group's size needs, or it is damaged.");
        for (int x = 0; x < width; ++x) {
            TVX_CorrespondenceRecord& record = records[static_cast<size_t>(x)];
            record = DecodeRecord(bytes.data() + static_cast<size_t>(x) * 12);
            if (record.polygon >= polygonCount) return refuse("It names a polygon the source figure does not have.");
            if (record.polygon >= 0 && (!std::isfinite(record.u) || !std::isfinite(record.v)))
                return refuse("It holds a texture coordinate that is not a number.");
        }
        for (Target& target : targets)
            SampleRecordsIntoRow(target.entry, target.cache, records.data(),
                                 target.pixels + static_cast<size_t>(y) * width * target.bytesPerPixel, width,
                                 target.bytesPerPixel);
        if ((y + 1) % step == 0) {
            SetProgress(progress);
            if (cancelled) return false;
        }
    }
    if (!stream.AtEnd()) return refuse("It holds more records than its map group's size.");
    return true;
}

void TVX_TransTextureTransferTool::PerformTransfer_Client()
{
    SetProgress(30);
    const int n = static_cast<int>(destMaps.size());
    for (int k = 0; k < n; ++k) {
        TVX_DestMapInfo* entry = destMaps[static_cast<size_t>(k)].get();
        if (!entry->valid) continue;
        if (cancelled) return;
        // The group's entries are consecutive: all of them from one pass over its file.
        std::vector<TVX_DestMapInfo*> entries{entry};
        int last = k;
        while (IsTheNextMapGroupTheSame(entry, last + 1)) {
            ++last;
            while (!destMaps[static_cast<size_t>(last)]->valid) ++last;
            entries.push_back(destMaps[static_cast<size_t>(last)].get());
        }
        SetProgress(30 + 70 * (last + 1) / n);
        if (cancelled) return;
        if (!TransferGroupFromCorrespondenceFile(entry->group, entries)) return;
        for (TVX_DestMapInfo* done : entries) done->map->NoLongerInUse();
        k = last;
    }
}
