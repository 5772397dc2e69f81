// Reading OBJ files: this program's reader against tinyobjloader and assimp,
// on the same files in one run, and File > Import of a figure
// (TVX_IOManager::ImportObject in a headless application: reading, the
// after-build sequence, adding the object and making it current, the import
// options, normals and the selection pass with its octree) against
// tinyobjloader's parse alone.
//
// Files: a generated figure of 1,000,000 quads (a 1000 x 1000 grid with
// texture vertices, 60 groups and 20 materials, over 100 MB of text),
// written into the private temporary folder at start and removed at the
// end, and the base figure of ../shared/data.
//
// Two kinds of figures: steady ones (Google Benchmark, after a warm-up, wall
// and processor time of every thread per read; the imported object is
// deleted untimed after each import) and the first read in a fresh process
// (median of seven processes: wall, processor time and the process's peak
// resident memory), which is what a user loading a figure once meets. Each
// side runs in a child process of its own, so the peaks compare process
// with process. The summary at the end sets the import against
// tinyobjloader's parse: peak memory within 3x, wall time at least 2x
// faster, steady and first.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "core/KZMTempFiles.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "../support/ColdRun.h"
#include "../support/HeadlessApp.h"
#include "../support/QuadFigure.h"

#ifdef TARVIX_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif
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

void Finish(benchmark::State& state, const File& file)
{
    state.SetBytesProcessed(state.iterations() * file.bytes);
}

void Ours(benchmark::State& state, const File& file)
{
    for (auto _ : state) {
        TKZMObjData data;
        std::string error;
        if (!TKZMReadObjFile(file.path.c_str(), {}, data, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(data.faces.data());
        state.PauseTiming();
        data = TKZMObjData();
        state.ResumeTiming();
    }
    Finish(state, file);
}

// File > Import: the object is added to the scene and made current; it is
// deleted again untimed, so every import meets the same scene.
void OursImport(benchmark::State& state, const File& file)
{
    TVX_IOManager* io = HeadlessIO();
    for (auto _ : state) {
        if (!io || !io->ImportObject(file.path.c_str())) state.SkipWithError("not imported");
        benchmark::DoNotOptimize(HeadlessObjects()->GetCurrentObject());
        state.PauseTiming();
        HeadlessObjects()->DeleteAllObjects();
        state.ResumeTiming();
    }
    Finish(state, file);
}

#ifdef TARVIX_HAVE_TINYOBJLOADER
void TinyObj(benchmark::State& state, const File& file)
{
    for (auto _ : state) {
        auto reader = std::make_unique<tinyobj::ObjReader>();
        tinyobj::ObjReaderConfig config;
        config.triangulate = false;
        if (!reader->ParseFromFile(file.path, config)) state.SkipWithError("tinyobjloader failed");
        benchmark::DoNotOptimize(reader->GetShapes().data());
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    Finish(state, file);
}
#endif

#ifdef TARVIX_HAVE_ASSIMP
void AssimpRead(benchmark::State& state, const File& file)
{
    for (auto _ : state) {
        auto importer = std::make_unique<Assimp::Importer>();
        const aiScene* scene = importer->ReadFile(file.path, 0);
        if (!scene) state.SkipWithError("assimp failed");
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        importer.reset();
        state.ResumeTiming();
    }
    Finish(state, file);
}
#endif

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

// The operations of the first-read figures, each in a process of its own.
std::string coldPath;
std::map<std::string, ColdOperation> ColdOperations()
{
    auto prepare = [](const std::vector<std::string>& arguments) {
        ThreadCruncher_Initialize();  // the program's pool exists from start-up on
        OS.AssignOnWarningMessage(nullptr);
        coldPath = arguments.empty() ? std::string() : arguments[0];
    };
    std::map<std::string, ColdOperation> operations;
    operations["read"] = {prepare, [] {
                              TKZMObjData data;
                              std::string error;
                              TKZMReadObjFile(coldPath.c_str(), {}, data, error);
                              benchmark::DoNotOptimize(data.faces.data());
                          }};
    // The application is started untimed, as it stands before the user
    // imports; its memory counts in the peak, as it does in the program.
    auto startApplication = [](const std::vector<std::string>& arguments) {
        StartHeadlessApplication("obj_read");
        coldPath = arguments.empty() ? std::string() : arguments[0];
    };
    operations["import"] = {startApplication, [] {
                                HeadlessIO()->ImportObject(coldPath.c_str());
                                benchmark::DoNotOptimize(HeadlessObjects()->GetCurrentObject());
                            }};
#ifdef TARVIX_HAVE_TINYOBJLOADER
    operations["tinyobj"] = {prepare, [] {
                                 tinyobj::ObjReader reader;
                                 tinyobj::ObjReaderConfig config;
                                 config.triangulate = false;
                                 reader.ParseFromFile(coldPath, config);
                                 benchmark::DoNotOptimize(reader.GetShapes().data());
                             }};
#endif
    return operations;
}

void PrintSummary(const RateReporter& reporter)
{
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // First reads: the median of seven fresh processes per reader, taken in
    // turns (one of each reader per round): a first read on a shared virtual
    // machine varies by some milliseconds from run to run.
    constexpr int kColdRuns = 7;
    printf("\nOBJ reading (%d worker slots). Steady: after a warm-up; first: the first read in a fresh process\n"
           "(median of %d, the readers in turns). Processor time counts every thread.\n",
           ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1, kColdRuns);
    for (const File& file : files) {
        printf("\n  %s (%.1f MB)\n", file.label.c_str(), file.bytes / 1e6);
        printf("    %-16s %10s %10s %10s %10s %10s %8s\n", "", "MB/s", "wall ms", "cpu ms", "first ms",
               "first cpu", "peak MB");
        struct Row {
            const char* label;
            const char* benchmark;
            const char* cold;
        } rows[] = {{"this reader", "Ours/", "read"},
                    {"File > Import", "OursImport/", "import"},
                    {"tinyobjloader", "TinyObj/", "tinyobj"},
                    {"assimp", "Assimp/", nullptr}};
        std::vector<std::string> coldNames;
        for (const Row& row : rows)
            if (row.cold && Find(reporter.rates, row.benchmark + file.label) > 0) coldNames.push_back(row.cold);
        std::map<std::string, ColdResult> first = RunColdMediansInTurns(coldNames, {file.path}, kColdRuns);
        for (const Row& row : rows) {
            const std::string name = row.benchmark + file.label;
            const double rate = Find(reporter.rates, name) / 1e6;
            if (rate <= 0) continue;
            const ColdResult cold = row.cold ? first[row.cold] : ColdResult{};
            printf("    %-16s %10.1f %10.2f %10.2f", row.label, rate, Find(reporter.wall, name) * 1e3,
                   Find(reporter.cpu, name) * 1e3);
            if (cold.ok)
                printf(" %10.2f %10.2f %8.1f", cold.wallSeconds * 1e3, cold.cpuSeconds * 1e3, cold.peakBytes / 1e6);
            printf("\n");
        }
        const std::string import = "OursImport/" + file.label, tiny = "TinyObj/" + file.label;
        if (Find(reporter.wall, tiny) <= 0) continue;
        const ColdResult& a = first["import"];
        const ColdResult& b = first["tinyobj"];
        printf("    File > Import against tinyobjloader's parse (aim): process peak x%.2f (<= 3), processor time "
               "x%.2f steady, x%.2f first, wall time %.2fx faster steady, %.2fx first (>= 2)\n",
               ratio(a.peakBytes, b.peakBytes), ratio(Find(reporter.cpu, import), Find(reporter.cpu, tiny)),
               ratio(a.cpuSeconds, b.cpuSeconds), ratio(Find(reporter.wall, tiny), Find(reporter.wall, import)),
               ratio(b.wallSeconds, a.wallSeconds));
        printf("    this reader against tinyobjloader: %.2fx faster steady, %.2fx first\n",
               ratio(Find(reporter.wall, tiny), Find(reporter.wall, "Ours/" + file.label)),
               ratio(b.wallSeconds, first["read"].wallSeconds));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (RunColdChild(argc, argv, ColdOperations())) return 0;
    // --base_only: only the base figure (no 100 MB file to write first), for
    // profiling the small import.
    bool baseOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--base_only") {
            baseOnly = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StartHeadlessApplication("obj_read");

    const std::string folder = KZMPrivateTempFolder();
    const std::string figure = folder.empty() || baseOnly ? std::string() : WriteQuadFigure(folder);
    if (!figure.empty()) files.push_back({"quads1M", figure, FileSize(figure)});
    const std::string base = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    if (FileSize(base) > 0) files.push_back({"base", base, FileSize(base)});

    for (const File& file : files) {
        const auto each = [&](const char* name, void (*function)(benchmark::State&, const File&)) {
            // A warm-up run first, for every reader alike: the first touch of
            // fresh memory costs far more than the reading on some machines.
            benchmark::RegisterBenchmark((std::string(name) + "/" + file.label).c_str(), function, file)
                ->Unit(benchmark::kMillisecond)
                ->MinWarmUpTime(0.5)
                ->MinTime(2.0)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        };
        each("Ours", Ours);
        each("OursImport", OursImport);
#ifdef TARVIX_HAVE_TINYOBJLOADER
        each("TinyObj", TinyObj);
#endif
#ifdef TARVIX_HAVE_ASSIMP
        each("Assimp", AssimpRead);
#endif
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    StopHeadlessApplication();
    KZMRemovePrivateTempFolder();
    return 0;
}
