#pragma once
// FILE* helpers for tests of text and binary formats: capture what a writer
// writes, and hand bytes to a reader as a seekable file or as a pipe.

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

// The bytes that `write` writes to the FILE* it is given.
std::string CaptureFile(const std::function<void(FILE* file)>& write);

// A seekable binary file (tmpfile) holding `bytes`, positioned at its start.
class BytesFile {
public:
    explicit BytesFile(const std::string& bytes);
    ~BytesFile();
    BytesFile(const BytesFile&) = delete;
    BytesFile& operator=(const BytesFile&) = delete;

    FILE* get() const { return file; }
    // The read position, for checking what a reader consumed.
    long Position() const { return ftell(file); }

private:
    FILE* file = nullptr;
};

// A file that cannot seek or tell its length (one end of a socket pair),
// fed with `bytes` by a thread and then closed at the other end.
class PipeFile {
public:
    explicit PipeFile(const std::string& bytes);
    ~PipeFile();
    PipeFile(const PipeFile&) = delete;
    PipeFile& operator=(const PipeFile&) = delete;

    FILE* get() const { return file; }

private:
    FILE* file = nullptr;
    int writeEnd = -1;
    std::thread feeder;
};
