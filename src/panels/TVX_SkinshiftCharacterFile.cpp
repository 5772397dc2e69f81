#include "panels/TVX_SkinshiftCharacterFile.h"

#include <zlib.h>

#include <cstdio>
#include <strings.h>

#include <cstring>
#include <memory>

#include "core/KZMString.h"
#include "core/TOS.h"

namespace TVX::GUI {

namespace character_file {

// The buffer of the common line reader: lines come in pieces of 998 bytes.
constexpr int kLineBuffer = 999;
// A character file names its geometry near the top; a file that has not by
// then is not a character file.
constexpr int kMaxLines = 100;
constexpr size_t kChunk = 16384;

// A compressed file read through a stdio stream that inflates on demand, so
// the common line reader serves both kinds and only as much is inflated as
// the lines read need.
struct InflatingStream {
    FILE* source = nullptr;  // owned
    z_stream zip{};
    bool zipReady = false;
    bool ended = false;
    unsigned char input[kChunk];

    ~InflatingStream()
    {
        if (zipReady) inflateEnd(&zip);
        if (source) std::fclose(source);
    }

    // Bytes inflated into `out`; 0 at the end of the stream, -1 when the
    // stream is broken or cut short.
    ssize_t Read(char* out, size_t size)
    {
        if (ended || size == 0) return 0;
        zip.next_out = reinterpret_cast<Bytef*>(out);
        zip.avail_out = static_cast<uInt>(size);
        while (zip.avail_out == size) {
            if (zip.avail_in == 0) {
                const size_t got = std::fread(input, 1, sizeof input, source);
                if (got == 0) return -1;  // the data stops inside the stream
                zip.next_in = input;
                zip.avail_in = static_cast<uInt>(got);
            }
            const int result = inflate(&zip, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (result != Z_OK) return -1;
        }
        return static_cast<ssize_t>(size - zip.avail_out);
    }
};

ssize_t ReadCookie(void* cookie, char* buffer, size_t size)
{
    return static_cast<InflatingStream*>(cookie)->Read(buffer, size);
}

int CloseCookie(void* cookie)
{
    delete static_cast<InflatingStream*>(cookie);
    return 0;
}

// The compressed file as a readable stream (the gzip or zlib header told by
// zlib); null when it cannot be opened.
FILE* OpenInflating(const char* path)
{
    auto stream = std::make_unique<InflatingStream>();
    stream->source = std::fopen(path, "rb");
    if (!stream->source) return nullptr;
    // 15 window bits + 32: zlib or gzip, whichever the header says.
    if (inflateInit2(&stream->zip, 15 + 32) != Z_OK) return nullptr;
    stream->zipReady = true;
    cookie_io_functions_t functions{};
    functions.read = ReadCookie;
    functions.close = CloseCookie;
    FILE* file = fopencookie(stream.get(), "r", functions);
    if (file) stream.release();
    return file;
}

bool IsCompressedName(const std::string& path)
{
    return !path.empty() && (path.back() == 'z' || path.back() == 'Z');
}

// The bare geometry name of a "figureResFile" argument: the last component
// of a Poser (':'), Windows ('\') or plain ('/') path, without extension.
std::string GeometryName(std::string argument)
{
    StripQuotesFromString(argument);
    const size_t cut = argument.find_last_of(":\\/");
    if (cut != std::string::npos) argument.erase(0, cut + 1);
    std::string name;
    GetShortNameFromFileName(name, argument.c_str(), true);
    return name;
}

}  // namespace character_file

bool GetOBJFileNameFromFile(const std::string& path, std::string& name)
{
    using namespace character_file;
    name.clear();
    FILE* file = IsCompressedName(path) ? OpenInflating(path.c_str()) : std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[kLineBuffer];
    for (int line = 0; line < kMaxLines && !std::feof(file) && !std::ferror(file); ++line) {
        TOS::fgets(buffer, kLineBuffer, file);
        std::string key;
        std::string argument;
        GetCommandAndParameter(buffer, key, argument);
        if (strcasecmp(key.c_str(), "figureResFile") == 0) {
            name = GeometryName(argument);
            break;
        }
    }
    std::fclose(file);
    return !name.empty();
}

}  // namespace TVX::GUI
