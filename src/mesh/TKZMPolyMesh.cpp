// The polygon mesh container: construction, counts, polygon and array
// access, placement and bounds, materials, welding and groups. Geometry
// maintenance is in TKZMPolyMesh_Geometry.cpp, the topology tables in
// TKZMPolyMesh_Topology.cpp.
#include "mesh/TKZMPolyMesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "mesh/TKZMMeshHooks.h"
#include "core/KZMMath.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Collisions.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMParallel.h"

namespace {

// Scale reciprocals: 0 for a scale of (near) zero instead of infinity.
float SafeReciprocal(float value) { return std::fabs(value) <= 1e-30f ? 0.0f : 1.0f / value; }

// Polygons per slice of a group's vertex map: a few hundred microseconds of
// corners, and a group under two slices stays on one thread.
constexpr int64_t kGroupSlice = 32768;
// Bit words per block of a group's map read back (a block is some
// thousands of vertices).
constexpr int kGroupWordBlock = 1024;

// Only a space or a tab ends a word of a compound group's name.
bool IsWordSeparator(char c) { return c == ' ' || c == '\t'; }

// Null gives an empty string. Each char passes through unsigned char, so a byte above 127 does not
// reach KZM_tolower as a negative number.
std::string Lower(const char* text)
{
    std::string lower(text ? text : "");
    for (char& c : lower) c = static_cast<char>(KZM_tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------

TKZMPolyMesh::TKZMPolyMesh()
    : materialMaps(std::make_unique<TKZMMaterialMapList>()),
      groups(std::make_unique<TKZMGroup2List>()),
      materials(std::make_unique<TKZMMaterialList>()),
      fileGroups(std::make_unique<TKZMGroupList>())
{
    for (float* m : {totalMatrix, rotationMatrix, rotationScaleMatrix, inverseTotalMatrix, transposedRotationMatrix,
                     inverseRotationScaleMatrix})
        KZMMatrix_Identity4x4(m);
    activeSymmetry = 0;
    SymmetryAxis = 0;
    SymmetryOffset = 0.0f;
    SymmetryPrecision = 6.0f;
}

TKZMPolyMesh::~TKZMPolyMesh()
{
    for (TKZMPolygon& polygon : polygons) polygon.DestroyPoints();
    for (int i = 0; i < groups->Count(); ++i)
        if (TKZMGroup2* group = groups->GetGroup(i)) group->Clean();
    // The split normals may be a view of the vertex normals; the view goes first.
    if (splitNormals.external) splitNormals.WrapExternal(nullptr, 0, 0);
}

// Writes at most `capacity` vertices but returns the polygon's full corner count, so a caller can
// tell that its buffer was too small: five corners with a capacity of 4 write four values and
// return 5. While welding is in force the corners go through EffectiveVertex. The polygon index is
// not checked.
int TKZMPolyMesh::vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const
{
    const TKZMPolygon& record = polygons[static_cast<size_t>(polygon)];
    const int corners = std::min<int>(record.count, capacity);
    if (!welded || weldingSuspended) {
        for (int c = 0; c < corners; ++c) vertices[c] = record.points[c].v;
    } else {
        for (int c = 0; c < corners; ++c) vertices[c] = EffectiveVertex(record.points[c].v);
    }
    return record.count;
}

// ---- Counts -------------------------------------------------------------------------

namespace {

// Room for n elements; the pages of fresh room are mapped on the pool
// before the elements are made on this thread.
template <class T>
void ReserveOnPool(TKZMLargeVector<T>& array, size_t n)
{
    if (n <= array.capacity()) return;
    array.reserve(n);
    // Taken after the reserve, which may move the array. The range starts behind the existing
    // elements, so their contents are left out of it.
    TKZMPopulateOnPool(array.data() + array.size(), (n - array.size()) * sizeof(T));
}

}  // namespace

void TKZMPolyMesh::SetVertexCount(int n)
{
    if (n < 0) n = 0;
    // Split normals that share the vertex normals share them again after
    // the resize; their own ones stay as they are until recomputed.
    const bool shared = splitNormals.external && splitNormals.data == vertexNormals.data;
    // The view has to go before the base class resizes, because the vertex normals it points at
    // may move.
    if (shared) splitNormals.WrapExternal(nullptr, 0, 0);
    TVX_MeshRoot::SetVertexCount(n);
    const size_t old = vertexInfo.size();
    ReserveOnPool(vertexInfo, static_cast<size_t>(n));
    vertexInfo.resize(static_cast<size_t>(n));
    // A new vertex starts without flags and as its own weld target, which is how an unwelded
    // vertex is recorded.
    for (size_t v = old; v < vertexInfo.size(); ++v) vertexInfo[v] = {0, static_cast<int32_t>(v)};
    // A weld target that left the mesh would send corners outside it.
    if (static_cast<size_t>(n) < old)
        for (size_t v = 0; v < vertexInfo.size(); ++v)
            if (vertexInfo[v].weldTarget >= n) vertexInfo[v].weldTarget = static_cast<int32_t>(v);
    if (shared) MakeDiscontinuousNormalsSameAsVNormals();
}

void TKZMPolyMesh::SetTVertexCount(int n) { TVX_MeshRoot::SetTVertexCount(n); }

void TKZMPolyMesh::SetPolygonCount(int n)
{
    if (n < 0) n = 0;
    TVX_MeshRoot::SetPolygonCount(n);
    // The records about to be cut off release their corner arrays while they can still be reached;
    // after the resize below they are gone.
    for (size_t p = static_cast<size_t>(n); p < polygons.size(); ++p) polygons[p].DestroyPoints();
    ReserveOnPool(polygons, static_cast<size_t>(n));
    polygons.resize(static_cast<size_t>(n));  // new records are empty polygons
    ReserveOnPool(polygonFlags, static_cast<size_t>(n));
    polygonFlags.resize(static_cast<size_t>(n), 0);
    SetMaxOctreeDepth(GetIdealOctreeDepth());
}

// Sizes the arrays, then settles where normals are kept. A normal count equal to the vertex count
// needs no separate array, and an old one is given back. Any other count is reported as an error,
// yet the separate array is still made, with three zeros per normal.
void TKZMPolyMesh::Create(int vertexCount, int textureVertexCount, int normalCount, int polygonCountWanted)
{
    TKZMPolyMesh::SetVertexCount(vertexCount);
    TKZMPolyMesh::SetPolygonCount(polygonCountWanted);
    TKZMPolyMesh::SetTVertexCount(textureVertexCount);
    vertexNormalCount = normalCount;
    if (normalCount == GetVertexCount()) {
        separateNormals.clear();
        separateNormals.shrink_to_fit();
        return;
    }
    OS.ErrorMessage("GetVNCount() != GetVCount() in TKZMPolyMesh::Create()");
    separateNormals.assign(static_cast<size_t>(std::max(normalCount, 0)) * 3, 0.0f);
}

int TKZMPolyMesh::GetLargestPointsPerPolygon() const
{
    int largest = 0;
    for (const TKZMPolygon& polygon : polygons) largest = std::max<int>(largest, polygon.count);
    return largest;
}

// Sums the set bits of the corners' vertex indices: corners 1, 2 and 3 give 1 + 1 + 2 = 4. The
// order of corners and polygons does not matter, so a changed sum proves a change, while an equal
// sum does not prove the polygons are the same.
int64_t TKZMPolyMesh::GetPolygonChecksum() const
{
    int64_t sum = 0;
    for (const TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c) sum += std::popcount(static_cast<uint32_t>(polygon.points[c].v));
    return sum;
}

// ---- Whole arrays -----------------------------------------------------------------------

namespace {

bool CopyIn(TVX_VertexMap3D& map, const float* source, int n)
{
    // The map is not resized to fit: a count that differs from the map's own, or a null source,
    // copies nothing and returns false. CopyOut keeps the same rule in the other direction.
    if (!source || n != map.count) return false;
    memcpy_Multithread(map.data, source, map.GetByteSize());
    return true;
}

bool CopyOut(const TVX_VertexMap3D& map, float* target, int n)
{
    if (!target || n != map.count) return false;
    memcpy_Multithread(target, map.data, map.GetByteSize());
    return true;
}

}  // namespace

bool TKZMPolyMesh::SetBaseVertexArray(const float* positions, int n) { return CopyIn(baseVertices, positions, n); }
bool TKZMPolyMesh::SetResolvedVertexArray(const float* positions, int n) { return CopyIn(resolvedVertices, positions, n); }
bool TKZMPolyMesh::SetVertexNormalArray(const float* normals, int n) { return CopyIn(vertexNormals, normals, n); }
bool TKZMPolyMesh::GetResolvedVertexArray(float* positions, int n) const { return CopyOut(resolvedVertices, positions, n); }
bool TKZMPolyMesh::GetBaseVertexArray(float* positions, int n) const { return CopyOut(baseVertices, positions, n); }
bool TKZMPolyMesh::GetVertexNormalArray(float* normals, int n) const { return CopyOut(vertexNormals, normals, n); }

bool TKZMPolyMesh::SetTVertexArray(const float* coordinates, int n)
{
    if (!coordinates || n != textureVertices.count) return false;
    memcpy_Multithread(textureVertices.data, coordinates, textureVertices.GetByteSize());
    return true;
}

bool TKZMPolyMesh::GetTVertexArray(float* coordinates, int n) const
{
    if (!coordinates || n != textureVertices.count) return false;
    memcpy_Multithread(coordinates, textureVertices.data, textureVertices.GetByteSize());
    return true;
}

void TKZMPolyMesh::CopyBaseVerticesToResolvedVertices()
{
    // The copy below is as long as the base array, so the target has to match its count first.
    if (resolvedVertices.count != baseVertices.count) resolvedVertices.SetSize(baseVertices.count, false, false);
    if (baseVertices.count > 0) memcpy_Multithread(resolvedVertices.data, baseVertices.data, baseVertices.GetByteSize());
}

// ---- Placement and bounds --------------------------------------------------------------

void TKZMPolyMesh::GenerateTotalMatrix()
{
    // The rotation turns about the centre of the bounds, so boundsMin and boundsMax must be
    // current before this runs. The scale is applied after the move back from that centre and
    // therefore acts about the origin.
    float centre[3];
    for (int axis = 0; axis < 3; ++axis) centre[axis] = (boundsMin[axis] + boundsMax[axis]) * 0.5f;
    float toOrigin[16], back[16], scaling[16], inverseScaling[16], move[16], moveBack[16];
    KZMMatrix_CreateTranslation4x4(toOrigin, -centre[0], -centre[1], -centre[2]);
    KZMMatrix_CreateTranslation4x4(back, centre[0], centre[1], centre[2]);
    KZMMatrix_CreateScale4x4(scaling, scale[0], scale[1], scale[2]);
    // An axis scaled by zero gets a reciprocal of zero, so the inverse matrices really undo the
    // forward ones only while no scale is (near) zero.
    KZMMatrix_CreateScale4x4(inverseScaling, SafeReciprocal(scale[0]), SafeReciprocal(scale[1]),
                             SafeReciprocal(scale[2]));
    KZMMatrix_CreateTranslation4x4(move, translation[0], translation[1], translation[2]);
    KZMMatrix_CreateTranslation4x4(moveBack, -translation[0], -translation[1], -translation[2]);
    // The transpose stands in for the inverse rotation in both inverse products below. That holds
    // only while rotationMatrix is a pure rotation; a scale or shear stored in it would make the
    // inverses wrong.
    KZMMatrix_Transpose4x4(transposedRotationMatrix, rotationMatrix);

    // Each product maps by its first factor first.
    auto chain = [](float* out, std::initializer_list<const float*> factors) {
        float result[16];
        KZMMatrix_Identity4x4(result);
        // The product gathers in place, so the multiply has to accept the same array as input and
        // output.
        for (const float* factor : factors) KZMMatrix_MultiplyMatrix4x4(result, factor, result);
        std::memcpy(out, result, sizeof result);
    };
    // With no rotation, a centre at x = 10, a scale of 2 and a translation of 5, x = 10 goes to 0,
    // back to 10, to 20 and to 25.
    chain(totalMatrix, {toOrigin, rotationMatrix, back, scaling, move});
    chain(rotationScaleMatrix, {rotationMatrix, scaling});
    // The same steps undone from last to first: 25 goes to 20, 10, 0 and back to 10. A factor
    // added to totalMatrix needs its inverse at the mirrored place here.
    chain(inverseTotalMatrix, {moveBack, inverseScaling, toOrigin, transposedRotationMatrix, back});
    chain(inverseRotationScaleMatrix, {transposedRotationMatrix, inverseScaling});
    totalMatrixIsIdentity = KZMMatrix_IsIdentity4x4(totalMatrix, 1e-30f);
    rotationScaleMatrixIsIdentity = KZMMatrix_IsIdentity4x4(rotationScaleMatrix, 1e-30f);
}

void TKZMPolyMesh::CalculateBounds()
{
    const int n = GetVertexCount();
    // An empty mesh has no first vertex to start a box from. It gets zero boxes and returns before
    // GenerateTotalMatrix, so the matrices keep their earlier values.
    if (n == 0) {
        for (float* box : {boundsMin, boundsMax, boundsMinCopy, boundsMaxCopy, worldBoundsMin, worldBoundsMax})
            box[0] = box[1] = box[2] = 0.0f;
        boundsDiagonal = 0.0f;
        return;
    }
    // Per-slice boxes combined afterwards: minima and maxima do not depend
    // on the order, so the box is the same for any number of threads.
    struct Box {
        float min[3];
        float max[3];
    };
    std::vector<Box> boxes(static_cast<size_t>(TThreadCruncher_MaxSlots));
    std::vector<uint8_t> used(boxes.size(), 0);
    ThreadCruncher_Initialize();
    ThreadCruncher->ProcessArray(n, TKZMLightGrain, [&](const TThreadCruncher_ArrayInfo& info) {
        Box box;
        const float* first = baseVertices.Element(info.start);
        // Each slice starts from its own first vertex rather than from zero, which would pull the
        // origin into the box.
        for (int axis = 0; axis < 3; ++axis) box.min[axis] = box.max[axis] = first[axis];
        for (int v = info.start + 1; v < info.end; ++v) {
            const float* p = baseVertices.Element(v);
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = std::min(box.min[axis], p[axis]);
                box.max[axis] = std::max(box.max[axis], p[axis]);
            }
        }
        // The slot is overwritten, not merged, so this relies on a thread index receiving at most
        // one slice per ProcessArray call.
        boxes[static_cast<size_t>(info.threadIndex)] = box;
        used[static_cast<size_t>(info.threadIndex)] = 1;
    });
    bool first = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // A slot that got no slice still holds a zero box, which would stretch the bounds to the
        // origin if it were folded in.
        if (!used[i]) continue;
        for (int axis = 0; axis < 3; ++axis) {
            boundsMin[axis] = first ? boxes[i].min[axis] : std::min(boundsMin[axis], boxes[i].min[axis]);
            boundsMax[axis] = first ? boxes[i].max[axis] : std::max(boundsMax[axis], boxes[i].max[axis]);
        }
        first = false;
    }
    const float dx = boundsMax[0] - boundsMin[0], dy = boundsMax[1] - boundsMin[1], dz = boundsMax[2] - boundsMin[2];
    boundsDiagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    InvalidateAllInOSpace();
    std::memcpy(boundsMinCopy, boundsMin, sizeof boundsMin);
    std::memcpy(boundsMaxCopy, boundsMax, sizeof boundsMax);
    // The order matters: the matrix takes its centre from the bounds just stored, and the world
    // box below is made with the new matrix.
    GenerateTotalMatrix();
    AdjustMinMaxWithMatrix(worldBoundsMin, worldBoundsMax, totalMatrix, false, boundsMin, boundsMax);
}

void TKZMPolyMesh::OctreeBoundsChanged()
{
    TVX_MeshRoot::OctreeBoundsChanged();
    // Without an octree there are no boxes to refresh, so the whole tree is built instead.
    if (!octree) {
        BuildOctree();
        return;
    }
    // Workers read the nodes' boxes, so they are stopped before the boxes change under them.
    TVX_CancelAllViewportDependentWorkers();
    RecalculateOctreePolyBounds();
}

void TKZMPolyMesh::BuildOctree() { TVX_MeshRoot::BuildOctree(); }

// ---- Materials ----------------------------------------------------------------------------

TVX_Thingy* TKZMPolyMesh::FindMaterial(const char* name) const
{
    if (!name) return nullptr;
    // The comparison is exact, while FindMaterialIndex ignores case, so the two can disagree on a
    // name that differs only in case. Of several materials with the same name the first is
    // returned.
    for (int i = 0; i < materials->Count(); ++i)
        if (std::strcmp(materials->Item(i)->GetName(), name) == 0) return materials->Item(i);
    return nullptr;
}

int TKZMPolyMesh::FindMaterialIndex(const char* name) const
{
    if (!name) return -1;
    for (int i = 0; i < materials->Count(); ++i)
        if (KZMstrcmpi(materials->Item(i)->GetName(), name) == 0) return i;
    return -1;
}

void TKZMPolyMesh::ClearAllMaps()
{
    for (int i = 0; i < materials->Count(); ++i) {
        TKZMMaterial* material = materials->Get(i);
        if (!material) continue;
        for (int c = 0; c < material->GetChannelCount(); ++c) {
            material->GetChannel(c)->SetMapFileName("");
            material->GetChannel(c)->SetMapID(0);
        }
    }
}

// GetMaterial makes the same choice between the base class and the mesh's own list. The two must
// stay in step, or a count taken from one list would be used to index the other.
int TKZMPolyMesh::GetMaterialCount() const
{
    return BelongsToAnotherMesh() ? TVX_MeshRoot::GetMaterialCount() : materials->Count();
}

TKZMMaterial* TKZMPolyMesh::GetMaterial(int index) const
{
    return BelongsToAnotherMesh() ? TVX_MeshRoot::GetMaterial(index) : materials->Get(index);
}

// Returns false only for an index out of range (or when the base class does), leaving the source
// untouched. A material without a "Displacement" channel, or a null one, returns true with a
// default source, so true does not promise that there are pixels.
bool TKZMPolyMesh::GetDisplacementSource(int materialIndex, TVX_DisplacementSource& source) const
{
    if (BelongsToAnotherMesh()) return TVX_MeshRoot::GetDisplacementSource(materialIndex, source);
    if (materialIndex < 0 || materialIndex >= materials->Count()) return false;
    source = {};
    const TKZMMaterial* material = materials->Get(materialIndex);
    const TKZMMaterialChannel* channel = material ? material->GetChannelFromName("Displacement") : nullptr;
    if (!channel) return true;
    source.strength = channel->strength;
    source.offset = channel->offset;
    if (TKZMMaterialMapSource* map = channel->GetMapSource()) {
        source.pixels = map->GetPixels();
        source.width = map->GetWidth();
        source.height = map->GetHeight();
        source.bytesPerPixel = map->GetBytesPerPixel();
    }
    return true;
}

// ---- Welding -------------------------------------------------------------------------------

void TKZMPolyMesh::ResetWeldTargets()
{
    // Leaves the `welded` flag as it is; Unweld clears it separately.
    for (size_t v = 0; v < vertexInfo.size(); ++v) vertexInfo[v].weldTarget = static_cast<int32_t>(v);
}

// Moves each welded vertex onto its target, one step only and in index order. A target should
// therefore be its own target: if 3 led to 5 and 5 to 1, vertex 3 would copy the old position of 5
// before 5 had moved to 1.
void TKZMPolyMesh::UpdateWeldedVertices()
{
    if (!welded) return;
    const int n = GetVertexCount();
    for (int v = 0; v < n; ++v) {
        const int target = vertexInfo[static_cast<size_t>(v)].weldTarget;
        // A target outside the mesh counts as no weld, here and in UpdateWeldedFlags.
        if (target != v && target >= 0 && target < n)
            std::memcpy(baseVertices.Element(v), baseVertices.Element(target), 3 * sizeof(float));
    }
    UpdateWeldedFlags();
}

void TKZMPolyMesh::UpdateWeldedFlags()
{
    if (!welded) return;
    const int n = GetVertexCount();
    for (int v = 0; v < n; ++v) {
        const int target = vertexInfo[static_cast<size_t>(v)].weldTarget;
        // The whole flag word is replaced, so a flag set on a welded vertex alone is lost at the
        // next update; it has to be set on the target.
        if (target != v && target >= 0 && target < n)
            vertexInfo[static_cast<size_t>(v)].flags = vertexInfo[static_cast<size_t>(target)].flags;
    }
}

void TKZMPolyMesh::Unweld()
{
    // Comes first because it needs both the targets and the `welded` flag. It puts the welded
    // vertices where their targets are, so the surface does not jump when corners go back to their
    // own vertices.
    UpdateWeldedVertices();
    ResetWeldTargets();
    welded = false;
    BuildVertexPolygons();
    BuildPolygonEdges();
    InvalidateVisibleLookups();
}

int TKZMPolyMesh::WeldCoincidentVertices(float tolerance)
{
    return WeldToTargets(FindCoincidentVertexTargets(tolerance));
}

std::vector<int32_t> TKZMPolyMesh::FindCoincidentVertexTargets(float tolerance) const
{
    const int n = GetVertexCount();
    // The radii are measured from the low corner of the bounds, which CalculateBounds must have
    // set for the current positions.
    const float* origin = n > 0 ? boundsMin : nullptr;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    TKZMProximityTester tester(n, origin ? origin : zero, tolerance, 3.0f);
    for (int v = 0; v < n; ++v) tester.SetPoint(v, baseVertices.Element(v));
    tester.ProcessPoints();
    // Clusters joined through every close pair, each led by its lowest vertex.
    std::vector<int32_t> leader(static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) leader[static_cast<size_t>(v)] = v;
    auto find = [&](int v) {
        // Each step points a vertex at its leader's leader, which shortens the path for later
        // calls. With 7 leading to 5, 5 to 3 and 3 to 1, find(7) sets 7 to 3 and returns 1.
        while (leader[static_cast<size_t>(v)] != v) {
            leader[static_cast<size_t>(v)] = leader[static_cast<size_t>(leader[static_cast<size_t>(v)])];
            v = leader[static_cast<size_t>(v)];
        }
        return v;
    };
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n && tester.AreRadiiIdentical(j, k); ++k) {
            if (!tester.ArePointsIdentical(j, k)) continue;
            // j and k are places in the tester's order, not vertices, so they are turned back into
            // vertex indices before joining.
            const int a = find(tester.GetPointIndex(j));
            const int b = find(tester.GetPointIndex(k));
            // The higher leader follows the lower, which keeps the lowest vertex in front. Pairs
            // 4-9 and then 9-2 set 9 to 4 and 4 to 2. Closeness is passed along such a chain, so
            // the ends of a cluster may lie farther apart than the tolerance.
            if (a != b) leader[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
        }
    // Flattens the chains, so 9 in the example above names 2 directly. The weld updates follow a
    // target by one step and depend on this.
    for (int v = 0; v < n; ++v) leader[static_cast<size_t>(v)] = find(v);
    return leader;
}

// Replaces the weld of the whole mesh and returns how many vertices now point at another: targets
// 0, 0, 2, 2, 4 give 2. A list of the wrong length returns 0 and changes nothing. The target
// values themselves are stored unchecked.
int TKZMPolyMesh::WeldToTargets(const std::vector<int32_t>& targets)
{
    const int n = GetVertexCount();
    if (targets.size() != static_cast<size_t>(n)) return 0;
    int weldedCount = 0;
    for (int v = 0; v < n; ++v) {
        const int target = targets[static_cast<size_t>(v)];
        vertexInfo[static_cast<size_t>(v)].weldTarget = target;
        weldedCount += target != v;
    }
    // Set before the calls below, since UpdateWeldedFlags returns at once on a mesh that is not
    // welded.
    welded = true;
    UpdateWeldedFlags();
    BuildVertexPolygons();
    CalculateOpenEdges();
    BuildPolygonEdges();
    InvalidateVisibleLookups();
    return weldedCount;
}

// Writes the targets into the corners, so the weld no longer depends on vertexInfo. No vertex is
// removed: the ones welded away stay in the arrays, and the vertex count and indices do not
// change.
void TKZMPolyMesh::MakeWeldingpermanent()
{
    if (!welded) return;
    const int n = GetVertexCount();
    for (TKZMPolygon& polygon : polygons)
        for (int c = 0; c < polygon.count; ++c) {
            const int v = polygon.points[c].v;
            if (v < 0 || v >= n) continue;
            const int target = vertexInfo[static_cast<size_t>(v)].weldTarget;
            if (target >= 0 && target < n) polygon.points[c].v = target;
        }
    welded = false;
}

// ---- Groups ----------------------------------------------------------------------------------

void TKZMPolyMesh::ResolveGroupVertexMaps()
{
    // Works in four stages: find which compound groups lend to which simple ones, list the
    // polygons by group, build the vertex map of each simple group, then give each mapped vertex
    // to one group. Compound groups keep the map they had.
    const int groupCount = groups->Count();
    // A compound group (a name of several words) lends its polygons to every
    // simple group whose name is one of its words, ignoring case.
    std::unordered_map<std::string, std::vector<int>> simpleByName;
    std::vector<bool> compound(static_cast<size_t>(groupCount), false);
    for (int g = 0; g < groupCount; ++g) {
        TKZMGroup2* group = groups->GetGroup(g);
        if (!group) continue;
        const char* name = group->GetName();
        compound[static_cast<size_t>(g)] = StringContainsWhitespace(name);
        // Several groups may share a name once case is ignored, so each name keeps a list.
        if (!compound[static_cast<size_t>(g)]) simpleByName[Lower(name)].push_back(g);
    }
    std::vector<std::vector<int>> lenders(static_cast<size_t>(groupCount));
    for (int c = 0; c < groupCount; ++c) {
        if (!compound[static_cast<size_t>(c)]) continue;
        const std::string name = Lower(groups->GetGroup(c)->GetName());
        // i is the start of a word and j the place after its end. "Left Arm" gives "left" from 0
        // to 4 and "arm" from 5 to 8; separators at the end give an empty word, which is skipped.
        size_t i = 0;
        while (i < name.size()) {
            while (i < name.size() && IsWordSeparator(name[i])) ++i;
            size_t j = i;
            while (j < name.size() && !IsWordSeparator(name[j])) ++j;
            if (j > i) {
                auto found = simpleByName.find(name.substr(i, j - i));
                if (found != simpleByName.end())
                    for (int s : found->second) {
                        std::vector<int>& row = lenders[static_cast<size_t>(s)];
                        // A compound name that repeats a word would otherwise lend its polygons
                        // twice to the same group.
                        if (std::find(row.begin(), row.end(), c) == row.end()) row.push_back(c);
                    }
            }
            i = j;
        }
    }

    // Polygons by group, so each simple group visits only its own and its lenders'.
    const auto groupOf = [&](int p) {
        // A polygon with no valid group is left out of the lists. Count and Place share this
        // function because they must sort each polygon the same way.
        const int g = polygons[static_cast<size_t>(p)].group;
        return g >= 0 && g < groupCount ? g : -1;
    };
    TKZMStableBuckets grouped;
    grouped.Count(polygonCount, groupCount, groupOf);
    std::vector<int64_t> start(static_cast<size_t>(groupCount) + 1, 0);
    // The last entry is the total, so group g owns byGroup from start[g] up to start[g + 1].
    // Polygons in groups 1, 0, 1 give starts 0, 1, 3 and the list 1, 0, 2.
    for (int g = 0; g <= groupCount; ++g) start[static_cast<size_t>(g)] = grouped.Start(g);
    // A plain vector: a large block freed is kept for later arrays, and this
    // one would add its size to the import's peak.
    std::vector<int32_t> byGroup(static_cast<size_t>(grouped.Total()));
    grouped.Place(groupOf, byGroup.data());

    const int vertexCount = GetVertexCount();
    // A simple group's map: its own and its lenders' polygons' vertices,
    // ascending and each once, from a bit per vertex of the span the corners
    // cover (a group's vertices lie close together). The corners are read in
    // slices of the pool (bits and extremes do not depend on the order), the
    // bits read back in blocks at places counted before.
    const auto mapGroup = [&](int s) {
        TKZMGroup2* group = groups->GetGroup(s);
        std::vector<std::pair<int64_t, int64_t>> slices;  // ranges of byGroup
        const auto addSlices = [&](int g) {
            // A group of 70000 polygons becomes slices of 32768, 32768 and 4464.
            for (int64_t i = start[static_cast<size_t>(g)], end = start[static_cast<size_t>(g) + 1]; i < end;
                 i += kGroupSlice)
                slices.emplace_back(i, std::min(end, i + kGroupSlice));
        };
        addSlices(s);
        for (int c : lenders[static_cast<size_t>(s)]) addSlices(c);
        const int sliceCount = static_cast<int>(slices.size());
        const auto forEachCorner = [&](int slice, auto&& visit) {
            for (int64_t i = slices[static_cast<size_t>(slice)].first; i < slices[static_cast<size_t>(slice)].second;
                 ++i) {
                const TKZMPolygon& polygon = polygons[static_cast<size_t>(byGroup[static_cast<size_t>(i)])];
                for (int c = 0; c < polygon.count; ++c) {
                    // This is the corner's stored vertex, not its weld target. Indices outside the
                    // mesh are skipped, which keeps the bit positions below in range.
                    const int v = polygon.points[c].v;
                    if (v >= 0 && v < vertexCount) visit(v);
                }
            }
        };
        // The starting span is inverted, so a slice without a valid corner does not affect the
        // combined extremes.
        std::vector<std::pair<int, int>> spans(static_cast<size_t>(sliceCount), {vertexCount, -1});
        TKZMForEachIndex(sliceCount, [&](int slice) {
            std::pair<int, int>& span = spans[static_cast<size_t>(slice)];  // lowest and highest
            forEachCorner(slice, [&](int v) {
                span.first = std::min(span.first, v), span.second = std::max(span.second, v);
            });
        }, 1);
        int low = vertexCount, high = -1;
        for (const auto& [sliceLow, sliceHigh] : spans) low = std::min(low, sliceLow), high = std::max(high, sliceHigh);
        // Vertices 100 to 230 need 130 / 64 + 1 = 3 words. If no corner was valid, high stays
        // below low, there are no words and the map comes out empty.
        std::vector<uint64_t> present(high >= low ? static_cast<size_t>(high - low) / 64 + 1 : 0, 0);
        if (sliceCount == 1) {
            // One thread writes the bits: no atomic needed (most groups of a
            // figure are one slice).
            forEachCorner(0, [&](int v) {
                present[static_cast<size_t>(v - low) >> 6] |= uint64_t{1} << ((v - low) & 63);
            });
        } else {
            TKZMForEachIndex(sliceCount, [&](int slice) {
                forEachCorner(slice, [&](int v) {
                    // Two slices may set bits in the same word, so a plain |= could lose one.
                    // Relaxed order is enough because the words are read only after the pass has
                    // ended.
                    std::atomic_ref<uint64_t>(present[static_cast<size_t>(v - low) >> 6])
                        .fetch_or(uint64_t{1} << ((v - low) & 63), std::memory_order_relaxed);
                });
            }, 1);
        }
        const int words = static_cast<int>(present.size());
        const int blocks = (words + kGroupWordBlock - 1) / kGroupWordBlock;
        std::vector<int64_t> first(static_cast<size_t>(blocks) + 1, 0);
        TKZMForEachIndex(blocks, [&](int b) {
            int64_t bits = 0;
            for (int w = b * kGroupWordBlock, end = std::min(words, (b + 1) * kGroupWordBlock); w < end; ++w)
                bits += std::popcount(present[static_cast<size_t>(w)]);
            // Stored one place up, so the running sum below turns counts into starting places:
            // blocks of 5 and 3 vertices give 0, 5, 8, and the last entry is the size of the map.
            first[static_cast<size_t>(b) + 1] = bits;
        }, 1);
        for (int b = 0; b < blocks; ++b) first[static_cast<size_t>(b) + 1] += first[static_cast<size_t>(b)];
        group->CreateVertexMap(static_cast<int>(first.back()));
        TKZMForEachIndex(blocks, [&](int b) {
            int32_t* out = group->vertexMap.data() + first[static_cast<size_t>(b)];
            // Blocks write separate parts of the map. Clearing the lowest set bit each time yields
            // rising vertices: with low = 100, bit 2 of word 2 is 100 + 128 + 2 = 230.
            for (int w = b * kGroupWordBlock, end = std::min(words, (b + 1) * kGroupWordBlock); w < end; ++w)
                for (uint64_t word = present[static_cast<size_t>(w)]; word; word &= word - 1)
                    *out++ = low + w * 64 + std::countr_zero(word);
        }, 1);
    };
    // Groups of many polygons one after another, each over the whole pool;
    // the others side by side, each on one thread (the passes inside a job
    // run on its own thread).
    std::vector<int> large, small;
    for (int g = 0; g < groupCount; ++g) {
        if (!groups->GetGroup(g) || compound[static_cast<size_t>(g)]) continue;
        // Lenders' polygons count too, since mapGroup reads them as well; a small group with big
        // lenders can be a large job.
        int64_t polygonsRead = start[static_cast<size_t>(g) + 1] - start[static_cast<size_t>(g)];
        for (int c : lenders[static_cast<size_t>(g)])
            polygonsRead += start[static_cast<size_t>(c) + 1] - start[static_cast<size_t>(c)];
        (polygonsRead >= 2 * kGroupSlice ? large : small).push_back(g);
    }
    TKZMForEachIndex(static_cast<int>(small.size()), [&](int i) { mapGroup(small[static_cast<size_t>(i)]); },
                     1);  // a group is thousands of corners: worth a slice of its own
    for (int g : large) mapGroup(g);

    // A vertex belongs to the first group (in list order) whose map holds it.
    TKZMForEachRange(static_cast<int>(vertexInfo.size()), [&](int from, int to) {
        // Marks left from an earlier run would make the first group ignore its own vertices.
        for (int v = from; v < to; ++v) vertexInfo[static_cast<size_t>(v)].flags &= ~TKZMVertex_Mark;
    }, TKZMLightGrain);
    for (int g = 0; g < groupCount; ++g) {
        TKZMGroup2* group = groups->GetGroup(g);
        if (!group) continue;
        const auto mark = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const int v = group->GetVertexMap(i);
                if (v < 0 || v >= vertexCount) continue;
                uint32_t& flags = vertexInfo[static_cast<size_t>(v)].flags;
                // If groups 0 and 2 both hold vertex 12, group 0 sets the mark and group 2 finds
                // it set and ignores its entry. The loop over groups must therefore stay in list
                // order; only the entries within one group may run side by side.
                if (flags & TKZMVertex_Mark)
                    group->SetIgnoreVertexMap(i, true);
                else
                    flags |= TKZMVertex_Mark;
            }
        };
        // A map made above holds each vertex once, so its entries are marked
        // side by side; a compound group's kept map may repeat a vertex, and
        // then its later entry is the one ignored: in order.
        if (compound[static_cast<size_t>(g)])
            mark(0, group->GetVertexMapSize());
        else
            TKZMForEachRange(group->GetVertexMapSize(), mark, TKZMLightGrain);
    }
}

// Goes from the last group to the first, so the earliest of several equal names stays unchanged.
// Three groups named "Arm" end as "Arm", "Arm (2)" and "Arm (1)": the last takes (1), and the
// middle one finds that taken.
void TKZMPolyMesh::MakeGroupNamesUnique()
{
    const int count = fileGroups->Count();
    for (int g = count - 1; g >= 0; --g) {
        TKZMGroup* group = (*fileGroups)[g];
        const std::string own = group->GetName();
        std::string candidate = own;
        int counter = 0;
        for (bool conflict = true; conflict;) {
            conflict = false;
            for (int other = 0; other < count; ++other) {
                if (other != g && KZMstrcmpi((*fileGroups)[other]->GetName(), candidate.c_str()) == 0) {
                    candidate = own + " (" + std::to_string(++counter) + ")";
                    conflict = true;
                    // A new candidate may clash with a group already passed, so the scan starts
                    // again from the first group. The rising counter gives a fresh name each time,
                    // so the search ends.
                    break;
                }
            }
        }
        // Passed through "%s" so that a percent sign in a name is not read as a format.
        group->SetName("%s", candidate.c_str());
    }
}

void TKZMPolyMesh::MakeOneGroup()
{
    groups->DeleteAll();
    auto* group = new TKZMGroup2;
    group->groupIndex = 0;
    groups->AddItem(group);
    // The old numbers refer to groups that were just deleted; index 0 is now the only valid one.
    for (TKZMPolygon& polygon : polygons) polygon.group = 0;
    AfterRawBuild();
    BuildVisiblePolygons(false);
}

// Uses the custom polygon flags as scratch space, so their earlier values are lost. A polygon
// stays visible if at least one of its vertices is in the map of a group that is looked at;
// entries marked as ignored count too.
void TKZMPolyMesh::HideAllPolygonsWithoutWeightMaps(bool skipFirstGroup)
{
    // The loops below read the polygons around each vertex, so that table has to exist first.
    EnsureVertexPolygons();
    for (int p = 0; p < polygonCount; ++p) SetCustomPFlagToFalse(p);
    const int vertexCount = GetVertexCount();
    for (int g = skipFirstGroup ? 1 : 0; g < groups->Count(); ++g) {
        TKZMGroup2* group = groups->GetGroup(g);
        if (!group) continue;
        for (int i = 0; i < group->GetVertexMapSize(); ++i) {
            const int v = group->GetVertexMap(i);
            if (v < 0 || v >= vertexCount) continue;
            const int32_t* around = GetVertexPolygons(v);
            for (int k = 0; k < GetVertexPolygonCount(v); ++k) SetCustomPFlagToTrue(around[k]);
        }
    }
    // The hidden bit is only added, so a polygon that was hidden before stays hidden even if a map
    // touches it.
    for (int p = 0; p < polygonCount; ++p)
        if (!GetCustomPFlag(p)) polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
    // The visible list has to follow the hidden bits just changed.
    BuildVisiblePolygons(false);
}
