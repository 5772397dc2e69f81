/*
 * Tests how a scene object turns its position, scale, pivot and orientation source into matrices,
 * and how it handles its look-at object, its text block and its mesh. Most tests set public fields
 * directly and then call ResolveTransforms, since the matrices follow the fields at that call and
 * not at the assignment. Matrices are 16 floats with the axes in the rows and the translation in
 * elements 12 to 14. Two local helpers check a rotation and apply a matrix to a point.
 */
#include "scene/TVX_Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/KZMMath.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

namespace {

using Object = SceneTest;

// Takes the dot product of each pair of rows of the upper 3x3 part: 1 for a row with itself, 0 for
// two different rows. The finite check covers the whole 4x4 matrix. A failed ASSERT returns from
// this helper, while the calling test goes on.
void ExpectOrthonormalRotation(const float* m)
{
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(m[i])) << i;
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) {
            float dot = 0.0f;
            for (int k = 0; k < 3; ++k) dot += m[4 * r + k] * m[4 * s + k];
            EXPECT_NEAR(dot, r == s ? 1.0f : 0.0f, 1e-5) << r << " " << s;
        }
}

void Transform(const float* m, float* p)
{
    // Copied first because p is overwritten while its old values are still needed for the next
    // components.
    const float x = p[0], y = p[1], z = p[2];
    p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

TEST_F(Object, NewObjectDefaults)
{
    TVX_Object object;
    EXPECT_STREQ(object.GetName(), "New Object");
    EXPECT_TRUE(object.Collapsed());
    EXPECT_EQ(object.WireFrameColor[0], 0.0f);
    EXPECT_EQ(object.SolidColor[1], 0.7f);
    EXPECT_EQ(object.scale[2], 1.0f);
    EXPECT_EQ(object.lookAtPoint[2], 1.0f);
    EXPECT_FALSE(object.IsReadOnly());
    for (float c : object.randomColor) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
        // Each channel is a whole number of 255ths, so scaling by 255 must land on an integer.
        EXPECT_FLOAT_EQ(c * 255.0f, std::round(c * 255.0f));
    }
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal, so both matrices are the identity
    // before the first resolve.
    for (const float* m : {object.rotationMatrix, object.objectToWorld})
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
    // The default look-at point lies along +z, so resolving gives the identity again, now within
    // rounding.
    object.ResolveTransforms();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(object.rotationMatrix[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << i;
}

// Looking straight up or down the y axis used to leave no side vector; the
// frame must stay orthonormal and its z axis must point at the target.
TEST_F(Object, LookingAlongTheYAxisGivesAValidFrame)
{
    for (float up : {5.0f, -5.0f}) {
        SCOPED_TRACE(up);
        TVX_Object object;
        object.position[1] = 1.0f;
        object.lookAtPoint[0] = 0.0f;
        // The object stands at y = 1, so the targets are y = 6 and y = -4, with x and z unchanged.
        object.lookAtPoint[1] = 1.0f + up;
        object.lookAtPoint[2] = 0.0f;
        object.ResolveTransforms();
        ExpectOrthonormalRotation(object.rotationMatrix);
        // Element 9 is the y component of the third row, the object's z axis.
        EXPECT_NEAR(object.rotationMatrix[9], up > 0 ? 1.0f : -1.0f, 1e-6);
        for (float value : object.worldToObject) EXPECT_TRUE(std::isfinite(value));
    }
    // A look-at object at the same height, straight above, and on the same spot.
    TVX_Object target, looker;
    looker.SetLookAtObject(&target);
    target.position[1] = 3.0f;
    looker.ResolveTransforms();
    ExpectOrthonormalRotation(looker.rotationMatrix);
    // Both objects now share one position, so the direction between them has no length to
    // normalise.
    target.position[1] = 0.0f;
    looker.ResolveTransforms();
    ExpectOrthonormalRotation(looker.rotationMatrix);
}

TEST_F(Object, PositionsAndLookAtPoint)
{
    TVX_Object object;
    const float p[3] = {1, 2, 3};
    object.SetInitialPos(p);
    // The initial position puts the look-at point one unit further along z: 3 + 1 = 4.
    EXPECT_EQ(object.lookAtPoint[2], 4.0f);
    const float step[3] = {1, 0, 0};
    object.MoveBy(step);
    EXPECT_EQ(object.position[0], 2.0f);
    EXPECT_EQ(object.lookAtPoint[0], 1.0f);  // fixed by default
    // Once released, the look-at point travels with the object: the move from x = 2 to 0 shifts it
    // by -2, from 1 to -1.
    object.lookAtPointFixed = false;
    const float to[3] = {0, 0, 0};
    object.MoveTo(to);
    EXPECT_EQ(object.position[0], 0.0f);
    EXPECT_EQ(object.lookAtPoint[0], -1.0f);
}

TEST_F(Object, WorldAndObjectMatricesAreInverses)
{
    TVX_Object object;
    // The look-at point is on by default and has to be switched off before the Euler angles decide
    // the rotation.
    object.useLookAtPoint = false;
    object.useEulerAngles = true;
    object.eulerAngles[0] = 30.0f;
    object.eulerAngles[1] = -45.0f;
    object.eulerAngles[2] = 100.0f;
    // Uneven scale, pivot and position enter the world matrix, yet rotationMatrix must stay
    // orthonormal, so scale is kept out of it.
    object.scale[0] = 2.0f;
    object.scale[1] = 0.5f;
    object.pivot[2] = 1.5f;
    object.position[0] = -3.0f;
    object.ResolveTransforms();
    ExpectOrthonormalRotation(object.rotationMatrix);
    float p[3] = {0.3f, -1.2f, 4.0f};
    // Both transforms write into p, so the start value is kept for the comparison.
    const float original[3] = {p[0], p[1], p[2]};
    object.TransformPositionIntoWorldSpace(p);
    object.TransformPositionIntoObjectSpace(p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], original[k], 1e-5);

    // A quarter turn about z takes (1, 0, 0) to (0, -1, 0) (rows are images of the axes).
    TVX_Object turned;
    turned.useLookAtPoint = false;
    turned.useEulerAngles = true;
    turned.eulerAngles[2] = 90.0f;
    turned.ResolveTransforms();
    float x[3] = {1, 0, 0};
    Transform(turned.rotationMatrix, x);
    EXPECT_NEAR(x[0], 0.0f, 1e-6);
    EXPECT_NEAR(x[1], -1.0f, 1e-6);

    // The axis-and-angle source normalises its axis in place.
    TVX_Object axis;
    axis.useLookAtPoint = false;
    axis.rotationAxis[0] = 0.0f;
    axis.rotationAxis[2] = 2.0f;
    // With look-at off and Euler angles not requested, the axis and angle decide. The axis has
    // length 2 and must come back with length 1.
    axis.rotationAngle = 90.0f;
    axis.ResolveTransforms();
    EXPECT_NEAR(axis.rotationAxis[2], 1.0f, 1e-6);
    ExpectOrthonormalRotation(axis.rotationMatrix);
}

TEST_F(Object, ZeroScaleGivesZeroInsteadOfInfinity)
{
    TVX_Object object;
    object.scale[1] = 0.0f;
    object.ResolveTransforms();
    for (float value : object.worldToObject) EXPECT_TRUE(std::isfinite(value));
    // The y scale of 0 has no reciprocal; its diagonal element in the inverse becomes 0.
    EXPECT_EQ(object.worldToObject[5], 0.0f);
}

TEST_F(Object, DeletedLookAtObjectFallsBackAndClearsTheId)
{
    auto* target = new TVX_Object();
    TVX_Object object;
    object.SetLookAtObject(target);
    EXPECT_TRUE(object.VerifyLookAtObject());
    delete target;
    // The failed check also resets the stored ID, which is why the next line finds 0.
    EXPECT_FALSE(object.VerifyLookAtObject());
    EXPECT_EQ(object.lookAtObjectID, 0u);
    object.ResolveTransforms();
    ExpectOrthonormalRotation(object.rotationMatrix);

    // An owned look-at object goes with its owner.
    auto* owner = new TVX_Object();
    auto* owned = new TVX_Object();
    // Read before the delete, as the object can't be asked for its ID afterwards.
    const uint32_t ownedID = owned->GetID();
    owner->SetLookAtObject(owned);
    owner->ownsLookAtObject = true;
    delete owner;
    EXPECT_EQ(GetThingyFromID<TVX_Object>(ownedID), nullptr);
}

TEST_F(Object, BlockLeavesOutWhatIsNotThere)
{
    TVX_Object object;
    const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(object.SaveToStream_Text(f, true)); });
    // rfind with position 0 matches at the very start, so this tests the prefix of the block.
    EXPECT_EQ(bytes.rfind("object\tNew Object\n{\n", 0), 0u);
    EXPECT_EQ(bytes.find("OBJFileName"), std::string::npos);
    EXPECT_EQ(bytes.find("\tmesh\t"), std::string::npos);
    EXPECT_EQ(KeyValue(bytes, "WireFrameColor"), "0.00000000 0.00000000 0.00000000");
    EXPECT_EQ(KeyValue(bytes, "SymmetryEnabled"), "1");

    TVX_Object read;
    ReadBlock(read, "object\tx\n{\n\tFileName\tC:\\scenes\\a.prj\n\tCanCastShadows\t0\n\tSolidColor\t0.1 0.2\n}\n");
    // The directory part of the path in the block is dropped on reading.
    EXPECT_EQ(read.FileName, "a.prj");
    EXPECT_FALSE(read.CanCastShadows);
    EXPECT_EQ(read.SolidColor[1], 0.2f);
    EXPECT_EQ(read.SolidColor[2], 0.7f);  // a short triple leaves the rest
}

// The mesh of an object goes through the application's factory and release.
TEST_F(Object, MeshComesFromAndReturnsToTheApplication)
{
    int made = 0, released = 0;
    TVX_AssignCreateNewMesh([&](TVX_Object* owner) {
        ++made;
        return new TVX_Mesh(owner);
    });
    TVX_AssignDeleteMesh([&](TVX_Mesh* mesh) {
        ++released;
        delete mesh;
    });
    {
        // The inner scope destroys the object, and with it the mesh, before the counters are
        // compared.
        TVX_Object object;
        ReadBlock(object, "object\tx\n{\n\tmesh\t\n\t{\n\t\tvcount\t0\n\t\tpcount\t0\n\t}\n}\n");
        ASSERT_NE(object.GetMesh(), nullptr);
        object.SetName("Renamed");
        EXPECT_STREQ(object.GetMesh()->GetName(), "Renamed");
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(released, 1);
}

TEST_F(Object, ResolveVerticesBoxesTheVisibleResolvedVertices)
{
    TVX_Object object;
    auto* mesh = new TVX_Mesh(&object);
    object.SetMesh(mesh);
    BuildMesh(*mesh, GridSpec(2, 2));
    // Lifts one vertex in the current morph; the box reaches z = 3 once ResolveVertices has
    // carried that change into the resolved vertices.
    mesh->GetCurrentMorph()->GetVertex(4)[2] = 3.0f;
    object.ResolveVertices(false);
    EXPECT_EQ(mesh->boundsMaxCopy[2], 3.0f);
    EXPECT_EQ(mesh->boundsMaxCopy[0], 2.0f);
    EXPECT_EQ(mesh->boundsMinCopy[0], 0.0f);
}

}  // namespace
