// The viewport's matrices against OpenGL itself, under a real (virtual) display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include <GL/gl.h>

#include "render/TVX_Viewport.h"

namespace {

class ViewportGL : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_render_gl";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv)) return;
        started = true;
        frame = new wxFrame(nullptr, wxID_ANY, "viewport", wxDefaultPosition, wxSize(320, 240));
        wxGLAttributes attributes;
        attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        canvas = new wxGLCanvas(frame, attributes);
        frame->Show();
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
        context = new wxGLContext(canvas);
        current = context->IsOK() && canvas->SetCurrent(*context);
    }
    static void TearDownTestSuite()
    {
        delete context;
        if (frame) frame->Destroy();
        if (started) wxEntryCleanup();
    }

protected:
    void SetUp() override { ASSERT_TRUE(current) << "no OpenGL context on the display"; }

    static bool started;
    static bool current;
    static wxFrame* frame;
    static wxGLCanvas* canvas;
    static wxGLContext* context;
};
bool ViewportGL::started = false;
bool ViewportGL::current = false;
wxFrame* ViewportGL::frame = nullptr;
wxGLCanvas* ViewportGL::canvas = nullptr;
wxGLContext* ViewportGL::context = nullptr;

// The projection is computed by formula; it must be the matrix OpenGL's own
// orthographic call builds for the same volume.
TEST_F(ViewportGL, ProjectionMatchesOpenGLsOrthographicCall)
{
    struct Case {
        int width, height;
        float zoom;
        TVX_Vector3 min, max;
    } cases[] = {
        {640, 480, 1.0f, {-1, -1, -1}, {1, 1, 1}},
        {300, 900, 0.25f, {-5, 0, -2}, {5, 8, 7}},
        {1920, 1080, 40.0f, {0, 0, 0.5f}, {1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TVX_Viewport viewport;
        viewport.Resize(0, 0, c.width, c.height);
        viewport.SetZoom(c.zoom);
        viewport.SetupMatrix(c.min, c.max);

        const double r = static_cast<double>(c.height) / c.width;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.0, 1.0, -r, r, viewport.NearDistance, viewport.FarDistance);
        float fromGL[16];
        glGetFloatv(GL_PROJECTION_MATRIX, fromGL);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(viewport.ProjectionMatrix[i], fromGL[i], 1e-6f) << i;
    }
}

// SetupMatrix leaves the projection stack reset and selected; loading puts
// both matrices into OpenGL as they are.
TEST_F(ViewportGL, SetupLeavesProjectionResetAndLoadingLoads)
{
    TVX_Viewport viewport;
    viewport.SetToLeft(false);
    viewport.SetZoom(3.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 2.0f);
    glMatrixMode(GL_MODELVIEW);
    viewport.SetupMatrix({-1, -2, -3}, {3, 2, 1});

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(m, 0.0f));

    viewport.LoadMatricesIntoGL();
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(m, viewport.ProjectionMatrix, 0.0f));
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(m, viewport.ModelViewMatrix, 0.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
