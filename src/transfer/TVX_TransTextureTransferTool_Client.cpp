// Client mode: the configuration's correspondence files replayed texel by
// texel. Each group's file is inflated once, as a stream, one row of records
// at a time, and every channel of the group is filled from the same rows.
#include <zlib.h>

#include <algorithm>
#include <bit>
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

std::vector<TVX_TransTextureTransferTool::RowTarget> TVX_TransTextureTransferTool::MakeRowTargets(
    const std::vector<TVX_DestMapInfo*>& entries, int width, int height)
{
    std::vector<RowTarget> targets;
    for (TVX_DestMapInfo* entry : entries) {
        TKZMMaterialMapSource* target = entry && entry->map ? TargetOf(entry->map) : nullptr;
        unsigned char* pixels = target ? target->GetPixels() : nullptr;
        if (!pixels || target->GetWidth() != width || target->GetHeight() != height) continue;
        RowTarget row;
        row.entry = entry;
        row.pixels = pixels;
        row.bytesPerPixel = target->GetBytesPerPixel();
        targets.push_back(row);
    }
    return targets;
}

int TVX_TransTextureTransferTool::SampleRow(const TVX_CorrespondenceRecord* records, int width, int y,
                                            std::vector<RowTarget>& targets, int& lastMaterial)
{
    const int polygonCount = sourceMesh->GetPolygonCount();
    int lastPolygon = -1, material = -1;
    for (int x = 0; x < width; ++x) {
        const TVX_CorrespondenceRecord& record = records[x];
        if (record.polygon < 0) continue;
        if (record.polygon >= polygonCount) return 1;
        if (!(std::isfinite(record.u) && std::isfinite(record.v))) return 2;
        // Neighbouring texels mostly share their polygon: its material is looked up once.
        if (record.polygon != lastPolygon) {
            lastPolygon = record.polygon;
            material = sourceMesh->vGetPolyM(record.polygon);
        }
        // The mesh is asked for a channel's map only when the source material changes.
        if (material != lastMaterial) {
            lastMaterial = material;
            for (RowTarget& target : targets) {
                target.source = nullptr;
                if (TKZMMaterialMapSource* map = sourceMesh->GetMapFromPolygon(target.entry->channel, record.polygon)) {
                    target.source = map->GetPixels();
                    target.sourceWidth = map->GetWidth();
                    target.sourceHeight = map->GetHeight();
                    target.sourceBytesPerPixel = map->GetBytesPerPixel();
                    if (target.sourceWidth < 1 || target.sourceHeight < 1 || target.sourceBytesPerPixel < 3)
                        target.source = nullptr;
                }
            }
        }
        // Channels whose source maps share a size share the sample position.
        int sizeW = -1, sizeH = -1, sizeBpp = -1;
        size_t o00 = 0, o10 = 0, o01 = 0, o11 = 0;
        float ax = 0.0f, ay = 0.0f;
        for (RowTarget& target : targets) {
            if (!target.source) continue;
            if (target.sourceWidth != sizeW || target.sourceHeight != sizeH || target.sourceBytesPerPixel != sizeBpp) {
                sizeW = target.sourceWidth;
                sizeH = target.sourceHeight;
                sizeBpp = target.sourceBytesPerPixel;
                // Bilinear, pixel centres at half-integers, clamped at the borders.
                const float fx = std::clamp(record.u * sizeW - 0.5f, -1.0f, sizeW + 1.0f);
                const float fy = std::clamp(record.v * sizeH - 0.5f, -1.0f, sizeH + 1.0f);
                const int x0 = std::clamp(static_cast<int>(fx), 0, sizeW - 1);
                const int x1 = std::min(static_cast<int>(fx + 1.0f), sizeW - 1);
                const int y0 = std::clamp(static_cast<int>(fy), 0, sizeH - 1);
                const int y1 = std::min(static_cast<int>(fy + 1.0f), sizeH - 1);
                ax = fx - static_cast<float>(x0);
                ay = fy - static_cast<float>(y0);
                const size_t bpp = static_cast<size_t>(sizeBpp), row0 = static_cast<size_t>(y0) * sizeW,
                             row1 = static_cast<size_t>(y1) * sizeW;
                o00 = (row0 + x0) * bpp;
                o10 = (row0 + x1) * bpp;
                o01 = (row1 + x0) * bpp;
                o11 = (row1 + x1) * bpp;
            }
            const unsigned char *p00 = target.source + o00, *p10 = target.source + o10;
            const unsigned char *p01 = target.source + o01, *p11 = target.source + o11;
            unsigned char* out =
                target.pixels + (static_cast<size_t>(y) * width + x) * static_cast<size_t>(target.bytesPerPixel);
            for (int c = 0; c < 3; ++c) {
                const float top = p00[c] + (p10[c] - p00[c]) * ax, bottom = p01[c] + (p11[c] - p01[c]) * ax;
                // min and max rather than a clamp: they compile without branches.
                out[c] = static_cast<unsigned char>(std::min(std::max(top + (bottom - top) * ay, 0.0f), 255.0f));
            }
            target.wrote = true;
        }
    }
    return 0;
}

void TVX_TransTextureTransferTool::NoteFilledMaps(const std::vector<RowTarget>& targets)
{
    for (const RowTarget& target : targets)
        if (target.wrote) filledMaps.insert(target.entry->map);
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
    std::vector<RowTarget> targets = MakeRowTargets(entries, width, height);
    // Rows are inflated some hundred kilobytes at a time: zlib copies the
    // end of every piece it inflates into its window, so row-sized pieces
    // would copy the whole table once more.
    const int blockRows = std::clamp(static_cast<int>((1 << 20) / (static_cast<size_t>(width) * 12)), 1, height);
    std::vector<TVX_CorrespondenceRecord> records(static_cast<size_t>(width) * blockRows);
    auto* bytes = reinterpret_cast<unsigned char*>(records.data());
    const int step = std::max(1, height / 10);
    int lastMaterial = -2;
    for (int first = 0; first < height; first += blockRows) {
        const int rows = std::min(blockRows, height - first);
        const size_t count = static_cast<size_t>(width) * rows;
        if (!stream.Read(bytes, count * 12))
            return refuse("It holds fewer records than its map group's size needs, or it is damaged.");
        // Little-endian on disk; elsewhere decoded in place (record i's bytes lie where it stands).
        if constexpr (std::endian::native != std::endian::little)
            for (size_t i = 0; i < count; ++i) records[i] = DecodeRecord(bytes + i * 12);
        for (int row = 0; row < rows; ++row) {
            const int y = first + row;
            switch (SampleRow(records.data() + static_cast<size_t>(row) * width, width, y, targets, lastMaterial)) {
                case 1: return refuse("It names a polygon the source figure does not have.");
                case 2: return refuse("It holds a texture coordinate that is not a number.");
                default: break;
            }
            if ((y + 1) % step == 0) {
                SetProgress(progress);
                if (cancelled) return false;
            }
        }
    }
    if (!stream.AtEnd()) return refuse("It holds more records than its map group's size.");
    NoteFilledMaps(targets);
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
