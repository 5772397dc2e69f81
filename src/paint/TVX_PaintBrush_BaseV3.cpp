/*
 * Settles which blend type, colour and culling a paint tool uses, and after a stroke collects the
 * polygons it may have touched. BeforeUse samples the erase override and GetBlendType applies it;
 * most culling answers are derived from that effective type, so they can change with the keys
 * held. The flagging method takes the stroke's screen box, gathers octree nodes under it, tests
 * their polygons on the worker pool, and then marks texture maps and fills AffectedList in a
 * serial pass. The split matters because the tests only read the mesh, while the marking and the
 * list writes depend on order.
 */
#include "paint/TVX_PaintBrush_BaseV3.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMOctreeNode.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

float PaintBrushSize = 0.1f;
float PaintBrushNewAspect = 1.0f;
float PaintBrushHardness = 0.0f;
float PaintBrushStrength = 1.0f;
float PaintBrushStepPercent = 0.1f;
float PaintBrushDensity = 1.0f;
bool SmudgeSpacingWarningGiven = false;

namespace paint_brush_base {

// Colours for a tool built without an application (tests of the base alone).
float fallbackPrimary[3] = {0.0f, 0.0f, 0.0f};
float fallbackSecondary[3] = {1.0f, 1.0f, 1.0f};

constexpr int kSmartCullingChannel = 2;       // vertex flag channel of the stroke's smart-culling mark

// The culling manager's current answer wins; the user's main setting is used only while no manager
// exists. This can differ from GetEffectiveCullingMethod, which computes what this tool would ask
// for.
TCullingMethod MethodInForce()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    return culling ? culling->GetCullingMethod() : TVX_Tools_GetMainCullingMethod();
}

bool SymmetryApplies(TVX_Mesh* mesh)
{
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    return symmetry && symmetry->DoUseSymmetry(mesh);
}

// Selection-only mode is on when some, but not all, visible
// vertices of the unlocked objects are selected.
bool SelectionOnlyMode()
{
    int64_t selected = 0, visible = 0;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(2); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front() ? queue.Front()->GetMesh() : nullptr;
        if (!mesh) continue;
        selected += mesh->GetSelectedVertexCount();
        visible += static_cast<int64_t>(mesh->visibleVertices.size());
    }
    // With 5000 visible vertices, 12 selected turns the mode on, while 0 or 5000 selected leave it
    // off, so a full selection paints like no selection.
    return selected > 0 && selected < visible;
}

// The vertex a corner stands for under welding, then through the active
// symmetry map (the smart culler marks master-side vertices).
int MasterVertex(const TVX_Mesh* mesh, int vertex)
{
    // A mesh without an active map, an index outside it and a negative entry all fall back to the
    // vertex itself, so the result can always be used where the input could.
    if (mesh->activeVertexMap && vertex >= 0 && vertex < mesh->GetVertexCount()) {
        const int master = mesh->activeVertexMap[vertex];
        if (master >= 0) return master;
    }
    return vertex;
}

// Whether a polygon's material takes the stroke, cached across consecutive
// polygons of one material. Clears the untouched mark of every relevant map.
class MaterialFilter {
public:
    MaterialFilter(TVX_Mesh* mesh, TVX_Viewport* viewport) : mesh(mesh), viewport(viewport)
    {
        TVX_WorkerManager* hub = TVX_Hub();
        maps = hub ? hub->MapManager() : nullptr;
    }
    bool Passes(int materialIndex)
    {
        // Only the last index is remembered: materials 7, 7, 3, 7 are evaluated three times. A
        // repeated evaluation merely sets the same map marks again.
        if (materialIndex == cachedIndex) return cachedAnswer;
        cachedIndex = materialIndex;
        cachedAnswer = Evaluate(materialIndex);
        return cachedAnswer;
    }

private:
    bool Evaluate(int materialIndex)
    {
        if (materialIndex < 0 || materialIndex >= mesh->GetMaterialCount()) return false;
        TKZMMaterial* material = mesh->GetMaterial(materialIndex);
        if (!material) return false;
        bool relevant = false;
        for (int c = 0; c < material->GetChannelCount(); ++c) {
            TKZMMaterialChannel* channel = material->GetChannel(c);
            TKZMMaterialMap* map = channel ? channel->GetMapBinding() : nullptr;
            // Without a map manager no map counts as relevant, so every material is refused.
            if (!map || !maps || !maps->IsMapBindingRelevantToPainting(map, mesh, viewport)) continue;
            // The loop goes on after the first hit, because each relevant map of the material
            // needs its own mark, not just one of them.
            map->affectedByStroke = true;
            relevant = true;
        }
        return relevant;
    }

    TVX_Mesh* mesh;
    TVX_Viewport* viewport;
    TVX_MapManager* maps = nullptr;
    int cachedIndex = -2;  // no material index is -2 (negative ones fail anyway)
    bool cachedAnswer = false;
};

}  // namespace paint_brush_base

// The twins are not at one fixed offset: 11 to 13 move up by 7, 22 and 23 by 10, 25 to 28 by 9.
// Type 24 has no twin and comes back unchanged, as do the twins themselves, so applying the
// function twice gives the same result as once.
int TVX_PaintBlendTypeAltTwin(int blendType)
{
    switch (blendType) {
    case 11: return 18;
    case 12: return 19;
    case 13: return 20;
    case 22: return 32;
    case 23: return 33;
    case 25: return 34;
    case 26: return 35;
    case 27: return 36;
    case 28: return 37;
    default: return blendType;
    }
}

bool TVX_PaintBlendTypeReadsNeighbours(int blendType)
{
    switch (blendType) {
    case 2: case 3: case 29: case 30: case 41: case 42: return true;
    default: return false;
    }
}

// The colour pointers are chosen once, here. A tool constructed while App is null points at the
// fallback arrays, and nothing in this class rebinds it later.
TVX_PaintBrush_BaseV3::TVX_PaintBrush_BaseV3()
    : primaryColor(App ? App->PrimaryBrushColor : paint_brush_base::fallbackPrimary),
      secondaryColor(App ? App->SecondaryBrushColor : paint_brush_base::fallbackSecondary)
{
    SetName("%s", "Paint Brush");
    flags |= ToolFlag_Symmetry;
    SmudgeSpacingWarningGiven = false;
}

int TVX_PaintBrush_BaseV3::GetBlendType()
{
    // The override is tested first, so Alt+Shift gives the eraser even though Alt alone would
    // select the twin.
    if (eraseOverride) return TVX_BlendType_Erase;
    return altAtPress ? TVX_PaintBlendTypeAltTwin(blendType) : blendType;
}

void TVX_PaintBrush_BaseV3::SetBlendType(int type)
{
    blendType = type;
    SmudgeSpacingWarningGiven = false;
}

void TVX_PaintBrush_BaseV3::GetBrushColor4(float out[4])
{
    out[0] = primaryColor[0];
    out[1] = primaryColor[1];
    out[2] = primaryColor[2];
    // Goes through the virtual getter, so a subclass with its own strength is reflected in the
    // fourth component.
    out[3] = GetStrength();
}

TKZMImageMap* TVX_PaintBrush_BaseV3::GetBrushImage()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    return tiles ? tiles->GetCurrentColorizeTextureBrushImage() : nullptr;
}

// Asks for the effective type, so holding Alt or Alt+Shift can change the answer without the
// stored type changing.
bool TVX_PaintBrush_BaseV3::CanUseNoCulling() { return !TVX_PaintBlendTypeReadsNeighbours(GetBlendType()); }

bool TVX_PaintBrush_BaseV3::CanUseBackfaceCulling() { return !TVX_PaintBlendTypeReadsNeighbours(GetBlendType()); }

// The steps run from weakest to strongest: the user's choice, the replacement of Smart, quick
// render, then the needs of the blend type. Quick render therefore also overrides a PerPixel that
// came from Smart.
TCullingMethod TVX_PaintBrush_BaseV3::GetEffectiveCullingMethod()
{
    TCullingMethod method = TVX_Tools_GetMainCullingMethod();
    if (method == TCullingMethod_Smart) method = TCullingMethod_PerPixel;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (viewports && viewports->GetSpecialDisplayMode() == eSpecialDisplayMode_QuickRender)
        method = TCullingMethod_PerVertex;
    // The comparison relies on the order of the TCullingMethod enumerators. Methods ranked above
    // PerVertex are kept, so this step only ever raises the method.
    if (TVX_PaintBlendTypeReadsNeighbours(GetBlendType()) && method <= TCullingMethod_PerVertex)
        method = TCullingMethod_PerVertex;
    return method;
}

bool TVX_PaintBrush_BaseV3::DoPerVertexCulling()
{
    const TCullingMethod method = paint_brush_base::MethodInForce();
    return method == TCullingMethod_PerVertex || method == TCullingMethod_PerPolygon;
}

bool TVX_PaintBrush_BaseV3::DoBackfaceCulling(TVX_MeshRoot* mesh)
{
    const int type = GetBlendType();
    // Tested before the double-sided check, so types 2 and 3 cull back faces even on a
    // double-sided object.
    if (type == 2 || type == 3) return true;
    if (mesh && mesh->DoRenderDoubleSided()) return false;
    return paint_brush_base::MethodInForce() != TCullingMethod_None;
}

void TVX_PaintBrush_BaseV3::UpdateParameters()
{
    TVX_Brush::UpdateParameters();
    // The slider is found by the address of the value it edits. A tool whose list has no strength
    // slider gets null here and is skipped.
    if (TVX_Parameter* strength = FindParameter(GetStrengthPtr())) strength->SetHint("%s", Lang.GetText(435));
}

void TVX_PaintBrush_BaseV3::BeforeUse()
{
    TVX_Brush::BeforeUse();
    // Sampled once per use, so releasing the keys halfway through a stroke does not switch it from
    // erasing back to painting.
    eraseOverride = OS.IsAltHeld() && OS.IsShiftHeld();
    strokeInProgress = false;
}

void TVX_PaintBrush_BaseV3::OnClearFocus()
{
    TVX_Brush::OnClearFocus();
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (tools && tools->IsPainting()) tools->SetPaintingFlag(false);
}

bool TVX_PaintBrush_BaseV3::DrawsOwnMouseCursor()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The test for a non-negative index keeps two "none" values of -1 from matching each other.
    return viewports && viewports->MouseOverViewportIndex >= 0 &&
           viewports->MouseOverViewportIndex == viewports->CurrentViewportIndex();
}

bool TVX_PaintBrush_BaseV3::IsPointWithinBrushRange(TVX_Viewport* viewport, float fx, float fy,
                                                    const TVX_Vector2& point)
{
    const float dx = fx - point.x;
    // Scaling dy makes the range round on screen. With size 0.1 and aspect 0.5, an offset of
    // (0.05, 0.16) becomes (0.05, 0.08), at distance 0.094, and is inside; unscaled it would be
    // 0.168 and outside.
    const float dy = (fy - point.y) * (viewport ? viewport->Aspect : 1.0f);
    return GetSize() > std::sqrt(dx * dx + dy * dy);
}

void TVX_PaintBrush_BaseV3::FlagPolygonsThatAreInAffectedUVRangeViaOctree(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    if (!mesh || !viewport) return;
    // 1. Every map starts untouched with an empty painted rectangle.
    if (mesh->materialMaps)
        for (int i = 0; i < mesh->materialMaps->Count(); ++i)
            if (auto* map = dynamic_cast<TKZMMaterialMap*>((*mesh->materialMaps)[i])) {
                // This reset comes before the early returns below, so a mesh that ends up with no
                // polygons still has no marks left from the previous stroke.
                map->affectedByStroke = false;
                // Minimum above maximum means empty, so growing the rectangle by min and max takes
                // the first point as it is.
                map->paintedRectMin[0] = map->paintedRectMin[1] = 2.0f;
                map->paintedRectMax[0] = map->paintedRectMax[1] = -2.0f;
            }

    // Symmetry also goes into both culling calls and turns off the corner test, so polygons hidden
    // in this view stay candidates for mirrored paint.
    const bool symmetric = paint_brush_base::SymmetryApplies(mesh);
    // 2. Corner vertices against the viewport's vertex flag.
    const bool testCorners = !symmetric && DoPerVertexCulling() && !mesh->DoRenderDoubleSided();
    const uint32_t polygonBit = viewport->PolygonCullFlag;
    const uint32_t vertexBit = viewport->UVCullFlag;
    // 3.
    const bool selectionOnly = paint_brush_base::SelectionOnlyMode();
    // The mode is judged over all unlocked objects, so a mesh without selected vertices is left
    // out when another object holds the selection. In a mesh that has some, this line filters no
    // single polygons.
    if (selectionOnly && mesh->GetSelectedVertexCount() == 0) return;
    const bool smart = paint_brush_base::MethodInForce() == TCullingMethod_Smart;

    // 4.
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    // The build may leave no tree, in which case nothing is flagged.
    if (!mesh->octree) return;
    const TVX_Vector2 rectMin{strokeMin[0], strokeMin[1]};
    const TVX_Vector2 rectMax{strokeMax[0], strokeMax[1]};
    TVX_Queue<TKZMOctreeNode<int>*> nodes = TVX_ViewportManager::GetCulledOctreeNodeQueue(
        mesh, viewport, mesh->octree.get(), 0, mesh->GetMaxOctreeDepth() / 2, true, false, true, &rectMin, &rectMax,
        symmetric);

    // The polygons of the nodes in the queue's order; the tests of 5.1 to
    // 5.4 read only, so slices of them run on the pool, each polygon's
    // material kept where it passes (-1 where not). The material filter,
    // which marks the maps it meets, and the list then follow in order.
    std::vector<const TKZMOctreeNode<int>*> walked;
    // Running start of each node's slice in the result array. Nodes covering 10..14 and 14..20,
    // ends excluded, start at 0 and 4, and the total is 10.
    std::vector<int> firstPosition;
    int positions = 0;
    for (; !nodes.IsEmpty(); nodes++) {
        const TKZMOctreeNode<int>* node = nodes.Front();
        // Skipping empty nodes keeps every slice at least one entry long, so taking the address of
        // its first entry below stays within the array.
        if (node->firstPolygon < 0 || node->endPolygon <= node->firstPolygon) continue;
        walked.push_back(node);
        firstPosition.push_back(positions);
        positions += node->endPolygon - node->firstPolygon;
    }
    std::vector<int> material(static_cast<size_t>(positions), -1);
    const auto test = [&](int polygon) {
        // 5.1 The culling predicate; nothing is culled by it under symmetry.
        if (mesh->DoCullPolygonInOctreeParsing(polygon, polygonBit, true, false, true, &rectMin, &rectMax, symmetric))
            return false;
        // 5.2
        if (mesh->IsPolyLockedOrHidden(polygon)) return false;
        const int corners = mesh->vGetPolyN(polygon);
        // 5.3 Under SmartCulling only polygons the stroke's culler reached.
        if (smart) {
            // One marked corner is enough to keep the polygon; the search stops at the first.
            bool marked = false;
            for (int c = 0; c < corners && !marked; ++c)
                marked = mesh->CFlag_TestVertex(paint_brush_base::kSmartCullingChannel,
                                                paint_brush_base::MasterVertex(mesh, mesh->vGetPolyV(polygon, c)));
            if (!marked) return false;
        }
        // 5.4 Hidden in this viewport when every corner is.
        if (testCorners) {
            // Starting from the corner count keeps a polygon without corners from passing as
            // entirely hidden.
            bool allHidden = corners > 0;
            for (int c = 0; c < corners && allHidden; ++c)
                allHidden = (mesh->VertexFlags(mesh->vGetPolyV(polygon, c)) & vertexBit) != 0;
            if (allHidden) return false;
        }
        return true;
    };
    // A node holds some tens of polygons, each tested in some tens of nanoseconds.
    TKZMForEachRange(static_cast<int>(walked.size()), [&](int first, int end) {
        for (int n = first; n < end; ++n) {
            const TKZMOctreeNode<int>* node = walked[static_cast<size_t>(n)];
            // Each node writes only its own slice, and the array is never resized during the run,
            // so the workers need no lock.
            int* out = &material[static_cast<size_t>(firstPosition[static_cast<size_t>(n)])];
            for (int i = node->firstPolygon; i < node->endPolygon; ++i, ++out) {
                const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
                // Negative material indices are folded into -1, the same value as a failed test,
                // so the serial pass needs a single comparison.
                if (test(polygon)) *out = std::max(mesh->vGetPolyM(polygon), -1);
            }
        }
    }, 16);

    paint_brush_base::MaterialFilter materials(mesh, viewport);
    for (size_t n = 0; n < walked.size(); ++n) {
        const TKZMOctreeNode<int>* node = walked[n];
        const int* kept = &material[static_cast<size_t>(firstPosition[n])];
        // This walk must match the parallel one entry for entry. Advancing kept in the loop header
        // keeps it in step with i when continue skips a polygon.
        for (int i = node->firstPolygon; i < node->endPolygon; ++i, ++kept) {
            // 5.5
            if (*kept < 0 || !materials.Passes(*kept)) continue;
            // 5.6
            const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
            // The skip flag is cleared only for polygons that passed everything; the rest keep
            // whatever flag they had.
            mesh->polygonFlags[static_cast<size_t>(polygon)] &= ~TVX_Polygon_PaintSkipped;
            AffectedList::AddPolygon(polygon, 1.0f);
        }
    }
}
