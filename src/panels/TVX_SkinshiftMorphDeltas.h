#pragma once
// A morph-delta file ("DAT": an int32 vertex count, then one record of
// three float32 per vertex, little-endian) read into a new morph of a
// figure. A Skinshift configuration may ship such files for its two figures
// ("sourceM.DAT", "destM.DAT"), shaping them alike before create mode
// matches their surfaces; the wizard runs the engine in client mode only and
// so reads none of them.
//
// Threads: the GUI thread (the morph tree and the pager).

#include <string>

class TVX_Mesh;

namespace TVX::GUI {

// Makes a morph "TextureTransferMorph" in the mesh's morph tree and fills it
// with the file's deltas, vertex 0 first. False after an error box: "Error
// loading deltas" (the file cannot be opened; no morph is made), "vcount is
// out of sync in deltas" (the count is missing or is not the mesh's vertex
// count; no delta is read), "error reading deltas ( iv = %d)" (the file ends
// inside the record of that vertex; the records before it are kept). The
// morph stays in the mesh when a read fails. Bytes after the last record are
// not read.
bool LoadMorphDeltas(const std::string& path, TVX_Mesh* mesh);

}  // namespace TVX::GUI
