/*
 * Tests saves that either complete or leave the folder as it was, working on real files in a
 * temporary folder. Each test prepares files there, calls the save functions, then compares
 * contents, modes and the sorted list of names, so a leftover temporary file shows up as an extra
 * name. Write failures are provoked by a process-wide file size limit that lasts only for a scope.
 */
#include "core/KZMAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// Directory iteration has no fixed order, so the names are sorted to compare equal to a literal
// list. Folders and dangling links are listed too.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Lets the process write at most `bytes` bytes into any one file while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process; with it ignored, a write past the limit fails with
        // EFBIG, which the code under test can report.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }

private:
    struct rlimit saved {};
    void (*oldHandler)(int) = nullptr;
};

}  // namespace

// A save replaces the whole file, keeps its mode and leaves nothing else.
TEST(AtomicFile, ReplacesKeepingTheModeAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const std::string path = folder.Write("figure.cr2", "old text that is longer than the new one\n");
    // Under the common umask 022 a new file would get 0644, so 0640 shows that the old file's mode
    // was carried over.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(KZMReplaceFileAtomically(path, std::string("new\n")));
    EXPECT_EQ(ReadWholeFile(path), "new\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(folder.Root()), std::vector<std::string>{"figure.cr2"});

    // A new file takes the umask's mode.
    const mode_t mask = umask(027);
    // The umask can be read only by setting it, so the old value is put back before the save. A
    // mask of 022 gives 0666 & ~022 = 0644.
    umask(mask);
    ASSERT_TRUE(KZMReplaceFileAtomically(folder.Path("new.pz2"), std::string("x")));
    ASSERT_EQ(stat(folder.Path("new.pz2").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// A save that cannot be completed (the disk "fills" after 100 bytes, or the
// folder does not exist) leaves the old file byte for byte and no temporary file.
TEST(AtomicFile, AFailedSaveLeavesTheOldFileUntouched)
{
    TempFolder folder;
    const std::string path = folder.Write("figure.cr2", "the user's character\n");
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(KZMReplaceFileAtomically(path, std::string(1000, 'x')));
        EXPECT_FALSE(KZMCreateFileAtomically(folder.Path("other.cr2").c_str(), std::string(1000, 'x').data(), 1000));
    }
    EXPECT_EQ(ReadWholeFile(path), "the user's character\n");
    EXPECT_EQ(FilesIn(folder.Root()), std::vector<std::string>{"figure.cr2"});
    EXPECT_FALSE(KZMReplaceFileAtomically(folder.Path("missing/figure.cr2"), std::string("x")));
    EXPECT_FALSE(KZMReplaceFileAtomically(std::string(), std::string("x")));
}

// Creating never replaces: not a file, not a dangling link, not a folder.
TEST(AtomicFile, CreateRefusesEveryExistingName)
{
    TempFolder folder;
    const std::string existing = folder.Write("icon.png", "the user's own picture");
    std::filesystem::create_symlink(folder.Path("nowhere"), folder.Path("link.png"));
    std::filesystem::create_directory(folder.Path("folder.png"));
    for (const char* name : {"icon.png", "link.png", "folder.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(KZMCreateFileAtomically(folder.Path(name).c_str(), "new", 3));
    }
    EXPECT_EQ(ReadWholeFile(existing), "the user's own picture");
    // exists() follows links, so this would be true had a create written through link.png to its
    // target.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("nowhere")));

    ASSERT_TRUE(KZMCreateFileAtomically(folder.Path("fresh.png").c_str(), "new", 3));
    EXPECT_EQ(ReadWholeFile(folder.Path("fresh.png")), "new");

    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const std::string source = folder.Write("source.bin", std::string("\0\1\2", 3));
    EXPECT_TRUE(KZMCopyFileIfAbsent(folder.Path("copy.bin").c_str(), source.c_str()));
    EXPECT_EQ(ReadWholeFile(folder.Path("copy.bin")), std::string("\0\1\2", 3));
    EXPECT_FALSE(KZMCopyFileIfAbsent(existing.c_str(), source.c_str()));
    EXPECT_EQ(ReadWholeFile(existing), "the user's own picture");
    EXPECT_FALSE(KZMCopyFileIfAbsent(folder.Path("copy2.bin").c_str(), folder.Path("missing.bin").c_str()));
    EXPECT_EQ(FilesIn(folder.Root()), (std::vector<std::string>{"copy.bin", "folder.png", "fresh.png", "icon.png",
                                                                  "link.png", "source.bin"}));
}
