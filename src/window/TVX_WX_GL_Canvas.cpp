/*
 * Receives the toolkit's paint, size, mouse and key events for the OpenGL window and passes them
 * on to the callbacks registered in the window wrapper. A press is recorded in ButtonOnMouseDown,
 * and a second press is refused until the release clears it; a release that gets lost is made up
 * from the last stored pointer position. Drag motion is tied to drawing: after one motion is
 * handed on, the next waits for a paint. The middle button borrows a navigation tool and plays its
 * drag as a left press, then puts the former tool back. This state belongs to the file, not to a
 * canvas, so two canvases would share it.
 */
#include "window/TVX_WX_GL_Canvas.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

#include <dlfcn.h>

#include "app/TVX_Startup.h"
#include "core/TOS.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/TVX_ToolInput.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// The press being handled, NoButton between presses. Middle-button navigation stores LeftButton
// here, so it also blocks other presses while it runs.
int ButtonOnMouseDown = TVX_Canvas_NoButton;
// Set by a paint, cleared by a drag motion. It starts false, so a drag motion before the first
// paint is not handed on.
bool DrawCalledAfterOnMotion = false;
// Both are set by SwitchToNavToolForMiddleMouse and cleared when the navigation ends. The first
// makes a held middle button count as a drag in OnMouseMove, the second tells
// FinishMiddleMouseNavigation that there is something to undo.
TVX_HostTool* middleMouseNavTool = nullptr;
TVX_HostTool* toolBeforeNavigate = nullptr;
bool cachedContinuousZoom = false;
bool cachedDirHoriz = false, cachedDirVert = false, cachedDirDepth = false;

// The middle-button and capture-lost handlers use this gate without the window test, so a
// navigation can still be ended while the window is iconized.
bool Gate()
{
    return TVX_App().IsStarted();
}

bool GateWithWindow()
{
    TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow();
    return Gate() && window && !window->IsIconized();
}

// An ignored press or release: told to the developer's debug window.
void MultiClick(const char* where = "")
{
    TVX::GUI::TVX_WX_PrintMessage("*** Multi-click detected%s. Ignoring", where);
}

// State is 0 for a press and 1 for a release. The callback is looked up at each call, and an empty
// slot drops the event.
void Mouse(int button, int state, int x, int y)
{
    if (TVX_MouseCallback mouse = TVX_WindowWrapper_Callbacks().fOnMouse) mouse(button, state, x, y);
}

// Pen pressure from GTK's pressure axis, read on the GUI thread where the
// device gives one; a mouse (no axis) leaves 1.0. The toolkit does not pass
// the axis on, so the canvas's GTK widget is asked directly, through the
// GTK and GDK already loaded in the process (no headers needed).
using GdkEventGetAxis = int (*)(const void* event, int axisUse, double* value);
using GSignalConnectData = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                             void* destroy, int flags);
constexpr int kGdkAxisPressure = 3;
GdkEventGetAxis gdkEventGetAxis = nullptr;

// Runs for each motion and button press of the canvas widget. Writing 1.0 when there is no
// pressure axis matters after a pen was used: a mouse stroke would otherwise keep the pen's last
// pressure.
int OnGtkPointerEvent(void*, const void* event, void*)
{
    double pressure = 0;
    if (gdkEventGetAxis && gdkEventGetAxis(event, kGdkAxisPressure, &pressure))
        KZMTabletPressure_OSX_Cocoa = static_cast<float>(pressure);
    else
        KZMTabletPressure_OSX_Cocoa = 1.0f;
    return 0;  // the toolkit handles the event as usual
}

void ConnectPressure(wxWindow* canvas)
{
    // Looked up at run time in what the process has loaded. If either function or the widget is
    // absent nothing is connected, and the pressure is left as it is.
    gdkEventGetAxis = reinterpret_cast<GdkEventGetAxis>(dlsym(RTLD_DEFAULT, "gdk_event_get_axis"));
    auto connect = reinterpret_cast<GSignalConnectData>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    void* widget = canvas->GetHandle();
    if (!gdkEventGetAxis || !connect || !widget) return;
    for (const char* signal : {"motion-notify-event", "button-press-event"})
        connect(widget, signal, reinterpret_cast<void (*)()>(&OnGtkPointerEvent), nullptr, nullptr, 0);
}

}  // namespace

// A zero-terminated attribute list: the first two entries stand alone, while WX_GL_DEPTH_SIZE
// takes the 16 after it as its value. Both canvas classes use it.
const int wx_gl_args2[5] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

int TVX_GetButtonOnMouseDown() { return ButtonOnMouseDown; }
bool TVX_DrawCalledAfterOnMotion() { return DrawCalledAfterOnMotion; }

// Only forgets the state: no release is sent and no tool, direction or zoom setting is restored.
// The cached settings may stay stale because SwitchToNavToolForMiddleMouse writes them before they
// are read again.
void TVX_ResetCanvasState()
{
    ButtonOnMouseDown = TVX_Canvas_NoButton;
    DrawCalledAfterOnMotion = false;
    middleMouseNavTool = nullptr;
    toolBeforeNavigate = nullptr;
}

// The range covers the toolkit's WXK_SHIFT, WXK_ALT, WXK_CONTROL and WXK_MENU.
bool TVX_IsModifierKey(int keyCode) { return keyCode >= 306 && keyCode <= 309; }

TVX_WX_GL_Canvas::TVX_WX_GL_Canvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                   long style, const wxString& name) :
    wxGLCanvas(parent, id, wx_gl_args2, position, size, style | wxFULL_REPAINT_ON_RESIZE, name)
{
    context = new wxGLContext(this);
    Bind(wxEVT_PAINT, &TVX_WX_GL_Canvas::OnPaint, this);
    Bind(wxEVT_MOTION, &TVX_WX_GL_Canvas::OnMouseMove, this);
    Bind(wxEVT_SIZE, &TVX_WX_GL_Canvas::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &TVX_WX_GL_Canvas::OnEraseBackground, this);
    Bind(wxEVT_CHAR, &TVX_WX_GL_Canvas::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &TVX_WX_GL_Canvas::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &TVX_WX_GL_Canvas::OnKeyUp, this);
    Bind(wxEVT_ENTER_WINDOW, &TVX_WX_GL_Canvas::OnEnterWindow, this);
    Bind(wxEVT_LEFT_DOWN, &TVX_WX_GL_Canvas::OnMouseLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TVX_WX_GL_Canvas::OnMouseLeftUp, this);
    Bind(wxEVT_MIDDLE_DOWN, &TVX_WX_GL_Canvas::OnMouseMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &TVX_WX_GL_Canvas::OnMouseMiddleUp, this);
    Bind(wxEVT_RIGHT_DOWN, &TVX_WX_GL_Canvas::OnMouseRightDown, this);
    Bind(wxEVT_RIGHT_UP, &TVX_WX_GL_Canvas::OnMouseRightUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &TVX_WX_GL_Canvas::OnMouseCaptureLost, this);
    Bind(wxEVT_LEFT_DCLICK, &TVX_WX_GL_Canvas::OnDoubleClick, this);
    Bind(wxEVT_MOUSEWHEEL, &TVX_WX_GL_Canvas::OnMouseWheel, this);
    // The GTK widget exists by now because the base constructor has created the window.
    ConnectPressure(this);
}

TVX_WX_GL_Canvas::~TVX_WX_GL_Canvas()
{
    // The capture must be given up before the window goes, or the toolkit would keep a destroyed
    // window as its mouse target.
    if (HasCapture()) ReleaseMouse();
    delete context;
}

bool TVX_WX_GL_Canvas::MakeCurrent()
{
    // A false return means that nothing may be drawn; OnPaint and OnSize then leave their
    // callbacks out.
    if (!context || !IsShownOnScreen() || !SetCurrent(*context)) return false;
    // A context is first current once its window is shown, not when the
    // canvas is made: its strings are read then, once.
    if (!openGLTested) {
        // Set before the test runs, so a failed test is not repeated at each paint. The answer is
        // only stored and does not change what this method returns.
        openGLTested = true;
        openGLAnswered = TestOpenGL();
    }
    return true;
}

// The stored position is also where ForceOnMouseUp places a release that never arrived.
void TVX_WX_GL_Canvas::StorePosition(const wxMouseEvent& event)
{
    lastMouseX = event.GetX();
    lastMouseY = event.GetY();
    TVX_WindowWrapper_PublishCanvasMousePos(lastMouseX, lastMouseY);
}

void TVX_WX_GL_Canvas::ReleaseCapture()
{
    // Releasing without holding the capture is an error in the toolkit. The test lets
    // ForceOnMouseUp call this for a right press too, which takes no capture.
    if (HasCapture()) ReleaseMouse();
}

void TVX_WX_GL_Canvas::OnPaint(wxPaintEvent&)
{
    // Painted only when the redraw timer asks: a paint never asks for the next.
    wxPaintDC dc(this);
    // The paint DC is made before this return because the toolkit expects one in every paint
    // handler, even one that draws nothing.
    if (!GateWithWindow()) return;
    if (MakeCurrent()) {
        ++paints;
        DrawCalledAfterOnMotion = true;
        if (TVX_VoidCallback display = TVX_WindowWrapper_Callbacks().fOnDisplay) display();
        // Started after the display callback returns, so the time spent drawing is not counted in
        // the interval.
        if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->paintIntervalTimer.Start();
    }
}

void TVX_WX_GL_Canvas::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (!GateWithWindow()) return;
    TVX_SizeCallback reshape = TVX_WindowWrapper_Callbacks().fOnReshape;
    if (context && reshape && MakeCurrent()) {
        const wxSize size = GetClientSize();
        reshape(size.GetWidth(), size.GetHeight());
    }
    // Posted even when the context could not be made current and the reshape callback was left
    // out.
    TVX_WindowWrapper_PostRedisplay_Internal();
}

void TVX_WX_GL_Canvas::OnMouseMove(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    StorePosition(event);
    // A held middle button is a drag only while it navigates; otherwise the motion is handled as
    // if that button were up.
    const bool dragging = event.LeftIsDown() || event.RightIsDown() || (event.MiddleIsDown() && middleMouseNavTool);
    // Every motion event is a sample of a running paint stroke, even those
    // that arrive between two redraws.
    if (dragging) TVX_Paint_RecordPointerSample(event.GetX(), event.GetY());
    if (dragging) {
        // With three drag motions between two paints, the first is handed on and clears the flag,
        // the other two are only recorded as stroke samples, and the next paint opens the way
        // again. This keeps motion from outrunning the drawing.
        if (DrawCalledAfterOnMotion)
            if (TVX_PointCallback motion = TVX_WindowWrapper_Callbacks().fOnMotion) motion(event.GetX(), event.GetY());
        DrawCalledAfterOnMotion = false;
    } else if (ButtonOnMouseDown != TVX_Canvas_NoButton) {
        // No button is down, yet a press is still recorded: its release went elsewhere. It is
        // ended here, and passive motion resumes with the next event.
        ForceOnMouseUp();
    } else if (TVX_PointCallback passive = TVX_WindowWrapper_Callbacks().fOnPassive) {
        passive(event.GetX(), event.GetY());
    }
}

void TVX_WX_GL_Canvas::OnMouseLeftDown(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    if (ButtonOnMouseDown != TVX_Canvas_NoButton) return MultiClick();  // a second press without a release
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    StorePosition(event);
    // A left press stays a left press whatever modifier is held: Ctrl reaches
    // the tools through the modifier mask.
    ButtonOnMouseDown = TVX_Canvas_LeftButton;
    // With the capture, a drag that leaves the canvas still sends its motion and its release here.
    if (!HasCapture()) CaptureMouse();
    Mouse(ButtonOnMouseDown, 0, event.GetX(), event.GetY());
    TVX_WindowWrapper_PostRedisplay_Internal();
}

void TVX_WX_GL_Canvas::OnMouseLeftUp(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    // A release counts only for the button recorded at the press, so a stray one cannot end
    // another button's use.
    if (ButtonOnMouseDown != TVX_Canvas_LeftButton) return MultiClick(" (OnMouseLeftUp)");
    StorePosition(event);
    ReleaseCapture();
    // The button is cleared after the callback, so TVX_GetButtonOnMouseDown still names it while
    // the release is handled.
    Mouse(0, 1, event.GetX(), event.GetY());
    ButtonOnMouseDown = TVX_Canvas_NoButton;
}

// Unlike the left press this takes no capture. Should the release be missed outside the canvas,
// the next motion without a button ends the press through OnMouseMove.
void TVX_WX_GL_Canvas::OnMouseRightDown(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    if (ButtonOnMouseDown != TVX_Canvas_NoButton) return MultiClick();
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    StorePosition(event);
    ButtonOnMouseDown = TVX_Canvas_RightButton;
    Mouse(2, 0, event.GetX(), event.GetY());
}

void TVX_WX_GL_Canvas::OnMouseRightUp(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    if (ButtonOnMouseDown != TVX_Canvas_RightButton) return MultiClick(" (OnMouseRightUp)");
    StorePosition(event);
    Mouse(2, 1, event.GetX(), event.GetY());
    ButtonOnMouseDown = TVX_Canvas_NoButton;
}

// Builds the release event that did not come and sends it through the normal handler, so the
// callback and the state are treated as for a real one. With no press recorded it does nothing.
void TVX_WX_GL_Canvas::ForceOnMouseUp()
{
    wxMouseEvent release(ButtonOnMouseDown == TVX_Canvas_LeftButton ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP);
    // A fresh event stands at (0, 0); without the last position the drag would end in the canvas
    // corner.
    release.m_x = lastMouseX;
    release.m_y = lastMouseY;
    if (ButtonOnMouseDown == TVX_Canvas_LeftButton) {
        // Done here as well because OnMouseLeftUp returns before its own release of the capture
        // when the window is iconized.
        ReleaseCapture();
        OnMouseLeftUp(release);
    } else if (ButtonOnMouseDown == TVX_Canvas_RightButton) {
        ReleaseCapture();
        OnMouseRightUp(release);
    }
}

void TVX_WX_GL_Canvas::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    if (!Gate()) return;
    ForceOnMouseUp();
    // Should the release not reach the panel that took the press (the widget
    // root dropped it), the tool's use still ends.
    TVX_Tools().Input().CaptureLost();
}

void TVX_WX_GL_Canvas::OnMouseMiddleDown(wxMouseEvent& event)
{
    if (!Gate()) return;
    if (ButtonOnMouseDown != TVX_Canvas_NoButton) return MultiClick();
    if (!HasCapture()) CaptureMouse();
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    StorePosition(event);
    const bool control = OS.IsCtrlHeld(), shift = OS.IsShiftHeld(), alt = OS.IsAltHeld();
    // Ctrl alone zooms, Shift alone moves and no modifier rotates. Alt or Ctrl with Shift selects
    // no tool: the press then only holds the capture, until OnMouseMiddleUp gives it back.
    TVX_HostTool* tool = nullptr;
    if (!alt && control && !shift)
        tool = TVX_Tools().NavigationTool(TVX_NavigationTool::Zoom);
    else if (!alt && shift && !control)
        tool = TVX_Tools().NavigationTool(TVX_NavigationTool::Move);
    else if (!alt && !shift && !control)
        tool = TVX_Tools().NavigationTool(TVX_NavigationTool::Rotate);
    if (tool) SwitchToNavToolForMiddleMouse(tool, event.GetX(), event.GetY());
}

void TVX_WX_GL_Canvas::OnMouseMiddleUp(wxMouseEvent& event)
{
    if (!Gate()) return;
    FinishMiddleMouseNavigation(event.GetX(), event.GetY());
    // Needed even when no navigation ran, since the press took the capture before it chose a tool.
    ReleaseCapture();
}

// Saves what it is about to change, then starts the drag. The tool's own directions are replaced
// for the drag: a tool set to horizontal only gets horizontal and vertical, and its old setting
// comes back at the end.
void SwitchToNavToolForMiddleMouse(TVX_HostTool* tool, int x, int y)
{
    middleMouseNavTool = tool;
    cachedContinuousZoom = TVX_App().GetContinuousZoom();
    TVX_App().SetContinuousZoom(true);
    tool->GetDirections(cachedDirHoriz, cachedDirVert, cachedDirDepth);
    tool->SetDirections(true, true, false);
    // Must be read before ChangeTool, after which the current tool is the navigation tool.
    toolBeforeNavigate = TVX_Tools().CurrentTool();
    TVX_Tools().ChangeTool(tool);
    // From here on the drag counts as a left press, because the viewport panel passes motion to a
    // tool only while the left button is held.
    ButtonOnMouseDown = TVX_Canvas_LeftButton;
    Mouse(0, 0, x, y);
}

void FinishMiddleMouseNavigation(int x, int y)
{
    // No navigation is running, for example after a middle press with Alt held, so there is
    // nothing to release or restore.
    if (!toolBeforeNavigate) return;
    // Sent before the tools are switched back, so the navigation tool that got the press also gets
    // the release.
    Mouse(ButtonOnMouseDown, 1, x, y);
    if (middleMouseNavTool) middleMouseNavTool->SetDirections(cachedDirHoriz, cachedDirVert, cachedDirDepth);
    TVX_Tools().ChangeTool(toolBeforeNavigate);
    ButtonOnMouseDown = TVX_Canvas_NoButton;
    toolBeforeNavigate = nullptr;
    middleMouseNavTool = nullptr;
    TVX_App().SetContinuousZoom(cachedContinuousZoom);
}

void TVX_WX_GL_Canvas::OnMouseWheel(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    StorePosition(event);
    // Only the direction is passed on: rotations of 120 and 240 both give 1, -120 gives -1.
    const int rotation = event.GetWheelRotation();
    if (TVX_IntArgCallback wheel = TVX_WindowWrapper_Callbacks().fOnMouseWheel)
        wheel(rotation > 0 ? 1 : rotation < 0 ? -1 : 0);
}

// Records no press, so the release that follows a double click finds NoButton and OnMouseLeftUp
// ignores it.
void TVX_WX_GL_Canvas::OnDoubleClick(wxMouseEvent& event)
{
    if (!GateWithWindow()) return;
    StorePosition(event);
    if (TVX_PointCallback doubleClick = TVX_WindowWrapper_Callbacks().fOnDoubleClick)
        doubleClick(event.GetX(), event.GetY());
}

void TVX_WX_GL_Canvas::OnKeyDown(wxKeyEvent& event)
{
    // Skipping lets the toolkit go on to make the character event that OnChar needs.
    event.Skip();
    if (!GateWithWindow()) return;
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(event.GetModifiers());
    const int key = event.GetKeyCode();
    if (TVX_IsModifierKey(key) || TVX_WindowWrapper_IsSpecialKey(key)) return;
    // Only Ctrl and Alt combinations are sent from here, and OnChar leaves those out, so a key is
    // not sent twice. Ctrl+S sends 83 from here, a plain s sends 115 from OnChar.
    if (OS.IsCtrlHeld() || OS.IsAltHeld())
        if (TVX_KeyCallback keyboard = TVX_WindowWrapper_Callbacks().fKeyboardFunc)
            keyboard(static_cast<unsigned char>(key), 0, 0);
}

void TVX_WX_GL_Canvas::OnChar(wxKeyEvent& event)
{
    if (!GateWithWindow()) return;
    const int key = event.GetKeyCode();
    // A special key that the handler does not take falls through and is treated like a character.
    if (TVX_WindowWrapper_IsSpecialKey(key) && TVX_WindowWrapper_HandleSpecialKeys(key, event.GetModifiers())) return;
    if (event.ControlDown() || event.AltDown()) return;
    if (TVX_KeyCallback keyboard = TVX_WindowWrapper_Callbacks().fKeyboardFunc)
        keyboard(static_cast<unsigned char>(key), 0, 0);
}

// Sends plain keys and combinations alike, with the key's code rather than the character's: a
// typed s arrives as 115 from OnChar and is released as 83.
void TVX_WX_GL_Canvas::OnKeyUp(wxKeyEvent& event)
{
    event.Skip();
    if (!GateWithWindow()) return;
    const int key = event.GetKeyCode();
    if (TVX_IsModifierKey(key) || TVX_WindowWrapper_IsSpecialKey(key)) return;
    if (TVX_KeyCallback keyUp = TVX_WindowWrapper_Callbacks().fKeyboardUpFunc)
        keyUp(static_cast<unsigned char>(key), 0, 0);
}

namespace TVX::GUI {

// A plain canvas that only draws and resizes: it binds no mouse or key events and does not wait
// for the application to have started.
GLCanvas::GLCanvas(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxString& name) :
    wxGLCanvas(parent, id, wx_gl_args2, position, size, style | wxFULL_REPAINT_ON_RESIZE, name)
{
    context = new wxGLContext(this);
    Bind(wxEVT_PAINT, &GLCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &GLCanvas::OnSize, this);
}

GLCanvas::~GLCanvas() { delete context; }

void GLCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!context || !IsShownOnScreen() || !SetCurrent(*context)) return;
    // The same flag as the other canvas uses, so a paint here also lets the next drag motion
    // through.
    DrawCalledAfterOnMotion = true;
    if (TVX_VoidCallback display = TVX_WindowWrapper_Callbacks().fOnDisplay) display();
}

void GLCanvas::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (context && IsShownOnScreen() && SetCurrent(*context))
        if (TVX_SizeCallback reshape = TVX_WindowWrapper_Callbacks().fOnReshape) {
            const wxSize client = GetClientSize();
            reshape(client.GetWidth(), client.GetHeight());
        }
    // Asks for a repaint without erasing the background, whether or not the reshape callback ran.
    Refresh(false);
}

}  // namespace TVX::GUI
