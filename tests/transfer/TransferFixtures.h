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

// The layout as an independent check sees it.
struct UVLayoutReport {
    int charts = 0;          // groups of polygons joined by shared texture vertices
    int overlaps = 0;        // texels whose centre lies in triangles of two charts
    double coverage = 0.0;   // fraction of texels covered by some chart
    float minimum[2] = {1e30f, 1e30f};  // box of the texture vertices the polygons use
    float maximum[2] = {-1e30f, -1e30f};
};
// Rasterises every polygon's fan at `size` x `size` texel centres.
UVLayoutReport CheckUVLayout(const TVX_Mesh& mesh, int size);
