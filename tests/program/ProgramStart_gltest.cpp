// The built program started as a user starts it, in a process of its own:
// with its start-up self-tests passing it opens its main window; with one
// failing it shows the failure in an error box and, once the box is closed,
// ends with a non-zero status without ever opening the main window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

namespace {

// The first window below `window` whose title is `title`, depth first; 0 when none.
Window FindWindow(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// The built program in a child process, with a home folder of its own (no
// settings of an earlier run) and its output kept in that folder.
class StartedProgram {
public:
    explicit StartedProgram(const char* fault)
    {
        display = XOpenDisplay(nullptr);
        // A close request can race the window's destruction; the error that
        // answers it is expected, not fatal.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Everything the child needs is made before the fork: it only opens,
        // redirects and starts the program.
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "HOME=", 5) != 0 && std::strncmp(*variable, "TARVIX_SELF_TEST_FAULT=", 23) != 0)
                variables.push_back(*variable);
        variables.push_back("HOME=" + home.Root());
        if (fault) variables.push_back(std::string("TARVIX_SELF_TEST_FAULT=") + fault);
        std::vector<char*> environment;
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
        const std::string out = home.Path("output.txt");
        char* const arguments[] = {const_cast<char*>(TARVIX_PROGRAM), nullptr};
        pid = fork();
        if (pid == 0) {
            const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 1);
            dup2(file, 2);
            execve(TARVIX_PROGRAM, arguments, environment.data());
            _exit(127);
        }
    }
    ~StartedProgram()
    {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Started() const { return display && pid > 0; }

    // Waits for a window titled `title` while the program runs; 0 when the
    // program ended first (or after a minute: a hung start, not a slow one).
    Window WaitForWindow(const char* title)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end && !Ended()) {
            if (Window window = FindWindow(display, DefaultRootWindow(display), title)) return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }
    bool HasWindow(const char* title) { return FindWindow(display, DefaultRootWindow(display), title) != 0; }

    // Asks the window to close, as a window manager's close button does.
    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // The wait status once the program ended (within a minute), else -1.
    // While `window` still shows, the close request is repeated every second:
    // a request that reaches a dialog before the toolkit has set it up is
    // dropped, which on a loaded machine left the program waiting.
    int WaitForEnd(Window window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto again = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end && !Ended()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::chrono::steady_clock::now() >= again && !Ended()) {
                if (FindWindow(display, DefaultRootWindow(display), "Error...") == window) Close(window);
                again += std::chrono::seconds(1);
            }
        }
        return ended ? status : -1;
    }

    std::string Output() const { return ReadWholeFile(home.Path("output.txt")); }

private:
    bool Ended()
    {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    }

    TempFolder home;
    Display* display = nullptr;
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
};

TEST(ProgramStart, PassingSelfTestsOpenTheMainWindow)
{
    StartedProgram program(nullptr);
    ASSERT_TRUE(program.Started());
    EXPECT_NE(program.WaitForWindow("Tarvix"), 0u) << program.Output();
    EXPECT_FALSE(program.HasWindow("Error..."));
}

TEST(ProgramStart, AFailingSelfTestEndsTheProgramWithANonZeroStatus)
{
    StartedProgram program("fill");
    ASSERT_TRUE(program.Started());
    const Window box = program.WaitForWindow("Error...");
    ASSERT_NE(box, 0u) << program.Output();
    EXPECT_FALSE(program.HasWindow("Tarvix"));
    program.Close(box);
    const int status = program.WaitForEnd(box);
    // An exit, not a crash, with a failure status (the toolkit's entry
    // answers -1, 255 here; a sanitizer build may end with its own).
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(program.HasWindow("Tarvix"));
}

}  // namespace
