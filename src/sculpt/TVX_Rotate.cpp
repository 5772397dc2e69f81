/*
 * Rotates the selected vertices about a pivot, with each vertex turning by a share of the drag
 * angle set by its weight. OnMouse fixes the pivot at the press; each OnMotion turns the drag into
 * angles and fills two shared tables of matrices, one per axis, before it deforms any object.
 * DeformVertex blends matrices from those tables instead of computing sines and cosines per
 * vertex, so the tables must be filled first and left unchanged during the pass.
 */
#include <algorithm>
#include <cmath>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Deformers.h"

TVX_Soft_Rotate_Lookup SoftRotationLookup;
TVX_Soft_Rotate_Lookup SoftRotationLookupB;

// Takes an axis of any non-zero length and an angle in degrees. The result is laid out for row
// vectors, with the translation in elements 12 to 14.
void GetRotationMatrix(float* out, float degrees, const float* axis, const float* centre)
{
    double u[3] = {axis[0], axis[1], axis[2]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length > 0.0)
        for (double& x : u) x /= length;
    const double angle = degrees * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // Counter-clockwise about u (right-hand rule), as column vectors.
    const double r[3][3] = {
        {t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
        {t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
        {t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c},
    };
    std::fill(out, out + 16, 0.0f);
    out[15] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        double moved = 0.0;
        for (int j = 0; j < 3; ++j) {
            out[4 * i + j] = static_cast<float>(r[j][i]);
            moved += r[i][j] * centre[j];
        }
        // The translation is centre - R * centre, which keeps the centre fixed. For 90 degrees
        // about Z and centre (1, 0, 0) it is (1, -1, 0), so (2, 0, 0) goes to (1, 1, 0).
        out[12 + i] = static_cast<float>(centre[i] - moved);
    }
}

void TVX_Soft_Rotate_Lookup::CalculateAllMatrices(float degrees, const float* centre, const float* axis)
{
    // Entry i holds i + 1 percent of the angle: for 90 degrees, entry 0 is 0.9, entry 49 is 45 and
    // entry 99 is 90. Zero percent is not stored.
    for (int i = 0; i < 100; ++i) GetRotationMatrix(matrices[i], degrees * static_cast<float>(i + 1) * 0.01f, axis, centre);
}

void TVX_Soft_Rotate_Lookup::GetRotationMatrixB(float* out, float weight) const
{
    // Blends the two neighbouring steps. Weight 0.255 gives n = 25 and t near 0.5, halfway between
    // entries 24 (25%) and 25 (26%). Below 0.01 the lower step is the identity; at 1 t is 0 and
    // entry 99 is used alone.
    const int n = static_cast<int>(weight * 100.0f);
    const float t = 100.0f * weight - static_cast<float>(n);
    const float* upper = matrices[std::clamp(n, 0, 99)];
    float identity[16];
    KZMMatrix_Identity4x4(identity);
    const float* lower = n <= 0 ? identity : matrices[std::min(n, 100) - 1];
    for (int k = 0; k < 16; ++k) out[k] = t * upper[k] + (1.0f - t) * lower[k];
}

TVX_Rotate::TVX_Rotate()
{
    SetName("%s", Lang.GetText(104));
    iconImage = TVX_GL_GetTextureFromList("Rotate");
    dirDepth = true;
}

std::string TVX_Rotate::GetDepthName() { return Lang.GetText(148); }
std::string TVX_Rotate::GetDepthHint() { return Lang.GetText(149); }

void TVX_Rotate::UpdateParameters()
{
    TVX_DeformerBase::UpdateParameters();
    AddAutoDepthCalParameter();
}

bool TVX_Rotate::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_DeformerBase::OnMouse(mesh, viewport, button, state, x, y)) return false;
    // Motion rotates about this copy, so later changes to centre during the drag do not move the
    // pivot.
    if (state == 0) std::copy(centre, centre + 3, pivot);
    return true;
}

bool TVX_Rotate::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    float alpha = 0.0f, beta = 0.0f;
    // The motion is measured from the press, so the angles cover the whole drag, not just the last
    // step.
    GetTwoDimRotationFromViewportMotion(viewport, currentX - pressX, currentY - pressY, alpha, beta, nullptr);
    alpha = static_cast<float>(alpha * 180.0 / M_PI);
    beta = static_cast<float>(beta * 180.0 / M_PI);
    float h[3] = {1, 0, 0}, v[3] = {0, 1, 0}, depthAxis[3] = {0, 0, 1};
    if (viewport) {
        const float* m = viewport->InverseRotationMatrix;
        for (int a = 0; a < 3; ++a) h[a] = m[a] + m[12 + a], v[a] = m[4 + a] + m[12 + a], depthAxis[a] = m[8 + a];
    }
    float hint[3];
    if (GetDirDepth()) {
        // The turn about the depth axis uses one table only. The other is filled for 0 degrees,
        // which makes it the identity, because DeformVertex applies both tables in either mode.
        SoftRotationLookupB.CalculateAllMatrices(-alpha, pivot, depthAxis);
        SoftRotationLookup.CalculateAllMatrices(0.0f, pivot, v);
        hint[0] = 0, hint[1] = 0, hint[2] = alpha;
    } else {
        SoftRotationLookup.CalculateAllMatrices(-beta, pivot, h);
        SoftRotationLookupB.CalculateAllMatrices(alpha, pivot, v);
        hint[0] = alpha, hint[1] = beta, hint[2] = 0;
    }
    const float angles[3] = {beta, alpha, 0.0f};
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        PrintHint(m, "%s = {%.2f, %.2f,%.2f}", Lang.GetText(671), hint[0], hint[1], hint[2]);
        DeformSelectedVertices(m, viewport, angles, pivot, depthAxis, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_Rotate::DeformVertex(TVX_Mesh* mesh, TVX_Viewport*, int v, const float*, float weight, const float*,
                              const float*, float* out, int)
{
    // Keeps the lookup within 0 to 100 percent of the angle; a weight of 1.2 turns the vertex as 1
    // does.
    const float w = std::clamp(weight, 0.0f, 1.0f);
    float A[16], B[16];
    SoftRotationLookup.GetRotationMatrixB(A, w);
    SoftRotationLookupB.GetRotationMatrixB(B, w);
    const float* p = mesh->resolvedVertices.Element(v);
    float q[3], r[3];
    // The first table is applied before the second, and the order matters because turns about
    // different axes do not commute.
    for (int a = 0; a < 3; ++a) q[a] = p[0] * A[a] + p[1] * A[4 + a] + p[2] * A[8 + a] + A[12 + a];
    for (int a = 0; a < 3; ++a) r[a] = q[0] * B[a] + q[1] * B[4 + a] + q[2] * B[8 + a] + B[12 + a];
    for (int a = 0; a < 3; ++a) out[a] = r[a] - p[a];
}

void TVX_Rotate::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    // The guide appears only while lastState is 0, the value OnMouse treats as a press, and its
    // shape follows the rotation mode.
    if (lastState != 0) return;
    if (GetDirDepth())
        DrawDepthMotionHorizontally(mesh, viewport, x, y);
    else
        DrawHorizVertMotion(mesh, viewport, x, y);
}
