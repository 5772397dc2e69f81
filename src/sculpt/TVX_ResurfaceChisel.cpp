#include <cmath>

#include "core/gl/TVX_GL_TextureList.h"
#include "sculpt/TVX_Chisels.h"
#include "tools/TVX_Parameter.h"

TVX_ResurfaceChisel::TVX_ResurfaceChisel()
{
    SetName("%s", "Resurface Chisel");
    iconImage = TVX_GL_GetTextureFromList("Chisel-Resurface");
}

void TVX_ResurfaceChisel::UpdateParameters()
{
    TVX_Chisel::UpdateParameters();
    AddPercentParameter("Build Up", "Build Up", &buildUp, -1.0f, 1.0f);
}

void TVX_ResurfaceChisel::CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport*)
{
    CalculateAveragePostionAndNormal(mesh);
}

void TVX_ResurfaceChisel::DeformVertex(TVX_MeshRoot*, TVX_Viewport*, int, const float* d, float s, float* out,
                                       const float* p, const float*, float)
{
    // The pull toward the plane through the centre; below it (t > 0) the
    // dips build up by b, bumps above it are cut by b less.
    const float t = s * ((centre[0] - p[0]) * d[0] + (centre[1] - p[1]) * d[1] + (centre[2] - p[2]) * d[2]);
    const float along = t + std::fabs(t) * buildUp;
    for (int a = 0; a < 3; ++a) out[a] = d[a] * along;
}
