#include "io/TVX_SetFileReader.h"

#include <algorithm>
#include <exception>
#include <new>

#include "app/TVX_AppTexts.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"

namespace set_file_reader {

constexpr int kReadLineSize = 1000;

const char* kMissingCounts = "The set file \"%s\" does not name the vertex and polygon counts of its object; it was not imported.";
const char* kIncompleteSet = "The set file \"%s\" is incomplete, perhaps cut short; it was not imported.";
const char* kDamagedSet = "The set file \"%s\" is damaged; it was not imported.";
const char* kSetOutOfMemory = "There was not enough memory to read the set file \"%s\"; it was not imported.";

// The one warning line of a refused set file: `format` with the path for its "%s".
std::string Refusal(const char* format, const char* path)
{
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path ? path : "");
    return text;
}

// An open set file, closed on every way out.
struct InputFile {
    explicit InputFile(const char* path) : file(path ? fopen(path, "rb") : nullptr) {}
    ~InputFile()
    {
        if (file) fclose(file);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* file;
};

bool IsOneOf(const std::string& key, std::initializer_list<const char*> headers)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&key](const char* header) { return KZMstrcmpi(key.c_str(), header) == 0; });
}

// Whether every block of an open set file is whole, read before the file
// itself (the file is rewound): false when one runs to the end of the file,
// or the last key line is one of `headers` with no block after it. The
// block readers stop at the end of the file as at their "}", so a file cut
// inside a block would otherwise be read as far as it goes. (A cut between
// blocks leaves a smaller set; set files mark no end, and a file of counts
// alone is an empty set.)
bool BlocksAreWhole(FILE* file, std::initializer_list<const char*> headers)
{
    TVX_TextLineReader reader;
    std::string key, value;
    bool headed = false;  // the last key line was one of `headers`
    bool cut = false;
    while (!cut && reader.Read(file)) {
        reader.Split(key, value);
        if (key.empty()) continue;
        if (key != "{") {
            headed = IsOneOf(key, headers);
            continue;
        }
        TVX_SkipTextFileBlock(file, reader);
        reader.Split(key, value);
        cut = key != "}";
        headed = false;
    }
    rewind(file);
    return !cut && !headed;
}

// A count line's value against the mesh: the line that refuses the file, or
// "" (a count that only warns says so, held with the file's other warnings).
std::string CountRefusal(const std::string& value, const TVX_SetFileCount& count)
{
    if (TVX_TextToInt(value.c_str()) == count.expected) return "";
    const char* text = count.mismatch ? count.mismatch : "";
    if (count.refuses) return text;
    OS.WarningMessage("%s", text);
    return "";
}

// Reads the lines of an open set file whose blocks are whole: the line that
// refuses it, or "" to take it.
std::string ReadLines(FILE* file, const char* path, std::initializer_list<const char*> headers,
                      const TVX_SetFileCount& vertices, const TVX_SetFileCount& polygons,
                      const std::function<bool(const std::string& header, FILE* file)>& readBlock)
{
    bool vertexSeen = false, polygonSeen = false;
    char line[kReadLineSize];
    while (!feof(file)) {
        line[0] = 0;
        TOS::fgets(line, kReadLineSize, file);
        std::string command, value;
        GetCommandAndParameter(line, command, value);
        if (KZMstrcmpi(command.c_str(), "verify_vcount") == 0) {
            if (std::string refusal = CountRefusal(value, vertices); !refusal.empty()) return refusal;
            vertexSeen = true;
        } else if (KZMstrcmpi(command.c_str(), "verify_pcount") == 0) {
            if (std::string refusal = CountRefusal(value, polygons); !refusal.empty()) return refusal;
            polygonSeen = true;
        } else if (IsOneOf(command, headers)) {
            if (!vertexSeen || !polygonSeen) break;
            if (!readBlock(command, file)) return Refusal(kDamagedSet, path);
        }
    }
    if (!vertexSeen || !polygonSeen) return Refusal(kMissingCounts, path);
    return "";
}

}  // namespace set_file_reader

bool TVX_ReadSetFile(const char* path, std::initializer_list<const char*> headers, TVX_SetFileCount vertices,
                     TVX_SetFileCount polygons,
                     const std::function<bool(const std::string& header, FILE* file)>& readBlock)
{
    set_file_reader::InputFile input(path);
    if (!input.file) {
        OS.WarningMessage(TVX_FormatText(1021), path ? path : "");
        return false;
    }
    if (!set_file_reader::BlocksAreWhole(input.file, headers)) {
        OS.WarningMessage(set_file_reader::kIncompleteSet, path);
        return false;
    }
    // A refused file gets one line; what the readers of its items warned
    // meanwhile is shown only when the file is taken.
    std::string refusal;
    {
        TOSWarningHold held;
        const size_t blocksBefore = TVX_TextBlocksRefused();
        try {
            refusal = set_file_reader::ReadLines(input.file, path, headers, vertices, polygons, readBlock);
        } catch (const std::bad_alloc&) {
            refusal = set_file_reader::Refusal(set_file_reader::kSetOutOfMemory, path);
        } catch (const std::exception&) {
            refusal = set_file_reader::Refusal(set_file_reader::kDamagedSet, path);
        }
        // A cut or damaged array block refuses the file, whatever its reader made of it.
        if (refusal.empty() && TVX_TextBlocksRefused() != blocksBefore)
            refusal = set_file_reader::Refusal(set_file_reader::kDamagedSet, path);
        if (refusal.empty()) held.Release();
    }
    if (refusal.empty()) return true;
    OS.WarningMessage("%s", refusal.c_str());
    return false;
}
