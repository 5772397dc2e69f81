/*
 * Creates randomly named files inside one private folder below the system's temporary folder. The
 * first request makes the folder; its path, ending in '/', is then shared under a mutex. Removal
 * clears that path, so a later request makes a new folder.
 */
#include "core/memory/KZMTempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

namespace {

std::mutex folderMutex;
std::string folder;  // guarded by folderMutex
pid_t folderOwner = 0;  // the process that made `folder`; guarded by folderMutex

std::string SystemTempFolder()
{
    const char* base = getenv("TMPDIR");
    std::string path = (base && *base) ? base : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

std::string RandomLetters(int count)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('A' + letter(generator));
    return text;
}

}  // namespace

std::string KZMPrivateTempFolder()
{
    std::lock_guard lock(folderMutex);
    if (folder.empty()) {
        std::string pattern = SystemTempFolder() + "tarvix-XXXXXX";
        // mkdtemp writes the final name over the X's in place; on failure `folder` stays empty and
        // the next call tries again.
        if (mkdtemp(pattern.data())) {
            folder = pattern + "/";
            folderOwner = getpid();
        }
    }
    return folder;
}

FILE* KZMCreatePrivateTempFile(const char* extension, std::string& path)
{
    std::string base = KZMPrivateTempFolder();
    path.clear();
    if (base.empty()) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base + RandomLetters(10) + "." + (extension ? extension : "tmp");
        // O_EXCL refuses a name that exists, so no present file is opened; only that case draws
        // new letters, up to 100 times.
        int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* file = fdopen(fd, "w+b");
        if (!file) {
            // Without a stream the descriptor is still ours to close, and the empty file goes too.
            close(fd);
            unlink(candidate.c_str());
            return nullptr;
        }
        path = candidate;
        return file;
    }
    return nullptr;
}

void KZMRemovePrivateTempFolder()
{
    std::lock_guard lock(folderMutex);
    if (folder.empty()) return;
    // A forked child shares its parent's folder: it may forget it, never remove it.
    if (folderOwner == getpid()) {
        // With an error_code, a failed removal is not thrown, and the path is still forgotten
        // below.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    folder.clear();
}
