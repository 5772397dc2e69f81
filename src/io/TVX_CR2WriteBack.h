#pragma once
// Writing the user's work back into a character: the user's character file
// is read into a tree (with its layout, TKZMCR2TreeNode.h), morph channels
// and whole-figure dials are injected into the tree, the figure's material
// maps and colours are updated, and the tree is written as a new file. The
// source file is never changed; the new file differs from it only where
// something was injected or updated.
//
// Character files hold each actor twice: a first section with its geometry
// and a second one, opened by the second "actor" item of the same name as
// the first, with its channels. Morphs go into the second section: a channel
// "targetGeom <morph>" in each body part the morph moves, with the part's
// deltas in its local numbering (the order of the polygon group's vertex
// map), driven by a dial "valueParm <morph>" on the BODY actor.
//
// This file holds the steps that work on the tree; TVX_IOManager's export
// walks the morphs with them.
//
// Threads: GUI thread. Messages through OS.

#include <memory>
#include <string>

#include "io/TKZMCR2TreeNode.h"

class TKZMMaterial;
class TKZMPolyMesh;

// Options of the write-back (the import/export manager's, under these names
// in the project file).
struct TVX_CR2WriteBackOptions {
    bool exportMorphs = true;           // "ExportMorphs": inject the morphs
    bool autoRig = false;               // "CR2AutoRig": move the joints to the new geometry
    bool saveNewOBJ = false;            // "CR2SaveNewOBJ": write the current geometry and point the figure at it
    bool setupFullBodyMorphs = true;    // "CR2SetupFullBodyMorphs": a BODY dial for each injected morph
};

// The figure's name and root actor ("name" and "root" of the top-level
// figure block, string resources resolved); empty when missing.
struct TVX_CR2FigureNames {
    std::string name;
    std::string root;
};

// Sets a line's value unless the line already says the same, so that an
// unchanged value keeps the file's own text: TVX_SetCR2Value compares the
// texts; TVX_SetCR2Numbers keeps a line that holds just `count` numbers equal
// (as floats) to `values` ("1 1 1 1" is not rewritten as "1.0000 1.0000
// 1.0000 1.0", nor 0.80004 cut to 0.8000), and otherwise writes `text`.
void TVX_SetCR2Value(TKZMCR2TreeNode& node, const std::string& text);
void TVX_SetCR2Numbers(TKZMCR2TreeNode& node, const float* values, int count, const std::string& text);

// Makes a node and appends it as the last child of `parent`; returns it.
TKZMCR2TreeNode* CreateCR2Node(TKZMCR2TreeNode* parent, const char* command, const char* parameter);

// The second "actor" item at the top level of the same parameter as the
// first one: where the channel section starts. The parameter is compared
// whole, first exactly and, when no item has it exactly, ignoring case (so
// a figure whose BODY comes first and that has a body part named "body"
// finds its second BODY, not that part). Null when the file has no actor,
// or each actor only once.
TKZMCR2TreeNode* TVX_FindChannelSection(const TKZMCR2TreeNode& root);

// Links every top-level actor from the channel section on with the first
// polygon group whose name matches it (Morph_NamesEqual): the group's
// `characterNode` names the actor, the actor's data the group. Every group's
// earlier link is cleared first. False when there is no channel section.
bool TVX_LinkGroupsToActors(TKZMPolyMesh& mesh, TKZMCR2TreeNode& root);

// The figure block's names; false, with the warning "The original CR2 file
// does not have a "FIGURE" node", when there is no top-level figure item.
bool TVX_ReadFigureNames(const TKZMCR2TreeNode& root, TVX_CR2FigureNames& names);

// The BODY dial of a morph: a "valueParm <morph>" block as the first item of
// the channels of the BODY actor's channel section (the first actor named
// BODY, any case, from the section's start on, so that a body part named
// "body" in the first section is not taken for it). A dial of that name that
// is already there is kept as it is (so exporting a morph again adds no
// second dial). False when there is no BODY actor in both sections or it has
// no channels (without any BODY actor the warning "Cannot find the BODY node
// (1)" and the message "Cannot find the body node! (2)"; without one in the
// channel section that message alone; or "Cannot find the channels node!"):
// the caller stops injecting.
bool TVX_AddBodyDial(TKZMCR2TreeNode& root, const std::string& morphName);

// Whether a morph can be written into the character: its name and the
// figure's name and root actor stand as lines of their own below
// "valueOpDeltaAdd", so none may be empty, begin with a brace (the line would
// open or close a block) or hold a line break or NUL. False, with the warning
// "The morph '%s' is not written into the character: the names on its dial
// lines ('%s', '%s') must not be empty or begin with a brace", otherwise.
bool TVX_CanInjectMorph(const std::string& morphName, const TVX_CR2FigureNames& figure);

// The morph's channel in every body part it moves: `deltas` holds three
// floats per mesh vertex; parts are the groups linked to an actor with a
// channels block. A part's "targetGeom <morph>" channel is emptied and
// filled again when there is one (names compared ignoring case), else made
// as the first item of its channels; it holds the deltas longer than 1e-30
// as "d <local index> x y z" (eight decimals), driven by the dial through
// "valueOpDeltaAdd" and the figure's names. Nothing, and false, when the
// names cannot be written (TVX_CanInjectMorph, without its warning).
bool TVX_InjectMorphChannels(const TKZMPolyMesh& mesh, const float* deltas, const std::string& morphName,
                             const TVX_CR2FigureNames& figure);

// One channel of a mesh material into its material block: the map line
// `keyword` (the map in colon form between double quotes, followed by a "0 0"
// line, or NO_MAP), and for "Color" KdColor (and TextureColor "1 1 1 1" with
// a map), for "Bump" bumpStrength, for "Transparency" tMin and tMax. A line
// whose value would not change (the same text, or the same numbers) is left
// as the file has it (TVX_SetCR2Numbers). False when the material has no
// such channel.
bool ProcessMapForMaterial(const TKZMMaterial& material, const char* channelName, const char* keyword,
                           TKZMCR2TreeNode& materialNode);

// Every material block of the top-level figure block gets the colour, bump
// and transparency channels of the first mesh material that matches its name
// (Morph_NamesEqual); a block without a match gets the warning "Cannot find a
// match for the material "%s"" and stays as it is.
void TVX_UpdateCR2Materials(TKZMCR2TreeNode& root, const TKZMPolyMesh& mesh);

// `objPath`, in colon form when it lies in a Runtime folder, as the value of
// every top-level "figureResFile" line (in double quotes where the line had them).
void TVX_SetFigureResFile(TKZMCR2TreeNode& root, const std::string& objPath);

// The user's character read for a write-back, its actor blocks kept apart
// and its layout kept. Null, with the warning "Cannot open the file %s" (or
// the reader's error after it), when it cannot be read, is no character
// file or ends inside a block (": it ends inside a block, perhaps cut
// short").
std::unique_ptr<TKZMCR2TreeNode> TVX_ReadCR2ForWriteBack(const std::string& source);

// True when both names lead to the same file (links and relative names
// included); false when either does not exist.
bool TVX_IsSameFile(const std::string& a, const std::string& b);

// Writes the tree as the new character `output`, atomically, keeping the
// source's layout, prints "Exported the CR2 file %s", then copies the product
// icon beside it (only where no file of that name exists; TVX_ExportFiles.h
// names the copy). Refuses to write over the source (the warning "The
// original character file %s cannot be replaced; please choose another name
// for the new one"). False, with the warning "Cannot create the file %s",
// when the file cannot be written; nothing is then changed.
bool TVX_WriteCR2ForWriteBack(const TKZMCR2TreeNode& root, const std::string& source, const std::string& output);
