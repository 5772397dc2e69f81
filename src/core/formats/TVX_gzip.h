#pragma once
// Compression of whole files and memory blocks with zlib.
//
// Readers accept the zlib format (RFC 1950) and the gzip format (RFC 1952),
// told apart by the header; writers always write the zlib format. A result of
// false is the only report: none of these functions shows a message. Every
// compressed input is untrusted: a truncated or corrupt stream is a failure,
// never a crash or a silently short result.
//
// Threads: safe on any thread (each call has its own stream); a
// TVX_GZip_TempFile is used by one thread at a time.

#include <cstdio>
#include <string>

// Decompresses the file `source` into the file `destination` (created or
// truncated). False when the source cannot be read, is not a complete and
// intact compressed stream, names the same file as the destination, or the
// destination cannot be created or fully written; a destination written in
// part is then removed. Concatenated gzip members are all extracted; bytes
// after the end of a zlib stream are ignored.
bool ExtractGZipFile(const char* source, const char* destination);

// Compresses the file `source` into `destination` (note the order) as one
// zlib stream at zlib's default level. False when the source cannot be read,
// names the same file as the destination, or the destination cannot be
// created or fully written (it is then removed).
bool CompressGZipFile(const char* destination, const char* source);

// Compresses `length` bytes into a new block in the zlib format at level 1.
// On success `out` is a KZMalloc block (the caller frees it with KZMfree) and
// `outLength` the count of compressed bytes; on failure `out` is null and
// `outLength` 0.
bool CompressGZipToMemory(unsigned char*& out, unsigned long& outLength, const void* data, unsigned long length);

// Decompresses `length` bytes of zlib or gzip data into the caller's buffer
// of `destinationLength` bytes. True when the stream is intact and yields at
// least `destinationLength` bytes (bytes beyond that are checked, not kept);
// false when it yields fewer or is truncated or corrupt. On false the buffer
// may hold part of the data.
bool ExtractGZipToMemory(void* destination, unsigned long destinationLength, const void* data,
                         unsigned long length);

// Decompresses the whole zlib or gzip stream of `length` bytes (gzip members
// one after the other are all taken) into `out`, which is replaced. False,
// with `out` empty, when the data is not a complete and intact stream or its
// text would pass `limit` bytes (compressed data can claim any size).
bool ExtractGZipToBytes(const void* data, size_t length, std::string& out, size_t limit);

// A compressed file opened through a decompressed private copy
// (KZMCreatePrivateTempFile: owner-only folder and file). The copy is removed
// when the file is closed and when the object goes.
class TVX_GZip_TempFile {
public:
    TVX_GZip_TempFile() = default;
    ~TVX_GZip_TempFile();
    TVX_GZip_TempFile(const TVX_GZip_TempFile&) = delete;
    TVX_GZip_TempFile& operator=(const TVX_GZip_TempFile&) = delete;

    // Extracts `source` into a new private temporary file "<random>.tmp" and
    // opens that with `mode` (an fopen mode). A file already open here is
    // closed first. Null on any failure (nothing is left on disk); the file
    // stays owned by this object.
    FILE* OpenFile(const char* source, const char* mode);
    // Closes the file and removes the copy; false when no file was open.
    bool CloseFile();

    FILE* GetFile() const { return file; }
    const std::string& GetSourceName() const { return sourceName; }
    const std::string& GetTempPath() const { return tempPath; }
    const std::string& GetMode() const { return mode; }

private:
    std::string sourceName;  // the compressed file of the open copy
    std::string tempPath;    // the decompressed copy; empty when none
    std::string mode;        // the mode the copy was opened with
    FILE* file = nullptr;    // owned
};
