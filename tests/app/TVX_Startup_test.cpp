#include "app/TVX_Startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/KZMErrors.h"
#include "core/KZMMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "core/KZMCoreHooks.h"

namespace fs = std::filesystem;

namespace {

struct Startup : testing::Test {
    // The test program lives inside the source tree: these start it as if it
    // were installed nowhere, so only the working folder counts.
    void SetUp() override { TOS::SetProgramFolder(""); }
    void TearDown() override
    {
        AssignOnThrowException(nullptr);
        TOS::SetProgramFolder(nullptr);
    }
    ScriptedOS scripted;
    TempFolder temp;
};

// Started anywhere but inside the installation, the program must say so
// and not start.
TEST_F(Startup, WithoutTheAnchorItRefusesWithTheMessage)
{
    if (AnyParentHoldsAnAnchor(temp.Root())) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    fs::create_directories(temp.Path("x/y"));
    WorkingDirectory here(temp.Path("x/y"));
    EXPECT_FALSE(TVX_StartCore());
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text,
              "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
              "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that "
              "you did not create a shortcut by accident )");
}

TEST_F(Startup, FromASubFolderOfTheInstallationItStartsThePool)
{
    temp.Write("x/Data/anchor.dat", "anchor");
    fs::create_directories(temp.Path("x/y/z"));
    {
        WorkingDirectory here(temp.Path("x/y/z"));
        ASSERT_TRUE(TVX_StartCore());
    }
    EXPECT_EQ(fs::equivalent(OS.GetMainPath(), temp.Path("x/")), true) << OS.GetMainPath();
    EXPECT_EQ(OS.GetMainPath().back(), '/');
    ASSERT_NE(ThreadCruncher, nullptr);
    EXPECT_EQ(ThreadCruncher->GetSlotCount(), OS.GetNumberOfCPUs());
    EXPECT_TRUE(scripted.boxes.empty());
    TVX_StopCore();
}

// The hook runs between the error box of KZMThrowException and the throw.
TEST_F(Startup, ErrorQuestionOkGoesOn)
{
    AssignOnThrowException(TVX_OnThrowException);
    try {
        KZMThrowException("Cannot read %s", "head.obj");
        FAIL() << "no exception";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "Cannot read head.obj");
    }
    ASSERT_EQ(scripted.boxes.size(), 3u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[1].caption, "Error...");
    EXPECT_EQ(scripted.boxes[1].text, "Cannot read head.obj");
    EXPECT_EQ(scripted.boxes[2].caption, "Confirm...");
    EXPECT_EQ(scripted.boxes[2].buttons, TOSButtons::OkCancel);
    EXPECT_EQ(scripted.boxes[2].defaultButton, TOSAnswer::Ok);
    EXPECT_EQ(scripted.boxes[2].text,
              "An error has occured. In most cases, you can skip past the error by clicking OK.\nTo exit the "
              "program immediately, please press cancel");
}

TEST_F(Startup, ErrorQuestionCancelEndsTheProgramWithAnErrorStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the pool's threads may run
    scripted.QueueAnswer(TOSAnswer::Ok);      // the error box
    scripted.QueueAnswer(TOSAnswer::Cancel);  // the question
    EXPECT_EXIT(TVX_OnThrowException("broken"), testing::ExitedWithCode(1), "");
}

// Off the GUI thread no box can be answered: the error goes back to the
// caller instead of ending the program.
TEST_F(Startup, ErrorQuestionIsNotAskedOffTheGuiThread)
{
    std::thread worker([] { TVX_OnThrowException("broken"); });
    worker.join();
    EXPECT_TRUE(scripted.boxes.empty());
}

}  // namespace
