// Every prefix of a small selection, morph and display-group set file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "io/ProjectTestScene.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/TempFolder.h"

namespace {

std::string IncompleteSetWarning(const std::string& path)
{
    return "! The set file \"" + path + "\" is incomplete, perhaps cut short; it was not imported.";
}

// Display group g of the sweep's scene.
void SetSweepGroup(ProjectFixture& app, int g)
{
    static const char* const names[] = {"Chin", "Brow", "Lips"};
    TVX_Layer* group = app.Layers()->GetDisplayGroup(g);
    group->Enable();
    group->SetName("%s", names[g]);
    group->Color[0] = 0.25f * static_cast<float>(g);
    group->Locked = static_cast<unsigned char>(g == 1);
}

// A grid of 3 x 2 quads (12 vertices, 6 polygons) with two selections, two
// morphs besides the default one and three display groups holding polygons.
TVX_Mesh* SetSweepScene(ProjectFixture& app)
{
    TVX_Object* object = app.AddObject("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    BuildGridMesh(*mesh, 3, 2);
    app.Objects()->SetCurrentObject(object);
    const char* selections[] = {"Eyes", "Mouth"};
    for (int s = 0; s < 2; ++s) {
        TVX_Selection* selection = mesh->CreateSelection(0);
        selection->SetName("%s", selections[s]);
        selection->SetVSelect(1 + 4 * s, 0.75f);
        selection->SetVSelect(2 + 4 * s, 1.0f);
    }
    const char* morphs[] = {"Lift", "Twist"};
    for (int m = 0; m < 2; ++m) {
        TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
        morph->SetName("%s", morphs[m]);
        morph->GetVertex(3 + m)[2] = 0.25f * static_cast<float>(m + 1);
        morph->GetVertex(7)[0] = -0.5f;
    }
    for (int g = 0; g < 3; ++g) SetSweepGroup(app, g);
    // Groups 1 and 2 (bits 0 and 1), which the scene enables, and the top bit.
    for (int p = 0; p < 6; ++p) mesh->GetPolygon(p).displayGroupFlags = p % 3 == 2 ? 0x80000000u : 1u << (p % 3);
    return mesh;
}

// What a prefix of a set file holds, read from its text alone: whether it
// ends inside a block or with the header line of one, and how many blocks
// it holds whole.
struct PrefixBlocks {
    bool cut = false;
    int whole = 0;
};

PrefixBlocks BlocksOfPrefix(const std::string& text, const std::vector<std::string>& headers)
{
    PrefixBlocks blocks;
    int depth = 0;
    bool headed = false;  // the last line at the top was a block's header
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        const std::string line = text.substr(start, stop - start);
        start = stop + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const std::string word = line.substr(first, line.find_first_of(" \t\r", first) - first);
        if (word == "{") {
            ++depth;
            headed = false;
        } else if (word == "}") {
            if (--depth == 0) ++blocks.whole;
        } else if (depth == 0) {
            headed = std::find(headers.begin(), headers.end(), word) != headers.end();
        }
    }
    blocks.cut = depth > 0 || headed;
    return blocks;
}

// One kind of set.
struct SetKind {
    const char* name;
    std::vector<std::string> headers;  // of the blocks the reader reads
    bool polygonCountMustMatch;        // else a polygon count that differs only warns
    // Makes the scene hold other items than the file, so that whatever a read changes shows.
    std::function<void(ProjectFixture&, TVX_Mesh*)> makeOther;
    // From there, the scene as a read of the first `blocks` blocks of the
    // file leaves it (fewer than the file has).
    std::function<void(ProjectFixture&, TVX_Mesh*, int blocks)> readFirst;
    std::function<void(TVX_IOManager*, const char*)> write;
    std::function<bool(TVX_IOManager*, const char*)> read;
};

const std::vector<SetKind>& SetKinds()
{
    static const std::vector<SetKind> kinds = {
        {"selection set", {"selections"}, false,
         [](ProjectFixture&, TVX_Mesh* mesh) {
             mesh->GetSelectionTree()->Empty();
             mesh->CreateSelection(0)->SetName("%s", "Kept");
         },
         [](ProjectFixture&, TVX_Mesh* mesh, int) { mesh->GetSelectionTree()->Empty(); },
         [](TVX_IOManager* io, const char* path) { io->ExportSelectionSet(path); },
         [](TVX_IOManager* io, const char* path) { return io->ImportSelectionSet(path, false); }},
        {"morph set", {"morphs"}, false,
         [](ProjectFixture&, TVX_Mesh* mesh) {
             mesh->SetCurrentMorph(nullptr);
             mesh->GetMorphTree()->Empty();
             TVX_Morph* kept = mesh->CreateMorph(mesh->GetMorphTree());
             kept->SetName("%s", "Kept");
             kept->GetVertex(0)[1] = 2.0f;
         },
         [](ProjectFixture&, TVX_Mesh* mesh, int) {
             mesh->SetCurrentMorph(nullptr);
             mesh->GetMorphTree()->Empty();
         },
         [](TVX_IOManager* io, const char* path) { io->ExportMorphSet(path); },
         [](TVX_IOManager* io, const char* path) { return io->ImportMorphSet(path, false); }},
        {"display group set", {"layer", "PolygonLayerFlags"}, true,
         [](ProjectFixture& app, TVX_Mesh* mesh) {
             for (int g = 0; g < 3; ++g) {
                 TVX_Layer* group = app.Layers()->GetDisplayGroup(g);
                 group->SetName("Kept %d", g);
                 group->Color[0] = 1.0f;
                 group->Locked = 0;
             }
             // Group 2 (bit 1): a group the scene enables, as a set's flags name.
             for (int p = 0; p < 6; ++p) mesh->GetPolygon(p).displayGroupFlags = 0x2u;
         },
         // The k-th layer block sets display group k; the polygon flags come last.
         [](ProjectFixture& app, TVX_Mesh*, int blocks) {
             for (int g = 0; g < blocks; ++g) SetSweepGroup(app, g);
         },
         [](TVX_IOManager* io, const char* path) { io->ExportLayerSet(path); },
         [](TVX_IOManager* io, const char* path) { return io->ImportLayerSet(path); }},
    };
    return kinds;
}

// The set `kind` writes of the scene, at `path`.
std::string WrittenSet(const SetKind& kind, ProjectFixture& app, const std::string& path)
{
    kind.write(app.IO(), path.c_str());
    return ReadBytes(path);
}

// Every prefix of a set the program wrote is refused, with the scene as it
// was and a warning, or read as the set it holds. Set files mark no end: a
// cut between two blocks leaves a smaller set (a file of counts alone is an
// empty set), read as such; a cut inside a block, or after a block's header
// line, is refused with "incomplete". The whole file, and the whole without
// its last line feed, read the same. Before the end of the count lines a cut
// is refused for its counts (missing or not matching), except that a
// polygon count cut to a wrong number only warns in a selection or morph
// set, which then reads as an empty set.
TEST(SetFiles, EveryPrefixIsRefusedOrReadAsTheSetItHolds)
{
    for (const SetKind& kind : SetKinds()) {
        SCOPED_TRACE(kind.name);
        ProjectFixture app;
        TempFolder files;
        TVX_Mesh* mesh = SetSweepScene(app);
        const std::string wholePath = files.Path("whole.set");
        const std::string whole = WrittenSet(kind, app, wholePath);
        ASSERT_GE(whole.size(), 2u);
        ASSERT_EQ(whole.substr(whole.size() - 2), "}\n");
        const size_t countsEnd = whole.find('\n', whole.find("verify_pcount")) + 1;
        ASSERT_EQ(whole.substr(0, countsEnd), "verify_vcount 12\nverify_pcount 6\n");
        const size_t polygonKeyEnd = whole.find("verify_pcount") + 13;
        const int blocksInFile = BlocksOfPrefix(whole, kind.headers).whole;
        ASSERT_EQ(blocksInFile, kind.headers.size() == 1 ? 1 : 4);

        kind.makeOther(app, mesh);
        ASSERT_TRUE(kind.read(app.IO(), wholePath.c_str()));
        const std::string read = SceneDigest();
        kind.makeOther(app, mesh);
        const std::string other = SceneDigest();
        ASSERT_NE(read, other);

        for (size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string prefix = whole.substr(0, length);
            // A file of its own each time: rewriting one file makes the file
            // system flush it to disk at every close.
            const std::string path = files.Write(std::to_string(length) + ".set", prefix);
            const PrefixBlocks blocks = BlocksOfPrefix(prefix, kind.headers);
            // Both counts are read once the polygon count's last digit is.
            const bool countsRead =
                length >= countsEnd - 1 || (!kind.polygonCountMustMatch && length >= polygonKeyEnd);
            app.messages.clear();
            const bool wasRead = kind.read(app.IO(), path.c_str());
            ASSERT_EQ(wasRead, countsRead && !blocks.cut);
            if (wasRead) {
                if (blocks.whole == blocksInFile) {
                    ASSERT_EQ(SceneDigest(), read);
                } else {
                    const std::string readNow = SceneDigest();
                    kind.makeOther(app, mesh);
                    kind.readFirst(app, mesh, blocks.whole);
                    ASSERT_EQ(readNow, SceneDigest());
                }
                kind.makeOther(app, mesh);
                continue;
            }
            ASSERT_EQ(SceneDigest(), other);
            ASSERT_GE(app.messages.size(), 2u);  // the import's own line, then a warning
            if (length >= countsEnd) {
                ASSERT_EQ(app.messages.back(), IncompleteSetWarning(path));
            } else {
                ASSERT_EQ(app.messages.back().substr(0, 2), "! ");
            }
        }
    }
}

// A whole set file with a character outside Base64 in one of its data
// blocks (the selections' and morphs' weights and deltas, the display
// groups' polygon words) is refused like a cut one: one warning line that
// names the file, no box, and the scene as it was.
TEST(SetFiles, ABrokenBase64BlockRefusesTheFileWithOneLine)
{
    for (const SetKind& kind : SetKinds()) {
        SCOPED_TRACE(kind.name);
        ProjectFixture app;
        TempFolder files;
        TVX_Mesh* mesh = SetSweepScene(app);
        const std::string whole = WrittenSet(kind, app, files.Path("whole.set"));
        kind.makeOther(app, mesh);
        const std::string other = SceneDigest();
        // Every data block: the line after each "Size".
        int damaged = 0;
        for (size_t size = whole.find("\tSize\t"); size != std::string::npos; size = whole.find("\tSize\t", size + 1)) {
            const size_t data = whole.find('\n', size) + 1;
            if (whole.compare(data, 1, "\t") == 0) continue;  // an empty array
            SCOPED_TRACE(data);
            std::string broken = whole;
            broken[data + 2] = '*';
            const std::string path = files.Write(std::to_string(++damaged) + ".set", broken);
            app.messages.clear();
            app.scripted.boxes.clear();
            EXPECT_FALSE(kind.read(app.IO(), path.c_str()));
            EXPECT_TRUE(app.scripted.boxes.empty());
            std::vector<std::string> warnings;
            for (const std::string& line : app.messages)
                if (line.rfind("! ", 0) == 0) warnings.push_back(line);
            EXPECT_EQ(warnings,
                      std::vector<std::string>{"! The set file \"" + path + "\" is damaged; it was not imported."});
            EXPECT_EQ(SceneDigest(), other);
        }
        EXPECT_GE(damaged, kind.headers.size() == 1 ? 2 : 1);
    }
}

}  // namespace
