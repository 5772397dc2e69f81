/*
 * Scales the selected vertices of each affected object about a centre while the pointer is
 * dragged. OnMotion turns the drag into one factor, gives it to the axes whose direction switches
 * are on, and passes the factors to the shared deformer pass; DeformVertex turns factors and
 * centre into one vertex's weighted displacement. With a viewport the axes are those of the view,
 * without one those of the positions themselves.
 */
#include <algorithm>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Deformers.h"

TVX_Scale::TVX_Scale()
{
    SetName("%s", Lang.GetText(81));
    iconImage = TVX_GL_GetTextureFromList("Scale3D");
    dirHoriz = dirVert = dirDepth = true;
}

void TVX_Scale::UpdateParameters()
{
    TVX_DeformerBase::UpdateParameters();
    AddAutoDepthCalParameter();
}

bool TVX_Scale::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    const float k = AdjustValueForSensitvity(GetStrength() * GetOneDimStrength(mesh, viewport, pressX, pressY, currentX,
                                                                               currentY, false));
    // A drag value of 0.25 gives 1.25 and -0.4 gives 0.6; anything below -1 stops at 0, which
    // flattens the shape onto the centre instead of mirroring it through.
    const float f = std::max(0.0f, 1.0f + k);
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        float factors[3] = {GetDirHoriz() ? f : 1.0f, GetDirVert() ? f : 1.0f, GetDirDepth() ? f : 1.0f};
        PrintStrengthHintAndSnapPrecision(m, "Scale", GetStrength(), factors, 3, 2, 4);
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        DeformSelectedVertices(m, viewport, factors, centre, zero, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_Scale::DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* factors, float weight,
                             const float* c, const float*, float* out, int)
{
    const float* p = mesh->resolvedVertices.Element(v);
    float u[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    if (viewport) {
        // Through the view's rotation, scaled per screen axis, and back.
        const float* r = viewport->RotationMatrix;
        const float* ir = viewport->InverseRotationMatrix;
        float view[3];
        for (int a = 0; a < 3; ++a) view[a] = (u[0] * r[a] + u[1] * r[4 + a] + u[2] * r[8 + a] + r[12 + a]) * factors[a];
        for (int a = 0; a < 3; ++a) u[a] = view[0] * ir[a] + view[1] * ir[4 + a] + view[2] * ir[8 + a] + ir[12 + a];
    } else {
        for (int a = 0; a < 3; ++a) u[a] *= factors[a];
    }
    // The result is an offset from the present position, not a new position: with p 3, c 1 and
    // factor 1.5 on an axis, u goes from 2 to 3, the target is 4, and weight 0.5 yields 0.5.
    for (int a = 0; a < 3; ++a) out[a] = (u[a] + c[a] - p[a]) * weight;
}

void TVX_Scale::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    if (lastState == 0) DrawDepthMotionViaConcentricBoxes(mesh, viewport, x, y);
}
