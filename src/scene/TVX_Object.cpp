/*
 * Places an object in the world and saves and loads it as text. Position, pivot, scale and the
 * orientation fields are plain inputs; ResolveTransforms turns them into the four cached matrices,
 * and the point transforms read only those matrices. After a change of the inputs,
 * ResolveTransforms or ResolveVertices must therefore run before points are converted. The object
 * owns its mesh, while a look-at target is held by id and looked up at each use, so it may vanish
 * in between.
 */
#include "scene/TVX_Object.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <numbers>

#include "core/KZMMath.h"
#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMParallel.h"
#include "scene/TVX_LanguageFormat.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

TVX_Universe Tarvix_Universe;

namespace object_detail {

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) / 180.0 * std::numbers::pi); }

void Identity(float* m) { KZMMatrix_Identity4x4(m); }

// The rotation that turns the object's local +z axis along -d (d points from
// the target to the object when it looks at the target).
void LookAlong(float* out, float d[3])
{
    // An object on top of its target has no direction: it keeps facing +z.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-30f) {
        // With d = (0, 0, -1) the side below becomes (1, 0, 0) and the third row (0, 0, 1).
        d[0] = 0.0f;
        d[1] = 0.0f;
        d[2] = -1.0f;
    }
    // Unit length first: the test on the side vector then measures only the angle between d and
    // the y axis, not the distance to the target.
    fVec_Normalize3(d);
    // side = d x (0, 1, 0); straight up or down it vanishes, and the world x
    // axis serves instead (any unit vector across d keeps the frame orthonormal).
    float side[3] = {-d[2], 0.0f, d[0]};
    if (side[0] * side[0] + side[2] * side[2] < 1e-12f) {
        side[0] = 1.0f;
        side[2] = 0.0f;
    }
    fVec_Normalize3(side);
    float up[3];
    Vector_CrossProduct3(up, side, d);
    fVec_Normalize3(up);
    Identity(out);
    out[0] = side[0];
    out[1] = side[1];
    out[2] = side[2];
    out[4] = up[0];
    out[5] = up[1];
    out[6] = up[2];
    // In the row-vector convention the third row is the image of the local +z axis, so -d here
    // makes +z face along -d.
    out[8] = -d[0];
    out[9] = -d[1];
    out[10] = -d[2];
}

// A turn about the z axis. At 90 degrees the first row is (0, -1, 0), so +x goes to -y.
void RollMatrix(float* m, float degrees)
{
    const float r = Radians(degrees);
    Identity(m);
    m[0] = std::cos(r);
    m[1] = -std::sin(r);
    m[4] = std::sin(r);
    m[5] = std::cos(r);
}

void Translation(float* m, float x, float y, float z)
{
    Identity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

}  // namespace object_detail

void KZMMatrix_PreMultiplyMatrix4x4(float* a, const float* b) { KZMMatrix_MultiplyMatrix4x4(b, a, a); }

TVX_Object::TVX_Object()
{
    // No mesh exists yet, so this names the object alone.
    SetName("New Object");
    SetCollapsed(true);
    for (float& c : randomColor) c = static_cast<float>(KZMrandom(256)) / 255.0f;
    // The matrix members have no initial values in the class; without these calls a point
    // converted before the first ResolveTransforms would meet undefined numbers.
    object_detail::Identity(rotationMatrix);
    object_detail::Identity(inverseRotationMatrix);
    object_detail::Identity(objectToWorld);
    object_detail::Identity(worldToObject);
}

TVX_Object::~TVX_Object()
{
    // The lookup by id gives null for a target that is already gone, and the comparison with this
    // keeps an object that looks at itself from being deleted twice.
    if (ownsLookAtObject) {
        TVX_Object* target = GetLookAtObject();
        if (target && target != this) delete target;
    }
    TVX_DeleteMesh(mesh);
}

void TVX_Object::SetName(const char* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    // The text is formatted once into its own string and passed on through "%s", so a percent sign
    // in the finished name is not read as a format again.
    const std::string name = TVX_FormatName(format, args);
    va_end(args);
    TVX_Thingy::SetName("%s", name.c_str());
    if (mesh) mesh->SetName("%s", GetName());
}

void TVX_Object::SetMesh(TVX_Mesh* newMesh)
{
    // Setting the mesh already held must do nothing: going on would release it and then keep the
    // dead pointer.
    if (newMesh == mesh) return;
    TVX_DeleteMesh(mesh);
    mesh = newMesh;
    if (mesh) {
        mesh->SetOwnerObject(this);
        mesh->SetName("%s", GetName());
    }
}

void TVX_Object::GetPos(float* out) const { Vector_Copy3(out, position); }

void TVX_Object::MoveBy(const float* delta)
{
    float d[3] = {delta[0], delta[1], delta[2]};
    if (Tarvix_Universe.bounded) {
        for (int axis = 0; axis < 3; ++axis) {
            float moved = position[axis] + d[axis];
            moved = std::min(std::max(moved, Tarvix_Universe.minimum[axis]), Tarvix_Universe.maximum[axis]);
            // The delta is cut to what the bounds allow, so the look-at point below moves exactly
            // as far as the object. With bounds 0 to 1, position 0.75 and delta 0.5, moved is cut
            // from 1.25 to 1 and the delta becomes 0.25.
            d[axis] = moved - position[axis];
        }
    }
    Vector_Add3(position, d);
    if (!lookAtPointFixed) Vector_Add3(lookAtPoint, d);
}

// Goes through MoveBy, so the universe's bounds and a look-at point that travels with the object
// are respected here too.
void TVX_Object::MoveTo(const float* p)
{
    float delta[3];
    Vector_Subtract3(delta, p, position);
    MoveBy(delta);
}

// Unlike MoveTo this ignores the bounds and sets the look-at point even when it is fixed. In
// look-at-point mode without a roll, the object then faces +z.
void TVX_Object::SetInitialPos(const float* p)
{
    Vector_Copy3(position, p);
    Vector_Assign3(lookAtPoint, p[0], p[1], p[2] + 1.0f);
}

void TVX_Object::SetLookAtObject(TVX_Object* other) { lookAtObjectID = other ? other->GetID() : 0; }

// Not const because a lookup that fails also clears the stored id.
TVX_Object* TVX_Object::GetLookAtObject()
{
    TVX_Object* target = GetThingyFromID<TVX_Object>(lookAtObjectID);
    if (!target) lookAtObjectID = 0;
    return target;
}

bool TVX_Object::VerifyLookAtObject() { return lookAtObjectID != 0 && GetLookAtObject() != nullptr; }

// The sources are tried in a fixed order: target object, look-at point, Euler angles, axis and
// angle. With towardsTarget false, d runs from the target to the object and +z faces the target;
// true reverses d, so +z faces away from it.
void TVX_Object::GetRotationMatrix(float* out, bool towardsTarget)
{
    float roll[16];
    object_detail::RollMatrix(roll, rollAngle);
    if (TVX_Object* target = GetLookAtObject()) {
        float d[3];
        if (towardsTarget)
            Vector_Subtract3(d, target->position, position);
        else
            Vector_Subtract3(d, position, target->position);
        object_detail::LookAlong(out, d);
        KZMMatrix_MultiplyMatrix4x4(out, roll, out);
        return;
    }
    if (useLookAtPoint) {
        float d[3];
        if (towardsTarget)
            Vector_Subtract3(d, lookAtPoint, position);
        else
            Vector_Subtract3(d, position, lookAtPoint);
        object_detail::LookAlong(out, d);
        // The roll comes first, so it turns the object about its own z axis before LookAlong's
        // rotation lays that axis along the viewing line.
        KZMMatrix_PreMultiplyMatrix4x4(out, roll);
        return;
    }
    if (useEulerAngles) {
        const float a = object_detail::Radians(eulerAngles[0]), b = object_detail::Radians(eulerAngles[1]),
                    c = object_detail::Radians(eulerAngles[2]);
        float rx[16], ry[16], rz[16];
        object_detail::Identity(rx);
        rx[5] = std::cos(a);
        rx[6] = -std::sin(a);
        rx[9] = std::sin(a);
        rx[10] = std::cos(a);
        object_detail::Identity(ry);
        ry[0] = std::cos(b);
        ry[2] = -std::sin(b);
        ry[8] = std::sin(b);
        ry[10] = std::cos(b);
        object_detail::Identity(rz);
        rz[0] = std::cos(c);
        rz[1] = -std::sin(c);
        rz[4] = std::sin(c);
        rz[5] = std::cos(c);
        // The product is z, then x, then y; rotations do not commute, so another order would give
        // another pose from the same angles.
        KZMMatrix_MultiplyMatrix4x4(rz, rx, out);
        KZMMatrix_MultiplyMatrix4x4(out, ry, out);
        return;
    }
    // Reached only without a target and with both mode flags off. useLookAtPoint starts as true,
    // so the axis and angle have no effect until it is cleared.
    QuaternionToMatrix(QuaternionFromAxisAngle(rotationAxis, rotationAngle), out);
}

void TVX_Object::ResolveTransforms()
{
    // Pulls the look-at point along its direction to distance 1: from position (0, 0, 0) the point
    // (0, 0, 5) becomes (0, 0, 1). The orientation stays the same.
    if (keepLookAtPointAtUnitDistance) {
        float d[3];
        Vector_Subtract3(d, lookAtPoint, position);
        fVec_Normalize3(d);
        Vector_Add3(lookAtPoint, position, d);
    }
    object_detail::Identity(rotationMatrix);
    object_detail::Identity(inverseRotationMatrix);
    object_detail::Identity(objectToWorld);
    object_detail::Identity(worldToObject);
    GetRotationMatrix(rotationMatrix, false);
    // The transpose is the inverse only because the rotation is orthonormal; a GetRotationMatrix
    // override that scales would break worldToObject.
    KZMMatrix_Transpose4x4(inverseRotationMatrix, rotationMatrix);

    float s[16], sInverse[16], t[16];
    object_detail::Identity(s);
    object_detail::Identity(sInverse);
    for (int axis = 0; axis < 3; ++axis) {
        s[axis * 5] = scale[axis];
        // A scale of zero has no inverse. Using 0 avoids infinities, and worldToObject then
        // returns the pivot's coordinate on that axis.
        sInverse[axis * 5] = std::fabs(scale[axis]) > 1e-30f ? 1.0f / scale[axis] : 0.0f;
    }
    // The pivot goes to the origin first, so scaling and rotation happen about it and the pivot
    // itself lands on position. With pivot x 1, scale 2, no rotation and position x 5, x = 2
    // becomes 1, then 2, then 7.
    object_detail::Translation(t, -pivot[0], -pivot[1], -pivot[2]);
    KZMMatrix_MultiplyMatrix4x4(objectToWorld, t, objectToWorld);
    KZMMatrix_MultiplyMatrix4x4(objectToWorld, s, objectToWorld);
    KZMMatrix_MultiplyMatrix4x4(objectToWorld, rotationMatrix, objectToWorld);
    object_detail::Translation(t, position[0], position[1], position[2]);
    KZMMatrix_MultiplyMatrix4x4(objectToWorld, t, objectToWorld);

    // The inverse steps in reverse order; in the example above 7 becomes 2, then 1, then 2 again.
    object_detail::Translation(t, -position[0], -position[1], -position[2]);
    KZMMatrix_MultiplyMatrix4x4(worldToObject, t, worldToObject);
    KZMMatrix_MultiplyMatrix4x4(worldToObject, inverseRotationMatrix, worldToObject);
    KZMMatrix_MultiplyMatrix4x4(worldToObject, sInverse, worldToObject);
    object_detail::Translation(t, pivot[0], pivot[1], pivot[2]);
    KZMMatrix_MultiplyMatrix4x4(worldToObject, t, worldToObject);
}

void TVX_Object::ResolveVertices(bool flag)
{
    ResolveTransforms();
    if (!mesh) return;
    mesh->ResolveMorphs(flag);
    // Zeros to start with, so the copies at the end have defined values even when no vertex is
    // visible.
    float low[3] = {0.0f, 0.0f, 0.0f}, high[3] = {0.0f, 0.0f, 0.0f};
    bool first = true;
    TKZMGrowBoxOverList(mesh->resolvedVertices.data, mesh->GetVisibleVerticesArray(), mesh->GetVisibleVertexCount(),
                        low, high, first);
    Vector_Copy3(mesh->boundsMinCopy, low);
    Vector_Copy3(mesh->boundsMaxCopy, high);
}

void TVX_Object::TransformPositionIntoWorldSpace(float* p) const { KZMMatrix_TransformPoint4x4(objectToWorld, p); }

void TVX_Object::TransformPositionIntoObjectSpace(float* p) const { KZMMatrix_TransformPoint4x4(worldToObject, p); }

bool TVX_Object::SaveToStream_Text(FILE* file, bool flag)
{
    TStartTextFileBlock block("object", GetName(), file, flag);
    if (!SaveBasicStuff_Text(file)) return false;
    TVX_WriteKeyText(file, "FileName", FileName.c_str());
    if (!OBJFileName.empty()) TVX_WriteKeyText(file, "OBJFileName", OBJFileName.c_str());
    TVX_WriteKeyFloats(file, "WireFrameColor", WireFrameColor, 3);
    TVX_WriteKeyFloats(file, "SolidColor", SolidColor, 3);
    TVX_WriteKeyInt(file, "RenderDoubleSided", RenderDoubleSided ? 1 : 0);
    TVX_WriteKeyInt(file, "SymmetryEnabled", SymmetryEnabled ? 1 : 0);
    if (mesh) mesh->SaveToStream_Text(file, true);
    return true;
}

bool TVX_Object::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return false;
    // The parsers and the string assignment below need a real string, so a key without a value
    // counts as empty.
    if (!value) value = "";
    if (KZMstrcmpi(key, "mesh") == 0) {
        // A fresh mesh reads the block and takes the old one's place only
        // when it was read to its end: a second "mesh" block replaces the
        // first, and an error leaves the object as it was.
        TVX_Mesh* fresh = TVX_CreateNewMesh(this);
        if (!fresh) return true;
        fresh->SetOffersTextureWrap(false);
        try {
            fresh->LoadFromStream_Text(file);
            fresh->AfterRawBuild();
            fresh->SetupAfterLoad();
        } catch (...) {
            // The fresh mesh is not yet attached to the object, so it must be released here before
            // the error travels on.
            TVX_DeleteMesh(fresh);
            throw;
        }
        // Also gives the mesh the object's name, replacing one the block may have set.
        SetMesh(fresh);
        return true;
    }
    // Both keys share the path clean-up; their first letter then picks the member.
    if (strcmp(key, "OBJFileName") == 0 || strcmp(key, "FileName") == 0) {
        std::string name = value;
        CleanFileNameFromDifferent_OS(name);
        (key[0] == 'O' ? OBJFileName : FileName) = name;
        return true;
    }
    if (strcmp(key, "CanCastShadows") == 0) {
        CanCastShadows = TVX_TextToInt(value) != 0;
        return true;
    }
    if (strcmp(key, "WireFrameColor") == 0) {
        TVX_TextToFloats(value, WireFrameColor, 3);
        return true;
    }
    if (strcmp(key, "SolidColor") == 0) {
        TVX_TextToFloats(value, SolidColor, 3);
        return true;
    }
    if (strcmp(key, "RenderDoubleSided") == 0) {
        RenderDoubleSided = TVX_TextToInt(value) != 0;
        return true;
    }
    if (strcmp(key, "SymmetryEnabled") == 0) {
        SymmetryEnabled = TVX_TextToInt(value) != 0;
        return true;
    }
    return false;
}
