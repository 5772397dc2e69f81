#include "mesh/TVX_VertexMap.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TestMesh.h"
#include "support/MemoryFile.h"
#include "support/ScopedPool.h"
#include "support/ScriptedOS.h"

namespace {

struct VertexMap : testing::Test {
    void SetUp() override { TextFileIndent = 0; }
    void TearDown() override { TextFileIndent = 0; }
};

// The block a caller writes around a map: "map\t" / "{" / keys / "}".
template <class Map>
std::string SaveBlock(Map& map)
{
    return CaptureFile([&](FILE* file) {
        TStartTextFileBlock block("map", "", file, true);
        EXPECT_TRUE(map.SaveToStream_Text(file, false));
    });
}

// Reads a block written by SaveBlock (its header line first) into `map`.
template <class Map>
void LoadBlock(Map& map, const std::string& bytes)
{
    BytesFile file(bytes);
    TVX_TextLineReader reader;
    ASSERT_TRUE(reader.Read(file.get()));  // "map"
    EXPECT_TRUE(map.LoadFromStream_Text(file.get()));
}

std::vector<float> Floats(const float* data, int n) { return std::vector<float>(data, data + n); }

TEST_F(VertexMap, SizesFreeKeepAndZero)
{
    TVX_VertexMap3D map;
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.data, nullptr);
    EXPECT_EQ(map.pagerID, 0);
    EXPECT_FALSE(map.external);

    map.SetSize(2, false, false);
    for (int i = 0; i < 6; ++i) map.data[i] = float(i + 1);
    // Growing with keep and zero keeps elements 0 and 1 and zeroes all
    // three floats of elements 2 and 3.
    map.SetSize(4, true, true);
    EXPECT_EQ(map.count, 4);
    EXPECT_EQ(Floats(map.data, 12), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    // Shrinking with keep keeps the front.
    map.SetSize(1, true, false);
    EXPECT_EQ(Floats(map.data, 3), (std::vector<float>{1, 2, 3}));
    // Without keep everything is fresh; with zero all of it is 0.
    map.SetSize(3, false, true);
    EXPECT_EQ(Floats(map.data, 9), std::vector<float>(9, 0.0f));
    // Size 0 frees; a following keep-and-zero resize allocates zeroed elements.
    map.SetSize(0, false, false);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.data, nullptr);
    map.SetSize(5, true, true);
    ASSERT_NE(map.data, nullptr);
    EXPECT_EQ(Floats(map.data, 15), std::vector<float>(15, 0.0f));
    // The same size changes nothing, not even the block.
    float* before = map.data;
    map.data[0] = 9.0f;
    map.SetSize(5, false, true);
    EXPECT_EQ(map.data, before);
    EXPECT_EQ(map.data[0], 9.0f);
    EXPECT_EQ(map.GetByteSize(), 60u);
}

TEST_F(VertexMap, ExternalMapsShrinkButNeverGrow)
{
    ScriptedOS os;
    std::vector<float> owned(30, 1.0f);
    TVX_VertexMap3D map;
    map.WrapExternal(owned.data(), 10, 10);
    EXPECT_TRUE(map.external);
    EXPECT_EQ(map.externalCapacity, 10);
    map.SetSize(8, true, true);
    EXPECT_EQ(map.count, 8);
    EXPECT_EQ(map.data, owned.data());
    EXPECT_EQ(owned[29], 1.0f);  // nothing touched
    map.SetSize(10, false, true);
    EXPECT_EQ(map.count, 10);
    EXPECT_THROW(map.SetSize(11, true, true), KZMException);
    EXPECT_EQ(map.count, 10);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Cannot grow and external array to be larger than the original");
    // Destroying the map leaves the array alone (the vector frees it).
}

TEST_F(VertexMap, TextBlockIsExact)
{
    TVX_VertexMap1D map;
    map.SetSize(2, false, false);
    map.data[0] = 1.0f;
    map.data[1] = -2.5f;
    // 00 00 80 3F 00 00 20 C0 in Base64.
    EXPECT_EQ(SaveBlock(map), "map\t\n{\n\tCount\t2\n\tdim\t1\n\tdata\t\n\t{\n\t\tSize\t12\nAACAPwAAIMA=\n\t}\n}\n");

    TVX_VertexMap3D empty;
    EXPECT_EQ(SaveBlock(empty), "map\t\n{\n\tCount\t0\n\tdim\t3\n\tdata\t\n\t{\n\t\tSize\t0\n\n\t}\n}\n");
}

TEST_F(VertexMap, TextBlocksRoundTripByteForByte)
{
    std::mt19937 random(71);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    for (int n : {0, 1, 7, 20, 333}) {
        SCOPED_TRACE(n);
        TVX_VertexMap3D map;
        map.SetSize(n, false, false);
        for (int i = 0; i < n * 3; ++i) map.data[i] = value(random);
        if (n > 1) {
            map.data[0] = std::numeric_limits<float>::quiet_NaN();
            map.data[1] = -0.0f;
            map.data[2] = std::numeric_limits<float>::infinity();
        }
        const std::string first = SaveBlock(map);
        TVX_VertexMap3D loaded;
        LoadBlock(loaded, first);
        ASSERT_EQ(loaded.count, n);
        if (n > 0) {
            EXPECT_EQ(memcmp(loaded.data, map.data, map.GetByteSize()), 0);
        }
        EXPECT_EQ(SaveBlock(loaded), first);
    }
}

TEST_F(VertexMap, BlocksOfTheWrongSizeLeaveTheMapAsItWas)
{
    // "Count" says 100 but the data holds 99 elements.
    TVX_VertexMap2D source;
    source.SetSize(99, false, true);
    std::string bytes = SaveBlock(source);
    bytes.replace(bytes.find("Count\t99"), 8, "Count\t100");
    TVX_VertexMap2D map;
    map.SetSize(3, false, false);
    for (int i = 0; i < 6; ++i) map.data[i] = float(i);
    const float* before = map.data;
    LoadBlock(map, bytes);
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(map.data, before);
    EXPECT_EQ(Floats(map.data, 6), (std::vector<float>{0, 1, 2, 3, 4, 5}));

    // A 3-float map's block holds three times what a 1-float map expects.
    TVX_VertexMap3D three;
    three.SetSize(4, false, true);
    TVX_VertexMap1D one;
    one.SetSize(2, false, true);
    LoadBlock(one, SaveBlock(three));
    EXPECT_EQ(one.count, 2);
    // ... except for an empty map, whose zero bytes match.
    TVX_VertexMap3D emptyThree;
    TVX_VertexMap1D filled;
    filled.SetSize(2, false, true);
    LoadBlock(filled, SaveBlock(emptyThree));
    EXPECT_EQ(filled.count, 0);
    EXPECT_EQ(filled.data, nullptr);

    // A data block before any "Count" expects 0 elements.
    TVX_VertexMap1D early;
    LoadBlock(early, "map\t\n{\n\tdata\t\n\t{\n\t\tSize\t8\nAACAPw==\n\t}\n\tCount\t1\n}\n");
    EXPECT_EQ(early.count, 0);
}

// A broken block is counted for the reader of the whole file, which says
// what it means; the map keeps what it had and nothing is shown.
TEST_F(VertexMap, BrokenBase64IsCountedAndKeepsTheMap)
{
    ScriptedOS os;
    TVX_VertexMap1D map;
    map.SetSize(1, false, true);
    const size_t refusedBefore = TVX_TextBlocksRefused();
    LoadBlock(map, "map\t\n{\n\tCount\t1\n\tdata\t\n\t{\n\t\tSize\t8\nAAC*Pw==\n\t}\n}\n");
    EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + 1);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(map.count, 1);
    EXPECT_EQ(map.data[0], 0.0f);
}

TEST_F(VertexMap, ExternalMapsLoadInPlaceWhenTheDataFits)
{
    TVX_VertexMap1D source;
    source.SetSize(3, false, false);
    source.data[0] = 4.0f;
    source.data[1] = 5.0f;
    source.data[2] = 6.0f;
    const std::string bytes = SaveBlock(source);

    std::vector<float> array(4, -1.0f);
    TVX_VertexMap1D map;
    map.WrapExternal(array.data(), 1, 4);
    LoadBlock(map, bytes);
    EXPECT_EQ(map.data, array.data());
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(array, (std::vector<float>{4, 5, 6, -1}));

    std::vector<float> small(2, -1.0f);
    TVX_VertexMap1D tight;
    tight.WrapExternal(small.data(), 2, 2);
    LoadBlock(tight, bytes);
    EXPECT_EQ(tight.count, 2);
    EXPECT_EQ(small, (std::vector<float>{-1, -1}));
}

TEST_F(VertexMap, CopyTakesTheOthersSizeAndValues)
{
    TVX_VertexMap3D a, b;
    a.SetSize(3, false, false);
    for (int i = 0; i < 9; ++i) a.data[i] = float(i) * 0.5f;
    b.SetSize(7, false, true);
    b.Copy(a);
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(Floats(b.data, 9), Floats(a.data, 9));
    b.Copy(b);
    EXPECT_EQ(b.count, 3);
    TVX_VertexMap3D empty;
    b.Copy(empty);
    EXPECT_EQ(b.count, 0);
}

TEST_F(VertexMap, IdentityMatrixChangesNothingEvenNaN)
{
    TVX_VertexMap3D map;
    map.SetSize(2, false, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[6] = {nan, 1.0f, -0.0f, 2.0f, nan, 3.0f};
    memcpy(map.data, values, sizeof values);
    float identity[16];
    KZMMatrix_Identity4x4(identity);
    identity[5] += 5e-9f;  // still the identity within 1e-8
    map.MultByMatrix(identity);
    EXPECT_EQ(memcmp(map.data, values, sizeof values), 0);
    map.MultByMatrixIndexed(identity, std::vector<int>{0, 1}.data(), 2);
    EXPECT_EQ(memcmp(map.data, values, sizeof values), 0);
}

TEST_F(VertexMap, MatrixTransformsMatchASerialReferenceForAnyPool)
{
    // Column-major: x' = x m0 + y m4 + z m8 + m12 and so on.
    const float m[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
    const int n = 5000;
    std::vector<float> source(static_cast<size_t>(n) * 3);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (float& x : source) x = value(random);
    std::vector<float> expected = source;
    for (int i = 0; i < n; ++i) {
        float* p = &expected[static_cast<size_t>(i) * 3];
        const float x = p[0], y = p[1], z = p[2];
        p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
        p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
        p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    EXPECT_EQ(expected[0], -2.0f * source[1] + 10.0f);
    std::vector<int> indices;
    for (int i = n - 1; i >= 0; i -= 3) indices.push_back(i);
    indices.push_back(n + 4);  // outside the map: skipped

    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TVX_VertexMap3D map;
        map.SetSize(n, false, false);
        memcpy(map.data, source.data(), map.GetByteSize());
        map.MultByMatrix(m);
        EXPECT_EQ(memcmp(map.data, expected.data(), map.GetByteSize()), 0);

        memcpy(map.data, source.data(), map.GetByteSize());
        map.MultByMatrixIndexed(m, indices.data(), static_cast<int>(indices.size()));
        for (int i = 0; i < n; ++i) {
            const bool listed = (n - 1 - i) % 3 == 0;
            const float* want = listed ? &expected[static_cast<size_t>(i) * 3] : &source[static_cast<size_t>(i) * 3];
            ASSERT_EQ(memcmp(map.Element(i), want, 12), 0) << i;
        }
    }
}

TEST_F(VertexMap, VectorViewCoversTheElements)
{
    TVX_VertexMap3D map;
    map.SetSize(2, false, true);
    map.begin_Vector_Writeable()[1].y = 4.0f;
    EXPECT_EQ(map.data[4], 4.0f);
    EXPECT_EQ(map.end_Vector() - map.begin_Vector(), 2);
}

TEST_F(VertexMap, DestroyingAPagedMapDiscardsThePagerCopy)
{
    ScriptedOS os;
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned id = 0;
    {
        TVX_VertexMap3D paged;
        paged.SetSize(4, false, true);
        uint64_t bytes = paged.GetByteSize();
        KZMVirtualMemory_Push(paged.data, bytes, id, 0);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(paged.data, nullptr);
        paged.pagerID = static_cast<int32_t>(id);
    }
    void* block = nullptr;
    uint64_t size = 0;
    unsigned stale = id;
    EXPECT_THROW(KZMVirtualMemory_Pop(block, size, stale), KZMException);
    EXPECT_EQ(block, nullptr);
    KZMVirtualMemory_Cleanup();
    KZMRemovePrivateTempFolder();
}

// A block read into a map that was paged out since an earlier block
// replaces the pager's copy as well: the old copy is gone from the pager, so
// nothing can bring it back over the new floats later.
TEST_F(VertexMap, ABlockReadIntoAPagedMapReplacesThePagerCopy)
{
    ScriptedOS os;
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    {
        TVX_VertexMap3D source;
        source.SetSize(2, false, false);
        for (int i = 0; i < 6; ++i) source.data[i] = 0.5f * float(i) - 1.0f;
        const std::string block = SaveBlock(source);

        TVX_VertexMap3D paged;
        paged.SetSize(2, false, true);
        unsigned id = 0;
        KZMVirtualMemory_Push(paged.data, paged.GetByteSize(), id, 0);
        ASSERT_NE(id, 0u);
        paged.pagerID = static_cast<int32_t>(id);
        LoadBlock(paged, block);
        EXPECT_EQ(paged.pagerID, 0);
        EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
        ASSERT_EQ(paged.count, 2);
        EXPECT_EQ(Floats(paged.data, 6), Floats(source.data, 6));
    }
    KZMVirtualMemory_Cleanup();
    KZMRemovePrivateTempFolder();
}

// A map's block goes through the pager: the pager frees it with KZMfree
// once it is written, or hands the very block back when it was not; either
// way the map gets its floats back, resizes with keep, and frees what it
// holds.
TEST_F(VertexMap, MapDataGoesThroughThePagerAndBack)
{
    ScriptedOS os;
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    constexpr int kCount = 20000;  // 240,000 bytes
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "written to the page file" : "popped before it was written");
        TVX_VertexMap3D map;
        map.SetSize(kCount, false, false);
        float* const block = map.data;
        for (int i = 0; i < kCount * 3; ++i) map.data[i] = static_cast<float>(i) * 0.25f - 7.0f;
        const std::vector<float> before = Floats(map.data, kCount * 3);

        unsigned id = 0;
        KZMVirtualMemory_Push(map.data, map.GetByteSize(), id, 0);
        ASSERT_NE(id, 0u);
        map.pagerID = static_cast<int32_t>(id);
        if (written) KZMVirtualMemory_Flush();
        uint64_t size = 0;
        ASSERT_TRUE(KZMVirtualMemory_Pop(map.data, size, id));
        map.pagerID = static_cast<int32_t>(id);
        EXPECT_EQ(map.pagerID, 0);
        ASSERT_EQ(size, 240000u);
        if (!written) {
            EXPECT_EQ(map.data, block);
        }
        EXPECT_EQ(Floats(map.data, kCount * 3), before);

        map.SetSize(kCount + 100, true, true);
        EXPECT_EQ(Floats(map.data, kCount * 3), before);
        EXPECT_EQ(Floats(map.data + kCount * 3, 300), std::vector<float>(300, 0.0f));
    }
    KZMVirtualMemory_Cleanup();
    KZMRemovePrivateTempFolder();
}

// A freed block is reused (the C library hands it out again): a zeroed map
// on it must be written with zeros, not trusted to be zero like fresh pages.
TEST_F(VertexMap, ZeroedDataIsZeroOnAReusedBlock)
{
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        constexpr int kCount = 30000;  // 360,000 bytes: cleared on the pool
        constexpr size_t kBytes = size_t{kCount} * 3 * sizeof(float);
        void* dirty = KZMalloc(kBytes);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xA5, kBytes);
        KZMfree(dirty);
        TVX_VertexMap3D map;
        map.SetSize(kCount, false, true);
        const auto* bytes = reinterpret_cast<const unsigned char*>(map.data);
        EXPECT_EQ(std::count(bytes, bytes + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes));
    }
}

// A map of zeros for sparse writes: zero on reused memory too, and zeroed
// again at the same size.
TEST_F(VertexMap, MapsOfZerosTakeBlocksOfTheirOwnAndAreZero)
{
    for (int count : {4, 30000, 300000}) {
        SCOPED_TRACE(count);
        const size_t bytes = size_t(count) * 3 * sizeof(float);
        void* dirty = KZMalloc(bytes);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xA5, bytes);
        KZMfree(dirty, bytes);
        TVX_VertexMap3D map;
        map.SetSizeOfZeros(count);
        ASSERT_EQ(map.count, count);
        const auto* zeros = reinterpret_cast<const unsigned char*>(map.data);
        EXPECT_EQ(std::count(zeros, zeros + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
        std::fill(map.data, map.data + 3 * count, 2.5f);
        map.SetSizeOfZeros(count);
        zeros = reinterpret_cast<const unsigned char*>(map.data);
        EXPECT_EQ(std::count(zeros, zeros + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
    }
    TVX_VertexMap3D empty;
    empty.SetSizeOfZeros(0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.count, 0);
}

namespace {

// Whether the system's transparent huge pages are given where asked for
// ("always" or "madvise").
bool HugePagesOnRequest()
{
    char setting[128] = {};
    if (FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        setting[std::fread(setting, 1, sizeof setting - 1, file)] = '\0';
        std::fclose(file);
    }
    return std::strstr(setting, "[always]") || std::strstr(setting, "[madvise]");
}

}  // namespace

// A large map of zeros brings in only the pages its elements are written
// to, also where the C library's heap hands out room that a freed block
// offered for huge pages had (an image map's, after File > New gave the
// heap's free pages back): a first write anywhere in such room brought in a
// whole zeroed 2 MiB page. Run in a child: it sets the C library's limits.
// Meaningful only where the system gives huge pages to the pages offered
// for them, and not in a sanitizer's build, whose allocator places blocks.
TEST_F(VertexMap, AMapOfZerosBringsInOnlyThePagesWritten)
{
    if (KZMSanitizedBuild) GTEST_SKIP() << "the sanitizer's allocator places the blocks";
    if (!HugePagesOnRequest()) GTEST_SKIP() << "the system gives no huge pages on request";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Blocks of these sizes from the heap, its top never cut back.
            mallopt(M_MMAP_THRESHOLD, 256 << 20);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            constexpr size_t kRoom = size_t{16} << 20;
            void* room = malloc(kRoom);
            void* above = malloc(4096);  // the freed room is not the heap's top
            madvise(room, kRoom, MADV_HUGEPAGE);
            memset(room, 1, kRoom);
            free(room);
            malloc_trim(0);
            constexpr int kCount = 400000;  // 4.8 MB: at least one whole 2 MiB page
            TVX_VertexMap3D map;
            map.SetSizeOfZeros(kCount);
            // An element in the middle of the first whole 2 MiB page inside the map.
            constexpr uintptr_t kHuge = uintptr_t{2} << 20;
            const uintptr_t page = (reinterpret_cast<uintptr_t>(map.data) + kHuge - 1) & ~(kHuge - 1);
            map.Element(static_cast<int>((page + kHuge / 2 - reinterpret_cast<uintptr_t>(map.data)) / 12))[0] = 1.0f;
            const size_t bytes = map.GetByteSize();
            const uintptr_t first = reinterpret_cast<uintptr_t>(map.data) & ~uintptr_t{4095};
            const size_t span = reinterpret_cast<uintptr_t>(map.data) + bytes - first;
            std::vector<unsigned char> flags((span + 4095) / 4096);
            if (mincore(reinterpret_cast<void*>(first), span, flags.data()) != 0) _exit(2);
            const auto resident = std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; });
            const auto* floats = map.data;
            const auto nonZero = std::count_if(floats, floats + 3 * kCount, [](float f) { return f != 0.0f; });
            fprintf(stderr, "resident %d nonzero %d\n", static_cast<int>(resident), static_cast<int>(nonZero));
            free(above);
            _exit(resident <= 2 && nonZero == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "resident [12] nonzero 1");
}

TEST_F(VertexMap, FourFloatMapsFollowTheSameRules)
{
    TVX_VertexMap4D colours;
    colours.SetSize(2, false, true);
    colours.Element(1)[3] = 0.75f;
    const std::string bytes = SaveBlock(colours);
    EXPECT_NE(bytes.find("\tdim\t4\n"), std::string::npos);
    TVX_VertexMap4D loaded;
    LoadBlock(loaded, bytes);
    ASSERT_EQ(loaded.count, 2);
    EXPECT_EQ(loaded.Element(1)[3], 0.75f);
}

}  // namespace
