#pragma once
// Names that are unique in their kind's scope. A creating operation proposes
// a base name and asks the rule of its item kind for a free one; a rename
// asks the matching test whether a typed name may be taken.
//
// Numbered names: the proposal itself when no candidate of the scope bears it
// (ignoring case); otherwise the proposal followed by " (n)", n one more than
// the highest number found after the proposal in the candidates met from the
// first exact match on. A candidate's number is read by the rule of a
// formatted-input scan of "<proposal> (%d)", done by hand so that a name is
// never used as a format: the proposal's characters match exactly (case
// counts), then any run of white space (also none), "(", white space, an
// optionally signed number; nothing after it is looked at. A '%' in a name is
// an ordinary character.
//
// Names are kept to 255 characters: a proposal is cut so that it still fits
// with its suffix.
//
// Threads: the GUI thread.

#include <string>
#include <vector>

#include "core/KZMList.h"

class TKZMThingy;
class TVX_Thingy;

// The numbered name of `proposed` among `candidates` (in scope order).
std::string TVX_NumberedName(const char* proposed, const std::vector<std::string>& candidates);
// The number a candidate carries after `proposed`; false when it has none.
bool TVX_ScanNumberAfterName(const char* candidate, const char* proposed, int& number);

// The image-map rule: the extension (after the last '.', none when a '/' is
// met first) is kept when it is an image export type, else "PNG" is used;
// the maps are compared without their extensions; "base (n).ext".
std::string TVX_UniqueMapName(const char* proposed, const std::vector<std::string>& mapNames);
// True when the extension equals an image export type ignoring case: PNG,
// BMP, JPG, TGA or TIF (JPEG and TIFF are not).
bool IsExtensionValid(const char* extension);
// The image export types in registry order.
const std::vector<std::string>& TVX_ImageExportExtensions();

// Against the maps of the map manager's map list. A name with an invalid
// extension is refused with text 491 and the valid types in `message`
// (when given).
void GetUniqueMapName(const char* name, std::string& out);
bool IsMapNameUnique(const char* name, TKZMThingy* except, std::string* message);
// Against every morph union of the morph manager's tree.
void GetUniqueMorphName(const char* name, std::string& out);
bool IsMorphNameUnique(const char* name, TKZMThingy* except, std::string* message);
// Against the morphs of the mesh of the object holding the current
// selection; false when there is no such object or mesh.
bool IsMorphNameUniqueToObjectContainingCurrentSelection(const char* name, TKZMThingy* except, std::string* message);
// Against the selections of every mesh, object by object.
void GetUniqueSelectionName(const char* name, std::string& out);
bool IsSelectionNameUnique(const char* name, TKZMThingy* except, std::string* message);
// Against the enabled display groups 0 to 29 of the layer manager.
void GetUniqueLayerName(const char* name, std::string& out);
bool IsLayerNameUnique(const char* name, TKZMThingy* except, std::string* message);
// Against the materials of every mesh with a selected polygon.
void GetUniqueMaterialNameInSelectedObject(const char* name, std::string& out);
bool IsMaterialNameUniqueInSelectedObject(const char* name, TKZMThingy* except, std::string* message);
// Against the materials of every mesh in which a material is highlighted.
bool IsMaterialNameUniqueInObjectsWithHighlightedMaterials(const char* name, TKZMThingy* except, std::string* message);
// Against the polygon groups of every mesh with a selected polygon.
void GetUniqueGroupNameInSelectedObject(const char* name, std::string& out);
bool IsGroupNameUniqueInSelectedObject(const char* name, TKZMThingy* except, std::string* message);
// Against the polygon groups of every mesh in which a group is highlighted.
bool IsGroupNameUniqueInObjectsWithHighlightedGroups(const char* name, TKZMThingy* except, std::string* message);

// A name maker: the free name for a proposal.
using TVX_NameUniquer = void (*)(const char* name, std::string& out);
// The name of a copy: a trailing "(...)" (and one blank or tab before it) is
// cut, " Copy" appended unless the name already ends in it; then the
// uniquer, when given, makes it free.
void GetCopyOfName(std::string& out, const char* name, TVX_NameUniquer uniquer);
// Splits a name into its stem and trailing decimal number (0 and the whole
// name when it has no trailing digits or is only digits).
void GetNumberedName(const char* name, std::string& stem, int& number);

// Whether a name typed for an item may be given to it: not empty, not white
// space alone, and holding no tab, line break or other control character
// (the trees and hint lines cannot show them, and the project file's key
// lines end at a line break). False with the reason (a whole sentence) in
// `message` when given.
bool TVX_IsUsableName(const char* name, std::string* message);

// Later duplicates in a list are renamed "<stem><highest number + 1>".
void TVX_MakeListItemNamesUnique(KZMList<TVX_Thingy*>& list);
void TVX_MakeListItemNamesUnique_KZMThingy(KZMList<TKZMThingy*>& list);
