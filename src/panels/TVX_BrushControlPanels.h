#pragma once
// The brush tip page (secondary menu 1012): previews of the brush shape and
// the brush image, the primary and secondary colours, the commands that
// load and clear them, and the brush-image options (enabled only while a
// brush image is loaded). Files dropped on the shape preview become the
// brush shape, on the image preview the brush image; a map dragged from the
// manager tree does the same with the first highlighted image map.
//
// The image preview without a brush image shows the installation's
// "NoTexture-64" graphic; an installation that lacks it gets a plain
// placeholder, and the page goes on with every later control.
//
// Threads: the GUI thread.

#include <vector>

#include <wx/dnd.h>

#include "window/TVX_WidgetBuilders.h"

class wxColour;

namespace TVX::GUI {

class wxImagePanel;

// The preview side on the brush tip page, pixels.
inline constexpr int kBrushPreviewSize = 64;

class BrushControlPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;

    wxImagePanel* ShapePreview() const { return shapePreview; }
    wxImagePanel* ImagePreview() const { return imagePreview; }

private:
    wxImagePanel* shapePreview = nullptr;  // child windows; not owned
    wxImagePanel* imagePreview = nullptr;
};

// The side of the mini brush tip's previews and swatches, pixels.
inline constexpr int kMiniBrushTipSize = 32;

// The brush tip strip of the main window: a "Brush Tip" button that opens
// the brush tip page, the two previews and the two colour swatches. Update()
// rebuilds it from the current state (the main window calls it at every
// whole-interface refresh); nothing while there is no application.
class MiniBrushTipPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void Update() override;

    wxPanel* PrimarySwatch() const { return primarySwatch; }
    wxPanel* SecondarySwatch() const { return secondarySwatch; }

private:
    wxPanel* primarySwatch = nullptr;    // child windows of the last build; not owned
    wxPanel* secondarySwatch = nullptr;
};

// The shape's S x S preview: the brush shape resampled, dark on `background`
// (RGB, rows bottom-up).
std::vector<unsigned char> BrushShapePreviewPixels(int side, const wxColour& background);
// The image's S x S preview: the brush image's thumbnail over `background`
// by its alpha; without a brush image the named graphic the same way, or a
// placeholder (the background framed) when the installation lacks it.
std::vector<unsigned char> BrushImagePreviewPixels(int side, const wxColour& background, const char* emptyGraphic);

class BrushShapeDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
};

class BrushImageDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
};

// The text a drag from the manager tree carries instead of a file name.
inline constexpr const char* kManagerTreeDragText = "managerTreeCtrl";

}  // namespace TVX::GUI
