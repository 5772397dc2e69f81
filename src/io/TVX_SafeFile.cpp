/*
 * Writes to a hidden temporary file through a custom stdio stream and puts it in the target's
 * place only on Commit. The stream's callbacks do the low-level writes and, on closing, sync the
 * data to disk, so a late disk error still shows up as a failed fclose. The first error is kept as
 * the reason, and the destructor removes whatever was not renamed.
 */
#include "io/TVX_SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/KZMString.h"

namespace safe_file_detail {

// Shared by all writers, while each stream counts its own writes; atomic because writers may run
// on several threads.
std::atomic<int> failWriteNumber{0};

// Enough tries to step over names left by a crashed run of another process.
constexpr int kNameAttempts = 100;

// Allocated by the writer's constructor and deleted in CookieClose, when the stream closes.
struct Cookie {
    int fd = -1;
    int writes = 0;     // low-level writes so far
    int error = 0;      // errno of the first failed write
};

ssize_t CookieWrite(void* data, const char* buffer, size_t size)
{
    auto* cookie = static_cast<Cookie*>(data);
    ++cookie->writes;
    const int failAt = failWriteNumber.load();
    if (failAt > 0 && cookie->writes == failAt) {
        cookie->error = ENOSPC;
        errno = ENOSPC;
        return 0;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t count = write(cookie->fd, buffer + done, size - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            cookie->error = count < 0 ? errno : ENOSPC;
            return static_cast<ssize_t>(done);  // short: the stream marks its error
        }
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

int CookieClose(void* data)
{
    auto* cookie = static_cast<Cookie*>(data);
    const bool flushed = cookie->error == 0 && fsync(cookie->fd) == 0;
    // The cause is picked up before close, which may overwrite errno.
    const int error = cookie->error ? cookie->error : (flushed ? 0 : errno);
    const bool closed = close(cookie->fd) == 0;
    delete cookie;
    if (!flushed || !closed) {
        errno = error ? error : EIO;
        return -1;
    }
    return 0;
}

// A rename changes the folder, not the file, so the folder is synced as well. Failures are ignored
// because the new file is already in place.
void SyncFolder(const std::string& target)
{
    std::string folder, name;
    SeperateFileName(target.c_str(), folder, name);
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

}  // namespace safe_file_detail

void TVX_SafeFile_FailWriteNumber(int n) { safe_file_detail::failWriteNumber.store(n > 0 ? n : 0); }

TVX_SafeFileWriter::TVX_SafeFileWriter(const std::string& target) : target(target)
{
    std::string folder, name;
    SeperateFileName(target.c_str(), folder, name);
    if (name.empty()) {
        reason = strerror(EINVAL);
        return;
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < safe_file_detail::kNameAttempts && fd < 0; ++attempt) {
        // The file sits in the target's folder, since rename cannot cross file systems. Process id
        // and counter keep names apart: "a.txt" may become ".a.txt.4321-0.partial".
        std::string candidate = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                std::to_string(counter.fetch_add(1)) + ".partial";
        // O_EXCL makes the open fail on an existing name instead of reusing another writer's file.
        fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = std::move(candidate);
        } else if (errno != EEXIST) {
            Fail(errno);
            return;
        }
    }
    if (fd < 0) {
        Fail(EEXIST);
        return;
    }
    auto* cookie = new safe_file_detail::Cookie;
    cookie->fd = fd;
    cookie_io_functions_t functions{};
    functions.write = safe_file_detail::CookieWrite;
    functions.close = safe_file_detail::CookieClose;
    file = fopencookie(cookie, "wb", functions);
    if (!file) {
        const int error = errno;
        delete cookie;
        close(fd);
        fd = -1;
        Fail(error);
    }
}

TVX_SafeFileWriter::~TVX_SafeFileWriter()
{
    if (file) fclose(file);
    if (!temporary.empty()) unlink(temporary.c_str());
}

// Only the first failure is recorded; later ones are often just its consequences.
void TVX_SafeFileWriter::Fail(int error)
{
    if (reason.empty()) reason = strerror(error ? error : EIO);
}

bool TVX_SafeFileWriter::Good() const { return file && !ferror(file); }

bool TVX_SafeFileWriter::Commit()
{
    if (!file) {
        Fail(EIO);
        return false;
    }
    bool ok = fflush(file) == 0 && !ferror(file);
    if (!ok) Fail(errno);
    struct stat existing {};
    // Has to happen before fclose, which ends the descriptor. The mask drops the file type and
    // keeps the permission bits; a target that does not exist yet is skipped.
    if (ok && stat(target.c_str(), &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0) {
        Fail(errno);
        ok = false;
    }
    const int closed = fclose(file);
    file = nullptr;
    if (ok && closed != 0) {
        Fail(errno);
        ok = false;
    }
    if (!ok) return false;
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        Fail(errno);
        return false;
    }
    // Keeps the destructor from unlinking a name that is no longer this writer's.
    temporary.clear();
    safe_file_detail::SyncFolder(target);
    return true;
}
