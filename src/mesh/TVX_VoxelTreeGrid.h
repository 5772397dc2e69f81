#pragma once
// Voxel trees: for millions of query points, the nearest few samples of
// another surface. The samples are voxels; TVX_VoxelTreeGrid sorts them into
// a uniform grid of cells and builds one 3-dimensional k-d tree per cell. A
// query searches the point's cell and, when asked, a ring of neighbouring
// cells, and returns the k nearest voxels that carry a requested key byte.
//
// Building takes two passes over the same voxels in the same order:
//     grid.Init(nx, ny, nz); grid.SetMinMax(min, max); (set margin/useMargin)
//     for each voxel: grid.CountItem(position);
//     grid.CreateTrees();
//     for each voxel: grid.PopulateVoxel(voxel);
//     if (!grid.AfterPopulateVoxels()) give up;   // the passes did not match
//
// Threads: built on one thread. After a successful AfterPopulateVoxels the
// grid is read-only and queries may run from many threads at once, each with
// its own TVX_ClosestVoxels.

#include <cstdint>
#include <vector>

// One sample. Copied member by member.
struct TVX_Voxel {
    unsigned char userBytes[3] = {};  // carried for the caller
    float position[3] = {};
    unsigned char key = 0;            // searches return only voxels of the requested key
    int32_t userValues[3] = {};       // carried for the caller
};

// A k-d tree node: indices into the cell's node slice and the grid's voxels.
// The split axis cycles x, y, z, x, ... with depth, starting at x.
struct TVX_VoxelTreeNode {
    int32_t greater = -1;         // node with voxels greater on this node's axis; -1 none
    int32_t smallerOrEqual = -1;  // node with voxels smaller or equal; -1 none
    int32_t voxel = -1;           // this node's voxel
};
static_assert(sizeof(TVX_VoxelTreeNode) == 12);

// A query result of k entries, sorted nearest first; empty entries are null
// with distance 1e30. The caller owns it; one per thread.
struct TVX_ClosestVoxels {
    explicit TVX_ClosestVoxels(int k = 1);
    // Every entry null, every distance 1e30.
    void Reset();
    // Leading non-null entries.
    int Found() const;

    int32_t count = 0;                     // k
    std::vector<const TVX_Voxel*> voxels;  // k entries
    std::vector<float> distances;          // k squared distances
};

// The tree of one cell.
class TVX_VoxelTree {
public:
    // Inserts node `newNode` below `node`, starting on `axis`: greater
    // coordinates follow the greater link, others the smaller-or-equal link.
    void LinkChildRecurse(int32_t node, int32_t newNode, int axis);
    // Ranks every voxel of key `key` met on the walk from node `node` (split
    // on `axis`) into `result`; the grid starts at node 0 and axis 0. A subtree
    // is entered only when its splitting plane lies within radiusSquared
    // (signed squared axis distance); voxels met are ranked whatever their
    // distance. A voxel already in the result is not listed twice.
    void FindClosestVoxels(int32_t node, const float* p, TVX_ClosestVoxels& result, unsigned char key,
                           float radiusSquared, int axis) const;
    // The same walk for the single nearest voxel of any key; `bestSquared`
    // must start at the distance to beat (1e30 for any).
    const TVX_Voxel* FindClosest(const float* p, float radiusSquared, float& bestSquared) const;

    bool sharesStorage = false;          // `nodes` lies in the grid's storage and is not freed here
    TVX_VoxelTreeNode* nodes = nullptr;  // the cell's node slice; node i holds voxel nodes[i].voxel
    const TVX_Voxel* voxels = nullptr;   // the grid's voxels
    int32_t voxelCount = 0;
    int32_t nodeCount = 0;
    TVX_VoxelTreeNode* root = nullptr;   // null for an empty cell
    float centre[3] = {};                // the cell's centre

private:
    template <class Visit>
    void Walk(int32_t start, int startAxis, const float* p, float radiusSquared, Visit&& visit) const;
};

class TVX_VoxelTreeGrid {
public:
    TVX_VoxelTreeGrid() = default;
    ~TVX_VoxelTreeGrid() { Clean(); }
    TVX_VoxelTreeGrid(const TVX_VoxelTreeGrid&) = delete;
    TVX_VoxelTreeGrid& operator=(const TVX_VoxelTreeGrid&) = delete;

    // Cleans, then nx x ny x nz empty cells. False, with no cells, when a
    // count is below 1 or the cells would be more than 2^31 - 1.
    bool Init(int nx, int ny, int nz);
    // The grid's box; cell sizes and tree centres follow from it.
    void SetMinMax(const float* min, const float* max);
    // The cell holding p: per axis int(n (p - min) / (max - min)) clamped to
    // 0..n-1 (a coordinate that is not a number counts as 0).
    int GetCellPosition(const float* p) const;
    // First pass: one more voxel, counted into every cell its position
    // (widened by the margin when useMargin) touches.
    void CountItem(const float* p);
    // Allocates the voxels and one node slice per cell from the counts.
    // False, with nothing allocated, when the counted memberships exceed
    // 2^31 - 1 or there are no cells.
    bool CreateTrees();
    // Second pass: stores the next voxel and enters it into the same cells.
    // A voxel beyond the counted number is not stored (only counted, so
    // AfterPopulateVoxels fails); a full cell takes no more.
    void PopulateVoxel(const TVX_Voxel& voxel);
    // False when more voxels arrived than were counted or a cell got another
    // number than it counted; otherwise links every cell's tree (true).
    bool AfterPopulateVoxels();

    // The k nearest voxels of key `key` in p's cell only.
    void FindClosestVoxels(TVX_ClosestVoxels& result, const float* p, float radiusSquared, unsigned char key) const;
    // The k nearest voxels of key `key` in p's cell and the cells up to
    // `ring` cells away (only the outer shell of that block with
    // `shellOnly`); a cell is skipped only when the result is full and a
    // bound on the cell's distance shows it cannot improve it.
    void FindClosestVoxelsInSurroundingNodes(TVX_ClosestVoxels& result, const float* p, float radiusSquared,
                                             unsigned char key, int ring, bool shellOnly) const;
    // The cells FindClosestVoxelsInSurroundingNodes visits after p's own, in
    // visiting order (z, then y, then x).
    void GetSurroundingCells(const float* p, int ring, bool shellOnly, std::vector<int32_t>& cellsOut) const;
    // The single nearest voxel of any key in p's cell; null when none.
    const TVX_Voxel* FindClosestVoxel(const float* p, float radiusSquared) const;
    // Frees everything; no cells.
    void Clean();

    // Multiply-with-carry random numbers in 0..n-1 (seeds 6969 and 90210).
    // Not thread-safe; n must be positive.
    static uint32_t fast_random(uint32_t n);
    // Restarts fast_random from its seeds.
    static void fast_random_reset();

    int32_t cells[3] = {};                      // nx, ny, nz
    int32_t cellCount = 0;                      // nx x ny x nz
    std::vector<TVX_VoxelTreeNode> nodeStorage; // all cells' nodes, cell after cell
    int64_t totalNodes = 0;                     // sum of the counted memberships
    std::vector<TVX_VoxelTree> trees;           // cell (x, y, z) at x + nx (y + ny z)
    std::vector<int32_t> countedPerCell;        // memberships counted per cell
    std::vector<int32_t> populatedPerCell;      // memberships stored per cell
    std::vector<TVX_Voxel> voxels;              // the stored voxels
    int32_t countedItems = 0;                   // CountItem calls: the voxel capacity
    int32_t populatedItems = 0;                 // PopulateVoxel calls
    float gridMin[3] = {};
    float gridMax[3] = {};
    float inverseSize[3] = {};                  // 1 / (max - min); 0 for an extent of at most 1e-30
    float cellSize[3] = {};
    float halfCellSize[3] = {};
    bool useMargin = true;                      // widen positions by `margin` when counting and storing
    float margin = 0.0f;
    int32_t cellInsertions = 0;                 // memberships counted since Init

private:
    // The cell range a position widened by m touches, per axis.
    void GetCellRange(const float* p, float m, int* low, int* high) const;
    int AxisCell(float coordinate, int axis) const;
    int32_t CellIndex(int x, int y, int z) const { return x + cells[0] * (y + cells[1] * z); }
};
