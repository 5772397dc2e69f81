/*
 * Slides the selection along with the drag. OnMotion keeps the parts of the drag whose directions
 * are on, turns them from screen axes into world axes and starts the deformation for each affected
 * object. DeformVertex then only scales that one shared offset by the vertex's weight.
 */
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Deformers.h"

TVX_MoveInPlane::TVX_MoveInPlane()
{
    SetName("%s", Lang.GetText(73));
    iconImage = TVX_GL_GetTextureFromList("MoveInPlane");
    flags |= ToolFlag_MotionAnywhere;
}

bool TVX_MoveInPlane::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    float drag[2];
    GetTwoDimStrength(mesh, viewport, drag, pressX, pressY, currentX, currentY);
    float d[3] = {AdjustValueForSensitvity(drag[0]) * GetStrength(), AdjustValueForSensitvity(drag[1]) * GetStrength(),
                  0.0f};
    if (GetDirDepth()) {
        // Depth takes the vertical drag, which must be copied before it is cleared: (3, 2, 0)
        // becomes (0, 0, 2).
        d[2] = d[1];
        d[0] = d[1] = 0.0f;
    } else {
        if (!GetDirHoriz()) d[0] = 0.0f;
        if (!GetDirVert()) d[1] = 0.0f;
    }
    // The screen-space move turned into the world.
    float world[3] = {0.0f, 0.0f, 0.0f};
    if (viewport) {
        const float* m = viewport->InverseRotationMatrix;
        // A row-vector product, so the matrix rows act as the screen's axes in the world. Without
        // a viewport the offset stays zero and nothing moves.
        for (int a = 0; a < 3; ++a) world[a] = d[0] * m[a] + d[1] * m[4 + a] + d[2] * m[8 + a] + m[12 + a];
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float depthAxis[3] = {0.0f, 0.0f, 1.0f};
    if (viewport) depthAxis[0] = viewport->InverseRotationMatrix[8], depthAxis[1] = viewport->InverseRotationMatrix[9],
                  depthAxis[2] = viewport->InverseRotationMatrix[10];
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        // The hint gets its own copy in screen axes; the move itself uses the world offset.
        float shown[3] = {d[0], d[1], d[2]};
        const float ratio = viewport && viewport->GetDefaultZoomFactor() > 1e-30f
                                ? viewport->GetZoomFactor() / viewport->GetDefaultZoomFactor()
                                : 1.0f;
        PrintStrengthHintAndSnapPrecision(m, Lang.GetText(656), GetStrength() * ratio, shown, 3, 2, 4);
        DeformSelectedVertices(m, viewport, world, zero, depthAxis, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_MoveInPlane::DeformVertex(TVX_Mesh*, TVX_Viewport*, int, const float* a, float weight, const float*,
                                   const float*, float* out, int)
{
    for (int k = 0; k < 3; ++k) out[k] = weight * a[k];
}

void TVX_MoveInPlane::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    // The guide shows only while the button is down.
    if (lastState != 0) return;
    if (GetDirDepth())
        DrawDepthMotionViaConcentricBoxes(mesh, viewport, x, y);
    else
        DrawHorizVertMotion(mesh, viewport, x, y);
}
