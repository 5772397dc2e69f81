// Importing a character: a generated figure of 100,000 vertices in 60 body
// parts (bands of rows sharing their seam rows) with 200 morph channels, half
// of them joined in pairs on BODY dials, every channel moving every vertex of
// its part (about 16 MB of character text). Written into the private
// temporary folder at start, laid out as a character library.
//
// The character import (LoadCR2File into a scene object, morphs on), with
// the time of each of its phases; File > Import of the character
// (TVX_IOManager::ImportCR2File in a headless application: the import, then
// the object added, made current and set up); and the phases on their own:
//   plain_read   reading the file's bytes into memory (the anchor)
//   parse        the reader's passes over the text (pre-pass and the pass
//                with block tracking and the material lines), MB/s
//   geometry     the figure's OBJ file into a mesh with its part maps
//   morphs       the pass that reads the channels into morphs for the parts
// The summary at the end prints, as medians of each benchmark's runs, the
// import's phases, each phase on its own, the parse speed against the plain
// read, and both imports against the plain read (aim: the character import
// within 20x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMString.h"
#include "core/KZMTempFiles.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "io/TVX_CR2Import.h"
#include "io/TVX_CR2Parser.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "../support/HeadlessApp.h"

namespace {

constexpr int kColumns = 250;  // vertices per row
constexpr int kRows = 400;     // rows: 100,000 vertices
constexpr int kParts = 60;
constexpr int kChannels = 200;

struct Character {
    std::string folder;     // the library, with a trailing "/"
    std::string cr2;        // the character file
    std::string obj;        // its geometry
    int64_t bytes = 0;      // of the character file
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
    for (int p = 0; p < kParts; ++p) {
        out += "usemtl skin" + std::to_string(p % 4) + "\ng part" + std::to_string(p) + "\n";
        for (int r = FirstRow(p); r < EndRow(p); ++r)
            for (int c = 0; c + 1 < kColumns; ++c) {
                const int a = r * kColumns + c + 1;
                out += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + kColumns + 1) +
                       " " + std::to_string(a + kColumns) + "\n";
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
    out += "figure\n\t{\n\tname Figure 1\n\troot BODY:1\n";
    for (int m = 0; m < 4; ++m)
        out += "\tmaterial skin" + std::to_string(m) +
               "\n\t\t{\n\t\tKdColor 0.8 0.6 0.5 1\n\t\ttextureMap \":Runtime:Textures:Bench:skin.jpg\"\n"
               "\t\t\t0 0\n\t\tbumpMap NO_MAP\n\t\tbumpStrength 0.5\n\t\t}\n";
    out += "\t}\n}\n";
    return out;
}

void Generate()
{
    if (!character.cr2.empty()) return;
    character.folder = KZMPrivateTempFolder() + "bench-character/Runtime/";
    character.obj = character.folder + "Geometries/Bench/bench.obj";
    character.cr2 = character.folder + "Libraries/Character/Bench/bench.cr2";
    WriteFile(character.obj, GenerateGeometry());
    const std::string text = GenerateCharacter();
    WriteFile(character.cr2, text);
    character.bytes = static_cast<int64_t>(text.size());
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

void BM_PlainRead(benchmark::State& state)
{
    Generate();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The whole file in one read into a buffer of its size.
        std::string text(static_cast<size_t>(character.bytes), '\0');
        FILE* file = std::fopen(character.cr2.c_str(), "rb");
        if (!file || std::fread(text.data(), 1, text.size(), file) != text.size()) state.SkipWithError("not read");
        if (file) std::fclose(file);
        benchmark::DoNotOptimize(text.data());
        Record("plain_read", Elapsed(start));
    }
    state.SetBytesProcessed(state.iterations() * character.bytes);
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

void BM_Import(benchmark::State& state)
{
    Generate();
    TVX_CR2ImportOptions options;
    options.importMorphs = true;
    options.importMaps = false;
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

// File > Import: the object is deleted again untimed, so every import meets
// the same scene.
void BM_FileImport(benchmark::State& state)
{
    Generate();
    TVX_IOManager* io = HeadlessIO();
    io->ImportMorphs = true;
    io->ImportMaps = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!io->ImportCR2File(character.cr2.c_str())) state.SkipWithError("not imported");
        Record("file_import", Elapsed(start));
        state.PauseTiming();
        HeadlessObjects()->DeleteAllObjects();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * character.bytes);
}
BENCHMARK(BM_FileImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The program's surroundings, the pager with its writer thread included
    // (imported morphs go to it once an import has ended).
    StartHeadlessApplication("cr2");
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TakeMedians();
    if (character.bytes > 0 && seconds.count("plain_read") && seconds.count("parse")) {
        const double megabytes = static_cast<double>(character.bytes) / 1e6;
        std::printf("\ncharacter: %.1f MB, %d vertices, %d parts, %d channels\n", megabytes, kColumns * kRows, kParts,
                    kChannels);
        if (seconds.count("import_parse"))
            std::printf("  import: parse %.1f ms, geometry %.1f ms, morphs %.1f ms\n", seconds["import_parse"] * 1e3,
                        seconds["import_geometry"] * 1e3, seconds["import_morphs"] * 1e3);
        for (const char* phase : {"plain_read", "parse", "geometry", "morphs"})
            if (seconds.count(phase)) std::printf("  %-10s %8.1f ms on its own\n", phase, seconds[phase] * 1e3);
        std::printf("  parse speed %.0f MB/s against a plain read of %.0f MB/s (%.2fx the read's time)\n",
                    megabytes / seconds["parse"], megabytes / seconds["plain_read"],
                    seconds["parse"] / seconds["plain_read"]);
        if (seconds.count("import_parse"))
            std::printf("  character import %.1f ms: x%.1f a plain read (aim <= 20)\n", seconds["import"] * 1e3,
                        seconds["import"] / seconds["plain_read"]);
        if (seconds.count("file_import"))
            std::printf("  File > Import of the character %.1f ms: x%.1f a plain read\n", seconds["file_import"] * 1e3,
                        seconds["file_import"] / seconds["plain_read"]);
    }
    StopHeadlessApplication();
    KZMRemovePrivateTempFolder();
    return 0;
}
