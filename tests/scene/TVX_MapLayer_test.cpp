#include "scene/TVX_MapLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KZMMath.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "support/MemoryFile.h"

namespace {

// The map manager's two trees, installed for one test.
struct MapTrees : testing::Test {
    TVX_MapLayerGroup layers;
    TVX_TopTreeGroup maps;

    void SetUp() override
    {
        CreateDivideBy255Table();
        TVX_SetMapManagerTrees(&maps, &layers);
    }
    void TearDown() override { TVX_SetMapManagerTrees(nullptr, nullptr); }

    TKZMMaterialMapSource* NewMap(unsigned char value, bool withMask)
    {
        auto* map = new TKZMMaterialMapSource;
        map->SetLayerTopGroup(&layers);
        EXPECT_TRUE(map->Initialize(4, 4, nullptr));
        map->ClearToValue(value);
        if (withMask) {
            EXPECT_TRUE(map->GetAlphaMask().SetDimensions(4, 4, 1));
            map->GetAlphaMask().ClearToValue(static_cast<unsigned char>(value + 1));
        }
        maps.AddItem(map);
        return map;
    }
};

std::string Saved(TVX_MapLayer& layer)
{
    return CaptureFile([&](FILE* file) { EXPECT_TRUE(layer.SaveToStream_Text(file, true)); });
}

}  // namespace

TEST(MapLayer, NamesAndMixFunction)
{
    TVX_MapLayer layer;
    EXPECT_EQ(layer.GetBlendTypeName(24), "Contrast Up");
    EXPECT_EQ(layer.GetBlendTypeNameShort(0), "Norm");
    char name[kTVX_BlendTypeNameSize];
    layer.GetBlendTypeName(27, name);
    EXPECT_STREQ(name, "Natural Contrast Down");
    // The count is that of the blend modes: the last has a name, the next none.
    EXPECT_EQ(layer.GetBlendTypeName(layer.GetBlendTypeCount() - 1), "Shade");
    EXPECT_EQ(layer.GetBlendTypeName(layer.GetBlendTypeCount()), "undef");
    layer.SetCurrentBlendType(7);
    EXPECT_EQ(layer.GetMixFunction(), &MixMapLayers_Screen);
    EXPECT_EQ(layer.GetCurrentBlendTypeName(), "Screen");
}

// A new layer mixes as Normal at full strength and is not the base layer.
TEST(MapLayer, ANewLayerIsWrittenAsANormalLayerAtFullStrength)
{
    TVX_MapLayer layer;
    EXPECT_EQ(layer.GetMixFunction(), &MixMapLayers_Normal);
    const std::string expected = "mapLayer\t\n{\n\tName\t\n\tReadOnly\t0\n\tCollapsed\t1\n\tID\t" +
                                 std::to_string(layer.GetID()) +
                                 "\n\tBlendType\t0\n\tIsBase\t0\n\tLocked\t0\n\tHidden\t0\n\tStrength\t1.00000000\n}\n";
    EXPECT_EQ(Saved(layer), expected);
}

TEST(MapLayer, BlockIsWrittenWithItsKeysInOrder)
{
    TVX_MapLayer layer;
    layer.SetName("%s", "Skin tone");
    layer.SetCurrentBlendType(5);
    layer.SetStrength(0.5f);
    layer.Hide();
    layer.SetBase(true);
    const std::string expected = "mapLayer\tSkin tone\n{\n\tName\tSkin tone\n\tReadOnly\t0\n\tCollapsed\t1\n\tID\t" +
                                 std::to_string(layer.GetID()) +
                                 "\n\tBlendType\t5\n\tIsBase\t1\n\tLocked\t0\n\tHidden\t1\n\tStrength\t0.50000000\n}\n";
    EXPECT_EQ(Saved(layer), expected);
}

// Reading: keys are exact, flags are stored as they stand (both at once is
// possible), the strength is clamped, the blend type is not.
TEST(MapLayer, BlockKeysAreReadExactly)
{
    const std::string text =
        "mapLayer\tTop\n{\n\tName\tTop\n\tBlendType\t31\n\tIsBase\t1\n\tLocked\t1\n\tHidden\t1\n"
        "\tStrength\t1.5\n\tstrength\t0.1\n\tblendtype\t3\n}\n";
    BytesFile file(text);
    TVX_MapLayer layer;
    layer.LoadFromStream_Text(file.get());
    EXPECT_STREQ(layer.GetName(), "Top");
    EXPECT_EQ(layer.GetCurrentBlendType(), 31);
    EXPECT_EQ(layer.GetCurrentBlendTypeName(), "undef");
    EXPECT_EQ(layer.GetCurrentBlendTypeNameShort(), "undef");
    EXPECT_EQ(layer.GetMixFunction(), &MixMapLayers_Normal);
    EXPECT_TRUE(layer.IsBase());
    EXPECT_TRUE(layer.IsLocked());
    EXPECT_TRUE(layer.IsHidden());
    EXPECT_EQ(layer.GetStrength(), 1.0f);
}

// The group reads "mapLayer" blocks in any case and nested groups of its own
// class; a saved tree reads back the same.
TEST_F(MapTrees, GroupReadsLayerBlocksAndSubGroups)
{
    const std::string text =
        "Layers\t\n{\n\tHidden\t0\n"
        "\tMAPLAYER\tFirst\n\t{\n\t\tName\tFirst\n\t\tStrength\t0.25\n\t}\n"
        "\tmapLayer\tSecond\n\t{\n\t\tName\tSecond\n\t\tBlendType\t2\n\t}\n"
        "\tgroup\tFolder\n\t{\n\t\tHidden\t0\n\t\tmapLayer\tInner\n\t\t{\n\t\t\tName\tInner\n\t\t}\n\t}\n}\n";
    BytesFile file(text);
    layers.LoadFromStream_Text(file.get());
    ASSERT_EQ(layers.Items().Count(), 2);
    auto* first = dynamic_cast<TVX_MapLayer*>(layers.Items()[0]);
    auto* second = dynamic_cast<TVX_MapLayer*>(layers.Items()[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "First");
    EXPECT_EQ(first->GetStrength(), 0.25f);
    EXPECT_EQ(second->GetCurrentBlendType(), 2);
    EXPECT_EQ(first->GetLayerGroupID(), layers.GetID());
    EXPECT_EQ(first->GetLayerOrder(), 0);
    EXPECT_EQ(second->GetLayerOrder(), 1);
    auto* folder = dynamic_cast<TVX_MapLayerGroup*>(layers.GetChild());
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->GetName(), "Folder");
    ASSERT_EQ(folder->Items().Count(), 1);
    EXPECT_EQ(folder->Items()[0]->GetName(), std::string("Inner"));
}

// The first paint layer turns every map's current picture (and mask) into
// that layer's image; a second layer copies nothing.
TEST_F(MapTrees, FirstLayerTakesEveryMapsPicture)
{
    TKZMMaterialMapSource* maps3[3] = {NewMap(10, true), NewMap(20, false), NewMap(30, true)};
    auto* first = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
    ASSERT_NE(first, nullptr);
    for (TKZMMaterialMapSource* map : maps3) {
        TKZMMaterialMapSource* image = map->GetMapLayer(first, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::memcmp(image->GetPixels(), map->GetPixels(), 4 * 4 * 3), 0);
        const bool hadMask = map->GetAlphaMaskPixels() != nullptr;
        EXPECT_EQ(image->GetAlphaMaskPixels()[5], hadMask ? map->GetAlphaMaskPixels()[5] : 255);
        EXPECT_EQ(map->GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
    }
    // The new layer, Normal at full strength, composites the opaque
    // picture back unchanged.
    maps3[1]->ResolveLayers(true);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(maps3[1]->GetPixels()[3 * i + 2], 20) << i;
        EXPECT_EQ(maps3[1]->GetAlphaMaskPixels()[i], 255) << i;
    }
    auto* second = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
    for (TKZMMaterialMapSource* map : maps3) EXPECT_EQ(map->GetMapLayer(second, false), nullptr);
}

TEST_F(MapTrees, FirstLayerWithoutMapsChangesNothing)
{
    TVX_SetMapManagerTrees(nullptr, &layers);
    EXPECT_NE(layers.CreateNewLayer(), nullptr);
    TVX_SetMapManagerTrees(&maps, &layers);
    EXPECT_NE(layers.CreateNewLayer(), nullptr);
    EXPECT_EQ(layers.Items().Count(), 2);
}

// Invalidating a layer makes each of its maps composite again; maps that
// were deleted are skipped.
TEST_F(MapTrees, InvalidatingLayersMarksTheirMapsStale)
{
    TKZMMaterialMapSource* kept = NewMap(50, false);
    TKZMMaterialMapSource* doomed = NewMap(60, false);
    auto* layer = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
    kept->ResolveLayers(false);
    ASSERT_EQ(kept->GetStaleCount(), 0);
    maps.ClearItem(doomed);
    delete doomed;
    layer->ResolveInvalidData();
    EXPECT_EQ(kept->GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
    kept->ResolveLayers(false);
    layers.InvalidateAllLayers();
    EXPECT_EQ(kept->GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
}
