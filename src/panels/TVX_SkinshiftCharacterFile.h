#pragma once
// The geometry a Poser character file refers to, as the Skinshift wizard
// needs it to tell whether a chosen character is supported.
//
// Threads: any thread (no shared state, no messages).

#include <string>

namespace TVX::GUI {

// Reads the "figureResFile" line (keyword in any letter case) of the
// character file at `path` and gives the bare geometry name: the text after
// the last ':', '\' or '/', without its extension (":Runtime:Geometries:
// Fixture:fixture.obj" gives "fixture"). A path ending in 'z' or 'Z' is a
// compressed character (gzip or zlib) and is inflated as a stream only as
// far as that line: no temporary file, and nothing past the line is read.
// Only the first 100 lines are looked at (lines longer than 998 bytes count
// one line per 998 bytes). False, with `name` empty, when the file cannot be
// opened, the compressed stream breaks before the line, no such line comes
// in time, or the name is empty. Untrusted input: never more than one line
// is held.
bool GetOBJFileNameFromFile(const std::string& path, std::string& name);

}  // namespace TVX::GUI
