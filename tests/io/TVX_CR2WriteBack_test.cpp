#include "io/TVX_CR2WriteBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"
#include "support/ScriptedOS.h"

namespace {

// `text` with the first occurrence of `part` removed (a failure when absent).
std::string Without(std::string text, const std::string& part)
{
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at != std::string::npos) text.erase(at, part.size());
    return text;
}

// The BODY dial of a morph as a new block at the level of the BODY's channels.
std::string Dial(const std::string& name)
{
    return "\t\t\tvalueParm " + name + "\n\t\t\t{\n\t\t\t\tname " + name +
           "\n\t\t\t\tinitValue 0\n\t\t\t\thidden 0\n\t\t\t\tforceLimits 4\n\t\t\t\tmin -10000\n\t\t\t\tmax 10000\n"
           "\t\t\t\ttrackingScale 0.02\n\t\t\t\tkeys \n\t\t\t\t{\n\t\t\t\t\tstatic 0\n\t\t\t\t\tk 0 0\n\t\t\t\t}\n"
           "\t\t\t\tinterpStyleLocked 0\n\t\t\t}\n";
}

// A body part's channel of a morph, as a new block of its channels.
std::string Channel(const std::string& name, int moved, int count, const std::string& deltaLines)
{
    return "\t\t\ttargetGeom " + name + "\n\t\t\t{\n\t\t\t\tname " + name +
           "\n\t\t\t\tinitValue 0\n\t\t\t\thidden 0\n\t\t\t\tforceLimits 4\n\t\t\t\tmin -100000\n"
           "\t\t\t\tmax 100000\n\t\t\t\ttrackingScale 0.0196772\n\t\t\t\tkeys \n\t\t\t\t{\n\t\t\t\t\tstatic 0\n"
           "\t\t\t\t\tk 0 0\n\t\t\t\t}\n\t\t\t\tinterpStyleLocked 0\n\t\t\t\tvalueOpDeltaAdd \n"
           "\t\t\t\tFigure 1 \n\t\t\t\tBODY:1 \n\t\t\t\t" +
           name + " \n\t\t\t\tdeltaAddDelta 1.0\n\t\t\t\tindexes " + std::to_string(moved) +
           "\n\t\t\t\tnumbDeltas " + std::to_string(count) + "\n\t\t\t\tdeltas \n\t\t\t\t{\n" + deltaLines +
           "\t\t\t\t}\n\t\t\t}\n";
}

class CR2WriteBack : public testing::Test {
protected:
    void SetUp() override
    {
        LoadFixtureFigure(mesh);
        ASSERT_EQ(mesh.GetVertexCount(), 12);
        source = ReadWholeFile(FixtureCharacter());
        root = TVX_ReadCR2ForWriteBack(FixtureCharacter());
        ASSERT_TRUE(root);
        ASSERT_TRUE(TVX_LinkGroupsToActors(mesh, *root));
        ASSERT_TRUE(TVX_ReadFigureNames(*root, figure));
        deltas.assign(12 * 3, 0.0f);
    }
    void TearDown() override
    {
        // The links point into the tree.
        for (int g = 0; g < mesh.groups->Count(); ++g) mesh.groups->GetGroup(g)->characterNode = nullptr;
    }
    void Move(int vertex, float x, float y, float z)
    {
        deltas[static_cast<size_t>(vertex) * 3] = x;
        deltas[static_cast<size_t>(vertex) * 3 + 1] = y;
        deltas[static_cast<size_t>(vertex) * 3 + 2] = z;
    }
    void Inject(const std::string& morph)
    {
        ASSERT_TRUE(TVX_AddBodyDial(*root, morph));
        EXPECT_TRUE(TVX_InjectMorphChannels(mesh, deltas.data(), morph, figure));
    }

    TKZMPolyMesh mesh;
    std::string source;
    std::unique_ptr<TKZMCR2TreeNode> root;
    TVX_CR2FigureNames figure;
    std::vector<float> deltas;
};

}  // namespace

// Groups link to the actors of the channel section (the compound group to
// none); the figure's names are read.
TEST_F(CR2WriteBack, LinksGroupsToTheChannelSection)
{
    EXPECT_EQ(figure.name, "Figure 1");
    EXPECT_EQ(figure.root, "BODY:1");
    const TKZMCR2TreeNode* section = TVX_FindChannelSection(*root);
    ASSERT_TRUE(section);
    EXPECT_STREQ(section->GetParameter(), "BODY:1");
    EXPECT_TRUE(section->Find("channels", nullptr, false));
    const char* const names[] = {"hip", "chest", "chest head", "head"};
    const char* const actors[] = {"hip:1", "chest:1", nullptr, "head:1"};
    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE(names[g]);
        const TKZMGroup2* group = mesh.groups->GetGroup(g);
        ASSERT_STREQ(group->GetName(), names[g]);
        if (!actors[g]) {
            EXPECT_EQ(group->characterNode, nullptr);
            continue;
        }
        ASSERT_TRUE(group->characterNode);
        EXPECT_STREQ(group->characterNode->GetParameter(), actors[g]);
        EXPECT_TRUE(group->characterNode->Find("channels", nullptr, false));
        EXPECT_EQ(group->characterNode->GetData(), group);
    }
}

// A morph becomes a BODY dial and a channel in each part it moves, in the
// part's own numbering: vertex 3 is hip's 3 and chest's 1 (a seam), vertex 9
// hip's 4, vertex 11 head's 6. Nothing else of the file changes.
TEST_F(CR2WriteBack, InjectsDialAndChannelsInLocalNumbering)
{
    Move(3, 0.5f, 0, 0);
    Move(9, 0, 0, -0.25f);
    Move(11, 0.125f, 0.25f, 1e-31f);
    Inject("Nose");
    const std::string printed = PrintCR2Tree(*root);
    const std::string dial = Dial("Nose");
    const std::string hip = Channel("Nose", 2, 5,
                                    "\t\t\t\t\td 3 0.50000000 0.00000000 0.00000000\n"
                                    "\t\t\t\t\td 4 0.00000000 0.00000000 -0.25000000\n");
    const std::string chest = Channel("Nose", 1, 6, "\t\t\t\t\td 1 0.50000000 0.00000000 0.00000000\n");
    const std::string head = Channel("Nose", 1, 7, "\t\t\t\t\td 6 0.12500000 0.25000000 0.00000000\n");
    // Each as the first item of its channels, in the order of the actors.
    const size_t atDial = printed.find(dial), atHip = printed.find(hip), atChest = printed.find(chest),
                 atHead = printed.find(head);
    ASSERT_NE(atHead, std::string::npos);
    EXPECT_LT(atDial, atHip);
    EXPECT_LT(atHip, atChest);
    EXPECT_LT(atChest, atHead);
    EXPECT_EQ(printed.substr(atHip - 4, 4), "\t\t{\n");
    EXPECT_EQ(Without(Without(Without(Without(printed, dial), hip), chest), head), source);
}

// Exporting the same morph again refills its channels in place and adds no
// second dial; a morph named after an existing dial keeps that dial.
TEST_F(CR2WriteBack, RepeatedInjectionRefillsAndAddsNoSecondDial)
{
    Move(0, 0.75f, 0, 0);
    Inject("Nose");
    Move(0, 0, 0, 0);
    Move(1, 0, 2, 0);
    Inject("Nose");
    Inject("PBMBelly");
    const std::string printed = PrintCR2Tree(*root);
    EXPECT_EQ(CountOccurrences(printed, "valueParm Nose\n"), 1);
    EXPECT_EQ(CountOccurrences(printed, "valueParm PBMBelly\n"), 1);
    EXPECT_EQ(CountOccurrences(printed, "targetGeom Nose\n"), 1);
    EXPECT_EQ(CountOccurrences(printed, "d 0 0.75000000"), 0);
    // In hip's Nose channel and in a new PBMBelly channel of hip.
    EXPECT_EQ(CountOccurrences(printed, "d 1 0.00000000 2.00000000 0.00000000"), 2);
    EXPECT_EQ(CountOccurrences(printed, "targetGeom PBMBelly\n"), 1);
}

// Names that stand as lines of their own below "valueOpDeltaAdd" (the
// morph's, the figure's and its root's) must neither vanish (empty) nor open
// or close a block (a leading brace) nor break the line: such a morph is
// refused and the tree is left as it was, so the written file still reads.
TEST_F(CR2WriteBack, NamesThatCannotStandOnALineAreRefused)
{
    Move(0, 0.75f, 0, 0);
    struct Case {
        std::string morph, figureName, root;
    };
    const Case cases[] = {
        {"{Nose", figure.name, figure.root}, {"}", figure.name, figure.root}, {"", figure.name, figure.root},
        {"No\nse", figure.name, figure.root}, {"Nose", "", figure.root},   {"Nose", figure.name, "{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.morph + "|" + c.figureName + "|" + c.root);
        const TVX_CR2FigureNames names{c.figureName, c.root};
        RecordedMessages recorded;
        EXPECT_FALSE(TVX_CanInjectMorph(c.morph, names));
        ASSERT_EQ(recorded.warnings.size(), 1u);
        EXPECT_EQ(recorded.warnings[0], "The morph '" + c.morph + "' is not written into the character: the names on "
                                        "its dial lines ('" + c.figureName + "', '" + c.root +
                                        "') must not be empty or begin with a brace");
        EXPECT_FALSE(TVX_InjectMorphChannels(mesh, deltas.data(), c.morph, names));
        EXPECT_EQ(PrintCR2Tree(*root), source);
    }
    RecordedMessages recorded;
    EXPECT_TRUE(TVX_CanInjectMorph("Big Nose", figure));
    EXPECT_TRUE(recorded.warnings.empty());
}

// Characters the injection cannot use say why and change nothing.
TEST(CR2WriteBackBroken, MissingSectionsBodyOrChannelsStopTheInjection)
{
    TempFolder folder;
    struct Case {
        const char* text;
        bool linked;
        bool dialAdded;
        std::vector<std::string> warnings;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"{\nactor BODY:1\n{\n}\nactor hip:1\n{\n}\nfigure\n{\n}\n}\n", false, false, {},
         {"Cannot find the body node! (2)"}},
        {"{\nactor hip:1\n{\n}\nactor hip:1\n{\nchannels\n{\n}\n}\nfigure\n{\n}\n}\n", true, false,
         {"Cannot find the BODY node (1)"}, {"Cannot find the body node! (2)"}},
        // The channel section starts at the second item named as the first.
        {"{\nactor BODY:1\n{\n}\nactor hip:1\n{\n}\nactor hip:1\n{\n}\nfigure\n{\n}\n}\n", false, false, {},
         {"Cannot find the body node! (2)"}},
        {"{\nactor BODY:1\n{\n}\nactor BODY:1\n{\nname body\n}\nfigure\n{\n}\n}\n", true, false, {},
         {"Cannot find the channels node!"}},
        {"{\nactor body:1\n{\n}\nactor BODY:1\n{\nChannels\n{\n}\n}\n}\n", true, true, {}, {}},
        // A body part named "body" beside the BODY: the dial goes to the
        // channel section's BODY, not to the part's first-section block.
        {"{\nactor BODY:1\n{\n}\nactor body:1\n{\n}\nactor BODY:1\n{\nchannels\n{\n}\n}\nactor body:1\n{\n"
         "channels\n{\n}\n}\n}\n",
         true, true, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = folder.Write("c" + std::to_string(n++) + ".cr2", c.text);
        auto root = TVX_ReadCR2ForWriteBack(path);
        ASSERT_TRUE(root);
        TKZMPolyMesh mesh;
        EXPECT_EQ(TVX_LinkGroupsToActors(mesh, *root), c.linked);
        ScriptedOS os;
        RecordedMessages recorded;
        EXPECT_EQ(TVX_AddBodyDial(*root, "Nose"), c.dialAdded);
        EXPECT_EQ(recorded.warnings, c.warnings);
        std::vector<std::string> boxes;
        for (const TOSMessageBox& box : os.boxes) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        const std::string printed = PrintCR2Tree(*root);
        EXPECT_EQ(printed == c.text, !c.dialAdded);
    }
    TKZMCR2TreeNode figureless("", "");
    TVX_CR2FigureNames names;
    RecordedMessages recorded;
    EXPECT_FALSE(TVX_ReadFigureNames(figureless, names));
    EXPECT_EQ(recorded.warnings, std::vector<std::string>{"The original CR2 file does not have a \"FIGURE\" node"});
}

// Materials that match the file keep every line as it is (a map named by a
// string resource included); changed values are written in the host's
// formats; a material without a match is reported and left alone.
TEST_F(CR2WriteBack, MaterialsChangeOnlyWhereTheirValuesDo)
{
    TKZMMaterial* skin = mesh.materials->Get(0);
    TKZMMaterial* eyes = mesh.materials->Get(1);
    ASSERT_STREQ(skin->GetName(), "Hautfarbe_\xc3\xa4");
    ASSERT_STREQ(eyes->GetName(), "Eyes");
    TKZMMaterialChannel* color = skin->GetChannelFromName("Color");
    const float kd[3] = {0.8f, 0.6f, 0.5f};
    std::copy(kd, kd + 3, color->color);
    color->SetMapFileName("/Poser/Runtime/Textures/Fixture/skin.jpg");
    skin->GetChannelFromName("Bump")->strength = 0.5f;
    skin->GetChannelFromName("Transparency")->strength = 0.0f;
    eyes->GetChannelFromName("Color")->SetMapFileName("angelfishmap");
    eyes->GetChannelFromName("Transparency")->strength = 0.0f;
    {
        RecordedMessages recorded;
        TVX_UpdateCR2Materials(*root, mesh);
        EXPECT_EQ(recorded.warnings, std::vector<std::string>{"Cannot find a match for the material \"Nails\""});
    }
    EXPECT_EQ(PrintCR2Tree(*root), source);

    color->color[0] = 0.25f;
    color->SetMapFileName("");
    skin->GetChannelFromName("Transparency")->strength = 0.25f;
    eyes->GetChannelFromName("Color")->SetMapFileName("/Poser/Runtime/Textures/Eyes/eye.png");
    RecordedMessages recorded;
    TVX_UpdateCR2Materials(*root, mesh);
    std::string expected = source;
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\t\tKdColor 0.8 0.6 0.5 1\n", "\t\tKdColor 0.2500 0.6000 0.5000 1.0\n");
    replace("\t\ttextureMap \":Runtime:Textures:Fixture:skin.jpg\"\n", "\t\ttextureMap NO_MAP\n");
    replace("\t\ttMin 0\n\t\ttMax 0\n", "\t\ttMin 0.25000000\n\t\ttMax 0.25000000\n");
    replace("\t\ttextureMap GetStringRes(1029,17)\n",
            "\t\ttextureMap \":Runtime:Textures:Eyes:eye.png\"\n\t\t\t0 0\n");
    EXPECT_EQ(PrintCR2Tree(*root), expected);
}

// The new geometry's path, in colon form, in every top-level figureResFile
// line, quoted where the file quoted it.
TEST_F(CR2WriteBack, FigureResourceLinesNameTheNewGeometry)
{
    TVX_SetFigureResFile(*root, "/Poser/Runtime/Geometries/Mine/new.obj");
    std::string expected = source;
    for (size_t at = 0; (at = expected.find(":Runtime:Geometries:Fixture:fixture.obj", at)) != std::string::npos;)
        expected.replace(at, 39, ":Runtime:Geometries:Mine:new.obj");
    EXPECT_EQ(PrintCR2Tree(*root), expected);
    TVX_SetFigureResFile(*root, "/home/user/new.obj");
    EXPECT_EQ(CountOccurrences(PrintCR2Tree(*root), "figureResFile \"/home/user/new.obj\"\n"), 2);
    // A line without quotes gets none.
    TempFolder folder;
    auto plain = TVX_ReadCR2ForWriteBack(folder.Write("plain.cr2", "{\nfigureResFile :Runtime:a.obj\n}\n"));
    ASSERT_TRUE(plain);
    TVX_SetFigureResFile(*plain, "/P/Runtime/b.obj");
    EXPECT_EQ(PrintCR2Tree(*plain), "{\nfigureResFile :Runtime:b.obj\n}\n");
}

// The source is never written over, not even through a link; unreadable
// sources and unwritable outputs fail with their messages; the compressed
// form reads as the plain one.
TEST_F(CR2WriteBack, NeverWritesOverTheSourceAndReportsFailures)
{
    TempFolder folder;
    const std::string copy = folder.Write("Fixture.cr2", source);
    std::filesystem::create_symlink(copy, folder.Path("link.cr2"));
    RecordedMessages recorded;
    EXPECT_FALSE(TVX_WriteCR2ForWriteBack(*root, copy, copy));
    EXPECT_FALSE(TVX_WriteCR2ForWriteBack(*root, copy, folder.Path("link.cr2")));
    EXPECT_FALSE(TVX_WriteCR2ForWriteBack(*root, copy, folder.Path("./Fixture.cr2")));
    EXPECT_EQ(recorded.warnings.size(), 3u);
    EXPECT_EQ(recorded.warnings[0], "The original character file " + copy +
                                        " cannot be replaced; please choose another name for the new one");
    EXPECT_EQ(ReadWholeFile(copy), source);

    recorded.warnings.clear();
    const std::string unwritable = folder.Path("missing/New.cr2");
    EXPECT_FALSE(TVX_WriteCR2ForWriteBack(*root, copy, unwritable));
    EXPECT_EQ(recorded.warnings, std::vector<std::string>{"Cannot create the file " + unwritable});

    InstallationWithIcon installation;
    ASSERT_TRUE(TVX_WriteCR2ForWriteBack(*root, copy, folder.Path("New.cr2")));
    EXPECT_EQ(ReadWholeFile(folder.Path("New.cr2")), source);
    EXPECT_EQ(ReadWholeFile(folder.Path("New.png")), InstallationWithIcon::IconBytes());

    recorded.warnings.clear();
    EXPECT_FALSE(TVX_ReadCR2ForWriteBack(folder.Path("none.cr2")));
    const std::string broken = folder.Write("broken.cr2", "{\na\n}\n}\n");
    EXPECT_FALSE(TVX_ReadCR2ForWriteBack(broken));
    EXPECT_EQ(recorded.warnings,
              (std::vector<std::string>{"Cannot open the file " + folder.Path("none.cr2"),
                                        "Cannot open the file " + broken +
                                            ": Error parsing the file (CurrentNode == NULL) (2)"}));

    auto compressed = TVX_ReadCR2ForWriteBack(FixtureCharacter("crz"));
    ASSERT_TRUE(compressed);
    EXPECT_EQ(PrintCR2Tree(*compressed), source);
}

// A character cut short, written back with braces added to close its
// blocks, would lose everything after the cut: every prefix of a small one
// is refused as a source, with its warning, but the whole file and the whole
// without its last line feed, which print back as they are.
TEST(CR2WriteBackSource, EveryCutOfTheSourceIsRefused)
{
    const std::string whole = ReadWholeFile(FixtureRuntime() + "Libraries/Character/Painted/Painted.cr2");
    ASSERT_GE(whole.size(), 2u);
    ASSERT_EQ(whole.substr(whole.size() - 2), "}\n");
    TempFolder folder;
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = whole.substr(0, length);
        // A file of its own each time: rewriting one file makes the file
        // system flush it to disk at every close.
        const std::string path = folder.Write(std::to_string(length) + ".cr2", prefix);
        RecordedMessages recorded;
        auto root = TVX_ReadCR2ForWriteBack(path);
        ASSERT_EQ(root != nullptr, length >= whole.size() - 1);
        if (root) {
            ASSERT_TRUE(recorded.warnings.empty());
            ASSERT_EQ(PrintCR2Tree(*root), prefix);
            continue;
        }
        const std::string cause = length == 0 ? "" : ": it ends inside a block, perhaps cut short";
        ASSERT_EQ(recorded.warnings, std::vector<std::string>{"Cannot open the file " + path + cause});
    }
}
