#pragma once
// A viewport preset: the layout of the viewport set, its special display
// mode and the camera of each of the four viewports, captured from and put
// back on the viewport manager.
//
// Ownership: the preset holds its four camera records by value.
//
// Threads: the GUI thread.

#include <cstdint>
#include <cstdio>

#include "render/TVX_ViewportPresetData.h"
#include "tools/presets/TVX_PresetManager.h"

class TVX_ViewportPresetB : public TVX_Preset {
public:
    TVX_ViewportPresetB() = default;
    ~TVX_ViewportPresetB() override = default;

    // The special display mode, the layout and the four cameras; the records
    // are named "Viewport 0" to "Viewport 3". Nothing without a viewport manager.
    void Get() override;
    // Special display mode, then layout, then every camera with its
    // maximized state, then OnFinishedNavigating(true). The records are
    // renamed "Viewport 0" to "Viewport 3".
    void Set() override;

    // The "ViewportPreset" block: the basic keys, "specialDisplayMode",
    // "viewportConfiguration" and the four "ViewportPresetData" blocks, record
    // i under the header (and name) "Viewport i". False when a write failed.
    bool SaveToStream_Text(FILE* file, bool withBlock) override;
    // "specialDisplayMode" and "viewportConfiguration" (exact case); a nested
    // "ViewportPresetData" block (any case) whose value reads "Viewport i",
    // i from 0 to 3, is read into record i, which keeps the name "Viewport i";
    // other nested blocks are skipped.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    TVX_ViewportPresetData records[4];  // record i: the camera of viewport i
    int32_t specialDisplayMode = 0;     // eSpecialDisplayMode
    int32_t viewportConfiguration = 5;  // eViewportConfig

private:
    void NameRecords();
};
