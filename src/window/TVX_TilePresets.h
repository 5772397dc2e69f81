#pragma once
// The OpenGL main window's own hot keys: Shift+Ctrl+Alt+digit stores the
// current brush-tiling set-up in one of ten in-memory presets, Shift+Ctrl+
// digit brings it back. The presets live for the run and are not saved.
//
// Threads: the GUI thread.

#include <string>

#include "window/TVX_WindowServices.h"

class KZMEvent;
class TGui_Node;

class TVX_TilePreset {
public:
    // Copies the brush-tile manager's set-up and the brush file in use.
    void GetFromProject();
    // Copies a valid preset back; loads its brush image only when its file
    // differs (ignoring case) from the one in use.
    void SetToProject();

    bool valid = false;
    TVX_TilingSetup tiling;
    std::string brushImageFileName;
};

inline constexpr int TVX_TilePresetCount = 10;
extern TVX_TilePreset TilePresets[TVX_TilePresetCount];

// Twenty hot-key nodes under `parent`: key '0' + d with mask 7 (store, command
// 2) and mask 3 (restore, command 3), the digit in integer parameter 0.
void TVX_CreateTilePresetHotKeys(TGui_Node* parent);
// The hot keys' handler: true when handled.
bool Tarvix_OrvosSpecialHotkeys(KZMEvent* event);
