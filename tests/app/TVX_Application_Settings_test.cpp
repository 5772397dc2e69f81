#include "app/TVX_Application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/TOS.h"
#include "support/CommaLocale.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const char* const kDriverNotice =
    "This software may not run properly with all video card drivers. If it does not run properly on this system, "
    "please upgrade to the latest drivers and try again. Most modern NVIDIA, ATI and Intel GPUs should be supported "
    "(with a few exceptions).";

struct Settings : testing::Test {
    Settings()
    {
        scripted.configFolder = config.Root();
        savedMainPath = OS.GetMainPath();
        install.Write("Data/anchor.dat", "anchor");
        for (const char* folder : {"Objects", "Images", "Projects", "My Maps", "Other"})
            fs::create_directories(install.Path(folder));
        OS.SetMainPath(install.Root());
    }
    ~Settings() override { OS.SetMainPath(savedMainPath); }

    std::string SettingsFile() const { return config.Path(".Tarvix/Tarvix_v5.ini"); }

    // Distinct values for every setting the file holds.
    void SetEverything(TVX_Application& app)
    {
        app.InterfaceBrightness = 0.75f;
        app.rescaleMenuFrame = true;
        app.doPromptforHotkeyAssignment = false;
        app.ContinuousZoom = true;
        app.TabletPressureVariesStrength = false;
        app.TabletPressureVariesPseudoSize = false;
        app.TabletPressureVariesDensity = true;
        app.TabletPressureVariesHardness = true;
        app.TabletSensitivity = 0.25f;
        app.MouseWheelSensitivity = 0.125f;
        app.TabletCutoff = 0.03f;
        app.ImportPath = install.Path("My Maps/");
        app.ExportPath = install.Path("Other/");
        app.ImagesPath = install.Path("Objects/");
        app.ProjectsPath = install.Path("Images/");
        app.AutoSaveFileName = "/elsewhere/Auto Save.tarvix";
        app.UserSearchPaths.Empty();
        app.UserSearchPaths.AddPath(install.Path("Data/").c_str(), false);
        app.UserSearchPaths.AddPath(install.Path("Other/").c_str(), true);
        app.RunCount = 7;
        app.Hints = false;
        app.UndoLimit = 2048;
        app.LoadDefaultProject = false;
    }

    // The file SetEverything gives, spelled out with the file's formats.
    std::string Expected() const
    {
        return "InterfaceBrightness\t0.75\n"
               "rescaleMenuFrame\t1\n"
               "doPromptforHotkeyAssignment\t0\n"
               "ContinuousZoom\t1\n"
               "TabletPressureVariesStrength\t0\n"
               "TabletPressureVariesPseudoSize\t0\n"
               "TabletPressureVariesDensity\t1\n"
               "TabletPressureVariesHardness\t1\n"
               "TabletSensitivity\t0.250000\n"
               "MouseWheelSensitivity\t0.125000\n"
               "TabletCutoff\t0.030000\n"
               "ImportPath\t" + install.Path("My Maps/") + "\n"
               "ExportPath\t" + install.Path("Other/") + "\n"
               "ImagesPath\t" + install.Path("Objects/") + "\n"
               "ProjectsPath\t" + install.Path("Images/") + "\n"
               "AutoSaveFileName\t/elsewhere/Auto Save.tarvix\n"
               "SearchPath\t" + install.Path("Data/") + "\n"
               "RecursiveSearchPath\t" + install.Path("Other/") + "\n"
               "RunCount\t7\n"
               "Hints\t0\n"
               "UndoLimit\t2048\n"
               "LoadDefaultProject\t0\n";
    }

    ScriptedOS scripted;
    TempFolder config;
    TempFolder install;
    TempFolder home;
    ScopedEnvironment homeVariable{"HOME", home.Root().c_str()};
    std::string savedMainPath;
};

// A new user's import, export and project dialogs open in their home folder,
// never in the installation (a folder they never work in, and one that an
// installed copy cannot write); the folders chosen then come back in the
// next run. The brush images are the installation's own.
TEST_F(Settings, UserFoldersStartInTheHomeFolder)
{
    {
        TVX_Application first("Tarvix");
        EXPECT_EQ(first.ImportPath, home.Root());
        EXPECT_EQ(first.ExportPath, home.Root());
        EXPECT_EQ(first.ProjectsPath, home.Root());
        EXPECT_EQ(first.ImagesPath, install.Path("Images/"));
        first.ImportPath = install.Path("My Maps/");
        first.ProjectsPath = install.Path("Other/");
    }
    TVX_Application second("Tarvix");
    EXPECT_EQ(second.ImportPath, install.Path("My Maps/"));
    EXPECT_EQ(second.ExportPath, home.Root());
    EXPECT_EQ(second.ProjectsPath, install.Path("Other/"));
}

// Every key is written in its place and format, read back under the same
// file name, and written again to the same bytes; numbers do not follow the
// user's locale.
TEST_F(Settings, RoundTripByteForByte)
{
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma locale" : "C locale");
        std::unique_ptr<CommaLocale> locale;
        if (comma) {
            locale = std::make_unique<CommaLocale>();
            if (!locale->Active()) GTEST_SKIP() << "no locale with a decimal comma";
        }
        TVX_Application app("Tarvix");
        SetEverything(app);
        app.SaveSettings();
        ASSERT_EQ(app.GetSettingsFileName(), SettingsFile());
        EXPECT_EQ(ReadWholeFile(SettingsFile()), Expected());

        // Every field elsewhere, then the file read back.
        app.InterfaceBrightness = 0.0f;
        app.rescaleMenuFrame = false;
        app.doPromptforHotkeyAssignment = true;
        app.ContinuousZoom = false;
        app.TabletPressureVariesStrength = app.TabletPressureVariesPseudoSize = true;
        app.TabletPressureVariesDensity = app.TabletPressureVariesHardness = false;
        app.TabletSensitivity = app.MouseWheelSensitivity = app.TabletCutoff = 0.0f;
        app.ImportPath = app.ExportPath = app.ImagesPath = app.ProjectsPath = "/";
        app.AutoSaveFileName.clear();
        app.UserSearchPaths.Empty();
        app.RunCount = 0;
        app.Hints = true;
        app.UndoLimit = 1;
        app.LoadDefaultProject = true;
        app.LoadSettings();
        EXPECT_FLOAT_EQ(app.InterfaceBrightness, 0.75f);
        EXPECT_TRUE(app.rescaleMenuFrame);
        EXPECT_FALSE(app.doPromptforHotkeyAssignment);
        EXPECT_FLOAT_EQ(app.TabletSensitivity, 0.25f);
        EXPECT_FLOAT_EQ(app.TabletCutoff, 0.03f);
        EXPECT_EQ(app.ImportPath, install.Path("My Maps/"));
        EXPECT_EQ(app.UserSearchPaths.Count(), 2);
        EXPECT_EQ(app.RunCount, 7);
        EXPECT_FALSE(app.Hints);
        EXPECT_EQ(app.UndoLimit, 2048);
        EXPECT_FALSE(app.LoadDefaultProject);
        app.SaveSettings();
        EXPECT_EQ(ReadWholeFile(SettingsFile()), Expected());
    }
}

// The run count goes up by one per run, under the one file name both
// directions use; a file that holds a count of 0 brings the drivers notice
// (a first run without any file does not).
TEST_F(Settings, RunCountCountsRuns)
{
    {
        TVX_Application first("Tarvix");
        EXPECT_EQ(first.RunCount, 1);
        EXPECT_TRUE(scripted.boxes.empty());
        EXPECT_EQ(first.AutoSaveFileName, config.Path(".Tarvix/AutoSave.tarvix"));
    }
    {
        TVX_Application second("Tarvix");
        EXPECT_EQ(second.RunCount, 2);
        EXPECT_TRUE(scripted.boxes.empty());
        // The data folder is listed once, from the file.
        ASSERT_EQ(second.UserSearchPaths.Count(), 1);
        EXPECT_EQ(second.UserSearchPaths.Get(0)->Path, install.Path("Data/"));
    }
    config.Write(".Tarvix/Tarvix_v5.ini", "RunCount\t0\n");
    TVX_Application third("Tarvix");
    EXPECT_EQ(third.RunCount, 1);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, kDriverNotice);
}

TEST_F(Settings, KeysAndValues)
{
    config.Write(".Tarvix/Tarvix_v5.ini",
                 "CONTINUOUSZOOM\t1\r\n"            // any case
                 "RescaleMenuFrame\t1\n"            // the toolkit's keys only exactly
                 "doPromptforHotkeyAssignment\t0\n"
                 "ImportPath\t/no/such/folder/\n"   // a missing folder is ignored
                 "ProjectsPath\t  " + install.Path("My Maps") + "  \n"  // blanks inside are kept, a slash added
                 "UndoLimit\t-5\n"
                 "RunCount\t3\n"
                 "Unknown\t99\n"
                 "SearchPath\t" + install.Path("Other") + "\n"
                 "SearchPath\t" + install.Path("OTHER/") + "\n"  // the same folder in other letters
                 "TabletSensitivity\t0,5\n");         // a comma ends the number
    TVX_Application app("Tarvix");
    EXPECT_TRUE(app.ContinuousZoom);
    EXPECT_FALSE(app.rescaleMenuFrame);
    EXPECT_FALSE(app.doPromptforHotkeyAssignment);
    EXPECT_EQ(app.ImportPath, home.Root());
    EXPECT_EQ(app.ProjectsPath, install.Path("My Maps/"));
    EXPECT_EQ(app.UndoLimit, 0);
    EXPECT_EQ(app.RunCount, 4);
    EXPECT_FLOAT_EQ(app.TabletSensitivity, 0.0f);
    ASSERT_EQ(app.UserSearchPaths.Count(), 2);
    EXPECT_EQ(app.UserSearchPaths.Get(0)->Path, install.Path("Other/"));
    EXPECT_EQ(app.UserSearchPaths.Get(1)->Path, install.Path("Data/"));
    EXPECT_TRUE(scripted.boxes.empty());
}

// Without a file of its own the earlier product's settings are taken over,
// from its settings folder beside this one.
TEST_F(Settings, TakesOverTheEarlierProductsFile)
{
    config.Write(".Velmora/Velmora_v1.ini", "RunCount\t5\nHints\t0\n");
    TVX_Application app("Tarvix");
    EXPECT_EQ(app.RunCount, 6);
    EXPECT_FALSE(app.Hints);
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_NE(ReadWholeFile(SettingsFile()).find("RunCount\t6\n"), std::string::npos);
}

TEST_F(Settings, LocateFile)
{
    install.Write("Data/Maps/deep/Skin.png", "x");
    install.Write("Objects/Head.obj", "x");
    TVX_Application app("Tarvix");
    app.UserSearchPaths.AddPath(install.Path("Data/Maps/").c_str(), true);

    std::string absolute = install.Path("Objects/Head.obj");
    EXPECT_TRUE(app.LocateFile(absolute, false, nullptr));
    EXPECT_EQ(absolute, install.Path("Objects/Head.obj"));

    std::string relative = "Objects/Head.obj";
    EXPECT_TRUE(app.LocateFile(relative, false, nullptr));
    EXPECT_EQ(relative, install.Path("Objects/Head.obj"));

    std::string bare = "Skin.png";
    EXPECT_TRUE(app.LocateFile(bare, false, nullptr));
    EXPECT_EQ(bare, install.Path("Data/Maps/deep/Skin.png"));

    std::string missing = "Nowhere.png";
    EXPECT_FALSE(app.LocateFile(missing, false, nullptr));
    EXPECT_TRUE(scripted.boxes.empty());
}

}  // namespace
