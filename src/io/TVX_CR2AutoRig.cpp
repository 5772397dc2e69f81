/*
 * Moves a character's joint values along with its edited geometry by rewriting number lines in the
 * CR2 tree. AutoRigCR2File walks the actors, and AdjustActor pairs one with the polygon group of
 * its name, from which MeasureActor derives the scale and the two box centres kept in a Rig. The
 * orientation matrices must be in that Rig before the child lines are visited, because the twist
 * ranges and sphere matrices read them. The Adjust functions then parse a line's text, map the
 * numbers and store the new text in the same node, so the tree keeps its shape.
 */
#include "io/TVX_CR2AutoRig.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/KZMString.h"
#include "core/TOS.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2Text.h"
#include "io/TVX_CR2WriteBack.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

// Extents at or below this are flat: their axis keeps scale 1.
constexpr float kFlatExtent = 1e-30f;

struct Vec {
    float v[3] = {0, 0, 0};
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

Vec operator-(const Vec& a, const Vec& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
Vec operator+(const Vec& a, const Vec& b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
// Works component by component and is no dot product: this is how a scale per axis is applied. (1,
// 2, 3) * (2, 1, 0.5) gives (2, 2, 1.5).
Vec operator*(const Vec& a, const Vec& b) { return {{a[0] * b[0], a[1] * b[1], a[2] * b[2]}}; }
Vec operator*(float f, const Vec& a) { return {{f * a[0], f * a[1], f * a[2]}}; }

// Starts as the identity, so a Rig whose actor has no orientation line rotates nothing, and the
// twist formula then gives the same as Rig::Map.
struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// p'j = p0 A0j + p1 A1j + p2 A2j + A3j.
Vec Transform(const Vec& p, const Matrix& a)
{
    Vec out;
    for (int j = 0; j < 3; ++j) out[j] = p[0] * a.m[j] + p[1] * a.m[4 + j] + p[2] * a.m[8 + j] + a.m[12 + j];
    return out;
}

// The joint mapping of one actor.
struct Rig {
    Vec S{{1, 1, 1}};
    Vec O, N;
    Matrix M, W;

    // Takes the old box onto the new one: with S 2, O 1 and N 5 on an axis, 4 becomes (4 - 1) * 2
    // + 5 = 11, and the old centre 1 lands on the new centre 5.
    Vec Map(const Vec& p) const { return (p - O) * S + N; }
};

float ReadNumber(const char* text)
{
    // The zero stands when the scan stores nothing, so the result is defined for any text.
    float value = 0;
    TVX_ScanFloats(text, &value, 1);
    return value;
}

// "origin", "endPoint", "center": three numbers mapped whole.
void AdjustRigVector(const Rig& rig, TKZMCR2TreeNode& node)
{
    const TKZMStringParser words(node.GetParameter());
    // A line with fewer than three words is left as it is; words after the third take no part in
    // the mapping.
    if (words.GetWordCount() < 3) return;
    Vec p;
    for (int i = 0; i < 3; ++i) p[i] = ReadNumber(words.GetWord(i));
    const Vec q = rig.Map(p);
    TVX_SetCR2Numbers(node, q.v, 3, KZMFixedText(q[0], 6) + " " + KZMFixedText(q[1], 6) + " " + KZMFixedText(q[2], 6));
}

// The axis a letter names (x, y or z, any case); -1 for any other.
int Axis(char letter)
{
    switch (letter) {
    case 'x': case 'X': return 0;
    case 'y': case 'Y': return 1;
    case 'z': case 'Z': return 2;
    default: return -1;
    }
}

void AdjustSinglePoint(const Rig& rig, TKZMCR2TreeNode* node, int axis)
{
    if (!node) return;
    Vec v;
    // Map treats the axes apart, so the zeros left in the other two components cannot reach the
    // one that is read back.
    v[axis] = ReadNumber(node->GetParameter());
    const float mapped = rig.Map(v)[axis];
    TVX_SetCR2Numbers(*node, &mapped, 1, KZMFixedText(mapped, 8));
}

// The other components of v are 0 but still take part through -O.
void AdjustSinglePointThatDependsOnOrientation(const Rig& rig, TKZMCR2TreeNode* node, int axis)
{
    if (!node) return;
    Vec v;
    v[axis] = ReadNumber(node->GetParameter());
    // The offset from the old centre is turned by M, scaled along the turned axes and turned back
    // by W, before the new centre is added. With an equal scale on all three axes the two turns
    // cancel out and the result is that of Rig::Map, up to rounding; with unequal scales the order
    // of turn and scale matters.
    const Vec q = Transform(v - rig.O, rig.M) * rig.S;
    const float mapped = (Transform(q, rig.W) + rig.N)[axis];
    TVX_SetCR2Numbers(*node, &mapped, 1, KZMFixedText(mapped, 8));
}

// A matrix row: a number as the command and exactly three more as the parameter.
bool ReadRow(const TKZMCR2TreeNode& line, float* row)
{
    const TKZMStringParser words(line.GetParameter());
    if (words.GetWordCount() != 3) return false;
    row[0] = ReadNumber(line.GetCommand());
    for (int i = 0; i < 3; ++i) row[i + 1] = ReadNumber(words.GetWord(i));
    return true;
}

// The two joint sphere matrices, four rows each: the eight lines of the
// block of "sphereMatsRaw" (as the host writes them), or, when it has no
// block, the lines after it among its siblings.
void AdjustSphereMatrices(const Rig& rig, const TKZMCR2TreeNode& sphereMatsRaw)
{
    TKZMCR2TreeNode* line = sphereMatsRaw.GetChild() ? sphereMatsRaw.GetChild() : sphereMatsRaw.GetNext();
    // `line` is carried across both passes, so the second matrix takes up where the first one
    // stopped.
    for (int matrix = 0; matrix < 2 && line; ++matrix) {
        TKZMCR2TreeNode* lines[4] = {};
        float rows[4][4];
        int count = 0;
        for (; count < 4 && line; ++count, line = line->GetNext()) {
            // All four rows are collected before a line of this matrix is changed, so a bad row
            // leaves its whole matrix untouched, while a first matrix already done stays adjusted.
            if (!ReadRow(*line, rows[count])) return;  // not a row: the adjustment ends here
            lines[count] = line;
        }
        if (count < 4) return;  // the block ended inside the matrix
        // Row r is stretched by the scale of axis r, its fourth column included; the translation
        // row is dealt with apart.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) rows[r][c] *= rig.S[r];
        const Vec T{{rows[3][0], rows[3][1], rows[3][2]}};
        // Without a rotation this comes down to Rig::Map of T: for S 2, O 1, N 5 and T 4 the first
        // part gives (8 - 2) * 2 + 5 = 17 and the second 2 * (1 - 4) = -6, together 11. With a
        // rotation, O - T is turned by W, scaled, then turned by M.
        const Vec moved = (2.0f * T - 2.0f * rig.O) * rig.S + rig.N +
                          Transform(rig.S * Transform(rig.O - T, rig.W), rig.M);
        // The fourth number of this row keeps its value, though its text is formatted anew.
        for (int c = 0; c < 3; ++c) rows[3][c] = moved[c];
        for (int r = 0; r < 4; ++r) {
            // The tree splits a line after its first word, so the first number of a row lives in
            // the command and the other three in the parameter.
            lines[r]->SetCommand(KZMFixedText(rows[r][0], 8).c_str());
            lines[r]->SetParameter(
                (KZMFixedText(rows[r][1], 8) + " " + KZMFixedText(rows[r][2], 8) + " " +
                 KZMFixedText(rows[r][3], 8)).c_str());
        }
    }
}

// Sorts a channel by its name: an axis letter followed by "Offset" has its initValue mapped,
// "twist" followed by an axis letter has both ends of its range mapped. So "xOffsetA" works on
// axis 0 and "twistY" on axis 1. Sphere matrices and center lines are then looked for in whatever
// kind of channel this is, unless an unknown axis letter has ended the work.
void AdjustChannel(const Rig& rig, TKZMCR2TreeNode& channel)
{
    const char* command = channel.GetCommand();
    // The test for an empty command keeps command + 1 from pointing past the terminator.
    if (*command && KZMstrncmpi(command + 1, "Offset", 6) == 0) {
        const int axis = Axis(command[0]);
        if (axis < 0) return;
        AdjustSinglePoint(rig, channel.Find("initValue", nullptr, false), axis);
    } else if (KZMstrncmpi(command, "twist", 5) == 0) {
        const int axis = std::strlen(command) > 5 ? Axis(command[5]) : -1;
        if (axis < 0) return;
        AdjustSinglePointThatDependsOnOrientation(rig, channel.Find("startPt", nullptr, false), axis);
        AdjustSinglePointThatDependsOnOrientation(rig, channel.Find("endPt", nullptr, false), axis);
    }
    if (const TKZMCR2TreeNode* sphere = channel.Find("sphereMatsRaw", nullptr, false))
        AdjustSphereMatrices(rig, *sphere);
    for (TKZMCR2TreeNode* child = channel.GetChild(); child; child = child->GetNext())
        if (KZMstrcmpi(child->GetCommand(), "center") == 0) AdjustRigVector(rig, *child);
}

// The boxes of the group's vertices at their base and current positions;
// false when the group holds no vertex.
bool MeasureActor(const TKZMPolyMesh& mesh, const TKZMGroup2& group, Rig& rig)
{
    Vec oldLow, oldHigh, newLow, newHigh;
    bool any = false;
    for (int local = 0; local < group.GetVertexMapSize(); ++local) {
        const int v = group.GetVertexMap(local);
        // Map entries that name no vertex of the mesh are passed over, so a group holding nothing
        // else counts as empty.
        if (v < 0 || v >= mesh.GetVertexCount()) continue;
        const float* base = mesh.baseVertices.Element(v);
        const float* now = mesh.resolvedVertices.Element(v);
        for (int a = 0; a < 3; ++a) {
            // The first vertex seeds both boxes; starting from zero instead would pull the point
            // (0, 0, 0) into them.
            oldLow[a] = any ? std::min(oldLow[a], base[a]) : base[a];
            oldHigh[a] = any ? std::max(oldHigh[a], base[a]) : base[a];
            newLow[a] = any ? std::min(newLow[a], now[a]) : now[a];
            newHigh[a] = any ? std::max(newHigh[a], now[a]) : now[a];
        }
        any = true;
    }
    if (!any) return false;
    for (int a = 0; a < 3; ++a) {
        const float extent = oldHigh[a] - oldLow[a];
        // An old range of 0 to 2 and a new one of 1 to 5 give S = 4 / 2 = 2, O = 1 and N = 3, so
        // the old upper edge 2 maps to (2 - 1) * 2 + 3 = 5. A flat axis is merely moved.
        rig.S[a] = extent <= kFlatExtent ? 1.0f : (newHigh[a] - newLow[a]) / extent;
        rig.O[a] = (oldLow[a] + oldHigh[a]) * 0.5f;
        rig.N[a] = (newLow[a] + newHigh[a]) * 0.5f;
    }
    return true;
}

void AdjustActor(const TKZMPolyMesh& mesh, TKZMCR2TreeNode& actor)
{
    const TKZMGroup2* group = nullptr;
    // The first group with the actor's name wins, as the loop ends once `group` is set.
    for (int g = 0; mesh.groups && g < mesh.groups->Count() && !group; ++g) {
        const TKZMGroup2* candidate = mesh.groups->GetGroup(g);
        if (candidate && Morph_NamesEqual(candidate->GetName(), actor.GetParameter())) group = candidate;
    }
    if (!group) {
        if (!Morph_NamesEqual(actor.GetParameter(), "BODY"))
            OS.WarningMessage("%s", TVX_TextWith(1031, actor.GetParameter()).c_str());
        return;
    }
    if (!actor.Find("origin", nullptr, false)) return;
    Rig rig;
    // An actor whose box is where it was keeps the file's values.
    if (!MeasureActor(mesh, *group, rig) || (rig.S[0] == 1 && rig.S[1] == 1 && rig.S[2] == 1 &&
                                             rig.N[0] == rig.O[0] && rig.N[1] == rig.O[1] && rig.N[2] == rig.O[2]))
        return;
    // Has to come before the loop over the children: the orientation is found wherever it stands
    // among them, so a channels block ahead of it in the file still gets the turned axes.
    if (const TKZMCR2TreeNode* orientation = actor.Find("orientation", nullptr, false)) {
        float angles[3] = {0, 0, 0};
        TVX_ScanFloats(orientation->GetParameter(), angles, 3);
        GetRotationMatrix(rig.M.m, angles[0], angles[1], angles[2], false);
        GetRotationMatrix(rig.W.m, angles[0], angles[1], angles[2], true);
    }
    for (TKZMCR2TreeNode* child = actor.GetChild(); child; child = child->GetNext()) {
        const char* command = child->GetCommand();
        if (KZMstrcmpi(command, "origin") == 0 || KZMstrcmpi(command, "endPoint") == 0 ||
            KZMstrcmpi(command, "center") == 0)
            AdjustRigVector(rig, *child);
        else if (KZMstrcmpi(command, "channels") == 0)
            for (TKZMCR2TreeNode* channel = child->GetChild(); channel; channel = channel->GetNext())
                AdjustChannel(rig, *channel);
    }
}

// out = out x b (4 x 4, rows).
void MultiplyRight(float* out, const float* b)
{
    // The product needs the old values of `out` throughout, so they are copied before the first
    // element is overwritten.
    float a[16];
    std::memcpy(a, out, sizeof a);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// The elementary rotation about `axis` (0 x, 1 y, 2 z) by `angle`.
void Elementary(float* m, int axis, float angle)
{
    // The signs below go with row vectors: a quarter turn about z has c = 0 and s = 1, so the
    // point (1, 0, 0) goes to (0, -1, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    if (axis == 0) {
        m[5] = c, m[6] = -s, m[9] = s, m[10] = c;
    } else if (axis == 1) {
        m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    } else {
        m[0] = c, m[1] = -s, m[4] = s, m[5] = c;
    }
}

}  // namespace

void GetRotationMatrix(float* matrix, float x, float y, float z, bool inverse)
{
    const Matrix identity;
    std::memcpy(matrix, identity.m, sizeof identity.m);
    float step[16];
    const float angles[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        // Undoing a chain of rotations means taking its factors backwards with opposite angles:
        // for the inverse, i = 0, 1, 2 picks the axes 2, 1, 0.
        const int axis = inverse ? 2 - i : i;
        Elementary(step, axis, inverse ? -angles[axis] : angles[axis]);
        MultiplyRight(matrix, step);
    }
}

void AutoRigCR2File(const TKZMPolyMesh& mesh, TKZMCR2TreeNode& root)
{
    // Siblings with another command, such as "prop", are stepped over. Without a channel section
    // the loop body does not run.
    for (TKZMCR2TreeNode* actor = TVX_FindChannelSection(root); actor; actor = actor->GetNext())
        if (KZMstrcmpi(actor->GetCommand(), "actor") == 0) AdjustActor(mesh, *actor);
}
