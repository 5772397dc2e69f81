// Create mode: the correspondence computed from the two figures' geometry.
// Every source texel that a source triangle covers becomes a voxel (its 3D
// point, bleed group, texture coordinate and polygon) in a grid of k-d trees;
// every destination texel that a destination triangle covers then takes the
// nearest voxel of its own bleed group. The records of a group are kept in
// memory, start as "no source", and are written compressed, through a
// temporary name, only when the whole group succeeded.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/TVX_Application.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_VoxelTreeGrid.h"
#include "scene/TVX_Mesh.h"
#include "transfer/TVX_TexelCentres.h"
#include "transfer/TVX_TransTextureTransferTool.h"

namespace {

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
    int lastMaterial = -2;
    bool uses = false;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int m = mesh->vGetPolyM(p);
        if (m != lastMaterial) {
            lastMaterial = m;
            const TKZMMaterial* material = mesh->materials->Get(m);
            uses = material && material->IsMapInMaterial(binding);
        }
        if (uses) list.push_back(p);
    }
    return list;
}

unsigned char BleedKey(TVX_Mesh* mesh, int polygon)
{
    const TKZMMaterial* material = mesh->materials->Get(mesh->vGetPolyM(polygon));
    return material ? static_cast<unsigned char>(material->PropertyInt("bleedGroup")) : 0;
}

// Walks the fan triangles of the polygons of `list` whose 3D box meets the
// entry's box, in the texel space of a width x height map.
template <class Visit>
int ForEachFanTriangle(TVX_Mesh* mesh, const std::vector<int>& list, const TVX_DestMapInfo& entry, int width,
                       int height, Visit&& visit)
{
    int rasterized = 0;
    for (int p : list) {
        const int n = mesh->vGetPolyN(p);
        if (n < 3) continue;
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < n; ++k) {
            const float* x = mesh->resolvedVertices.Element(mesh->vGetPolyV(p, k));
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], x[a]);
                hi[a] = std::max(hi[a], x[a]);
            }
        }
        if (!BoxesOverlap(lo, hi, entry.boxMin, entry.boxMax)) continue;
        const unsigned char key = BleedKey(mesh, p);
        for (int i = 2; i < n; ++i) {
            const int corners[3] = {0, i - 1, i};
            const float* X[3];
            const float* T[3];
            float texel[3][2];
            float tlo[3] = {1e30f, 1e30f, 1e30f}, thi[3] = {-1e30f, -1e30f, -1e30f};
            for (int k = 0; k < 3; ++k) {
                X[k] = mesh->resolvedVertices.Element(mesh->vGetPolyV(p, corners[k]));
                T[k] = mesh->textureVertices.Element(mesh->vGetPolyVT(p, corners[k]));
                texel[k][0] = T[k][0] * static_cast<float>(width);
                texel[k][1] = T[k][1] * static_cast<float>(height);
                for (int a = 0; a < 3; ++a) {
                    tlo[a] = std::min(tlo[a], X[k][a]);
                    thi[a] = std::max(thi[a], X[k][a]);
                }
            }
            if (!BoxesOverlap(tlo, thi, entry.boxMin, entry.boxMax)) continue;
            visit(p, key, X, T, texel);
            ++rasterized;
        }
    }
    return rasterized;
}

}  // namespace

bool TVX_TransTextureTransferTool::IsMapSourceUsedInChannel(TVX_Mesh* mesh, TKZMMaterialMapSource* map,
                                                            const std::string& channel)
{
    for (int m = 0; mesh && m < mesh->GetMaterialCount(); ++m)
        if (const TKZMMaterial* material = mesh->materials->Get(m))
            for (const TKZMMaterialChannel* c : material->Channels().items)
                if (c && channel == c->GetName() && c->GetMapSource() == map) return true;
    return false;
}

void TVX_TransTextureTransferTool::PushUnusedSourceMapsToVirtualMemory(const TVX_DestMapInfo* entry,
                                                                       const TVX_CorrespondenceRecord* table,
                                                                       size_t count)
{
    if (!entry || !table || !sourceMesh) return;
    std::set<TKZMMaterialMapSource*> used;
    const int polygons = sourceMesh->GetPolygonCount();
    int lastMaterial = -1;
    for (size_t i = 0; i < count; ++i) {
        const int polygon = table[i].polygon;
        if (polygon < 0 || polygon >= polygons) continue;
        // The map only changes with the source material.
        const int material = sourceMesh->vGetPolyM(polygon);
        if (material == lastMaterial) continue;
        lastMaterial = material;
        if (TKZMMaterialMapSource* map = sourceMesh->GetMapFromPolygon(entry->channel, polygon)) used.insert(map);
    }
    for (int i = 0; i < sourceMesh->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = sourceMesh->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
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
    if (folder.rfind(user, 0) == 0) return folder;
    if (folder.rfind(installed, 0) == 0) return user + folder.substr(installed.size());
    // A folder elsewhere: the user's folder of the same last name.
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    return user + trimmed.substr(trimmed.find_last_of('/') + 1) + "/";
}

void TVX_TransTextureTransferTool::SetupTreeGrid(TVX_DestMapInfo* entry)
{
    TKZMTimer timer;
    timer.Start();
    for (int a = 0; a < 3; ++a)
        gridCells[a] = std::clamp(static_cast<int>((entry->boxMax[a] - entry->boxMin[a]) / boundsMargin), 1, 100);
    voxelGrid->Init(gridCells[0], gridCells[1], gridCells[2]);
    voxelGrid->SetMinMax(entry->boxMin, entry->boxMax);
    if (verbose)
        OS.PrintMessage("For map group %s, grid->Init  time:%.3f", entry->group->name.c_str(), timer.Read());
}

bool TVX_TransTextureTransferTool::PopulateGridWithSourceVoxels(TVX_DestMapInfo* entry, int stage)
{
    int rasterized = 0;
    for (int i = 0; i < sourceMesh->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = sourceMesh->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
        if (!map || !IsMapSourceUsedInChannel(sourceMesh, map, entry->channel)) continue;
        const int width = map->GetWidth(), height = map->GetHeight();
        const unsigned char* pixels = stage == 1 ? map->GetPixels() : nullptr;
        const int bpp = map->GetBytesPerPixel();
        rasterized += ForEachFanTriangle(
            sourceMesh, PolygonsUsing(sourceMesh, binding), *entry, width, height,
            [&](int polygon, unsigned char key, const float* (&X)[3], const float* (&T)[3], const float (&texel)[3][2]) {
                TVX_RasterizeTexelCentres(texel, 0, 0, width, height, [&](int x, int y, float b0, float b1, float b2) {
                    TVX_Voxel voxel;
                    for (int a = 0; a < 3; ++a) voxel.position[a] = b0 * X[0][a] + b1 * X[1][a] + b2 * X[2][a];
                    if (stage == 0) {
                        voxelGrid->CountItem(voxel.position);
                        return;
                    }
                    if (pixels && bpp >= 3)
                        std::memcpy(voxel.userBytes, pixels + (static_cast<size_t>(y) * width + x) * bpp, 3);
                    voxel.key = key;
                    const float u = b0 * T[0][0] + b1 * T[1][0] + b2 * T[2][0];
                    const float v = b0 * T[0][1] + b1 * T[1][1] + b2 * T[2][1];
                    std::memcpy(&voxel.userValues[0], &u, 4);
                    std::memcpy(&voxel.userValues[1], &v, 4);
                    voxel.userValues[2] = polygon;
                    voxelGrid->PopulateVoxel(voxel);
                });
            });
    }
    return rasterized > 0;
}

bool TVX_TransTextureTransferTool::PerformMultiStageVoxelPopulation(TVX_DestMapInfo* entry)
{
    for (int stage = 0; stage < 2; ++stage) {
        TKZMTimer timer;
    timer.Start();
        if (stage == 1 && !voxelGrid->CreateTrees()) {
            SetStatus(eTransTextureTransfer_GridFailed);
            return false;
        }
        if (!PopulateGridWithSourceVoxels(entry, stage) || status != eTransTextureTransfer_OK) return false;
        if (stage == 1 && !voxelGrid->AfterPopulateVoxels()) {
            SetStatus(eTransTextureTransfer_GridFailed);
            return false;
        }
        if (verbose)
            OS.PrintMessage("For map group %s, stage:%d  time:%.3f", entry->group->name.c_str(), stage,
                            timer.Read());
    }
    return true;
}

void TVX_TransTextureTransferTool::TransferVoxelsToDestViaVectorMap(TVX_DestMapInfo* entry)
{
    TKZMTimer timer;
    timer.Start();
    MapGroupInfo* group = entry->group;
    TVX_MapManager* maps = App && App->GetWorkerManager() ? App->GetWorkerManager()->MapManager() : nullptr;
    TKZMMaterialMap* binding = maps ? maps->GetMapFromSource(destMesh, entry->map, true) : nullptr;
    if (!binding) {
        SetStatus(eTransTextureTransfer_CorrespondenceFailed);
        return;
    }
    const int width = entry->map->GetWidth(), height = entry->map->GetHeight();
    const size_t texels = static_cast<size_t>(width) * height;
    std::vector<float> positions(texels * 3);
    std::vector<unsigned char> keys(texels), coverage(texels);
    // Only the group's own polygons are matched: other materials may share the layout.
    std::vector<int> list;
    for (int p : PolygonsUsing(destMesh, binding)) {
        if (selectedOnly && destMesh->GetResolvedPSelect(p) < 1e-30f) continue;
        if (group->MaterialInGroup(destMesh->materials->Get(destMesh->vGetPolyM(p)))) list.push_back(p);
    }
    ForEachFanTriangle(destMesh, list, *entry, width, height,
                       [&](int, unsigned char key, const float* (&X)[3], const float* (&)[3], const float (&texel)[3][2]) {
                           TVX_RasterizeTexelCentres(texel, entry->texelMin[0], entry->texelMin[1], entry->texelMax[0],
                                                 entry->texelMax[1], [&](int x, int y, float b0, float b1, float b2) {
                                                     const size_t i = static_cast<size_t>(y) * width + x;
                                                     for (int a = 0; a < 3; ++a)
                                                         positions[i * 3 + a] = b0 * X[0][a] + b1 * X[1][a] + b2 * X[2][a];
                                                     keys[i] = key;
                                                     coverage[i] = 255;
                                                 });
                       });

    const int x0 = entry->texelMin[0], x1 = entry->texelMax[0], y0 = entry->texelMin[1], y1 = entry->texelMax[1];
    const float window = boundsMargin * boundsMargin;
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};  // the workers' view of `cancelled`
    const int rows = y1 - y0, tenth = std::max(1, rows / 10);
    TThreadCruncher* pool = ThreadCruncher;
    // Rows interleaved over the slices (slice 0 is the calling thread).
    auto matchRows = [&](const TThreadCruncher_ArrayInfo& info) {
        TVX_ClosestVoxels closest(1);
        int reported = 0;
        for (int r = info.threadIndex; r < rows; r += std::max(info.threadCount, 1)) {
            if (stop.load(std::memory_order_relaxed)) return;
            const int y = y0 + r;
            TVX_CorrespondenceRecord* out = group->writeTable.data() + static_cast<size_t>(y) * width;
            for (int x = x0; x < x1; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                TVX_CorrespondenceRecord record;
                if (coverage[i]) {
                    closest.Reset();
                    voxelGrid->FindClosestVoxelsInSurroundingNodes(closest, &positions[i * 3], window, keys[i], 1, false);
                    if (const TVX_Voxel* voxel = closest.voxels[0]) {
                        std::memcpy(&record.u, &voxel->userValues[0], 4);
                        std::memcpy(&record.v, &voxel->userValues[1], 4);
                        record.polygon = voxel->userValues[2];
                    }
                }
                out[x] = record;
            }
            // Only the calling thread may ask the user whether to go on.
            const int tenths = (done.fetch_add(1) + 1) / tenth;
            if (info.threadIndex == 0 && tenths != reported) {
                reported = tenths;
                SetProgress(progress);
                if (cancelled) stop = true;
            }
        }
    };
    if (pool)
        pool->ProcessArray(rows, matchRows);
    else
        matchRows(TThreadCruncher_ArrayInfo{0, rows, 0, 1, nullptr});
    if (verbose) OS.PrintMessage("For map %s, TransferVoxelsToDest  time:%.3f", entry->map->GetName(), timer.Read());
}

bool TVX_TransTextureTransferTool::ExportSourceToDestMap(MapGroupInfo* group)
{
    if (group->writeTable.empty()) return false;
    const std::string folder = CorrespondenceWriteFolder();
    const std::string path = CorrespondenceFileName(folder, group->name), temporary = path + ".part";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<unsigned char> raw(group->writeTable.size() * 12);
    for (size_t i = 0; i < group->writeTable.size(); ++i) {
        uint32_t words[3];
        std::memcpy(&words[0], &group->writeTable[i].u, 4);
        std::memcpy(&words[1], &group->writeTable[i].v, 4);
        std::memcpy(&words[2], &group->writeTable[i].polygon, 4);
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b) raw[i * 12 + w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    }
    uLongf length = compressBound(raw.size());
    std::vector<unsigned char> packed(length);
    bool ok = compress2(packed.data(), &length, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) == Z_OK;
    FILE* out = ok ? fopen(temporary.c_str(), "wb") : nullptr;
    ok = out && fwrite(packed.data(), 1, length, out) == length;
    if (out) ok = fclose(out) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        OS.ErrorMessage("Error compressing %s", path.c_str());
    }
    return ok;
}

void TVX_TransTextureTransferTool::PerformTransfer_Create()
{
    SetProgress(30);
    const int n = static_cast<int>(destMaps.size());
    for (int k = 0; k < n; ++k) {
        TVX_DestMapInfo* entry = destMaps[static_cast<size_t>(k)].get();
        if (!entry->valid) continue;
        if (cancelled) return;
        SetProgress(30 + 70 * (k + 1) / n);
        PushUnusedMeshMapsToVirtualMemory(destMesh, entry);
        if (!entry->group) {
            SetStatus(eTransTextureTransfer_EntryWithoutGroup);
            return;
        }
        MapGroupInfo* group = entry->group;
        SetupTreeGrid(entry);
        if (status != eTransTextureTransfer_OK) return;
        if (!PerformMultiStageVoxelPopulation(entry)) {
            if (status != eTransTextureTransfer_OK) return;
            continue;
        }
        SetProgress(progress);
        if (cancelled) return;
        // A new table holds "no source" everywhere until rows are matched.
        if (group->writeTable.empty())
            group->writeTable.assign(static_cast<size_t>(group->width) * group->height, TVX_CorrespondenceRecord{});
        TransferVoxelsToDestViaVectorMap(entry);
        if (status != eTransTextureTransfer_OK || cancelled) return;
        if (!IsTheNextMapGroupTheSame(entry, k + 1)) {
            PushUnusedSourceMapsToVirtualMemory(entry, group->writeTable.data(), group->writeTable.size());
            TransferVoxelsToDestViaSourceToDestMap(entry, group->writeTable.data());
            const bool exported = ExportSourceToDestMap(group);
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
