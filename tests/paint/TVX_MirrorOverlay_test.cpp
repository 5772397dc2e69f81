// Mirror painting's overlay: MirrorOverlay pairs pixel i with W - 1 - i
// (pixel i covers [i, i + 1), the centre line is W / 2), which is where the
// paint threads read the mirrored position: a viewport position x falls on
// pixel trunc((x + 1) W / 2) and its mirror -x on trunc((1 - x) W / 2) =
// W - 1 - that pixel for every x off a pixel edge. (Texels are sampled at
// their integer corner instead, so a layer's mirror of texel x is M - x.)
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/ToolsFixture.h"

namespace {

struct MirrorOverlay : ToolsTest {};

TEST_F(MirrorOverlay, PairsThePixelsOfMirroredPositions)
{
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Paint Brush"));
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    ASSERT_NE(shapes, nullptr);
    Tools()->MirrorX = true;
    for (int width : {150, 151}) {
        for (float x : {-0.93f, -0.41f, -0.0037f, 0.27f, 0.8f}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", x " << x);
            const int pixel = static_cast<int>((x + 1.0f) * static_cast<float>(width) * 0.5f);
            const int mirrored = static_cast<int>((1.0f - x) * static_cast<float>(width) * 0.5f);
            shapes->strokeOverlay.Resize(width, 2);
            std::fill(shapes->strokeOverlay.pixels.begin(), shapes->strokeOverlay.pixels.end(), 0);
            shapes->strokeOverlay.At(pixel, 1) = 200;
            shapes->MirrorOverlay();
            for (int i = 0; i < width; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(shapes->strokeOverlay.At(i, 0), 0);
                EXPECT_EQ(shapes->strokeOverlay.At(i, 1), i == pixel || i == mirrored ? 200 : 0);
            }
        }
    }
    // The middle column of an odd width is its own partner.
    shapes->strokeOverlay.Resize(151, 1);
    std::fill(shapes->strokeOverlay.pixels.begin(), shapes->strokeOverlay.pixels.end(), 0);
    shapes->strokeOverlay.At(75, 0) = 9;
    shapes->MirrorOverlay();
    EXPECT_EQ(std::count(shapes->strokeOverlay.pixels.begin(), shapes->strokeOverlay.pixels.end(), 9), 1);
    Tools()->MirrorX = false;
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

}  // namespace
