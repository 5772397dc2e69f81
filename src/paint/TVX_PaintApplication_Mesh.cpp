// The paint application over a scene mesh: which maps and polygons a stroke
// reaches, one layer at a time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "app/TVX_Application.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/TOS.h"
#include "core/gl/TVX_glDisplayList.h"
#include "core/TVX_Collisions.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_PolygonCuller.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionType.h"
#include "tools/brushstate/TVX_BrushTileMapping.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

namespace paint_application_mesh {

// Whether the material of `polygon` has a channel bound to `map`.
bool UsesMap(TVX_Mesh* mesh, int polygon, const TKZMMaterialMap* map)
{
    TKZMMaterial* material = mesh->GetMaterial(mesh->vGetPolyM(polygon));
    if (!material) return false;
    for (int c = 0; c < material->GetChannelCount(); ++c) {
        TKZMMaterialChannel* channel = material->GetChannel(c);
        if (channel && channel->GetMapBinding() == map) return true;
    }
    return false;
}

// Every vertex's brush weight from the vertex-weight manager (hidden
// vertices 0, times the selection value when vertices are selected, faded by
// angle when the mesh smooths everything), computed here on the GUI thread so
// the paint threads only read a plain array. Empty without a manager.
std::vector<float> VertexStrengths(TVX_Mesh* mesh)
{
    std::vector<float> strengths;
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    if (!weights) return strengths;
    const bool vertexSelection = App && App->GetSelectionType() == eSelectionType_Vertices;
    weights->SetMultBySelectionValue(vertexSelection && mesh->GetSelectedVertexCount() > 0);
    weights->SetFadeByAngle(mesh->GetMaxSmoothingAngle() > 179.0f);
    weights->SetCurrentMesh(mesh);
    weights->PrepareWeights(mesh);
    strengths.resize(static_cast<size_t>(mesh->GetVertexCount()));
    for (int v = 0; v < mesh->GetVertexCount(); ++v) strengths[static_cast<size_t>(v)] = weights->VertexWeight(mesh, v);
    return strengths;
}

// The drawn polygons are marked changed (and their octree leaves), so the
// views redraw them; their object-space positions are merged into the box
// (boxMin, boxMax), whose cube is invalidated once all maps are painted.
// Slices of the list go to the worker pool, each with a box of its own,
// merged in slice order: a polygon costs a few scattered reads (its flags,
// leaf and corners), about 0.1 us, and a chest stroke draws some thousands.
void MarkDrawn(TVX_Mesh* mesh, const std::vector<int>& drawn, float* boxMin, float* boxMax)
{
    if (drawn.empty()) return;
    const float* positions = mesh->resolvedVertices.GetData();
    const bool octree = mesh->IsOctreeValid();
    // Leaves are shared between polygons of different slices, and a list may
    // name a polygon twice: the marks are set through atomic references,
    // read first so that a leaf's line is written once.
    const auto mark = [](uint32_t& flags, uint32_t bit) {
        std::atomic_ref<uint32_t> shared(flags);
        if (!(shared.load(std::memory_order_relaxed) & bit)) shared.fetch_or(bit, std::memory_order_relaxed);
    };
    struct Box {
        float min[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
        float max[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    };
    constexpr int kGrain = 512;
    const int count = static_cast<int>(drawn.size());
    const int slots = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
    const int slices = std::clamp((count + kGrain - 1) / kGrain, 1, std::max(slots, 1) * 4);
    std::vector<Box> boxes(static_cast<size_t>(slices));
    const auto markSlice = [&](int slice) {
        Box& box = boxes[static_cast<size_t>(slice)];
        const int first = static_cast<int>(static_cast<int64_t>(count) * slice / slices);
        const int end = static_cast<int>(static_cast<int64_t>(count) * (slice + 1) / slices);
        for (int i = first; i < end; ++i) {
            const int polygon = drawn[static_cast<size_t>(i)];
            mark(mesh->polygonFlags[static_cast<size_t>(polygon)], TVX_Polygon_Changed);
            if (octree && static_cast<size_t>(polygon) < mesh->polygonLeaf.size()) {
                const int leaf = mesh->polygonLeaf[static_cast<size_t>(polygon)];
                if (leaf >= 0 && static_cast<size_t>(leaf) < mesh->leafNodes.size())
                    mark(mesh->leafNodes[static_cast<size_t>(leaf)]->flags, TVX_Node_SomeChanged);
            }
            for (int k = 0; positions && k < mesh->vGetPolyN(polygon); ++k) {
                const float* p = positions + static_cast<size_t>(mesh->vGetPolyV(polygon, k)) * 3;
                for (int c = 0; c < 3; ++c)
                    box.min[c] = std::min(box.min[c], p[c]), box.max[c] = std::max(box.max[c], p[c]);
            }
        }
    };
    if (slices == 1 || !ThreadCruncher)
        for (int slice = 0; slice < slices; ++slice) markSlice(slice);
    else
        TKZMRunJobsBalanced(ThreadCruncher, slices, markSlice);
    for (const Box& box : boxes)
        for (int c = 0; c < 3; ++c)
            boxMin[c] = std::min(boxMin[c], box.min[c]), boxMax[c] = std::max(boxMax[c], box.max[c]);
    mesh->polygonsChanged = true;
}

// Grows box (min, max) to take in (lo, hi) widened by (du, dv).
void MergeBox(float* min, float* max, const float* lo, const float* hi, float du, float dv)
{
    min[0] = std::min(min[0], lo[0] - du);
    min[1] = std::min(min[1], lo[1] - dv);
    max[0] = std::max(max[0], hi[0] + du);
    max[1] = std::max(max[1], hi[1] + dv);
}

// Where the layer's texels are shared: when a drawn polygon overlaps another
// in texture space, every shown, unlocked, not excluded polygon of the map
// whose texture box meets the painted box shows painted texels too, drawn
// or not. Tested against the box as the drawing left it, in the map's list
// order, so the answer depends on nothing else. Empty when no drawn polygon
// overlaps another.
std::vector<int> PolygonsSharingThePaint(TVX_Mesh* mesh, const TKZMMaterialMap& map, const std::vector<int>& drawn,
                                         const float* boxMin, const float* boxMax)
{
    std::vector<int> sharing;
    const auto overlaps = [&](int p) { return (mesh->polygonFlags[static_cast<size_t>(p)] & TVX_Polygon_OverlapsInMap) != 0; };
    if (std::none_of(drawn.begin(), drawn.end(), overlaps)) return sharing;
    std::vector<bool> isDrawn(static_cast<size_t>(mesh->GetPolygonCount()), false);
    for (int p : drawn) isDrawn[static_cast<size_t>(p)] = true;
    for (int p : map.GetPolygonList()) {
        if (p < 0 || p >= mesh->GetPolygonCount() || isDrawn[static_cast<size_t>(p)]) continue;
        if (mesh->polygonFlags[static_cast<size_t>(p)] & (TVX_HiddenOrLocked | TVX_Polygon_PaintSkipped)) continue;
        float lo[2], hi[2];
        if (TVX_PolygonUVBox(mesh, p, lo, hi) && Tarvix_BoxCollision(lo, hi, boxMin, boxMax)) {
            sharing.push_back(p);
            isDrawn[static_cast<size_t>(p)] = true;  // a list naming it twice marks it once
        }
    }
    return sharing;
}

// The brush's CustomizeUVs as the paint threads call it, with the options
// naming the mesh and the viewport the triangle is painted for (a brush that
// samples another object, the texture transfer brush, finds it by them).
class BrushUVs : public TVX_PaintUVCustomizer {
public:
    BrushUVs(TVX_PaintBrush_BaseV3& brush, TVX_Mesh* mesh, TVX_Viewport* viewport) :
        brush(brush), mesh(mesh), viewport(viewport)
    {
    }
    bool CustomizeUVs(TVX_RasterizeOptions& options) override
    {
        options.mesh = mesh;
        options.viewport = viewport;
        return brush.CustomizeUVs(options);
    }

private:
    TVX_PaintBrush_BaseV3& brush;
    TVX_Mesh* mesh;          // not owned
    TVX_Viewport* viewport;  // not owned
};

// The viewport's view direction (world space) in the mesh's object space,
// where its normals are: through the linear part of the owner object's
// world-to-object matrix, normalised. Exact for rotations and uniform
// scales; without an owner, or for a degenerate matrix, the world direction.
TVX_Vector3 ObjectSpaceViewDirection(const TVX_Mesh* mesh, const TVX_Viewport* viewport)
{
    const TVX_Vector3 world = viewport ? viewport->ViewDirection : TVX_Vector3{0.0f, 0.0f, 1.0f};
    const TVX_Object* object = mesh->ownerObject;
    if (!object) return world;
    const float* m = object->worldToObject;
    const TVX_Vector3 v{m[0] * world.x + m[4] * world.y + m[8] * world.z, m[1] * world.x + m[5] * world.y + m[9] * world.z,
                        m[2] * world.x + m[6] * world.y + m[10] * world.z};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-20f)) return world;
    return {v.x / length, v.y / length, v.z / length};
}

// The stroke's corner factors beyond the vertex weights: the angle fade of
// the split normals (on, unless the mesh smooths everything, when the
// weights already fade by angle), the polygon selection, and what per-pixel
// culling does with the brush's hardness; the selected lists are built here,
// before the threads read them.
void SetCornerFactors(TVX_PaintBrush_BaseV3& brush, TVX_Mesh* mesh, TVX_Viewport* viewport, TVX_PaintStroke& stroke)
{
    const TVX_Vector3 view = ObjectSpaceViewDirection(mesh, viewport);
    stroke.viewDirection[0] = view.x;
    stroke.viewDirection[1] = view.y;
    stroke.viewDirection[2] = view.z;
    stroke.angleFade = GetDoAngleFade() && mesh->GetMaxSmoothingAngle() <= 179.0f;
    stroke.fadeCutoff = GetFadeCutoff();
    stroke.fadeFalloff = GetFadeFalloff();
    stroke.polygonSelection =
        App && App->GetSelectionType() == eSelectionType_Polygons && mesh->GetSelectedPolygonCount() > 0;
    stroke.facing = TVX_PaintStroke::Facing::Off;
    if (brush.GetEffectiveCullingMethod() == TCullingMethod_PerPixel)
        stroke.facing = brush.GetHardness() > 0.995f ? TVX_PaintStroke::Facing::BackFace : TVX_PaintStroke::Facing::Fade;
}

// The stroke's brush tiling takes part when the stroke has a brush image and
// the brush tiles it or the mapping's custom mapping is on.
void SetTiling(TVX_PaintBrush_BaseV3& brush, TVX_Viewport* viewport, TVX_PaintStroke& stroke)
{
    if (!stroke.tiling || !stroke.brushImage || !(brush.UseBrushTiling() || stroke.tiling->UseCustomMapping)) {
        stroke.tiling = nullptr;
        return;
    }
    stroke.tilingViewport = viewport;
}

}  // namespace paint_application_mesh

bool TVX_ApplyPaint(TVX_PaintBrush_BaseV3& brush, TVX_Mesh* mesh, TVX_Viewport* viewport, const TVX_PaintStroke& stroke,
                    TVX_Undo_Node_Paint* undo)
{
    using namespace paint_application_mesh;
    if (!mesh) return false;
    // The meshes' display lists show the maps as they were.
    TVX_glDisplayList::InvalidateAll();
    // The maps of the mesh share the engine's buffers.
    const TVX_PaintBufferHold hold;
    AffectedList::Prepare(mesh);
    brush.FlagPolygonsThatAreInAffectedUVRangeViaOctree(mesh, viewport);
    std::vector<int> affected;
    affected.reserve(static_cast<size_t>(AffectedList::affectedPolygonCount));
    for (int i = 0; i < AffectedList::affectedPolygonCount; ++i) affected.push_back(AffectedList::affectedPolygons[i].index);

    // What the threads read is built before they start.
    TVX_PaintStroke local = stroke;
    std::vector<float> strengths;
    if (!local.vertexStrength) {
        strengths = VertexStrengths(mesh);
        if (!strengths.empty()) local.vertexStrength = strengths.data();
    }
    BrushUVs uvs(brush, mesh, viewport);
    SetCornerFactors(brush, mesh, viewport, local);
    local.uvCustomizer = &uvs;
    local.brush = &brush;
    local.keepsTexelsWithoutAlpha = brush.KeepsTexelsWithoutAlpha();
    SetTiling(brush, viewport, local);

    // The painted object-space box starts inverted at twice the mesh's
    // bounding radius (half its box's diagonal) on every axis: a mesh that
    // paints nothing leaves it inverted, and nothing is invalidated.
    const float radius = 0.5f * mesh->boundsDiagonal;
    for (int c = 0; c < 3; ++c) {
        brush.paintedObjectMin[c] = 2.0f * radius;
        brush.paintedObjectMax[c] = -2.0f * radius;
    }
    bool painted = false;
    // The painted box: the marked polygons' texture boxes, each widened by 2
    // texels of its layer, over every map of the mesh.
    float uvMin[2] = {1.0f, 1.0f}, uvMax[2] = {0.0f, 0.0f};
    std::vector<int> polygons;
    for (int m = 0; m < mesh->GetMaterialMapCount(); ++m) {
        TKZMMaterialMap* map = mesh->GetMaterialMap(m);
        if (!map || !map->affectedByStroke) continue;
        TKZMMaterialMapSource* source = map->GetMapSource();
        if (!source || !source->GetPixels()) continue;
        TKZMMaterialMapSource* layer = source->GetCurrentLayerMap(true);
        if (!layer) continue;
        polygons.clear();
        // Whether a polygon's material binds the map, found once per material
        // (-1: not yet asked); an index out of the list is asked each time.
        std::vector<signed char> materialUsesMap(static_cast<size_t>(std::max(mesh->GetMaterialCount(), 0)), -1);
        const auto usesMap = [&](int polygon) {
            const int material = mesh->vGetPolyM(polygon);
            if (material < 0 || material >= static_cast<int>(materialUsesMap.size())) return UsesMap(mesh, polygon, map);
            signed char& known = materialUsesMap[static_cast<size_t>(material)];
            if (known < 0) known = UsesMap(mesh, polygon, map) ? 1 : 0;
            return known == 1;
        };
        for (int polygon : affected)
            if (polygon >= 0 && polygon < mesh->GetPolygonCount() && usesMap(polygon) &&
                !(mesh->polygonFlags[static_cast<size_t>(polygon)] & (TVX_Polygon_PaintSkipped | TVX_Polygon_OutsideMap)))
                polygons.push_back(polygon);
        TKZMImageMap& overdraw = source->overdrawBuffer;
        const bool hasOverdraw = overdraw.GetWidth() == layer->GetWidth() && overdraw.GetHeight() == layer->GetHeight() &&
                                 overdraw.GetBytesPerPixel() == 1;
        const TVX_PaintResult result =
            TVX_ApplyPaintToLayer(mesh, polygons, {layer, hasOverdraw ? overdraw.GetPixels() : nullptr}, local, undo);
        if (result.status == TVX_PaintStatus::RefusedLayout) {
            OS.WarningMessageNoRepeat("The layer of map %s is not an RGB image and was not painted.",
                                      source->GetMapFileName());
            continue;
        }
        if (result.drawnPolygons.empty()) continue;
        MarkDrawn(mesh, result.drawnPolygons, brush.paintedObjectMin, brush.paintedObjectMax);
        painted = painted || result.status == TVX_PaintStatus::Painted;
        const float texelU = 1.0f / static_cast<float>(layer->GetWidth()), texelV = 1.0f / static_cast<float>(layer->GetHeight());
        MergeBox(uvMin, uvMax, result.uvMin, result.uvMax, 2.0f * texelU, 2.0f * texelV);
        // The drawn polygons' box widened by the margin's reach.
        source->InvalidateResolvedMapInUVRange({result.uvMin[0] - 4.0f * texelU, result.uvMin[1] - 4.0f * texelV},
                                               {result.uvMax[0] + 4.0f * texelU, result.uvMax[1] + 4.0f * texelV});
        // Polygons sharing the painted texels are redrawn too. Nothing of
        // theirs was written beyond the drawn polygons' reach, which the
        // undo blocks and the invalidation above already cover.
        const float boxMin[2] = {uvMin[0], uvMin[1]}, boxMax[2] = {uvMax[0], uvMax[1]};
        const std::vector<int> sharing = PolygonsSharingThePaint(mesh, *map, result.drawnPolygons, boxMin, boxMax);
        for (int p : sharing) {
            float lo[2], hi[2];
            TVX_PolygonUVBox(mesh, p, lo, hi);
            MergeBox(uvMin, uvMax, lo, hi, 2.0f * texelU, 2.0f * texelV);
        }
        MarkDrawn(mesh, sharing, brush.paintedObjectMin, brush.paintedObjectMax);
    }
    const float* lo = brush.paintedObjectMin;
    const float* hi = brush.paintedObjectMax;
    if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) mesh->InvalidateCubeInOSpace(lo, hi);
    OS.EndDrawing();
    // The quick render draws the displaced surface: bring the painted cube's
    // displacement up to date now rather than at the next frame.
    const TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (viewports && viewports->GetSpecialDisplayMode() == eSpecialDisplayMode_QuickRender) mesh->ValidateAllInOSpace(true);
    brush.paintedUVMin[0] = uvMin[0];
    brush.paintedUVMin[1] = uvMin[1];
    brush.paintedUVMax[0] = uvMax[0];
    brush.paintedUVMax[1] = uvMax[1];
    return painted;
}
