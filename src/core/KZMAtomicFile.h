#pragma once
// Saving whole files so that a failure never leaves a damaged one behind.
// The bytes go to a new file in the target's folder, every write is checked,
// the data is flushed to the disk and the file closed; only then is it
// renamed over the target (or linked to a name that must not exist yet). A
// failed save leaves the old file byte for byte and no temporary file.
//
// Safe on any thread for different targets. No messages: callers report.

#include <cstddef>
#include <string>

// Replaces (or creates) `path` with `size` bytes from `data`. The new file
// keeps the old one's permission bits; a new file gets 0666 less the umask.
// False when any step failed; `path` is then as it was.
bool KZMReplaceFileAtomically(const char* path, const void* data, size_t size);
inline bool KZMReplaceFileAtomically(const std::string& path, const std::string& bytes)
{
    return KZMReplaceFileAtomically(path.c_str(), bytes.data(), bytes.size());
}

// Creates `path` with the bytes only when nothing has that name yet, checked
// at the moment the finished file is linked into place (so a file that
// appears meanwhile is not replaced either). False when the name is taken or
// any step failed; nothing is left behind then.
bool KZMCreateFileAtomically(const char* path, const void* data, size_t size);

// Copies the file `source` to `destination` with KZMCreateFileAtomically:
// never over an existing file. False when the name is taken, the source
// cannot be read or the copy fails.
bool KZMCopyFileIfAbsent(const char* destination, const char* source);
