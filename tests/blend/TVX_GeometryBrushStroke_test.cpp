// A shape brush rectangle painted through the paint application and the
// Replace member onto the paint sheet's colour map: the texels whose sheet
// point the viewport shows well inside the rectangle take the primary colour
// exactly, those well outside keep their bytes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/TVX_Application.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintBrushes.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolInput.h"

namespace {

constexpr int kMap = 64;

struct GeometryBrushStroke : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, 100, 100);
        sheet.colour->SetDimensions(kMap, kMap, 3);
        unsigned char* p = sheet.colour->GetPixels();
        for (int i = 0; i < kMap * kMap * 3; ++i) p[i] = static_cast<unsigned char>(40 + (i * 7) % 90);
        original.assign(p, p + kMap * kMap * 3);
        TVX_GetBrushTileManager()->HasBrushImage = false;
        App->PrimaryBrushColor[0] = 1.0f;
        App->PrimaryBrushColor[1] = 0.0f;
        App->PrimaryBrushColor[2] = 0.0f;
        PaintBrushStrength = 1.0f;
        CentreClickGeometricBrush = false;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        CentreClickGeometricBrush = true;
        ToolsTest::TearDown();
    }
    // The normalised viewport position of sheet point (u, v) (positions are the UVs).
    void Project(float u, float v, float& sx, float& sy) const
    {
        const float* m = sheet.viewport->CombinedMatrix;
        sx = u * m[0] + v * m[4] + m[12];
        sy = u * m[1] + v * m[5] + m[13];
    }
    PaintSheet sheet;
    std::vector<unsigned char> original;
    // Outlives TearDown's switch back to the picker: the tool manager still
    // points at it until then.
    std::unique_ptr<TVX_CombinedGeometryBrush> shape;
};

TEST_F(GeometryBrushStroke, RectangleReplacesTheTexelsItCovers)
{
    shape = std::make_unique<TVX_CombinedGeometryBrush>();
    shape->primaryColor = App->PrimaryBrushColor;
    shape->secondaryColor = App->SecondaryBrushColor;
    Tools()->ChangeTool(nullptr, nullptr, shape.get());
    // The rectangle over sheet u 0.1..0.4 and v 0.2..0.8 (symmetric in v, so
    // the map's row order does not matter to the check).
    float x0, y0, x1, y1;
    Project(0.1f, 0.2f, x0, y0);
    Project(0.4f, 0.8f, x1, y1);
    Tools()->Input().Press(shape.get(), sheet.mesh, sheet.viewport, 0, x0, y0, false, false);
    Tools()->Input().Motion(sheet.viewport, x1, y1);
    Tools()->Input().Release(x1, y1);
    const unsigned char* p = sheet.colour->GetPixels();
    int painted = 0, kept = 0;
    const float margin = 2.5f / kMap;  // a texel and a screen pixel of slack at each edge
    for (int row = 0; row < kMap; ++row)
        for (int column = 0; column < kMap; ++column) {
            const float u = (column + 0.5f) / kMap, v = (row + 0.5f) / kMap;
            const bool inside = u > 0.1f + margin && u < 0.4f - margin && v > 0.2f + margin && v < 0.8f - margin;
            const bool outside = u < 0.1f - margin || u > 0.4f + margin || v < 0.2f - margin || v > 0.8f + margin;
            const size_t at = (size_t(row) * kMap + column) * 3;
            if (inside) {
                ASSERT_EQ(std::vector<int>(p + at, p + at + 3), (std::vector<int>{255, 0, 0})) << column << ", " << row;
                ++painted;
            } else if (outside) {
                ASSERT_EQ(std::vector<int>(p + at, p + at + 3),
                          std::vector<int>(original.begin() + at, original.begin() + at + 3))
                    << column << ", " << row;
                ++kept;
            }
        }
    EXPECT_GT(painted, 200);
    EXPECT_GT(kept, 2000);
}

}  // namespace
