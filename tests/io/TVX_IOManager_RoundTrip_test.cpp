// What the importers make saves to a project that opens again: every state
// reached through File > Import (OBJ figures, characters, image maps, morph
// targets and the set files), from the real files of ../shared/data and from
// small broken files the importers take with a warning, is saved, opened in
// a new application and saved again; the scene must be the same and the two
// files byte for byte the same. A project that cannot be opened again loses
// everything saved with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "io/IOTestSupport.h"
#include "io/ProjectTestScene.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "support/TempFolder.h"

namespace {

std::string Data(const char* name) { return std::string(TARVIX_SHARED_DATA) + "/makehuman/" + name; }

std::string TextOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A case builds its state through the importers, in a fresh application.
struct RoundTripCase {
    const char* name;
    std::function<void(ProjectFixture&, TempFolder&)> build;
};

void ImportObj(ProjectFixture& app, const std::string& path)
{
    ASSERT_TRUE(app.IO()->ImportObject(path.c_str())) << path;
    ASSERT_NE(app.Objects()->GetCurrentMesh(), nullptr);
}

// The base figure with the nose target applied, as an OBJ file of its own
// (a morph target the way a modeller exports one).
std::string NoseTargetObj(TempFolder& files)
{
    std::map<int, std::array<float, 3>> deltas;
    std::istringstream target(TextOf(Data("targets/nose-hump-decr.target")));
    for (std::string line; std::getline(target, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int v = 0;
        std::array<float, 3> d{};
        if (fields >> v >> d[0] >> d[1] >> d[2]) deltas[v] = d;
    }
    std::istringstream base(TextOf(Data("base.obj")));
    std::string out;
    int v = 0;
    char number[64];
    for (std::string line; std::getline(base, line);) {
        if (line.rfind("v ", 0) != 0) continue;
        float p[3] = {0, 0, 0};
        std::sscanf(line.c_str() + 2, "%f %f %f", &p[0], &p[1], &p[2]);
        out += "v";
        for (int a = 0; a < 3; ++a) {
            const auto moved = deltas.find(v);
            std::snprintf(number, sizeof number, " %.6f", p[a] + (moved == deltas.end() ? 0.0f : moved->second[a]));
            out += number;
        }
        out += "\n";
        ++v;
    }
    return files.Write("nose.obj", out);
}

// Selections, morphs and display groups made on the base figure and
// exported as set files, then imported into the figure imported again.
// `groupBit` flags the polygons of display group 1 (bit 0), or of a group the
// set does not enable (a set file written elsewhere).
void SetFilesOnTheBaseFigure(ProjectFixture& app, TempFolder& files, uint32_t groupBit)
{
    ImportObj(app, Data("base.obj"));
    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    TVX_Selection* selection = mesh->CreateSelection(0);
    selection->SetName("%s", "Head");
    for (int v = 0; v < 700; v += 3) selection->SetVSelect(v, 0.5f + (v % 5) * 0.1f);
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->SetName("%s", "Lift");
    morph->Expand();
    for (int v = 100; v < 400; ++v) morph->GetVertex(v)[1] = 0.001f * static_cast<float>(v % 7);
    for (int p = 0; p < 250; ++p) mesh->GetPolygon(p).displayGroupFlags |= groupBit;
    app.Layers()->GetDisplayGroup(1)->Enable();
    app.Layers()->GetDisplayGroup(1)->SetName("%s", "Face");
    const std::string selections = files.Root() + "figure.SelSet", morphs = files.Root() + "figure.MorphSet",
                      groups = files.Root() + "figure.LayerSet";
    app.IO()->ExportSelectionSet(selections.c_str());
    app.IO()->ExportMorphSet(morphs.c_str());
    app.IO()->ExportLayerSet(groups.c_str());
    app.Objects()->DeleteAllObjects();
    ImportObj(app, Data("base.obj"));
    ASSERT_TRUE(app.IO()->ImportSelectionSet(selections.c_str(), false));
    ASSERT_TRUE(app.IO()->ImportMorphSet(morphs.c_str(), false));
    ASSERT_TRUE(app.IO()->ImportLayerSet(groups.c_str()));
}

// An eye with its picture imported as a map and again into a paint layer.
void EyeWithItsMap(ProjectFixture& app, TempFolder&)
{
    ImportObj(app, Data("eyes/low-poly.obj"));
    TKZMMaterialMapSource* map = app.IO()->ImportImageMap(Data("eyes/brown_eye.png").c_str());
    ASSERT_NE(map, nullptr);
    app.Hub()->MapManager()->GetMapLayerGroup()->CreateNewLayer()->SetName("%s", "Paint");
    ASSERT_NE(app.IO()->ImportMapIntoCurrentLayer(map, Data("eyes/brown_eye.png").c_str()), nullptr);
}

// Small files the OBJ import takes with a warning.
const char kBrokenHead[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

std::function<void(ProjectFixture&, TempFolder&)> BrokenObj(const std::string& body, const char* warning)
{
    return [body, warning](ProjectFixture& app, TempFolder& files) {
        ImportObj(app, files.Write("broken.obj", kBrokenHead + body));
        bool warned = false;
        for (const std::string& line : app.messages) warned = warned || line.find(warning) != std::string::npos;
        EXPECT_TRUE(warned) << "no warning holding \"" << warning << "\"";
    };
}

const RoundTripCase kCases[] = {
    {"BaseFigure", [](ProjectFixture& app, TempFolder&) { ImportObj(app, Data("base.obj")); }},
    {"EyeMesh", [](ProjectFixture& app, TempFolder&) { ImportObj(app, Data("eyes/low-poly.obj")); }},
    {"TwoProxies",
     [](ProjectFixture& app, TempFolder&) {
         ImportObj(app, Data("proxies/female1605.obj"));
         ImportObj(app, Data("proxies/proxy741.obj"));
     }},
    {"EyeWithItsMap", EyeWithItsMap},
    {"MorphTargetFromAnObj",
     [](ProjectFixture& app, TempFolder& files) {
         ImportObj(app, Data("base.obj"));
         ASSERT_NE(app.IO()->ImportMorph(NoseTargetObj(files).c_str()), nullptr);
     }},
    {"SetFiles", [](ProjectFixture& app, TempFolder& files) { SetFilesOnTheBaseFigure(app, files, 1u); }},
    {"LayerSetFlagsOfAGroupItDoesNotEnable",
     [](ProjectFixture& app, TempFolder& files) { SetFilesOnTheBaseFigure(app, files, 1u | 4u); }},
    {"CharacterOnTheBaseFigure",
     [](ProjectFixture& app, TempFolder& files) {
         app.IO()->ImportMorphs = true;
         const std::string path = files.Write("human.cr2", MakeRealFigureCharacter().text);
         ASSERT_TRUE(app.IO()->ImportCR2File(path.c_str()));
     }},
    {"CharacterWithADeltaPastItsPart",
     [](ProjectFixture& app, TempFolder& files) {
         // A delta naming no vertex of its part is left out of the morph.
         app.IO()->ImportMorphs = true;
         std::string text = MakeRealFigureCharacter().text;
         const size_t at = text.find("\nd ", text.find("deltas\n{\n"));
         ASSERT_NE(at, std::string::npos);
         text.replace(at + 3, text.find(' ', at + 3) - (at + 3), "999999");
         ASSERT_TRUE(app.IO()->ImportCR2File(files.Write("human.cr2", text).c_str()));
     }},
    {"CharacterWithMaps",
     [](ProjectFixture& app, TempFolder& files) {
         app.IO()->ImportMorphs = true;
         app.IO()->ImportMaps = true;
         ASSERT_TRUE(app.IO()->ImportCR2File(MakeGeneratedCharacter(files).cr2.c_str()));
     }},
    {"CompressedCharacter",
     [](ProjectFixture& app, TempFolder& files) {
         CopyFixtureLibrary(files);
         const std::string crz = FixtureCharacter("crz");
         ASSERT_TRUE(app.IO()->ImportCR2File(crz.c_str()));
     }},
    {"DroppedFaces", BrokenObj("f 1/1 2/2 3/3 4/4\nf 1 2\nf 1 x 3\nf 2 3 5\n", "Dropped 2 of 4 faces")},
    {"IndicesOutOfRange", BrokenObj("f 1/1 2/2 3/3\nf 1 2 9\nf 1/7 3/3 4/4\nf -9 1 2\n", "Dropped 3 of 4 faces")},
    {"CoordinatesNotFinite",
     BrokenObj("v nan 0 1\nv 2 inf 0\nv 1e39 0 0\nvt nan 0.5\nf 1/1 2/2 3/3 4/4\nf 6 1 2\nf 3 4 5/5\n",
               "Refused 3 of 8 vertices")},
    {"UnreadableNumbersAndCutCorners", BrokenObj("v 1,5 2,5 3\nf 1 2 3 0 4\nf 2 3 6 5\n", "could not be read")},
};

class ImportedStates : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ImportedStates, SaveAndOpenAgainToTheSameBytes) { ExpectProjectRoundTrip(GetParam().build); }

INSTANTIATE_TEST_SUITE_P(EveryImporter, ImportedStates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Earlier versions imported an OBJ file of vertices alone and saved its
// mesh without polygons; such a project opens, with that object.
TEST(EarlierProjects, AMeshWithoutPolygonsOpensAndSavesAsItWas)
{
    ExpectProjectRoundTrip([](ProjectFixture& app, TempFolder& files) {
        TVX_Object* object = app.AddObject("nofaces.obj");
        const std::string path = files.Write("nofaces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
        ASSERT_TRUE(LoadObjData(path.c_str(), object->GetMesh(), false, false, false, true));
        ImportObj(app, Data("eyes/low-poly.obj"));
        app.IO()->SetupAfterLoad();
    });
    TempFolder files;
    std::string saved;
    {
        ProjectFixture app;
        TVX_Object* object = app.AddObject("nofaces.obj");
        const std::string path = files.Write("nofaces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
        ASSERT_TRUE(LoadObjData(path.c_str(), object->GetMesh(), false, false, false, true));
        app.IO()->SetupAfterLoad();
        saved = files.Root() + "x.tarvix";
        ASSERT_TRUE(app.IO()->SaveProject_v2(saved.c_str(), true));
    }
    ProjectFixture app;
    ASSERT_TRUE(app.IO()->LoadProjectFromFile(saved.c_str()));
    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::string(app.Objects()->GetCurrentObject()->GetName()), "nofaces.obj");
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
}

// Files the OBJ import refuses: nothing is added, and the warning says why.
TEST(ImportRefusals, FilesWithoutAFaceAddNothing)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> warnings;  // after the file's path
    };
    const Case cases[] = {
        {"vertices only", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", {" has no faces; nothing was imported."}},
        {"cut before the first face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1", {" has no faces; nothing was imported."}},
        {"every face dropped",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
         {": 1 with a vertex index out of range.", " has no faces; nothing was imported."}},
        {"every face on a refused vertex",
         "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n",
         {": 1 naming a refused vertex.", " has no faces; nothing was imported."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder files;
        ProjectFixture app;
        const std::string path = files.Write("nofaces.obj", c.text);
        app.messages.clear();
        EXPECT_FALSE(app.IO()->ImportObject(path.c_str()));
        EXPECT_EQ(app.Objects()->GetObjectTree()->Items().Count(), 0);
        EXPECT_EQ(app.Objects()->GetCurrentObject(), nullptr);
        std::vector<std::string> warnings;
        for (const std::string& line : app.messages)
            if (line.rfind("! ", 0) == 0) warnings.push_back(line);
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(path), std::string::npos) << warnings[i];
            EXPECT_EQ(warnings[i].substr(warnings[i].size() - c.warnings[i].size()), c.warnings[i]);
        }
    }
}

// The same for a character whose geometry file has no face.
TEST(ImportRefusals, ACharacterWithoutAFaceAddsNothing)
{
    TempFolder files;
    ProjectFixture app;
    const std::string geometry = files.Write("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    const std::string cr2 = files.Write("flat.cr2", "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile " + geometry +
                                                        "\nactor BODY:1\n\t{\n\t}\n}\n");
    app.messages.clear();
    EXPECT_FALSE(app.IO()->ImportCR2File(cr2.c_str()));
    EXPECT_EQ(app.Objects()->GetObjectTree()->Items().Count(), 0);
    const std::string expected = "! The geometry file " + geometry + " has no faces; nothing was imported.";
    EXPECT_NE(std::find(app.messages.begin(), app.messages.end(), expected), app.messages.end());
}

}  // namespace
