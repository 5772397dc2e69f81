#include "io/TVX_SetFileReader.h"

#include <algorithm>
#include <exception>

#include "app/TVX_AppTexts.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"

namespace set_file_reader {

constexpr int kReadLineSize = 1000;

const char* kMissingCounts = "The set file \"%s\" does not name the vertex and polygon counts of its object; it was not imported.";
const char* kIncompleteSet = "The set file \"%s\" is incomplete, perhaps cut short; it was not imported.";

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

// A count line's value against the mesh: false when it refuses the file.
bool CountAccepted(const std::string& value, const TVX_SetFileCount& count)
{
    if (TVX_TextToInt(value.c_str()) == count.expected) return true;
    OS.WarningMessage("%s", count.mismatch ? count.mismatch : "");
    return !count.refuses;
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
    bool vertexSeen = false, polygonSeen = false;
    char line[set_file_reader::kReadLineSize];
    try {
        while (!feof(input.file)) {
            line[0] = 0;
            TOS::fgets(line, set_file_reader::kReadLineSize, input.file);
            std::string command, value;
            GetCommandAndParameter(line, command, value);
            if (KZMstrcmpi(command.c_str(), "verify_vcount") == 0) {
                if (!set_file_reader::CountAccepted(value, vertices)) return false;
                vertexSeen = true;
            } else if (KZMstrcmpi(command.c_str(), "verify_pcount") == 0) {
                if (!set_file_reader::CountAccepted(value, polygons)) return false;
                polygonSeen = true;
            } else if (set_file_reader::IsOneOf(command, headers)) {
                if (!vertexSeen || !polygonSeen) break;
                if (!readBlock(command, input.file)) return false;
            }
        }
    } catch (const std::exception&) {
        return false;  // a broken array: its reader has said so
    }
    if (!vertexSeen || !polygonSeen) {
        OS.WarningMessage(set_file_reader::kMissingCounts, path);
        return false;
    }
    return true;
}
