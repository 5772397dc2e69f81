/*
 * Drives the TGA loader and saver through real files in a temporary folder and compares results
 * byte for byte. Expected files are assembled by hand from header bytes, payload and footer, so a
 * load and a save are checked against literal bytes and not just against each other. Load tests
 * pass bytes through a fixture helper that writes them, loads them and captures the printed line.
 * That line has to agree with the stored last error, and a failed load has to leave the object as
 * it was.
 */
#include "core/formats/TKZM_TGA.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/TempFolder.h"

namespace {

// The length is explicit because the literal starts with NULs: the plain C-string constructor
// would stop at once and give an empty string. 8 zeros, 17 characters and the closing NUL make 26
// bytes.
const std::string kFooter = std::string("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);

// Takes ints so that values above 127, such as 0xff, can be listed without a narrowing error; the
// cast then keeps the low byte.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

// A 2 x 1, 24-bit file with a 3-byte id and a two-entry 24-bit colour map.
std::string SmallFileBody()
{
    // Two-byte fields are little-endian, so 2, 0 is a width of 2. The parts add up to 18 + 3 + 2 *
    // 3 + 2 * 1 * 3 = 33 bytes, which the truncation test relies on.
    return Bytes({3, 1, 2, 0, 0, 2, 0, 24, 5, 0, 6, 0, 2, 0, 1, 0, 24, 0x20}) + "abc" +
           Bytes({1, 2, 3, 4, 5, 6}) + Bytes({10, 20, 30, 40, 50, 60});
}

struct TgaFiles : testing::Test {
    TempFolder folder;

    // Loads `bytes` from a file; returns the result and the line printed.
    bool LoadBytes(TKZM_TGA& tga, const std::string& bytes, std::string& printed)
    {
        // The name is the same on each call, so a second load in one test replaces the first file.
        // The header error quotes this path.
        const std::string path = folder.Write("in.tga", bytes);
        // Googletest allows one stdout capture at a time, so it is opened and closed around the
        // load alone, with no assertion in between that could return early.
        testing::internal::CaptureStdout();
        const bool loaded = tga.Load(path.c_str());
        printed = testing::internal::GetCapturedStdout();
        return loaded;
    }
};

TEST_F(TgaFiles, EmptyImageSavesHeaderAndFooter)
{
    TKZM_TGA tga;
    const std::string path = folder.Path("empty.tga");
    ASSERT_TRUE(tga.Save(path.c_str()));
    // An untouched object already says type 2 and 32 bits. Zero pixels need zero data bytes, so
    // Save accepts it: 18 + 26 = 44.
    EXPECT_EQ(ReadWholeFile(path), Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0}) + kFooter);
    EXPECT_EQ(ReadWholeFile(path).size(), 44u);
}

TEST_F(TgaFiles, TwoByTwo32BitRoundTrip)
{
    TKZM_TGA tga;
    tga.header.width = 2;
    tga.header.height = 2;
    tga.header.imageDescriptor = 8;
    // Gives 1, 17, 33 up to 241: 16 different bytes for 2 * 2 * 4, so a swapped channel or a
    // flipped row would show. The depth is left at its default of 32.
    for (int i = 0; i < 16; ++i) tga.variable.imageData.push_back(uint8_t(i * 16 + 1));
    const std::string path = folder.Path("rgba.tga");
    ASSERT_TRUE(tga.Save(path.c_str()));
    const std::string written = ReadWholeFile(path);
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += char(i * 16 + 1);
    EXPECT_EQ(written, Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8}) + pixels + kFooter);

    TKZM_TGA loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_EQ(loaded.header.width, 2);
    EXPECT_EQ(loaded.header.height, 2);
    EXPECT_EQ(loaded.header.pixelDepth, 32);
    EXPECT_EQ(loaded.header.imageDescriptor, 8);
    EXPECT_EQ(loaded.variable.imageData.size(), 16u);
    EXPECT_EQ(loaded.variable.imageData, tga.variable.imageData);
    EXPECT_TRUE(loaded.variable.imageID.empty());
    EXPECT_TRUE(loaded.variable.colorMap.empty());
    EXPECT_TRUE(loaded.GetLastError().empty());
}

// Every field of the header, the id and the colour map survive a load and a save byte for byte.
TEST_F(TgaFiles, TwentyFourBitWithIdAndColourMapRoundTrip)
{
    const std::string original = SmallFileBody() + kFooter;
    TKZM_TGA tga;
    std::string printed;
    ASSERT_TRUE(LoadBytes(tga, original, printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tga.header.idLength, 3);
    EXPECT_EQ(tga.header.colorMapType, 1);
    EXPECT_EQ(tga.header.colorMapLength, 2);
    EXPECT_EQ(tga.header.colorMapEntrySize, 24);
    EXPECT_EQ(tga.header.xOrigin, 5);
    EXPECT_EQ(tga.header.yOrigin, 6);
    EXPECT_EQ(tga.header.width, 2);
    EXPECT_EQ(tga.header.height, 1);
    EXPECT_EQ(tga.header.imageDescriptor, 0x20);
    EXPECT_EQ(std::string(tga.variable.imageID.begin(), tga.variable.imageID.end()), "abc");
    EXPECT_EQ(tga.variable.colorMap.size(), 6u);
    EXPECT_EQ(tga.variable.imageData.size(), 6u);
    const std::string path = folder.Path("again.tga");
    ASSERT_TRUE(tga.Save(path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), original);

    // A file without a footer reads the same.
    TKZM_TGA noFooter;
    // This overwrites the same input file with the 33-byte body; the footer is therefore optional
    // for Load, though Save writes it.
    ASSERT_TRUE(LoadBytes(noFooter, SmallFileBody(), printed));
    EXPECT_EQ(noFooter.variable.imageData, tga.variable.imageData);
}

// Refused headers, with the line each prints; a refused file changes nothing already loaded.
TEST_F(TgaFiles, RefusedHeaders)
{
    // Payloads are sized to fit their headers, so that only the named field is at fault: 2 * 2
    // pixels of 2 bytes get 8 bytes, and the colour-mapped file gets 3 for its map and 3 for its
    // pixel. The last case is the exception, with 4 bytes for 65535 * 65535 pixels.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"16-bit pixels", Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0}) + std::string(8, 'x'),
         "Invalid pixel depth in TGA file"},
        {"8-bit pixels", Bytes({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0}) + "x",
         "Invalid pixel depth in TGA file"},
        {"run-length true colour", Bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}) + "abcd",
         "Unsupported image type in TGA file"},
        {"colour-mapped", Bytes({0, 1, 1, 0, 0, 1, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}) + std::string(6, 'x'),
         "Unsupported image type in TGA file"},
        {"unknown colour-map type", Bytes({0, 7, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}) + std::string(6, 'x'),
         "Invalid color map in TGA file"},
        {"no image data for its size", Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 32, 0}) + "abcd",
         "Error reading the image data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZM_TGA tga;
        std::string printed;
        // A good load first gives the refused one something to damage. Its depth of 24 differs
        // from the default 32, so a reset object would be noticed as well as an overwritten one.
        ASSERT_TRUE(LoadBytes(tga, SmallFileBody(), printed));
        EXPECT_FALSE(LoadBytes(tga, c.bytes, printed));
        EXPECT_EQ(printed, std::string(c.message) + "\n");
        // The last error does change on a refusal, unlike the header and data; it holds the
        // printed line without the newline.
        EXPECT_EQ(tga.GetLastError(), c.message);
        EXPECT_EQ(tga.header.width, 2);
        EXPECT_EQ(tga.header.pixelDepth, 24);
        EXPECT_EQ(tga.variable.imageData.size(), 6u);
        EXPECT_EQ(std::string(tga.variable.imageID.begin(), tga.variable.imageID.end()), "abc");
    }
}

// Every prefix of a valid file fails with the message of the part it cuts, until all data is there.
TEST_F(TgaFiles, TruncationSweep)
{
    const std::string body = SmallFileBody();  // 18 header, 3 id, 6 map, 6 pixels
    // The bound is inclusive so that the complete body is tried too. Length 20, for example, has
    // the header but 2 of 3 id bytes, so the id is blamed; at 33 no branch applies and the empty
    // expectation means success.
    for (size_t length = 0; length <= body.size(); ++length) {
        SCOPED_TRACE(length);
        TKZM_TGA tga;
        std::string printed;
        const bool loaded = LoadBytes(tga, body.substr(0, length), printed);
        std::string expected;
        if (length < 18)
            expected = "Error reading the header for the file " + folder.Path("in.tga");
        else if (length < 21)
            expected = "Error reading the image ID";
        else if (length < 27)
            expected = "Error reading the color map";
        else if (length < 33)
            expected = "Error reading the image data";
        EXPECT_EQ(loaded, expected.empty());
        EXPECT_EQ(tga.GetLastError(), expected);
        EXPECT_EQ(printed, expected.empty() ? "" : expected + "\n");
        if (!loaded) {
            // The object is new on each pass, so any bytes here would come from a partly read
            // image.
            EXPECT_TRUE(tga.variable.imageData.empty());
        }
    }
}

TEST_F(TgaFiles, MissingFileAndFolder)
{
    TKZM_TGA tga;
    const std::string missing = folder.Path("missing.tga");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tga.Load(missing.c_str()));
    // On Linux a folder can be opened for reading with fopen and fails only when read, yet it must
    // be reported as a file that cannot be opened.
    EXPECT_FALSE(tga.Load(folder.Root().c_str()));
    // A null path must not reach the message formatting as it is; it is shown as an empty name.
    EXPECT_FALSE(tga.Load(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open the TGA file (" + missing + ")\n" +
                                                          "Cannot open the TGA file (" + folder.Root() + ")\n" +
                                                          "Cannot open the TGA file ()\n");
}

// A header announcing 17 GB of pixels in a (sparse) file that long is refused
// before anything is allocated.
TEST_F(TgaFiles, HugeImageRefusedBeforeAllocating)
{
    const std::string path = folder.Write("huge.tga", Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 32, 0}));
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The casts come before the multiplication because 65535 * 65535 = 4294836225 does not fit an
    // int. The full length lets the file pass as complete, so the refusal differs from the "Error
    // reading the image data" of a short file.
    const bool sparse = ftruncate(fd, off_t(18) + off_t(65535) * 65535 * 4) == 0;
    close(fd);
    // Skipping returns from the test, so the descriptor is closed before this point.
    if (!sparse) GTEST_SKIP() << "no sparse files here";
    TKZM_TGA tga;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tga.Load(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error creating image data\n");
}

TEST_F(TgaFiles, SaveRefusesMismatchedPartsAndUnwritablePaths)
{
    // Each function breaks one rule of a default, empty image. One 32-bit pixel needs 4 bytes and
    // gets 3; the id and the colour map are filled while the header still gives them no length.
    struct Case {
        const char* name;
        void (*spoil)(TKZM_TGA&);
    } cases[] = {
        {"pixels missing", [](TKZM_TGA& t) { t.header.width = t.header.height = 2; }},
        {"pixels too few", [](TKZM_TGA& t) { t.header.width = 1, t.header.height = 1, t.variable.imageData.resize(3); }},
        {"id without length", [](TKZM_TGA& t) { t.variable.imageID = {1, 2}; }},
        {"colour map not announced", [](TKZM_TGA& t) { t.variable.colorMap = {1, 2, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZM_TGA tga;
        c.spoil(tga);
        const std::string path = folder.Path("bad.tga");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tga.Save(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "The TGA data does not match its header\n");
        // A refused save leaves no file behind. The path is shared by the passes, so a leftover
        // would also fail the later ones.
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
    }

    // A fresh object matches its header, which leaves the path as the one reason to fail.
    TKZM_TGA tga;
    const std::string unwritable = folder.Path("no/such/folder/x.tga");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tga.Save(unwritable.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot create the TGA file (" + unwritable + ")\n");
}

// A write that fails (a full disk) is a failure, and Save never removes what
// it could not have created: here a private copy of the full-disk device.
TEST_F(TgaFiles, FullDiskIsAFailure)
{
    const std::string full = folder.Path("full");
    // Making a device node normally needs root, so an ordinary user skips this test.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
    TKZM_TGA tga;
    tga.header.width = tga.header.height = 1024;
    // Exactly the 4194304 bytes the header calls for, so Save gets past its consistency check and
    // fails on writing.
    tga.variable.imageData.resize(1024 * 1024 * 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tga.Save(full.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot create the TGA file (" + full + ")\n");
    struct stat info {};
    ASSERT_EQ(stat(full.c_str(), &info), 0);
    // The node must still be a character device, neither deleted nor replaced by a regular file.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
