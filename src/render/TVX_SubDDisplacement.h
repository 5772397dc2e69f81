#pragma once
// Displacement and bump maps on subdivision levels: when a mesh shows its
// subdivision, the displacement and bump maps of its materials move the
// vertices of its editing level (the highest built level) along their
// original normals and bend the normals. The scene mesh's validation calls
// BakeCurrentSubDWithBumpAndDisplacementMaps (through the scene's hook,
// installed with the render hooks) for its invalidated region, so painting
// on those maps reshapes the subdivided surface.
//
// Two finishes, by the mesh's subdivision smoothing flag: flat (positions
// from the interpolated, unsmoothed surface; bump only in the normals) and
// smoothed (positions from the level's smoothed base positions, the bump
// removed from them once the normals are made).
//
// Threads: the thread that validates the mesh (the GUI thread). Uses the
// process-wide affected lists and the level's flag channel 1.

class TVX_Mesh;
class TVX_SubDMesh;

// One per vertex of the level (only the affected ones cleared and used).
struct TVX_SubDDisplacementRecord {
    float samples;       // polygon corners that sampled the vertex
    float displacement;  // along the original normal, object units
    float bump;          // bump offset along the original normal, object units
};

// The mesh's editing level; when it has none, the levels are built first
// (texel-size controller when the mesh's dynamic subdivision flag is set,
// else the plain one) and "Creating SubDs, MaxSubD level = %d" and "%d
// polygons" are printed. Null when no level can be built.
TVX_SubDMesh* GetSubDForProcessDisplacementOrBumpMaps(TVX_Mesh* mesh);
// The whole bake; nothing without a level or its original normals. With
// `useRegion` only the level's invalidated region (unless it starts below
// the level's box, as after a whole invalidation); with `onlyChanged` only
// polygons whose base polygon carries the mesh's changed mark.
void BakeCurrentSubDWithBumpAndDisplacementMaps(TVX_Mesh* mesh, bool useRegion, bool onlyChanged);
// The steps, for their tests.
void GenerateAffectedListsForDisplacementOrBumpMaps(TVX_SubDMesh* level, const float* min, const float* max, bool all,
                                                    bool onlyChanged);
void CalculateDisplacementsForAffectedPolygons(TVX_Mesh* mesh, TVX_SubDMesh* level, bool& hasBump,
                                               TVX_SubDDisplacementRecord* records);
void RecalculateAffectedPolygonNormals(TVX_SubDMesh* level, const float* positions, float* polygonNormals,
                                       float* vertexNormals, bool normalize);
void ApplyDisplacementsForFlatRender(TVX_SubDMesh* level, const TVX_SubDDisplacementRecord* records);
void ApplyDisplacementsForSmoothedRender(TVX_SubDMesh* level, const TVX_SubDDisplacementRecord* records,
                                         bool removeBump);
