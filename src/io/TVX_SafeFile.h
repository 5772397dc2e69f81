#pragma once
// Saving a file that is written piece by piece (the project, set files) so
// that a failure never damages the file it replaces: the writer gets a FILE*
// on a new file in the target's folder; Commit checks every write, flushes
// the data to the disk, closes, and only then renames it over the target. A
// writer that is destroyed without a successful Commit removes its temporary
// file and leaves the target byte for byte as it was.
//
// Threads: any thread for different targets. No messages: callers report,
// with Reason() naming the cause.

#include <cstdio>
#include <string>

class TVX_SafeFileWriter {
public:
    // Opens the temporary file; File() is null when that failed (a folder
    // that does not exist or cannot be written).
    explicit TVX_SafeFileWriter(const std::string& target);
    ~TVX_SafeFileWriter();
    TVX_SafeFileWriter(const TVX_SafeFileWriter&) = delete;
    TVX_SafeFileWriter& operator=(const TVX_SafeFileWriter&) = delete;

    // Opened for binary writing; owned by the writer.
    FILE* File() const { return file; }
    // True when every write so far succeeded.
    bool Good() const;
    // Checks, flushes, closes and renames (keeping the old file's permission
    // bits). False, with the target untouched, when any step failed.
    bool Commit();
    // The system's text for the first failure ("No space left on device").
    const std::string& Reason() const { return reason; }

private:
    void Fail(int error);

    std::string target;
    std::string temporary;  // removed by the destructor unless renamed
    FILE* file = nullptr;
    int fd = -1;            // the file's descriptor, owned by `file` once it is open
    std::string reason;
};

// Tests: the n-th (1-based) low-level write of every following safe file
// fails as if the disk were full; 0 turns it off.
void TVX_SafeFile_FailWriteNumber(int n);
