#include "core/KZMAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/KZMString.h"

namespace {

// Enough tries to step over names left by a crashed run of another process.
constexpr int kNameAttempts = 100;

// A file being written under a temporary name in the target's folder; removed
// unless it was handed over.
class PendingFile {
public:
    explicit PendingFile(const char* target) : target(target)
    {
        std::string folder, name;
        SeperateFileName(target, folder, name);
        if (name.empty()) return;
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
            std::string candidate = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                    std::to_string(counter.fetch_add(1)) + ".partial";
            // 0666: the umask decides a new file's mode, as for any other save.
            fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                temporary = std::move(candidate);
            else if (errno != EEXIST)
                return;
        }
    }
    ~PendingFile()
    {
        if (fd >= 0) close(fd);
        if (!temporary.empty()) unlink(temporary.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Writes everything, keeps the old file's mode, flushes and closes.
    bool Finish(const void* data, size_t size, bool keepMode)
    {
        if (fd < 0) return false;
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t count = write(fd, at, size);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            at += count;
            size -= static_cast<size_t>(count);
        }
        struct stat existing {};
        if (keepMode && stat(target, &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0) return false;
        const bool flushed = fsync(fd) == 0;
        const bool closed = close(fd) == 0;
        fd = -1;
        return flushed && closed;
    }

    bool RenameOverTarget()
    {
        if (rename(temporary.c_str(), target) != 0) return false;
        temporary.clear();
        SyncFolder();
        return true;
    }

    // A hard link fails on an existing name, so nothing is ever replaced.
    bool LinkAsTarget()
    {
        if (link(temporary.c_str(), target) != 0) return false;
        SyncFolder();
        return true;  // the temporary name is removed by the destructor
    }

private:
    // The new name itself survives a crash only once its folder is flushed.
    void SyncFolder() const
    {
        std::string folder, name;
        SeperateFileName(target, folder, name);
        const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        fsync(dir);
        close(dir);
    }

    const char* target;
    std::string temporary;  // empty once renamed or when none could be made
    int fd = -1;
};

}  // namespace

bool KZMReplaceFileAtomically(const char* path, const void* data, size_t size)
{
    if (!path || !*path) return false;
    PendingFile file(path);
    return file.Finish(data, size, true) && file.RenameOverTarget();
}

bool KZMCreateFileAtomically(const char* path, const void* data, size_t size)
{
    if (!path || !*path) return false;
    struct stat existing {};
    if (lstat(path, &existing) == 0) return false;  // taken: spare the work
    PendingFile file(path);
    return file.Finish(data, size, false) && file.LinkAsTarget();
}

bool KZMCopyFileIfAbsent(const char* destination, const char* source)
{
    if (!destination || !source || !*destination || !*source) return false;
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return KZMCreateFileAtomically(destination, bytes.data(), bytes.size());
}
