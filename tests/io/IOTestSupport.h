#pragma once
// Helpers of the import/export tests: meshes read from OBJ text the way a
// figure's geometry is read, the messages shown meanwhile, and an
// installation folder holding the product icon.

#include <string>
#include <vector>

#include "support/TempFolder.h"

#include <map>

class TKZMCR2TreeNode;
class TKZMPolyMesh;
class TVX_Mesh;
class TVX_Morph;

// Reads `objText` into `mesh` through an OBJ file and resolves the group
// vertex maps, as the scene mesh's build does.
void LoadObjText(TKZMPolyMesh& mesh, const std::string& objText);

// The checked-in character library of the tests (tests/data/io/Runtime).
std::string FixtureRuntime();
// Its character file (".cr2" or ".crz") and its figure's geometry.
std::string FixtureCharacter(const char* extension = "cr2");
std::string FixtureGeometry();
// A copy of the library below `folder` (so tests may write beside it); the
// copy's character file.
std::string CopyFixtureLibrary(const TempFolder& folder);
// Reads the figure's geometry into `mesh` as LoadObjText does.
void LoadFixtureFigure(TKZMPolyMesh& mesh);

// The pager, without its writer thread, while it lives (imported morphs are
// paged out as they are read).
class ScopedPager {
public:
    ScopedPager();
    ~ScopedPager();
    ScopedPager(const ScopedPager&) = delete;
    ScopedPager& operator=(const ScopedPager&) = delete;
};

// The morph named `name` anywhere in the mesh's morph tree; null when none.
TVX_Morph* FindMorph(TVX_Mesh& mesh, const std::string& name);
// The morph's deltas by vertex, zero deltas left out.
std::map<int, std::vector<float>> Moved(TVX_Mesh& mesh, TVX_Morph& morph);
// The read-only morphs (an imported character's) by name: whether each is
// in main memory (false: with the pager).
std::map<std::string, bool> ReadOnlyMorphsInMemory(TVX_Mesh& mesh);

// A character on the real figure of ../shared/data/makehuman: base.obj as
// its geometry (named by its absolute path), one actor per polygon group of
// the OBJ text with both sections, every target file a channel in each part
// it moves (the part's own numbering: its faces' vertices ascending, deltas
// printed with eight decimals), joined on a BODY dial of the target's name.
struct RealFigureCharacter {
    std::string text;      // the character file
    int vertexCount = 0;   // of base.obj
    // The target files' deltas by target name, then by vertex (zero deltas left out).
    std::map<std::string, std::map<int, std::vector<float>>> targets;
};
RealFigureCharacter MakeRealFigureCharacter();

// A character library generated for the import tests, with what the import
// must make of it worked out from the text alone (numbers read with strtof):
// a grid of `columns` x `rows` vertices (x and y a tenth apart, z a wave) in
// `parts` bands of rows that share their seam rows, each band a polygon
// group and an actor; every vertex has its texture vertex at the same grid
// place spread over 0..1 (texel corners at whole texels of a map of
// (columns - 1) x (rows - 1)); `channels` morph channels, channel i moving
// every vertex of part i % parts (its own numbering, the band's vertices in
// order; a seam row is the earlier part's, so the later part's records of
// it move nothing), the first `joined` of them joined in pairs on BODY dials (the
// second of a pair at weight -0.5); two materials alternating by part, each
// with its own texture map and the first with a bump map as well: PNG files
// of known pixels in the library's Textures folder.
struct GeneratedCharacterSpec {
    int columns = 9;
    int rows = 9;
    int parts = 4;
    int channels = 6;
    int joined = 4;
};
struct GeneratedCharacter {
    std::string cr2;                        // the character file
    std::vector<float> positions;           // three per vertex
    std::vector<std::vector<int>> corners;  // vertex indices per polygon, file order
    std::vector<int> partOfPolygon;
    // Every morph the import keeps, by name: its deltas by vertex (zero
    // deltas left out); each joined dial keeps per vertex the longest of its
    // channels' offsets times their weights (the earlier of equals).
    std::map<std::string, std::map<int, std::vector<float>>> morphs;
    int mapWidth = 0, mapHeight = 0;
    // The maps' pixels by file name (raw layout, 3 bytes per pixel), and the
    // maps of each material's "Color" and "Bump" channels ("" for none).
    std::map<std::string, std::vector<unsigned char>> mapPixels;
    std::vector<std::pair<std::string, std::string>> materialMaps;  // by material index
};
GeneratedCharacter MakeGeneratedCharacter(const TempFolder& folder, const GeneratedCharacterSpec& spec = {});

// The blocks open at the end of a character text, counted from its lines
// alone: a line opens one when its first word begins with "{" and closes one
// when it begins with "}"; lines before the first "{" count for nothing.
int CharacterBlocksOpenAtTheEnd(const std::string& text);

// Records the message and warning lines while it lives.
class RecordedMessages {
public:
    RecordedMessages();
    ~RecordedMessages();
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    std::vector<std::string> messages;
    std::vector<std::string> warnings;
};

// An installation folder whose Data folder holds the product icon, made the
// program's main path while it lives.
class InstallationWithIcon {
public:
    InstallationWithIcon();
    ~InstallationWithIcon();
    InstallationWithIcon(const InstallationWithIcon&) = delete;
    InstallationWithIcon& operator=(const InstallationWithIcon&) = delete;

    static const char* IconBytes() { return "\x89PNG the product icon"; }

private:
    TempFolder folder;
    std::string previous;
};

// The tree printed as the character file lays it out (a failure when it
// cannot be).
std::string PrintCR2Tree(const TKZMCR2TreeNode& root);
// How many times `part` occurs in `text`, overlapping ones included.
int CountOccurrences(const std::string& text, const std::string& part);
// A file of the checked-in golden exports (tests/data/io/golden).
std::string GoldenFile(const std::string& name);
