#pragma once
// Shared pieces of the scene model's tests: a fixture with the pager (morphs
// and selection sets page themselves out) and a recording OS back end, mesh
// builders, and block capture and reading helpers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/MemoryFile.h"
#include "support/ScriptedOS.h"

// `n` bytes at `data` in base 64, as the text blocks carry binary data.
inline std::string Base64Of(const void* data, size_t n)
{
    size_t length = 0;
    char* text = KZMBase64_Encode(data, n, length);
    std::string out(text, length);
    KZMBase64_Dispose(text);
    return out;
}

// The pager without its writer thread (blocks stay queued in memory unless
// flushed), a recording OS, warnings collected, and the text depth at 0.
struct SceneTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        TextFileIndent = 0;
        SetSaveAsBinaryFile(false);
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
        OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        SetSaveAsBinaryFile(false);
        TextFileIndent = 0;
        KZMVirtualMemory_Cleanup();
        KZMRemovePrivateTempFolder();
    }
    // Whether some warning contains `text`.
    bool Warned(const std::string& text) const
    {
        for (const std::string& w : warnings)
            if (w.find(text) != std::string::npos) return true;
        return false;
    }

    ScriptedOS os;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;
};

// A mesh built the way a loader builds one: sized with Create, arrays
// filled, then AfterRawBuild. Polygons are corner lists; texture corners are
// optional (all -1 when empty).
struct MeshSpec {
    std::vector<float> positions;               // x, y, z per vertex
    std::vector<std::vector<int>> polygons;     // vertex per corner
    std::vector<std::vector<int>> textureCorners;  // texture vertex per corner, or empty
    std::vector<float> textureVertices;         // u, v per texture vertex
};

inline void BuildMesh(TVX_Mesh& mesh, const MeshSpec& spec)
{
    const int vertexCount = static_cast<int>(spec.positions.size() / 3);
    mesh.Create(vertexCount, static_cast<int>(spec.textureVertices.size() / 2), vertexCount,
                static_cast<int>(spec.polygons.size()));
    if (vertexCount > 0) mesh.SetBaseVertexArray(spec.positions.data(), vertexCount);
    if (!spec.textureVertices.empty())
        mesh.SetTVertexArray(spec.textureVertices.data(), static_cast<int>(spec.textureVertices.size() / 2));
    for (size_t p = 0; p < spec.polygons.size(); ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(static_cast<int>(p));
        polygon.SetCount(static_cast<int>(spec.polygons[p].size()));
        for (size_t c = 0; c < spec.polygons[p].size(); ++c) {
            polygon.points[c].v = spec.polygons[p][c];
            if (p < spec.textureCorners.size() && c < spec.textureCorners[p].size())
                polygon.points[c].vt = spec.textureCorners[p][c];
        }
    }
    mesh.AfterRawBuild();
}

// A grid of nx x ny quads in the z = 0 plane, vertex (i, j) at (i, j, 0) with
// index j (nx + 1) + i; texture coordinates (i / nx, j / ny) on the same indices.
inline MeshSpec GridSpec(int nx, int ny, bool withTextures = false)
{
    MeshSpec spec;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            spec.positions.insert(spec.positions.end(), {float(i), float(j), 0.0f});
            if (withTextures)
                spec.textureVertices.insert(spec.textureVertices.end(), {float(i) / float(nx), float(j) / float(ny)});
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i;
            spec.polygons.push_back({a, a + 1, a + nx + 2, a + nx + 1});
            if (withTextures) spec.textureCorners.push_back({a, a + 1, a + nx + 2, a + nx + 1});
        }
    return spec;
}

// What `write` writes (the depth starts at 0).
inline std::string Capture(const std::function<void(FILE*)>& write)
{
    TextFileIndent = 0;
    return CaptureFile(write);
}

// Reads a block into `item` after its header line (as the item readers do).
template <class Item>
void ReadBlock(Item& item, const std::string& bytes)
{
    BytesFile file(bytes);
    TVX_TextLineReader reader;
    ASSERT_TRUE(reader.Read(file.get()));
    item.LoadFromStream_Text(file.get());
}

// The value of the first line "<TABs>key<TAB>value" in `text`; empty when none.
inline std::string KeyValue(const std::string& text, const std::string& key)
{
    size_t at = 0;
    while ((at = text.find(key + "\t", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\t' || text[at - 1] == '\n') {
            const size_t start = at + key.size() + 1;
            return text.substr(start, text.find('\n', start) - start);
        }
        at += key.size();
    }
    return {};
}
