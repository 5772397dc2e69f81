/*
 * Turns world positions into brush-image coordinates. A triangle is mapped corner by corner with
 * one shared seam reference, and each corner goes through either the custom matrix or the current
 * style. The two round styles move both the point and the reference into the tiling frame, take
 * their angles there, and bring the point's angle onto the reference's turn before scaling it to
 * u. The symmetry entry differs only in where it reads the corner positions. The mapping divides
 * by no tile size itself: it multiplies by the reciprocals that the two size setters keep.
 */
#include "tools/brushstate/TVX_BrushTileMapping.h"

#include <algorithm>
#include <cmath>

#include "app/TVX_Application.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/brushstate/TVX_ToolMath.h"

namespace brush_tile_mapping {

constexpr float kTiny = 1e-30f;
constexpr double kTwoPi = 2.0 * M_PI;

// A size too close to zero gives 0 instead of an infinite reciprocal, so the products built on it
// stay finite: width 4 gives 0.25, width 0 gives 0.
float Reciprocal(float v) { return std::fabs(v) > kTiny ? 1.0f / v : 0.0f; }

// The angle about the frame's y axis: 0 along -z, pi along +z, the side with
// negative x carrying 0..pi. False on the axis (angle 0).
bool AngleAroundY(const TVX_Vector3& q, double& theta)
{
    // The squares are taken in double because a float near 1e-30 would underflow to 0 when
    // squared.
    double a = -q.z, b = -q.x;
    double rho = std::sqrt(a * a + b * b);
    if (rho <= kTiny) {
        theta = 0.0;
        return false;
    }
    // Rounding can push the ratio just past 1, where acos returns NaN, hence the clamp. acos
    // covers only 0..pi, so the next line reflects the other half: q = (1, 0, 0) has a = 0 and b =
    // -1, acos gives pi/2, and the result is 3pi/2.
    theta = std::acos(std::clamp(a / rho, -1.0, 1.0));
    if (b < 0.0) theta = kTwoPi - theta;
    return true;
}

// The u of angle theta, in turns times the repeat: kept on the reference's
// turn (when both angles are defined) so the corners of one polygon never
// straddle the seam.
float TurnU(float theta, bool defined, float reference, bool referenceDefined, float repeat)
{
    double t = theta;
    // More than half a turn apart means the seam lies between the two angles, so the angle moves
    // one whole turn towards the reference. With theta 0.1, reference 6.2 and repeat 1, t becomes
    // about 6.383 and u about 1.016 instead of 0.016, next to the reference's 0.987.
    if (defined && referenceDefined && std::fabs(double(reference) - t) > M_PI) t += reference > theta ? kTwoPi : -kTwoPi;
    return static_cast<float>(t / kTwoPi) * repeat;
}

}  // namespace brush_tile_mapping

TVX_BrushTileMapping::TVX_BrushTileMapping()
{
    // The two matrices are the fields without an initialiser in the class, so they would hold
    // garbage if they were not set here.
    TVX_ToolMath_Identity(TileProjectionMatrix);
    TVX_ToolMath_Identity(CustomMappingMatrix);
}

void TVX_BrushTileMapping::SetTileWidth(float width)
{
    // The mapping reads only the reciprocal, so a width assigned straight to the field would leave
    // u at the old scale.
    TileWidth = width;
    InverseTileWidth = brush_tile_mapping::Reciprocal(width);
}

void TVX_BrushTileMapping::SetTileHeight(float height)
{
    TileHeight = height;
    InverseTileHeight = brush_tile_mapping::Reciprocal(height);
}

TVX_Vector3 TVX_BrushTileMapping::ToFrame(const TVX_Vector3& p) const
{
    return TVX_ToolMath_Transform(TileProjectionMatrix, p);
}

void TVX_BrushTileMapping::VectorToBrushSpace(const TVX_Viewport* viewport, TVX_Vector3& out,
                                              const TVX_Vector3& position) const
{
    TVX_Vector3 s = viewport ? TVX_ToolMath_Transform(viewport->CombinedMatrix, position) : position;
    // Screen -1..1 becomes 0..1 at repeat 1 and aspect 1, and screen 0 stays at 0.5 whatever the
    // repeat. For s.x = 0.5, repeat 1 gives 0.75 and repeat 2 gives 1.0.
    out.x = (TileRepeat * s.x * PlaneAspectX + 1.0f) / 2.0f;
    out.y = (TileRepeat * s.y * PlaneAspectY + 1.0f) / 2.0f;
    out.z = 0.5f;
}

bool TVX_BrushTileMapping::GetCylindricalCoordsFromPoint(float& angle, float& height, float& radius,
                                                         const TVX_Vector3& q) const
{
    double theta = 0.0;
    const bool offAxis = brush_tile_mapping::AngleAroundY(q, theta);
    angle = static_cast<float>(theta);
    // With a tile height of 2, a point at y = 3 has height 2, which the vertex conversion turns
    // into v = 1 at repeat 1.
    height = q.y - 0.5f * TileHeight;
    radius = std::sqrt(q.x * q.x + q.z * q.z);
    return offAxis;
}

bool TVX_BrushTileMapping::ConvertVertexToCylindricalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                                                 const TVX_Vector3& reference, float* radius) const
{
    float theta = 0.0f, height = 0.0f, distance = 0.0f, thetaR = 0.0f, heightR = 0.0f, distanceR = 0.0f;
    const bool offAxis = GetCylindricalCoordsFromPoint(theta, height, distance, ToFrame(point));
    const bool referenceOffAxis = GetCylindricalCoordsFromPoint(thetaR, heightR, distanceR, ToFrame(reference));
    // A point or reference on the axis has no real angle, only the placeholder 0, so the off-axis
    // flags keep TurnU from shifting a turn on account of it.
    out.x = brush_tile_mapping::TurnU(theta, offAxis, thetaR, referenceOffAxis, TileRepeat);
    out.y = height * InverseTileHeight * TileRepeat;
    out.z = 0.0f;
    if (radius) *radius = distance;
    return offAxis;
}

bool TVX_BrushTileMapping::GetSphericalCoordsFromPoint(float& angle, float& elevation, float& radius,
                                                       const TVX_Vector3& q) const
{
    radius = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Leaving here for the origin also protects the division by the radius below.
    if (radius <= brush_tile_mapping::kTiny) {
        angle = elevation = 0.0f;
        return false;
    }
    double theta = 0.0;
    // The result is ignored on purpose: a point on the axis but away from the origin is a pole,
    // which still has a valid elevation and simply takes angle 0.
    brush_tile_mapping::AngleAroundY(q, theta);
    angle = static_cast<float>(theta);
    // Measured from -y: 0 at the bottom pole, pi/2 on the equator and pi at the top pole, so v
    // runs 0, 0.5, 1 at repeat 1.
    elevation = static_cast<float>(std::acos(std::clamp(-q.y / static_cast<double>(radius), -1.0, 1.0)));
    return true;
}

bool TVX_BrushTileMapping::ConvertVertexToSphericalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                                               const TVX_Vector3& reference) const
{
    float theta = 0, phi = 0, radius = 0, thetaR = 0, phiR = 0, radiusR = 0;
    const bool valid = GetSphericalCoordsFromPoint(theta, phi, radius, ToFrame(point));
    const bool referenceValid = GetSphericalCoordsFromPoint(thetaR, phiR, radiusR, ToFrame(reference));
    out.x = brush_tile_mapping::TurnU(theta, valid, thetaR, referenceValid, TileRepeat);
    out.y = phi / static_cast<float>(M_PI) * TileRepeat;
    out.z = 0.0f;
    return valid;
}

void TVX_BrushTileMapping::GetTiledUVMapForVertex(const TVX_Viewport* viewport, TVX_Vector3& out,
                                                  const TVX_Vector3& position, const TVX_Vector3& reference,
                                                  int) const
{
    // The custom matrix takes the world position directly, so neither the tiling frame, the tile
    // size nor TileRepeat affects the result.
    if (UseCustomMapping) {
        out = TVX_ToolMath_Transform(CustomMappingMatrix, position);
        return;
    }
    switch (PaintMappingStyle) {
    case ePaintMapping_ViewportPlane: VectorToBrushSpace(viewport, out, position); break;
    case ePaintMapping_FixedPlane: {
        TVX_Vector3 q = ToFrame(position);
        // The frame's origin lands in the middle of the image. With width 4 and repeat 1, q.x = 2
        // gives 2 * 0.25 + 0.5 = 1, the right edge. Depth along the frame's z is dropped.
        out.x = (q.x * InverseTileWidth + 0.5f) * TileRepeat;
        out.y = (q.y * InverseTileHeight + 0.5f) * TileRepeat;
        out.z = 0.0f;
        break;
    }
    case ePaintMapping_Cylindrical: ConvertVertexToCylindricalCoordinates(out, position, reference, nullptr); break;
    case ePaintMapping_Spherical: ConvertVertexToSphericalCoordinates(out, position, reference); break;
    default: break;  // an unknown style writes nothing
    }
}

void TVX_BrushTileMapping::GetTiledUVMapForTriangle(const TVX_Viewport* viewport, TVX_Vector3& outA,
                                                    TVX_Vector3& outB, TVX_Vector3& outC, const TVX_Vector3& a,
                                                    const TVX_Vector3& b, const TVX_Vector3& c,
                                                    const TVX_Vector3& reference, int vertexA, int vertexB,
                                                    int vertexC) const
{
    // The corners must share one reference: each is brought within half a turn of it, and separate
    // references could put them on different turns and stretch the image across the triangle.
    GetTiledUVMapForVertex(viewport, outA, a, reference, vertexA);
    GetTiledUVMapForVertex(viewport, outB, b, reference, vertexB);
    GetTiledUVMapForVertex(viewport, outC, c, reference, vertexC);
}

TVX_Vector3 TVX_BrushTileMapping::TilingPosition(TVX_MeshRoot* mesh, int vertex) const
{
    // The symmetry switches do not change while the workers map triangles.
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    const bool mirrored = App && App->BrushImageSymmetry && mesh->activeVertexMap && symmetry &&
                          symmetry->DoUseSymmetry(mesh);
    if (mirrored) {
        // Only the source index is range checked. The vertex passed in must already be a valid
        // index of a mesh that is not null, because it is the fallback.
        const int source = mesh->activeVertexMap[vertex];
        if (source >= 0 && source < mesh->GetVertexCount()) vertex = source;
    }
    return mesh->resolvedVertices.begin_Vector()[vertex];
}

void TVX_BrushTileMapping::GetTiledUVMapForTriangle_ConsiderSymmetry_etc(
    TVX_MeshRoot* mesh, const TVX_Viewport* viewport, int vertexA, int vertexB, int vertexC, TVX_Vector3& outA,
    TVX_Vector3& outB, TVX_Vector3& outC, const TVX_Vector3& reference) const
{
    // Without a mesh the three outputs keep whatever the caller had in them.
    if (!mesh) return;
    GetTiledUVMapForTriangle(viewport, outA, outB, outC, TilingPosition(mesh, vertexA), TilingPosition(mesh, vertexB),
                             TilingPosition(mesh, vertexC), reference, vertexA, vertexB, vertexC);
}
