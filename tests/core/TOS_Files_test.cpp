#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// --- The line reader ---

std::vector<std::string> ReadAllLines(FILE* file, int size)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int guard = 0; guard < 1000; ++guard) {
        TOS::fgets(buffer.data(), size, file);
        if (buffer[0] == 0 && feof(file)) break;
        lines.emplace_back(buffer.data());
    }
    return lines;
}

// Every ending reads alike, NUL goes, bytes above 0x7F stay (UTF-8 names must
// survive), an over-long line comes back in pieces of size - 1.
TEST(TOSLineReader, FixtureFile)
{
    FILE* file = fopen(TARVIX_TEST_DATA "/core/line_endings.txt", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines = ReadAllLines(file, 16);
    fclose(file);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "caf\xc3\xa9 \xe9x", "0123456789abcde",
                                               "fghijklmnopqrst", "uvwxyzABCD", "last"}));
}

TEST(TOSLineReader, TableOfCases)
{
    using L = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string bytes;
        int size;
        L lines;
    } cases[] = {
        {"CRLF, LFCR, CR and no final ending", "a\r\nb\n\rc\rd", 100, L{"a", "b", "c", "d"}},
        {"two LF give an empty line", "a\n\nb\n", 100, L{"a", "", "b"}},
        {"two CR give an empty line", "a\r\rb", 100, L{"a", "", "b"}},
        {"CRLF CRLF", "a\r\n\r\nb", 100, L{"a", "", "b"}},
        {"NUL dropped", std::string("n\0ul\n", 5), 100, L{"nul"}},
        {"UTF-8 kept", "\xc3\xa9t\xc3\xa9\n\xe2\x82\xac", 100, L{"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"}},
        {"pieces of size - 1", "abcdefgh\nij", 4, L{"abc", "def", "gh", "ij"}},
        // A piece that ends right before the terminator takes it along: no
        // empty line appears that is not in the file.
        {"line of exactly size - 1", "abc\ndef\r\nghi\n\nx", 4, L{"abc", "def", "ghi", "", "x"}},
        {"empty file", "", 100, L{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
        if (bytes.empty()) file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAllLines(file, c.size), c.lines);
        fclose(file);
    }
}

TEST(TOSLineReader, SizeOneReadsNothing)
{
    std::string bytes = "abc\n";
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[1] = {'x'};
    EXPECT_EQ(TOS::fgets(buffer, 1, file), buffer);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ftell(file), 0);
    fclose(file);
}

// --- Installation folder and arguments ---

TEST(TOSStartup, ClimbsToTheFolderWithTheAnchor)
{
    TempFolder temp;
    const std::string root = fs::canonical(temp.Root()).string() + "/";
    fs::create_directories(root + "x/y/z");
    std::string anchor = temp.Write("x/Data/anchor.dat", "");
    std::string path;
    EXPECT_TRUE(TOS::FindMainPath("", root + "x/y/z", "", path));
    EXPECT_EQ(path, root + "x/");

    // The program's own folder comes first: a launch from elsewhere (a home
    // folder) still finds the installation beside the program.
    fs::create_directories(root + "home/Data");
    temp.Write("home/Data/anchor.dat", "");
    EXPECT_TRUE(TOS::FindMainPath(root + "x/y", root + "home", "", path));
    EXPECT_EQ(path, root + "x/");
    EXPECT_TRUE(TOS::FindMainPath(root + "nowhere", root + "home", "", path));
    EXPECT_EQ(path, root + "home/");

    // An anchor that is a folder, not a file, does not count.
    fs::remove(anchor);
    if (AnyParentHoldsAnAnchor(root)) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    fs::create_directories(root + "x/y/Data/anchor.dat");
    EXPECT_FALSE(TOS::FindMainPath("", root + "x/y/z", "", path));
    EXPECT_EQ(path, root + "x/y/z/");
}

// A program built outside its source tree (or copied out of it) finds no
// anchor above itself or the working folder: the installation folder fixed
// when the build was configured is tried last, as it is. The folders above
// the program and the working folder still come first, and a configured
// folder without the anchor leaves the start refused, the search named.
TEST(TOSStartup, FallsBackOnTheConfiguredInstallation)
{
    TempFolder temp;
    const std::string root = fs::canonical(temp.Root()).string() + "/";
    if (AnyParentHoldsAnAnchor(root)) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    fs::create_directories(root + "build/bin");
    fs::create_directories(root + "home");
    fs::create_directories(root + "source/Data/deeper");
    temp.Write("source/Data/anchor.dat", "");

    std::string path, searched;
    EXPECT_TRUE(TOS::FindMainPath(root + "build/bin", root + "home", root + "source", path, &searched));
    EXPECT_EQ(path, root + "source/");
    EXPECT_EQ(searched, "Searched for Data/anchor.dat in:\n" + root + "build/bin/ and the folders above it\n" + root +
                            "home/ and the folders above it\n" + root + "source/");

    // Not climbed: a folder below the installation is no installation.
    EXPECT_FALSE(TOS::FindMainPath(root + "build/bin", root + "home", root + "source/Data/deeper/", path, &searched));
    EXPECT_EQ(path, root + "home/");
    EXPECT_EQ(searched, "Searched for Data/anchor.dat in:\n" + root + "build/bin/ and the folders above it\n" + root +
                            "home/ and the folders above it\n" + root + "source/Data/deeper/");

    // An anchor above the program wins over the configured folder.
    temp.Write("build/Data/anchor.dat", "");
    EXPECT_TRUE(TOS::FindMainPath(root + "build/bin", root + "home", root + "source", path, &searched));
    EXPECT_EQ(path, root + "build/");
    EXPECT_EQ(searched, "Searched for Data/anchor.dat in:\n" + root + "build/bin/ and the folders above it");

    // A folder given twice is named once; an empty one is skipped.
    EXPECT_FALSE(TOS::FindMainPath(root + "home", root + "home", "", path, &searched));
    EXPECT_EQ(searched, "Searched for Data/anchor.dat in:\n" + root + "home/ and the folders above it");
}

// Started with neither the program's folder nor the working folder in an
// installation, start-up takes the configured one and says where it looked.
TEST(TOSStartup, StartUpUsesTheConfiguredInstallation)
{
    TempFolder temp;
    const std::string root = fs::canonical(temp.Root()).string() + "/";
    if (AnyParentHoldsAnAnchor(root)) GTEST_SKIP() << "a parent of the temporary folder holds Data/anchor.dat";
    fs::create_directories(root + "elsewhere");
    temp.Write("installed/Data/anchor.dat", "");
    std::string path;
    TOS::SetProgramFolder("");
    TOS::SetInstallationFolder((root + "installed").c_str());
    {
        WorkingDirectory inside(root + "elsewhere");
        TOS::GetMainPathOnStartup(path);
    }
    EXPECT_EQ(path, root + "installed/");
    EXPECT_TRUE(TOS::WasAnchorFound());
    EXPECT_EQ(TOS::GetMainPathSearch(), "Searched for Data/anchor.dat in:\n" + root +
                                            "elsewhere/ and the folders above it\n" + root + "installed/");
    TOS::SetInstallationFolder("");
    {
        WorkingDirectory inside(root + "elsewhere");
        TOS::GetMainPathOnStartup(path);
    }
    EXPECT_FALSE(TOS::WasAnchorFound());
    EXPECT_EQ(path, root + "elsewhere/");
    TOS::SetInstallationFolder(nullptr);
    TOS::SetProgramFolder(nullptr);
}

TEST(TOSStartup, StoresTheMainPathAndTheArguments)
{
    TempFolder temp;
    const std::string root = fs::canonical(temp.Root()).string() + "/";
    fs::create_directories(root + "sub");
    {
        // The source tree's Data folder holds the anchor: found from the
        // test program's folder when the build is inside the tree, else as
        // the installation folder fixed when the build was configured;
        // wherever the working directory is.
        WorkingDirectory inside(root + "sub");
        OS.OnApplicationStartup();
    }
    EXPECT_EQ(OS.GetMainPath(), fs::canonical(TARVIX_SOURCE_DIR).string() + "/");
    EXPECT_TRUE(TOS::WasAnchorFound());
    ASSERT_GE(OS.GetArgumentCount(), 1);
    EXPECT_NE(std::string(OS.GetArgument(0)).find("test_core"), std::string::npos);
    EXPECT_EQ(OS.GetArgument(OS.GetArgumentCount()), nullptr);
    OS.CleanArguments();
    EXPECT_EQ(OS.GetArgumentCount(), 0);
    EXPECT_EQ(OS.GetArgument(0), nullptr);
}

// --- Wildcards ---

TEST(TOSWildcard, TableOfCases)
{
    const std::string sixty(60, 'a');
    const char* sixtyAs = sixty.c_str();
    struct Case {
        const char *pattern, *text;
        int caseSensitive;
        bool match;
    } cases[] = {
        {"*.OBJ", "head.obj", 0, true},
        {"*.OBJ", "head.obj", 1, false},
        {"a?c", "abc", 0, true},
        {"a?c", "ac", 0, false},
        {"*", "", 0, true},
        {"", "", 0, true},
        {"", "a", 0, false},
        {"?", "", 0, false},
        {"**", "x", 0, true},
        {"a*", "a", 0, true},
        {"*b", "aab", 0, true},
        {"*b", "aba", 0, false},
        {"s2d_*", "S2D_Body.gz", 0, true},
        {"settings.ini", "Settings.INI", 0, true},
        {"*.*", "noextension", 0, false},
        {"*.*", "name.", 0, true},
        {"a*b*c", "axxbyyc", 0, true},
        {"a*b*c", "axxcyyb", 0, false},
        {"*a*a*a*a*a*a*a*a*b", sixtyAs, 0, false},  // no exponential search
        {"caf\xc3\xa9*", "caf\xc3\xa9.png", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOS::IsWildcardMatch(c.pattern, c.text, c.caseSensitive), c.match)
            << c.pattern << " | " << c.text << " | " << c.caseSensitive;
}

// --- Temporary names ---

bool TenCapitalsAndExtension(const std::string& path, const std::string& folder, const std::string& extension)
{
    if (path.compare(0, folder.size(), folder) != 0) return false;
    std::string name = path.substr(folder.size());
    if (name.size() != 10 + 1 + extension.size() || name.substr(10) != "." + extension) return false;
    for (int i = 0; i < 10; ++i)
        if (name[i] < 'A' || name[i] > 'Z') return false;
    return true;
}

// Other users may write to the folder (as to /tmp): how the test tells
// which folders the product must avoid, whatever TMPDIR is.
bool OthersMayWrite(const std::string& folder)
{
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH);
}

// A name in a folder that other users may write to could be guessed and
// planted by one of them; such names are made in the owner-only private
// folder instead. Whatever TMPDIR names (unset: /tmp; a folder of the user's
// own, 0700), a shared folder made here and /tmp are avoided, and the
// system's temporary path is avoided exactly when it is shared too.
TEST(TOSTemporaryNames, NeverInTheSharedTemporaryFolder)
{
    const std::string privateFolder = KZMPrivateTempFolder();
    ASSERT_FALSE(privateFolder.empty());
    std::string name;
    ASSERT_TRUE(OS.GetTemporaryFileNameInSystemTemp(name, "DAT"));
    EXPECT_TRUE(TenCapitalsAndExtension(name, privateFolder, "DAT")) << name;
    EXPECT_FALSE(TOS::FileExists(name.c_str()));  // not created

    TempFolder temp;
    const std::string shared = temp.Path("shared/");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // as /tmp is: everyone writes, sticky
    std::vector<std::string> avoided = {shared, shared.substr(0, shared.size() - 1)};
    if (OthersMayWrite("/tmp")) {
        avoided.push_back("/tmp");
        avoided.push_back("/tmp/");
    }
    std::string system;
    ASSERT_TRUE(OS.GetTemporaryPath(system));
    std::vector<std::string> used;
    (OthersMayWrite(system) ? avoided : used).push_back(system);
    for (const std::string& folder : avoided) {
        ASSERT_TRUE(OS.GetTemporaryFileName(name, folder.c_str(), "png"));
        EXPECT_TRUE(TenCapitalsAndExtension(name, privateFolder, "png")) << folder << " gave " << name;
    }
    for (const std::string& folder : used) {
        ASSERT_TRUE(OS.GetTemporaryFileName(name, folder.c_str(), "png"));
        EXPECT_TRUE(TenCapitalsAndExtension(name, folder, "png")) << folder << " gave " << name;
    }
}

TEST(TOSTemporaryNames, OwnFolderAndTakenNames)
{
    TempFolder temp;
    const std::string folder = temp.Root();
    std::string first, second;
    KZMSetRandomSeed(4242);
    // A folder without its "/" still gets the name inside it.
    ASSERT_TRUE(OS.GetTemporaryFileName(first, folder.substr(0, folder.size() - 1).c_str(), "tga"));
    EXPECT_TRUE(TenCapitalsAndExtension(first, folder, "tga")) << first;

    // The same draw again meets the now existing file and draws on.
    temp.Write(first.substr(folder.size()), "x");
    KZMSetRandomSeed(4242);
    ASSERT_TRUE(OS.GetTemporaryFileName(second, folder.c_str(), "tga"));
    EXPECT_NE(second, first);
    EXPECT_TRUE(TenCapitalsAndExtension(second, folder, "tga")) << second;
}

// --- Folders and files ---

TEST(TOSFiles, ExistsCopyRenameDeleteAndFolders)
{
    TempFolder temp;
    const std::string a = temp.Write("a.txt", "alpha");
    const std::string b = temp.Write("b.txt", "bravo");
    const std::string folder = temp.Path("folder");

    EXPECT_TRUE(TOS::FileExists(a.c_str()));
    EXPECT_FALSE(TOS::FileExists(temp.Root().c_str()));
    EXPECT_TRUE(TOS::DirectoryExists(temp.Root().c_str()));
    EXPECT_FALSE(TOS::DirectoryExists(a.c_str()));
    EXPECT_FALSE(TOS::FileExists(""));
    EXPECT_FALSE(TOS::FileExists(nullptr));

    // The destination comes first.
    EXPECT_TRUE(OS.OS_CopyFile(b.c_str(), a.c_str()));
    EXPECT_EQ(ReadWholeFile(b), "alpha");
    EXPECT_EQ(ReadWholeFile(a), "alpha");
    EXPECT_FALSE(OS.OS_CopyFile(b.c_str(), temp.Path("missing").c_str()));
    EXPECT_FALSE(OS.OS_CopyFile(a.c_str(), a.c_str()));  // never truncates the source
    EXPECT_EQ(ReadWholeFile(a), "alpha");

    // Renaming never overwrites.
    const std::string c = temp.Path("c.txt");
    temp.Write("b.txt", "bravo");
    EXPECT_FALSE(OS.RenameFile(b.c_str(), a.c_str()));
    EXPECT_EQ(ReadWholeFile(b), "bravo");
    EXPECT_TRUE(OS.RenameFile(c.c_str(), a.c_str()));
    EXPECT_FALSE(TOS::FileExists(a.c_str()));
    EXPECT_EQ(ReadWholeFile(c), "alpha");

    EXPECT_TRUE(OS.MakeFolder(folder.c_str()));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(OS.MakeFolder(folder.c_str()));

    EXPECT_FALSE(OS.OS_DeleteFile(folder.c_str()));  // files only
    EXPECT_TRUE(TOS::DirectoryExists(folder.c_str()));
    EXPECT_TRUE(OS.OS_DeleteFile(c.c_str(), true));
    EXPECT_FALSE(TOS::FileExists(c.c_str()));
    EXPECT_FALSE(OS.OS_DeleteFile(c.c_str()));
}

TEST(TOSFiles, MoveFileIsNotAvailable)
{
    ScriptedOS scripted;
    EXPECT_FALSE(OS.OS_MoveFile("a", "b"));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text, "TOS::MoveFile() has not been implemented (use wxRenameFile?)");
}

TEST(TOSFiles, CreateFileNameWithAppropiateExtension)
{
    struct Case {
        const char *name, *extension, *expected;
    } cases[] = {
        {"Head.OBJ", "obj", "Head.OBJ"},
        {"Head.mtl", "obj", "Head.obj"},
        {"picture", "png", "picture.png"},
        {"/my.maps/picture", "png", "/my.maps/picture.png"},
        {"/my.maps/picture.jpg", "png", "/my.maps/picture.png"},
        {"archive.tar.gz", "zip", "archive.tar.zip"},
        {"name", "", "name"},
        {"name.x", nullptr, "name.x"},
    };
    for (const Case& c : cases) {
        std::string out;
        TOS::CreateFileNameWithAppropiateExtension(out, c.name, c.extension);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// $HOME with a closing "/"; without it, the account's own entry.
TEST(TOSFolders, HomePath)
{
    {
        ScopedEnvironment variable("HOME", "/home/artist");
        EXPECT_EQ(TOS::GetHomePath(), "/home/artist/");
    }
    {
        ScopedEnvironment variable("HOME", "/");
        EXPECT_EQ(TOS::GetHomePath(), "/");
    }
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    std::string expected = account->pw_dir;
    AddLastSlashIfNecessary(expected);
    for (const char* unset : {"", static_cast<const char*>(nullptr)}) {
        ScopedEnvironment variable("HOME", unset);
        EXPECT_EQ(TOS::GetHomePath(), expected);
    }
}

TEST(TOSFolders, ApplicationDataFolder)
{
    ScriptedOS scripted;
    TempFolder temp;
    scripted.configFolder = temp.Path("home/config");
    mode_t previousMask = umask(022);
    std::string out;
    EXPECT_TRUE(OS.CreateApplicationDataFolder(out, ""));
    EXPECT_EQ(out, temp.Path("home/config/"));
    EXPECT_FALSE(TOS::DirectoryExists(out.c_str()));  // the bare folder is only named

    EXPECT_TRUE(OS.CreateApplicationDataFolder(out, "Tarvix"));
    EXPECT_EQ(out, temp.Path("home/config/.Tarvix/"));
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(temp.Path("home/config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(OS.CreateApplicationDataFolder(out, "Tarvix"));  // already there

    // A name is one folder, never a path elsewhere.
    std::string unchanged = out;
    EXPECT_FALSE(OS.CreateApplicationDataFolder(out, "../escape"));
    EXPECT_FALSE(OS.CreateApplicationDataFolder(out, ".."));
    EXPECT_EQ(out, unchanged);

    // A configuration folder that cannot be made is a failure, not a success.
    temp.Write("blocked", "a file");
    scripted.configFolder = temp.Path("blocked/config");
    EXPECT_FALSE(OS.CreateApplicationDataFolder(out, "Tarvix"));
    umask(previousMask);

    scripted.documentsFolder = "/home/artist/Documents";
    EXPECT_TRUE(OS.GetDocumentsPath(out));
    EXPECT_EQ(out, "/home/artist/Documents/");
    EXPECT_TRUE(OS.GetTemporaryPath(out));
    EXPECT_EQ(out.back(), '/');
    EXPECT_TRUE(TOS::DirectoryExists(out.c_str()));
    EXPECT_FALSE(OS.GetDesktopPathZ(out));
    EXPECT_EQ(out, "");
}

// --- Dialogs ---

struct TOSDialogs : testing::Test {
    ScriptedOS scripted;
    TempFolder start;
    std::string result = "stale";
    std::string folder = start.Root();
};

TEST_F(TOSDialogs, OpenDialogRequestAndRememberedFolder)
{
    std::vector<bool> inDialog;
    OS.OnDialogOpen = [&] { inDialog.push_back(TOS::IsInDialog()); };
    scripted.QueueFileChoice("/data/maps/head.obj");
    EXPECT_TRUE(OS.ExecuteOpenFileDialog(result, folder, "not shown", "obj", "default.obj", true));
    OS.OnDialogOpen = nullptr;
    EXPECT_EQ(result, "/data/maps/head.obj");
    EXPECT_EQ(folder, "/data/maps/");
    EXPECT_EQ(inDialog, std::vector<bool>{true});
    EXPECT_FALSE(TOS::IsInDialog());

    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    const TOSFileDialogRequest& request = scripted.fileDialogs[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.title, "Open");
    EXPECT_EQ(request.folder, start.Root());
    EXPECT_EQ(request.wildcard, "*.obj");
    EXPECT_EQ(request.defaultName, "default.obj");
    EXPECT_EQ(request.defaultExtension, "obj");

    // Without remembering, the folder stays; without an extension, any file.
    scripted.QueueFileChoice("/elsewhere/file.bin");
    EXPECT_TRUE(OS.ExecuteOpenFileDialog(result, folder, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(folder, "/data/maps/");
    EXPECT_EQ(scripted.fileDialogs[1].wildcard, "*.*");
    EXPECT_EQ(scripted.fileDialogs[1].defaultName, "");
    EXPECT_FALSE(OS.ExecuteOpenFileDialog(result, folder, nullptr, "", nullptr, true));  // cancelled
    EXPECT_EQ(scripted.fileDialogs[2].wildcard, "*.*");
    EXPECT_EQ(result, "");
    EXPECT_EQ(folder, "/data/maps/");
}

TEST_F(TOSDialogs, CancelLeavesAnEmptyResultAndTheFolder)
{
    EXPECT_FALSE(OS.ExecuteOpenFileDialog(result, folder, nullptr, "obj", nullptr, true));
    EXPECT_EQ(result, "");
    EXPECT_FALSE(OS.ExecuteSaveFileDialog(result, folder, nullptr, "png", nullptr, true));
    EXPECT_FALSE(OS.ExecuteOpenFileDialogMultipleTypes(result, folder, "*.png", nullptr, true, nullptr));
    EXPECT_FALSE(OS.ExecuteSaveFileDialogMultipleTypes(result, folder, "*.png", nullptr, true, nullptr));
    EXPECT_EQ(folder, start.Root());
    EXPECT_EQ(scripted.fileDialogs.size(), 4u);
}

// The saved name always carries the asked extension, as the user typed it
// when it is that extension in other letters; a '.' in a folder name is
// never taken for the file's extension.
TEST_F(TOSDialogs, SaveDialogExtensionRules)
{
    struct Case {
        const char* chosen;
        const char* expected;
    } cases[] = {
        {"picture.jpg", "picture.png"},
        {"picture", "picture.png"},
        {"picture.PNG", "picture.PNG"},
        {"picture.Png", "picture.Png"},
        {"/my.PNG/picture", "/my.PNG/picture.png"},
        {"/my.maps/picture", "/my.maps/picture.png"},
        {"/my.maps/picture.jpg", "/my.maps/picture.png"},
        {"/a/.hidden", "/a/.hidden.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        scripted.QueueFileChoice(c.chosen);
        EXPECT_TRUE(OS.ExecuteSaveFileDialog(result, folder, nullptr, "png", "Skin.jpg", false));
        EXPECT_EQ(result, c.expected);
        const TOSFileDialogRequest& request = scripted.fileDialogs.back();
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.title, "Save");
        EXPECT_EQ(request.wildcard, "*.png");
        EXPECT_EQ(request.defaultName, "Skin.png");
    }
    scripted.QueueFileChoice("/out.dir/x");
    EXPECT_TRUE(OS.ExecuteSaveFileDialog(result, folder, nullptr, "obj", nullptr, true));
    EXPECT_EQ(scripted.fileDialogs.back().defaultName, "");
    EXPECT_EQ(result, "/out.dir/x.obj");
    EXPECT_EQ(folder, "/out.dir/");
}

// A typed "out.cr2" in the CR2 dialog is written as "out.cr2", not "out.CR2".
TEST_F(TOSDialogs, TypedExtensionInOtherLettersIsKept)
{
    struct Case {
        const char *extension, *chosen, *expected;
    } cases[] = {
        {"CR2", "/work/out.cr2", "/work/out.cr2"},
        {"OBJ", "/work/figure.obj", "/work/figure.obj"},
        {"OBJ", "/work/figure", "/work/figure.OBJ"},
        {"OBJ", "/work/figure.cr2", "/work/figure.OBJ"},
        {"tarvix", "/work/First.TARVIX", "/work/First.TARVIX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        scripted.QueueFileChoice(c.chosen);
        EXPECT_TRUE(OS.ExecuteSaveFileDialog(result, folder, nullptr, c.extension, "", true));
        EXPECT_EQ(result, c.expected);
    }
}

// Before any folder was chosen, and for a folder that is gone, dialogs open
// in the home folder (never wherever the program happens to run); a chosen
// folder is where the next one opens.
TEST_F(TOSDialogs, DialogsStartInTheHomeFolderUntilAFolderIsChosen)
{
    TempFolder home;
    const std::string homeFolder = home.Root().substr(0, home.Root().size() - 1);  // $HOME has no closing "/"
    ScopedEnvironment variable("HOME", homeFolder.c_str());
    const std::string picked = start.Write("maps/skin.png", "");
    std::string remembered;
    scripted.QueueFileChoice(picked);
    EXPECT_TRUE(OS.ExecuteOpenFileDialogMultipleTypes(result, remembered, "*.png", nullptr, true, nullptr));
    EXPECT_EQ(remembered, start.Path("maps/"));
    EXPECT_FALSE(OS.ExecuteSaveFileDialog(result, remembered, nullptr, "png", nullptr, true));  // cancelled
    std::string gone = start.Path("removed/");
    EXPECT_FALSE(OS.ExecuteOpenFileDialog(result, gone, nullptr, "obj", nullptr, true));
    std::string empty;
    EXPECT_FALSE(OS.ExecuteSaveFileDialogMultipleTypes(result, empty, "*.png", nullptr, true, nullptr));
    ASSERT_EQ(scripted.fileDialogs.size(), 4u);
    EXPECT_EQ(scripted.fileDialogs[0].folder, home.Root());
    EXPECT_EQ(scripted.fileDialogs[1].folder, start.Path("maps/"));
    EXPECT_EQ(scripted.fileDialogs[2].folder, home.Root());
    EXPECT_EQ(scripted.fileDialogs[3].folder, home.Root());
    EXPECT_EQ(gone, start.Path("removed/"));  // only a choice moves the remembered folder
}

TEST_F(TOSDialogs, MultipleTypesKeepTheWildcardAndTheChosenName)
{
    const char* wildcard = "PNG files (*.png)|*.png|JPEG files (*.jpg)|*.jpg";
    int filterIndex = -7;
    scripted.QueueFileChoice("/maps/skin.jpg");
    EXPECT_TRUE(OS.ExecuteSaveFileDialogMultipleTypes(result, folder, wildcard, "skin.png", true, &filterIndex));
    EXPECT_EQ(result, "/maps/skin.jpg");
    EXPECT_EQ(folder, "/maps/");
    scripted.QueueFileChoice("/other/a.png");
    EXPECT_TRUE(OS.ExecuteOpenFileDialogMultipleTypes(result, folder, wildcard, nullptr, false, &filterIndex));
    EXPECT_EQ(result, "/other/a.png");
    EXPECT_EQ(folder, "/maps/");
    EXPECT_EQ(filterIndex, -7);
    ASSERT_EQ(scripted.fileDialogs.size(), 2u);
    EXPECT_TRUE(scripted.fileDialogs[0].save);
    EXPECT_FALSE(scripted.fileDialogs[1].save);
    for (const TOSFileDialogRequest& request : scripted.fileDialogs) {
        EXPECT_EQ(request.wildcard, wildcard);
        EXPECT_EQ(request.defaultExtension, "");
    }
    EXPECT_EQ(scripted.fileDialogs[0].defaultName, "skin.png");
}

TEST_F(TOSDialogs, OffTheMainThreadEveryDialogFails)
{
    scripted.QueueFileChoice("/x/y.png");
    scripted.QueueColour(1, 2, 3);
    bool any = false;
    float colour[3] = {0.25f, 0.5f, 0.75f};
    std::thread worker([&] {
        any |= OS.ExecuteOpenFileDialog(result, folder, nullptr, "png", nullptr, true);
        any |= OS.ExecuteSaveFileDialog(result, folder, nullptr, "png", nullptr, true);
        any |= OS.ExecuteOpenFileDialogMultipleTypes(result, folder, "*.png", nullptr, true, nullptr);
        any |= OS.ExecuteSaveFileDialogMultipleTypes(result, folder, "*.png", nullptr, true, nullptr);
        any |= OS.ExecuteColorDialog(colour, colour);
    });
    worker.join();
    EXPECT_FALSE(any);
    EXPECT_TRUE(scripted.fileDialogs.empty());
    EXPECT_TRUE(scripted.colourDialogInitials.empty());
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[2], 0.75f);
}

TEST_F(TOSDialogs, ColourDialog)
{
    std::vector<std::string> warnings;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });

    const float initial[3] = {0.5f, 1.2f, -0.1f};
    float colour[3] = {9, 9, 9};
    scripted.QueueColour(255, 0, 51);
    EXPECT_TRUE(OS.ExecuteColorDialog(colour, initial));
    EXPECT_EQ(scripted.colourDialogInitials.back(), (std::vector<unsigned char>{127, 255, 0}));
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.2f);

    // No valid colour: false, result unchanged.
    float kept[3] = {0.1f, 0.2f, 0.3f};
    EXPECT_FALSE(OS.ExecuteColorDialog(kept, initial));
    EXPECT_EQ(kept[1], 0.2f);

    // Shift held while closing throws the choice away, with a warning line.
    scripted.QueueColour(10, 20, 30);
    scripted.SetKeyDown(TOSKey::Shift, true);
    EXPECT_FALSE(OS.ExecuteColorDialog(kept, initial));
    scripted.SetKeyDown(TOSKey::Shift, false);
    EXPECT_EQ(kept[0], 0.1f);
    EXPECT_EQ(warnings, std::vector<std::string>{"Cancelled choosing color (SHIFT key held when closing)"});
    OS.AssignOnWarningMessage(nullptr);
}

// --- Finding a missing file ---

struct TOSLocateFile : testing::Test {
    ScriptedOS scripted;
    TempFolder temp;
    const char* question = "The file 'head.obj' cannot be found. Do you want to find it now?";
};

TEST_F(TOSLocateFile, EmptyExistingAndSearchFolder)
{
    std::string path;
    EXPECT_FALSE(OS.LocateFile(path, temp.Root().c_str(), nullptr));
    path = temp.Write("here.obj", "v");
    EXPECT_TRUE(OS.LocateFile(path, nullptr, nullptr));
    EXPECT_EQ(path, temp.Path("here.obj"));

    // Found by name in the search folder, with or without its final "/".
    const std::string found = temp.Write("library/head.obj", "v");
    for (std::string searchFolder : {temp.Path("library"), temp.Path("library/")}) {
        path = "/gone/away/head.obj";
        EXPECT_TRUE(OS.LocateFile(path, searchFolder.c_str(), nullptr));
        EXPECT_EQ(path, found);
    }
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_TRUE(scripted.fileDialogs.empty());
}

TEST_F(TOSLocateFile, QuestionAnswers)
{
    std::string path = "/gone/away/head.obj";
    // Yes/No with No as the default.
    EXPECT_FALSE(OS.LocateFile(path, temp.Root().c_str(), nullptr));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, question);
    EXPECT_EQ(scripted.boxes[0].buttons, TOSButtons::YesNo);
    EXPECT_EQ(scripted.boxes[0].defaultButton, TOSAnswer::No);
    EXPECT_EQ(path, "/gone/away/head.obj");

    // With a cancel flag: Yes/No/Cancel; Cancel sets it, No does not.
    bool cancelled = false;
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(OS.LocateFile(path, temp.Root().c_str(), &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(scripted.boxes[1].buttons, TOSButtons::YesNoCancel);
    scripted.QueueAnswer(TOSAnswer::Cancel);
    EXPECT_FALSE(OS.LocateFile(path, temp.Root().c_str(), &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(scripted.fileDialogs.empty());
}

TEST_F(TOSLocateFile, YesOpensTheDialogInTheSearchFolder)
{
    const std::string chosen = temp.Write("picked/head2.obj", "v");
    std::string path = "/gone/away/head.obj";
    std::string searchFolder = temp.Path("search/");
    temp.Write("search/other.obj", "v");
    scripted.QueueAnswer(TOSAnswer::Yes);
    scripted.QueueFileChoice(chosen);
    EXPECT_TRUE(OS.LocateFile(path, searchFolder.c_str(), nullptr));
    EXPECT_EQ(path, chosen);
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].folder, searchFolder);
    EXPECT_EQ(scripted.fileDialogs[0].defaultName, "head.obj");
    EXPECT_EQ(scripted.fileDialogs[0].wildcard, "*.*");
    EXPECT_EQ(scripted.fileDialogs[0].title, "Open");

    // A chosen name that does not exist, or a cancelled dialog, is a failure.
    path = "/gone/away/head.obj";
    scripted.QueueAnswer(TOSAnswer::Yes);
    scripted.QueueFileChoice(temp.Path("nothing.obj"));
    EXPECT_FALSE(OS.LocateFile(path, searchFolder.c_str(), nullptr));
    path = "/gone/away/head.obj";
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_FALSE(OS.LocateFile(path, searchFolder.c_str(), nullptr));
    EXPECT_EQ(path, "");
}

// --- Folder walks ---

struct TOSWalk : testing::Test {
    TempFolder temp;
    std::string root;
    void SetUp() override
    {
        root = temp.Root();
        temp.Write("b.txt", "");
        temp.Write("a.png", "");
        temp.Write("Sub1/x.png", "");
        temp.Write("Sub1/Deep/y.PNG", "");
        temp.Write("Sub2/.hidden", "");
        temp.Write(".dotdir/z.txt", "");
    }
};

// Sub-folders first (announced, then walked), then the folder's own files;
// leave is called for the previous folder before the next is announced and
// once at the end.
TEST_F(TOSWalk, RecurseFoldersReportsInWalkOrder)
{
    std::vector<std::string> events;
    int marker = 0;
    void* seenData = nullptr;
    auto enter = [&](const char* folder, void* data) {
        events.push_back("enter " + std::string(folder).substr(root.size()));
        seenData = data;
    };
    auto leave = [&](const char* folder, void*) { events.push_back("leave " + std::string(folder).substr(root.size())); };
    auto file = [&](const char* folder, const char* name, void*) {
        events.push_back("file " + std::string(folder).substr(root.size()) + "|" + name);
    };
    EXPECT_TRUE(OS.RecurseFolders("*.*", root.c_str(), false, enter, leave, file, &marker));
    EXPECT_EQ(seenData, &marker);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "enter .dotdir/", "file .dotdir/|z.txt",
                          "leave .dotdir/", "enter Sub1/",
                          "leave Sub1/", "enter Sub1/Deep/", "file Sub1/Deep/|y.PNG",
                          "file Sub1/|x.png",
                          "leave Sub1/Deep/", "enter Sub2/", "file Sub2/|.hidden",
                          "file |a.png", "file |b.txt",
                          "leave Sub2/",
                      }));

    events.clear();
    EXPECT_FALSE(OS.RecurseFolders("*", temp.Path("missing").c_str(), true, enter, leave, file, nullptr));
    EXPECT_TRUE(events.empty());
}

TEST_F(TOSWalk, FindFileAndFindFiles)
{
    std::string result = "stale";
    EXPECT_TRUE(OS.FindFile("*.png", root.c_str(), result, true));
    EXPECT_EQ(result, root + "Sub1/Deep/y.PNG");
    EXPECT_TRUE(OS.FindFile("*.PNG", root.substr(0, root.size() - 1).c_str(), result, false));
    EXPECT_EQ(result, root + "a.png");
    EXPECT_FALSE(OS.FindFile("*.obj", root.c_str(), result, true));
    EXPECT_EQ(result, "");
    EXPECT_FALSE(OS.FindFile("*", temp.Path("missing").c_str(), result, true));

    KZMList<char*> list;
    EXPECT_TRUE(OS.FindFiles("*.png", root.c_str(), &list, true));
    std::vector<std::string> found;
    for (char* path : list.items) found.push_back(path);
    EXPECT_EQ(found, (std::vector<std::string>{root + "Sub1/Deep/y.PNG", root + "Sub1/x.png", root + "a.png"}));
    EXPECT_TRUE(OS.FindFiles("?.txt", root.c_str(), &list, false));
    EXPECT_STREQ(list.items.back(), (root + "b.txt").c_str());
    EXPECT_EQ(list.Count(), 4);
    EXPECT_FALSE(OS.FindFiles("*.obj", root.c_str(), &list, true));
    EXPECT_EQ(list.Count(), 4);
    for (char*& path : list.items) KZMFreeString(path);
}

// A folder link that points back up must not walk forever.
TEST_F(TOSWalk, LinkLoopsEnd)
{
    fs::create_directory_symlink(root, root + "Sub2/loop");
    int files = 0;
    EXPECT_TRUE(OS.RecurseFolders("*", root.c_str(), true, nullptr, nullptr,
                                  [&](const char*, const char*, void*) { ++files; }, nullptr));
    EXPECT_EQ(files, 6);
    KZMList<char*> list;
    EXPECT_TRUE(OS.FindFiles("*.png", root.c_str(), &list, true));
    EXPECT_EQ(list.Count(), 3);
    for (char*& path : list.items) KZMFreeString(path);
}

}  // namespace
