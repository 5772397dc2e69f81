/*
 * Sets up the toolkit, frame, canvas and context in that order and stops at the first problem,
 * leaving its reason in failure. The ready flag turns true only after the context has really
 * become current, and a canvas of the wrong size turns it false again. Get constructs the one
 * instance on its first call and calls MakeCurrent every time, so a failed setup is not retried.
 * The two free functions supply pixels to draw and read the result back.
 */
#include "support/GLTestContext.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include <GL/gl.h>

#include "core/gl/KZMglut.h"
#include "core/KZMCoreHooks.h"

// From GLX; declared here so the X11 headers' macros stay out of the toolkit's.
extern "C" {
struct _XDisplay;
struct __GLXcontextRec;
_XDisplay* glXGetCurrentDisplay(void);
int glXMakeCurrent(_XDisplay* display, unsigned long drawable, __GLXcontextRec* context);
}

namespace {

// Runs the toolkit's pending events (mapping and sizing the frame).
void DispatchPending()
{
    // Activated because there may be no running event loop here; the limit of 1000 events keeps a
    // steady stream of them from hanging the tests.
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    for (int i = 0; i < 1000 && loop.Pending(); ++i) loop.Dispatch();
}

}  // namespace

GLTestContext& GLTestContext::Get()
{
    static GLTestContext instance;
    instance.MakeCurrent();
    return instance;
}

GLTestContext::GLTestContext()
{
    // Static, because the toolkit receives these by reference and pointer and may use them after
    // the constructor returns.
    static int argc = 1;
    static char name[] = "tarvix_gl_test";
    static char* argv[] = {name, nullptr};
    if (!wxTheApp) wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        failure = "the toolkit could not open the display";
        return;
    }
    frame = new wxFrame(nullptr, wxID_ANY, "OpenGL test", wxPoint(0, 0), wxDefaultSize);
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    if (!wxGLCanvas::IsDisplaySupported(attributes)) {
        failure = "the display offers no double-buffered RGBA visual with a depth buffer";
        return;
    }
    canvas = new wxGLCanvas(frame, attributes, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight));
    frame->SetClientSize(kWidth, kHeight);
    frame->Show();
    DispatchPending();
    context = new wxGLContext(canvas);
    // The canvas gets its window only once the frame is mapped, which can
    // take a few passes of the event loop on a fresh display.
    for (int pass = 0; pass < 200 && !ready; ++pass) {
        DispatchPending();
        // Evaluated left to right, so SetCurrent is tried only on a visible canvas with a valid
        // context.
        ready = canvas->IsShownOnScreen() && context->IsOK() && canvas->SetCurrent(*context) &&
                KZMGL_HasCurrentContext();
    }
    if (!ready) {
        failure = "the OpenGL context could not be made current";
        return;
    }
    const wxSize size = canvas->GetClientSize();
    if (size.x != kWidth || size.y != kHeight) {
        ready = false;
        failure = "the canvas is " + std::to_string(size.x) + " x " + std::to_string(size.y);
        return;
    }
}

bool GLTestContext::MakeCurrent()
{
    if (!ready) return false;
    // Again for every test: hooks are reset between tests.
    KZMgl_AssignWindowHeightSource([] { return kHeight; });
    return canvas->SetCurrent(*context) && KZMGL_HasCurrentContext();
}

void GLTestContext::ReleaseCurrent()
{
    if (_XDisplay* display = glXGetCurrentDisplay()) glXMakeCurrent(display, 0, nullptr);
}

std::vector<unsigned char> GLTestReadRGB(int x, int y, int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3, 0xEE);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With the default alignment of 4, rows 3 pixels wide would start 12 bytes apart instead of 9
    // and overrun the tightly sized vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return pixels;
}

std::vector<unsigned char> GLTestPattern(int width, int height, int bytesPerPixel, int seed)
{
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    // The sum wraps to a byte: with seed 0, pixel (2, 1) gets 14 + 13 + 1 = 28 in channel 0 and
    // 129 in channel 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
                pixels[(size_t(y) * width + x) * bytesPerPixel + c] =
                    static_cast<unsigned char>(x * 7 + y * 13 + c * 101 + seed * 29 + 1);
    return pixels;
}
