// The octree debugging drawings on the virtual display, read back from the
// frame buffer, and the segment-against-box test.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>

#include <GL/gl.h>

#include "WindowToolkit.h"
#include "mesh/TKZMPolyMesh.h"
#include "support/GLTestContext.h"
#include "window/TVX_OctreeDebugDraw.h"
#include "window/TVX_WX_GL_Canvas.h"

namespace {

constexpr int kSide = 200;

// A canvas of kSide x kSide pixels, cleared to black, drawing in pixel units:
// x and y are window pixels (origin bottom left), z is free in -1000..1000.
class OctreeDrawing : public testing::Test {
protected:
    void SetUp() override
    {
        WindowToolkit& toolkit = WindowToolkit::Get();
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        callbacks = std::make_unique<ForeignCanvasCallbacks>();
        frame = new wxFrame(nullptr, wxID_ANY, "octree", wxDefaultPosition, wxDefaultSize);
        canvas = new TVX::GUI::GLCanvas(frame, wxID_ANY, wxDefaultPosition, wxSize(kSide, kSide), 0, "GLCanvas");
        frame->SetClientSize(kSide, kSide);
        frame->Show();
        for (int tries = 0; tries < 100 && !canvas->IsShownOnScreen(); ++tries) toolkit.Run(0.05);
        ASSERT_TRUE(canvas->IsShownOnScreen());
        ASSERT_EQ(canvas->GetClientSize(), wxSize(kSide, kSide));
        ASSERT_TRUE(canvas->SetCurrent(*canvas->GetContext()));
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSide, 0, kSide, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
    void TearDown() override
    {
        if (frame) {
            frame->Hide();  // no more events reach the callbacks once they are back
            frame->Destroy();
        }
        callbacks.reset();
    }
    // The colour of window pixel (x, y), origin bottom left.
    static std::array<int, 3> Pixel(int x, int y)
    {
        glFinish();
        const std::vector<unsigned char> rgb = GLTestReadRGB(x, y, 1, 1);
        return {rgb[0], rgb[1], rgb[2]};
    }

    std::unique_ptr<ForeignCanvasCallbacks> callbacks;
    wxFrame* frame = nullptr;
    TVX::GUI::GLCanvas* canvas = nullptr;
};

using RGB = std::array<int, 3>;
const RGB kBlack = {0, 0, 0};

// A root cell from 50.5 to 150.5 on every axis (pixel centres of columns and
// rows 50 and 150) keeping one child, the octant of high x, high y, low z.
// The root is drawn in full green (depth 0), the child in (0, 5/6, 0).
TEST_F(OctreeDrawing, NodesAreBoxesInGreenByDepth)
{
    const float min[3] = {50.5f, 50.5f, 50.5f}, max[3] = {150.5f, 150.5f, 150.5f};
    TVX_MeshRoot::OctreeNode root(nullptr, min, max);
    root.Subdivide(1);
    for (int i = 0; i < 8; ++i) {
        if (i == 2) continue;
        delete root.children[i];
        root.children[i] = nullptr;
    }
    ASSERT_NE(root.children[2], nullptr);
    ASSERT_EQ(root.children[2]->cellMin[0], 100.5f);
    ASSERT_EQ(root.children[2]->cellMax[2], 100.5f);

    // 5/6 of 255 is 212.5: either neighbour is a correct conversion.
    auto isChildGreen = [](const RGB& c) { return c[0] == 0 && (c[1] == 212 || c[1] == 213) && c[2] == 0; };
    const RGB rootGreen = {0, 255, 0};

    // Seen along z: x across, y up.
    Octree_DrawNodes(&root, nullptr, 0);
    EXPECT_EQ(Pixel(50, 75), rootGreen);    // root's left edge, below the child
    EXPECT_EQ(Pixel(75, 50), rootGreen);    // root's bottom edge
    EXPECT_EQ(Pixel(150, 75), rootGreen);   // root's right edge below the child
    EXPECT_TRUE(isChildGreen(Pixel(100, 125)));  // the child's left edge
    EXPECT_TRUE(isChildGreen(Pixel(125, 100)));  // the child's bottom edge
    EXPECT_TRUE(isChildGreen(Pixel(150, 125)));  // drawn after the root over their shared edge
    EXPECT_EQ(Pixel(100, 75), kBlack);      // no line where the child is missing
    EXPECT_EQ(Pixel(75, 75), kBlack);
    EXPECT_EQ(Pixel(40, 40), kBlack);

    // Seen along x: z across (rotated into x), y up. The child spans z 50.5
    // to 100.5, so the root alone draws the right edge above y 100.
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);  // window x = world z
    Octree_DrawNodes(&root, nullptr, 0);
    EXPECT_EQ(Pixel(150, 125), rootGreen);
    EXPECT_EQ(Pixel(50, 75), rootGreen);
    EXPECT_TRUE(isChildGreen(Pixel(100, 125)));
    EXPECT_EQ(Pixel(100, 75), kBlack);
    EXPECT_EQ(Pixel(125, 125), kBlack);
}

// Polygon 1 of a two-quad mesh, filled in white at its resolved positions
// (not the base ones), with its polygon normal as the current normal.
TEST_F(OctreeDrawing, PolygonIsFilledWhiteWithItsNormal)
{
    TKZMPolyMesh mesh;
    mesh.Create(8, 0, 8, 2);
    const float quads[2][4] = {{20.5f, 20.5f, 60.5f, 60.5f}, {100.5f, 110.5f, 180.5f, 170.5f}};
    for (int q = 0; q < 2; ++q) {
        const float* c = quads[q];
        const float corners[4][2] = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
        TKZMPolygon& polygon = mesh.GetPolygon(q);
        polygon.SetCount(4);
        for (int k = 0; k < 4; ++k) {
            const int v = q * 4 + k;
            polygon.points[k].v = v;
            float* resolved = mesh.resolvedVertices.Element(v);
            resolved[0] = corners[k][0];
            resolved[1] = corners[k][1];
            resolved[2] = 0.0f;
            float* base = mesh.baseVertices.Element(v);
            base[0] = base[1] = base[2] = 0.0f;  // would draw nothing
        }
    }
    const float normal[3] = {0.6f, 0.0f, 0.8f};
    std::copy(normal, normal + 3, mesh.polygonNormals.Element(1));
    glColor3f(0.2f, 0.3f, 0.4f);
    glNormal3f(0.0f, 0.0f, 1.0f);

    Octree_DrawPolygon(1, &mesh);
    const RGB white = {255, 255, 255};
    EXPECT_EQ(Pixel(101, 111), white);
    EXPECT_EQ(Pixel(140, 140), white);
    EXPECT_EQ(Pixel(179, 169), white);
    EXPECT_EQ(Pixel(99, 140), kBlack);
    EXPECT_EQ(Pixel(140, 172), kBlack);
    EXPECT_EQ(Pixel(40, 40), kBlack);  // polygon 0 is not drawn
    float current[4] = {};
    glGetFloatv(GL_CURRENT_NORMAL, current);
    EXPECT_EQ(current[0], 0.6f);
    EXPECT_EQ(current[1], 0.0f);
    EXPECT_EQ(current[2], 0.8f);
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 1.0f);
    EXPECT_EQ(current[1], 1.0f);
    EXPECT_EQ(current[2], 1.0f);

    // A polygon outside the mesh draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    Octree_DrawPolygon(2, &mesh);
    Octree_DrawPolygon(-1, &mesh);
    EXPECT_EQ(Pixel(140, 140), kBlack);
}

// Segments against the box (0,0,0)-(1,1,1), each with the answer worked out
// by hand.
TEST(BoxAgainstSegment, Cases)
{
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    struct Case {
        const char* what;
        float p0[3], p1[3];
        bool meets;
    } cases[] = {
        {"through the middle", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},
        {"inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.6f}, true},
        {"one end inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, true},
        {"both beyond x = max", {1.5f, -1, 0}, {2, 3, 1}, false},
        {"both beyond y = min", {0, -0.1f, 0}, {1, -2, 1}, false},
        {"both beyond z = max", {0, 0, 1.01f}, {1, 1, 3}, false},
        {"touching the face x = 1", {1, 0.5f, -1}, {1, 0.5f, 2}, true},
        {"ending on the corner", {-1, -1, -1}, {0, 0, 0}, true},
        // Across the corner region: its ends straddle every slab on their
        // own, but the parts inside the x and y slabs do not overlap.
        {"passing the corner outside", {-0.5f, 0.6f, 0.5f}, {0.6f, 1.7f, 0.5f}, false},
        {"stopping short", {-2, 0.5f, 0.5f}, {-0.1f, 0.5f, 0.5f}, false},
        {"diagonal through", {-1, -1, -1}, {2, 2, 2}, true},
        {"parallel to x outside in y", {-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, false},
        {"a point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {"a point outside", {0.5f, 1.5f, 0.5f}, {0.5f, 1.5f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(intersect_boxaa_vs_line(min, max, c.p0, c.p1), c.meets);
        EXPECT_EQ(intersect_boxaa_vs_line(min, max, c.p1, c.p0), c.meets);  // either direction
    }
}

}  // namespace
