// The texture transfer engine's client mode: one 2048 x 2048 map group with
// three channels (Color, Bump, Specular) filled from its correspondence file,
// beside the floor it cannot beat in the same run: inflating the same file's
// bytes with zlib into memory plus one nearest-texel copy per channel.
// Items: destination texels times channels. And create mode computing the
// correspondence of the shared human figure's body from its base layout to
// its a7 layout at 1024 x 1024, on every processor (items: destination
// texels).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "transfer/TVX_TransTextureTransferTool.h"
#include "../../tests/transfer/FigureLayouts.cpp"

namespace {

constexpr int kSide = 2048;
constexpr int kSourceSide = 2048;
const char* const kChannels[] = {"Color", "Bump", "Specular"};

std::string GridObj(int quads)
{
    std::string text;
    for (int y = 0; y <= quads; ++y)
        for (int x = 0; x <= quads; ++x) {
            const float u = float(x) / quads, v = float(y) / quads;
            text += "v " + std::to_string(u) + " " + std::to_string(v) + " 0\nvt " + std::to_string(u) + " " +
                    std::to_string(v) + "\n";
        }
    text += "usemtl skin\n";
    for (int y = 0; y < quads; ++y)
        for (int x = 0; x < quads; ++x) {
            const int a = y * (quads + 1) + x + 1, b = a + 1, c = a + quads + 2, d = a + quads + 1;
            text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" +
                    std::to_string(b) + " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) +
                    "/" + std::to_string(d) + "\n";
        }
    return text;
}

struct Scene {
    Scene()
    {
        install = std::filesystem::temp_directory_path() / "tarvix-bench-transfer";
        std::filesystem::create_directories(install / "Data");
        std::ofstream(install / "Data" / "anchor.dat") << "anchor";
        OS.SetMainPath(install.string() + "/");
        // Create mode writes for the user: keep that inside the bench's folder.
        setenv("HOME", install.c_str(), 1);
        OS.AssignOnWarningMessage(nullptr);
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        new TVX_Application("Tarvix");
        App->Initialize();
        const std::string objPath = (install / "grid.obj").string();
        std::ofstream(objPath) << GridObj(64);
        source = AddFigure("src", objPath);
        dest = AddFigure("dst", objPath);
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        for (const char* channel : kChannels) {
            TKZMMaterialMapSource* map =
                maps->CreateNewImageMap((std::string("src_") + channel + ".png").c_str(), kSourceSide, kSourceSide);
            unsigned char* pixels = map->GetPixels();
            for (size_t i = 0; i < size_t(kSourceSide) * kSourceSide * 3; ++i)
                pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
            TKZMMaterialMap* binding = maps->GetMapFromSource(source, map, true);
            source->materials->Get(0)->GetChannelFromName(channel)->SetMapID(binding->GetID());
            sourceMaps.push_back(map);
        }
        // A smooth correspondence, as real figures give: the source point
        // drifts slowly across the destination; a border of texels without source.
        std::vector<TVX_CorrespondenceRecord> records(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                TVX_CorrespondenceRecord& r = records[size_t(y) * kSide + x];
                if (x < 16 || y < 16) continue;
                r.u = (x + 0.5f) / kSide * 0.9f + 0.03f * std::sin(y * 0.01f);
                r.v = (y + 0.5f) / kSide * 0.95f;
                r.polygon = (y * 64 / kSide) * 64 + x * 64 / kSide;
            }
        const std::string raw(reinterpret_cast<const char*>(records.data()), records.size() * 12);
        uLongf length = compressBound(raw.size());
        compressed.resize(length);
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                  raw.size(), Z_DEFAULT_COMPRESSION);
        compressed.resize(length);
        config.folder = (install / "SkinshiftData" / "grid").string() + "/";
        std::filesystem::create_directories(config.folder);
        std::ofstream(config.folder + "S2D_Body", std::ios::binary) << compressed;
        std::ofstream(config.folder + "DestMapGroups.txt") << "group Body " << kSide << " " << kSide << "\nmat skin\n";
    }
    TVX_Mesh* AddFigure(const char* name, const std::string& path)
    {
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", name);
        object->SetMesh(TVX_CreateNewMesh(object));
        LoadObjData(path.c_str(), object->GetMesh(), false, false, false, false);
        return object->GetMesh();
    }
    std::filesystem::path install;
    TVX_Mesh* source = nullptr;
    TVX_Mesh* dest = nullptr;
    std::vector<TKZMMaterialMapSource*> sourceMaps;
    std::string compressed;
    SkinshiftConfiguration config;
    int run = 0;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void ClientMode(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<TVX_TransTextureTransferTool>();
        engine->clientMode = true;
        const std::string prefix = "run" + std::to_string(scene.run++) + "_";
        engine->SetupTransfer(&scene.config, scene.source, scene.dest, (scene.install / "out").c_str(),
                              prefix.c_str(), "png", 2);
        engine->GenerateListOfDestMaps();
        engine->PrepareDestMaps();
        state.ResumeTiming();
        engine->PerformTransfer_Client();
        state.PauseTiming();
        if (engine->status != 0 || engine->mapGroups[0]->maps.size() != 3) {
            state.SkipWithError("the client-mode transfer failed");
            return;
        }
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide * 3);
}
BENCHMARK(ClientMode)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void InflatePlusNearestCopy(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<unsigned char> table(size_t(kSide) * kSide * 12);
    std::vector<std::vector<unsigned char>> outputs(3, std::vector<unsigned char>(size_t(kSide) * kSide * 3));
    for (auto _ : state) {
        uLongf length = table.size();
        if (uncompress(table.data(), &length, reinterpret_cast<const Bytef*>(scene.compressed.data()),
                       scene.compressed.size()) != Z_OK) {
            state.SkipWithError("inflate failed");
            return;
        }
        for (int c = 0; c < 3; ++c) {
            const unsigned char* source = scene.sourceMaps[size_t(c)]->GetPixels();
            unsigned char* out = outputs[size_t(c)].data();
            for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
                TVX_CorrespondenceRecord r;
                std::memcpy(&r, table.data() + i * 12, 12);
                if (r.polygon < 0) continue;
                const int x = std::min(kSourceSide - 1, std::max(0, int(r.u * kSourceSide)));
                const int y = std::min(kSourceSide - 1, std::max(0, int(r.v * kSourceSide)));
                std::memcpy(out + i * 3, source + (size_t(y) * kSourceSide + x) * 3, 3);
            }
        }
        benchmark::DoNotOptimize(outputs[2][12345]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide * 3);
}
BENCHMARK(InflatePlusNearestCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure's two layouts in the bench's scene, the source's colour map
// baked from the surface, and a configuration of one 1024 x 1024 group.
struct FigureScene {
    FigureScene()
    {
        Scene& scene = TheScene();
        const FigureLayouts& layouts = BodyLayouts();
        std::ofstream(scene.install / "base.obj") << layouts.baseObj;
        std::ofstream(scene.install / "a7.obj") << layouts.a7Obj;
        source = scene.AddFigure("base", (scene.install / "base.obj").string());
        dest = scene.AddFigure("a7", (scene.install / "a7.obj").string());
        const Baked baked = BakeLayout(ParsePlainLayout(layouts.baseObj), 1024, 4);
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        TKZMMaterialMapSource* map = maps->CreateNewImageMap("base_color.png", 1024, 1024);
        std::memcpy(map->GetPixels(), baked.rgb.data(), baked.rgb.size());
        TKZMMaterialMap* binding = maps->GetMapFromSource(source, map, true);
        source->materials->Get(0)->GetChannelFromName("Color")->SetMapID(binding->GetID());
        config.folder = TVX_UserSkinshiftDataFolder() + "human/";
        std::filesystem::create_directories(config.folder);
        std::ofstream(config.folder + "DestMapGroups.txt") << "group Body 1024 1024\nmat body\n";
    }
    TVX_Mesh* source = nullptr;
    TVX_Mesh* dest = nullptr;
    SkinshiftConfiguration config;
};

void CreateMode(benchmark::State& state)
{
    Scene& scene = TheScene();
    static FigureScene figures;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<TVX_TransTextureTransferTool>();
        const std::string prefix = "run" + std::to_string(scene.run++) + "_";
        engine->SetupTransfer(&figures.config, figures.source, figures.dest, (scene.install / "out").c_str(),
                              prefix.c_str(), "png", 2);
        engine->GenerateListOfDestMaps();
        engine->PrepareDestMaps();
        state.ResumeTiming();
        engine->PerformTransfer_Create();
        state.PauseTiming();
        if (engine->status != 0 || engine->mapGroups[0]->maps.size() != 1) {
            state.SkipWithError("create mode failed");
            return;
        }
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["threads"] = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
    state.SetItemsProcessed(state.iterations() * int64_t(1024) * 1024);
}
BENCHMARK(CreateMode)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
