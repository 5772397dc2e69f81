// The Skinshift wizard's Transform click in client mode, as the user meets
// it: the shared human figure's body in its base layout (the source, with
// 2048 x 2048 Color, Bump and Specular maps) and in its a7 layout (the
// destination), one map group "Body" of 2048 x 2048 replayed from its
// correspondence file (every destination texel the a7 layout covers takes
// the same point of the face in the base layout; the others have no source),
// with the wizard's defaults: prefix "Transformed_", PNG, the first
// resolution it offers (a quarter), the overlap test off and the overdraw
// buffers on as the wizard sets them, the program's worker pool.
//
// Timed: what the wizard's engine link runs for the button
// (TransferEngineLink::Transfer in src/panels/TVX_SkinshiftWizard.cpp): a
// client-mode TVX_TransTextureTransferTool, SetupTransfer and
// PerformTransfer, which makes the list of destination maps, prepares them
// (new maps cleared, bound, the map manager's rebuild), fills them from the
// inflated file (PerformTransfer_Client; the new maps' overdraw buffers are
// drawn meanwhile by the workers the inflating leaves idle) and writes them
// (OutputMaps: bled, reduced, PNG files and the MAT file) - everything up to
// the maps done.
// Left out (untimed, before each click): the import of the two characters
// (a new project with both figures and the source's maps in memory, as the
// imports leave them: bound, and their overdraw buffers drawn by the map
// manager's rebuild that ends an import) and the choice of the configuration.
//
// The anchor, in the same run and in turns with the click: zlib inflating
// the same file's bytes (read once, in memory) into a table in memory, plus
// one nearest-texel copy per channel from the source maps into three
// 2048 x 2048 images (buffers kept from round to round).
//
// BM_ClientClickAims: the click and the anchor in turns, medians of 7
// rounds; the aim is the click within 2x the anchor at any load.
// BM_ClientPhases: the click's steps one by one (the engine's set-up, the
// list and preparation of the maps, their fill from the file with the
// overdraw buffers' drawing, their output), each round followed by the
// anchor, medians of 7, wall and processor time: where the time
// goes, and the fill alone and the click up to the maps filled against the
// anchor.
// CreateMode: create mode computing the same figure's correspondence from
// its base layout to its a7 layout at 1024 x 1024 on every processor (items:
// destination texels).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "transfer/TVX_SkinshiftConfiguration.h"
#include "transfer/TVX_TransTextureTransferTool.h"
#include "../../tests/transfer/FigureLayouts.cpp"
#include "../support/HeadlessApp.h"
#include "../support/MachineSpeed.h"

namespace {

constexpr int kSide = 2048;
const char* const kChannels[] = {"Color", "Bump", "Specular"};
constexpr int kRounds = 7;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TVX_Mesh* AddFigure(const char* name, const std::string& path)
{
    TVX_Object* object = HeadlessObjects()->CreateNewObject();
    object->SetName("%s", name);
    object->SetMesh(TVX_CreateNewMesh(object));
    LoadObjData(path.c_str(), object->GetMesh(), false, false, false, false);
    return object->GetMesh();
}

// The figure, its source maps' texels and the configuration with its
// correspondence file, made once; the project as the imports leave it,
// made again before every click.
struct ClickScene {
    ClickScene()
    {
        StartHeadlessApplication("bench_transfer");
        folder = OS.GetMainPath();
        const FigureLayouts& layouts = BodyLayouts();
        std::ofstream(folder + "base.obj") << layouts.baseObj;
        std::ofstream(folder + "a7.obj") << layouts.a7Obj;
        const PlainLayout base = ParsePlainLayout(layouts.baseObj), a7 = ParsePlainLayout(layouts.a7Obj);
        if (base.faces.empty() || a7.faces.size() != base.faces.size()) {
            error = "the shared figure (makehuman/base.obj and a7.mhuv) was not found";
            return;
        }

        // Color: a smooth function of the surface baked into the base
        // layout; Bump its grey; Specular its complement.
        const Baked baked = BakeLayout(base, kSide, 4);
        sourceTexels.assign(3, baked.rgb);
        for (size_t i = 0; i < baked.rgb.size(); i += 3) {
            const auto grey = static_cast<unsigned char>((baked.rgb[i] * 77 + baked.rgb[i + 1] * 151 +
                                                          baked.rgb[i + 2] * 28) >> 8);
            std::memset(&sourceTexels[1][i], grey, 3);
            for (int c = 0; c < 3; ++c) sourceTexels[2][i + c] = static_cast<unsigned char>(255 - baked.rgb[i + c]);
        }

        std::vector<TVX_CorrespondenceRecord> records(size_t(kSide) * kSide);
        RasterizeLayout(a7, kSide, [&](int x, int y, int face, const std::array<int, 3>& corners,
                                       const std::array<float, 3>& w) {
            TVX_CorrespondenceRecord& record = records[size_t(y) * kSide + x];
            record.polygon = face;
            for (int k = 0; k < 3; ++k) {
                const auto& uv = base.uvs[size_t(base.faces[size_t(face)][size_t(corners[k])][1])];
                record.u += w[k] * uv[0];
                record.v += w[k] * uv[1];
            }
        });
        for (const TVX_CorrespondenceRecord& record : records) covered += record.polygon >= 0;
        uLongf length = compressBound(records.size() * 12);
        compressed.resize(length);
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                  reinterpret_cast<const Bytef*>(records.data()), records.size() * 12, Z_DEFAULT_COMPRESSION);
        compressed.resize(length);

        const std::string configFolder = TVX_UserSkinshiftDataFolder() + "human/base_to_a7/";
        std::filesystem::create_directories(configFolder);
        std::ofstream(configFolder + "settings.ini") << "sourceObj base\ndestObj a7\n";
        std::ofstream(configFolder + "DestMapGroups.txt") << "group Body " << kSide << " " << kSide << "\nmat body\n";
        std::ofstream(configFolder + "S2D_Body", std::ios::binary) << compressed;
        master.Init();
        if (!master.SelectCurrentConfiguration("base", "a7") || master.CurrentConfig()->folder != configFolder)
            error = "the configuration was not found";
        // The anchor inflates exactly the file the click reads.
        if (ReadBytes(configFolder + "S2D_Body") != compressed) error = "the correspondence file was not written";
        output = folder + "out/";
    }

    // A new project holding the two figures and the source's maps, as the
    // wizard's imports leave it; an empty output folder; the wizard's switches.
    void Import()
    {
        App->CreateNewProject();
        source = AddFigure("base", folder + "base.obj");
        dest = AddFigure("a7", folder + "a7.obj");
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        sourceMaps.clear();
        for (size_t c = 0; c < 3; ++c) {
            TKZMMaterialMapSource* map =
                maps->CreateNewImageMap((std::string("base_") + kChannels[c] + ".png").c_str(), kSide, kSide);
            std::memcpy(map->GetPixels(), sourceTexels[c].data(), sourceTexels[c].size());
            TKZMMaterialMap* binding = maps->GetMapFromSource(source, map, true);
            source->materials->Get(0)->GetChannelFromName(kChannels[c])->SetMapID(binding->GetID());
            sourceMaps.push_back(map);
        }
        std::filesystem::remove_all(output);
        std::filesystem::create_directories(output);
        SetDoTestForPaintingOverlap(false);
        SetDoCreateOverdrawBuffers(true);
        // Each import ends with the map manager's rebuild (the scene's set-up
        // after loading): the source's maps come to the click with their
        // overdraw buffers drawn.
        maps->OnMapTopologyChanged();
    }

    // What the wizard's engine link runs for the Transform button.
    bool Click()
    {
        TVX_TransTextureTransferTool engine;
        engine.clientMode = true;
        engine.SetupTransfer(master.CurrentConfig(), source, dest, output.c_str(), "Transformed_", "PNG", 0);
        return engine.PerformTransfer() && engine.mapsWritten == 3;
    }

    // The anchor: the file's bytes inflated into `table`, then one
    // nearest-texel copy per channel into `outputs`.
    bool Anchor()
    {
        uLongf length = table.size();
        if (uncompress(table.data(), &length, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) !=
                Z_OK ||
            length != table.size())
            return false;
        for (size_t c = 0; c < 3; ++c) {
            const unsigned char* from = sourceMaps[c]->GetPixels();
            unsigned char* out = outputs[c].data();
            for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
                TVX_CorrespondenceRecord r;
                std::memcpy(&r, table.data() + i * 12, 12);
                if (r.polygon < 0) continue;
                const int x = std::min(kSide - 1, std::max(0, int(r.u * kSide)));
                const int y = std::min(kSide - 1, std::max(0, int(r.v * kSide)));
                std::memcpy(out + i * 3, from + (size_t(y) * kSide + x) * 3, 3);
            }
        }
        benchmark::DoNotOptimize(outputs[2][12345]);
        return true;
    }

    std::string folder, output, error;
    std::vector<std::vector<unsigned char>> sourceTexels;
    std::string compressed;
    size_t covered = 0;
    SkinshiftMasterConfiguration master;
    TVX_Mesh* source = nullptr;
    TVX_Mesh* dest = nullptr;
    std::vector<TKZMMaterialMapSource*> sourceMaps;
    std::vector<unsigned char> table = std::vector<unsigned char>(size_t(kSide) * kSide * 12);
    std::vector<std::vector<unsigned char>> outputs =
        std::vector<std::vector<unsigned char>>(3, std::vector<unsigned char>(size_t(kSide) * kSide * 3));
};

ClickScene& TheScene()
{
    static ClickScene scene;
    return scene;
}

struct Aims {
    double click = 0, anchor = 0;
    double clickCpu = 0, anchorCpu = 0;  // processor time of all threads: what a loaded machine must find
} aims;

void BM_ClientClickAims(benchmark::State& state)
{
    ClickScene& scene = TheScene();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    bool failed = false;
    const SideInTurns click{[&] { scene.Import(); }, [&] { failed = !scene.Click() || failed; }, nullptr};
    const SideInTurns anchor{nullptr, [&] { failed = !scene.Anchor() || failed; }, nullptr};
    scene.Import();  // the anchor's source maps
    for (auto _ : state) {
        const MediansOfSides medians = MediansInTurns({click, anchor}, kRounds);
        aims = {medians.wall[0], medians.wall[1], medians.cpu[0], medians.cpu[1]};
    }
    if (failed) {
        state.SkipWithError("the transfer or the anchor failed");
        return;
    }
    state.counters["click_ms"] = aims.click * 1e3;
    state.counters["anchor_ms"] = aims.anchor * 1e3;
    state.counters["x_anchor"] = aims.click / aims.anchor;
    state.counters["click_cpu_ms"] = aims.clickCpu * 1e3;
    state.counters["anchor_cpu_ms"] = aims.anchorCpu * 1e3;
}
BENCHMARK(BM_ClientClickAims)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of PerformTransfer one by one, the anchor after each round.
struct Phases {
    double setup = 0, prepare = 0, fill = 0, output = 0, anchor = 0;
} phases, phasesCpu;  // wall time; processor time of all threads

// The bytes the click made, to compare builds: the filled maps, and the
// image files written (in name order; the MAT file names the run's folder).
uint64_t filledHash = 14695981039346656037ull, outputHash = 14695981039346656037ull;

uint64_t Fnv1a(const unsigned char* bytes, size_t count, uint64_t hash)
{
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

uint64_t HashOfFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() != ".pz2") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    uint64_t hash = 14695981039346656037ull;
    for (const std::string& name : names) {
        const std::string bytes = name + ReadBytes(folder + name);
        hash = Fnv1a(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hash);
    }
    return hash;
}

void BM_ClientPhases(benchmark::State& state)
{
    ClickScene& scene = TheScene();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    std::vector<std::vector<double>> times(5), cpuTimes(5);
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && !failed; ++round) {
            scene.Import();
            TVX_TransTextureTransferTool engine;
            engine.clientMode = true;
            size_t phase = 0;
            auto step = [&](const std::function<void()>& work) {
                const double cpu = machine_speed::ProcessCpuSeconds();
                times[phase].push_back(machine_speed::Seconds(work));
                cpuTimes[phase++].push_back(machine_speed::ProcessCpuSeconds() - cpu);
            };
            step([&] {
                engine.SetupTransfer(scene.master.CurrentConfig(), scene.source, scene.dest, scene.output.c_str(),
                                     "Transformed_", "PNG", 0);
            });
            step([&] {
                engine.GenerateListOfDestMaps();
                engine.PrepareDestMaps();
            });
            step([&] { engine.PerformTransfer_Client(); });
            // What the fill made, before the output bleeds and reduces it.
            if (round == 0)
                for (const char* channel : kChannels)
                    if (TKZMMaterialMapSource* map = engine.mapGroups[0]->GetMapForChannel(channel))
                        filledHash = Fnv1a(map->GetPixels(), size_t(kSide) * kSide * 3, filledHash);
            step([&] { engine.OutputMaps(); });
            if (round == 0) outputHash = HashOfFolder(scene.output);
            step([&] { failed = !scene.Anchor(); });
            failed = failed || engine.status != 0 || engine.mapsWritten != 3;
        }
    }
    if (failed) {
        state.SkipWithError("the transfer or the anchor failed");
        return;
    }
    auto median = [](std::vector<double>& each) {
        std::sort(each.begin(), each.end());
        return each[each.size() / 2];
    };
    phases = {median(times[0]), median(times[1]), median(times[2]), median(times[3]), median(times[4])};
    phasesCpu = {median(cpuTimes[0]), median(cpuTimes[1]), median(cpuTimes[2]), median(cpuTimes[3]),
                 median(cpuTimes[4])};
    state.counters["setup_ms"] = phases.setup * 1e3;
    state.counters["list_and_prepare_ms"] = phases.prepare * 1e3;
    state.counters["fill_ms"] = phases.fill * 1e3;
    state.counters["output_ms"] = phases.output * 1e3;
    state.counters["anchor_ms"] = phases.anchor * 1e3;
}
BENCHMARK(BM_ClientPhases)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure's two layouts, the source's colour map baked from the surface,
// and a configuration of one 1024 x 1024 group.
struct CreateScene {
    CreateScene()
    {
        ClickScene& scene = TheScene();
        scene.Import();
        const FigureLayouts& layouts = BodyLayouts();
        const Baked baked = BakeLayout(ParsePlainLayout(layouts.baseObj), 1024, 4);
        source = AddFigure("base1024", scene.folder + "base.obj");
        dest = AddFigure("a7_1024", scene.folder + "a7.obj");
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        TKZMMaterialMapSource* map = maps->CreateNewImageMap("create_mode_color.png", 1024, 1024);
        if (!map) return;
        std::memcpy(map->GetPixels(), baked.rgb.data(), baked.rgb.size());
        TKZMMaterialMap* binding = maps->GetMapFromSource(source, map, true);
        source->materials->Get(0)->GetChannelFromName("Color")->SetMapID(binding->GetID());
        config.folder = TVX_UserSkinshiftDataFolder() + "human/";
        std::filesystem::create_directories(config.folder);
        std::ofstream(config.folder + "DestMapGroups.txt") << "group Body 1024 1024\nmat body\n";
        ready = true;
    }
    bool ready = false;
    TVX_Mesh* source = nullptr;
    TVX_Mesh* dest = nullptr;
    SkinshiftConfiguration config;
    int run = 0;
};

void CreateMode(benchmark::State& state)
{
    ClickScene& scene = TheScene();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    static CreateScene figures;
    if (!figures.ready) {
        state.SkipWithError("the source map of create mode could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<TVX_TransTextureTransferTool>();
        const std::string prefix = "run" + std::to_string(figures.run++) + "_";
        engine->SetupTransfer(&figures.config, figures.source, figures.dest, scene.output.c_str(), prefix.c_str(),
                              "png", 2);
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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const MachineSpeed before = MeasureMachineSpeed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (aims.anchor > 0) {
        const ClickScene& scene = TheScene();
        std::printf("\nThe click: the Skinshift wizard's Transform in client mode (TransferEngineLink::Transfer -> "
                    "TVX_TransTextureTransferTool::SetupTransfer and PerformTransfer), up to the maps and the MAT file "
                    "written; the two characters' import and the configuration's choice untimed.\n"
                    "map group Body %d x %d, 3 channels, %zu of its texels with a source (%.1f%%), correspondence "
                    "file %.1f MB (%.1f MB inflated); worker pool of %d slots\n",
                    kSide, kSide, scene.covered, 100.0 * double(scene.covered) / (double(kSide) * kSide),
                    double(scene.compressed.size()) / 1e6, double(kSide) * kSide * 12 / 1e6,
                    ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1);
        std::printf("click and anchor, medians of %d in turns: click %.1f ms, anchor (inflate + one nearest copy per "
                    "channel) %.1f ms: %.2fx the anchor (aim: within 2x)\n",
                    kRounds, aims.click * 1e3, aims.anchor * 1e3, aims.click / aims.anchor);
        std::printf("processor time of all threads, medians: click %.1f ms, anchor %.1f ms (%.2fx)\n",
                    aims.clickCpu * 1e3, aims.anchorCpu * 1e3, aims.clickCpu / aims.anchorCpu);
    }
    if (phases.anchor > 0) {
        const double filled = phases.setup + phases.prepare + phases.fill;
        std::printf("the click's steps, medians of %d, each round followed by the anchor (%.1f ms): set-up %.1f ms, "
                    "list and preparation of the maps %.1f ms, fill from the file (and the overdraw drawing) %.1f ms (%.2fx the "
                    "anchor), output "
                    "(bleed, reduction, PNG and MAT files) %.1f ms; up to the maps filled %.1f ms (%.2fx the anchor)\n",
                    kRounds, phases.anchor * 1e3, phases.setup * 1e3, phases.prepare * 1e3, phases.fill * 1e3,
                    phases.fill / phases.anchor, phases.output * 1e3, filled * 1e3, filled / phases.anchor);
        std::printf("processor time of the steps, medians: set-up %.1f ms, list and preparation %.1f ms, fill %.1f ms, "
                    "output %.1f ms, anchor %.1f ms\n",
                    phasesCpu.setup * 1e3, phasesCpu.prepare * 1e3, phasesCpu.fill * 1e3, phasesCpu.output * 1e3,
                    phasesCpu.anchor * 1e3);
        std::printf("bytes made (FNV-1a, to compare builds): the three filled maps %016llx, the image files "
                    "written %016llx\n",
                    static_cast<unsigned long long>(filledHash), static_cast<unsigned long long>(outputHash));
    }
    PrintMachineSpeed(before);
    PrintMachineSpeed(MeasureMachineSpeed());
    StopHeadlessApplication();
    return 0;
}
