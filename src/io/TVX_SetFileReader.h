#pragma once
// Reading a set file (a selection, morph or display-group set of a mesh):
// the two count lines that tie it to its mesh, then its blocks. Every block
// is checked whole before the file is read; what the blocks hold is the
// caller's to keep aside until this returns true, so a refused file changes
// nothing.
//
// Threads: GUI thread (messages go through OS).

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

// One count line ("verify_vcount", "verify_pcount") as the mesh has it.
struct TVX_SetFileCount {
    int expected = 0;                // the mesh's count
    const char* mismatch = nullptr;  // the warning when the file names another count
    bool refuses = false;            // another count refuses the file
};

// Reads the set file at `path`. Once both count lines were met, each key
// line among `headers` (any case) is handed to `readBlock` with the file
// just after it; other lines are passed over. A header before both counts
// ends the reading. False, with one warning line shown, when the file
// cannot be opened (text 1021), a block is cut short, a count refuses it, a
// count line is missing, or `readBlock` returns false, throws or meets a
// broken array block (the file "is damaged"); the warnings given while the
// file was read are then dropped, and shown only when it is taken.
bool TVX_ReadSetFile(const char* path, std::initializer_list<const char*> headers, TVX_SetFileCount vertices,
                     TVX_SetFileCount polygons,
                     const std::function<bool(const std::string& header, FILE* file)>& readBlock);
