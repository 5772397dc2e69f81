// The start-up self-tests: they pass on this machine, a faulty fill on the
// worker pool is caught with the index in its message and reaches the core
// start-up through its hook, and a start never writes into the installation.
// That the program then ends with a non-zero status is shown on the built
// program (tests/program).
#include "legacy/TVX_Tests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/TVX_AppHooks.h"
#include "core/TOS.h"
#include "core/formats/TVX_gzip.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const char* const kDefaultMessage =
    "Invalid error message. Please make sure test function sets error message and returns true or false "
    "appropiately";

class SelfTests : public testing::Test {
protected:
    void TearDown() override
    {
        TVX_SetTechnicalTestFill({});
        OS.SetMainPath(savedMainPath);
    }
    ScriptedOS scripted;
    std::string savedMainPath = OS.GetMainPath();
};

// Every file below a folder with its size and mode.
std::set<std::string> Listing(const std::string& root)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto status = fs::status(entry.path());
        std::string line = entry.path().string() + " " + std::to_string(static_cast<int>(status.permissions()));
        if (entry.is_regular_file()) line += " " + std::to_string(entry.file_size());
        entries.insert(line);
    }
    return entries;
}

TEST_F(SelfTests, PassOnThisMachineAndKeepTheDefaultMessage)
{
    EXPECT_TRUE(TVX_8BitalignmentTest());
    EXPECT_TRUE(TVX_UnsignedCharRollAroundTest());
    EXPECT_TRUE(TVX_TestMultithreadedFunctions());
    EXPECT_TRUE(TVX_TestIntrinsicSquareRoot());
    EXPECT_TRUE(TVX_TestAbsFunctions());
    EXPECT_TRUE(TVX_PerformTechnicalTests());
    EXPECT_EQ(TVX_GetTechnicalTestErrorMessage(), kDefaultMessage);
    EXPECT_TRUE(scripted.boxes.empty());
}

// A fill that misses an element or writes a value a unit off must be
// caught, with the first bad index in the message.
TEST_F(SelfTests, AFaultyFillIsCaughtAtItsFirstBadIndex)
{
    struct Case {
        const char* name;
        TVX_FloatFill fill;
        const char* message;
    };
    const Case cases[] = {
        {"one element left out",
         [](float* d, float v, size_t n) {
             for (size_t i = 0; i < n; ++i) d[i] = v;
             d[1233] = 0.0f;  // element 1234 of the block
         },
         "memset_float_Multithread failed at point i = 1234"},
        {"the last element one unit off",
         [](float* d, float v, size_t n) {
             for (size_t i = 0; i < n; ++i) d[i] = v;
             d[n - 1] = std::nextafter(v, 100.0f);
         },
         "memset_float_Multithread failed at point i = 2097150"},
        {"nothing filled", [](float*, float, size_t) {}, "memset_float_Multithread failed at point i = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block is fresh memory: "nothing filled" must not pass by chance.
        TVX_SetTechnicalTestFill([&c](float* d, float v, size_t n) {
            for (size_t i = 0; i < n; ++i) d[i] = -7.0f;
            c.fill(d, v, n);
        });
        EXPECT_FALSE(TVX_TestMultithreadedFunctions());
        EXPECT_EQ(TVX_GetTechnicalTestErrorMessage(), c.message);
    }
}

// The core start-up runs the battery through its hook: a failure comes back
// with its message (start-up shows it and does not go on).
TEST_F(SelfTests, AFailedTestReachesTheCoreStartUpWithItsMessage)
{
    TVX_SetTechnicalTestFill([](float* d, float v, size_t n) {
        for (size_t i = 0; i < n; ++i) d[i] = v;
        d[99] = 1.0f;
    });
    TVX_InstallTechnicalTests();
    std::string message;
    EXPECT_FALSE(TVX_CallTechnicalTests(message));
    EXPECT_EQ(message, "memset_float_Multithread failed at point i = 100");
    EXPECT_TRUE(scripted.boxes.empty());  // the box is the core start-up's
    // A passing battery leaves the hook's message alone.
    TVX_SetTechnicalTestFill({});
    message = "untouched";
    EXPECT_TRUE(TVX_CallTechnicalTests(message));
    EXPECT_EQ(message, "untouched");
}

// The switch that lets the real program be started with a faulty pool.
TEST_F(SelfTests, TheFaultSwitchMakesTheThreadedFillFail)
{
    setenv("TARVIX_SELF_TEST_FAULT", "fill", 1);
    TVX_InstallTechnicalTests();
    unsetenv("TARVIX_SELF_TEST_FAULT");
    std::string message;
    EXPECT_FALSE(TVX_CallTechnicalTests(message));
    EXPECT_EQ(message, "memset_float_Multithread failed at point i = 1234");
    // Any other value changes nothing.
    TVX_SetTechnicalTestFill({});
    setenv("TARVIX_SELF_TEST_FAULT", "pool", 1);
    TVX_InstallTechnicalTests();
    unsetenv("TARVIX_SELF_TEST_FAULT");
    EXPECT_TRUE(TVX_CallTechnicalTests(message));
}

// A start from a read-only installation that ships the sample character
// leaves every file and folder as it was (no "Sample.cr2" beside it).
TEST_F(SelfTests, TheInstallationIsUnchangedAfterTheBattery)
{
    TempFolder install;
    install.Write("Data/anchor.dat", "anchor");
    const std::string plain = install.Write("plain.cr2", "{\nversion\n\t{\n\tnumber 4.01\n\t}\n}\n");
    install.Write("Data/Tests/.keep", "");
    ASSERT_TRUE(CompressGZipFile(install.Path("Data/Tests/Sample.crz").c_str(), plain.c_str()));
    fs::remove(plain);
    for (const char* folder : {"Data/Tests", "Data", ""}) chmod(install.Path(folder).c_str(), 0555);
    const std::set<std::string> before = Listing(install.Root());
    OS.SetMainPath(install.Root());

    EXPECT_TRUE(TVX_PerformTechnicalTests());
    EXPECT_EQ(Listing(install.Root()), before);
    EXPECT_FALSE(fs::exists(install.Path("Data/Tests/Sample.cr2")));
    for (const char* folder : {"Data/Tests", "Data", ""}) chmod(install.Path(folder).c_str(), 0755);
}

// The estimate is the processor's 12-bit one: close to 1 / sqrt(x), with a
// relative error under 1.5 x 2^-12 (the instruction's documented bound).
TEST(InverseSquareRoot, IsWithinTheEstimatesBound)
{
    for (float x : {0.1f, 0.25f, 1.0f, 2.0f, 4.0f, 10.0f, 99.99f, 100.09f, 12345.0f}) {
        SCOPED_TRACE(x);
        float estimate = x;
        KZMInverseSquareRoot_B(estimate);
        const double exact = 1.0 / std::sqrt(static_cast<double>(x));
        EXPECT_LE(std::fabs(estimate - exact) / exact, 1.5 / 4096.0);
    }
}

}  // namespace
