#pragma once
// Subdivision controllers: the policies that decide, while a subdivision
// level is built (TVX_SubDMesh::Subdivide), which polygon edges of the level
// below are split, and that hear of every new vertex and of the start and
// end of every level.
//
// TVX_SubDController splits every edge: uniform subdivision (the Subdivide
// Object tool). TVX_DynamicVT_SubDController splits only edges that span more
// texels of their material's displacement, bump or colour map than its
// threshold, so a level follows the resolution of the maps (the levels that
// show displacement and bump maps).
//
// Calling order for each level above 0: OnBeginIteration(previous), then
// DoSubDEdge for every corner of every polygon of `previous`, then
// OnCreateNewVertex for every new vertex in index order (which is the order
// in which the vertices were made), then OnFinishIteration(previous), also
// when the level is not built. Level 0 gets OnBaseLevelFinished once.
//
// Threads: the thread that builds the level, except DoSubDEdge, which the
// build calls from the worker pool's threads, many corners at once, between
// OnBeginIteration and OnFinishIteration: it must only read. A controller
// lives on its user's stack for one run of the subdivision manager.

#include <cstdint>
#include <vector>

class TKZMMaterialChannel;
class TVX_SubDMesh;

class TVX_SubDController {
public:
    virtual ~TVX_SubDController() = default;
    virtual void OnCreateNewVertex(TVX_SubDMesh* level, int vertex);
    virtual void OnBaseLevelFinished(TVX_SubDMesh* level);
    virtual void OnBeginIteration(TVX_SubDMesh* previous);
    // Calls Clean().
    virtual void OnFinishIteration(TVX_SubDMesh* previous);
    // Whether the edge from corner `cornerA` to corner `cornerB` of `polygon`
    // of `level` is split. Both polygons of a shared edge should agree; a
    // polygon that splits an edge its neighbour keeps leaves a T-junction.
    virtual bool DoSubDEdge(const TVX_SubDMesh* level, int polygon, int cornerA, int cornerB) const;
    virtual void Clean();
};

// Sets `size` to the larger side of the map source that `channel` binds,
// when the channel exists and binds a map with a source; otherwise leaves
// `size` as it is.
void ConsiderMaterialChannelForDynamicSubD(const TKZMMaterialChannel* channel, int& size);

class TVX_DynamicVT_SubDController : public TVX_SubDController {
public:
    // threshold = max(threshold, 0).
    void SetPixelThreshold(int threshold);
    int GetPixelThreshold() const { return pixelThreshold; }

    // Measures every vertex of `previous`: the largest texel span, along u or
    // along v, of the edges that start at it, in its polygon's governing map
    // (displacement, else bump, else colour; 0 without any).
    void OnBeginIteration(TVX_SubDMesh* previous) override;
    // True when either end's texel extent exceeds the threshold.
    bool DoSubDEdge(const TVX_SubDMesh* level, int polygon, int cornerA, int cornerB) const override;
    void Clean() override;

    // The extents of the level being subdivided (empty outside an iteration).
    const std::vector<int32_t>& GetTexelExtents() const { return texelExtents; }

private:
    int32_t pixelThreshold = 1;          // edges spanning more texels than this are split
    std::vector<int32_t> texelExtents;   // per vertex of the level being subdivided
};
