// Importing a character: a generated figure of 100,000 vertices in 60 body
// parts (bands of rows sharing their seam rows) with 200 morph channels,
// half of them joined in pairs on BODY dials, every channel moving every
// vertex of its part (about 16 MB of character text and 9 MB of geometry);
// its four materials, fifteen parts each, have a texture map each (the
// first a bump map too) on which their parts lie as islands: five small map
// files (64 x 64 PNG) in the library. Written into the private temporary
// folder at start, laid out as a character library.
//
// BM_ImportClick times the user's click: OK of the character import dialog
// with its defaults (Import Morphs and Import Textures on), which reaches
// TVX_IOManager::ImportCR2File, up to the scene ready to draw (see
// ImportClick for what it includes and leaves out), against its anchor in
// the same run: a plain read of the character file and its geometry file.
// The two sides run in turn, and the medians of their rounds make the ratio
// (aim: within 20x), printed with the machine's speed before and after.
//
// The phases on their own, for finding where the time goes:
//   plain_read   the anchor alone
//   parse        the reader's passes over the text (pre-pass and the pass
//                with block tracking and the material lines), MB/s
//   geometry     the figure's OBJ file into a mesh with its part maps
//   morphs       the pass that reads the channels into morphs for the parts
//   import       LoadCR2File into an object of no scene (maps and morphs
//                on), with the time of each of its phases
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "io/TVX_CR2Import.h"
#include "io/TVX_CR2Parser.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Object.h"
#include "../support/ClickTiming.h"
#include "../support/HeadlessApp.h"

namespace {

constexpr int kColumns = 250;  // vertices per row
constexpr int kRows = 400;     // rows: 100,000 vertices
constexpr int kParts = 60;
constexpr int kChannels = 200;
constexpr int kMaterials = 4;
constexpr int kMapSide = 64;   // pixels of each map file's side
constexpr int kRounds = 9;     // rounds of the click against its anchor (a shared machine: more than 5)

struct Character {
    std::string folder;     // the library, with a trailing "/"
    std::string cr2;        // the character file
    std::string obj;        // its geometry
    int64_t bytes = 0;      // of the character file
    int64_t objBytes = 0;   // of the geometry file
};
Character character;

// The rows of part p's faces: faces of rows r..r+1 for r in [first, last).
int FirstRow(int part) { return part * (kRows - 1) / kParts; }
int EndRow(int part) { return (part + 1) * (kRows - 1) / kParts; }

void WriteFile(const std::string& path, const std::string& text)
{
    std::string folder, name;
    SeperateFileName(path.c_str(), folder, name);
    std::string partial;
    for (size_t at = 1; (at = folder.find('/', at)) != std::string::npos; ++at) {
        partial = folder.substr(0, at);
        OS.MakeFolder(partial.c_str());
    }
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The texture coordinates are laid out as a figure's are: each material has
// a map of its own, and its parts lie on it as islands, one band of the map
// per part, stacked from the bottom so that they fill it (no two polygons
// share texels). A part's texture vertices are its own, so a seam vertex
// has one in each of its parts.
std::string GenerateGeometry()
{
    std::string out = "# generated figure\n";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            out += "v ";
            KZMAppendFixed(out, c * 0.01, 4);
            out += ' ';
            KZMAppendFixed(out, r * 0.01, 4);
            out += " 0\n";
        }
    constexpr int kIslands = kParts / kMaterials;  // parts of a material
    std::vector<int> firstTextureVertex(kParts);
    int textureVertices = 0;
    for (int p = 0; p < kParts; ++p) {
        firstTextureVertex[static_cast<size_t>(p)] = textureVertices;
        const int rows = EndRow(p) - FirstRow(p);
        const int island = p / kMaterials;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                out += "vt ";
                KZMAppendFixed(out, static_cast<double>(c) / (kColumns - 1), 6);
                out += ' ';
                KZMAppendFixed(out, (island + static_cast<double>(r) / rows) / kIslands, 6);
                out += '\n';
                ++textureVertices;
            }
    }
    for (int p = 0; p < kParts; ++p) {
        out += "usemtl skin" + std::to_string(p % kMaterials) + "\ng part" + std::to_string(p) + "\n";
        for (int r = FirstRow(p); r < EndRow(p); ++r)
            for (int c = 0; c + 1 < kColumns; ++c) {
                const int a = r * kColumns + c + 1;
                const int t = firstTextureVertex[static_cast<size_t>(p)] + (r - FirstRow(p)) * kColumns + c + 1;
                const int corners[4][2] = {{a, t}, {a + 1, t + 1}, {a + kColumns + 1, t + kColumns + 1},
                                           {a + kColumns, t + kColumns}};
                out += "f";
                for (const auto& [vertex, texture] : corners)
                    out += ' ' + std::to_string(vertex) + '/' + std::to_string(texture);
                out += '\n';
            }
    }
    return out;
}

std::string GenerateCharacter()
{
    std::string out = "{\nversion\n\t{\n\tnumber 4.01\n\t}\n";
    out += "figureResFile \":Runtime:Geometries:Bench:bench.obj\"\n";
    out += "actor BODY:1\n\t{\n\tstorageOffset 0 0 0\n\t}\n";
    for (int p = 0; p < kParts; ++p)
        out += "actor part" + std::to_string(p) + ":1\n\t{\n\tstorageOffset 0 0 0\n\tgeomHandlerGeom 13 part" +
               std::to_string(p) + "\n\t}\n";
    out += "figureResFile \":Runtime:Geometries:Bench:bench.obj\"\n";
    out += "actor BODY:1\n\t{\n\tname BODY\n\tchannels\n\t\t{\n";
    for (int d = 0; d < kChannels / 4; ++d)
        out += "\t\tvalueParm PBM" + std::to_string(d) +
               "\n\t\t\t{\n\t\t\tname PBM" + std::to_string(d) + "\n\t\t\tinitValue 0\n\t\t\t}\n";
    out += "\t\t}\n\t}\n";
    for (int p = 0; p < kParts; ++p) {
        out += "actor part" + std::to_string(p) + ":1\n\t{\n\tname part" + std::to_string(p) + "\n\tchannels\n\t\t{\n";
        const int rows = EndRow(p) - FirstRow(p) + 1;
        const int count = rows * kColumns;
        for (int channel = p; channel < kChannels; channel += kParts) {
            out += "\t\ttargetGeom morph" + std::to_string(channel) + "\n\t\t\t{\n\t\t\tname morph" +
                   std::to_string(channel) + "\n\t\t\tinitValue 0\n";
            // Half the channels are joined in pairs on a BODY dial.
            if (channel < kChannels / 2)
                out += "\t\t\tvalueOpDeltaAdd\n\t\t\t\tFigure 1\n\t\t\t\tBODY:1\n\t\t\t\tPBM" +
                       std::to_string(channel / 2) + "\n\t\t\tdeltaAddDelta 1.000000\n";
            out += "\t\t\tindexes " + std::to_string(count) + "\n\t\t\tnumbDeltas " + std::to_string(count) +
                   "\n\t\t\tdeltas\n\t\t\t\t{\n";
            for (int i = 0; i < count; ++i) {
                out += "\t\t\t\td ";
                KZMAppendInt(out, i);
                out += ' ';
                KZMAppendFixed(out, 0.001 * (i % 7), 8);
                out += ' ';
                KZMAppendFixed(out, 0.002 * (channel % 5), 8);
                out += " 0.00100000\n";
            }
            out += "\t\t\t\t}\n\t\t\t}\n";
        }
        out += "\t\t}\n\t}\n";
    }
    // Each material its own texture, the first a bump map too: five small
    // map files in the library.
    out += "figure\n\t{\n\tname Figure 1\n\troot BODY:1\n";
    for (int m = 0; m < kMaterials; ++m)
        out += "\tmaterial skin" + std::to_string(m) +
               "\n\t\t{\n\t\tKdColor 0.8 0.6 0.5 1\n\t\ttextureMap \":Runtime:Textures:Bench:skin" + std::to_string(m) +
               ".png\"\n\t\t\t0 0\n\t\tbumpMap " +
               (m == 0 ? std::string("\":Runtime:Textures:Bench:bump.png\"") : std::string("NO_MAP")) +
               "\n\t\tbumpStrength 0.5\n\t\t}\n";
    out += "\t}\n}\n";
    return out;
}

// A small picture of its own for each map file.
void WriteMap(const std::string& path, int seed)
{
    std::vector<unsigned char> pixels(size_t(kMapSide) * kMapSide * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + seed * 31) & 0xff);
    WriteFile(path, "");  // its folders
    if (!KZMSaveImageFile(path.c_str(), pixels.data(), kMapSide, kMapSide, 3))
        std::fprintf(stderr, "the map %s was not written\n", path.c_str());
}

void Generate()
{
    if (!character.cr2.empty()) return;
    character.folder = KZMPrivateTempFolder() + "bench-character/Runtime/";
    character.obj = character.folder + "Geometries/Bench/bench.obj";
    character.cr2 = character.folder + "Libraries/Character/Bench/bench.cr2";
    const std::string geometry = GenerateGeometry();
    WriteFile(character.obj, geometry);
    const std::string text = GenerateCharacter();
    WriteFile(character.cr2, text);
    character.bytes = static_cast<int64_t>(text.size());
    character.objBytes = static_cast<int64_t>(geometry.size());
    for (int m = 0; m < kMaterials; ++m)
        WriteMap(character.folder + "Textures/Bench/skin" + std::to_string(m) + ".png", m);
    WriteMap(character.folder + "Textures/Bench/bump.png", kMaterials);
}

std::string CharacterFolder()
{
    std::string folder;
    GetPathFromFileName(folder, character.cr2.c_str());
    return folder;
}

// Keeps what it is given, as the scene import keeps its morphs.
class KeepingSink : public TVX_CR2MorphSink {
public:
    void OnActor(const std::string&) override {}
    void OnMorph(TVX_CR2Morph& morph) override { morphs.push_back(std::move(morph)); }
    std::vector<TVX_CR2Morph> morphs;
};

std::unique_ptr<TKZMPolyMesh> LoadGeometry()
{
    auto mesh = std::make_unique<TKZMPolyMesh>();
    LoadObjData(character.obj.c_str(), mesh.get(), false, false, false, false);
    mesh->ResolveGroupVertexMaps();
    return mesh;
}

// The seconds of every run of each benchmark and phase; the summary takes
// their medians (the anchor's too, so that a shared machine's hiccups, slow
// or fast, weigh on neither side).
std::map<std::string, std::vector<double>> runs;
std::map<std::string, double> seconds;

void Record(const std::string& name, double value) { runs[name].push_back(value); }

void TakeMedians()
{
    for (auto& [name, values] : runs) {
        std::sort(values.begin(), values.end());
        const size_t half = values.size() / 2;
        seconds[name] = values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    }
}

double Elapsed(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The anchor: the character file and its geometry file, each read whole in
// one read into a buffer of its size. The buffers are made and written once,
// so every read goes into memory already in place: the read alone, whatever
// pages the import before it left in the heap or gave back.
bool PlainRead()
{
    static std::string buffers[2];
    bool read = true;
    int which = 0;
    for (const auto& [path, bytes] :
         {std::pair{&character.cr2, character.bytes}, std::pair{&character.obj, character.objBytes}}) {
        std::string& text = buffers[which++];
        if (text.size() != static_cast<size_t>(bytes)) text.assign(static_cast<size_t>(bytes), '\0');
        FILE* file = std::fopen(path->c_str(), "rb");
        read = read && file && std::fread(text.data(), 1, text.size(), file) == text.size();
        if (file) std::fclose(file);
        benchmark::DoNotOptimize(text.data());
    }
    return read;
}

void BM_PlainRead(benchmark::State& state)
{
    Generate();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!PlainRead()) state.SkipWithError("not read");
        Record("plain_read", Elapsed(start));
    }
    state.SetBytesProcessed(state.iterations() * (character.bytes + character.objBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Parse(benchmark::State& state)
{
    Generate();
    TKZMPolyMesh empty;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TVX_CR2Parser parser(character.cr2);
        parser.PrePass();
        TVX_ReadCR2Character(parser, empty, CharacterFolder(), false, nullptr);
        benchmark::DoNotOptimize(parser.depth);
        Record("parse", Elapsed(start));
    }
    state.SetBytesProcessed(state.iterations() * character.bytes);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Geometry(benchmark::State& state)
{
    Generate();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto mesh = LoadGeometry();
        benchmark::DoNotOptimize(mesh.get());
        Record("geometry", Elapsed(start));
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Geometry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Morphs(benchmark::State& state)
{
    Generate();
    auto mesh = LoadGeometry();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TVX_CR2Parser parser(character.cr2);
        KeepingSink sink;
        TVX_ReadCR2Character(parser, *mesh, CharacterFolder(), true, &sink);
        if (sink.morphs.size() != kChannels) state.SkipWithError("channels missing");
        Record("morphs", Elapsed(start));
        state.PauseTiming();
        sink.morphs.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * character.bytes);
}
BENCHMARK(BM_Morphs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader into an object of no scene, with the dialog's options.
void BM_Import(benchmark::State& state)
{
    Generate();
    TVX_CR2ImportOptions options;
    options.importMorphs = true;
    options.importMaps = true;
    for (auto _ : state) {
        auto object = std::make_unique<TVX_Object>();
        TVX_CR2ImportTimes times;
        const auto start = std::chrono::steady_clock::now();
        if (!LoadCR2File(character.cr2, *object, options, &times)) state.SkipWithError("not imported");
        Record("import", Elapsed(start));
        Record("import_parse", times.parse);
        Record("import_geometry", times.geometry);
        Record("import_morphs", times.morphs);
        state.PauseTiming();
        object.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * character.bytes);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// OK of the character import dialog with its defaults, as
// TVX::GUI::ImportPanel_CR2::PerformAction runs it: both options stored
// (Import Morphs and Import Textures on), the file's presence checked,
// TVX_IOManager::ImportCR2File (read, object added and made current, mesh
// set up, maps imported and bound, scene set up), the two queued commands
// run as the program's event drain runs them (7022 frames every viewport;
// 12016 asks the window for a whole-interface refresh) and the object tree
// opened. Left out: the window's own parts (the panel's widgets, the
// interface refresh and the manager tree's rows, the drawing itself).
bool ImportClick(TVX_IOManager& io)
{
    io.ImportMorphs = true;
    io.ImportMaps = true;
    const std::string file = io.GetFileBeingImported();
    if (!OS.FileExists(file.c_str()) || !io.ImportCR2File(file.c_str())) return false;
    KZMEvents_PushEvent(7022);
    KZMEvents_PushEvent(12016);
    if (TVX_TreeGroup* tree = HeadlessObjects()->GetObjectTree()) tree->SetCollapsed(false);
    TVX_ProcessEvents();
    // Every map file was found and loaded.
    TVX_Mesh* mesh = HeadlessObjects()->GetCurrentMesh();
    return mesh && mesh->GetMaterialMapCount() == kMaterials + 1;
}

// The click against its anchor, taken in turns (the click first in each
// round); before each click, untimed, a new project (the scene, its maps and
// the pager emptied, as File > New does) and the file chosen; after it,
// untimed, the pager's writes of what the import handed it.
void BM_ImportClick(benchmark::State& state)
{
    Generate();
    TVX_IOManager* io = HeadlessIO();
    for (auto _ : state) {
        bool ok = true;
        const std::vector<SideInTurns> sides = {
            {[&] {
                 App->CreateNewProject();
                 TVX_ProcessEvents();
                 io->ConsiderImportingFile(character.cr2.c_str());
             },
             [&] { ok = ImportClick(*io) && ok; },
             // The pager writes the morphs the import handed it on its own
             // time: done before the plain read starts.
             [] { KZMVirtualMemory_Flush(); }},
            {nullptr, [&] { ok = PlainRead() && ok; }, nullptr},
        };
        const auto times = RunSidesInTurns(sides, kRounds);
        if (!ok) state.SkipWithError("not imported");
        for (double each : times[0].wall) Record("click", each);
        for (double each : times[1].wall) Record("click_anchor", each);
        for (double each : times[0].cpu) Record("click_cpu", each);
        for (double each : times[1].cpu) Record("click_anchor_cpu", each);
        state.counters["click_ms"] = click_timing::Median(times[0].wall) * 1e3;
        state.counters["anchor_ms"] = click_timing::Median(times[1].wall) * 1e3;
        state.counters["x_anchor"] = click_timing::Median(times[0].wall) / click_timing::Median(times[1].wall);
        state.counters["click_cpu_ms"] = click_timing::Median(times[0].cpu) * 1e3;
    }
    App->CreateNewProject();
    TVX_ProcessEvents();
}
BENCHMARK(BM_ImportClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The program's surroundings, the pager with its writer thread included,
    // the command handlers, and the viewport framing that the window's
    // front end hands to the viewport manager.
    StartHeadlessApplication("cr2");
    TVX_InitializeEvents();
    TVX_FrontEnd().ResetAllViewports.Install([] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ResetAllViewports();
    });
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const MachineSpeed before = MeasureMachineSpeed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TakeMedians();
    if (character.bytes > 0) {
        std::printf("\ncharacter: %.1f MB and its geometry %.1f MB, %d vertices, %d parts, %d channels, %d maps of "
                    "%d x %d\n",
                    static_cast<double>(character.bytes) / 1e6, static_cast<double>(character.objBytes) / 1e6,
                    kColumns * kRows, kParts, kChannels, kMaterials + 1, kMapSide, kMapSide);
        if (seconds.count("import_parse"))
            std::printf("  reader (LoadCR2File, maps on) %.1f ms: parse %.1f ms, geometry and maps %.1f ms, morphs "
                        "%.1f ms\n",
                        seconds["import"] * 1e3, seconds["import_parse"] * 1e3, seconds["import_geometry"] * 1e3,
                        seconds["import_morphs"] * 1e3);
        for (const char* phase : {"plain_read", "parse", "geometry", "morphs"})
            if (seconds.count(phase)) std::printf("  %-10s %8.1f ms on its own\n", phase, seconds[phase] * 1e3);
        if (seconds.count("click")) {
            std::printf("  the click: OK of the character import dialog with its defaults (Import Morphs and Import "
                        "Textures on), as ImportPanel_CR2::PerformAction runs it: TVX_IOManager::ImportCR2File (the "
                        "character and its geometry read, morphs made and joined, maps loaded and bound, the object "
                        "added and made current, mesh and scene set up, overlap test and overdraw buffers), then "
                        "the queued frame-all-viewports and interface-refresh commands through the event drain; "
                        "left out: the window's parts (the panel, the interface refresh, the manager tree's rows) "
                        "and the drawing; the anchor: a plain read of the character file and its geometry file into buffers made ahead\n");
            std::printf("  OK of the import dialog %.1f ms against a plain read of both "
                        "files %.1f ms (medians of %d rounds in turn): x%.1f (aim <= 20)\n",
                        seconds["click"] * 1e3, seconds["click_anchor"] * 1e3, kRounds,
                        seconds["click"] / seconds["click_anchor"]);
            std::printf("  processor time of all threads: the click %.1f ms, the plain read %.1f ms (medians)\n",
                        seconds["click_cpu"] * 1e3, seconds["click_anchor_cpu"] * 1e3);
        }
    }
    PrintMachineSpeed(before, "before");
    PrintMachineSpeed(MeasureMachineSpeed(), "after");
    StopHeadlessApplication();
    KZMRemovePrivateTempFolder();
    return 0;
}
