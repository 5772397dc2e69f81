// Derived structures the mesh keeps consistent with its geometry: octree
// validity (also on the subdivision levels), view culling of one node, the
// changed marks of painting, welded copies, texture vertices, an edge-length
// measure and small tree operations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/KZMErrors.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "core/TVX_Collisions.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"

// ---- Octree validity ---------------------------------------------------------------------

void TVX_Mesh::InvalidateCubeInOSpace(const float* min, const float* max)
{
    // The base class handles the mesh's own octree, then the same box is passed to each
    // subdivision level. Leaving the levels out would let their octrees still count as valid over
    // changed geometry.
    TVX_MeshRoot::InvalidateCubeInOSpace(min, max);
    for (TVX_Queue<TVX_MeshRoot*> levels = GetSubDsQueue(); !levels.IsEmpty(); levels++)
        levels.Front()->InvalidateCubeInOSpace(min, max);
}

void TVX_Mesh::InvalidateAllInOSpace()
{
    TVX_MeshRoot::InvalidateAllInOSpace();
    for (TVX_Queue<TVX_MeshRoot*> levels = GetSubDsQueue(); !levels.IsEmpty(); levels++)
        levels.Front()->InvalidateAllInOSpace();
}

// Brings the octrees up to date in a fixed order: first the bake of the current subdivision level,
// then the mesh's own octree, then those of the levels. The invalid region is examined before any
// of these calls, so the decision to bake rests on the region as the edits left it.
void TVX_Mesh::ValidateAllInOSpace(bool flag)
{
    bool regionEmpty = true;
    // One axis with max above min is enough to count as a region: min (0,0,0) with max (0,0,2)
    // triggers the bake. A region whose max is at or below its min on all three axes reads as
    // empty.
    for (int axis = 0; axis < 3; ++axis)
        if (invalidRegionMax[axis] > invalidRegionMin[axis]) regionEmpty = false;
    if (subDEnabled && !regionEmpty) TVX_BakeCurrentSubDWithBumpAndDisplacementMaps(this, true, flag);
    TVX_MeshRoot::ValidateAllInOSpace(flag);
    for (TVX_Queue<TVX_MeshRoot*> levels = GetSubDsQueue(); !levels.IsEmpty(); levels++)
        levels.Front()->ValidateAllInOSpace(flag);
}

void TVX_Mesh::InvalidateAllOctreeNodeDisplayLists()
{
    TVX_MeshRoot::InvalidateAllOctreeNodeDisplayLists();
    // Every level that exists, whether or not the set is complete.
    for (int level = 0; level <= maxSubDLevel; ++level)
        if (TVX_MeshRoot* levelMesh = GetSubD(level)) levelMesh->InvalidateAllOctreeNodeDisplayLists();
}

// ---- View culling ------------------------------------------------------------------------

bool TVX_Mesh::CullOctreeNode(TVX_Viewport* viewport, OctreeNode* node, bool testViewVolume, bool testFacing,
                              bool testScreenRect, const TVX_Vector2* rectMin, const TVX_Vector2* rectMax,
                              bool placeBoxes)
{
    // True means the node can be skipped, so a missing viewport or node answers false and nothing
    // is culled. Each test below can only add a reason to skip; a node that passes the requested
    // tests is kept.
    if (!viewport || !node) return false;
    TVX_Vector3 vertexMin{node->vertexBoundsMin[0], node->vertexBoundsMin[1], node->vertexBoundsMin[2]};
    TVX_Vector3 vertexMax{node->vertexBoundsMax[0], node->vertexBoundsMax[1], node->vertexBoundsMax[2]};
    TVX_Vector3 normalMin{node->normalBoundsMin[0], node->normalBoundsMin[1], node->normalBoundsMin[2]};
    TVX_Vector3 normalMax{node->normalBoundsMax[0], node->normalBoundsMax[1], node->normalBoundsMax[2]};
    if (placeBoxes) {
        // SymmetryAxis and SymmetryOffset are applied with totalMatrix undone, so the boxes are
        // taken back through the inverse first and forward again after the mirroring. The normals
        // use only the rotation part, whose transpose is its inverse, because directions must not
        // be translated.
        if (!totalMatrixIsIdentity) {
            AdjustMinMaxWithMatrix(vertexMin, vertexMax, inverseTotalMatrix, false);
            AdjustMinMaxWithMatrix(normalMin, normalMax, transposedRotationMatrix, false);
        }
        if (activeSymmetry != 0 && SymmetryAxis >= 0 && SymmetryAxis < 3) {
            // The node is tested together with its mirror image.
            const int a = SymmetryAxis;
            float* nMin = normalMin.Data();
            float* nMax = normalMax.Data();
            nMin[a] = -std::fabs(nMin[a]);
            nMax[a] = std::fabs(nMax[a]);
            float* vMin = vertexMin.Data();
            float* vMax = vertexMax.Data();
            const float o = SymmetryOffset;
            // The box is widened to be symmetric about the offset, using the distance of its
            // farther side. With offset 1 and a box from 2 to 4, d is 3 and the result runs from
            // -2 to 4, which covers both the original and its mirror image at -2 to 0.
            const float d = std::max(std::fabs(vMin[a] - o), std::fabs(vMax[a] - o));
            vMin[a] = o - d;
            vMax[a] = o + d;
        }
        if (!totalMatrixIsIdentity) {
            AdjustMinMaxWithMatrix(vertexMin, vertexMax, totalMatrix, false);
            AdjustMinMaxWithMatrix(normalMin, normalMax, rotationMatrix, false);
        }
    }
    if (testViewVolume && !viewport->CubeInView(vertexMin, vertexMax, 1e-30f)) return true;
    if (testFacing && !TVX_TestOctreeNodeAgainstDirectionVector(normalMin, normalMax, viewport->ViewDirection))
        return true;
    if (testScreenRect && rectMin && rectMax) {
        // Works on copies, since the matrix call rewrites the boxes it is given. Only x and y of
        // the transformed box are compared with the rectangle, and the 0.01 margins are passed to
        // the collision test for both directions. Without both rectangle corners the test is
        // skipped.
        TVX_Vector3 screenMin = vertexMin, screenMax = vertexMax;
        AdjustMinMaxWithMatrix(screenMin, screenMax, viewport->CombinedMatrix, true);
        const TVX_Vector2 low{screenMin.x, screenMin.y}, high{screenMax.x, screenMax.y};
        if (!Tarvix_BoxCollision(low, high, *rectMin, *rectMax, 0.01f, 0.01f)) return true;
    }
    return false;
}

// ---- Changed marks ---------------------------------------------------------------------------

void TVX_Mesh::ClearChangedPolygonFlags()
{
    // Leaf marks are cleared on every call, before the early return, because polygonsChanged
    // speaks only for the polygon flags. Code that sets TVX_Polygon_Changed must also set
    // polygonsChanged, or the sweep below is skipped and the mark survives.
    for (OctreeNode* node : leafNodes) node->flags &= ~(TVX_Node_SomeChanged | TVX_Node_AllChanged);
    if (!polygonsChanged) return;
    for (uint32_t& flags : polygonFlags) flags &= ~TVX_Polygon_Changed;
    polygonsChanged = false;
}

// ---- Welding ---------------------------------------------------------------------------------------

void TVX_Mesh::UpdateWeldedVertices()
{
    // The base class updates its welded copies first, then come the morphs that ask for it, and
    // last the modified selections. Nothing happens on an unwelded mesh.
    if (!welded) return;
    TKZMPolyMesh::UpdateWeldedVertices();
    KZMList<TVX_Morph*>* morphs = GetMorphList();
    // The copies, and the vertices' selection and flags, once for all the
    // morphs (a character holds hundreds).
    const std::vector<std::pair<int, int>> copies = WeldedCopies();
    // Passed to every UpdateWeldedMorphDeltas call, so one buffer serves all morphs instead of a
    // new allocation for each.
    std::vector<int32_t> at;
    bool stateCopied = false;
    for (TVX_Morph* morph : morphs->items) {
        if (!morph->UpdateWeldingRequired() || morph->GetVCount() == 0) continue;
        // The vertex state is copied at the first morph that needs an update and not again. When
        // no morph needs one, this copy is not made here at all.
        if (!stateCopied) CopyWeldedVertexState(copies);
        stateCopied = true;
        UpdateWeldedMorphDeltas(*morph, copies, at);
    }
    // The list object belongs to this method and is deleted here; the morphs it points to are not.
    // The selection list below is treated the same way.
    delete morphs;
    KZMList<TVX_Selection*>* selections = GetSelectionList();
    for (TVX_Selection* selection : selections->items)
        if (selection->IsModified()) UpdateWeldedSelection(selection);
    delete selections;
}

void TVX_Mesh::UpdateWeldedVertexMap(TVX_VertexMap3D& map)
{
    // The map is indexed by vertex number, so one whose size differs from the vertex count cannot
    // be matched to weld targets and is left as it is.
    if (!welded || map.count == 0 || map.count != GetVertexCount()) return;
    for (int v = 0; v < map.count; ++v) {
        // A vertex that is its own target is not welded and keeps its value. Otherwise its three
        // floats are overwritten with the target's, so if vertex 7 is welded to 2, element 7
        // becomes equal to element 2.
        const int t = WeldTarget(v);
        if (t != v && t >= 0 && t < map.count) std::memcpy(map.Element(v), map.Element(t), 3 * sizeof(float));
    }
}

void TVX_Mesh::WeldTextureVertices() { OS.Message("WeldTextureVertices() has not been implemented"); }

// ---- Texture vertices ----------------------------------------------------------------------------

namespace mesh_geometry {

// Per texture vertex 0..n-1: 1 when some polygon point uses it.
std::vector<uint8_t> UsedTextureVertices(const TKZMLargeVector<TKZMPolygon>& polygons, int n)
{
    std::vector<uint8_t> used(static_cast<size_t>(n), 0);
    for (const TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c) {
            const int vt = polygon.points[c].vt;
            // The range check lets -1 (no texture vertex) and stray indices pass without writing
            // outside the array.
            if (vt >= 0 && vt < n) used[static_cast<size_t>(vt)] = 1;
        }
    return used;
}

}  // namespace mesh_geometry

// Compacts the texture vertices in place and renumbers the polygon points through a table of old
// to new indices. With four vertices of which 0, 2 and 3 are used, the table becomes 0, -1, 1, 2
// and three remain. Compare DeleteUnusedTextureVertices, which treats stray indices differently.
void TVX_Mesh::DeleteUnusedTVertices()
{
    const int n = GetTVertexCount();
    const std::vector<uint8_t> used = mesh_geometry::UsedTextureVertices(polygons, n);
    std::vector<int32_t> remap(static_cast<size_t>(n), -1);
    int kept = 0;
    for (int j = 0; j < n; ++j) {
        if (!used[static_cast<size_t>(j)]) continue;
        // Moving forwards within the same array is possible because kept never exceeds j: the slot
        // written has already been read or dropped.
        if (j != kept) std::memcpy(textureVertices.Element(kept), textureVertices.Element(j), 2 * sizeof(float));
        remap[static_cast<size_t>(j)] = kept++;
    }
    if (kept == n) return;
    for (TKZMPolygon& polygon : polygons) {
        for (int c = 0; c < polygon.count; ++c) {
            int& vt = polygon.points[c].vt;
            if (vt == -1) continue;
            // Only an index naming no texture vertex can meet a removed one.
            const int mapped = (vt >= 0 && vt < n) ? remap[static_cast<size_t>(vt)] : -1;
            if (mapped < 0) {
                // The whole polygon loses its points here, not just the one corner. The loop must
                // stop at once, since the points it was walking are gone.
                polygon.DestroyPoints();
                break;
            }
            vt = mapped;
        }
    }
    SetTVertexCount(kept);
}

// Drops unused texture vertices like DeleteUnusedTVertices, but a stray index becomes -1 and the
// polygon keeps its points. The kept coordinates are gathered in a separate buffer and written
// back at the end.
void TVX_Mesh::DeleteUnusedTextureVertices()
{
    const int n = GetTVertexCount();
    if (n == 0) return;
    BuildTVertexPolygons();
    const std::vector<uint8_t> used = mesh_geometry::UsedTextureVertices(polygons, n);
    std::vector<int32_t> remap(static_cast<size_t>(n), -1);
    std::vector<float> compact;
    for (int j = 0; j < n; ++j) {
        if (!used[static_cast<size_t>(j)]) continue;
        // Taken before the insert, so the buffer size, at two floats per vertex, is the index the
        // new entry is about to get.
        remap[static_cast<size_t>(j)] = static_cast<int32_t>(compact.size() / 2);
        compact.insert(compact.end(), textureVertices.Element(j), textureVertices.Element(j) + 2);
    }
    for (TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c) {
            int& vt = polygon.points[c].vt;
            if (vt != -1) vt = (vt >= 0 && vt < n) ? remap[static_cast<size_t>(vt)] : -1;
        }
    const int usedCount = static_cast<int>(compact.size() / 2);
    // The count is set before the copy so that the array has its final size when the gathered
    // coordinates are written into it.
    SetTVertexCount(usedCount);
    if (usedCount > 0) std::memcpy(textureVertices.data, compact.data(), compact.size() * sizeof(float));
}

// Gives every polygon point a texture vertex of its own, numbered in polygon and corner order, so
// that moving one no longer moves another. Two quads sharing an edge and using six texture
// vertices end up with eight. Points without a texture vertex get one too, at (0, 0).
void TVX_Mesh::MakeTextureVerticesFree()
{
    const int n = GetTVertexCount();
    int64_t total = 0;
    for (const TKZMPolygon& polygon : polygons) total += polygon.count;
    std::vector<float> buffer(static_cast<size_t>(total) * 2, 0.0f);
    int64_t k = 0;
    for (const TKZMPolygon& polygon : polygons) {
        for (int c = 0; c < polygon.count; ++c, ++k) {
            const int vt = polygon.points[c].vt;
            if (vt == -1) continue;
            // The throw comes before any polygon or coordinate has been changed, so a bad index
            // leaves the mesh as it was.
            if (vt < 0 || vt >= n)
                KZMThrowException("ivt is out of range in MakeTextureVerticesFree() (%d of %d)", vt, n);
            buffer[static_cast<size_t>(k) * 2] = textureVertices.Element(vt)[0];
            buffer[static_cast<size_t>(k) * 2 + 1] = textureVertices.Element(vt)[1];
        }
    }
    if (k != total) KZMThrowException("nivt is out of sync in MakeTextureVerticesFree() (1)");
    // This pass must visit the points in the same order as the one above, because point number k
    // takes the coordinates stored in slot k of the buffer.
    k = 0;
    for (TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c) {
            if (k >= total) KZMThrowException("(nivt == nvtcount)");
            polygon.points[c].vt = static_cast<int32_t>(k++);
        }
    if (k != total) KZMThrowException("nivt is out of sync in MakeTextureVerticesFree() (2)");
    SetTVertexCount(static_cast<int>(total));
    // The old coordinates were needed until the buffer was full; only now, with the array resized,
    // can they be overwritten.
    if (total > 0) std::memcpy(textureVertices.data, buffer.data(), buffer.size() * sizeof(float));
}

// ---- Measures and tree operations ---------------------------------------------------------

void TVX_Mesh::CalculateMaxEdgeLength()
{
    maxEdgeLength = 0.0f;
    const std::vector<int32_t>& selected = GetSelectedVertices();
    // GetVertexPolygonCount and GetVertexPolygons below read the vertex-to-polygon table, which
    // has to exist first.
    EnsureVertexPolygons();
    for (int v : selected) {
        const float* a = resolvedVertices.Element(v);
        const int count = GetVertexPolygonCount(v);
        const int32_t* around = GetVertexPolygons(v);
        for (int i = 0; i < count; ++i) {
            const int p = around[i];
            for (int c = 0; c < polygons[p].count; ++c) {
                const int w = vGetPolyV(p, c);
                if (w == v || w < 0 || w >= GetVertexCount()) continue;
                const float* b = resolvedVertices.Element(w);
                const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                maxEdgeLength = std::max(maxEdgeLength, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
    }
}

// Pops the hidden direct children of root, in their present order; deeper levels are not touched.
// For children A, hidden B, C, hidden D, first B and then D is popped.
void TVX_Mesh::PopHiddenGroupsToTheEnd(TVX_TreeGroup* root)
{
    if (!root) return;
    std::vector<TVX_TreeGroup*> hidden;
    bool visibleAfterHidden = false;
    for (TVX_TreeGroup* group = root->GetChild(); group; group = group->GetNext()) {
        if (group->IsHidden())
            hidden.push_back(group);
        else if (!hidden.empty())
            visibleAfterHidden = true;
    }
    // Hidden groups that already stand behind all visible ones need no change, so the tree is left
    // alone.
    if (!visibleAfterHidden) return;
    // Popping waits until the walk is over, so the sibling links are not changed while GetNext is
    // following them.
    for (TVX_TreeGroup* group : hidden) group->Pop();
}

// Depth-first search through group, its descendants and its later siblings. A parent is tested
// before its children, so the outermost holder on a branch is found first; null means no group
// holds the item.
TVX_TreeGroup* TVX_Mesh::GetGroupFromThingy(TVX_TreeGroup* group, TVX_Thingy* item)
{
    for (; group; group = group->GetNext()) {
        if (group->Items().Contains(item)) return group;
        if (TVX_TreeGroup* child = group->GetChild())
            if (TVX_TreeGroup* found = GetGroupFromThingy(child, item)) return found;
    }
    return nullptr;
}

// Keeps the vertices that polygons name, plus, with keepUnmarked, those without TKZMVertex_Mark;
// in that mode only marked, unused vertices go. The first parameter has no effect. Polygon points
// are then renumbered through a table of old to new indices.
void TVX_Mesh::DeleteUnusedVertices(bool, bool keepUnmarked)
{
    const int n = GetVertexCount();
    std::vector<uint8_t> keep(static_cast<size_t>(n), 0);
    for (const TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c)
            if (polygon.points[c].v >= 0 && polygon.points[c].v < n) keep[static_cast<size_t>(polygon.points[c].v)] = 1;
    if (keepUnmarked)
        for (int v = 0; v < n; ++v)
            if (!(VertexFlags(v) & TKZMVertex_Mark)) keep[static_cast<size_t>(v)] = 1;
    std::vector<int32_t> remap(static_cast<size_t>(n), -1);
    int kept = 0;
    for (int v = 0; v < n; ++v) {
        if (!keep[static_cast<size_t>(v)]) continue;
        if (v != kept) std::memcpy(baseVertices.Element(kept), baseVertices.Element(v), 3 * sizeof(float));
        remap[static_cast<size_t>(v)] = kept++;
    }
    for (TKZMPolygon& polygon : polygons) {
        for (int c = 0; c < polygon.count; ++c) {
            const int v = polygon.points[c].v;
            const int mapped = (v >= 0 && v < n) ? remap[static_cast<size_t>(v)] : -1;
            if (mapped < 0) {
                // A point that named no vertex of the mesh empties its polygon, and the walk over
                // its points must end there.
                polygon.DestroyPoints();
                break;
            }
            polygon.points[c].v = mapped;
        }
    }
    SetVertexCount(kept);
    // Weld targets are stored as vertex numbers, which the compaction has changed, so every
    // remaining vertex is made its own target.
    for (int v = 0; v < kept; ++v) vertexInfo[static_cast<size_t>(v)].weldTarget = v;
    // The table of polygons around each vertex still held the old numbering and has to be rebuilt
    // last.
    BuildVertexPolygons();
}

// Reports through OS.DebugMessage and changes nothing. The return value is the number of polygons
// walked, not of errors found; a null mesh gives 0.
int TVX_Mesh::TestMeshForErrors(TVX_Mesh* mesh)
{
    if (!mesh) return 0;
    const int polygonCount = mesh->GetPolygonCount();
    const int vertexCount = mesh->GetVertexCount();
    const int textureCount = mesh->GetTVertexCount();
    for (int p = 0; p < polygonCount; ++p) {
        const TKZMPolygon& polygon = mesh->GetPolygon(p);
        for (int c = 0; c < polygon.count; ++c) {
            // The range check applies to the vertex after welding has been resolved, not to the
            // raw index stored in the point.
            const int iv = mesh->EffectiveVertex(polygon.points[c].v);
            if (iv < 0 || iv >= vertexCount)
                OS.DebugMessage("iv is out of range, poly = %d of %d, j = %d of %d, iv = %d of %d", p, polygonCount, c,
                                static_cast<int>(polygon.count), iv, vertexCount);
            const int ivt = polygon.points[c].vt;
            if (ivt != -1 && (ivt < 0 || ivt >= textureCount))
                OS.DebugMessage("ivt is out of range, poly = %d of %d, j = %d of %d, ivt = %d of %d", p, polygonCount,
                                c, static_cast<int>(polygon.count), ivt, textureCount);
        }
    }
    return polygonCount;
}

// Removes repeated corners, keeping the first occurrence with its texture index: vertices 4, 4, 5,
// 6 become 4, 5, 6. A polygon left with fewer than three corners is emptied but stays in the mesh,
// so polygon numbers do not shift.
void TVX_Mesh::DeleteDuplicatePointsInPolygon(TKZMPolygon* polygon)
{
    if (!polygon || polygon->count < 3) return;
    const int count = polygon->count;
    // A quad whose opposite corners coincide is folded onto itself. Corners 5, 6, 5, 7 would
    // otherwise pass as the triangle 5, 6, 7, so this case must be caught before duplicates are
    // removed.
    if (count == 4 && (polygon->points[0].v == polygon->points[2].v || polygon->points[1].v == polygon->points[3].v)) {
        polygon->TruncateCount(0);
        return;
    }
    std::vector<TKZMPolygonPoint> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        const int v = polygon->points[c].v;
        if (std::none_of(kept.begin(), kept.end(), [v](const TKZMPolygonPoint& p) { return p.v == v; }))
            kept.push_back(polygon->points[c]);
    }
    if (kept.size() < 3) {
        polygon->TruncateCount(0);
        return;
    }
    std::copy(kept.begin(), kept.end(), polygon->points);
    polygon->TruncateCount(static_cast<int>(kept.size()));
}

bool TVX_Mesh::ArePointsNeighbors(int a, int b, int count)
{
    // Positions in a closed ring of count corners: in a quad, 0 and 3 are neighbours because the
    // ring wraps round, while 0 and 2 are not.
    return std::abs(a - b) == 1 || (a == 0 && b == count - 1) || (b == 0 && a == count - 1);
}
