/*
 * Cuts the chosen polygons of a mesh into nearly flat charts, projects each chart onto a plane and
 * packs the charts into the unit square as new texture coordinates. TestAutoUVMap drives the work:
 * it picks the participants, has TVX_PolyChopper grow and average the charts, lays them out in
 * parallel and hands their rectangles to BinPack3, then stretches and merges the result or puts
 * the saved layout back. The chart marks in the polygon flags and the polygonToChart list carry
 * the state between steps. Projection and stretching count on one texture vertex per corner, so
 * merging waits until both are done.
 */
#include "transfer/TVX_AutoUVMap.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMParallel.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "transfer/TVX_ChartPacker.h"

// TestAutoUVMap reads this and the next three settings on every call, so a change takes effect at
// the next mapping.
float QualityForUVMap = 0.8f;
float SelectionMagnifierForUVMap = 1.0f;
int MinimumWidthForAutoUVMap = 1024;
int MinimumHeightForAutoUVMap = 1024;
// SetQuality overwrites this cosine with a blend of the Min and Max below, so a value set by hand
// lasts only until the next call. Quality 0.8 gives 0.8 * 0.8 + 0.2 * 0.2 = 0.68, an angle of
// about 47 degrees.
float AutoUV_CutoffCosThetaA = 0.5f;
float AutoUV_CutoffCosThetaA_Min = 0.2f;
float AutoUV_CutoffCosThetaA_Max = 0.8f;
float AutoUV_CutoffCosThetaB = 0.5f;
float AutoUV_CutoffCosThetaB_Min = 0.1f;
float AutoUV_CutoffCosThetaB_Max = 0.9f;

namespace auto_uv {

// The float nearest 0.0499: the selection weight above which a polygon counts as selected.
constexpr float kSelectedWeight = 0.0499f;
// The cosine of 5 degrees: a mean normal this close to an axis projects along it.
constexpr double kAxisCosine = 0.996194698;
// A quarter turn is enough, because turning a box by 90 degrees only swaps its width and height
// and leaves its area the same. One step is 90 / 24 = 3.75 degrees.
constexpr int kAngleSteps = 24;  // the angle search tries 24 steps over a quarter turn

float Length(TVX_Vector3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero.
TVX_Vector3 Normalised(TVX_Vector3 a)
{
    const float length = Length(a);
    if (length <= 0.0f) return a;
    return {a.x / length, a.y / length, a.z / length};
}

TVX_Vector3 Position(const TVX_Mesh& mesh, int vertex)
{
    const float* p = mesh.resolvedVertices.Element(vertex);
    return {p[0], p[1], p[2]};
}

// The rotation by angle theta of the angle search and the layout.
void AngleMatrix(float theta, float m[16])
{
    // The matrix is applied to row vectors: x = a * m[0] + b * m[4], y = a * m[1] + b * m[5]. At a
    // quarter turn the point (1, 0) therefore goes to (0, -1). The translation entries m[12] to
    // m[14] stay zero.
    std::fill_n(m, 16, 0.0f);
    m[0] = std::cos(theta);
    m[1] = -std::sin(theta);
    m[4] = std::sin(theta);
    m[5] = std::cos(theta);
    m[10] = 1.0f;
    m[15] = 1.0f;
}

float AngleOfStep(int m) { return static_cast<float>(m * (M_PI / 2.0) / kAngleSteps); }

// The box of the chart's corners projected at the angle.
void ProjectedBox(const TVX_Mesh& mesh, const TVX_AutoMapNode& chart, float theta, float box[4])
{
    float m[16];
    AngleMatrix(theta, m);
    // Inverted bounds, so that the first corner replaces all four. A chart without polygons would
    // keep them, which is why TestAutoUVMap passes over such charts before it gets here.
    box[0] = box[1] = 1e30f;
    box[2] = box[3] = -1e30f;
    for (int i = 0; i < chart.polygons.Count(); ++i) {
        const int p = chart.polygons[i];
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            TVX_Vector3 q;
            TransformPointIntoPlanarProjection(q, &mesh, mesh.vGetPolyV(p, c), chart.origin, chart.planeNormal,
                                               chart.uAxis, chart.vAxis, m, chart.scale);
            box[0] = std::min(box[0], q.x);
            box[1] = std::min(box[1], q.y);
            box[2] = std::max(box[2], q.x);
            box[3] = std::max(box[3], q.y);
        }
    }
}

}  // namespace auto_uv

void TVX_AutoMapFrameAndAngle(const TVX_Mesh& mesh, TVX_AutoMapNode& chart)
{
    // Expects seedPoint, meanNormal and selectionWeight to be final, so PostProcessNodes must have
    // run. It sets the origin, scale, plane axes and angle that Layout then uses unchanged.
    chart.origin = chart.seedPoint;
    // Blends from 1 for an unselected chart to the magnifier for a fully selected one: weight 0.5
    // and magnifier 2 give 1 - 0.5 + 0.5 * 2 = 1.5. A magnifier of 1 leaves the scale at 1
    // whatever the weight.
    chart.scale = 1.0f - chart.selectionWeight + chart.selectionWeight * SelectionMagnifierForUVMap;
    const TVX_Vector3 n = chart.meanNormal;
    // The test takes the absolute value, so a normal along -X uses the same plane and axes as one
    // along +X. Exact axes keep the rounding of a nearly axial normal out of the projection.
    if (std::fabs(static_cast<double>(n.x)) > auto_uv::kAxisCosine) {
        chart.planeNormal = {1, 0, 0}, chart.uAxis = {0, 1, 0}, chart.vAxis = {0, 0, 1};
    } else if (std::fabs(static_cast<double>(n.y)) > auto_uv::kAxisCosine) {
        chart.planeNormal = {0, 1, 0}, chart.uAxis = {1, 0, 0}, chart.vAxis = {0, 0, 1};
    } else if (std::fabs(static_cast<double>(n.z)) > auto_uv::kAxisCosine) {
        chart.planeNormal = {0, 0, 1}, chart.uAxis = {1, 0, 0}, chart.vAxis = {0, 1, 0};
    } else {
        chart.planeNormal = n;
        // The helper direction r must not be parallel to n, or uAxis would shrink to zero. Z
        // serves here because normals close to Z were taken by the branch above; a normal leaning
        // strongly to +X or +Y gets another axis.
        TVX_Vector3 r{0, 0, 1};
        if (n.x > 0.707107f)
            r = {0, 1, 0};
        else if (n.y > 0.707107f)
            r = {1, 0, 0};
        // Removing from r its part along n leaves a vector in the plane; the cross product with n
        // then gives the second axis at a right angle to both.
        const float rn = Dot(r, n);
        chart.uAxis = auto_uv::Normalised({r.x - rn * n.x, r.y - rn * n.y, r.z - rn * n.z});
        chart.vAxis = auto_uv::Normalised(Cross(n, chart.uAxis));
    }
    // A negative start value means that no angle has been tried, so step 0 is taken whatever its
    // area. Later steps must be strictly smaller, and on a tie the smaller angle stays.
    float best = -1000.0f;
    for (int m = 0; m < auto_uv::kAngleSteps; ++m) {
        float box[4];
        auto_uv::ProjectedBox(mesh, chart, auto_uv::AngleOfStep(m), box);
        const float area = (box[2] - box[0]) * (box[3] - box[1]);
        if (best < -1e-5f || best > area) {
            best = area;
            chart.angle = auto_uv::AngleOfStep(m);
        }
    }
}

namespace auto_uv {

// Projects every corner of the chart into its own texture vertex and moves
// the chart to the origin; the rectangle becomes (0, 0, width, height).
void Layout(TVX_Mesh& mesh, TVX_AutoMapNode& chart)
{
    // The same matrix, frame and scale as in the angle search, so the rectangle found here has the
    // smallest area of that search.
    float m[16];
    AngleMatrix(chart.angle, m);
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int i = 0; i < chart.polygons.Count(); ++i) {
        const int p = chart.polygons[i];
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            const int vt = mesh.vGetPolyVT(p, c);
            TVX_Vector3 q;
            TransformPointIntoPlanarProjection(q, &mesh, mesh.vGetPolyV(p, c), chart.origin, chart.planeNormal,
                                               chart.uAxis, chart.vAxis, m, chart.scale);
            float* uv = mesh.textureVertices.Element(vt);
            uv[0] = q.x;
            uv[1] = q.y;
            lo[0] = std::min(lo[0], q.x), lo[1] = std::min(lo[1], q.y);
            hi[0] = std::max(hi[0], q.x), hi[1] = std::max(hi[1], q.y);
        }
    }
    // The lower bounds are known only after all corners have been projected, hence the second
    // pass. It subtracts once per corner: a texture vertex shared by two corners would be shifted
    // twice.
    for (int i = 0; i < chart.polygons.Count(); ++i) {
        const int p = chart.polygons[i];
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            float* uv = mesh.textureVertices.Element(mesh.vGetPolyVT(p, c));
            uv[0] -= lo[0];
            uv[1] -= lo[1];
        }
    }
    chart.rectangle[0] = 0.0f;
    chart.rectangle[1] = 0.0f;
    chart.rectangle[2] = hi[0] - lo[0];
    chart.rectangle[3] = hi[1] - lo[1];
}

// Stretches the packed layout to fill [margin, 1 - margin] on both axes;
// the clamp keeps rounding from stepping over the margin.
void Fill(TVX_Mesh& mesh, const TVX_PolyChopper& chopper, const TVX_Vector2& margin)
{
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    // Visits texture vertices by corner, not by number, and leaves out those of polygons in no
    // chart. The writing pass below relies on no texture vertex coming up twice, or it would be
    // stretched twice.
    auto eachCoordinate = [&](auto&& visit) {
        for (int k = 0; k < chopper.ChartCount(); ++k) {
            const TVX_AutoMapNode& chart = *chopper.Chart(k);
            for (int i = 0; i < chart.polygons.Count(); ++i) {
                const int p = chart.polygons[i];
                for (int c = 0; c < mesh.vGetPolyN(p); ++c) visit(mesh.textureVertices.Element(mesh.vGetPolyVT(p, c)));
            }
        }
    };
    eachCoordinate([&](float* uv) {
        for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], double(uv[a])), hi[a] = std::max(hi[a], double(uv[a]));
    });
    const double m[2] = {margin.x, margin.y};
    double lower[2], upper[2], factor[2];
    for (int a = 0; a < 2; ++a) {
        // The target range only ever widens beyond the margins, to take in a layout that already
        // reaches past them. The axes are treated apart, so the stretch may differ between u and
        // v.
        lower[a] = std::min(m[a], lo[a]);
        upper[a] = std::max(1.0 - m[a], hi[a]);
        // With margin 0.1 and a layout from 0.2 to 0.6 the factor is 2.5, and the coordinate 0.4
        // becomes 0.1 + 0.2 * 2.5 * 0.8 = 0.5. A layout without extent on an axis gets factor 0,
        // which puts its coordinates at the lower bound instead of dividing by zero.
        factor[a] = hi[a] - lo[a] > 1e-30 ? 1.0 / (hi[a] - lo[a]) : 0.0;
    }
    eachCoordinate([&](float* uv) {
        for (int a = 0; a < 2; ++a) {
            const double t = lower[a] + (uv[a] - lo[a]) * factor[a] * (upper[a] - lower[a]);
            uv[a] = static_cast<float>(std::clamp(t, lower[a], upper[a]));
        }
    });
}

// Corners that share a vertex and whose texture coordinates coincide again
// share one texture vertex (the lower number).
void MergeTextureVertices(TVX_Mesh& mesh)
{
    // The inner search walks the polygons around each vertex, so these lists have to be current
    // first.
    mesh.EnsureVertexPolygons();
    const int polygonCount = mesh.GetPolygonCount();
    for (int p = 0; p < polygonCount; ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(p);
        for (int c = 0; c < polygon.count; ++c) {
            const int t = polygon.points[c].vt;
            if (t == -1) continue;
            const int v = mesh.vGetPolyV(p, c);
            if (v < 0 || v >= mesh.GetVertexCount()) continue;
            const float* a = mesh.textureVertices.Element(t);
            const int around = mesh.GetVertexPolygonCount(v);
            const int32_t* list = mesh.GetVertexPolygons(v);
            for (int i = 0; i < around; ++i) {
                const int q = list[i];
                if (q == p) continue;
                TKZMPolygon& other = mesh.GetPolygon(q);
                for (int k = 0; k < other.count; ++k) {
                    int& t2 = other.points[k].vt;
                    // Only higher numbers are replaced, so the lowest one wins: of the corners 7
                    // and 12 at one vertex, 12 becomes 7. The same test passes over corners
                    // without a texture vertex, whose number is -1. Corners of different mesh
                    // vertices stay apart even where their coordinates coincide.
                    if (t2 <= t || mesh.vGetPolyV(q, k) != v) continue;
                    const float* b = mesh.textureVertices.Element(t2);
                    if (std::fabs(double(b[0]) - a[0]) < 1e-10 && std::fabs(double(b[1]) - a[1]) < 1e-10) t2 = t;
                }
            }
        }
    }
}

// Positive and finite on both axes. A margin of half the square or more is
// usable here and left to the packer, which finds no room for it.
bool MarginIsUsable(const TVX_Vector2& margin)
{
    // The finite test is needed besides the sign test: a width of 0 turns 3 / 0 into infinity,
    // which is greater than 0.
    return margin.x > 0.0f && margin.y > 0.0f && std::isfinite(margin.x) && std::isfinite(margin.y);
}

const char* OwnerName(const TVX_Mesh& mesh)
{
    const TVX_Object* owner = mesh.GetOwnerObject();
    return owner ? owner->GetName() : "";
}

// The mapping's choice of polygons: which polygons take part, the warning about
// materials shared with polygons that do not, and the map-creation marks.
// Polygons without a material of the list (index -1 before the first
// "usemtl" of an OBJ file) share one mark of their own after the materials'.
// True when some material is marked.
bool ChooseParticipants(TVX_Mesh& mesh, std::vector<uint8_t>& participation)
{
    const int polygonCount = mesh.GetPolygonCount();
    for (int p = 0; p < polygonCount; ++p) {
        // Marks left from an earlier run would make polygons look as if they already had a chart,
        // and no seed or growth step would take them.
        mesh.polygonFlags[size_t(p)] &= ~(TVX_Polygon_ChartMark | TVX_Polygon_AutoUVScratch);
        const bool in = !mesh.IsPolyLockedOrHidden(p) && mesh.GetResolvedPSelect(p) > kSelectedWeight;
        // The choice is kept twice, in the participation list for the chopper and in the polygons'
        // custom flag. Both must change together, as they do again below where polygons are
        // dropped.
        participation[size_t(p)] = in;
        if (in)
            mesh.SetCustomPFlagToTrue(p);
        else
            mesh.SetCustomPFlagToFalse(p);
    }
    for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.vertexInfo[size_t(v)].flags &= ~TVX_Polygon_ChartMark;

    const int materialCount = mesh.GetMaterialCount();
    auto slotOf = [&](int p) {
        const int m = mesh.vGetPolyM(p);
        return (m >= 0 && m < materialCount) ? m : materialCount;
    };
    // A mark of 0 means no participant uses the material, 1 that only participants use it, and 2
    // that participants and others share it. The extra slot at the end collects polygons whose
    // index is outside the list.
    std::vector<uint8_t> marks(size_t(materialCount) + 1, 0);
    for (int p = 0; p < polygonCount; ++p)
        if (participation[size_t(p)]) marks[size_t(slotOf(p))] = 1;
    bool shared = false;
    for (int p = 0; p < polygonCount; ++p) {
        // This needs the finished marks of the loop above, as a polygon outside the choice may
        // come before the first participant with its material.
        uint8_t& mark = marks[size_t(slotOf(p))];
        if (!participation[size_t(p)] && mark != 0) mark = 2, shared = true;
    }
    if (shared) {
        int omitted = 0;
        for (int p = 0; p < polygonCount; ++p)
            if (participation[size_t(p)] && marks[size_t(slotOf(p))] == 2) {
                // A shared material drops all its participants. If ten polygons use it and nine
                // are selected, those nine are left out and counted in the warning.
                participation[size_t(p)] = 0;
                mesh.SetCustomPFlagToFalse(p);
                ++omitted;
            }
        std::string text = Lang.GetText(1259);
        for (int m = 0; m <= materialCount; ++m) {
            if (marks[size_t(m)] != 2) continue;
            const TKZMMaterial* material = m < materialCount ? mesh.GetMaterial(m) : nullptr;
            text += "\n-";
            // The names become part of the format.
            for (const char* c = material ? material->GetName() : ""; *c; ++c) text += *c == '%' ? "%%" : std::string(1, *c);
        }
        OS.WarningMessage(text.c_str(), OwnerName(mesh), omitted);
    }
    bool any = false;
    // Only listed materials count for the result; the extra slot is not looked at. The flag is
    // written for the unmarked ones too, which clears what an earlier mapping left there.
    for (int m = 0; m < materialCount; ++m) {
        TKZMMaterial* material = mesh.GetMaterial(m);
        const bool marked = marks[size_t(m)] == 1;
        if (material) material->flagByte = marked;
        any = any || marked;
    }
    return any;
}

}  // namespace auto_uv

// ---- TransformPointIntoPlanarProjection ----------------------------------------------------

void TransformPointIntoPlanarProjection(TVX_Vector3& result, const TVX_Mesh* mesh, int vertex,
                                        const TVX_Vector3& origin, const TVX_Vector3& normal,
                                        const TVX_Vector3& uAxis, const TVX_Vector3& vAxis, const float* m,
                                        float scale)
{
    // Drops the point onto the plane through origin, reads its two coordinates along the axes,
    // then rotates and scales them. The normal must have unit length, or the distance d would come
    // out wrong. It only reads the mesh, so charts can be projected in parallel.
    const TVX_Vector3 p = auto_uv::Position(*mesh, vertex);
    const float d = Dot((p - origin), normal);
    const TVX_Vector3 q{p.x - d * normal.x, p.y - d * normal.y, p.z - d * normal.z};
    const float a = Dot(q, uAxis), b = Dot(q, vAxis);
    result.x = (a * m[0] + b * m[4] + m[12]) * scale;
    result.y = (a * m[1] + b * m[5] + m[13]) * scale;
    result.z = (a * m[2] + b * m[6] + m[14]) * scale;
}

// ---- TVX_TextureLayout ----------------------------------------------------------------------

TVX_TextureLayout TVX_TextureLayout::Take(const TVX_Mesh& mesh)
{
    // Keeps two floats per texture vertex and, in one flat list, the texture vertex number of each
    // corner in polygon order. Put walks the same order, so the polygons and their corner counts
    // must not change in between.
    TVX_TextureLayout layout;
    layout.coordinates.assign(mesh.textureVertices.data, mesh.textureVertices.data + 2 * size_t(mesh.GetTVertexCount()));
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) layout.corners.push_back(mesh.vGetPolyVT(p, c));
    return layout;
}

void TVX_TextureLayout::Put(TVX_Mesh& mesh) const
{
    // The count is set before the copy so that the array has room for the saved coordinates,
    // whatever number the mapping left.
    mesh.SetTVertexCount(static_cast<int>(coordinates.size() / 2));
    std::copy(coordinates.begin(), coordinates.end(), mesh.textureVertices.data);
    size_t k = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(p);
        for (int c = 0; c < polygon.count && k < corners.size(); ++c) polygon.points[c].vt = corners[k++];
    }
}

// ---- TVX_PolyChopper -------------------------------------------------------------------------

void TVX_PolyChopper::Init()
{
    Cleanup();
    seedMode = 1;
    selectionMagnifier = 1.0f;
    SetQuality(0.8f);
}

// Must run before the participants are chosen, because it gives the participation list its size.
// Until that choice all entries are 0, and no polygon can become a seed.
void TVX_PolyChopper::AssignMesh(TVX_Mesh* target)
{
    mesh = target;
    const int n = mesh ? mesh->GetPolygonCount() : 0;
    polygonToChart = KZMList<int>();
    for (int i = 0; i < n; ++i) polygonToChart.Append(-1);
    participation.assign(size_t(n), 0);
    seedCursor = 0;
}

void TVX_PolyChopper::SetQuality(float q)
{
    // A higher quality raises the cosine and so narrows the angle a polygon may lean from the
    // seed, which tends to give more and flatter charts. The value of q is not clamped; outside 0
    // to 1 the result passes Min or Max.
    AutoUV_CutoffCosThetaA = q * AutoUV_CutoffCosThetaA_Max + (1.0f - q) * AutoUV_CutoffCosThetaA_Min;
    AutoUV_CutoffCosThetaB = q * AutoUV_CutoffCosThetaB_Max + (1.0f - q) * AutoUV_CutoffCosThetaB_Min;
}

void TVX_PolyChopper::Execute()
{
    // Growing comes first: the chart lists that PostProcessNodes averages are filled at its end.
    AutoMap_GenerateNodeList();
    PostProcessNodes();
}

// Gives a polygon to start the next chart from, with its reference normal, or -1. When a mode is
// used up it may also change the mode: 2 passes to 0, and 0 passes to 1. A -1 with the mode
// unchanged tells the caller that no seed is left.
int TVX_PolyChopper::AutoMap_GetStartingPolygon(int& mode, TVX_Vector3& normal)
{
    const int polygonCount = mesh->GetPolygonCount();
    const int vertexCount = mesh->GetVertexCount();
    mesh->EnsureVertexPolygons();
    // A participating polygon without chart around the vertex; -1 when none.
    auto freePolygonAt = [&](int v) {
        const int32_t* list = mesh->GetVertexPolygons(v);
        for (int i = 0; i < mesh->GetVertexPolygonCount(v); ++i)
            if (Participates(list[i]) && !(mesh->PolygonFlags(list[i]) & TVX_Polygon_ChartMark)) return int(list[i]);
        return -1;
    };
    auto vertexNormal = [&](int v) {
        const float* n = mesh->vertexNormals.Element(v);
        return TVX_Vector3{n[0], n[1], n[2]};
    };
    if (mode == 1) {
        // Marks only ever grow, so a polygon passed over stays passed over.
        for (; seedCursor < polygonCount; ++seedCursor) {
            const int p = seedCursor;
            // Polygons with two corners or fewer span no plane and cannot start a chart here; they
            // can still join one, as PassesFlatness lets them through.
            if (!Participates(p) || (mesh->PolygonFlags(p) & TVX_Polygon_ChartMark) || mesh->vGetPolyN(p) <= 2)
                continue;
            const float* n = mesh->polygonNormals.Element(p);
            normal = {n[0], n[1], n[2]};
            // A polygon without area has no direction of its own, so Z stands in to give the chart
            // a usable reference.
            if (auto_uv::Length(normal) < 1e-30f) normal = {0, 0, 1};
            return p;
        }
        return -1;
    }
    if (mode == 2) {
        // Looks for the vertex with the most polygons around it that still has a free one. On a
        // tie the first vertex found stays.
        int best = -1, bestCount = -1, bestPolygon = -1;
        for (int v = 0; v < vertexCount; ++v) {
            const int p = freePolygonAt(v);
            if (p < 0 || mesh->GetVertexPolygonCount(v) <= bestCount) continue;
            best = v, bestCount = mesh->GetVertexPolygonCount(v), bestPolygon = p;
        }
        if (best < 0) {
            mode = 0;
            return -1;
        }
        normal = vertexNormal(best);
        return bestPolygon;
    }
    // Seeds at vertices on the plane x = 0, within a millionth of the mesh's width so that the
    // tolerance follows the size of the model.
    const float extent = mesh->boundsMax[0] - mesh->boundsMin[0];
    for (int v = 0; v < vertexCount; ++v) {
        if (std::fabs(auto_uv::Position(*mesh, v).x) > 1e-6f * extent) continue;
        const int p = freePolygonAt(v);
        if (p < 0) continue;
        normal = vertexNormal(v);
        return p;
    }
    mode = 1;
    return -1;
}

void TVX_PolyChopper::AutoMap_GenerateNodeList()
{
    seedMode = 1;
    seedCursor = 0;
    const int polygonCount = mesh->GetPolygonCount();
    // The box of the participating polygons, for the centre distance.
    TVX_Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int p = 0; p < polygonCount; ++p) {
        if (!Participates(p)) continue;
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
            const TVX_Vector3 q = auto_uv::Position(*mesh, mesh->vGetPolyV(p, c));
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    }
    const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    int thinnest = 0;
    for (int a = 1; a < 3; ++a)
        if (extent[a] < extent[thinnest]) thinnest = a;
    const float centre[3] = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Measures without the thinnest axis of the box, so distances are taken in the plane in which
    // the model is widest.
    auto planarLength = [&](const float* d) {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a)
            if (a != thinnest) sum += double(d[a]) * d[a];
        return std::sqrt(sum);
    };
    const double diagonal = planarLength(extent);
    const float length = static_cast<float>(0.05 * diagonal);

    for (;;) {
        TVX_Vector3 normal;
        const int modeBefore = seedMode;
        const int seed = AutoMap_GetStartingPolygon(seedMode, normal);
        if (seed < 0) {
            // No seed and the same mode means that all is done; a changed mode is given a try of
            // its own.
            if (seedMode == modeBefore) break;
            continue;
        }
        OS.DoProgress();
        auto* chart = new TVX_AutoMapNode;
        chart->index = charts.Count();
        chart->seedPolygon = seed;
        chart->seedPoint = auto_uv::Position(*mesh, mesh->vGetPolyV(seed, 0));
        chart->seedNormal = auto_uv::Normalised(normal);
        if (diagonal > 1e-30) {
            const float d[3] = {chart->seedPoint.x - centre[0], chart->seedPoint.y - centre[1],
                                chart->seedPoint.z - centre[2]};
            // The distance is a share of the diagonal: in a box of 4 by 3 the diagonal is 5, and a
            // seed at a corner lies 2.5 from the centre, which gives 0.5.
            chart->centreDistance = static_cast<float>(planarLength(d) / diagonal);
        }
        try {
            AutoMapPolys(chart, seed, 0, polygonCount, chart->seedPoint.Data(), length, 0.0f);
            // The seed is entered here even if growth rejected it, as with a folded polygon whose
            // triangles lean away from its own normal. Without the mark the search would return
            // the same seed for ever.
            polygonToChart[seed] = chart->index;
            mesh->polygonFlags[size_t(seed)] |= TVX_Polygon_ChartMark;
            charts.Append(chart);
        } catch (...) {
            // The chart belongs to this loop until it is in the list; from then on Cleanup deletes
            // it.
            delete chart;
            throw;
        }
    }
    for (int p = 0; p < polygonCount; ++p) {
        const int k = polygonToChart[p];
        // Growth can also mark polygons that do not participate, so the final lists take
        // participants only. They come out in ascending polygon order.
        if (Participates(p) && k >= 0 && k < charts.Count()) charts[k]->polygons.Append(p);
    }
}

// Splits the polygon into a fan of triangles from corner 0 and tests each against the seed's
// normal, not the neighbour's, so a chart cannot creep around a curved surface in small steps. A
// triangle without area has a zero normal and fails any positive cutoff.
bool TVX_PolyChopper::PassesFlatness(int polygon, const TVX_Vector3& seedNormal) const
{
    const int n = mesh->vGetPolyN(polygon);
    if (n < 3) return true;
    const TVX_Vector3 c0 = auto_uv::Position(*mesh, mesh->vGetPolyV(polygon, 0));
    for (int i = 2; i < n; ++i) {
        const TVX_Vector3 a = auto_uv::Position(*mesh, mesh->vGetPolyV(polygon, i - 1)) - c0;
        const TVX_Vector3 b = auto_uv::Position(*mesh, mesh->vGetPolyV(polygon, i)) - c0;
        if (Dot(auto_uv::Normalised(Cross(a, b)), seedNormal) < AutoUV_CutoffCosThetaA) return false;
    }
    return true;
}

// Grows the chart ring by ring over shared vertices. The result is left in the polygon marks and
// polygonToChart; the chart's own list serves as a work list and is emptied at the end.
void TVX_PolyChopper::AutoMapPolys(TVX_AutoMapNode* chart, int seed, int, int, const float*, float, float)
{
    mesh->EnsureVertexPolygons();
    // With a magnifier other than 1 the chart's scale depends on its selection, so polygons of
    // clearly different weight are kept apart: a seed at 0.3 accepts 0.38 but not 0.45.
    const bool bySelection = std::fabs(selectionMagnifier - 1.0f) > 1e-30f;
    const float seedSelection = mesh->GetResolvedPSelect(seed);
    KZMList<int>& list = chart->polygons;
    list = KZMList<int>();
    list.Append(seed);
    std::vector<int> fresh;
    for (;;) {
        bool ringPassed = true;
        fresh.clear();
        const int ringEnd = list.Count();
        for (int i = 0; i < ringEnd; ++i) {
            const int p = list[i];
            if (!Participates(p)) continue;
            for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
                const int v = mesh->vGetPolyV(p, c);
                if (v < 0 || v >= mesh->GetVertexCount()) continue;
                const int32_t* around = mesh->GetVertexPolygons(v);
                for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
                    const int q = around[k];
                    if (mesh->IsPolyLockedOrHidden(q) || (mesh->PolygonFlags(q) & TVX_Polygon_ChartMark)) continue;
                    const bool passes =
                        PassesFlatness(q, chart->seedNormal) &&
                        (!bySelection || std::fabs(mesh->GetResolvedPSelect(q) - seedSelection) <= 0.1f);
                    if (!passes) {
                        // One rejected neighbour ends the growth after this ring, though the
                        // polygons that passed in the ring stay in the chart. Neighbours already
                        // marked do not count as rejected.
                        ringPassed = false;
                        continue;
                    }
                    // Marked at once, since the same polygon turns up again at its other vertices
                    // and would otherwise enter the ring several times.
                    mesh->polygonFlags[size_t(q)] |= TVX_Polygon_ChartMark;
                    fresh.push_back(q);
                    polygonToChart[q] = chart->index;
                }
            }
        }
        for (int q : fresh) list.Append(q);
        if (fresh.empty() || !ringPassed) break;
    }
    list = KZMList<int>();
}

void TVX_PolyChopper::PostProcessNodes()
{
    for (int k = 0; k < charts.Count(); ++k) {
        TVX_AutoMapNode& chart = *charts[k];
        TVX_Vector3 sum;
        double weight = 0.0;
        int corners = 0;
        for (int i = 0; i < chart.polygons.Count(); ++i) {
            const int p = chart.polygons[i];
            const float* n = mesh->polygonNormals.Element(p);
            sum = {sum.x + n[0], sum.y + n[1], sum.z + n[2]};
            for (int c = 0; c < mesh->vGetPolyN(p); ++c, ++corners)
                weight += mesh->GetResolvedVSelect(mesh->vGetPolyV(p, c));
        }
        chart.meanNormal = auto_uv::Normalised(sum);
        // Opposite normals can cancel out to zero, for which Normalised returns zero. The seed's
        // normal or Z then takes over, so that the projection gets a unit normal.
        if (auto_uv::Length(chart.meanNormal) < 0.99f)
            chart.meanNormal = auto_uv::Length(chart.seedNormal) > 0.99f ? chart.seedNormal : TVX_Vector3{0, 0, 1};
        // The mean over corners, so a vertex used by several polygons of the chart counts several
        // times. Corners weighing 1, 0.5 and 0 give 0.5.
        chart.selectionWeight = corners ? static_cast<float>(weight / corners) : 0.0f;
    }
}

int TVX_PolyChopper::GetNodeIndexFromPolygonIndex(int polygon) const
{
    if (polygon < 0 || polygon >= polygonToChart.Count()) return -1;
    return polygonToChart[polygon];
}

TVX_AutoMapNode* TVX_PolyChopper::GetNodeFromPolygonIndex(int polygon) const
{
    const int k = GetNodeIndexFromPolygonIndex(polygon);
    // The upper bound matters after Cleanup, which empties the charts but leaves the numbers in
    // polygonToChart: the lookup then gives null.
    return (k >= 0 && k < charts.Count()) ? charts[k] : nullptr;
}

void TVX_PolyChopper::Cleanup()
{
    // Deletes the charts, so pointers got from Chart or GetNodeFromPolygonIndex must not be used
    // afterwards. A second call finds an empty list and does nothing.
    for (int k = 0; k < charts.Count(); ++k) delete charts[k];
    charts = KZMList<TVX_AutoMapNode*>();
}

// ---- TestAutoUVMap ---------------------------------------------------------------------------

TVX_AutoUVResult TestAutoUVMap(TVX_Mesh* mesh, const std::function<void()>& beforeChange)
{
    if (!mesh) return TVX_AutoUVResult::NothingMapped;
    TVX_PolyChopper chopper;
    chopper.Init();
    chopper.AssignMesh(mesh);
    chopper.SetQuality(QualityForUVMap);
    chopper.SetSelectionMagnifier(SelectionMagnifierForUVMap);
    // Three texels of the smallest map as a share of the square: 3 / 1024 is about 0.0029.
    const TVX_Vector2 margin{3.0f / static_cast<float>(MinimumWidthForAutoUVMap),
                             3.0f / static_cast<float>(MinimumHeightForAutoUVMap)};
    // A map of no texels (or fewer) gives a margin of 0, below 0 or beyond
    // any number: the charts would spill out of the square and over each
    // other. Refused before anything is touched; no material gets maps.
    if (!auto_uv::MarginIsUsable(margin)) {
        for (int m = 0; m < mesh->GetMaterialCount(); ++m)
            if (TKZMMaterial* material = mesh->GetMaterial(m)) material->flagByte = false;
        OS.WarningMessage("\"%s\" was not UV-mapped: a %d x %d map leaves no margin around the charts.",
                          auto_uv::OwnerName(*mesh), MinimumWidthForAutoUVMap, MinimumHeightForAutoUVMap);
        return TVX_AutoUVResult::Refused;
    }
    OS.DoProgress();
    // Comes before the geometry edit begins, so a mesh with nothing to map returns with its
    // texture coordinates untouched.
    if (!auto_uv::ChooseParticipants(*mesh, chopper.Participation())) return TVX_AutoUVResult::NothingMapped;

    // Taken before the texture vertices are separated, as a failed packing must bring back the old
    // corner numbers as well as the coordinates.
    const TVX_TextureLayout saved = TVX_TextureLayout::Take(*mesh);
    mesh->BeginEditGeometry();
    mesh->MakeTextureVerticesFree();
    mesh->OnSelectionChanged();  // the packer sizes its grid from a fresh selection cache
    chopper.Execute();
    OS.DoProgress();

    // Every chart writes only its own corners' texture vertices.
    const int chartCount = chopper.ChartCount();
    TKZMForEachIndex(chartCount, [&](int k) {
        TVX_AutoMapNode& chart = *chopper.Chart(k);
        if (chart.polygons.Count() == 0) return;
        TVX_AutoMapFrameAndAngle(*mesh, chart);
        auto_uv::Layout(*mesh, chart);
    }, 8);
    OS.DoProgress();

    std::vector<TVX_AutoMapNode*> list;
    float totalArea = 0.0f;
    for (int k = 0; k < chartCount; ++k) {
        list.push_back(chopper.Chart(k));
        totalArea += chopper.Chart(k)->rectangle[2] * chopper.Chart(k)->rectangle[3];
    }
    const bool packed = BinPack3(mesh, list.data(), chartCount, totalArea, margin);
    OS.DoProgress();
    if (packed) {
        // Only now is a new layout certain: a packing that fails puts the old
        // one back, and the caller's preparations for a change (emptying the
        // undo lists) would have been for nothing.
        if (beforeChange) beforeChange();
        // Fill must come before the merge: it visits by corner, and a texture vertex already
        // shared would be stretched more than once.
        auto_uv::Fill(*mesh, chopper, margin);
        auto_uv::MergeTextureVertices(*mesh);
    } else {
        saved.Put(*mesh);
        // ChooseParticipants has already marked the materials, and the marks must not outlive a
        // mapping that was given up.
        for (int m = 0; m < mesh->GetMaterialCount(); ++m)
            if (TKZMMaterial* material = mesh->GetMaterial(m)) material->flagByte = false;
        OS.WarningMessage("The charts of \"%s\" do not fit into a %d x %d map with their margins: its texture "
                          "coordinates were kept.",
                          auto_uv::OwnerName(*mesh), MinimumWidthForAutoUVMap, MinimumHeightForAutoUVMap);
    }
    // Both outcomes pass through here. After a merge, the higher numbers that no corner uses any
    // more are still in the array.
    mesh->DeleteUnusedTextureVertices();
    mesh->OnVTsChanged();
    mesh->EndEditGeometry();
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        objects->UpdateLockedLayers();
        objects->UpdateVisibleLayers();
    }
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnAllViewportsChanged();
    chopper.Cleanup();
    return packed ? TVX_AutoUVResult::Mapped : TVX_AutoUVResult::PackingFailed;
}
