// The line reader behind every text format (OBJ files of millions of lines
// among them) and the key/value split applied to each line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/KZMString.h"
#include "core/TOS.h"

namespace {

// An OBJ-like text: vertex, texture and face lines with CRLF endings.
std::string MakeText(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
        case 0: text += "v 0.125432 -1.254300 12.500000\r\n"; break;
        case 1: text += "vt 0.532100 0.998700\r\n"; break;
        default: text += "f 1/1/1 2/2/2 3/3/3 4/4/4\r\n"; break;
        }
    }
    return text;
}

void BM_ReadLines(benchmark::State& state)
{
    std::string text = MakeText(static_cast<int>(state.range(0)));
    std::vector<char> buffer(10000);
    for (auto _ : state) {
        FILE* file = fmemopen(text.data(), text.size(), "rb");
        int lines = 0;
        while (!feof(file)) {
            TOS::fgets(buffer.data(), static_cast<int>(buffer.size()), file);
            ++lines;
        }
        fclose(file);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLines)->Arg(300000);

void BM_CommandAndParameter(benchmark::State& state)
{
    const char* lines[] = {"v 0.125432 -1.254300 12.500000", "vt 0.532100 0.998700", "f 1/1/1 2/2/2 3/3/3 4/4/4"};
    std::string key, value;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const char* line : lines) {
            GetCommandAndParameter(line, key, value);
            bytes += value.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_CommandAndParameter);

}  // namespace

BENCHMARK_MAIN();
