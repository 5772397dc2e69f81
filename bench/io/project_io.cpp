// Saving and loading a project: a grid object of 100,000 quads with 20 morphs
// (each moving every vertex) and four 4096 x 4096 maps, in a headless
// application on a temporary installation and settings folder.
//
//   save        SaveProject_v2 of the whole project, MB/s of the file
//   load        LoadProjectFromFile into an empty project of the same
//               application, MB/s
//   zlib_pack   the same bytes (the arrays the project holds) through one
//               streamed deflate at level 1 into reused buffers, as a
//               streamed gzip -1 works: the floor of saving
//   zlib_unpack decompressing them again: the floor of loading
//
// The summary at the end prints the file size and the four speeds.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace {

constexpr int kColumns = 400, kRows = 250;  // 100,000 quads
constexpr int kMorphs = 20;
constexpr int kMaps = 4;
constexpr int kMapSide = 4096;

std::string folder;        // installation, settings and the project file
std::string projectPath;
std::vector<std::vector<unsigned char>> arrays;  // the bytes the project's arrays hold, for the zlib floor
double lastSaveSeconds = 0, lastLoadSeconds = 0, lastPackSeconds = 0, lastUnpackSeconds = 0;
int64_t fileBytes = 0, arrayBytes = 0;

void BuildGrid(TKZMPolyMesh& mesh)
{
    const int vertexCount = (kColumns + 1) * (kRows + 1);
    mesh.Create(vertexCount, vertexCount, vertexCount, kColumns * kRows);
    for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kColumns; ++x) {
            const int v = y * (kColumns + 1) + x;
            mesh.baseVertices.data[v * 3] = static_cast<float>(x) / kColumns;
            mesh.baseVertices.data[v * 3 + 1] = static_cast<float>(y) / kRows;
            mesh.baseVertices.data[v * 3 + 2] = 0.01f * static_cast<float>((x * 7 + y * 13) % 17);
            mesh.textureVertices.data[v * 2] = static_cast<float>(x) / kColumns;
            mesh.textureVertices.data[v * 2 + 1] = static_cast<float>(y) / kRows;
        }
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            TKZMPolygon& polygon = mesh.GetPolygon(y * kColumns + x);
            polygon.SetCount(4);
            const int corner = y * (kColumns + 1) + x;
            const int corners[4] = {corner, corner + 1, corner + kColumns + 2, corner + kColumns + 1};
            for (int k = 0; k < 4; ++k) polygon.points[k].v = polygon.points[k].vt = corners[k];
            polygon.material = 0;
            polygon.group = 0;
        }
    mesh.AfterRawBuild();
}

// The application with the scene, made once.
void SetUp()
{
    if (App) return;
    folder = KZMPrivateTempFolder() + "project_io/";
    std::filesystem::create_directories(folder + "Data");
    FILE* anchor = std::fopen((folder + "Data/anchor.dat").c_str(), "w");
    if (anchor) std::fclose(anchor);
    setenv("HOME", folder.c_str(), 1);  // the settings file goes there, not into the user's
    OS.SetMainPath(folder);
    ThreadCruncher_Initialize();
    KZMVirtualMemory_InitializeWithoutWriter();
    TVX_InstallIOManager();
    new TVX_Application("TarvixBench");
    App->Initialize();
    TVX_WorkerManager* hub = App->GetWorkerManager();

    TVX_Object* object = hub->ObjectManager()->CreateNewObject();
    object->SetName("%s", "Grid");
    object->SetMesh(App->CreateNewMesh(object));
    TVX_Mesh* mesh = object->GetMesh();
    BuildGrid(*mesh);
    const int vertices = mesh->GetVertexCount();
    arrays.emplace_back(reinterpret_cast<unsigned char*>(mesh->baseVertices.data),
                        reinterpret_cast<unsigned char*>(mesh->baseVertices.data + vertices * 3));
    for (int m = 0; m < kMorphs; ++m) {
        TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
        morph->SetName("Morph %d", m);
        for (int v = 0; v < vertices; ++v) morph->GetVertex(v)[2] = 0.001f * static_cast<float>((v * (m + 3)) % 101);
        const float* deltas = morph->GetPointerToExpandedArray();
        arrays.emplace_back(reinterpret_cast<const unsigned char*>(deltas),
                            reinterpret_cast<const unsigned char*>(deltas + vertices * 3));
    }
    for (int i = 0; i < kMaps; ++i) {
        TKZMMaterialMapSource* map = hub->MapManager()->CreateMapSource();
        map->SetName("Map%d.png", i);
        map->SetDimensions(kMapSide, kMapSide, 3);
        unsigned char* pixels = map->GetPixels();
        // A painted-looking picture: smooth ramps with a little grain.
        for (int y = 0; y < kMapSide; ++y)
            for (int x = 0; x < kMapSide; ++x) {
                unsigned char* texel = pixels + (static_cast<size_t>(y) * kMapSide + x) * 3;
                texel[0] = static_cast<unsigned char>((x >> 4) + i * 40);
                texel[1] = static_cast<unsigned char>((y >> 4) ^ ((x * 31 + y * 17) & 3));
                texel[2] = static_cast<unsigned char>(((x + y) >> 5) + 64);
            }
        arrays.emplace_back(pixels, pixels + static_cast<size_t>(kMapSide) * kMapSide * 3);
    }
    for (const auto& array : arrays) arrayBytes += static_cast<int64_t>(array.size());
    projectPath = folder + "bench.tarvix";
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Save(benchmark::State& state)
{
    SetUp();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!App->GetWorkerManager()->IOManager()->SaveProject_v2(projectPath.c_str(), true)) state.SkipWithError("save");
        lastSaveSeconds = Seconds(start);
    }
    fileBytes = static_cast<int64_t>(std::filesystem::file_size(projectPath));
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_Load(benchmark::State& state)
{
    SetUp();
    if (!std::filesystem::exists(projectPath)) App->GetWorkerManager()->IOManager()->SaveProject_v2(projectPath.c_str(), true);
    for (auto _ : state) {
        // Into an empty project: over a scene the load first keeps that scene aside.
        state.PauseTiming();
        App->CreateNewProject();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!App->GetWorkerManager()->IOManager()->LoadProjectFromFile(projectPath.c_str())) state.SkipWithError("load");
        lastLoadSeconds = Seconds(start);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(projectPath)));
}

std::vector<std::vector<unsigned char>> packed;

// The floor of saving, as a streamed gzip -1 of the same bytes works: one
// deflate stream at level 1, reset for each array, fed in 1 MB pieces and
// emptied through one 256 KB buffer that is used again and again; the
// compressed bytes are kept for the unpacking floor in vectors reused from
// pass to pass. So after the warm-up pass no page it writes is fresh, as in
// the save, which writes through its own reused buffers.
void BM_ZlibPack(benchmark::State& state)
{
    SetUp();
    constexpr size_t kPiece = 1 << 20;
    std::vector<unsigned char> buffer(256 << 10);
    z_stream stream{};
    deflateInit(&stream, 1);
    packed.resize(arrays.size());
    auto packAll = [&] {
        for (size_t i = 0; i < arrays.size(); ++i) {
            std::vector<unsigned char>& out = packed[i];
            out.clear();
            deflateReset(&stream);
            const std::vector<unsigned char>& array = arrays[i];
            for (size_t at = 0; at < array.size() || stream.avail_in > 0;) {
                if (stream.avail_in == 0) {
                    const size_t piece = std::min(kPiece, array.size() - at);
                    stream.next_in = const_cast<unsigned char*>(array.data() + at);
                    stream.avail_in = static_cast<uInt>(piece);
                    at += piece;
                }
                const int flush = at == array.size() ? Z_FINISH : Z_NO_FLUSH;
                do {
                    stream.next_out = buffer.data();
                    stream.avail_out = static_cast<uInt>(buffer.size());
                    deflate(&stream, flush);
                    out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
                } while (stream.avail_out == 0);
            }
        }
    };
    packAll();  // the warm-up pass: the kept vectors get their size
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        packAll();
        lastPackSeconds = Seconds(start);
    }
    deflateEnd(&stream);
    state.SetBytesProcessed(state.iterations() * arrayBytes);
}

void BM_ZlibUnpack(benchmark::State& state)
{
    SetUp();
    if (packed.empty()) return state.SkipWithError("run zlib_pack first");
    std::vector<unsigned char> out;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < packed.size(); ++i) {
            out.resize(arrays[i].size());
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(out.data(), &size, packed[i].data(), static_cast<uLong>(packed[i].size()));
        }
        lastUnpackSeconds = Seconds(start);
    }
    state.SetBytesProcessed(state.iterations() * arrayBytes);
}

BENCHMARK(BM_Save)->Name("save")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Load)->Name("load")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibPack)->Name("zlib_pack")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ZlibUnpack)->Name("zlib_unpack")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double mb = 1024.0 * 1024.0;
    std::printf("\nproject file %.1f MB (arrays %.1f MB)\n", fileBytes / mb, arrayBytes / mb);
    if (lastSaveSeconds > 0)
        std::printf("save          %8.1f MB/s of file, %8.1f MB/s of arrays\n", fileBytes / mb / lastSaveSeconds,
                    arrayBytes / mb / lastSaveSeconds);
    if (lastLoadSeconds > 0)
        std::printf("load          %8.1f MB/s of file, %8.1f MB/s of arrays\n", fileBytes / mb / lastLoadSeconds,
                    arrayBytes / mb / lastLoadSeconds);
    if (lastPackSeconds > 0) std::printf("zlib level 1  %8.1f MB/s of arrays (compress)\n", arrayBytes / mb / lastPackSeconds);
    if (lastUnpackSeconds > 0)
        std::printf("zlib          %8.1f MB/s of arrays (decompress)\n", arrayBytes / mb / lastUnpackSeconds);
    // The run ends without tearing the application down, as the program does.
    std::filesystem::remove_all(folder);
    return 0;
}
