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

#include <ostream>
#include <string>
#include <vector>

namespace TVX::GUI {
class TVX_WX_App;
}
class TVX_WX_GL_Canvas;

class ProgramSession {
public:
    // What the window shows of its viewports: per viewport (in index order)
    // whether it is shown and its Maximized flag, the one filling the canvas
    // (-1: none), the viewport configuration and the text of the viewport
    // bar's Max / Res button.
    struct ViewportLayout {
        std::vector<int> shown;
        std::vector<int> maximized;
        int fullWindow = -1;
        int configuration = -1;
        std::string maximizeButton;
        bool operator==(const ViewportLayout&) const = default;
    };
    static ViewportLayout CurrentLayout();
    // The layout once the program had started, before any test ran.
    const ViewportLayout& LayoutAtStart() const { return layoutAtStart; }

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
    ViewportLayout layoutAtStart;
    std::vector<std::string> emptyHooksAtStart;
    TVX::GUI::TVX_WX_App* app = nullptr;
};

inline void PrintTo(const ProgramSession::ViewportLayout& layout, std::ostream* out)
{
    const auto list = [out](const std::vector<int>& values) {
        for (size_t i = 0; i < values.size(); ++i) *out << (i ? "," : "") << values[i];
    };
    *out << "shown ";
    list(layout.shown);
    *out << ", maximized ";
    list(layout.maximized);
    *out << ", full window " << layout.fullWindow << ", configuration " << layout.configuration << ", button \""
         << layout.maximizeButton << "\"";
}
