#pragma once
// What the import/export manager asks of the floors above it: the viewport
// manager's layout and camera set-up, the settings of the tool, brush-tile
// and symmetry managers that the project file carries, the presets, the busy
// and wait cursors. The composition root installs them as those floors
// arrive; tests install doubles; KZMHookBase::ResetAll returns every hook to
// its fallback.
//
// Fallbacks: while no floor above answers, the manager keeps the settings in
// its own TVX_ProjectHostSettings (so a project still round-trips them) and
// the viewport calls do nothing; preset blocks are skipped on reading and
// none are written.
//
// Threads: install and call on the GUI thread.

#include <cstdint>
#include <cstdio>
#include <functional>

class TKZMImageMap;

// The project settings that belong to managers above this floor, with the
// defaults of a new project. "Kept" values are not reset by a new project.
struct TVX_ProjectHostSettings {
    int32_t ViewportConfiguration = 5;           // the viewport manager's layout
    float WireframeColor[3] = {0.0f, 0.0f, 0.0f};  // the viewport manager's
    bool NavShowOrigin = false;                  // navigation shows the origin
    bool MirrorX = false;                        // tool manager
    bool MirrorY = false;
    bool ExtraSoftBrushStrokes = false;
    float TileRepeat = 1.0f;                     // brush-tile manager
    bool TileBrushTexture = true;
    bool FlipBrushTextureX = false;
    bool FlipBrushTextureY = false;
    bool AutoAlignTilingWithViewport = false;
    bool UseSymmetry = false;                    // symmetry manager, kept
    bool FlipSymmetry = false;                   // kept
};

// The live settings of the floors above; `get` fills the record, `set` applies it.
void TVX_AssignProjectHostSettings(std::function<void(TVX_ProjectHostSettings&)> get,
                                   std::function<void(const TVX_ProjectHostSettings&)> set);
bool TVX_ProjectHostSettingsInstalled();
void TVX_CallGetProjectHostSettings(TVX_ProjectHostSettings& settings);
void TVX_CallSetProjectHostSettings(const TVX_ProjectHostSettings& settings);

// The viewport, navigation and symmetry managers' part of loading and new
// projects (each does nothing until installed).
struct TVX_ProjectViewportCalls {
    std::function<void()> initializeViewports;            // TVX_ViewportManager::InitializeViewports
    std::function<void(int index)> setCurrentViewport;    // SetCurrentViewportIndex
    std::function<void()> onBackgroundChanged;            // OnBackgroundChanged
    std::function<void(bool autoDepth)> onFinishedNavigating;
    std::function<void()> cleanNavigationStacks;          // TVX_NavigationManager::CleanUndoAndRedoStacks
    std::function<void(bool)> onSymmetrySettingsChanged;  // TVX_SymmetryManager::OnSymmetrySettingsChanged
};
void TVX_AssignProjectViewportCalls(const TVX_ProjectViewportCalls& calls);
void TVX_CallInitializeViewports();
void TVX_CallSetCurrentViewport(int index);
void TVX_CallOnBackgroundChanged();
void TVX_CallOnFinishedNavigating(bool autoDepth);
void TVX_CallCleanNavigationStacks();
void TVX_CallOnSymmetrySettingsChanged(bool flag);

// The preset manager's blocks: `write` writes every "toolPreset",
// "brushTilePreset" and "viewportPreset" block in that order; `read` reads
// one block whose header line (`name` of the three) was just read and
// appends the new preset (true), false when it did not read it.
void TVX_AssignProjectPresets(std::function<void(FILE* file)> write,
                              std::function<bool(FILE* file, const char* name)> read);
void TVX_CallWriteProjectPresets(FILE* file);
// Without a preset manager the block is skipped by its braces (true).
bool TVX_CallReadProjectPreset(FILE* file, const char* name);

// The busy cursor of long file operations and the wait cursor of the main window.
void TVX_AssignBusyCursor(std::function<void()> begin, std::function<void()> end);
void TVX_CallBeginBusyCursor();
void TVX_CallEndBusyCursor();
void TVX_AssignWaitCursor(std::function<void()> show);
void TVX_CallShowWaitCursor();

// The brush pictures the import/export manager loads (TVX_IOManager_Brushes.cpp)
// go to the managers that use them: the brush-tile manager takes the brush
// image (4 bytes per pixel; null: none) with the aspect of its file and makes
// its colourised and checkered versions; the brush-shape manager takes the
// shape and its outline mask (1 byte per pixel each, the same size) and
// rebuilds its brush tips. Without them the manager only keeps its copies.
void TVX_AssignBrushPictures(std::function<void(TKZMImageMap* image, float aspect)> setImage,
                             std::function<void(TKZMImageMap& shape, TKZMImageMap& outline)> setShape);
void TVX_CallSetBrushImage(TKZMImageMap* image, float aspect);
void TVX_CallSetBrushShape(TKZMImageMap& shape, TKZMImageMap& outline);
