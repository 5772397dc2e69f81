#include "core/KZMLargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

// Only 64 KiB to 2 MiB is cut from the chunks, in whole pages; the rest is
// refused, so callers fall back to their own allocator.
TEST(KZMChunkAllocate, CutsWholePagesFor64KiBTo2MiBOnly)
{
    struct Case {
        size_t bytes;
        size_t pageBytes;  // 0: refused
    };
    const Case cases[] = {{0, 0},
                          {65535, 0},
                          {65536, 65536},
                          {65537, 69632},
                          {200000, 200704},
                          {size_t{2} << 20, size_t{2} << 20},
                          {(size_t{2} << 20) + 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* block = KZMChunkAllocate(c.bytes);
        EXPECT_EQ(KZMChunkBlockBytes(block), c.pageBytes);
        if (!block) {
            EXPECT_EQ(c.pageBytes, 0u);
            continue;
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
        EXPECT_TRUE(KZMChunkFree(block));
        EXPECT_EQ(KZMChunkBlockBytes(block), 0u);
    }
    // Pointers that lie in no chunk are left alone.
    void* plain = malloc(100000);
    EXPECT_EQ(KZMChunkBlockBytes(plain), 0u);
    EXPECT_FALSE(KZMChunkFree(plain));
    EXPECT_FALSE(KZMChunkFree(nullptr));
    free(plain);
}
