// The displacement preview: every vertex pushed along its normal by the grey
// value its material's displacement map has at its texture positions, kept in
// displacementDeltas and recomputed lazily, octree leaf by octree leaf.
#include <algorithm>
#include <cmath>

#include "core/TVX_Collisions.h"
#include "mesh/TVX_MeshRoot.h"

// Invalidation and recomputation are kept apart here. Invalidating widens the invalid region and
// clears the valid bit of octree nodes; a later validation walks the tree and recomputes the
// vertices reached from leaves whose bit is clear. The valid bits decide which leaves are redone,
// while the region only accumulates boxes and is reset once validation ends. Validation needs the
// octree and the vertex-to-polygons table, and it holds the General flag channel for the whole
// walk. These two counters restart with every validation.
int32_t TotalValidatedNodes = 0;
int32_t TotalValidatedVertices = 0;

namespace {

// Beyond any real mesh: the invalid region's "everything" and "empty" boxes
// are this many bounding-box diagonals wide.
constexpr float kRegionReach = 1000000.0f;

// Limits a coordinate to 0..size - 1, so the caller must already have ruled out an empty picture.
float ClampIntoPicture(float value, int size)
{
    if (!(value > 0.0f)) return 0.0f;  // also a coordinate that is not a number
    const float last = static_cast<float>(size - 1);
    return value > last ? last : value;
}

}  // namespace

// The state of one validation pass: the current material and what its
// displacement map gives.
struct TVX_DisplacementPass {
    int material = -1;
    TVX_DisplacementSource source;
    float scale = 0.0f;  // boundsDiagonal x strength
};

void GetRawdisplacementPixelFromGreyscaleRGBMap(unsigned char& out, const unsigned char* pixels, int width, int height,
                                                float x, float y, int bytesPerPixel)
{
    out = 0;
    if (!pixels || width <= 0 || height <= 0) return;
    bytesPerPixel = std::clamp(bytesPerPixel, 1, 4);
    // Pixel centres lie at half coordinates, hence the shift. With width 4, x = 2.0 becomes 1.5,
    // which blends pixels 1 and 2 equally; x = 0.5 becomes 0 and gives pixel 0 alone.
    x = ClampIntoPicture(x - 0.5f, width);
    y = ClampIntoPicture(y - 0.5f, height);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // In the last column or row the neighbour is the pixel itself, which keeps the reads inside
    // the picture.
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int px, int py) {
        // The cast comes first so that the whole index is computed in size_t and a large picture
        // cannot overflow int.
        return static_cast<float>(pixels[(static_cast<size_t>(py) * width + px) * bytesPerPixel]);
    };
    // Interpolated as a + (b - a) f, so equal neighbours give their value exactly.
    const float bottom = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float top = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    const float value = std::clamp(bottom + (top - bottom) * fy, 0.0f, 255.0f);
    out = static_cast<unsigned char>(value);
}

void TVX_MeshRoot::InvalidateCubeInOSpace(const float* min, const float* max)
{
    if (!min || !max) return;
    for (int axis = 0; axis < 3; ++axis) {
        invalidRegionMin[axis] = std::min(invalidRegionMin[axis], min[axis]);
        invalidRegionMax[axis] = std::max(invalidRegionMax[axis], max[axis]);
    }
    // Walk: overlapping nodes lose their display and valid bit and pass on
    // to their children; other subtrees are left alone.
    auto walk = [&](auto&& self, OctreeNode* node) -> void {
        if (!node || !Tarvix_BoxCollision3(node->cellMin, node->cellMax, min, max)) return;
        node->InvalidateDisplayList();
        // Validation consults this bit on leaves only; on a node with children it has no effect
        // there.
        node->flags &= ~OctreeNode::kDisplacementValid;
        if (node->HasChildren())
            for (OctreeNode* child : node->children) self(self, child);
    };
    walk(walk, octree.get());
}

void TVX_MeshRoot::InvalidateAllInOSpace()
{
    for (int axis = 0; axis < 3; ++axis) {
        invalidRegionMin[axis] = -kRegionReach * boundsDiagonal;
        invalidRegionMax[axis] = kRegionReach * boundsDiagonal;
    }
    // Every node, even when a zero diagonal makes the region a single point.
    InvalidateOctreeNodeDisplay(octree.get(), true);
}

// The result depends on boundsDiagonal as well as on the materials, so it goes stale when either
// changes. With a diagonal of 10 and mapped strengths 0.1 and 0.3 it is 3.
void TVX_MeshRoot::UpdateDisplacementMapHelpers()
{
    float largest = 0.0f;
    const int materials = GetMaterialCount();
    for (int m = 0; m < materials; ++m) {
        TVX_DisplacementSource source;
        if (GetDisplacementSource(m, source) && source.pixels)
            largest = std::max(largest, boundsDiagonal * source.strength);
    }
    maxDisplacement = largest;
}

void TVX_MeshRoot::ValidateAllInOSpace(bool)
{
    // Deltas that are missing or sized for another vertex count cannot be reused. All valid bits
    // must go too, otherwise leaves still marked valid would be skipped and their new entries
    // never computed.
    if (displacementDeltas.count == 0 || displacementDeltas.count != GetVertexCount()) {
        InvalidateAllInOSpace();
        displacementDeltas.SetSize(GetVertexCount(), false, true);
    }
    // A fresh stamp lets each vertex be computed once per pass, even when polygons of several
    // leaves share it. Nothing called during the walk may restart this channel.
    StartUsingCFlags(eCFlag_Channel_General);
    TVX_DisplacementPass pass;
    TotalValidatedNodes = 0;
    TotalValidatedVertices = 0;
    if (!octree) BuildOctree();
    EnsureVertexPolygons();
    ValidateDisplacementDeltas(octree.get(), pass);
    // Leaves the region inside out, minimum above maximum, so that it counts as empty. With a
    // diagonal of 2 the minimum is 2000000, and the next invalidated box replaces it through
    // std::min and std::max.
    for (int axis = 0; axis < 3; ++axis) {
        invalidRegionMin[axis] = kRegionReach * boundsDiagonal;
        invalidRegionMax[axis] = -kRegionReach * boundsDiagonal;
    }
}

void TVX_MeshRoot::ValidateDisplacementDeltas(OctreeNode* node, TVX_DisplacementPass& pass)
{
    if (!node) return;
    // Inner nodes only pass the call on. Leaves that are empty or still valid end the recursion.
    if (node->HasChildren() || node->PolygonRangeCount() == 0 || (node->flags & OctreeNode::kDisplacementValid)) {
        if (node->HasChildren())
            for (OctreeNode* child : node->children) ValidateDisplacementDeltas(child, pass);
        return;
    }
    node->flags |= OctreeNode::kDisplacementValid;
    ++TotalValidatedNodes;
    const int vertexCount = GetVertexCount();
    const int textureCount = GetTVertexCount();
    // The range indexes visiblePolygons in the order the octree build gave it, so the array and
    // the tree must come from the same build.
    for (int i = node->firstPolygon; i < node->endPolygon; ++i) {
        const int p = visiblePolygons[static_cast<size_t>(i)];
        const int material = vGetPolyM(p);
        // The source is looked up only when the material changes, and the pass carries it across
        // leaves. Clearing it first means a failed lookup leaves null pixels rather than the
        // previous material's map.
        if (material != pass.material) {
            pass.source = {};
            pass.scale = 0.0f;
            pass.material = material;
            TVX_DisplacementSource source;
            if (GetDisplacementSource(material, source)) {
                pass.source = source;
                pass.scale = boundsDiagonal * source.strength;
            }
        }
        const int corners = vGetPolyN(p);
        for (int c = 0; c < corners; ++c) {
            const int v = vGetPolyV(p, c);
            if (v < 0 || v >= vertexCount || CFlag_TestVertex(eCFlag_Channel_General, v)) continue;
            CFlag_FlagVertex(eCFlag_Channel_General, v);
            ++TotalValidatedVertices;
            float delta[3] = {};
            int samples = 0;
            const float* normal = vertexNormals.Element(v);
            const int n = GetVertexPolygonCount(v);
            const int32_t* polygons = GetVertexPolygons(v);
            // Without a map the loop is skipped and the zero delta is still stored below, which
            // wipes any earlier displacement.
            for (int k = 0; k < n && pass.source.pixels; ++k) {
                const int q = polygons[k];
                const int qCorners = vGetPolyN(q);
                for (int j = 0; j < qCorners; ++j) {
                    // Every corner at the vertex is sampled, because corners along a texture seam
                    // can have different texture vertices; the mean gives the vertex a single
                    // offset.
                    if (vGetPolyV(q, j) != v) continue;
                    // A corner without texture coordinates has nothing to sample.
                    const int t = vGetPolyVT(q, j);
                    if (t < 0 || t >= textureCount) continue;
                    const float* uv = textureVertices.Element(t);
                    unsigned char grey = 0;
                    // Texture coordinates are scaled to pixels. Those outside 0..1 take the border
                    // pixels, since the sampler clamps and does not repeat the picture.
                    GetRawdisplacementPixelFromGreyscaleRGBMap(
                        grey, pass.source.pixels, pass.source.width, pass.source.height,
                        static_cast<float>(pass.source.width) * uv[0], static_cast<float>(pass.source.height) * uv[1],
                        pass.source.bytesPerPixel);
                    // The offset is the grey level that causes no movement. With offset 0.5 and
                    // scale 2, grey 255 moves the vertex 1.0 along its normal and grey 0 moves it
                    // 1.0 against it.
                    const float amount = (static_cast<float>(grey) / 255.0f - pass.source.offset) * pass.scale;
                    for (int axis = 0; axis < 3; ++axis) delta[axis] += amount * normal[axis];
                    ++samples;
                }
            }
            if (samples > 0)
                for (float& d : delta) d /= static_cast<float>(samples);
            float* out = displacementDeltas.Element(v);
            out[0] = delta[0];
            out[1] = delta[1];
            out[2] = delta[2];
        }
    }
}
