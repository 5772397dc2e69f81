/*
 * Computes the relaxing step of one vertex in UnwarpVertex, which the chisel and the hammer share
 * and call with their own strength and flatten direction. The chisel reaches it with the direction
 * its stroke has prepared, the hammer with a drag amount that OnMotion hands to
 * DeformSelectedVertices. Offsets are compared in the mesh's own space, but the step is returned
 * for the shown shape, where flattening is applied.
 */
#include "sculpt/TVX_Unwarp.h"

#include <algorithm>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptSpace.h"

namespace unwarp {

// Row vector (x, y, z, 1) times m.
void Carry(const float* m, const double* p, double* out)
{
    // The input is read in full before anything is written, so out may be the same array as p.
    const double x = p[0], y = p[1], z = p[2];
    for (int a = 0; a < 3; ++a) out[a] = x * m[a] + y * m[4 + a] + z * m[8 + a] + m[12 + a];
}

}  // namespace unwarp

void TVX_Deformer_Unwarper_Base::UnwarpVertex(TVX_MeshRoot* mesh, TVX_Viewport*, int v, float strength, float* out,
                                              const float*, const float*, const float* flatten) const
{
    // Zeroed before the checks, so every early return means no movement.
    out[0] = out[1] = out[2] = 0.0f;
    const auto* poly = dynamic_cast<const TKZMPolyMesh*>(mesh);
    if (!mesh || !poly || static_cast<TVX_MeshRoot*>(mesh->GetOwnerMesh()) != mesh) return;
    const float s = std::clamp(strength, 0.0f, 1.0f);
    const int vertexCount = mesh->GetVertexCount();
    const bool placed = !poly->totalMatrixIsIdentity;
    // The resolved position in the mesh's own space: the placement undone.
    const auto own = [&](const double* resolved, double* result) {
        if (placed)
            unwarp::Carry(poly->inverseTotalMatrix, resolved, result);
        else
            std::copy(resolved, resolved + 3, result);
    };
    const float* r = mesh->resolvedVertices.Element(v);
    const float* b = mesh->baseVertices.Element(v);
    const double resolved[3] = {r[0], r[1], r[2]};
    double offset[3];
    own(resolved, offset);
    for (int a = 0; a < 3; ++a) offset[a] -= b[a];
    double sumR[3] = {0, 0, 0}, sumB[3] = {0, 0, 0};
    int n = 0;
    const int around = mesh->GetVertexPolygonCount(v);
    const int32_t* polygons = mesh->GetVertexPolygons(v);
    for (int k = 0; k < around; ++k)
        for (int c = 0; c < mesh->vGetPolyN(polygons[k]); ++c) {
            const int u = mesh->vGetPolyV(polygons[k], c);
            // Hidden corners have no say in the mean. The vertex itself counts once for each of
            // its polygons.
            if (u < 0 || u >= vertexCount || (poly->VertexFlags(u) & TKZMVertex_Hidden)) continue;
            for (int a = 0; a < 3; ++a) sumR[a] += mesh->resolvedVertices.Element(u)[a], sumB[a] += mesh->baseVertices.Element(u)[a];
            ++n;
        }
    double mean[3] = {0, 0, 0};
    // Without a usable corner the mean stays zero, and the vertex is pulled back toward its base
    // position.
    if (n > 0) {
        // Averaging first and undoing the placement once gives the same mean as converting each
        // corner, because the transform is affine.
        const double meanR[3] = {sumR[0] / n, sumR[1] / n, sumR[2] / n};
        own(meanR, mean);
        for (int a = 0; a < 3; ++a) mean[a] -= sumB[a] / n;
    }
    // An offset of 3 with a mean of 1 and s = 0.5 gives a step of -1.
    for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(s * (mean[a] - offset[a]));
    TVX_ToShownSpace(poly, out);
    if (flatten) {
        // Follows the conversion because the normal belongs to the shown shape, and expects unit
        // length. With normal Z and retainFlatness 0.5, a step of (1, 0, 2) becomes (1, 0, 1).
        const float along = out[0] * flatten[0] + out[1] * flatten[1] + out[2] * flatten[2];
        for (int a = 0; a < 3; ++a) out[a] -= retainFlatness * along * flatten[a];
    }
}

TVX_UnwarperChisel::TVX_UnwarperChisel() { SetName("%s", "Unwarp Chisel"); }

void TVX_UnwarperChisel::UpdateParameters()
{
    TVX_Chisel::UpdateParameters();
    // Derived chisels can hide this parameter by overriding the virtual test.
    if (ShowRetainFlatnessParameter())
        AddPercentParameter("Retain Flatness", "Retain Flatness", &retainFlatness, 0.0f, 1.0f);
}

void TVX_UnwarperChisel::CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport)
{
    TVX_Chisel::CalculateDirection(mesh, viewport);
    CalculateAveragePostionAndNormal(mesh);
}

void TVX_UnwarperChisel::DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* d, float s,
                                      float* out, const float* p, const float* delta, float)
{
    UnwarpVertex(mesh, viewport, v, s, out, p, delta, d);
}

TVX_Deformer_Unwarper::TVX_Deformer_Unwarper()
{
    SetName("%s", "Unwarp Hammer");
    iconImage = TVX_GL_GetTextureFromList("MoveInPlane");
    flags |= ToolFlag_MotionAnywhere;
}

void TVX_Deformer_Unwarper::UpdateParameters()
{
    TVX_DeformerBase::UpdateParameters();
    AddPercentParameter("Retain Flatness", "Retain Flatness", &retainFlatness, 0.0f, 1.0f);
}

bool TVX_Deformer_Unwarper::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    // Dragging below the press point gives 0; the limit of 1 stops at the fully relaxed offset.
    const float amount = std::clamp(AdjustValueForSensitvity(std::max(0.0f, (currentY - pressY) * GetStrength())), 0.0f, 1.0f);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        // Filled anew for each object, so changes the hint call makes to the array do not carry
        // over to the next mesh.
        float a[3] = {amount, 0.0f, 0.0f};
        PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), GetStrength(), a, 1, 2, 4);
        DeformSelectedVertices(m, viewport, a, zero, zero, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_Deformer_Unwarper::DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight,
                                         const float*, const float*, float* out, int)
{
    // Normals are used only when there is one for each vertex; otherwise the null pointer makes
    // UnwarpVertex leave out the flattening.
    const float* normal = mesh->vertexNormals.count == mesh->GetVertexCount() ? mesh->vertexNormals.Element(v) : nullptr;
    UnwarpVertex(mesh, viewport, v, weight * a[0], out, nullptr, nullptr, normal);
}
