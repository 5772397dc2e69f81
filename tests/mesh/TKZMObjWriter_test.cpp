/*
 * Exercises the OBJ and MTL writer by building small meshes in memory, exporting them to a
 * temporary folder and comparing the resulting text, file list, messages and return values. Most
 * meshes come from Square, whose material and group both have index 0, so the expected lines can
 * be worked out by hand. The tests go from the single-file writers up to the export command, which
 * picks an object, asks for a path and then writes either one file or one per group. Tests that
 * collect warnings or messages hook the shared OS object with lambdas capturing locals, so they
 * must clear those hooks before returning. The last test sends a full figure through the writer
 * and the loader and compares the two meshes.
 */
#include "mesh/TKZMObjWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TOS.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "support/CommaLocale.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "PolyMeshFixtures.h"

namespace {

// Appends a named group to the mesh. The index is taken from Count() before AddItem, so the first
// group gets 0 and the next 1, matching its position in the list and the group number that fixture
// faces use. The "%s" keeps a percent sign in a name from being read as a format.
void AddGroup(TKZMPolyMesh& mesh, const char* name)
{
    auto* group = new TKZMGroup2;
    group->SetName("%s", name);
    group->groupIndex = mesh.groups->Count();
    mesh.groups->AddItem(group);
}

// Splits text at line feeds without returning them. A final line feed adds no empty last entry, so
// the last lines of a file can be counted back from end(), while blank lines in the middle are
// kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t stop = text.find('\n', start);
        lines.push_back(text.substr(start, stop - start));
        // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
        // beginning. The substr above copes with npos, since it cuts the count off at the end of
        // the text.
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    return lines;
}

// Keeps file order. The prefix has to include its trailing space to be exact: "v " matches
// positions only, whereas "v" would also match "vn" and "vt" lines.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Names of all direct entries, directories included. They are sorted because directory_iterator
// gives no fixed order, and the callers compare against an exact list to prove that no temporary
// file is left.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Two triangles of a unit square: one material, one group, texture vertices.
void Square(TKZMPolyMesh& mesh, bool withTexture = true)
{
    // Material and group are added first, so the two trailing zeros of each face refer to them.
    // The triangles share the diagonal 0-2 and run counter-clockwise, which gives all four
    // vertices the normal (0, 0, 1).
    AddMaterial(mesh, "Skin");
    AddGroup(mesh, "hip");
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                     {{{0, 1, 2}, withTexture ? std::vector<int>{0, 1, 2} : std::vector<int>{}, 0, 0},
                      {{0, 2, 3}, withTexture ? std::vector<int>{0, 2, 3} : std::vector<int>{}, 0, 0}},
                     withTexture ? std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1} : std::vector<float>{});
}

TEST(ObjWriter, TheMtlFileListsColoursTransparencyAndBoundMaps)
{
    TKZMPolyMesh mesh;
    BoundMaps maps;
    TKZMMaterial& skin = AddMaterial(mesh, "Skin");
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    std::copy(colour, colour + 3, skin.GetChannelFromName("Color")->color);
    maps.Bind(skin, "Color", "skin.png");
    // The "d" value is one minus this strength: 0.25 gives "d 0.7500". Eyes sets no strength and
    // gets "d 1.0000".
    skin.GetChannelFromName("Transparency")->strength = 0.25f;
    // A map bound to this channel gets no line in the expected text, so "never.png" must not show
    // up.
    maps.Bind(skin, "Glossy", "never.png");
    TKZMMaterial& eyes = AddMaterial(mesh, "Eyes");
    maps.Bind(eyes, "Bump", "bump.png");
    maps.Bind(eyes, "Displacement", "disp.png");
    // A binding whose map source is gone names nothing.
    TKZMMaterialMap staleMap;
    {
        // Destroyed at the closing brace, after its ID has been taken. staleMap itself lives on,
        // so the Specular channel still finds a map, but one whose source ID leads nowhere.
        TKZMMaterialMapSource gone;
        gone.SetName("%s", "gone.png");
        staleMap.SetMapSource(gone.GetID());
    }
    eyes.GetChannelFromName("Specular")->SetMapID(staleMap.GetID());
    TempFolder folder;
    ASSERT_TRUE(SaveMTLFile(&mesh, folder.Path("a.mtl").c_str()));
    // The whole text is compared, so the order of materials, the order of lines within each one
    // and the number of decimals are all fixed here.
    EXPECT_EQ(ReadWholeFile(folder.Path("a.mtl")),
              "newmtl Skin\n"
              "Ka 0.000000 0.000000 0.000000\n"
              "Kd 1.000000 0.500000 0.250000\n"
              "Ks 0.000000 0.000000 0.000000\n"
              "d 0.7500\n"
              "map_kd skin.png\n"
              "newmtl Eyes\n"
              "Ka 0.000000 0.000000 0.000000\n"
              "Kd 1.000000 1.000000 1.000000\n"
              "Ks 0.000000 0.000000 0.000000\n"
              "d 1.0000\n"
              "map_Bump bump.png\n"
              "disp disp.png\n");
}

TEST(ObjWriter, TheWholeMeshFileWithGroupsAndInternalNames)
{
    TKZMPolyMesh mesh;
    Square(mesh);
    TempFolder folder;
    const std::string path = folder.Path("square.obj");
    ASSERT_TRUE(ExportObjectFile(&mesh, path.c_str(), false, true, false, true));
    const std::string text = ReadWholeFile(path);
    const std::vector<std::string> expectedStart = {
        "# This OBJ file was exported from Tarvix",
        "mtllib square.mtl",
        "# Vertex Count 4",
        "v 0.00000000 0.00000000 0.00000000",
        "v 1.00000000 0.00000000 0.00000000",
        "v 1.00000000 1.00000000 0.00000000",
        "v 0.00000000 1.00000000 0.00000000",
    };
    const std::vector<std::string> lines = Lines(text);
    // An assertion rather than an expectation, because the loop below indexes lines and must not
    // run past a file that came out too short. It also makes the step back of five lines from the
    // end valid.
    ASSERT_GE(lines.size(), expectedStart.size());
    for (size_t i = 0; i < expectedStart.size(); ++i) EXPECT_EQ(lines[i], expectedStart[i]);
    EXPECT_EQ(LinesStartingWith(text, "vn ").size(), 4u);
    EXPECT_EQ(LinesStartingWith(text, "vn ")[0], "vn 0.00000000 0.00000000 1.00000000");
    EXPECT_EQ(LinesStartingWith(text, "vt ").size(), 4u);
    // Corners are written as position/texture/normal, counted from 1. The second triangle {0, 2,
    // 3} therefore becomes 1/1/1 3/3/3 4/4/4. Both triangles share one material and one group, so
    // the usemtl and g lines come only once, before the first face.
    const std::vector<std::string> tail = {"usemtl Skin", "#  InternalName: hip", "g hip", "f 1/1/1 2/2/2 3/3/3",
                                           "f 1/1/1 3/3/3 4/4/4"};
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), tail) << "no repeated usemtl or g lines";
    EXPECT_TRUE(std::filesystem::exists(folder.Path("square.mtl")));
}

TEST(ObjWriter, CornersWithoutTextureVerticesAndVerticesOnlyFiles)
{
    TKZMPolyMesh plain;
    // With no texture indices the middle field stays empty but both slashes remain, as in "1//1";
    // a single slash would turn the normal number into a texture number.
    Square(plain, false);
    TempFolder folder;
    ASSERT_TRUE(ExportObjectFile(&plain, folder.Path("a.obj").c_str(), false, false, false));
    EXPECT_EQ(LinesStartingWith(ReadWholeFile(folder.Path("a.obj")), "f "),
              (std::vector<std::string>{"f 1//1 2//2 3//3", "f 1//1 3//3 4//4"}));

    // Without "vt" lines the faces must not name texture vertices.
    TKZMPolyMesh textured;
    Square(textured);
    // The same mesh that gives 1/1/1 corners elsewhere, now with the third argument true. The vt
    // lines go away but the f lines stay, so the corners have to fall back to the form without
    // texture numbers.
    ASSERT_TRUE(ExportObjectFile(&textured, folder.Path("b.obj").c_str(), true, false, false));
    const std::string text = ReadWholeFile(folder.Path("b.obj"));
    EXPECT_TRUE(LinesStartingWith(text, "vt").empty());
    EXPECT_EQ(LinesStartingWith(text, "f "), (std::vector<std::string>{"f 1//1 2//2 3//3", "f 1//1 3//3 4//4"}));
    EXPECT_TRUE(LinesStartingWith(text, "g ").empty());
}

TEST(ObjWriter, PlacementIsUndoneForPositionsAndNormalsAlike)
{
    // A slanted quad y = x; placed with scale (1, 2, 1), its file must hold
    // y = x / 2 and normals perpendicular to that.
    TKZMPolyMesh mesh;
    BuildFixtureMesh(mesh, {0, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1}, {{{0, 1, 2, 3}}});
    mesh.scale[1] = 2.0f;
    mesh.CalculateBounds();
    TempFolder folder;
    ASSERT_TRUE(ExportObjectFile(&mesh, folder.Path("slanted.obj").c_str(), false, false, false));
    TKZMObjData data;
    std::string error;
    const std::string text = ReadWholeFile(folder.Path("slanted.obj"));
    ASSERT_TRUE(TKZMParseObjText(text.data(), text.size(), {}, data, error));
    // Scaling is about the origin: y' = y / 2.
    EXPECT_FLOAT_EQ(data.positions[4], 0.5f);
    // Index 3 is x of the second vertex and index 4 its y. The x scale is 1, so x stays 1 while y
    // is halved.
    EXPECT_FLOAT_EQ(data.positions[3], 1.0f);
    const std::vector<std::string> normals = LinesStartingWith(text, "vn ");
    ASSERT_EQ(normals.size(), 4u);
    float n[3];
    ASSERT_EQ(std::sscanf(normals[0].c_str(), "vn %f %f %f", &n[0], &n[1], &n[2]), 3);
    // The written surface runs along (1, 0.5, 0) and (0, 0, 1).
    EXPECT_NEAR(n[0] * 1.0f + n[1] * 0.5f, 0.0f, 1e-6f);
    // The check on direction does not depend on the sign of the normal. For y = x / 2 the normal
    // is about (0.447, -0.894, 0), and 0.447 - 0.447 gives 0. Had the normal of y = x been written
    // unchanged, (0.707, -0.707, 0), the sum would be about 0.354 and the test would fail.
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1]), 1.0f, 1e-6f);
}

TEST(ObjWriter, NumbersIgnoreTheLocale)
{
    CommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
    TKZMPolyMesh mesh;
    Square(mesh);
    // A value with a fraction, so that a decimal comma would show as "1,25000000". It is set in
    // resolvedVertices, which is where the exporter takes the written positions from.
    mesh.resolvedVertices.Element(1)[0] = 1.25f;
    TempFolder folder;
    ASSERT_TRUE(ExportObjectFile(&mesh, folder.Path("a.obj").c_str(), false, false, false));
    EXPECT_EQ(LinesStartingWith(ReadWholeFile(folder.Path("a.obj")), "v ")[1], "v 1.25000000 0.00000000 0.00000000");
    EXPECT_EQ(LinesStartingWith(ReadWholeFile(folder.Path("a.mtl")), "d ")[0], "d 1.0000");
}

// A save that fails part-way (the process may not write more than a few
// hundred bytes) leaves the old OBJ and MTL files byte for byte and no
// temporary file behind.
TEST(ObjWriter, AFailedSaveLeavesTheOldFilesUntouched)
{
    TempFolder folder;
    const std::string objPath = folder.Write("figure.obj", "# the old figure\nv 1 2 3\n");
    const std::string mtlPath = folder.Write("figure.mtl", "newmtl old\n");
    TKZMPolyMesh mesh;
    Square(mesh);
    // Together with Skin this makes 41 materials of over 100 bytes each, more than 4000 bytes of
    // MTL text and far above the limit set below. The MTL file is thus the first to fail.
    for (int i = 0; i < 40; ++i) AddMaterial(mesh, ("material" + std::to_string(i)).c_str());

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write call returns an error instead, and that is the failure the exporter has
    // to handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Copied from the saved limits so that only the soft limit changes. Lowering the hard limit
    // too would keep an unprivileged process from raising it again afterwards.
    struct rlimit small = saved;
    small.rlim_cur = 600;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> warnings;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    // The result is stored and checked only after the limit, the signal handler and the warning
    // hook are restored. An assertion here could return early and leave the whole test process
    // with a 600 byte file limit.
    const bool saved1 = ExportObjectFile(&mesh, objPath.c_str(), false, true, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    OS.AssignOnWarningMessage(nullptr);

    EXPECT_FALSE(saved1);
    // The order shows that the MTL file is written before the OBJ file. The first warning names
    // the file that failed, the second says what that means for the export.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Cannot create the file " + mtlPath,
                                                  "The OBJ file " + objPath + " was not exported"}));
    EXPECT_EQ(ReadWholeFile(objPath), "# the old figure\nv 1 2 3\n");
    EXPECT_EQ(ReadWholeFile(mtlPath), "newmtl old\n");
    EXPECT_EQ(FilesIn(folder.Root()), (std::vector<std::string>{"figure.mtl", "figure.obj"}));

    // The MTL file fits, the OBJ file does not: neither is replaced.
    TKZMPolyMesh big;
    Square(big);
    // 3000 floats make 1000 vertices, and each "v" line with eight decimals takes 35 bytes, so the
    // OBJ text is about 35000 bytes. The MTL text for Skin is only around 110 bytes and stays
    // under 600.
    std::vector<float> positions(3000, 0.5f);
    BuildFixtureMesh(big, positions, {{{0, 1, 2}}});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    warnings.clear();
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    const bool saved2 = ExportObject(&big, objPath.c_str(), {});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    OS.AssignOnWarningMessage(nullptr);
    EXPECT_FALSE(saved2);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Cannot create the file " + objPath,
                                                  "The OBJ file " + objPath + " was not exported"}));
    EXPECT_EQ(ReadWholeFile(objPath), "# the old figure\nv 1 2 3\n");
    // The new MTL text was within the limit, yet the old file is still there. This holds only if
    // neither target is replaced before both new files have been written in full.
    EXPECT_EQ(ReadWholeFile(mtlPath), "newmtl old\n");
    EXPECT_EQ(FilesIn(folder.Root()), (std::vector<std::string>{"figure.mtl", "figure.obj"}));

    // And a save that works replaces both, keeping the old file's mode.
    chmod(objPath.c_str(), 0640);
    ASSERT_TRUE(ExportObject(&mesh, objPath.c_str(), {}));
    EXPECT_NE(ReadWholeFile(objPath), "# the old figure\nv 1 2 3\n");
    // Skin plus the 40 numbered materials.
    EXPECT_EQ(LinesStartingWith(ReadWholeFile(mtlPath), "newmtl ").size(), 41u);
    struct stat info {};
    ASSERT_EQ(stat(objPath.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. A replacement file created with
    // default permissions would normally not have 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(folder.Root()), (std::vector<std::string>{"figure.mtl", "figure.obj"}));
}

// An export into a folder that takes no file: its material library is the
// first file to fail, and that alone did not say that the OBJ file was not
// written either. The export command says both, reports the failure and
// leaves nothing behind, for the whole-mesh file and the per-group files.
TEST(ObjWriter, AnUnwritableFolderSaysWhichFileFailedAndThatTheObjFileWasNotExported)
{
    ScriptedOS os;
    TempFolder folder;
    const std::string target = UnwritableFolder(folder);
    // Taken after the unwritable folder has been set up, so that any entry an export leaves behind
    // shows up as a difference.
    const std::vector<std::string> before = EntriesBelow(folder.Root());
    TKZMPolyMesh mesh;
    Square(mesh);
    std::string exportFolder = folder.Root();
    std::vector<std::string> warnings, messages;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    OS.AssignOnPrintMessage([&](const char* text) { messages.push_back(text); });
    struct Case {
        bool separateFiles;
        std::vector<std::string> messages;
        std::vector<std::string> warnings;
    };
    // Each case lists the output of one export path in order. The "Exporting" line comes before
    // any writing and appears even on failure, but no "Exported" line follows. With separate
    // files, the group file is still attempted after the MTL file has failed, hence a warning for
    // each.
    const Case cases[] = {
        {false,
         {"Exporting the OBJ file " + target + "fig.obj"},
         {"Cannot create the file " + target + "fig.mtl", "The OBJ file " + target + "fig.obj was not exported"}},
        {true,
         {"Exporting a separate object for each group"},
         {"Error saving the file MTL file '" + target + "fig.mtl'",
          "Error creating the file " + target + "fig_hip.OBJ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separateFiles ? "one file per group" : "one file");
        warnings.clear();
        messages.clear();
        TKZMObjExportOptions options;
        options.groupsAsSeparateFiles = c.separateFiles;
        // Queued anew in each pass, because each export asks for a path once and uses up the
        // answer.
        os.QueueFileChoice(target + "fig.obj");
        EXPECT_FALSE(ExportObjects({{"fig", &mesh, false}}, options, exportFolder));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(EntriesBelow(folder.Root()), before);
    }
    // Both hooks hold references to the local vectors, which are gone once the test returns.
    OS.AssignOnWarningMessage(nullptr);
    OS.AssignOnPrintMessage(nullptr);
}

TEST(ObjWriter, AnMtlPathThatCannotBeReplacedFailsTheWholeExport)
{
    TempFolder folder;
    const std::string objPath = folder.Write("figure.obj", "old\n");
    // A directory occupies the MTL path, and a file cannot be renamed over a directory. The OBJ
    // path could be replaced, but must keep its old text because the pair fails as a whole. The
    // directory itself remains in the listing below.
    std::filesystem::create_directory(folder.Path("figure.mtl"));
    TKZMPolyMesh mesh;
    Square(mesh);
    EXPECT_FALSE(ExportObject(&mesh, objPath.c_str(), {}));
    EXPECT_EQ(ReadWholeFile(objPath), "old\n");
    EXPECT_EQ(FilesIn(folder.Root()), (std::vector<std::string>{"figure.mtl", "figure.obj"}));
    EXPECT_FALSE(ExportObject(nullptr, objPath.c_str(), {}));

    // An OBJ file named like its MTL file keeps both.
    const std::string odd = folder.Path("odd.mtl");
    // The usual MTL name, made by swapping the extension, would be odd.mtl again and collide with
    // the OBJ file. The library goes to odd.mtl.mtl instead.
    ASSERT_TRUE(ExportObject(&mesh, odd.c_str(), {}));
    EXPECT_EQ(ReadWholeFile(odd).rfind("# This OBJ file", 0), 0u);
    EXPECT_EQ(ReadWholeFile(odd + ".mtl").rfind("newmtl Skin", 0), 0u);
}

TEST(ObjWriter, OneFilePerGroupWithItsOwnNumbering)
{
    TKZMPolyMesh mesh;
    AddMaterial(mesh, "Skin");
    AddGroup(mesh, "arm");
    AddGroup(mesh, "leg");
    std::vector<float> positions;
    // Vertex i lies at (i, i mod 3, 0), so a written line tells which vertex it came from: 10
    // gives (10, 1, 0), 11 gives (11, 2, 0) and 12 gives (12, 0, 0).
    for (int i = 0; i < 14; ++i) positions.insert(positions.end(), {float(i), float(i % 3), 0});
    BuildFixtureMesh(mesh, positions,
                     {{{10, 11, 12}, {0, 1, 2}, 0, 0}, {{10, 11, 13}, {0, 1, 2}, 0, 0}, {{0, 1, 2}, {}, 0, 1}},
                     {0, 0, 1, 0, 1, 1});
    mesh.groups->GetGroup(0)->CreateVertexMap(3);
    // Slot i of a vertex map holds a mesh vertex, and the slot number plus one is its number in
    // the group's file. Vertex 10 sits in slot 0 and is written as 1. Vertex 13 is in no slot, so
    // the face {10, 11, 13} is missing from the expected arm file.
    for (int i = 0; i < 3; ++i) mesh.groups->GetGroup(0)->SetVertexMap(i, 10 + i);
    mesh.groups->GetGroup(1)->CreateVertexMap(4);
    for (int i = 0; i < 3; ++i) mesh.groups->GetGroup(1)->SetVertexMap(i, i);
    mesh.groups->GetGroup(1)->SetVertexMap(3, 99);  // names no vertex
    mesh.scale[0] = 2.0f;
    mesh.CalculateBounds();

    ScriptedOS os;
    TempFolder folder;
    TKZMObjExportOptions options;
    ASSERT_TRUE(ExportGroupsAsSeparateObjects(&mesh, folder.Path("body.obj").c_str(), options));
    // x is written as 10, 11 and 12 although scale[0] is 2, so these files hold the positions as
    // built. They also carry no normals: corners are position/texture, or a bare position number
    // for the leg, whose face has no texture indices.
    EXPECT_EQ(ReadWholeFile(folder.Path("body_arm.OBJ")),
              "mtllib body.mtl\n# Vertex Count 3\n"
              "v 10.00000000 1.00000000 0.00000000\nv 11.00000000 2.00000000 0.00000000\n"
              "v 12.00000000 0.00000000 0.00000000\n"
              "vt 0.00000000 0.00000000\nvt 1.00000000 0.00000000\nvt 1.00000000 1.00000000\n"
              "usemtl Skin\nf  1/1 2/2 3/3\n");
    const std::string leg = ReadWholeFile(folder.Path("body_leg.OBJ"));
    EXPECT_EQ(LinesStartingWith(leg, "v ").size(), 3u) << "the invalid entry is left out";
    EXPECT_EQ(LinesStartingWith(leg, "f "), std::vector<std::string>{"f  1 2 3"});
    // The bad entry 99 is reported in one box, but the export still returns true and writes the
    // remaining three vertices.
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "The group \"leg\" contains an invalid vertex index");
    EXPECT_FALSE(mesh.weldingSuspended) << "the suspension is undone";

    // Only changed groups: the arm moves, the leg stays.
    std::filesystem::remove(folder.Path("body_arm.OBJ"));
    // Both files are removed first, so that finding one afterwards proves that the second export
    // wrote it.
    std::filesystem::remove(folder.Path("body_leg.OBJ"));
    // Vertex 11 appears only in the arm's map; the leg maps 0, 1 and 2. Moving it in z marks the
    // arm as changed and leaves the leg alone.
    mesh.resolvedVertices.Element(11)[2] = 0.5f;
    options.changedGroups = true;
    options.verticesOnly = true;
    ASSERT_TRUE(ExportGroupsAsSeparateObjects(&mesh, folder.Path("body.obj").c_str(), options));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("body_arm.OBJ")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("body_leg.OBJ")));
    const std::string arm = ReadWholeFile(folder.Path("body_arm.OBJ"));
    // With verticesOnly the group file drops its faces as well as its texture vertices.
    EXPECT_TRUE(LinesStartingWith(arm, "f").empty());
    EXPECT_TRUE(LinesStartingWith(arm, "vt").empty());
}

TEST(ObjWriter, TheExportCommandAsksForEachObject)
{
    ScriptedOS os;
    TempFolder folder;
    TKZMPolyMesh first, second;
    Square(first);
    Square(second);
    std::string exportFolder = folder.Root();
    std::vector<std::string> warnings, messages;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    OS.AssignOnPrintMessage([&](const char* text) { messages.push_back(text); });

    // An empty list gives a warning and false before any dialog opens, which is why the dialog
    // count after the next call is 1.
    EXPECT_FALSE(ExportObjects({}, {}, exportFolder));
    EXPECT_EQ(warnings, std::vector<std::string>{"There are no objects in the project to export."});

    // Nothing highlighted: only the first object; its dialog is cancelled.
    std::vector<TKZMObjExportItem> items = {{"first", &first, false}, {"second", &second, false}};
    EXPECT_FALSE(ExportObjects(items, {}, exportFolder));
    ASSERT_EQ(os.fileDialogs.size(), 1u);

    // The highlighted item now takes the place of the first one. Only one path is queued and only
    // one file is expected, so the unselected object must not be asked for.
    items[1].multiSelected = true;
    os.QueueFileChoice(folder.Path("second.OBJ"));
    EXPECT_TRUE(ExportObjects(items, {}, exportFolder));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("second.OBJ")));
    // Each file is named once it is in place, the material library first.
    EXPECT_EQ(messages, (std::vector<std::string>{"Exporting the OBJ file " + folder.Path("second.OBJ"),
                                                  "Exported the MTL file " + folder.Path("second.mtl"),
                                                  "Exported the OBJ file " + folder.Path("second.OBJ")}));

    TKZMObjExportOptions separate;
    separate.groupsAsSeparateFiles = true;
    os.QueueFileChoice(folder.Path("parts.OBJ"));
    messages.clear();
    EXPECT_TRUE(ExportObjects(items, separate, exportFolder));
    // The chosen name serves only as a base: the library is parts.mtl, and each group file adds an
    // underscore and the group name. No parts.OBJ is announced.
    EXPECT_EQ(messages, (std::vector<std::string>{"Exporting a separate object for each group",
                                                  "Exported the MTL file " + folder.Path("parts.mtl"),
                                                  "Exported the OBJ file " + folder.Path("parts_hip.OBJ")}));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("parts_hip.OBJ")));
    OS.AssignOnWarningMessage(nullptr);
    OS.AssignOnPrintMessage(nullptr);
}

// The base figure written and read back: the same positions (to 1e-6),
// texture vertices, groups and faces.
TEST(ObjWriter, TheBaseFigureSurvivesARoundTrip)
{
    const std::string source = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    TKZMPolyMesh original;
    ASSERT_TRUE(LoadObjData(source.c_str(), &original, false, false, false, false));
    TempFolder folder;
    const std::string copy = folder.Path("base_copy.obj");
    TKZMObjExportOptions options;
    // Switched on so that the file carries g lines, without which the group names and the group of
    // each face could not be compared after reading.
    options.groups = true;
    ASSERT_TRUE(ExportObject(&original, copy.c_str(), options));
    TKZMPolyMesh again;
    ASSERT_TRUE(LoadObjData(copy.c_str(), &again, false, false, false, false));

    // The counts are asserted first, since the loops below use the original's counts to index both
    // meshes. Elements are compared index by index, so the writer and the loader must also keep
    // their order.
    ASSERT_EQ(again.GetVertexCount(), original.GetVertexCount());
    ASSERT_EQ(again.GetTVertexCount(), original.GetTVertexCount());
    ASSERT_EQ(again.GetPolygonCount(), original.GetPolygonCount());
    for (int v = 0; v < original.GetVertexCount(); ++v)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_NEAR(again.baseVertices.Element(v)[axis], original.baseVertices.Element(v)[axis], 1e-6) << v;
    for (int t = 0; t < original.GetTVertexCount(); ++t)
        for (int axis = 0; axis < 2; ++axis)
            ASSERT_NEAR(again.textureVertices.Element(t)[axis], original.textureVertices.Element(t)[axis], 1e-6f);
    ASSERT_EQ(again.groups->Count(), original.groups->Count());
    for (int g = 0; g < original.groups->Count(); ++g)
        EXPECT_STREQ(again.groups->Item(g)->GetName(), original.groups->Item(g)->GetName());
    for (int p = 0; p < original.GetPolygonCount(); ++p) {
        // The corner count must match before the inner loop reads corners of both polygons.
        // Position and texture indices are compared exactly, which shows that the shift to numbers
        // from 1 in the file is undone on reading.
        ASSERT_EQ(again.vGetPolyN(p), original.vGetPolyN(p));
        ASSERT_EQ(again.GetPolygon(p).group, original.GetPolygon(p).group);
        for (int c = 0; c < original.vGetPolyN(p); ++c) {
            ASSERT_EQ(again.vGetPolyV(p, c), original.vGetPolyV(p, c));
            ASSERT_EQ(again.vGetPolyVT(p, c), original.vGetPolyVT(p, c));
        }
    }
}

}  // namespace
