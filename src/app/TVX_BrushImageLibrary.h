#pragma once
// The brush image and brush shape libraries: trees that mirror the image
// files of the installation's "Images" and "BrushShapes" folders, one group
// per sub-folder (a leading "NN-" of a folder name orders the folders on disc
// but is not shown), one entry per image file. The application object holds
// the two roots (App->BrushImages, App->BrushShapes); the library browser
// lists them and the brush loaders take an entry's file.
//
// Threads: the GUI thread.

#include <memory>
#include <string>

#include "core/TVX_Thingy.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TVX_TreeGroup.h"

class TVX_BrushImageTreeGroup : public TVX_TreeGroup {
public:
    TVX_BrushImageTreeGroup() { RegisterForLookup(); }
};

// One image file of a library, or a special entry without a file.
class TBrushImageLibraryEntry : public virtual TVX_Thingy {
public:
    TBrushImageLibraryEntry() { RegisterForLookup(); }
    // "<folder><name>.<extension>"; empty for a special entry.
    std::string GetFilePath() const;

    std::string folder;     // ends with '/'; empty for the special entries
    std::string extension;  // without the dot, as spelled on disc
    std::unique_ptr<TKZMImageMap> preview;  // made by the browser on first display
};

// The special entries' names.
inline constexpr const char* TVX_NoTextureEntry = "___NoTexture";
inline constexpr const char* TVX_LoadTextureEntry = "___LoadTexture";

// Rebuild a library from disc: the special entries ("___NoTexture" and
// "___LoadTexture" for images, "___LoadTexture" for shapes), then a group
// per sub-folder, groups and their entries sorted by name (ignoring case).
// Files that are no importable image are skipped. Nothing without an application.
void TVX_UpdateBrushImageLibraryFromDisc();
void TVX_UpdateBrushShapesFromDisc();
// Fills `root` from `folder` (ending with '/') after the special entries named.
void TVX_FillBrushLibrary(TVX_TreeGroup* root, const std::string& folder, std::initializer_list<const char*> specials);
// The name a folder is shown under: its last component without extension,
// a leading "NN-" dropped when the name is longer than three characters.
std::string TVX_BrushFolderDisplayName(const char* folderPath);
