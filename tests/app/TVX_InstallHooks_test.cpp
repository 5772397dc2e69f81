// The scene's answers the application installs for the floors below: here
// the box the viewports frame.
#include "app/TVX_InstallHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AppTestScene.h"
#include "app/TVX_Hub.h"
#include "render/raster/TVX_Viewport.h"
#include "support/ScopedPool.h"

namespace {

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The framed box written from what each style frames: every vertex that is
// not hidden (with the selection style, whose weld target is selected), at
// its weld target's resolved position moved by the object's matrix, folded
// in visiting order (objects in queue order, vertices in index order): the
// first point sets the box, a side then moves only to a coordinate strictly
// beyond it.
TVX_FramingBox ReferenceBox(TVX_Object* object, TVX_Framing_Style style)
{
    TVX_FramingBox box;
    auto fold = [&](TVX_Object* owner, TVX_Mesh* mesh, bool selectedOnly) {
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            if (mesh->VertexFlags(v) & TKZMVertex_Hidden) continue;
            const int target = mesh->welded ? mesh->WeldTarget(v) : v;
            if (selectedOnly && !(mesh->resolvedVertexSelection.data[target] > 1e-30f)) continue;
            const float* r = mesh->resolvedVertices.Element(target);
            const float* m = owner->objectToWorld;
            const TVX_Vector3 p{r[0] * m[0] + r[1] * m[4] + r[2] * m[8] + m[12],
                                r[0] * m[1] + r[1] * m[5] + r[2] * m[9] + m[13],
                                r[0] * m[2] + r[1] * m[6] + r[2] * m[10] + m[14]};
            if (!box.found) {
                box.found = true;
                box.min = box.max = p;
                continue;
            }
            for (int axis = 0; axis < 3; ++axis) {
                if (p.Data()[axis] < box.min.Data()[axis]) box.min.Data()[axis] = p.Data()[axis];
                if (p.Data()[axis] > box.max.Data()[axis]) box.max.Data()[axis] = p.Data()[axis];
            }
        }
    };
    box.examined = true;
    if (style == TVX_Framing_Object) {
        fold(object, object->GetMesh(), false);
        return box;
    }
    for (const auto& [owner, mesh] : TVX_ObjectMeshes(style == TVX_Framing_Selection ? 1 : 0))
        fold(owner, mesh, style == TVX_Framing_Selection);
    return box;
}

void ExpectSameBits(const TVX_FramingBox& got, const TVX_FramingBox& expected)
{
    EXPECT_EQ(got.examined, expected.examined);
    EXPECT_EQ(got.found, expected.found);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(Bits(got.min.Data()[axis]), Bits(expected.min.Data()[axis]));
        EXPECT_EQ(Bits(got.max.Data()[axis]), Bits(expected.max.Data()[axis]));
    }
}

// A million-vertex scene is framed in slices on the pool: the box must be the
// fold's bit for bit on any pool size, with hidden and welded vertices, a
// selection, a moved object, minimum and maximum met first as -0 in one slice
// and as +0 in a later one (the earlier stays), and coordinates that are not
// numbers (never moving a side, unless on the very first point).
TEST(FramingBox, TheSceneGivesTheFoldOfItsFramedPointsOnAnyPool)
{
    AppFixture app;
    TVX_Object* grid = app.AddObject("Grid");
    BuildGridMesh(*grid->GetMesh(), 300, 150);  // 45451 vertices: two slices
    TVX_Object* moved = app.AddObject("Moved");
    BuildGridMesh(*moved->GetMesh(), 3, 3);
    for (TVX_Object* object : {grid, moved}) object->ResolveVertices(true);
    // Moved by (0.5, -2, 0.25): above the grid's plane.
    const float moveBy[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2.0f, 0.25f, 1};
    std::memcpy(moved->objectToWorld, moveBy, sizeof moveBy);
    // The grid's matrix keeps a z of -0 as -0 (x and y add -0 to it).
    const float keepSign[16] = {1, 0, -0.0f, 0, 0, 1, -0.0f, 0, 0, 0, 1, 0, 0, 0, -0.0f, 1};
    std::memcpy(grid->objectToWorld, keepSign, sizeof keepSign);

    TVX_Mesh* mesh = grid->GetMesh();
    float* p = mesh->resolvedVertices.data;
    const int n = mesh->GetVertexCount();
    p[2] = -0.0f;                            // vertex 0's z: the first point
    p[40000 * 3 + 2] = 0.0f;                 // the same extreme, later, +0
    p[40001 * 3 + 1] = std::nanf("");        // never moves a side
    p[1 * 3 + 0] = -7.0f;                    // hidden: not framed
    mesh->vertexInfo[1].flags |= TKZMVertex_Hidden;
    // Vertex 2 stands in for vertex 44000 (welded), which lies far out.
    mesh->welded = true;
    for (int v = 0; v < n; ++v) mesh->vertexInfo[static_cast<size_t>(v)].weldTarget = v;
    mesh->vertexInfo[2].weldTarget = 44000;
    p[44000 * 3 + 0] = 9.0f;
    for (int v : {3, 44000, 45000}) mesh->SetVSelect(v, 1.0f);
    mesh->OnSelectionChanged();

    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        for (TVX_Framing_Style style : {TVX_Framing_Object, TVX_Framing_Selection, TVX_Framing_All}) {
            SCOPED_TRACE(style);
            ExpectSameBits(TVX_FindFramingBox(grid, style), ReferenceBox(grid, style));
        }
    }
    const TVX_FramingBox all = TVX_FindFramingBox(grid, TVX_Framing_All);
    EXPECT_EQ(all.max.x, 9.0f) << "the weld target's position";
    EXPECT_EQ(all.min.y, -2.0f) << "the moved object";
    EXPECT_EQ(Bits(all.min.z), Bits(-0.0f)) << "the earlier of equal extremes";

    // A first point with a coordinate that is not a number keeps it.
    p[0] = std::nanf("");
    ExpectSameBits(TVX_FindFramingBox(grid, TVX_Framing_Object), ReferenceBox(grid, TVX_Framing_Object));
    EXPECT_TRUE(std::isnan(TVX_FindFramingBox(grid, TVX_Framing_Object).min.x));

    // An object without vertices is not examined.
    TVX_Object* empty = app.AddObject("Empty");
    EXPECT_FALSE(TVX_FindFramingBox(empty, TVX_Framing_Object).examined);
    EXPECT_FALSE(TVX_FindFramingBox(nullptr, TVX_Framing_Object).examined);
}

}  // namespace
