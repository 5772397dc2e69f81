#pragma once
// Reading Wavefront MTL (material library) text into the materials an OBJ
// file named: the colours, strengths and map file names of their channels.
// A library only fills materials that exist already; it never adds one.
//
// Statements (commands compared ignoring case; values read as the OBJ
// coordinates are):
//   newmtl name   the material of `materials` whose name equals the stored
//                 form of name (TKZMObjStoredName) ignoring case becomes
//                 current; none found: the statements up to the next
//                 newmtl are ignored
//   Ns n          Glossy strength n / 100
//   d n           Transparency strength 1 - n, limited to 0..1 (a NaN does not read)
//   Ka / Kd / Ks  Ambient / Color / Specular colour, when all three numbers read
//   map_Kd, map_Bump, map_Ks, map_Ka, disp, map_d
//                 the map file name of Color, Bump, Specular, Ambient,
//                 Displacement, Transparency; options before the name (-bm 1,
//                 -s u v w, -o u v w, -clamp on, ...) are skipped with their values
// A value that does not read leaves the channel unchanged; other statements
// are ignored.
//
// Nothing here shows a message. The functions touch nothing but the
// materials they are given: any thread may call them with a list no other
// thread uses meanwhile.

#include <cstddef>
#include <string>

class TKZMMaterialList;

// Reads `length` bytes of MTL text at `text` (no terminator needed) into
// `materials`, statement by statement as above.
void TKZMReadMtlText(const char* text, size_t length, TKZMMaterialList& materials);
// The MTL file named by `library` (an mtllib parameter) for the OBJ file
// `objFileName`: the OBJ file's folder followed by the library's own name
// without any folder (so a library name never reaches outside that folder).
// Empty when the library name is empty or names a folder.
std::string TKZMMtlPath(const char* objFileName, const std::string& library);
// Reads the MTL file `path` into `materials`; false (nothing changed) when
// it cannot be opened or read.
bool TKZMReadMtlFile(const char* path, TKZMMaterialList& materials);
