/*
 * Keeps the geometry each window had when first recorded and computes scaled positions, sizes and
 * font heights from it. An integer tag on the window leads to its record in a process-wide map;
 * the record is filled once, and afterwards just ResetOriginalSize changes it. The geometry
 * arithmetic touches no window: its caller supplies the ratios, the canvas and the previous
 * sibling, so those must be settled before the windows that depend on them. The child walkers work
 * the other way, on live windows without their records.
 */
#include "window/TVX_InterfaceRescaling.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {

namespace {

// The menu's own height: a pass without shrinking never makes the menu frame
// shorter than this plus the margin.
constexpr int kMenuFrameMinimumContent = 478;
constexpr int kMenuFrameBottomMargin = 10;

// Records by reshape id; never shrunk (a destroyed window's record stays).
std::map<int, wxWindowSizeBuffer> resizeChildrenMap;
int idCounter = 90210;
int idsGivenOut = 0;
bool installed = false;

int Truncate(float value) { return static_cast<int>(value); }
// Integer division drops the remainder: 479 becomes 29 * 16 = 464.
int RescaledDown16(int value) { return value / 16 * 16; }

bool IsTree(wxWindow* window) { return dynamic_cast<wxTreeCtrl*>(window) != nullptr; }

}  // namespace

int GetUniqueIDForWXWindowReshape(wxWindow* window)
{
    if (!window) return 0;
    int id = 0;
    // The tag makes repeated calls return the same id; the counter moves only for a window that
    // has none.
    if (GetCustomIntFromWindow(window, TVX_Tag_UniqueReshapeID, id)) return id;
    id = ++idCounter;
    ++idsGivenOut;
    SetCustomIntToWindow(window, TVX_Tag_UniqueReshapeID, id);
    return id;
}

int ReshapeIDsGivenOut() { return idsGivenOut; }

void TVX_InstallInterfaceRescaling(bool on) { installed = on; }
bool TVX_InterfaceRescalingInstalled() { return installed; }

const wxWindowSizeBuffer* FindOriginalGeometry(wxWindow* window)
{
    if (!window) return nullptr;
    const auto found = resizeChildrenMap.find(GetUniqueIDForWXWindowReshape(window));
    // Map nodes stay in place when others are added, which keeps a returned pointer usable.
    return found == resizeChildrenMap.end() ? nullptr : &found->second;
}

const wxWindowSizeBuffer& RecordOriginalGeometry(wxWindow* window, wxWindow* mainWindow)
{
    const int id = GetUniqueIDForWXWindowReshape(window);
    auto found = resizeChildrenMap.find(id);
    // The first record wins. Taking the geometry again after a scaling pass would make the scaled
    // size the new base.
    if (found != resizeChildrenMap.end()) return found->second;
    wxWindowSizeBuffer record;
    record.window = window;
    wxPoint position = window->GetPosition();
    // A frame reports its position on the screen. With the main window's client area at (100, 50),
    // a frame at (500, 300) is recorded as (400, 250), whatever place the main window moves to
    // later.
    if (dynamic_cast<wxFrame*>(window) && mainWindow) position -= mainWindow->ClientToScreen(wxPoint(0, 0));
    record.x = position.x;
    record.y = position.y;
    record.width = window->GetSize().GetWidth();
    record.height = window->GetSize().GetHeight();
    record.fontHeight = window->GetFont().GetPixelSize().GetHeight();
    record.className = window->GetClassInfo() ? window->GetClassInfo()->GetClassName() : L"";
    return resizeChildrenMap.emplace(id, std::move(record)).first->second;
}

wxSize GetOriginalSize(wxWindow* window)
{
    if (!window) return wxSize();
    if (const wxWindowSizeBuffer* record = FindOriginalGeometry(window)) return wxSize(record->width, record->height);
    return window->GetSize();
}

void ResetOriginalSize(wxWindow* window)
{
    if (!window) return;
    const auto found = resizeChildrenMap.find(GetUniqueIDForWXWindowReshape(window));
    if (found == resizeChildrenMap.end()) return;
    // The live size is taken as it is, with no ratio divided out, so whatever size the window has
    // now becomes its size at ratio 1.
    found->second.width = window->GetSize().GetWidth();
    found->second.height = window->GetSize().GetHeight();
}

bool TVX_RescaleIsIdentity(float rx, float ry) { return std::fabs(rx - 1.0f) < 0.0001f && std::fabs(ry - 1.0f) < 0.0001f; }

wxRect TVX_ScaledGeometry(const wxWindowSizeBuffer& record, const TVX_RescaleRules& rules)
{
    using Role = TVX_RescaleRules::Role;
    // At ratio 1 the tags and strip roles have no effect; only the canvas rounding still applies.
    if (TVX_RescaleIsIdentity(rules.rx, rules.ry)) {
        wxRect restored(record.x, record.y, record.width, record.height);
        if (rules.role == Role::Canvas)
            restored.SetSize(wxSize(RescaledDown16(record.width), RescaledDown16(record.height)));
        return restored;
    }
    const float rx = rules.rx, ry = rules.ry;
    int x = Truncate(static_cast<float>(record.x) * rx);
    int y = Truncate(static_cast<float>(record.y) * ry);
    // The far edge is scaled and the near one subtracted, so that neighbours still meet. With y 3,
    // height 5 and ratio 1.5, the edges are 4 and 12 and the height 8; scaling the height alone
    // would give 7 and leave a gap before a neighbour starting at 12.
    int height = Truncate(static_cast<float>(record.y + record.height) * ry) - y;
    int width = 0;
    switch (rules.role) {
    case Role::TopStrip: width = rules.client.GetWidth(); break;
    // Fills what the canvas leaves: a canvas at y 30 with height 640 in a client 800 high puts the
    // strip at 670 with height 130.
    case Role::BottomStrip:
        width = rules.client.GetWidth();
        y = rules.canvas.GetY() + rules.canvas.GetHeight();
        height = rules.client.GetHeight() - y;
        break;
    default: width = Truncate(static_cast<float>(record.x + record.width) * rx) - x; break;
    }
    if (rules.role == Role::Canvas) {
        width = RescaledDown16(width);
        height = RescaledDown16(height);
    }
    // Comes before the ratio rule, which derives the width from whichever height is final.
    if (rules.noScaleHeight) height = record.height;
    // The new height divided by the recorded width-to-height ratio, in single
    // precision; a window recorded without width keeps none.
    if (rules.preserveRatio && record.height > 0)
        width = record.width > 0 ? Truncate(static_cast<float>(height) /
                                            (static_cast<float>(record.width) / static_cast<float>(record.height)))
                                 : 0;
    // Starts 2 pixels after the sibling and runs to the parent's right edge: a sibling at 10 of
    // width 100 in a parent 300 wide gives x 112 and width 188.
    if (rules.secondHalf && rules.hasPrevious) {
        x = rules.previous.GetX() + rules.previous.GetWidth() + 2;
        width = rules.parentWidth - x;
    }
    // Stands last because it needs the final width; it overrides any x set above.
    if (rules.centreX) x = (rules.parentWidth - width) / 2;
    return wxRect(x, y, width, height);
}

int TVX_ScaledFontHeight(int recorded, float rx, float ry)
{
    if (TVX_RescaleIsIdentity(rx, ry)) return recorded;
    // The tighter direction decides: height 15 at ratios 2 and 1.5 gives min(30, 22) = 22.
    return std::min(Truncate(static_cast<float>(recorded) * rx), Truncate(static_cast<float>(recorded) * ry));
}

void GetMaxHeightInWindow(wxWindow* window, int& height)
{
    if (!window) return;
    for (wxWindow* child : window->GetChildren()) {
        if (IsTree(child)) continue;
        // The height is only ever raised, so the caller's starting value acts as a minimum.
        height = std::max(height, child->GetPosition().y + child->GetSize().GetHeight());
        GetMaxHeightInWindow(child, height);
    }
}

void ResizePanelHeights(wxWindow* window, int height, int maxDepth, int depth)
{
    // The caller passes the starting depth: from 0 with maxDepth 2, child panels and their own
    // child panels are sized. A child that is no panel is skipped with everything below it.
    if (!window || depth >= maxDepth) return;
    for (wxWindow* child : window->GetChildren()) {
        if (!dynamic_cast<wxPanel*>(child)) continue;
        child->SetSize(child->GetSize().GetWidth(), height);
        ResizePanelHeights(child, height, maxDepth, depth + 1);
    }
}

void StretchTreeCtrl(wxWindow* window)
{
    if (!window) return;
    for (wxWindow* child : window->GetChildren()) {
        if (wxWindow* parent = child->GetParent(); parent && IsTree(child)) {
            const wxSize room = parent->GetClientSize();
            // A tree 30 pixels down in a client area of 300 x 400 becomes 300 x 370.
            child->SetSize(room.GetWidth(), room.GetHeight() - child->GetPosition().y);
        }
        StretchTreeCtrl(child);
    }
}

int TVX_FittedMenuFrameHeight(int lowest)
{
    // m is at least 478, so the inner difference is 0 and the full margin is added: content down
    // to 300 gives 488, down to 600 gives 610.
    const int m = std::max(lowest, kMenuFrameMinimumContent);
    return m + std::max(0, kMenuFrameBottomMargin - std::max(0, kMenuFrameMinimumContent - m));
}

}  // namespace TVX::GUI
