/*
 * Answers nearest-sample queries by sorting voxels into a uniform grid and searching one k-d tree
 * per cell. A counting pass fixes how large a slice of one shared node array each cell gets; a
 * second pass fills the slices, and the trees are linked only when both passes agree. Nodes refer
 * to voxels by index, so a voxel touching several cells is stored once and listed in each. A query
 * maps its point to a cell, walks that tree and keeps the best voxels by squared distance; the
 * ring query goes on to neighbouring cells. The random generator at the end is independent of the
 * grid.
 */
#include "mesh/TVX_VoxelTreeGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Marks an empty result entry. Ranking needs a strictly larger listed distance, so a voxel at a
// squared distance of 1e30 or more is never taken.
constexpr float kFar = 1e30f;

float SquaredDistance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Ranks `voxel` at squared distance `d`: at the first entry that is farther,
// later entries move back one place (the last drops out). A voxel already
// listed (met again through another cell that shares it) is not added twice.
void Rank(TVX_ClosestVoxels& result, const TVX_Voxel* voxel, float d)
{
    // The list always has k entries, empty ones at kFar, so filling a gap and displacing a farther
    // voxel are the same step. With distances 1, 4, 1e30 and d = 2, the insertion is at i = 1 and
    // leaves 1, 2, 4. On a tie the voxel met first stays ahead.
    const int k = result.count;
    for (int i = 0; i < k; ++i) {
        if (result.voxels[static_cast<size_t>(i)] == voxel) return;
        if (result.distances[static_cast<size_t>(i)] > d) {
            for (int j = i + 1; j < k; ++j)
                if (result.voxels[static_cast<size_t>(j)] == voxel) return;
            // Runs from the back so that each entry is moved before it is overwritten.
            for (int j = k - 1; j > i; --j) {
                result.voxels[static_cast<size_t>(j)] = result.voxels[static_cast<size_t>(j - 1)];
                result.distances[static_cast<size_t>(j)] = result.distances[static_cast<size_t>(j - 1)];
            }
            result.voxels[static_cast<size_t>(i)] = voxel;
            result.distances[static_cast<size_t>(i)] = d;
            return;
        }
    }
}

// A subtree still to be walked. The axis travels with it because nodes do not store their split
// axis.
struct Frame {
    int32_t node;
    int axis;
};

// Generator state shared by all callers of fast_random, so a reset by one restarts the sequence
// for the others too.
uint32_t randomZ = 6969;
uint32_t randomW = 90210;

}  // namespace

// ---- Result ------------------------------------------------------------------

TVX_ClosestVoxels::TVX_ClosestVoxels(int k)
    : count(std::max(k, 0)), voxels(static_cast<size_t>(count)), distances(static_cast<size_t>(count))
{
    // The vectors start with distances of 0, which no voxel could beat; the reset to kFar is what
    // lets Rank insert anything.
    Reset();
}

void TVX_ClosestVoxels::Reset()
{
    std::fill(voxels.begin(), voxels.end(), nullptr);
    std::fill(distances.begin(), distances.end(), kFar);
}

// Rank fills the list from the front without gaps, so the first null ends the count.
int TVX_ClosestVoxels::Found() const
{
    int n = 0;
    while (n < count && voxels[static_cast<size_t>(n)]) ++n;
    return n;
}

// ---- One cell's tree ---------------------------------------------------------------

void TVX_VoxelTree::LinkChildRecurse(int32_t node, int32_t newNode, int axis)
{
    // The new node's voxel index must be set before this call, since its position decides the
    // path.
    const float* inserted = voxels[nodes[newNode].voxel].position;
    while (node >= 0) {
        TVX_VoxelTreeNode& at = nodes[node];
        // A reference to the link itself, so the new node can be hooked in where the descent ends.
        // Equal coordinates go to the smaller side, and Walk's pruning relies on the same split.
        int32_t& link = inserted[axis] > voxels[at.voxel].position[axis] ? at.greater : at.smallerOrEqual;
        if (link < 0) {
            link = newNode;
            return;
        }
        node = link;
        axis = (axis + 1) % 3;
    }
}

// Walks the tree the way a recursion into the greater side and a loop along
// the smaller side would, with an explicit stack so a degenerate tree cannot
// exhaust the thread's stack. visit(voxel) is called for every node reached.
template <class Visit>
void TVX_VoxelTree::Walk(int32_t start, int startAxis, const float* p, float radiusSquared, Visit&& visit) const
{
    // The root stays null until AfterPopulateVoxels links the tree, so an empty or unlinked cell
    // yields nothing.
    if (!root || start < 0 || start >= nodeCount) return;
    // Kept per thread so that its memory is reused between queries. The visitor must not start
    // another walk of its own kind, which would clear this stack.
    thread_local std::vector<Frame> stack;
    stack.clear();
    stack.push_back({start, startAxis % 3});
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        while (frame.node >= 0) {
            const TVX_VoxelTreeNode& node = nodes[frame.node];
            const TVX_Voxel& voxel = voxels[node.voxel];
            const float d = voxel.position[frame.axis] - p[frame.axis];
            // The square keeps the sign of d, so one value tells both how far the splitting plane
            // is and on which side of p it lies.
            const float s = d * std::fabs(d);
            visit(voxel);
            const int next = (frame.axis + 1) % 3;
            // With p at 3, the node at 5 and radiusSquared 1, s is 4: voxels on the greater side
            // are even farther away, so that side is skipped, while 4 > -1 lets the smaller side
            // be walked. Both tests are strict, so a radius of 0 stops at a node level with p on
            // this axis.
            const bool greater = s < radiusSquared && node.greater >= 0;
            const bool smaller = s > -radiusSquared && node.smallerOrEqual >= 0;
            if (greater) {
                // The greater side is followed at once and the smaller one waits on the stack.
                if (smaller) stack.push_back({node.smallerOrEqual, next});
                frame = {node.greater, next};
            } else if (smaller) {
                frame = {node.smallerOrEqual, next};
            } else {
                break;
            }
        }
    }
}

void TVX_VoxelTree::FindClosestVoxels(int32_t node, const float* p, TVX_ClosestVoxels& result, unsigned char key,
                                      float radiusSquared, int axis) const
{
    // The key filters only what is ranked; voxels with other keys still steer the walk, as their
    // nodes split the space.
    Walk(node, axis, p, radiusSquared, [&](const TVX_Voxel& voxel) {
        if (voxel.key == key) Rank(result, &voxel, SquaredDistance(voxel.position, p));
    });
}

const TVX_Voxel* TVX_VoxelTree::FindClosest(const float* p, float radiusSquared, float& bestSquared) const
{
    const TVX_Voxel* best = nullptr;
    Walk(0, 0, p, radiusSquared, [&](const TVX_Voxel& voxel) {
        const float d = SquaredDistance(voxel.position, p);
        // Strict, so the first voxel met wins a tie. The walk's radius does not shrink as better
        // voxels are found.
        if (d < bestSquared) {
            bestSquared = d;
            best = &voxel;
        }
    });
    return best;
}

// ---- Grid ---------------------------------------------------------------------------

bool TVX_VoxelTreeGrid::Init(int nx, int ny, int nz)
{
    // Cleaning comes first, so a refused size also leaves the grid empty.
    Clean();
    const long long product = static_cast<long long>(nx) * ny * nz;
    if (nx < 1 || ny < 1 || nz < 1 || product > INT32_MAX) return false;
    cells[0] = nx;
    cells[1] = ny;
    cells[2] = nz;
    cellCount = static_cast<int32_t>(product);
    trees.assign(static_cast<size_t>(cellCount), TVX_VoxelTree{});
    countedPerCell.assign(static_cast<size_t>(cellCount), 0);
    populatedPerCell.assign(static_cast<size_t>(cellCount), 0);
    cellInsertions = 0;
    return true;
}

// Call after Init, because cell sizes and centres are derived from the cell counts. A box of 0 to
// 10 with 5 cells gives a cell size of 2, and cell 3 has its centre at 3.5 x 2 = 7.
void TVX_VoxelTreeGrid::SetMinMax(const float* min, const float* max)
{
    for (int axis = 0; axis < 3; ++axis) {
        gridMin[axis] = min[axis];
        gridMax[axis] = max[axis];
        const float extent = max[axis] - min[axis];
        // A flat box gets 0 instead of a division by zero, which puts every finite coordinate in
        // cell 0 on that axis.
        inverseSize[axis] = std::fabs(extent) <= 1e-30f ? 0.0f : 1.0f / extent;
        cellSize[axis] = cells[axis] > 0 ? extent / static_cast<float>(cells[axis]) : 0.0f;
        halfCellSize[axis] = cellSize[axis] * 0.5f;
    }
    for (int z = 0; z < cells[2]; ++z)
        for (int y = 0; y < cells[1]; ++y)
            for (int x = 0; x < cells[0]; ++x) {
                TVX_VoxelTree& tree = trees[static_cast<size_t>(CellIndex(x, y, z))];
                const int at[3] = {x, y, z};
                for (int axis = 0; axis < 3; ++axis)
                    tree.centre[axis] = gridMin[axis] + (static_cast<float>(at[axis]) + 0.5f) * cellSize[axis];
            }
}

int TVX_VoxelTreeGrid::AxisCell(float coordinate, int axis) const
{
    // Clamped as a float first: a huge or non-number value never reaches the
    // integer conversion.
    const float scaled = static_cast<float>(cells[axis]) * (coordinate - gridMin[axis]) * inverseSize[axis];
    // Written as a negation so that a NaN, which fails every comparison, also ends in cell 0.
    if (!(scaled > 0.0f)) return 0;
    // The upper border belongs to the last cell: in a box of 0 to 10 with 5 cells, 10 scales to 5
    // and gives cell 4, while 7 scales to 3.5 and gives cell 3.
    if (scaled >= static_cast<float>(cells[axis] - 1)) return cells[axis] - 1;
    return static_cast<int>(scaled);
}

int TVX_VoxelTreeGrid::GetCellPosition(const float* p) const
{
    // This 0 is no valid index when there are no cells, so the queries test cellCount before they
    // use the result.
    if (cellCount == 0) return 0;
    return CellIndex(AxisCell(p[0], 0), AxisCell(p[1], 1), AxisCell(p[2], 2));
}

void TVX_VoxelTreeGrid::GetCellRange(const float* p, float m, int* low, int* high) const
{
    for (int axis = 0; axis < 3; ++axis) {
        // With cells of size 2 from 0, a position of 3.9 and m = 0.5 span 3.4 to 4.4, so cells 1
        // and 2. With m = 0 both ends are the same cell.
        low[axis] = AxisCell(p[axis] - m, axis);
        high[axis] = AxisCell(p[axis] + m, axis);
    }
}

void TVX_VoxelTreeGrid::CountItem(const float* p)
{
    ++countedItems;
    if (cellCount == 0) return;
    int low[3], high[3];
    // PopulateVoxel computes the same range again, so the box, margin and useMargin must not
    // change between the two passes.
    GetCellRange(p, useMargin ? margin : 0.0f, low, high);
    for (int z = low[2]; z <= high[2]; ++z)
        for (int y = low[1]; y <= high[1]; ++y)
            for (int x = low[0]; x <= high[0]; ++x) {
                ++countedPerCell[static_cast<size_t>(CellIndex(x, y, z))];
                ++cellInsertions;
            }
}

bool TVX_VoxelTreeGrid::CreateTrees()
{
    if (cellCount == 0) return false;
    // Summed in 64 bits, so the limit can be tested before the total is used as a size.
    int64_t total = 0;
    for (int32_t counted : countedPerCell) total += counted;
    if (total > INT32_MAX) return false;
    try {
        voxels.assign(static_cast<size_t>(countedItems), TVX_Voxel{});
        nodeStorage.assign(static_cast<size_t>(total), TVX_VoxelTreeNode{});
    } catch (const std::bad_alloc&) {
        voxels = {};
        nodeStorage = {};
        return false;
    }
    totalNodes = total;
    populatedItems = 0;
    // Together with populatedItems, this makes the second pass start from zero.
    std::fill(populatedPerCell.begin(), populatedPerCell.end(), 0);
    int64_t offset = 0;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        TVX_VoxelTree& tree = trees[static_cast<size_t>(cell)];
        tree.sharesStorage = true;
        tree.nodeCount = countedPerCell[static_cast<size_t>(cell)];
        // Slices lie end to end: counts of 2, 0 and 3 start at offsets 0, 2 and 2. The trees hold
        // raw pointers into both vectors, which must not be resized while the trees are in use.
        tree.nodes = nodeStorage.data() + offset;
        tree.voxels = voxels.data();
        tree.voxelCount = countedItems;
        tree.root = nullptr;
        offset += tree.nodeCount;
    }
    return true;
}

void TVX_VoxelTreeGrid::PopulateVoxel(const TVX_Voxel& voxel)
{
    // Advances even when the voxel is rejected, so AfterPopulateVoxels can see the surplus.
    const int32_t index = populatedItems++;
    // An index equal to the count is already past the end.
    if (index < 0 || index >= countedItems || static_cast<size_t>(index) >= voxels.size()) return;
    voxels[static_cast<size_t>(index)] = voxel;
    int low[3], high[3];
    GetCellRange(voxel.position, useMargin ? margin : 0.0f, low, high);
    for (int z = low[2]; z <= high[2]; ++z)
        for (int y = low[1]; y <= high[1]; ++y)
            for (int x = low[0]; x <= high[0]; ++x) {
                const size_t cell = static_cast<size_t>(CellIndex(x, y, z));
                TVX_VoxelTree& tree = trees[cell];
                int32_t& used = populatedPerCell[cell];
                if (used < tree.nodeCount) tree.nodes[used].voxel = index;
                // Counts past a full slice on purpose: the excess shows up as a mismatch
                // afterwards.
                ++used;
            }
}

bool TVX_VoxelTreeGrid::AfterPopulateVoxels()
{
    if (populatedItems > countedItems) return false;
    if (populatedItems < countedItems) countedItems = populatedItems;
    // Checked before any linking, so each node of every slice is known to have its voxel.
    for (int32_t cell = 0; cell < cellCount; ++cell)
        if (populatedPerCell[static_cast<size_t>(cell)] != countedPerCell[static_cast<size_t>(cell)]) return false;
    for (TVX_VoxelTree& tree : trees) {
        tree.voxelCount = countedItems;
        if (tree.nodeCount == 0) continue;
        tree.root = &tree.nodes[0];
        // Node 0 is the root and the others go in by order of arrival, which shapes the tree. Run
        // this once per CreateTrees: linking a node that is already in the tree can make it its
        // own child.
        for (int32_t i = 1; i < tree.nodeCount; ++i) tree.LinkChildRecurse(0, i, 0);
    }
    return true;
}

// ---- Queries ----------------------------------------------------------------------------

void TVX_VoxelTreeGrid::FindClosestVoxels(TVX_ClosestVoxels& result, const float* p, float radiusSquared,
                                          unsigned char key) const
{
    result.Reset();
    if (cellCount == 0) return;
    // A nearer voxel across the cell border is found only if the margin also entered it in this
    // cell.
    trees[static_cast<size_t>(GetCellPosition(p))].FindClosestVoxels(0, p, result, key, radiusSquared, 0);
}

void TVX_VoxelTreeGrid::GetSurroundingCells(const float* p, int ring, bool shellOnly,
                                            std::vector<int32_t>& cellsOut) const
{
    cellsOut.clear();
    if (cellCount == 0 || ring <= 0) return;
    const int at[3] = {AxisCell(p[0], 0), AxisCell(p[1], 1), AxisCell(p[2], 2)};
    int low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::max(at[axis] - ring, 0);
        high[axis] = std::min(at[axis] + ring, cells[axis] - 1);
    }
    for (int z = low[2]; z <= high[2]; ++z)
        for (int y = low[1]; y <= high[1]; ++y)
            for (int x = low[0]; x <= high[0]; ++x) {
                // The caller has already searched p's own cell. Away from the borders, ring 2
                // gives 124 cells, or 98 with shellOnly (125 less the inner 27).
                if (x == at[0] && y == at[1] && z == at[2]) continue;
                // The shell is the boundary of the unclamped block around p's cell.
                const bool onShell = std::abs(x - at[0]) == ring || std::abs(y - at[1]) == ring ||
                                     std::abs(z - at[2]) == ring;
                if (shellOnly && !onShell) continue;
                cellsOut.push_back(CellIndex(x, y, z));
            }
}

void TVX_VoxelTreeGrid::FindClosestVoxelsInSurroundingNodes(TVX_ClosestVoxels& result, const float* p,
                                                            float radiusSquared, unsigned char key, int ring,
                                                            bool shellOnly) const
{
    // Each call starts afresh, so results do not accumulate over calls with growing rings.
    result.Reset();
    if (cellCount == 0) return;
    trees[static_cast<size_t>(GetCellPosition(p))].FindClosestVoxels(0, p, result, key, radiusSquared, 0);
    if (ring <= 0) return;
    thread_local std::vector<int32_t> around;
    GetSurroundingCells(p, ring, shellOnly, around);
    for (int32_t cell : around) {
        const TVX_VoxelTree& tree = trees[static_cast<size_t>(cell)];
        float bound = kFar;
        for (int axis = 0; axis < 3; ++axis) {
            // Negative when p lies within the cell's extent on this axis. Any other cell has at
            // least one axis where it is not, so the smallest square never exceeds the true
            // squared distance to the cell. Gaps of 0.2, -0.5 and -0.5 give a bound of 0.04.
            const float gap = std::fabs(p[axis] - tree.centre[axis]) - halfCellSize[axis];
            bound = std::min(bound, gap * gap);
        }
        // Only a full result may skip a cell: one with empty entries still
        // wants any voxel the cell can give.
        const int found = result.Found();
        // Entry found - 1 is the farthest one listed. An equal bound is skipped too, since Rank
        // would not let a tie displace it.
        if (found < result.count || bound < result.distances[static_cast<size_t>(found - 1)])
            tree.FindClosestVoxels(0, p, result, key, radiusSquared, 0);
    }
}

const TVX_Voxel* TVX_VoxelTreeGrid::FindClosestVoxel(const float* p, float radiusSquared) const
{
    if (cellCount == 0) return nullptr;
    float best = kFar;
    return trees[static_cast<size_t>(GetCellPosition(p))].FindClosest(p, radiusSquared, best);
}

// The box, margin and useMargin keep their values.
void TVX_VoxelTreeGrid::Clean()
{
    // Every tree's nodes live in nodeStorage here, so freeing that frees them all.
    trees = {};
    nodeStorage = {};
    countedPerCell = {};
    populatedPerCell = {};
    voxels = {};
    cellCount = 0;
    cells[0] = cells[1] = cells[2] = 0;
    totalNodes = 0;
    countedItems = 0;
    populatedItems = 0;
    cellInsertions = 0;
}

uint32_t TVX_VoxelTreeGrid::fast_random(uint32_t n)
{
    // Each half multiplies its low 16 bits and adds its high 16 as the carry. From the seeds, the
    // first step gives 36969 x 6969 = 257636961 and 18000 x 24674 + 1 = 444132001.
    randomZ = 36969u * (randomZ & 0xFFFFu) + (randomZ >> 16);
    randomW = 18000u * (randomW & 0xFFFFu) + (randomW >> 16);
    // A half at zero would stay zero on every later step.
    if (randomZ == 0) randomZ = 6969;
    if (randomW == 0) randomW = 90210;
    return ((randomZ << 16) + randomW) % (n == 0 ? 1u : n);
}

void TVX_VoxelTreeGrid::fast_random_reset()
{
    randomZ = 6969;
    randomW = 90210;
}
