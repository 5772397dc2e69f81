/*
 * Checks how a layer's state is reset, changed and copied, each test on layers of its own. Fields
 * are first moved off their defaults, so a call that skips one leaves a visible difference.
 */
#include "render/raster/TVX_Layer.h"

#include <gtest/gtest.h>

namespace {

// Init gives a used layer back the flags, lock and colour of a new one
// (whose block the text-block tests pin byte for byte), and it belongs to no
// viewport or display group again.
TEST(TVX_Layer, InitGivesBackANewLayer)
{
    const TVX_Layer fresh;
    TVX_Layer layer;
    layer.flags = TVX_Layer_Hidden | TVX_Layer_Stippled;
    layer.Locked = 1;
    layer.Color[0] = layer.Color[1] = layer.Color[2] = 0.0f;
    layer.IsMainViewportLayer = 1;
    layer.IsSystemGroup = 1;
    layer.DisplayGroupNumber = 31;
    layer.Init();
    EXPECT_EQ(layer.flags, fresh.flags);
    EXPECT_EQ(layer.Locked, fresh.Locked);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(layer.Color[i], fresh.Color[i]) << i;
    // Compared with a literal 0, not with the fresh layer, so a nonzero constructor default shared
    // with Init would fail too.
    EXPECT_EQ(layer.IsMainViewportLayer, 0);
    EXPECT_EQ(layer.IsSystemGroup, 0);
    EXPECT_EQ(layer.DisplayGroupNumber, 0);
}

TEST(TVX_Layer, SetFlag)
{
    TVX_Layer layer;
    layer.SetFlag(TVX_Layer_WireFrameOverlay, true);
    layer.SetFlag(TVX_Layer_Textured, false);
    EXPECT_EQ(layer.flags, 1091u - 2u + 256u);
    // Setting a set bit must change nothing: from 1345, toggling would give 1089 and adding 1601.
    layer.SetFlag(TVX_Layer_WireFrameOverlay, true);
    EXPECT_EQ(layer.flags, 1091u - 2u + 256u);
}

TEST(TVX_Layer, CopyTakesOptionsNameAndEnabledOnly)
{
    TVX_Layer source;
    source.flags = TVX_Layer_Hidden | TVX_Layer_Filter;
    source.Locked = 1;
    source.Color[0] = 0.1f;
    source.Color[1] = 0.2f;
    source.Color[2] = 0.3f;
    source.SetName("Group 7");
    source.SetEnabled(false);
    source.IsSystemGroup = 1;
    source.DisplayGroupNumber = 7;

    TVX_Layer layer;
    // These differ from the source's values, so a copied membership would show.
    layer.IsMainViewportLayer = 1;
    layer.DisplayGroupNumber = 3;
    layer.Copy(&source);
    // The source's flags replace the target's 1091 whole; merging them would give 1251.
    EXPECT_EQ(layer.flags, 160u);
    EXPECT_EQ(layer.Locked, 1);
    EXPECT_EQ(layer.Color[0], 0.1f);
    EXPECT_EQ(layer.Color[1], 0.2f);
    EXPECT_EQ(layer.Color[2], 0.3f);
    EXPECT_STREQ(layer.GetName(), "Group 7");
    EXPECT_FALSE(layer.IsEnabled());
    EXPECT_EQ(layer.IsMainViewportLayer, 1);
    EXPECT_EQ(layer.IsSystemGroup, 0);
    EXPECT_EQ(layer.DisplayGroupNumber, 3);

    layer.Copy(nullptr);  // nothing to copy
    EXPECT_EQ(layer.flags, 160u);
}

}  // namespace
