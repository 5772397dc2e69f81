// The views of the displayed channel's maps: the current map channel and map
// layer views (software and OpenGL), the resolution visualizer (software and
// OpenGL), the frame's snapshot of the managers they read, and the display
// group a polygon shows in.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "core/gl/KZMglut.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_LayerBinding.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_Renderer4_GL.h"
#include "render/TVX_Renderer4_Software.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Object.h"

namespace renderer4_map_views {

// Untextured polygons when the placeholders are off.
constexpr float kPlaceholderGreyBlue[3] = {190.0f / 255.0f, 190.0f / 255.0f, 243.0f / 255.0f};

// The application's own texture wins; the list is searched by name only without one. If neither
// exists, the record comes back as constructed, with no picture filled in.
TVX_PlaceholderImage Placeholder(TVX_GL_Texture* fromApplication, const char* name)
{
    TVX_GL_Texture* texture = fromApplication ? fromApplication : TVX_GL_GetTextureFromList(name);
    TVX_PlaceholderImage image;
    if (!texture) return image;
    image.pixels = texture->pixels;
    image.width = texture->width;
    image.height = texture->height;
    image.bytesPerPixel = texture->hasAlpha ? 4 : 3;
    return image;
}

// Makes the same choice as Placeholder but returns the texture itself, because the OpenGL views
// bind it instead of reading its pixels. The result may be null, which BindPlaceholder accepts.
TVX_GL_Texture* PlaceholderTexture(TVX_GL_Texture* fromApplication, const char* name)
{
    return fromApplication ? fromApplication : TVX_GL_GetTextureFromList(name);
}

// The lighting term of the map views: the face normal (flat) or the
// corner's split normal, falling back to the vertex normal, against the view
// direction; 1 without lighting or without a normal. The setup's switches
// and the mesh's normal arrays are read once per node.
struct Lighting {
    bool lighting, flat;
    // These point into the mesh's own arrays, so a Lighting object must not outlive them or be
    // used after they are resized.
    const TVX_Vector3* polygonNormals;
    const TVX_Vector3* splitNormals;
    const TVX_Vector3* vertexNormals;
    int polygonNormalCount, splitNormalCount, vertexNormalCount;
    TVX_Vector3 d;

    Lighting(const TVX_RenderSetup& setup, const TVX_MeshRoot* mesh, const TVX_Vector3& d)
        : lighting(setup.UseLighting), flat(setup.FlatShading), polygonNormals(mesh->polygonNormals.begin_Vector()),
          splitNormals(mesh->splitNormals.begin_Vector()), vertexNormals(mesh->vertexNormals.begin_Vector()),
          polygonNormalCount(mesh->polygonNormals.count), splitNormalCount(mesh->splitNormals.count),
          vertexNormalCount(mesh->vertexNormals.count), d(d)
    {
    }
    // Whether a corner's split normal index is read (vGetDiscontinuousPolyVN).
    bool ReadsSplitNormals() const { return lighting && !flat; }
    // `split`: the corner's split normal index.
    float operator()(int polygon, int split, int vertex) const
    {
        // Checked before the indices, so callers may pass -1 as the split index when lighting is
        // off.
        if (!lighting) return 1.0f;
        const TVX_Vector3* normal = nullptr;
        if (flat) {
            if (polygon < polygonNormalCount) normal = &polygonNormals[polygon];
        } else {
            if (split >= 0 && split < splitNormalCount)
                normal = &splitNormals[split];
            else if (vertex >= 0 && vertex < vertexNormalCount)
                normal = &vertexNormals[vertex];
        }
        // The product is negative for a normal turned away from d. It is returned as it is, and
        // Ambient later cuts it to 0 before adding its share.
        return normal ? Dot(*normal, d) : 1.0f;
    }
};

// The software views' final shade: never below the 0.2 ambient.
float Ambient(float shade) { return std::clamp(std::clamp(shade, 0.0f, 1.0f) + 0.2f, 0.0f, 1.0f); }

// A polygon that maps to itself is on the active side. Without a map no polygon counts as
// mirrored, even on a symmetric mesh.
bool Mirrored(const TVX_MeshRoot* mesh, int polygon, bool symmetric)
{
    return symmetric && mesh->activePolygonMap && mesh->activePolygonMap[polygon] != polygon;
}

// All vertices get the same colour, so interpolating across a triangle leaves it constant.
void SetVertexColours(TVX_RasterizeOptions& options, const float* rgb)
{
    for (auto& colour : options.vertexColor) {
        std::copy(rgb, rgb + 3, colour);
        colour[3] = 1.0f;
    }
}

// The sizes go together with the pointers. A null colorMapPixels is also what later sends the
// node's triangles to the kNoMap rasterizer.
void ClearMaps(TVX_RasterizeOptions& options)
{
    options.colorMapPixels = nullptr;
    options.colorMapWidth = options.colorMapHeight = options.colorMapBytesPerPixel = 0;
    options.alphaMapPixels = nullptr;
    options.alphaMapWidth = options.alphaMapHeight = 0;
}

// Maps with another pixel size are refused because the software walk hands the pixels on as 3
// bytes each. The pixels are asked for last, once the format and size have passed.
bool UsableMap(TKZMMaterialMapSource* map)
{
    return map && map->GetBytesPerPixel() == 3 && map->GetWidth() > 0 && map->GetHeight() > 0 && map->GetPixels();
}

constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};

// Binds a placeholder texture for the OpenGL views. Without one texturing
// goes off, so the polygon does not show the previous material's map.
bool BindPlaceholder(TVX_GL_Texture* texture)
{
    if (texture && texture->Set()) return true;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return false;
}

// The filters are template arguments, so every combination is a type of its own. That is why
// MapViewRasterizers needs a separate member for each kind.
template <class ColourFilter, class AlphaFilter>
using FlatTexture = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, ColourFilter, AlphaFilter, float>;

// The rasterizers of the entry points a map view fills with, each made once
// per node: a pixel-sized triangle costs about what copying the options
// record into a new rasterizer costs. A kept rasterizer takes the whole
// record again after the record changed (OptionsChanged), and otherwise only
// the triangle's own fields, with the colour bytes that a fill leaves behind
// set back, so every triangle starts as it would in a new rasterizer.
class MapViewRasterizers {
public:
    // The values index `stale`, so they have to run from 0 without gaps. kKinds is the count, not
    // something to draw with, and Rasterize ignores it.
    enum Kind { kNoMap, kIconic, kResolution, kMap, kMapNoFilter, kKinds };

    // All kinds are fed from the same options record, so a change makes every one of them out of
    // date. Each reloads only when it is next used, so kinds a node does not need cost nothing.
    void OptionsChanged() { std::fill(std::begin(stale), std::end(stale), true); }
    // As the entry point of `kind` does with `options`.
    void Rasterize(Kind kind, const TVX_RasterizeOptions& options)
    {
        // Only kNoMap runs without texture coordinates, as it has no picture to look up.
        switch (kind) {
        case kNoMap: Run(noMap, kind, options, false); break;
        case kIconic: Run(iconic, kind, options, true); break;
        case kResolution: Run(resolution, kind, options, true); break;
        case kMap: Run(map, kind, options, true); break;
        case kMapNoFilter: Run(mapNoFilter, kind, options, true); break;
        case kKinds: break;
        }
    }

private:
    template <class Rasterizer>
    void Run(std::optional<Rasterizer>& rasterizer, Kind kind, const TVX_RasterizeOptions& options,
             bool textureCoordinates)
    {
        if (!rasterizer || stale[kind]) {
            if (!rasterizer) rasterizer.emplace();
            // The record goes in before the switches, so the values below hold whatever the record
            // itself says.
            rasterizer->SetOptions(options);
            // The switches of the entry points (RunFlatTexture).
            rasterizer->depthTest = true;
            rasterizer->useVertexColors = true;
            rasterizer->mapGivesColor = true;
            rasterizer->alphaMapUsesColorCoordinates = true;
            rasterizer->useTextureCoordinates = textureCoordinates;
            stale[kind] = false;
        } else {
            Rasterizer& r = *rasterizer;
            // This short path copies just what differs between triangles of one material. A field
            // that the node walk starts to change per triangle must be added here, or the kept
            // rasterizer goes on drawing with its old value. A change to the maps or vertex
            // colours needs OptionsChanged instead.
            std::memcpy(r.vertexPosition, options.vertexPosition, sizeof r.vertexPosition);
            std::memcpy(r.textureCoordinate, options.textureCoordinate, sizeof r.textureCoordinate);
            std::memcpy(r.vertexShade, options.vertexShade, sizeof r.vertexShade);
            std::memcpy(r.colorBytes, options.colorBytes, sizeof r.colorBytes);
            r.opacityByte = options.opacityByte;
            r.shadeByte = options.shadeByte;
            r.polygonIndex = options.polygonIndex;
            r.triangleIndex = options.triangleIndex;
        }
        rasterizer->Rasterize();
    }

    // A flag is cleared only by the reload of its own kind, so a change is not lost on a kind that
    // is first used several materials later.
    bool stale[kKinds] = {true, true, true, true, true};
    std::optional<FlatTexture<MapFilter, MapFilter>> noMap;
    std::optional<FlatTexture<MapFilter_RGB_Linear_Repeat, MapFilter>> iconic;
    std::optional<FlatTexture<MapFilter_ResolutionVisualizer, MapFilter>> resolution;
    std::optional<FlatTexture<MapFilter_RGB_Linear_Clamp, MapFilter_Alpha_Linear_Clamp>> map;
    std::optional<FlatTexture<MapFilter_RGB_Closest_Clamp, MapFilter_Alpha_Closest_Clamp>> mapNoFilter;
};

}  // namespace renderer4_map_views

// ---- The frame's snapshot of the managers -------------------------------------------------

bool TVX_FrameSceneState::Symmetric(const TVX_MeshRoot* mesh) const
{
    // The list holds the meshes of the scene's objects. A mesh drawn in place of its owner is
    // therefore recognised through the owner; a mesh without one has to be in the list itself.
    if (!mesh) return false;
    const TVX_MeshRoot* owner = mesh->GetOwnerMesh();
    for (const TVX_MeshRoot* symmetric : symmetricMeshes)
        if (symmetric == mesh || (owner && symmetric == owner)) return true;
    return false;
}

void TVX_Renderer4::TakeSceneState() { sceneState = TVX_Render_GetSceneState(frameObjects); }

// Gathers what the views ask of the managers into one record. A missing hub, manager, layer group
// or viewport manager is no error: the field it would fill keeps its initial value.
TVX_FrameSceneState TVX_Render_ReadSceneState(const std::vector<TVX_Object*>& objects)
{
    TVX_FrameSceneState sceneState;
    TVX_WorkerManager* hub = TVX_Hub();
    if (TVX_MapManager* maps = hub ? hub->MapManager() : nullptr)
        if (TVX_MapLayerGroup* group = maps->GetMapLayerGroup())
            sceneState.currentMapLayer = group->GetCurrentLayer<TVX_LayerDefinition>();
    if (TVX_SelectionManager* selection = hub ? hub->SelectionManager() : nullptr)
        sceneState.selectedVertexTotal = selection->TotalSelectedVertexCount();
    // Without an application the type is 0, the value the colour views treat as selection by
    // vertex.
    sceneState.selectionType = App ? static_cast<int>(App->GetSelectionType()) : 0;
    sceneState.selecting = TVX_Render_GetToolState().selecting;
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager())
        sceneState.flashSelection = viewports->FlashSelection != 0;
    // Null objects and objects without a mesh are passed over, so the list holds no null and
    // Symmetric can compare plain pointers. The pointers are good only while those meshes exist.
    if (auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry))
        for (TVX_Object* object : objects)
            if (TVX_Mesh* mesh = object ? object->GetMesh() : nullptr)
                if (symmetry->DoUseSymmetry(mesh)) sceneState.symmetricMeshes.push_back(mesh);
    sceneState.noUVMap = renderer4_map_views::Placeholder(App ? App->NoUVMapTexture : nullptr, "NoUVMap");
    sceneState.noMapApplied =
        renderer4_map_views::Placeholder(App ? App->NoMapAppliedTexture : nullptr, "NoMapApplied");
    return sceneState;
}

// ---- Display groups -----------------------------------------------------------------------

int TVX_ChoosePolygonLayerIndex(uint32_t membership, uint32_t lockedGroups, int currentGroup)
{
    // Group g is bit g - 1 of `membership` but bit g of `lockedGroups`. The range test keeps the
    // shift valid and makes a current group of 0 a member of nothing. For example, membership 0x14
    // means groups 3 and 5, while locked bits 0x08 mean group 3.
    auto member = [&](int group) { return group >= 1 && group <= 31 && (membership & (1u << (group - 1))) != 0; };
    // A locked group beats the current one. With membership 0x14, locked bits 0x08 and current
    // group 5 the result is 3; with nothing locked it is 5.
    for (int group = 31; group >= 1; --group)
        if (member(group) && (lockedGroups & (1u << group))) return group;
    if (member(currentGroup)) return currentGroup;
    // Neither a lock nor the current group decided, so the highest group wins: membership 0x14
    // with current group 1 gives 5.
    for (int group = 31; group >= 1; --group)
        if (member(group)) return group;
    return 0;
}

const TVX_Layer* TVX_ChoosePolygonLayer(const TVX_MeshRoot* mesh, int polygon)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_LayerManager* layers = hub ? hub->LayerManager() : nullptr;
    if (!layers || !mesh) return nullptr;
    // Bit i stands for group i here, the layout that TVX_ChoosePolygonLayerIndex expects for
    // locks; bit 0 stays clear.
    uint32_t locked = 0;
    for (int i = 1; i < 32; ++i)
        if (const TVX_Layer* group = layers->GetDisplayGroup(i); group && group->Locked) locked |= 1u << i;
    // A polygon in no group asks for group 0. Callers have to be ready for a null result, which
    // also comes back when there is no layer manager or mesh.
    return layers->GetDisplayGroup(
        TVX_ChoosePolygonLayerIndex(mesh->GetPolyLayerFlags(polygon), locked, layers->CurrentDisplayGroup));
}

// ---- Software: current map channel, map layer, resolution visualizer ----------------------

void TVX_Renderer4_RasterizeTriangle_ResolutionVisualize(const TVX_RasterizeOptions& options)
{
    // Builds a fresh rasterizer for a single triangle. The node walk uses the kept kResolution one
    // instead, so the filters and switches here must stay the same as in MapViewRasterizers::Run
    // for both to draw alike.
    TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_ResolutionVisualizer, MapFilter, float> rasterizer(
        options);
    rasterizer.depthTest = true;
    rasterizer.useVertexColors = true;
    rasterizer.mapGivesColor = true;
    rasterizer.useTextureCoordinates = true;
    rasterizer.alphaMapUsesColorCoordinates = true;
    rasterizer.Rasterize();
}

void TVX_Renderer4::DrawOctreeNode_CurrentMap_Software(Node* node, const TVX_NodeView& view, bool layer)
{
    DrawMapNodeSoftware(node, view, layer ? MapViewForm::Layer : MapViewForm::Channel);
}

void TVX_Renderer4::DrawOctreeNode_ResolutionVisualizer_Software(Node* node, const TVX_NodeView& view)
{
    DrawMapNodeSoftware(node, view, MapViewForm::Resolution);
}

void TVX_Renderer4::DrawMapNodeSoftware(Node* node, const TVX_NodeView& view, MapViewForm form)
{
    using renderer4_map_views::kPlaceholderGreyBlue;
    using renderer4_map_views::kWhite;
    using renderer4_map_views::SetVertexColours;
    TVX_MeshRoot* mesh;
    bool doubleSided;
    TVX_RasterizeOptions options;
    // `mesh`, `doubleSided` and `options` are set by this call, and the first two hold nothing
    // before it, so they may be read only after it has succeeded.
    if (!renderer4_software::BeginSoftwareNode(*this, *setup, node, mesh, doubleSided, options)) return;

    // The resolution view leaves out selection tint and mirrored dimming, so its colours speak of
    // the map alone.
    const bool decorated = form != MapViewForm::Resolution;
    const bool symmetric = decorated && sceneState.Symmetric(mesh);
    const bool polygonTint = decorated && sceneState.PolygonTint();
    const bool vertexTint = decorated && sceneState.VertexTint();
    const bool textureCoordinates = mesh->GetTVertexCount() > 0;
    const float* textureVertices = mesh->textureVertices.GetData();
    const TVX_Vector3 d = view.viewDirection;

    // The map fields in force: placeholder mode repeats the picture across
    // the screen at its own pixel size.
    bool placeholder = false;
    // Returns whether the picture is now in force, and callers pair true with white and false with
    // the plain grey-blue. On false the map fields are untouched, so after ClearMaps
    // colorMapPixels stays null and the triangles are filled without a picture.
    auto usePlaceholder = [&](const TVX_PlaceholderImage& image) {
        if (!setup->ShowMissingMapPatterns || !image.Usable()) return false;
        options.colorMapPixels = image.pixels;
        options.colorMapWidth = image.width;
        options.colorMapHeight = image.height;
        options.colorMapBytesPerPixel = 3;
        placeholder = true;
        return true;
    };
    // A mesh without texture coordinates never enters the material block below, so its look is
    // settled here once for the whole node.
    if (!textureCoordinates)
        SetVertexColours(options, usePlaceholder(sceneState.noUVMap) ? kWhite : kPlaceholderGreyBlue);

    // The polygon mesh's records are read directly (the virtual corner
    // accessors cost a call per corner); other meshes go through them.
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    const TVX_Vector3* vertexNormals =
        setup->UseLighting && !setup->FlatShading && mesh->vertexNormals.count > 0 ? mesh->vertexNormals.begin_Vector()
                                                                                  : nullptr;
    // Every corner placed first: the pixels the node writes are claimed
    // before its first triangle.
    renderer4_software::PlacedCorners placed;
    // Arrays that this node will not use are left null: normals under flat shading or without
    // lighting, texture vertices when the mesh has none.
    renderer4_software::NodeReads reads;
    if (setup->UseLighting && !setup->FlatShading) {
        // Lighting: the corner's split normal, else its vertex normal.
        reads.vertexNormals = vertexNormals;
        reads.splitNormals = mesh->splitNormals.count > 0 ? mesh->splitNormals.begin_Vector() : nullptr;
        reads.splitNormalCount = mesh->splitNormals.count;
    }
    reads.textureVertices = textureCoordinates ? textureVertices : nullptr;
    renderer4_software::PlaceNodeCorners(mesh, node, view.combinedMatrix, options.targetWidth, options.targetHeight,
                                         reads, placed);
    // `options` carries this object's lock table from here on, so `pixels` has to stay in scope
    // until the last triangle is filled.
    NodePixels pixels(*this, placed.x0, placed.y0, placed.x1, placed.y1);
    options.lockTable = pixels.LockTable();
    renderer4_software::PrefetchNodePixels(options, placed);
    // Walks the placed positions, three floats a corner, in the same order as the loop below.
    // Polygons with fewer than 3 corners do not advance it. The loop and PlaceNodeCorners must go
    // on agreeing on which corners count, or every later polygon would take the positions of
    // another.
    const float* placedCorner = placed.xyz.data();

    renderer4_map_views::MapViewRasterizers rasterizers;
    const renderer4_map_views::Lighting lighting(*setup, mesh, d);
    const bool split = lighting.ReadsSplitNormals();
    // Kept outside the loop so that its storage is reused from polygon to polygon.
    std::vector<renderer4_software::Corner> corners;
    renderer4_software::MaterialRun run;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        // Returning at once is fine here, unlike in the OpenGL views, which have state to restore
        // after their loop.
        if (setup->Cancel) return;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const TKZMPolygon* record = polyMesh ? &polyMesh->GetPolygon(polygon) : nullptr;
        // This comes before the corner count test, so a run that opens with a polygon of fewer
        // than 3 corners still sets up the maps for those that follow.
        if (textureCoordinates && run.Starts(record ? record->material : mesh->vGetPolyM(polygon))) {
            // The maps and vertex colours are about to change, and the rasterizers' short path
            // copies neither. Without this call they would go on filling with the previous
            // material's map.
            rasterizers.OptionsChanged();
            renderer4_map_views::ClearMaps(options);
            // Left set, it would give the new material's real map screen positions as texture
            // coordinates.
            placeholder = false;
            TKZMMaterialMapSource* map = mesh->GetCurrentChannelMapFromPolygon(&setup->Viewport, polygon);
            TKZMMaterialMapSource* data = map ? map->GetMapLayer(sceneState.currentMapLayer, false) : nullptr;
            // The layer form shows the current layer's own picture, the channel and resolution
            // forms the polygon's whole map. The alpha mask below comes from the layer in all
            // three forms.
            TKZMMaterialMapSource* chosen = form == MapViewForm::Layer ? data : map;
            if (renderer4_map_views::UsableMap(chosen)) {
                options.colorMapPixels = chosen->GetPixels();
                options.colorMapWidth = chosen->GetWidth();
                options.colorMapHeight = chosen->GetHeight();
                options.colorMapBytesPerPixel = 3;
                if (data && data->IsAlphaMaskValid()) {
                    options.alphaMapPixels = data->GetAlphaMaskPixels();
                    options.alphaMapWidth = data->GetWidth();
                    options.alphaMapHeight = data->GetHeight();
                }
                SetVertexColours(options, kWhite);
            } else {
                SetVertexColours(options, usePlaceholder(sceneState.noMapApplied) ? kWhite : kPlaceholderGreyBlue);
            }
        }
        const int n = record ? record->count : mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        const bool mirrored = renderer4_map_views::Mirrored(mesh, polygon, symmetric);
        corners.resize(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c, placedCorner += 3) {
            renderer4_software::Corner& corner = corners[static_cast<size_t>(c)];
            const TKZMPolygonPoint* point = record ? &record->points[c] : nullptr;
            // A polygon mesh's stored index goes through EffectiveVertex, so that both routes
            // arrive at the vertex whose normal and selection weight are meant.
            const int vertex = point ? polyMesh->EffectiveVertex(point->v) : mesh->vGetPolyV(polygon, c);
            corner.position[0] = placedCorner[0];
            corner.position[1] = placedCorner[1];
            corner.position[2] = placedCorner[2];
            // Passing -1 when split normals are not read saves a virtual call for each corner of
            // other mesh types.
            float shade = lighting(polygon,
                                   !split ? -1 : point ? point->vn : mesh->vGetDiscontinuousPolyVN(polygon, c), vertex);
            // Maps a weight of 0 to a factor of 0.5 and a weight of 1 to 1, so unselected parts
            // drop to half shade and selected ones keep theirs.
            if (polygonTint) shade *= mesh->GetResolvedPSelect(polygon) * 0.5f + 0.5f;
            if (vertexTint) shade *= mesh->GetResolvedVSelect(vertex) * 0.5f + 0.5f;
            if (mirrored) shade *= kMirroredFactor;
            // Applied after the factors so that they cannot push the result under the ambient
            // floor. A shade of 0.8 on an unselected polygon becomes 0.4 and ends at 0.6; 0.9
            // untinted gives 1.1 and is cut to 1.
            corner.shade = renderer4_map_views::Ambient(shade);
            if (placeholder) {
                // Screen position divided by picture size: with a picture 256 wide, x = 640 gives
                // 2.5, the middle of its third repeat. Values above 1 are normal here and rely on
                // the repeating filter of kIconic.
                corner.uv[0] = corner.position[0] / static_cast<float>(options.colorMapWidth);
                corner.uv[1] = corner.position[1] / static_cast<float>(options.colorMapHeight);
            } else {
                // A negative index means the corner has no texture vertex, and it then takes (0,
                // 0). Valid indices are doubled below because each entry is two floats.
                const int textureVertex =
                    !textureCoordinates ? -1 : point ? point->vt : mesh->vGetPolyVT(polygon, c);
                corner.uv[0] = textureVertex >= 0 ? textureVertices[2 * textureVertex] : 0.0f;
                corner.uv[1] = textureVertex >= 0 ? textureVertices[2 * textureVertex + 1] : 0.0f;
            }
        }
        options.polygonIndex = polygon;
        // Splits the polygon into a fan of n - 2 triangles: 5 corners give j = 0, 1 and 2. This
        // holds for convex polygons. A triangle that LoadFanTriangle turns down is skipped and the
        // fan goes on.
        for (int j = 0; j + 2 < n; ++j) {
            if (!renderer4_software::LoadFanTriangle(options, corners.data(), j, doubleSided)) continue;
            // The entry points' choice: TVX_Renderer4_RasterizeTriangle_Flat_Texture_NoMap,
            // _Iconic, _ResolutionVisualize, _Flat_Texture_Map and _Map_NoFilter.
            if (!options.colorMapPixels)
                rasterizers.Rasterize(renderer4_map_views::MapViewRasterizers::kNoMap, options);
            else if (placeholder)
                rasterizers.Rasterize(renderer4_map_views::MapViewRasterizers::kIconic, options);
            else if (form == MapViewForm::Resolution)
                rasterizers.Rasterize(renderer4_map_views::MapViewRasterizers::kResolution, options);
            else if (setup->Filter)
                rasterizers.Rasterize(renderer4_map_views::MapViewRasterizers::kMap, options);
            else
                rasterizers.Rasterize(renderer4_map_views::MapViewRasterizers::kMapNoFilter, options);
        }
    }
}

// ---- OpenGL: current map channel ---------------------------------------------------------

float TVX_Renderer4::ShadingFactorWithSymmetry(const TVX_MeshRoot* mesh, int polygon, int vertex, bool hasSelection,
                                               bool vertexTint, bool polygonTint, bool mirrored)
{
    // The vertex tint takes precedence, so the two weights are never multiplied together. A weight
    // of 0.5 gives 0.75, which the mirrored factor scales further.
    float f = mirrored ? kMirroredFactor : 1.0f;
    if (vertexTint && hasSelection)
        f *= mesh->GetResolvedVSelect(vertex) * 0.5f + 0.5f;
    else if (polygonTint && hasSelection)
        f *= mesh->GetResolvedPSelect(polygon) * 0.5f + 0.5f;
    return f;
}

void TVX_Renderer4::AdjustGLColorForShadingWithSymmetry(const TVX_MeshRoot* mesh, const int& polygon,
                                                        const int& vertex, const bool&, const bool& hasSelection,
                                                        const bool& vertexTint, const bool& polygonTint,
                                                        const bool& mirrored, const TVX_Vector3& colour)
{
    // Each call starts from the given base colour, not from the current OpenGL colour, so the
    // factors do not build up from corner to corner. It has to come before the glVertex call it is
    // meant for.
    const float f = ShadingFactorWithSymmetry(mesh, polygon, vertex, hasSelection, vertexTint, polygonTint, mirrored);
    glColor3f(f * colour.x, f * colour.y, f * colour.z);
}

void TVX_Renderer4::DrawOctreeNode_CurrentMapChannel_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !KZMGL_HasCurrentContext()) return;
    const bool symmetric = sceneState.Symmetric(mesh);
    const bool selected = sceneState.selectedVertexTotal != 0;
    // With no tint to show, the colour stays white from the setup below and no call is spent on it
    // per corner.
    const bool decorate =
        setup->ShadeSelection && (sceneState.selecting || sceneState.flashSelection || selected || symmetric);
    const bool polygonTint = sceneState.PolygonTint();
    const bool vertexTint = sceneState.VertexTint();
    const bool flat = setup->FlatShading;
    const bool textureCoordinates = mesh->GetTVertexCount() > 0;
    TVX_GL_Texture* noUVMap = renderer4_map_views::PlaceholderTexture(App ? App->NoUVMapTexture : nullptr, "NoUVMap");
    const float* positions = mesh->resolvedVertices.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();

    TVX_Vector3 colour{1.0f, 1.0f, 1.0f};
    glColor3f(1.0f, 1.0f, 1.0f);
    // Remembers whether there is texture state to undo at the end, even if later materials had no
    // texture.
    bool anyTexture = false;
    bool mapBound = false;
    if (!textureCoordinates) anyTexture |= renderer4_map_views::BindPlaceholder(noUVMap);
    renderer4_software::MaterialRun run;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        // Leaves the loop instead of the function, so the colour and texture state are still
        // restored below.
        if (setup->Cancel) break;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        // Texture state changes only between primitives.
        if (textureCoordinates && run.Starts(mesh->vGetPolyM(polygon))) {
            glColor3f(1.0f, 1.0f, 1.0f);
            mapBound = false;
            if (TKZMMaterialMapSource* map = mesh->GetCurrentChannelMapFromPolygon(&setup->Viewport, polygon)) {
                // The thumbnail is made before its texture name is asked for, blended with the two
                // background colours as arguments of the call.
                map->MakeThumbnail(TVX_Render_BackgroundColor(0), TVX_Render_BackgroundColor(1));
                if (const unsigned name = map->GetThumbnailTexture()) {
                    glEnable(GL_TEXTURE_2D);
                    glBindTexture(GL_TEXTURE_2D, name);
                    // Wrap modes belong to the bound texture object, so they are set after
                    // glBindTexture. Clamping keeps coordinates outside 0 to 1 from repeating the
                    // map.
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
                    mapBound = anyTexture = true;
                }
            } else {
                anyTexture |= renderer4_map_views::BindPlaceholder(noUVMap);
            }
        }
        const int n = mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        const bool mirrored = renderer4_map_views::Mirrored(mesh, polygon, symmetric);
        renderer4_gl::BeginPolygon(n);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            const int vertex = mesh->vGetPolyV(polygon, c);
            // The corner's texture vertex is looked up only with a map bound; otherwise the corner
            // sends (0, 0).
            const int textureVertex = mapBound ? mesh->vGetPolyVT(polygon, c) : -1;
            if (textureVertex >= 0)
                glTexCoord2fv(textureVertices + 2 * static_cast<size_t>(textureVertex));
            else
                glTexCoord2f(0.0f, 0.0f);
            if (decorate)
                AdjustGLColorForShadingWithSymmetry(mesh, polygon, vertex, flat, selected, vertexTint, polygonTint,
                                                    mirrored, colour);
            if (!flat) renderer4_gl::SendSplitNormal(mesh, polygon, c, vertex);
            glVertex3fv(positions + 3 * static_cast<size_t>(vertex));
        }
        glEnd();
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    if (anyTexture) {
        // Texturing left on would also apply to whatever is drawn next in this context.
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

// ---- OpenGL: resolution visualizer -------------------------------------------------------

void TVX_Renderer4::DrawOctreeNode_ResolutionVisualizer_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !KZMGL_HasCurrentContext()) return;
    const bool flat = setup->FlatShading;
    const bool textureCoordinates = mesh->GetTVertexCount() > 0;
    TVX_GL_Texture* noUVMap = renderer4_map_views::PlaceholderTexture(App ? App->NoUVMapTexture : nullptr, "NoUVMap");
    const float* positions = mesh->resolvedVertices.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();
    glColor3f(1.0f, 1.0f, 1.0f);
    bool placeholderBound = false;
    if (!textureCoordinates) placeholderBound = renderer4_map_views::BindPlaceholder(noUVMap);
    bool gradient = false;
    renderer4_software::MaterialRun run;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        if (setup->Cancel) break;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        if (textureCoordinates && run.Starts(mesh->vGetPolyM(polygon))) {
            glColor3f(1.0f, 1.0f, 1.0f);
            // Only the presence of a map counts: it switches the whole run between the gradient
            // and the placeholder, and its pixels and size are not read.
            if (mesh->GetCurrentChannelMapFromPolygon(&setup->Viewport, polygon)) {
                gradient = true;
                glBindTexture(GL_TEXTURE_2D, 0);
                // The gradient lives in the vertex colours alone, so a placeholder bound for an
                // earlier material must be switched off or it would mix into them.
                glDisable(GL_TEXTURE_2D);
            } else {
                gradient = false;
                placeholderBound |= renderer4_map_views::BindPlaceholder(noUVMap);
            }
        }
        const int n = mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        renderer4_gl::BeginPolygon(n);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            const int vertex = mesh->vGetPolyV(polygon, c);
            const int textureVertex = mesh->vGetPolyVT(polygon, c);
            if (gradient) {
                const float u = textureVertex >= 0 ? textureVertices[2 * textureVertex] : 0.0f;
                const float v = textureVertex >= 0 ? textureVertices[2 * textureVertex + 1] : 0.0f;
                // Red fades and green grows with u, and blue grows with v: (0, 0) gives (0.6, 0,
                // 0) and (0.25, 0.5) gives (0.45, 0.15, 0.3). The clamp matters for coordinates
                // outside 0 to 1, such as u = 2, where red would be -0.6 and green 1.2.
                glColor3f(std::clamp(0.6f * (1.0f - u), 0.0f, 1.0f), std::clamp(0.6f * u, 0.0f, 1.0f),
                          std::clamp(0.6f * v, 0.0f, 1.0f));
            } else {
                glTexCoord2f(0.0f, 0.0f);
            }
            if (!flat) renderer4_gl::SendSplitNormal(mesh, polygon, c, vertex);
            glVertex3fv(positions + 3 * static_cast<size_t>(vertex));
        }
        glEnd();
    }
    // The last corner's gradient colour would otherwise stay current and tint later drawing.
    glColor3f(1.0f, 1.0f, 1.0f);
    if (placeholderBound) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}
