#pragma once
// TVX_SubDManager (sixteenth of the hub's managers): builds the subdivision
// levels of a mesh (TVX_SubDMesh, kept by the mesh as its pointer properties
// "SUBD_LEVEL_%d") and turns the highest level into an ordinary object.
//
// Levels are built lean: only the highest level keeps its own positions,
// normals and symmetry maps; the lower ones borrow the highest level's (its
// first vertices are theirs, in place), so memory grows with the highest
// level alone. The mesh deletes all its levels together
// (TVX_Mesh::DestroyAllSubDs), the highest with them.
//
// Threads: the GUI thread. Building cancels every manager's work first and
// baking the viewport-dependent work, since worker threads read the meshes.

#include "app/TVX_Manager.h"

class TVX_Mesh;
class TVX_Object;
class TVX_SubDController;
class TVX_SubDMesh;

class TVX_SubDManager : public virtual TVX_Manager {
public:
    TVX_SubDManager();
    ~TVX_SubDManager() override;

    // Level `level` of `mesh`: level 0 from the mesh, level n from the
    // mesh's level n - 1. Stored as the mesh's level and returned; null (and
    // nothing stored) when the level below is missing or the level cannot be
    // built (over the mesh's polygon limit, nothing split, no memory).
    TVX_SubDMesh* CreateSubD(TVX_Mesh* mesh, int level, bool lean, TVX_SubDController& controller);
    // What the levels are made for.
    enum class LevelUse {
        Display,  // drawn, painted and displaced: each with normals and octree, the highest with its
                  // reference normals and carried positions
        Bake,     // baked into a plain mesh right after (BakeHighestSubD) and then deleted: bake-only
                  // levels (TVX_SubDMesh::SetBakeOnly), the highest without those extras
    };
    // Every level of a mesh whose subdivide flag is set and that has no
    // level 0 yet: up to the first level with the mesh's polygon limit of
    // polygons or more, or the last one that can be built. A mesh without
    // texture vertices gets the warning "UV mapping is necessary for this
    // feature to function." and no level.
    void CreateSubDsForMesh(TVX_Mesh* mesh, TVX_SubDController& controller, LevelUse use = LevelUse::Display);
    // A new object from the highest level of `object`'s mesh: its quads as
    // polygons (a quad with two equal last corners as a triangle), the
    // mesh's groups and materials with their map bindings. With `replace`
    // the new object takes `object`'s name and settings and `object` is
    // deleted; the new object is returned. Otherwise the new object is named
    // from "subD" and `object` is returned. Without levels: `object`, nothing changed.
    TVX_Object* BakeHighestSubD(TVX_Object* object, bool replace);

private:
    // CreateSubD, the level bake-only when asked.
    TVX_SubDMesh* MakeLevel(TVX_Mesh* mesh, int level, bool lean, TVX_SubDController& controller, bool bakeOnly);
    // The highest of a mesh's levels for display: normals, reference normals and carried positions.
    void FinishHighestLevel(TVX_Mesh* mesh, int top, TVX_SubDMesh& highest);
};
