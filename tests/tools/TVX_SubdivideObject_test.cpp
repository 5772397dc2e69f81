// The Subdivide Object button: a cube's level worked out by hand (vertex
// for vertex, quad for quad, plain and smoothed), where the figure goes and
// what replacing it does, and the whole scene byte for byte the same on 1,
// 2 and 8 worker slots for a real figure and for a mesh with sharp creases
// (split normals), triangles, a pentagon, a UV seam, a negative zero and a
// vertex no polygon uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ToolsFixture.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "support/ScopedPool.h"
#include "tools/TVX_Parameter.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace subdivide_object_test {

// ---- Every byte the scene keeps --------------------------------------------------------------

using Bytes = std::vector<unsigned char>;
using SceneBytes = std::map<std::string, Bytes>;  // section name -> bytes

class Recorder {
public:
    explicit Recorder(SceneBytes& into) : into(into) {}
    void Section(const std::string& name) { at = &into[name]; }
    template <class T>
    void Value(const T& value)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        at->insert(at->end(), p, p + sizeof value);
    }
    template <class T>
    void Array(const T* items, size_t count)
    {
        Value(count);
        if (count == 0) return;
        const auto* p = reinterpret_cast<const unsigned char*>(items);
        at->insert(at->end(), p, p + count * sizeof(T));
    }
    template <class Map>
    void VertexMap(const Map& map)
    {
        Value(map.count);
        Array(map.data, map.data ? map.GetByteSize() / sizeof(*map.data) : 0);
    }
    void Text(const char* text) { Array(text, std::strlen(text)); }
    void Node(const TVX_MeshRoot::OctreeNode* node)
    {
        Value(node != nullptr);
        if (!node) return;
        Value(node->depth);
        Value(node->flags);
        Array(node->vertexBoundsMin, 3);
        Array(node->vertexBoundsMax, 3);
        Array(node->cellMin, 3);
        Array(node->cellMax, 3);
        Array(node->normalBoundsMin, 3);
        Array(node->normalBoundsMax, 3);
        Value(node->firstPolygon);
        Value(node->endPolygon);
        Value(node->firstVertex);
        Value(node->endVertex);
        Value(node->displayList != nullptr);
        for (const TVX_MeshRoot::OctreeNode* child : node->children) Node(child);
    }

private:
    SceneBytes& into;
    Bytes* at = nullptr;
};

void RecordMesh(Recorder& r, const std::string& name, TVX_Mesh& m)
{
    r.Section(name + " counts");
    r.Value(m.GetVertexCount());
    r.Value(m.GetTVertexCount());
    r.Value(m.GetPolygonCount());
    const std::pair<const char*, const TVX_VertexMap3D*> maps[] = {
        {"base", &m.baseVertices},          {"resolved", &m.resolvedVertices},
        {"vertex normals", &m.vertexNormals}, {"polygon normals", &m.polygonNormals},
        {"split normals", &m.splitNormals}, {"original normals", &m.originalVertexNormals},
        {"working", &m.workingDisplacements}, {"morph cache", &m.allDeformationsMinusCurrent},
        {"displacement", &m.displacementDeltas}};
    for (const auto& [label, map] : maps) {
        r.Section(name + " " + label);
        r.VertexMap(*map);
    }
    r.Section(name + " texture vertices");
    r.VertexMap(m.textureVertices);
    r.Section(name + " selection");
    r.VertexMap(m.resolvedVertexSelection);
    r.Section(name + " polygons");
    for (int p = 0; p < m.GetPolygonCount(); ++p) {
        const TKZMPolygon& q = m.GetPolygon(p);
        r.Value(q.material);
        r.Value(q.group);
        r.Value(q.count);
        r.Value(q.resolvedSelection);
        r.Value(q.displayGroupFlags);
        for (int c = 0; c < q.count; ++c) {
            r.Value(q.points[c].v);
            r.Value(q.points[c].vt);
            r.Value(q.points[c].vn);
        }
    }
    r.Section(name + " vertex-to-polygons");
    r.Array(m.vertexPolygonStart.data(), m.vertexPolygonStart.size());
    r.Array(m.vertexPolygonItems.data(), m.vertexPolygonItems.size());
    r.Array(m.vertexPolygonCorners.data(), m.vertexPolygonCorners.size());
    r.Section(name + " visible lists");
    r.Value(m.visibleLookupsValid);
    r.Array(m.visibleVertices.data(), m.visibleVertices.size());
    r.Array(m.visiblePolygons.data(), m.visiblePolygons.size());
    r.Section(name + " octree");
    r.Value(m.maxOctreeDepth);
    r.Array(m.polygonLeaf.data(), m.polygonLeaf.size());
    r.Node(m.GetOctree());
    r.Section(name + " vertex and polygon flags");
    r.Array(m.vertexInfo.data(), m.vertexInfo.size());
    r.Array(m.polygonFlags.data(), m.polygonFlags.size());
    r.Section(name + " selection lists");
    r.Value(m.GetSelectedVertexCount());
    r.Section(name + " placement and bounds");
    for (const float* part : {m.boundsMin, m.boundsMax, m.boundsMinCopy, m.boundsMaxCopy, m.worldBoundsMin,
                              m.worldBoundsMax, m.translation, m.scale})
        r.Array(part, 3);
    r.Array(m.rotationMatrix, 16);
    r.Array(m.totalMatrix, 16);
    r.Value(m.boundsDiagonal);
    r.Section(name + " settings");
    r.Value(m.visibleDisplayGroups);
    r.Value(m.allDisplayGroups);
    r.Value(m.maxSmoothingAngle);
    r.Value(m.subDEnabled);
    r.Value(m.dynamicUVSubDivision);
    r.Value(m.smoothSubDLevels);
    r.Value(m.subDPolygonLimit);
    r.Value(m.maxSubDLevel);
    r.Value(m.subDsExist);
    r.Value(m.subDBaseVerticesValid);
    r.Value(m.GetSubD(0) != nullptr);
    r.Value(m.ForceColorTextureDisplay);
    r.Value(m.SymmetryAxis);
    r.Value(m.SymmetryOffset);
    r.Section(name + " symmetry");
    r.Value(m.activeSymmetry);
    r.Value(m.leanAndMean);
    const TVX_SymmetryMaps* symmetry = m.symmetryMaps.get();
    r.Value(symmetry != nullptr);
    if (symmetry) {
        for (const auto* list : {&symmetry->positiveVertices, &symmetry->negativeVertices,
                                 &symmetry->positivePolygons, &symmetry->negativePolygons})
            r.Array(list->data(), list->size());
        // Which of the mesh's own maps are the active ones.
        const int32_t* active[] = {m.activeVertexMap, m.activeInverseVertexMap, m.activePolygonMap,
                                   m.activeInversePolygonMap};
        for (const int32_t* pointer : active)
            r.Value(pointer == nullptr                             ? 0
                    : pointer == symmetry->positiveVertices.data() ? 1
                    : pointer == symmetry->negativeVertices.data() ? 2
                    : pointer == symmetry->positivePolygons.data() ? 3
                    : pointer == symmetry->negativePolygons.data() ? 4
                                                                   : 5);
    }
    r.Section(name + " groups and materials");
    for (int g = 0; g < m.groups->Count(); ++g) r.Text(m.groups->GetGroup(g)->GetName());
    for (int i = 0; i < m.materials->Count(); ++i) r.Text(m.materials->Get(i)->GetName());
}

}  // namespace subdivide_object_test

namespace {

// The figures the click runs on.
enum class Figure {
    Base,     // the base figure of the shared data (18486 quads)
    Creased,  // a generated mesh: sharp creases, triangles, a pentagon, a seam, -0, a loose vertex
    Cube,     // the cube of CubeSpec
};

// The cube [-1, 1]^3, its faces wound outwards, each face's corners on the
// texture vertices (0, 0), (1, 0), (1, 1), (0, 1) in turn.
MeshSpec CubeSpec()
{
    MeshSpec spec;
    spec.positions = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    spec.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    spec.textureVertices = {0, 0, 1, 0, 1, 1, 0, 1};
    spec.textureCorners.assign(6, {0, 1, 2, 3});
    return spec;
}

// 12 x 10 quads over 0..1 with every fourth row of vertices raised into a
// sharp ridge; two quads split into triangles, one merged with a triangle
// into a pentagon; the right half's texture vertices are copies (a seam);
// one coordinate is -0; one vertex no polygon uses; two groups and two
// materials.
MeshSpec CreasedSpec()
{
    constexpr int nx = 12, ny = 10;
    MeshSpec spec = GridSpec(nx, ny, true);
    for (size_t v = 0; v < spec.positions.size() / 3; ++v) {
        float* p = &spec.positions[3 * v];
        const int row = int(v) / (nx + 1);
        p[0] /= nx;
        p[1] /= ny;
        p[2] = row % 4 == 1 ? 0.6f : 0.0f;
    }
    spec.positions[2] = -0.0f;
    const int textures = int(spec.textureVertices.size() / 2);
    spec.textureVertices.insert(spec.textureVertices.end(), spec.textureVertices.begin(), spec.textureVertices.end());
    for (size_t p = 0; p < spec.polygons.size(); ++p)
        if (int(p) % nx >= nx / 2)
            for (int& t : spec.textureCorners[p]) t += textures;
    for (size_t p : {size_t(5), size_t(40)}) {
        const std::vector<int> q = spec.polygons[p], t = spec.textureCorners[p];
        spec.polygons[p] = {q[0], q[1], q[2]};
        spec.textureCorners[p] = {t[0], t[1], t[2]};
        spec.polygons.push_back({q[0], q[2], q[3]});
        spec.textureCorners.push_back({t[0], t[2], t[3]});
    }
    spec.polygons[70].push_back(spec.polygons[70][0] + 2 * (nx + 1));
    spec.textureCorners[70].push_back(spec.textureCorners[70][0]);
    spec.positions.insert(spec.positions.end(), {2.0f, 2.0f, 2.0f});
    return spec;
}

struct Settings {
    const char* name;
    Figure figure;
    float maxPolygons;
    bool smooth;
    bool replace;
    bool offset;
};

class SubdivideObjectBytesTest : public ToolsTest {
protected:
    // The bake sets the new mesh up through the I/O manager, as in the program.
    void SetUp() override
    {
        TVX_InstallIOManager();
        ToolsTest::SetUp();
    }
    void TearDown() override
    {
        ToolsTest::TearDown();
        TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, {});
    }
    TVX_WorkerManager* Hub() const { return App->GetWorkerManager(); }
    TVX_ObjectManager* Objects() const { return Hub()->ObjectManager(); }

    // A fresh application with the figure (all of it selected, current) and
    // a second object, a plain grid, that the click only refreshes.
    void Restart(Figure figure)
    {
        TearDown();
        SetUp();
        TVX_Object* other = Objects()->CreateNewObject();
        other->SetName("%s", "Other");
        other->SetMesh(TVX_CreateNewMesh(other));
        BuildMesh(*other->GetMesh(), GridSpec(3, 2, true));
        object = Objects()->CreateNewObject();
        object->SetName("%s", "Figure");
        object->SetMesh(TVX_CreateNewMesh(object));
        TVX_Mesh* mesh = object->GetMesh();
        if (figure == Figure::Base) {
            const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
            ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
        } else if (figure == Figure::Cube) {
            BuildMesh(*mesh, CubeSpec());
            mesh->AfterRawBuild();
        } else {
            BuildMesh(*mesh, CreasedSpec());
            mesh->groups->GetGroup(0)->SetName("%s", "front");
            auto* back = new TKZMGroup2;
            back->SetName("%s", "back");
            mesh->groups->AddItem(back);
            auto* second = new TKZMMaterial;
            second->SetName("%s", "Second");
            mesh->materials->AddItem(second);
            for (int p = 0; p < mesh->GetPolygonCount(); p += 3) mesh->GetPolygon(p).group = 1;
            for (int p = 0; p < mesh->GetPolygonCount(); p += 5) mesh->GetPolygon(p).material = 1;
            mesh->AfterRawBuild();
        }
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        mesh->BuildOctree();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPSelect(p, 1.0f);
        mesh->OnSelectionChanged();
        Objects()->SetCurrentObject(object);
        tool = dynamic_cast<TVX_SubdivideObject*>(Tools()->GetToolByName("Subdivide Object"));
        ASSERT_NE(tool, nullptr);
        Tools()->ChangeTool(nullptr, tool->toolList, tool);
        if (!tool->FindParameter("Subdivide")) tool->UpdateParameters();
        messages.clear();
        commands.clear();
    }
    void Apply(const Settings& settings)
    {
        tool->maxPolygons = settings.maxPolygons;
        tool->smoothVertices = settings.smooth;
        tool->replaceObject = settings.replace;
        tool->offsetInViewport = settings.offset;
        if (settings.replace) scripted.QueueAnswer(TOSAnswer::Yes);
        KZMSetRandomSeed(4321);
    }
    bool Press()
    {
        KZMEvent event(tool->FindParameter("Subdivide")->GetID(), 0);
        return TVX_SubdivideObject::SubdivideObjectsCB(&event);
    }
    subdivide_object_test::SceneBytes Record()
    {
        subdivide_object_test::SceneBytes capture;
        subdivide_object_test::Recorder r(capture);
        int index = 0;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++, ++index) {
            TVX_Object* each = queue.Front();
            const std::string name = std::to_string(index) + " " + each->GetName();
            r.Section(name);
            r.Value(each == Objects()->GetCurrentObject());
            r.Value(each->RenderDoubleSided);
            r.Value(each->SymmetryEnabled);
            if (each->GetMesh()) subdivide_object_test::RecordMesh(r, name, *each->GetMesh());
        }
        r.Section("scene");
        r.Value(Objects()->SceneScale);
        r.Value(Hub()->UndoManager()->UndoAvailable());
        for (const std::string& line : messages) r.Text(line.c_str());
        r.Array(commands.data(), commands.size());
        return capture;
    }

    // The object the click added: the last in the tree.
    TVX_Object* Made()
    {
        TVX_Object* made = nullptr;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            made = queue.Front();
        return made;
    }
    TVX_Object* Named(const char* name)
    {
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            if (std::strcmp(queue.Front()->GetName(), name) == 0) return queue.Front();
        return nullptr;
    }

    TVX_Object* object = nullptr;  // the figure
    TVX_SubdivideObject* tool = nullptr;
};

// One step of the cube, worked out by hand from the subdivision's rules:
// the 8 corners keep their places and numbers; each face in turn adds the
// midpoints of its edges not met before, in corner order, then its centre
// (8 + 12 + 6 = 26 vertices); a face (p0, p1, p2, p3) with midpoints m01 ..
// m30 and centre c gives the quads (c, m30, p0, m01), (c, m01, p1, m12),
// (c, m12, p2, m23), (c, m23, p3, m30). The texture vertices go the same
// way, a midpoint per pair of texture vertices: (0.5, 0), (1, 0.5),
// (0.5, 1), (0, 0.5), then a centre (0.5, 0.5) per face (4 + 4 + 6 = 14).
// Smoothing moves each vertex to the mean of the centres of its quads: a
// corner (three quads) to 2/3 of its place, an edge's midpoint (four quads)
// to 3/4 of its two coordinates, a face's centre nowhere.
TEST_F(SubdivideObjectBytesTest, TheCubeBakesToTheLevelWorkedOutByHand)
{
    constexpr float c = 2.0f / 3.0f, e = 0.75f;
    // Positions by vertex index: corners 0-7, then face by face.
    const float plain[26][3] = {
        {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
        {-1, 0, -1}, {0, 1, -1}, {1, 0, -1}, {0, -1, -1}, {0, 0, -1},  // face 0 3 2 1: m03 m32 m21 m10, centre
        {0, -1, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, 0, 1},       // face 4 5 6 7
        {1, -1, 0}, {-1, -1, 0}, {0, -1, 0},                           // face 0 1 5 4: m15 m40, centre
        {1, 1, 0}, {1, 0, 0},                                          // face 1 2 6 5: m26, centre
        {-1, 1, 0}, {0, 1, 0},                                         // face 2 3 7 6: m37, centre
        {-1, 0, 0}};                                                   // face 3 0 4 7: centre
    const float smoothed[26][3] = {
        {-c, -c, -c}, {c, -c, -c}, {c, c, -c}, {-c, c, -c}, {-c, -c, c}, {c, -c, c}, {c, c, c}, {-c, c, c},
        {-e, 0, -e}, {0, e, -e}, {e, 0, -e}, {0, -e, -e}, {0, 0, -1},
        {0, -e, e}, {e, 0, e}, {0, e, e}, {-e, 0, e}, {0, 0, 1},
        {e, -e, 0}, {-e, -e, 0}, {0, -1, 0},
        {e, e, 0}, {1, 0, 0},
        {-e, e, 0}, {0, 1, 0},
        {-1, 0, 0}};
    const int quads[24][4] = {
        {12, 11, 0, 8},   {12, 8, 3, 9},    {12, 9, 2, 10},   {12, 10, 1, 11},
        {17, 16, 4, 13},  {17, 13, 5, 14},  {17, 14, 6, 15},  {17, 15, 7, 16},
        {20, 19, 0, 11},  {20, 11, 1, 18},  {20, 18, 5, 13},  {20, 13, 4, 19},
        {22, 18, 1, 10},  {22, 10, 2, 21},  {22, 21, 6, 14},  {22, 14, 5, 18},
        {24, 21, 2, 9},   {24, 9, 3, 23},   {24, 23, 7, 15},  {24, 15, 6, 21},
        {25, 23, 3, 8},   {25, 8, 0, 19},   {25, 19, 4, 16},  {25, 16, 7, 23}};
    const float uvs[14][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f},
                              {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    // The outward normal of each face, which its four quads share unsmoothed.
    const float faceNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothed" : "plain");
        Restart(Figure::Cube);
        // 6 quads, then 24: the limit stops at the first level.
        Apply({"", Figure::Cube, 24.0f, smooth, false, false});
        ASSERT_TRUE(Press());
        TVX_Object* made = Made();
        ASSERT_NE(made, object);
        EXPECT_STREQ(made->GetName(), "subD");
        TVX_Mesh* baked = made->GetMesh();
        ASSERT_EQ(baked->GetVertexCount(), 26);
        ASSERT_EQ(baked->GetTVertexCount(), 14);
        ASSERT_EQ(baked->GetPolygonCount(), 24);
        const float(*positions)[3] = smooth ? smoothed : plain;
        for (int v = 0; v < 26; ++v) {
            SCOPED_TRACE(testing::Message() << "vertex " << v);
            for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(baked->baseVertices.Element(v)[axis], positions[v][axis]);
        }
        for (int t = 0; t < 14; ++t) {
            SCOPED_TRACE(testing::Message() << "texture vertex " << t);
            EXPECT_EQ(baked->textureVertices.Element(t)[0], uvs[t][0]);
            EXPECT_EQ(baked->textureVertices.Element(t)[1], uvs[t][1]);
        }
        for (int p = 0; p < 24; ++p) {
            SCOPED_TRACE(testing::Message() << "quad " << p);
            const TKZMPolygon& polygon = baked->GetPolygon(p);
            ASSERT_EQ(polygon.count, 4);
            const int face = p / 4, centre = 8 + face;  // the face's texture centre
            // Corner texture vertices: (centre, m30, p0, m01) and so on round the face.
            const int textureCorners[4][4] = {{centre, 7, 0, 4}, {centre, 4, 1, 5}, {centre, 5, 2, 6}, {centre, 6, 3, 7}};
            for (int corner = 0; corner < 4; ++corner) {
                EXPECT_EQ(polygon.points[corner].v, quads[p][corner]);
                EXPECT_EQ(polygon.points[corner].vt, textureCorners[p % 4][corner]);
            }
            if (!smooth) {
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_EQ(baked->polygonNormals.Element(p)[axis], faceNormals[face][axis]);
            }
        }
        // The cube itself keeps its six faces and its place.
        EXPECT_EQ(object->GetMesh()->GetPolygonCount(), 6);
        EXPECT_EQ(object->GetMesh()->GetVertexCount(), 8);
    }
}

// Beside the figure, the new object keeps the figure's place, and the
// figure steps aside along x by one to one and a half of its widths (the
// cube's: 2), to one side or the other; without the offset it stays.
TEST_F(SubdivideObjectBytesTest, TheFigureStepsAsideByOneToOneAndAHalfOfItsWidths)
{
    for (const bool offset : {false, true}) {
        SCOPED_TRACE(offset ? "offset" : "no offset");
        Restart(Figure::Cube);
        Apply({"", Figure::Cube, 24.0f, false, false, offset});
        ASSERT_TRUE(Press());
        const float* moved = object->GetMesh()->translation;
        const float* left = Made()->GetMesh()->translation;
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(left[axis], 0.0f);
        EXPECT_EQ(moved[1], 0.0f);
        EXPECT_EQ(moved[2], 0.0f);
        if (offset) {
            EXPECT_GE(std::fabs(moved[0]), 2.0f);
            EXPECT_LE(std::fabs(moved[0]), 3.0f);
        } else {
            EXPECT_EQ(moved[0], 0.0f);
        }
        EXPECT_EQ(Objects()->GetObjectCount(), 3);
        EXPECT_EQ(Count(12016), 2);  // the bake's and the click's own
    }
}

// Replacing asks first, as no undo brings the figure back: on Yes the
// subdivided mesh takes the figure's place and name and the undo stack is
// emptied; on No nothing changes.
TEST_F(SubdivideObjectBytesTest, ReplacingAsksAndOnYesTakesTheFiguresPlace)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Restart(Figure::Cube);
        // An undo record of earlier work.
        Hub()->UndoManager()->SetupCurrentUndo(object, TVX_Undo_Transform, 0, "Earlier", true);
        ASSERT_TRUE(Hub()->UndoManager()->UndoAvailable());
        Apply({"", Figure::Cube, 24.0f, false, false, true});
        tool->replaceObject = true;
        scripted.QueueAnswer(yes ? TOSAnswer::Yes : TOSAnswer::No);
        const size_t boxes = scripted.boxes.size();
        EXPECT_EQ(Press(), yes);
        ASSERT_EQ(scripted.boxes.size(), boxes + 1);
        EXPECT_EQ(scripted.boxes.back().text.rfind("This action cannot be undone.", 0), 0u)
            << scripted.boxes.back().text;
        EXPECT_EQ(Objects()->GetObjectCount(), 2);
        TVX_Object* figure = Named("Figure");
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->GetMesh()->GetPolygonCount(), yes ? 24 : 6);
        EXPECT_EQ(figure->GetMesh()->GetVertexCount(), yes ? 26 : 8);
        EXPECT_EQ(Named("subD"), nullptr);
        EXPECT_EQ(Hub()->UndoManager()->UndoAvailable(), !yes);
        // Replaced, the figure does not step aside.
        EXPECT_EQ(figure->GetMesh()->translation[0], 0.0f);
    }
}

// The press leaves the same scene, byte for byte, on 1, 2 and 8 worker
// slots: the baked mesh (positions, texture vertices, polygons, normals and
// split normals with their corners' entries, the vertex-to-polygons table,
// visible lists and octree), the figure moved aside and refreshed, the
// other object, the messages and commands.
TEST_F(SubdivideObjectBytesTest, TheClickLeavesTheSameSceneOnAnyNumberOfSlots)
{
    const Settings cases[] = {
        {"base figure, one level", Figure::Base, 100000.0f, false, false, true},
        {"creased, two levels", Figure::Creased, 2500.0f, false, false, true},
        {"creased, two levels smoothed", Figure::Creased, 2500.0f, true, false, false},
        {"creased, two levels replacing the figure", Figure::Creased, 2500.0f, false, true, true},
    };
    for (const Settings& settings : cases) {
        SCOPED_TRACE(settings.name);
        subdivide_object_test::SceneBytes first;
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << slots << " slots");
            Restart(settings.figure);
            Apply(settings);
            {
                ScopedPool pool(slots);
                ASSERT_TRUE(Press());
            }
            const subdivide_object_test::SceneBytes got = Record();
            if (first.empty()) {
                ASSERT_GE(got.size(), 40u);
                first = got;
                continue;
            }
            ASSERT_EQ(got.size(), first.size());
            for (const auto& [section, bytes] : first) {
                auto found = got.find(section);
                ASSERT_NE(found, got.end()) << section;
                EXPECT_TRUE(found->second == bytes) << section;
            }
        }
    }
}

// In the program the scene's set-up at the end of the bake makes the figure
// current again (the first object whose Current flag was ever set), so the
// new object is not the current one: one undo still removes it and moves
// the figure back, as the tool promises.
TEST_F(SubdivideObjectBytesTest, UndoRemovesTheNewObjectThoughTheFigureIsCurrentAgain)
{
    Restart(Figure::Creased);
    Apply({"", Figure::Creased, 2500.0f, false, false, true});
    const float x = object->GetMesh()->translation[0];
    ASSERT_TRUE(Press());
    EXPECT_EQ(Objects()->GetCurrentObject(), object);
    ASSERT_EQ(Objects()->GetObjectCount(), 3);
    ASSERT_NE(object->GetMesh()->translation[0], x);
    Hub()->UndoManager()->Undo();
    EXPECT_EQ(object->GetMesh()->translation[0], x);
    EXPECT_EQ(Objects()->GetObjectCount(), 2);
    for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
        EXPECT_STRNE(queue.Front()->GetName(), "subD");
}

// The creased mesh has what the comparison is about: split normals on the
// baked mesh, and levels that reach the limit in two steps.
TEST_F(SubdivideObjectBytesTest, TheCreasedMeshBakesWithSplitNormals)
{
    Restart(Figure::Creased);
    Apply({"", Figure::Creased, 2500.0f, false, false, true});
    ASSERT_TRUE(Press());
    // The figure moved aside is current again; the baked object is the last.
    TVX_Object* made = nullptr;
    for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++) made = queue.Front();
    ASSERT_NE(made, object);
    TVX_Mesh* baked = made->GetMesh();
    const int polygons = object->GetMesh()->GetPolygonCount();
    // 117 quads, 4 triangles and a pentagon: 123 quads at level 0 (the
    // pentagon a quad and a triangle), 117 x 4 + 5 x 3 + 4 at level 1, four
    // times that at level 2; the next, 7792, would pass the limit.
    ASSERT_EQ(polygons, 122);
    EXPECT_EQ(baked->GetPolygonCount(), 1948);
    EXPECT_GT(baked->splitNormals.count, baked->GetVertexCount());
}

}  // namespace
