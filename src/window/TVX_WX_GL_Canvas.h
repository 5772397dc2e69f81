#pragma once
// TVX_WX_GL_Canvas: the toolkit's OpenGL canvas in the middle of the main
// window. It turns paint, size, mouse, wheel and double-click events into
// calls of the window wrapper's callbacks: it keeps its own record of the
// button held (so a second press or a stray release is never forwarded),
// makes up a release it never saw at the next motion, lets the middle button
// drive a navigation tool for the length of a drag, forwards at most one
// motion per painted frame, and publishes the pointer for the stroke
// sampler. A Ctrl+left press is a left press with Ctrl held.
//
// It paints only when asked: the main window's redraw timer refreshes it for
// each redraw request; a paint never asks for another.
//
// Keys reach the OpenGL side through the application's event filter
// (hotkeys); the main window consumes key-down events before the canvas.
//
// Threads: the GUI thread.

#include <wx/glcanvas.h>

class wxGLContext;

// The attributes of the program's OpenGL canvases: RGBA, double buffered,
// a 16-bit depth buffer.
extern const int wx_gl_args2[5];

// The button the canvas considers pressed.
inline constexpr int TVX_Canvas_LeftButton = 0;
inline constexpr int TVX_Canvas_RightButton = 2;
inline constexpr int TVX_Canvas_NoButton = 3;
int TVX_GetButtonOnMouseDown();
// Back to no button and no navigation (tests, a new canvas).
void TVX_ResetCanvasState();
// True while a frame was painted since the last forwarded motion.
bool TVX_DrawCalledAfterOnMotion();

class TVX_WX_GL_Canvas : public wxGLCanvas {
public:
    // A canvas with its own context: RGBA, double buffered, 16-bit depth.
    TVX_WX_GL_Canvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                     const wxString& name);
    ~TVX_WX_GL_Canvas() override;

    // Sends the release of the recorded button at the last position.
    void ForceOnMouseUp();
    wxGLContext* GetContext() const { return context; }
    // Makes the canvas's context current; false when it cannot be. The first
    // time it is, the context's strings are read (TestOpenGL) before anything
    // draws.
    bool MakeCurrent();
    // Whether that first read got all of the context's strings (false until
    // the context was first current).
    bool OpenGLAnswered() const { return openGLAnswered; }

    // The handlers (public so tests can hand them events).
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);
    void OnMouseMiddleDown(wxMouseEvent& event);
    void OnMouseMiddleUp(wxMouseEvent& event);
    void OnMouseRightDown(wxMouseEvent& event);
    void OnMouseRightUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnEnterWindow(wxMouseEvent&) {}

    int lastMouseX = -1;
    int lastMouseY = -1;
    int paints = 0;  // paint events handled (for the idle checks)

private:
    void StorePosition(const wxMouseEvent& event);
    void ReleaseCapture();
    wxGLContext* context = nullptr;
    bool openGLTested = false;    // TestOpenGL ran on this canvas's context
    bool openGLAnswered = false;  // and what it returned
};

// The middle-button navigation: the tool becomes current for the drag and
// the OpenGL side sees a left press of it; the finish sends the release and
// brings back the tool, its direction flags and ContinuousZoom.
class TVX_HostTool;
class TKZMImageMap;
void SwitchToNavToolForMiddleMouse(TVX_HostTool* tool, int x, int y);
void FinishMiddleMouseNavigation(int x, int y);
// Key codes 306 to 309: the toolkit's shift, alt, control and menu keys.
bool TVX_IsModifierKey(int keyCode);

namespace TVX::GUI {

// A plain OpenGL canvas with its own context: a paint makes the context
// current and calls the window wrapper's display callback, a size change
// calls the reshape callback with the client size and asks for a repaint.
// The main window uses TVX_WX_GL_Canvas; this one carries no input.
class GLCanvas : public wxGLCanvas {
public:
    GLCanvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
             const wxString& name);
    ~GLCanvas() override;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    wxGLContext* GetContext() const { return context; }
    // Once per run (while sampleViewportImage is null): a new image map takes
    // "test-viewport.png" of the installation folder and, when that loads,
    // becomes a texture of at most 1024 x 1024 in the current OpenGL context
    // (TVX_SampleCanvas.cpp). Nothing calls it.
    void ConsiderLoadingSampleViewportTexture();

private:
    wxGLContext* context = nullptr;  // owned
};

// The sample canvas's picture (owned; null until the first try).
extern TKZMImageMap* sampleViewportImage;

}  // namespace TVX::GUI
