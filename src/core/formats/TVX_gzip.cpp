#include "core/formats/TVX_gzip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "core/KZMFile.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"

namespace {

constexpr size_t kOutputBuffer = 1048576;  // decompressed data is written 1 MiB at a time
constexpr size_t kInputBuffer = 65536;
constexpr int kAutoDetectZlibOrGzip = MAX_WBITS + 32;
constexpr unsigned char kGzipMagic0 = 0x1f;
constexpr unsigned char kGzipMagic1 = 0x8b;

using FilePtr = KZMFile;

class Inflater {
public:
    Inflater() { ok = inflateInit2(&stream, kAutoDetectZlibOrGzip) == Z_OK; }
    ~Inflater()
    {
        if (ok) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream stream{};
    bool ok = false;
};

class Deflater {
public:
    explicit Deflater(int level) { ok = deflateInit(&stream, level) == Z_OK; }
    ~Deflater()
    {
        if (ok) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream stream{};
    bool ok = false;
};

// Writing "wb" to the file being read would wipe the input before it is read.
bool SameFile(FILE* opened, const char* otherPath)
{
    struct stat a {}, b {};
    if (fstat(fileno(opened), &a) != 0 || stat(otherPath, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The output file of a conversion: removed again unless the conversion ends well.
class OutputFile {
public:
    explicit OutputFile(const char* path) : path(path) { file.reset(fopen(path, "wb")); }
    ~OutputFile()
    {
        if (!file) return;
        // Only a plain file is ours to remove: never a device or a pipe.
        struct stat info {};
        bool plainFile = fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode);
        file.reset();
        if (plainFile) remove(path.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
    bool Write(const unsigned char* bytes, size_t count)
    {
        return count == 0 || fwrite(bytes, 1, count, file.get()) == count;
    }
    // Closes the file; a failed close (a full disk) is a failed write.
    bool Commit()
    {
        // Flush first, so a full disk still has the file to remove.
        if (fflush(file.get()) != 0) return false;
        FILE* raw = file.release();
        return fclose(raw) == 0;
    }

private:
    std::string path;
    FilePtr file;  // null once committed
};

// Refills the stream's input from the file, keeping unread bytes, so that at
// least `wanted` bytes are available unless the file ends. False on a read error.
// A work buffer left uninitialised: zeroing a megabyte per call costs more
// than extracting a small file.
struct Buffer {
    explicit Buffer(size_t size) : bytes(new unsigned char[size]), size(size) {}
    unsigned char* data() { return bytes.get(); }
    std::unique_ptr<unsigned char[]> bytes;
    size_t size;
};

bool Refill(FILE* in, Buffer& buffer, z_stream& stream, size_t wanted)
{
    if (stream.avail_in >= wanted) return true;
    size_t kept = stream.avail_in;
    if (kept > 0) memmove(buffer.data(), stream.next_in, kept);
    while (kept < wanted) {
        size_t got = fread(buffer.data() + kept, 1, buffer.size - kept, in);
        if (got == 0) break;
        kept += got;
    }
    stream.next_in = buffer.data();
    stream.avail_in = static_cast<uInt>(kept);
    return !ferror(in);
}

}  // namespace

bool ExtractGZipFile(const char* source, const char* destination)
{
    if (!source || !destination) return false;
    FilePtr in(fopen(source, "rb"));
    if (!in) return false;
    if (SameFile(in.get(), destination)) return false;
    Inflater inflater;
    if (!inflater.ok) return false;
    z_stream& stream = inflater.stream;
    Buffer input(kInputBuffer);
    Buffer output(kOutputBuffer);
    std::unique_ptr<OutputFile> out;  // created once the data proves to be a compressed stream

    for (;;) {
        if (!Refill(in.get(), input, stream, 1)) return false;
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size);
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        // No progress with the whole file read: it ends before its end marker.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) return false;
        if (!out) {
            out = std::make_unique<OutputFile>(destination);
            if (!out->IsOpen()) return false;
        }
        if (!out->Write(output.data(), output.size - stream.avail_out)) return false;
        if (status != Z_STREAM_END) continue;
        // A gzip file may hold several members one after the other.
        if (!Refill(in.get(), input, stream, 2)) return false;
        bool anotherMember =
            stream.avail_in >= 2 && stream.next_in[0] == kGzipMagic0 && stream.next_in[1] == kGzipMagic1;
        if (!anotherMember) break;
        if (inflateReset(&stream) != Z_OK) return false;
    }
    return out->Commit();
}

bool CompressGZipFile(const char* destination, const char* source)
{
    if (!source || !destination) return false;
    FilePtr in(fopen(source, "rb"));
    if (!in) return false;
    if (SameFile(in.get(), destination)) return false;
    OutputFile out(destination);
    if (!out.IsOpen()) return false;
    Deflater deflater(Z_DEFAULT_COMPRESSION);
    if (!deflater.ok) return false;
    z_stream& stream = deflater.stream;
    Buffer input(kInputBuffer);
    Buffer output(kInputBuffer);

    int flush = Z_NO_FLUSH;
    do {
        size_t got = fread(input.data(), 1, input.size, in.get());
        if (ferror(in.get())) return false;
        flush = feof(in.get()) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        int status;
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size);
            status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) return false;
            if (!out.Write(output.data(), output.size - stream.avail_out)) return false;
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH && status != Z_STREAM_END) return false;
    } while (flush != Z_FINISH);
    return out.Commit();
}

bool CompressGZipToMemory(unsigned char*& out, unsigned long& outLength, const void* data, unsigned long length)
{
    out = nullptr;
    outLength = 0;
    if (!data && length > 0) return false;
    static const unsigned char nothing = 0;
    uLongf capacity = compressBound(length);
    auto* block = static_cast<unsigned char*>(KZMalloc(capacity));
    if (!block) return false;
    uLongf written = capacity;
    const Bytef* bytes = data ? static_cast<const Bytef*>(data) : &nothing;
    if (compress2(block, &written, bytes, length, 1) != Z_OK) {
        KZMfree(block);
        return false;
    }
    out = block;
    outLength = written;
    return true;
}

bool ExtractGZipToMemory(void* destination, unsigned long destinationLength, const void* data,
                         unsigned long length)
{
    if (!data || (!destination && destinationLength > 0)) return false;
    Inflater inflater;
    if (!inflater.ok) return false;
    z_stream& stream = inflater.stream;
    const auto* input = static_cast<const unsigned char*>(data);
    auto* output = static_cast<unsigned char*>(destination);
    unsigned long inputLeft = length;
    unsigned long outputLeft = destinationLength;
    // Bytes beyond the caller's buffer still go through inflate, so a corrupt
    // tail or a wrong checksum is noticed.
    unsigned char discard[16384];

    for (;;) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.next_in = const_cast<Bytef*>(input);
            stream.avail_in = static_cast<uInt>(std::min<unsigned long>(inputLeft, UINT_MAX));
            input += stream.avail_in;
            inputLeft -= stream.avail_in;
        }
        bool intoDiscard = outputLeft == 0;
        uInt room = intoDiscard ? static_cast<uInt>(sizeof discard)
                                : static_cast<uInt>(std::min<unsigned long>(outputLeft, UINT_MAX));
        stream.next_out = intoDiscard ? discard : output;
        stream.avail_out = room;
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        // No progress with all input given: the data ends before its end marker.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0) return false;
        if (!intoDiscard) {
            unsigned long produced = room - stream.avail_out;
            output += produced;
            outputLeft -= produced;
        }
        if (status == Z_STREAM_END) return outputLeft == 0;
    }
}

bool ExtractGZipToBytes(const void* data, size_t length, std::string& out, size_t limit)
{
    out.clear();
    if (!data && length > 0) return false;
    Inflater inflater;
    if (!inflater.ok) return false;
    z_stream& stream = inflater.stream;
    const auto* input = static_cast<const unsigned char*>(data);
    size_t inputLeft = length;
    unsigned char piece[65536];
    auto fail = [&out] {
        out.clear();
        return false;
    };
    for (;;) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.next_in = const_cast<Bytef*>(input);
            stream.avail_in = static_cast<uInt>(std::min<size_t>(inputLeft, UINT_MAX));
            input += stream.avail_in;
            inputLeft -= stream.avail_in;
        }
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return fail();
        const size_t produced = sizeof piece - stream.avail_out;
        if (produced > limit - out.size()) return fail();
        out.append(reinterpret_cast<const char*>(piece), produced);
        // No progress with all input given: the data ends before its end marker.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0) return fail();
        if (status != Z_STREAM_END) continue;
        // A gzip file may hold several members one after the other.
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.next_in = const_cast<Bytef*>(input);
            stream.avail_in = static_cast<uInt>(std::min<size_t>(inputLeft, UINT_MAX));
            input += stream.avail_in;
            inputLeft -= stream.avail_in;
        }
        const bool anotherMember =
            stream.avail_in >= 2 && stream.next_in[0] == kGzipMagic0 && stream.next_in[1] == kGzipMagic1;
        if (!anotherMember) return true;
        if (inflateReset(&stream) != Z_OK) return fail();
    }
}

// --- Decompressed private copy ---

TVX_GZip_TempFile::~TVX_GZip_TempFile() { CloseFile(); }

FILE* TVX_GZip_TempFile::OpenFile(const char* source, const char* openMode)
{
    CloseFile();
    if (!source || !openMode) return nullptr;
    std::string path;
    FILE* created = KZMCreatePrivateTempFile("tmp", path);
    if (!created) return nullptr;
    fclose(created);
    FILE* opened = ExtractGZipFile(source, path.c_str()) ? fopen(path.c_str(), openMode) : nullptr;
    if (!opened) {
        remove(path.c_str());
        return nullptr;
    }
    file = opened;
    tempPath = path;
    sourceName = source;
    mode = openMode;
    return file;
}

bool TVX_GZip_TempFile::CloseFile()
{
    if (!file) return false;
    fclose(file);
    file = nullptr;
    if (!tempPath.empty()) remove(tempPath.c_str());
    tempPath.clear();
    return true;
}
