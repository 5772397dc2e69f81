// Minimising a native window under a real window manager: a GTK window of
// this process on the test display, managed by openbox for the test's
// length. GTK is loaded the way the toolkit loads it, into the process, and
// driven through its C entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/NativeWindow.h"

extern char** environ;

namespace {

// The few GTK and GDK functions the test needs.
struct GtkForTest {
    int (*initCheck)(int*, char***) = nullptr;
    void* (*windowNew)(int) = nullptr;
    void (*setTitle)(void*, const char*) = nullptr;
    void (*setDefaultSize)(void*, int, int) = nullptr;
    void* (*fixedNew)() = nullptr;
    void (*containerAdd)(void*, void*) = nullptr;
    void (*showAll)(void*) = nullptr;
    int (*eventsPending)() = nullptr;
    int (*mainIterationDo)(int) = nullptr;
    void* (*widgetGetWindow)(void*) = nullptr;
    int (*windowGetState)(void*) = nullptr;
    void (*deiconify)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    void* (*screenDefault)() = nullptr;
    const char* (*windowManagerName)(void*) = nullptr;
    void (*windowMove)(void*, int, int) = nullptr;
    int (*windowGetOrigin)(void*, int*, int*) = nullptr;

    template <class F>
    bool Find(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
        return function != nullptr;
    }
    bool Load()
    {
        if (!dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL)) return false;
        return Find(initCheck, "gtk_init_check") && Find(windowNew, "gtk_window_new") &&
               Find(setTitle, "gtk_window_set_title") && Find(setDefaultSize, "gtk_window_set_default_size") &&
               Find(fixedNew, "gtk_fixed_new") && Find(containerAdd, "gtk_container_add") &&
               Find(showAll, "gtk_widget_show_all") && Find(eventsPending, "gtk_events_pending") &&
               Find(mainIterationDo, "gtk_main_iteration_do") && Find(widgetGetWindow, "gtk_widget_get_window") &&
               Find(windowGetState, "gdk_window_get_state") && Find(deiconify, "gtk_window_deiconify") &&
               Find(destroy, "gtk_widget_destroy") && Find(screenDefault, "gdk_screen_get_default") &&
               Find(windowManagerName, "gdk_x11_screen_get_window_manager_name") &&
               Find(windowMove, "gtk_window_move") && Find(windowGetOrigin, "gdk_window_get_origin");
    }
    // Runs GTK's loop until `done` or `seconds` pass; the final answer of `done`.
    template <class Done>
    bool RunUntil(Done done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            while (eventsPending()) mainIterationDo(0);
            usleep(10000);
        }
        return done();
    }
};

constexpr int kGdkWindowStateIconified = 1 << 1;

// openbox on the test display while the object lives.
class WindowManager {
public:
    bool Start()
    {
        char name[] = "openbox";
        char option[] = "--sm-disable";
        char* argv[] = {name, option, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 0, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
        const bool started = posix_spawnp(&pid, "openbox", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!started) pid = -1;
        return started;
    }
    ~WindowManager()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

private:
    pid_t pid = -1;
};

// GTK on the test display with openbox managing it for the test's length,
// and a window of 200 x 100 with a container inside, not shown yet. Skipped
// where the display, GTK or openbox is missing.
class UnderWindowManager : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!gtk.Load()) GTEST_SKIP() << "GTK 3 is not installed";
        if (!manager.Start()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
        // GDK looks for a window manager at most every 15 seconds: its first
        // look comes after openbox had a second to take the display.
        sleep(1);
        ASSERT_TRUE(gtk.initCheck(nullptr, nullptr)) << "GTK cannot open the display";
        void* screen = gtk.screenDefault();
        ASSERT_TRUE(gtk.RunUntil([&] { return std::strcmp(gtk.windowManagerName(screen), "unknown") != 0; }, 20.0))
            << "openbox did not take the display";
        window = gtk.windowNew(0);
        gtk.setTitle(window, "Native window test");
        gtk.setDefaultSize(window, 200, 100);
        inside = gtk.fixedNew();
        gtk.containerAdd(window, inside);
    }
    void TearDown() override
    {
        if (!window) return;
        gtk.destroy(window);
        gtk.RunUntil([] { return false; }, 0.2);
    }

    GtkForTest gtk;
    WindowManager manager;
    void* window = nullptr;
    void* inside = nullptr;
};

// Without GTK, or without a window, nothing is asked.
TEST(NativeWindow, NothingWithoutAWindow)
{
    EXPECT_FALSE(KZMMinimizeNativeWindow(nullptr));
    int x = -1, y = -1;
    EXPECT_FALSE(KZMNativeWindowFrameOrigin(nullptr, x, y));
    EXPECT_EQ(x, -1);
    if (!dlsym(RTLD_DEFAULT, "gtk_window_iconify")) {
        int notAWidget = 0;
        EXPECT_FALSE(KZMMinimizeNativeWindow(&notAWidget)) << "without GTK in the process nothing is asked";
    }
}

TEST_F(UnderWindowManager, MinimiseIconifiesTheTopLevelWindow)
{
    gtk.showAll(window);
    auto iconified = [&] {
        void* gdkWindow = gtk.widgetGetWindow(window);
        return gdkWindow && (gtk.windowGetState(gdkWindow) & kGdkWindowStateIconified) != 0;
    };
    gtk.RunUntil([] { return false; }, 0.5);
    ASSERT_FALSE(iconified());

    // The window itself, then a widget inside it: each minimises the window.
    for (void* handle : {window, inside}) {
        SCOPED_TRACE(handle == window ? "the window" : "a widget inside");
        ASSERT_TRUE(KZMMinimizeNativeWindow(handle));
        EXPECT_TRUE(gtk.RunUntil(iconified, 5.0)) << "the window manager did not iconify the window";
        gtk.deiconify(window);
        EXPECT_TRUE(gtk.RunUntil([&] { return !iconified(); }, 5.0));
    }
}

// The frame's corner as the window system has it: where the window was
// placed, decorations included (its client area lies below the title bar),
// and where the window manager moved it later. Nothing for a window that is
// not on the screen.
TEST_F(UnderWindowManager, FrameOriginIsTheFramesCornerOnTheScreen)
{
    int x = -1, y = -1;
    gtk.windowMove(window, 120, 90);
    EXPECT_FALSE(KZMNativeWindowFrameOrigin(window, x, y)) << "a window not shown yet has no place";
    EXPECT_EQ(x, -1);
    gtk.showAll(window);
    const auto at = [&](int wantX, int wantY) {
        return KZMNativeWindowFrameOrigin(window, x, y) && x == wantX && y == wantY;
    };
    // Under load openbox may report the frame's place before it has put its
    // decorations around the window: wait for both.
    int clientX = 0, clientY = 0;
    const auto framed = [&] {
        gtk.windowGetOrigin(gtk.widgetGetWindow(window), &clientX, &clientY);
        return clientY > 90;
    };
    EXPECT_TRUE(gtk.RunUntil([&] { return at(120, 90) && framed(); }, 10.0)) << x << ", " << y;
    EXPECT_GE(clientX, 120);
    EXPECT_GT(clientY, 90) << "the client area lies below the title bar";
    // A widget inside answers for its window.
    EXPECT_TRUE(KZMNativeWindowFrameOrigin(inside, x, y) && x == 120 && y == 90) << x << ", " << y;

    gtk.windowMove(window, 300, 210);
    EXPECT_TRUE(gtk.RunUntil([&] { return at(300, 210); }, 10.0)) << x << ", " << y;
}

}  // namespace
