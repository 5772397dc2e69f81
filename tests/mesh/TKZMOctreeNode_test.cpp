#include "mesh/TKZMOctreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/TVX_Collisions.h"
#include "core/memory/KZMMemory.h"
#include "mesh/TVX_MeshRoot.h"
#include "mesh/TestMesh.h"

namespace {

using Node = TKZMOctreeNode<int>;

// ---- Node and array ------------------------------------------------------------

TEST(SimpleArray, GrowsByItsCountBetween2And10000)
{
    TKZMSimpleArray<int> array;
    std::vector<int> capacities;
    for (int i = 0; i < 30000; ++i) {
        const int before = array.capacity;
        array.Add(i);
        if (array.capacity != before) capacities.push_back(array.capacity);
    }
    // 0 -> 2 (at least 2), then doubling, then steps of 10000.
    const std::vector<int> expected = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 26384, 36384};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(array.count, 30000);
    for (int i = 0; i < 30000; i += 997) EXPECT_EQ(array[i], i);

    array.SetCapacity(5);
    EXPECT_EQ(array.count, 5);
    EXPECT_EQ(array.capacity, 5);
    EXPECT_EQ(array[4], 4);
    array.SetCapacity(0);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.data, nullptr);
}

TEST(OctreeNode, InitAndSubdivideFollowTheChildOrder)
{
    const float min[3] = {0, 0, 0}, max[3] = {2, 4, 8};
    Node root(nullptr, min, max);
    EXPECT_EQ(root.depth, 0);
    EXPECT_EQ(root.flags, 0u);
    EXPECT_EQ(root.firstVertex, -1);
    EXPECT_EQ(root.endPolygon, -1);
    EXPECT_EQ(root.vertexBoundsMax[2], 8.0f);
    root.Subdivide(2);
    ASSERT_TRUE(root.HasChildren());
    // Low/high x, y, z of each child: 0 lx ly, 1 hx ly, 2 hx hy, 3 lx hy; 4-7 high z.
    const int high[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Node* child = root.children[i];
        EXPECT_EQ(child->parent, &root);
        EXPECT_EQ(child->depth, 1);
        EXPECT_TRUE(child->HasChildren());
        for (int axis = 0; axis < 3; ++axis) {
            const float half = max[axis] / 2;
            EXPECT_EQ(child->cellMin[axis], high[i][axis] ? half : 0.0f);
            EXPECT_EQ(child->cellMax[axis], high[i][axis] ? max[axis] : half);
            EXPECT_EQ(child->vertexBoundsMin[axis], child->cellMin[axis]);
        }
        for (const Node* grandchild : child->children) {
            EXPECT_EQ(grandchild->depth, 2);
            EXPECT_FALSE(grandchild->HasChildren());
        }
    }
}

int deletedNodes = 0;
void CountNodeDelete(Node*) { ++deletedNodes; }

// A display-list handle that claims a compiled list (no OpenGL here: the
// name is only remembered, and invalidating forgets it).
void GiveList(Node* node, unsigned int name)
{
    node->displayList = std::make_unique<TVX_glDisplayList>();
    node->displayList->listName = name;
}

TEST(OctreeNode, DestructionCallsBackForEveryNodeAndInvalidationDropsTheList)
{
    deletedNodes = 0;
    {
        Node root(nullptr);
        root.onDelete = CountNodeDelete;
        root.Subdivide(1);  // children inherit the callback
        GiveList(&root, 5);
        GiveList(root.children[3], 9);
        root.children[4]->InvalidateDisplayList();  // no list: nothing to do
        root.children[3]->InvalidateDisplayList();
        ASSERT_NE(root.children[3]->displayList, nullptr);  // the handle stays for recompiling
        EXPECT_EQ(root.children[3]->displayList->listName, 0u);
        EXPECT_EQ(root.displayList->listName, 5u);
    }
    EXPECT_EQ(deletedNodes, 9);
    // Init starts without a list or callback.
    Node node(nullptr);
    GiveList(&node, 3);
    node.onDelete = CountNodeDelete;
    node.Init(nullptr, nullptr, nullptr);
    EXPECT_EQ(node.displayList, nullptr);
    EXPECT_EQ(node.onDelete, nullptr);
}

// Every child's cell is its octant of the parent's, its parent and depth
// are right, and no node is met twice; the nodes are added to `seen`.
void ExpectWholeTree(const Node* node, std::set<const Node*>& seen)
{
    ASSERT_TRUE(seen.insert(node).second) << "a node is shared";
    if (!node->HasChildren()) return;
    for (int i = 0; i < 8; ++i) {
        const Node* child = node->children[i];
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->parent, node);
        ASSERT_EQ(child->depth, node->depth + 1);
        const bool high[3] = {(i & 3) == 1 || (i & 3) == 2, (i & 3) >= 2, i >= 4};
        for (int axis = 0; axis < 3; ++axis) {
            const float middle = (node->cellMin[axis] + node->cellMax[axis]) * 0.5f;
            ASSERT_EQ(child->cellMin[axis], high[axis] ? middle : node->cellMin[axis]);
            ASSERT_EQ(child->cellMax[axis], high[axis] ? node->cellMax[axis] : middle);
        }
        ExpectWholeTree(child, seen);
    }
}

// Trees of tens of thousands of nodes made and deleted in turns (the nodes
// share slabs): what is left is whole, and a new tree reuses nothing alive.
TEST(OctreeNode, TreesMadeAndDeletedInTurnsStayWhole)
{
    const float low[3] = {-1.0f, -2.0f, -3.0f}, high[3] = {1.0f, 2.0f, 3.0f};
    auto first = std::make_unique<Node>(nullptr, low, high);
    auto second = std::make_unique<Node>(nullptr, low, high);
    first->Subdivide(5);   // 37449 nodes
    second->Subdivide(4);  // 4681
    for (int i = 0; i < 8; i += 2) second->children[i]->DeleteChildren();
    first.reset();
    auto third = std::make_unique<Node>(nullptr, low, high);
    third->Subdivide(5);
    for (Node* child : second->children)
        if (!child->HasChildren()) child->Subdivide(4);  // grows back into freed room
    std::set<const Node*> seen;
    ExpectWholeTree(second.get(), seen);
    EXPECT_EQ(seen.size(), 4681u);
    ExpectWholeTree(third.get(), seen);
    EXPECT_EQ(seen.size(), 4681u + 37449u);

    // A class derived from the node (another size) is made and deleted too.
    struct Larger : Node {
        Larger() : Node(nullptr) {}
        double extra[4] = {1, 2, 3, 4};
    };
    std::unique_ptr<Node> larger = std::make_unique<Larger>();
    larger->Subdivide(1);
    EXPECT_EQ(static_cast<Larger*>(larger.get())->extra[3], 4.0);
}

// A slab's free blocks are poisoned for the address sanitizer: a node read
// after delete, or the slab's room past the last node handed out, is
// reported; a node made again in the freed block is free to use.
TEST(OctreeNode, FreedNodesAreReportedWhereRead)
{
    if (!KZMSanitizedBuild) GTEST_SKIP() << "only an address-sanitizer build reports these";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto kept = std::make_unique<Node>(nullptr);  // keeps the slab in use
    Node* gone = new Node(kept.get());
    gone->depth = 3;
    delete gone;
    EXPECT_DEATH(static_cast<void>(*static_cast<volatile int32_t*>(&gone->depth)), "use-after-poison");
    auto again = std::make_unique<Node>(kept.get());
    ASSERT_EQ(again.get(), gone) << "the freed block is taken first";
    EXPECT_EQ(again->depth, 0);
    // In a fresh process (the death test's) the slab hands out its room in
    // order: what lies past the newest node is not handed out yet.
    EXPECT_DEATH(
        {
            auto first = std::make_unique<Node>(nullptr);
            auto second = std::make_unique<Node>(nullptr);
            const std::ptrdiff_t step = reinterpret_cast<char*>(second.get()) - reinterpret_cast<char*>(first.get());
            if (step <= 0) _exit(0);
            static_cast<void>(static_cast<volatile char*>(reinterpret_cast<char*>(second.get()))[step]);
        },
        "use-after-poison");
}

// ---- The octree of a mesh ----------------------------------------------------------

std::vector<Node*> AllNodes(Node* node)
{
    std::vector<Node*> nodes = {node};
    if (node->HasChildren())
        for (Node* child : node->children) {
            auto below = AllNodes(child);
            nodes.insert(nodes.end(), below.begin(), below.end());
        }
    return nodes;
}

std::set<int> VisiblePolygonSet(const TestMesh& mesh)
{
    std::set<int> set;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (!mesh.polygons[p].hidden) set.insert(p);
    return set;
}

std::set<int> VisibleVertexSet(const TestMesh& mesh)
{
    std::set<int> set;
    for (int p : VisiblePolygonSet(mesh))
        for (int v : mesh.polygons[p].v) set.insert(v);
    return set;
}

// Checks everything a finished octree promises; returns the leaf of every
// visible vertex.
std::map<int, int> CheckOctree(TestMesh& mesh, int depth)
{
    std::map<int, int> leafOfVertex;
    Node* root = mesh.GetOctree();
    EXPECT_NE(root, nullptr);
    if (!root) return leafOfVertex;
    const auto& leaves = mesh.leafNodes;

    // The reordered arrays hold every visible element exactly once.
    std::multiset<int> polygons(mesh.visiblePolygons.begin(), mesh.visiblePolygons.end());
    std::multiset<int> vertices(mesh.visibleVertices.begin(), mesh.visibleVertices.end());
    const std::set<int> wantPolygons = VisiblePolygonSet(mesh), wantVertices = VisibleVertexSet(mesh);
    EXPECT_EQ(polygons, std::multiset<int>(wantPolygons.begin(), wantPolygons.end()));
    EXPECT_EQ(vertices, std::multiset<int>(wantVertices.begin(), wantVertices.end()));

    // Leaves in depth-first order own consecutive ranges covering both arrays.
    std::vector<Node*> walk;
    for (Node* node : AllNodes(root))
        if (!node->HasChildren()) walk.push_back(node);
    EXPECT_EQ(walk, leaves);
    int polygonCursor = 0, vertexCursor = 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
        const Node* leaf = leaves[k];
        EXPECT_EQ(leaf->firstPolygon, polygonCursor);
        EXPECT_EQ(leaf->firstVertex, vertexCursor);
        EXPECT_GE(leaf->endPolygon, leaf->firstPolygon);
        EXPECT_GE(leaf->endVertex, leaf->firstVertex);
        polygonCursor = leaf->endPolygon;
        vertexCursor = leaf->endVertex;
        for (int i = leaf->firstPolygon; i < leaf->endPolygon; ++i)
            EXPECT_EQ(mesh.polygonLeaf[mesh.visiblePolygons[i]], static_cast<int>(k));
        for (int i = leaf->firstVertex; i < leaf->endVertex; ++i) {
            const int v = mesh.visibleVertices[i];
            leafOfVertex[v] = static_cast<int>(k);
            // The vertex lies in its leaf's cell (boundaries inclusive).
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(mesh.baseVertices.Element(v)[axis], leaf->cellMin[axis]);
                EXPECT_LE(mesh.baseVertices.Element(v)[axis], leaf->cellMax[axis]);
            }
        }
        // Only pruning makes a leaf above the full depth, and only below 10 vertices.
        if (leaf->depth < depth) {
            EXPECT_LT(leaf->VertexRangeCount(), 10);
        }
        EXPECT_LE(leaf->depth, depth);
        EXPECT_EQ(leaf->vertices.count, 0);  // build lists freed
        EXPECT_EQ(leaf->polygons.count, 0);
    }
    EXPECT_EQ(polygonCursor, static_cast<int>(mesh.visiblePolygons.size()));
    EXPECT_EQ(vertexCursor, static_cast<int>(mesh.visibleVertices.size()));
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (!wantPolygons.count(p)) {
            EXPECT_EQ(mesh.polygonLeaf[p], -1) << p;
        }

    // Inner nodes span their leaves and hold at least 10 vertices.
    for (Node* node : AllNodes(root)) {
        if (!node->HasChildren()) continue;
        EXPECT_GE(node->VertexRangeCount(), 10);
        EXPECT_EQ(node->firstVertex, node->children[0]->firstVertex);
        EXPECT_EQ(node->endVertex, node->children[7]->endVertex);
        EXPECT_EQ(node->firstPolygon, node->children[0]->firstPolygon);
        EXPECT_EQ(node->endPolygon, node->children[7]->endPolygon);
    }

    // Each polygon sits in the first leaf, in walk order, holding one of its vertices.
    for (int p : wantPolygons) {
        int first = std::numeric_limits<int>::max();
        for (int v : mesh.polygons[p].v) first = std::min(first, leafOfVertex.at(v));
        EXPECT_EQ(mesh.polygonLeaf[p], first) << p;
    }
    // Within a leaf the polygons are met through its vertices (in the order
    // they were added, the reverse of their range) and their polygons (table
    // order); the range lists them last met first. (A leaf made by pruning
    // joins the ranges of several.)
    for (size_t k = 0; k < leaves.size(); ++k) {
        const Node* leaf = leaves[k];
        if (leaf->depth < depth) continue;
        std::vector<int> met;
        std::set<int> taken;
        for (int i = leaf->endVertex - 1; i >= leaf->firstVertex; --i) {
            const int v = mesh.visibleVertices[i];
            for (int j = 0; j < mesh.GetVertexPolygonCount(v); ++j) {
                const int p = mesh.GetVertexPolygons(v)[j];
                if (mesh.polygonLeaf[p] == static_cast<int>(k) && taken.insert(p).second) met.push_back(p);
            }
        }
        std::vector<int> range(mesh.visiblePolygons.begin() + leaf->firstPolygon,
                               mesh.visiblePolygons.begin() + leaf->endPolygon);
        std::reverse(range.begin(), range.end());
        EXPECT_EQ(range, met) << "leaf " << k;
    }
    return leafOfVertex;
}

// Vertex and normal boxes of every leaf: exactly the corners (resolved) and
// polygon normals around its vertices, the vertex box widened by the margin;
// inner nodes hold the union of their children's boxes.
void CheckBounds(TestMesh& mesh)
{
    for (Node* leaf : mesh.leafNodes) {
        if (leaf->VertexRangeCount() == 0) continue;
        float min[3], max[3], nmin[3], nmax[3];
        bool first = true;
        for (int i = leaf->firstVertex; i < leaf->endVertex; ++i) {
            const int v = mesh.visibleVertices[i];
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
                for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
                    if (mesh.vGetPolyV(p, c) != v) continue;
                    for (int w : mesh.polygons[p].v)
                        for (int axis = 0; axis < 3; ++axis) {
                            const float x = mesh.resolvedVertices.Element(w)[axis];
                            const float n = mesh.polygonNormals.Element(p)[axis];
                            min[axis] = first ? x : std::min(min[axis], x);
                            max[axis] = first ? x : std::max(max[axis], x);
                            nmin[axis] = first ? n : std::min(nmin[axis], n);
                            nmax[axis] = first ? n : std::max(nmax[axis], n);
                            if (axis == 2) first = false;
                        }
                }
            }
        }
        ASSERT_FALSE(first);
        const float margin = 0.0001f * mesh.boundsDiagonal / std::ldexp(1.0f, leaf->depth);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(leaf->vertexBoundsMin[axis], min[axis] - margin);
            EXPECT_EQ(leaf->vertexBoundsMax[axis], max[axis] + margin);
            EXPECT_EQ(leaf->normalBoundsMin[axis], nmin[axis]);
            EXPECT_EQ(leaf->normalBoundsMax[axis], nmax[axis]);
        }
        EXPECT_TRUE(leaf->boundsInitialised);
    }
    for (Node* node : AllNodes(mesh.GetOctree())) {
        if (!node->HasChildren() || node->VertexRangeCount() == 0) continue;
        float min[3] = {INFINITY, INFINITY, INFINITY}, max[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (Node* child : node->children) {
            if (child->VertexRangeCount() == 0) continue;
            for (int axis = 0; axis < 3; ++axis) {
                min[axis] = std::min(min[axis], child->vertexBoundsMin[axis]);
                max[axis] = std::max(max[axis], child->vertexBoundsMax[axis]);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(node->vertexBoundsMin[axis], min[axis]);
            EXPECT_EQ(node->vertexBoundsMax[axis], max[axis]);
        }
    }
}

TEST(MeshOctree, RangesCoverEveryVisibleElementOnceOnRandomMeshes)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        for (int depth : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " depth " << depth);
            TestMesh mesh;
            BuildRandom(mesh, seed, 300 + 150 * static_cast<int>(seed), 400);
            mesh.SetMaxOctreeDepth(depth);
            mesh.RecalculateNormals(false);
            mesh.BuildOctree();
            CheckOctree(mesh, depth);
            CheckBounds(mesh);
        }
    }
}

// A pass over the whole tree meets every polygon once, in polygon order; a
// pass over part of it meets the polygons leaf by leaf. Both must give every
// leaf the boxes the reference above computes.
TEST(MeshOctree, BoundsOfPartOfTheTreeMatchTheWholeTreePass)
{
    TestMesh mesh;
    BuildRandom(mesh, 5, 2000, 2400);
    mesh.SetMaxOctreeDepth(3);
    mesh.RecalculateNormals(false);
    mesh.BuildOctree();
    CheckBounds(mesh);
    auto leafBoxes = [&] {
        std::vector<float> boxes;
        for (Node* leaf : mesh.leafNodes) {
            boxes.insert(boxes.end(), leaf->vertexBoundsMin, leaf->vertexBoundsMin + 3);
            boxes.insert(boxes.end(), leaf->vertexBoundsMax, leaf->vertexBoundsMax + 3);
            boxes.insert(boxes.end(), leaf->normalBoundsMin, leaf->normalBoundsMin + 3);
            boxes.insert(boxes.end(), leaf->normalBoundsMax, leaf->normalBoundsMax + 3);
        }
        return boxes;
    };
    const std::vector<float> whole = leafBoxes();
    for (Node* leaf : mesh.leafNodes) {
        if (leaf->VertexRangeCount() == 0) continue;
        for (int axis = 0; axis < 3; ++axis)
            leaf->vertexBoundsMin[axis] = leaf->vertexBoundsMax[axis] = leaf->normalBoundsMin[axis] =
                leaf->normalBoundsMax[axis] = 1e9f;
        leaf->boundsInitialised = false;
    }
    ASSERT_TRUE(mesh.GetOctree()->HasChildren());
    for (Node* child : mesh.GetOctree()->children) {
        // Each child holds far less than half the vertices: the leaf-by-leaf pass.
        ASSERT_LT(child->VertexRangeCount() * 2, mesh.GetVisibleVertexCount());
        mesh.RecalculateOctreePolyBoundsRecurse(child, nullptr, nullptr);
    }
    EXPECT_EQ(leafBoxes(), whole);
}

TEST(MeshOctree, SameTreeForAnyNumberOfThreads)
{
    std::vector<std::vector<int32_t>> arrays;
    std::vector<std::vector<float>> boxes;
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TestMesh mesh;
        BuildRandom(mesh, 99, 20000, 24000);
        mesh.SetMaxOctreeDepth(4);
        mesh.RecalculateNormals(false);
        mesh.BuildOctree();
        std::vector<int32_t> all = Listed(mesh.visibleVertices);
        all.insert(all.end(), mesh.visiblePolygons.begin(), mesh.visiblePolygons.end());
        all.insert(all.end(), mesh.polygonLeaf.begin(), mesh.polygonLeaf.end());
        std::vector<float> box;
        for (Node* node : AllNodes(mesh.GetOctree())) {
            box.insert(box.end(), node->vertexBoundsMin, node->vertexBoundsMin + 3);
            box.insert(box.end(), node->vertexBoundsMax, node->vertexBoundsMax + 3);
            box.insert(box.end(), node->normalBoundsMin, node->normalBoundsMin + 3);
            box.push_back(float(node->firstVertex));
        }
        arrays.push_back(all);
        boxes.push_back(box);
    }
    EXPECT_EQ(arrays[0], arrays[1]);
    EXPECT_EQ(arrays[0], arrays[2]);
    EXPECT_EQ(boxes[0], boxes[1]);
    EXPECT_EQ(boxes[0], boxes[2]);
}

TEST(MeshOctree, DepthZeroIsOneLeafWithEverything)
{
    TestMesh mesh;
    BuildRandom(mesh, 7, 50, 60);
    mesh.SetMaxOctreeDepth(0);
    mesh.BuildOctree();
    ASSERT_EQ(mesh.leafNodes.size(), 1u);
    Node* root = mesh.GetOctree();
    EXPECT_EQ(mesh.leafNodes[0], root);
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(root->firstVertex, 0);
    EXPECT_EQ(root->endVertex, static_cast<int>(VisibleVertexSet(mesh).size()));
    EXPECT_EQ(root->firstPolygon, 0);
    EXPECT_EQ(root->endPolygon, static_cast<int>(VisiblePolygonSet(mesh).size()));
    // One leaf: every polygon in its visible order, reversed (the leaf hands
    // out its gathered lists last first).
    std::vector<int32_t> expected;
    std::set<int> seen;
    std::vector<int> gathered;
    for (int v : std::set<int>(VisibleVertexSet(mesh)))
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int corner : mesh.polygons[p].v)
                if (corner == v && !mesh.polygons[p].hidden && seen.insert(p).second) gathered.push_back(p);
    expected.assign(gathered.rbegin(), gathered.rend());
    EXPECT_EQ(Listed(mesh.visiblePolygons), expected);
}

// A mesh whose box is [0, 2]^3: eight corner vertices, extra vertices given
// by the test, each vertex in one triangle with its two successors.
void BuildPoints(TestMesh& mesh, const std::vector<float>& extra)
{
    std::vector<float> positions = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2};
    positions.insert(positions.end(), extra.begin(), extra.end());
    const int n = static_cast<int>(positions.size() / 3);
    std::vector<TestPolygon> polygons;
    for (int v = 0; v + 2 < n; v += 3) polygons.push_back(TestPolygon({v, v + 1, v + 2}));
    if (n % 3) polygons.push_back(TestPolygon({n - 3, n - 2, n - 1}));
    mesh.Build(positions, std::move(polygons));
}

int LeafIndexOfVertex(TestMesh& mesh, int v)
{
    for (size_t k = 0; k < mesh.leafNodes.size(); ++k)
        for (int i = mesh.leafNodes[k]->firstVertex; i < mesh.leafNodes[k]->endVertex; ++i)
            if (mesh.visibleVertices[i] == v) return static_cast<int>(k);
    return -1;
}

TEST(MeshOctree, BoundaryVerticesGoToTheLowerIndexedChild)
{
    TestMesh mesh;
    // Vertex 8 on the x boundary between children 0 and 1, vertex 9 on the
    // y boundary between 1 and 2, vertex 10 on all three boundaries (child 0),
    // vertex 11 on the z boundary between 2 and 6; plus filler vertices.
    BuildPoints(mesh, {1, 0.5f, 0.5f, 1.5f, 1, 0.5f, 1, 1, 1, 1.5f, 1.5f, 1, 0.2f, 0.2f, 0.2f, 1.8f, 1.8f, 1.8f});
    mesh.SetMaxOctreeDepth(1);
    mesh.BuildOctree();
    ASSERT_TRUE(mesh.GetOctree()->HasChildren());
    Node* const* children = mesh.GetOctree()->children;
    const std::vector<std::pair<int, int>> cases = {{8, 0}, {9, 1}, {10, 0}, {11, 2}, {0, 0}, {6, 6}};
    for (auto [vertex, child] : cases) {
        SCOPED_TRACE(vertex);
        const int k = LeafIndexOfVertex(mesh, vertex);
        ASSERT_GE(k, 0);
        EXPECT_EQ(mesh.leafNodes[k], children[child]);
    }
}

TEST(MeshOctree, SubtreesBelowTenVerticesArePruned)
{
    // Depth 2 over [0, 2]^3: child 0 gets 9 extra vertices (plus corner 0:
    // 10 in all), child 6 gets 9 (plus corner 6: 10), child 2 gets 8 (plus
    // corner 2: 9).
    std::vector<float> extra;
    auto cloud = [&](float x, float y, float z, int n) {
        for (int i = 0; i < n; ++i) extra.insert(extra.end(), {x + 0.05f * i, y + 0.03f * i, z + 0.02f * i});
    };
    cloud(0.3f, 0.3f, 0.3f, 9);
    cloud(1.3f, 1.3f, 1.3f, 9);
    cloud(1.3f, 1.3f, 0.3f, 8);
    TestMesh mesh;
    BuildPoints(mesh, extra);
    mesh.SetMaxOctreeDepth(2);
    mesh.BuildOctree();
    Node* root = mesh.GetOctree();
    ASSERT_TRUE(root->HasChildren());
    EXPECT_EQ(root->children[0]->VertexRangeCount(), 10);
    EXPECT_TRUE(root->children[0]->HasChildren());
    EXPECT_EQ(root->children[6]->VertexRangeCount(), 10);
    EXPECT_TRUE(root->children[6]->HasChildren());
    EXPECT_EQ(root->children[2]->VertexRangeCount(), 9);
    EXPECT_FALSE(root->children[2]->HasChildren());
    EXPECT_EQ(root->children[1]->VertexRangeCount(), 1);
    EXPECT_FALSE(root->children[1]->HasChildren());
    CheckOctree(mesh, 2);
}

TEST(MeshOctree, APolygonOverThreeLeavesIsListedOnceInTheFirst)
{
    TestMesh mesh;
    // Extra vertices 8, 9 and 10 lie in children 6, 1 and 4; the triangle
    // (8, 9, 10) belongs to child 1, the first of them in walk order.
    BuildPoints(mesh, {1.5f, 1.5f, 1.5f, 1.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.5f});
    mesh.SetMaxOctreeDepth(1);
    // Keep the children: prune would merge everything below 10 vertices.
    mesh.polygons = {TestPolygon({8, 9, 10}), TestPolygon({0, 1, 2}), TestPolygon({3, 4, 5}), TestPolygon({6, 7, 8})};
    mesh.SetPolygonCount(4);
    mesh.BuildOctree();
    // 11 vertices: the root keeps its eight children.
    Node* root = mesh.GetOctree();
    ASSERT_TRUE(root->HasChildren());
    int listed = 0;
    for (int32_t p : mesh.visiblePolygons) listed += p == 0;
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(mesh.leafNodes[mesh.polygonLeaf[0]], root->children[1]);
}

TEST(MeshOctree, BottomLevelListRestartsOnlyAtTheRoot)
{
    TestMesh mesh;
    BuildGrid(mesh, 20, 20);
    mesh.SetMaxOctreeDepth(2);
    mesh.BuildOctree();
    const std::vector<Node*> leaves = mesh.leafNodes;
    Node* inner = nullptr;
    for (Node* child : mesh.GetOctree()->children)
        if (child->HasChildren()) inner = child;
    ASSERT_NE(inner, nullptr);
    mesh.GenerateBottomLevelOctreeNodeList(inner);
    EXPECT_EQ(mesh.leafNodes.size(), leaves.size() + 8);
    EXPECT_EQ(mesh.leafNodes.back(), inner->children[7]);
    mesh.GenerateBottomLevelOctreeNodeList(mesh.GetOctree());
    EXPECT_EQ(mesh.leafNodes, leaves);
    EXPECT_EQ(mesh.GetBottomLevelOctreeNodeList(), leaves);
    TVX_Queue<Node*> queue = mesh.GetBottomLevelOctreeNodeQueue();
    EXPECT_EQ(std::vector<Node*>(queue.elements.begin(), queue.elements.end()), leaves);
}

TEST(MeshOctree, AllVisibleListsPlaceHiddenAndEmptyPolygonsToo)
{
    TestMesh mesh;
    BuildRandom(mesh, 11, 200, 300, 0.3f);
    mesh.polygons[17].v.clear();  // no corner at all
    mesh.InvalidateVertexPolygons();
    mesh.SetMaxOctreeDepth(3);
    mesh.BuildVisiblePolygons(true);  // every polygon listed, hidden ones included
    mesh.BuildOctree();
    ASSERT_EQ(mesh.visiblePolygons.size(), 300u);
    std::vector<int32_t> sorted = Listed(mesh.visiblePolygons);
    std::sort(sorted.begin(), sorted.end());
    for (int p = 0; p < 300; ++p) ASSERT_EQ(sorted[p], p);
    for (int p = 0; p < 300; ++p) EXPECT_GE(mesh.polygonLeaf[p], 0) << p;
    // The polygon without corners went to the last leaf.
    EXPECT_EQ(mesh.polygonLeaf[17], static_cast<int>(mesh.leafNodes.size()) - 1);
}

TEST(MeshOctree, StrayPositionsAndDepthsStayBounded)
{
    TestMesh mesh;
    BuildRandom(mesh, 12, 100, 120);
    mesh.baseVertices.Element(5)[0] = std::numeric_limits<float>::quiet_NaN();
    mesh.SetMaxOctreeDepth(40);
    mesh.BuildOctree();
    int deepest = 0;
    for (Node* node : AllNodes(mesh.GetOctree())) deepest = std::max(deepest, node->depth);
    EXPECT_LE(deepest, TVX_MeshRoot::kDeepestOctreeDepth);
    EXPECT_EQ(mesh.visibleVertices.size(), VisibleVertexSet(mesh).size());
    EXPECT_GE(LeafIndexOfVertex(mesh, 5), 0);
}

TEST(MeshOctree, EmptyMeshGetsARootAndNoRanges)
{
    TestMesh mesh;
    mesh.Build({}, {});
    mesh.BuildOctree();
    ASSERT_TRUE(mesh.IsOctreeValid());
    EXPECT_EQ(mesh.GetOctree()->firstVertex, -1);
    EXPECT_EQ(mesh.GetOctree()->cellMax[0], 0.0f);
    for (Node* leaf : mesh.leafNodes) EXPECT_EQ(leaf->VertexRangeCount(), 0);
    mesh.RecalculateOctreePolyBounds();
}

// The boxes of a mesh small enough to work out by hand: its box is 2 x 3 x 6,
// a diagonal of 7, so a leaf's vertex box is widened by 0.0001 x 7 / 2^depth:
// 0.0007 at depth 0, 0.00035 at depth 1, where the leaves stay when the
// depth allowed is 3 (each octant holds 6 vertices, fewer than 10, and is
// pruned), not the 0.0000875 of depth 3. Two triangles in the lowest octant
// and two in the highest, all flat in z (normals along z, opposite in the
// lowest). The expected numbers are written out, not computed from the
// formula; the build rounds in float, so they are compared to within four
// units in the last place.
TEST(MeshOctree, LeafBoxesOfASmallBoxAsWorkedOutByHand)
{
    const std::vector<float> positions = {
        0, 0, 0,  0.75f, 0, 0,  0, 1.25f, 0,                     // lowest octant, z = 0
        0.5f, 0.5f, 2.5f,  0.25f, 1, 2.5f,  0.75f, 1, 2.5f,      // lowest octant, z = 2.5, turned over
        2, 3, 6,  1.25f, 3, 6,  2, 1.75f, 6,                     // highest octant, z = 6
        1.5f, 2, 3.5f,  1.75f, 2.5f, 3.5f,  1.25f, 2.5f, 3.5f};  // highest octant, z = 3.5
    struct Box {
        float min[3], max[3];
    };
    struct Case {
        int maxDepth;
        int leafDepth;
        Box low, high, root;  // the vertex boxes of the two leaves and of the root
    };
    const Case cases[] = {
        {0, 0, {}, {}, {{-0.0007f, -0.0007f, -0.0007f}, {2.0007f, 3.0007f, 6.0007f}}},
        {1, 1, {{-0.00035f, -0.00035f, -0.00035f}, {0.75035f, 1.25035f, 2.50035f}},
         {{1.24965f, 1.74965f, 3.49965f}, {2.00035f, 3.00035f, 6.00035f}},
         {{-0.00035f, -0.00035f, -0.00035f}, {2.00035f, 3.00035f, 6.00035f}}},
        {3, 1, {{-0.00035f, -0.00035f, -0.00035f}, {0.75035f, 1.25035f, 2.50035f}},
         {{1.24965f, 1.74965f, 3.49965f}, {2.00035f, 3.00035f, 6.00035f}},
         {{-0.00035f, -0.00035f, -0.00035f}, {2.00035f, 3.00035f, 6.00035f}}},
    };
    const auto expectBox = [](const Node* node, const Box& box) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(axis);
            EXPECT_FLOAT_EQ(node->vertexBoundsMin[axis], box.min[axis]);
            EXPECT_FLOAT_EQ(node->vertexBoundsMax[axis], box.max[axis]);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth allowed " << c.maxDepth);
        TestMesh mesh;
        mesh.Build(positions, {TestPolygon({0, 1, 2}), TestPolygon({3, 4, 5}), TestPolygon({6, 7, 8}),
                               TestPolygon({9, 10, 11})});
        ASSERT_EQ(mesh.boundsDiagonal, 7.0f);
        mesh.SetMaxOctreeDepth(c.maxDepth);
        mesh.RecalculateNormals(false);
        mesh.BuildOctree();
        const Node* root = mesh.GetOctree();
        ASSERT_NE(root, nullptr);
        expectBox(root, c.root);
        const int low = LeafIndexOfVertex(mesh, 0), high = LeafIndexOfVertex(mesh, 6);
        ASSERT_GE(low, 0);
        ASSERT_GE(high, 0);
        const Node* lowLeaf = mesh.leafNodes[low];
        const Node* highLeaf = mesh.leafNodes[high];
        EXPECT_EQ(lowLeaf->depth, c.leafDepth);
        EXPECT_EQ(highLeaf->depth, c.leafDepth);
        if (c.leafDepth == 0) {
            EXPECT_EQ(lowLeaf, root);
            EXPECT_EQ(highLeaf, root);
            continue;
        }
        EXPECT_EQ(lowLeaf->VertexRangeCount(), 6);
        EXPECT_EQ(highLeaf->VertexRangeCount(), 6);
        {
            SCOPED_TRACE("lowest octant");
            expectBox(lowLeaf, c.low);
        }
        {
            SCOPED_TRACE("highest octant");
            expectBox(highLeaf, c.high);
        }
        // Normal boxes: along z only; both ways in the lowest octant, one way
        // in the highest.
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_EQ(lowLeaf->normalBoundsMin[axis], 0.0f);
            EXPECT_EQ(lowLeaf->normalBoundsMax[axis], 0.0f);
            EXPECT_EQ(highLeaf->normalBoundsMin[axis], 0.0f);
            EXPECT_EQ(highLeaf->normalBoundsMax[axis], 0.0f);
        }
        EXPECT_EQ(lowLeaf->normalBoundsMin[2], -1.0f);
        EXPECT_EQ(lowLeaf->normalBoundsMax[2], 1.0f);
        EXPECT_EQ(highLeaf->normalBoundsMin[2], highLeaf->normalBoundsMax[2]);
        EXPECT_EQ(std::fabs(highLeaf->normalBoundsMax[2]), 1.0f);
    }
}

TEST(MeshOctree, BoundsFollowMovedVertices)
{
    TestMesh mesh;
    BuildGrid(mesh, 12, 12);
    mesh.SetMaxOctreeDepth(3);
    mesh.RecalculateNormals(false);
    mesh.BuildOctree();
    CheckBounds(mesh);
    // Lift half the grid; only the bounds pass runs again.
    Node* root = mesh.GetOctree();
    for (int v = 0; v < mesh.GetVertexCount(); v += 2) mesh.resolvedVertices.Element(v)[2] = 0.25f * float(v % 7);
    mesh.RecalculateNormals(false);
    mesh.RecalculateOctreePolyBounds();
    EXPECT_EQ(mesh.GetOctree(), root);
    CheckBounds(mesh);
    EXPECT_GT(root->vertexBoundsMax[2], 1.4f);
}

TEST(MeshOctree, DisplayInvalidationFromAPolygonTouchesItsLeafOnly)
{
    TestMesh mesh;
    BuildGrid(mesh, 16, 16);
    mesh.SetMaxOctreeDepth(3);
    mesh.BuildOctree();
    unsigned int name = 1;
    for (Node* node : AllNodes(mesh.GetOctree())) {
        GiveList(node, name++);
        node->flags |= Node::kDisplacementValid;
    }
    auto listed = [&] {
        int n = 0;
        for (Node* node : AllNodes(mesh.GetOctree())) n += node->displayList->listName != 0;
        return n;
    };
    const int all = listed();
    Node* leaf = mesh.leafNodes[mesh.polygonLeaf[37]];
    mesh.InvalidateOctreeNodeDisplayFromPolygon(37);
    EXPECT_EQ(leaf->displayList->listName, 0u);
    EXPECT_FALSE(leaf->flags & Node::kDisplacementValid);
    EXPECT_EQ(listed(), all - 1);
    EXPECT_TRUE(mesh.GetOctree()->flags & Node::kDisplacementValid);
    mesh.InvalidateOctreeNodeDisplayFromPolygon(-1);    // nothing
    mesh.InvalidateOctreeNodeDisplayFromPolygon(9999);  // nothing
    EXPECT_EQ(listed(), all - 1);

    mesh.InvalidateAllOctreeNodeDisplayLists();
    EXPECT_EQ(listed(), 0);
    for (Node* node : AllNodes(mesh.GetOctree())) EXPECT_FALSE(node->flags & Node::kDisplacementValid);

    // A polygon asks for the octree when there is none.
    mesh.InvalidateOctree();
    mesh.InvalidateOctreeNodeDisplayFromPolygon(3);
    EXPECT_TRUE(mesh.IsOctreeValid());
}

// ---- The octree against the plain build ---------------------------------------------

// The octree of `mesh` as the plain build makes it from the visible lists
// given (the mesh's lists before its build): the whole tree subdivided to the
// full depth, every vertex walked down from the root, the polygons gathered
// by one walk over the leaves, the lists handed out leaf by leaf (each last
// first), then every subtree below ten vertices pruned and the boxes
// computed leaf by leaf. Only the node's own interface is used.
struct PlainOctree {
    std::unique_ptr<Node> root;
    std::vector<Node*> leaves;
    std::vector<int32_t> visibleVertices, visiblePolygons, polygonLeaf;
    std::vector<uint8_t> custom;  // the polygons' custom flags after the build
};

void CollectPlainLeaves(Node* node, std::vector<Node*>& leaves)
{
    if (!node->HasChildren()) {
        leaves.push_back(node);
        return;
    }
    for (Node* child : node->children) CollectPlainLeaves(child, leaves);
}

void GrowPlainBox(float* min, float* max, const float* point, bool& first)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (first || point[axis] < min[axis]) min[axis] = point[axis];
        if (first || point[axis] > max[axis]) max[axis] = point[axis];
    }
    first = false;
}

// The first child (index order) whose cell holds the point, boundaries
// inclusive; else the one with the nearest cell centre (the first on a tie,
// and for a point that is not a number).
Node* PlainLeafOf(Node* node, const float* point)
{
    while (node->HasChildren()) {
        Node* chosen = nullptr;
        for (Node* child : node->children)
            if (Tarvix_BoxPointCollision3(point, child->cellMin, child->cellMax)) {
                chosen = child;
                break;
            }
        if (!chosen) {
            float best = 0.0f;
            for (Node* child : node->children) {
                float distance = 0.0f;
                for (int axis = 0; axis < 3; ++axis) {
                    const float d = point[axis] - (child->cellMin[axis] + child->cellMax[axis]) * 0.5f;
                    distance += d * d;
                }
                if (!chosen || distance < best) {
                    chosen = child;
                    best = distance;
                }
            }
        }
        node = chosen;
    }
    return node;
}

void SpanChildren(Node* node)
{
    if (!node->HasChildren()) return;
    for (Node* child : node->children) SpanChildren(child);
    node->firstVertex = node->children[0]->firstVertex;
    node->endVertex = node->children[7]->endVertex;
    node->firstPolygon = node->children[0]->firstPolygon;
    node->endPolygon = node->children[7]->endPolygon;
}

void PrunePlain(Node* node)
{
    if (!node->HasChildren()) return;
    if (node->VertexRangeCount() < 10) {
        node->DeleteChildren();
        return;
    }
    for (Node* child : node->children) PrunePlain(child);
}

PlainOctree BuildPlainOctree(TestMesh& mesh, const std::vector<int32_t>& vertexList,
                             const std::vector<int32_t>& polygonList)
{
    PlainOctree out;
    const int vertexCount = mesh.GetVertexCount(), polygonCount = mesh.GetPolygonCount();
    float min[3] = {}, max[3] = {};
    bool first = true;
    for (int v : vertexList)
        if (v >= 0 && v < vertexCount) GrowPlainBox(min, max, mesh.baseVertices.Element(v), first);
    out.root = std::make_unique<Node>(nullptr, min, max);
    out.root->mesh = &mesh;
    out.root->Subdivide(std::clamp(mesh.GetMaxOctreeDepth(), 0, TVX_MeshRoot::kDeepestOctreeDepth));
    for (int v : vertexList)
        if (v >= 0 && v < vertexCount) PlainLeafOf(out.root.get(), mesh.baseVertices.Element(v))->AddVertex(v);

    std::vector<Node*> full;
    CollectPlainLeaves(out.root.get(), full);
    out.custom = mesh.custom;
    std::vector<uint8_t> pending(static_cast<size_t>(polygonCount), 0);
    for (int p : polygonList) pending[p] = 1;
    for (Node* leaf : full)
        for (int i = 0; i < leaf->vertices.count; ++i)
            for (int k = 0; k < mesh.GetVertexPolygonCount(leaf->vertices[i]); ++k) {
                const int p = mesh.GetVertexPolygons(leaf->vertices[i])[k];
                if (!pending[p]) continue;
                pending[p] = 0;
                leaf->AddPolygon(p);
            }
    for (int p : polygonList)
        if (pending[p]) {
            pending[p] = 0;
            full.back()->AddPolygon(p);
        }
    for (int p : polygonList) out.custom[p] = 1;

    out.visibleVertices = vertexList;
    out.visiblePolygons = polygonList;
    out.polygonLeaf.assign(static_cast<size_t>(polygonCount), -1);
    if (vertexCount == 0) {
        // Nothing to order or prune: the full tree stays, lists and all.
        out.leaves = full;
    } else {
        size_t vertexAt = 0, polygonAt = 0;
        for (Node* leaf : full) {
            leaf->firstVertex = static_cast<int32_t>(vertexAt);
            leaf->firstPolygon = static_cast<int32_t>(polygonAt);
            for (int i = leaf->vertices.count - 1; i >= 0; --i) out.visibleVertices[vertexAt++] = leaf->vertices[i];
            for (int i = leaf->polygons.count - 1; i >= 0; --i) out.visiblePolygons[polygonAt++] = leaf->polygons[i];
            leaf->endVertex = static_cast<int32_t>(vertexAt);
            leaf->endPolygon = static_cast<int32_t>(polygonAt);
            leaf->CleanTempLists();
        }
        SpanChildren(out.root.get());
        PrunePlain(out.root.get());
        CollectPlainLeaves(out.root.get(), out.leaves);
        for (size_t k = 0; k < out.leaves.size(); ++k)
            for (int i = out.leaves[k]->firstPolygon; i < out.leaves[k]->endPolygon; ++i)
                out.polygonLeaf[out.visiblePolygons[i]] = static_cast<int32_t>(k);
    }

    // Boxes: every polygon around a leaf's vertices, taken once.
    for (Node* leaf : out.leaves) {
        ++leaf->geometryStamp;
        if (leaf->VertexRangeCount() == 0) continue;
        std::set<int> seen;
        bool firstCorner = true, firstNormal = true;
        for (int i = leaf->firstVertex; i < leaf->endVertex; ++i) {
            const int v = out.visibleVertices[i];
            for (int k = 0; k < mesh.GetVertexPolygonCount(v); ++k) {
                const int p = mesh.GetVertexPolygons(v)[k];
                if (!seen.insert(p).second) continue;
                for (int w : mesh.polygons[p].v)
                    GrowPlainBox(leaf->vertexBoundsMin, leaf->vertexBoundsMax, mesh.resolvedVertices.Element(w),
                                 firstCorner);
                if (p < mesh.polygonNormals.count)
                    GrowPlainBox(leaf->normalBoundsMin, leaf->normalBoundsMax, mesh.polygonNormals.Element(p),
                                 firstNormal);
            }
        }
        const float margin = 0.0001f * mesh.boundsDiagonal / std::ldexp(1.0f, leaf->depth);
        for (int axis = 0; axis < 3; ++axis) {
            if (firstCorner) {
                leaf->vertexBoundsMin[axis] = leaf->cellMin[axis];
                leaf->vertexBoundsMax[axis] = leaf->cellMax[axis];
            } else {
                leaf->vertexBoundsMin[axis] -= margin;
                leaf->vertexBoundsMax[axis] += margin;
            }
        }
        leaf->boundsInitialised = true;
        for (Node* up = leaf->parent; up; up = up->parent) {
            const bool start = !up->boundsInitialised;
            for (int axis = 0; axis < 3; ++axis) {
                up->vertexBoundsMin[axis] = start ? leaf->vertexBoundsMin[axis]
                                                  : std::min(up->vertexBoundsMin[axis], leaf->vertexBoundsMin[axis]);
                up->vertexBoundsMax[axis] = start ? leaf->vertexBoundsMax[axis]
                                                  : std::max(up->vertexBoundsMax[axis], leaf->vertexBoundsMax[axis]);
                up->normalBoundsMin[axis] = start ? leaf->normalBoundsMin[axis]
                                                  : std::min(up->normalBoundsMin[axis], leaf->normalBoundsMin[axis]);
                up->normalBoundsMax[axis] = start ? leaf->normalBoundsMax[axis]
                                                  : std::max(up->normalBoundsMax[axis], leaf->normalBoundsMax[axis]);
            }
            up->boundsInitialised = true;
        }
    }
    return out;
}

// Floats compared by their bits: a cell may be NaN, and -0 is not 0 here.
std::vector<uint32_t> Bits(const float* values, int n)
{
    std::vector<uint32_t> bits(static_cast<size_t>(n));
    std::memcpy(bits.data(), values, sizeof(float) * static_cast<size_t>(n));
    return bits;
}

// Node by node, in walk order: shape, cells, boxes, ranges, flags, build lists.
void ExpectSameTree(const Node* got, const Node* want, const Node* gotParent, const Node* wantParent,
                    const std::string& path)
{
    SCOPED_TRACE("node " + path);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->HasChildren(), want->HasChildren());
    EXPECT_EQ(got->parent, gotParent);
    ASSERT_EQ(want->parent, wantParent);
    EXPECT_EQ(got->depth, want->depth);
    EXPECT_EQ(got->flags, want->flags);
    EXPECT_EQ(got->mesh, want->mesh);
    EXPECT_EQ(got->onDelete, want->onDelete);
    EXPECT_EQ(got->displayList, nullptr);
    EXPECT_EQ(got->attachment, nullptr);
    EXPECT_EQ(Bits(got->cellMin, 3), Bits(want->cellMin, 3));
    EXPECT_EQ(Bits(got->cellMax, 3), Bits(want->cellMax, 3));
    EXPECT_EQ(Bits(got->vertexBoundsMin, 3), Bits(want->vertexBoundsMin, 3));
    EXPECT_EQ(Bits(got->vertexBoundsMax, 3), Bits(want->vertexBoundsMax, 3));
    EXPECT_EQ(Bits(got->normalBoundsMin, 3), Bits(want->normalBoundsMin, 3));
    EXPECT_EQ(Bits(got->normalBoundsMax, 3), Bits(want->normalBoundsMax, 3));
    EXPECT_EQ(got->firstVertex, want->firstVertex);
    EXPECT_EQ(got->endVertex, want->endVertex);
    EXPECT_EQ(got->firstPolygon, want->firstPolygon);
    EXPECT_EQ(got->endPolygon, want->endPolygon);
    EXPECT_EQ(got->boundsInitialised, want->boundsInitialised);
    EXPECT_EQ(got->geometryStamp, want->geometryStamp);
    EXPECT_EQ(got->vertices.count, want->vertices.count);
    EXPECT_EQ(got->polygons.count, want->polygons.count);
    for (int i = 0; i < std::min(got->polygons.count, want->polygons.count); ++i)
        EXPECT_EQ(got->polygons[i], want->polygons[i]);
    if (!got->HasChildren()) return;
    for (int i = 0; i < 8; ++i)
        ExpectSameTree(got->children[i], want->children[i], got, want, path + std::to_string(i));
}

// Builds the mesh's octree and compares everything with the plain build
// from the same lists.
void ExpectPlainOctree(TestMesh& mesh)
{
    mesh.EnsureVisibleLookups();
    const std::vector<int32_t> vertexList = Listed(mesh.visibleVertices), polygonList = Listed(mesh.visiblePolygons);
    const PlainOctree want = BuildPlainOctree(mesh, vertexList, polygonList);
    mesh.BuildOctree();
    ASSERT_NE(mesh.GetOctree(), nullptr);
    ExpectSameTree(mesh.GetOctree(), want.root.get(), nullptr, nullptr, "r");
    ASSERT_EQ(mesh.leafNodes.size(), want.leaves.size());
    std::vector<Node*> walk;
    CollectPlainLeaves(mesh.GetOctree(), walk);
    EXPECT_EQ(mesh.leafNodes, walk);
    EXPECT_EQ(Listed(mesh.visibleVertices), want.visibleVertices);
    EXPECT_EQ(Listed(mesh.visiblePolygons), want.visiblePolygons);
    EXPECT_EQ(mesh.polygonLeaf, want.polygonLeaf);
    EXPECT_EQ(mesh.custom, want.custom);
}

// Vertices at every integer point of [0, 8]^3 (one in `step` of them,
// shuffled so the visible order is not the walk order), moved by `offset`
// and scaled by `scale`; triangles of successive vertices.
void BuildLattice(TestMesh& mesh, int step, float scale, float offset)
{
    std::vector<float> positions;
    int n = 0;
    for (int x = 0; x <= 8; ++x)
        for (int y = 0; y <= 8; ++y)
            for (int z = 0; z <= 8; ++z)
                if (n++ % step == 0)
                    positions.insert(positions.end(), {offset + scale * float(x), offset + scale * float(y),
                                                       offset + scale * float(z)});
    const int count = static_cast<int>(positions.size() / 3);
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[i] = (i * 37) % count;  // 37 is prime to every count used
    std::vector<TestPolygon> polygons;
    for (int i = 0; i + 2 < count; i += 2) polygons.push_back(TestPolygon({order[i], order[i + 1], order[i + 2]}));
    mesh.Build(positions, std::move(polygons));
}

// Two tight clouds in opposite corners of a large box and a few lone
// vertices: most octants are empty, small subtrees are pruned at every depth.
void BuildSparse(TestMesh& mesh)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> positions;
    for (int i = 0; i < 300; ++i) positions.insert(positions.end(), {unit(random), unit(random), unit(random)});
    for (int i = 0; i < 40; ++i)
        positions.insert(positions.end(), {99.0f + unit(random), 99.0f + unit(random), 99.0f + unit(random)});
    positions.insert(positions.end(), {100, 0, 0, 0, 100, 0, 50, 50, 50, 0.5f, 100, 100, 75, 12.5f, 37.5f});
    const int count = static_cast<int>(positions.size() / 3);
    std::vector<TestPolygon> polygons;
    std::uniform_int_distribution<int> vertex(0, count - 1);
    for (int p = 0; p < 500; ++p) polygons.push_back(TestPolygon({vertex(random), vertex(random), vertex(random)}));
    mesh.Build(positions, std::move(polygons));
}

// Faults this catches in a build that does not make the whole tree first:
// a vertex in another leaf than the walk from the root gives (midplanes,
// rounded midpoints, flat or infinite boxes, non-numbers), a subtree kept or
// pruned wrongly, ranges or list order that differ from handing out every
// full-depth leaf last first, a polygon in another leaf or listed twice,
// boxes, flags or stamps that differ.
TEST(MeshOctree, SameAsThePlainBuildOnEdgeCases)
{
    struct Case {
        const char* name;
        std::function<void(TestMesh&)> build;
        std::vector<int> depths;
    };
    const std::vector<Case> cases = {
        {"lattice on every midplane", [](TestMesh& m) { BuildLattice(m, 1, 1.0f, 0.0f); }, {1, 2, 3, 4}},
        {"sparse lattice, rounded midpoints", [](TestMesh& m) { BuildLattice(m, 7, 3.3f, 1024.7f); }, {3, 5}},
        {"flat grid", [](TestMesh& m) { BuildGrid(m, 30, 20); }, {0, 3, 4}},
        {"sparse clouds", BuildSparse, {2, 4, 6}},
        {"random, depths clamped", [](TestMesh& m) { BuildRandom(m, 31, 400, 500); }, {-3, 0, 1, 6, 40}},
        {"many hidden polygons", [](TestMesh& m) { BuildRandom(m, 32, 600, 700, 0.6f); }, {2, 3}},
        {"polygons with no vertex in a leaf",
         [](TestMesh& m) {
             BuildRandom(m, 33, 300, 360, 0.3f);
             m.polygons[17].v.clear();
             m.InvalidateVertexPolygons();
             m.BuildVisiblePolygons(true);  // hidden polygons listed too
             // Polygon 40's corners leave the vertex list: it has no leaf.
             for (int v : m.polygons[40].v) std::erase(m.visibleVertices, v);
         },
         {0, 2, 3}},
        {"a vertex that is not a number",
         [](TestMesh& m) {
             BuildRandom(m, 34, 200, 240);
             m.baseVertices.Element(3)[1] = std::numeric_limits<float>::quiet_NaN();
             m.baseVertices.Element(4)[0] = std::numeric_limits<float>::quiet_NaN();
         },
         {2, 4}},
        {"the first vertex not a number",
         [](TestMesh& m) {
             BuildRandom(m, 35, 200, 240);
             m.EnsureVisibleLookups();
             m.baseVertices.Element(m.visibleVertices[0])[2] = std::numeric_limits<float>::quiet_NaN();
         },
         {3}},
        {"infinite box",
         [](TestMesh& m) {
             BuildRandom(m, 36, 200, 240);
             m.baseVertices.Element(7)[0] = std::numeric_limits<float>::infinity();
             m.baseVertices.Element(8)[0] = -std::numeric_limits<float>::infinity();
             m.baseVertices.Element(9)[1] = 3e38f;
             m.baseVertices.Element(10)[1] = 2e38f;
         },
         {2, 3}},
        {"listed twice or out of range",
         [](TestMesh& m) {
             BuildRandom(m, 37, 200, 240);
             m.EnsureVisibleLookups();
             // As many entries as before (more would have the lists rebuilt).
             m.visibleVertices.resize(m.visibleVertices.size() - 3);
             m.visibleVertices.insert(m.visibleVertices.begin() + 5, m.visibleVertices[50]);
             m.visibleVertices.insert(m.visibleVertices.begin() + 9, -1);
             m.visibleVertices.insert(m.visibleVertices.begin() + 20, 100000);
             m.visiblePolygons.push_back(m.visiblePolygons[3]);
         },
         {1, 3}},
        {"no visible polygon", [](TestMesh& m) {
             BuildRandom(m, 38, 50, 60, 1.0f);
         },
         {0, 2}},
        {"no vertices", [](TestMesh& m) { m.Build({}, {TestPolygon(std::vector<int>{}), TestPolygon(std::vector<int>{})}); }, {0, 2}},
    };
    for (const Case& c : cases)
        for (int depth : c.depths) {
            SCOPED_TRACE(testing::Message() << c.name << ", depth " << depth);
            TestMesh mesh;
            mesh.SetMaxOctreeDepth(depth);
            c.build(mesh);
            mesh.RecalculateNormals(false);
            ExpectPlainOctree(mesh);
            // A second build starts from the reordered lists.
            ExpectPlainOctree(mesh);
        }
}

// A figure-sized mesh on 1, 2 and 8 slots: the passes that go to the pool
// (large enough to be cut into several slices) give what the plain build
// gives; also with polygons in several slices that have no corner in a leaf
// (their vertices left out of the list), which go to the last leaf.
TEST(MeshOctree, SameAsThePlainBuildOnAnyNumberOfThreads)
{
    for (int slots : {1, 2, 8})
        for (int depth : {4, 6})
            for (bool strays : {false, true}) {
                SCOPED_TRACE(testing::Message() << slots << " slots, depth " << depth << (strays ? ", strays" : ""));
                ScopedPool pool(slots);
                TestMesh mesh;
                BuildRandom(mesh, 77, 40000, 48000);
                mesh.SetMaxOctreeDepth(depth);
                mesh.RecalculateNormals(false);
                if (strays) {
                    mesh.BuildVisiblePolygons(true);  // hidden polygons listed too
                    for (int p : {40, 20000, 47999})
                        for (int v : mesh.polygons[static_cast<size_t>(p)].v) std::erase(mesh.visibleVertices, v);
                }
                ExpectPlainOctree(mesh);
            }
}

// Most vertices crowded into two opposite corners of the box: each crowd's
// subtree is cut into pieces on the pool, beside children that hold few
// vertices, and the leaves still come in the plain build's order.
TEST(MeshOctree, CrowdedCornersSplitOnThePoolAsThePlainBuild)
{
    for (int slots : {2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        TestMesh mesh;
        BuildRandom(mesh, 78, 120000, 100000);
        for (int v = 0; v < mesh.GetVertexCount(); ++v)
            if (v % 5 != 0)
                for (int axis = 0; axis < 3; ++axis) {
                    float& x = mesh.baseVertices.Element(v)[axis];
                    x = x * 0.2f + (v % 5 < 3 ? 3.5f : -3.5f);
                }
        mesh.SetMaxOctreeDepth(7);
        mesh.RecalculateNormals(false);
        ExpectPlainOctree(mesh);
    }
}

}  // namespace
