// Entry point shared by every test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/threads/TThreadCruncher.h"
#include "support/TestGlobals.h"

// LeakSanitizer: the toolkit's system libraries (D-Bus and GLib, reached by
// GTK start-up, and fontconfig, reached when a frame is shown) keep
// process-lifetime allocations that are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libfontconfig.so\n";
}

namespace {

class ResetGlobalsAfterEachTest final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { ResetTestGlobals(); }
};

// scripts/test runs every window test on an X server of its own: it lists
// its servers to ctest as the resource "displays", and ctest tells the test
// which one it got as CTEST_RESOURCE_GROUP_<i>=displays and
// CTEST_RESOURCE_GROUP_<i>_DISPLAYS=id:<display number>,slots:1. That
// display replaces the inherited DISPLAY before the toolkit starts; without
// an allotment (ctest run by hand) the inherited one stays. False, with the
// reason, for an allotment that names no display.
bool UseAllottedDisplay(std::string& problem)
{
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    for (int group = 0; count && group < std::atoi(count); ++group) {
        const std::string prefix = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
        const char* type = std::getenv(prefix.c_str());
        if (!type || std::string(type) != "displays") continue;
        const char* given = std::getenv((prefix + "_DISPLAYS").c_str());
        const std::string allotment = given ? given : "";
        const std::string head = "id:";
        const size_t end = allotment.find(',');
        const std::string id = allotment.compare(0, head.size(), head) == 0
                                   ? allotment.substr(head.size(), end == std::string::npos ? end : end - head.size())
                                   : "";
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
            problem = prefix + "_DISPLAYS is \"" + allotment + "\", not id:<display number>,slots:1";
            return false;
        }
        setenv("DISPLAY", (":" + id).c_str(), 1);
        return true;
    }
    return true;
}

// Every test program has a home and a temporary folder of its own, removed
// when it ends, however it is started (ctest with or without the display
// pool, or by hand): the program keeps its settings file in the home, and a
// test run in the user's own home rewrote the user's settings. Beside other
// window tests, one also read another's half-written file (no run count in
// it, so the first-run driver notice came up as a real dialog and waited
// for a click). A test program started by one (the child of a death test
// in the "threadsafe" style runs the program again) keeps its parent's,
// which the parent removes: the two share files through them.
class PrivateHome {
public:
    bool Make(std::string& problem)
    {
        const char* parent = std::getenv(kVariable);
        const char* home = std::getenv("HOME");
        std::error_code error;
        if (parent && *parent && home && std::string(parent) == home && std::filesystem::is_directory(parent, error))
            return true;
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvix-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            problem = "cannot make a home folder from " + pattern;
            return false;
        }
        root_ = pattern;
        std::filesystem::create_directory(root_ + "/tmp", error);
        setenv(kVariable, root_.c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            unsetenv(variable);
        return true;
    }
    ~PrivateHome()
    {
        std::error_code error;
        if (!root_.empty()) std::filesystem::remove_all(root_, error);
    }

private:
    static constexpr const char* kVariable = "TARVIX_TEST_HOME";  // the home a test program made
    std::string root_;  // empty for a parent's home
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    PrivateHome home;
    if (std::string problem; !UseAllottedDisplay(problem) || !home.Make(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ResetGlobalsAfterEachTest);
    // TARVIX_TEST_SLOTS=n: the program's pool has n slots (1..32), as on a
    // machine with n processors, so the whole suite can be run on 1, 2 and 8
    // slots whatever this machine has. The pool lives to the end of the process.
    if (const char* slots = std::getenv("TARVIX_TEST_SLOTS")) {
        ThreadCruncher_Initialize();
        ThreadCruncher = new TThreadCruncher(std::atoi(slots));
    }
    return RUN_ALL_TESTS();
}
