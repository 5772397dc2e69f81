#include "scene/TVX_RasterizeOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Callers rely on these defaults: everything off and empty except the full
// shade, opacity and colour bytes, the tolerance blend and writing the target.
TEST(RasterizeOptions, ConstructorDefaults)
{
    const TVX_RasterizeOptions o;
    for (float shade : o.vertexShade) EXPECT_EQ(shade, 1.0f);
    EXPECT_EQ(o.softDepthBias, 1.0f);
    EXPECT_EQ(o.softDepthContrast, 0.0f);
    EXPECT_EQ(o.shadeByte, 255);
    for (unsigned char byte : o.colorBytes) EXPECT_EQ(byte, 255);
    EXPECT_EQ(o.opacityByte, 255);
    EXPECT_TRUE(o.writeTarget);
    EXPECT_FALSE(o.depthTest || o.useMask || o.dilate || o.checkerboard || o.useVertexColors ||
                 o.useTextureCoordinates || o.alphaMapUsesColorCoordinates || o.forceEdgeInterpolation);
    EXPECT_EQ(o.lockTable, nullptr);
    EXPECT_EQ(o.targetPixels, nullptr);
    EXPECT_EQ(o.colorMapPixels, nullptr);
    EXPECT_EQ(o.softDepthPixels, nullptr);
    EXPECT_EQ(o.edgeInset, 0);
    for (const auto& corner : o.vertexPosition)
        for (float c : corner) EXPECT_EQ(c, 0.0f);
    // The opacity byte directly follows the colour bytes: four-channel colour
    // filters are written there as one texel.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&o.opacityByte), o.colorBytes + 3);
}

TEST(RasterizeOptions, ShaderStrength)
{
    const struct {
        float strength;
        unsigned char byte;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        TVX_ShaderBase shader;
        EXPECT_EQ(shader.strengthByte, 255);
        EXPECT_EQ(shader.strength, 1.0f);
        shader.SetStrength(c.strength);
        EXPECT_EQ(shader.strengthByte, c.byte) << c.strength;
        EXPECT_EQ(shader.CoverageTarget(), 255);
    }
}

// One lock per key; the keys share words four at a time, and taking or
// giving back some keys of a word leaves the others as they were.
TEST(RasterizeOptions, LockTableWordsAndKeys)
{
    TVX_PixelLockTable table;
    EXPECT_EQ(TVX_PixelLockTable::Key(3, 4), 7);
    EXPECT_EQ(TVX_PixelLockTable::Key(1000, 30), 6);  // (x + y) mod 1024
    auto held = [&] {
        std::string keys;
        for (int key = 0; key < 1024; ++key)
            if (table.IsHeld(key)) keys += std::to_string(key) + " ";
        return keys;
    };
    table.Lock(7);
    EXPECT_EQ(held(), "7 ");
    EXPECT_EQ(table.words[1].value.load(), 0x01000000u);
    EXPECT_TRUE(table.TryLock(5, TVX_PixelLockTable::KeyBit(5) | TVX_PixelLockTable::KeyBit(6)));
    EXPECT_EQ(held(), "5 6 7 ");
    EXPECT_FALSE(table.TryLock(4, TVX_PixelLockTable::kWholeWord));  // 5 to 7 are held
    EXPECT_FALSE(table.TryLock(6, TVX_PixelLockTable::KeyBit(6)));
    table.Unlock(7);
    EXPECT_EQ(held(), "5 6 ");
    table.Unlock(5, TVX_PixelLockTable::KeyBit(5) | TVX_PixelLockTable::KeyBit(6));
    EXPECT_EQ(held(), "");
    EXPECT_TRUE(table.TryLock(4, TVX_PixelLockTable::kWholeWord));
    EXPECT_EQ(held(), "4 5 6 7 ");
    table.Unlock(4, TVX_PixelLockTable::kWholeWord);
    for (const auto& word : table.words) EXPECT_EQ(word.value.load(), 0u);
}

}  // namespace
