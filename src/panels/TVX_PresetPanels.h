#pragma once
// The item panels of the preset groups of the manager tree (tool, viewport
// and brush-tile presets): create a preset from the current state, delete
// or apply the highlighted ones, and for tool presets choose what a new
// preset stores besides the tool's options. The hotkey panel describes the
// selected hotkey and offers deleting the highlighted hotkeys (never a
// reserved one) and resetting them all.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

// The common base of the three preset panels; never shown by itself.
class PresetPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
};

class ToolPresetPanel : public PresetPanel {
public:
    using PresetPanel::PresetPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class ViewportPresetPanel : public PresetPanel {
public:
    using PresetPanel::PresetPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class BrushTilePresetPanel : public PresetPanel {
public:
    using PresetPanel::PresetPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class HotkeyPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

}  // namespace TVX::GUI
