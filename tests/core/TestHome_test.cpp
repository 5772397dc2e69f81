// Every test program runs in a home and a temporary folder of its own
// (support/TestMain.cpp), however it is started: run in the account's home,
// a test that starts the program rewrites the user's settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "core/TOS.h"

namespace {

TEST(TestProgram, RunsInAHomeAndATemporaryFolderOfItsOwn)
{
    namespace fs = std::filesystem;
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(fs::is_directory(home)) << home;
    EXPECT_EQ(fs::path(home).filename().string().rfind("tarvix-test-", 0), 0u) << home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) == 0 && found && found->pw_dir &&
        fs::is_directory(found->pw_dir)) {
        EXPECT_NE(fs::canonical(home), fs::canonical(found->pw_dir));
    }
    // The program's folders follow the home, as on a fresh account.
    EXPECT_EQ(TOS::GetHomePath(), std::string(home) + "/");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        EXPECT_EQ(std::getenv(variable), nullptr) << variable;
    const char* temporary = std::getenv("TMPDIR");
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(std::string(temporary), std::string(home) + "/tmp");
    EXPECT_TRUE(fs::is_directory(temporary));
}

}  // namespace
