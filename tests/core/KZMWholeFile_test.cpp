/*
 * Checks both forms of KZMReadWholeFile, the one that fills a vector from a path and the one that
 * returns a block from an open FILE*. Payload makes repeatable bytes, which reach the reader
 * through a temporary folder or a pipe and are then compared in full. The outputs start with wrong
 * contents, so a call that leaves them untouched is caught. A returned block belongs to the
 * caller, who gives it back with KZMfree.
 */
#include "core/KZMWholeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "support/MemoryFile.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"

namespace {

std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 7;
    for (char& c : bytes) {
        // The top byte is taken because the low bits of this kind of generator repeat with short
        // periods.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The pieces read at once by the pool must join into the file exactly, at
// every pool size and at sizes around the pieces' boundaries.
TEST(WholeFile, ReadsEveryByteForAnyPoolAndSize)
{
    TempFolder folder;
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, (size_t{8} << 20) - 1, (size_t{9} << 20) + 77}) {
        const std::string bytes = Payload(size);
        const std::string path = folder.Write("file" + std::to_string(size), bytes);
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " slots " << slots);
            ScopedPool pool(slots);
            std::vector<unsigned char> read{1, 2, 3};
            ASSERT_TRUE(KZMReadWholeFile(path.c_str(), read));
            EXPECT_TRUE(std::string(read.begin(), read.end()) == bytes);

            FILE* file = fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            size_t length = 99;
            char* block = KZMReadWholeFile(file, length);
            fclose(file);
            // An empty file must still give a block, with length 0, since null is how failure is
            // told.
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(length, size);
            EXPECT_TRUE(std::string(block, length) == bytes);
            KZMfree(block);
        }
    }
}

TEST(WholeFile, WhatIsNotARegularFileFailsEmpty)
{
    TempFolder folder;
    std::vector<unsigned char> read{1, 2, 3};
    EXPECT_FALSE(KZMReadWholeFile(folder.Path("missing").c_str(), read));
    EXPECT_TRUE(read.empty());
    read = {1};
    EXPECT_FALSE(KZMReadWholeFile(folder.Root().c_str(), read));  // a folder
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(KZMReadWholeFile(nullptr, read));
    size_t length = 5;
    EXPECT_EQ(KZMReadWholeFile(static_cast<FILE*>(nullptr), length), nullptr);
    EXPECT_EQ(length, 0u);
}

// A stream that cannot tell its size outgrows its first block: the bytes
// move to larger ones.
TEST(WholeFile, AStreamIsReadToItsEnd)
{
    // 3 MiB + 12345 is 3158073 bytes, so the end does not fall on a whole MiB.
    const std::string bytes = Payload((size_t{3} << 20) + 12345);
    PipeFile pipe(bytes);
    size_t length = 0;
    char* block = KZMReadWholeFile(pipe.get(), length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, bytes.size());
    EXPECT_TRUE(std::string(block, length) == bytes);
    KZMfree(block);
}

}  // namespace
