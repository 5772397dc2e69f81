/*
 * Checks that the private temp folder and the files made in it are open to their owner alone, and
 * that removal takes the folder away.
 */
#include "core/memory/KZMTempFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

namespace {

TEST(KZMTempFiles, PrivateFolderAndFilesAreOwnerOnly)
{
    const std::string folder = KZMPrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        FILE* file = KZMCreatePrivateTempFile("DAT", path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
        EXPECT_EQ(path.substr(path.size() - 4), ".DAT");
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(fputs("data", file), 1);
        fclose(file);
        names.insert(path);
    }
    // The set drops duplicates, so 20 entries mean 20 distinct names.
    EXPECT_EQ(names.size(), 20u);
    // The files are closed but still there, so the removal must clear a folder that is not empty.
    KZMRemovePrivateTempFolder();
    EXPECT_NE(stat(folder.c_str(), &info), 0);
}

}  // namespace
