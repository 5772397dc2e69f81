#include "io/TVX_CR2Export.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "core/TOS.h"
#include "io/TVX_CR2Import.h"
#include "io/TVX_MATFile.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// True when every line of `part` appears in `whole`, in order.
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    size_t at = 0;
    for (const std::string& line : whole)
        if (at < part.size() && line == part[at]) ++at;
    return at == part.size();
}


// The new morph of the tests: vertex 3 on the hip-chest seam, 9 in the hip
// only, 11 in the head only.
const std::map<int, std::vector<float>> kNose = {{3, {0.5f, 0, 0}}, {9, {0, 0, -0.25f}}, {11, {0.125f, 0.25f, 0}}};

class CR2Export : public testing::Test {
protected:
    void SetUp() override
    {
        source = CopyFixtureLibrary(folder);
        object = Import(source);
        ASSERT_TRUE(object);
        mesh = object->GetMesh();
        TVX_Morph* nose = mesh->CreateMorph(mesh->GetMorphTree());
        nose->SetName("Nose");
        for (const auto& [v, d] : kNose)
            for (int k = 0; k < 3; ++k) nose->GetVertex(v)[k] = d[static_cast<size_t>(k)];
        mesh->SetCurrentMorph(nose);
    }

    static std::unique_ptr<TVX_Object> Import(const std::string& path)
    {
        TVX_CR2ImportOptions options;
        options.importMorphs = true;
        options.importMaps = false;
        return TVX_ImportCR2File(path, options);
    }

    TempFolder folder;
    std::string exportFolder = folder.Root();
    std::string source;  // the copy of the library's character
    ScopedPager pager;
    RecordedMessages recorded;
    std::unique_ptr<TVX_Object> object;
    TVX_Mesh* mesh = nullptr;
};

}  // namespace

// Import, write back a new morph, import again: the written file is the
// golden one, the source's lines all in it in order (only the new dial and
// channels added), and the new morph comes back with its deltas exactly,
// through each part's own numbering and the joining on its dial.
TEST_F(CR2Export, WriteBackAndImportAgainGiveTheMorphBack)
{
    const std::string output = folder.Path("Runtime/Libraries/Character/Fixture/New.cr2");
    ASSERT_TRUE(InjectMorphsIntoCR2File(source, output, mesh, {}, exportFolder));
    const std::string written = ReadWholeFile(output);
    EXPECT_TRUE(written == ReadWholeFile(GoldenFile("Fixture-Nose.cr2")));
    EXPECT_TRUE(ReadWholeFile(source) == ReadWholeFile(FixtureCharacter()));
    EXPECT_TRUE(IsSubsequence(Lines(ReadWholeFile(FixtureCharacter())), Lines(written)));
    // Two dials (16 lines each: the new morph's and the mesh's "Default
    // Morph", which moves nothing), the hip channel (28) and those of chest
    // and head (27 each).
    EXPECT_EQ(Lines(written).size() - Lines(ReadWholeFile(FixtureCharacter())).size(), 2 * 16u + 28 + 27 + 27);
    EXPECT_EQ(recorded.warnings.back(), "Cannot find a match for the material \"Nails\"");

    auto again = Import(output);
    ASSERT_TRUE(again);
    TVX_Morph* nose = FindMorph(*again->GetMesh(), "Nose");
    ASSERT_TRUE(nose);
    EXPECT_EQ(Moved(*again->GetMesh(), *nose), kNose);
    // The morphs that came from the file were not written again.
    EXPECT_EQ(written.find("targetGeom PBMBelly"), std::string::npos);
}

// A morph that moves no vertex adds no channel to any part, but with
// whole-figure dials on it still gets its BODY dial, first in the BODY's
// channels; without them it leaves the character as it was.
TEST_F(CR2Export, AMorphThatMovesNothingStillGetsItsBodyDial)
{
    mesh->CreateMorph(mesh->GetMorphTree())->SetName("Still");
    for (const bool dials : {true, false}) {
        SCOPED_TRACE(dials ? "with whole-figure dials" : "without");
        TVX_CR2WriteBackOptions options;
        options.setupFullBodyMorphs = dials;
        const std::string output = folder.Path(dials ? "Dials.cr2" : "NoDials.cr2");
        ASSERT_TRUE(InjectMorphsIntoCR2File(source, output, mesh, options, exportFolder));
        const std::string written = ReadWholeFile(output);
        const std::string dial =
            "\t\t{\n\t\t\tvalueParm Still\n\t\t\t{\n\t\t\t\tname Still\n\t\t\t\tinitValue 0\n\t\t\t\thidden 0\n"
            "\t\t\t\tforceLimits 4\n\t\t\t\tmin -10000\n\t\t\t\tmax 10000\n\t\t\t\ttrackingScale 0.02\n"
            "\t\t\t\tkeys \n\t\t\t\t{\n\t\t\t\t\tstatic 0\n\t\t\t\t\tk 0 0\n\t\t\t\t}\n"
            "\t\t\t\tinterpStyleLocked 0\n\t\t\t}\n";
        EXPECT_EQ(CountOccurrences(written, dial), dials ? 1 : 0);
        EXPECT_EQ(CountOccurrences(written, "valueParm Still\n"), dials ? 1 : 0);
        EXPECT_EQ(CountOccurrences(written, "Still"), dials ? 2 : 0);  // the dial's two lines, no channel
        EXPECT_EQ(CountOccurrences(written, "valueParm Default Morph\n"), dials ? 1 : 0);
        EXPECT_EQ(CountOccurrences(written, "targetGeom Nose\n"), 3);
    }
}

// MOR and MAT files of the imported character match their golden files.
TEST_F(CR2Export, PoseFilesMatchTheirGoldenFiles)
{
    ASSERT_TRUE(ExportMORFile(mesh, folder.Path("Nose.pz2"), "Nose", false));
    EXPECT_TRUE(ReadWholeFile(folder.Path("Nose.pz2")) == ReadWholeFile(GoldenFile("Nose.pz2")));
    ASSERT_TRUE(TVX_WriteMATFile(folder.Path("Fixture.pz2"), *mesh, 42));
    EXPECT_TRUE(ReadWholeFile(folder.Path("Fixture.pz2")) == ReadWholeFile(GoldenFile("Fixture-MAT.pz2")));

    EXPECT_FALSE(ExportMORFile(nullptr, folder.Path("none.pz2"), "Nose", false));
    mesh->SetCurrentMorph(nullptr);
    EXPECT_FALSE(ExportMORFile(mesh, folder.Path("none.pz2"), "Nose", false));
    EXPECT_FALSE(TOS::FileExists(folder.Path("none.pz2").c_str()));
}

// A new geometry file: the character points at it in colon form; the
// figure's own geometry (or its material library) is never written over; a
// cancelled dialog writes nothing.
TEST_F(CR2Export, NewGeometryIsWrittenBesideNeverOverTheOriginal)
{
    TVX_CR2WriteBackOptions options;
    options.saveNewOBJ = true;
    const std::string output = folder.Path("New.cr2");
    {
        ScriptedOS os;
        InstallationWithIcon installation;
        std::filesystem::create_directories(folder.Path("Runtime/Geometries/Mine"));
        os.QueueFileChoice(folder.Path("Runtime/Geometries/Mine/new.obj"));
        recorded.messages.clear();
        ASSERT_TRUE(InjectMorphsIntoCR2File(source, output, mesh, options, exportFolder));
        const std::string mine = folder.Path("Runtime/Geometries/Mine/");
        EXPECT_EQ(recorded.messages,
                  (std::vector<std::string>{"Exporting the OBJ file " + mine + "new.obj",
                                            "Exported the MTL file " + mine + "new.mtl",
                                            "Exported the OBJ file " + mine + "new.obj",
                                            "Exported the CR2 file " + output,
                                            "Exported the icon file " + folder.Path("New.png")}));
        // The name keeps the extension as typed: "obj" is the asked "OBJ".
        EXPECT_EQ(CountOccurrences(ReadWholeFile(output), "figureResFile \":Runtime:Geometries:Mine:new.obj\"\n"), 2);
        EXPECT_EQ(CountOccurrences(ReadWholeFile(folder.Path("Runtime/Geometries/Mine/new.obj")), "\nv "), 12);
    }
    const std::string geometry = folder.Path("Runtime/Geometries/Fixture/");
    const std::string figure = ReadWholeFile(geometry + "fixture.obj");
    std::filesystem::create_symlink(geometry + "fixture.obj", geometry + "alias.OBJ");
    folder.Write("Runtime/Geometries/Fixture/fixture.mtl", "newmtl skin\n");
    for (const std::string& choice : {geometry + "alias.OBJ", geometry + "fixture.OBJ", std::string()}) {
        SCOPED_TRACE(choice);
        ScriptedOS os;
        if (!choice.empty()) os.QueueFileChoice(choice);
        recorded.warnings.clear();
        EXPECT_FALSE(InjectMorphsIntoCR2File(source, folder.Path("Other.cr2"), mesh, options, exportFolder));
        ASSERT_EQ(recorded.warnings.size(), 1u);
        EXPECT_EQ(recorded.warnings[0], choice.empty() ? "The CR2 export was aborted by the user"
                                                       : "The figure's own geometry file " + choice +
                                                             " cannot be replaced; please choose another name for "
                                                             "the new one");
        EXPECT_FALSE(TOS::FileExists(folder.Path("Other.cr2").c_str()));
    }
    EXPECT_EQ(ReadWholeFile(geometry + "fixture.obj"), figure);
    EXPECT_EQ(ReadWholeFile(geometry + "fixture.mtl"), "newmtl skin\n");
    EXPECT_FALSE(TOS::FileExists((geometry + "fixture.OBJ").c_str()));
}

// A new geometry file that cannot be written: the OBJ writer names the file
// that failed and the OBJ file, and the character, not written either, is
// named too (before, nothing said so).
TEST_F(CR2Export, AnUnwritableNewGeometrySaysTheCharacterWasNotExported)
{
    TVX_CR2WriteBackOptions options;
    options.saveNewOBJ = true;
    const std::string geometry = UnwritableFolder(folder) + "new.obj";
    const std::string output = folder.Path("New.cr2");
    ScriptedOS os;
    os.QueueFileChoice(geometry);
    recorded.warnings.clear();
    EXPECT_FALSE(InjectMorphsIntoCR2File(source, output, mesh, options, exportFolder));
    EXPECT_EQ(recorded.warnings, (std::vector<std::string>{
                                     "Cannot create the file " + geometry.substr(0, geometry.size() - 3) + "mtl",
                                     "The OBJ file " + geometry + " was not exported",
                                     "The CR2 file " + output + " was not exported",
                                 }));
    EXPECT_FALSE(TOS::FileExists(output.c_str()));
}

// The command: the option question can stop it before any dialog; it finds
// the object's own character file, or asks for it.
TEST_F(CR2Export, TheCommandFindsOrAsksForTheSource)
{
    {
        ScriptedOS os;
        os.QueueAnswer(TOSAnswer::No);
        TVX_CR2WriteBackOptions rig;
        rig.autoRig = true;
        EXPECT_FALSE(TVX_ExportCR2(object.get(), rig, exportFolder));
        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text,
                  "The 'Auto-adjust joint parameters' option works best in conjunction with the 'Create New OBJ file' "
                  "option. Are you sure that you want to proceed without 'Create New OBJ file'?");
        EXPECT_TRUE(os.fileDialogs.empty());
    }
    {
        ScriptedOS os;
        os.QueueFileChoice(folder.Path("Mine.CR2"));
        ASSERT_TRUE(TVX_ExportCR2(object.get(), {}, exportFolder));
        ASSERT_EQ(os.fileDialogs.size(), 1u);
        EXPECT_EQ(os.fileDialogs[0].defaultName, "Fixture.CR2");
        EXPECT_TRUE(ReadWholeFile(folder.Path("Mine.CR2")) == ReadWholeFile(GoldenFile("Fixture-Nose.cr2")));
    }
    object->FileName = "fixture.obj";
    ScriptedOS os;
    os.QueueFileChoice(folder.Path("Asked.CR2"));
    os.QueueFileChoice(source);
    ASSERT_TRUE(TVX_ExportCR2(object.get(), {}, exportFolder));
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Please locate the original CR2 file for this character");
    EXPECT_TRUE(ReadWholeFile(folder.Path("Asked.CR2")) == ReadWholeFile(GoldenFile("Fixture-Nose.cr2")));
}

// The real figure of ../shared/data as a character: a new morph that moves
// one side of the body (by position, so vertices at one place move alike)
// is written back beside the character, and the copy imported again gives
// it back exactly as printed (eight decimals), through each part's own
// numbering and the joining on its dial; the targets come back unchanged,
// the source file is untouched and every one of its lines is in the copy.
TEST(CR2ExportRealFigure, WriteBackAndImportAgainGiveTheMorphBack)
{
    ScopedPager pager;
    RecordedMessages recorded;
    TempFolder folder;
    const RealFigureCharacter human = MakeRealFigureCharacter();
    const std::string source = folder.Write("human.cr2", human.text);
    TVX_CR2ImportOptions options;
    options.importMorphs = true;
    options.importMaps = false;
    auto object = TVX_ImportCR2File(source, options);
    ASSERT_TRUE(object);
    TVX_Mesh* mesh = object->GetMesh();
    ASSERT_EQ(mesh->GetVertexCount(), human.vertexCount);

    TVX_Morph* swell = mesh->CreateMorph(mesh->GetMorphTree());
    swell->SetName("Swell");
    std::map<int, std::vector<float>> expected;
    // What the copy holds of a float: its eight-decimal print read back.
    auto printed = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.8f", value);
        return std::strtof(text, nullptr);
    };
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        const float* p = mesh->baseVertices.Element(v);
        if (p[0] <= 0.05f) continue;
        const float d[3] = {0.013f * p[0], 0.021f * p[1], -0.0071f * p[2]};
        std::copy(d, d + 3, swell->GetVertex(v));
        const std::vector<float> back = {printed(d[0]), printed(d[1]), printed(d[2])};
        if (back[0] != 0 || back[1] != 0 || back[2] != 0) expected[v] = back;
    }
    ASSERT_GT(expected.size(), 5000u);

    std::string exportFolder = folder.Root();
    const std::string output = folder.Path("human-swell.cr2");
    ASSERT_TRUE(InjectMorphsIntoCR2File(source, output, mesh, {}, exportFolder));
    EXPECT_TRUE(ReadWholeFile(source) == human.text);
    const std::string written = ReadWholeFile(output);
    EXPECT_TRUE(IsSubsequence(Lines(human.text), Lines(written)));
    EXPECT_EQ(CountOccurrences(written, "valueParm Swell\n"), 1);
    EXPECT_GT(CountOccurrences(written, "targetGeom Swell\n"), 1);

    auto again = TVX_ImportCR2File(output, options);
    ASSERT_TRUE(again);
    TVX_Mesh* reread = again->GetMesh();
    TVX_Morph* back = FindMorph(*reread, "Swell");
    ASSERT_TRUE(back);
    const auto moved = Moved(*reread, *back);
    EXPECT_EQ(moved.size(), expected.size());
    EXPECT_TRUE(moved == expected);
    for (const auto& [name, deltas] : human.targets) {
        SCOPED_TRACE(name);
        TVX_Morph* target = FindMorph(*reread, name);
        ASSERT_TRUE(target);
        EXPECT_TRUE(Moved(*reread, *target) == deltas);
    }
}

// The exports of the installation the build made copy its product icon (drawn
// by the build into Data/): a 91 x 91 picture with transparent corners, the
// same bytes beside the character, the MOR and the MAT file.
TEST_F(CR2Export, ExportsFromTheBuiltInstallationCarryItsIcon)
{
    const std::string installed = std::string(TARVIX_SOURCE_DIR) + "/Data/Tarvix-Icon-91-91.PNG";
    const std::string icon = ReadWholeFile(installed);
    ASSERT_FALSE(icon.empty()) << installed;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image;
    ASSERT_TRUE(image.LoadFile(installed, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(image.GetWidth(), 91);
    EXPECT_EQ(image.GetHeight(), 91);
    ASSERT_TRUE(image.HasAlpha());
    for (const auto& [x, y] : {std::pair{0, 0}, {90, 0}, {0, 90}, {90, 90}}) EXPECT_EQ(image.GetAlpha(x, y), 0);
    EXPECT_EQ(image.GetAlpha(45, 45), 255);

    const std::string previous = OS.GetMainPath();
    OS.SetMainPath(std::string(TARVIX_SOURCE_DIR) + "/");
    ASSERT_TRUE(InjectMorphsIntoCR2File(source, folder.Path("Out.cr2"), mesh, {}, exportFolder));
    ASSERT_TRUE(ExportMORFile(mesh, folder.Path("Nose.pz2"), "Nose", false));
    ASSERT_TRUE(TVX_WriteMATFile(folder.Path("Skin.pz2"), *mesh, 42));
    OS.SetMainPath(previous);
    for (const char* beside : {"Out.png", "Nose.png", "Skin.png"}) {
        SCOPED_TRACE(beside);
        EXPECT_TRUE(ReadWholeFile(folder.Path(beside)) == icon);
    }
}
