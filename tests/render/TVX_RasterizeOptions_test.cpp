#include "render/raster/TVX_RasterizeOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>

namespace {

// The opacity byte directly follows the colour bytes, so that a
// four-channel colour filter can write a whole texel there.
static_assert(offsetof(TVX_RasterizeOptions, opacityByte) == offsetof(TVX_RasterizeOptions, colorBytes) + 3);

// What a new record draws with is tested where it draws: the plain-fill
// tests of the rasterizer.

TEST(RasterizeOptions, ShaderStrength)
{
    const struct {
        float strength;
        unsigned char byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        TVX_ShaderBase shader;
        shader.SetStrength(c.strength);
        EXPECT_EQ(shader.strengthByte, c.byte) << c.strength;
        EXPECT_EQ(shader.CoverageTarget(), 255);
    }
}

// One lock per key; the keys are bits of words, 32 to a word, and taking or
// giving back some keys of a word leaves the others as they were.
TEST(RasterizeOptions, LockTableWordsAndKeys)
{
    TVX_PixelLockTable table;
    EXPECT_EQ(TVX_PixelLockTable::Key(3, 4), 7);
    EXPECT_EQ(TVX_PixelLockTable::Key(1000, 30), 6);  // (x + y) mod 1024
    EXPECT_EQ(TVX_PixelLockTable::KeyRun(34, 3), 0x1Cu);
    EXPECT_EQ(TVX_PixelLockTable::KeyRun(32, 32), TVX_PixelLockTable::kWholeWord);
    auto held = [&] {
        std::string keys;
        for (int key = 0; key < 1024; ++key)
            if (table.IsHeld(key)) keys += std::to_string(key) + " ";
        return keys;
    };
    table.Lock(39);
    EXPECT_EQ(held(), "39 ");
    EXPECT_EQ(table.words[1].value.load(), 0x80u);
    EXPECT_TRUE(table.TryLock(37, TVX_PixelLockTable::KeyRun(37, 2)));
    EXPECT_EQ(held(), "37 38 39 ");
    EXPECT_FALSE(table.TryLock(32, TVX_PixelLockTable::kWholeWord));  // 37 to 39 are held
    EXPECT_FALSE(table.TryLock(38, TVX_PixelLockTable::KeyBit(38)));
    EXPECT_TRUE(table.TryLock(1023, TVX_PixelLockTable::KeyBit(1023)));  // the last key, top bit of the last word
    EXPECT_EQ(table.words[31].value.load(), 0x80000000u);
    table.Unlock(39);
    EXPECT_EQ(held(), "37 38 1023 ");
    table.Unlock(37, TVX_PixelLockTable::KeyRun(37, 2));
    table.Unlock(1023);
    EXPECT_EQ(held(), "");
    EXPECT_TRUE(table.TryLock(32, TVX_PixelLockTable::kWholeWord));
    for (int key = 0; key < 1024; ++key) EXPECT_EQ(table.IsHeld(key), key >= 32 && key < 64) << key;
    table.Unlock(32, TVX_PixelLockTable::kWholeWord);
    for (const auto& word : table.words) EXPECT_EQ(word.value.load(), 0u);
}

// A waiter outlasts its spin and sleeps: the holder's release must wake it,
// and keys of the same word that it does not want never keep it asleep. The
// holder lets go only once the waiter has gone to sleep (seen in the
// sleeper count), so the sleeping path is the one taken.
TEST(RasterizeOptions, LockTableWakesSleepingWaiters)
{
    TVX_PixelLockTable table;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        table.Lock(40);
        table.Lock(41);
        std::atomic<bool> taken{false};
        std::thread waiter([&] {
            table.Lock(40, TVX_PixelLockTable::KeyRun(40, 1));
            taken = true;
            table.Unlock(40);
        });
        while (table.words[1].sleepers.load() == 0) std::this_thread::yield();
        // Another key of the word changes it but leaves the waiter's key held.
        table.Unlock(41);
        EXPECT_FALSE(taken.load());
        table.Unlock(40);
        waiter.join();
        EXPECT_TRUE(taken.load());
        EXPECT_EQ(table.words[1].value.load(), 0u);
        EXPECT_EQ(table.words[1].sleepers.load(), 0u);
    }
}

}  // namespace
