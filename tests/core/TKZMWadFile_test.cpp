/*
 * Checks writing and reading of archives that are plain runs of entries: a 256-byte name, a 4-byte
 * size and the content. A TKZMWadFile is opened for writing with Create and filled by the Push
 * methods, or opened with Open and read front to back by the Pop methods, which share one position
 * in the archive. WadEntry and EntryWithSize build raw bytes by hand, so the format is tested
 * apart from the writer. Failures show up as false results, cleared outputs and, for many of them,
 * a message recorded in scripted.boxes.
 */
#include "core/formats/TKZMWadFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

// One raw entry as it sits in an archive: the name padded to 256 bytes with
// zeros, the size little-endian, the content.
std::string WadEntry(const std::string& name, const std::string& content)
{
    // Content of 3 bytes gives a 256-byte name field, the size bytes 3, 0, 0, 0 and the content,
    // 263 bytes in all. A name of 256 characters or more would leave no zero at the end of the
    // field.
    std::string field = name;
    field.resize(256, '\0');
    const uint32_t size = uint32_t(content.size());
    for (int i = 0; i < 4; ++i) field += char((size >> (8 * i)) & 0xff);
    return field + content;
}

// Builds only the 260-byte header, so a test can claim a size that does not match the bytes it
// puts behind it.
std::string EntryWithSize(const std::string& name, uint32_t size)
{
    std::string field = name;
    field.resize(256, '\0');
    for (int i = 0; i < 4; ++i) field += char((size >> (8 * i)) & 0xff);
    return field;
}

// Covers zero, line breaks and bytes above 127, so a text-mode or zero-terminated copy of the
// content would show up as a difference.
std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    return bytes;
}

// Returns bare names without the folder. The set makes the result independent of the order in
// which the directory is listed, which is unspecified.
std::set<std::string> WadFilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

// The test framework builds a new fixture for every test, so the recorded boxes and the folder
// start fresh each time. Within one test the boxes add up until they are cleared.
struct WadFiles : testing::Test {
    ScriptedOS scripted;
    TempFolder folder;

    // Can be called repeatedly, since an existing folder is no error. The trailing slash matters:
    // PopFile puts the number and the name straight after the prefix, so without it the files
    // would land beside the folder as out0a.png.
    std::string OutFolder()
    {
        std::filesystem::create_directories(folder.Path("out"));
        return folder.Path("out/");
    }
};

TEST_F(WadFiles, WriteAndReadBack)
{
    const std::string icon = folder.Write("source/Icon.png", AllByteValues());
    const std::string empty = folder.Write("source/sub/empty.txt", "");
    const std::string archive = folder.Path("Graphics.dat");
    {
        TKZMWadFile wad;
        ASSERT_TRUE(wad.Create(archive.c_str()));
        EXPECT_TRUE(wad.PushFile(icon.c_str()));
        // Only the last part of the path is stored, so source/sub/empty.txt becomes the entry
        // empty.txt.
        EXPECT_TRUE(wad.PushFile(empty.c_str()));
        const char memory[] = "xyz";
        EXPECT_TRUE(wad.PushFileFromMemory("cursor.cur", memory, 3));
        EXPECT_TRUE(wad.Close());
    }
    // Nothing comes before, between or after the entries: 260 + 256, then 260 + 0, then 260 + 3
    // make 1039 bytes.
    EXPECT_EQ(ReadWholeFile(archive),
              WadEntry("Icon.png", AllByteValues()) + WadEntry("empty.txt", "") + WadEntry("cursor.cur", "xyz"));

    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    EXPECT_FALSE(wad.AtEnd());
    struct Expected {
        const char* name;
        std::string content;
    } expected[] = {{"Icon.png", AllByteValues()}, {"empty.txt", ""}, {"cursor.cur", "xyz"}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        std::string name;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(wad.PopFileToMemory(name, bytes));
        EXPECT_EQ(name, e.name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), e.content);
    }
    EXPECT_TRUE(wad.AtEnd());
    // The outputs start with old values to show that a failed pop clears them instead of leaving
    // the previous entry behind.
    std::string name = "stale";
    std::vector<unsigned char> bytes{1};
    EXPECT_FALSE(wad.PopFileToMemory(name, bytes));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(bytes.empty());

    // The same archive extracted to files: prefix, number, name.
    const std::string out = OutFolder();
    // Opening again on the same object goes back to the first entry, although the earlier reading
    // had reached the end.
    ASSERT_TRUE(wad.Open(archive.c_str()));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        std::string path;
        ASSERT_TRUE(wad.PopFile(out.c_str(), name, path));
        EXPECT_EQ(name, e.name);
        // The number counts up from 0 for each name separately, so every one of these different
        // names gets 0, as in 0Icon.png.
        EXPECT_EQ(path, out + "0" + e.name);
        EXPECT_EQ(ReadWholeFile(path), e.content);
    }
    std::string path = "stale";
    EXPECT_FALSE(wad.PopFile(out.c_str(), name, path));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(scripted.boxes.empty());
}

TEST_F(WadFiles, EmptyArchiveYieldsNothing)
{
    const std::string archive = folder.Write("empty.dat", "");
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    EXPECT_TRUE(wad.AtEnd());
    std::string name, path;
    // The string returned by OutFolder lives until the end of the full expression, so its c_str
    // stays valid during the call.
    EXPECT_FALSE(wad.PopFile(OutFolder().c_str(), name, path));
    EXPECT_TRUE(WadFilesIn(OutFolder()).empty());
    EXPECT_TRUE(scripted.boxes.empty());
}

// Same names get the next free number; an existing file is never overwritten.
TEST_F(WadFiles, DuplicateNamesGetTheNextFreeNumber)
{
    const std::string archive =
        folder.Write("dup.dat", WadEntry("a.png", "one") + WadEntry("a.png", "two") + WadEntry("a.png", "three"));
    const std::string out = OutFolder();
    folder.Write("out/1a.png", "already here");
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    std::string name, path;
    ASSERT_TRUE(wad.PopFile(out.c_str(), name, path));
    EXPECT_EQ(path, out + "0a.png");
    // The second a.png finds 0 taken by the first and 1 by the file placed beforehand, so it moves
    // on to 2; the third then gets 3.
    ASSERT_TRUE(wad.PopFile(out.c_str(), name, path));
    EXPECT_EQ(path, out + "2a.png");
    ASSERT_TRUE(wad.PopFile(out.c_str(), name, path));
    EXPECT_EQ(path, out + "3a.png");
    EXPECT_EQ(ReadWholeFile(out + "0a.png"), "one");
    EXPECT_EQ(ReadWholeFile(out + "1a.png"), "already here");
    EXPECT_EQ(ReadWholeFile(out + "2a.png"), "two");
    EXPECT_EQ(ReadWholeFile(out + "3a.png"), "three");
}

// Names from an archive become file names: anything that could leave the
// prefix's folder or hide in a listing is refused, and the entry is skipped so
// the ones after it still read.
TEST_F(WadFiles, UnsafeNamesAreRefusedAndSkipped)
{
    // A slash or backslash is refused anywhere in the name, and so are two dots in a row, even
    // inside a..b where they are no path step. The last four hold control characters: tab, line
    // feed, 0x7f and 0x1b.
    const std::string refused[] = {
        "../evil.png", "..", ".", "a/b.png", "/etc/passwd", "sub\\x.png", "a..b", std::string("tab\there"),
        "line\nbreak", std::string("\x7f"), std::string(1, '\x1b'),
    };
    for (const std::string& bad : refused) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TKZMWadFile::IsValidEntryName(bad));
        const std::string archive = folder.Write("bad.dat", WadEntry(bad, "payload") + WadEntry("good.png", "ok"));
        const std::string out = OutFolder();
        // The boxes outlive one round of the loop, so they are cleared to let the count of 1 below
        // speak for this name alone.
        scripted.boxes.clear();
        TKZMWadFile wad;
        ASSERT_TRUE(wad.Open(archive.c_str()));
        std::string name, path;
        EXPECT_FALSE(wad.PopFile(out.c_str(), name, path));
        EXPECT_TRUE(name.empty());
        EXPECT_TRUE(WadFilesIn(out).empty());
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].text, "The archive " + archive + " holds an entry with an unsafe name; it was skipped.");
        // The size field of the refused entry is still used to step over its 7 bytes of payload,
        // which puts this pop at the start of good.png.
        ASSERT_TRUE(wad.PopFile(out.c_str(), name, path));
        EXPECT_EQ(name, "good.png");
        EXPECT_EQ(ReadWholeFile(path), "ok");
        // The out folder is shared by all rounds, and the next one expects to find it empty after
        // its refusal.
        std::filesystem::remove(path);
    }
    // An empty name field is refused the same way.
    const std::string archive = folder.Write("bad.dat", WadEntry("", "x") + WadEntry("good.png", "ok"));
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    std::string name;
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(wad.PopFileToMemory(name, bytes));
    EXPECT_TRUE(wad.PopFileToMemory(name, bytes));
    EXPECT_EQ(name, "good.png");

    // 255 characters and the terminating zero just fill the 256-byte field. Spaces and single
    // dots, as in the next name, are allowed.
    const std::string longest(255, 'n');
    EXPECT_TRUE(TKZMWadFile::IsValidEntryName(longest));
    EXPECT_TRUE(TKZMWadFile::IsValidEntryName("Brush Tile Tool.v2.png"));
}

TEST_F(WadFiles, NameWithoutTerminatorEndsTheArchive)
{
    const std::string archive =
        folder.Write("noend.dat", std::string(256, 'n') + std::string(4, '\0') + WadEntry("good.png", "ok"));
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    std::string name, path;
    EXPECT_FALSE(wad.PopFile(OutFolder().c_str(), name, path));
    // Unlike an entry with a refused name, this one is not skipped: reading stops for good, and
    // good.png behind it is not reached.
    EXPECT_TRUE(wad.AtEnd());
    EXPECT_FALSE(wad.PopFile(OutFolder().c_str(), name, path));
    // Still one box after two failed pops, so the second pop reports nothing new.
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "The archive " + archive + " is damaged: an entry's name has no end.");
    EXPECT_TRUE(WadFilesIn(OutFolder()).empty());
}

// A size larger than what is left is refused before anything is allocated or created.
TEST_F(WadFiles, SizeBeyondTheArchiveIsRefusedFirst)
{
    // The header claims 4294967295 bytes while only the 4 of "tiny" follow.
    const std::string archive = folder.Write("huge.dat", EntryWithSize("big.png", 0xffffffffu) + "tiny");
    // Both ways of reading must refuse the entry, each on a newly opened archive with the boxes
    // cleared.
    for (bool toMemory : {true, false}) {
        SCOPED_TRACE(toMemory);
        scripted.boxes.clear();
        TKZMWadFile wad;
        ASSERT_TRUE(wad.Open(archive.c_str()));
        std::string name, path;
        std::vector<unsigned char> bytes;
        EXPECT_FALSE(toMemory ? wad.PopFileToMemory(name, bytes) : wad.PopFile(OutFolder().c_str(), name, path));
        EXPECT_TRUE(wad.AtEnd());
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].text, "The archive " + archive + " is damaged: an entry is cut short.");
        EXPECT_TRUE(WadFilesIn(OutFolder()).empty());
    }
}

// Every prefix of a two-entry archive: the whole entries come out, the cut one
// fails with a message (none when the cut falls between entries) and leaves no file.
TEST_F(WadFiles, TruncationSweep)
{
    // The entries take 260 + 5 = 265 and 260 + 3 = 263 bytes, so the sweep runs over the lengths 0
    // to 528.
    const std::string first = WadEntry("one.png", "12345"), second = WadEntry("two.png", "abc");
    const std::string whole = first + second;
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string archive = folder.Write("cut.dat", whole.substr(0, length));
        // Each length gets its own folder, so the files counted below come from this cut alone and
        // the numbering starts at 0.
        const std::string out = folder.Path("cut" + std::to_string(length) + "/");
        std::filesystem::create_directories(out);
        scripted.boxes.clear();
        TKZMWadFile wad;
        ASSERT_TRUE(wad.Open(archive.c_str()));
        std::string name, path;
        int popped = 0;
        while (wad.PopFile(out.c_str(), name, path)) ++popped;
        // A length of 264 gives no entry, 265 to 527 give one, and 528 gives both.
        const int complete = length >= whole.size() ? 2 : (length >= first.size() ? 1 : 0);
        EXPECT_EQ(popped, complete);
        EXPECT_EQ(WadFilesIn(out).size(), size_t(complete));
        const bool boundary = length == 0 || length == first.size() || length == whole.size();
        // The cut entry raises its one box on the pop that ends the loop. At 0, 265 and 528 the
        // archive ends cleanly between entries, so that last pop fails silently.
        EXPECT_EQ(scripted.boxes.size(), boundary ? 0u : 1u);

        // The second reading goes to memory and must find the same number of whole entries as the
        // extraction did.
        ASSERT_TRUE(wad.Open(archive.c_str()));
        std::vector<unsigned char> bytes;
        popped = 0;
        while (wad.PopFileToMemory(name, bytes)) ++popped;
        EXPECT_EQ(popped, complete);
        std::filesystem::remove_all(out);
    }
}

TEST_F(WadFiles, PushRefusals)
{
    const std::string archive = folder.Path("out.dat");
    TKZMWadFile wad;
    const std::string good = folder.Write("good.png", "ok");
    EXPECT_FALSE(wad.PushFile(good.c_str()));  // no archive open
    ASSERT_TRUE(wad.Create(archive.c_str()));
    EXPECT_FALSE(wad.PushFile(folder.Path("missing.png").c_str()));
    EXPECT_FALSE(wad.PushFile(folder.Root().c_str()));  // a folder
    // A source that cannot be read gives only false, with no box. The refused names below do raise
    // one each, which makes the three.
    EXPECT_TRUE(scripted.boxes.empty());

    const std::string badName = folder.Write("bad\nname.png", "x");
    EXPECT_FALSE(wad.PushFile(badName.c_str()));
    EXPECT_FALSE(wad.PushFileFromMemory("../up.png", "x", 1));
    EXPECT_FALSE(wad.PushFileFromMemory(std::string(256, 'n').c_str(), "x", 1));  // no room for the terminator
    EXPECT_EQ(scripted.boxes.size(), 3u);
    EXPECT_TRUE(wad.PushFile(good.c_str()));
    EXPECT_TRUE(wad.Close());
    // None of the refused pushes left a byte behind, not even a header.
    EXPECT_EQ(ReadWholeFile(archive), WadEntry("good.png", "ok"));

    // Reading an archive open for writing gives nothing.
    ASSERT_TRUE(wad.Create(archive.c_str()));
    std::string name;
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(wad.PopFileToMemory(name, bytes));
    // AtEnd is about reading, so it holds for an archive open for writing, and likewise when
    // nothing is open.
    EXPECT_TRUE(wad.AtEnd());
}

TEST_F(WadFiles, OpenNeedsARegularFile)
{
    TKZMWadFile wad;
    EXPECT_FALSE(wad.Open(folder.Path("missing.dat").c_str()));
    EXPECT_FALSE(wad.Open(folder.Root().c_str()));
    EXPECT_FALSE(wad.Open(nullptr));
    // Create makes the file but not the folders leading to it.
    EXPECT_FALSE(wad.Create(folder.Path("no/such/folder.dat").c_str()));
    EXPECT_TRUE(wad.AtEnd());
}

// An extraction that cannot be created skips its entry; the next still comes out.
TEST_F(WadFiles, ExtractionThatCannotBeCreated)
{
    const std::string archive = folder.Write("two.dat", WadEntry("a.png", "A") + WadEntry("b.png", "B"));
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Open(archive.c_str()));
    std::string name, path;
    const std::string missing = folder.Path("no/such/");
    // The failed pop still uses up the entry a.png, which is why the next pop with a usable prefix
    // gives b.png.
    EXPECT_FALSE(wad.PopFile(missing.c_str(), name, path));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot create the file " + missing + "0a.png.");
    ASSERT_TRUE(wad.PopFile(OutFolder().c_str(), name, path));
    EXPECT_EQ(name, "b.png");
    EXPECT_EQ(ReadWholeFile(path), "B");
}

// Writes that do not reach the disk fail, both for the entry and at Close.
TEST_F(WadFiles, FullDiskIsAFailure)
{
    const std::string full = folder.Path("full");
    // On Linux this character device is the one known as /dev/full: it opens normally, but each
    // write fails for lack of space. Making a device node needs privileges, so the test is skipped
    // where mknod is not permitted.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Create(full.c_str()));
    // The content is large so that it is unlikely to wait in a write buffer until Close, and the
    // push itself meets the error.
    const std::vector<unsigned char> bytes(200000, 7);
    EXPECT_FALSE(wad.PushFileFromMemory("big.png", bytes.data(), bytes.size()));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot write to the archive " + full + ".");
    // The earlier failure is not forgotten: Close must not report success for an archive whose
    // bytes were never stored.
    EXPECT_FALSE(wad.Close());
}

// A failed entry is cut back off the archive, so what was written before
// stays readable. The write fails through a file-size limit (EFBIG).
TEST_F(WadFiles, FailedPushLeavesTheArchiveReadable)
{
    const std::string archive = folder.Path("partial.dat");
    TKZMWadFile wad;
    ASSERT_TRUE(wad.Create(archive.c_str()));
    ASSERT_TRUE(wad.PushFileFromMemory("first.png", "1", 1));

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write returns EFBIG and the push can handle it.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The first entry takes 261 bytes and the next header 260, both under 4096, while 100000 bytes
    // of content are not, so the failure can come with part of the entry already written. Only the
    // soft limit is lowered, so it can be raised again without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::vector<unsigned char> big(100000, 9);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before a failing check can leave the test or any other output is written under the limit.
    const bool pushed = wad.PushFileFromMemory("big.png", big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(pushed);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot write to the archive " + archive + ".");

    // The archive stays open after the failed push. This entry must start right after the first
    // one, at byte 261, with nothing of big.png in between.
    ASSERT_TRUE(wad.PushFileFromMemory("second.png", "22", 2));
    EXPECT_TRUE(wad.Close());
    EXPECT_EQ(ReadWholeFile(archive), WadEntry("first.png", "1") + WadEntry("second.png", "22"));
    EXPECT_FALSE(wad.PushFile("/dev/null"));  // nothing open any more
}

}  // namespace
