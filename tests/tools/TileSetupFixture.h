#pragma once
// The brush tile state the tile setup tool's tests start from: the manager's
// defaults with an 8 x 8 brush image loaded and tiling on.

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/KZMMemory.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

inline TVX_BrushTileManager* PrepareTiling()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!tiles) return nullptr;
    tiles->UseDefaultSettings();
    auto* pixels = static_cast<unsigned char*>(KZMalloc(8 * 8 * 4));
    std::memset(pixels, 200, 8 * 8 * 4);
    tiles->CreateBrushFromData(pixels, 8, 8, 4, nullptr);
    tiles->TileBrushTexture = true;
    return tiles;
}
