#pragma once
// The subdivision controller of a texture transfer target: while the
// target's levels are built it finds, for every vertex a level holds, the
// closest point on a source mesh (its source polygon, texture coordinates and
// position), and splits an edge only where the matched points change from one
// source polygon to another, so the target is refined along the seams of the
// source's polygons and stays coarse inside them.
//
// Matching: a greedy octree descent to a near source vertex, then the fan
// triangles of the polygons around that vertex, measured in each triangle's
// own frame. A source without vertices, or an octree node that is not the
// leaf the descent expects, gives "no match" (never an end of the program).
//
// Threads: the thread that builds the levels; DoSubDEdge only reads (the
// build calls it from the worker pool).

#include <cstdint>
#include <vector>

#include "core/KZMMath.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/subd/TVX_SubDController.h"

class TVX_Mesh;

// One match of a target vertex on the source; polygon -1 = no match.
struct TVX_MatchingSourcePoint {
    int32_t polygon = -1;
    float u = 0.0f, v = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    void Reset() { *this = TVX_MatchingSourcePoint{}; }
};

class TVX_TextureTransfer_SubDController : public TVX_DynamicVT_SubDController {
public:
    // Matches the new vertex (lengthening `matches` to the level's vertex count).
    void OnCreateNewVertex(TVX_SubDMesh* level, int vertex) override;
    // Matches every vertex of level 0 (`matches` becomes that long).
    void OnBaseLevelFinished(TVX_SubDMesh* level) override;
    // The base's preparation, the level's vertex-to-polygon table, then the
    // crossing value of every vertex.
    void OnBeginIteration(TVX_SubDMesh* previous) override;
    // Not for edges shorter than 1/2048 in texture space; otherwise when
    // either end's crossing value is not 0.
    bool DoSubDEdge(const TVX_SubDMesh* level, int polygon, int cornerA, int cornerB) const override;
    // `matches` as long as the target's highest level (new records unmatched).
    void PostProcess();

    // Fills `record` with the closest point of the source to `point`; false
    // when no source vertex was found (the record stays reset). Source
    // polygons without texture vertices are not measured: a point whose
    // nearest source vertex lies on such polygons alone stays unmatched.
    bool GetClosestPointOnSource(TVX_MatchingSourcePoint& record, const TVX_Vector3& point, int vertex);
    // The greedy descent: into the nearest non-empty child, at the leaf the
    // nearest vertex to `p`. False when it meets a node that is neither.
    bool FindClosestSourceVertex(float& bestSquared, int& index, const TVX_MeshRoot::OctreeNode* node,
                                 const TVX_Vector3& p) const;
    // -1 unmatched, 1 a vertex of a polygon around it matches another source
    // polygon, 0 otherwise.
    void DetermineIfVertexCrossesBoundary(TVX_SubDMesh* level, int vertex);

    std::vector<TVX_MatchingSourcePoint> matches;  // per vertex of the newest level
    std::vector<int32_t> crossings;                // per vertex of the level being subdivided
    TVX_Mesh* sourceMesh = nullptr;                // not owned
    TVX_Mesh* targetMesh = nullptr;                // not owned
};
