/*
 * Lets the user draw an outline over the mesh and makes a selection from it, either by dragging
 * with the button held or by clicking points one at a time and pressing Enter. Both modes collect
 * points through AddPoint, which also grows the rectangle in affectedMin and affectedMax.
 * PerformSelection hands the points over as FreeHandPolygon, runs the main and mirrored passes and
 * then empties both. Whether the path holds points decides if a click begins a new use, so
 * leftovers must be cleared.
 */
#include <algorithm>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/TVX_ViewportManager.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

namespace lasso {

constexpr char kEnter = 13;
constexpr char kEscape = 27;

// Null entries are skipped, so callers test this copy for emptiness and not the list itself.
std::vector<TVX_FreehandPoint> Points(const KZMList<TVX_Brush_Point*>& path)
{
    std::vector<TVX_FreehandPoint> points;
    for (const TVX_Brush_Point* point : path.items)
        if (point) points.push_back({point->x, point->y});
    return points;
}

void SetFocus(bool on)
{
    if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->SetToolFocus(on);
}

}  // namespace lasso

TVX_FreeHandSelectionBrush::TVX_FreeHandSelectionBrush()
{
    SetName("%s", Lang.GetText(867));
    SetHint("%s", Lang.GetText(868));
    cursorImage = TVX_GL_GetTextureFromList("SelectionFreehand");
    flags |= ToolFlag_NoMirrorRepeat | ToolFlag_PresetHiddenSurface;
}

void TVX_FreeHandSelectionBrush::UpdateParameters()
{
    TVX_PathSelectionBrush::UpdateParameters();
    AddBoolParameter(Lang.GetText(1468), Lang.GetText(1470), &freehand);
    // Comes after the base call, so that a size entry added there is gone from the finished list.
    DeleteParameter(GetSizePtr());
}

void TVX_FreeHandSelectionBrush::AddPoint(float x, float y)
{
    path.Append(new TVX_Brush_Point(x, y, 0.0f, 0));
    // A minimum above the maximum marks an empty rectangle, and the first point becomes both
    // corners. Without this case a first x of 1.4 would leave the minimum at the reset value 1.
    if (affectedMin[0] > affectedMax[0] || affectedMin[1] > affectedMax[1]) {
        affectedMin[0] = affectedMax[0] = x;
        affectedMin[1] = affectedMax[1] = y;
        return;
    }
    affectedMin[0] = std::min(affectedMin[0], x);
    affectedMin[1] = std::min(affectedMin[1], y);
    affectedMax[0] = std::max(affectedMax[0], x);
    affectedMax[1] = std::max(affectedMax[1], y);
}

bool TVX_FreeHandSelectionBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x,
                                        float y)
{
    if (!freehand) {
        // Click mode: the first click of a path starts the use (mode,
        // clearing, undo point); every later press or release adds a point.
        const bool first = lasso::Points(path).empty();
        if (first) {
            if (!TVX_PathSelectionBrush::OnMouse(mesh, viewport, button, state, x, y)) return false;
        } else {
            // Goes past the path brush's handler, which would start a new use in the middle of the
            // outline.
            if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
            OS.WarningMessageNoRepeat("%s", "Single click to add a point to the path. Press ENTER when finished");
        }
        if (button != 0) return true;
        if (first) affectedMin[0] = affectedMin[1] = 1.0f, affectedMax[0] = affectedMax[1] = -1.0f;
        AddPoint(x, y);
        lasso::SetFocus(true);
        return true;
    }
    if (!TVX_PathSelectionBrush::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button != 0) return true;
    // A press starts a fresh outline and the release selects. A click without motion leaves one
    // point, for which PerformSelection does nothing.
    if (state == 0) {
        ClearPath();
        affectedMin[0] = affectedMin[1] = 1.0f;
        affectedMax[0] = affectedMax[1] = -1.0f;
        AddPoint(x, y);
    } else if (state == 1) {
        PerformSelection(mesh);
    }
    return true;
}

bool TVX_FreeHandSelectionBrush::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, x, y)) return false;
    if (freehand && lastButton == 0 && lastState == 0) AddPoint(x, y);
    return true;
}

void TVX_FreeHandSelectionBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_PathSelectionBrush::OnDraw(mesh, viewport, x, y);
    // In click mode the chain is also drawn while the button is up, because the outline stays open
    // between clicks.
    if (freehand && lastState != 0) return;
    DrawMarqueeChain(viewport, lasso::Points(path), false);
}

void TVX_FreeHandSelectionBrush::OnKeyPress(TVX_Mesh* mesh, char key)
{
    // A freehand outline ends with the button release, so the keys matter only in click mode.
    if (freehand) return;
    if (key == lasso::kEnter) {
        PerformSelection(mesh);
        lasso::SetFocus(false);
        if (TVX_SelectionManager* selections = TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr)
            selections->AfterFullSelection(false, true);
    } else if (key == lasso::kEscape) {
        ClearPath();
        lasso::SetFocus(false);
    }
}

// A leftover point would make the next click count as a later one and skip the start of the use.
void TVX_FreeHandSelectionBrush::OnActivate() { ClearPath(); }

void TVX_FreeHandSelectionBrush::OnDeactivate() { ClearPath(); }

// The rectangle spans the whole outline, so the cursor position is not used. An empty path leaves
// the old values.
void TVX_FreeHandSelectionBrush::SetMinMaxAffectedUV(TVX_Viewport*, float, float)
{
    const std::vector<TVX_FreehandPoint> points = lasso::Points(path);
    if (points.empty()) return;
    affectedMin[0] = affectedMax[0] = points[0].x;
    affectedMin[1] = affectedMax[1] = points[0].y;
    for (const TVX_FreehandPoint& p : points) {
        affectedMin[0] = std::min(affectedMin[0], p.x);
        affectedMin[1] = std::min(affectedMin[1], p.y);
        affectedMax[0] = std::max(affectedMax[0], p.x);
        affectedMax[1] = std::max(affectedMax[1], p.y);
    }
}

void TVX_FreeHandSelectionBrush::PerformSelection(TVX_Mesh* mesh)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    std::vector<TVX_FreehandPoint> points = lasso::Points(path);
    if (points.size() < 2) return;
    FreeHandPolygon = std::move(points);
    // FreeHandPolygon has to stay filled until the mirrored passes are done as well.
    SelectVertices_Normalized(mesh, viewport, currentX, currentY);
    PerformMirroredPasses(mesh, viewport);
    FreeHandPolygon.clear();
    ClearPath();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
}
