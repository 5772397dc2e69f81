#pragma once
// The fixture of the paint tests that paint the sheet of
// paint/PaintTestScene.h in a 100 x 100 viewport with touch-up brushes: the
// blend members installed, no culling, the colour map relevant to painting,
// a square hard brush shape of size 0.2, and the brush values and the brush
// image put back afterwards. And a checker brush image whose cells each
// have their own colour.

#include <memory>
#include <vector>

#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"

// The colour of checker cell (cx, cy).
inline void CheckerCellColour(int cx, int cy, unsigned char out[3])
{
    out[0] = static_cast<unsigned char>(20 + cx * 30);
    out[1] = static_cast<unsigned char>(20 + cy * 30);
    out[2] = (cx + cy) % 2 ? 250 : 5;
}

// Gives the brush tile manager a side x side brush image of cell x cell
// checker squares, opaque.
inline void LoadCheckerBrushImage(int side, int cell)
{
    // The tile manager takes the pixel block over.
    auto* image = static_cast<unsigned char*>(KZMalloc(static_cast<unsigned long>(side) * side * 4));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* q = &image[(static_cast<size_t>(y) * side + x) * 4];
            CheckerCellColour(x / cell, y / cell, q);
            q[3] = 255;
        }
    TVX_GetBrushTileManager()->CreateBrushFromData(image, side, side, 4, nullptr);
}

struct PaintSheetTest : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, 100, 100);
        sheet.colourBinding->relevantToPainting = true;
        std::vector<uint8_t> square(32 * 32, 255);
        TVX_GetBrushShapeManager()->SetBrushShape(square.data(), 32, 32);
        TVX_GetBrushShapeManager()->InvalidateOverlay();
        PaintBrushSize = 0.2f;
        PaintBrushHardness = 1.0f;
    }
    void TearDown() override
    {
        if (OverlayWorkhorse) OverlayWorkhorse->CancelOverlayWorkhorse();
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        brushes.clear();
        TVX_GetBrushTileManager()->HasBrushImage = false;
        PaintBrushSize = 0.1f;
        PaintBrushHardness = 0.0f;
        ToolsTest::TearDown();
    }
    // A brush of the class, current, painting Replace; dropped before the
    // application stops.
    template <class Brush>
    Brush& Make()
    {
        brushes.push_back(std::make_unique<Brush>());
        Brush& brush = static_cast<Brush&>(*brushes.back());
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        brush.SetBlendType(TVX_BLEND_REPLACE);
        return brush;
    }
    std::vector<unsigned char> Colour() const
    {
        TKZMMaterialMapSource* c = sheet.colour;
        return {c->GetPixels(), c->GetPixels() + static_cast<size_t>(c->GetWidth()) * c->GetHeight() * 3};
    }

    PaintSheet sheet;
    std::vector<std::unique_ptr<TVX_TouchupBrush>> brushes;
};
