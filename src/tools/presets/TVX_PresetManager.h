#pragma once
// Presets: named snapshots of part of the working state that one command
// restores. Three kinds, each in its own tree of the preset manager: tool
// presets (a tool with its option values, TVX_ToolPreset.h), brush tile
// presets (the brush image and its tiling, TVX_BrushTilePreset.h) and
// viewport presets (the layout and the four cameras, TVX_ViewportPresetB.h).
// Presets belong to the project: the project file carries them and a new
// project starts without any.
//
// Ownership: each tree owns its presets; emptying or destroying a tree
// deletes them.
//
// Threads: the GUI thread only; no locks.

#include <cstdio>
#include <memory>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_TreeGroup.h"

// Base of the three preset classes.
class TVX_Preset : public virtual TVX_Thingy {
public:
    ~TVX_Preset() override = default;
    // Captures the current state into the preset.
    virtual void Get() = 0;
    // Applies the preset to the current state (what it can find).
    virtual void Set() = 0;
};

class TVX_PresetManager : public virtual TVX_Manager, public TVX_HighlightTrees, public TVX_PresetTrees {
public:
    // Three empty trees with their names; the store options off.
    TVX_PresetManager();
    ~TVX_PresetManager() override = default;

    void Initialize() override {}
    void OnIdle() override {}
    // The store options off (the trees are emptied by the new project).
    void UseDefaultSettings() override;

    // A new preset of the kind, named uniquely in its tree from "New Tool
    // Preset", "New Brush Tile Preset" or "New Viewport Preset", captured,
    // appended, the tree expanded and the new preset the only highlighted
    // item of every manager tree. Returns it (owned by its tree).
    TVX_Preset* CreateToolPreset();
    TVX_Preset* CreateBrushTilePreset();
    TVX_Preset* CreateViewportPreset();
    // Applies the first highlighted preset of the tree's own list.
    void UseToolPreset() { UsePreset(&toolPresets); }
    void UseBrushTilePreset() { UsePreset(&brushTilePresets); }
    void UseViewportPreset() { UsePreset(&viewportPresets); }
    // Asks (text 1708) and deletes the highlighted presets of the tree's own list.
    void DeleteToolPreset() { DeletePreset(&toolPresets); }
    void DeleteBrushTilePreset() { DeletePreset(&brushTilePresets); }
    void DeleteViewportPreset() { DeletePreset(&viewportPresets); }

    // Appends `preset` (captured) to `group` under a unique form of
    // `defaultName`, expands the group and highlights only it.
    TVX_Preset* CreatePreset(TVX_TopTreeGroup* group, std::unique_ptr<TVX_Preset> preset, const char* defaultName);
    // The first highlighted preset of the group's own list: prints "Using
    // preset '<name>'" and applies it. The viewports are told they all
    // changed in every case.
    void UsePreset(TVX_TreeGroup* group);
    // Nothing without a highlighted preset in the group's own list or on No.
    void DeletePreset(TVX_TreeGroup* group);

    // The first highlighted item of the group's own list, else of its
    // sub-groups depth first; null when none.
    static TVX_Thingy* GetFirstHighlightedPreset(TVX_TreeGroup* group);
    // The first item named `name` (ignoring case) in the same order; null when none.
    static TVX_Thingy* GetPresetByName(TVX_TreeGroup* group, const char* name);

    TVX_TopTreeGroup* ToolPresets() { return &toolPresets; }
    TVX_TopTreeGroup* BrushTilePresets() { return &brushTilePresets; }
    TVX_TopTreeGroup* ViewportPresets() { return &viewportPresets; }

    // The manager trees (ClearHighlightedItems): brush tile, viewport, tool presets.
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;
    // Deletes every preset: brush tile, tool, then viewport presets.
    void EmptyPresetTrees() override;

    // The project file: every tool preset of the tool tree's own list, then
    // every brush tile preset, then every viewport preset, one block each.
    void WriteProjectPresets(FILE* file);
    // One "toolPreset", "brushTilePreset" or "viewportPreset" block (any
    // case) whose header line was just read: a new preset reads it (no
    // capture) and is appended to its tree. False for another block name.
    // A block nested too deep is dropped (the reader has warned).
    bool ReadProjectPreset(FILE* file, const char* name);

    bool toolPresetsStoreFadeByAngle = false;           // new tool presets store the angle fade
    bool toolPresetsStoreHiddenSurfaceRemoval = false;  // ... the culling method and precision
    bool toolPresetsStoreLockAlpha = false;             // ... the lock-alpha switch (paint brushes)

private:
    TVX_TopTreeGroup brushTilePresets;  // "Brush Tile Presets"
    TVX_TopTreeGroup viewportPresets;   // "Viewport Presets"
    TVX_TopTreeGroup toolPresets;       // "Tool Presets"
};

// The hub's preset manager; null without an application or while the slot
// holds another manager.
TVX_PresetManager* TVX_GetPresetManager();
