// Whole chisel strokes through the viewport input on the MakeHuman base
// mesh, which is mirror-symmetric across x = 0.
#include <cmath>
#include <set>

#include "sculpt/SculptFixture.h"
#include "app/undo/TVX_Undo.h"
#include "core/TKZMLanguage.h"
#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_Deformers.h"
#include "sculpt/TVX_RavazIzize.h"
#include "sculpt/TVX_Unwarp.h"
#include "support/ScopedPool.h"

namespace {

struct FigureStrokes : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Base");
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
        morph = SculptMorph(mesh);
        ASSERT_NE(morph, nullptr);
        Frame();
        TVX_GetSymmetryManager()->UseSymmetry = true;
        SelectionBrushSize = 0.15f;
        DeformerHardness = 0.5f;
    }
    void TearDown() override
    {
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    // Places the mesh (rotation row-major about its box centre, uniform
    // scale) and frames the viewport so that the figure looks the same on
    // screen: the camera turns with the mesh and zooms with its scale.
    void Frame(const float* rotation = nullptr, float scale = 1.0f)
    {
        float identity[16];
        KZMMatrix_Identity4x4(identity);
        std::copy(rotation ? rotation : identity, (rotation ? rotation : identity) + 16, mesh->rotationMatrix);
        mesh->scale[0] = mesh->scale[1] = mesh->scale[2] = scale;
        mesh->CalculateBounds();
        mesh->ResolveMorphs(true);
        mesh->RecalculateNormals(false);
        mesh->EnsureVertexPolygons();
        mesh->InvalidateOctree();
        mesh->BuildOctree();
        TVX_Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        const TVX_Vector3* v = mesh->resolvedVertices.begin_Vector();
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            lo = {std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z)};
            hi = {std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z)};
        }
        float centre[3];
        for (int a = 0; a < 3; ++a) centre[a] = (mesh->boundsMin[a] + mesh->boundsMax[a]) * 0.5f * scale;
        viewport->Resize(0, 0, 400, 400);
        // The eye's rotation undoes the mesh's: rotation x view = view of the unturned mesh.
        float view[16];
        KZMMatrix_Transpose4x4(view, rotation ? rotation : identity);
        viewport->SetRotationMatrixForLoadingOnly(view);
        viewport->SetLookAtForLoadingOnly({centre[0], centre[1], centre[2]});
        viewport->SetZoomForLoadingOnly(9.0f * scale);
        viewport->SetupMatrix(lo, hi);
    }
    // The screen position of the front-facing vertex nearest to (x, y, z) of
    // the unturned figure on the master (negative x) side.
    void ScreenOf(int vertex, float& x, float& y)
    {
        const float* p = mesh->resolvedVertices.Element(vertex);
        const float* m = viewport->CombinedMatrix;
        x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    }
    int ChestVertex()
    {
        const TVX_Vector3* p = mesh->baseVertices.begin_Vector();
        int best = -1;
        float bestScore = 1e30f;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            if (p[i].x > -0.5f || mesh->vertexNormals.Element(i)[2] < 0.9f) continue;
            const float score = std::fabs(p[i].y - 3.0f) + std::fabs(p[i].x + 1.0f);
            if (score < bestScore) bestScore = score, best = i;
        }
        return best;
    }
    // A three-dab stroke of `chisel` starting at `vertex`'s image.
    void Stroke(TVX_Chisel& chisel, int vertex)
    {
        float x = 0, y = 0;
        ScreenOf(vertex, x, y);
        StrokeAt(chisel, x, y);
    }
    // A point inside the first polygon around `vertex`, a quarter of the way
    // from the vertex's image to the image of the polygon's centre.
    void InsideFirstPolygon(int vertex, float& x, float& y)
    {
        const int polygon = mesh->GetVertexPolygons(vertex)[0];
        const int corners = mesh->vGetPolyN(polygon);
        float cx = 0, cy = 0;
        for (int c = 0; c < corners; ++c) {
            float px = 0, py = 0;
            ScreenOf(mesh->vGetPolyV(polygon, c), px, py);
            cx += px / corners;
            cy += py / corners;
        }
        ScreenOf(vertex, x, y);
        x += 0.25f * (cx - x);
        y += 0.25f * (cy - y);
    }
    void StrokeAt(TVX_Chisel& chisel, float x, float y)
    {
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, &chisel);
        ASSERT_TRUE(Tools()->Input().Press(&chisel, mesh, viewport, 0, x, y, false, false));
        ASSERT_TRUE(Tools()->Input().Motion(viewport, x + 0.01f, y + 0.02f));
        ASSERT_TRUE(Tools()->Input().Motion(viewport, x + 0.02f, y + 0.03f));
        Tools()->Input().Release(x + 0.02f, y + 0.03f);
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Morph* morph = nullptr;
};

// With symmetry on, every vertex's delta is its twin's with x negated (the
// figure's plane is x = 0), and a vertex on the plane keeps x at zero.
TEST_F(FigureStrokes, ASymmetricStrokeGivesMirroredDeltas)
{
    for (const char* name : {"Bulge Chisel", "Resurface Chisel", "Touchup Chisel"}) {
        SCOPED_TRACE(name);
        morph->Clear();
        Frame();
        auto* chisel = ToolNamed<TVX_Chisel>(name);
        ASSERT_NE(chisel, nullptr);
        const int vertex = ChestVertex();
        ASSERT_GE(vertex, 0);
        PostSmoothStrength = 0.3f;
        Stroke(*chisel, vertex);
        ASSERT_NE(mesh->activeVertexMap, nullptr);
        int moved = 0, mirrored = 0;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const float* d = morph->GetVertex(v);
            if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) continue;
            ++moved;
            const int twin = mesh->activeVertexMap[v] != v ? mesh->activeVertexMap[v] : mesh->activeInverseVertexMap[v];
            const float* t = morph->GetVertex(twin);
            if (twin == v) {
                EXPECT_EQ(d[0], 0.0f) << "vertex " << v << " on the plane";
                continue;
            }
            ++mirrored;
            EXPECT_NEAR(t[0], -d[0], 1e-5) << "vertex " << v;
            EXPECT_NEAR(t[1], d[1], 1e-5) << "vertex " << v;
            EXPECT_NEAR(t[2], d[2], 1e-5) << "vertex " << v;
        }
        EXPECT_GE(moved, 10);
        EXPECT_GE(mirrored, 10);
        EXPECT_EQ(Count(1007), 0);
    }
}

// The same stroke on the figure turned 90 degrees about y and scaled 2x,
// seen by a camera turned and zoomed with it, leaves the same deltas in the
// mesh's own space; the shown shape stays the placed base + delta.
TEST_F(FigureStrokes, ATurnedAndScaledFigureGetsTheSameMeshSpaceDeltas)
{
    auto* chisel = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    TVX_GetSymmetryManager()->UseSymmetry = false;
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    PostSmoothStrength = 0.5f;
    const int vertex = ChestVertex();
    Stroke(*chisel, vertex);
    const std::vector<float> plain = Deltas(morph);

    morph->Clear();
    const float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    Frame(turn, 2.0f);
    Stroke(*chisel, vertex);
    const std::vector<float> placed = Deltas(morph);
    double largest = 0.0;
    for (float d : plain) largest = std::max(largest, std::fabs(double(d)));
    ASSERT_GT(largest, 1e-4);
    // Float rounding of the placed positions only.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(placed[i], plain[i], 1e-5 * largest) << "float " << i;
    // What is shown is the placed base plus the delta.
    std::vector<float> shown(mesh->resolvedVertices.data, mesh->resolvedVertices.data + plain.size());
    mesh->ResolveMorphs(true);
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(shown[i], mesh->resolvedVertices.data[i], 1e-4) << "float " << i;
}

// Every chisel mode, stroked with symmetry on the figure under each culling
// method, leaves the same bytes on one worker slot and on eight: no sum or
// merge anywhere in the footprint, the deform, the post-smoothing or the
// normals may depend on how the work was split. Unmorph and unwarp relax an
// earlier stroke; RavazIzize pulls toward a reference of that stroke.
// The press lies inside a polygon: exactly on a vertex's image the polygons
// around it tie for the pick, and the octree's leaf order, which each
// rebuild (Frame) reverses, chooses the one smart culling starts from.
TEST_F(FigureStrokes, OneAndEightThreadsGiveTheSameStroke)
{
    struct Mode {
        const char* tool;
        int type;          // the chisel's Type list index; -1 none
        bool needsMorph;   // works on an earlier stroke's deltas
    };
    const Mode modes[] = {
        {"Bulge Chisel", TVX_BulgeChisel::Normal, false},     {"Bulge Chisel", TVX_BulgeChisel::Mushroom, false},
        {"Bulge Chisel", TVX_BulgeChisel::Spike, false},      {"Bulge Chisel", TVX_BulgeChisel::Round, false},
        {"Resurface Chisel", -1, false},                      {"Countour Chisel", -1, false},
        {"Touchup Chisel", TVX_TouchupChisel::Smooth, false}, {"Touchup Chisel", TVX_TouchupChisel::Smudge, false},
        {"Touchup Chisel", TVX_TouchupChisel::Sharpen, false}, {"Touchup Chisel", TVX_TouchupChisel::Flatten, false},
        {"Touchup Chisel", TVX_TouchupChisel::Unmorph, true}, {"Unwarp Chisel", -1, true},
        {"RavazIzize Chisel", -1, true},
    };
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    const int vertex = ChestVertex();
    float x = 0, y = 0;
    InsideFirstPolygon(vertex, x, y);
    PostSmoothStrength = 0.4f;
    for (const TCullingMethod method : {TCullingMethod_Smart, TCullingMethod_None}) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(testing::Message() << mode.tool << " type " << mode.type << ", culling " << method);
            auto* chisel = ToolNamed<TVX_Chisel>(mode.tool);
            ASSERT_NE(chisel, nullptr);
            std::vector<std::vector<float>> results;
            for (const int slots : {1, 8}) {
                ScopedPool pool(slots);
                TVX_GetCullingManager()->SetCullingMethod(method);
                morph->Clear();
                Frame();
                if (mode.needsMorph) {
                    bulge->type = TVX_BulgeChisel::Normal;
                    StrokeAt(*bulge, x, y);
                }
                if (auto* ravaz = dynamic_cast<TVX_Chisel_RavazIzize*>(chisel)) {
                    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
                    mesh->OnSelectionChanged();
                    ravaz->SetupReference();
                    ASSERT_TRUE(ravaz->referenceReady);
                    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 0.0f);
                    mesh->OnSelectionChanged();
                    morph->Clear();
                    Frame();
                }
                if (auto* b = dynamic_cast<TVX_BulgeChisel*>(chisel)) b->type = mode.type;
                if (auto* t = dynamic_cast<TVX_TouchupChisel*>(chisel)) t->type = mode.type;
                const std::vector<float> before = Deltas(morph);
                StrokeAt(*chisel, x, y);
                results.push_back(Deltas(morph));
                ASSERT_NE(Bytes(results.back()), Bytes(before)) << "the stroke changed nothing";
            }
            EXPECT_EQ(Bytes(results[0]), Bytes(results[1]));
        }
    }
}

// A hammer dragged with symmetry on over a soft selection on the master side
// moves each twin as the mirror of its master.
TEST_F(FigureStrokes, AHammerMirrorsItsDragAcrossThePlane)
{
    const int chest = ChestVertex();
    const float* c = mesh->resolvedVertices.Element(chest);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        const float* p = mesh->resolvedVertices.Element(v);
        const float d = std::hypot(p[0] - c[0], p[1] - c[1]);
        if (d < 1.5f) mesh->SetVSelect(v, 1.0f - d / 1.5f);
    }
    mesh->OnSelectionChanged();
    for (const int text : {73, 104, 132}) {
        SCOPED_TRACE(Lang.GetText(text));
        morph->Clear();
        Frame();
        TVX_Tool* hammer = Tools()->GetToolByName(Lang.GetText(text));
        float x = 0, y = 0;
        ScreenOf(chest, x, y);
        ++App->UndoActionGroup;
        Tools()->ChangeTool(nullptr, nullptr, hammer);
        ASSERT_TRUE(Tools()->Input().Press(hammer, mesh, viewport, 0, x, y, false, false));
        Tools()->Input().Motion(viewport, x + 0.05f, y + 0.2f);
        Tools()->Input().Release(x + 0.05f, y + 0.2f);
        int mirrored = 0;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const int master = mesh->activeVertexMap[v];
            if (master == v) continue;
            const float* d = morph->GetVertex(v);
            const float* m = morph->GetVertex(master);
            mirrored += m[0] != 0.0f || m[1] != 0.0f || m[2] != 0.0f;
            EXPECT_NEAR(d[0], -m[0], 1e-5) << "vertex " << v;
            EXPECT_NEAR(d[1], m[1], 1e-5) << "vertex " << v;
            EXPECT_NEAR(d[2], m[2], 1e-5) << "vertex " << v;
        }
        EXPECT_GT(mirrored, 50);
    }
}

// A stroke's undo entry keeps the blocks of deltas the stroke changes and
// no others: each block of 16 vertices holding a vertex of any dab's list
// (symmetry's twins included; the post-smoothing changes the same ones).
// Its undo brings back every byte of the morph as the stroke found it
// (earlier deltas included), its redo every byte of the stroke, alike on
// one worker slot and on eight.
TEST_F(FigureStrokes, AStrokesUndoKeepsTheBlocksItChangesAndRestoresEveryByte)
{
    auto* bulge = ToolNamed<TVX_BulgeChisel>("Bulge Chisel");
    auto* touchup = ToolNamed<TVX_TouchupChisel>("Touchup Chisel");
    ASSERT_NE(bulge, nullptr);
    ASSERT_NE(touchup, nullptr);
    const int vertex = ChestVertex();
    float x = 0, y = 0;
    InsideFirstPolygon(vertex, x, y);
    PostSmoothStrength = 0.4f;
    const auto listed = [](std::set<int>& blocks) {
        for (int i = 0; i < AffectedList::affectedVertexCount; ++i)
            blocks.insert(AffectedList::affectedVertices[i].index / TVX_MorphPatchUndoNode::kBlock);
    };
    for (TVX_Chisel* chisel : {static_cast<TVX_Chisel*>(bulge), static_cast<TVX_Chisel*>(touchup)}) {
        std::vector<std::vector<unsigned char>> results;
        for (const int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << chisel->GetName() << ", " << slots << " slots");
            ScopedPool pool(slots);
            morph->Clear();
            Frame();
            Undo()->EmptyUndoStack();
            bulge->type = TVX_BulgeChisel::Normal;
            StrokeAt(*bulge, x, y);  // deltas for the stroke to change
            const std::vector<float> before = Deltas(morph);

            ++App->UndoActionGroup;
            Tools()->ChangeTool(nullptr, nullptr, chisel);
            std::set<int> blocks;
            ASSERT_TRUE(Tools()->Input().Press(chisel, mesh, viewport, 0, x, y, false, false));
            listed(blocks);
            ASSERT_TRUE(Tools()->Input().Motion(viewport, x + 0.03f, y + 0.01f));
            listed(blocks);
            ASSERT_TRUE(Tools()->Input().Motion(viewport, x + 0.06f, y - 0.02f));
            listed(blocks);
            Tools()->Input().Release(x + 0.06f, y - 0.02f);
            const std::vector<float> after = Deltas(morph);
            ASSERT_NE(Bytes(after), Bytes(before));

            ASSERT_TRUE(Undo()->UndoAvailable());
            auto* patch = dynamic_cast<TVX_MorphPatchUndoNode*>(Undo()->PeekLastUndoNode()->payload);
            ASSERT_NE(patch, nullptr);
            EXPECT_EQ(patch->MorphID(), morph->GetID());
            EXPECT_EQ(patch->KeptBlockCount(), std::ssize(blocks));
            EXPECT_LT(patch->KeptBlockCount(), mesh->GetVertexCount() / TVX_MorphPatchUndoNode::kBlock / 4);
            Undo()->Undo();
            EXPECT_EQ(Bytes(Deltas(morph)), Bytes(before));
            Undo()->Redo();
            EXPECT_EQ(Bytes(Deltas(morph)), Bytes(after));
            Undo()->Undo();
            EXPECT_EQ(Bytes(Deltas(morph)), Bytes(before));
            results.push_back(Bytes(after));
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
