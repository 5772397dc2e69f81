/*
 * Exercises gzip and zlib reading and writing in three forms: file to file, memory block to memory
 * block, and a temporary unpacked copy opened as a stream. Expected results come from two fixed
 * byte arrays and from zlib itself, so a mistake shared by the project's own compressor and
 * extractor would still show. The failure tests cut or alter valid streams one byte position at a
 * time, and the file tests also look at what is left on disk. File tests work in a fresh folder,
 * while the memory tests touch no files.
 */
#include "core/formats/TVX_gzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "support/TempFolder.h"

namespace {

// Both byte arrays below hold exactly this text, 24 characters with the newline, so a change here
// means making both arrays anew.
const std::string kText = "Tarvix paints textures.\n";

// kText as written by the gzip tool (no name, time 0) and by zlib's compress().
const unsigned char kGzipBytes[] = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x0b, 0x49, 0x2c, 0x2a, 0xcb,
    0xac, 0x50, 0x28, 0x48, 0xcc, 0xcc, 0x2b, 0x29, 0x56, 0x28, 0x49, 0xad, 0x28, 0x29, 0x2d,
    0x4a, 0x2d, 0xd6, 0xe3, 0x02, 0x00, 0x65, 0x6b, 0x0d, 0x27, 0x18, 0x00, 0x00, 0x00};
const unsigned char kZlibBytes[] = {
    0x78, 0x9c, 0x0b, 0x49, 0x2c, 0x2a, 0xcb, 0xac, 0x50, 0x28, 0x48, 0xcc, 0xcc, 0x2b, 0x29, 0x56,
    0x28, 0x49, 0xad, 0x28, 0x29, 0x2d, 0x4a, 0x2d, 0xd6, 0xe3, 0x02, 0x00, 0x75, 0x24, 0x09, 0x0a};

// The explicit size keeps zero bytes, which occur inside the arrays; building the string from a
// bare pointer would stop at the first one.
std::string Bytes(const unsigned char* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Mixed content: runs that compress well and bytes that do not.
std::string SampleData(size_t size)
{
    // The result depends on size alone, so repeated calls give equal data. Blocks of 64 bytes
    // alternate: indexes 0 to 63 take the generator's top byte, 64 to 127 a repeating run of seven
    // letters. Index 64, for example, gives 'a' + 64 % 7 = 'b'. The unsigned 32-bit arithmetic
    // wraps around by definition.
    std::string data(size, '\0');
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = (i / 64) % 2 ? static_cast<char>('a' + i % 7) : static_cast<char>(state >> 24);
    }
    return data;
}

bool Exists(const std::string& path)
{
    // Folders and devices count as existing too, because only the success of stat is looked at and
    // not the kind of file.
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string ZlibOf(const std::string& data)
{
    // The size goes in as the buffer's capacity, zlib's worst case for this input, and comes back
    // as the length really written. The resize then cuts off the unused tail, which would
    // otherwise look like extra bytes after the stream.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    out.resize(size);
    return out;
}

// GoogleTest builds a new fixture object for each test, so no test sees files written by another.
struct Gzip : testing::Test {
    TempFolder folder;
};

TEST_F(Gzip, ExtractsGzipAndZlibFiles)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"gzip", Bytes(kGzipBytes, sizeof kGzipBytes)},
        {"zlib", Bytes(kZlibBytes, sizeof kZlibBytes)},
        // Two gzip members one after the other hold the two texts in order.
        {"two gzip members", Bytes(kGzipBytes, sizeof kGzipBytes) + Bytes(kGzipBytes, sizeof kGzipBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share both file names, so from the second one on the extraction has to replace
        // an output that is already there.
        std::string source = folder.Write("in.gz", c.bytes);
        std::string destination = folder.Path("out.txt");
        ASSERT_TRUE(ExtractGZipFile(source.c_str(), destination.c_str()));
        std::string expected = std::string(c.name) == "two gzip members" ? kText + kText : kText;
        EXPECT_EQ(ReadWholeFile(destination), expected);
    }
}

// A real mesh file written by zlib's own gzip writer comes back byte for byte.
TEST_F(Gzip, ExtractsARealMeshWrittenByAnotherGzipWriter)
{
    const std::string mesh = ReadWholeFile(TARVIX_SHARED_DATA "/makehuman/proxies/proxy741.obj");
    // Without this check, a mesh that came back empty could be compared with an equally empty
    // result and pass.
    ASSERT_GT(mesh.size(), 10000u);
    std::string source = folder.Path("proxy741.objz");
    gzFile out = gzopen(source.c_str(), "wb9");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, mesh.data(), static_cast<unsigned>(mesh.size())), static_cast<int>(mesh.size()));
    // Closing flushes the pending data and writes the gzip trailer with checksum and length, so it
    // has to come before the extraction.
    ASSERT_EQ(gzclose(out), Z_OK);
    std::string destination = folder.Path("proxy741.obj");
    ASSERT_TRUE(ExtractGZipFile(source.c_str(), destination.c_str()));
    EXPECT_EQ(ReadWholeFile(destination), mesh);
}

TEST_F(Gzip, CompressedFileIsZlibAndExtractsBack)
{
    // The largest size is 3145745 bytes, 17 past a whole number of MiB, so code working in
    // power-of-two chunks of 2 bytes to 1 MiB ends on a partial chunk. Size 0 still has to give a
    // complete stream.
    for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{3 * 1048576 + 17}}) {
        SCOPED_TRACE(size);
        const std::string data = SampleData(size);
        std::string source = folder.Write("data.bin", data);
        std::string compressed = folder.Path("data.binz");
        // The argument orders differ: compressing takes the destination first, extracting takes
        // the source first. Both are plain strings, so the compiler will not notice a swap.
        ASSERT_TRUE(CompressGZipFile(compressed.c_str(), source.c_str()));
        std::string bytes = ReadWholeFile(compressed);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
        // A zlib header read as one big-endian number must divide by 31: 0x789c is 30876, or 31 *
        // 996.
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x9c);  // default level
        // zlib itself reads it back
        std::string check(size, '\0');
        uLongf checkSize = size;
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &checkSize,
                             reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()),
                  Z_OK);
        EXPECT_EQ(check, data);

        std::string back = folder.Path("back.bin");
        ASSERT_TRUE(ExtractGZipFile(compressed.c_str(), back.c_str()));
        EXPECT_EQ(ReadWholeFile(back), data);
    }
}

// Every cut-off stream must fail and leave no half-written output behind.
TEST_F(Gzip, TruncatedFilesFailAndLeaveNoOutput)
{
    const std::string data = SampleData(1000);
    const std::string streams[] = {ZlibOf(data), Bytes(kGzipBytes, sizeof kGzipBytes)};
    for (const std::string& full : streams) {
        std::string destination = folder.Path("out.bin");
        // The lengths run from 0, an empty file, to one byte short of the full stream, so a cut
        // inside the trailing checksum is covered even though all the data before it can be
        // decoded.
        for (size_t length = 0; length < full.size(); ++length) {
            SCOPED_TRACE(length);
            std::string source = folder.Write("cut.z", full.substr(0, length));
            EXPECT_FALSE(ExtractGZipFile(source.c_str(), destination.c_str()));
            EXPECT_FALSE(Exists(destination));
        }
        // The uncut stream must extract, which shows that the failures above came from the cut.
        // Its output is then removed, so the next stream's first Exists check does not find this
        // file.
        std::string source = folder.Write("cut.z", full);
        EXPECT_TRUE(ExtractGZipFile(source.c_str(), destination.c_str()));
        std::filesystem::remove(destination);
    }
}

// A changed byte anywhere in a zlib stream is caught (by the structure or
// the checksum). In gzip only the time, flags and system bytes go unchecked.
TEST_F(Gzip, CorruptFilesFail)
{
    const std::string data = SampleData(1000);
    const std::string zlib = ZlibOf(data);
    std::string destination = folder.Path("out.bin");
    for (size_t i = 0; i < zlib.size(); ++i) {
        SCOPED_TRACE(i);
        std::string bad = zlib;
        // XOR with 0x55 flips four bits, so the byte is sure to change: 0x78, for example, becomes
        // 0x2d.
        bad[i] = static_cast<char>(bad[i] ^ 0x55);
        std::string source = folder.Write("bad.z", bad);
        EXPECT_FALSE(ExtractGZipFile(source.c_str(), destination.c_str()));
        EXPECT_FALSE(Exists(destination));
    }
    const std::string gzip = Bytes(kGzipBytes, sizeof kGzipBytes);
    for (size_t i = 0; i < gzip.size(); ++i) {
        // Indexes 4 to 7 are the time, 8 the extra flags and 9 the system. The main flags at index
        // 3 are still altered: 0x00 becomes 0x55, which sets a reserved bit.
        if (i >= 4 && i <= 9) continue;
        SCOPED_TRACE(i);
        std::string bad = gzip;
        bad[i] = static_cast<char>(bad[i] ^ 0x55);
        std::string source = folder.Write("bad.gz", bad);
        EXPECT_FALSE(ExtractGZipFile(source.c_str(), destination.c_str()));
    }
    // Plain text has neither header: 'v' is 0x76, whose low four bits are 6, where zlib's deflate
    // method needs 8.
    std::string plain = folder.Write("plain.txt", "v 1 2 3\nf 1 2 3\n");
    EXPECT_FALSE(ExtractGZipFile(plain.c_str(), destination.c_str()));
    EXPECT_FALSE(Exists(destination));
}

TEST_F(Gzip, UnreadableSourceOrUnwritableDestinationFails)
{
    // Both inputs are valid, so the failures below that use them can only come from the
    // destination.
    std::string data = folder.Write("data.bin", SampleData(5000));
    std::string zlib = folder.Write("data.z", ZlibOf(SampleData(5000)));
    std::string missing = folder.Path("missing.bin");
    std::string noFolder = folder.Path("no/such/folder/out.bin");
    std::string aFolder = folder.Root();

    EXPECT_FALSE(CompressGZipFile(folder.Path("out.z").c_str(), missing.c_str()));
    EXPECT_FALSE(ExtractGZipFile(missing.c_str(), folder.Path("out.bin").c_str()));
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(Exists(folder.Path("out.z")));
    EXPECT_FALSE(Exists(folder.Path("out.bin")));
    EXPECT_FALSE(CompressGZipFile(noFolder.c_str(), data.c_str()));
    EXPECT_FALSE(ExtractGZipFile(zlib.c_str(), noFolder.c_str()));
    EXPECT_FALSE(CompressGZipFile(aFolder.c_str(), data.c_str()));
    EXPECT_FALSE(ExtractGZipFile(zlib.c_str(), aFolder.c_str()));
    EXPECT_FALSE(CompressGZipFile(nullptr, data.c_str()));
    EXPECT_FALSE(ExtractGZipFile(zlib.c_str(), nullptr));

    // A device that takes no bytes: the failed write is noticed, and the
    // device (not a file of ours) is left alone.
    if (access("/dev/full", W_OK) == 0) {
        // Writes to this device fail for lack of space, and a buffered writer may learn of that
        // only when it flushes or closes.
        EXPECT_FALSE(CompressGZipFile("/dev/full", data.c_str()));
        EXPECT_FALSE(ExtractGZipFile(zlib.c_str(), "/dev/full"));
        EXPECT_TRUE(Exists("/dev/full"));
    }
}

// Writing "wb" to the file being read would wipe it before it is read.
TEST_F(Gzip, SourceAndDestinationTheSameFileFailsAndKeepsTheFile)
{
    const std::string data = SampleData(4000);
    std::string plain = folder.Write("same.bin", data);
    EXPECT_FALSE(CompressGZipFile(plain.c_str(), plain.c_str()));
    // The false result alone is not enough, since a file emptied before the failure would give it
    // too.
    EXPECT_EQ(ReadWholeFile(plain), data);
    const std::string zlib = ZlibOf(data);
    std::string packed = folder.Write("same.z", zlib);
    EXPECT_FALSE(ExtractGZipFile(packed.c_str(), packed.c_str()));
    EXPECT_EQ(ReadWholeFile(packed), zlib);
}

TEST(GzipMemory, RoundTripWritesZlibAtLevelOne)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{31}, size_t{100000}}) {
        SCOPED_TRACE(size);
        const std::string data = SampleData(size);
        // Both outputs start with junk values, so the call has to set them itself and must not use
        // or free the incoming pointer.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        unsigned long outLength = 99;
        ASSERT_TRUE(CompressGZipToMemory(out, outLength, data.data(), data.size()));
        ASSERT_NE(out, nullptr);
        // Six bytes are the two of the header and the four of the checksum, which even empty data
        // needs.
        ASSERT_GE(outLength, 6u);
        EXPECT_EQ(out[0], 0x78);
        EXPECT_EQ(out[1], 0x01);  // level 1
        // The stream ends with the Adler-32 of the data, most significant byte first.
        uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size());
        // For empty data the Adler-32 is 1, so the first checksum byte is 0 and the last is 1.
        EXPECT_EQ(out[outLength - 4], (adler >> 24) & 0xff);
        EXPECT_EQ(out[outLength - 1], adler & 0xff);

        std::string back(size, '\0');
        EXPECT_TRUE(ExtractGZipToMemory(back.data(), back.size(), out, outLength));
        EXPECT_EQ(back, data);
        // One byte more than was compressed cannot come out.
        std::string larger(size + 1, '\0');
        EXPECT_FALSE(ExtractGZipToMemory(larger.data(), larger.size(), out, outLength));
        if (size > 0) {
            // Fewer wanted: the rest is checked and dropped.
            std::string smaller(size - 1, '\0');
            // At size 1 this asks for zero bytes and must still succeed.
            EXPECT_TRUE(ExtractGZipToMemory(smaller.data(), smaller.size(), out, outLength));
            EXPECT_EQ(smaller, data.substr(0, size - 1));
        }
        // The caller owns the compressed block and releases it with KZMfree.
        KZMfree(out);
    }
}

TEST(GzipMemory, ReadsGzipBlocks)
{
    std::string back(kText.size(), '\0');
    // The same call reads gzip and zlib; no argument names the format.
    EXPECT_TRUE(ExtractGZipToMemory(back.data(), back.size(), kGzipBytes, sizeof kGzipBytes));
    EXPECT_EQ(back, kText);
}

TEST(GzipMemory, TruncatedOrCorruptBlocksFail)
{
    const std::string data = SampleData(3000);
    unsigned char* out = nullptr;
    unsigned long outLength = 0;
    ASSERT_TRUE(CompressGZipToMemory(out, outLength, data.data(), data.size()));
    // The copy lets the original be freed at once and gives each round below a fresh block to
    // alter.
    const std::string block(reinterpret_cast<char*>(out), outLength);
    KZMfree(out);
    std::string back(data.size(), '\0');
    for (size_t length = 0; length < block.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        EXPECT_FALSE(ExtractGZipToMemory(back.data(), back.size(), block.data(), length));
    }
    for (size_t i = 0; i < block.size(); ++i) {
        SCOPED_TRACE("changed at " + std::to_string(i));
        std::string bad = block;
        bad[i] = static_cast<char>(bad[i] ^ 0x55);
        EXPECT_FALSE(ExtractGZipToMemory(back.data(), back.size(), bad.data(), bad.size()));
    }
    EXPECT_FALSE(ExtractGZipToMemory(back.data(), back.size(), nullptr, 10));
}

TEST(GzipTempFile, OpensAPrivateCopyAndRemovesIt)
{
    TempFolder folder;
    std::string source = folder.Write("figure.crz", Bytes(kGzipBytes, sizeof kGzipBytes));
    // Declared outside the block so that the path outlives the object and can be checked after its
    // destructor has run.
    std::string path;
    {
        TVX_GZip_TempFile temp;
        EXPECT_FALSE(temp.CloseFile());
        FILE* file = temp.OpenFile(source.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(temp.GetFile(), file);
        EXPECT_EQ(temp.GetSourceName(), source);
        EXPECT_EQ(temp.GetMode(), "rb");
        path = temp.GetTempPath();
        EXPECT_EQ(path.compare(0, KZMPrivateTempFolder().size(), KZMPrivateTempFolder()), 0);
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner
        // only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        char text[64] = {};
        // Asking for 64 bytes and getting 24 shows that nothing follows the text, and the zeroed
        // rest of the buffer ends the string.
        EXPECT_EQ(fread(text, 1, sizeof text, file), kText.size());
        EXPECT_EQ(std::string(text), kText);

        EXPECT_TRUE(temp.CloseFile());
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(temp.GetFile(), nullptr);
        EXPECT_FALSE(temp.CloseFile());

        // Opened again and left open: the destructor removes the copy.
        ASSERT_NE(temp.OpenFile(source.c_str(), "rb"), nullptr);
        // The path is read again because the second copy need not have the first one's name.
        path = temp.GetTempPath();
        EXPECT_TRUE(Exists(path));
    }
    EXPECT_FALSE(Exists(path));
}

TEST(GzipTempFile, FailuresLeaveNothingBehind)
{
    TempFolder folder;
    std::string plain = folder.Write("figure.crz", "not compressed");
    const std::string privateFolder = KZMPrivateTempFolder();
    auto countFiles = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(privateFolder)) n += entry.is_regular_file();
        return n;
    };
    // Counted before the object exists, so any file it leaves shows up as a difference.
    const int before = countFiles();
    TVX_GZip_TempFile temp;
    EXPECT_EQ(temp.OpenFile(plain.c_str(), "rb"), nullptr);
    EXPECT_EQ(temp.OpenFile(folder.Path("missing.crz").c_str(), "rb"), nullptr);
    std::string good = folder.Write("good.crz", Bytes(kZlibBytes, sizeof kZlibBytes));
    // The data is valid here, so only the mode can make the open fail, and an unpacked copy must
    // be cleaned up on that path too.
    EXPECT_EQ(temp.OpenFile(good.c_str(), "no such mode"), nullptr);
    EXPECT_EQ(temp.GetFile(), nullptr);
    EXPECT_FALSE(temp.CloseFile());
    // The object is still alive, so the cleanup cannot have been left to its destructor.
    EXPECT_EQ(countFiles(), before);
}

}  // namespace
