// One array handed to the pager and taken back.
#include "scene/TVX_Paging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "scene/SceneFixtures.h"

namespace {

using Paging = SceneTest;

float* NewBlock(int n)
{
    auto* block = static_cast<float*>(KZMalloc(static_cast<size_t>(n) * sizeof(float)));
    for (int i = 0; i < n; ++i) block[i] = 0.5f + float(i);
    return block;
}

// Only a present, non-empty array that is not paged yet is handed over: an
// empty one has nothing to keep, a negative count would be a block of 2^64
// bytes, and a second page-out would leave the first block without an owner.
TEST_F(Paging, OnlyAPresentUnpagedArrayIsHandedOver)
{
    struct Case {
        const char* name;
        bool present;
        int64_t count;
        bool pagedBefore;
        bool handedOver;
    };
    const Case cases[] = {
        {"absent", false, 8, false, false},         {"empty", true, 0, false, false},
        {"negative count", true, -3, false, false}, {"paged already", true, 8, true, false},
        {"present", true, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned id = 0;
        float* earlier = nullptr;
        if (c.pagedBefore) {
            earlier = NewBlock(2);
            TVX_PageOut(earlier, 2, sizeof(float), id);
            ASSERT_NE(id, 0u);
        }
        const unsigned idBefore = id;
        const size_t storedBefore = KZMVirtualMemory_GetReport().storedBlocks;
        float* data = c.present ? NewBlock(8) : nullptr;
        float* const block = data;
        const int line = __LINE__ + 1;
        TVX_PageOut(data, c.count, sizeof(float), id);
        EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, storedBefore + (c.handedOver ? 1 : 0));
        if (c.handedOver) {
            EXPECT_EQ(data, nullptr);
            ASSERT_NE(id, 0u);
            TKZMVirtualMemory_BlockInfo info;
            ASSERT_TRUE(KZMVirtualMemory_GetBlockInfo(id, info));
            EXPECT_EQ(info.size, 32u);  // 8 x 4 bytes
            EXPECT_EQ(info.sourceLine, line);  // the caller, not the helper
            TVX_PageIn(data, id);
            EXPECT_EQ(id, 0u);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::vector<float>(data, data + 8), std::vector<float>(block, block + 8));
        } else {
            EXPECT_EQ(data, block);
            EXPECT_EQ(id, idBefore);
        }
        KZMfree(data);
        if (c.pagedBefore) {
            TVX_PageIn(earlier, id);
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(earlier[1], 1.5f);
            KZMfree(earlier);
        }
        EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
    }
}

// A vertex map keeps its own id; its values come back from the page file
// byte for byte, and taking back a map that is not paged changes nothing.
TEST_F(Paging, AVertexMapComesBackFromThePageFile)
{
    TVX_VertexMap3D map;
    map.SetSize(3, false, false);
    const float values[9] = {1, -2, 3.25f, 0, 1e-7f, -3e5f, 7, 8, 9};
    std::memcpy(map.data, values, sizeof values);
    TVX_PageOut(map);
    EXPECT_EQ(map.data, nullptr);
    ASSERT_NE(map.pagerID, 0);
    TKZMVirtualMemory_BlockInfo info;
    ASSERT_TRUE(KZMVirtualMemory_GetBlockInfo(static_cast<unsigned>(map.pagerID), info));
    EXPECT_EQ(info.size, 36u);
    KZMVirtualMemory_Flush();
    ASSERT_TRUE(KZMVirtualMemory_GetBlockInfo(static_cast<unsigned>(map.pagerID), info));
    EXPECT_FALSE(info.inMemory);
    TVX_PageIn(map);
    EXPECT_EQ(map.pagerID, 0);
    ASSERT_NE(map.data, nullptr);
    EXPECT_EQ(std::memcmp(map.data, values, sizeof values), 0);
    float* const resident = map.data;
    TVX_PageIn(map);
    EXPECT_EQ(map.data, resident);
    EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
}

}  // namespace
