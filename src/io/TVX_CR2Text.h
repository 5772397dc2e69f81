#pragma once
// Paths, names and numbers inside character files. Character files name their
// geometry and maps in the host program's colon form, rooted at its
// "Runtime" folder (":Runtime:Geometries:Foo:foo.obj"), or as a string
// resource; body parts are named with a figure number after a colon (hip:1).
//
// Paths read from a file are untrusted: a converted path is normalised
// ("." and empty parts dropped, ".." applied), and one that climbs out of
// the Runtime folder it names is refused, so a character file cannot make
// the program read (or later write beside) files outside its own library.
//
// Numbers are read and written the same whatever the user's locale.
//
// Thread-safe apart from the warning ConvertPoserPath shows.

#include <cstddef>
#include <string>
#include <string_view>

// True when the names are equal ignoring case once each is cut at its first
// colon: an actor (hip:1) matches its polygon group (hip), a material line its
// material.
bool Morph_NamesEqual(const char* a, const char* b);

// Turns a path of a character file into a file path, in place. `baseFolder`
// is the character file's folder, ending in "/".
//  - Double quotes become blanks; the text is trimmed; GetStringRes(t,i)
//    becomes its built-in text.
//  - A text holding ":Runtime:" (any case) is rooted at the Runtime folder of
//    `baseFolder` (its last folder of that name, any case): the base up to
//    that folder, then the text from its first ":Runtime:" on with its colons
//    made "/". A base without a Runtime folder gets only the file name: the
//    base followed by the text after its last colon or slash.
//  - "NO_MAP" (any case) becomes empty.
//  - A leading colon is dropped and the result normalised.
// A path that names a Runtime folder and climbs out of it with ".." is
// refused: the warning "The path %s leaves its Runtime folder and is not
// used" (with the path as read), `path` emptied, false. True otherwise (also
// for an empty result).
bool ConvertPoserPath(std::string& path, const std::string& baseFolder);

// The colon form of a file path, in place: from the path's first folder named
// Runtime (any case) on, every "/" made ":" (/Poser/Runtime/Geometries/a.obj
// becomes :Runtime:Geometries:a.obj); true. A path without such a folder is
// left as it is; false.
bool MakeFileNameRuntimeRelative(std::string& path);

// The path with "." and empty parts dropped and "dir/.." pairs removed (a
// leading "/" kept; ".." that cannot be applied stays at the front of a
// relative path). Sets `leavesRuntime` when some ".." climbs out of a folder
// named Runtime (any case) that the path passed through.
std::string TVX_NormalisePath(const std::string& path, bool& leavesRuntime);

// Reads up to `count` numbers from the front of `text` as sscanf's "%f %f
// ..." does in the "C" locale: blanks and tabs before each are skipped, a
// leading "+" is allowed, reading stops at the first text that is not a
// number. Returns how many were read.
int TVX_ScanFloats(const char* text, float* values, int count);
// The same on the text from `text` to `end` (no terminator needed); `rest`
// (when not null) points past the last number read.
int TVX_ScanFloats(const char* text, const char* end, float* values, int count, const char** rest = nullptr);
// One whole number at the front of `text`, as sscanf's "%d"; `rest` (when
// not null) points past it. False when there is none (or it does not fit).
bool TVX_ScanInt(const char* text, int& value, const char** rest = nullptr);
bool TVX_ScanInt(const char* text, const char* end, int& value, const char** rest = nullptr);

// ---- The text of a character file ----

// A character file stored compressed (gzip or zlib): its name ends in "z"
// or "Z".
bool TVX_IsCompressedCharacterName(std::string_view path);
// Reads a character file whole: as it stands, or decompressed in memory
// (gzip or zlib) when its name ends in "z" or "Z". False when it cannot be
// read or decompressed (a text past 2 GiB counts as damaged).
bool TVX_ReadCharacterText(const char* path, std::string& text);

// Walks the lines of a text: CR, LF, CR LF and LF CR end a line, NUL bytes
// are dropped (as the text-line reader of every format does), and a line is
// never cut, however long. Each line's place in the text is reported.
class TVX_CR2Lines {
public:
    explicit TVX_CR2Lines(std::string_view text) : text(text) {}

    // The next line without its terminator (valid until the next call);
    // `begin` is where it starts, `end` where the next one does. False at the end.
    bool Next(std::string_view& line, size_t& begin, size_t& end);
    bool Next(std::string_view& line)
    {
        size_t begin = 0, end = 0;
        return Next(line, begin, end);
    }
    // Back to the first line.
    void Rewind() { at = 0; }
    // Where the next line starts.
    size_t Offset() const { return at; }
    // Passes over the lines from here that hold nothing but blanks, line
    // ends, digits, "+", "-", ".", "d", "e" and "E" (a morph's delta lines):
    // every such line starts with no word a reader of character files looks
    // at, so the readers skip them at memory speed. Stops at the start of
    // the first line with any other byte (NUL included), or at the end.
    void SkipPlainLines();

private:
    std::string_view text;
    size_t at = 0;
    std::string scratch;  // a line that held NUL bytes, without them
};

// The line without blanks, tabs and line feeds at either end.
std::string_view TVX_Trim(std::string_view line);
// Splits a line into its first word (up to the first blank, tab or line
// feed) and the rest without blanks at either end.
void TVX_SplitCommand(std::string_view line, std::string_view& command, std::string_view& parameter);
