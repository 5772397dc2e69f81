#pragma once
// TVX_Object: one figure or prop of the scene. It owns one mesh and places
// it in the world with a position, a pivot, a scale and an orientation taken
// from the first source that applies: another object to look at, a point to
// look at, Euler angles, or an axis and angle. From these it keeps four
// matrices (rotation, its inverse, object-to-world, world-to-object).
//
// Matrices are 16 floats, row-vector convention: a point p becomes p x M,
// element (row r, column c) at 4r + c, translation in 12, 13, 14. A x B
// applies A first, then B.
//
// A look-at direction parallel to the world's up axis has no side vector of
// its own; the object then takes the world x axis as its side, so the
// matrices stay orthonormal (never NaN or zero).
//
// Text: the "object" block (SaveToStream_Text) nests the mesh block. When the
// mesh block is read, a fresh mesh reads it and replaces the old mesh only
// when reading ends without an error; an error leaves the old mesh and
// propagates.
//
// Threads: GUI thread.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/TVX_Thingy.h"

class TVX_Mesh;

// The space objects may move in. Nothing in the program bounds it.
struct TVX_Universe {
    float minimum[3] = {0.0f, 0.0f, 0.0f};
    float maximum[3] = {1.0f, 1.0f, 1.0f};
    bool bounded = false;
};
extern TVX_Universe Tarvix_Universe;

// a = b x a in place (b applied first).
void KZMMatrix_PreMultiplyMatrix4x4(float* a, const float* b);

class TVX_Object : public virtual TVX_Thingy {
public:
    // Named "New Object", collapsed, the defaults of the members below, a
    // random colour and four identity matrices.
    TVX_Object();
    // Deletes the look-at object when it owns it, then releases the mesh
    // (TVX_DeleteMesh).
    ~TVX_Object() override;

    bool IsReadOnly() const override { return false; }
    // Names the object and its mesh alike.
    void SetName(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    void Show() { visible = true; }
    void Hide() { visible = false; }
    void GetPos(float* out) const;
    void MoveBy(const float* delta);
    void MoveTo(const float* p);
    // position = p, look-at point = p + (0, 0, 1).
    void SetInitialPos(const float* p);
    void SetLookAtObject(TVX_Object* other);
    // The object the look-at id names; a stale id becomes 0 (null).
    TVX_Object* GetLookAtObject();
    bool VerifyLookAtObject();

    // The rotation of the current orientation source.
    virtual void GetRotationMatrix(float* out, bool towardsTarget);
    void ResolveTransforms();
    // ResolveTransforms, then the mesh's morphs and its box of resolved visible vertices.
    void ResolveVertices(bool flag);
    void TransformPositionIntoWorldSpace(float* p) const;
    void TransformPositionIntoObjectSpace(float* p) const;

    TVX_Mesh* GetMesh() const { return mesh; }
    // Takes ownership of `newMesh`, releasing the old one (null releases only).
    void SetMesh(TVX_Mesh* newMesh);

    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    bool flag1 = true;
    uint32_t lookAtObjectID = 0;               // object this one looks at; 0 none
    float WireFrameColor[3] = {0.0f, 0.0f, 0.0f};
    float SolidColor[3] = {0.7f, 0.7f, 0.7f};
    bool flag5a = true;
    bool flag5b = false;
    std::string FileName;
    std::string OBJFileName;                   // the geometry file the mesh came from
    bool visible = true;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float pivot[3] = {0.0f, 0.0f, 0.0f};       // object-space point of scaling and rotation
    float rotationAxis[3] = {1.0f, 0.0f, 0.0f};
    float rotationAngle = 0.0f;                // degrees
    float eulerAngles[3] = {0.0f, 0.0f, 0.0f}; // degrees about x, y, z
    bool useEulerAngles = false;
    bool useLookAtPoint = true;
    bool keepLookAtPointAtUnitDistance = false;
    bool lookAtPointFixed = true;              // false: the look-at point moves with the object
    bool flag17 = true;
    bool RenderDoubleSided = false;
    bool SymmetryEnabled = true;
    float lookAtPoint[3] = {0.0f, 0.0f, 1.0f};
    float rollAngle = 0.0f;                    // degrees about the viewing axis of the look-at modes
    bool flag22 = false;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float scale2[3] = {1.0f, 1.0f, 1.0f};
    bool CanCastShadows = true;
    float rotationMatrix[16];
    float inverseRotationMatrix[16];
    float objectToWorld[16];
    float worldToObject[16];
    float randomColor[3];                      // each a multiple of 1/255
    bool flag28 = false;
    bool ownsLookAtObject = false;             // the look-at object is deleted with this one

private:
    TVX_Mesh* mesh = nullptr;                  // owned; null until one is made
};
