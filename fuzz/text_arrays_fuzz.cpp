// Text blocks and the two array encodings inside them. The first byte picks
// the reader, the rest is the file:
//   0  a Base64 block (LoadBinaryDataArrayFromTextFile)
//   1  a zlib block into a new array
//   2  a zlib block into a caller's buffer, which a failure must leave as it was
//   3  a block skipped by its braces, then every line as keys and numbers
//   4  the rest as array bytes: both encodings written and read back unchanged
#include <cstring>

#include "FuzzSupport.h"
#include "core/memory/KZMMemory.h"
#include "core/TVX_Text_IO.h"

namespace tarvix_fuzz::text_arrays {

namespace {

// A block read is never counted as refused; a failed one is counted once
// (or not at all, when memory ran out).
void CheckRefusedCount(bool read, size_t before)
{
    const size_t after = TVX_TextBlocksRefused();
    TARVIX_FUZZ_CHECK(read ? after == before : after == before || after == before + 1);
}

void ReadBase64(FILE* file, size_t size)
{
    int count = -1;
    const size_t before = TVX_TextBlocksRefused();
    void* array = LoadBinaryDataArrayFromTextFile(file, count);
    // Four characters give at most three bytes, and every character came from the file.
    if (array)
        TARVIX_FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= size);
    else
        TARVIX_FUZZ_CHECK(count == 0);
    CheckRefusedCount(array != nullptr, before);
    KZMBase64_Dispose(array);
}

void ReadZlib(FILE* file, size_t size)
{
    void* array = nullptr;
    int count = -1;
    const size_t before = TVX_TextBlocksRefused();
    const bool read = LoadBinaryDataArrayFromTextFile_GZipped(file, array, count, true);
    if (read) {
        // Deflate expands at most 1032 times.
        TARVIX_FUZZ_CHECK(array != nullptr && count >= 0 && static_cast<uint64_t>(count) <= uint64_t(size) * 1032);
        KZMfree(array);
    } else {
        TARVIX_FUZZ_CHECK(array == nullptr && count == 0);
    }
    CheckRefusedCount(read, before);
}

void ReadZlibIntoBuffer(FILE* file, size_t size, uint8_t sizeByte)
{
    const int length = sizeByte * 17;
    std::vector<unsigned char> buffer(static_cast<size_t>(length) + 1, 0xA5);
    const std::vector<unsigned char> before = buffer;
    if (!LoadBinaryDataArrayFromTextFile_GZipped(file, buffer.data(), length)) {
        TARVIX_FUZZ_CHECK(buffer == before);
    } else {
        TARVIX_FUZZ_CHECK(static_cast<uint64_t>(length) <= uint64_t(size) * 1032);
        TARVIX_FUZZ_CHECK(buffer.back() == 0xA5);  // nothing written past the buffer's length
    }
}

void ReadLines(FILE* file)
{
    TVX_TextLineReader reader;
    TVX_SkipTextFileBlock(file, reader);
    std::string key, value;
    float numbers[16];
    while (reader.Read(file)) {
        TARVIX_FUZZ_CHECK(strlen(reader.Line()) <= TVX_TextLine_MaxLength);
        reader.Split(key, value);
        const int read = TVX_TextToFloats(value.c_str(), numbers, 16);
        TARVIX_FUZZ_CHECK(read >= 0 && read <= 16);
        (void)TVX_TextToInt(value.c_str());
        (void)TVX_TextToDouble(key.c_str());
        if (reader.LineIs("{")) TVX_SkipTextFileBlock(file, reader);
    }
}

void RoundTrip(const uint8_t* data, size_t size)
{
    for (bool zlib : {false, true}) {
        const std::string text = Captured([&](FILE* file) {
            TextFileIndent = 1;
            const bool written = zlib ? SaveBinaryDataToTextFile_GZipped(file, data, size, "array")
                                      : SaveBinaryDataToTextFile(file, data, size, "array");
            TextFileIndent = 0;
            TARVIX_FUZZ_CHECK(written);
        });
        InputFile file(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        TVX_TextLineReader header;
        TARVIX_FUZZ_CHECK(header.Read(file.get()) && header.LineIs("array"));
        void* array = nullptr;
        int count = -1;
        if (zlib) {
            TARVIX_FUZZ_CHECK(LoadBinaryDataArrayFromTextFile_GZipped(file.get(), array, count, true));
        } else {
            array = LoadBinaryDataArrayFromTextFile(file.get(), count);
            TARVIX_FUZZ_CHECK(array != nullptr);
        }
        TARVIX_FUZZ_CHECK(static_cast<size_t>(count) == size);
        TARVIX_FUZZ_CHECK(size == 0 || memcmp(array, data, size) == 0);
        KZMfree(array);
    }
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 5;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (mode == 4) {
        RoundTrip(rest, restSize);
        return 0;
    }
    if (mode == 2) {
        if (restSize == 0) return 0;
        InputFile file(rest + 1, restSize - 1);
        ReadZlibIntoBuffer(file.get(), restSize - 1, rest[0]);
        return 0;
    }
    InputFile file(rest, restSize);
    if (mode == 0) ReadBase64(file.get(), restSize);
    if (mode == 1) ReadZlib(file.get(), restSize);
    if (mode == 3) ReadLines(file.get());
    return 0;
}

}  // namespace tarvix_fuzz::text_arrays

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::text_arrays::Run(data, size);
}
#endif
