#pragma once
// Morph-delta files ("DAT", "Morph Data files"): the dense per-vertex deltas
// of one morph. Little-endian: an int32 vertex count n, then n records of
// three float32 (x, y, z), so exactly 4 + 12 n bytes. Readers refuse any
// file of another length, or whose count is not the one they fill.
//
// Messages go through the OS error box. Threads: any (no shared state).

#include <string>
#include <vector>

class TVX_Mesh;
class TVX_Morph;

// Writes `count` records from `deltas` (3 floats each). A file that cannot be
// created: "Cannot create file %s". A write that fails removes the partial
// file and says so ("Could not write %s; the incomplete file was deleted.").
bool TVX_WriteMorphDeltaFile(const char* path, const float* deltas, int count);

// Reads a file made for `expectedCount` vertices into `deltas` (resized to
// 3 x expectedCount). This is the one reader of the format: every prefix of a
// file but the whole is refused. Refusals, each with one error box naming the
// file and `deltas` left untouched: "Cannot open file %s"; a count other than
// `expectedCount`: "Vertex count does not match: the morph-delta file %s is
// for %d vertices, not %d."; any other length than 4 + 12 n (a file too short
// to hold its count among them): "The morph-delta file %s has %llu bytes; %d
// vertices need %llu." Safe on untrusted files.
bool TVX_ReadMorphDeltaFile(const char* path, int expectedCount, std::vector<float>& deltas);

// The morph's dense deltas to a file, and a file into the morph (made dense;
// unchanged when the file is refused). The mesh brings the morph into memory
// around the access.
bool TVX_ExportMorphDeltas(TVX_Mesh* mesh, TVX_Morph* morph, const char* path);
bool TVX_ImportMorphDeltas(TVX_Mesh* mesh, TVX_Morph* morph, const char* path);
