/*
 * Reshapes a mesh's subdivision level by its materials' displacement and bump maps. The bake
 * obtains the level, collects the affected polygons and vertices in AffectedList, averages the map
 * samples into one record per vertex, then writes positions and normals through the flat or the
 * smoothed finish. The steps hand their work on through those process-wide lists and the records
 * array, so they must run in that order and on the same level. Records are indexed by the level's
 * vertex number, not by a place in the list.
 */
#include "render/TVX_SubDDisplacement.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_SubDManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_TextureBrushImage.h"

namespace subd_displacement {

// One flag channel marks both polygons and vertices already listed. StartUsingCFlags must be
// called on it before the lists are built, since the duplicate tests rely on these marks.
constexpr int kChannel = eCFlag_Channel_General;

// A map a channel binds, as the bake samples it: RGB pixels.
struct Sampled {
    const unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    float strength = 0.0f, offset = 0.0f;
};

// False when the channel is null, binds no map, has no source, or the source isn't three bytes per
// pixel or gives no pixels. The pixel pointer is borrowed from the source, so it has to stay valid
// while polygons are sampled.
bool SampleChannel(TKZMMaterialChannel* channel, Sampled& out)
{
    // Clearing first means a failed call leaves zero strength and offset, not the values of the
    // previous material.
    out = {};
    TKZMMaterialMapSource* source = channel && channel->GetMapBinding() ? channel->GetMapSource() : nullptr;
    if (!source || source->GetBytesPerPixel() != 3) return false;
    out.pixels = source->GetResolvedPixels();
    if (!out.pixels) return false;
    out.width = source->GetWidth();
    out.height = source->GetHeight();
    out.strength = channel->strength;
    out.offset = channel->offset;
    return true;
}

// (R + G + B) / 765 of the bilinear clamped sample at the texture coordinates.
float Sample(const Sampled& map, const float* uv)
{
    unsigned char rgb[3] = {0, 0, 0};
    // Texture coordinates are scaled to pixels here: u = 0.5 on a map 512 wide asks for x = 256.
    GetColorFromMap_RGB_Clamp(rgb, map.pixels, map.width, map.height, uv[0] * static_cast<float>(map.width),
                              uv[1] * static_cast<float>(map.height));
    // The bytes add up as int, so the sum can't wrap: white gives 765 / 765 = 1, grey 127 gives
    // 381 / 765 = 0.498.
    return static_cast<float>(rgb[0] + rgb[1] + rgb[2]) / 765.0f;
}

void Subtract(float* out, const float* a, const float* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// Adds to n without clearing it, so the triangles of a quad can be summed; the caller zeroes n
// first.
void AddCross(float* n, const float* u, const float* v)
{
    n[0] += u[1] * v[2] - u[2] * v[1];
    n[1] += u[2] * v[0] - u[0] * v[2];
    n[2] += u[0] * v[1] - u[1] * v[0];
}

// Walks the octree down to the leaves whose box meets the region and lists the polygons around
// their vertices. Vertices aren't tested against the region themselves, so the lists can reach
// somewhat beyond it.
void GenerateAffectedPolygonList_Recurse(TVX_SubDMesh* level, TVX_MeshRoot::OctreeNode* node, const float* min,
                                         const float* max, bool onlyChanged)
{
    if (!node) return;
    // Boxes that merely touch still count as meeting; a gap on one axis is enough to drop the
    // whole subtree.
    for (int axis = 0; axis < 3; ++axis)
        if (node->cellMin[axis] > max[axis] || min[axis] > node->cellMax[axis]) return;
    if (node->HasChildren() || node->VertexRangeCount() == 0) {
        if (node->HasChildren())
            for (TVX_MeshRoot::OctreeNode* child : node->children)
                GenerateAffectedPolygonList_Recurse(level, child, min, max, onlyChanged);
        return;
    }
    const TVX_Mesh* owner = level->GetOwnerMesh();
    // A leaf's range indexes visibleVertices, which in turn gives the vertex number.
    for (int i = node->firstVertex; i < node->endVertex; ++i) {
        const int v = level->visibleVertices[static_cast<size_t>(i)];
        const int count = level->GetVertexPolygonCount(v);
        const int32_t* polygons = level->GetVertexPolygons(v);
        for (int e = 0; e < count; ++e) {
            const int p = polygons[e];
            if (level->CFlag_TestPolygon(kChannel, p)) continue;
            // The mark is set before the changed test, so a polygon reached again from another of
            // its vertices is skipped whether it was listed or rejected.
            level->CFlag_FlagPolygon(kChannel, p);
            // Without an owner mesh there are no changed marks to consult, and polygons pass as if
            // onlyChanged were false.
            if (onlyChanged && owner && !(owner->PolygonFlags(level->GetOwnerIP(p)) & TVX_Polygon_Changed)) continue;
            AffectedList::AddPolygon(p, 1.0f);
            for (int c = 0; c < 4; ++c) {
                const int corner = level->vGetPolyV(p, c);
                // Neighbouring polygons share corners, and the mark keeps each vertex to one
                // entry. Listing every corner of a listed polygon matters later: its normal is
                // then built only from vertices that have been placed.
                if (level->CFlag_TestVertex(kChannel, corner)) continue;
                level->CFlag_FlagVertex(kChannel, corner);
                AffectedList::AddVertex(corner, 0.0f);
            }
        }
    }
}

}  // namespace subd_displacement

TVX_SubDMesh* GetSubDForProcessDisplacementOrBumpMaps(TVX_Mesh* mesh)
{
    if (!mesh) return nullptr;
    if (auto* level = dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD_For_Editing())) return level;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_SubDManager* hubManager = hub ? hub->SubDManager() : nullptr;
    TVX_SubDManager local;
    // The hub's manager is preferred; the local one stands in when there is no hub or it has no
    // manager.
    TVX_SubDManager& manager = hubManager ? *hubManager : local;
    if (mesh->dynamicUVSubDivision) {
        TVX_DynamicVT_SubDController controller;
        manager.CreateSubDsForMesh(mesh, controller);
    } else {
        TVX_SubDController controller;
        manager.CreateSubDsForMesh(mesh, controller);
    }
    auto* level = dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD_For_Editing());
    OS.PrintMessage("Creating SubDs, MaxSubD level = %d", mesh->GetAcutalMaxSubDLevel());
    if (level) OS.PrintMessage("%d polygons", level->GetPolygonCount());
    return level;
}

void GenerateAffectedListsForDisplacementOrBumpMaps(TVX_SubDMesh* level, const float* min, const float* max, bool all,
                                                    bool onlyChanged)
{
    if (!level) return;
    // Taking the whole level ignores the region and onlyChanged alike, and needs neither the
    // octree nor the vertex-to-polygon table.
    if (all) {
        for (int p = 0; p < level->GetPolygonCount(); ++p) {
            level->CFlag_FlagPolygon(subd_displacement::kChannel, p);
            AffectedList::AddPolygon(p, 1.0f);
        }
        for (int v = 0; v < level->GetVertexCount(); ++v) {
            level->CFlag_FlagVertex(subd_displacement::kChannel, v);
            AffectedList::AddVertex(v, 0.0f);
        }
        return;
    }
    if (!level->IsOctreeValid()) level->BuildOctree();
    level->EnsureVertexPolygons();
    subd_displacement::GenerateAffectedPolygonList_Recurse(level, level->GetOctree(), min, max, onlyChanged);
}

// Expects zeroed records for the affected vertices, because samples are added up before being
// averaged. hasBump is only ever set to true here, so the caller initialises it.
void CalculateDisplacementsForAffectedPolygons(TVX_Mesh* mesh, TVX_SubDMesh* level, bool& hasBump,
                                               TVX_SubDDisplacementRecord* records)
{
    const int materials = mesh->GetMaterialCount();
    for (int m = 0; m < materials; ++m)
        if (TKZMMaterial* material = mesh->GetMaterial(m)) {
            // Channels are cached afresh before the loop, which reads them through
            // GetCachedChannel.
            material->ResetCachedPointers();
            material->CacheChannels();
        }
    // Scaling by the bounds diagonal makes strength relative to the object's size. With strength
    // 0.1, diagonal 10 and offset 127/255, a white sample moves the vertex by (1 - 0.498) * 0.1 *
    // 10 = 0.502.
    const float size = level->boundsDiagonal;
    const int textureCount = level->GetTVertexCount();
    int lastMaterial = -2;
    bool skip = true;
    subd_displacement::Sampled displacement, bump;
    bool hasDisplacementMap = false, hasBumpMap = false;
    for (int i = AffectedList::affectedPolygonCount - 1; i >= 0; --i) {
        const int p = AffectedList::affectedPolygons[static_cast<size_t>(i)].index;
        const int m = level->vGetPolyM(p);
        // Maps are looked up only when the material differs from the previous polygon's, so runs
        // of one material cost a single lookup.
        if (m != lastMaterial) {
            lastMaterial = m;
            TKZMMaterial* material = mesh->GetMaterial(m);
            hasDisplacementMap = hasBumpMap = false;
            if (material) {
                hasDisplacementMap = subd_displacement::SampleChannel(material->GetCachedChannel(TKZMMaterial::Displacement), displacement);
                // The neutral grey 127 reads as no displacement.
                if (hasDisplacementMap && std::fabs(displacement.offset - 0.5f) < 1e-6f) displacement.offset = 127.0f / 255.0f;
                if (!hasDisplacementMap) displacement.strength = 0.0f;
                hasBumpMap = subd_displacement::SampleChannel(material->GetCachedChannel(TKZMMaterial::Bump), bump);
                if (hasBumpMap) hasBump = true;
            }
            // Polygons with neither map are left out entirely, so they don't dilute the average of
            // a vertex they share with a mapped polygon.
            skip = !hasDisplacementMap && !hasBumpMap;
        }
        if (skip) continue;
        for (int c = 0; c < level->vGetPolyN(p); ++c) {
            const int v = level->vGetPolyV(p, c);
            const int t = level->vGetPolyVT(p, c);
            // A corner without a valid texture vertex adds nothing, not even to the sample count.
            if (t < 0 || t >= textureCount) continue;
            const float* uv = level->textureVertices.Element(t);
            TVX_SubDDisplacementRecord& record = records[v];
            if (hasDisplacementMap)
                record.displacement +=
                    (subd_displacement::Sample(displacement, uv) - displacement.offset) * displacement.strength * size;
            if (hasBumpMap) {
                const float d = subd_displacement::Sample(bump, uv) - bump.offset;
                // Multiplying d by its absolute value squares it but keeps the sign, so faint
                // bumps shrink strongly: d = 0.5 gives 0.05 and d = -0.1 gives -0.002, before
                // strength and size.
                record.bump += d * std::fabs(d) * 0.2f * bump.strength * size;
            }
            // One count serves both sums. A vertex with 0.4 from a displacement-only corner and
            // another corner with only a bump map ends at 0.4 / 2 = 0.2.
            record.samples += 1.0f;
        }
    }
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        TVX_SubDDisplacementRecord& record = records[AffectedList::affectedVertices[static_cast<size_t>(i)].index];
        // Counts are whole numbers, so 0.1 merely separates none from one or more and avoids
        // dividing by zero.
        if (record.samples > 0.1f) {
            record.displacement /= record.samples;
            record.bump /= record.samples;
        }
    }
}

// Remakes normals in two passes, polygons first, since each vertex normal sums the polygon normals
// around it. Positions and normals are packed as three floats per element.
void RecalculateAffectedPolygonNormals(TVX_SubDMesh* level, const float* positions, float* polygonNormals,
                                       float* vertexNormals, bool normalize)
{
    for (int i = AffectedList::affectedPolygonCount - 1; i >= 0; --i) {
        const int p = AffectedList::affectedPolygons[static_cast<size_t>(i)].index;
        const SubDQuad& q = level->GetQuads()[p];
        const float* a = positions + 3 * static_cast<size_t>(q.v[0]);
        float ab[3], ac[3], ad[3];
        subd_displacement::Subtract(ab, positions + 3 * static_cast<size_t>(q.v[1]), a);
        subd_displacement::Subtract(ac, positions + 3 * static_cast<size_t>(q.v[2]), a);
        float* n = polygonNormals + 3 * static_cast<size_t>(p);
        n[0] = n[1] = n[2] = 0.0f;
        subd_displacement::AddCross(n, ab, ac);
        // A triangle repeats its third corner as the fourth and has no second half. For a unit
        // square the two cross products add up to (0, 0, 2), twice its area.
        if (q.v[3] != q.v[2]) {
            subd_displacement::Subtract(ad, positions + 3 * static_cast<size_t>(q.v[3]), a);
            subd_displacement::AddCross(n, ac, ad);
        }
        // Left unnormalized, the normal's length grows with the polygon's area, so larger polygons
        // weigh more in the vertex sums.
        if (normalize) fVec_Normalize3(n);
    }
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const int v = AffectedList::affectedVertices[static_cast<size_t>(i)].index;
        float sum[3] = {0.0f, 0.0f, 0.0f};
        const int count = level->GetVertexPolygonCount(v);
        const int32_t* polygons = level->GetVertexPolygons(v);
        // The sum takes in all polygons around the vertex, also those outside the affected list.
        // Their stored normals are used as they stand, so polygonNormals must already be filled
        // for them.
        for (int e = 0; e < count; ++e) {
            const float* n = polygonNormals + 3 * static_cast<size_t>(polygons[e]);
            sum[0] += n[0];
            sum[1] += n[1];
            sum[2] += n[2];
        }
        fVec_Normalize3(sum);
        float* out = vertexNormals + 3 * static_cast<size_t>(v);
        out[0] = sum[0];
        out[1] = sum[1];
        out[2] = sum[2];
    }
}

namespace subd_displacement {

// Both finishes start alike: resolved = base + (D + B) o, then the normals
// of that surface, the polygon normals weighted by area.
void PlaceAndMakeNormals(TVX_SubDMesh* level, const TVX_SubDDisplacementRecord* records)
{
    for (int i = AffectedList::affectedVertexCount - 1; i >= 0; --i) {
        const int v = AffectedList::affectedVertices[static_cast<size_t>(i)].index;
        const float* o = level->originalVertexNormals.Element(v);
        const float* base = level->baseVertices.Element(v);
        float* resolved = level->resolvedVertices.Element(v);
        // Bump joins the position here so that the normals made from this surface show it; each
        // finish then deals with the bump offset in its own way.
        const float amount = records[v].displacement + records[v].bump;
        for (int k = 0; k < 3; ++k) resolved[k] = base[k] + amount * o[k];
    }
    RecalculateAffectedPolygonNormals(level, level->resolvedVertices.data, level->polygonNormals.data,
                                      level->vertexNormals.data, false);
}

}  // namespace subd_displacement

void ApplyDisplacementsForFlatRender(TVX_SubDMesh* level, const TVX_SubDDisplacementRecord* records)
{
    // Checked before anything is written, so a level without interpolated positions stays
    // untouched.
    const float* interpolated = level->GetInterpolatedPositions();
    if (!interpolated) return;
    subd_displacement::PlaceAndMakeNormals(level, records);
    for (int i = AffectedList::affectedVertexCount - 1; i >= 0; --i) {
        const int v = AffectedList::affectedVertices[static_cast<size_t>(i)].index;
        const float* o = level->originalVertexNormals.Element(v);
        float* n = level->vertexNormals.Element(v);
        // t is the cosine between the new and the original normal, held at 0 when they point
        // apart.
        const float t = std::max(n[0] * o[0] + n[1] * o[1] + n[2] * o[2], 0.0f);
        const float keep = 1.0f - t * t;
        // Small deviations are pulled back to the original normal and large ones kept: t = 1 gives
        // the original, t = 0.6 keeps 0.64 of the difference, t = 0 keeps all of it.
        for (int k = 0; k < 3; ++k) n[k] = o[k] + keep * (n[k] - o[k]);
        fVec_Normalize3(n);
        float* resolved = level->resolvedVertices.Element(v);
        // Replaces the position used for making the normals; only displacement remains in it.
        for (int k = 0; k < 3; ++k) resolved[k] = interpolated[3 * static_cast<size_t>(v) + k] + records[v].displacement * o[k];
    }
}

void ApplyDisplacementsForSmoothedRender(TVX_SubDMesh* level, const TVX_SubDDisplacementRecord* records,
                                         bool removeBump)
{
    subd_displacement::PlaceAndMakeNormals(level, records);
    // Without a bump map among the affected polygons the bump amounts are zero, so there is
    // nothing to take out.
    if (!removeBump) return;
    for (int i = AffectedList::affectedVertexCount - 1; i >= 0; --i) {
        const int v = AffectedList::affectedVertices[static_cast<size_t>(i)].index;
        const float* o = level->originalVertexNormals.Element(v);
        float* resolved = level->resolvedVertices.Element(v);
        // Subtracts exactly what placing added, leaving base plus displacement while the normals
        // keep the bump.
        for (int k = 0; k < 3; ++k) resolved[k] -= records[v].bump * o[k];
    }
}

void BakeCurrentSubDWithBumpAndDisplacementMaps(TVX_Mesh* mesh, bool useRegion, bool onlyChanged)
{
    if (!mesh) return;
    const bool smoothed = mesh->smoothSubDLevels;
    TVX_SubDMesh* level = GetSubDForProcessDisplacementOrBumpMaps(mesh);
    // Original normals are read by vertex number, so there must be at least one per vertex.
    if (!level || level->originalVertexNormals.count < level->GetVertexCount() || level->GetVertexCount() == 0) return;
    std::vector<TVX_SubDDisplacementRecord> records;
    try {
        // Allocated before the flags, lists or vertices are touched, so running out of memory only
        // costs the bake and a warning.
        records.resize(static_cast<size_t>(level->GetVertexCount()));
    } catch (const std::bad_alloc&) {
        OS.WarningMessage("%s", "Not enough memory to show the displacement and bump maps on the subdivision level");
        return;
    }
    level->StartUsingCFlags(subd_displacement::kChannel);
    const TVX_MeshRoot* meshes[] = {mesh, level};
    AffectedList::Prepare(meshes);
    // Needed here even for a whole-level bake: building the lists then returns before its own
    // call, yet the vertex normals still read this table.
    level->EnsureVertexPolygons();
    // Only the x minimum is compared to recognise a whole invalidation.
    const bool all = !useRegion || level->invalidRegionMin[0] < level->boundsMin[0];
    GenerateAffectedListsForDisplacementOrBumpMaps(level, level->invalidRegionMin, level->invalidRegionMax, all,
                                                   onlyChanged);
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i)
        records[static_cast<size_t>(AffectedList::affectedVertices[static_cast<size_t>(i)].index)] = {0.0f, 0.0f, 0.0f};
    bool hasBump = false;
    CalculateDisplacementsForAffectedPolygons(mesh, level, hasBump, records.data());
    if (smoothed)
        ApplyDisplacementsForSmoothedRender(level, records.data(), hasBump);
    else
        ApplyDisplacementsForFlatRender(level, records.data());
}
