/*
 * Offers five ways of reworking a surface with one chisel, picked by the type. For each dab
 * CalculateDirection prepares what the type needs, such as the pointer's drag or the averaged
 * surface; DeformVertex then works out the offset of one vertex from its neighbours, its normal,
 * the direction or its morph delta. The parameter methods keep the type list and the two mutually
 * exclusive smoothing options in step with that.
 */
#include <algorithm>
#include <cmath>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SculptSpace.h"
#include "sculpt/TVX_SculptValues.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SmartCuller.h"

namespace touchup_chisel {

// Type_ListFunc passes the row count as a literal 5, so adding or removing a row means changing
// that number too.
const TVX_SculptListEntry kTypes[] = {
    {102, nullptr, 103, nullptr},
    {0, "Smudge", 0, "Smudge"},
    {0, "Sharpen", 0, "Sharpen"},
    {673, nullptr, 674, nullptr},
    {427, nullptr, 428, nullptr},
};

}  // namespace touchup_chisel

TVX_TouchupChisel::TVX_TouchupChisel()
{
    SetName("%s", "Touchup Chisel");
    iconImage = TVX_GL_GetTextureFromList("Chisel-Touchup");
}

void TVX_TouchupChisel::UpdateParameters()
{
    DeleteParameter(reinterpret_cast<const void*>(&Type_ListFunc));
    AddListParameter(Lang.GetText(249), "", Type_ListFunc, true);
    TVX_Chisel::UpdateParameters();
    // Only the Smooth case of DeformVertex reads these two options, so they are greyed out for the
    // other types.
    AddBoolParameterTriplet("Reduce...", "", "Shrinking", Lang.GetText(663), &shrinking, "Spreading", Lang.GetText(370),
                            &spreading, "", "", nullptr)
        ->SetDisplayEnabled(type == Smooth);
}

bool TVX_TouchupChisel::Type_ListFunc(KZMEvent* event)
{
    auto* tool = dynamic_cast<TVX_TouchupChisel*>(TVX_SculptListTool(event));
    return tool && TVX_AnswerSculptList(event, touchup_chisel::kTypes, 5, true, tool->type);
}

void TVX_TouchupChisel::OnParameterChange(TVX_Parameter* parameter)
{
    // A parameter is recognised by the address of the field it edits. Switching one option on
    // clears the other; both may be off, which gives plain smoothing.
    const void* changed = parameter ? parameter->GetData() : nullptr;
    if (changed == &spreading && spreading) shrinking = false;
    if (changed == &shrinking && shrinking) spreading = false;
}

float TVX_TouchupChisel::GetPostSmoothStrength()
{
    // Further smoothing would smooth twice in Smooth and pull vertices away from the unmorphed
    // shape in Unmorph.
    return type == Smooth || type == Unmorph ? 0.0f : TVX_Chisel::GetPostSmoothStrength();
}

void TVX_TouchupChisel::CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* view)
{
    // The base goes first because its direction stays in force wherever the switch sets none: for
    // Smooth and Unmorph, for Smudge without a view and for Sharpen without a smart culler.
    TVX_Chisel::CalculateDirection(mesh, view);
    switch (type) {
    case Smudge: {
        // A disabled axis adds no drag. The direction is not normalised here, so its length grows
        // with the pointer's movement.
        const float drag[3] = {GetDirHoriz() ? currentX - previousX : 0.0f, GetDirVert() ? currentY - previousY : 0.0f,
                               0.0f};
        if (!view) return;
        // The drag turned from the screen into the world, at the view's zoom.
        const float* m = view->InverseRotationMatrix;
        const float zoom = view->GetZoomFactor();
        for (int a = 0; a < 3; ++a)
            direction[a] = (drag[0] * m[a] + drag[1] * m[4 + a] + drag[2] * m[8 + a] + m[12 + a]) * zoom;
        return;
    }
    case Sharpen: {
        TVX_CullingManager* culling = TVX_GetCullingManager();
        if (TVX_SmartCuller* culler = culling ? culling->SmartCuller() : nullptr) {
            const TVX_Vector3& z = culler->WorldToBrushZDir();
            direction[0] = z.x, direction[1] = z.y, direction[2] = z.z;
        }
        return;
    }
    case Flatten: CalculateAveragePostionAndNormal(mesh); return;
    default: return;
    }
}

void TVX_TouchupChisel::DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport*, int v, const float* d, float s, float* out,
                                     const float* p, const float* delta, float)
{
    // Zeroed first, so that each early return below leaves the vertex where it is.
    out[0] = out[1] = out[2] = 0.0f;
    // Without a normal for every vertex a zero normal stands in: Smudge then keeps the whole of d,
    // spreading moves nothing, and Sharpen weighs all corners alike.
    const bool normals = mesh->vertexNormals.count == mesh->GetVertexCount();
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float* n = normals ? mesh->vertexNormals.Element(v) : zero;
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    const int vertexCount = mesh->GetVertexCount();
    const int around = mesh->GetVertexPolygonCount(v);
    const int32_t* polygons = mesh->GetVertexPolygons(v);
    switch (type) {
    case Smooth: {
        // v itself is among the corners, once per polygon, and damps the pull: in a quad grid it
        // is 4 of the 16 samples.
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int k = 0; k < around; ++k)
            for (int c = 0; c < mesh->vGetPolyN(polygons[k]); ++c) {
                const int u = mesh->vGetPolyV(polygons[k], c);
                if (u < 0 || u >= vertexCount) continue;
                sum[0] += positions[u].x, sum[1] += positions[u].y, sum[2] += positions[u].z;
                ++count;
            }
        if (count == 0) return;
        float m[3];
        for (int a = 0; a < 3; ++a) m[a] = static_cast<float>(sum[a] / count) - p[a];
        // Splits the pull into a part along the normal and a part across it. With n = (0, 0, 1)
        // and m = (0.2, 0, 0.5), spreading keeps (0, 0, 0.5) and shrinking keeps (0.2, 0, 0), each
        // then scaled by s.
        const float normal = TVX_SculptDot(m, n);
        for (int a = 0; a < 3; ++a) {
            if (spreading)
                out[a] = n[a] * normal;
            else if (shrinking)
                out[a] = m[a] - n[a] * normal;
            else
                out[a] = m[a];
            out[a] *= s;
        }
        return;
    }
    case Smudge: {
        // Taking out the part along the normal makes the vertex slide over the surface instead of
        // lifting off it: d = (1, 0, 1) with n = (0, 0, 1) and s = 0.5 gives (0.5, 0, 0).
        const float normal = TVX_SculptDot(d, n);
        for (int a = 0; a < 3; ++a) out[a] = s * (d[a] - n[a] * normal);
        return;
    }
    case Sharpen: {
        // Corners whose normals turn away from v's pull hardest; a flat patch
        // does not move.
        double weights = 0.0, sum[3] = {0, 0, 0};
        int corners = 0;
        for (int k = 0; k < around; ++k)
            for (int c = 0; c < mesh->vGetPolyN(polygons[k]); ++c) {
                const int u = mesh->vGetPolyV(polygons[k], c);
                if (u < 0 || u >= vertexCount) continue;
                const float* nu = normals ? mesh->vertexNormals.Element(u) : zero;
                // For unit normals the weight is 0 when they are parallel, 0.5 at 60 degrees and 1
                // from 90 degrees on; the max stops opposed normals from weighing more than that.
                const double a = 1.0 - std::max(0.0f, TVX_SculptDot(n, nu));
                weights += a;
                sum[0] += a * positions[u].x, sum[1] += a * positions[u].y, sum[2] += a * positions[u].z;
                ++corners;
            }
        // Guards the division below; written as a negation, it also returns when the sum is not a
        // number.
        if (!(weights > 1e-30)) return;
        float m[3];
        for (int a = 0; a < 3; ++a) m[a] = static_cast<float>(sum[a] / weights) - p[a];
        const float along = TVX_SculptDot(m, d);
        // For a unit d this leaves only sideways movement, so the vertex keeps its height along d.
        for (int a = 0; a < 3; ++a) m[a] -= d[a] * along;
        // The fourth root lifts weak creases: weights adding up to 1 over 16 corners average
        // 0.0625, which gives a factor of 0.5 before s.
        const float f = std::clamp(static_cast<float>(std::pow(weights / corners, 0.25)), 0.0f, 1.0f) * s;
        for (int a = 0; a < 3; ++a) out[a] = m[a] * f;
        return;
    }
    case Flatten: {
        const float toPlane[3] = {centre[0] - p[0], centre[1] - p[1], centre[2] - p[2]};
        // For a unit d this is the signed distance to the plane through centre, times s. With d =
        // (0, 0, 1), centre at height 1, p at 3 and s = 0.5, t is -1 and the vertex goes to 2; s =
        // 1 lands it on the plane.
        const float t = TVX_SculptDot(toPlane, d) * s;
        for (int a = 0; a < 3; ++a) out[a] = d[a] * t;
        return;
    }
    // At s = 1 the offset cancels the whole delta; at s = 0.25 a delta of (0, 0, 2) gives (0, 0,
    // -0.5) before the conversion.
    case Unmorph: {
        // The delta is the mesh's own; the base expects the shown shape's.
        for (int a = 0; a < 3; ++a) out[a] = -s * delta[a];
        TVX_ToShownSpace(dynamic_cast<const TKZMPolyMesh*>(mesh), out);
        return;
    }
    default: return;
    }
}
