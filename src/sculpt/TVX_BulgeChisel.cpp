/*
 * A chisel with four shapes of displacement, chosen by type. For each dab the base chisel asks for
 * the two strengths, then for the direction and centre, and only then for each vertex's
 * displacement, so the vertex rule can rely on values settled for the whole dab.
 */
#include <cmath>

#include "app/TVX_Application.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SculptValues.h"
#include "tools/TVX_Parameter.h"

namespace bulge_chisel {

const TVX_SculptListEntry kTypes[] = {
    {0, "Normal", 0, "Normal"},
    {0, "Mushroom", 0, "Mushroom"},
    {0, "Spike", 0, "Spike"},
    {0, "Round", 0, "Round"},
};

float Pressure(const TVX_Tool& tool) { return App && App->TabletPressureVariesStrength ? tool.pressure : 1.0f; }

}  // namespace bulge_chisel

TVX_BulgeChisel::TVX_BulgeChisel()
{
    SetName("%s", "Bulge Chisel");
    iconImage = TVX_GL_GetTextureFromList("Chisel-Bulge");
}

// Converts the brush size from screen to scene units by the length of the matrix's first row: size
// 0.2 with a row of length 0.5 gives 0.1. Without a view it is 0, and so is the total strength.
float TVX_BulgeChisel::BrushLength(TVX_Viewport* view)
{
    if (!view) return 0.0f;
    const float* m = view->InverseCombinedMatrix;
    return GetSize() * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}

float TVX_BulgeChisel::GetTotalStrength()
{
    const float t = 0.1f * BrushLength(viewport) * GetStrength() * bulge_chisel::Pressure(*this);
    // Alt flips the sign except for Round, which reverses by moving its centre instead; doing both
    // would cancel out.
    return type != Round && altAtPress ? -t : t;
}

float TVX_BulgeChisel::GetTotalStrengthB()
{
    const float base = GetStrength() * bulge_chisel::Pressure(*this);
    // Sharpness is squared with its sign kept: strength 0.4 at sharpness 0.5 gives 0.1.
    return type == Spike ? base * sharpness * std::fabs(sharpness) : base;
}

void TVX_BulgeChisel::UpdateParameters()
{
    DeleteParameter(reinterpret_cast<const void*>(&Type_ListFunc));
    AddListParameter(Lang.GetText(249), "", Type_ListFunc, true);
    TVX_Chisel::UpdateParameters();
    AddPercentParameter("Sharpness", "Sharpness", &sharpness, 0.0f, 1.0f)->SetDisplayEnabled(type == Spike);
}

bool TVX_BulgeChisel::Type_ListFunc(KZMEvent* event)
{
    auto* tool = dynamic_cast<TVX_BulgeChisel*>(TVX_SculptListTool(event));
    return tool && TVX_AnswerSculptList(event, bulge_chisel::kTypes, 4, true, tool->type);
}

void TVX_BulgeChisel::CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* view)
{
    // The base call zeroes centre and direction, so it has to come before the averaging. Mushroom
    // keeps the zeros, as it reads neither.
    TVX_Chisel::CalculateDirection(mesh, view);
    if (type == Normal || type == Spike || type == Round) CalculateAveragePostionAndNormal(mesh);
    if (type != Round) return;
    // A centre one brush length under the surface pushes it out; above it
    // (Alt) pulls it in.
    const float length = BrushLength(view) * (altAtPress ? 1.0f : -1.0f);
    for (int a = 0; a < 3; ++a) centre[a] += length * direction[a];
}

// Large dabs run this on several threads at once, so it may write nothing but out.
void TVX_BulgeChisel::DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport*, int v, const float* d, float s, float* out,
                                   const float* p, const float*, float w)
{
    switch (type) {
    case Mushroom: {
        const float* n = mesh->vertexNormals.count == mesh->GetVertexCount() ? mesh->vertexNormals.Element(v) : nullptr;
        for (int a = 0; a < 3; ++a) out[a] = n ? s * n[a] : 0.0f;
        return;
    }
    case Spike:
        // s already contains the vertex weight but strengthB does not, hence the extra w. The
        // second term pulls the vertex that fraction of its way to the centre, narrowing the
        // spike.
        for (int a = 0; a < 3; ++a) out[a] = s * d[a] + w * strengthB * (centre[a] - p[a]);
        return;
    case Round: {
        const float u[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // A vertex exactly at the centre has no direction to move in and stays put.
        for (int a = 0; a < 3; ++a) out[a] = length > 0.0f ? s * u[a] / length : 0.0f;
        return;
    }
    default:
        for (int a = 0; a < 3; ++a) out[a] = s * d[a];
    }
}
