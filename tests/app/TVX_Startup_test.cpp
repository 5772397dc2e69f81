#include "app/TVX_Startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/TVX_AppHooks.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMErrors.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Startup : testing::Test {
    // The test program belongs to the source tree: these start it as if it
    // were installed nowhere, so only the working folder counts.
    void SetUp() override
    {
        TOS::SetProgramFolder("");
        TOS::SetInstallationFolder("");
    }
    void TearDown() override
    {
        AssignOnThrowException(nullptr);
        OS.OnDialogOpen = nullptr;
        OS.OnDialogClose = nullptr;
        OS.SetMainPath(savedMainPath);
        TOS::SetProgramFolder(nullptr);
        TOS::SetInstallationFolder(nullptr);
    }
    ScriptedOS scripted;
    TempFolder temp;
    std::string savedMainPath = OS.GetMainPath();
};

// Started anywhere but inside the installation, with no installation where
// the build was configured either (an executable copied to another machine),
// the program must say so, name where it looked and not start.
TEST_F(Startup, WithoutTheAnchorItRefusesWithTheMessage)
{
    if (AnyParentHoldsAnAnchor(temp.Root())) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    fs::create_directories(temp.Path("x/y"));
    fs::create_directories(temp.Path("gone"));
    TOS::SetInstallationFolder(temp.Path("gone").c_str());
    const std::string here = fs::canonical(temp.Path("x/y")).string() + "/";
    const std::string gone = temp.Path("gone") + "/";
    WorkingDirectory working(temp.Path("x/y"));
    EXPECT_FALSE(TVX_InitializeCoreModules());
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text,
              "Please execute this application from within it's proper folder.\n\n( hint, there should be several "
              "sub-folders, including one called 'Data'. Also if you copied this executable manually, be sure that "
              "you did not create a shortcut by accident )\n\nSearched for Data/anchor.dat in:\n" +
                  here + " and the folders above it\n" + gone);
}

// A program built outside its source tree: nothing above its folder or the
// working folder, the installation where the build was configured.
TEST_F(Startup, FromAnUnrelatedFolderItFindsTheConfiguredInstallation)
{
    if (AnyParentHoldsAnAnchor(temp.Root())) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    temp.Write("source/Data/anchor.dat", "anchor");
    fs::create_directories(temp.Path("elsewhere"));
    TOS::SetInstallationFolder(temp.Path("source").c_str());
    {
        WorkingDirectory here(temp.Path("elsewhere"));
        ASSERT_TRUE(TVX_InitializeCoreModules());
    }
    EXPECT_TRUE(fs::equivalent(OS.GetMainPath(), temp.Path("source/"))) << OS.GetMainPath();
    EXPECT_TRUE(scripted.boxes.empty());
}

TEST_F(Startup, FromASubFolderOfTheInstallationItFindsTheInstallation)
{
    temp.Write("x/Data/anchor.dat", "anchor");
    fs::create_directories(temp.Path("x/y/z"));
    {
        WorkingDirectory here(temp.Path("x/y/z"));
        ASSERT_TRUE(TVX_InitializeCoreModules());
    }
    EXPECT_TRUE(fs::equivalent(OS.GetMainPath(), temp.Path("x/"))) << OS.GetMainPath();
    EXPECT_EQ(OS.GetMainPath().back(), '/');
    EXPECT_TRUE(scripted.boxes.empty());
}

// A failed self-test stops the start with the test's own message.
TEST_F(Startup, AFailingSelfTestRefusesWithItsMessage)
{
    temp.Write("Data/anchor.dat", "anchor");
    int runs = 0;
    TVX_AssignTechnicalTests([&runs](std::string& message) {
        ++runs;
        message = "The OpenGL test failed: no double buffering";
        return false;
    });
    WorkingDirectory here(temp.Root());
    EXPECT_FALSE(TVX_InitializeCoreModules());
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text, "The OpenGL test failed: no double buffering");
}

// Without a current OpenGL context there are no strings to read: nothing
// is called and the answer is no.
TEST_F(Startup, TestOpenGLWithoutAContextReadsNothing)
{
    EXPECT_FALSE(TestOpenGL());
}

// The screen check: at least 800 x 600; the window takes 80% of the width
// and the smaller of 80% of the height and that width.
TEST_F(Startup, ScreenCheck)
{
    struct Case {
        int width, height;
        bool accepted;
        int windowWidth, windowHeight;
    };
    const Case cases[] = {
        {799, 1200, false, 0, 0},   {1600, 599, false, 0, 0},   {0, 0, false, 0, 0},
        {800, 600, true, 640, 480}, {1000, 2000, true, 800, 800}, {2560, 1440, true, 2048, 1152},
        {1001, 1001, true, 800, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        scripted.boxes.clear();
        TVX_MainWindow_DefaultWidth = 700;
        TVX_MainWindow_DefaultHeight = 512;
        TVX_AssignScreenSize([c](int& w, int& h) {
            w = c.width;
            h = c.height;
            return true;
        });
        EXPECT_EQ(TVX_PreWindowCreationSetup(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(scripted.boxes.empty());
            EXPECT_EQ(TVX_MainWindow_DefaultWidth, c.windowWidth);
            EXPECT_EQ(TVX_MainWindow_DefaultHeight, c.windowHeight);
        } else {
            ASSERT_EQ(scripted.boxes.size(), 1u);
            EXPECT_EQ(scripted.boxes[0].caption, "Error...");
            EXPECT_EQ(scripted.boxes[0].text,
                      "The screen resolution must be at least 800x600 for this application to run properly.");
            EXPECT_EQ(TVX_MainWindow_DefaultWidth, 700);
            EXPECT_EQ(TVX_MainWindow_DefaultHeight, 512);
        }
    }
}

// Without a front end no screen is known: the module start-up stops at the
// screen check, before it needs the graphics or makes the application.
TEST_F(Startup, ModulesStopAtTheScreenCheckWithoutAFrontEnd)
{
    int events = 0;
    TVX_AssignInitializeEvents([&events] { ++events; });
    EXPECT_FALSE(TVX_InitializeModules("Tarvix"));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(App, nullptr);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text,
              "The screen resolution must be at least 800x600 for this application to run properly.");
    CleanMathLookupTables();
}

// The whole start-up on this installation's own Data folder, headless: the
// interface graphics come from the generated archive and the application
// object runs with its 24 managers.
TEST_F(Startup, StartsOnTheInstallationsDataFolder)
{
    {
        WorkingDirectory here(TARVIX_SOURCE_DIR);
        ASSERT_TRUE(TVX_InitializeCoreModules());
    }
    TVX_AssignScreenSize([](int& w, int& h) {
        w = 1600;
        h = 1200;
        return true;
    });
    // The settings folder is the scripted back end's, inside the private
    // temporary folder; the first run's notice box is answered there.
    ASSERT_TRUE(TVX_InitializeModules("Tarvix"));
    ASSERT_NE(App, nullptr);
    EXPECT_EQ(TVX_MainWindow_DefaultWidth, 1280);
    EXPECT_EQ(TVX_MainWindow_DefaultHeight, 960);
    ASSERT_NE(App->GetWorkerManager(), nullptr);
    EXPECT_EQ(App->GetWorkerManager()->Managers.Count(), 24);
    EXPECT_NE(TVX_GL_GetTextureFromList("BrushTileTool"), nullptr);
    ASSERT_NE(App->LockTexture, nullptr);
    ASSERT_NE(App->MapDisabledTexture, nullptr);
    ASSERT_NE(App->NoMapAppliedTexture, nullptr);
    ASSERT_NE(App->NoUVMapTexture, nullptr);
    // Drawn without blending; all but the disabled-map picture lose their alpha.
    EXPECT_FALSE(App->LockTexture->blend);
    EXPECT_FALSE(App->LockTexture->hasAlpha);
    EXPECT_FALSE(App->NoMapAppliedTexture->hasAlpha);
    EXPECT_FALSE(App->NoUVMapTexture->hasAlpha);
    EXPECT_TRUE(App->MapDisabledTexture->hasAlpha);
    EXPECT_EQ(App->StartupProjectPath, OS.GetMainPath() + "Data/Default.tarvix");
    // The standard error stream is still open.
    EXPECT_GE(fputs("", stderr), 0);
    EXPECT_EQ(fflush(stderr), 0);
    delete App;
    TVX_GL_CleanupTextures();
    TVX_StopCore();
}

// Installed for OS with the application's other hooks of the lower floors.
TEST_F(Startup, DialogHooksSetTheIdleFunctionAside)
{
    TVX_InstallApplicationHooks();
    std::function<void()> idle = [] {};
    int redraws = 0, cursors = 0;
    TVX_AssignIdleFunction([&idle] { return idle; }, [&idle](std::function<void()> f) { idle = std::move(f); });
    TVX_AssignPostRedisplay([&redraws] { ++redraws; });
    TVX_AssignShowCursor([&cursors] { ++cursors; });
    OS.OnDialogOpen();
    EXPECT_FALSE(idle);
    EXPECT_EQ(cursors, 1);
    OS.OnDialogClose();
    EXPECT_TRUE(idle);
    EXPECT_EQ(redraws, 1);
    // Nothing was set aside: closing changes nothing.
    OS.OnDialogClose();
    EXPECT_EQ(redraws, 1);
}

// The application's throw hook runs between the error box of
// KZMThrowException and the throw.
TEST_F(Startup, ErrorQuestionOkGoesOn)
{
    TVX_InstallApplicationHooks();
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
