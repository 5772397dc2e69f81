/*
 * Fills a uniform grid whose cells each hold a tree of voxels, then checks its searches, its cell
 * arithmetic and its failure handling. Filling takes two passes: Init and SetMinMax fix the cells,
 * CountItem tallies every voxel, CreateTrees follows the tally, and PopulateVoxel enters the same
 * voxels again before AfterPopulateVoxels reports whether both passes agreed. Search results are
 * compared with a brute-force sort over the input vector. That works because each test voxel
 * carries its own index as an id, so a found voxel can be traced back to the input. The last tests
 * run searches from pool threads and pin the grid's static random sequence.
 */
#include "mesh/TVX_VoxelTreeGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "mesh/TestMesh.h"

namespace {

// The id goes into userValues[0], where Ids reads it back. The copy in userBytes[1] keeps only the
// low 8 bits, so id 300 is stored there as 44.
TVX_Voxel MakeVoxel(float x, float y, float z, unsigned char key, int id)
{
    TVX_Voxel voxel;
    voxel.position[0] = x;
    voxel.position[1] = y;
    voxel.position[2] = z;
    voxel.key = key;
    voxel.userValues[0] = id;
    voxel.userBytes[1] = static_cast<unsigned char>(id);
    return voxel;
}

// Both passes over the voxels; true when the grid is ready.
bool Fill(TVX_VoxelTreeGrid& grid, const std::vector<TVX_Voxel>& voxels, int nx, int ny, int nz, const float* min,
          const float* max, float margin)
{
    if (!grid.Init(nx, ny, nz)) return false;
    grid.SetMinMax(min, max);
    // The margin has to be in place before the first CountItem, because it decides how many cells
    // a voxel is counted in. It must then stay the same through PopulateVoxel, or the two passes
    // would disagree.
    grid.margin = margin;
    for (const TVX_Voxel& voxel : voxels) grid.CountItem(voxel.position);
    // Trees are created only after the whole counting pass, and the second loop must enter exactly
    // the voxels that were counted; AfterPopulateVoxels returns false otherwise.
    if (!grid.CreateTrees()) return false;
    for (const TVX_Voxel& voxel : voxels) grid.PopulateVoxel(voxel);
    return grid.AfterPopulateVoxels();
}

// A voxel's id equals its index in the returned vector, which the brute-force comparisons depend
// on. C++ leaves the order of the three coordinate draws open, so positions may differ between
// compilers; tests should derive expectations from the vector rather than hard-code them.
std::vector<TVX_Voxel> RandomVoxels(uint32_t seed, int n, float lo, float hi, int keys)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(lo, hi);
    std::uniform_int_distribution<int> key(0, keys - 1);
    std::vector<TVX_Voxel> voxels;
    for (int i = 0; i < n; ++i)
        voxels.push_back(MakeVoxel(coordinate(random), coordinate(random), coordinate(random),
                                   static_cast<unsigned char>(key(random)), i));
    return voxels;
}

// Returns the squared distance. Leaving out the root does not change the order of neighbours, but
// a limit compared with it has to be squared too.
float Distance2(const TVX_Voxel& voxel, const float* p)
{
    float d = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float x = voxel.position[axis] - p[axis];
        d += x * x;
    }
    return d;
}

// The k nearest of `candidates` with the key, by brute force.
std::vector<int> BruteForce(const std::vector<TVX_Voxel>& voxels, const std::vector<int>& candidates, const float* p,
                            unsigned char key, int k)
{
    // The candidates are indices into voxels, and the result is a list of such indices, nearest
    // first. Equal distances keep the order of the candidates, and fewer than k entries come back
    // when fewer have the key.
    std::vector<int> ids;
    for (int i : candidates)
        if (voxels[i].key == key) ids.push_back(i);
    std::stable_sort(ids.begin(), ids.end(),
                     [&](int a, int b) { return Distance2(voxels[a], p) < Distance2(voxels[b], p); });
    if (static_cast<int>(ids.size()) > k) ids.resize(static_cast<size_t>(k));
    return ids;
}

// Takes only the first Found() slots, since the slots after them can hold null pointers.
std::vector<int> Ids(const TVX_ClosestVoxels& result)
{
    std::vector<int> ids;
    for (int i = 0; i < result.Found(); ++i) ids.push_back(result.voxels[i]->userValues[0]);
    return ids;
}

TEST(VoxelGrid, NearestQueriesMatchBruteForce)
{
    const float min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
    for (float margin : {0.0f, 0.15f}) {
        for (int k : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "margin " << margin << " k " << k);
            // The fixed seed gives the same voxels for each margin and k, so the four combinations
            // differ only in the grid's margin and the result size.
            const std::vector<TVX_Voxel> voxels = RandomVoxels(5, 3000, -1.0f, 1.0f, 3);
            TVX_VoxelTreeGrid grid;
            ASSERT_TRUE(Fill(grid, voxels, 5, 4, 6, min, max, margin));
            std::vector<int> everything(voxels.size());
            for (size_t i = 0; i < voxels.size(); ++i) everything[i] = static_cast<int>(i);

            std::mt19937 random(17);
            std::uniform_real_distribution<float> coordinate(-1.3f, 1.3f);  // some queries outside the box
            for (int q = 0; q < 300; ++q) {
                const float p[3] = {coordinate(random), coordinate(random), coordinate(random)};
                const unsigned char key = static_cast<unsigned char>(q % 3);
                // The grid is 5 x 4 x 6 cells, so no cell is more than 5 steps from another along
                // an axis and ring 6 reaches them all, also from a query point clamped in from
                // outside the box.
                TVX_ClosestVoxels result(k);
                // A ring covering the whole grid finds the global nearest.
                grid.FindClosestVoxelsInSurroundingNodes(result, p, 1e30f, key, 6, false);
                ASSERT_EQ(Ids(result), BruteForce(voxels, everything, p, key, k)) << q;
                for (int i = 0; i + 1 < result.Found(); ++i) EXPECT_LE(result.distances[i], result.distances[i + 1]);

                // Ring 0: the voxels entered into p's own cell.
                std::vector<int> members;
                const int cell = grid.GetCellPosition(p);
                const TVX_VoxelTree& tree = grid.trees[cell];
                for (int n = 0; n < tree.nodeCount; ++n) members.push_back(tree.nodes[n].voxel);
                // The result object still holds the global nearest from the search above. Each
                // search has to start afresh, or closer voxels from other cells would remain in
                // the list.
                grid.FindClosestVoxelsInSurroundingNodes(result, p, 1e30f, key, 0, false);
                ASSERT_EQ(Ids(result), BruteForce(voxels, members, p, key, k)) << q;
                grid.FindClosestVoxels(result, p, 1e30f, key);
                ASSERT_EQ(Ids(result), BruteForce(voxels, members, p, key, k)) << q;

                // The single nearest of any key in the cell.
                const TVX_Voxel* nearest = grid.FindClosestVoxel(p, 1e30f);
                // This search takes no key, so the expected voxel comes from all members of the
                // cell, without the key filter of BruteForce.
                std::vector<int> any;
                for (int m : members) any.push_back(m);
                std::stable_sort(any.begin(), any.end(),
                                 [&](int a, int b) { return Distance2(voxels[a], p) < Distance2(voxels[b], p); });
                if (any.empty()) {
                    EXPECT_EQ(nearest, nullptr);
                } else {
                    ASSERT_NE(nearest, nullptr);
                    EXPECT_EQ(nearest->userValues[0], any[0]);
                }
            }
        }
    }
}

TEST(VoxelGrid, ARadiusOnlyPrunesSubtrees)
{
    const float min[3] = {0, 0, 0}, max[3] = {10, 10, 10};
    const std::vector<TVX_Voxel> voxels = RandomVoxels(8, 2000, 0.0f, 10.0f, 1);
    TVX_VoxelTreeGrid grid;
    // A single cell puts all voxels into one tree, so the search of p's own cell can be compared
    // with brute force over the whole set.
    ASSERT_TRUE(Fill(grid, voxels, 1, 1, 1, min, max, 0.0f));
    std::vector<int> everything(voxels.size());
    for (size_t i = 0; i < voxels.size(); ++i) everything[i] = static_cast<int>(i);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 10.0f);
    for (int q = 0; q < 200; ++q) {
        const float p[3] = {coordinate(random), coordinate(random), coordinate(random)};
        TVX_ClosestVoxels result(3);
        grid.FindClosestVoxels(result, p, 1.0f, 0);  // radius 1
        const std::vector<int> want = BruteForce(voxels, everything, p, 0, 3);
        // Whatever lies within the radius is found exactly; farther entries may be anything.
        for (int i = 0; i < 3; ++i) {
            // The expected list is sorted, so the first entry outside the radius ends the
            // comparison. All 2000 voxels have key 0, so want has its three entries and the
            // indexing stays in range.
            if (Distance2(voxels[want[i]], p) >= 1.0f) break;
            ASSERT_NE(result.voxels[i], nullptr);
            EXPECT_EQ(result.voxels[i]->userValues[0], want[i]) << q;
        }
    }
}

TEST(VoxelGrid, CellsByTruncationMarginsAndTheLastCell)
{
    const float min[3] = {0, 0, 0}, max[3] = {4, 4, 4};
    TVX_VoxelTreeGrid grid;
    ASSERT_TRUE(grid.Init(4, 4, 4));
    grid.SetMinMax(min, max);
    // The box is 4 wide and has 4 cells per axis, so cells have size 1 and a coordinate's whole
    // part is its cell number, which keeps the cases below easy to work out by hand.
    EXPECT_EQ(grid.cellSize[0], 1.0f);
    EXPECT_EQ(grid.halfCellSize[2], 0.5f);
    EXPECT_EQ(grid.trees[grid.GetCellPosition(std::vector<float>{0.5f, 0.5f, 0.5f}.data())].centre[0], 0.5f);
    struct Case {
        float p[3];
        int x, y, z;
    };
    const std::vector<Case> cases = {
        {{1.0f, 0.5f, 0.5f}, 1, 0, 0},  // on a boundary: the upper cell
        {{4.0f, 4.0f, 4.0f}, 3, 3, 3},  // the grid's maximum clamps into the last cell
        {{-3.0f, 9.0f, 2.0f}, 0, 3, 2}, // outside: clamped
        {{0.999f, 2.0f, 3.5f}, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2]);
        // Cells are numbered with x running fastest, then y, then z. The point (-3, 9, 2) clamps
        // to cell (0, 3, 2), which is 0 + 4 * (3 + 4 * 2) = 44.
        EXPECT_EQ(grid.GetCellPosition(c.p), c.x + 4 * (c.y + 4 * c.z));
    }

    // With a margin a voxel near a boundary is counted in both cells.
    grid.margin = 0.1f;
    // On x the margin spans 0.95 to 1.15, which touches cells 0 and 1; on y and z it spans 0.4 to
    // 0.6 and stays in cell 0. That makes two insertions.
    const float nearBoundary[3] = {1.05f, 0.5f, 0.5f};
    grid.CountItem(nearBoundary);
    EXPECT_EQ(grid.countedPerCell[0], 1);
    EXPECT_EQ(grid.countedPerCell[1], 1);
    EXPECT_EQ(grid.cellInsertions, 2);
    const float corner[3] = {1.05f, 1.05f, 1.05f};
    grid.CountItem(corner);
    EXPECT_EQ(grid.cellInsertions, 10);  // 2 x 2 x 2 cells
    // Without the margin the same corner point goes into one cell only, taking the insertions from
    // 10 to 11. countedItems goes up once per call however many cells are touched, so it ends at
    // 3.
    grid.useMargin = false;
    grid.CountItem(corner);
    EXPECT_EQ(grid.cellInsertions, 11);
    EXPECT_EQ(grid.countedItems, 3);
}

TEST(VoxelGrid, MissingKeyLeavesTheResultEmpty)
{
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    const std::vector<TVX_Voxel> voxels = RandomVoxels(2, 100, 0.0f, 1.0f, 2);
    TVX_VoxelTreeGrid grid;
    ASSERT_TRUE(Fill(grid, voxels, 2, 2, 2, min, max, 0.0f));
    TVX_ClosestVoxels result(3);
    const float p[3] = {0.5f, 0.5f, 0.5f};
    // The voxels have keys 0 and 1 only, and ring 2 covers the whole 2 x 2 x 2 grid, so key 9 is
    // missing everywhere and not just near p.
    grid.FindClosestVoxelsInSurroundingNodes(result, p, 1e30f, 9, 2, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.voxels[i], nullptr);
        EXPECT_EQ(result.distances[i], 1e30f);
    }
    EXPECT_EQ(result.Found(), 0);
}

TEST(VoxelGrid, SharedVoxelsAreListedOnce)
{
    // One voxel on a boundary with a margin lives in two cells; searching both
    // must not return it twice.
    const float min[3] = {0, 0, 0}, max[3] = {2, 1, 1};
    std::vector<TVX_Voxel> voxels = {MakeVoxel(1.0f, 0.5f, 0.5f, 0, 0), MakeVoxel(0.2f, 0.5f, 0.5f, 0, 1)};
    TVX_VoxelTreeGrid grid;
    ASSERT_TRUE(Fill(grid, voxels, 2, 1, 1, min, max, 0.1f));
    // Voxel 0 spans 0.9 to 1.1 on x and enters both cells; voxel 1 spans 0.1 to 0.3 and enters the
    // first only. That gives 2 + 1 = 3 nodes for two voxels.
    EXPECT_EQ(grid.totalNodes, 3);
    TVX_ClosestVoxels result(3);
    const float p[3] = {1.1f, 0.5f, 0.5f};
    grid.FindClosestVoxelsInSurroundingNodes(result, p, 1e30f, 0, 1, false);
    // The query is in the second cell and ring 1 adds the first, so voxel 0 is met twice. It comes
    // first at distance 0.1, followed by voxel 1 at 0.9.
    EXPECT_EQ(Ids(result), (std::vector<int>{0, 1}));
}

TEST(VoxelGrid, RingsAndShells)
{
    const float min[3] = {0, 0, 0}, max[3] = {5, 5, 5};
    TVX_VoxelTreeGrid grid;
    ASSERT_TRUE(grid.Init(5, 5, 5));
    grid.SetMinMax(min, max);
    const float centre[3] = {2.5f, 2.5f, 2.5f};
    std::vector<int32_t> cells;
    struct Case {
        int ring;
        bool shell;
        size_t count;
    };
    // The centre cell itself is left out: ring 1 gives 27 - 1 = 26 cells and ring 2 gives 125 - 1
    // = 124. A shell keeps only the outermost layer, so ring 2 then gives 125 - 27 = 98.
    const std::vector<Case> cases = {{0, false, 0}, {1, false, 26}, {1, true, 26}, {2, false, 124}, {2, true, 98}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ring << " " << c.shell);
        grid.GetSurroundingCells(centre, c.ring, c.shell, cells);
        EXPECT_EQ(cells.size(), c.count);
        // A set of the same size as the list shows that no cell is listed twice.
        EXPECT_EQ(std::set<int32_t>(cells.begin(), cells.end()).size(), c.count);
    }
    // Visiting order: z, then y, then x; the block is clamped to the grid.
    const float corner[3] = {0.5f, 0.5f, 0.5f};
    grid.GetSurroundingCells(corner, 1, false, cells);
    // From cell 0 only the steps 0 and +1 stay inside the grid, leaving 8 cells less the own one.
    // Numbers are x + 5 * (y + 5 * z), so (1, 1, 1) is 31.
    EXPECT_EQ(cells, (std::vector<int32_t>{1, 5, 6, 25, 26, 30, 31}));
}

TEST(VoxelGrid, MismatchedPassesFail)
{
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    const std::vector<TVX_Voxel> voxels = RandomVoxels(4, 50, 0.0f, 1.0f, 1);
    struct Case {
        const char* name;
        int extra;  // voxels populated beyond (positive) or short of (negative) the count
        bool moved;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"same", 0, false, true}, {"one more", 1, false, false}, {"one fewer", -1, false, false},
        {"different cells", 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_VoxelTreeGrid grid;
        ASSERT_TRUE(grid.Init(3, 3, 3));
        grid.SetMinMax(min, max);
        for (const TVX_Voxel& voxel : voxels) grid.CountItem(voxel.position);
        ASSERT_TRUE(grid.CreateTrees());
        const int n = static_cast<int>(voxels.size()) + c.extra;
        for (int i = 0; i < n; ++i) {
            // The modulo lets the "one more" case run past the end of the input: its 51st voxel is
            // voxel 0 again, which was counted only once.
            TVX_Voxel voxel = voxels[i % voxels.size()];
            // With three cells over the unit box, 0.9 is in the last and 0.1 in the first. Moving
            // to the far side of 0.5 therefore changes the cell for any x, while the total number
            // of voxels still matches.
            if (c.moved && i == 0) voxel.position[0] = voxel.position[0] < 0.5f ? 0.9f : 0.1f;
            grid.PopulateVoxel(voxel);
        }
        EXPECT_EQ(grid.AfterPopulateVoxels(), c.ok);
        // The size is 50 in the "one fewer" case too, although only 49 voxels were entered: the
        // array follows the count from the first pass.
        EXPECT_EQ(grid.voxels.size(), voxels.size());  // the extra voxel was never stored
    }
}

TEST(VoxelGrid, BadSizesAndEmptyGrids)
{
    TVX_VoxelTreeGrid grid;
    EXPECT_FALSE(grid.Init(0, 4, 4));
    EXPECT_FALSE(grid.Init(4, -1, 4));
    // The product is 10,000,000,000 cells, more than a 32-bit int can hold, so Init has to refuse
    // the size instead of letting it wrap to a smaller number.
    EXPECT_FALSE(grid.Init(100000, 100000, 1));
    EXPECT_EQ(grid.cellCount, 0);
    EXPECT_FALSE(grid.CreateTrees());
    TVX_ClosestVoxels result(2);
    const float p[3] = {0, 0, 0};
    // Searches on a grid without cells must return nothing rather than look up a tree for p.
    grid.FindClosestVoxelsInSurroundingNodes(result, p, 1e30f, 0, 1, false);
    EXPECT_EQ(result.Found(), 0);
    EXPECT_EQ(grid.FindClosestVoxel(p, 1e30f), nullptr);
    // A flat box (no extent on z) puts everything in the first z layer.
    ASSERT_TRUE(grid.Init(2, 2, 2));
    const float min[3] = {0, 0, 1}, max[3] = {1, 1, 1};
    grid.SetMinMax(min, max);
    // An extent of 0 gets an inverse of 0 instead of a division by zero, so every z maps to layer
    // 0. For q, x is 0.7 * 2 = 1.4 and gives cell 1, while y is 0.4 and gives cell 0.
    EXPECT_EQ(grid.inverseSize[2], 0.0f);
    const float q[3] = {0.7f, 0.2f, 5.0f};
    EXPECT_EQ(grid.GetCellPosition(q), 1);
}

TEST(VoxelGrid, QueriesFromWorkerThreadsMatchTheCallingThread)
{
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    const std::vector<TVX_Voxel> voxels = RandomVoxels(6, 5000, 0.0f, 1.0f, 2);
    TVX_VoxelTreeGrid grid;
    ASSERT_TRUE(Fill(grid, voxels, 8, 8, 8, min, max, 0.02f));
    const int queries = 4000;
    std::vector<float> points(queries * 3);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    for (float& x : points) x = coordinate(random);
    std::vector<std::vector<int>> outputs;
    for (int slots : {1, 2, 8}) {
        ScopedPool pool(slots);
        // Each query owns two slots, so pool threads write to separate parts of the vector without
        // a lock. A slot left at -1 means that fewer than two voxels were found.
        std::vector<int> found(queries * 2, -1);
        ThreadCruncher->ProcessArray(queries, [&](const TThreadCruncher_ArrayInfo& info) {
            // The result object is local to each call, so threads share only the grid, which they
            // search without changing its contents from here.
            TVX_ClosestVoxels result(2);
            for (int q = info.start; q < info.end; ++q) {
                grid.FindClosestVoxelsInSurroundingNodes(result, &points[q * 3], 0.01f, q & 1, 1, false);
                for (int i = 0; i < result.Found(); ++i) found[q * 2 + i] = result.voxels[i]->userValues[0];
            }
        });
        outputs.push_back(std::move(found));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    // Most queries find two voxels within the small radius's reach.
    EXPECT_LT(std::count(outputs[0].begin(), outputs[0].end(), -1), queries / 10);
}

TEST(VoxelGrid, FastRandomSequence)
{
    // The generator's state is static and shared by the whole process, so without a reset the
    // values would depend on which code drew from it earlier.
    TVX_VoxelTreeGrid::fast_random_reset();
    std::vector<uint32_t> values;
    for (int i = 0; i < 5; ++i) values.push_back(TVX_VoxelTreeGrid::fast_random(1000));
    EXPECT_EQ(values, (std::vector<uint32_t>{521, 392, 721, 190, 718}));
    TVX_VoxelTreeGrid::fast_random_reset();
    // After the second reset this is the first draw again under a much larger bound. Its last
    // three digits, 521, agree with the first value drawn under the bound 1000.
    EXPECT_EQ(TVX_VoxelTreeGrid::fast_random(0xFFFFFFFFu), 1423567521u);
}

}  // namespace
