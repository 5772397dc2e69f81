#include "core/KZMMemory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "core/KZMTimer.h"

namespace {

constexpr double kRetrySeconds = 5.0;
constexpr unsigned long kReadChunk = 1048576;

KZMHook<void()> onMemoryShortage;
KZMAllocator allocator = nullptr;

void* Allocate(size_t size) { return allocator ? allocator(size) : malloc(size); }

void PushUnusedMaps()
{
    onMemoryShortage();
}

}  // namespace

void KZMAssignOnMemoryShortage(std::function<void()> hook) { onMemoryShortage.Install(std::move(hook)); }
void KZMSetAllocator(KZMAllocator replacement) { allocator = replacement; }

void* KZMalloc(unsigned long size, bool)
{
    if (size == 0) return nullptr;
    if (void* block = Allocate(size)) return block;
    TKZMTimer timer;
    timer.Start();
    for (;;) {
        if (timer.Read() >= kRetrySeconds) {
            PushUnusedMaps();
            return nullptr;
        }
        PushUnusedMaps();
        void* block = Allocate(size);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (block) return block;
    }
}

void KZMfree(void* block, unsigned long) { free(block); }

void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool)
{
    if (newSize == 0) {
        KZMfree(block);
        return nullptr;
    }
    void* fresh = KZMalloc(newSize);
    if (!fresh) return nullptr;
    if (block) memcpy(fresh, block, std::min(oldSize, newSize));
    KZMfree(block);
    return fresh;
}

unsigned long KZM_fread(void* buffer, unsigned long size, unsigned long count, FILE* file)
{
    if (size == 0 || count == 0 || !file) return 0;
    if (count > ~0ul / size) return 0;
    unsigned long total = size * count;
    unsigned long done = 0;
    unsigned long chunk = kReadChunk;
    char* bytes = static_cast<char*>(buffer);
    while (!feof(file) && done < total) {
        size_t got = fread(bytes + done, 1, std::min(chunk, total - done), file);
        if (got > 0) {
            done += got;
        } else if (chunk > 1) {
            chunk = 1;  // reach the exact end byte by byte
        } else if (ferror(file)) {
            break;
        }
    }
    return done == total ? count : 0;
}
