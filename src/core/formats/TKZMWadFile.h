#pragma once
// WAD archive: several files packed into one (the interface graphics ship as
// one). The file is a plain sequence of entries to its end, with no header,
// count or index:
//
//   offset 0    256 bytes  entry name (short file name, extension kept),
//                          NUL-terminated; bytes after the NUL are ignored
//                          (written as zeros)
//   offset 256    4 bytes  content size n, unsigned 32-bit little-endian
//   offset 260    n bytes  the content
//
// Archives are untrusted input. An entry name is used only when it is a plain
// file name (see IsValidEntryName); every size is checked against what is
// left of the archive before anything is allocated or created, so a damaged
// or cut archive fails cleanly.
//
// Messages: damaged archives, refused names and failed writes show an error
// box through OS; reaching the end, a missing file and calls without an open
// archive fail silently. One object per thread; the object owns its file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMFile.h"

class TKZMWadFile {
public:
    static constexpr int kNameFieldSize = 256;

    TKZMWadFile() = default;
    ~TKZMWadFile() { Close(); }
    TKZMWadFile(const TKZMWadFile&) = delete;
    TKZMWadFile& operator=(const TKZMWadFile&) = delete;

    // Opens an archive for reading (a regular file only); closes any open one first.
    bool Open(const char* path);
    // Creates or empties an archive for writing; closes any open one first.
    bool Create(const char* path);

    // Appends the file at `path` under its short name (folders removed).
    // False when no archive is open for writing, the file is missing or not
    // a regular file, its name is refused, it is 4 GiB or larger, or a read
    // or write fails; the archive then ends where it ended before the call.
    bool PushFile(const char* path);
    // Appends `size` bytes under `name`, with the same checks.
    bool PushFileFromMemory(const char* name, const void* bytes, size_t size);

    // Reads the next entry into memory. False (name and bytes empty) at the
    // end of the archive, for a damaged entry (the archive is then treated as
    // ended) or a refused name (the entry is skipped, so the next call reads
    // the one after it).
    bool PopFileToMemory(std::string& name, std::vector<unsigned char>& bytes);
    // Extracts the next entry to a new file named prefix + N + name, N the
    // first of 0, 1, 2 ... whose file does not exist yet (created exclusively,
    // so an existing file is never overwritten). False, with name and path
    // empty, as for PopFileToMemory, and when the file cannot be created or
    // written (a partial file is removed).
    bool PopFile(const char* prefix, std::string& name, std::string& path);
    // True when no archive is open for reading or every entry has been read
    // (or the rest was found damaged).
    bool AtEnd() const;

    // Closes the archive; false when data written to it did not all reach the file.
    bool Close();

    // A name that is safe as the last part of a path: not empty, at most 255
    // bytes, no '/' or '\\', no control character, and not "." or anything
    // with "..".
    static bool IsValidEntryName(const std::string& name);

private:
    enum class Mode { Closed, Reading, Writing };

    // Reads the next entry's name and size; false (archive ended or entry skipped) when it cannot be used.
    bool ReadEntryHeader(std::string& name, uint32_t& size);
    bool SkipContent(uint32_t size);
    bool WriteEntry(const std::string& name, uint64_t size, FILE* source, const void* bytes);
    void Damaged(const char* what);

    KZMFile file;  // the open archive, null when closed
    Mode mode = Mode::Closed;
    std::string archivePath;  // for messages
    uint64_t fileSize = 0;    // reading: the archive's length
    uint64_t position = 0;    // reading: bytes consumed so far
    bool writeFailed = false; // writing: a write did not reach the file
};
