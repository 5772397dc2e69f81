#pragma once
// Shared pieces of the texture-transfer tests: small meshes read from OBJ
// text, whole-mesh selection, and an independent check of a UV layout (its
// charts found from shared texture vertices and rasterised at texel centres).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/TVX_Mesh.h"
#include "support/ScriptedOS.h"

// The pager without its writer thread and a recording OS, as the scene tests have them.
struct TransferTest : testing::Test {
    void SetUp() override;
    void TearDown() override;
    bool Warned(const std::string& text) const;

    ScriptedOS os;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;
};

// Reads OBJ text into the mesh through the program's reader.
void LoadObjText(TVX_Mesh& mesh, const std::string& objText);
// Every polygon and vertex selected with weight 1 (the selection cache marked stale).
void SelectAll(TVX_Mesh& mesh);

// Fixtures: a unit cube (6 quads, outward normals), a cylinder of 8 sides
// with its two caps, a 4 x 4 plane with the middle 2 x 2 quads left out.
std::string CubeObj();
std::string CylinderObj();
std::string PlaneWithHoleObj();

#include "transfer/UVLayoutCheck.h"
