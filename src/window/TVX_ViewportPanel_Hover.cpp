// The hover marker of the viewport panels: what the hover worker found under
// the pointer, checked against the current tool's work.
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_ViewportHoverManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"

namespace {

// Each constant is its own bit of the word PolygonFlags returns, so one polygon can carry several
// at once: 0x20000004 is locked and overlapping.
constexpr uint32_t kPolygonLocked = 0x4;
constexpr uint32_t kPolygonOutOfUVRange = 0x10000000;
constexpr uint32_t kPolygonOverlapping = 0x20000000;

// The polygon takes no weight from the selection the tool is limited to.
bool WeakSelection(const TVX_Mesh* mesh, int polygon)
{
    // The count runs over the meshes TVX_ObjectMeshes(0) yields, not just the hovered one: a
    // selection on another object is enough to make this polygon weak. With nothing selected there
    // is no limit to warn about.
    long selected = 0;
    for (const auto& [object, each] : TVX_ObjectMeshes(0)) selected += each->GetSelectedVertexCount();
    if (selected == 0 || !App) return false;
    if (App->SelectionType == 0) {
        // One corner with any weight is enough: corner weights 0, 0 and 0.2 make the polygon not
        // weak, and only a polygon with no positive corner is.
        for (int corner = 0; corner < mesh->vGetPolyN(polygon); ++corner)
            if (mesh->GetResolvedVSelect(mesh->vGetPolyV(polygon, corner)) > 0.0f) return false;
        return true;
    }
    // Any other SelectionType falls through to false and gives no warning.
    if (App->SelectionType == 1) return !(mesh->GetResolvedPSelect(polygon) > 0.0f);
    return false;
}

const TVX_Layer* PolygonLayer(const TVX_Mesh* mesh, int polygon) { return TVX_ChoosePolygonLayer(mesh, polygon); }

// The angle fade of an angle-fade brush at work will weaken its strokes on
// the polygon strongly.
bool Fading(TVX_Tool* tool, const TVX_Mesh* mesh, const TVX_Viewport* viewport, int polygon)
{
    if (!tool || !(tool->flags & ToolFlag_AngleFade) || !GetDoAngleFade() || !tool->ActingAsABrush()) return false;
    // The caller has checked the polygon against GetPolygonCount, but the normals have a count of
    // their own; without this test a shorter array would be read past its end.
    if (!viewport || polygon >= mesh->polygonNormals.count) return false;
    return TVX_PolygonFadesByAngle(GetFadeCutoff(), GetFadeFalloff(), viewport->ViewDirection,
                                   mesh->polygonNormals.begin_Vector()[polygon]);
}

}  // namespace

bool TVX_PolygonFadesByAngle(float cutoff, float falloff, const TVX_Vector3& viewDirection,
                             const TVX_Vector3& normal)
{
    // The comparison is strict: a factor of 0.39 warns, one of exactly 0.4f does not.
    return GetFadeByAngleFactor(cutoff, falloff, viewDirection, normal) < 0.4f;
}

// Whether the marker shows and what it says are decided apart. With outOfRange and culled set,
// culled makes it show, the image is Attention_Icon and the text is the UV one; with outOfRange
// alone the function returns early, image null and text empty.
TVX_HoverMarker TVX_ChooseHoverMarker(const TVX_HoverConditions& c)
{
    TVX_HoverMarker marker;
    // An out-of-range polygon alone shows nothing; its text wins once the marker shows.
    marker.shown = c.reference || c.locked || c.overlapping || c.weakSelection || c.culled || c.symmetricSide ||
                   c.fading;
    if (!marker.shown) return marker;
    marker.image = c.locked ? "Lock_icon" : "Attention_Icon";
    if (c.locked)
        marker.text = Lang.GetText(1663);
    else if (c.outOfRange)
        marker.text = "OUT OF UV {0..1} RANGE. Cannot paint.";
    else if (c.reference)
        marker.text = Lang.GetText(1760);
    else if (c.symmetricSide)
        marker.text = Lang.GetText(1592);
    else if (c.weakSelection)
        marker.text = Lang.GetText(1664);
    else if (c.overlapping)
        marker.text = Lang.GetText(1665);
    else if (c.culled)
        marker.text = Lang.GetText(1666);
    else if (c.fading)
        marker.text = Lang.GetText(1667);
    return marker;
}

void TVX_ViewportPanel::UpdatePolyInfoNode(int, int)
{
    // The hint is cleared and the marker hidden before anything is looked up, so every return
    // below leaves no warning from the previous polygon.
    PolygonHoverOverWarningHint.clear();
    TVX_MainWindow* window = TVX_GetMainWindow();
    TGui_Node* marker = window ? window->lockIconNode : nullptr;
    if (!marker) return;
    marker->Hide();
    TVX_ViewportHoverManager* hover = TVX_GetViewportHoverManager();
    int objectId = 0, polygon = -1, results = 0, x = 0, y = 0;
    TVX_Viewport* viewport = nullptr;
    // The position comes from the hover result, not from the pointer arguments, which are unused:
    // the marker stands where the polygon was found.
    if (!hover || !hover->GetObjectAndPolygon(objectId, polygon, results, x, y, viewport)) return;
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(objectId));
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    // The id and index come from an earlier search, so both are checked against the object and
    // mesh as they are now.
    if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;

    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    // Without a current tool this is false, which switches off the three conditions that concern
    // painting; locked, culled and symmetricSide are still tested.
    const bool paintBrush = tool && TVX_ToolManager::IsPaintBrush(tool);
    const uint32_t flags = mesh->PolygonFlags(polygon);
    TVX_HoverConditions conditions;
    conditions.locked = flags & kPolygonLocked;
    conditions.outOfRange = paintBrush && (flags & kPolygonOutOfUVRange);
    conditions.overlapping = paintBrush && (flags & kPolygonOverlapping);
    conditions.culled = viewport && DoDisplayPartiallyCulledWarning(mesh, viewport, polygon);
    conditions.symmetricSide = DoDisplaySymmetricSideWarning(mesh, polygon);
    conditions.fading = Fading(tool, mesh, viewport, polygon);
    conditions.weakSelection = tool && tool->CanActOnSelectionOnly() && WeakSelection(mesh, polygon);
    // A reference object's mesh always shows its colour maps and takes no paint.
    conditions.reference = paintBrush && mesh->ForceColorTextureDisplay;
    const TVX_HoverMarker chosen = TVX_ChooseHoverMarker(conditions);
    if (!chosen.shown) return;

    marker->Show();
    marker->Pop();
    marker->Empty();
    // The hover position is relative to the panel, the marker's to the window: a panel at (400,
    // 20) with the hover at (100, 50) puts the marker at (510, 60).
    marker->SetPosition(absoluteX + x + 10, absoluteY + y - 10);
    if (const TVX_Layer* layer = PolygonLayer(mesh, polygon))
        for (int c = 0; c < 3; ++c) marker->backgroundColor[c] = layer->Color[c];
    PolygonHoverOverWarningHint = chosen.text;
    // The text is set before this lookup, so the marker shows and the warning stands even when the
    // list has no such image.
    if (TVX_GL_Texture* graphic = TVX_GL_GetTextureFromList(chosen.image)) {
        marker->SetGraphic(graphic);
        marker->width = graphic->width;
        marker->height = graphic->height;
    }
}
