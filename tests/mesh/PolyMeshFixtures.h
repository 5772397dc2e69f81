#pragma once
// Small polygon meshes for the container's tests, built the way a reader
// builds them: Create, fill, AfterRawBuild.

#include <algorithm>
#include <memory>
#include <vector>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"

struct FixtureFace {
    std::vector<int> v;        // corner vertices
    std::vector<int> vt = {};  // corner texture vertices; empty: none
    int material = -1;
    int group = -1;
};

// Sizes `mesh`, stores the positions (3 floats each), texture coordinates (2
// each) and faces, and runs AfterRawBuild unless told not to.
inline void BuildFixtureMesh(TKZMPolyMesh& mesh, const std::vector<float>& positions,
                             const std::vector<FixtureFace>& faces, const std::vector<float>& uvs = {},
                             bool afterBuild = true)
{
    const int vertexCount = static_cast<int>(positions.size() / 3);
    mesh.Create(vertexCount, static_cast<int>(uvs.size() / 2), vertexCount, static_cast<int>(faces.size()));
    std::copy(positions.begin(), positions.end(), mesh.baseVertices.data);
    std::copy(uvs.begin(), uvs.end(), mesh.textureVertices.data);
    for (size_t f = 0; f < faces.size(); ++f) {
        TKZMPolygon& polygon = mesh.GetPolygon(static_cast<int>(f));
        polygon.SetCount(static_cast<int>(faces[f].v.size()));
        for (size_t c = 0; c < faces[f].v.size(); ++c) {
            polygon.points[c].v = faces[f].v[c];
            polygon.points[c].vt = faces[f].vt.empty() ? -1 : faces[f].vt[c];
        }
        polygon.material = faces[f].material;
        polygon.group = faces[f].group;
    }
    if (afterBuild) mesh.AfterRawBuild();
}

// A closed unit cube, corners 0..7 = (x, y, z) bits, faces wound outwards.
inline std::vector<float> CubePositions()
{
    std::vector<float> positions;
    for (int i = 0; i < 8; ++i) {
        positions.push_back(static_cast<float>(i & 1));
        positions.push_back(static_cast<float>((i >> 1) & 1));
        positions.push_back(static_cast<float>((i >> 2) & 1));
    }
    return positions;
}

inline std::vector<FixtureFace> CubeFaces()
{
    return {{{0, 2, 3, 1}}, {{4, 5, 7, 6}}, {{0, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 4, 6, 2}}, {{1, 3, 7, 5}}};
}

// Appends a new material named `name` to the mesh's list, as the OBJ reader
// does (its material index is its position).
inline TKZMMaterial& AddMaterial(TKZMPolyMesh& mesh, const char* name)
{
    auto* material = new TKZMMaterial;
    material->SetName("%s", name);
    material->materialIndex = mesh.materials->Count();
    mesh.materials->AddItem(material);
    return *material;
}

// Map sources bound to material channels through material maps, the way the
// map manager binds them; they live as long as the object.
class BoundMaps {
public:
    // Binds `channel` of `material` to a new map source named `name`.
    TKZMMaterialMapSource& Bind(TKZMMaterial& material, const char* channel, const char* name)
    {
        auto& binding = *bindings.emplace_back(std::make_unique<Binding>());
        binding.source.SetName("%s", name);
        binding.map.SetMapSource(binding.source.GetID());
        material.GetChannelFromName(channel)->SetMapID(binding.map.GetID());
        return binding.source;
    }

private:
    struct Binding {
        TKZMMaterialMapSource source;
        TKZMMaterialMap map;
    };
    std::vector<std::unique_ptr<Binding>> bindings;
};
