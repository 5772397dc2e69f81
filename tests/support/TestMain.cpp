// Entry point shared by every test program.
#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
