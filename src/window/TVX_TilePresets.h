#pragma once
// The OpenGL main window's own hot keys: Shift+Ctrl+Alt+digit stores the
// current brush-tiling set-up in one of ten in-memory presets, Shift+Ctrl+
// digit brings it back. The presets live for the run and are not saved.
// Their handler also carries the developer's maintenance commands, which
// only the developer hot keys (TVX_MainWindow::CreateOrvoHotKeys) reach.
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
// The hot keys' handler, by the event's command (the digit in integer
// parameter 0): 2 stores and 3 restores a tile preset; the developer
// commands 0 (opaque alpha masks for the maps without one), 1 (bleeds the
// highlighted maps' seams), 5 (relief filter of the highlighted maps), 9
// (normalises every object after a question) and 10 (the ambient-light
// pass; TVX_AmbientLightPass.h); 6 and any other do nothing. False when a
// preset number is refused, a question is answered No or the ambient pass
// cannot run; else true.
bool Tarvix_OrvosSpecialHotkeys(KZMEvent* event);
