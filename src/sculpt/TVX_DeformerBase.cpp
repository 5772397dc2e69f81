/*
 * Runs a drag that moves the selected vertices and keeps the result as deltas of the current
 * morph. On a press OnMouse checks the morph union, the selection and the memory, then fixes the
 * camera, the weights and the centre. OnMotion takes the previous step back out of the shown
 * shape, DeformSelectedVertices fills workingDisplacements with the new one, and AfterDeformStep
 * adds it, times the morph's strength, to the shown vertices. The release writes the last step
 * into the deltas. Without an accepted press, deformingNow keeps motion and release from
 * deforming.
 */
#include "sculpt/TVX_DeformerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Chisel.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SculptSpace.h"
#include "sculpt/TVX_SculptValues.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

namespace deformer_base {

// The key under which CacheNormalsForObject stores an object's normals; the readers and
// CleanAllCalchedData must use the same one.
constexpr const char* kInitNormals = "DEFORMER_InitNormals";

// The position in this table is the value of depthMode that
// GetXYZCentreBasedOnMouseClickAndSelection tests, so the order must stay; a new entry also needs
// the count in AutoDepthCalc_ListFunc raised.
const TVX_SculptListEntry kDepthModes[] = {
    {0, "Center", 0, nullptr}, {0, "Surface", 0, nullptr}, {0, "Closest", 0, nullptr},
    {0, "Farthest", 0, nullptr}, {0, "Variable", 0, nullptr},
};

bool Symmetric(TVX_Mesh* mesh)
{
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    return symmetry && symmetry->DoUseSymmetry(mesh);
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(x +
// 0.5) would give -2.
double RoundHalfAway(double x) { return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

}  // namespace deformer_base

// The symmetry axis is an axis of the mesh, not of the shown shape, so the displacement goes into
// the mesh's space, has that one component negated and comes back. With axis 0 and no placement,
// (1, 2, 3) becomes (-1, 2, 3).
void TVX_MirrorShownDisplacement(const TVX_MeshRoot* mesh, const float* d, float* out)
{
    const auto* poly = dynamic_cast<const TKZMPolyMesh*>(mesh);
    std::copy(d, d + 3, out);
    TVX_ToMeshSpace(poly, out);
    out[std::clamp(static_cast<int>(mesh->SymmetryAxis), 0, 2)] *= -1.0f;
    TVX_ToShownSpace(poly, out);
}

TVX_DeformerBase::TVX_DeformerBase()
{
    iconImage = TVX_GL_GetTextureFromList("Deformer");
    flags |= ToolFlag_Symmetry | ToolFlag_AxisLocks;
    flags &= ~(ToolFlag_AngleFade | ToolFlag_Mirror);
    // Identity matrices stand in until TakePressCamera copies those of a viewport.
    KZMMatrix_Identity4x4(pressModelView);
    KZMMatrix_Identity4x4(pressProjection);
    KZMMatrix_Identity4x4(pressWorldToScreen);
    KZMMatrix_Identity4x4(pressInverseModelView);
    KZMMatrix_Identity4x4(pressInverseProjection);
    KZMMatrix_Identity4x4(pressScreenToWorld);
}

bool TVX_DeformerBase::DoSnapToClosestVertex() { return CanSnapToClosestVertex() && App && App->SnapToClosestVertex; }

// These values live outside the tool object, so deformers that keep these getters share one
// setting; the pointer forms hand out the same storage for parameters to edit directly.
float TVX_DeformerBase::GetSize() { return SelectionBrushSize; }
float TVX_DeformerBase::GetNewAspect() { return DeformerNewAspect; }
float TVX_DeformerBase::GetHardness() { return DeformerHardness; }
float TVX_DeformerBase::GetStrength() { return DeformerStrength; }
float TVX_DeformerBase::GetStepPercent() { return DeformerStepPercent; }
float TVX_DeformerBase::GetDensity() { return DeformerDensity; }
float* TVX_DeformerBase::GetSizePtr() { return &SelectionBrushSize; }
float* TVX_DeformerBase::GetNewAspectPtr() { return &DeformerNewAspect; }
float* TVX_DeformerBase::GetHardnessPtr() { return &DeformerHardness; }
float* TVX_DeformerBase::GetStrengthPtr() { return &DeformerStrength; }
float* TVX_DeformerBase::GetDensityPtr() { return &DeformerDensity; }
void TVX_DeformerBase::SetStepPercent(float v) { DeformerStepPercent = v; }
float TVX_DeformerBase::GetRigidness() { return DeformerRigidness; }
float* TVX_DeformerBase::GetRigidnessPtr() { return &DeformerRigidness; }
void TVX_DeformerBase::SetRigidness(float v) { DeformerRigidness = v; }

// ---- Parameters -----------------------------------------------------------------------------

void TVX_DeformerBase::UpdateParameters()
{
    AddPercentParameter(Lang.GetText(112), Lang.GetText(113), GetStrengthPtr(), 0.01f, 10.0f);
}

void TVX_DeformerBase::AddAutoDepthCalParameter()
{
    AddParameterSeparator();
    AddListParameter(Lang.GetText(144), Lang.GetText(145), AutoDepthCalc_ListFunc, false)
        ->SetDisplayEnabled(DoesUseAutoCalcDepth());
    // The slider sets the depth used by mode 4 alone, so it is enabled only while that mode is
    // chosen.
    AddPercentParameter(Lang.GetText(146), Lang.GetText(147), &depth, 0.0f, 1.0f)
        ->SetDisplayEnabled(DoesUseAutoCalcDepth() && depthMode == 4);
}

bool TVX_DeformerBase::AutoDepthCalc_ListFunc(KZMEvent* event)
{
    auto* tool = dynamic_cast<TVX_DeformerBase*>(TVX_SculptListTool(event));
    // A tool that is not a deformer makes the cast give null, and the event is then answered with
    // false.
    return tool && TVX_AnswerSculptList(event, deformer_base::kDepthModes, 5, false, tool->depthMode);
}

// ---- Objects, hints ---------------------------------------------------------------------------

std::vector<TVX_Object*> TVX_DeformerBase::GetAffectedObjects()
{
    std::vector<TVX_Object*> out;
    TVX_MorphManager* morphs = TVX_HubMorphs();
    for (auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        // Tested before the morph is asked for, so a mesh without selected vertices is not given a
        // morph by this call.
        if (mesh->GetSelectedVertexCount() == 0) continue;
        if (morphs) morphs->CreateCurrentMorphForMeshIfNecessary(mesh);
        TVX_Morph* morph = mesh->GetCurrentMorph();
        // A mesh with a read-only morph is left out, which keeps it out of the press, motion and
        // release loops that work on this list.
        if (morph && !morph->IsReadOnly()) out.push_back(object);
    }
    return out;
}

void TVX_DeformerBase::PrintHint(TVX_Mesh*, const char* format, ...)
{
    char text[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string morphName = Lang.GetText(447), objectName = Lang.GetText(448);
    const std::vector<TVX_Object*> objects = GetAffectedObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        TVX_Morph* morph = objects[i]->GetMesh()->GetCurrentMorph();
        const std::string name = morph ? morph->GetName() : "";
        if (i == 0) {
            morphName = name;
            objectName = objects[i]->GetName();
        } else if (strcasecmp(name.c_str(), morphName.c_str()) != 0) {
            // One differing name, compared without regard to case, is enough to replace the morph
            // name by the general text, so the loop can stop.
            morphName = Lang.GetText(672);
            break;
        }
    }
    char hint[2400];
    if (objects.size() == 1)
        std::snprintf(hint, sizeof hint, "Deforming \"%s\" in the object \"%s\"\n\n%s", morphName.c_str(),
                      objectName.c_str(), text);
    else
        std::snprintf(hint, sizeof hint, "Deforming \"%s\" in %d objects\n\n%s", morphName.c_str(),
                      static_cast<int>(objects.size()), text);
    OS.PrintHint("%s", hint);
}

void TVX_DeformerBase::PrintStrengthHintAndSnapPrecision(TVX_Mesh* mesh, const char* label, float strength,
                                                         float* values, int count, float full, float zero)
{
    const double a = std::clamp(static_cast<double>(strength), 0.0, 1.0);
    // The number of decimals kept goes from `zero` at strength 0 to `full` at strength 1. With
    // zero 2, full 4 and strength 0.5, n is 3 and e is 1000.
    const int n = static_cast<int>(deformer_base::RoundHalfAway(full * a + (1.0 - a) * zero));
    const double e = deformer_base::RoundHalfAway(std::pow(10.0, n));
    // The rounded values go back into the caller's array, so the hint and whatever the caller does
    // next use the same numbers. With e at 1000, 0.12345 becomes 0.123.
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(deformer_base::RoundHalfAway(e * values[i]) / e);
    // The hint shows percent, which moves the decimal point by two places: three kept decimals
    // leave one, and 0.123 is printed as 12.3.
    const int decimals = std::max(0, n - 2);
    char number[16];
    // Builds the format for one number, such as %.1f, which the loop below then uses.
    std::snprintf(number, sizeof number, "%c.%df", '%', decimals);
    std::string text = std::string(label) + " = {";
    for (int i = 0; i < count; ++i) {
        char part[64];
        std::snprintf(part, sizeof part, number, 100.0f * values[i]);
        text += (i ? ", " : "") + std::string(part);
    }
    text += "}";
    // Other counts print no hint, but their values have been snapped all the same.
    if (count >= 1 && count <= 3) PrintHint(mesh, "%s", text.c_str());
}

// ---- Press and release --------------------------------------------------------------------------

void TVX_DeformerBase::TakePressCamera(TVX_Viewport* viewport)
{
    // The matrices are copied, not referenced, so they still describe the press if the viewport's
    // camera changes later. Without a viewport the earlier ones stay.
    if (!viewport) return;
    std::copy(viewport->ModelViewMatrix, viewport->ModelViewMatrix + 16, pressModelView);
    std::copy(viewport->ProjectionMatrix, viewport->ProjectionMatrix + 16, pressProjection);
    std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, pressWorldToScreen);
    std::copy(viewport->InverseModelViewMatrix, viewport->InverseModelViewMatrix + 16, pressInverseModelView);
    std::copy(viewport->InverseProjectionMatrix, viewport->InverseProjectionMatrix + 16, pressInverseProjection);
    std::copy(viewport->InverseCombinedMatrix, viewport->InverseCombinedMatrix + 16, pressScreenToWorld);
}

// State 1 is the release, which commits the last step; state 0 is the press, which makes its
// checks before it sets deformingNow; other states go straight to the tool base.
bool TVX_DeformerBase::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_MorphManager* morphs = TVX_HubMorphs();
    if (state == 1) {
        if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
        if (tools) tools->SetDeformingFlag(false);
        // Set only at the end of an accepted press, so the release after a refused one has nothing
        // to commit.
        if (!deformingNow) return true;
        for (TVX_Object* object : GetAffectedObjects()) {
            TVX_Mesh* m = object->GetMesh();
            TVX_Morph* morph = m->GetCurrentMorph();
            const int n = m->GetVertexCount();
            if (morph && m->workingDisplacements.count == n) {
                // The loop below indexes the morph by vertex number, so the morph must first be
                // expanded and hold one delta for each vertex of the mesh.
                morph->Expand();
                if (morph->GetVCount() != n) morph->SetVCount(n);
                const bool transform = UseTransfromsToAdjustMorphDeltas();
                for (int v = 0; v < n; ++v) {
                    float d[3];
                    std::copy(m->workingDisplacements.Element(v), m->workingDisplacements.Element(v) + 3, d);
                    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) continue;
                    // The step is kept in the shown shape while a delta belongs to the mesh's own
                    // space; a deformer whose steps need no such turning answers false to
                    // UseTransfromsToAdjustMorphDeltas.
                    if (transform) TVX_ToMeshSpace(m, d);
                    float* delta = morph->GetVertex(v);
                    // The step goes in without the morph's strength, because the shown vertex was
                    // moved by strength times step. With strength 0.5 and a step of 2 it moved by
                    // 1, which is also what a delta of 2 shows.
                    for (int a = 0; a < 3; ++a) delta[a] += d[a];
                }
                m->OnMorphChanged(morph);
            }
            // The step is now part of the deltas; left in the map, it could be taken or added a
            // second time.
            if (m->workingDisplacements.count > 0)
                std::memset(m->workingDisplacements.data, 0, m->workingDisplacements.GetByteSize());
            // The same limit under which the press warns about a mesh's morph; below it the
            // normals and the octree boxes are not renewed.
            if (morph && std::fabs(morph->strength) >= 0.1f) {
                if (cacheInitialNormals) CleanAllCalchedData();
                m->RecalculateNormals(false);
                m->OctreeBoundsChanged();
                if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnAllViewportsChanged();
            }
        }
        return true;
    }
    if (state != 0) return TVX_Tool::OnMouse(mesh, viewport, button, state, x, y);

    // Cleared before the first check, so whichever return is taken below, motion and release find
    // no deformation under way.
    deformingNow = false;
    // Tries to make a first morph current before giving up; the union is then asked for again,
    // since that may not have worked.
    if (morphs && !morphs->GetCurrentMorphUnion()) TVX_MorphManager_UseFirstMorphIfNoneCurrent();
    if (!morphs || !morphs->GetCurrentMorphUnion()) {
        if (App) App->WarningNoCurrentMorph(true);
        return false;
    }
    // Comes before GetAffectedObjects, which decides by each mesh's current morph.
    morphs->SyncCurrrentMorphs();
    const std::vector<TVX_Object*> objects = GetAffectedObjects();
    // The display lists of the leaves around the selection are drawn anew.
    for (TVX_Object* object : objects) {
        TVX_Mesh* m = object->GetMesh();
        if (!m->IsOctreeValid()) m->BuildOctree();
        m->EnsureVertexPolygons();
        std::unordered_set<const void*> done;
        for (int v : m->GetSelectedVertices())
            for (int k = 0; k < m->GetVertexPolygonCount(v); ++k) {
                const int q = m->GetVertexPolygons(v)[k];
                if ((m->PolygonFlags(q) & TVX_HiddenOrLocked) || static_cast<size_t>(q) >= m->polygonLeaf.size()) continue;
                const int leaf = m->polygonLeaf[static_cast<size_t>(q)];
                if (leaf < 0) continue;
                // Climbs from the leaf to the root and stops at the first node already handled.
                // Its ancestors were handled in the same climb, so shared upper nodes are visited
                // once.
                for (auto* node = m->leafNodes[static_cast<size_t>(leaf)]; node && done.insert(node).second;
                     node = node->parent)
                    m->InvalidateOctreeNodeDisplay(node, false);
            }
    }
    // Taken before the first step moves a vertex, so these are the normals of the shape at the
    // press.
    if (cacheInitialNormals) CacheNormals();
    TakePressCamera(viewport);
    int selected = 0;
    for (TVX_Object* object : objects) selected += object->GetMesh()->GetSelectedVertexCount();
    if (selected == 0) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1538));
        return false;
    }
    TVX_MorphUnion* morphUnion = morphs->GetCurrentMorphUnion();
    const float unionStrength = morphUnion->strength;
    // Under 0.1 the press is refused; from 0.1 up to 0.99 it goes on with a warning that differs.
    if (unionStrength < 0.1f) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1080));
        return false;
    }
    if (unionStrength < 0.99f) OS.WarningMessageNoRepeat("%s", Lang.GetText(1079));
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (tools) tools->SetDeformingFlag(true);
    if (DoSnapToClosestVertex()) {
        TVX_ViewportManager* viewports = TVX_GetViewportManager();
        TVX_MeshRoot* picked = nullptr;
        int polygon = -1;
        if (viewports && viewport &&
            viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, x, y, nullptr, nullptr, true, false,
                                                nullptr)) {
            auto* hit = dynamic_cast<TVX_Mesh*>(picked);
            if (!hit) return false;
            TVX_Vector3 point{0, 0, 0};
            if (TVX_ClosestFreeCornerOnScreen(hit, viewport, polygon, x, y, point) >= 0) {
                // The press point moves onto the picked corner on the screen, and the centre
                // computed at the end of the press starts from there.
                pressX = point.x;
                pressY = point.y;
            }
        }
    }
    for (TVX_Object* object : objects) {
        TVX_Mesh* m = object->GetMesh();
        TVX_Morph* morph = m->GetCurrentMorph();
        if (GetStrength() < 1e-30f) OS.WarningMessage(Lang.GetText(1081), GetName());
        if (morph && std::fabs(morph->strength) < 0.1f) {
            OS.WarningMessage("%s", Lang.GetText(1080));
            // Only this mesh is passed over; the others still get their tables.
            continue;
        }
        if ((flags & ToolFlag_AxisLocks) && tools && tools->DeformerLockX && tools->DeformerLockY && tools->DeformerLockZ)
            OS.WarningMessageNoRepeat("%s", Lang.GetText(796));
        // Sizes and clears the step map before anything is deformed. If memory runs short the
        // press returns while deformingNow is still false, so no half-prepared drag can begin.
        if (!TVX_SculptScratch(
                [&] {
                    m->workingDisplacements.SetSize(m->GetVertexCount(), false, true);
                    std::memset(m->workingDisplacements.data, 0, m->workingDisplacements.GetByteSize());
                },
                "the deformation of the selection"))
            return false;
    }
    if (tools) tools->BeforeDeform(GetName(), true, false);
    // Fixes the weight coefficients for the drag; DeformSelectedVertices reads them at each step
    // and does not work them out again.
    SetupRigidness();
    deformingNow = true;
    float screen[3];
    if (GetSelectionOriginFromMouse())
        GetXYZCentreBasedOnMouseClickAndSelection(mesh, viewport, pressX, pressY, centre, screen);
    else
        GetXYZCentreBasedOnSelection(mesh, viewport, centre);
    return true;
}

void TVX_DeformerBase::AfterUse()
{
    TVX_Tool::AfterUse();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->CalculateWorldDimensions();
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ProcessAutoViewports();
}

// ---- The motion step ----------------------------------------------------------------------------

bool TVX_DeformerBase::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, x, y) || !deformingNow) return false;
    // Every step map first, so that a step that cannot have one changes nothing.
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        const int n = m->GetVertexCount();
        // A map that already fits keeps its content, which is the last step that the second loop
        // has to take back.
        if (m->workingDisplacements.count == n) continue;
        if (!TVX_SculptScratch([&] { m->workingDisplacements.SetSize(n, false, true); },
                               "the deformation of the selection"))
            return false;
    }
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        const int n = m->GetVertexCount();
        TVX_Morph* morph = m->GetCurrentMorph();
        const float S = morph ? morph->strength : 1.0f;
        float* shown = m->resolvedVertices.data;
        float* step = m->workingDisplacements.data;
        // Back to the press shape; whole arrays in disjoint slices.
        const auto takeBack = [&](const TThreadCruncher_ArrayInfo& info) {
            // A strength of one is the common case and needs no multiplication; both branches undo
            // just what ResolveTempMorphs added.
            if (std::fabs(S - 1.0f) <= 1e-30f)
                for (int i = info.start; i < info.end; ++i) shown[i] -= step[i];
            else
                for (int i = info.start; i < info.end; ++i) shown[i] -= S * step[i];
            // Each step counts from the press shape and not from the step before: after a step of
            // 3, a step of 5 leaves the vertex 5 from its start, not 8.
            std::fill(step + info.start, step + info.end, 0.0f);
        };
        // Without the worker pool one slice covers all 3n floats on the calling thread.
        if (ThreadCruncher)
            ThreadCruncher->ProcessArray(3 * n, takeBack);
        else
            takeBack({0, 3 * n, 0, 1, nullptr});
    }
    return true;
}

// Writes nothing to the output, so a deformer that does not override it keeps the zeros OnMotion
// left in the map.
void TVX_DeformerBase::DeformVertex(TVX_Mesh*, TVX_Viewport*, int, const float*, float, const float*, const float*,
                                    float*, int)
{
}

void TVX_DeformerBase::DeformSelectedVertices(TVX_Mesh* mesh, TVX_Viewport* viewport, const float* a, const float* b,
                                              const float* c, bool useMasterWeights, bool zeroCentreAxis)
{
    // Without a map of the right size the Element calls below would reach past its end.
    if (!mesh || mesh->workingDisplacements.count != mesh->GetVertexCount()) return;
    const bool symmetric = deformer_base::Symmetric(mesh);
    const int axis = std::clamp(static_cast<int>(mesh->SymmetryAxis), 0, 2);
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool locks[3] = {tools && tools->DeformerLockX, tools && tools->DeformerLockY, tools && tools->DeformerLockZ};
    const bool anyLock = (flags & ToolFlag_AxisLocks) && (locks[0] || locks[1] || locks[2]);
    const double M = maximumSelection;
    for (int v : mesh->GetSelectedVertices()) {
        const int master = TVX_SculptMasterOf(mesh, v);
        double s;
        if (useMasterWeights) {
            // With master weights, welded copies are deformed too, each with the weight of its
            // master, so the copies of one point do not drift apart through differing weights.
            s = mesh->GetResolvedVSelect(master);
        } else {
            // Otherwise a copy is skipped and only the master gets a displacement.
            if (master != v) continue;
            s = mesh->GetResolvedVSelect(v);
        }
        // With rigidness 0.25 the coefficients are 0.5, 0.5 and 0. For a maximum of 1, a vertex
        // selected at 0.6 gets 0.3, while one at 1 gets the core part as well and reaches 1.
        const double weight = rigidCore * (s > M - 0.01 ? M : 0.0) + rigidLinear * s + rigidRigid * (s > 0.01 ? 1.0 : 0.0);
        if (mesh->VertexFlags(v) & TVX_HiddenOrLocked) continue;
        float* out = mesh->workingDisplacements.Element(v);
        DeformVertex(mesh, viewport, v, a, static_cast<float>(weight), b, c, out, -1);
        // A vertex on the symmetry plane must not leave it, or the two halves would part there;
        // its component across the plane is set to zero below.
        const bool onPlane = symmetric && zeroCentreAxis && (mesh->VertexFlags(v) & TVX_Vertex_OnSymmetryPlane);
        if (onPlane || anyLock) {
            // Plane and locks are the mesh's own axes.
            TVX_ToMeshSpace(mesh, out);
            if (onPlane) out[axis] = 0.0f;
            if (anyLock)
                for (int k = 0; k < 3; ++k)
                    if (locks[k]) out[k] = 0.0f;
            TVX_ToShownSpace(mesh, out);
        }
    }
}

// Adds the step to the shown positions and mirrors it to the symmetry twins. OnMotion later
// subtracts strength times the same map, so any displacement applied here must also stand in
// workingDisplacements.
void TVX_DeformerBase::ResolveTempMorphs(TVX_Mesh* mesh)
{
    TVX_Morph* morph = mesh->GetCurrentMorph();
    const float S = morph ? morph->strength : 1.0f;
    const int n = mesh->GetVertexCount();
    if (mesh->workingDisplacements.count != n) return;
    const bool mirror = mesh->activeInverseVertexMap != nullptr;
    // The box only grows here: a step that moves back inward leaves it larger than the shape
    // needs.
    const auto grow = [&](const float* p) {
        for (int a = 0; a < 3; ++a) {
            mesh->boundsMinCopy[a] = std::min(mesh->boundsMinCopy[a], p[a]);
            mesh->boundsMaxCopy[a] = std::max(mesh->boundsMaxCopy[a], p[a]);
        }
    };
    for (int v : mesh->GetSelectedVertices()) {
        if (TVX_SculptMasterOf(mesh, v) != v) continue;
        const float* d = mesh->workingDisplacements.Element(v);
        float* p = mesh->resolvedVertices.Element(v);
        for (int a = 0; a < 3; ++a) p[a] += S * d[a];
        grow(p);
        const int twin = mirror ? TVX_SculptTwinOf(mesh, v) : v;
        if (twin == v || twin < 0 || twin >= n) continue;
        float* t = mesh->workingDisplacements.Element(twin);
        // Writes the mirrored step into the twin's own map entry, so the next motion can take it
        // back and the release commits it with the rest.
        TVX_MirrorShownDisplacement(mesh, d, t);
        float* q = mesh->resolvedVertices.Element(twin);
        for (int a = 0; a < 3; ++a) q[a] += S * t[a];
        grow(q);
    }
}

// The positions must be resolved first, so that the mesh's own work after the step sees the moved
// vertices.
void TVX_DeformerBase::AfterDeformStep(TVX_Mesh* mesh)
{
    ResolveTempMorphs(mesh);
    mesh->AfterDeformStep();
}

void TVX_DeformerBase::SetupRigidness()
{
    double M = 0.0;
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        // The maximum runs over all the affected meshes, so the core of the selection is measured
        // against one common value.
        for (int v : m->GetSelectedVertices()) M = std::max(M, static_cast<double>(m->GetResolvedVSelect(v)));
    }
    maximumSelection = static_cast<float>(M);
    const double r = GetRigidness();
    // The three coefficients add up to 1. At 0 only the core moves, at 0.5 the plain selection
    // weight is used, and at 1 each vertex selected above 0.01 gets full weight. At 0.75 the
    // linear and rigid parts are 0.5 each, so a weight of 0.4 becomes 0.7.
    if (r < 0.5) {
        rigidCore = static_cast<float>(1.0 - 2.0 * r);
        rigidLinear = static_cast<float>(2.0 * r);
        rigidRigid = 0.0f;
    } else {
        rigidCore = 0.0f;
        rigidLinear = static_cast<float>(1.0 - 2.0 * (r - 0.5));
        rigidRigid = static_cast<float>(2.0 * (r - 0.5));
    }
}

// ---- Centres -----------------------------------------------------------------------------------

void TVX_DeformerBase::MeasureSelection(TVX_Viewport* viewport, float* centroid, float& centroidDepth, float& nearest,
                                        float& farthest)
{
    // The boxes and the normal start from zero on each call, so nothing of an earlier selection
    // remains when no vertex qualifies.
    std::fill(worldBox, worldBox + 6, 0.0f);
    std::fill(viewBox, viewBox + 6, 0.0f);
    selectionNormal[0] = selectionNormal[1] = selectionNormal[2] = 0.0f;
    double sum[3] = {0, 0, 0}, weights = 0.0;
    float screenBox[6] = {};
    bool first = true;
    nearest = farthest = 0.0f;
    for (auto& [object, m] : TVX_ObjectMeshes(1)) {
        const bool normals = m->vertexNormals.count == m->GetVertexCount();
        for (int v : m->GetSelectedVertices()) {
            // Hidden and locked vertices do not count, and a welded point counts once, through its
            // master; its copies would otherwise pull the centroid toward it.
            if ((m->VertexFlags(v) & TVX_HiddenOrLocked) || TVX_SculptMasterOf(m, v) != v) continue;
            const float w = m->GetResolvedVSelect(v);
            const float* p = m->resolvedVertices.Element(v);
            for (int a = 0; a < 3; ++a) {
                sum[a] += static_cast<double>(w) * p[a];
                if (normals) selectionNormal[a] += w * m->vertexNormals.Element(v)[a];
            }
            weights += w;
            // Weakly selected vertices have already entered the centroid and the normal but do not
            // stretch the boxes, so the fringe of a soft selection does not set the nearest and
            // farthest depth.
            if (!(w > 0.0499f) || !viewport) continue;
            float s[3];
            TVX_SculptCarryPoint(viewport->CombinedMatrix, p, s);
            for (int a = 0; a < 3; ++a) {
                worldBox[a] = first ? p[a] : std::min(worldBox[a], p[a]);
                worldBox[3 + a] = first ? p[a] : std::max(worldBox[3 + a], p[a]);
                screenBox[a] = first ? s[a] : std::min(screenBox[a], s[a]);
                screenBox[3 + a] = first ? s[a] : std::max(screenBox[3 + a], s[a]);
            }
            first = false;
        }
    }
    // With almost no weight the sum is returned undivided, which avoids a division by zero; for an
    // empty selection it is the origin.
    for (int a = 0; a < 3; ++a) centroid[a] = static_cast<float>(weights > 1e-30 ? sum[a] / weights : sum[a]);
    const float length = std::sqrt(selectionNormal[0] * selectionNormal[0] + selectionNormal[1] * selectionNormal[1] +
                                   selectionNormal[2] * selectionNormal[2]);
    if (length > 0.0f)
        for (float& x : selectionNormal) x /= length;
    // The lowest and highest screen depth of the box; a smaller value lies nearer to the viewer.
    nearest = screenBox[2];
    farthest = screenBox[5];
    centroidDepth = 0.0f;
    if (!viewport) return;
    // Carries the two corners of the screen box back through the projection alone, which gives
    // viewBox in the view's space and not in the world.
    TVX_SculptCarryPoint(viewport->InverseProjectionMatrix, screenBox, viewBox);
    TVX_SculptCarryPoint(viewport->InverseProjectionMatrix, screenBox + 3, viewBox + 3);
    float s[3];
    TVX_SculptCarryPoint(viewport->CombinedMatrix, centroid, s);
    centroidDepth = s[2];
}

void TVX_DeformerBase::GetXYZCentreBasedOnSelection(TVX_Mesh*, TVX_Viewport* viewport, float* out)
{
    float centroid[3], depthAt, nearest, farthest;
    // Besides the centroid this call fills worldBox, viewBox and selectionNormal, so it is needed
    // even where only the centre seems to matter.
    MeasureSelection(viewport, centroid, depthAt, nearest, farthest);
    if (!viewport) {
        std::copy(centroid, centroid + 3, out);
        return;
    }
    float s[3];
    TVX_SculptCarryPoint(viewport->CombinedMatrix, centroid, s);
    TVX_SculptCarryPoint(viewport->InverseCombinedMatrix, s, out);
}

// Keeps the pointer's place on the screen and takes only the depth from the selection or the
// picked surface; the point is then carried back into the world.
void TVX_DeformerBase::GetXYZCentreBasedOnMouseClickAndSelection(TVX_Mesh*, TVX_Viewport* viewport, float fx, float fy,
                                                                 float* out, float* screenPoint)
{
    float centroid[3], centroidDepth, nearest, farthest;
    MeasureSelection(viewport, centroid, centroidDepth, nearest, farthest);
    // The depth of the centroid serves when automatic depth is not used or when Surface mode finds
    // no polygon under the pointer.
    float z = centroidDepth;
    if (DoesUseAutoCalcDepth()) {
        bool skip = false;
        if (DoSnapToClosestVertex() || depthMode == 1) {
            TVX_ViewportManager* viewports = TVX_GetViewportManager();
            TVX_MeshRoot* picked = nullptr;
            int polygon = -1;
            TVX_Vector3 hit{0, 0, 0};
            if (viewports && viewport &&
                viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, fx, fy, nullptr, nullptr, true, false,
                                                    &hit))
                z = hit.z;
            else if (depthMode == 1)
                skip = true;
        }
        if (!skip) {
            // Mode 1 matches none of these cases, so the depth of the picked surface point stands.
            if (depthMode == 0) z = centroidDepth;
            if (depthMode == 2) z = nearest;
            if (depthMode == 3) z = farthest;
            if (depthMode == 4) {
                // A depth of 0.5 gives the centroid, 1 the nearest and 0 the farthest point. At
                // 0.75 t is 0.5, halfway between centroid and nearest; at 0.25 the result is
                // halfway between centroid and farthest.
                if (depth >= 0.5f) {
                    const float t = 2.0f * (depth - 0.5f);
                    z = centroidDepth * (1.0f - t) + nearest * t;
                } else {
                    z = centroidDepth * 2.0f * depth + farthest * (1.0f - 2.0f * depth);
                }
            }
        }
    }
    const float screen[3] = {fx, fy, z};
    if (screenPoint) std::copy(screen, screen + 3, screenPoint);
    if (viewport)
        TVX_SculptCarryPoint(viewport->InverseCombinedMatrix, screen, out);
    else
        std::copy(centroid, centroid + 3, out);
}

// ---- Initial normals --------------------------------------------------------------------------

void TVX_DeformerBase::CacheNormals()
{
    for (TVX_Object* object : GetAffectedObjects()) CacheNormalsForObject(object);
}

// Stores a copy of the vertex normals on the object, in an array allocated here and kept as a
// property until CleanAllCalchedData frees it.
void TVX_DeformerBase::CacheNormalsForObject(TVX_Object* object)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    const int n = mesh->GetVertexCount();
    int32_t count = 0;
    float* array = object->PropertyFloatArray(deformer_base::kInitNormals, count);
    // An array that fits is reused and overwritten. The count is in vertices, not floats: n goes
    // with 3n floats.
    if (!array || count != n) {
        if (array) KZMfree(array);
        array = static_cast<float*>(KZMalloc(sizeof(float) * 3 * static_cast<size_t>(std::max(n, 1))));
        // Set even when the allocation failed, with null and a count of 0, so the property does
        // not go on pointing at the array just freed.
        object->SetPropertyFloatArray(deformer_base::kInitNormals, array, array ? n : 0);
    }
    if (!array) return;
    // Without matching vertex normals the cache is filled with zeros, so readers find defined
    // values.
    if (mesh->vertexNormals.count == n)
        std::copy(mesh->vertexNormals.data, mesh->vertexNormals.data + 3 * static_cast<size_t>(n), array);
    else
        std::fill(array, array + 3 * static_cast<size_t>(n), 0.0f);
}

void TVX_DeformerBase::SetTempInitNormalsForObject(TVX_Object* object)
{
    int32_t count = 0;
    // Borrowed from the object's property, not owned; it stays valid only as long as that array
    // does.
    initialNormals = object ? object->PropertyFloatArray(deformer_base::kInitNormals, count) : nullptr;
    // An object that was not cached at the press is cached now, with the normals it has at this
    // moment.
    if (!initialNormals && object) {
        CacheNormalsForObject(object);
        initialNormals = object->PropertyFloatArray(deformer_base::kInitNormals, count);
    }
    if (!initialNormals) OS.WarningMessageNoRepeat("%s", "TempInitNormals is NULL");
}

const float* TVX_DeformerBase::InitialNormals(TVX_Mesh* mesh)
{
    TVX_Object* object = mesh ? mesh->GetOwnerObject() : nullptr;
    int32_t count = 0;
    float* array = object ? object->PropertyFloatArray(deformer_base::kInitNormals, count) : nullptr;
    // Null also when the vertex count has changed since the caching, because an index into the old
    // array would no longer fit the mesh.
    return array && count == mesh->GetVertexCount() ? array : nullptr;
}

void TVX_DeformerBase::CleanAllCalchedData()
{
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        int32_t count = 0;
        if (float* array = object->PropertyFloatArray(deformer_base::kInitNormals, count)) KZMfree(array);
        // The property is emptied right after the free, so a later lookup finds null and the array
        // cannot be freed twice.
        object->SetPropertyFloatArray(deformer_base::kInitNormals, nullptr, 0);
    }
    // It may point into one of the arrays just freed, so it has to be dropped with them.
    initialNormals = nullptr;
}
