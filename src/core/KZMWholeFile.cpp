#include "core/KZMWholeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/memory/KZMMemory.h"
#include "core/threads/TKZMJobRunner.h"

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

// The rest of a stream, growing the block by doubling.
char* ReadStream(FILE* file, size_t& size)
{
    size_t capacity = size_t{1} << 20;
    char* data = static_cast<char*>(KZMalloc(capacity));
    if (!data) return nullptr;
    for (;;) {
        if (size == capacity) {
            auto* larger = static_cast<char*>(KZMrealloc(data, capacity, capacity * 2));
            if (!larger) {
                KZMfree(data);
                return nullptr;
            }
            data = larger;
            capacity *= 2;
        }
        const size_t got = fread(data + size, 1, capacity - size, file);
        size += got;
        if (got == 0) {
            if (!ferror(file)) return data;
            KZMfree(data);
            return nullptr;
        }
    }
}

}  // namespace

char* KZMReadWholeFile(FILE* file, size_t& size)
{
    size = 0;
    if (!file) return nullptr;
    const long long length = RegularFileSize(file);
    if (length >= 0) {
        // One byte more than the size: a block of the exact size is the
        // usual case, and the stream reader below needs no second block.
        char* data = static_cast<char*>(KZMalloc(static_cast<size_t>(length) + 1));
        if (!data) return nullptr;
        if (ReadAt(file, static_cast<size_t>(length), data)) {
            size = static_cast<size_t>(length);
            return data;
        }
        KZMfree(data);
        // Changed while it was read: read whatever it holds now, as a stream.
        rewind(file);
    }
    return ReadStream(file, size);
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
            TKZMPopulateOnPool(bytes.data(), bytes.capacity());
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
