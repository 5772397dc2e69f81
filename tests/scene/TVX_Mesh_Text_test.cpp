/*
 * Writes scene blocks as text, reads them back into fresh items and compares the two. A mesh is
 * built in memory, captured through SaveToStream_Text, fed to ReadBlock and usually given
 * AfterRawBuild, after which ExpectConsistent can walk its corners, weld targets and morph sizes.
 * Hand-written malformed blocks take the same path, to pin down what a bad input leaves behind and
 * which warning it must give. Other cases cover the byte records of polygons, the channel rules of
 * materials, the wrapping of texture coordinates and the defaults added after a build. The
 * fixture's lists of warnings and message boxes are shared state, so cases clear them or count
 * from a known size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterial.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Material.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MeshTextArrays.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/ScopedPool.h"

namespace {

using MeshText = SceneTest;

// A Base64 array block as the writer lays it out (one line is enough here).
std::string ArrayBlock(const std::string& name, const void* data, size_t n)
{
    // Size counts the Base64 characters and not the raw bytes: the 36 bytes of three vertices give
    // Size 48.
    const std::string text = Base64Of(data, n);
    return "\t" + name + "\t\n\t{\n\t\tSize\t" + std::to_string(text.size()) + "\n" + text + "\n\t}\n";
}

// Lines naming an item's id differ between runs: ids are handed out afresh.
std::string WithoutIDs(const std::string& text) { return std::regex_replace(text, std::regex("\t+ID\t[0-9]+\n"), ""); }

// Every corner names a vertex of the mesh and a texture vertex or none.
void ExpectConsistent(TVX_Mesh& mesh)
{
    // An ASSERT in a helper returns from the helper alone, so the calling test carries on after a
    // failure here.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const TKZMPolygon& polygon = mesh.GetPolygon(p);
        for (int c = 0; c < polygon.count; ++c) {
            ASSERT_GE(polygon.points[c].v, 0);
            ASSERT_LT(polygon.points[c].v, mesh.GetVertexCount());
            // -1 stands for no texture vertex. In a mesh without texture vertices the two checks
            // leave -1 as the one value that passes.
            ASSERT_GE(polygon.points[c].vt, -1);
            ASSERT_LT(polygon.points[c].vt, mesh.GetTVertexCount());
        }
    }
    // Targets are checked whether or not the mesh is welded, so a bad weld map must not leave a
    // stray index behind even when it is not in force.
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        ASSERT_GE(mesh.WeldTarget(v), 0);
        ASSERT_LT(mesh.WeldTarget(v), mesh.GetVertexCount());
    }
    // The queue also holds the morphs of sub-groups: for the rich mesh it counts three, one of
    // them under "Face". Each must cover exactly the vertices of the mesh.
    for (TVX_Queue<TVX_Morph*> q = mesh.GetMorphQueue(); !q.IsEmpty(); q++) ASSERT_EQ(q.Front()->GetVCount(), mesh.GetVertexCount());
}

// A mesh with everything the block carries.
void BuildRichMesh(TVX_Mesh& mesh)
{
    // The 3 by 2 grid has 4 * 3 = 12 vertices and 6 quads. The fixed indices below rely on this,
    // such as vertex 11 for welding and polygon 4 for the second selection.
    MeshSpec spec = GridSpec(3, 2, true);
    BuildMesh(mesh, spec);
    mesh.ForceColorTextureDisplay = true;
    mesh.translation[0] = 1.5f;
    mesh.scale[2] = 2.0f;
    mesh.rotationMatrix[1] = 0.25f;
    mesh.SymmetryAxis = 2;
    mesh.SymmetryOffset = -0.5f;
    mesh.SymmetryPrecision = 7.0f;
    mesh.SymmetryPreSmooth = false;
    // Sets the highest and the lowest of the 32 bits, so that a reader passing the value through a
    // narrower or clamped type would lose one of them.
    mesh.GetPolygon(1).displayGroupFlags = 0x80000001u;
    // Index 1 refers to the material and the group added further down, each second in its list
    // after the builder's default. They have to be in place before the mesh is saved.
    mesh.GetPolygon(2).material = 1;
    mesh.GetPolygon(3).group = 1;
    // Materials: the builder's "default" and a second with a bump map.
    auto* skin = new TKZMMaterial();
    skin->SetName("Skin");
    skin->GetChannelFromName("Bump")->SetMapFileName("bump.png");
    skin->GetChannelFromName("Bump")->strength = 0.3f;
    skin->GetChannelFromName("Color")->color[1] = 0.5f;
    mesh.materials->AddItem(skin);
    auto* arms = new TKZMGroup2();
    arms->SetName("arms");
    mesh.groups->AddItem(arms);
    // Welding: vertex 11 (the last) takes vertex 10 as its target.
    mesh.vertexInfo[11].weldTarget = 10;
    // The target above was written directly and not by WeldCoincidentVertices, so the flag has to
    // be raised by hand as well.
    mesh.welded = true;
    // Morphs: the default, one compressed, one in a sub-group.
    mesh.GetCurrentMorph()->GetVertex(3)[1] = 0.75f;
    // Created on the root, this morph becomes item 1 after the default one, and the round-trip
    // test fetches it by that index.
    TVX_Morph* compressed = mesh.CreateMorph(mesh.GetMorphTree());
    compressed->SetName("Compressed");
    // Two records for twelve vertices: vertex 5 moves by (1, 2, 3), vertex 0 by (-1, 0, 0), the
    // other ten not at all. They are not in vertex order, and the saved text has to keep the order
    // as it is.
    compressed->InitializeCompressed(2);
    *compressed->GetDelta(0) = {5, {1, 2, 3}};
    *compressed->GetDelta(1) = {0, {-1, 0, 0}};
    compressed->strength = 0.5f;
    // With -1 the group hangs directly below the root of the morph tree, where the round-trip test
    // finds it through GetChild.
    TVX_TreeGroup* face = mesh.CreateNewMorphGroup(-1);
    face->SetName("Face");
    TVX_Morph* smile = mesh.CreateMorph(face);
    smile->SetName("Smile");
    smile->GetVertex(7)[0] = -2.0f;
    // Selections: a vertex set and a polygon set.
    TVX_Selection* vertices = mesh.CreateSelection(-1);
    vertices->SetName("Top");
    // Vertices 8 to 11 are the last four of the twelve.
    for (int v = 8; v < 12; ++v) vertices->SetVSelect(v, 1.0f);
    TVX_Selection* quads = mesh.CreateSelection(-1);
    quads->SetName("Quads");
    // The set is sized by the polygon count before a value goes in, since its indices name
    // polygons: the 4 below is the fifth quad, not a vertex.
    quads->SetSize(mesh.GetPolygonCount());
    quads->SetSelectionType(eSelectionType_Polygons);
    quads->SetVSelect(4, 0.5f);
}

// A mesh block written and read back gives the same mesh, and writing the
// read mesh gives the same bytes (but for ids), with the binary switch on
// and off: materials, groups, morphs, selections, welding and all arrays.
TEST_F(MeshText, MeshBlockRoundTripsWithEverythingItCarries)
{
    // The switch changes the names and the form of the array blocks, but the mesh read back must
    // be the same either way.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        SetSaveAsBinaryFile(binary);
        TVX_Mesh source(nullptr);
        BuildRichMesh(source);
        const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(source.SaveToStream_Text(f, true)); });
        // The form that was not asked for must be absent. The tabs on both sides of the name keep
        // a search for "vertices" from matching "verticesBinary".
        EXPECT_EQ(bytes.find(binary ? "\tvertices\t" : "\tverticesBinary\t"), std::string::npos);
        EXPECT_NE(bytes.find(binary ? "\tpolygonsBinary\t" : "\tpolygons\t"), std::string::npos);
        EXPECT_NE(bytes.find("\tTransform_RotationMatrix\t1.00000000 0.25000000 0.00000000 "), std::string::npos);
        EXPECT_EQ(KeyValue(bytes, "Welded"), "1");
        EXPECT_EQ(KeyValue(bytes, "mcount"), "2");

        TVX_Mesh read(nullptr);
        ReadBlock(read, bytes);
        read.AfterRawBuild();
        // Byte for byte again (ids aside), before any access expands a morph.
        const std::string again = Capture([&](FILE* f) { EXPECT_TRUE(read.SaveToStream_Text(f, true)); });
        // The source is saved a second time instead of reusing the first capture, so the
        // comparison also fails if saving changed the source in a way that shows in the text.
        const std::string first = Capture([&](FILE* f) { EXPECT_TRUE(source.SaveToStream_Text(f, true)); });
        EXPECT_EQ(WithoutIDs(again), WithoutIDs(first));
        ExpectConsistent(read);
        EXPECT_TRUE(read.welded);
        EXPECT_EQ(read.WeldTarget(11), 10);
        EXPECT_TRUE(read.ForceColorTextureDisplay);
        // Exact comparison holds because 1.5, 2, 0.25, -0.5 and 7 are sums of powers of two, which
        // eight decimals write out in full.
        EXPECT_EQ(read.translation[0], 1.5f);
        EXPECT_EQ(read.scale[2], 2.0f);
        EXPECT_EQ(read.rotationMatrix[1], 0.25f);
        EXPECT_EQ(read.SymmetryAxis, 2);
        EXPECT_EQ(read.SymmetryOffset, -0.5f);
        EXPECT_EQ(read.SymmetryPrecision, 7.0f);
        EXPECT_FALSE(read.SymmetryPreSmooth);
        // These have to be asserted and not merely expected: the memcmp calls and the polygon loop
        // below take their sizes from the source and would run past the end of a smaller mesh.
        ASSERT_EQ(read.GetVertexCount(), source.GetVertexCount());
        ASSERT_EQ(read.GetTVertexCount(), source.GetTVertexCount());
        ASSERT_EQ(read.GetPolygonCount(), source.GetPolygonCount());
        EXPECT_EQ(std::memcmp(read.baseVertices.data, source.baseVertices.data, source.baseVertices.GetByteSize()), 0);
        EXPECT_EQ(std::memcmp(read.textureVertices.data, source.textureVertices.data,
                              source.textureVertices.GetByteSize()),
                  0);
        for (int p = 0; p < source.GetPolygonCount(); ++p) {
            const TKZMPolygon& a = source.GetPolygon(p);
            const TKZMPolygon& b = read.GetPolygon(p);
            // Ends the test before the corner loop can index a shorter points array.
            ASSERT_EQ(a.count, b.count);
            EXPECT_EQ(a.material, b.material);
            EXPECT_EQ(a.group, b.group);
            EXPECT_EQ(a.displayGroupFlags, b.displayGroupFlags);
            for (int c = 0; c < a.count; ++c) {
                EXPECT_EQ(a.points[c].v, b.points[c].v);
                EXPECT_EQ(a.points[c].vt, b.points[c].vt);
            }
        }
        ASSERT_EQ(read.materials->Count(), 2);
        TKZMMaterial* skin = read.materials->Get(1);
        EXPECT_STREQ(skin->GetName(), "Skin");
        EXPECT_STREQ(skin->GetChannelFromName("Bump")->GetMapFileName(), "bump.png");
        // 0.3 has no exact float, but eight decimals are enough here: the text 0.30000001 reads
        // back as the same float.
        EXPECT_EQ(skin->GetChannelFromName("Bump")->strength, 0.3f);
        EXPECT_EQ(skin->GetChannelFromName("Color")->color[1], 0.5f);
        ASSERT_EQ(read.groups->Count(), 2);
        EXPECT_STREQ(read.groups->GetGroup(1)->GetName(), "arms");

        // Morphs: same tree, names, forms, deltas; the current one current again.
        ASSERT_EQ(read.GetMorphQueue().Count(), 3);
        ASSERT_NE(read.GetCurrentMorph(), nullptr);
        EXPECT_STREQ(read.GetCurrentMorph()->GetName(), "Default Morph");
        EXPECT_EQ(read.GetCurrentMorph()->GetVertex(3)[1], 0.75f);
        auto* compressed = dynamic_cast<TVX_Morph*>(read.GetMorphTree()->Items()[1]);
        ASSERT_NE(compressed, nullptr);
        // Form and record count are checked before GetVertex asks for expanded deltas. Vertex 5
        // has the record (1, 2, 3), so its third component is 3.
        EXPECT_TRUE(compressed->IsCompressed());
        EXPECT_EQ(compressed->GetDeltaCount(), 2);
        EXPECT_EQ(compressed->strength, 0.5f);
        EXPECT_EQ(compressed->GetVertex(5)[2], 3.0f);
        ASSERT_NE(read.GetMorphTree()->GetChild(), nullptr);
        EXPECT_STREQ(read.GetMorphTree()->GetChild()->GetName(), "Face");
        ASSERT_EQ(read.GetMorphTree()->GetChild()->Items().Count(), 1);
        EXPECT_EQ(dynamic_cast<TVX_Morph*>(read.GetMorphTree()->GetChild()->Items()[0])->GetVertex(7)[0], -2.0f);
        // Selections.
        TVX_Queue<TVX_Selection*> sets = read.GetSelectionQueue();
        ASSERT_EQ(sets.Count(), 2);
        // The sets come back in the order of their creation, "Top" first; stepping the queue then
        // leads to "Quads".
        EXPECT_EQ(sets.Front()->GetVSelect(9), 1.0f);
        sets++;
        EXPECT_EQ(sets.Front()->GetSelectionType(), eSelectionType_Polygons);
        EXPECT_EQ(sets.Front()->GetVSelect(4), 0.5f);

    }
}

// Pins the layout of a record: material, group and corner count in two bytes each, low byte first,
// then a vertex and a texture vertex index in four bytes each for every corner. A record therefore
// takes 6 + 8 * n bytes. The third number of a corner is not stored.
TEST_F(MeshText, PolygonRecordsHaveTheirExactBytes)
{
    TKZMPolygon polygons[3];
    polygons[0].SetCount(3);
    polygons[0].material = 0;
    polygons[0].group = 1;
    for (int c = 0; c < 3; ++c) polygons[0].points[c] = {c, c, -1};
    polygons[1].SetCount(4);
    for (int c = 0; c < 4; ++c) polygons[1].points[c] = {c + 10, -1, -1};
    // polygons[2]: empty, material and group -1.
    unsigned long size = 0;
    KZMBytes bytes(GetStaticPolyonArray(polygons, 3, &size, false));
    // 6 + 8 * 3 = 30 for the triangle, 6 + 8 * 4 = 38 for the quad and 6 for the polygon without
    // corners, 74 in all.
    ASSERT_EQ(size, 30u + 38u + 6u);
    const unsigned char triangle[30] = {0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                        0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.get(), triangle, 30), 0);
    // Material -1 and group -1 are two bytes of FF each; a count of 0 is followed by no corners.
    const unsigned char empty[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    // The third record starts at 30 + 38 = 68.
    EXPECT_EQ(std::memcmp(bytes.get() + 68, empty, 6), 0);
    // Starts at 1 so that the check below proves the function itself sets the size to 0 when there
    // are no polygons.
    unsigned long none = 1;
    EXPECT_EQ(GetStaticPolyonArray(polygons, 0, &none, false), nullptr);
    EXPECT_EQ(none, 0u);

    TKZMPolygon back[3];
    TVX_PolygonArrayReport report;
    ASSERT_TRUE(ConvertArrayToPolygons(nullptr, back, 3, bytes.get(), size, false, &report));
    EXPECT_EQ(report.recordsRead, 3);
    EXPECT_EQ(back[0].group, 1);
    EXPECT_EQ(back[1].count, 4);
    // The quad's corners were built as c + 10, so corner 3 names vertex 13.
    EXPECT_EQ(back[1].points[3].v, 13);
    EXPECT_EQ(back[2].count, 0);
    EXPECT_EQ(back[2].material, -1);
    // Every cut of the array fails (no read past it) except the whole.
    for (size_t cut = 0; cut < size; ++cut) {
        // Each cut gets fresh polygons. A failed read may already have filled the records before
        // the cut, so their points are freed all the same. A cut at 68 falls exactly between two
        // records and must fail too, as the third of the three records asked for is absent.
        TKZMPolygon partial[3];
        EXPECT_FALSE(ConvertArrayToPolygons(nullptr, partial, 3, bytes.get(), cut, false)) << cut;
        for (TKZMPolygon& p : partial) p.DestroyPoints();
    }
    // Corner arrays are released by an explicit call, for the source polygons and for those filled
    // by the reader alike.
    for (TKZMPolygon& p : polygons) p.DestroyPoints();
    for (TKZMPolygon& p : back) p.DestroyPoints();
}

// A mesh block from a file is untrusted: every malformed shape loads without
// reading or writing past an array, leaks nothing (checked under the
// address sanitizer), and leaves a consistent mesh; the ones that need it say
// what they left out. Each block is read as a project reads it: a fresh mesh
// reads the block, then builds.
TEST_F(MeshText, MalformedMeshBlocksFailCleanly)
{
    const float v3[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Makes the bytes of one polygon record. The first four stay zero, meaning material 0 and
    // group 0; n goes to offset 4 and the corners start at offset 6, each with texture index -1.
    // With the default n of 3 the record has 30 bytes.
    const auto triangle = [](int a, int b, int c, int16_t n = 3) {
        std::vector<unsigned char> bytes(6 + 8 * static_cast<size_t>(std::max<int16_t>(n, 0)), 0);
        std::memcpy(bytes.data() + 4, &n, 2);
        const int32_t corners[6] = {a, -1, b, -1, c, -1};
        std::memcpy(bytes.data() + 6, corners, std::min<size_t>(24, bytes.size() - 6));
        return bytes;
    };
    const std::vector<unsigned char> good = triangle(0, 1, 2);
    const std::vector<unsigned char> outside = triangle(0, 1, 7);
    // For a mesh of three vertices 0 is a valid target, while 99 lies above the range and -4 below
    // it.
    const int32_t weldTargets[3] = {0, 99, -4};
    // Two vertices in 24 bytes, where a vcount of 3 calls for 36.
    const float tooFew[6] = {0, 0, 0, 1, 0, 0};
    const std::string counts = "\tvcount\t3\n\tvtcount\t0\n\tpcount\t1\n";
    std::vector<unsigned char> cut = good;
    // 20 bytes hold the header of 6, one whole corner of 8 and only 6 bytes of the second, so the
    // array ends inside a corner.
    cut.resize(20);
    std::vector<unsigned char> hugeN = good;
    const int16_t thousand = 1000;
    // Only the count at offset 4 changes. The array still has 30 bytes, while 1000 corners would
    // need 6 + 8000.
    std::memcpy(hugeN.data() + 4, &thousand, 2);
    std::vector<unsigned char> negativeN = good;
    const int16_t minusOne = -1;
    std::memcpy(negativeN.data() + 4, &minusOne, 2);
    const std::string morphNoData = "\tmorphs\t\n\t{\n\t\tmorph\tLost\n\t\t{\n\t\t\tvcount\t3\n\t\t\tDeltaCount\t4\n"
                                    "\t\t\tCompressed\t1\n\t\t}\n\t}\n";
    const std::string morphOtherCount = "\tmorphs\t\n\t{\n\t\tmorph\tWide\n\t\t{\n\t\t\tvcount\t900\n\t\t}\n\t}\n";
    // Index 3 is one past the last of the three vertices, the closest value that has to be
    // rejected.
    const TVX_SelectionValue badRecord[1] = {{3, 1.0f}};
    const std::string selectionOutside = "\tselections\t\n\t{\n\t\tselection\tS\n\t\t{\n\t\t\tvcount\t3\n"
                                         "\t\t\tCompressed\t1\n\t\t\tDeltaCount\t1\n" +
                                         ArrayBlock("data", badRecord, sizeof badRecord) + "\t\t}\n\t}\n";

    // One malformed body and what must be left of it. A polygonCorners of 0 means that the polygon
    // exists but is empty, while -1 means that the mesh has no polygons. A null warning requires
    // none, but one that is given anyway does not fail the case.
    struct Case {
        const char* name;
        std::string body;
        int vertices;        // counts after loading
        int polygonCorners;  // corners of polygon 0 (-1: no polygon)
        const char* warning;          // part of a warning that must be given, or null
        bool refusesABlock = false;  // the array readers count a broken block, for the file's reader
    };
    // A broken array does not shrink the mesh: with the usual counts there are still three
    // vertices and one polygon, which is then empty. The corner that names vertex 7 is dropped
    // alone, so that polygon keeps two corners. Counts that the data cannot back, whether
    // 2000000000 or negative, give a mesh without vertices or polygons. The 8-byte weld map holds
    // two targets for three vertices, the 12-byte one has the right size but bad values.
    const std::vector<Case> cases = {
        {"valid", counts + ArrayBlock("vertices", v3, 36) + ArrayBlock("polygons", good.data(), good.size()), 3, 3,
         nullptr},
        {"vertices shorter than vcount", counts + ArrayBlock("vertices", tooFew, 24), 3, 0, "vertices hold 24"},
        {"polygon array cut inside a record", counts + ArrayBlock("polygons", cut.data(), cut.size()), 3, 0,
         "end after 0 of 1"},
        {"point count above 999", counts + ArrayBlock("polygons", hugeN.data(), hugeN.size()), 3, 0, "end after"},
        {"negative point count", counts + ArrayBlock("polygons", negativeN.data(), negativeN.size()), 3, 0,
         "end after"},
        {"corner naming no vertex", counts + ArrayBlock("polygons", outside.data(), outside.size()), 3, 2,
         "name no vertex"},
        {"counts larger than the file", "\tvcount\t2000000000\n\tvtcount\t0\n\tpcount\t2000000000\n", 0, -1,
         "more than its data can hold"},
        {"negative counts", "\tvcount\t-3\n\tvtcount\t-1\n\tpcount\t-8\n", 0, -1, "more than its data can hold"},
        {"counts given twice", counts + "\tvcount\t3\n\tpcount\t1\n" + ArrayBlock("polygons", good.data(), good.size()),
         3, 3, nullptr},
        {"arrays before the counts", ArrayBlock("vertices", v3, 36) + counts, 3, 0, nullptr},
        {"weld map of the wrong size and values", counts + "\tWelded\t1\n" + ArrayBlock("weldmap", weldTargets, 8), 3,
         0, nullptr},
        {"weld targets outside the mesh", counts + "\tWelded\t1\n" + ArrayBlock("weldmap", weldTargets, 12), 3, 0,
         nullptr},
        {"layer flags of the wrong size", counts + ArrayBlock("PolygonLayerFlags", v3, 8), 3, 0, nullptr},
        {"morph without its data", counts + morphNoData, 3, 0, "loaded as an empty morph"},
        {"morph of another vertex count", counts + morphOtherCount, 3, 0, "fitted to the mesh"},
        {"selection record outside", counts + selectionOutside, 3, 0, "outside its mesh"},
        {"morphs before the counts", morphNoData + counts, 3, 0, nullptr},
        {"broken zlib block",
         counts + "\tverticesBinary\t\n\t{\n\t\trawDataSize\t36\n\t\tcompressedDataSize\t4\nDATA_BEGIN\nabcd\nDATA_END\n\t}\n",
         3, 0, nullptr, true},
        {"rotation matrix of 15 numbers", counts + "\tTransform_RotationMatrix\t1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 3,
         0, nullptr},
        {"character outside Base64", counts + "\tvertices\t\n\t{\n\t\tSize\t4\n!!!!\n\t}\n", 3, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings pile up in the fixture, so one from an earlier case could satisfy the search
        // below.
        warnings.clear();
        TVX_Mesh mesh(nullptr);
        const std::string block = "mesh\t\n{\n" + c.body + "}\n";
        // The number of refused blocks runs on across cases, so each case looks only at its own
        // increase, which is one for the broken zlib block and the bad Base64 character and zero
        // otherwise.
        const size_t refusedBefore = TVX_TextBlocksRefused();
        ReadBlock(mesh, block);
        EXPECT_EQ(TVX_TextBlocksRefused(), refusedBefore + (c.refusesABlock ? 1 : 0));
        mesh.AfterRawBuild();
        // Must follow AfterRawBuild, since a mesh is usable only once it has been read and built.
        ExpectConsistent(mesh);
        EXPECT_EQ(mesh.GetVertexCount(), c.vertices);
        if (c.polygonCorners >= 0) {
            ASSERT_GE(mesh.GetPolygonCount(), 1);
            EXPECT_EQ(mesh.GetPolygon(0).count, c.polygonCorners);
        } else {
            EXPECT_EQ(mesh.GetPolygonCount(), 0);
        }
        if (c.warning) {
            EXPECT_TRUE(Warned(c.warning)) << (warnings.empty() ? "no warning" : warnings.front());
        }
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix. Every case must end with
        // the identity, so the line of 15 numbers may not be taken over in part.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(mesh.rotationMatrix[k], (k % 5 == 0) ? 1.0f : 0.0f);
    }
}

// "Welded" of the block puts the weld targets in force again.
TEST_F(MeshText, WeldedIsRestoredOnLoad)
{
    TVX_Mesh source(nullptr);
    MeshSpec spec;
    // Vertex 3 lies exactly on vertex 1 at (1, 0, 0), so welding reports one vertex and makes 1
    // the target of 3.
    spec.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    spec.polygons = {{0, 1, 2}, {3, 2, 0}};
    BuildMesh(source, spec);
    ASSERT_EQ(source.WeldCoincidentVertices(1e-6f), 1);
    const std::string bytes = Capture([&](FILE* f) { source.SaveToStream_Text(f, true); });
    TVX_Mesh read(nullptr);
    ReadBlock(read, bytes);
    read.AfterRawBuild();
    EXPECT_TRUE(read.welded);
    EXPECT_EQ(read.WeldTarget(3), 1);
    // Corner 0 of polygon 1 was built with vertex 3, so getting 1 shows that the target is applied
    // and not just stored.
    EXPECT_EQ(read.vGetPolyV(1, 0), 1);  // the corner reads as its weld target

    // Only the flag changes and the rest of the block stays as written, so the flag alone decides
    // whether the mesh counts as welded.
    const std::string unwelded = std::regex_replace(bytes, std::regex("\tWelded\t1"), "\tWelded\t0");
    TVX_Mesh plain(nullptr);
    ReadBlock(plain, unwelded);
    EXPECT_FALSE(plain.welded);
}

// The object block nests the mesh; a second mesh block replaces the first
// without leaking it, and the project's coordinates are never questioned.
TEST_F(MeshText, ObjectBlockNestsTheMeshAndASecondMeshReplacesTheFirst)
{
    TVX_Object source;
    source.SetName("Figure");
    source.OBJFileName = "figure.obj";
    source.SolidColor[0] = 0.25f;
    source.RenderDoubleSided = true;
    auto* mesh = new TVX_Mesh(&source);
    MeshSpec spec = GridSpec(1, 1, true);
    spec.textureVertices[0] = 1.5f;  // out of range: asked about only on import
    // No answer is queued for the question this raises, and the coordinate keeps its 1.5, as the
    // check after reading confirms.
    BuildMesh(*mesh, spec);
    source.SetMesh(mesh);
    EXPECT_EQ(os.boxes.size(), 1u);  // the builder's AfterRawBuild with an owner is an import
    // Emptied so that the later check for no boxes speaks of the read alone.
    os.boxes.clear();
    const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(source.SaveToStream_Text(f, true)); });
    EXPECT_EQ(KeyValue(bytes, "OBJFileName"), "figure.obj");
    // Only the first component was set. The others are 0.7 held as a float, which eight decimals
    // show as 0.69999999.
    EXPECT_EQ(KeyValue(bytes, "SolidColor"), "0.25000000 0.69999999 0.69999999");
    EXPECT_EQ(KeyValue(bytes, "RenderDoubleSided"), "1");

    TVX_Object read;
    ReadBlock(read, bytes);
    EXPECT_TRUE(os.boxes.empty());
    ASSERT_NE(read.GetMesh(), nullptr);
    // The mesh must belong to the object that was read and not to the one that wrote it.
    EXPECT_EQ(read.GetMesh()->GetOwnerObject(), &read);
    EXPECT_STREQ(read.GetMesh()->GetName(), "Figure");
    EXPECT_EQ(read.GetMesh()->GetPolygonCount(), 1);
    EXPECT_EQ(read.GetMesh()->textureVertices.data[0], 1.5f);
    EXPECT_TRUE(read.RenderDoubleSided);

    // Two mesh blocks: the second stays.
    const size_t start = bytes.find("\tmesh\t");
    // The search starts at the last "selections" and stops at the first closing brace behind one
    // tab, which ends the mesh block. Adding 4, the length of the searched text, puts the end just
    // past that line, where another block can begin.
    const size_t end = bytes.find("\n\t}\n", bytes.rfind("\tselections\t")) + 4;
    std::string twice = bytes;
    std::string second = bytes.substr(start, end - start);
    // Marks the copy with a flag that the first block does not turn on, so the flag tells which of
    // the two meshes stayed.
    second = std::regex_replace(second, std::regex("\tpcount\t1"), "\tpcount\t1\n\t\tForceColorTextureDisplay\t1");
    twice.insert(end, second);
    TVX_Object doubled;
    ReadBlock(doubled, twice);
    ASSERT_NE(doubled.GetMesh(), nullptr);
    EXPECT_TRUE(doubled.GetMesh()->ForceColorTextureDisplay);
}

// Channel names carry rules of their own. A "Diffuse" block fills the channel called "Color",
// "Bump" gets values that its block does not mention, and a name such as "Sheen" is kept as a
// channel with different flags.
TEST_F(MeshText, MaterialBlocksApplyTheChannelRules)
{
    TVX_Material material;
    ReadBlock(material, "material\t\n{\n\tName\tCloth\n\tchannel\tDiffuse\n\t{\n\t\tColor\t0.1 0.2 0.3\n\t}\n"
                        "\tchannel\tBump\n\t{\n\t\tName\tBump\n\t\tMapFileName\tC:\\maps\\cloth.png\n\t}\n"
                        "\tchannel\tSheen\n\t{\n\t}\n}\n");
    EXPECT_STREQ(material.GetName(), "Cloth");
    TKZMMaterialChannel* color = material.GetChannelFromName("Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->color[2], 0.3f);
    EXPECT_TRUE(color->displayFlags[0] && color->displayFlags[1]);
    TKZMMaterialChannel* bump = material.GetChannelFromName("Bump");
    // The block gives "Bump" nothing but a name and a map, so the offset, the first float and the
    // unused colour follow from the channel's name.
    EXPECT_EQ(bump->offset, 0.5f);
    EXPECT_EQ(bump->floats[0], -1.0f);
    EXPECT_FALSE(bump->usesColor);
    // Only the file name remains of the full path in the block.
    EXPECT_STREQ(bump->GetMapFileName(), "cloth.png");
    TKZMMaterialChannel* sheen = material.GetChannelFromName("Sheen");
    ASSERT_NE(sheen, nullptr);
    EXPECT_FALSE(sheen->displayFlags[0]);
    EXPECT_TRUE(sheen->furtherFlag);
    EXPECT_EQ(material.GetChannelCount(), 8);

    // This channel was never added to a material, and its texture index is written as -1.
    TVX_MaterialChannel unbound;
    unbound.SetName("Color");
    const std::string bytes = Capture([&](FILE* f) { unbound.SaveToStream_Text(f, true); });
    EXPECT_EQ(KeyValue(bytes, "TextureIndex"), "-1");
}

// The older channel writer: its own name, four keys, the stored texture
// index as it is, no basic keys.
TEST_F(MeshText, OlderChannelWriterWritesFourKeys)
{
    TKZMMaterialChannel channel;
    // "Bump" must not show in the output: the block is headed by the name passed to the writer,
    // "Old".
    channel.SetName("Bump");
    channel.SetMapFileName("skin.png");
    channel.strength = 0.5f;
    channel.color[0] = 0.25f;
    channel.color[1] = 0.5f;
    channel.color[2] = 1.0f;
    channel.textureIndex = 3;
    const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(SaveMaterialChannelToStream_Text(f, &channel, "Old")); });
    EXPECT_EQ(bytes, "channel\tOld\n{\n\tMapFileName\tskin.png\n\tStrength\t0.50000000\n"
                     "\tColor\t0.25000000 0.50000000 1.00000000\n\tTextureIndex\t3\n}\n");
    // Without a stream the writer reports failure.
    EXPECT_FALSE(SaveMaterialChannelToStream_Text(nullptr, &channel, "Old"));
}

// Texture coordinates out of 0..1 are offered for wrapping on import only;
// wrapping maps every coordinate by x - floor(x) (negative ones included),
// keeping positive whole numbers on the map's edge.
TEST_F(MeshText, WrapQuestionOnImportAndWrapping)
{
    TVX_Object object;
    auto* mesh = new TVX_Mesh(&object);
    object.SetMesh(mesh);
    MeshSpec spec = GridSpec(1, 1, true);
    spec.textureVertices = {1.25f, 3.0f, 0.0f, -0.25f, 1.0f, -2.0f, 0.5f, 1.0000001f};
    // The answer has to be queued before BuildMesh, because the question comes up inside that
    // call.
    os.QueueAnswer(TOSAnswer::Yes);
    BuildMesh(*mesh, spec);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "The UV coordinates in this object are out of the {0..1} range.\n\nWould you like to have "
                                "the values wrapped back into range?\n\n");
    // 1.25 - 1 = 0.25 and -0.25 - (-1) = 0.75. The whole number 3 becomes 1 and not 0, 1 stays 1,
    // and -2 becomes 0. The float just above 1 keeps only its tiny excess.
    const std::vector<float> expected = {0.25f, 1.0f, 0.0f, 0.75f, 1.0f, 0.0f, 0.5f, 1.0000001f - 1.0f};
    EXPECT_EQ(std::vector<float>(mesh->textureVertices.data, mesh->textureVertices.data + 8), expected);

    // Coordinates of exactly 0 and 1 ask nothing; a mesh without owner never asks.
    TVX_Object other;
    auto* edge = new TVX_Mesh(&other);
    other.SetMesh(edge);
    BuildMesh(*edge, GridSpec(1, 1, true));
    TVX_Mesh orphan(nullptr);
    // The spec still holds the other out-of-range values from above, so the missing owner is the
    // only reason for not asking.
    spec.textureVertices[0] = 7.0f;
    BuildMesh(orphan, spec);
    // Still the single box of the first build, so neither of the two later builds has asked.
    EXPECT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(orphan.textureVertices.data[0], 7.0f);
}

// A figure's texture coordinates (many slices of the pool's pass) on 1 and
// 8 slots: one coordinate just outside 0..1 anywhere is found, first, in the
// middle or last; 0, 1 and a coordinate that is not a number are inside.
TEST_F(MeshText, TextureCoordinatesOutOfRangeAnywhereInAFigure)
{
    TVX_Mesh mesh(nullptr);
    mesh.Create(4, 600000, 4, 0);
    float* uv = mesh.textureVertices.data;
    // 600000 texture vertices with two coordinates each.
    const int n = 1200000;
    // The remainder runs from 0 to 1000, so the values include exactly 0 and exactly 1, both of
    // which count as inside.
    for (int i = 0; i < n; ++i) uv[i] = static_cast<float>(i % 1001) / 1000.0f;
    // A NaN compares false with both limits. It stays in place for the whole test and must not be
    // reported.
    uv[7] = std::nanf("");
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        EXPECT_FALSE(mesh.HasTextureCoordinatesOutOfRange());
        for (const int at : {0, n / 2 + 3, n - 1})
            for (const float outside : {-0.001f, 1.0000001f}) {
                SCOPED_TRACE(testing::Message() << at << " " << outside);
                // The old value is put back after each probe, so every check sees exactly one
                // coordinate outside the range.
                const float kept = uv[at];
                uv[at] = outside;
                EXPECT_TRUE(mesh.HasTextureCoordinatesOutOfRange());
                uv[at] = kept;
            }
    }
}

TEST_F(MeshText, AfterRawBuildAddsDefaultGroupAndMaterial)
{
    TVX_Mesh mesh(nullptr);
    BuildMesh(mesh, GridSpec(2, 1));
    ASSERT_EQ(mesh.groups->Count(), 1);
    ASSERT_EQ(mesh.materials->Count(), 1);
    EXPECT_STREQ(mesh.groups->GetGroup(0)->GetName(), "default");
    EXPECT_STREQ(mesh.materials->Get(0)->GetName(), "default");
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // The builder's polygons end up pointing at the new defaults, which are the first and only
        // entries of their lists.
        EXPECT_EQ(mesh.GetPolygon(p).group, 0);
        EXPECT_EQ(mesh.GetPolygon(p).material, 0);
    }
    mesh.GetPolygon(1).material = -1;
    mesh.AfterRawBuild();  // has both now: no index changes
    EXPECT_EQ(mesh.GetPolygon(1).material, -1);
}

}  // namespace
