// Linked into the test programs of the application floor and above: before
// every test the application installs its services for the lower floors
// (throw and dialog hooks, page-out on memory shortage, the viewport-worker
// stop, the material bridge of the OBJ reader) through the composition
// root's own call. The test main resets them with every other hook after
// each test (ResetTestGlobals), so a test that replaces one affects no other.
#include <gtest/gtest.h>

#include "app/TVX_InstallHooks.h"

namespace {

class InstallApplicationHooks final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { TVX_InstallApplicationHooks(); }
};

// Registered while the program's statics are built, before the test main
// runs; the listener list belongs to gtest from then on.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new InstallApplicationHooks);
    return true;
}();

}  // namespace
