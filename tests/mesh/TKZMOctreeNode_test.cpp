#include "mesh/TKZMOctreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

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
        std::vector<int32_t> all = mesh.visibleVertices;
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
    EXPECT_EQ(mesh.visiblePolygons, expected);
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
    std::vector<int32_t> sorted = mesh.visiblePolygons;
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

}  // namespace
