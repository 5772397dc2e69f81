#include "render/raster/TVX_Layer.h"

#include <gtest/gtest.h>

namespace {

TEST(TVX_Layer, DefaultsAndInit)
{
    TVX_Layer layer;
    EXPECT_EQ(layer.flags, 1091u);
    EXPECT_EQ(TVX_Layer_DefaultFlags, 1091u);
    EXPECT_TRUE(layer.HasFlag(TVX_Layer_UseViewportDefault));
    EXPECT_TRUE(layer.HasFlag(TVX_Layer_Textured));
    EXPECT_TRUE(layer.HasFlag(TVX_Layer_Smooth));
    EXPECT_TRUE(layer.HasFlag(TVX_Layer_UseLighting));
    EXPECT_FALSE(layer.HasFlag(TVX_Layer_Hidden));
    EXPECT_EQ(layer.Locked, 0);
    EXPECT_EQ(layer.Color[0], 0.7f);
    EXPECT_EQ(layer.Color[1], 0.7f);
    EXPECT_EQ(layer.Color[2], 0.8f);
    EXPECT_EQ(layer.IsMainViewportLayer, 0);
    EXPECT_EQ(layer.IsSystemGroup, 0);
    EXPECT_EQ(layer.DisplayGroupNumber, 0);

    layer.flags = 0;
    layer.Locked = 1;
    layer.Color[2] = 0.0f;
    layer.IsMainViewportLayer = 1;
    layer.IsSystemGroup = 1;
    layer.DisplayGroupNumber = 31;
    layer.Init();
    EXPECT_EQ(layer.flags, 1091u);
    EXPECT_EQ(layer.Locked, 0);
    EXPECT_EQ(layer.Color[2], 0.8f);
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
    layer.IsMainViewportLayer = 1;
    layer.DisplayGroupNumber = 3;
    layer.Copy(&source);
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
