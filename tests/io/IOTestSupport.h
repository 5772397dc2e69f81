#pragma once
// Helpers of the import/export tests: meshes read from OBJ text the way a
// figure's geometry is read, the messages shown meanwhile, and an
// installation folder holding the product icon.

#include <string>
#include <vector>

#include "support/TempFolder.h"

#include <map>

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
