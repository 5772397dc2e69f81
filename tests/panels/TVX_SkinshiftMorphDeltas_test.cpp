// A configuration's morph-delta file read into a new morph of a figure: the
// morph it makes, and every file it refuses with its own message.
#include "panels/TVX_SkinshiftMorphDeltas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

std::string LE32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return LE32(bits);
}

// Vertex i of the file moves by (i + 0.5, -2 i, 0.25 i).
std::string Record(int i)
{
    return F32(static_cast<float>(i) + 0.5f) + F32(-2.0f * static_cast<float>(i)) + F32(0.25f * static_cast<float>(i));
}

struct SkinshiftMorphDeltas : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        ASSERT_TRUE(LoadObjData(folder.Write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n").c_str(),
                                &mesh, false, false, false, false));
        ASSERT_EQ(mesh.GetVertexCount(), 4);
    }
    void TearDown() override
    {
        KZMVirtualMemory_Cleanup();
        KZMRemovePrivateTempFolder();
    }
    // The morphs of the mesh's tree by name, in tree order.
    std::vector<TVX_Morph*> Morphs(const char* name)
    {
        std::vector<TVX_Morph*> found;
        for (TVX_Queue<TVX_Morph*> queue = mesh.GetMorphQueue(); !queue.IsEmpty(); queue++)
            if (std::string(queue.Front()->GetName()) == name) found.push_back(queue.Front());
        return found;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const TOSMessageBox& box : os.boxes) texts.push_back(box.text);
        return texts;
    }

    ScriptedOS os;
    TempFolder folder;
    TVX_Mesh mesh{nullptr};
};

// A whole file: a new morph "TextureTransferMorph" beside the mesh's own,
// every vertex's delta as the file holds it; bytes after the last record
// are not looked at.
TEST_F(SkinshiftMorphDeltas, LoadsEveryRecordIntoANewMorph)
{
    std::string bytes = LE32(4);
    for (int i = 0; i < 4; ++i) bytes += Record(i);
    for (const std::string& tail : {std::string(), std::string("extra")}) {
        SCOPED_TRACE(tail.size());
        const size_t before = Morphs("TextureTransferMorph").size();
        ASSERT_TRUE(TVX::GUI::LoadMorphDeltas(folder.Write("destM.DAT", bytes + tail), &mesh));
        const std::vector<TVX_Morph*> made = Morphs("TextureTransferMorph");
        ASSERT_EQ(made.size(), before + 1);
        TVX_Morph* morph = made.back();
        EXPECT_EQ(morph->GetVCount(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const float* delta = morph->GetVertex(i);
            EXPECT_EQ(delta[0], static_cast<float>(i) + 0.5f);
            EXPECT_EQ(delta[1], -2.0f * static_cast<float>(i));
            EXPECT_EQ(delta[2], 0.25f * static_cast<float>(i));
        }
    }
    EXPECT_EQ(Morphs("Default Morph").size(), 1u);
    EXPECT_TRUE(os.boxes.empty());
}

// Every refusal says what went wrong; a file that opened leaves its morph in
// the mesh, with the records read before the file ended.
TEST_F(SkinshiftMorphDeltas, RefusesFilesThatDoNotFitTheMesh)
{
    const std::string two = Record(0) + Record(1);
    struct Case {
        const char* what;
        std::string bytes;  // empty name: no file at all
        bool exists;
        const char* message;
        int morphsMade;
        int verticesRead;
    } cases[] = {
        {"no file", "", false, "Error loading deltas", 0, 0},
        {"empty file", "", true, "vcount is out of sync in deltas", 1, 0},
        {"count cut short", std::string("\4\0\0", 3), true, "vcount is out of sync in deltas", 1, 0},
        {"five vertices for a mesh of four", LE32(5) + two + Record(2) + Record(3) + Record(4), true,
         "vcount is out of sync in deltas", 1, 0},
        {"no records", LE32(4), true, "error reading deltas ( iv = 0)", 1, 0},
        {"two records and part of the third", LE32(4) + two + Record(2).substr(0, 7), true,
         "error reading deltas ( iv = 2)", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os.boxes.clear();
        const std::string path = c.exists ? folder.Write("sourceM.DAT", c.bytes) : folder.Path("missing.DAT");
        const size_t before = Morphs("TextureTransferMorph").size();
        EXPECT_FALSE(TVX::GUI::LoadMorphDeltas(path, &mesh));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
        const std::vector<TVX_Morph*> made = Morphs("TextureTransferMorph");
        ASSERT_EQ(made.size(), before + static_cast<size_t>(c.morphsMade));
        if (!c.morphsMade) continue;
        TVX_Morph* morph = made.back();
        ASSERT_EQ(morph->GetVCount(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const float* delta = morph->GetVertex(i);
            const bool read = i < c.verticesRead;
            EXPECT_EQ(delta[0], read ? static_cast<float>(i) + 0.5f : 0.0f);
            EXPECT_EQ(delta[1], read ? -2.0f * static_cast<float>(i) : 0.0f);
        }
    }
    EXPECT_FALSE(TVX::GUI::LoadMorphDeltas(folder.Path("missing.DAT"), nullptr));
}

}  // namespace
