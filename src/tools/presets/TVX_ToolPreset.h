#pragma once
// A tool preset: one tool by name and the values of its options in text
// form, and, when the preset manager's store options asked for them at
// capture, the angle fade, the hidden-surface removal (culling) method and
// precision, and the lock-alpha switch of the paint brushes.
//
// Ownership: the preset owns its values.
//
// Threads: the GUI thread.

#include <cstdio>
#include <string>
#include <vector>

#include "scene/TVX_PolygonCuller.h"
#include "tools/presets/TVX_PresetManager.h"

class TVX_Tool;

// One stored option: its name and its value text.
struct TVX_ParameterValue {
    std::string name;
    std::string value;
};

// "None", "Backface", "SmartCulling", "PerVertex", "PerPolygon", "PerPixel",
// "PerPixelHard"; an unknown method gives "PerVertex".
const char* GetNameFromCullingMethod(TCullingMethod method);
// The method of the name (exact case); 3 (per vertex) for an unknown name.
TCullingMethod GetCullingMethodFromName(const char* name);

class TVX_ToolPreset : public TVX_Preset {
public:
    TVX_ToolPreset() = default;
    ~TVX_ToolPreset() override = default;

    // The current tool, its storable options (numbers "%.8f", check boxes
    // "1"/"0", check-box triples "1 0 1 ", lists the selected index or -1)
    // and what the store options ask for. Nothing without a current tool.
    void Get() override;
    // Makes the stored tool current (with its own list), applies the stored
    // outside settings the tool allows, rebuilds its options and puts every
    // stored value back into the option of that name (ignoring case).
    // Nothing when no tool has the stored name; values that do not parse or
    // name no option are skipped. Numbers are held to their option's range
    // (not finite: skipped); a list index outside the list is skipped.
    void Set() override;

    // The "ToolPreset" block; every key is written whatever the store flags say.
    bool SaveToStream_Text(FILE* file, bool withBlock) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    static bool CanStoreAngleFade(TVX_Tool* tool);
    static bool CanStoreHiddenSurfaceRemoval(TVX_Tool* tool);
    static bool CanStoreLockAlpha(TVX_Tool* tool);

    std::string toolName;
    std::vector<TVX_ParameterValue> values;  // in the tool's option order
    bool storeAngleFade = false;
    bool doAngleFade = false;
    float fadeFalloff = 0.0f;
    float fadeCutoff = 0.0f;
    bool storeHiddenSurfaceRemoval = false;
    TCullingMethod hiddenSurfaceRemovalMethod = TCullingMethod_None;
    // -1e-30 or less: no precision stored.
    float hiddenSurfaceRemovalPrecision = -1.0f;
    bool storeLockAlpha = false;
    bool lockAlpha = false;

private:
    bool valueOpen = false;  // a "parameterName" of this block awaits its "parameterValue"
};
