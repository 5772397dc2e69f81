/*
 * Pulls the selected vertices onto a sphere, box, cylinder, plane or paraboloid. A press carries
 * the centre into the press camera's view space and builds the solid there; each motion turns the
 * drag into an amount and deforms the affected objects. For each vertex, DeformVertex goes to view
 * space, asks Target for the point on the solid, comes back and takes a weighted share of the way.
 * The guides place the same solid through pressProjection, so centre, planes, radii[0] and axis
 * must keep their press values until the release.
 */
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/KZMEvent.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Deformers.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SculptSpace.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

namespace geometric_shaper {

// The order is that of the Type enum, because the list works directly on the tool's type. The
// count of 5 in Type_ListFunc has to follow this table.
const TVX_SculptListEntry kShaperTypes[] = {
    {0, "Sphere", 0, nullptr}, {0, "Box", 0, nullptr}, {0, "Cylinder", 0, nullptr},
    {0, "Plane", 0, nullptr},  {0, "Paraboloid", 0, nullptr},
};

// u scaled to `length` (zero stays zero).
void ToLength(float* u, float length)
{
    const float size = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int a = 0; a < 3; ++a) u[a] = size > 0.0f ? u[a] / size * length : 0.0f;
}

// x and y of a view-space point carried through the press projection: its
// place in the viewport's normalised coordinates.
struct Placed {
    float x, y;
};
Placed Place(const float* projection, const float* p)
{
    float out[3];
    TVX_SculptCarryPoint(projection, p, out);
    return {out[0], out[1]};
}

// A guide line that shows on any background: black at width 3 under white at
// width 1. `vertices` emits the glVertex2f calls of one primitive.
template <class Vertices>
void DoubleLine(GLenum primitive, const Vertices& vertices)
{
    glDisable(GL_BLEND);
    // Black goes first, so that the narrower white line covers its middle and leaves a dark edge
    // on both sides.
    for (int pass = 0; pass < 2; ++pass) {
        const float shade = pass == 0 ? 0.0f : 1.0f;
        glColor3f(shade, shade, shade);
        glLineWidth(pass == 0 ? 3.0f : 1.0f);
        glBegin(primitive);
        vertices();
        glEnd();
    }
    glLineWidth(1.0f);
}

}  // namespace geometric_shaper

TVX_GeometricShaper::TVX_GeometricShaper()
{
    SetName("%s", Lang.GetText(122));
    iconImage = TVX_GL_GetTextureFromList("GeometricShaper");
}

bool TVX_GeometricShaper::DoesUseAutoCalcDepth()
{
    // The answer follows from whether Target depends on the centre's depth. The box is built from
    // viewBox alone, a cylinder along the view ignores the centre's z, and a plane has z in its
    // offset only when it faces the view.
    switch (type) {
    case Sphere: return true;
    case Box: return false;
    case Cylinder: return horizontal || vertical;
    case Plane: return depthOn;
    default: return true;
    }
}

void TVX_GeometricShaper::UpdateParameters()
{
    // The entry is keyed by the address of its function. Removing it first keeps a repeated call
    // from listing the type twice.
    DeleteParameter(reinterpret_cast<const void*>(&Type_ListFunc));
    AddListParameter(Lang.GetText(669), Lang.GetText(670), Type_ListFunc, true);
    TVX_DeformerBase::UpdateParameters();
    AddAutoDepthCalParameter();
}

bool TVX_GeometricShaper::Type_ListFunc(KZMEvent* event)
{
    // The callback is static, so the tool has to come from the event. A tool of another class
    // casts to null and the answer is false.
    auto* tool = dynamic_cast<TVX_GeometricShaper*>(TVX_SculptListTool(event));
    return tool && TVX_AnswerSculptList(event, geometric_shaper::kShaperTypes, 5, false, tool->type);
}

void TVX_GeometricShaper::OnParameterChange(TVX_Parameter* parameter)
{
    TVX_Tool::OnParameterChange(parameter);
    const void* changed = parameter ? parameter->GetData() : nullptr;
    // The data pointer tells which switch was edited. The flags are then set from that pointer and
    // not from their new values, so clicking the switch that is already on leaves it on.
    if (changed != &horizontal && changed != &vertical && changed != &depthOn) return;
    // Exactly one switch is on: the one clicked.
    horizontal = changed == &horizontal;
    vertical = changed == &vertical;
    depthOn = changed == &depthOn;
    KZMEvents_PushEvent(12015);
}

// Sets the axis and the radius across it for the cylinder and the paraboloid. Only viewBox and the
// switches go in; the clicked point is not read. The radius is the root mean square of the two
// half-extents across the axis: 3 and 4 give 5 / 1.414 = 3.54, and a square section of 2 and 2
// gives 2.
void TVX_GeometricShaper::CalculateCylindricalRadiusBasedOnSelectionAndMouseClick()
{
    const float* lo = viewBox;
    const float* hi = viewBox + 3;
    OS.DebugMessage("Min = %.4f, %.4f, %.4f", lo[0], lo[1], lo[2]);
    OS.DebugMessage("Max = %.4f, %.4f, %.4f", hi[0], hi[1], hi[2]);
    const double h[3] = {(hi[0] - lo[0]) * 0.5, (hi[1] - lo[1]) * 0.5, (hi[2] - lo[2]) * 0.5};
    const double root2 = 1.4142135623730951;
    if (vertical) {
        radii[0] = static_cast<float>(std::sqrt(h[0] * h[0] + h[2] * h[2]) / root2);
        axis = 1;
    } else if (horizontal) {
        radii[0] = static_cast<float>(std::sqrt(h[1] * h[1] + h[2] * h[2]) / root2);
        axis = 0;
    } else {
        radii[0] = static_cast<float>(std::sqrt(h[0] * h[0] + h[1] * h[1]) / root2);
        axis = 2;
    }
}

bool TVX_GeometricShaper::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // The base has to accept the press first, since the matrices, centre and box read below belong
    // to that press.
    if (!TVX_DeformerBase::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (state != 0) return true;
    float viewCentre[3];
    TVX_SculptCarryPoint(pressModelView, centre, viewCentre);
    // From here on centre is in view space, like viewBox and the points given to Target. The
    // conversion must happen once per press; a second one would carry the centre through the
    // matrix again.
    std::copy(viewCentre, viewCentre + 3, centre);
    const float* lo = viewBox;
    const float* hi = viewBox + 3;
    switch (type) {
    case Sphere: {
        const float d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Half the diagonal over the root of 3, which for a cube is half its side: side 2 gives
        // 3.464 * 0.5 / 1.732 = 1.
        radii[0] = radii[1] = radii[2] = static_cast<float>(length * 0.5 / 1.7320508075688772);
        break;
    }
    case Box: {
        const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int i = 0; i < 6; ++i) {
            const float* corner = (i == 0 || i == 2 || i == 4) ? lo : hi;
            std::copy(normals[i], normals[i] + 3, planes[i]);
            // Chosen so that the plane equation is zero at the corner. With lo x = -2 and normal
            // -1, d is -2, and a point at x = -2 gives 2 - 2 = 0. Which way a normal points does
            // not matter to Target, as turning it round flips the signed distance too.
            planes[i][3] = -(normals[i][0] * corner[0] + normals[i][1] * corner[1] + normals[i][2] * corner[2]);
        }
        break;
    }
    case Plane: {
        // Horizontal gives a level plane with its normal along y, Vertical an upright one with its
        // normal along x, and Depth one that faces the view.
        const float n[3] = {vertical && !horizontal ? 1.0f : 0.0f, horizontal ? 1.0f : 0.0f,
                            !horizontal && !vertical ? 1.0f : 0.0f};
        std::copy(n, n + 3, planes[0]);
        planes[0][3] = -(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2]);
        break;
    }
    default: CalculateCylindricalRadiusBasedOnSelectionAndMouseClick();
    }
    return true;
}

bool TVX_GeometricShaper::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_DeformerBase::OnMotion(mesh, viewport, x, y)) return false;
    // A paraboloid with Vertical on follows the sideways drag; the other cases follow the vertical
    // one.
    const float drag = type == Paraboloid && vertical ? currentX - pressX : currentY - pressY;
    // The size alone counts, so a drag either way pulls toward the solid and never pushes away
    // from it.
    const float amount = std::fabs(AdjustValueForSensitvity(GetStrength() * drag));
    // The exponent Target uses for the profile: the radius grows with the square root of the
    // distance along the axis. It must be set before the vertices are deformed.
    if (type == Paraboloid) radii[1] = 0.5f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (TVX_Object* object : GetAffectedObjects()) {
        TVX_Mesh* m = object->GetMesh();
        m->RecalculateSelectedNormals();
        float a[3] = {amount, 0.0f, 0.0f};
        PrintStrengthHintAndSnapPrecision(m, Lang.GetText(460), GetStrength(), a, 1, 2, 4);
        DeformSelectedVertices(m, viewport, a, centre, zero, false, true);
        AfterDeformStep(m);
    }
    return true;
}

void TVX_GeometricShaper::Target(const float* q, float* target) const
{
    // Starting from q means that a case which returns early leaves the vertex where it is.
    std::copy(q, q + 3, target);
    const float* c = centre;
    switch (type) {
    case Sphere: {
        float u[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
        // A vertex exactly at the centre has no direction, so u stays zero and the target is the
        // centre itself.
        geometric_shaper::ToLength(u, 1.0f);
        for (int a = 0; a < 3; ++a) target[a] = c[a] + u[a] * radii[a];
        return;
    }
    case Box: {
        // The nearest face; a tie goes to the earlier face.
        int best = -1;
        float bestDistance = 1e30f, bestSigned = 0.0f;
        for (int i = 0; i < 6; ++i) {
            // Distance to the endless plane of the face, not to its rectangle, so a point moves
            // along one axis only. In a box reaching from -2 to 2 on each axis, q = (1.5, 0, 0) is
            // nearest to +x with 1.5 - 2 = -0.5, and its target x is 1.5 + 0.5 = 2.
            const float s = planes[i][0] * q[0] + planes[i][1] * q[1] + planes[i][2] * q[2] + planes[i][3];
            if (std::fabs(s) < bestDistance) best = i, bestDistance = std::fabs(s), bestSigned = s;
        }
        // Onto the face from either side: the signed distance, never its size
        // (a point beyond the face would otherwise go further out).
        if (best >= 0)
            for (int a = 0; a < 3; ++a) target[a] = q[a] - bestSigned * planes[best][a];
        return;
    }
    case Plane: {
        const float s = planes[0][0] * q[0] + planes[0][1] * q[1] + planes[0][2] * q[2] + planes[0][3];
        for (int a = 0; a < 3; ++a) target[a] = q[a] - s * planes[0][a];
        return;
    }
    case Cylinder:
    case Paraboloid: {
        float radius = radii[0];
        if (type == Paraboloid) {
            const float* lo = viewBox;
            const float* hi = viewBox + 3;
            // Distance from the centre to the farther end of the box along the axis, so the
            // profile has its full radius there and narrows to zero at the centre. With radius 4,
            // a vertex a quarter of the reach away gets 4 * sqrt(0.25) = 2.
            const float reach = std::max(std::fabs(c[axis] - hi[axis]), std::fabs(c[axis] - lo[axis]));
            // Guards the division below; with no reach the vertex stays in place.
            if (reach < 1e-30f) return;
            const double t = std::fabs(c[axis] - q[axis]);
            radius *= static_cast<float>(std::pow(t / reach, static_cast<double>(radii[1])));
        }
        float u[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
        const float along = u[axis];
        // Taking the axial part out makes ToLength rescale only the distance from the axis. It is
        // put back afterwards, so the vertex keeps its place along the axis.
        u[axis] = 0.0f;
        geometric_shaper::ToLength(u, radius);
        u[axis] = along;
        for (int a = 0; a < 3; ++a) target[a] = c[a] + u[a];
        return;
    }
    default: return;
    }
}

void TVX_GeometricShaper::DeformVertex(TVX_Mesh* mesh, TVX_Viewport*, int v, const float* a, float weight,
                                       const float*, const float*, float* out, int)
{
    const float* p = mesh->resolvedVertices.Element(v);
    float q[3], onSolid[3], r[3];
    // The press camera's matrices are used both ways, because the solid was built in that view
    // space.
    TVX_SculptCarryPoint(pressModelView, p, q);
    Target(q, onSolid);
    TVX_SculptCarryPoint(pressInverseModelView, onSolid, r);
    // The clamp stops a vertex on the solid however long the drag. At amount 1.6 a weight of 0.5
    // goes 0.8 of the way, while a weight of 1 stops at 1.
    const float f = std::clamp(weight * a[0], 0.0f, 1.0f);
    // The result is an offset from p, not a new position.
    for (int k = 0; k < 3; ++k) out[k] = (r[k] - p[k]) * f;
}

// ---- Guides ---------------------------------------------------------------------------------

void TVX_GeometricShaper::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools || !tools->IsDeforming() || !KZMGL_HasCurrentContext()) return;
    switch (type) {
    case Sphere: DrawSphere(viewport, x, y); return;
    case Box: DrawBox(viewport, x, y); return;
    case Cylinder: DrawCylinder(viewport, x, y); return;
    case Plane: DrawPlane(viewport, x, y); return;
    case Paraboloid: DrawParaboloid(viewport, x, y); return;
    default: return;
    }
}

void TVX_GeometricShaper::DrawSphere(TVX_Viewport* viewport, float, float)
{
    geometric_shaper::Placed points[36];
    for (int i = 0; i < 36; ++i) {
        // The angles run 1, 11 and so on to 351 degrees, and the line loop closes the last gap.
        const double angle = static_cast<float>((1 + 10 * i) * M_PI / 180.0);
        const float p[3] = {centre[0] + static_cast<float>(radii[0] * std::cos(angle)),
                            centre[1] + static_cast<float>(radii[0] * std::sin(angle)), centre[2]};
        points[i] = geometric_shaper::Place(pressProjection, p);
    }
    geometric_shaper::DoubleLine(GL_LINE_LOOP, [&] {
        for (const geometric_shaper::Placed& q : points) glVertex2f(q.x, q.y);
    });
    DrawInitialCrossHairs(nullptr, viewport);
}

void TVX_GeometricShaper::DrawBox(TVX_Viewport*, float, float)
{
    const geometric_shaper::Placed lo = geometric_shaper::Place(pressProjection, viewBox);
    const geometric_shaper::Placed hi = geometric_shaper::Place(pressProjection, viewBox + 3);
    geometric_shaper::DoubleLine(GL_LINE_LOOP, [&] {
        glVertex2f(lo.x, lo.y);
        glVertex2f(hi.x, lo.y);
        glVertex2f(hi.x, hi.y);
        glVertex2f(lo.x, hi.y);
    });
}

void TVX_GeometricShaper::DrawPlane(TVX_Viewport* viewport, float x, float y)
{
    if (depthOn) {
        DrawBox(viewport, x, y);
        return;
    }
    const geometric_shaper::Placed c = geometric_shaper::Place(pressProjection, centre);
    geometric_shaper::DoubleLine(GL_LINES, [&] {
        // Normalised coordinates run from -1 to 1, so the line crosses the whole viewport.
        if (vertical) {
            glVertex2f(c.x, -1.0f);
            glVertex2f(c.x, 1.0f);
        } else if (horizontal) {
            glVertex2f(-1.0f, c.y);
            glVertex2f(1.0f, c.y);
        }
    });
    DrawInitialCrossHairs(nullptr, viewport);
}

void TVX_GeometricShaper::DrawParaboloid(TVX_Viewport* viewport, float x, float y)
{
    if (depthOn)
        DrawSphere(viewport, x, y);
    else
        DrawPlane(viewport, x, y);  // the axis line through the centre, as the plane's
}

void TVX_GeometricShaper::DrawCylinder(TVX_Viewport* viewport, float x, float y)
{
    if (depthOn) {
        DrawSphere(viewport, x, y);
        return;
    }
    const float* lo = viewBox;
    const float* hi = viewBox + 3;
    const geometric_shaper::Placed c = geometric_shaper::Place(pressProjection, centre);
    const float radius = radii[0];
    // Vert: the cylinder's left and right sides; Horiz: its lower and upper
    // sides, each with where the box ends along the axis.
    const float left[3] = {vertical ? centre[0] - radius : lo[0], vertical ? lo[1] : centre[1] - radius, lo[2]};
    const float right[3] = {vertical ? centre[0] + radius : hi[0], vertical ? hi[1] : centre[1] + radius, hi[2]};
    const geometric_shaper::Placed l = geometric_shaper::Place(pressProjection, left);
    const geometric_shaper::Placed r = geometric_shaper::Place(pressProjection, right);
    // Lines ever closer together toward the axis, so the curve reads as a
    // cylinder seen from the side.
    const auto hatch = [&] {
        glBegin(GL_LINES);
        for (int k = 0; k < 5; ++k) {
            const float s = static_cast<float>(k * k) / 9.0f;
            if (vertical) {
                for (const float side : {l.x, r.x}) {
                    const float at = s * c.x + (1.0f - s) * side;
                    glVertex2f(at, -1.0f);
                    glVertex2f(at, 1.0f);
                }
            } else {
                for (const float side : {l.y, r.y}) {
                    const float at = s * c.y + (1.0f - s) * side;
                    glVertex2f(l.x, at);
                    glVertex2f(r.x, at);
                }
            }
        }
        glEnd();
    };
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        // Dashes alternating white and black.
        const float shade = pass == 0 ? 1.0f : 0.0f;
        glColor3f(shade, shade, shade);
        glEnable(GL_LINE_STIPPLE);
        // The two patterns share no bit, so the black pass fills exactly the gaps of the white
        // one.
        glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
        hatch();
        glDisable(GL_LINE_STIPPLE);
    }
    geometric_shaper::DoubleLine(GL_LINES, [&] {
        if (vertical) {
            glVertex2f(c.x, -1.0f);
            glVertex2f(c.x, 1.0f);
        } else {
            glVertex2f(-1.0f, c.y);
            glVertex2f(1.0f, c.y);
        }
    });
    DrawInitialCrossHairs(nullptr, viewport);
}
