#pragma once
// MAT pose files: the material settings of a figure for the host program.
// For every material of the mesh the file sets the diffuse colour, the
// transparency and bump amounts and the colour, bump and transparency maps,
// and gives the material a shader tree whose surface node takes the three
// maps from image-map nodes. Map files are named in the host's colon form
// from their Runtime folder on (a map outside any Runtime folder by its plain
// path).
//
// The image-map nodes get random places in the host's node editor (y 0..99,
// x 200..299, drawn in that order); the generator is seeded with the same
// seed before each material's shader tree, so every material gets the same
// places. The seed is the time in seconds unless a caller (a test) fixes it.
//
// Threads: GUI thread (it reads the mesh and seeds the calling thread's
// random generator).

#include <optional>
#include <string>

class TKZMPolyMesh;

// The text of the MAT file for the materials of `mesh`, in list order.
std::string TVX_MATFileText(const TKZMPolyMesh& mesh, int placementSeed);

// Writes that text to `path` atomically, prints "Exported the MAT file %s"
// and copies the product icon beside it (only where no file of that name
// exists; the copy is named in a line of its own). False, with the warning
// "Cannot create the file %s" and nothing written, when the file cannot be
// written. Without `placementSeed` the seed is the current time in seconds.
bool TVX_WriteMATFile(const std::string& path, const TKZMPolyMesh& mesh,
                      std::optional<int> placementSeed = std::nullopt);
