// Client mode: the configuration's correspondence files replayed texel by
// texel. Each group's file is inflated once, as a stream, a block of rows of
// records at a time, and every channel of the group is filled from the same
// rows. Inflating is serial; sampling is not: while one thread inflates the
// next block, the worker pool samples those already inflated.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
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

// Reads little-endian records whatever the machine (only called where it
// is not little-endian).
[[maybe_unused]] TVX_CorrespondenceRecord DecodeRecord(const unsigned char* in)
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

// Rows of records inflated in blocks and handed to the worker pool: one
// thread at a time inflates the next block into a free buffer (inflating
// cannot be split), the others sample the blocks already inflated; a buffer
// is free again once its block is sampled. Every worker takes whichever work
// there is, inflating first, so that a pool that runs the workers one after
// another on one thread (a busy pool) still does it all.
//
// The inflating thread never waits for a lock the samplers hold: on a
// loaded machine a thread that blocks waits for the scheduler, and the
// inflating is what the whole pass waits for. Blocks and buffers are handed
// over through counters; an idle worker sleeps on `events`, which every
// change of the work to do advances.
class RowBlockPipeline {
public:
    enum class Outcome { Done, ReadFailed, SampleFailed, Stopped };

    // `read(records, first row, rows)` fills a buffer and says whether it
    // could; `sample(records, first row, rows, worker)` says whether the rows
    // were sound; `tick()`, called on the thread that runs the pipeline
    // between blocks, says whether to go on; `idle()`, called by a worker
    // that finds nothing to inflate or sample, runs a piece of other work
    // and says whether there was any (what is left when the rows are done
    // stays for the caller).
    template <class Read, class Sample, class Tick, class Idle>
    static Outcome Run(int width, int height, Read&& read, Sample&& sample, Tick&& tick, Idle&& idle, int workers)
    {
        RowBlockPipeline pipeline(width, height, workers);
        const std::thread::id caller = std::this_thread::get_id();
        auto work = [&](const TThreadCruncher_ArrayInfo& info) {
            pipeline.Work(info.threadIndex, std::this_thread::get_id() == caller, read, sample, tick, idle);
        };
        if (ThreadCruncher && workers > 1)
            ThreadCruncher->ProcessArray(workers, 1, work);
        else
            work(TThreadCruncher_ArrayInfo{0, 1, 0, 1, nullptr});
        return pipeline.outcome;
    }

    // Rows per block: some hundred kilobytes of records, small enough that
    // the last block's sampling, which nothing overlaps, is short, and large
    // enough that zlib's copy of each piece's end into its window is not.
    static int BlockRows(int width, int height)
    {
        return std::clamp(static_cast<int>((256 << 10) / (static_cast<size_t>(width) * 12)), 1, height);
    }

private:
    struct Buffer {
        std::vector<TVX_CorrespondenceRecord> records;
        std::atomic<int> nextBlock{0};  // the block it may take next: the one before it is sampled
    };

    RowBlockPipeline(int width, int height, int workers)
        : height(height), blockRows(BlockRows(width, height)), blockCount((height + blockRows - 1) / blockRows),
          // Two buffers a worker: one being sampled, one inflated and waiting.
          buffers(static_cast<size_t>(std::clamp(2 * workers, 1, blockCount)))
    {
        for (size_t b = 0; b < buffers.size(); ++b) {
            buffers[b].records.resize(static_cast<size_t>(width) * blockRows);
            buffers[b].nextBlock.store(static_cast<int>(b), std::memory_order_relaxed);
        }
    }

    Buffer& BufferOf(int block) { return buffers[static_cast<size_t>(block) % buffers.size()]; }
    int Rows(int block) const { return std::min(blockRows, height - block * blockRows); }

    template <class Read, class Sample, class Tick, class Idle>
    void Work(int worker, bool onCaller, Read& read, Sample& sample, Tick& tick, Idle& idle)
    {
        try {
            for (;;) {
                const uint32_t seen = events.load(std::memory_order_acquire);
                if (stopped.load(std::memory_order_acquire) || sampled.load(std::memory_order_acquire) == blockCount)
                    return;
                bool worked = false;
                // Inflate while a buffer is free; one thread at a time.
                if (inflated.load(std::memory_order_acquire) < blockCount &&
                    !reading.exchange(true, std::memory_order_acquire)) {
                    for (int block = inflated.load(std::memory_order_relaxed);
                         block < blockCount && !stopped.load(std::memory_order_relaxed); ++block) {
                        Buffer& buffer = BufferOf(block);
                        if (buffer.nextBlock.load(std::memory_order_acquire) != block) break;
                        if (!read(buffer.records.data(), block * blockRows, Rows(block))) {
                            Stop(Outcome::ReadFailed);
                            break;
                        }
                        inflated.store(block + 1, std::memory_order_release);
                        Announce(false);
                        worked = true;
                        if (onCaller && !tick()) Stop(Outcome::Stopped);
                    }
                    // A buffer freed since it looked changed `events`: this
                    // worker then looks again before it sleeps.
                    reading.store(false, std::memory_order_release);
                }
                // Sample the next block inflated and not yet taken.
                int block = taken.load(std::memory_order_relaxed);
                bool claimed = false;
                while (!claimed && block < inflated.load(std::memory_order_acquire))
                    claimed = taken.compare_exchange_weak(block, block + 1, std::memory_order_acq_rel);
                if (claimed && !stopped.load(std::memory_order_relaxed)) {
                    Buffer& buffer = BufferOf(block);
                    const bool sound = sample(buffer.records.data(), block * blockRows, Rows(block), worker);
                    buffer.nextBlock.store(block + static_cast<int>(buffers.size()), std::memory_order_release);
                    if (!sound) Stop(Outcome::SampleFailed);
                    Announce(sampled.fetch_add(1, std::memory_order_acq_rel) + 1 == blockCount);
                    worked = true;
                    if (onCaller && !tick()) Stop(Outcome::Stopped);
                }
                // Other work while the rows wait for the inflating; the
                // caller's thread keeps to the rows (it ticks the progress).
                if (!worked && !onCaller && idle()) worked = true;
                if (!worked) events.wait(seen, std::memory_order_acquire);
            }
        } catch (...) {
            // The others must not wait for a block that will never come.
            Stop(Outcome::Stopped);
            throw;
        }
    }

    // Work appeared (or ended, when `everyone`): sleepers look again.
    void Announce(bool everyone)
    {
        events.fetch_add(1, std::memory_order_acq_rel);
        if (everyone)
            events.notify_all();
        else
            events.notify_one();  // any worker takes any work
    }
    // The first reason to stop stays.
    void Stop(Outcome why)
    {
        bool expected = false;
        if (stopping.compare_exchange_strong(expected, true)) outcome = why;
        stopped.store(true, std::memory_order_release);
        Announce(true);
    }

    const int height, blockRows, blockCount;
    std::vector<Buffer> buffers;
    std::atomic<int> inflated{0};  // blocks 0 .. inflated - 1 are in their buffers
    std::atomic<int> taken{0};     // blocks 0 .. taken - 1 went to samplers
    std::atomic<int> sampled{0};   // blocks sampled
    std::atomic<bool> reading{false}, stopping{false}, stopped{false};
    std::atomic<uint32_t> events{0};
    Outcome outcome = Outcome::Done;  // written once, under `stopping`, read after the workers end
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
        row.image = target;
        row.pixels = pixels;
        row.bytesPerPixel = target->GetBytesPerPixel();
        targets.push_back(row);
    }
    return targets;
}

TVX_TransTextureTransferTool::SourceMapTable TVX_TransTextureTransferTool::MakeSourceMapTable(
    const std::vector<RowTarget>& targets) const
{
    // The mesh answers by the polygon's material: any polygon of the material
    // gives its answer.
    const int materials = std::max(sourceMesh->GetMaterialCount(), 0);
    std::vector<int> polygonOf(static_cast<size_t>(materials), -1);
    for (int p = 0; p < sourceMesh->GetPolygonCount(); ++p) {
        const int material = sourceMesh->vGetPolyM(p);
        if (material >= 0 && material < materials && polygonOf[static_cast<size_t>(material)] < 0)
            polygonOf[static_cast<size_t>(material)] = p;
    }
    SourceMapTable table(static_cast<size_t>(materials) * targets.size());
    for (int m = 0; m < materials; ++m) {
        const int polygon = polygonOf[static_cast<size_t>(m)];
        if (polygon < 0) continue;
        for (size_t t = 0; t < targets.size(); ++t)
            if (TKZMMaterialMapSource* map = sourceMesh->GetMapFromPolygon(targets[t].entry->channel, polygon)) {
                SourceImage& image = table[static_cast<size_t>(m) * targets.size() + t];
                image.pixels = map->GetPixels();
                image.width = map->GetWidth();
                image.height = map->GetHeight();
                image.bytesPerPixel = map->GetBytesPerPixel();
            }
    }
    return table;
}

int TVX_TransTextureTransferTool::SampleRow(const TVX_CorrespondenceRecord* records, int width, int y,
                                            std::vector<RowTarget>& targets, int& lastMaterial,
                                            const SourceMapTable* table)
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
            for (size_t t = 0; t < targets.size(); ++t) {
                RowTarget& target = targets[t];
                target.source = nullptr;
                if (table) {
                    const size_t at = static_cast<size_t>(material) * targets.size() + t;
                    if (material >= 0 && at < table->size()) {
                        const SourceImage& image = (*table)[at];
                        target.source = image.pixels;
                        target.sourceWidth = image.width;
                        target.sourceHeight = image.height;
                        target.sourceBytesPerPixel = image.bytesPerPixel;
                    }
                } else if (TKZMMaterialMapSource* map =
                               sourceMesh->GetMapFromPolygon(target.entry->channel, record.polygon)) {
                    target.source = map->GetPixels();
                    target.sourceWidth = map->GetWidth();
                    target.sourceHeight = map->GetHeight();
                    target.sourceBytesPerPixel = map->GetBytesPerPixel();
                }
                if (target.sourceWidth < 1 || target.sourceHeight < 1 || target.sourceBytesPerPixel < 3)
                    target.source = nullptr;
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

namespace {

// "Error decompressing file ..." with the reason; status 7.
bool RefuseFile(TVX_TransTextureTransferTool& engine, const std::string& path, const char* why)
{
    OS.ErrorMessage("Error decompressing file %s\n\n%s", path.c_str(), why);
    engine.SetStatus(eTransTextureTransfer_CorrespondenceFailed);
    return false;
}

// Little-endian on disk; elsewhere decoded in place (record i's bytes lie where it stands).
void DecodeRecords(TVX_CorrespondenceRecord* records, size_t count)
{
    if constexpr (std::endian::native != std::endian::little) {
        auto* bytes = reinterpret_cast<unsigned char*>(records);
        for (size_t i = 0; i < count; ++i) records[i] = DecodeRecord(bytes + i * 12);
    }
}

const char* SampleFault(int code)
{
    return code == 1 ? "It names a polygon the source figure does not have."
                     : "It holds a texture coordinate that is not a number.";
}

constexpr const char* kTooFew = "It holds fewer records than its map group's size needs, or it is damaged.";
constexpr const char* kTooMany = "It holds more records than its map group's size.";

}  // namespace

bool TVX_TransTextureTransferTool::TransferGroupFromCorrespondenceFile(MapGroupInfo* group,
                                                                       const std::vector<TVX_DestMapInfo*>& entries)
{
    const std::string path = CorrespondenceFileName(config->folder, group->name);
    InflateStream stream(path.c_str());
    if (!stream.IsOpen()) return RefuseFile(*this, path, "The file cannot be opened.");
    const int width = group->width, height = group->height;
    std::vector<RowTarget> targets = MakeRowTargets(entries, width, height);
    const SourceMapTable table = MakeSourceMapTable(targets);
    // Each worker samples with its own copy of the targets (the source map
    // of its current material, whether it wrote).
    const int workers = ThreadCruncher ? std::max(ThreadCruncher->GetSlotCount(), 1) : 1;
    std::vector<std::vector<RowTarget>> perWorker(static_cast<size_t>(workers), targets);
    std::vector<int> lastMaterials(static_cast<size_t>(workers), -2);
    // The progress as often as a pass row by row gives it, every tenth of
    // the rows: false once cancelled.
    const int step = std::max(1, height / 10);
    std::atomic<int> rowsDone{0};
    int reported = 0;
    auto report = [&](int done) {
        for (; reported + step <= done; reported += step) {
            SetProgress(progress);
            if (cancelled) return false;
        }
        return true;
    };
    const auto outcome = RowBlockPipeline::Run(
        width, height,
        [&](TVX_CorrespondenceRecord* records, int, int rows) {
            const size_t count = static_cast<size_t>(width) * rows;
            if (!stream.Read(reinterpret_cast<unsigned char*>(records), count * 12)) return false;
            DecodeRecords(records, count);
            return true;
        },
        [&](const TVX_CorrespondenceRecord* records, int first, int rows, int worker) {
            const size_t w = static_cast<size_t>(worker);
            for (int row = 0; row < rows; ++row)
                if (SampleRow(records + static_cast<size_t>(row) * width, width, first + row, perWorker[w],
                              lastMaterials[w], &table) != 0)
                    return false;  // the pass in file order names the fault
            rowsDone += rows;
            return true;
        },
        [&] { return report(rowsDone.load()); },
        // The destination's overdraw buffers, drawn band by band meanwhile.
        [&] { return pendingOverdraw && pendingOverdraw->RunNextJob(); }, workers);
    if (outcome == RowBlockPipeline::Outcome::Stopped) return false;  // cancelled
    if (outcome != RowBlockPipeline::Outcome::Done) {
        // Blocks past the fault may have been sampled already: the maps go
        // back to their fill colour, and one pass in file order leaves what
        // it leaves and refuses the file with its own reason.
        for (RowTarget& target : targets) target.image->ClearToColor(FillColourOf(target.entry->channel).data());
        return TransferGroupInFileOrder(group, targets);
    }
    // The rest of the progress, when other threads sampled the last rows.
    if (!report(height)) return false;
    if (!stream.AtEnd()) return RefuseFile(*this, path, kTooMany);
    for (const std::vector<RowTarget>& each : perWorker)
        for (size_t t = 0; t < targets.size(); ++t) targets[t].wrote = targets[t].wrote || each[t].wrote;
    NoteFilledMaps(targets);
    return true;
}

bool TVX_TransTextureTransferTool::TransferGroupInFileOrder(MapGroupInfo* group, std::vector<RowTarget>& targets)
{
    const std::string path = CorrespondenceFileName(config->folder, group->name);
    InflateStream stream(path.c_str());
    if (!stream.IsOpen()) return RefuseFile(*this, path, "The file cannot be opened.");
    const int width = group->width, height = group->height;
    // A megabyte of records at a time: a file that ends early leaves the
    // rows of the whole blocks before its end.
    const int blockRows = std::clamp(static_cast<int>((1 << 20) / (static_cast<size_t>(width) * 12)), 1, height);
    std::vector<TVX_CorrespondenceRecord> records(static_cast<size_t>(width) * blockRows);
    const int step = std::max(1, height / 10);
    int lastMaterial = -2;
    for (int first = 0; first < height; first += blockRows) {
        const int rows = std::min(blockRows, height - first);
        const size_t count = static_cast<size_t>(width) * rows;
        if (!stream.Read(reinterpret_cast<unsigned char*>(records.data()), count * 12))
            return RefuseFile(*this, path, kTooFew);
        DecodeRecords(records.data(), count);
        for (int row = 0; row < rows; ++row) {
            const int y = first + row;
            if (const int fault = SampleRow(records.data() + static_cast<size_t>(row) * width, width, y, targets,
                                            lastMaterial))
                return RefuseFile(*this, path, SampleFault(fault));
            if ((y + 1) % step == 0) {
                SetProgress(progress);
                if (cancelled) return false;
            }
        }
    }
    if (!stream.AtEnd()) return RefuseFile(*this, path, kTooMany);
    NoteFilledMaps(targets);
    return true;
}

void TVX_TransTextureTransferTool::PerformTransfer_Client()
{
    // However the fill ends, the buffers are whole afterwards.
    struct FinishOverdraw {
        TVX_TransTextureTransferTool& engine;
        ~FinishOverdraw() { engine.FinishDestOverdraw(); }
    } finish{*this};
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
