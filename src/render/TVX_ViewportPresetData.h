#pragma once
// TVX_ViewportPresetData: the camera of one viewport, captured and put back.
// It is the step record of the navigation history (TVX_NavigationManager)
// and the per-viewport record of a viewport preset.
//
// Threads: the GUI thread.

#include <cstdint>

#include "core/KZMMath.h"
#include "core/TVX_Thingy.h"

class TVX_Viewport;

class TVX_ViewportPresetData : public virtual TVX_Thingy {
public:
    TVX_ViewportPresetData();

    // Takes the viewport's camera, index and maximized state, stamped with
    // the application's current action number.
    void GetFromViewport(const TVX_Viewport* viewport);
    // Puts the camera back through the camera's own setters (a locked camera
    // keeps its view); the maximized state only `withMaximized`.
    void PutToViewport(TVX_Viewport* viewport, bool withMaximized) const;

    // The "ViewportPresetData" block (value: the record's name): the basic
    // keys, "ViewportIndex", "LookAt", "RotationMatrix" (every number
    // followed by a blank), "Zoom", "AutoView", "Maximized". The action
    // number is not written. False when a write failed.
    bool SaveToStream_Text(FILE* file, bool withBlock) override;
    // The keys above, compared exactly; a look-at or matrix line with fewer
    // numbers than it needs keeps the values held before.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    TVX_Vector3 LookAt;
    float RotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float Zoom = 1.0f;
    int32_t ViewportIndex = 0;
    bool AutoView = false;
    bool Maximized = false;
    int32_t actionNumber = 0;  // records of one action are stepped together
};
