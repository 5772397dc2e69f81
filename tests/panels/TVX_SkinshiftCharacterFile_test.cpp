// The geometry name that the Skinshift wizard reads from a character file:
// the "figureResFile" line of a CR2, or of a CRZ inflated as a stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/memory/KZMTempFiles.h"
#include "panels/TVX_SkinshiftCharacterFile.h"
#include "support/TempFolder.h"

namespace {

// zlib (windowBits 15) or gzip (windowBits 31) bytes of `text`, made here
// with zlib itself rather than with the program's own writer.
std::string Deflate(const std::string& text, int windowBits)
{
    z_stream zip{};
    EXPECT_EQ(deflateInit2(&zip, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zip, text.size()) + 32, '\0');
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zip.avail_in = static_cast<uInt>(text.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zip, Z_FINISH), Z_STREAM_END);
    out.resize(zip.total_out);
    deflateEnd(&zip);
    return out;
}

std::string Lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

const std::string kHeader = "{\nversion\n\t{\n\tnumber 4.01\n\t}\n";

// Character texts and the names they must give (empty: refused).
TEST(SkinshiftCharacterFile, ReadsTheGeometryNameOfTheFigureResFileLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"quoted Poser path", kHeader + "figureResFile \":Runtime:Geometries:Fixture:fixture.obj\"\n", "fixture"},
        {"keyword in capitals, tab-indented", kHeader + "\tFIGURERESFILE :Runtime:Geometries:DAZPeople:blMil.obj\n",
         "blMil"},
        {"Windows path", kHeader + "figureresfile \"C:\\Poser\\Runtime\\Geometries\\Dawn\\Dawn.OBJ\"\n", "Dawn"},
        {"plain path with CRLF ends", "{\r\nfigureResFile /home/me/geo/Victoria 4.2.obj\r\n", "Victoria 4.2"},
        {"the first of two lines", kHeader + "figureResFile :a:first.obj\nfigureResFile :a:second.obj\n", "first"},
        {"on line 100", Lines(99, "actor BODY:1") + "figureResFile :R:G:late.obj\n", "late"},
        {"on line 101", Lines(100, "actor BODY:1") + "figureResFile :R:G:late.obj\n", ""},
        // A line of 1996 bytes is two lines to the reader.
        {"after a long line", Lines(1, std::string(1996, 'x')).append(Lines(98, "{")).append("figureResFile :R:G:late.obj\n"), ""},
        {"no such line", kHeader + "figure\n\t{\n\t}\n}\n", ""},
        {"an empty argument", kHeader + "figureResFile \"\"\n", ""},
        {"only a folder", kHeader + "figureResFile :Runtime:Geometries:\n", ""},
        {"empty file", "", ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* extension : {"cr2", "crz", "CRZ"}) {
            SCOPED_TRACE(extension);
            const bool compressed = extension[2] != '2';
            const std::string path = folder.Write(std::string("figure.") + extension,
                                                  compressed ? Deflate(c.text, 31) : c.text);
            std::string name = "stale";
            EXPECT_EQ(TVX::GUI::GetOBJFileNameFromFile(path, name), !c.name.empty());
            EXPECT_EQ(name, c.name);
        }
    }
}

// A CRZ is read only as far as the line: what lies beyond may be broken or
// missing, while a stream that breaks before the line is refused. Nothing is
// inflated to disk on the way.
TEST(SkinshiftCharacterFile, InflatesACompressedCharacterOnlyUpToItsLine)
{
    TempFolder folder;
    // Where the program's temporary files go, decompressed copies among them.
    const std::string privateTemp = KZMPrivateTempFolder();
    ASSERT_FALSE(privateTemp.empty());
    const auto listing = [](const std::string& where) {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(where, error)) names.insert(entry.path().string());
        return names;
    };
    const std::set<std::string> before = listing(privateTemp);

    // A long text after the line, so the cut below falls well after it.
    std::string filler;
    for (int i = 0; i < 20000; ++i) filler += "morphs " + std::to_string(i * 7919 % 10007) + "\n";
    const std::string text = kHeader + "figureResFile \":Runtime:Geometries:Dawn:Dawn.obj\"\n" + filler;
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
    };
    const std::string gzip = Deflate(text, 31);
    const std::string zlib = Deflate(text, 15);
    ASSERT_GT(gzip.size(), 4000u);
    const std::string early = Deflate(Lines(40, "actor BODY:1 with a few words") + "figureResFile :R:G:x.obj\n", 31);
    const Case cases[] = {
        {"gzip", gzip, true},
        {"zlib", zlib, true},
        {"gzip cut short after the line", gzip.substr(0, gzip.size() / 2), true},
        {"gzip with garbage after the line", gzip.substr(0, 3000) + std::string(5000, '\x5a'), true},
        {"gzip cut before the line", early.substr(0, 20), false},
        {"not compressed at all", text, false},
        {"gzip header only", gzip.substr(0, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write("Character.crz", c.bytes);
        std::string name;
        EXPECT_EQ(TVX::GUI::GetOBJFileNameFromFile(path, name), c.found);
        EXPECT_EQ(name, c.found ? "Dawn" : "");
    }
    EXPECT_EQ(listing(privateTemp), before);

    std::string name = "stale";
    EXPECT_FALSE(TVX::GUI::GetOBJFileNameFromFile(folder.Path("missing.crz"), name));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(TVX::GUI::GetOBJFileNameFromFile(folder.Path("missing.cr2"), name));
    EXPECT_FALSE(TVX::GUI::GetOBJFileNameFromFile("", name));
}

}  // namespace
