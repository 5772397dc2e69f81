#include "io/TVX_CR2Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "core/KZMErrors.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

class RecordingSink : public TVX_CR2MorphSink {
public:
    void OnActor(const std::string& actorName) override { actors.push_back(actorName); }
    void OnMorph(TVX_CR2Morph& morph) override { morphs.push_back(morph); }

    std::vector<std::string> actors;
    std::vector<TVX_CR2Morph> morphs;
};

struct ExpectedDelta {
    int vertex;
    float x, y, z;
};

void ExpectMorph(const TVX_CR2Morph& morph, const char* actor, const char* channel, const char* dial, float weight,
                 const std::vector<ExpectedDelta>& deltas)
{
    SCOPED_TRACE(std::string(actor) + " " + channel);
    EXPECT_EQ(morph.actor, actor);
    EXPECT_EQ(morph.channel, channel);
    EXPECT_EQ(morph.fullBodyDial, dial);
    EXPECT_EQ(morph.weight, weight);
    ASSERT_EQ(morph.deltas.size(), deltas.size());
    for (size_t i = 0; i < deltas.size(); ++i) {
        EXPECT_EQ(morph.deltas[i].vertex, deltas[i].vertex);
        EXPECT_EQ(morph.deltas[i].delta[0], deltas[i].x);
        EXPECT_EQ(morph.deltas[i].delta[1], deltas[i].y);
        EXPECT_EQ(morph.deltas[i].delta[2], deltas[i].z);
    }
}

}  // namespace

// The depth of the braces and the actor, figure and material blocks, line
// by line; braces count only on lines of their own.
TEST(CR2Parser, TracksBlocksLineByLine)
{
    TempFolder folder;
    TVX_CR2Parser parser(folder.Write("a.cr2",
                                      "{\nactor hip:1\n{\nname { x }\n}\nfigure\n{\nmaterial skin\n{\n}\n}\n}\n"));
    ASSERT_TRUE(parser.IsOpen());
    struct Step {
        int depth;
        bool actor, figure, material;
    };
    const Step steps[] = {
        {1, false, false, false},  // {
        {1, true, false, false},   // actor hip:1
        {2, true, false, false},   // {
        {2, true, false, false},   // name { x }
        {1, false, false, false},  // }
        {1, false, true, false},   // figure
        {2, false, true, false},   // {
        {2, false, true, true},    // material skin
        {3, false, true, true},    // {
        {2, false, true, false},   // }
        {1, false, false, false},  // }
        {0, false, false, false},  // }
    };
    std::string_view line;
    for (const Step& step : steps) {
        ASSERT_TRUE(parser.ReadLine(line));
        SCOPED_TRACE(std::string(line));
        EXPECT_EQ(parser.depth, step.depth);
        EXPECT_EQ(parser.inActor, step.actor);
        EXPECT_EQ(parser.inFigure, step.figure);
        EXPECT_EQ(parser.inMaterial, step.material);
    }
    EXPECT_EQ(parser.actorName, "hip:1");
    EXPECT_FALSE(parser.ReadLine(line));
    EXPECT_TRUE(line.empty());

    TVX_CR2Parser unbalanced(folder.Write("b.cr2", "{\n}\n}\n"));
    try {
        while (unbalanced.ReadLine(line)) {
        }
        ADD_FAILURE() << "no error raised";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "Error reading the CR2 file ( '}' found without a matching '{' ");
    }
    EXPECT_FALSE(TVX_CR2Parser(folder.Path("missing.cr2")).IsOpen());
}

// The pre-pass finds the geometry and the figure's own name and root (not
// the names of its materials), in plain and compressed files; the line of
// 10,000 characters ending in "}" stays one line, so the file ends at depth 0.
TEST(CR2Parser, PrePassFindsTheFigure)
{
    for (const char* extension : {"cr2", "crz"}) {
        SCOPED_TRACE(extension);
        TVX_CR2Parser parser(FixtureCharacter(extension));
        ASSERT_TRUE(parser.IsOpen());
        parser.PrePass();
        EXPECT_EQ(parser.figureResourceFile, ":Runtime:Geometries:Fixture:fixture.obj");
        EXPECT_EQ(parser.figureName, "Figure 1");
        EXPECT_EQ(parser.rootActor, "BODY:1");
        EXPECT_EQ(parser.depth, 0);
        std::string_view line;
        int longest = 0;
        while (parser.ReadLine(line)) longest = std::max(longest, static_cast<int>(line.size()));
        EXPECT_EQ(longest, 10000 - 1);  // trimmed of its tab
        EXPECT_EQ(parser.depth, 0);
    }
    // Without a figure block the whole file is read, and the geometry is known.
    TempFolder folder;
    TVX_CR2Parser loose(folder.Write("loose.cr2", "{\nfigureResFile \"a b.obj\"\nactor hip:1\n{\n}\n}\n"));
    loose.PrePass();
    EXPECT_EQ(loose.figureResourceFile, "a b.obj");
    EXPECT_TRUE(loose.figureName.empty());
}

// The fixture's channels: joined channels carry their dial and weight; seam
// vertices owned by an earlier part, indexes outside the part, deltas past
// the announced count and channels of a custom part are dropped; a count
// that does not match its part is reported; materials are set either way.
TEST(CR2Parser, ReadsChannelsAndMaterials)
{
    for (const char* extension : {"cr2", "crz"}) {
        SCOPED_TRACE(extension);
        TKZMPolyMesh mesh;
        LoadFixtureFigure(mesh);
        TVX_CR2Parser parser(FixtureCharacter(extension));
        parser.PrePass();
        RecordingSink sink;
        RecordedMessages recorded;
        const std::string base = FixtureRuntime() + "Libraries/Character/Fixture/";
        const TVX_CR2ReadSummary summary = TVX_ReadCR2Character(parser, mesh, base, true, &sink);

        EXPECT_EQ(sink.actors, (std::vector<std::string>{"BODY:1", "hip:1", "chest:1", "head:1", "rHand:1",
                                                          "BODY:1", "hip:1", "chest:1", "head:1", "rHand:1"}));
        ASSERT_EQ(sink.morphs.size(), 4u);
        ExpectMorph(sink.morphs[0], "hip:1", "Belly", "PBMBelly", 1.0f, {{0, 0, 0, 0.1f}, {9, 0, 0.05f, 0.2f}});
        ExpectMorph(sink.morphs[1], "hip:1", "Broken", "", 1.0f, {{1, 0.1f, 0, 0}});
        ExpectMorph(sink.morphs[2], "chest:1", "Belly", "PBMBelly", 0.5f, {{5, 0, 0, 0.3f}});
        ExpectMorph(sink.morphs[3], "head:1", "Smile", "", 1.0f, {{8, 0, 0.1f, 0}, {11, 0.01f, 0, 0}});
        EXPECT_TRUE(summary.countMismatch);
        EXPECT_EQ(summary.customActors, std::set<std::string>{"rHand:1"});
        EXPECT_EQ(recorded.warnings,
                  std::vector<std::string>{
                      "The morph 'Mismatch' in 'chest:1' is out of sync. It may not work properly as a result."});

        const TKZMMaterial* skin = mesh.materials->Get(0);
        const TKZMMaterialChannel* color = skin->GetChannelFromName("Color");
        EXPECT_EQ(color->color[0], 0.8f);
        EXPECT_EQ(color->color[1], 0.6f);
        EXPECT_EQ(color->color[2], 0.5f);
        EXPECT_EQ(std::string(color->GetMapFileName()), FixtureRuntime() + "Textures/Fixture/skin.jpg");
        EXPECT_EQ(skin->GetChannelFromName("Bump")->strength, 0.5f);
        EXPECT_STREQ(skin->GetChannelFromName("Bump")->GetMapFileName(), "");
        EXPECT_EQ(skin->GetChannelFromName("Transparency")->strength, 0.0f);
        EXPECT_STREQ(mesh.materials->Get(1)->GetChannelFromName("Color")->GetMapFileName(), "angelfishmap");
    }

    // Without morphs nothing reaches the sink; the materials are still set.
    TKZMPolyMesh mesh;
    LoadFixtureFigure(mesh);
    TVX_CR2Parser parser(FixtureCharacter());
    RecordingSink sink;
    const TVX_CR2ReadSummary summary = TVX_ReadCR2Character(parser, mesh, "/x/", false, &sink);
    EXPECT_TRUE(sink.actors.empty());
    EXPECT_TRUE(sink.morphs.empty());
    EXPECT_FALSE(summary.countMismatch);
    EXPECT_EQ(mesh.materials->Get(0)->GetChannelFromName("Color")->color[0], 0.8f);
    EXPECT_EQ(std::string(mesh.materials->Get(0)->GetChannelFromName("Color")->GetMapFileName()), "/x/skin.jpg");
}

// Every prefix of the fixture character through the import's pass: a cut
// text (every one but the empty text, the whole and the whole without its
// last line feed ends inside a block) is reported cut short and its sink
// hears of nothing, whatever the cut left of a channel or a delta line; the
// whole and the whole without its last line feed give the whole's actors
// and channels.
TEST(CR2Parser, EveryPrefixIsCutShortOrReadWhole)
{
    TKZMPolyMesh mesh;
    LoadFixtureFigure(mesh);
    const std::string whole = ReadWholeFile(FixtureCharacter());
    ASSERT_EQ(CharacterBlocksOpenAtTheEnd(whole), 0);
    const std::string base = FixtureRuntime() + "Libraries/Character/Fixture/";
    RecordedMessages recorded;  // the mismatched channel's warnings
    RecordingSink all;
    TVX_CR2Parser wholeParser(TVX_CR2Parser::FromText{whole});
    ASSERT_FALSE(TVX_ReadCR2Character(wholeParser, mesh, base, true, &all).cutShort);
    ASSERT_EQ(all.morphs.size(), 4u);
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = whole.substr(0, length);
        TVX_CR2Parser parser(TVX_CR2Parser::FromText{prefix});
        RecordingSink sink;
        const TVX_CR2ReadSummary summary = TVX_ReadCR2Character(parser, mesh, base, true, &sink);
        ASSERT_EQ(summary.cutShort, CharacterBlocksOpenAtTheEnd(prefix) > 0);
        ASSERT_EQ(parser.depthAtEnd, CharacterBlocksOpenAtTheEnd(prefix));
        if (summary.cutShort || length == 0) {  // an empty text holds nothing either
            ASSERT_TRUE(sink.actors.empty());
            ASSERT_TRUE(sink.morphs.empty());
            continue;
        }
        ASSERT_GE(length, whole.size() - 1);
        ASSERT_EQ(sink.actors, all.actors);
        ASSERT_EQ(sink.morphs.size(), all.morphs.size());
        for (size_t m = 0; m < all.morphs.size(); ++m) {
            ASSERT_EQ(sink.morphs[m].channel, all.morphs[m].channel);
            ASSERT_EQ(sink.morphs[m].deltas.size(), all.morphs[m].deltas.size());
        }
    }
}
