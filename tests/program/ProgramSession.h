#pragma once
// The whole program in the test process, started once per test program the
// way the program's entry point starts it: the toolkit's application object
// runs the composition root, which installs every floor's services, opens
// the window and creates the application with its managers. Tests drive the
// toolkit's event loop with Run and read the canvas back with ReadCanvas.
//
// The test main resets every hook after each test; SetUp calls Reinstall,
// which puts back the composition root's services and the window's, but not
// all that the start-up installed: a program's tests run as one session.

#include <string>
#include <vector>

namespace TVX::GUI {
class TVX_WX_App;
}
class TVX_WX_GL_Canvas;

class ProgramSession {
public:
    static ProgramSession& Get();
    bool Ready() const { return ready; }
    TVX_WX_GL_Canvas* Canvas() const;
    void Reinstall();
    // Runs the toolkit's event loop for about `seconds`.
    void Run(double seconds);
    // Asks for a redraw, runs the loop until it is painted and reads the rectangle (x, y from the canvas's
    // top-left, in pixels) as RGB rows from the top; empty when it cannot.
    std::vector<unsigned char> ReadCanvas(int x, int y, int width, int height);
    // The same for a rectangle of the screen (x, y from the screen's top-left).
    static std::vector<unsigned char> ReadScreen(int x, int y, int width, int height);
    // The names of the hooks that nothing answered once the program had
    // started (before any test reset them), sorted.
    const std::vector<std::string>& EmptyHooksAtStart() const { return emptyHooksAtStart; }

private:
    ProgramSession();
    bool ready = false;
    std::vector<std::string> emptyHooksAtStart;
    TVX::GUI::TVX_WX_App* app = nullptr;
};
