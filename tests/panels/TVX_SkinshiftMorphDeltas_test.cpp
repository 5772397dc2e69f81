// A configuration's morph-delta file read into a new morph of a figure: the
// morph it makes, and every file it refuses, naming it.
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
// every vertex's delta as the file holds it.
TEST_F(SkinshiftMorphDeltas, LoadsEveryRecordIntoANewMorph)
{
    std::string bytes = LE32(4);
    for (int i = 0; i < 4; ++i) bytes += Record(i);
    ASSERT_TRUE(TVX::GUI::LoadMorphDeltas(folder.Write("destM.DAT", bytes), &mesh));
    const std::vector<TVX_Morph*> made = Morphs("TextureTransferMorph");
    ASSERT_EQ(made.size(), 1u);
    TVX_Morph* morph = made.back();
    EXPECT_EQ(morph->GetVCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const float* delta = morph->GetVertex(i);
        EXPECT_EQ(delta[0], static_cast<float>(i) + 0.5f);
        EXPECT_EQ(delta[1], -2.0f * static_cast<float>(i));
        EXPECT_EQ(delta[2], 0.25f * static_cast<float>(i));
    }
    EXPECT_EQ(Morphs("Default Morph").size(), 1u);
    EXPECT_TRUE(os.boxes.empty());
}

// Every prefix of the file is refused but the whole, and so is the whole
// with a byte more: one box that names the file, and no morph made. A cut
// file was read as far as it went, and its morph kept with the records
// before the cut.
TEST_F(SkinshiftMorphDeltas, EveryPrefixIsRefusedButTheWholeFile)
{
    std::string whole = LE32(4);
    for (int i = 0; i < 4; ++i) whole += Record(i);
    ASSERT_EQ(whole.size(), 52u);
    for (size_t length = 0; length <= whole.size() + 1; ++length) {
        SCOPED_TRACE(length);
        os.boxes.clear();
        const std::string bytes = length <= whole.size() ? whole.substr(0, length) : whole + "x";
        const std::string path = folder.Write("cut" + std::to_string(length) + ".DAT", bytes);
        const bool read = TVX::GUI::LoadMorphDeltas(path, &mesh);
        ASSERT_EQ(read, length == whole.size());
        if (read) {
            EXPECT_TRUE(os.boxes.empty());
            ASSERT_EQ(Morphs("TextureTransferMorph").size(), 1u);
            continue;
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>{"The morph-delta file " + path + " has " +
                                                    std::to_string(bytes.size()) + " bytes; 4 vertices need 52."});
        ASSERT_EQ(Morphs("TextureTransferMorph").size(), length < whole.size() ? 0u : 1u);
    }
}

// The other refusals name the file as well, and make no morph.
TEST_F(SkinshiftMorphDeltas, RefusesFilesForAnotherMeshOrMissing)
{
    std::string five = LE32(5);
    for (int i = 0; i < 5; ++i) five += Record(i);
    const std::string other = folder.Write("sourceM.DAT", five);
    const std::string missing = folder.Path("missing.DAT");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {other, "Vertex count does not match: the morph-delta file " + other + " is for 5 vertices, not 4."},
        {missing, "Cannot open file " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        os.boxes.clear();
        EXPECT_FALSE(TVX::GUI::LoadMorphDeltas(c.path, &mesh));
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
        EXPECT_TRUE(Morphs("TextureTransferMorph").empty());
    }
    EXPECT_FALSE(TVX::GUI::LoadMorphDeltas(missing, nullptr));
}

}  // namespace
