// The saturation-up tables of the Saturation modes: one per cutoff, built
// once and never rewritten, so maps composite on several threads at once
// while a stroke shades with a cutoff of its own.
#include "scene/TVX_HLS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_BlendShaders.h"
#include "scene/TVX_MapLayer.h"

namespace {

const float kCutoffs[] = {0.0f,  0.00001f, 0.0001f, 0.00011f, 0.001f, 0.004f, 0.1f, 0.25f,
                          0.5f,  0.999f,   1.0f,    1.5f,     7.0f,   -1.0f,  std::nanf("")};

std::vector<unsigned char> TableOf(float cutoff)
{
    const unsigned char* table = TVX_SaturationUpTable(cutoff);
    return {table, table + 256};
}

}  // namespace

// Each cutoff's table holds what the start-up builder of KZMMath.h writes
// for it; compositing's is 255 throughout (the Saturation modes move the
// full way), and cutoffs that round to the same ends share one table.
TEST(SaturationUpTable, EntriesOfEveryCutoff)
{
    for (float cutoff : kCutoffs) {
        SCOPED_TRACE(cutoff);
        Create_Saturation_Up_Table(cutoff);
        const std::vector<unsigned char> expected(Saturation_Up_Table, Saturation_Up_Table + 256);
        EXPECT_EQ(TableOf(cutoff), expected);
    }
    EXPECT_EQ(TableOf(kTVX_CompositingSaturationCutoff), std::vector<unsigned char>(256, 255));
    // trunc(1 + 254 x) is 26 for both.
    EXPECT_EQ(TVX_SaturationUpTable(0.1f), TVX_SaturationUpTable(0.1015f));
    EXPECT_NE(TVX_SaturationUpTable(0.1f), TVX_SaturationUpTable(0.105f));
}

// Threads that each read the table of their own cutoff while the others
// ask for theirs (and for new ones) see their entries unchanged throughout.
TEST(SaturationUpTable, NoTableChangesWhileOtherCutoffsAreBuilt)
{
    std::vector<std::vector<unsigned char>> expected;
    for (float cutoff : kCutoffs) {
        Create_Saturation_Up_Table(cutoff);
        expected.emplace_back(Saturation_Up_Table, Saturation_Up_Table + 256);
    }
    std::vector<int> wrong(std::size(kCutoffs), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::size(kCutoffs); ++t)
        threads.emplace_back([&, t] {
            const unsigned char* own = TVX_SaturationUpTable(kCutoffs[t]);
            for (int round = 0; round < 200; ++round) {
                TVX_SaturationUpTable(0.002f * static_cast<float>(round * 16 + static_cast<int>(t)));
                wrong[t] += std::memcmp(own, expected[t].data(), 256) != 0;
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < std::size(kCutoffs); ++t) EXPECT_EQ(wrong[t], 0) << "cutoff " << kCutoffs[t];
}

namespace {

// A map of random paint composited through its own layer group.
struct LayeredMap {
    TVX_MapLayerGroup layers;
    std::unique_ptr<TKZMMaterialMapSource> map;
    int width, height;

    struct Layer {
        int mode;
        float strength;
    };
    LayeredMap(int w, int h, std::initializer_list<Layer> settings, uint32_t seed) : width(w), height(h)
    {
        map = std::make_unique<TKZMMaterialMapSource>();
        map->SetLayerTopGroup(&layers);
        const float black[3] = {0, 0, 0};
        EXPECT_TRUE(map->Initialize(width, height, black));
        auto next = [&] { return static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24); };
        for (const Layer& setting : settings) {
            auto* layer = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
            layer->SetCurrentBlendType(setting.mode);
            layer->SetStrength(setting.strength);
            TKZMMaterialMapSource* image = map->GetMapLayer(layer, true);
            for (int i = 0; i < width * height * 3; ++i) image->GetPixels()[i] = next();
            for (int i = 0; i < width * height; ++i) image->GetAlphaMaskPixels()[i] = next();
        }
    }
    // The exported composite and its coverage.
    std::vector<unsigned char> Composite()
    {
        map->InvalidateResolvedMap();
        map->ResolveLayers(true);
        const size_t texels = size_t(width) * height;
        std::vector<unsigned char> bytes(map->GetPixels(), map->GetPixels() + 3 * texels);
        bytes.insert(bytes.end(), map->GetAlphaMaskPixels(), map->GetAlphaMaskPixels() + texels);
        return bytes;
    }
};

// What a stroke's Saturation Up shader with `cutoff` makes of a row of
// every saturation step under a mid-grey layer colour.
std::vector<unsigned char> StrokeShading(float cutoff)
{
    TVX_Shader_SaturationUp shader;
    shader.SetSaturationCutoff(cutoff);
    const unsigned char layer[3] = {128, 128, 128};
    std::vector<unsigned char> row(3 * 256);
    for (int i = 0; i < 256; ++i) {
        const unsigned char colour[3] = {static_cast<unsigned char>(i), 100, static_cast<unsigned char>(255 - i)};
        shader.MixColor(&row[3 * i], colour, layer, 255);
    }
    return row;
}

}  // namespace

// Two maps with different layers (Saturation modes among them, at other
// strengths) composite at the same time on two threads, as a stroke on a
// third shades with a cutoff of its own: each gets the bytes it gets alone.
// (Compositing used to rebuild one shared table for its cutoff, rewriting it
// under the other threads' reads.)
TEST(SaturationUpTable, MapsCompositeAtOnceBesideAStrokeOfAnotherCutoff)
{
    CreateDivideBy255Table();
    Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    LayeredMap first(150, 70, {{18, 0.8f}, {19, 0.6f}, {14, 0.5f}}, 11);
    LayeredMap second(90, 130, {{19, 0.3f}, {23, 0.9f}, {18, 1.0f}, {20, 0.4f}}, 22);
    const std::vector<unsigned char> firstAlone = first.Composite(), secondAlone = second.Composite();
    const std::vector<unsigned char> strokeAlone = StrokeShading(0.5f);
    ASSERT_NE(strokeAlone, StrokeShading(kTVX_CompositingSaturationCutoff));  // the cutoff tells

    int differences[3] = {};
    std::thread compositeFirst([&] {
        for (int round = 0; round < 6; ++round) differences[0] += first.Composite() != firstAlone;
    });
    std::thread compositeSecond([&] {
        for (int round = 0; round < 6; ++round) differences[1] += second.Composite() != secondAlone;
    });
    std::thread stroke([&] {
        for (int round = 0; round < 200; ++round) differences[2] += StrokeShading(0.5f) != strokeAlone;
    });
    compositeFirst.join();
    compositeSecond.join();
    stroke.join();
    EXPECT_EQ(differences[0], 0);
    EXPECT_EQ(differences[1], 0);
    EXPECT_EQ(differences[2], 0);
}
