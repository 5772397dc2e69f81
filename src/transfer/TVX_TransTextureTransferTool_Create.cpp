// Create mode: the correspondence computed from the two figures' geometry.
// Every source texel that a source triangle covers becomes a voxel (its 3D
// point, bleed group, texture coordinate and polygon) in a grid of k-d trees;
// every destination texel that a destination triangle covers then takes the
// nearest voxel of its own bleed group. The records of a group go into a raw
// temporary file that starts as "no source" everywhere; only a group that
// completed is compressed, through a temporary name, into its "S2D_" file.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/formats/TVX_gzip.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_VoxelTreeGrid.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "transfer/TVX_TransTextureTransferTool.h"
#include "transfer/TVX_TransTextureTransferTool_Voxel.h"

namespace transfer_create {

// The process-wide lock around the writing of correspondence records: 0 free, 1 taken.
std::atomic<int> recordWriteLock{0};

// Holds the lock for exactly one scope, so a writer that returns early on a failed write still
// frees it. It is not re-entrant: a thread that builds a second guard while holding the first
// spins forever.
class RecordWriteGuard {
public:
    RecordWriteGuard()
    {
        int expected = 0;
        // A failed exchange stores the value it saw into expected. Without the reset to 0 in the
        // loop, the next attempt would compare 1 with 1 and "take" a lock another thread holds.
        // The weak form may also fail for no reason, which the loop absorbs.
        while (!recordWriteLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            expected = 0;
            std::this_thread::yield();
        }
    }
    // The release pairs with the acquire above, so the next holder sees the file position and
    // buffer as this one left them.
    ~RecordWriteGuard() { recordWriteLock.store(0, std::memory_order_release); }
    // A copy would free the lock a second time, possibly while another thread holds it.
    RecordWriteGuard(const RecordWriteGuard&) = delete;
    RecordWriteGuard& operator=(const RecordWriteGuard&) = delete;
};

// The intervals are closed, so boxes that only touch count as overlapping. A box still in its
// inverted start state (1e30 to -1e30) overlaps no ordinary box.
bool BoxesOverlap(const float* loA, const float* hiA, const float* loB, const float* hiB)
{
    for (int a = 0; a < 3; ++a)
        if (hiA[a] < loB[a] || loA[a] > hiB[a]) return false;
    return true;
}

// The polygons of the mesh whose material binds `binding` in some channel.
std::vector<int> PolygonsUsing(TVX_Mesh* mesh, const TKZMMaterialMap* binding)
{
    std::vector<int> list;
    // Starts at -2 rather than -1, so that a first polygon with material index -1 is still looked
    // up.
    int lastMaterial = -2;
    bool uses = false;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int m = mesh->vGetPolyM(p);
        // Runs of polygons with the same material reuse one answer. The polygons come out in
        // ascending order, which keeps such runs together for the bleed lookup later.
        if (m != lastMaterial) {
            lastMaterial = m;
            const TKZMMaterial* material = mesh->materials->Get(m);
            uses = material && material->IsMapInMaterial(binding);
        }
        if (uses) list.push_back(p);
    }
    return list;
}

// The "bleedGroup" of each polygon's material, looked up again only when the material changes.
class BleedIndex {
public:
    explicit BleedIndex(TVX_Mesh* mesh) : mesh(mesh) {}
    unsigned char Of(int polygon)
    {
        const int material = mesh->vGetPolyM(polygon);
        if (material != lastMaterial) {
            lastMaterial = material;
            const TKZMMaterial* found = mesh->materials->Get(material);
            // The key keeps only the low 8 bits of the property, so 256 would land in group 0. A
            // material that is not found also gets 0 and therefore matches the voxels of group 0.
            key = found ? static_cast<unsigned char>(found->PropertyInt("bleedGroup")) : 0;
        }
        return key;
    }

private:
    TVX_Mesh* mesh;
    int lastMaterial = -2;
    unsigned char key = 0;
};

// Rasterizes the fan triangles of the polygons of `list` whose 3D box (and
// the triangle's own) meets the entry's box; the count of triangles handed
// to the rasterizer. Polygons without texture vertices have no place in
// texel space and are left out.
int RasterizeFans(TVX_Mesh* mesh, const std::vector<int>& list, const TVX_DestMapInfo& entry,
                  VoxelRasterizer& rasterizer)
{
    BleedIndex bleed(mesh);
    int rasterized = 0;
    for (int p : list) {
        const int n = mesh->vGetPolyN(p);
        // Fewer than three corners give no triangle. The texture vertex check has to come before
        // rasterizing, because it also rejects indexes outside the mesh's list.
        if (n < 3 || !TVX_TransTextureTransferTool::PolygonHasTextureVertices(mesh, p)) continue;
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < n; ++k) {
            const float* x = mesh->resolvedVertices.Element(mesh->vGetPolyV(p, k));
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], x[a]);
                hi[a] = std::max(hi[a], x[a]);
            }
        }
        // Rejects the whole polygon before any work per triangle; the bleed key is looked up only
        // for polygons that pass.
        if (!BoxesOverlap(lo, hi, entry.boxMin, entry.boxMax)) continue;
        const unsigned char key = bleed.Of(p);
        // Triangle i joins corners 0, i - 1 and i: a quad gives (0, 1, 2) for i = 2 and (0, 2, 3)
        // for i = 3.
        for (int i = 2; i < n; ++i) {
            float tlo[3] = {1e30f, 1e30f, 1e30f}, thi[3] = {-1e30f, -1e30f, -1e30f};
            for (const int corner : {0, i - 1, i}) {
                const float* x = mesh->resolvedVertices.Element(mesh->vGetPolyV(p, corner));
                for (int a = 0; a < 3; ++a) {
                    tlo[a] = std::min(tlo[a], x[a]);
                    thi[a] = std::max(thi[a], x[a]);
                }
            }
            // The box of a large polygon can meet the tile where this one triangle does not, so
            // each triangle is tested on its own too.
            if (!BoxesOverlap(tlo, thi, entry.boxMin, entry.boxMax)) continue;
            rasterizer.RasterizeFanTriangle(p, i, key);
            ++rasterized;
        }
    }
    return rasterized;
}

// Records as the file holds them: little-endian whatever the machine.
void ToFileOrder(TVX_CorrespondenceRecord* records, size_t count)
{
    // On a little-endian machine nothing is left of this body. Elsewhere the 12 bytes of a record
    // are swapped as three 32-bit words; swapping twice restores them, so one function serves both
    // writing and reading.
    if constexpr (std::endian::native != std::endian::little)
        for (size_t i = 0; i < count; ++i) {
            uint32_t words[3];
            std::memcpy(words, &records[i], 12);
            for (uint32_t& word : words) word = __builtin_bswap32(word);
            std::memcpy(&records[i], words, 12);
        }
}

// Seek and write are two steps on one shared file position. Threads that share the file must hold
// a RecordWriteGuard across the call, or one thread's seek could redirect another's data.
bool WriteAt(FILE* file, long long offset, const void* data, size_t bytes)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && fwrite(data, 1, bytes, file) == bytes;
}

}  // namespace transfer_create

// What the slices of one tile's matching share.
struct TVX_TransTextureTransferTool::VectorMapJob {
    TVX_TransTextureTransferTool* engine = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_DestMapInfo* entry = nullptr;
    VoxelRasterizer* rasterizer = nullptr;  // its tables: the texels' 3D points and bleed keys
    const unsigned char* coverage = nullptr;  // 255 where a destination triangle shaded the texel
    int width = 0;                            // of the map
    // Counts finished rows over all slices, so that progress reflects the whole tile and not just
    // the share of one thread.
    std::atomic<int> rowsDone{0};
    std::atomic<bool> stop{false};            // the slices' view of `cancelled`
    // Set by a slice and read by the calling thread after the slices end, which then reports the
    // error once.
    std::atomic<bool> writeFailed{false};
};

// True only if every corner has an index inside the mesh's texture vertex list. Callers rely on
// this before they read texture vertices by index; a polygon without corners gives false.
bool TVX_TransTextureTransferTool::PolygonHasTextureVertices(const TVX_Mesh* mesh, int polygon)
{
    const int n = mesh->vGetPolyN(polygon), count = mesh->GetTVertexCount();
    for (int k = 0; k < n; ++k) {
        const int vt = mesh->vGetPolyVT(polygon, k);
        if (vt < 0 || vt >= count) return false;
    }
    return n > 0;
}

bool TVX_TransTextureTransferTool::CheckFigureHasTextureCoordinates(TVX_Mesh* mesh)
{
    // One usable polygon is enough for the figure to pass. A null mesh skips the loop and ends in
    // the error message with an empty name.
    for (int p = 0; mesh && p < mesh->GetPolygonCount(); ++p)
        if (PolygonHasTextureVertices(mesh, p)) return true;
    const TVX_Object* object = mesh ? mesh->GetOwnerObject() : nullptr;
    OS.ErrorMessage("The object %s has no texture coordinates: UV mapping is necessary for the texture transfer.",
                    object ? object->GetName() : "");
    return false;
}

// Compares the map source by pointer and the channel by name, and stops at the first match. A null
// mesh gives false.
bool TVX_TransTextureTransferTool::IsMapSourceUsedInChannel(TVX_Mesh* mesh, TKZMMaterialMapSource* map,
                                                            const std::string& channel)
{
    for (int m = 0; mesh && m < mesh->GetMaterialCount(); ++m)
        if (const TKZMMaterial* material = mesh->materials->Get(m))
            for (const TKZMMaterialChannel* c : material->Channels().items)
                if (c && channel == c->GetName() && c->GetMapSource() == map) return true;
    return false;
}

// Hands the raw file to visit in blocks of whole rows, from row 0 upwards, as (records, first row,
// row count). The buffer is reused, so the records are valid only during the call. A false result
// can come after some blocks were already visited.
template <class Visit>
bool TVX_TransTextureTransferTool::ReadRawRows(MapGroupInfo* group, Visit&& visit)
{
    FILE* file = group ? group->writeFile : nullptr;
    if (!file || group->width <= 0 || group->height <= 0) return false;
    // The stream was last written to, and C requires a flush or a seek before reading from it. The
    // seek also brings the reading back to the first record.
    if (fflush(file) != 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
    const int width = group->width, height = group->height;
    // Some hundred kilobytes at a time.
    const int blockRows = std::clamp(static_cast<int>((1 << 20) / (static_cast<size_t>(width) * 12)), 1, height);
    // For a width of 4096 a row takes 49152 bytes, so 1048576 / 49152 gives 21 rows per block.
    // Above 87381 texels the division gives 0 and the clamp raises it to one row.
    std::vector<TVX_CorrespondenceRecord> records(static_cast<size_t>(width) * blockRows);
    for (int first = 0; first < height; first += blockRows) {
        // The last block holds only the rows that remain, so the read does not ask for more than
        // the file has.
        const int rows = std::min(blockRows, height - first);
        const size_t count = static_cast<size_t>(width) * rows;
        if (fread(records.data(), 12, count, file) != count) return false;
        transfer_create::ToFileOrder(records.data(), count);  // the same swap reads them back
        visit(records.data(), first, rows);
    }
    return true;
}

void TVX_TransTextureTransferTool::TransferVoxelsToDestViaSourceToDestMap(TVX_DestMapInfo* entry)
{
    if (!entry || !entry->map || !entry->group || !entry->group->writeFile) return;
    TVX_MapManager* maps = App && App->GetWorkerManager() ? App->GetWorkerManager()->MapManager() : nullptr;
    TKZMMaterialMapSource* target = maps ? maps->GetEditTarget(entry->map, true) : nullptr;
    if (!target) target = entry->map;
    const int width = target->GetWidth(), height = target->GetHeight();
    // Records are found by row and column of the group's size. With another width every row after
    // the first would be read from the wrong place.
    if (width != entry->group->width || height != entry->group->height) return;
    std::vector<RowTarget> targets = MakeRowTargets({entry}, width, height);
    // Lives outside the visitor, so the material last seen carries over from row to row and from
    // block to block.
    int lastMaterial = -2;
    ReadRawRows(entry->group, [&](const TVX_CorrespondenceRecord* records, int first, int rows) {
        for (int row = 0; row < rows && !targets.empty(); ++row)
            SampleRow(records + static_cast<size_t>(row) * width, width, first + row, targets, lastMaterial);
    });
    NoteFilledMaps(targets);
}

void TVX_TransTextureTransferTool::PushUnusedSourceMapsToVirtualMemory(const TVX_DestMapInfo* entry)
{
    if (!entry || !entry->group || !sourceMesh) return;
    std::set<TKZMMaterialMapSource*> used;
    const int polygons = sourceMesh->GetPolygonCount();
    int lastMaterial = -1;
    const bool read = ReadRawRows(entry->group, [&](const TVX_CorrespondenceRecord* records, int, int rows) {
        // Goes through the records of the whole group, not just the entry's tile, because the
        // sampling that follows reads all of them.
        for (size_t i = 0; i < static_cast<size_t>(rows) * entry->group->width; ++i) {
            const int polygon = records[i].polygon;
            // Filters out texels without a source and indexes the present source mesh does not
            // have, before the index reaches vGetPolyM.
            if (polygon < 0 || polygon >= polygons) continue;
            // The map only changes with the source material.
            const int material = sourceMesh->vGetPolyM(polygon);
            if (material == lastMaterial) continue;
            lastMaterial = material;
            if (TKZMMaterialMapSource* map = sourceMesh->GetMapFromPolygon(entry->channel, polygon)) used.insert(map);
        }
    });
    if (!read) return;  // what the records use is not known: keep every map
    for (int i = 0; i < sourceMesh->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = sourceMesh->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
        // A map is pushed out only when no record leads to it through this entry's channel.
        if (map && !used.count(map)) map->PushPixelsToVirtualMemory();
    }
}

void TVX_TransTextureTransferTool::PushUnusedMeshMapsToVirtualMemory(TVX_Mesh* mesh, const TVX_DestMapInfo* entry)
{
    // A figure's maps can take far more memory than one tile's work needs:
    // only the map being made stays in, each other map goes with its
    // overdraw buffer and comes back when next touched.
    if (!mesh || !entry) return;
    for (int i = 0; i < mesh->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = mesh->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
        if (!map || map == entry->map) continue;
        map->PushPixelsToVirtualMemory();
        map->overdrawBuffer.PushPixelsToVirtualMemory();
    }
}

std::string TVX_TransTextureTransferTool::CorrespondenceWriteFolder() const
{
    const std::string user = TVX_UserSkinshiftDataFolder(), installed = TVX_InstalledSkinshiftDataFolder();
    const std::string& folder = config->folder;
    // rfind with position 0 is a prefix test: a folder already under the user's data is used as it
    // is.
    if (folder.rfind(user, 0) == 0) return folder;
    // Keeps the path below the installed folder: with "/app/data/" installed, "/app/data/set/"
    // becomes "set/" under the user's folder.
    if (folder.rfind(installed, 0) == 0) return user + folder.substr(installed.size());
    // A folder elsewhere: the user's folder of the same last name.
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // "/work/maps//" is trimmed to "/work/maps" and gives "maps/" under the user's folder. Without
    // any slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is taken.
    return user + trimmed.substr(trimmed.find_last_of('/') + 1) + "/";
}

void TVX_TransTextureTransferTool::SetupTreeGrid(TVX_DestMapInfo* entry)
{
    TKZMTimer timer;
    timer.Start();
    // One cell per boundsMargin of box length, rounded down and held to 1 to 100 per axis. A
    // length of 5 with margin 0.3 gives 16 cells of 0.3125; rounding down keeps cells at least a
    // margin wide unless the whole box is thinner. The margin must be greater than zero.
    for (int a = 0; a < 3; ++a)
        gridCells[a] = std::clamp(static_cast<int>((entry->boxMax[a] - entry->boxMin[a]) / boundsMargin), 1, 100);
    voxelGrid->Init(gridCells[0], gridCells[1], gridCells[2]);
    voxelGrid->SetMinMax(entry->boxMin, entry->boxMax);
    voxelGrid->margin = boundsMargin;
    voxelGrid->useMargin = false;
    if (verbose)
        OS.PrintMessage("For map group %s, grid->Init  time:%.3f", entry->group->name.c_str(), timer.Read());
}

bool TVX_TransTextureTransferTool::PopulateGridWithSourceVoxels(TVX_DestMapInfo* entry, int stage)
{
    int rasterized = 0;
    for (int i = 0; i < sourceMesh->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = sourceMesh->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
        // Only maps that feed the entry's channel supply voxels; the source figure's other maps
        // would add texels of the wrong layout.
        if (!map || !IsMapSourceUsedInChannel(sourceMesh, map, entry->channel)) continue;
        // A rasterizer is tied to one map, whose texels it walks, so each map gets its own. All of
        // them feed the same grid.
        VoxelRasterizer rasterizer(sourceMesh, map, voxelGrid.get(), static_cast<eVoxelStage>(stage));
        rasterized += transfer_create::RasterizeFans(sourceMesh, transfer_create::PolygonsUsing(sourceMesh, binding),
                                                     *entry, rasterizer);
    }
    // True means that at least one triangle reached the rasterizer, not that a voxel came out of
    // it.
    return rasterized > 0;
}

void TVX_TransTextureTransferTool::OnBeginStage(int stage)
{
    // Runs after the count pass has ended and before the first voxel is stored, the point between
    // the passes at which the trees are created.
    if (stage == eVoxelStage_Populate && !voxelGrid->CreateTrees()) SetStatus(eTransTextureTransfer_GridFailed);
}

void TVX_TransTextureTransferTool::OnEndStage(int stage)
{
    if (stage == eVoxelStage_Populate && !voxelGrid->AfterPopulateVoxels())
        SetStatus(eTransTextureTransfer_GridFailed);
}

bool TVX_TransTextureTransferTool::PerformMultiStageVoxelPopulation(TVX_DestMapInfo* entry)
{
    // The order matters: the first pass counts, the second fills. Both must walk the same
    // triangles, so mesh, entry and grid may not change between them.
    for (const int stage : {eVoxelStage_Count, eVoxelStage_Populate}) {
        TKZMTimer timer;
        timer.Start();
        OnBeginStage(stage);
        if (status != eTransTextureTransfer_OK) return false;
        // An empty tile returns false with the status still OK, while a failure returns false with
        // the status set. The caller needs the status to tell the two apart.
        if (!PopulateGridWithSourceVoxels(entry, stage) || status != eTransTextureTransfer_OK) return false;
        OnEndStage(stage);
        if (status != eTransTextureTransfer_OK) return false;
        if (verbose)
            OS.PrintMessage("For map group %s, stage:%d  time:%.3f", entry->group->name.c_str(), stage,
                            timer.Read());
    }
    return true;
}

void TVX_TransTextureTransferTool::BeginWritingMapGroup(MapGroupInfo* group)
{
    std::string path;
    if (!OS.GetTemporaryFileNameInSystemTemp(path, "tmp")) {
        OS.ErrorMessage("%s", "Error getting temp file.");
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    // Opened for reading as well as writing, because ReadRawRows later reads the records back
    // through this same handle.
    FILE* file = fopen(path.c_str(), "wb+");
    if (!file) {
        OS.ErrorMessage("Cannot write the file %s", path.c_str());
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    // Stored before the fill below, so that the Clean call on a failed write already finds the
    // handle and the name in the group.
    group->writeFile = file;
    group->tempFileName = path;
    // Every record starts as "no source": tiles without a source and texels
    // no destination triangle covers are never written, and a hole in the
    // file would read as polygon 0.
    const size_t width = static_cast<size_t>(std::max(group->width, 0));
    std::vector<TVX_CorrespondenceRecord> row(width);
    transfer_create::ToFileOrder(row.data(), row.size());
    for (int y = 0; y < group->height; ++y)
        if (fwrite(row.data(), 12, width, file) != width) {
            OS.ErrorMessage("Error writing the file %s", path.c_str());
            group->Clean();
            SetStatus(eTransTextureTransfer_CorrespondenceFailed);
            return;
        }
}

void* TVX_TransTextureTransferTool::TransferVoxelsToDestViaVectorMap_ThreadFunc(void* argument)
{
    // Unpacks the job and forwards to the member function. TransferVoxelsToDestViaVectorMap also
    // calls this directly when there is no thread pool.
    auto* info = static_cast<TThreadCruncher_ArrayInfo*>(argument);
    auto* job = static_cast<VectorMapJob*>(info->data);
    job->engine->TransferVoxelsToDestViaVectorMap_ProcessSubArray(*info, *job);
    return nullptr;
}

void TVX_TransTextureTransferTool::TransferVoxelsToDestViaVectorMap_ProcessSubArray(
    const TThreadCruncher_ArrayInfo& info, VectorMapJob& job)
{
    const TVX_DestMapInfo& entry = *job.entry;
    const int x0 = entry.texelMin[0], x1 = entry.texelMax[0], y0 = entry.texelMin[1], y1 = entry.texelMax[1];
    const int width = job.width, slices = std::max(info.threadCount, 1);
    // The search limit is passed as a squared distance: a margin of 0.5 becomes 0.25.
    const float window = boundsMargin * boundsMargin;
    const float* positions = job.rasterizer->positionTable;
    const unsigned char* keys = job.rasterizer->keyTable;
    FILE* file = entry.group->writeFile;
    // At least 1, since tiles with fewer than ten rows would otherwise divide by zero below. A
    // tile of 45 rows gives 4, so the user is asked up to eleven times.
    const int tenth = std::max(1, (y1 - y0) / 10);
    // The result holder and the row buffer belong to one slice, so the matching itself needs no
    // lock.
    TVX_ClosestVoxels closest(1);
    std::vector<TVX_CorrespondenceRecord> row(static_cast<size_t>(std::max(x1 - x0, 0)));
    int reported = 0;
    // Slices take interleaved rows: with four slices and y0 = 100, slice 1 does 101, 105, 109 and
    // so on. No two slices share a row, and the item range in info plays no part.
    for (int y = y0 + info.threadIndex; y < y1; y += slices) {
        if (job.stop.load(std::memory_order_relaxed)) return;
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            TVX_CorrespondenceRecord& record = row[static_cast<size_t>(x - x0)];
            // The buffer still holds the previous row, so every record is reset first. An
            // uncovered texel, or one with no voxel within the window, then stays "no source".
            record = TVX_CorrespondenceRecord{};
            if (!job.coverage[i]) continue;
            // Passing the texel's own bleed key is what keeps a match inside its group, even where
            // another group's surface lies closer.
            voxelGrid->FindClosestVoxelsInSurroundingNodes(closest, positions + i * 3, window, keys[i], 1, false);
            if (const TVX_Voxel* voxel = closest.voxels[0]) {
                // u and v are moved as raw 4-byte patterns, because an assignment between
                // different types would convert the number. The polygon is an ordinary assignment.
                std::memcpy(&record.u, &voxel->userValues[0], 4);
                std::memcpy(&record.v, &voxel->userValues[1], 4);
                record.polygon = voxel->userValues[2];
            }
        }
        // The rows of every slice count: the calling thread alone asks the
        // user, after each tenth of the tile's rows, whether to go on.
        const int done = job.rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
        // Compares for a change and not for an exact multiple, since other slices can push the
        // count past a tenth between two looks. With 200 rows the step comes at 20, 40 and so on.
        if (info.threadIndex == 0 && done / tenth != reported) {
            reported = done / tenth;
            SetProgress(progress);
            if (cancelled) job.stop = true;
        }
        // Checked again after the matching, so that a row finished after a stop is dropped instead
        // of written.
        if (job.stop.load(std::memory_order_relaxed)) return;
        // The swap is done before the lock is taken, so other slices wait only for the seek and
        // the write.
        transfer_create::ToFileOrder(row.data(), row.size());
        transfer_create::RecordWriteGuard guard;
        // Row 2, column 10 of a map 1024 wide starts at (2048 + 10) * 12 = 24696 bytes. The 64-bit
        // cast comes first because a 16384 x 16384 map needs more than 3 billion bytes.
        const long long offset = (static_cast<long long>(y) * width + x0) * 12;
        if (!transfer_create::WriteAt(file, offset, row.data(), row.size() * 12)) {
            // Set before stop, so the failure is on record by the time the other slices begin to
            // leave.
            job.writeFailed = true;
            job.stop = true;
            return;
        }
    }
}

void TVX_TransTextureTransferTool::TransferVoxelsToDestViaVectorMap(TVX_DestMapInfo* entry)
{
    TKZMTimer timer;
    timer.Start();
    MapGroupInfo* group = entry->group;
    TVX_MapManager* maps = App && App->GetWorkerManager() ? App->GetWorkerManager()->MapManager() : nullptr;
    // The binding is needed to find the polygons that use this map; without one there is nothing
    // to rasterize, and the run fails.
    TKZMMaterialMap* binding = maps ? maps->GetMapFromSource(destMesh, entry->map, true) : nullptr;
    if (!binding) {
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    // No record goes to a file that is not open.
    if (!group->writeFile) return;
    const int width = entry->map->GetWidth(), height = entry->map->GetHeight();
    if (width != group->width || height != group->height) return;
    const size_t texels = static_cast<size_t>(width) * height;

    // The coverage: the application's byte depth buffer, at depth 1 where a
    // destination triangle shades a texel.
    TVX_DepthBuffer* depth = App ? App->GetByteDepthBuffer() : nullptr;
    TVX_DepthBuffer ownDepth;
    if (!depth) depth = &ownDepth;
    if (!depth->ResizeWithType(width, height, eDepthBufferType_UnsignedByte) || !depth->GetDataUC()) {
        OS.ErrorMessage("Error creating new map %s, ( %dx%d)", entry->map->GetName(), width, height);
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    // The application's buffer may still hold earlier depths, which would pass for coverage.
    depth->Clear();
    // Both tables span the whole map and not just the tile, since they are indexed by y * width +
    // x: three floats for the point and one byte for the key.
    std::vector<float> positions(texels * 3);
    std::vector<unsigned char> keys(texels);
    auto locks = std::make_unique<TVX_PixelLockTable>();
    TVX_PixelLockTable* lockTable = locks.get();
    VoxelRasterizer rasterizer(destMesh, entry->map, voxelGrid.get(), eVoxelStage_Dest);
    // The rasterizer gets bare pointers. The vectors, the lock table and the depth buffer must
    // neither be resized nor go away until the matching below has ended.
    rasterizer.positionTable = positions.data();
    rasterizer.keyTable = keys.data();
    rasterizer.lockTable = &lockTable;
    rasterizer.depthBuffer = depth;
    rasterizer.depthPixels = depth->GetDataUC();
    rasterizer.depthTest = true;
    rasterizer.depthBytes = true;

    // Only the group's own polygons, whose texture box meets the tile: other
    // materials may share the layout.
    std::vector<int> list;
    for (int p : transfer_create::PolygonsUsing(destMesh, binding)) {
        // A selection weight of practically zero counts as not selected; any larger weight lets
        // the polygon in.
        if (selectedOnly && destMesh->GetResolvedPSelect(p) < 1e-30f) continue;
        if (!group->MaterialInGroup(destMesh->materials->Get(destMesh->vGetPolyM(p)))) continue;
        // Must come before the box is computed, which reads the texture vertices by index without
        // a check of its own.
        if (!PolygonHasTextureVertices(destMesh, p)) continue;
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (int k = 0; k < destMesh->vGetPolyN(p); ++k) {
            const float* t = destMesh->textureVertices.Element(destMesh->vGetPolyVT(p, k));
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], t[a]);
                hi[a] = std::max(hi[a], t[a]);
            }
        }
        // Only boxes that lie fully outside the tile are skipped; one that touches the border
        // stays in.
        if (hi[0] < entry->uvMin[0] || lo[0] > entry->uvMax[0] || hi[1] < entry->uvMin[1] || lo[1] > entry->uvMax[1])
            continue;
        list.push_back(p);
    }
    // Fills the points, keys and coverage that the slices read, so it has to finish before they
    // start. If no triangle qualifies, all texels count as uncovered and the tile is written as
    // "no source".
    transfer_create::RasterizeFans(destMesh, list, *entry, rasterizer);

    VectorMapJob job;
    job.engine = this;
    job.mesh = destMesh;
    job.entry = entry;
    job.rasterizer = &rasterizer;
    job.coverage = depth->GetDataUC();
    job.width = width;
    // The job and its tables are locals of this function, so the call may return only when every
    // slice is done. The texel count is capped to fit an int; the slices divide the rows by thread
    // index and count instead.
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(static_cast<int>(std::min<size_t>(texels, INT32_MAX)),
                                     &TransferVoxelsToDestViaVectorMap_ThreadFunc, &job);
    else {
        // Without a pool the calling thread acts as slice 0 of 1: it takes every row and also asks
        // the user.
        TThreadCruncher_ArrayInfo info{0, static_cast<int>(std::min<size_t>(texels, INT32_MAX)), 0, 1, &job};
        TransferVoxelsToDestViaVectorMap_ThreadFunc(&info);
    }
    if (job.writeFailed) {
        OS.ErrorMessage("Error writing the file %s", group->tempFileName.c_str());
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    if (verbose) OS.PrintMessage("For map %s, TransferVoxelsToDest  time:%.3f", entry->map->GetName(), timer.Read());
}

bool TVX_TransTextureTransferTool::ExportSourceToDestMap(MapGroupInfo* group)
{
    if (!group->writeFile) return false;
    // Closing pushes the buffered records out to disk; the compression below opens the file by
    // name and would miss them otherwise.
    fclose(group->writeFile);
    group->writeFile = nullptr;
    const std::string folder = CorrespondenceWriteFolder();
    const std::string path = CorrespondenceFileName(folder, group->name), temporary = path + ".part";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Written whole under a temporary name first: a file that failed half
    // way never stands under the name client mode reads.
    bool ok = CompressGZipFile(temporary.c_str(), group->tempFileName.c_str());
    // Both names are in the same folder, so the rename does not cross file systems.
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        OS.ErrorMessage("Error compressing %s", path.c_str());
        return false;
    }
    OS.OS_DeleteFile(group->tempFileName.c_str(), false);
    // With handle and name both emptied, the caller's Clean finds no raw file left to deal with.
    group->tempFileName.clear();
    return true;
}

void TVX_TransTextureTransferTool::PerformTransfer_Create()
{
    SetProgress(30);
    const int n = static_cast<int>(destMaps.size());
    // A group's file stays open over consecutive entries and is finished after the last of them,
    // so the entries of one group have to stand next to each other in destMaps.
    for (int k = 0; k < n; ++k) {
        TVX_DestMapInfo* entry = destMaps[static_cast<size_t>(k)].get();
        if (!entry->valid) continue;
        if (cancelled) return;
        // Maps the entries onto 30 to 100: with four entries the steps are 47, 65, 82 and 100.
        // Invalid entries are skipped but still count, so the value can jump.
        SetProgress(30 + 70 * (k + 1) / n);
        PushUnusedMeshMapsToVirtualMemory(destMesh, entry);
        if (!entry->group) {
            SetStatus(eTransTextureTransfer_EntryWithoutGroup);
            return;
        }
        MapGroupInfo* group = entry->group;
        SetupTreeGrid(entry);
        if (status != eTransTextureTransfer_OK) return;
        // A tile without source voxels is not matched; its records stay
        // "no source" unless another channel's pass writes them.
        const bool populated = PerformMultiStageVoxelPopulation(entry);
        // Separates a failed population from an empty tile, which also returned false but left the
        // status OK.
        if (status != eTransTextureTransfer_OK) return;
        if (populated) {
            SetProgress(progress);
            if (cancelled) return;
            // Opened only at the first tile that has source voxels, so a group without any creates
            // no file at all.
            if (!group->writeFile) BeginWritingMapGroup(group);
            if (status != eTransTextureTransfer_OK) return;
            TransferVoxelsToDestViaVectorMap(entry);
            // Leaving here on a cancel skips the export, so a half-matched group does not replace
            // an existing correspondence file.
            if (status != eTransTextureTransfer_OK || cancelled) return;
        }
        // Tested for empty tiles too: the last tile of a group may have no source while earlier
        // ones have already opened the file.
        if (!IsTheNextMapGroupTheSame(entry, k + 1) && group->writeFile) {
            // This call and the next read the records through the open handle, so both must come
            // before the export, which closes it. Pushing unused maps out first makes room for the
            // sampling.
            PushUnusedSourceMapsToVirtualMemory(entry);
            TransferVoxelsToDestViaSourceToDestMap(entry);
            const bool exported = ExportSourceToDestMap(group);
            // Runs whether or not the export worked, since a failed one leaves the raw file's name
            // in the group.
            group->Clean();
            entry->map->NoLongerInUse();
            // Without its correspondence file the group's maps cannot be replayed: the run failed.
            if (!exported) {
                SetStatus(eTransTextureTransfer_CorrespondenceFailed);
                return;
            }
        }
    }
}
