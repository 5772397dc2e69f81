// Entry point shared by every test program.
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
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
