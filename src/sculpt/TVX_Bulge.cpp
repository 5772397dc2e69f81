/*
 * Pushes selected vertices along the normals they had at the press, by one amount derived from the
 * drag and the tool's strength. Motion works out that amount and its display precision, then
 * deforms each affected object, which calls back into the per-vertex rule.
 */
#include <algorithm>
#include <cmath>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Deformers.h"

TVX_Bulge::TVX_Bulge()
{
    SetName("%s", Lang.GetText(71));
    iconImage = TVX_GL_GetTextureFromList("Bulge");
    cacheInitialNormals = true;
}

bool TVX_Bulge::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    float k = AdjustValueForSensitvity(GetStrength() *
                                       GetOneDimStrength(mesh, viewport, pressX, pressY, currentX, currentY, true));
    // A move is never finer than about a tenth of a pixel.
    int digits = 0;
    // The length of one pixel in scene units sets the decimals: 2 / width is a pixel's share of
    // the -1..1 range. At width 1000 and a matrix row of length 1 it is 0.002, whose logarithm
    // -2.7 truncates to -2, giving 3 digits.
    if (viewport && viewport->ViewportWidth > 0) {
        const float edge[3] = {2.0f / static_cast<float>(viewport->ViewportWidth), 0.0f, 0.0f};
        const float* m = viewport->InverseCombinedMatrix;
        const float pixel = std::sqrt(edge[0] * m[0] * edge[0] * m[0] + edge[0] * m[1] * edge[0] * m[1] +
                                      edge[0] * m[2] * edge[0] * m[2]);
        if (pixel > 0.0f) digits = std::max(0, 1 - static_cast<int>(std::log10(pixel)));
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        SetTempInitNormalsForObject(object);
        m->RecalculateSelectedNormals();
        // Filled anew for each object, so that snapping one object's amount cannot carry over to
        // the next.
        float amount[3] = {k, 0.0f, 0.0f};
        PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), 1.0f, amount, 1, static_cast<float>(digits),
                                          static_cast<float>(digits));
        DeformSelectedVertices(m, viewport, amount, zero, zero, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_Bulge::DeformVertex(TVX_Mesh* mesh, TVX_Viewport*, int v, const float* a, float weight, const float*,
                             const float*, float* out, int)
{
    // The normals of the press; an object without them does not move.
    const float* normals = InitialNormals(mesh);
    for (int k = 0; k < 3; ++k) out[k] = normals ? normals[3 * static_cast<size_t>(v) + k] * (weight * a[0]) : 0.0f;
}
