/*
 * Turns a mouse drag into smoothing, flattening or unmorphing of the selected vertices of each
 * affected object. OnMotion works out an amount per mesh, then either calls SmoothSelectedVertices
 * or passes the amount to DeformSelectedVertices, with DeformVertex supplying the step of one
 * vertex for the other two types. Both routes express a step as a displacement of the shown shape
 * and leave the resolved positions alone. Symmetry runs through all of it: twins take their
 * master's weight when smoothed, and are flattened as if they stood on the active side.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Chisel.h"
#include "sculpt/TVX_Deformers.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SculptSpace.h"
#include "sculpt/TVX_VertexSmoothing.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

namespace touchup_deformer {

// Type_ListFunc passes the number of rows as a literal 3, so adding or removing a row means
// changing that number too.
const TVX_SculptListEntry kDeformerTypes[] = {
    {102, nullptr, 103, nullptr},
    {673, nullptr, 674, nullptr},
    {427, nullptr, 428, nullptr},
};

// Zeroes the plane's axis (on-plane vertices) and the locked axes of a
// displacement of the shown shape, in the mesh's own axes.
void ZeroAxes(const TVX_Mesh* mesh, float* d, bool onPlane, const bool* locks)
{
    // With nothing to zero, the two space conversions below are skipped and the displacement keeps
    // its exact value.
    if (!onPlane && !locks[0] && !locks[1] && !locks[2]) return;
    // An axis of the mesh can spread over several shown axes: on a mesh turned 45 degrees about Z,
    // its own X is part shown X and part shown Y. Zeroing is therefore done in mesh space and the
    // result taken back.
    TVX_ToMeshSpace(mesh, d);
    if (onPlane) d[std::clamp(static_cast<int>(mesh->SymmetryAxis), 0, 2)] = 0.0f;
    for (int a = 0; a < 3; ++a)
        if (locks[a]) d[a] = 0.0f;
    TVX_ToShownSpace(mesh, d);
}

}  // namespace touchup_deformer

TVX_TouchupDeformer::TVX_TouchupDeformer()
{
    SetName("%s", Lang.GetText(132));
    iconImage = TVX_GL_GetTextureFromList("Touchup_Deformer");
}

void TVX_TouchupDeformer::UpdateParameters()
{
    DeleteParameter(reinterpret_cast<const void*>(&Type_ListFunc));
    AddListParameter(Lang.GetText(249), Lang.GetText(250), Type_ListFunc, true);
    TVX_DeformerBase::UpdateParameters();
    AddAutoDepthCalParameter();
    // Both switches are read only by the smoothing passes, so they are enabled only while the type
    // is Smooth.
    AddBoolParameterTriplet("Reduce...", "", "Shrinking", Lang.GetText(663), &preventShrinking, "Spreading",
                            Lang.GetText(370), &preventSpreading, "", "", nullptr)
        ->SetDisplayEnabled(type == Smooth);
}

bool TVX_TouchupDeformer::Type_ListFunc(KZMEvent* event)
{
    auto* tool = dynamic_cast<TVX_TouchupDeformer*>(TVX_SculptListTool(event));
    return tool && TVX_AnswerSculptList(event, touchup_deformer::kDeformerTypes, 3, true, tool->type);
}

void TVX_TouchupDeformer::OnParameterChange(TVX_Parameter* parameter)
{
    // The changed switch is recognised by the address of its data. Turning one on turns the other
    // off, so both may be off but a change made here never leaves both on. A null parameter
    // matches neither.
    const void* changed = parameter ? parameter->GetData() : nullptr;
    if (changed == &preventSpreading && preventSpreading) preventShrinking = false;
    if (changed == &preventShrinking && preventShrinking) preventSpreading = false;
}

bool TVX_TouchupDeformer::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    // An unknown type is refused before the base class sees the motion; the last else below can
    // then take whatever is left as Unmorph.
    if (type < Smooth || type > Unmorph) return false;
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    const float drag = GetOneDimStrength(mesh, viewport, pressX, pressY, currentX, currentY, false);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float depthAxis[3] = {0.0f, 0.0f, 1.0f};
    // The third row of the inverse rotation serves as the depth axis, with plain Z when there is
    // no viewport. Only the unmorph branch passes it on, and DeformVertex does not use it for that
    // type.
    if (viewport)
        for (int a = 0; a < 3; ++a) depthAxis[a] = viewport->InverseRotationMatrix[8 + a];
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        if (type == Smooth) {
            m->RecalculateSelectedNormals();
            // Dragging backwards gives 0, but there is no upper limit here: amounts above 1 mean
            // additional smoothing passes.
            float amount[3] = {AdjustValueForSensitvity(std::max(0.0f, GetStrength() * drag)), 0.0f, 0.0f};
            PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), GetStrength(), amount, 1, 2, 4);
            SmoothSelectedVertices(m, amount[0], true);
        } else if (type == Flatten) {
            m->RecalculateSelectedNormals();
            // Limited to 1 because 1 already puts a fully weighted vertex on the plane; more would
            // carry it through to the other side.
            const float f = std::clamp(AdjustValueForSensitvity(GetStrength() * drag), 0.0f, 1.0f);
            // The hint gets its own copy, so the flattening below uses f whatever the hint call
            // does to the array.
            float shown[3] = {f, 0.0f, 0.0f};
            PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), GetStrength(), shown, 1, 2, 4);
            const float amount[3] = {f, 0.0f, 0.0f};
            DeformSelectedVertices(m, viewport, amount, centre, selectionNormal, true, true);
        } else {
            float amount[3] = {AdjustValueForSensitvity(std::max(0.0f, GetStrength() * drag)), 0.0f, 0.0f};
            PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), GetStrength(), amount, 1, 2, 4);
            DeformSelectedVertices(m, viewport, amount, zero, depthAxis, true, false);
        }
        AfterDeformStep(m);
    }
    return true;
}

void TVX_TouchupDeformer::SmoothSelectedVertices(TVX_Mesh* mesh, float amount, bool useMasterWeights)
{
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    const bool symmetric = symmetry && symmetry->DoUseSymmetry(mesh);
    const int n = mesh->GetVertexCount();
    // Displacements are written by vertex number, so an array of another size ends the smoothing
    // before anything is written.
    if (mesh->workingDisplacements.count != n) return;
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool lockable = (flags & ToolFlag_AxisLocks) != 0;
    const bool locks[3] = {lockable && tools && tools->DeformerLockX, lockable && tools && tools->DeformerLockY,
                           lockable && tools && tools->DeformerLockZ};
    // Only the vertices that can carry weight: the selected ones and, taking
    // their masters' weights, the twins of selected masters.
    std::vector<int32_t> candidates(mesh->GetSelectedVertices().begin(), mesh->GetSelectedVertices().end());
    if (useMasterWeights && mesh->activeInverseVertexMap)
        for (int v : mesh->GetSelectedVertices()) {
            // The inverse map leads from a master to its twin. An entry equal to v means there is
            // no separate twin to add.
            const int twin = mesh->activeInverseVertexMap[v];
            if (twin != v && twin >= 0 && twin < n) candidates.push_back(twin);
        }
    // A vertex can arrive both as selected and as a twin; without this it would be smoothed twice
    // in each pass.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // The passes read the positions of the candidates and of the corners of
    // their polygons, nothing else: only those are copied into the two
    // arrays, whose other entries stay unwritten and unread.
    std::vector<int32_t> read;
    std::unique_ptr<float[]> first, second;
    if (!TVX_SculptScratch(
            [&] {
                mesh->EnsureVertexPolygons();
                read = candidates;
                for (int v : candidates) {
                    const int around = mesh->GetVertexPolygonCount(v);
                    const int32_t* polygons = mesh->GetVertexPolygons(v);
                    for (int i = 0; i < around; ++i)
                        for (int c = 0; c < mesh->vGetPolyN(polygons[i]); ++c) {
                            const int u = mesh->vGetPolyV(polygons[i], c);
                            if (u >= 0 && u < n) read.push_back(u);
                        }
                }
                std::sort(read.begin(), read.end());
                read.erase(std::unique(read.begin(), read.end()), read.end());
                // Sized for the whole mesh so that vertex numbers index directly, though only the
                // listed entries get filled.
                first.reset(new float[3 * static_cast<size_t>(n)]);
                second.reset(new float[3 * static_cast<size_t>(n)]);
            },
            "the smoothing"))
        return;
    // Both arrays start with the same positions because they swap roles after each pass. A vertex
    // that is never moved must read correctly from either one.
    for (int u : read) {
        const float* p = mesh->resolvedVertices.Element(u);
        std::copy(p, p + 3, &first[3 * static_cast<size_t>(u)]);
        std::copy(p, p + 3, &second[3 * static_cast<size_t>(u)]);
    }
    lastSmoothing = {};
    lastSmoothing.copied = static_cast<int>(read.size());
    float* source = first.get();
    float* destination = second.get();
    // Whole passes come first and the remainder last: an amount of 2.3 gives three passes with
    // factors 1, 1 and 0.3. An amount of exactly 2 also gives three, but the last has factor 0 and
    // skips every vertex, leaving the second pass's result.
    const int passes = static_cast<int>(std::floor(amount)) + 1;
    const float fraction = amount - std::floor(amount);
    for (int pass = 0; pass < passes; ++pass) {
        const float factor = pass == passes - 1 ? fraction : 1.0f;
        for (int v : candidates) {
            ++lastSmoothing.weighed;
            if (mesh->VertexFlags(v) & TVX_HiddenOrLocked) continue;
            const float s = mesh->GetResolvedVSelect(useMasterWeights ? TVX_SculptMasterOf(mesh, v) : v);
            const float w = std::clamp(s * factor, 0.0f, 1.0f);
            // Written as a negated comparison so that a NaN weight is skipped as well.
            if (!(w > 1e-30f)) continue;
            Smooth_Vertex(mesh, v, w, source, destination, preventSpreading, preventShrinking, locks);
            float* d = mesh->workingDisplacements.Element(v);
            // Measured from the resolved position and overwritten in each pass, not added up, so
            // the last pass that moved the vertex decides the total.
            for (int a = 0; a < 3; ++a) d[a] = destination[3 * static_cast<size_t>(v) + a] - mesh->resolvedVertices.Element(v)[a];
            const bool onPlane = symmetric && (mesh->VertexFlags(v) & TVX_Vertex_OnSymmetryPlane);
            touchup_deformer::ZeroAxes(mesh, d, onPlane, locks);
        }
        // The next pass reads what this one wrote. Within a pass nothing reads the destination, so
        // the order of the candidates does not affect the result.
        std::swap(source, destination);
    }
}

void TVX_TouchupDeformer::DeformVertex(TVX_Mesh* mesh, TVX_Viewport*, int v, const float* a, float weight,
                                       const float* b, const float* c, float* out, int)
{
    if (type == Unmorph) DeformVertex_Unmorph(mesh, v, a, weight, out);
    if (type == Flatten) DeformVertex_Flatten(mesh, v, a, weight, b, c, out);
}

void TVX_TouchupDeformer::DeformVertex_Unmorph(TVX_Mesh* mesh, int v, const float* a, float weight, float* out)
{
    TVX_Morph* morph = mesh->GetCurrentMorph();
    if (!morph) return;
    // The amount is the share of the morph delta to take away: 0.4 at weight 0.5 gives -0.2, a
    // fifth of it. The limit of -1 stops at full removal, however long the drag. Without a current
    // morph, out is left untouched.
    const float g = std::max(-a[0] * weight, -1.0f);
    const float* delta = morph->GetVertex(v);
    for (int k = 0; k < 3; ++k) out[k] = delta[k] * g;
    // The delta is the mesh's own; the step is the shown shape's.
    TVX_ToShownSpace(mesh, out);
}

void TVX_TouchupDeformer::DeformVertex_Flatten(TVX_Mesh* mesh, int v, const float* a, float weight, const float* c,
                                               const float* normal, float* out)
{
    float p[3];
    std::copy(mesh->resolvedVertices.Element(v), mesh->resolvedVertices.Element(v) + 3, p);
    const bool mirrored = mesh->activeVertexMap && TVX_SculptMasterOf(mesh, v) != v;
    const int axis = std::clamp(static_cast<int>(mesh->SymmetryAxis), 0, 2);
    if (mirrored) {
        // Onto the active side across the plane, in the mesh's own space.
        float own[3];
        for (int k = 0; k < 3; ++k)
            own[k] = p[0] * mesh->inverseTotalMatrix[k] + p[1] * mesh->inverseTotalMatrix[4 + k] +
                     p[2] * mesh->inverseTotalMatrix[8 + k] + mesh->inverseTotalMatrix[12 + k];
        const float offset = mesh->SymmetryOffset;
        // Folds the coordinate across the plane onto the active side. With offset 1 and
        // activeSymmetry 1, a coordinate of -2 becomes 3 + 1 = 4; otherwise 4 becomes 1 - 3 = -2.
        own[axis] = mesh->activeSymmetry == 1 ? std::fabs(own[axis] - offset) + offset
                                              : offset - std::fabs(own[axis] - offset);
        for (int k = 0; k < 3; ++k)
            p[k] = own[0] * mesh->totalMatrix[k] + own[1] * mesh->totalMatrix[4 + k] + own[2] * mesh->totalMatrix[8 + k] +
                   mesh->totalMatrix[12 + k];
    }
    // Signed distance to the plane along the normal, which must have unit length. With the plane
    // at z = 2, normal Z and a vertex at z = 5, d is -3; an amount of 0.5 at full weight moves it
    // by -1.5.
    const float d = (c[0] - p[0]) * normal[0] + (c[1] - p[1]) * normal[1] + (c[2] - p[2]) * normal[2];
    for (int k = 0; k < 3; ++k) out[k] = normal[k] * (d * a[0] * weight);
    // The step was computed for the folded position, so its component across the symmetry plane is
    // reversed to suit the vertex's real side.
    if (mirrored) {
        TVX_ToMeshSpace(mesh, out);
        out[axis] = -out[axis];
        TVX_ToShownSpace(mesh, out);
    }
}
