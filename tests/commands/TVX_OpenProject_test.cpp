// File > Open Project (command 11003) on damaged files: whatever is broken in
// the file, the user gets one line that names it, and the unsaved work in
// the scene stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/CommandTestScene.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "support/TempFolder.h"

namespace {

// What a writer writes to a FILE*, as bytes.
template <class Write>
std::string Captured(Write write)
{
    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    if (!file) return "";
    write(file);
    fclose(file);
    std::string bytes(text, length);
    free(text);
    return bytes;
}

// Bytes [from, to) of a file.
struct Span {
    size_t from = std::string::npos, to = std::string::npos;
    bool Holds(size_t at) const { return at >= from && at < to; }
};

// The array block whose header line is `header` (the first after `after`):
// from there through the line-feed of the first "}" after `last`, its
// "Size" or "DATA_END" line (array blocks nest nothing).
Span BlockAt(const std::string& text, const std::string& header, size_t after, const std::string& last)
{
    Span span;
    span.from = text.find(header, after);
    if (span.from == std::string::npos) return span;
    const size_t end = text.find(last, span.from);
    const size_t brace = end == std::string::npos ? end : text.find("}\n", end + last.size());
    if (brace != std::string::npos) span.to = brace + 2;
    return span;
}

class OpenProject : public CommandTest {
protected:
    // Every map block of a project starts as a blank map of the default
    // size, at most the largest map: a small limit keeps the many opens of
    // a sweep fast, and the checks are the same at any limit.
    void SetUp() override
    {
        savedTextureSize = TVX_MAX_TEXTURE_SIZE;
        TVX_MAX_TEXTURE_SIZE = 256;
        CommandTest::SetUp();
    }
    void TearDown() override
    {
        CommandTest::TearDown();
        TVX_MAX_TEXTURE_SIZE = savedTextureSize;
    }
    TVX_IOManager* IO() const { return Hub()->IOManager(); }

    // Two figures with a sculpted morph each, a selection, maps with a
    // paint layer, display groups: unsaved work.
    void BuildScene()
    {
        for (int i = 0; i < 4; ++i) Viewports()->viewports[i]->ViewportIndex = i;
        TVX_MapManager* maps = Hub()->MapManager();
        for (const char* name : {"Body", "Hat"}) {
            const bool body = std::string(name) == "Body";
            TVX_Object* object = AddGridObject(name, body ? 6 : 3, body ? 5 : 3);
            TVX_Mesh* mesh = object->GetMesh();
            TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
            morph->SetName("%s", body ? "Smile" : "Brim");
            for (int v = 0; v < mesh->GetVertexCount(); v += 3) morph->GetVertex(v)[v % 3] = 0.125f * (v + 1);
            mesh->materials = std::make_unique<TKZMMaterialList>();
            auto* material = new TKZMMaterial;
            material->SetName("%s", body ? "Skin" : "Felt");
            mesh->materials->AddItem(material);
            TKZMMaterialMapSource* map = maps->CreateMapSource();
            map->SetName("%s", body ? "Skin.png" : "Felt.png");
            map->SetDimensions(body ? 16 : 8, 8, 3);
            for (uint64_t i = 0; i < map->GetByteCount(); ++i)
                map->GetPixels()[i] = static_cast<unsigned char>(i * 7 + 1);
            maps->AssignMapToMaterialChannel(mesh, map, material, "Color");
            if (body) {
                TVX_Selection* selection = mesh->CreateSelection(0);
                selection->SetName("%s", "Front");
                selection->SetVSelect(1, 1.0f);
                selection->SetVSelect(4, 0.5f);
                for (int p = 0; p < 4; ++p) mesh->GetPolygon(p).displayGroupFlags |= 1u << 2;
            }
        }
        TVX_Layer* group = Hub()->LayerManager()->GetDisplayGroup(2);
        group->Enable();
        group->SetName("%s", "Chin");
        TVX_LayerDefinition* base = maps->GetMapLayerGroup()->CreateNewLayer();
        base->SetName("%s", "Base");
        TVX_LayerDefinition* paint = maps->GetMapLayerGroup()->CreateNewLayer();
        paint->SetName("%s", "Freckles");
        maps->GetMapLayerGroup()->SetCurrentLayer(paint);
        TKZMMaterialMapSource* image = maps->GetMapList()[0]->GetMapLayer(paint, true);
        for (int i = 0; i < 30; ++i) image->GetPixels()[i] = static_cast<unsigned char>(200 - i);
        maps->OnMapLayerChanged();
    }

    // The project text of the scene, written with the binary switch as
    // given and without a file on the disk.
    std::string ProjectText(bool binary) const
    {
        SetSaveAsBinaryFile(binary);
        TVX_SetSaveItemIDs(false);
        const std::string text = Captured([this](FILE* file) {
            TextFileIndent = 0;
            IO()->SaveToStream_Text(file, true);
            TextFileIndent = 0;
            fputs("}\n", file);
        });
        TVX_SetSaveItemIDs(true);
        SetSaveAsBinaryFile(false);
        return text;
    }

    TempFolder files;
    int32_t savedTextureSize = 0;
};

// A project cut short anywhere (a prefix at every 1/200 of its length, every
// prefix that ends inside a Base64 block of a morph and a zlib block of a
// map, and prefixes inside a Base64 picture of a paint layer), or whole but
// with a damaged byte in one of those blocks, is refused by File > Open
// Project with the open question as the only box (no error box, no
// OK/Cancel question whose Cancel ends the program), exactly one warning
// line, naming the file, and the scene as it was. The cause is named only
// for a cut inside a map's size, which leaves a size no map can have.
TEST_F(OpenProject, EveryCutOrDamagedBlockIsRefusedWithOneLineAndTheSceneAsItWas)
{
    BuildScene();
    const std::string savedPath = files.Root() + "saved.tarvix";
    ASSERT_TRUE(IO()->SaveProject_v2(savedPath.c_str(), false));
    std::ifstream in(savedPath, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // As an older version wrote it: every array a Base64 block, the maps as pictures.
    const std::string base64 = ProjectText(false);
    const std::string scene = ProjectText(true);

    struct File {
        const char* what;
        std::string bytes;
        std::vector<Span> blocks;  // prefixes ending inside them are tried, and damaged bytes in them
        size_t blockStep;          // every prefix, or every so many
    };
    const size_t smile = saved.find("\tName\tSmile\n");
    const std::vector<File> projects = {
        {"as saved", saved,
         {BlockAt(saved, "\tdata\t\n", smile, "\tSize\t"), BlockAt(saved, "\tbinaryData\t\n", 0, "DATA_END\n")},
         1},
        // A picture of a thousand Base64 characters: every fifth prefix.
        {"with Base64 blocks", base64,
         {BlockAt(base64, "\n\t\t\tdata\t\n", base64.find("\tName\tFelt.png\n"), "\tSize\t")}, 5},
    };
    const std::string open = Lang.GetText(381);
    const std::string header = "Tarvix-5.1 Project File";
    int written = 0;
    for (const File& project : projects) {
        SCOPED_TRACE(project.what);
        const std::string& bytes = project.bytes;
        ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
        ASSERT_EQ(bytes.substr(bytes.size() - 3), "\n}\n");
        for (const Span& block : project.blocks) {
            ASSERT_NE(block.to, std::string::npos);
            ASSERT_GT(block.to - block.from, 60u);
        }
        // Where a cut leaves a map a size no map can have: from a map's
        // "Width" through the line-feed of its "Height".
        std::vector<Span> sizes;
        for (size_t at = bytes.find("\tWidth\t"); at != std::string::npos; at = bytes.find("\tWidth\t", at + 1))
            sizes.push_back({at, bytes.find('\n', bytes.find("\tHeight\t", at)) + 1});
        ASSERT_GE(sizes.size(), 3u);  // two maps and their layer images

        struct Attempt {
            std::string bytes;
            size_t at;  // the cut, or the damaged byte
        };
        std::vector<Attempt> attempts;
        std::set<size_t> cuts;
        const size_t step = std::max<size_t>(1, bytes.size() / 200);
        // The prefix without the last line-feed is a whole project.
        for (size_t cut = 0; cut + 1 < bytes.size(); cut += step) cuts.insert(cut);
        for (const Span& block : project.blocks)
            for (size_t cut = block.from; cut < block.to; cut += project.blockStep) cuts.insert(cut);
        for (const size_t cut : cuts) attempts.push_back({bytes.substr(0, cut), cut});
        // A damaged byte among the data of each block: a character outside
        // the Base64 alphabet, a zlib byte with a bit flipped (its check
        // value or its structure gives it away).
        for (const Span& block : project.blocks) {
            const bool zlib = bytes.compare(block.from, 12, "\tbinaryData\t") == 0;
            const size_t data = zlib ? bytes.find("DATA_BEGIN\n", block.from) + 11
                                     : bytes.find('\n', bytes.find("\tSize\t", block.from)) + 1;
            const size_t last = zlib ? bytes.find("\nDATA_END\n", data) : bytes.find("\n", data);
            for (size_t at = data; at < last; at += std::max<size_t>(1, (last - data) / 8)) {
                std::string damaged = bytes;
                damaged[at] = zlib ? static_cast<char>(damaged[at] ^ 0x10) : '*';
                attempts.push_back({damaged, at});
            }
        }
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.at);
            SCOPED_TRACE(attempt.bytes.size() == bytes.size() ? "damaged byte" : "cut");
            // A file of its own each time: rewriting one file makes the file
            // system discard its old blocks at every open.
            const std::string path = files.Write(std::to_string(++written) + ".tarvix", attempt.bytes);
            const std::string named = "! \"" + path + "\" ";
            Clear();
            scripted.QueueAnswer(TOSAnswer::Yes);
            scripted.QueueFileChoice(path);
            EXPECT_TRUE(Run(11003));

            ASSERT_EQ(scripted.boxes.size(), 1u) << scripted.boxes.back().text;
            EXPECT_EQ(scripted.boxes[0].text, open);
            std::vector<std::string> warnings;
            std::string shown;
            for (const std::string& line : messages)
                if (line.rfind("! ", 0) == 0) {
                    warnings.push_back(line);
                    shown += line + "\n";
                }
            ASSERT_EQ(warnings.size(), 1u) << shown;
            const std::string& refusal = warnings[0];
            const bool inSize =
                attempt.bytes.size() < bytes.size() &&
                std::any_of(sizes.begin(), sizes.end(), [&](const Span& s) { return s.Holds(attempt.at); });
            if (attempt.bytes.size() < header.size()) {
                EXPECT_EQ(refusal, named + "is not a project file; nothing was loaded.");
            } else if (inSize && refusal.rfind(named + "could not be loaded: a map of the project declares ", 0) == 0) {
                EXPECT_NE(refusal.find(" pixels; each side must be 1 to 256 pixels. The project is as it was."),
                          std::string::npos)
                    << refusal;
            } else {
                EXPECT_EQ(refusal, named + "is damaged and could not be loaded; the project is as it was.");
            }
            ASSERT_TRUE(ProjectText(true) == scene) << "the scene changed";
        }
    }
    // The files themselves open, so every refusal above came from its cut or damage.
    for (const std::string& bytes : {saved, base64}) {
        const std::string path = files.Write(std::to_string(++written) + ".tarvix", bytes);
        Clear();
        scripted.QueueAnswer(TOSAnswer::Yes);
        scripted.QueueFileChoice(path);
        EXPECT_TRUE(Run(11003));
        EXPECT_EQ(IO()->ProjectFileName, path);
        EXPECT_EQ(Hub()->ObjectManager()->GetObjectCount(), 2);
    }
}

}  // namespace
