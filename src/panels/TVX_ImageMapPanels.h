#pragma once
// The item panels of the project's texture maps (action panel mode 2): the
// image map panel previews the map, states its size and lists the commands
// on maps (those that act on highlighted maps enabled only while one is);
// image files dropped on it are imported as a new map. The layer panel
// shows and sets a paint layer's state, blend type and strength and offers
// to create, delete and merge layers.
//
// Threads: the GUI thread.

#include <wx/dnd.h>

#include "window/TVX_WidgetBuilders.h"

class wxCommandEvent;

namespace TVX::GUI {

// The side of the map preview, pixels.
inline constexpr int kMapPreviewSize = 128;

class ImageMapPanel : public BaseWindowUtilitiesPanel {
public:
    // Installs an ImageMapDropTarget on the panel.
    explicit ImageMapPanel(wxWindow* parent);
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
    // A map source of the map tree is highlighted.
    static bool OperationsEnabled();
    // Asks for a text file and writes where the first highlighted map is
    // used: its name, then a tab and the name of each material (per object,
    // tree order) with a channel bound to it, one a line. Without a
    // highlighted map the error box "Please highlight a map in the manager"
    // (the file stays empty); a file that cannot be opened is skipped
    // silently. No command, entry or key reaches it.
    void OutputMapProfile(wxCommandEvent& event);
};

// Imports the first dropped file as a new image map (the others are
// ignored) and rebuilds the interface; false for an empty list.
class ImageMapDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
};

class ImageMapLayerPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
    // The state box: the reference layer (and the other highlighted layers
    // of its group) become visible, locked or hidden; the interface is
    // rebuilt. Nothing when the layer is gone or the index is not 0 to 2.
    void OnStateChanged(wxCommandEvent& event);
};

}  // namespace TVX::GUI
