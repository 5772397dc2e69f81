// Throughput of the two array encodings of the text files (Base64 blocks and
// zlib blocks), written and read through a FILE in memory, against raw zlib
// at level 1 (compress2 / uncompress) and a plain memcpy of the same bytes.
// Warm: Google Benchmark after a warm-up, buffers reused from run to run.
// First: one run in a fresh process (median of three), fresh buffers and
// all, as a project file is loaded once. The ratios to the anchors of the
// same run are printed at the end; the aim is a Base64 read at least as fast
// as uncompress on the same bytes and within 2x of the Base64 write.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Text_IO.h"
#include "../support/ColdRun.h"

namespace {

constexpr size_t kArrayBytes = size_t(16) << 20;

// Vertex positions of a real mesh (the base mesh of the shared data), tiled
// to the array size: the kind of array the project file carries most.
const std::string& Array()
{
    static const std::string bytes = [] {
        std::vector<float> floats;
        std::ifstream in(std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("v ", 0) != 0) continue;
            float xyz[3] = {0, 0, 0};
            if (TVX_TextToFloats(line.c_str() + 2, xyz, 3) == 3) floats.insert(floats.end(), xyz, xyz + 3);
        }
        if (floats.empty())  // no shared data: a smooth synthetic surface
            for (int i = 0; i < 300000; ++i) floats.push_back(static_cast<float>(i % 977) * 0.013f - float(i % 31));
        std::string data(kArrayBytes, '\0');
        size_t chunk = floats.size() * sizeof(float);
        for (size_t at = 0; at < data.size(); at += chunk)
            memcpy(data.data() + at, floats.data(), std::min(chunk, data.size() - at));
        return data;
    }();
    return bytes;
}

std::string Written(bool zlib)
{
    std::vector<char> buffer(kArrayBytes * 2);
    FILE* file = fmemopen(buffer.data(), buffer.size(), "wb");
    if (zlib)
        SaveBinaryDataToTextFile_GZipped(file, Array().data(), Array().size(), "data");
    else
        SaveBinaryDataToTextFile(file, Array().data(), Array().size(), "data");
    long size = ftell(file);
    fclose(file);
    return std::string(buffer.data(), static_cast<size_t>(size));
}

void Finish(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes)); }

void BM_Memcpy(benchmark::State& state)
{
    std::vector<char> out(kArrayBytes);
    for (auto _ : state) {
        memcpy(out.data(), Array().data(), kArrayBytes);
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void BM_Compress2Level1(benchmark::State& state)
{
    std::vector<Bytef> out(compressBound(kArrayBytes));
    for (auto _ : state) {
        uLongf size = out.size();
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(Array().data()), kArrayBytes, 1);
        benchmark::DoNotOptimize(size);
    }
    Finish(state);
}

void BM_Uncompress(benchmark::State& state)
{
    std::vector<Bytef> packed(compressBound(kArrayBytes));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(Array().data()), kArrayBytes, 1);
    std::vector<Bytef> out(kArrayBytes);
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    Finish(state);
}

// One write of the array as a block into `buffer`; false when it failed.
bool WriteOnce(std::vector<char>& buffer, bool zlib)
{
    FILE* file = fmemopen(buffer.data(), buffer.size(), "wb");
    bool ok = zlib ? SaveBinaryDataToTextFile_GZipped(file, Array().data(), kArrayBytes, "data")
                   : SaveBinaryDataToTextFile(file, Array().data(), kArrayBytes, "data");
    fclose(file);
    return ok;
}

// One read of a written block; false when it came back wrong.
bool ReadOnce(std::string& text, bool zlib)
{
    FILE* file = fmemopen(text.data(), text.size(), "rb");
    TVX_TextLineReader header;
    header.Read(file);
    void* data = nullptr;
    int count = 0;
    if (zlib)
        LoadBinaryDataArrayFromTextFile_GZipped(file, data, count, true);
    else
        data = LoadBinaryDataArrayFromTextFile(file, count);
    fclose(file);
    const bool ok = static_cast<size_t>(count) == kArrayBytes && memcmp(data, Array().data(), 64) == 0;
    KZMfree(data);
    return ok;
}

void WriteBlock(benchmark::State& state, bool zlib)
{
    std::vector<char> buffer(kArrayBytes * 2);
    for (auto _ : state)
        if (!WriteOnce(buffer, zlib)) state.SkipWithError("write failed");
    Finish(state);
}

void ReadBlock(benchmark::State& state, bool zlib)
{
    std::string text = Written(zlib);
    for (auto _ : state)
        if (!ReadOnce(text, zlib)) state.SkipWithError("read back wrong");
    Finish(state);
}

void BM_Base64BlockWrite(benchmark::State& state) { WriteBlock(state, false); }
void BM_Base64BlockRead(benchmark::State& state) { ReadBlock(state, false); }
void BM_ZlibBlockWrite(benchmark::State& state) { WriteBlock(state, true); }
void BM_ZlibBlockRead(benchmark::State& state) { ReadBlock(state, true); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Compress2Level1)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Base64BlockWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_Base64BlockRead)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_ZlibBlockWrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);
BENCHMARK(BM_ZlibBlockRead)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3);

// Keeps every run's bytes per second for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// The operations of the first-run figures, each in a process of its own:
// inputs are made before the clock starts, outputs are fresh.
struct ColdInputs {
    std::string base64;
    std::string zlib;
    std::string packed;         // compress2 level 1
    std::vector<char> written;  // where writes go: in a real file, the page cache
};
ColdInputs coldInputs;

std::map<std::string, ColdOperation> ColdOperations()
{
    auto prepare = [](const std::vector<std::string>&) {
        ThreadCruncher_Initialize();  // the program's pool exists from start-up on
        Array();
        coldInputs.base64 = Written(false);
        coldInputs.zlib = Written(true);
        uLongf size = compressBound(kArrayBytes);
        coldInputs.packed.resize(size);
        compress2(reinterpret_cast<Bytef*>(coldInputs.packed.data()), &size,
                  reinterpret_cast<const Bytef*>(Array().data()), kArrayBytes, 1);
        coldInputs.packed.resize(size);
        coldInputs.written.assign(kArrayBytes * 2, 0);
    };
    std::map<std::string, ColdOperation> operations;
    operations["memcpy"] = {prepare, [] {
                                std::unique_ptr<char[]> out(new char[kArrayBytes]);
                                memcpy(out.get(), Array().data(), kArrayBytes);
                                benchmark::DoNotOptimize(out.get());
                            }};
    operations["compress2"] = {prepare, [] {
                                   uLongf size = compressBound(kArrayBytes);
                                   std::unique_ptr<Bytef[]> out(new Bytef[size]);
                                   compress2(out.get(), &size, reinterpret_cast<const Bytef*>(Array().data()),
                                             kArrayBytes, 1);
                                   benchmark::DoNotOptimize(out.get());
                               }};
    operations["uncompress"] = {prepare, [] {
                                    uLongf size = kArrayBytes;
                                    std::unique_ptr<Bytef[]> out(new Bytef[size]);
                                    uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(coldInputs.packed.data()),
                                               coldInputs.packed.size());
                                    benchmark::DoNotOptimize(out.get());
                                }};
    for (bool zlib : {false, true}) {
        const std::string kind = zlib ? "zlib" : "base64";
        operations[kind + "-write"] = {prepare, [zlib] { WriteOnce(coldInputs.written, zlib); }};
        operations[kind + "-read"] = {prepare, [zlib] { ReadOnce(zlib ? coldInputs.zlib : coldInputs.base64, zlib); }};
    }
    return operations;
}

void PrintRatios(const std::map<std::string, double>& rates)
{
    auto rate = [&](const char* name) {
        auto found = rates.find(name + std::string("/min_warmup_time:0.300"));
        return found == rates.end() ? 0.0 : found->second;
    };
    struct Row {
        const char* label;
        const char* benchmark;
        const char* cold;
    } rows[] = {{"memcpy", "BM_Memcpy", "memcpy"},
                {"compress2 level 1", "BM_Compress2Level1", "compress2"},
                {"uncompress", "BM_Uncompress", "uncompress"},
                {"Base64 block write", "BM_Base64BlockWrite", "base64-write"},
                {"Base64 block read", "BM_Base64BlockRead", "base64-read"},
                {"zlib block write", "BM_ZlibBlockWrite", "zlib-write"},
                {"zlib block read", "BM_ZlibBlockRead", "zlib-read"}};
    printf("\nArray of %zu MiB, MB/s (warm: after a warm-up; first: a fresh process, median of three):\n",
           kArrayBytes >> 20);
    printf("  %-20s %10s %10s\n", "", "warm", "first");
    std::map<std::string, std::pair<double, double>> got;
    for (const Row& row : rows) {
        const ColdResult cold = RunColdMedian(row.cold);
        const double first = cold.ok && cold.wallSeconds > 0 ? kArrayBytes / cold.wallSeconds : 0.0;
        got[row.cold] = {rate(row.benchmark), first};
        printf("  %-20s %10.1f %10.1f\n", row.label, rate(row.benchmark) / 1e6, first / 1e6);
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const auto& read = got["base64-read"];
    printf("  Base64 read / uncompress: x%.2f warm, x%.2f first (aim >= 1)\n", ratio(read.first, got["uncompress"].first),
           ratio(read.second, got["uncompress"].second));
    printf("  Base64 read / Base64 write: x%.2f warm, x%.2f first (aim >= 0.5)\n",
           ratio(read.first, got["base64-write"].first), ratio(read.second, got["base64-write"].second));
    printf("  zlib read / uncompress: x%.2f warm, x%.2f first\n", ratio(got["zlib-read"].first, got["uncompress"].first),
           ratio(got["zlib-read"].second, got["uncompress"].second));
}

}  // namespace

int main(int argc, char** argv)
{
    if (RunColdChild(argc, argv, ColdOperations())) return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.rates);
    benchmark::Shutdown();
    return 0;
}
