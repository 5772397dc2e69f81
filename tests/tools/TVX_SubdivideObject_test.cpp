// The Subdivide Object button's whole result, byte for byte, against the
// click as its steps were first written out one call after another (levels
// for display, the bake with every refresh of the scene, the tool's own
// steps): every array, polygon, octree node and setting of every object the
// scene keeps, the current object, the scene's scale, the messages and the
// queued commands; on 1 and 8 worker slots, for a real figure and for a mesh
// with sharp creases (split normals), triangles, a pentagon, a UV seam, a
// negative zero and a vertex no polygon uses, with the tool's settings
// varied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ToolsFixture.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SubDManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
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

using namespace subdivide_object_test;

namespace {

// The figures the click runs on.
enum class Figure {
    Base,     // the base figure of the shared data (18486 quads)
    Creased,  // a generated mesh: sharp creases, triangles, a pentagon, a seam, -0, a loose vertex
};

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
    SceneBytes Record()
    {
        SceneBytes capture;
        Recorder r(capture);
        int index = 0;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++, ++index) {
            TVX_Object* each = queue.Front();
            const std::string name = std::to_string(index) + " " + each->GetName();
            r.Section(name);
            r.Value(each == Objects()->GetCurrentObject());
            r.Value(each->RenderDoubleSided);
            r.Value(each->SymmetryEnabled);
            if (each->GetMesh()) RecordMesh(r, name, *each->GetMesh());
        }
        r.Section("scene");
        r.Value(Objects()->SceneScale);
        r.Value(Hub()->UndoManager()->UndoAvailable());
        for (const std::string& line : messages) r.Text(line.c_str());
        r.Array(commands.data(), commands.size());
        return capture;
    }

    // The click as its steps were first written, one call after another.
    void ClickAsWritten()
    {
        TVX_UndoManager* undo = Hub()->UndoManager();
        // The objects with selected vertices (which counts every mesh's).
        TVX_Queue<TVX_Object*> selected = Objects()->GetObjectQueue(1);
        ASSERT_EQ(selected.Count(), 1);
        ASSERT_EQ(selected.Front(), object);
        if (tool->replaceObject) {
            ASSERT_TRUE(OS.MessageYesNo(Lang.GetText(1752)));
            undo->EmptyUndoStack();
            undo->EmptyRedoStack();
        }
        TVX_Mesh* mesh = object->GetMesh();
        const bool enabled = mesh->subDEnabled, dynamic = mesh->dynamicUVSubDivision;
        const bool smooth = mesh->smoothSubDLevels;
        const int limit = mesh->subDPolygonLimit;
        mesh->DestroyAllSubDs();
        mesh->subDEnabled = true;
        mesh->dynamicUVSubDivision = false;
        mesh->smoothSubDLevels = tool->smoothVertices;
        mesh->subDPolygonLimit = static_cast<int>(tool->maxPolygons);
        TVX_SubDController uniform;
        Hub()->SubDManager()->CreateSubDsForMesh(mesh, uniform);
        ASSERT_NE(mesh->GetSubD(0), nullptr);
        std::vector<TVX_Object*> before;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            before.push_back(queue.Front());
        TVX_Object* result = BakeAsWritten();
        if (tool->replaceObject) {
            KZMEvents_PushEvent(12016);
            return;
        }
        mesh->DestroyAllSubDs();
        mesh->subDEnabled = enabled;
        mesh->dynamicUVSubDivision = dynamic;
        mesh->smoothSubDLevels = smooth;
        mesh->subDPolygonLimit = limit;
        mesh->InvalidateAllInOSpace();
        TVX_Object* made = nullptr;
        for (TVX_Queue<TVX_Object*> queue = Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            if (std::find(before.begin(), before.end(), queue.Front()) == before.end()) made = queue.Front();
        if (made && made != result) undo->SetupUndoForObjectCreation(made, "Subdivide Object");
        float d = mesh->boundsMax[0] - mesh->boundsMin[0];
        if (KZMrandom(2) != 0) d = -d;
        if (tool->offsetInViewport) {
            undo->SetupCurrentUndo(object, TVX_Undo_Transform, 0, "Subdivide Object", true);
            mesh->translation[0] += d + static_cast<float>(KZMrandom(1000)) * 0.5f * d / 1000.0f;
            mesh->GenerateTotalMatrix();
            Objects()->OnShapeChanged(object, true, true, true);
        }
        KZMEvents_PushEvent(12016);
    }
    TVX_Object* BakeAsWritten()
    {
        TVX_Mesh* mesh = object->GetMesh();
        auto* level = dynamic_cast<TVX_SubDMesh*>(mesh->GetSubD_MaxLevel());
        TVX_MapManager* maps = Hub()->MapManager();
        Hub()->CancelAllViewportDependentWorkers();
        TVX_Object* made = Objects()->CreateNewObject();
        TVX_Mesh* madeMesh = TVX_CreateNewMesh(made);
        made->SetMesh(madeMesh);
        madeMesh->Create(level->GetVertexCount(), level->GetTVertexCount(), level->GetVertexCount(),
                         level->GetPolygonCount());
        madeMesh->SetBaseVertexArray(level->baseVertices.data, level->GetVertexCount());
        madeMesh->SetTVertexArray(level->textureVertices.data, level->GetTVertexCount());
        for (int i = 0; i < level->GetPolygonCount(); ++i) {
            const SubDQuad& quad = level->GetQuads()[i];
            const int n = quad.v[2] == quad.v[3] ? 3 : 4;
            const int base = level->GetOwnerIP(i);
            TKZMPolygon& polygon = madeMesh->GetPolygon(i);
            polygon.SetCount(n);
            polygon.material = level->GetPolyM(i);
            polygon.group = base >= 0 && base < mesh->GetPolygonCount() ? mesh->GetPolygon(base).group : 0;
            for (int c = 0; c < n; ++c) {
                polygon.points[c].v = quad.v[c];
                polygon.points[c].vt = level->GetQuadUVs()[i].vt[c];
            }
        }
        madeMesh->groups->DeleteAll();
        for (int g = 0; g < mesh->groups->Count(); ++g) {
            auto* copy = new TKZMGroup2;
            copy->SetName("%s", mesh->groups->GetGroup(g)->GetName());
            madeMesh->groups->AddItem(copy);
        }
        madeMesh->materials->DeleteAll();
        for (int m = 0; m < mesh->materials->Count(); ++m) {
            TKZMMaterial* material = mesh->materials->Get(m);
            auto* copy = new TKZMMaterial;
            copy->Copy(material);
            madeMesh->materials->AddItem(copy);
            for (int c = 0; c < material->GetChannelCount(); ++c) {
                TKZMMaterialChannel* channel = material->GetChannel(c);
                TKZMMaterialChannel* twin = channel ? copy->GetChannelFromName(channel->GetName()) : nullptr;
                if (!twin) continue;
                twin->SetMapID(0);
                TKZMMaterialMapSource* source = channel->GetMapBinding() ? channel->GetMapSource() : nullptr;
                if (TKZMMaterialMap* map = source ? maps->GetMapFromSource(madeMesh, source, true) : nullptr)
                    twin->SetMapID(map->GetID());
            }
        }
        madeMesh->SetOffersTextureWrap(false);
        madeMesh->AfterRawBuild();
        madeMesh->RecalculateNormals(false);
        madeMesh->DestroyAllSubDs();
        TVX_Object* result = object;
        if (tool->replaceObject) {
            made->SetName("%s", object->GetName());
            madeMesh->ForceColorTextureDisplay = mesh->ForceColorTextureDisplay;
            madeMesh->SymmetryAxis = mesh->SymmetryAxis;
            madeMesh->SymmetryOffset = mesh->SymmetryOffset;
            madeMesh->SymmetryPrecision = mesh->SymmetryPrecision;
            made->RenderDoubleSided = object->RenderDoubleSided;
            made->SymmetryEnabled = object->SymmetryEnabled;
            Hub()->ClearHighlightedItems(nullptr);
            object->SetMultiSelected(true);
            Objects()->DeleteHighlightedObjects();
            result = made;
        } else {
            made->SetName("%s", TVX_UtilityManager::GetUniqueName(Objects()->GetObjectTree(), "subD").c_str());
        }
        Objects()->SetCurrentObject(made);
        auto* files = TVX_HubService<TVX_PictureServices>(TVX_ManagerSlot::IO);
        files->SetupMeshAfterImport(false, false);
        files->SetupAfterLoad();
        madeMesh->SendColorMapsToOpenGL();
        maps->OnMapTopologyChanged();
        Objects()->OnShapeChanged(true, true, true);
        KZMEvents_PushEvent(12016);
        KZMEvents_PushEvent(7033);
        KZMEvents_PushEvent(7025);
        return result;
    }

    TVX_Object* object = nullptr;  // the figure
    TVX_SubdivideObject* tool = nullptr;
};

// The press gives the scene the steps as written give, byte for byte, on
// 1 and 8 worker slots: the baked mesh (positions, texture vertices,
// polygons, normals and split normals with their corners' entries, the
// vertex-to-polygons table, visible lists and octree), the figure moved
// aside and refreshed, the other object, the messages and commands.
TEST_F(SubdivideObjectBytesTest, TheClickLeavesTheSceneItsStepsAsWrittenLeave)
{
    const Settings cases[] = {
        {"base figure, one level", Figure::Base, 100000.0f, false, false, true},
        {"creased, two levels", Figure::Creased, 2500.0f, false, false, true},
        {"creased, two levels smoothed", Figure::Creased, 2500.0f, true, false, false},
        {"creased, two levels replacing the figure", Figure::Creased, 2500.0f, false, true, true},
    };
    for (const Settings& settings : cases) {
        SCOPED_TRACE(settings.name);
        Restart(settings.figure);
        ASSERT_NE(TVX_HubService<TVX_PictureServices>(TVX_ManagerSlot::IO), nullptr);
        Apply(settings);
        ClickAsWritten();
        const SceneBytes expected = Record();
        ASSERT_GE(expected.size(), 40u);
        for (int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << slots << " slots");
            Restart(settings.figure);
            Apply(settings);
            {
                ScopedPool pool(slots);
                ASSERT_TRUE(Press());
            }
            const SceneBytes got = Record();
            ASSERT_EQ(got.size(), expected.size());
            for (const auto& [section, bytes] : expected) {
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
