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

// Reads the file with the transfer floor's reader (TVX_MorphDeltaFile.h:
// exactly the mesh's vertex count of records, nothing after them), then
// makes a morph "TextureTransferMorph" in the mesh's morph tree with the
// file's deltas, vertex 0 first. False, with the reader's error box naming
// the file and no morph made, when the file is refused (missing, cut short,
// longer, or for another vertex count).
bool LoadMorphDeltas(const std::string& path, TVX_Mesh* mesh);

}  // namespace TVX::GUI
