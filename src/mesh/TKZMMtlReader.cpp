/*
 * Walks MTL text one statement at a time and writes the values that read into channels of
 * materials already in the list. ReadText keeps a current material between statements: newmtl
 * selects it, and while none is selected the other statements are skipped. Numbers are parsed into
 * locals before a setter runs, so a bad value leaves its channel as it was. TKZMMtlPath builds a
 * library's path and TKZMReadMtlFile loads the bytes, which then take the same route as text from
 * memory.
 */
#include "mesh/TKZMMtlReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/KZMWholeFile.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMObjText.h"

// The helpers' names are common ones and this file is compiled in a batch
// with its neighbours: they live in a namespace of their own, which takes
// the shared text steps by name (a using-directive would let a neighbour's
// file-local IsBlank or NextWord make a call ambiguous).
namespace mtl_reader {

using obj_text::ForEachStatement;
using obj_text::IsBlank;
using obj_text::IsFieldEnd;
using obj_text::ParseFloat;
using obj_text::RestOfLine;
using obj_text::SkipBlanks;

// Map options and how many values follow them; -1: up to three numbers.
struct MapOption {
    const char* name;
    int values;
};
constexpr MapOption kMapOptions[] = {{"blendu", 1}, {"blendv", 1}, {"bm", 1},    {"boost", 1}, {"cc", 1},
                                     {"clamp", 1},  {"imfchan", 1}, {"texres", 1}, {"type", 1},  {"halo", 0},
                                     {"mm", 2},     {"o", -1},      {"s", -1},      {"t", -1}};

// The view points into the caller's text and p ends just after the word; an empty word means only
// blanks were left.
std::string_view NextWord(const char*& p, const char* end)
{
    p = SkipBlanks(p, end);
    const char* start = p;
    while (p < end && !IsBlank(*p)) ++p;
    return std::string_view(start, static_cast<size_t>(p - start));
}

bool IsNumber(std::string_view word)
{
    if (word.empty()) return false;
    const char* p = word.data();
    float value;
    // The whole word has to be consumed, so a word with a number only at its front is refused.
    return ParseFloat(p, word.data() + word.size(), value) && p == word.data() + word.size();
}

// An option is a word of a '-' and a letter ("-0.5" is a number).
bool IsOption(std::string_view word)
{
    return word.size() >= 2 && word[0] == '-' &&
           ((word[1] >= 'a' && word[1] <= 'z') || (word[1] >= 'A' && word[1] <= 'Z'));
}

// The parameter after skipping leading options and their values.
std::string_view SkipOptions(std::string_view parameter)
{
    const char* p = parameter.data();
    const char* end = p + parameter.size();
    for (;;) {
        const char* before = SkipBlanks(p, end);
        const char* q = before;
        const std::string_view word = NextWord(q, end);
        // The first word that is no option starts the name, which runs to the parameter's end, so
        // blanks inside a file name survive. An empty word is no option either, which ends the
        // loop when the text runs out.
        if (!IsOption(word)) return std::string_view(before, static_cast<size_t>(end - before));
        // Unknown options take the numbers after them.
        int values = INT_MAX;
        bool onlyNumbers = true;
        for (const MapOption& option : kMapOptions) {
            if (KZMstrcmpi(std::string(word.substr(1)).c_str(), option.name) == 0) {
                // A fixed count takes its words whatever they are ("-clamp on"). A negative one
                // takes at most three and stops at the first that is no number: "-s 2 2 wood.png"
                // leaves "wood.png" as the name.
                values = option.values < 0 ? 3 : option.values;
                onlyNumbers = option.values < 0;
                break;
            }
        }
        p = q;
        for (int i = 0; i < values; ++i) {
            // Read through a copy: p moves only once the word is accepted, so a refused word is
            // looked at again as an option or the name.
            const char* r = p;
            const std::string_view value = NextWord(r, end);
            if (value.empty() || (onlyNumbers && !IsNumber(value))) break;
            p = r;
        }
    }
}

bool ReadFirstNumber(std::string_view parameter, float& value)
{
    const char* p = parameter.data();
    const char* end = p + parameter.size();
    float read = 0.0f;
    if (!ParseFloat(p, end, read) || !IsFieldEnd(p, end)) return false;
    value = read;
    return true;
}

// rgb is written only after all three have read: "0.5 0.5" fails at the third and changes nothing.
bool ReadThreeNumbers(std::string_view parameter, float rgb[3])
{
    const char* p = parameter.data();
    const char* end = p + parameter.size();
    float read[3];
    for (float& component : read) {
        p = SkipBlanks(p, end);
        if (!ParseFloat(p, end, component) || !IsFieldEnd(p, end)) return false;
    }
    std::copy(read, read + 3, rgb);
    return true;
}

struct MapStatement {
    const char* command;
    const char* channel;
};
constexpr MapStatement kMapStatements[] = {{"map_Kd", "Color"},    {"map_Bump", "Bump"}, {"map_Ks", "Specular"},
                                           {"map_Ka", "Ambient"},  {"disp", "Displacement"},
                                           {"map_d", "Transparency"}};

void SetStrength(TKZMMaterial& material, const char* channel, float strength)
{
    if (TKZMMaterialChannel* found = material.GetChannelFromName(channel)) found->strength = strength;
}

void SetColor(TKZMMaterial& material, const char* channel, const float rgb[3])
{
    if (TKZMMaterialChannel* found = material.GetChannelFromName(channel)) std::copy(rgb, rgb + 3, found->color);
}

void ReadText(const char* text, size_t length, TKZMMaterialList& materials)
{
    TKZMMaterial* current = nullptr;
    ForEachStatement(text, text + length, [&](const char*& p, const char* end) {
        const std::string command(NextWord(p, end));
        std::string_view parameter = RestOfLine(p, end);
        if (KZMstrcmpi(command.c_str(), "newmtl") == 0) {
            // The OBJ reader names its materials through the same conversion, so both sides have
            // to use it to match: "a/b" is "a_b" in the list.
            const std::string name = TKZMObjStoredName(std::string(parameter));
            // Cleared before the search, or an unknown name would leave the previous material
            // receiving the statements that follow.
            current = nullptr;
            // The search stops at the first match, so of several materials with equal names only
            // that one is filled.
            for (int i = 0; i < materials.Count() && !current; ++i)
                if (KZMstrcmpi(materials.Item(i)->GetName(), name.c_str()) == 0) current = materials.Get(i);
            return;
        }
        if (!current) return;
        float value = 0.0f;
        float rgb[3];
        if (KZMstrcmpi(command.c_str(), "Ns") == 0) {
            // Scaled but not clamped: 50 gives 0.5 and 250 gives 2.5.
            if (ReadFirstNumber(parameter, value)) SetStrength(*current, "Glossy", value / 100.0f);
        } else if (KZMstrcmpi(command.c_str(), "d") == 0) {
            // A NaN would pass the clamp unchanged: it does not read.
            if (ReadFirstNumber(SkipOptions(parameter), value) && !std::isnan(value))
                SetStrength(*current, "Transparency", std::clamp(1.0f - value, 0.0f, 1.0f));
        } else if (KZMstrcmpi(command.c_str(), "Ka") == 0) {
            if (ReadThreeNumbers(parameter, rgb)) SetColor(*current, "Ambient", rgb);
        } else if (KZMstrcmpi(command.c_str(), "Kd") == 0) {
            if (ReadThreeNumbers(parameter, rgb)) SetColor(*current, "Color", rgb);
        } else if (KZMstrcmpi(command.c_str(), "Ks") == 0) {
            if (ReadThreeNumbers(parameter, rgb)) SetColor(*current, "Specular", rgb);
        } else {
            for (const MapStatement& statement : kMapStatements) {
                if (KZMstrcmpi(command.c_str(), statement.command) != 0) continue;
                const std::string_view name = SkipOptions(parameter);
                TKZMMaterialChannel* channel = current->GetChannelFromName(statement.channel);
                if (!name.empty() && channel) channel->SetMapFileName(std::string(name).c_str());
                break;
            }
        }
    });
}

}  // namespace mtl_reader

void TKZMReadMtlText(const char* text, size_t length, TKZMMaterialList& materials)
{
    mtl_reader::ReadText(text, length, materials);
}

std::string TKZMMtlPath(const char* objFileName, const std::string& library)
{
    if (library.empty()) return std::string();
    std::string shortName;
    GetShortNameFromFileName(shortName, library.c_str(), false);
    // A library written with Windows folders still names its file last.
    CleanFileNameFromDifferent_OS(shortName);
    // Tested after the folders are gone, when a library such as "maps/.." has shrunk to a name
    // that would open a folder.
    if (shortName.empty() || shortName == "." || shortName == "..") return std::string();
    std::string folder;
    GetPathFromFileName(folder, objFileName ? objFileName : "");
    // No separator is added here, so a folder that is not empty has to end with its own.
    return folder + shortName;
}

bool TKZMReadMtlFile(const char* path, TKZMMaterialList& materials)
{
    FILE* file = path && *path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    size_t size = 0;
    char* data = KZMReadWholeFile(file, size);
    fclose(file);
    if (!data) return false;
    TKZMReadMtlText(data, size, materials);
    // The views made while parsing point into data, so it is freed only after the read has
    // finished.
    KZMfree(data);
    return true;
}
