#pragma once
// A brush tile preset: how the brush image is laid over the model (the
// mapping style and the tiling frame of the brush tile manager) and the
// brush image itself, by name (a file path or the name of an image map of
// the project).
//
// Threads: the GUI thread.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/presets/TVX_PresetManager.h"

class TVX_BrushTilePreset : public TVX_Preset {
public:
    TVX_BrushTilePreset() = default;
    ~TVX_BrushTilePreset() override = default;

    // The brush tile manager's style, frame, repeat and auto-align flag and
    // the name of the brush image in use.
    void Get() override;
    // The tiling through the manager's setters; then, unless the name is
    // empty or names the image in use (ignoring case), the brush image from
    // the file of that name, else from the first image map of that name
    // (ignoring case). No image is loaded when neither exists.
    void Set() override;

    // The "BrushTilePreset" block. False when a write failed.
    bool SaveToStream_Text(FILE* file, bool withBlock) override;
    // "Style" (any case; only 0..3 is taken), "TileCentre" (all three
    // numbers or nothing), "TileRotationMatrix" (all sixteen or nothing),
    // "TileWidth", "TileHeight", "TileRepeat", "AutoAlignTilingWithViewport",
    // "brushImageFileName" (any case).
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    int32_t style = 0;  // ePaintMappingStyle
    float tileRotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float tileCentre[3] = {0, 0, 0};
    float tileWidth = 1.0f;
    float tileHeight = 1.0f;
    float tileRepeat = 1.0f;
    bool autoAlignTilingWithViewport = false;
    std::string brushImageFileName;
};
