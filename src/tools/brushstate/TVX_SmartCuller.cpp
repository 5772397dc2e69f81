/*
 * Works out which vertices or polygons of a mesh one brush dab touches, and how strongly, by
 * flooding outwards from a starting polygon. The mesh and starting point are set first, then the
 * orientation, which reads both, then the brush, whose depth fade is measured through the
 * orientation's matrix. The fill projects each corner it meets into brush space, looks it up in
 * copies of the brush tip and goes on through the corners the tip accepts. Results are appended to
 * the shared AffectedList, and visited elements are marked in flag channel 1 of the mesh, so one
 * fill at a time may use them.
 */
#include "tools/brushstate/TVX_SmartCuller.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "app/TVX_Application.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/brushstate/TVX_ToolMath.h"
#include "tools/TVX_Tool.h"

namespace smart_culler {

void Identity(float* m) { TVX_ToolMath_Identity(m); }

TVX_Vector3 Transform(const float* m, const TVX_Vector3& p) { return TVX_ToolMath_Transform(m, p); }

TVX_Vector3 Normalized(const TVX_Vector3& v)
{
    float l2 = Dot(v, v);
    // A zero vector has no direction and comes back unchanged, which avoids a division by zero;
    // callers then get a zero axis rather than NaNs.
    if (l2 <= 0.0f) return v;
    float inv = 1.0f / std::sqrt(l2);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// Points are multiplied as row vectors, so the offset belongs in elements 12 to 14, the ones
// BrushVertexWeight adds last when it projects a position.
void Translation(float* m, float x, float y, float z)
{
    Identity(m);
    m[12] = x, m[13] = y, m[14] = z;
}

void Scale(float* m, float s)
{
    Identity(m);
    m[0] = m[5] = m[10] = s;
}

// The output must be a different array from the input: elements are written while others are still
// to be read, so transposing in place would copy some values over their partners.
void Transpose(const float* m, float* out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = m[4 * j + i];
}

// out = a then b (a applies first).
void Then(const float* a, const float* b, float* out)
{
    // The product is built in a local array first, so the output may be one of the inputs.
    // PrepareBrushOrientation relies on this when it chains steps onto worldToBrush and
    // brushToWorld.
    float r[16];
    KZMMatrix_MultiplyMatrix4x4(a, b, r);
    std::copy(r, r + 16, out);
}

float SegmentDistance2(float ax, float ay, float bx, float by)
{
    // Squared distance from (0, 0) to segment a-b.
    float dx = bx - ax, dy = by - ay;
    float l2 = dx * dx + dy * dy;
    float inv = l2 <= 1e-30f ? 1e20f : 1.0f / l2;
    // Clamping keeps the nearest point on the segment rather than on its endless line. From (-1,
    // 1) to (3, 1), t is 4 / 16 = 0.25, the nearest point is (0, 1) and the squared distance is 1.
    float t = std::clamp(-(ax * dx + ay * dy) * inv, 0.0f, 1.0f);
    float px = ax + t * dx, py = ay + t * dy;
    return px * px + py * py;
}

}  // namespace smart_culler

// All five matrices start as identity, so a brush prepared before any orientation still measures
// its depth fade with defined values.
TVX_SmartCuller::TVX_SmartCuller()
{
    for (float* m : {worldToBrush, brushToWorld, rotation, rotationTranspose, alignment}) smart_culler::Identity(m);
}

// Remembers the last dynamic_cast, keyed by the mesh's address. PrepareMesh and PrepareBrush
// forget it, since a new mesh could be created at the address of a deleted one and would otherwise
// get the old answer. A null mesh gives null.
TVX_Mesh* TVX_SmartCuller::SceneMesh(TVX_MeshRoot* m) const
{
    if (m != sceneMeshKey) {
        sceneMeshKey = m;
        sceneMeshValue = dynamic_cast<TVX_Mesh*>(m);
    }
    return sceneMeshValue;
}

// Must run before PrepareBrushOrientation, which takes the polygon's normal and the point from
// here. The polygon index is stored unchecked; the orientation and the fill each test its range
// before using it. Without a point, the world origin is used.
void TVX_SmartCuller::PrepareMesh(TVX_MeshRoot* newMesh, int polygon, const TVX_Vector3* point)
{
    sceneMeshKey = nullptr;
    sceneMeshValue = nullptr;
    mesh = newMesh;
    startingPolygon = polygon;
    startingPoint = point ? *point : TVX_Vector3{0, 0, 0};
}

// Copies all that the fill needs from the tip, so later changes to the caller's images do not
// reach a running dab. Both pixel arrays, when given, must hold width times height bytes. A
// missing simplified tip is left at zeros, and then every lookup is refused.
void TVX_SmartCuller::PrepareBrush(float hard, float size, float viewportAspect, int width, int height,
                                   const uint8_t* tipPixels, const uint8_t* simplifiedPixels)
{
    hardness = hard;
    hardnessBoost = TVX_BrushShapeManager::HardnessBoost(hard);
    // Tabulates the boosted amplitude of each possible tip byte once, instead of working it out
    // per vertex. With a boost of 1, a byte of 100 becomes 200 / 255, about 0.78, while 200 would
    // become 400 and is capped to 255, giving 1.
    for (int v = 0; v < 256; ++v) amplitudeOf[v] = static_cast<float>(std::min(255, v * (hardnessBoost + 1))) / 255.0f;
    // Read once per dab: the fill looks the tip up for every vertex.
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    flipX = tiles && tiles->FlipBrushTextureX;
    flipY = tiles && tiles->FlipBrushTextureY;
    sceneMeshKey = nullptr;
    sceneMeshValue = nullptr;
    brushSize = size;
    tipWidth = std::max(1, width);
    tipHeight = std::max(1, height);
    const size_t n = static_cast<size_t>(tipWidth) * tipHeight;
    tip.assign(n, 0);
    simplifiedTip.assign(n, 0);
    if (tipPixels) std::copy(tipPixels, tipPixels + n, tip.begin());
    if (simplifiedPixels) std::copy(simplifiedPixels, simplifiedPixels + n, simplifiedTip.begin());
    // The longer side of the tip takes the full brush size and the other shrinks in proportion, so
    // the tip is not stretched: 256 by 128 pixels gives aspects 1 and 0.5.
    if (tipHeight < tipWidth) {
        xAspect = 1.0f;
        yAspect = static_cast<float>(tipHeight) / tipWidth;
    } else {
        xAspect = static_cast<float>(tipWidth) / tipHeight;
        yAspect = 1.0f;
    }
    halfWidth = size * xAspect;
    // The viewport aspect is height over width, so dividing by it makes the footprint taller in
    // brush units on a wide viewport. At an aspect of 0.5 the half height is twice the size. An
    // aspect of zero or less counts as 1.
    halfHeight = size / (viewportAspect > 0.0f ? viewportAspect : 1.0f) * yAspect;
    // Maps the footprint's full width onto the tip's columns. A half width of 0.25 and 64 columns
    // give 0.5 / 0.25 * 64 = 128 pixels per unit, so x from -0.25 to 0.25 runs from 0 to 64. An
    // empty footprint gets 0 and reads the first column.
    pixelsPerUnitX = halfWidth > 0.0f ? 0.5f / halfWidth * tipWidth : 0.0f;
    pixelsPerUnitY = halfHeight > 0.0f ? 0.5f / halfHeight * tipHeight : 0.0f;
    // Comes last because it needs the new brushSize. It also reads brushToWorld, so the
    // orientation has to be in place by now.
    PrepareDepthFade();
}

void TVX_SmartCuller::PrepareBrush(TVX_Tool* tool)
{
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    // Without a tool or a shape manager the previous brush stays in force unchanged.
    if (!tool || !shapes) return;
    const TVX_ByteImage& t = shapes->brushTip;
    const TVX_ByteImage& s = shapes->simplifiedTip;
    float aspect = shapes->strokeOverlay.width > 0
                       ? static_cast<float>(shapes->strokeOverlay.height) / shapes->strokeOverlay.width
                       : 1.0f;
    // The simplified tip is handed over just when its byte count equals the tip's, because it is
    // read with the tip's width and height; otherwise it counts as missing and the footprint
    // accepts nothing.
    PrepareBrush(tool->GetEffectiveHardness(), tool->GetEffectiveSize(), aspect, t.width, t.height,
                 t.pixels.empty() ? nullptr : t.pixels.data(), s.pixels.size() == t.pixels.size() ? s.pixels.data() : nullptr);
}

// Turns the brush size into a world distance by carrying a point at that offset, and the origin,
// back to world space. Half their distance is the depth over which the dab fades: points 4 apart
// give a range of 2 and an inverse of 0.5. A vanishing range stores 0 for both, which makes every
// depth 0 and so switches the fade off.
void TVX_SmartCuller::PrepareDepthFade()
{
    TVX_Vector3 a = smart_culler::Transform(brushToWorld, {brushSize, 0, 0});
    TVX_Vector3 b = smart_culler::Transform(brushToWorld, {0, 0, 0});
    TVX_Vector3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    float range = 0.5f * std::sqrt(Dot(d, d));
    if (range > 1e-30f) {
        depthFadeRange = range;
        inverseDepthFadeRange = 1.0f / range;
    } else {
        depthFadeRange = inverseDepthFadeRange = 0.0f;
    }
}

// Builds a rotation that turns the surface normal, once taken into view space, onto the z axis.
// Its columns are two side axes and that normal. A normal already along view z, (0, 0, 1), gives
// side axes (1, 0, 0) and (0, 1, 0), hence the identity. The normal is transformed like a point,
// so viewRotation must carry no translation.
void TVX_SmartCuller::CalculateBrushOrientationRotationMatrix(float* out, const float* viewRotation,
                                                              const TVX_Vector3& normal)
{
    TVX_Vector3 v = smart_culler::Transform(viewRotation, normal);
    TVX_Vector3 minusV{-v.x, -v.y, -v.z};
    TVX_Vector3 a = Cross(minusV, TVX_Vector3{0, 1, 0});
    // A normal along the view's up axis leaves no side direction: take the
    // side axis as the reference instead, so the tip keeps its extent.
    if (Dot(a, a) <= 1e-12f) a = Cross(TVX_Vector3{1, 0, 0}, minusV);
    a = smart_culler::Normalized(a);
    TVX_Vector3 b = smart_culler::Normalized(Cross(a, minusV));
    smart_culler::Identity(out);
    const TVX_Vector3 columns[3] = {a, b, v};
    for (int c = 0; c < 3; ++c) {
        out[0 * 4 + c] = columns[c].x;
        out[1 * 4 + c] = columns[c].y;
        out[2 * 4 + c] = columns[c].z;
    }
}

// Sets where the footprint lies and which way it faces. Unaligned, it stays flat on the screen,
// and the shift by fx and fy puts its centre at (0, 0), where the tip lookup expects it. Aligned,
// it is laid on the starting polygon and centred on the starting point, and fx and fy play no
// part. Without a viewport the earlier matrices stay, apart from the alignment.
void TVX_SmartCuller::PrepareBrushOrientation(TVX_Viewport* viewport, bool align, float fx, float fy)
{
    smart_culler::Identity(alignment);
    if (!viewport) return;
    float shift[16];
    smart_culler::Translation(shift, -fx, -fy, 0.0f);
    smart_culler::Then(viewport->CombinedMatrix, shift, worldToBrush);
    std::copy(viewport->InverseCombinedMatrix, viewport->InverseCombinedMatrix + 16, brushToWorld);
    std::copy(viewport->RotationMatrix, viewport->RotationMatrix + 16, rotation);
    std::copy(viewport->InverseRotationMatrix, viewport->InverseRotationMatrix + 16, rotationTranspose);
    zDirection = viewport->ViewDirection;
    if (!align) return;
    // View-independent fallback: with no mesh, or a polygon outside the normals, the brush is
    // aligned to world z.
    TVX_Vector3 normal{0, 0, 1};
    if (mesh && startingPolygon >= 0 && startingPolygon < mesh->polygonNormals.count)
        normal = mesh->polygonNormals.begin_Vector()[startingPolygon];
    CalculateBrushOrientationRotationMatrix(alignment, viewport->RotationMatrix, normal);
    smart_culler::Then(viewport->RotationMatrix, alignment, rotation);
    // The transpose stands in for the inverse, which holds because both factors are rotations.
    smart_culler::Transpose(rotation, rotationTranspose);
    const float zoom = viewport->GetZoomFactor();
    float t[16], s[16], c[16];
    smart_culler::Translation(t, -startingPoint.x, -startingPoint.y, -startingPoint.z);
    smart_culler::Scale(s, zoom != 0.0f ? 1.0f / zoom : 1.0f);
    smart_culler::Translation(c, 0, 0, -viewport->CameraDistance);
    // The order matters: the starting point is moved to the origin first, so that the rotation and
    // the zoom turn and scale about it and leave it in place. Then the brush is pushed back by the
    // camera distance and projected as the viewport would.
    smart_culler::Then(t, rotation, worldToBrush);
    smart_culler::Then(worldToBrush, s, worldToBrush);
    smart_culler::Then(worldToBrush, c, worldToBrush);
    smart_culler::Then(worldToBrush, viewport->ProjectionMatrix, worldToBrush);
    // The third column is the world direction that becomes brush z, here the starting polygon's
    // normal. From now on the backface test and the depth fade work against the surface instead of
    // the view.
    zDirection = {rotation[2], rotation[6], rotation[10]};
    float inverseProjection[16];
    if (!KZMMatrix_Invert4x4(inverseProjection, viewport->ProjectionMatrix)) smart_culler::Identity(inverseProjection);
    smart_culler::Translation(c, 0, 0, viewport->CameraDistance);
    smart_culler::Scale(s, zoom);
    smart_culler::Translation(t, startingPoint.x, startingPoint.y, startingPoint.z);
    // Undoes the forward chain step by step from its far end: projection, camera distance, zoom,
    // rotation, starting point. A step added to worldToBrush needs its opposite here at the
    // mirrored position.
    smart_culler::Then(inverseProjection, c, brushToWorld);
    smart_culler::Then(brushToWorld, s, brushToWorld);
    smart_culler::Then(brushToWorld, rotationTranspose, brushToWorld);
    smart_culler::Then(brushToWorld, t, brushToWorld);
}

// Weakens the brush with distance from the starting point along zDirection, the same on both
// sides. With hardness 0.5, a vertex at half the range has t = 0.5 and gets 0.5 * 0.5 + 0.5 =
// 0.75. Just inside the range the factor nears the hardness, not 0; at the range and beyond it
// drops to 0.
float TVX_SmartCuller::GetDepthFactorForVertex(const TVX_Vector3& p) const
{
    TVX_Vector3 d{p.x - startingPoint.x, p.y - startingPoint.y, p.z - startingPoint.z};
    float depth = std::fabs(Dot(d, zDirection)) * inverseDepthFadeRange;
    float t = 1.0f - std::clamp(depth, 0.0f, 1.0f);
    if (t < 1e-30f) return 0.0f;
    return (1.0f - t) * hardness + t;
}

float TVX_SmartCuller::SingleClick_GetAmpFromCoords(float x, float y, const uint8_t* pixels, int width, int height,
                                                    uint8_t boost)
{
    // Negative coordinates are refused before the cast, because truncation would turn -0.5 into
    // column 0 and widen the tip by a pixel.
    if (!pixels || x < 0.0f || y < 0.0f) return 0.0f;
    int column = static_cast<int>(x), row = static_cast<int>(y);
    if (column >= width || row >= height) return 0.0f;
    // Reads the flip settings on each call, unlike the fill, which uses the copies PrepareBrush
    // made.
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (tiles && tiles->FlipBrushTextureX) column = width - 1 - column;
    if (tiles && tiles->FlipBrushTextureY) row = height - 1 - row;
    int v = pixels[column + width * row];
    return static_cast<float>(std::min(255, v * (boost + 1))) / 255.0f;
}

// Answers two questions: the result says whether the simplified shape covers the point, and
// amplitude how strong the tip is there. A covered pixel may have amplitude 0, which lets the fill
// cross holes in the tip. Amplitude can also be set when the result is false.
bool TVX_SmartCuller::GetAmplitude_With_Simplified_Shape(float& amplitude, float ox, float oy, float x, float y) const
{
    // The offset moves the footprint's left edge to column 0. With a half width of 0.25 and 128
    // pixels per unit, x = 0.125 reads column 48, or 15 of 64 when flipped, and x = 0.25 gives 64,
    // which is outside.
    const float px = (x + halfWidth - ox) * pixelsPerUnitX;
    const float py = (y + halfHeight - oy) * pixelsPerUnitY;
    amplitude = 0.0f;
    if (px < 0.0f || py < 0.0f || tip.empty()) return false;
    int column = static_cast<int>(px), row = static_cast<int>(py);
    if (column >= tipWidth || row >= tipHeight) return false;
    if (flipX) column = tipWidth - 1 - column;
    if (flipY) row = tipHeight - 1 - row;
    const size_t index = static_cast<size_t>(column + tipWidth * row);
    amplitude = amplitudeOf[tip[index]];
    return simplifiedTip[index] != 0;
}

// Finds where the brush centre, (0, 0) in brush space, falls inside a triangle and returns that
// point with its depth. The output is untouched when there is no hit.
bool TVX_SmartCuller::Get2DCollisionPointWithTriangle(const TVX_Vector3& a, const TVX_Vector3& b,
                                                      const TVX_Vector3& c, float, float, const float* m,
                                                      TVX_Vector3& out)
{
    TVX_Vector3 A = smart_culler::Transform(m, a), B = smart_culler::Transform(m, b), C = smart_culler::Transform(m, c);
    float minX = std::min({A.x, B.x, C.x}), maxX = std::max({A.x, B.x, C.x});
    float minY = std::min({A.y, B.y, C.y}), maxY = std::max({A.y, B.y, C.y});
    // Cheap rejection by bounding box, with a small margin so that a centre lying on an edge still
    // reaches the finer tests.
    if (maxX < -0.001f || minX > 0.001f || maxY < -0.001f || minY > 0.001f) return false;
    using smart_culler::SegmentDistance2;
    float d2 = std::min({SegmentDistance2(A.x, A.y, B.x, B.y), SegmentDistance2(B.x, B.y, C.x, C.y),
                         SegmentDistance2(C.x, C.y, A.x, A.y)});
    // Within 1/1024 of an edge the centre counts as a hit, so it cannot slip between two
    // neighbouring triangles. The depth is then the plain average of the corners. Triangles seen
    // edge-on are caught here too, before the determinant below would refuse them.
    if (d2 < 1.0f / (1 << 20)) {
        out = {0.0f, 0.0f, (A.z + B.z + C.z) / 3.0f};
        return true;
    }
    float det = (B.y - C.y) * (A.x - C.x) + (C.x - B.x) * (A.y - C.y);
    if (std::fabs(det) <= 1e-30f) return false;
    // Barycentric weights of the centre. For corners (-1, -1), (3, -1) and (-1, 3) the determinant
    // is 16, u = 8 / 16 = 0.5, v = 4 / 16 = 0.25 and w = 0.25.
    float u = ((B.y - C.y) * (0 - C.x) + (C.x - B.x) * (0 - C.y)) / det;
    float v = ((C.y - A.y) * (0 - C.x) + (A.x - C.x) * (0 - C.y)) / det;
    float w = 1.0f - u - v;
    for (float k : {u, v, w})
        if (k < -0.01f || k > 1.01f) return false;
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    // Recomputed after the clamping so that the three weights still add up to 1.
    w = 1.0f - u - v;
    out = {u * A.x + v * B.x + w * C.x, u * A.y + v * B.y + w * C.y, u * A.z + v * B.z + w * C.z};
    return true;
}

// Weighs a polygon by the point where the brush centre hits it. FillVertices falls back on this
// when no corner is accepted, so a brush smaller than a polygon can still take it. On failure the
// weight is left as the caller set it.
bool TVX_SmartCuller::SmartBackface_ConsiderPolygon(TVX_SmartCuller* culler, TVX_MeshRoot* mesh, TVX_Viewport*,
                                                    TVX_Tool* brush, int polygon, float& weight)
{
    TVX_Mesh* owned = dynamic_cast<TVX_Mesh*>(mesh);
    if (!owned || !culler) return false;
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    bool symmetric = symmetry && symmetry->DoUseSymmetry(mesh);
    // Refuses a polygon that the symmetry map sends to another one, so just one polygon of a
    // mirrored pair is taken.
    if (symmetric && mesh->activePolygonMap && mesh->activePolygonMap[polygon] != polygon) return false;
    const TVX_Vector3* resolved = mesh->resolvedVertices.begin_Vector();
    TVX_Vector3 hit;
    bool found = false;
    // Splits the polygon into a fan around its first corner and stops at the first hit: a quad is
    // tried as corners 0, 1, 2 and then 0, 2, 3.
    for (int i = 0; i + 2 < mesh->vGetPolyN(polygon) && !found; ++i)
        found = Get2DCollisionPointWithTriangle(resolved[mesh->vGetPolyV(polygon, 0)],
                                                resolved[mesh->vGetPolyV(polygon, i + 1)],
                                                resolved[mesh->vGetPolyV(polygon, i + 2)], 0, 0,
                                                culler->WorldToBrushMatrix(), hit);
    if (!found) return false;
    TVX_Vector3 world = smart_culler::Transform(culler->BrushToWorldMatrix(), hit);
    if (mesh->IsPolyHidden(polygon) || mesh->IsPolyLocked(polygon)) return false;
    // The fade needs a brush whose method is SmartCulling. The fill passes no brush, so there the
    // weight is the tip's amplitude alone.
    bool smart = brush && brush->GetEffectiveCullingMethod() == TCullingMethod_Smart;
    float depth = smart ? culler->GetDepthFactorForVertex(world) : 1.0f;
    float amplitude = 0.0f;
    if (!culler->GetAmplitude_With_Simplified_Shape(amplitude, 0, 0, hit.x, hit.y)) return false;
    weight = depth * amplitude;
    return true;
}

namespace smart_culler {

// The fill's view of a polygon mesh: its records read directly (the virtual
// corner accessors cost a call per corner visit).
struct PolyMeshAccess {
    const TKZMPolyMesh* mesh;
    bool Hidden(int polygon) const { return (mesh->PolygonFlags(polygon) & TKZMPolygon_Hidden) != 0; }
    int Corners(int polygon) const { return mesh->GetPolygon(polygon).count; }
    int Vertex(int polygon, int corner) const { return mesh->EffectiveVertex(mesh->GetPolygon(polygon).points[corner].v); }
};

// Any other mesh, through its virtual accessors.
struct MeshRootAccess {
    const TVX_MeshRoot* mesh;
    bool Hidden(int polygon) const { return mesh->IsPolyHidden(polygon); }
    int Corners(int polygon) const { return mesh->vGetPolyN(polygon); }
    int Vertex(int polygon, int corner) const { return mesh->vGetPolyV(polygon, corner); }
};

// The fill's weight of a vertex through the caller's callback.
struct CallbackWeight {
    TVX_SmartCullerCallback callback;
    TVX_SmartCuller* culler;
    TVX_MeshRoot* mesh;
    TVX_Viewport* viewport;
    void* data;
    float fx, fy;
    bool operator()(int vertex, float& weight) const
    {
        return callback(culler, mesh, viewport, data, fx, fy, vertex, weight);
    }
};

// SmartBackface_ConsiderVertex worked out inside the fill: the same tests in
// the same order and the same arithmetic, with what is fixed for the dab (the
// brush's symmetry and culling method, the arrays, the matrix and the tip
// mapping) copied once: the fill's mark stores may alias anything reached
// through a pointer, so values held here stay in registers instead of being
// read again for every corner.
struct BrushVertexWeight {
    // Keeps pointers into the culler's tips and table and the mesh's arrays, so none of those may
    // be resized or freed while this object is in use. It is built anew for each fill.
    BrushVertexWeight(const TVX_SmartCuller& culler, const TVX_Mesh& owned, const int32_t* mirror, bool smartFade)
        : mirrorMap(mirror),
          positions(owned.resolvedVertices.begin_Vector()),
          vertexInfo(owned.vertexInfo.data()),
          vertexCount(owned.GetVertexCount()),
          smart(smartFade),
          startingPoint(culler.startingPoint),
          zDirection(culler.WorldToBrushZDir()),
          inverseDepthFadeRange(culler.inverseDepthFadeRange),
          hardness(culler.hardness),
          halfWidth(culler.halfWidth),
          halfHeight(culler.halfHeight),
          pixelsPerUnitX(culler.pixelsPerUnitX),
          pixelsPerUnitY(culler.pixelsPerUnitY),
          tipWidth(culler.tipWidth),
          tipHeight(culler.tipHeight),
          flipX(culler.flipX),
          flipY(culler.flipY),
          tip(culler.tip.empty() ? nullptr : culler.tip.data()),
          simplifiedTip(culler.simplifiedTip.data()),
          amplitudeOf(culler.amplitudeOf)
    {
        const float* m = culler.WorldToBrushMatrix();
        // Just the parts giving brush x and y are copied: the tip lookup needs no more, and depth
        // is measured in world space.
        for (int i = 0; i < 3; ++i) {
            toBrushX[i] = m[4 * i];
            toBrushY[i] = m[4 * i + 1];
        }
        toBrushX[3] = m[12];
        toBrushY[3] = m[13];
    }
    const int32_t* mirrorMap;           // the active symmetry map when the brush works symmetrically, else null
    const TVX_Vector3* positions;       // resolved positions
    const TKZMVertexInfo* vertexInfo;   // flags
    int vertexCount;
    bool smart;                         // depth fade (the brush's dab method is SmartCulling)
    TVX_Vector3 startingPoint, zDirection;
    float inverseDepthFadeRange, hardness;
    float toBrushX[4], toBrushY[4];     // the world-to-brush columns giving brush x and y
    float halfWidth, halfHeight, pixelsPerUnitX, pixelsPerUnitY;
    int tipWidth, tipHeight;
    bool flipX, flipY;
    const uint8_t* tip;                 // null when the culler has no tip
    const uint8_t* simplifiedTip;
    const float* amplitudeOf;

    bool operator()(int vertex, float& weight) const
    {
        // Must come first, since the index is used unchecked in the three arrays below.
        if (vertex < 0 || vertex >= vertexCount) return false;
        if (mirrorMap && mirrorMap[vertex] != vertex) return false;
        const TVX_Vector3& p = positions[vertex];
        // TVX_ToolMath_Transform's x and y, term for term.
        const float x = p.x * toBrushX[0] + p.y * toBrushX[1] + p.z * toBrushX[2] + toBrushX[3];
        const float y = p.x * toBrushY[0] + p.y * toBrushY[1] + p.z * toBrushY[2] + toBrushY[3];
        // A hidden or locked vertex is refused, not merely given weight 0, so the fill does not
        // continue from it.
        if (vertexInfo[vertex].flags & (TKZMVertex_Hidden | TKZMVertex_Locked)) return false;
        float depth = 1.0f;
        if (smart) {
            // GetDepthFactorForVertex.
            const TVX_Vector3 d{p.x - startingPoint.x, p.y - startingPoint.y, p.z - startingPoint.z};
            const float t = 1.0f - std::clamp(std::fabs(Dot(d, zDirection)) * inverseDepthFadeRange, 0.0f, 1.0f);
            depth = t < 1e-30f ? 0.0f : (1.0f - t) * hardness + t;
        }
        // GetAmplitude_With_Simplified_Shape around the centre (0, 0).
        const float px = (x + halfWidth - 0.0f) * pixelsPerUnitX;
        const float py = (y + halfHeight - 0.0f) * pixelsPerUnitY;
        if (px < 0.0f || py < 0.0f || !tip) return false;
        int column = static_cast<int>(px), row = static_cast<int>(py);
        if (column >= tipWidth || row >= tipHeight) return false;
        if (flipX) column = tipWidth - 1 - column;
        if (flipY) row = tipHeight - 1 - row;
        const size_t index = static_cast<size_t>(column + tipWidth * row);
        if (simplifiedTip[index] == 0) return false;
        // The weight can be 0, from a hole in the tip or a depth beyond the fade, and the vertex
        // is still accepted: it is not listed but the fill passes through it. A depth of 0.75 and
        // an amplitude of 0.78 give about 0.59.
        weight = depth * amplitudeOf[tip[index]];
        return true;
    }
};

}  // namespace smart_culler

// Depth-first fill with its own stack, starting from the vertices PerformIteration_B pushed. Under
// vertex selection, corners are weighed and listed one by one; under any other selection, polygons
// are weighed as a whole and their corners follow.
template <class Access, class Weight>
void TVX_SmartCuller::FillVertices(const Access& access, const Weight& weightOf, TVX_Viewport* viewport)
{
    const bool polygonSelection = App && App->SelectionType != eSelectionType_Vertices;
    const TVX_Vector3* normals = mesh->polygonNormals.begin_Vector();
    const int normalCount = mesh->polygonNormals.count;
    // Channel 1's marks, read and written directly: a mark counts when it
    // equals the channel's stamp (StartUsingCFlags made both arrays fit).
    uint8_t* vertexMarks = mesh->vertexFlagMarks[1].data();
    uint8_t* polygonMarks = mesh->polygonFlagMarks[1].data();
    const uint8_t stamp = static_cast<uint8_t>(mesh->flagStamps[1]);
    TVX_AffectedEntry* affected = AffectedList::affectedVertices.get();
    const int vertexCount = mesh->GetVertexCount();
    int* pending = stack.get();
    size_t top = stackCount;
    while (top > 0) {
        const int vertex = pending[--top];
        const int count = mesh->GetVertexPolygonCount(vertex);
        const int32_t* around = mesh->GetVertexPolygons(vertex);
        for (int i = 0; i < count && around; ++i) {
            const int polygon = around[i];
            if (!polygonSelection) {
                // A polygon met again from another corner has nothing new:
                // its accepted corners are marked, and the others are
                // refused again (a vertex's weight does not change within
                // the fill). So each polygon is looked at once.
                if (polygonMarks[polygon] == stamp) continue;
                polygonMarks[polygon] = stamp;
            }
            if (access.Hidden(polygon)) continue;
            // A polygon facing away from zDirection is not crossed, which keeps the fill from
            // creeping round to the far side. One seen exactly edge-on, or without a stored
            // normal, is kept.
            if (backfaceTest && polygon < normalCount && Dot(normals[polygon], zDirection) < 0.0f) continue;
            const int corners = access.Corners(polygon);
            if (!polygonSelection) {
                for (int c = 0; c < corners; ++c) {
                    const int corner = access.Vertex(polygon, c);
                    // A corner outside the mesh has no mark and is never listed.
                    if (static_cast<unsigned>(corner) >= static_cast<unsigned>(vertexCount)) continue;
                    if (vertexMarks[corner] == stamp) continue;
                    float weight = 0.0f;
                    if (!weightOf(corner, weight)) continue;
                    // AffectedList::AddVertex, without a call per vertex.
                    if (weight > 1e-30f && AffectedList::affectedVertexCount < AffectedList::affectedVertexCapacity)
                        affected[AffectedList::affectedVertexCount++] = {corner, weight};
                    // Marked and pushed whatever the weight, even with the list full. The mark
                    // also ensures that a vertex is pushed here at most once, which the stack size
                    // counts on.
                    vertexMarks[corner] = stamp;
                    pending[top++] = corner;
                }
                continue;
            }
            // Here a polygon is marked on acceptance, not on sight, so a refused one is tested
            // again from its other corners.
            if (mesh->CFlag_TestPolygon(1, polygon)) continue;
            int accepted = 0;
            float largest = 0.0f;
            for (int c = 0; c < corners; ++c) {
                float weight = 0.0f;
                if (weightOf(access.Vertex(polygon, c), weight)) {
                    ++accepted;
                    largest = std::max(largest, weight);
                }
            }
            // The strongest corner speaks for the polygon: weights 0.2 and 0.6 with two corners
            // refused give 0.6. The centre test below runs only if every corner was refused, not
            // if they were accepted with weight 0.
            float polygonWeight = largest;
            if (!accepted &&
                !SmartBackface_ConsiderPolygon(this, mesh, viewport, static_cast<TVX_Tool*>(nullptr), polygon,
                                               polygonWeight))
                polygonWeight = 0.0f;
            if (polygonWeight <= 1e-30f) continue;
            mesh->CFlag_FlagPolygon(1, polygon);
            AffectedList::AddPolygon(polygon, polygonWeight);
            // A polygon taken by the centre test alone ends the fill here, as no corner lies under
            // the brush to carry it on.
            if (largest <= 1e-30f) continue;
            for (int c = 0; c < corners; ++c) {
                const int corner = access.Vertex(polygon, c);
                if (static_cast<unsigned>(corner) >= static_cast<unsigned>(vertexCount)) continue;
                if (vertexMarks[corner] == stamp) continue;
                // All unmarked corners are taken, including refused ones, with the polygon's
                // weight. The first polygon to reach a corner decides that corner's weight.
                vertexMarks[corner] = stamp;
                AffectedList::AddVertex(corner, polygonWeight);
                // The fill goes on through accepted polygons, as for vertices.
                pending[top++] = corner;
            }
        }
    }
    stackCount = 0;
}

// Must not run during a fill, which holds pointers into these buffers. The next PerformIteration_B
// allocates the stack again, and the cleared mesh key makes CornersOf rebuild its table.
void TVX_SmartCuller::CleanTemporaryMemory()
{
    stack.reset();
    stackCapacity = stackCount = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<int32_t>().swap(longRow);
    cornerTable.mesh = nullptr;
    std::vector<int32_t>().swap(cornerTable.start);
    cornerTable.corners.Free();
}

size_t TVX_SmartCuller::TemporaryBytes() const
{
    return (stackCapacity + longRow.capacity() + cornerTable.start.capacity() + cornerTable.corners.capacity) *
           sizeof(int32_t);
}

// Returns the polygons' effective corners in one flat array, reused across dabs while the mesh,
// its vertex-polygon build, the weld state and both counts stay the same. The pointer holds until
// the next rebuild or CleanTemporaryMemory. Null means the table would be too large, and the
// caller then fills without it.
const TVX_SmartCuller::CornerTable* TVX_SmartCuller::CornersOf(const TKZMPolyMesh* polyMesh)
{
    const bool weldsApplied = polyMesh->welded && !polyMesh->weldingSuspended;
    const int polygons = polyMesh->GetPolygonCount();
    const int vertices = polyMesh->GetVertexCount();
    CornerTable& table = cornerTable;
    if (table.mesh == polyMesh && table.build == polyMesh->VertexPolygonsBuild() && table.weldsApplied == weldsApplied &&
        table.polygonCount == polygons && table.vertexCount == vertices)
        return &table;
    // Dropped before anything is overwritten, so leaving early cannot let a half-built table pass
    // as current.
    table.mesh = nullptr;
    int64_t total = 0;
    int largest = 0;
    for (int p = 0; p < polygons; ++p) {
        const int count = std::max<int>(polyMesh->GetPolygon(p).count, 0);
        total += count;
        largest = std::max(largest, count);
    }
    // Triangles and quads (nearly every sculpted mesh) take four slots each,
    // so a polygon's corners are found without reading an offset first.
    table.stride = largest <= CornerTable::kQuadStride ? CornerTable::kQuadStride : 0;
    if (table.stride) total = static_cast<int64_t>(polygons) * table.stride;
    // Corner positions are 32-bit, both the stored offsets and polygon * stride in the fill, so a
    // larger table could not be addressed.
    if (total > INT32_MAX) {
        table.start = {};
        table.corners.Free();
        return nullptr;
    }
    table.corners.Resize(static_cast<size_t>(total));
    // Set from several threads. Relaxed order is enough, since the flag only ever turns true and
    // is read after the loop.
    std::atomic<bool> repeated{false};
    if (table.stride) {
        table.start = {};
        TKZMForEachIndex(
            polygons,
            [&](int p) {
                const TKZMPolygon& polygon = polyMesh->GetPolygon(p);
                int32_t* corners = table.corners.data() + static_cast<size_t>(p) * CornerTable::kQuadStride;
                for (int c = 0; c < CornerTable::kQuadStride; ++c) {
                    // Unused slots hold -1, which the fill's range test skips. A triangle's fourth
                    // slot is thus ignored.
                    corners[c] = c < polygon.count ? polyMesh->EffectiveVertex(polygon.points[c].v) : -1;
                    // Looks for a vertex met twice in one polygon, as when effective corners read
                    // 5, 7, 7, 9. The fill's mask loop cannot handle that and gives way to the
                    // plain one.
                    for (int k = 0; k < c && c < polygon.count; ++k)
                        if (corners[k] == corners[c]) repeated.store(true, std::memory_order_relaxed);
                }
            },
            TKZMMeshGrain);
    } else {
        // One entry more than there are polygons, so the corners of polygon p run from start[p] up
        // to start[p + 1], the last one included. Counts of 3, 5 and 4 give 0, 3, 8, 12.
        table.start.assign(static_cast<size_t>(polygons) + 1, 0);
        int32_t at = 0;
        for (int p = 0; p < polygons; ++p) {
            table.start[static_cast<size_t>(p)] = at;
            const TKZMPolygon& polygon = polyMesh->GetPolygon(p);
            for (int c = 0; c < polygon.count; ++c) table.corners[static_cast<size_t>(at++)] = polyMesh->EffectiveVertex(polygon.points[c].v);
        }
        table.start[static_cast<size_t>(polygons)] = at;
    }
    table.repeatedCorners = repeated.load();
    table.mesh = polyMesh;
    table.build = polyMesh->VertexPolygonsBuild();
    table.weldsApplied = weldsApplied;
    table.polygonCount = polygons;
    table.vertexCount = vertices;
    return &table;
}

template <class Weight>
void TVX_SmartCuller::FillVerticesByTable(const CornerTable& table, const uint32_t* polygonFlags, const Weight& weightOf)
{
    // FillVertices under the vertex selection type, step for step, with
    // every array read directly and the counts kept in registers.
    const Weight weigh = weightOf;
    const int vertexCount = mesh->GetVertexCount();
    const int64_t* aroundStart = mesh->vertexPolygonStart.data();
    const int32_t* aroundItems = mesh->vertexPolygonItems.data();
    const size_t aroundRows = mesh->vertexPolygonStart.size();
    const int32_t stride = table.stride;
    const int32_t* cornerStart = table.start.data();
    const int32_t* cornerVertices = table.corners.data();
    const TVX_Vector3* normals = mesh->polygonNormals.begin_Vector();
    const int normalCount = mesh->polygonNormals.count;
    const TVX_Vector3 z = zDirection;
    const bool backface = backfaceTest;
    uint8_t* vertexMarks = mesh->vertexFlagMarks[1].data();
    uint8_t* polygonMarks = mesh->polygonFlagMarks[1].data();
    const uint8_t stamp = static_cast<uint8_t>(mesh->flagStamps[1]);
    TVX_AffectedEntry* affected = AffectedList::affectedVertices.get();
    // Counted locally during the fill and written back at both exits; a new way out must do the
    // same or the added vertices are lost.
    int32_t listed = AffectedList::affectedVertexCount;
    const int32_t room = AffectedList::affectedVertexCapacity;
    int* pending = stack.get();
    size_t top = stackCount;
    constexpr int kRow = 8;  // the polygons of a vertex held on the stack; more go to longRow
    // A corner not marked yet: listed, marked and pushed when the brush takes it.
    const auto offer = [&](int corner) __attribute__((always_inline)) {
        // Callers test the corner's mark first, as it is not checked again here. A refused corner
        // stays unmarked.
        float weight = 0.0f;
        if (!weigh(corner, weight)) return;
        if (weight > 1e-30f && listed < room) affected[listed++] = {corner, weight};
        vertexMarks[corner] = stamp;
        pending[top++] = corner;
    };
    if (stride == CornerTable::kQuadStride && !table.repeatedCorners) {
        // Triangles and quads: which polygons of a row and which corners of
        // a polygon are still unmarked is found with loads and compares into
        // a bit mask rather than a branch each, since inside a footprint
        // those outcomes follow the fill's path and a predictor misses them.
        // Taking all of a row's marks before visiting its polygons is what
        // the one-by-one visit does, as a visit changes no polygon mark; and
        // with no vertex at two corners of a polygon, taking a corner changes
        // no other corner's mark.
        int32_t fresh[kRow];
        while (top > 0) {
            const int vertex = pending[--top];
            // A row needs the entry after it as its end. The test also drops seed vertices that
            // lie outside the table.
            if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= aroundRows) continue;
            const int64_t first = aroundStart[vertex];
            const int64_t count = aroundStart[vertex + 1] - first;
            const int32_t* row = aroundItems + first;
            if (count > kRow && longRow.size() < static_cast<size_t>(count)) longRow.resize(static_cast<size_t>(count));
            int32_t* visits = count > kRow ? longRow.data() : fresh;
            int64_t visitCount = 0;
            for (int64_t i = 0; i < count; ++i) {
                const int32_t polygon = row[i];
                // Stored unconditionally, but the count advances just for an unmarked polygon, so
                // a marked one is overwritten by the next. A row 4, 9, 6 with 9 marked leaves 4,
                // 6. The count never exceeds i, so a buffer of the row's length suffices.
                visits[visitCount] = polygon;
                visitCount += polygonMarks[polygon] != stamp;
                polygonMarks[polygon] = stamp;
            }
            for (int64_t j = 0; j < visitCount; ++j) {
                const int polygon = visits[j];
                if (polygonFlags[polygon] & TKZMPolygon_Hidden) continue;
                if (backface && polygon < normalCount && Dot(normals[polygon], z) < 0.0f) continue;
                const int32_t* corners = cornerVertices + static_cast<size_t>(polygon) * CornerTable::kQuadStride;
                unsigned open = 0;
                for (int k = 0; k < CornerTable::kQuadStride; ++k) {
                    // As unsigned, -1 becomes a huge number, so one compare covers both ends of
                    // the range.
                    const bool inMesh = static_cast<unsigned>(corners[k]) < static_cast<unsigned>(vertexCount);
                    // A slot outside the mesh reads vertex 0's mark just to have a valid address;
                    // inMesh then masks the result out.
                    const uint8_t mark = vertexMarks[inMesh ? corners[k] : 0];
                    open |= static_cast<unsigned>(inMesh & (mark != stamp)) << k;
                }
                // Visits the set bits from the lowest up, clearing each in turn: a mask of 101
                // offers corner 0, then corner 2.
                for (; open; open &= open - 1) offer(corners[std::countr_zero(open)]);
            }
        }
        stackCount = 0;
        AffectedList::affectedVertexCount = listed;
        return;
    }
    // General loop for larger polygons and repeated corners. Each mark is tested right before its
    // corner is offered, so a vertex appearing twice in a polygon is taken once.
    while (top > 0) {
        const int vertex = pending[--top];
        if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= aroundRows) continue;
        const int32_t* row = aroundItems + aroundStart[vertex];
        const int64_t polygons = aroundStart[vertex + 1] - aroundStart[vertex];
        for (int64_t i = 0; i < polygons; ++i) {
            const int polygon = row[i];
            // A polygon met again from another corner has nothing new (see FillVertices).
            if (polygonMarks[polygon] == stamp) continue;
            polygonMarks[polygon] = stamp;
            if (polygonFlags[polygon] & TKZMPolygon_Hidden) continue;
            if (backface && polygon < normalCount && Dot(normals[polygon], z) < 0.0f) continue;
            const int32_t first = stride ? polygon * stride : cornerStart[polygon];
            const int32_t last = stride ? first + stride : cornerStart[polygon + 1];
            for (int32_t c = first; c < last; ++c) {
                const int corner = cornerVertices[c];
                // A corner outside the mesh (or an unused slot, -1) has no
                // mark to test and no weight.
                if (static_cast<unsigned>(corner) >= static_cast<unsigned>(vertexCount)) continue;
                if (vertexMarks[corner] != stamp) offer(corner);
            }
        }
    }
    stackCount = 0;
    AffectedList::affectedVertexCount = listed;
}

// Runs the fill for one dab, after the mesh, orientation and brush are prepared. It adds to
// AffectedList without emptying it first. A starting polygon out of range or a missing callback
// leaves the list as it was.
void TVX_SmartCuller::PerformIteration_B(TVX_Viewport* viewport, float fx, float fy,
                                         TVX_SmartCullerCallback callback, void* data)
{
    if (!mesh || startingPolygon < 0 || startingPolygon >= mesh->GetPolygonCount() || !callback) return;
    mesh->StartUsingCFlags(1);
    mesh->EnsureVertexPolygons();
    // The fills index the mark arrays directly, so arrays of any other size must stop the dab
    // here.
    if (mesh->vertexFlagMarks[1].size() != static_cast<size_t>(mesh->GetVertexCount()) ||
        mesh->polygonFlagMarks[1].size() != static_cast<size_t>(mesh->GetPolygonCount()))
        return;
    // Every push but the seeds is of a vertex marked just before, so the
    // seeds and the vertex count bound the stack.
    const int seeds = mesh->vGetPolyN(startingPolygon);
    // (With room for the four stores of a polygon's corners past the top
    // that the fill makes before it knows which it keeps.)
    const size_t needed = static_cast<size_t>(std::max(seeds, 0)) + static_cast<size_t>(mesh->GetVertexCount()) + 4;
    if (stackCapacity < needed) {
        // Freed before the larger one is allocated, so the two never exist together; the old
        // contents are not needed.
        stack.reset();
        stack.reset(new int[needed]);
        stackCapacity = needed;
    }
    stackCount = 0;
    // Seeds are pushed unmarked and unweighed. They get their weights like any other corner, when
    // the fill visits the polygons around them.
    for (int c = 0; c < seeds; ++c) stack[stackCount++] = mesh->vGetPolyV(startingPolygon, c);
    const smart_culler::CallbackWeight byCallback{callback, this, mesh, viewport, data, fx, fy};
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    if (!polyMesh) {
        FillVertices(smart_culler::MeshRootAccess{mesh}, byCallback, viewport);
        return;
    }
    // The brushes' own callback is worked out inline: the fill asks it for
    // every corner it meets.
    const TVX_Mesh* owned = SceneMesh(mesh);
    // With this callback, data must point to a TVX_Brush_V4 or be null, as the cast is unchecked.
    // Null means no symmetry and no depth fade.
    if (callback == &SmartBackface_ConsiderVertex && owned) {
        const bool vertexSelection = !App || App->SelectionType == eSelectionType_Vertices;
        // The table serves vertex selection alone; polygon selection, or a table too large to
        // build, goes through FillVertices with the same weights.
        const CornerTable* table = vertexSelection ? CornersOf(polyMesh) : nullptr;
        const auto* brush = static_cast<const TVX_Brush_V4*>(data);
        const bool symmetric = brush && brush->symmetric && mesh->activeVertexMap;
        const smart_culler::BrushVertexWeight byBrush{*this, *owned, symmetric ? mesh->activeVertexMap : nullptr,
                                        brush && brush->dabCullingMethod == TCullingMethod_Smart};
        if (table)
            FillVerticesByTable(*table, polyMesh->polygonFlags.data(), byBrush);
        else
            FillVertices(smart_culler::PolyMeshAccess{polyMesh}, byBrush, viewport);
        return;
    }
    FillVertices(smart_culler::PolyMeshAccess{polyMesh}, byCallback, viewport);
}
