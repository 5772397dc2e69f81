#include "io/TVX_CR2Import.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "io/ProjectTestScene.h"
#include "io/TVX_CR2Export.h"
#include "mesh/TKZMMaterial.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"

namespace {

std::vector<std::string> ChildGroups(TVX_TreeGroup* group)
{
    std::vector<std::string> names;
    for (TVX_TreeGroup* child = group ? group->GetChild() : nullptr; child; child = child->GetNext())
        names.push_back(child->GetName());
    return names;
}

std::string Gzip(const std::string& text)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

// The fixture character, plain and compressed: the geometry through its
// colon path, the channels as read-only morphs grouped by actor (empty actor
// groups removed), the two Belly channels joined on their BODY dial with
// their weights, the lone channels kept, the materials set, and the
// warnings of the mismatched channel and the custom part at the end.
TEST(CR2Import, ImportsTheFixtureCharacter)
{
    ScopedPager pager;
    for (const char* extension : {"cr2", "crz"}) {
        SCOPED_TRACE(extension);
        RecordedMessages recorded;
        TVX_CR2ImportOptions options;
        options.importMorphs = true;
        options.importMaps = false;
        auto object = TVX_ImportCR2File(FixtureCharacter(extension), options);
        ASSERT_TRUE(object);
        TVX_Mesh* mesh = object->GetMesh();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetVertexCount(), 12);
        EXPECT_EQ(mesh->GetPolygonCount(), 5);
        EXPECT_EQ(object->FileName, FixtureCharacter(extension));
        EXPECT_EQ(object->OBJFileName, FixtureGeometry());
        EXPECT_EQ(std::string(object->GetName()), std::string("Fixture.") + extension);

        const std::vector<std::string> top = ChildGroups(mesh->GetMorphTree());
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0], std::string("Fixture.") + extension);
        TVX_TreeGroup* character = mesh->GetMorphTree()->GetChild();
        EXPECT_TRUE(character->IsReadOnly());
        EXPECT_TRUE(character->Collapsed());
        EXPECT_EQ(ChildGroups(character), (std::vector<std::string>{"BODY_1", "hip_1", "head_1"}));

        TVX_Morph* belly = FindMorph(*mesh, "PBMBelly");
        ASSERT_TRUE(belly);
        EXPECT_EQ(belly->strength, 0.0f);
        EXPECT_EQ(Moved(*mesh, *belly), (std::map<int, std::vector<float>>{
                                            {0, {0, 0, 0.1f}}, {5, {0, 0, 0.3f * 0.5f}}, {9, {0, 0.05f, 0.2f}}}));
        EXPECT_FALSE(FindMorph(*mesh, "Belly"));
        TVX_Morph* broken = FindMorph(*mesh, "Broken");
        ASSERT_TRUE(broken);
        EXPECT_TRUE(broken->IsReadOnly());
        EXPECT_EQ(Moved(*mesh, *broken), (std::map<int, std::vector<float>>{{1, {0.1f, 0, 0}}}));
        TVX_Morph* smile = FindMorph(*mesh, "Smile");
        ASSERT_TRUE(smile);
        EXPECT_EQ(Moved(*mesh, *smile),
                  (std::map<int, std::vector<float>>{{8, {0, 0.1f, 0}}, {11, {0.01f, 0, 0}}}));
        EXPECT_FALSE(FindMorph(*mesh, "Mismatch"));
        EXPECT_FALSE(FindMorph(*mesh, "Fist"));

        const TKZMMaterialChannel* color = mesh->materials->Get(0)->GetChannelFromName("Color");
        EXPECT_EQ(color->color[0], 0.8f);
        EXPECT_EQ(std::string(color->GetMapFileName()), FixtureRuntime() + "Textures/Fixture/skin.jpg");

        ASSERT_EQ(recorded.warnings.size(), 3u);
        EXPECT_EQ(recorded.warnings[0],
                  "The morph 'Mismatch' in 'chest:1' is out of sync. It may not work properly as a result.");
        EXPECT_EQ(recorded.warnings[1].substr(0, 37), "Not all CR2 files are supported. Only");
        EXPECT_EQ(recorded.warnings[2],
                  "This file contains 1 replacement body part(s) that are not supported by Tarvix. As a result, "
                  "morph targets created for those parts will not work properly. Proceed at your own risk.");
        EXPECT_EQ(recorded.messages[0], "Importing the CR2 file " + FixtureCharacter(extension));
    }
}

// Without morphs no group is made and no channel read; the materials are
// set all the same.
TEST(CR2Import, WithoutMorphsOnlyGeometryAndMaterials)
{
    ScopedPager pager;
    TVX_Object object;
    ASSERT_TRUE(LoadCR2File(FixtureCharacter(), object, {}));
    EXPECT_TRUE(ChildGroups(object.GetMesh()->GetMorphTree()).empty());
    EXPECT_EQ(object.GetMesh()->GetMorphQueue().Count(), 1);  // the mesh's own "Default Morph"
    EXPECT_EQ(object.GetMesh()->materials->Get(0)->GetChannelFromName("Bump")->strength, 0.5f);
}

// The geometry beside the character wins over the path the file names, and
// a compressed copy (obj -> obz) is found where the plain one is missing.
TEST(CR2Import, GeometryIsLookedForBesideTheCharacterFirst)
{
    ScopedPager pager;
    TempFolder folder;
    const std::string character = ReadWholeFile(FixtureCharacter());
    const std::string figure = ReadWholeFile(FixtureGeometry());
    folder.Write("beside/Fixture.cr2", character);
    folder.Write("beside/fixture.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng hip\nf 1 2 3\n");
    folder.Write("packed/Fixture.cr2", character);
    folder.Write("packed/fixture.obz", Gzip(figure));
    for (const auto& [name, vertices] : std::vector<std::pair<std::string, int>>{{"beside", 3}, {"packed", 12}}) {
        SCOPED_TRACE(name);
        TVX_Object object;
        ASSERT_TRUE(LoadCR2File(folder.Path(name + "/Fixture.cr2"), object, {}));
        EXPECT_EQ(object.GetMesh()->GetVertexCount(), vertices);
    }
}

// A figure with texture coordinates out of 0..1: the user is asked once
// whether to wrap them, whatever the answer (the character's material lines
// are read after the figure's build, and do not make it ask again).
TEST(CR2Import, AsksOnceToWrapTextureCoordinates)
{
    ScopedPager pager;
    TempFolder folder;
    std::string figure = ReadWholeFile(FixtureGeometry());
    const size_t at = figure.find("vt 1 0.9\n");
    ASSERT_NE(at, std::string::npos);
    figure.replace(at, 8, "vt 1 1.9");
    folder.Write("beside/Fixture.cr2", ReadWholeFile(FixtureCharacter()));
    folder.Write("beside/fixture.obj", figure);
    for (const auto& [answer, v] : std::vector<std::pair<TOSAnswer, float>>{{TOSAnswer::No, 1.9f},
                                                                           {TOSAnswer::Yes, 1.9f - 1.0f}}) {
        SCOPED_TRACE(answer == TOSAnswer::Yes ? "yes" : "no");
        ScriptedOS os;
        RecordedMessages recorded;  // the fixture's warnings show no box
        os.QueueAnswer(answer);
        os.QueueAnswer(answer);
        TVX_Object object;
        TVX_CR2ImportOptions options;
        options.importMorphs = true;
        options.importMaps = false;
        ASSERT_TRUE(LoadCR2File(folder.Path("beside/Fixture.cr2"), object, options));
        int asked = 0;
        for (const TOSMessageBox& box : os.boxes) asked += box.text.find("UV coordinates") != std::string::npos;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(object.GetMesh()->textureVertices.data[10 * 2 + 1], v);
    }
}

// Broken characters fail cleanly with their messages and leave no mesh:
// unbalanced braces, a missing geometry file, a truncated compressed file, a
// geometry path climbing out of its Runtime folder, no file at all.
TEST(CR2Import, BrokenCharactersFailCleanly)
{
    ScopedPager pager;
    TempFolder folder;
    const std::string character = ReadWholeFile(FixtureCharacter());
    std::string unbalanced = character;
    unbalanced.insert(unbalanced.find("actor hip:1"), "}\n}\n");
    std::string missing = character;
    for (size_t at = 0; (at = missing.find("Fixture:fixture.obj", at)) != std::string::npos;)
        missing.replace(at, 19, "Fixture:nothere.obj");
    std::string climbing = character;
    for (size_t at = 0; (at = climbing.find(":Runtime:Geometries:", at)) != std::string::npos; at += 30)
        climbing.replace(at, 20, ":Runtime:..:..:..:Geometries:");
    const std::string packed = Gzip(character);
    struct Case {
        std::string name;
        std::string bytes;
        std::string warning;  // the first warning ("" for none)
    };
    const std::string runtime = "Runtime/Libraries/Character/Fixture/";
    const Case cases[] = {
        {"unbalanced.cr2", unbalanced, "Error reading the CR2 file ( '}' found without a matching '{' "},
        {"missing.cr2", missing, "The geometry file " + folder.Path("Runtime/Geometries/Fixture/nothere.obj") +
                                     " of the CR2 file " + folder.Path(runtime + "missing.cr2") +
                                     " was not found; it was not imported."},
        {"cut.crz", packed.substr(0, packed.size() / 2), "Error opening the file "},
        {"climbing.cr2", climbing, "The path :Runtime:..:..:..:Geometries:Fixture:fixture.obj leaves"},
        {"", "", "Error opening the file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name.empty() ? folder.Path(runtime + "none.cr2") : folder.Write(runtime + c.name, c.bytes);
        RecordedMessages recorded;
        TVX_CR2ImportOptions options;
        options.importMorphs = true;
        EXPECT_FALSE(TVX_ImportCR2File(path, options));
        if (c.warning.empty()) {
            EXPECT_TRUE(recorded.warnings.empty());
        } else {
            ASSERT_FALSE(recorded.warnings.empty());
            EXPECT_EQ(recorded.warnings[0].substr(0, c.warning.size()), c.warning);
        }
        TVX_Object object;
        EXPECT_FALSE(LoadCR2File(path, object, options));
        EXPECT_FALSE(object.GetMesh());
    }
}

namespace {

std::vector<std::string> SearchPathList()
{
    std::vector<std::string> list;
    for (int i = 0; i < App->ProjectSearchPaths.Count(); ++i)
        list.push_back(App->ProjectSearchPaths.Get(i)->Path + (App->ProjectSearchPaths.Get(i)->Recursive ? " *" : ""));
    return list;
}

}  // namespace

// A character that is not imported leaves the project's search paths as they
// were: neither its own folder and library nor the folder where the user
// found a geometry file that could not be read stays behind. (They all did.)
// One that is imported adds its folder and, with everything below it, its
// Runtime folder.
TEST(CR2Import, AFailedImportLeavesTheSearchPathsAsTheyWere)
{
    ProjectFixture app;
    ScopedPager pager;
    TempFolder library;
    const std::string good = CopyFixtureLibrary(library);
    const std::string character = ReadWholeFile(good);
    std::string unbalanced = character;
    unbalanced.insert(unbalanced.find("actor hip:1"), "}\n}\n");
    std::string missing = character;
    for (size_t at = 0; (at = missing.find("Fixture:fixture.obj", at)) != std::string::npos;)
        missing.replace(at, 19, "Fixture:nothere.obj");
    const std::string faceless = library.Write("elsewhere/nothere.obj", "v 0 0 0\nv 1 0 0\n");
    const std::string folder = "Runtime/Libraries/Character/Fixture/";
    const std::string geometry = library.Path("Runtime/Geometries/Fixture/nothere.obj");
    App->ProjectSearchPaths.AddPath("/earlier/import/", false);
    App->ProjectSearchPaths.AddPath("/earlier/library/", true);
    const std::vector<std::string> before = {"/earlier/import/", "/earlier/library/ *"};
    ASSERT_EQ(SearchPathList(), before);
    struct Case {
        const char* name;
        std::string bytes;
        std::string located;  // the file the user finds when asked ("": the user declines)
        std::string warning;  // the last warning
    };
    const Case cases[] = {
        {"unbalanced.cr2", unbalanced, "",
         "Error reading the CR2 file ( '}' found without a matching '{' "},
        {"missing.cr2", missing, "",
         "The geometry file " + geometry + " of the CR2 file " + library.Path(folder + "missing.cr2") +
             " was not found; it was not imported."},
        {"located.cr2", missing, faceless,
         "The geometry file " + faceless + " has no faces; nothing was imported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = library.Write(folder + c.name, c.bytes);
        if (!c.located.empty()) {
            app.scripted.QueueAnswer(TOSAnswer::Yes);
            app.scripted.QueueFileChoice(c.located);
        }
        app.messages.clear();
        EXPECT_FALSE(app.IO()->ImportCR2File(path.c_str()));
        ASSERT_FALSE(app.messages.empty());
        EXPECT_EQ(app.messages.back(), "! " + c.warning);
        EXPECT_EQ(SearchPathList(), before);
    }
    ASSERT_TRUE(app.IO()->ImportCR2File(good.c_str()));
    EXPECT_EQ(SearchPathList(), (std::vector<std::string>{"/earlier/import/", "/earlier/library/ *",
                                                          library.Path(folder), library.Path("Runtime/") + " *"}));
}

// The character on the real figure of ../shared/data (base.obj and its
// target files): the import gives the figure's vertex count and, for every
// target, exactly the target file's deltas.
TEST(CR2Import, RealFigureWithItsTargets)
{
    ScopedPager pager;
    const RealFigureCharacter human = MakeRealFigureCharacter();
    ASSERT_EQ(human.targets.size(), 7u);
    TempFolder folder;
    TVX_Object object;
    TVX_CR2ImportOptions options;
    options.importMorphs = true;
    options.importMaps = false;
    ASSERT_TRUE(LoadCR2File(folder.Write("human.cr2", human.text), object, options));
    TVX_Mesh* mesh = object.GetMesh();
    ASSERT_EQ(mesh->GetVertexCount(), 19158);
    EXPECT_EQ(human.vertexCount, 19158);
    for (const auto& [name, expected] : human.targets) {
        SCOPED_TRACE(name);
        TVX_Morph* morph = FindMorph(*mesh, name);
        ASSERT_TRUE(morph);
        const auto moved = Moved(*mesh, *morph);
        EXPECT_TRUE(moved == expected) << moved.size() << " moved, " << expected.size() << " expected";
    }
}

// A character's morphs stay in memory while it is imported (paging them out
// meanwhile made the import write them to disk on its own time) and are
// handed to the pager once it has ended, as anything idle is: looked at
// from each warning the import shows on its way (the last comes after the
// dials are joined), then after it.
TEST(CR2Import, MorphsStayInMemoryUntilTheImportEnds)
{
    ScopedPager pager;
    TVX_Object object;
    auto pagedMorphs = [&] {
        int paged = 0;
        if (TVX_Mesh* mesh = object.GetMesh())
            for (TVX_Morph* morph : mesh->GetMorphQueue().elements) paged += morph->IsInMainMemory() ? 0 : 1;
        return paged;
    };
    std::vector<std::pair<int, size_t>> atWarnings;  // (paged morphs, blocks the pager holds)
    OS.AssignOnWarningMessage(
        [&](const char*) { atWarnings.emplace_back(pagedMorphs(), KZMVirtualMemory_GetReport().storedBlocks); });
    TVX_CR2ImportOptions options;
    options.importMorphs = true;
    options.importMaps = false;
    const bool loaded = LoadCR2File(FixtureCharacter(), object, options);
    OS.AssignOnWarningMessage(nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(atWarnings, (std::vector<std::pair<int, size_t>>(3, {0, 0})));

    // Afterwards every channel and the joined dial are with the pager, the
    // flush writes them out, and they come back whole.
    TVX_Mesh* mesh = object.GetMesh();
    EXPECT_EQ(ReadOnlyMorphsInMemory(*mesh),
              (std::map<std::string, bool>{{"Broken", false}, {"PBMBelly", false}, {"Smile", false}}));
    EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 3u);
    KZMVirtualMemory_Flush();
    EXPECT_EQ(KZMVirtualMemory_GetReport().blocksInMemory, 0u);
    TVX_Morph* smile = FindMorph(*mesh, "Smile");
    ASSERT_TRUE(smile);
    EXPECT_EQ(Moved(*mesh, *smile), (std::map<int, std::vector<float>>{{8, {0, 0.1f, 0}}, {11, {0.01f, 0, 0}}}));
}

namespace {

// On the fixture figure (hip, chest and head of tests/data/io): a dial
// "Belly" joining a channel of hip and one of chest (weight 0.5), a lone
// channel "Smile" of chest, and the skin material with a colour, a bump
// amount and a map of the library. The geometry line comes early and the
// figure block, with the material, last, as the host writes them.
constexpr const char* kSmallCharacter = R"({
version
	{
	number 4.01
	}
figureResFile ":Runtime:Geometries:Fixture:fixture.obj"
actor BODY:1
	{
	}
actor hip:1
	{
	}
actor chest:1
	{
	}
actor BODY:1
	{
	name Body
	channels
		{
		valueParm Belly
			{
			name Belly
			}
		}
	}
actor hip:1
	{
	channels
		{
		targetGeom Belly
			{
			name Belly
			valueOpDeltaAdd
				Figure 1
				BODY:1
				Belly
			deltaAddDelta 1.000000
			indexes 2
			numbDeltas 5
			deltas
				{
				d 0 0.00000000 0.00000000 0.10000000
				d 4 0.00000000 0.05000000 0.20000000
				}
			}
		}
	}
actor chest:1
	{
	channels
		{
		targetGeom Belly
			{
			name Belly
			valueOpDeltaAdd
				Figure 1
				BODY:1
				Belly
			deltaAddDelta 0.500000
			indexes 1
			numbDeltas 6
			deltas
				{
				d 2 0.00000000 0.00000000 0.30000000
				}
			}
		targetGeom Smile
			{
			name Smile
			indexes 1
			numbDeltas 6
			deltas
				{
				d 5 0.00000000 0.10000000 0.00000000
				}
			}
		}
	}
figure
	{
	name Small
	root BODY:1
	material Hautfarbe_ä
		{
		KdColor 0.8000 0.6000 0.5000 1
		bumpStrength 0.5000
		textureMap ":Runtime:textures:Painted:skin.png"
			0 0
		}
	}
}
)";

// What an import made of the character: the figure's size, every morph with
// the vertices it moves, and the first material's channels.
std::string CharacterDigest(TVX_Mesh& mesh)
{
    std::ostringstream out;
    out << mesh.GetVertexCount() << " vertices, " << mesh.GetPolygonCount() << " polygons\n";
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements) {
        out << "morph " << morph->GetName() << " read-only " << morph->IsReadOnly();
        for (const auto& [vertex, delta] : Moved(mesh, *morph))
            out << " " << vertex << ":" << delta[0] << "," << delta[1] << "," << delta[2];
        out << "\n";
    }
    const TKZMMaterial* material = mesh.materials->Get(0);
    out << "material " << material->GetName();
    for (const char* name : {"Color", "Bump"}) {
        const TKZMMaterialChannel* channel = material->GetChannelFromName(name);
        out << " " << name << " " << channel->color[0] << "," << channel->color[1] << "," << channel->color[2] << " "
            << channel->strength << " " << channel->GetMapFileName();
    }
    return out.str();
}

std::string LastWarning(const std::vector<std::string>& messages)
{
    for (auto line = messages.rbegin(); line != messages.rend(); ++line)
        if (line->rfind("! ", 0) == 0) return line->substr(2);
    return "";
}

}  // namespace

// Every prefix of the character is refused, with the scene as it was and a
// warning, except the whole file and the whole without its last line feed,
// which read the same: the outermost block's "}" is the only mark of a
// character's end, and the import reads on from a cut as if the file ended
// there. The warning says which: an empty file names no geometry, every
// other cut ends inside a block. Every prefix of the compressed file but the
// whole cannot be decompressed.
TEST(CR2Import, EveryPrefixIsRefusedOrReadWhole)
{
    TempFolder library;
    CopyFixtureLibrary(library);
    const std::string folder = library.Path("Runtime/Libraries/Character/Small/");
    const std::string text = kSmallCharacter;
    const size_t wholeFrom = text.rfind('}') + 1;  // the first prefix that holds the outermost "}"
    ASSERT_EQ(text.size() - wholeFrom, 1u);
    struct Form {
        const char* extension;
        std::string bytes;
        size_t wholeFrom;
    };
    const Form forms[] = {{"cr2", text, wholeFrom}, {"crz", Gzip(text), 0}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.extension);
        const size_t readFrom = form.wholeFrom ? form.wholeFrom : form.bytes.size();
        ProjectFixture app;
        BuildSmallScene(app);
        app.IO()->ImportMorphs = true;
        app.IO()->ImportMaps = true;
        // From the whole file down: the reads come first, and each refusal
        // after them must leave the scene as the last read left it.
        std::string before;
        std::string whole;  // the digest of the whole file's import
        for (size_t length = form.bytes.size() + 1; length-- > 0;) {
            SCOPED_TRACE(length);
            // A file of its own each time: rewriting one file makes the file
            // system flush it to disk at every close.
            const std::string path = library.Write(
                "Runtime/Libraries/Character/Small/" + std::to_string(length) + "." + form.extension,
                form.bytes.substr(0, length));
            app.messages.clear();
            const bool read = app.IO()->ImportCR2File(path.c_str());
            ASSERT_EQ(read, length >= readFrom);
            if (read) {
                TVX_Object* object = app.Objects()->GetCurrentObject();
                ASSERT_NE(object, nullptr);
                const std::string digest = CharacterDigest(*object->GetMesh());
                if (whole.empty()) whole = digest;
                ASSERT_EQ(digest, whole);
                before = SceneDigest();
                continue;
            }
            ASSERT_EQ(SceneDigest(), before);
            std::string warning;
            if (form.wholeFrom == 0)
                warning = "Error opening the file " + path;
            else if (length == 0)
                warning = "The CR2 file " + path + " names no geometry file; it was not imported.";
            else
                warning = "The CR2 file " + path + " ends inside a block, perhaps cut short; it was not imported.";
            ASSERT_EQ(LastWarning(app.messages), warning);
        }
        // The whole file as the import makes it: the two Belly channels
        // joined on their dial (the chest's at half strength), Smile alone.
        EXPECT_EQ(whole, "12 vertices, 5 polygons\n"
                         "morph Default Morph read-only 0\n"
                         "morph Belly read-only 1 0:0,0,0.1 4:0,0,0.15 9:0,0.05,0.2\n"
                         "morph Smile read-only 1 7:0,0.1,0\n"
                         "material Hautfarbe_ä Color 0.8,0.6,0.5 1 " +
                             library.Path("Runtime/textures/Painted/skin.png") + " Bump 1,1,1 0.5 ");
    }
}
