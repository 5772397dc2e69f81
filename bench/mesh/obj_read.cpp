// File > Import of an OBJ file, the click: OK of the OBJ import panel with
// the dialog's default options (ImportPanel_OBJ::PerformAction), from the
// press to the scene ready to draw: TVX_IOManager::ImportObject (reading,
// the after-build sequence, adding the object and making it current, the
// import options, normals, the selection pass with its octree, the scene's
// set-up), then what OK runs after it (ImportClick.h): commands 7022 and
// 12016 queued, the object tree opened, the queue drained (every viewport
// framed on the scene; the scene's half of the manager tree's refresh).
// Left out: the widgets (tree rows, menu frame) and the drawing itself.
//
// Anchors in the same run: rapidobj (multi-threaded, ../shared/anchors) and
// tinyobjloader, each parsing the same file (with its material library)
// into its own arrays; also assimp (steady only) and this program's reader
// alone (TKZMReadObjFile: positions, texture vertices and faces, no mesh).
//
// Files: a generated figure of 1,000,000 quads (a 1000 x 1000 grid with
// texture vertices and normals, 60 groups and 20 materials, about 170 MB of
// text), written into the private temporary folder at start and removed at
// the end, and the base figure of ../shared/data.
//
// Two kinds of figures: steady ones (Google Benchmark, after a warm-up, wall
// and processor time of every thread per read; an imported object is deleted
// untimed after each click) and the first run in a fresh process (the
// median of seven processes per side, the sides in turns: wall, processor
// time and the process's peak resident memory), which is what a user
// importing a figure once meets. Each side runs in a child process of its
// own: the click's child, a fresh copy of this program, starts the headless
// application untimed first (its memory counts in the peak, as it does in
// the program); each anchor's child is a clean process of a program of its
// own (children/obj_anchor.cpp: that reader and the C++ runtime, nothing
// else), so an anchor's peak is the reader's and not this program's. The
// machine's speed is printed before and after the first-run figures. Aims:
// the click's first-run wall within 1.2x of rapidobj's, its peak within
// 2.5x of tinyobjloader's.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "../support/ColdRun.h"
#include "../support/HeadlessApp.h"
#include "../support/ImportClick.h"
#include "../support/QuadFigure.h"
#include "../support/MachineSpeed.h"
#include "children/ObjAnchorReads.h"

#ifdef TARVIX_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {


struct File {
    std::string label;
    std::string path;
    int64_t bytes = 0;
};
std::vector<File> files;

int64_t FileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// ---- The sides --------------------------------------------------------------------

// File > Import, OK pressed: the panel's default options are the IO
// manager's stored ones, which the headless application keeps at their
// defaults.
bool Click(const std::string& path)
{
    TVX_IOManager* io = HeadlessIO();
    return io && ClickImportOK(path.c_str(), [&] { return io->ImportObject(path.c_str()); });
}

// Every object deleted and the queue drained, so the next click meets the
// same scene.
void ClearScene()
{
    HeadlessObjects()->DeleteAllObjects();
    KZMProcessEvents();
}

bool ReadAlone(const std::string& path)
{
    TKZMObjData data;
    std::string error;
    const bool read = TKZMReadObjFile(path.c_str(), {}, data, error);
    benchmark::DoNotOptimize(data.faces.data());
    return read;
}

#ifdef TARVIX_HAVE_RAPIDOBJ
bool Rapidobj(const std::string& path)
{
    const void* kept = nullptr;
    const bool read = RapidobjRead(path, kept);
    benchmark::DoNotOptimize(kept);
    return read;
}
#endif

#ifdef TARVIX_HAVE_TINYOBJLOADER
bool TinyObj(const std::string& path)
{
    const void* kept = nullptr;
    const bool read = TinyObjRead(path, kept);
    benchmark::DoNotOptimize(kept);
    return read;
}
#endif

#ifdef TARVIX_HAVE_ASSIMP
bool AssimpRead(const std::string& path)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    return scene != nullptr;
}
#endif

// ---- Steady figures ---------------------------------------------------------------

void Steady(benchmark::State& state, const File& file, bool (*side)(const std::string&))
{
    for (auto _ : state)
        if (!side(file.path)) state.SkipWithError("not read");
    state.SetBytesProcessed(state.iterations() * file.bytes);
}

void SteadyClick(benchmark::State& state, const File& file)
{
    for (auto _ : state) {
        if (!Click(file.path)) state.SkipWithError("not imported");
        state.PauseTiming();
        ClearScene();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file.bytes);
}

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
            wall[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            cpu[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates, wall, cpu;
};

double Find(const std::map<std::string, double>& values, const std::string& prefix)
{
    for (const auto& [key, value] : values)
        if (key.rfind(prefix, 0) == 0) return value;
    return 0.0;
}

// ---- First runs, each in a process of its own -------------------------------------

std::string coldPath;

// The program's sides; the anchors' first runs are in programs of their own
// (AnchorPrograms).
std::map<std::string, ColdOperation> ColdOperations()
{
    // The reader alone runs on the program's pool, which exists from
    // start-up on.
    auto pool = [](const std::vector<std::string>& arguments) {
        ThreadCruncher_Initialize();
        OS.AssignOnWarningMessage(nullptr);
        coldPath = arguments.empty() ? std::string() : arguments[0];
    };
    // The application is started untimed, as it stands before the user
    // presses OK; its memory counts in the peak, as it does in the program.
    auto application = [](const std::vector<std::string>& arguments) {
        StartHeadlessApplication("obj_read");
        InstallHeadlessImportFinish();
        coldPath = arguments.empty() ? std::string() : arguments[0];
    };
    std::map<std::string, ColdOperation> operations;
    operations["click"] = {application, [] { benchmark::DoNotOptimize(Click(coldPath)); }};
    operations["read"] = {pool, [] { benchmark::DoNotOptimize(ReadAlone(coldPath)); }};
    return operations;
}

// The program each anchor's first run is taken in (built beside this one).
std::map<std::string, std::string> AnchorPrograms()
{
    std::map<std::string, std::string> programs;
#ifdef TARVIX_RAPIDOBJ_PROGRAM
    programs["rapidobj"] = TARVIX_RAPIDOBJ_PROGRAM;
#endif
#ifdef TARVIX_TINYOBJ_PROGRAM
    programs["tinyobj"] = TARVIX_TINYOBJ_PROGRAM;
#endif
    return programs;
}

struct Row {
    const char* label;
    const char* benchmark;  // the steady benchmark's name before "/<file>"
    const char* cold;       // the first run's operation; null: none
};
const Row kRows[] = {{"File > Import", "Click", "click"},
                     {"this reader", "Reader", "read"},
                     {"rapidobj", "Rapidobj", "rapidobj"},
                     {"tinyobjloader", "TinyObj", "tinyobj"},
                     {"assimp", "Assimp", nullptr}};

void PrintSummary(const RateReporter& reporter, bool coldRuns)
{
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // The median of seven fresh processes per side, the sides in turns (one
    // of each per round): a first run on a shared machine varies by some
    // milliseconds from run to run.
    constexpr int kColdRuns = 7;
    printf("\nFile > Import of an OBJ file (%d worker slots). Steady: after a warm-up; first: the first run in a\n"
           "fresh process (median of %d, the sides in turns). Processor time counts every thread.\n",
           ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1, kColdRuns);
    printf("The click: OK of the import panel with its default options, TVX_IOManager::ImportObject (reading,\n"
           "after-build sequence, object added and made current, import options, normals, selection pass and\n"
           "octree, scene set-up), then commands 7022 and 12016 queued, the object tree opened and the queue\n"
           "drained (every viewport framed; the scene's half of the manager tree's refresh). Left out: the\n"
           "widgets (tree rows, menu frame) and the drawing. Its first run, in a fresh copy of this program,\n"
           "starts the application untimed first; each anchor's first run is a clean process of a program of\n"
           "its own that holds that reader and the C++ runtime alone. The anchors parse the file (and its\n"
           "material library) into their own arrays: no mesh is built.\n");
    for (const File& file : files) {
        printf("\n  %s (%.1f MB)\n", file.label.c_str(), file.bytes / 1e6);
        std::vector<std::string> coldNames;
        for (const Row& row : kRows)
            if (coldRuns && row.cold && Find(reporter.rates, std::string(row.benchmark) + "/" + file.label) > 0)
                coldNames.push_back(row.cold);
        std::map<std::string, ColdResult> first;
        if (!coldNames.empty()) {
            PrintMachineSpeed(MeasureMachineSpeed());
            first = RunColdMediansInTurns(coldNames, {file.path}, kColdRuns, AnchorPrograms());
            PrintMachineSpeed(MeasureMachineSpeed());
        }
        printf("    %-16s %10s %10s %10s %10s %10s %8s\n", "", "MB/s", "wall ms", "cpu ms", "first ms",
               "first cpu", "peak MB");
        for (const Row& row : kRows) {
            const std::string name = std::string(row.benchmark) + "/" + file.label;
            const double rate = Find(reporter.rates, name) / 1e6;
            if (rate <= 0) continue;
            const ColdResult cold = row.cold ? first[row.cold] : ColdResult{};
            printf("    %-16s %10.1f %10.2f %10.2f", row.label, rate, Find(reporter.wall, name) * 1e3,
                   Find(reporter.cpu, name) * 1e3);
            if (cold.ok)
                printf(" %10.2f %10.2f %8.1f", cold.wallSeconds * 1e3, cold.cpuSeconds * 1e3, cold.peakBytes / 1e6);
            printf("\n");
        }
        const ColdResult& click = first["click"];
        const ColdResult& rapid = first["rapidobj"];
        const ColdResult& tiny = first["tinyobj"];
        if (click.ok && rapid.ok)
            printf("    the click against rapidobj: first wall x%.2f (aim <= 1.2), steady wall x%.2f, first cpu x%.2f\n",
                   ratio(click.wallSeconds, rapid.wallSeconds),
                   ratio(Find(reporter.wall, "Click/" + file.label), Find(reporter.wall, "Rapidobj/" + file.label)),
                   ratio(click.cpuSeconds, rapid.cpuSeconds));
        if (click.ok && tiny.ok)
            printf("    the click against tinyobjloader: peak x%.2f (aim <= 2.5), first wall %.2fx faster\n",
                   ratio(click.peakBytes, tiny.peakBytes), ratio(tiny.wallSeconds, click.wallSeconds));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (RunColdChild(argc, argv, ColdOperations())) return 0;
    // --base_only: only the base figure (no 170 MB file to write first), for
    // profiling the small import; --no_first: no first-run children;
    // --write_figure=<folder/>: writes the generated figure there and stops
    // (profile a first run with "--cold=click <folder/>figure.obj").
    bool baseOnly = false, coldRuns = true;
    for (int i = 1; i < argc;) {
        const std::string argument = argv[i];
        if (argument.rfind("--write_figure=", 0) == 0) return WriteQuadFigure(argument.substr(15)).empty() ? 1 : 0;
        if (argument == "--base_only")
            baseOnly = true;
        else if (argument == "--no_first")
            coldRuns = false;
        else {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StartHeadlessApplication("obj_read");
    InstallHeadlessImportFinish();

    const std::string folder = KZMPrivateTempFolder();
    const std::string figure = folder.empty() || baseOnly ? std::string() : WriteQuadFigure(folder);
    if (!figure.empty()) files.push_back({"quads1M", figure, FileSize(figure)});
    const std::string base = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    if (FileSize(base) > 0) files.push_back({"base", base, FileSize(base)});

    for (const File& file : files) {
        // A warm-up run first, for every side alike: the first touch of
        // fresh memory costs far more than the reading on some machines.
        const auto each = [&](const char* name, auto function, auto... side) {
            benchmark::RegisterBenchmark((std::string(name) + "/" + file.label).c_str(), function, file, side...)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.5)
                ->MinTime(2.0)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        };
        each("Click", SteadyClick);
        each("Reader", Steady, ReadAlone);
#ifdef TARVIX_HAVE_RAPIDOBJ
        each("Rapidobj", Steady, Rapidobj);
#endif
#ifdef TARVIX_HAVE_TINYOBJLOADER
        each("TinyObj", Steady, TinyObj);
#endif
#ifdef TARVIX_HAVE_ASSIMP
        each("Assimp", Steady, AssimpRead);
#endif
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, coldRuns);
    benchmark::Shutdown();
    StopHeadlessApplication();
    KZMRemovePrivateTempFolder();
    return 0;
}
