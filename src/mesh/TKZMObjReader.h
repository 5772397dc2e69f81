#pragma once
// Reading Wavefront OBJ text: vertices, texture vertices, faces with their
// corners, and the polygon groups and materials the faces belong to.
//
// TKZMObjParser does the work in two passes over the text, each spread over
// the worker pool in line-aligned pieces and merged in file order, so the
// result is the same for any number of threads. The first pass counts
// statements and corner fields and applies the naming statements; the
// caller then sizes its arrays once, and the second pass writes every
// vertex, texture vertex and face straight into them. The mesh loader
// (LoadObjData) writes into a mesh this way; TKZMParseObjText and
// TKZMReadObjFile fill plain arrays (TKZMObjData).
//
// Numbers are read whatever the user's locale: coordinates exactly as strtof
// reads them (correctly rounded), indices as decimal integers whose overflow
// is caught.
//
// Grammar (commands compared case-sensitively; a command is the first word
// of a line, after leading blanks and tabs; lines end at LF, CR or both and
// may be of any length; NUL bytes are ignored):
//   v x y z      vertex (missing numbers stay 0, further numbers are ignored)
//   vt u v       texture vertex (a third number is ignored)
//   f / fo ...   face: corners v, v/vt, v//vn or v/vt/vn separated by blanks
//                or tabs; indices count from 1; negative ones count back
//                from the vertices (texture vertices) read so far; a vertex
//                index 0 ends the corner list; a '#' ends the corners
//   l            line element: counted only
//   g name       the rest of the line names the current polygon group
//   usemtl name  the rest of the line names the current material
//   mtllib name  the rest of the line names the material library (the last wins)
//   # ...        comment; with the internal-names option "# InternalName: n"
//                names the current group, and later "g" lines are ignored
// Everything else (vn, vp, o, s, upper-case commands, ...) is ignored.
// Positive indices may refer to vertices and texture vertices that come
// later in the file. A corner without a texture index has texture vertex -1;
// in a file without any texture vertex every corner has -1. A face is
// dropped (and counted by reason) when a corner is not an index, it has
// fewer than 3 or more than 999 corners, or an index names no vertex (texture
// vertex) of the file. A vertex with a coordinate that is not a finite
// number (nan, inf, or beyond float's range) is refused: it is left out, the
// vertices after it move down, and a face naming it is dropped. Such a
// coordinate of a texture vertex reads as 0.
//
// Group and material names are kept as their items store them: '%', '/',
// ':' and '\' become '_' and the text is cut at 999 bytes; an empty name
// becomes "default". Names are looked up by that stored form.
//
// Threads: one parser belongs to one thread, which must not be a worker of
// the pool it uses. Nothing here shows a message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh/TKZMLargeAllocator.h"
// The MTL reader that LoadMTLFile calls, for the callers that reach it through here.
#include "mesh/TKZMMtlReader.h"
#include "mesh/TKZMPolygon.h"

class TThreadCruncher;
class TKZMPolyMesh;

// Why a face statement was dropped.
enum TKZMObjDropReason : int {
    TKZMObjDrop_NotACorner = 0,        // a corner that is not v, v/vt, v//vn or v/vt/vn
    TKZMObjDrop_TooFewCorners,         // fewer than 3 corners
    TKZMObjDrop_TooManyCorners,        // more than 999 corners (the most a polygon holds)
    TKZMObjDrop_VertexOutOfRange,      // a vertex index naming no vertex of the file
    TKZMObjDrop_TextureOutOfRange,     // a texture index naming no texture vertex of the file
    TKZMObjDrop_RefusedVertex,         // a vertex index naming a vertex that was refused
    TKZMObjDrop_ReasonCount
};

struct TKZMObjReadOptions {
    bool oneGroup = false;          // every face goes to one group "default"; "g" lines are ignored
    bool useInternalNames = false;  // "# InternalName: name" lines name groups; then "g" lines are ignored
};

// What a read found besides the geometry.
struct TKZMObjReport {
    int64_t lineElements = 0;                       // "l" statements
    int64_t vertexStatements = 0;                   // "v" statements, refused or not
    int64_t faceStatements = 0;                     // "f" and "fo" statements, accepted or not
    int64_t dropped[TKZMObjDrop_ReasonCount] = {};  // dropped faces by reason
    int64_t facesCutAtZero = 0;                     // accepted faces whose corner list ended at a vertex index 0
    int64_t unreadableNumberLines = 0;              // v / vt lines with a number that could not be read (read as 0)
    int64_t refusedVertices = 0;                    // v lines with a coordinate that is not finite (left out)
    int64_t nonFiniteTextureLines = 0;              // vt lines with a coordinate that is not finite (read as 0)

    int64_t DroppedCount() const;
    // Sentences naming the file, how many vertices were refused, how many
    // faces were dropped and why, how many ended early and how many lines had
    // unreadable or infinite numbers; empty when none.
    std::string Describe(const char* fileName) const;
};

class TKZMObjParser {
public:
    TKZMObjParser();
    ~TKZMObjParser();
    TKZMObjParser(const TKZMObjParser&) = delete;
    TKZMObjParser& operator=(const TKZMObjParser&) = delete;

    // Opens the file `fileName` for the passes. A regular file stays open
    // and each pass reads it in windows of whole lines (a figure's text is
    // larger than the mesh it makes: it is never held whole); with `whole`,
    // or for anything else, the file is read into memory at once. A name
    // ending in the letter 'z' ("objz") is a gzip or zlib stream,
    // decompressed into memory through a private temporary file that is
    // removed at once. False, with `error` naming the cause, when the file
    // cannot be opened or read, or the compressed stream is truncated or
    // corrupt.
    bool LoadFile(const char* fileName, std::string& error, bool whole = false);
    // Uses `length` bytes at `text` (not copied: they must stay until the
    // parser is done with Read).
    void UseText(const char* text, size_t length);

    // First pass: counts the statements of every kind, the corner fields of
    // every face statement, and applies the naming statements. False when a
    // count passes 2^31 - 1 (`error` says which) or the file can no longer be
    // read. `pool` null: the program's pool.
    bool Count(const TKZMObjReadOptions& options, std::string& error, TThreadCruncher* pool = nullptr);

    int VertexCount() const { return vertexCount; }
    int TextureVertexCount() const { return textureCount; }
    // One slot per face statement, in file order.
    int FaceSlotCount() const { return static_cast<int>(slotCapacity.size()); }
    // The most corners face slot `slot` can get (its corner fields, at most 999).
    int SlotCapacity(int slot) const { return slotCapacity[static_cast<size_t>(slot)]; }
    // Every slot's capacity, FaceSlotCount() of them.
    const uint16_t* SlotCapacities() const { return slotCapacity.data(); }
    const std::vector<std::string>& GroupNames() const { return groupNames; }
    const std::vector<std::string>& MaterialNames() const { return materialNames; }
    const std::string& MaterialLibrary() const { return materialLibrary; }
    bool UsedMaterials() const { return usedMaterials; }

    // Second pass: writes the counted vertices' floats to `positions` (3
    // each; the refused ones are left out afterwards, so VertexCount() may
    // be smaller when it returns),
    // TextureVertexCount() x 2 floats to `textures`, and every face slot
    // into `slots`: the slot's `points` must hold SlotCapacity(slot) points;
    // the pass sets the corners' v and vt (vn -1), `count`, `group` and
    // `material`. A dropped face gets count 0 and its reason counted in the
    // report (DroppedSlot tells which). False only when the file read in
    // windows changed since it was opened (FileChanged): what was written
    // is then not the file's, and nothing past the counts was written; read
    // it again whole. A text in memory never fails.
    bool Read(float* positions, float* textures, TKZMPolygon* slots);
    bool FileChanged() const { return changed; }
    bool DroppedSlot(int slot) const { return slotDropped[static_cast<size_t>(slot)] != 0; }
    const TKZMObjReport& Report() const { return report; }
    // Frees the text (closes the file) and the tables of the statements once
    // Read and the slot questions are done with; the counts, names and report
    // stay.
    void ReleaseText();

    // What tells a changed file from the one opened (size, inode, device,
    // modification time).
    struct FileStamp {
        int64_t size = 0, inode = 0, device = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    struct Piece;
    class Windows;
    class Counter;
    class Reader;
    class PageReturner;

    // The first byte after the first line end at or after target - 1 (the
    // start of a line); the text's length when none. `failed` is set when
    // the file cannot be read there.
    size_t LineBoundaryAt(size_t target, bool& failed) const;
    bool FileUnchanged() const;
    // Leaves the vertices out that Read refused (`refused`, ascending), moves
    // the later ones down and renumbers the faces' corners; a face naming a
    // refused vertex is dropped.
    void LeaveOutVertices(const std::vector<int64_t>& refused, float* positions, TKZMPolygon* slots);

    const char* text = nullptr;  // the text in memory; null while a file is read in windows
    size_t length = 0;           // bytes of the text or the file
    char* owned = nullptr;       // the loaded file (KZMalloc)
    int descriptor = -1;         // the file read in windows, or -1
    FileStamp opened;            // that file as it was opened
    std::string name;            // its name, for messages
    bool changed = false;        // the file changed between the passes
    std::vector<std::vector<char>> buffers;  // per worker: the window a file is read into
    TThreadCruncher* pool = nullptr;
    TKZMObjReadOptions options;
    std::vector<Piece> pieces;
    int vertexCount = 0;
    int textureCount = 0;
    std::vector<uint16_t> slotCapacity;
    std::vector<uint8_t> slotDropped;  // per slot: 1 + drop reason, 0 when accepted
    std::vector<std::string> groupNames;
    std::vector<std::string> materialNames;
    std::string materialLibrary;
    bool usedMaterials = false;
    TKZMObjReport report;
};

// A whole OBJ file in plain arrays.
struct TKZMObjData {
    TKZMLargeVector<float> positions;          // x, y, z of every vertex, in file order
    TKZMLargeVector<float> textureVertices;    // u, v of every texture vertex, in file order
    TKZMLargeVector<TKZMPolygon> faces;        // accepted faces; `points` point into `corners`
    TKZMLargeVector<TKZMPolygonPoint> corners; // storage of the faces' points (with unused gaps)
    std::vector<std::string> groupNames;       // stored names, in order of first appearance
    std::vector<std::string> materialNames;    // stored names, in order of first appearance
    std::string materialLibrary;               // the last mtllib parameter; empty when none
    bool usedMaterials = false;                // at least one usemtl line was read
    TKZMObjReport report;

    int VertexCount() const { return static_cast<int>(positions.size() / 3); }
    int TextureVertexCount() const { return static_cast<int>(textureVertices.size() / 2); }
    int FaceCount() const { return static_cast<int>(faces.size()); }
};

// Parses `length` bytes of OBJ text into `out`. False only when a count
// passes 2^31 - 1 (`error` says which; `out` is then empty).
bool TKZMParseObjText(const char* text, size_t length, const TKZMObjReadOptions& options, TKZMObjData& out,
                      std::string& error, TThreadCruncher* pool = nullptr);
// Reads the OBJ (or "objz") file into `out`. False, with `error` naming the
// cause, when the file cannot be read or parsed; `out` is then empty.
bool TKZMReadObjFile(const char* fileName, const TKZMObjReadOptions& options, TKZMObjData& out,
                     std::string& error, TThreadCruncher* pool = nullptr);

// The name an item stores when given `text` through SetName: '%', '/', ':'
// and '\' replaced by '_', cut at 999 bytes; an empty text gives "default".
std::string TKZMObjStoredName(const std::string& text);

// ---- Reading into a mesh ---------------------------------------------------------
//
// LoadObjData reads the OBJ (or "objz") file `fileName` into `mesh`: it
// sizes the mesh (Create, through the mesh's class), fills vertices, texture
// vertices and polygons, appends one polygon group per group name and one
// material (a TKZMMaterial with its seven channels) per usemtl name (or one
// material named after the file when the file names none), appends a file group, reads the MTL library beside the
// file (LoadMTLFile) and runs the mesh's AfterRawBuild. Dropped faces are
// reported in one warning line naming the reasons.
//   separateGroupMaterials: read the MTL file with LoadMTLFileForSeparatedGroups
//   skip: return false at once
//   oneGroup, useInternalNames: see TKZMObjReadOptions
// False, with a warning line (nothing when skipped or without a name), when
// the file cannot be opened, read or decompressed, has more elements than a
// mesh holds, or has no vertices ("This OBJ file has no vertices!"); the mesh
// is then unchanged. Memory running out while the mesh is filled leaves it
// empty (its groups and materials unchanged) and returns false. GUI thread.
bool LoadObjData(const char* fileName, TKZMPolyMesh* mesh, bool separateGroupMaterials, bool skip, bool oneGroup,
                 bool useInternalNames);
// Reads the mesh's MTL library (mtlLibraryName) from beside the OBJ file
// into its materials; false when there is none or it cannot be read (a
// warning line names a library that cannot be opened).
bool LoadMTLFile(TKZMPolyMesh* mesh, const char* objFileName);
// The MTL variant for separately exported groups: reads nothing.
bool LoadMTLFileForSeparatedGroups(TKZMPolyMesh* mesh, const char* objFileName);

// Reads the corners of one face statement (the text after "f") into
// `polygon` with the given material and group; `verticesRead` and
// `texturesRead` resolve negative indices, the counts bound the indices.
// True when the face is accepted; otherwise the polygon is left empty.
bool LoadObjPolygon(const char* text, int material, int group, TKZMPolygon& polygon, int verticesRead,
                    int texturesRead, int vertexCount, int textureVertexCount);
// "%d/%d/%d" made zero-based; true when all three were read.
bool LoadFacePoint(const char* text, int& v, int& vt, int& vn);
// The first character that is not a blank or tab (the text's end when none).
const char* AdvanceToFirstPoint(const char* text);
// Past the characters up to the first blank or tab, then past the blanks and tabs.
const char* AdvanceToNextPoint(const char* text);
// Index of the first character that is not / that is a blank or tab; -1 when none.
int GetNextNonWhiteSpace(const char* text);
int GetNextWhiteSpace(const char* text);
// Raises a reading error with a formatted text (at most 999 characters):
// KZMThrowException, which shows it first on the GUI thread. Nothing in the
// reader calls it: a bad OBJ file gets warnings and dropped faces, never an
// exception.
[[noreturn]] void LoadObjException(const char* format, ...) __attribute__((format(printf, 1, 2)));
