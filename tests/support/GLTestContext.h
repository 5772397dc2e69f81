#pragma once
// An OpenGL context for tests that draw: starts the toolkit once per process,
// opens a frame with an OpenGL canvas on the (virtual) display and makes the
// canvas's context current. The frame stays for the rest of the run; every
// test that asks for it gets the same context, current again.
//
//     GLTestContext& gl = GLTestContext::Get();
//     ASSERT_TRUE(gl.Ready()) << gl.Failure();
//
// The canvas is kWidth x kHeight pixels, double-buffered, with a depth buffer;
// tests draw into the back buffer and read it back. KZMgl_GetWindowHeight
// answers the canvas height while the context exists.

#include <string>
#include <vector>

class wxFrame;
class wxGLCanvas;
class wxGLContext;

class GLTestContext {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // The shared context, made current on the calling thread.
    static GLTestContext& Get();

    bool Ready() const { return ready; }
    // Why the context could not be made.
    const std::string& Failure() const { return failure; }
    // Makes the context current again; false when there is none.
    bool MakeCurrent();
    // Leaves no context current on this thread, for checks of what drawing
    // code does without one. MakeCurrent brings it back.
    void ReleaseCurrent();

private:
    GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ready = false;
    std::string failure;
    wxFrame* frame = nullptr;        // owned by the toolkit
    wxGLCanvas* canvas = nullptr;    // child of `frame`
    wxGLContext* context = nullptr;  // lives for the whole run
};

// Tightly packed RGB rows of a rectangle of the current read buffer, read
// with plain OpenGL and its own pack state, independent of the code under
// test (bytes 0xEE where nothing could be read).
std::vector<unsigned char> GLTestReadRGB(int x, int y, int width, int height);
// A width x height picture of `bytesPerPixel`-byte pixels in which every
// pixel differs from its neighbours in every channel; `seed` varies it.
std::vector<unsigned char> GLTestPattern(int width, int height, int bytesPerPixel, int seed = 0);
