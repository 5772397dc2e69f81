/*
 * Tests the depth buffer's size, value type, clearing and failure handling through its public
 * calls. Most tests size a buffer, write through the pointer it hands out, make one more call and
 * then check the values, the pointer or the reported size. Raised errors are turned into text by a
 * small helper, while the fixture's scripted OS records the error boxes. The out-of-memory test
 * replaces the global clock and allocator and must put both back before it goes on.
 */
#include "render/raster/TVX_DepthBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMTimer.h"
#include "support/ScriptedOS.h"

namespace {

// Runs `call` and returns the text of the KZMException it raised ("" when none).
template <class F>
std::string RaisedText(F call)
{
    // Only KZMException is caught; anything else escapes and fails the test. The text is copied
    // into the returned string before the exception object goes away.
    try {
        call();
    } catch (const KZMException& error) {
        return error.what();
    }
    return "";
}

// Members are built in order and destroyed in reverse, so the scripted OS is in place for the
// buffer's whole lifetime.
struct DepthBuffer : testing::Test {
    ScriptedOS scripted;  // answers the error boxes of raised exceptions
    TVX_DepthBuffer buffer;
};

TEST_F(DepthBuffer, StartsEmptyAsFloat)
{
    EXPECT_EQ(buffer.GetType(), eDepthBufferType_Float);
    // The unit size follows the type, not the data: it is already 4 while no block exists.
    EXPECT_EQ(buffer.GetUnitSize(), 4);
    EXPECT_EQ(buffer.GetWidth(), 0);
    EXPECT_EQ(buffer.GetHeight(), 0);
    EXPECT_EQ(buffer.GetByteCount(), 0u);
    EXPECT_EQ(buffer.GetDataFloat(), nullptr);
    buffer.Clear();  // nothing to clear, nothing breaks
}

TEST_F(DepthBuffer, ClearZeroesEveryValueOfBothTypes)
{
    ASSERT_TRUE(buffer.Resize(7, 5));
    float* f = buffer.GetDataFloat();
    ASSERT_NE(f, nullptr);
    // The 0.25 offset makes the first value nonzero too, so a Clear that skipped index 0 would be
    // noticed.
    for (int i = 0; i < 35; ++i) f[i] = 0.25f + i;
    buffer.Clear();
    for (int i = 0; i < 35; ++i) EXPECT_EQ(f[i], 0.0f) << i;

    ASSERT_TRUE(buffer.SetType(eDepthBufferType_UnsignedByte));
    // The pointer is fetched again after the type change; f must not be used from here on. With
    // one byte per value, 35 bytes are now the whole block.
    unsigned char* b = buffer.GetDataUC();
    ASSERT_NE(b, nullptr);
    memset(b, 0xAB, 35);
    buffer.Clear();
    for (int i = 0; i < 35; ++i) EXPECT_EQ(b[i], 0) << i;
}

// Large buffers are cleared in pieces on the worker pool: every piece,
// the last partial one included, must be zeroed.
TEST_F(DepthBuffer, ClearOfLargeBuffersReachesEveryByte)
{
    for (auto type : {eDepthBufferType_Float, eDepthBufferType_UnsignedByte}) {
        SCOPED_TRACE(type);
        TVX_DepthBuffer big;
        // 1001 x 517 is 517517 values, an odd number, so pieces of any even count of values leave
        // a partial one at the end. That is 2070068 bytes as floats and 517517 as bytes.
        ASSERT_TRUE(big.ResizeWithType(1001, 517, type));
        // The accessor has to match the type, because the other one raises.
        auto* bytes = type == eDepthBufferType_Float ? reinterpret_cast<unsigned char*>(big.GetDataFloat())
                                                     : big.GetDataUC();
        memset(bytes, 0xFF, big.GetByteCount());
        big.Clear();
        // Counting first gives one failure message instead of one for each byte left over.
        size_t nonZero = 0;
        for (size_t i = 0; i < big.GetByteCount(); ++i) nonZero += bytes[i] != 0;
        EXPECT_EQ(nonZero, 0u);
    }
}

TEST_F(DepthBuffer, ResizeToTheSameSizeKeepsTheValues)
{
    ASSERT_TRUE(buffer.Resize(4, 3));
    float* before = buffer.GetData();
    for (int i = 0; i < 12; ++i) before[i] = static_cast<float>(i);
    EXPECT_TRUE(buffer.Resize(4, 3));
    // An unchanged pointer together with unchanged values shows that the same-size call neither
    // replaced nor cleared the block.
    EXPECT_EQ(buffer.GetData(), before);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buffer.GetData()[i], static_cast<float>(i));
    EXPECT_TRUE(buffer.ResizeWithType(4, 3, eDepthBufferType_Float));
    EXPECT_EQ(buffer.GetData(), before);

    EXPECT_TRUE(buffer.Resize(3, 4));  // same count, other shape: a new block
    EXPECT_EQ(buffer.GetWidth(), 3);
    EXPECT_EQ(buffer.GetHeight(), 4);
    EXPECT_EQ(buffer.GetByteCount(), 48u);
}

// Each row: the call, then the expected size, type and byte count.
TEST_F(DepthBuffer, SizeAndTypeTable)
{
    // `type` is ignored by op 0, and `width` and `height` by op 2. The row "Resize keeps the type"
    // passes Float on purpose and still expects bytes: 9 x 3 x 1 = 27. In the negative row only
    // the width becomes 0; the height stays 3, yet the byte count is 0.
    struct Case {
        const char* what;
        int startWidth, startHeight;
        eDepthBufferType startType;
        int op;  // 0 Resize, 1 ResizeWithType, 2 SetType
        int width, height;
        eDepthBufferType type;
        int expectWidth, expectHeight;
        eDepthBufferType expectType;
        size_t expectBytes;
    } cases[] = {
        {"SetType(1) on a float 10 x 10", 10, 10, eDepthBufferType_Float, 2, 0, 0, eDepthBufferType_UnsignedByte,
         10, 10, eDepthBufferType_UnsignedByte, 100},
        {"SetType(0) on a byte 10 x 10", 10, 10, eDepthBufferType_UnsignedByte, 2, 0, 0, eDepthBufferType_Float,
         10, 10, eDepthBufferType_Float, 400},
        {"SetType on an empty buffer", 0, 0, eDepthBufferType_Float, 2, 0, 0, eDepthBufferType_UnsignedByte, 0, 0,
         eDepthBufferType_UnsignedByte, 0},
        {"ResizeWithType(0, 0, 0) from bytes", 8, 8, eDepthBufferType_UnsignedByte, 1, 0, 0, eDepthBufferType_Float,
         0, 0, eDepthBufferType_Float, 0},
        {"ResizeWithType(0, 0, 0) from another size", 8, 8, eDepthBufferType_Float, 1, 0, 0, eDepthBufferType_Float,
         0, 0, eDepthBufferType_Float, 0},
        {"ResizeWithType to bytes", 2, 2, eDepthBufferType_Float, 1, 6, 5, eDepthBufferType_UnsignedByte, 6, 5,
         eDepthBufferType_UnsignedByte, 30},
        {"Resize keeps the type", 2, 2, eDepthBufferType_UnsignedByte, 0, 9, 3, eDepthBufferType_Float, 9, 3,
         eDepthBufferType_UnsignedByte, 27},
        {"negative sizes count as 0", 2, 2, eDepthBufferType_Float, 0, -4, 3, eDepthBufferType_Float, 0, 3,
         eDepthBufferType_Float, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVX_DepthBuffer b;
        ASSERT_TRUE(b.ResizeWithType(c.startWidth, c.startHeight, c.startType));
        // Starts false so that a row with an unknown op fails instead of passing without a call.
        bool ok = false;
        switch (c.op) {
        case 0: ok = b.Resize(c.width, c.height); break;
        case 1: ok = b.ResizeWithType(c.width, c.height, c.type); break;
        case 2: ok = b.SetType(c.type); break;
        }
        // Sizes of zero count as success as well; false is kept for real failures such as running
        // out of memory.
        EXPECT_TRUE(ok);
        EXPECT_EQ(b.GetWidth(), c.expectWidth);
        EXPECT_EQ(b.GetHeight(), c.expectHeight);
        EXPECT_EQ(b.GetType(), c.expectType);
        EXPECT_EQ(b.GetByteCount(), c.expectBytes);
        unsigned char* data = c.expectType == eDepthBufferType_UnsignedByte
                                  ? b.GetDataUC()
                                  : reinterpret_cast<unsigned char*>(b.GetDataFloat());
        // Checks both directions: no bytes means a null pointer, and any bytes mean a block.
        EXPECT_EQ(data == nullptr, c.expectBytes == 0);
        if (data) memset(data, 1, c.expectBytes);  // the whole block is writable (checked under ASan)
    }
}

TEST_F(DepthBuffer, SetTypeTwiceKeepsTheBlock)
{
    ASSERT_TRUE(buffer.Resize(10, 10));
    ASSERT_TRUE(buffer.SetType(eDepthBufferType_UnsignedByte));
    unsigned char* block = buffer.GetDataUC();
    // Index 99 is the last byte of the 10 x 10 block, written to show that the second SetType
    // leaves the contents alone.
    block[99] = 7;
    EXPECT_TRUE(buffer.SetType(eDepthBufferType_UnsignedByte));
    EXPECT_EQ(buffer.GetDataUC(), block);
    EXPECT_EQ(block[99], 7);
    EXPECT_EQ(buffer.GetUnitSize(), 1);
}

// Reading the values as the wrong type raises, with the operation's own text,
// and shows it in an error box.
TEST_F(DepthBuffer, WrongTypeAccessRaises)
{
    ASSERT_TRUE(buffer.Resize(2, 2));
    EXPECT_EQ(RaisedText([&] { buffer.GetDataUC(); }), "Wrong type in TVX_DepthBuffer::GetDataUC()");
    ASSERT_TRUE(buffer.SetType(eDepthBufferType_UnsignedByte));
    EXPECT_EQ(RaisedText([&] { buffer.GetDataFloat(); }), "Wrong type in TVX_DepthBuffer::GetDataFloat()");
    // GetData belongs to the float side, so it raises on a byte buffer, but under its own name.
    EXPECT_EQ(RaisedText([&] { buffer.GetData(); }), "Wrong type in TVX_DepthBuffer::GetData()");
    // Each raise shows its text in an error box (the application's question
    // and its repeat of the error may follow each).
    std::vector<std::string> shown;
    // Boxes with other captions are skipped and a text equal to the one just kept is dropped, so
    // each raise counts once however often it was repeated. The order of the raises is still
    // checked.
    for (const TOSMessageBox& box : scripted.boxes)
        if (box.caption == "Error..." && (shown.empty() || shown.back() != box.text)) shown.push_back(box.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Wrong type in TVX_DepthBuffer::GetDataUC()",
                                               "Wrong type in TVX_DepthBuffer::GetDataFloat()",
                                               "Wrong type in TVX_DepthBuffer::GetData()"}));
}

TEST_F(DepthBuffer, UnknownTypeRaisesAndChangesNothing)
{
    ASSERT_TRUE(buffer.Resize(3, 3));
    float* block = buffer.GetDataFloat();
    const auto bad = static_cast<eDepthBufferType>(2);
    // 5 x 5 differs from the current 3 x 3, so a size stored before the type was checked would
    // show up in the width below.
    EXPECT_EQ(RaisedText([&] { buffer.ResizeWithType(5, 5, bad); }), "Unknown depth buffer type");
    EXPECT_EQ(RaisedText([&] { buffer.SetType(bad); }), "Unknown depth buffer type");
    EXPECT_EQ(buffer.GetWidth(), 3);
    EXPECT_EQ(buffer.GetType(), eDepthBufferType_Float);
    EXPECT_EQ(buffer.GetDataFloat(), block);
}

float fakeNow = 0;
// Every reading moves the time on by one, so a wait measured with this clock ends after a few
// calls without real delay.
float FastClock() { return fakeNow += 1.0f; }  // the allocator's five seconds pass in a few readings
void* NoMemory(size_t) { return nullptr; }

// When memory runs out the buffer is empty rather than sized without values,
// and the next resize to the same size tries again.
TEST_F(DepthBuffer, FailedAllocationLeavesAnEmptyBuffer)
{
    KZMSetTimeSource(FastClock);
    KZMSetAllocator(NoMemory);
    // The result is kept and checked only after both hooks are removed, so the checks and the
    // second Resize run with the normal clock and allocator.
    const bool resized = buffer.Resize(16, 16);
    KZMSetAllocator(nullptr);
    KZMSetTimeSource(nullptr);
    EXPECT_FALSE(resized);
    EXPECT_EQ(buffer.GetDataFloat(), nullptr);
    EXPECT_EQ(buffer.GetWidth(), 0);
    EXPECT_EQ(buffer.GetHeight(), 0);
    buffer.Clear();

    // This works because the failure reset the size to 0 x 0. Had 16 x 16 been kept, the call
    // could pass for a same-size resize and return true with no block behind it.
    EXPECT_TRUE(buffer.Resize(16, 16));
    EXPECT_NE(buffer.GetDataFloat(), nullptr);
}

}  // namespace
