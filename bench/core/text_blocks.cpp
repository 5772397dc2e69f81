// Throughput of the two array encodings of the text files (Base64 blocks and
// zlib blocks), written and read through a FILE in memory, against raw zlib
// at level 1 (compress2 / uncompress) and a plain memcpy of the same bytes.
// The ratios to the anchors of the same run are printed at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/KZMMemory.h"
#include "core/TVX_Text_IO.h"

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

void WriteBlock(benchmark::State& state, bool zlib)
{
    std::vector<char> buffer(kArrayBytes * 2);
    for (auto _ : state) {
        FILE* file = fmemopen(buffer.data(), buffer.size(), "wb");
        bool ok = zlib ? SaveBinaryDataToTextFile_GZipped(file, Array().data(), kArrayBytes, "data")
                       : SaveBinaryDataToTextFile(file, Array().data(), kArrayBytes, "data");
        fclose(file);
        if (!ok) state.SkipWithError("write failed");
    }
    Finish(state);
}

void ReadBlock(benchmark::State& state, bool zlib)
{
    std::string text = Written(zlib);
    for (auto _ : state) {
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
        if (static_cast<size_t>(count) != kArrayBytes || memcmp(data, Array().data(), 64) != 0)
            state.SkipWithError("read back wrong");
        KZMfree(data);
    }
    Finish(state);
}

void BM_Base64BlockWrite(benchmark::State& state) { WriteBlock(state, false); }
void BM_Base64BlockRead(benchmark::State& state) { ReadBlock(state, false); }
void BM_ZlibBlockWrite(benchmark::State& state) { WriteBlock(state, true); }
void BM_ZlibBlockRead(benchmark::State& state) { ReadBlock(state, true); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2Level1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64BlockWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64BlockRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibBlockWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibBlockRead)->Unit(benchmark::kMillisecond);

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

void PrintRatios(const std::map<std::string, double>& rates)
{
    auto rate = [&](const char* name) {
        auto found = rates.find(name);
        return found == rates.end() ? 0.0 : found->second;
    };
    printf("\nArray of %zu MiB (MB/s; ratio to the anchors of this run):\n", kArrayBytes >> 20);
    struct Row {
        const char* name;
        const char* zlibAnchor;
    } rows[] = {{"BM_Base64BlockWrite", "BM_Compress2Level1"},
                {"BM_Base64BlockRead", "BM_Uncompress"},
                {"BM_ZlibBlockWrite", "BM_Compress2Level1"},
                {"BM_ZlibBlockRead", "BM_Uncompress"}};
    double memcpyRate = rate("BM_Memcpy");
    printf("  %-22s %9.1f\n", "memcpy", memcpyRate / 1e6);
    printf("  %-22s %9.1f\n", "compress2 level 1", rate("BM_Compress2Level1") / 1e6);
    printf("  %-22s %9.1f\n", "uncompress", rate("BM_Uncompress") / 1e6);
    for (const Row& row : rows) {
        double r = rate(row.name);
        double anchor = rate(row.zlibAnchor);
        printf("  %-22s %9.1f   x%.3f of memcpy   x%.3f of %s\n", row.name + 3, r / 1e6,
               memcpyRate > 0 ? r / memcpyRate : 0.0, anchor > 0 ? r / anchor : 0.0, row.zlibAnchor + 3);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.rates);
    benchmark::Shutdown();
    return 0;
}
