/*
 * Turns writer output into a string through a memory stream, and serves given bytes either from a
 * temporary file or through a socket pair fed by a thread. Failed setup calls throw.
 */
#include "support/MemoryFile.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

std::string CaptureFile(const std::function<void(FILE* file)>& write)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (!file) throw std::runtime_error("open_memstream failed");
    write(file);
    // Closing flushes the stream and makes buffer and size final, so both are read only
    // afterwards.
    fclose(file);
    std::string bytes(buffer, size);
    free(buffer);
    return bytes;
}

BytesFile::BytesFile(const std::string& bytes) : file(tmpfile())
{
    if (!file) throw std::runtime_error("tmpfile failed");
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
}

BytesFile::~BytesFile() { fclose(file); }

PipeFile::PipeFile(const std::string& bytes)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair failed");
    writeEnd = ends[1];
    file = fdopen(ends[0], "rb");
    if (!file) throw std::runtime_error("fdopen failed");
    // Captures bytes by copy, as the thread can outlive the constructor's argument.
    feeder = std::thread([this, bytes] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL: a reader that stops early must not kill the test with SIGPIPE.
            ssize_t n = send(writeEnd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // Gives the reader end of file while the descriptor stays open until the destructor has
        // joined the thread.
        shutdown(writeEnd, SHUT_WR);
    });
}

PipeFile::~PipeFile()
{
    // Closing the reading end first lets a feeder blocked on a full socket go.
    fclose(file);
    feeder.join();
    close(writeEnd);
}
