// The main window's OpenGL canvas on the virtual display: its context is
// asked for its strings the first time it is current.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "WindowToolkit.h"
#include "app/TVX_Startup.h"
#include "window/TVX_WX_GL_Canvas.h"

namespace {

// Once the window is shown and painted, the first current context has
// answered vendor, renderer, version and extensions; asked again (as
// TestOpenGL asks) it answers them all, and they are the context's own.
TEST(CanvasOpenGL, TheFirstCurrentContextAnsweredItsStrings)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
    toolkit.Run(0.2);
    TVX_WX_GL_Canvas* canvas = toolkit.Canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->MakeCurrent());
    EXPECT_TRUE(canvas->OpenGLAnswered());
    EXPECT_TRUE(TestOpenGL());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version[0] >= '1' && version[0] <= '9') << version;
}

}  // namespace
