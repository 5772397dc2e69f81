#pragma once
// MOR pose files: one morph target carried into a figure already loaded in
// the host program. Applied there, the file adds a dial to the figure's BODY
// and to every body part the morph moves a morph channel with its deltas,
// driven by that dial.
//
// Body parts are the mesh's polygon groups; a part's deltas are numbered
// locally, in the order of the group's vertex map (its vertices ascending),
// which is the numbering the host figure gives the part's vertices. A vertex
// shared by two parts (a seam) is written in both.
//
// Threads: GUI thread (it reads the mesh).

#include <string>

class TKZMPolyMesh;

// The text of a MOR file for `deltas` (three floats per vertex of `mesh`,
// at full strength): the header, the BODY dial `channelName` named after
// `morphName`, then for each group with a delta longer than 1e-30 an actor
// block ("actor <group name before its colon>:1") with a "targetGeom" channel
// holding those deltas ("d <local index> x y z", eight decimals).
// `hidden` hides the dial and the channels ("hidden 1"); their deltas are
// written all the same, so the morph still works from the dial.
std::string TVX_MORFileText(const TKZMPolyMesh& mesh, const float* deltas, const std::string& channelName,
                            const std::string& morphName, bool hidden);

// Writes that text to `path` atomically, prints "Exported the MOR file %s"
// and copies the product icon beside it (only where no file of that name
// exists; the copy is named in a line of its own). False, with the warning
// "Cannot open the file %s" and nothing written, when the file cannot be
// written.
bool TVX_WriteMORFile(const std::string& path, const TKZMPolyMesh& mesh, const float* deltas,
                      const std::string& channelName, const std::string& morphName, bool hidden);
