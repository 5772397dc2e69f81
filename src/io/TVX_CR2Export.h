#pragma once
// The scene's side of the character and pose-file exports: the mesh's
// morphs walked into a character tree (TVX_CR2WriteBack.h), the whole
// write-back of a character file, its interactive command, and the MOR
// export of the current morph.
//
// Morph deltas are read without changing the morph: a compressed morph stays
// compressed.
//
// Threads: GUI thread (dialogs and messages through OS).

#include <string>
#include <vector>

#include "io/TVX_CR2WriteBack.h"

class TVX_Mesh;
class TVX_Morph;
class TVX_Object;

// The morph's deltas at full strength, three floats per mesh vertex (later
// records of a vertex win, as when the morph is expanded).
std::vector<float> TVX_MorphDeltas(TVX_Mesh& mesh, TVX_Morph& morph);

// Links the mesh's groups with the tree's actors and injects every morph of
// the mesh's morph tree that the user made: groups that are read-only or
// hidden (the import's) and read-only morphs are passed over. With
// `setupFullBodyMorphs` each morph gets a BODY dial, even one that moves no
// vertex (which adds no channel to any part); a character
// without the BODY actor or its channels ends the walk with its message
// (what was injected stays). Nothing without a channel section; the
// warning of a missing figure block ends it too.
void InjectMorphsIntoCR2Tree(TVX_Mesh& mesh, TKZMCR2TreeNode& root, const TVX_CR2WriteBackOptions& options);

// The write-back: reads `source` (keeping its layout), with `saveNewOBJ`
// asks for a new OBJ file ("Please choose a file name (and location) for the
// newly created OBJ file.", a save dialog in `exportFolder`; a cancel gives
// "The CR2 export was aborted by the user" and nothing is written), writes
// the mesh's geometry there in its imported vertex numbering ("Exporting the
// OBJ file %s"; when it cannot be written the OBJ writer's warnings, "The CR2
// file %s was not exported" and nothing more) and points the character at
// it; injects the morphs, adjusts the joints (`autoRig`), updates the
// materials, and writes `output` with the product icon beside it (each
// file named by its writer once it is in place: "Exported the <kind> file
// <path>"). Never writes over `source`, nor the new geometry over the
// figure's own geometry file. False, with a message, when nothing was
// written.
bool InjectMorphsIntoCR2File(const std::string& source, const std::string& output, TVX_Mesh* mesh,
                             const TVX_CR2WriteBackOptions& options, std::string& exportFolder);

// The export command for `object`: the questions about the option pair and
// the deformations, a save dialog ("CR2 Files" in `exportFolder`), the
// source character (the object's own file when it was imported from a
// character, found through the search paths, else the user is asked for it),
// then InjectMorphsIntoCR2File. False when it ended without writing.
bool TVX_ExportCR2(TVX_Object* object, const TVX_CR2WriteBackOptions& options, std::string& exportFolder);

// The MOR export of the mesh's current morph: without a mesh or a current
// morph the application's warnings and nothing is written; otherwise
// TVX_WriteMORFile with the morph's name.
bool ExportMORFile(TVX_Mesh* mesh, const std::string& fileName, const std::string& channelName, bool hidden);
