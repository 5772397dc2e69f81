#include "support/FreedHeapRun.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Under the C library's smallest mmap threshold (128 KiB), so the blocks
// come from the heap whatever the threshold has grown to.
constexpr size_t kBlockBytes = size_t{64} << 10;
constexpr int kBlocks = 512;

size_t PageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// The whole pages inside [block, block + kBlockBytes): first page and count.
std::pair<char*, size_t> InnerPages(char* block)
{
    const uintptr_t page = PageBytes();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kBlockBytes) & ~(page - 1);
    return {reinterpret_cast<char*>(first), end > first ? (end - first) / page : 0};
}

}  // namespace

FreedHeapRun::FreedHeapRun()
{
    blocks.reserve(kBlocks + 1);  // grown on the worker, the list would sit in its heap
    std::thread worker([this] {
        for (int i = 0; i <= kBlocks; ++i) {
            auto* block = static_cast<char*>(malloc(kBlockBytes));
            if (!block) break;
            memset(block, 0x5A, kBlockBytes);
            blocks.push_back(block);
        }
        // The fence is the highest block: a heap the thread reuses may hand
        // a small fence a free spot below the run, and the run, freed, would
        // then join the top.
        if (blocks.empty()) return;
        const auto highest = std::max_element(blocks.begin(), blocks.end());
        fence = *highest;
        blocks.erase(highest);
        for (char* block : blocks) free(block);
    });
    worker.join();
}

FreedHeapRun::~FreedHeapRun() { free(fence); }

size_t FreedHeapRun::Pages() const
{
    size_t pages = 0;
    for (char* block : blocks) pages += InnerPages(block).second;
    return pages;
}

size_t FreedHeapRun::ResidentPages() const
{
    size_t resident = 0;
    for (char* block : blocks) {
        const auto [first, count] = InnerPages(block);
        std::vector<unsigned char> flags(count);
        if (count == 0 || mincore(first, count * PageBytes(), flags.data()) != 0) continue;
        for (unsigned char flag : flags) resident += flag & 1;
    }
    return resident;
}

bool FreedHeapRun::Meaningful()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
