#pragma once
// Interface rescaling of the toolkit windows. The builders lay out every
// panel at fixed pixel sizes; the first time a layout pass sees a window it
// records that geometry (position, size, font pixel height) under an id kept
// in the window's tags ("uniqueReshapeID"), and every later pass restores or
// scales the window from that record, never from its current geometry, so
// passes do not accumulate rounding and a window shrunk by one pass returns
// to its size in the next.
//
// The pass itself is the main window's (MainWindow::RescaleWXWindow,
// RecurseAllWXChildren, HandleInterfaceReshapeMenuFrameOnly); what lives here
// are the records and the helpers that walk a window's children.
//
// Integer results of float products are truncated toward zero.
//
// Threads: the GUI thread. The records are process-wide and unguarded; a
// destroyed window's record stays (new windows get new ids).

#include <string>

#include <wx/gdicmn.h>

class wxWindow;

namespace TVX::GUI {

// One window's geometry as the builders made it.
struct wxWindowSizeBuffer {
    wxWindow* window = nullptr;  // not owned; may be destroyed since
    int x = 0, y = 0;            // a frame's relative to the main window's client origin on screen
    int width = 0, height = 0;
    int fontHeight = 0;          // pixel height of its font
    std::wstring className;      // the toolkit's class name (kept, not used for decisions)
};

// The flags the builders set on windows to change how they rescale.
inline constexpr const char* TVX_Tag_SecondHalfOfSeparator = "SECOND_HALF_OF_SEPARATOR";
inline constexpr const char* TVX_Tag_CentreXAfterResizing = "CENTRE_X_AFTER_RESIZING";

// The window's reshape id, given out (one above the last, the first 90211)
// and stored in its tags on first use. 0 for a null window.
int GetUniqueIDForWXWindowReshape(wxWindow* window);
// The window's record, or null when no pass has seen it yet (gives the
// window an id). Records are never removed: the pointer stays valid.
const wxWindowSizeBuffer* FindOriginalGeometry(wxWindow* window);
// Records the window's current geometry unless it has a record already.
// `mainWindow` (may be null) gives a frame's position its origin.
const wxWindowSizeBuffer& RecordOriginalGeometry(wxWindow* window, wxWindow* mainWindow);
// The recorded size, or the current size of a window without a record
// (declared with the builders, TVX_WidgetBuilders.h); gives the window an id.
//   wxSize GetOriginalSize(wxWindow* window);
// A recorded window's record takes its current size (position and font stay).
void ResetOriginalSize(wxWindow* window);
// How many reshape ids were given out (for tests).
int ReshapeIDsGivenOut();

// Raises `height` to the lowest bottom edge (y + height, relative to each
// child's own parent) among the window's descendants; tree controls and what
// is inside them do not count.
void GetMaxHeightInWindow(wxWindow* window, int& height);
// Gives the panels among the children (and their panels, down to `maxDepth`
// levels) the height `height`, keeping their widths.
void ResizePanelHeights(wxWindow* window, int height, int maxDepth, int depth);
// Sizes every tree control below the window to its parent's width and to the
// parent's height below the tree's top.
void StretchTreeCtrl(wxWindow* window);

// --- The arithmetic of one window's pass (pure) ---

// What a scaled window's new geometry depends on besides its record.
struct TVX_RescaleRules {
    float rx = 1.0f, ry = 1.0f;
    enum class Role { Other, TopStrip, BottomStrip, Canvas } role = Role::Other;  // of the main window
    bool noScaleHeight = false;   // NO_SCALE_HEIGHT
    bool preserveRatio = false;   // PRESERVE_RATIO
    bool secondHalf = false;      // SECOND_HALF_OF_SEPARATOR
    bool centreX = false;         // CENTRE_X_AFTER_RESIZING
    bool hasPrevious = false;     // a sibling was handled just before
    wxRect previous;              // its geometry
    int parentWidth = 0;          // the parent's client width
    wxSize client;                // the main window's client size (the strips)
    wxRect canvas;                // the canvas's geometry (the bottom strip)
};
// Both ratios within 0.0001 of 1: the pass restores instead of scaling.
bool TVX_RescaleIsIdentity(float rx, float ry);
// The new position and size of a recorded window under the rules; the canvas
// is rounded down to multiples of 16 (restored or scaled).
wxRect TVX_ScaledGeometry(const wxWindowSizeBuffer& record, const TVX_RescaleRules& rules);
// The font pixel height: the recorded one when restoring, else the smaller
// of trunc(F rx) and trunc(F ry).
int TVX_ScaledFontHeight(int recorded, float rx, float ry);

// Whether every layout of the main window (and every rebuild of the menu
// frame) runs the menu-frame pass. Off until installed: with it on, the menu
// frame is fitted to its content (488 client pixels instead of 468) and a
// menu frame hidden and shown again by Space stays hidden in the scripted
// artist's run, which needs looking into before the program turns it on.
void TVX_InstallInterfaceRescaling(bool on = true);
bool TVX_InterfaceRescalingInstalled();

// The menu frame's client height after a pass without shrinking: 10 pixels
// below the lowest content (`lowest`, at least the menu's own 478).
int TVX_FittedMenuFrameHeight(int lowest);

}  // namespace TVX::GUI
