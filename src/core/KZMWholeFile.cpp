#include "core/KZMWholeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/KZMMemory.h"
#include "core/TKZMJobRunner.h"

namespace {

// Pieces of this size or more go to the pool's workers at once.
constexpr size_t kPieceBytes = size_t{4} << 20;

// The size of a regular file; -1 for anything else.
long long RegularFileSize(FILE* file)
{
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return -1;
    return static_cast<long long>(info.st_size);
}

// Reads bytes [0, length) of the file into `data`; large files in pieces on
// the pool. False when a piece comes back short or the file grew meanwhile.
bool ReadAt(FILE* file, size_t length, char* data)
{
    const int descriptor = fileno(file);
    const int slots = TKZMSlotCount(nullptr);
    const int pieces =
        slots < 2 ? 1 : static_cast<int>(std::clamp<size_t>(length / kPieceBytes, 1, static_cast<size_t>(slots) * 4));
    std::atomic<bool> complete{true};
    auto readPiece = [&](int i) {
        const size_t begin = length / pieces * i;
        const size_t end = i + 1 == pieces ? length : length / pieces * (i + 1);
        for (size_t at = begin; at < end;) {
            const ssize_t got = pread(descriptor, data + at, end - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                complete = false;
                return;
            }
            at += static_cast<size_t>(got);
        }
    };
    TKZMRunJobsBalanced(nullptr, pieces, readPiece);
    char probe;
    return complete && pread(descriptor, &probe, 1, static_cast<off_t>(length)) == 0;
}

// Maps the pages of [block, block + bytes) ahead of their first write, in
// pieces on the pool: a block fresh from the system (or from a heap whose
// free pages were given back) costs a fault per 4 KiB page when first
// written, and a container's resize would write them all on one thread.
void MapPagesOnPool(void* block, size_t bytes)
{
    constexpr uintptr_t kPage = 4096;
    if (!block || bytes < kPieceBytes || TKZMSlotCount(nullptr) < 2) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
    constexpr uintptr_t kPieceSize = uintptr_t{1} << 20;
    const int pieces = static_cast<int>((end - first + kPieceSize - 1) / kPieceSize);
    TKZMRunJobsBalanced(nullptr, pieces, [&](int i) {
        const uintptr_t from = first + static_cast<uintptr_t>(i) * kPieceSize;
        // Only a head start: pages left unmapped are mapped when written.
        KZMPopulate(reinterpret_cast<void*>(from), std::min(end, from + kPieceSize) - from);
    });
}

// The rest of a stream, growing the block by doubling.
char* ReadStream(FILE* file, size_t& size, void* (*allocate)(size_t), void (*release)(void*))
{
    size_t capacity = size_t{1} << 20;
    char* data = static_cast<char*>(allocate(capacity));
    if (!data) return nullptr;
    for (;;) {
        if (size == capacity) {
            char* larger = nullptr;
            try {
                larger = static_cast<char*>(allocate(capacity * 2));
            } catch (...) {
                release(data);
                throw;
            }
            if (!larger) {
                release(data);
                return nullptr;
            }
            std::memcpy(larger, data, size);
            release(data);
            data = larger;
            capacity *= 2;
        }
        const size_t got = fread(data + size, 1, capacity - size, file);
        size += got;
        if (got == 0) {
            if (!ferror(file)) return data;
            release(data);
            return nullptr;
        }
    }
}

}  // namespace

char* KZMReadWholeFile(FILE* file, size_t& size, void* (*allocate)(size_t), void (*release)(void*))
{
    size = 0;
    if (!file) return nullptr;
    const long long length = RegularFileSize(file);
    if (length >= 0) {
        // One byte more than the size: a block of the exact size is the
        // usual case, and the stream reader below needs no second block.
        char* data = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
        if (!data) return nullptr;
        if (ReadAt(file, static_cast<size_t>(length), data)) {
            size = static_cast<size_t>(length);
            return data;
        }
        release(data);
        // Changed while it was read: read whatever it holds now, as a stream.
        rewind(file);
    }
    return ReadStream(file, size, allocate, release);
}

namespace {

template <class Bytes>
bool ReadRegularFile(const char* path, Bytes& bytes)
{
    bytes.clear();
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    const long long length = RegularFileSize(file);
    bool ok = length >= 0;
    if (ok) {
        try {
            bytes.reserve(static_cast<size_t>(length));
            MapPagesOnPool(bytes.data(), bytes.capacity());
            bytes.resize(static_cast<size_t>(length));
            ok = bytes.empty() || ReadAt(file, bytes.size(), reinterpret_cast<char*>(bytes.data()));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    fclose(file);
    if (!ok) Bytes().swap(bytes);
    return ok;
}

}  // namespace

bool KZMReadWholeFile(const char* path, std::vector<unsigned char>& bytes) { return ReadRegularFile(path, bytes); }

bool KZMReadWholeFile(const char* path, std::string& text) { return ReadRegularFile(path, text); }
