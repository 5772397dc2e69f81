// OBJ files imported as objects and as morph targets, and a real figure
// with morphs carried through a project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Selection.h"
#include "io/IOTestSupport.h"
#include "io/ProjectTestScene.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"

namespace {

// Two quads over (0,0,0)..(2,4,6): a box, UVs and windings the options change.
const char kQuads[] =
    "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 0 4 6\nv 1 2 3\n"
    "vt 0.25 0.4\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
    "f 1/1 2/2 3/3 4/4\nf 1/1 3/3 5/5\n";

class Import : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::string& text) { return files.Write(name, text); }
    ProjectFixture app;
    TempFolder files;
};

TEST_F(Import, ANewObjectIsNamedAfterItsFileAndMadeCurrent)
{
    const std::string path = Write("figure.obj", kQuads);
    ASSERT_TRUE(app.IO()->ImportObject(path.c_str()));
    TVX_Object* object = app.Objects()->GetCurrentObject();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "figure.obj");
    EXPECT_EQ(object->OBJFileName, path);
    EXPECT_EQ(object->GetMesh()->GetVertexCount(), 5);
    EXPECT_EQ(app.Objects()->GetObjectCount(), 1);
}

// A character comes in as a new, current object keeping its own geometry,
// with its channels only when the manager's ImportMorphs is on; a file that
// cannot be imported adds nothing.
TEST_F(Import, ACharacterBecomesTheCurrentObject)
{
    TVX_IOManager* io = app.IO();
    for (const bool morphs : {false, true}) {
        SCOPED_TRACE(morphs);
        io->ImportMorphs = morphs;
        io->ImportMaps = false;
        ASSERT_TRUE(io->ImportCR2File(FixtureCharacter().c_str()));
        TVX_Object* object = app.Objects()->GetCurrentObject();
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetName(), "Fixture.cr2");
        EXPECT_EQ(object->OBJFileName, FixtureGeometry());
        EXPECT_EQ(object->GetMesh()->GetVertexCount(), 12);
        // The fixture has channels on three actors; without them only the
        // mesh's own default morph stands.
        EXPECT_EQ(object->GetMesh()->GetMorphQueue().Count() > 1, morphs);
    }
    EXPECT_EQ(app.Objects()->GetObjectCount(), 2);
    EXPECT_FALSE(io->ImportCR2File((files.Root() + "missing.cr2").c_str()));
    EXPECT_EQ(app.Objects()->GetObjectCount(), 2);
}

// The map a channel of `material` shows (null when none).
TKZMMaterialMapSource* MapOf(TVX_Mesh& mesh, const char* material, const char* channel)
{
    for (int m = 0; m < mesh.materials->Count(); ++m)
        if (TKZMMaterial* candidate = mesh.materials->Get(m); std::string(candidate->GetName()) == material) {
            const TKZMMaterialChannel* found = candidate->GetChannelFromName(channel);
            const TKZMMaterialMap* binding = found ? GetThingyFromID<TKZMMaterialMap>(found->GetMapID()) : nullptr;
            return binding ? binding->GetMapSource() : nullptr;
        }
    return nullptr;
}

// A character whose materials name their maps in the host's colon form
// under its own Runtime folder, with "Import Textures" on: every map that is
// there is loaded and bound to its channel (texture and bump alike); the
// one that is not is looked for once (the user declines) and named in a
// warning.
TEST_F(Import, ACharacterBringsTheMapsItsMaterialsName)
{
    TVX_IOManager* io = app.IO();
    ASSERT_TRUE(io->ImportMaps);  // the manager's default
    app.scripted.QueueAnswer(TOSAnswer::No);
    const std::string character = FixtureRuntime() + "Libraries/Character/Painted/Painted.cr2";
    ASSERT_TRUE(io->ImportCR2File(character.c_str()));
    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);

    struct Expected {
        const char* material;
        const char* channel;
        const char* map;  // null: no map
        unsigned char rgb[3];
    };
    const Expected cases[] = {
        {"Hautfarbe_\xC3\xA4", "Color", "skin.png", {200, 100, 50}},
        {"Hautfarbe_\xC3\xA4", "Bump", "skin-bump.png", {128, 128, 128}},
        {"Hautfarbe_\xC3\xA4", "Transparency", nullptr, {}},
        {"Eyes", "Color", "eyes.png", {20, 40, 220}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.channel);
        TKZMMaterialMapSource* map = MapOf(*mesh, c.material, c.channel);
        if (!c.map) {
            EXPECT_EQ(map, nullptr);
            continue;
        }
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetName(), c.map);
        EXPECT_EQ(map->GetMapFileName(), FixtureRuntime() + "textures/Painted/" + c.map);
        ASSERT_EQ(map->GetWidth(), 2);
        const unsigned char* pixels = map->GetPixels();
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 3), std::vector<unsigned char>(c.rgb, c.rgb + 3));
    }
    EXPECT_EQ(app.Hub()->MapManager()->GetMapTree()->Items().Count(), 3);
    ASSERT_EQ(app.scripted.boxes.size(), 1u);
    EXPECT_EQ(app.scripted.boxes[0].text, "The file 'veil.png' cannot be found. Do you want to find it now?");
    EXPECT_EQ(std::count(app.messages.begin(), app.messages.end(),
                         "! The map " + FixtureRuntime() + "textures/Painted/veil.png of the material "
                         "\"Hautfarbe_\xC3\xA4\" was not found"),
              1);
}

TEST_F(Import, AFileThatCannotBeReadAddsNothing)
{
    EXPECT_FALSE(app.IO()->ImportObject((files.Root() + "missing.obj").c_str()));
    EXPECT_FALSE(app.IO()->ImportObject(Write("empty.obj", "# nothing\n").c_str()));
    EXPECT_EQ(app.Objects()->GetObjectCount(), 0);
}

// Loading into an object that has a mesh releases the old mesh exactly once
// (the symmetry manager hears of it once) and keeps the new one; a file that
// cannot be read leaves the old mesh in place.
TEST_F(Import, LoadingIntoAnObjectReplacesItsMeshOnce)
{
    TVX_Object* object = app.AddObject("Target");
    BuildGridMesh(*object->GetMesh(), 2, 2);
    TVX_Mesh* old = object->GetMesh();
    ASSERT_EQ(app.Symmetry()->meshes[old], 1);
    ASSERT_TRUE(app.IO()->LoadObject(Write("first.obj", kQuads).c_str(), object, true));
    EXPECT_EQ(app.Symmetry()->meshes[old], 0);
    TVX_Mesh* first = object->GetMesh();
    ASSERT_NE(first, old);
    EXPECT_EQ(first->GetVertexCount(), 5);
    EXPECT_STREQ(object->GetName(), "first.obj");

    EXPECT_FALSE(app.IO()->LoadObject((files.Root() + "missing.obj").c_str(), object, true));
    EXPECT_EQ(object->GetMesh(), first);
    ASSERT_TRUE(app.IO()->LoadObject(Write("second.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str(), object,
                                     true));
    EXPECT_EQ(object->GetMesh()->GetVertexCount(), 3);
    EXPECT_STREQ(object->GetName(), "second.obj");
}

// All four options at once (U mirrored, windings reversed, centred, halved),
// against positions, UVs and windings worked out by hand from kQuads.
TEST_F(Import, OptionsChangeTheImportedMesh)
{
    TVX_IOManager* io = app.IO();
    io->FlipUVsHorizontallyOnImport = true;
    io->FlipNormalsOnImport = true;
    io->CenterOnImport = true;
    io->ScaleOnImport = true;
    io->ScaleFactor = 0.5f;
    ASSERT_TRUE(io->ImportObject(Write("box.obj", kQuads).c_str()));
    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    EXPECT_FLOAT_EQ(mesh->textureVertices.data[0], 0.75f);
    EXPECT_FLOAT_EQ(mesh->textureVertices.data[1], 0.4f);
    const TKZMPolygon& quad = mesh->GetPolygon(0);
    ASSERT_EQ(quad.count, 4);
    EXPECT_EQ((std::vector<int>{quad.points[0].v, quad.points[1].v, quad.points[2].v, quad.points[3].v}),
              (std::vector<int>{0, 3, 2, 1}));
    const TKZMPolygon& triangle = mesh->GetPolygon(1);
    EXPECT_EQ((std::vector<int>{triangle.points[0].v, triangle.points[1].v, triangle.points[2].v}),
              (std::vector<int>{0, 4, 2}));
    // Centred on (1, 2, 3), then halved: the box (-0.5, -1, -1.5)..(0.5, 1, 1.5).
    const float* p = mesh->baseVertices.data;
    EXPECT_FLOAT_EQ(p[0], -0.5f);
    EXPECT_FLOAT_EQ(p[1], -1.0f);
    EXPECT_FLOAT_EQ(p[2], -1.5f);
    EXPECT_FLOAT_EQ(p[9], -0.5f);
    EXPECT_FLOAT_EQ(p[10], 1.0f);
    EXPECT_FLOAT_EQ(p[11], 1.5f);
}

TEST_F(Import, AHiddenAllPolygonsGroupIsReported)
{
    app.Layers()->GetDisplayGroup(0)->SetFlag(TVX_Layer_Hidden, true);
    ASSERT_TRUE(app.IO()->ImportObject(Write("a.obj", kQuads).c_str()));
    bool warned = false;
    for (const std::string& line : app.messages)
        warned |= line == "! The 'All Polygons' Display Group is hidden, hence this newly imported item is not visible.";
    EXPECT_TRUE(warned);
}

TEST_F(Import, AMorphTargetTakesThePositionDifferences)
{
    ASSERT_TRUE(app.IO()->ImportObject(Write("base.obj", kQuads).c_str()));
    std::string moved = kQuads;
    moved.replace(moved.find("v 1 2 3"), 7, "v 1 2.5 3");
    TVX_Morph* morph = app.IO()->ImportMorph(Write("shape.obj", moved).c_str());
    ASSERT_NE(morph, nullptr);
    EXPECT_STREQ(morph->GetName(), "shape");
    EXPECT_FLOAT_EQ(morph->GetVertex(4)[1], 0.5f);
    EXPECT_FLOAT_EQ(morph->GetVertex(0)[0], 0.0f);
}

TEST_F(Import, AMorphTargetWithADifferentVertexCount)
{
    EXPECT_EQ(app.IO()->ImportMorph(Write("x.obj", kQuads).c_str()), nullptr);  // no current object
    EXPECT_EQ(app.messages.back(), "! Please choose (or import) an object before proceeding.");
    ASSERT_TRUE(app.IO()->ImportObject(Write("base.obj", kQuads).c_str()));
    const std::string fewer = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";
    EXPECT_EQ(app.IO()->ImportMorph(Write("few.obj", fewer).c_str()), nullptr);
    ASSERT_FALSE(app.scripted.boxes.empty());
    EXPECT_EQ(app.scripted.boxes.back().text,
              "Cannot import this object as a morph target since it has a differet number of vertices as the "
              "current object (3, should be 5)");
    // More vertices: asked; No refuses, Yes takes the first ones.
    const std::string more = std::string(kQuads) + "v 9 9 9\n";
    app.scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_EQ(app.IO()->ImportMorph(Write("more.obj", more).c_str()), nullptr);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_NE(app.IO()->ImportMorph(Write("more.obj", more).c_str()), nullptr);
}

// Reads a target file (0-based "index dx dy dz" lines) into a new morph.
TVX_Morph* AddTarget(TVX_Mesh* mesh, const std::string& path, const char* name)
{
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->SetName("%s", name);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index;
        float d[3];
        if (!(fields >> index >> d[0] >> d[1] >> d[2]) || index < 0 || index >= mesh->GetVertexCount()) continue;
        for (int a = 0; a < 3; ++a) morph->GetVertex(index)[a] = d[a];
    }
    return morph;
}

// The real figure with two targets, a selection, a display group, a map and
// two paint layers: save, load in a new application, save again.
TEST(ImportedFigure, RoundTripsThroughAProject)
{
    ExpectProjectRoundTrip([](ProjectFixture& app, TempFolder&) {
        const std::string data = std::string(TARVIX_SHARED_DATA) + "/makehuman/";
        ASSERT_TRUE(app.IO()->ImportObject((data + "base.obj").c_str()));
        TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
        ASSERT_EQ(mesh->GetVertexCount(), 19158);
        AddTarget(mesh, data + "targets/nose-hump-decr.target", "Nose");
        AddTarget(mesh, data + "targets/l-ear-lobe-incr.target", "Ear");
        TVX_Selection* selection = mesh->CreateSelection(0);
        selection->SetName("%s", "Head");
        for (int v = 0; v < 500; ++v) selection->SetVSelect(v, 1.0f);
        for (int p = 0; p < 100; ++p) mesh->GetPolygon(p).displayGroupFlags |= 1u;
        app.Layers()->GetDisplayGroup(1)->Enable();
        app.Layers()->GetDisplayGroup(1)->SetName("%s", "Face");
        TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
        map->SetName("%s", "Skin.png");
        map->SetDimensions(64, 64, 3);
        for (int i = 0; i < 64 * 64 * 3; ++i) map->GetPixels()[i] = static_cast<unsigned char>(i % 253);
        TVX_MapLayerGroup* layers = app.Hub()->MapManager()->GetMapLayerGroup();
        layers->CreateNewLayer()->SetName("%s", "Base");
        layers->CreateNewLayer()->SetName("%s", "Paint");
        app.IO()->SetupAfterLoad();
        app.IO()->AfterLoadOrNewProject();
        app.IO()->SetupAfterLoad();
    });
}

}  // namespace

// ---- One after-build sequence per import ------------------------------------------------

namespace {

// A small uneven figure: two groups, two materials, quads, a triangle and a
// pentagon, corners that are not flat, so every normal differs.
const char kUneven[] =
    "v 0 0 0\nv 1 0 0.25\nv 1.5 1 0\nv 0 1 -0.5\nv 2 0 1\nv 2.5 1.25 0.75\nv 3 2 0\nv 0.5 2.5 1.5\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "g front\nusemtl skin\nf 1/1 2/2 3/3 4/4\nf 2/1 5/2 6/3 3/4\n"
    "g back\nusemtl eyes\nf 3/1 6/2 7/3\nf 4/1 3/2 7/3 8/4 1/1\n";

// The same figure with a vertex whose coordinate is not a number (the
// reader refuses it) and with negative zeros (resolving makes them positive).
std::string Replaced(const std::string& from, const std::string& to)
{
    std::string text = kUneven;
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct ObjModel {
    std::vector<float> positions;          // three per vertex
    std::vector<std::vector<int>> corners;  // vertex indices per polygon, file order
    std::vector<std::string> groupOfPolygon;
};

// The figure as the text says, read with strtof (independent of the reader).
ObjModel ParseModel(const std::string& text)
{
    ObjModel model;
    std::istringstream lines(text);
    std::string group;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v") {
            for (std::string number; fields >> number;) model.positions.push_back(std::strtof(number.c_str(), nullptr));
        } else if (kind == "g") {
            fields >> group;
        } else if (kind == "f") {
            std::vector<int> polygon;
            for (std::string corner; fields >> corner;) polygon.push_back(std::stoi(corner) - 1);
            model.corners.push_back(polygon);
            model.groupOfPolygon.push_back(group);
        }
    }
    return model;
}

// Normals from their formulas alone: a polygon's is the sum over its fan
// from corner 0 of cross(c - b, a - b), scaled to unit length by 1 / sqrt;
// a vertex's is the sum of its polygons' normals, in polygon order, scaled
// the same way. Float arithmetic in that order, so the bits must agree.
struct ModelNormals {
    std::vector<float> polygons, vertices;
};

void Unit(float* v)
{
    const float reciprocal = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] *= reciprocal;
}

ModelNormals NormalsOf(const std::vector<float>& p, const std::vector<std::vector<int>>& corners)
{
    ModelNormals out;
    out.vertices.assign(p.size(), 0.0f);
    for (const std::vector<int>& polygon : corners) {
        const float* a = &p[static_cast<size_t>(polygon[0]) * 3];
        float sum[3] = {0, 0, 0};
        for (size_t i = 0; i + 2 < polygon.size(); ++i) {
            const float* b = &p[static_cast<size_t>(polygon[i + 1]) * 3];
            const float* c = &p[static_cast<size_t>(polygon[i + 2]) * 3];
            const float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
            const float w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            sum[0] += u[1] * w[2] - u[2] * w[1];
            sum[1] += u[2] * w[0] - u[0] * w[2];
            sum[2] += u[0] * w[1] - u[1] * w[0];
        }
        Unit(sum);
        out.polygons.insert(out.polygons.end(), sum, sum + 3);
    }
    for (size_t q = 0; q < corners.size(); ++q)
        for (int v : corners[q])
            for (int k = 0; k < 3; ++k) out.vertices[static_cast<size_t>(v) * 3 + k] += out.polygons[q * 3 + k];
    for (size_t v = 0; v * 3 < out.vertices.size(); ++v) Unit(&out.vertices[v * 3]);
    return out;
}

std::vector<float> Floats(const float* data, size_t count) { return std::vector<float>(data, data + count); }

}  // namespace

// The imported mesh is the figure of the file with the options applied, with
// normals of exactly those positions, nothing selected; and the import ran
// the after-build sequence once, resolved the vertices once and made the
// normals once (twice when an option moved the vertices, since their normals
// must follow). Each option that moves vertices is a case: a skipped normals
// pass after it would leave normals of the old positions.
TEST_F(Import, TheImportedMeshIsTheFileWithOneAfterBuildSequence)
{
    struct Case {
        const char* name;
        std::string text;
        bool center, scale, flip;
        int normalPasses;
    };
    const Case cases[] = {
        {"no options", kUneven, false, false, false, 1},
        {"centred and halved", kUneven, true, true, false, 2},
        {"windings reversed", kUneven, false, false, true, 2},
        {"a vertex not a number", Replaced("vt 0 0\n", "v 2 nan 1\nvt 0 0\n"), false, false, false, 1},
        {"negative zeros", Replaced("v 0 0 0\nv 1 0 0.25\n", "v -0 0 -0\nv 1 -0 0.25\n"), false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A vertex that is not finite is left out (the case's comes last, so
        // nothing moves down).
        ObjModel file = ParseModel(c.text);
        std::vector<float> finite;
        for (size_t v = 0; v * 3 < file.positions.size(); ++v)
            if (std::isfinite(file.positions[v * 3]) && std::isfinite(file.positions[v * 3 + 1]) &&
                std::isfinite(file.positions[v * 3 + 2]))
                finite.insert(finite.end(), file.positions.begin() + v * 3, file.positions.begin() + v * 3 + 3);
        file.positions = finite;
        // Each import into an empty scene: the scene's set-up makes the first
        // object marked current the current one again.
        app.Objects()->DeleteAllObjects();
        TVX_IOManager* io = app.IO();
        io->CenterOnImport = c.center;
        io->ScaleOnImport = c.scale;
        io->ScaleFactor = 0.5f;
        io->FlipNormalsOnImport = c.flip;
        ASSERT_TRUE(io->ImportObject(Write("uneven.obj", c.text).c_str()));
        TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
        ASSERT_NE(mesh, nullptr);

        // Positions: the file's, centred on the box's middle and scaled as asked.
        std::vector<float> expected = file.positions;
        float low[3], high[3];
        for (int k = 0; k < 3; ++k) {
            low[k] = high[k] = expected[k];
            for (size_t v = 0; v * 3 < expected.size(); ++v) {
                low[k] = std::min(low[k], expected[v * 3 + k]);
                high[k] = std::max(high[k], expected[v * 3 + k]);
            }
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (c.center) expected[i] -= (low[i % 3] + high[i % 3]) * 0.5f;
            if (c.scale) expected[i] *= 0.5f;
        }
        ASSERT_EQ(mesh->GetVertexCount() * 3, static_cast<int>(expected.size()));
        EXPECT_EQ(Floats(mesh->baseVertices.data, expected.size()), expected);
        EXPECT_EQ(Floats(mesh->resolvedVertices.data, expected.size()), expected);

        // Polygons, their windings and their groups.
        std::vector<std::vector<int>> corners = file.corners;
        if (c.flip)
            for (std::vector<int>& polygon : corners) std::reverse(polygon.begin() + 1, polygon.end());
        ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(corners.size()));
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            SCOPED_TRACE(p);
            const TKZMPolygon& polygon = mesh->GetPolygon(p);
            std::vector<int> got;
            for (int k = 0; k < polygon.count; ++k) got.push_back(polygon.points[k].v);
            EXPECT_EQ(got, corners[static_cast<size_t>(p)]);
            TKZMGroup2* group = mesh->groups->GetGroup(polygon.group);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(std::string(group->GetName()), file.groupOfPolygon[static_cast<size_t>(p)]);
        }
        EXPECT_EQ(mesh->groups->Count(), 2);

        // Normals of exactly these positions.
        const ModelNormals normals = NormalsOf(expected, corners);
        EXPECT_EQ(Floats(mesh->polygonNormals.data, normals.polygons.size()), normals.polygons);
        EXPECT_EQ(Floats(mesh->vertexNormals.data, normals.vertices.size()), normals.vertices);

        // Nothing selected, and the counts say so.
        EXPECT_EQ(Floats(mesh->resolvedVertexSelection.data, mesh->GetVertexCount()),
                  std::vector<float>(static_cast<size_t>(mesh->GetVertexCount()), 0.0f));
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_EQ(mesh->GetPolygon(p).resolvedSelection, 0.0f);
        EXPECT_EQ(mesh->GetSelectedVertexCount(), 0);
        EXPECT_EQ(app.Hub()->SelectionManager()->TotalSelectedVertexCount(), 0);

        const TVX_MeshRoot::BuildCounts& counts = mesh->GetBuildCounts();
        EXPECT_EQ(counts.afterRawBuilds, 1);
        EXPECT_EQ(counts.vertexResolves, 1);
        EXPECT_EQ(counts.normalPasses, c.normalPasses);

        // And bit for bit (the sign of a zero included) what a new pass over
        // the resolved positions makes.
        const std::vector<float> polygonNormals = Floats(mesh->polygonNormals.data, normals.polygons.size());
        const std::vector<float> vertexNormals = Floats(mesh->vertexNormals.data, normals.vertices.size());
        mesh->RecalculateNormals(false);
        EXPECT_EQ(std::memcmp(polygonNormals.data(), mesh->polygonNormals.data, polygonNormals.size() * sizeof(float)),
                  0);
        EXPECT_EQ(std::memcmp(vertexNormals.data(), mesh->vertexNormals.data, vertexNormals.size() * sizeof(float)), 0);
    }
}

namespace {

// A figure-sized file: a rippled grid with texture vertices and normals,
// rows of quads in groups revisited out of order and in materials, large
// enough that reading, the after-build passes, the octree and the selection
// pass all split their work over the pool.
std::string RippledGrid(int side)
{
    std::string text = "# rippled grid\n";
    char line[160];
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            const double x = i * 0.01 - 1.0, y = j * 0.01 - 1.0;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, 0.3 * std::sin(x * 2.0) * std::cos(y * 1.5));
            text += line;
        }
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", static_cast<double>(i) / side, static_cast<double>(j) / side);
            text += line;
        }
    for (int v = 0; v < (side + 1) * (side + 1); ++v) text += "vn 0.000000 0.000000 1.000000\n";
    for (int j = 0; j < side; ++j) {
        std::snprintf(line, sizeof line, "g row%d\nusemtl skin%d\n", (j * 7) % 13, (j / 3) % 5);
        text += line;
        for (int i = 0; i < side; ++i) {
            const int a = j * (side + 1) + i + 1;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, a + 1, a + 1, a + 1,
                          a + side + 2, a + side + 2, a + side + 2, a + side + 1, a + side + 1, a + side + 1);
            text += line;
        }
    }
    return text;
}

// The file as its text says, read with strtof: what the imported mesh must
// hold (independent of the reader).
struct FigureModel {
    std::vector<float> positions, textures;
    std::vector<std::vector<int>> corners, cornerTextures;
    std::vector<std::string> groupOfPolygon, materialOfPolygon;
};

FigureModel ParseFigure(const std::string& text)
{
    FigureModel model;
    std::istringstream lines(text);
    std::string group = "default", material;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v" || kind == "vt") {
            for (std::string number; fields >> number;)
                (kind == "v" ? model.positions : model.textures).push_back(std::strtof(number.c_str(), nullptr));
        } else if (kind == "g") {
            fields >> group;
        } else if (kind == "usemtl") {
            fields >> material;
        } else if (kind == "f") {
            std::vector<int> vertices, textures;
            for (std::string corner; fields >> corner;) {
                vertices.push_back(std::stoi(corner) - 1);
                textures.push_back(std::stoi(corner.substr(corner.find('/') + 1)) - 1);
            }
            model.corners.push_back(vertices);
            model.cornerTextures.push_back(textures);
            model.groupOfPolygon.push_back(group);
            model.materialOfPolygon.push_back(material);
        }
    }
    return model;
}

// Every read-only morph of the mesh by name: its deltas by vertex.
std::map<std::string, std::map<int, std::vector<float>>> ReadOnlyMorphs(TVX_Mesh& mesh)
{
    std::map<std::string, std::map<int, std::vector<float>>> morphs;
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements)
        if (morph->IsReadOnly()) morphs[morph->GetName()] = Moved(mesh, *morph);
    return morphs;
}

// The overdraw buffer of a map of the generated character, from the rules:
// every fan triangle of a polygon the map is painted through, all corners
// inside the map, covers the texels in it, edges included (its corners lie
// on whole texels, so no other texel comes within the tolerance).
std::vector<unsigned char> ModelOverdraw(TVX_Mesh& mesh, const std::vector<int32_t>& polygons, int width, int height)
{
    std::vector<unsigned char> covered(static_cast<size_t>(width) * height, 0);
    for (int32_t p : polygons) {
        const TKZMPolygon& polygon = mesh.GetPolygon(p);
        for (int k = 1; k + 1 < polygon.count; ++k) {
            long long x[3], y[3];
            bool inside = true;
            for (int i = 0; i < 3; ++i) {
                const float* uv = mesh.textureVertices.Element(polygon.points[i == 0 ? 0 : k + i - 1].vt);
                const float u = uv[0] * width, v = uv[1] * height;
                inside = inside && u >= 0 && u < width && v >= 0 && v < height && u == std::floor(u) &&
                         v == std::floor(v);
                x[i] = static_cast<long long>(u);
                y[i] = static_cast<long long>(v);
            }
            if (!inside) continue;
            const long long twice = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            if (twice == 0) continue;
            for (long long py = 0; py < height; ++py)
                for (long long px = 0; px < width; ++px) {
                    bool in = true;
                    for (int e = 0; e < 3; ++e) {
                        const int n = (e + 1) % 3;
                        const long long side = (x[n] - x[e]) * (py - y[e]) - (y[n] - y[e]) * (px - x[e]);
                        in = in && (twice > 0 ? side >= 0 : side <= 0);
                    }
                    if (in) covered[static_cast<size_t>(py * width + px)] = 255;
                }
        }
    }
    return covered;
}

}  // namespace

// File > Import of a figure-sized file on 1 and 8 worker slots: positions
// and texture vertices bit for bit as strtof reads the text, every polygon's
// corners, group and material as the text names them, the polygon and vertex
// normals of their formulas, nothing selected, the file's groups and
// materials in order of first use; and the two pool sizes agree on every
// normal and the split normals.
TEST_F(Import, AFigureSizedFileImportsAsItsTextOnAnyPool)
{
    constexpr int kSide = 250;
    const std::string text = RippledGrid(kSide);
    ASSERT_GT(text.size(), size_t{8} << 20);
    const FigureModel file = ParseFigure(text);
    const ModelNormals normals = NormalsOf(file.positions, file.corners);
    const std::string path = Write("figure.obj", text);
    std::vector<float> splitNormals;
    for (int slots : {1, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        app.Objects()->DeleteAllObjects();
        ASSERT_TRUE(app.IO()->ImportObject(path.c_str()));
        TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetVertexCount(), (kSide + 1) * (kSide + 1));
        ASSERT_EQ(mesh->GetPolygonCount(), kSide * kSide);
        EXPECT_EQ(Floats(mesh->baseVertices.data, file.positions.size()), file.positions);
        EXPECT_EQ(Floats(mesh->resolvedVertices.data, file.positions.size()), file.positions);
        ASSERT_EQ(mesh->GetTVertexCount() * 2, static_cast<int>(file.textures.size()));
        EXPECT_EQ(Floats(mesh->textureVertices.data, file.textures.size()), file.textures);
        int wrong = 0;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const TKZMPolygon& polygon = mesh->GetPolygon(p);
            const std::vector<int>& corners = file.corners[static_cast<size_t>(p)];
            wrong += polygon.count != static_cast<int>(corners.size());
            for (int k = 0; k < polygon.count && k < static_cast<int>(corners.size()); ++k) {
                wrong += polygon.points[k].v != corners[static_cast<size_t>(k)];
                wrong += polygon.points[k].vt != file.cornerTextures[static_cast<size_t>(p)][static_cast<size_t>(k)];
            }
            wrong += mesh->groups->GetGroup(polygon.group)->GetName() != file.groupOfPolygon[static_cast<size_t>(p)];
            wrong += mesh->materials->Get(polygon.material)->GetName() != file.materialOfPolygon[static_cast<size_t>(p)];
            wrong += polygon.resolvedSelection != 0.0f;
        }
        EXPECT_EQ(wrong, 0);
        std::vector<std::string> groups, materials;
        for (int g = 0; g < mesh->groups->Count(); ++g) groups.push_back(mesh->groups->GetGroup(g)->GetName());
        for (int m = 0; m < mesh->materials->Count(); ++m) materials.push_back(mesh->materials->Get(m)->GetName());
        EXPECT_EQ(groups, (std::vector<std::string>{"row0", "row7", "row1", "row8", "row2", "row9", "row3", "row10",
                                                    "row4", "row11", "row5", "row12", "row6"}));
        EXPECT_EQ(materials, (std::vector<std::string>{"skin0", "skin1", "skin2", "skin3", "skin4"}));
        EXPECT_EQ(Floats(mesh->polygonNormals.data, normals.polygons.size()), normals.polygons);
        EXPECT_EQ(Floats(mesh->vertexNormals.data, normals.vertices.size()), normals.vertices);
        EXPECT_EQ(mesh->GetSelectedVertexCount(), 0);
        const std::vector<float> split = Floats(mesh->splitNormals.data, static_cast<size_t>(mesh->splitNormals.count) * 3);
        if (splitNormals.empty())
            splitNormals = split;
        else
            EXPECT_TRUE(split == splitNormals) << "the split normals of 1 and 8 slots differ";
    }
}

// OK of the character import dialog with its defaults (textures and morphs
// on) on generated libraries (one with few dials, one with many, which are
// summed side by side), on 1 and 8 worker slots, into an empty scene
// and once more beside the first: the positions are the file's, the normals
// those of these positions, each channel and joined dial has the file's
// deltas, each material shows its map file's pixels, the overdraw buffers
// and overlap marks are those of the maps' UV triangles, nothing is marked
// selected (a stale mark of the octree's build once marked every polygon of
// the second); and the first import read the figure once, resolved its
// vertices once and made its normals once.
TEST(ImportedCharacter, IsTheFileToTheBitOnAnyPool)
{
    GeneratedCharacterSpec manyDials;
    manyDials.channels = 40;
    manyDials.joined = 36;
    for (const GeneratedCharacterSpec& spec : {GeneratedCharacterSpec{}, manyDials})
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << spec.channels << " channels, " << slots << " slots");
        ScopedPool pool(slots);
        ProjectFixture app;
        TempFolder library;
        const GeneratedCharacter made = MakeGeneratedCharacter(library, spec);
        TVX_IOManager* io = app.IO();
        io->ImportMorphs = true;
        io->ImportMaps = true;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(io->ImportCR2File(made.cr2.c_str()));
            EXPECT_EQ(app.Objects()->GetObjectCount(), round + 1);
            TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
            ASSERT_NE(mesh, nullptr);
            const size_t floats = made.positions.size();
            ASSERT_EQ(static_cast<size_t>(mesh->GetVertexCount()) * 3, floats);
            EXPECT_EQ(Floats(mesh->baseVertices.data, floats), made.positions);
            EXPECT_EQ(Floats(mesh->resolvedVertices.data, floats), made.positions);
            const ModelNormals normals = NormalsOf(made.positions, made.corners);
            EXPECT_EQ(Floats(mesh->polygonNormals.data, normals.polygons.size()), normals.polygons);
            EXPECT_EQ(Floats(mesh->vertexNormals.data, normals.vertices.size()), normals.vertices);

            EXPECT_EQ(ReadOnlyMorphs(*mesh), made.morphs);

            for (int m = 0; m < mesh->materials->Count(); ++m) {
                const TKZMMaterial* material = mesh->materials->Get(m);
                SCOPED_TRACE(material->GetName());
                const auto& [texture, bump] = made.materialMaps[static_cast<size_t>(m)];
                for (const auto& [channelName, file] : {std::pair{"Color", texture}, std::pair{"Bump", bump}}) {
                    const TKZMMaterialMap* binding =
                        GetThingyFromID<TKZMMaterialMap>(material->GetChannelFromName(channelName)->GetMapID());
                    if (file.empty()) {
                        EXPECT_EQ(binding, nullptr);
                        continue;
                    }
                    ASSERT_NE(binding, nullptr);
                    TKZMMaterialMapSource* source = binding->GetMapSource();
                    EXPECT_STREQ(source->GetName(), file.c_str());
                    ASSERT_EQ(source->GetWidth(), made.mapWidth);
                    ASSERT_EQ(source->GetHeight(), made.mapHeight);
                    const std::vector<unsigned char>& pixels = made.mapPixels.at(file);
                    const unsigned char* got = source->GetPixels();
                    EXPECT_EQ(std::vector<unsigned char>(got, got + pixels.size()), pixels);
                    // Drawn for the bindings painted through; a map painted
                    // through none counts as covered everywhere.
                    std::vector<unsigned char> expected(pixels.size() / 3, 255);
                    if (binding->relevantToPainting)
                        expected = ModelOverdraw(*mesh, binding->GetPolygonList(), made.mapWidth, made.mapHeight);
                    const unsigned char* overdraw = source->overdrawBuffer.GetPixels();
                    ASSERT_NE(overdraw, nullptr);
                    EXPECT_EQ(std::vector<unsigned char>(overdraw, overdraw + expected.size()), expected);
                }
            }
            int marked = 0;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                marked += (mesh->PolygonFlags(p) & (TVX_Polygon_OverlapsInMap | TVX_Polygon_OutsideMap |
                                                    TVX_Polygon_Selected)) != 0;
            EXPECT_EQ(marked, 0);
            EXPECT_EQ(mesh->GetSelectedVertexCount(), 0);

            // (Beside the first object the scene's set-up makes that one
            // current again, and the import then makes its own current
            // with a full reshape of every object.)
            const TVX_MeshRoot::BuildCounts& counts = mesh->GetBuildCounts();
            EXPECT_EQ(counts.afterRawBuilds, 1);
            if (round == 0) {
                EXPECT_EQ(counts.vertexResolves, 1);
                EXPECT_EQ(counts.normalPasses, 1);
            }
        }
    }
}

// A character's morphs stay in memory while the scene is set up for it (the
// pager paged them out meanwhile, to read back what the set-up needed), and
// go to the pager once the import has ended: looked at from every warning
// of the import (the last comes from the set-up, the All Polygons group
// being hidden), then after it.
TEST_F(Import, ACharactersMorphsStayInMemoryUntilTheSceneIsSetUp)
{
    app.Layers()->GetDisplayGroup(0)->SetFlag(TVX_Layer_Hidden, true);
    TVX_IOManager* io = app.IO();
    io->ImportMorphs = true;
    io->ImportMaps = false;
    auto pagedMorphs = [&] {
        int paged = 0;
        if (TVX_Mesh* mesh = app.Objects()->GetCurrentMesh())
            for (TVX_Morph* morph : mesh->GetMorphQueue().elements) paged += morph->IsInMainMemory() ? 0 : 1;
        return paged;
    };
    std::vector<std::string> warnings;
    std::vector<int> pagedAtWarnings;
    OS.AssignOnWarningMessage([&](const char* text) {
        warnings.push_back(text);
        pagedAtWarnings.push_back(pagedMorphs());
    });
    const bool imported = io->ImportCR2File(FixtureCharacter().c_str());
    OS.AssignOnWarningMessage([this](const char* text) { app.messages.push_back(std::string("! ") + text); });
    ASSERT_TRUE(imported);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings.back(),
              "The 'All Polygons' Display Group is hidden, hence this newly imported item is not visible.");
    EXPECT_EQ(pagedAtWarnings, std::vector<int>(4, 0));

    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    EXPECT_EQ(ReadOnlyMorphsInMemory(*mesh),
              (std::map<std::string, bool>{{"Broken", false}, {"PBMBelly", false}, {"Smile", false}}));
    TVX_Morph* belly = FindMorph(*mesh, "PBMBelly");
    ASSERT_TRUE(belly);
    EXPECT_EQ(Moved(*mesh, *belly),
              (std::map<int, std::vector<float>>{{0, {0, 0, 0.1f}}, {5, {0, 0, 0.3f * 0.5f}}, {9, {0, 0.05f, 0.2f}}}));
}
