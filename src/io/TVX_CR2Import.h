#pragma once
// Importing a character (CR2, or CRZ compressed) as a new object of the
// scene. The character file holds no geometry: it names the figure's OBJ
// file (in the host's colon form or as a string resource) and describes the
// figure's actors, their morph channels and the figure's materials. The
// import finds and reads the geometry, then reads the character file line
// by line (TVX_CR2Parser.h): the channels become read-only morphs with
// strength 0, grouped by actor under a group named after the file, and
// channels tied to one whole-figure dial are joined into one morph of the
// whole mesh named after the dial; the material lines set the mesh's
// materials.
//
// Threads: GUI thread. Messages through OS.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVX_Mesh;
class TVX_Object;

// The import options of the import/export manager.
struct TVX_CR2ImportOptions {
    bool importMorphs = false;  // "ImportMorphs" ("Import Morphs")
    bool importMaps = true;     // "ImportMaps" ("Import Textures")
};

// Seconds spent in each phase of the last LoadCR2File, for measuring.
struct TVX_CR2ImportTimes {
    double parse = 0;     // the pre-pass and the geometry path
    double geometry = 0;  // reading the OBJ file and finishing the mesh
    double morphs = 0;    // the pass over the file: channels, materials, joined dials
};

// The morphs an import made, kept in memory after it for its caller: the
// scene's set-up that follows reads them (or may), and handing them to the
// pager first made its writer page them out meanwhile. Release (or the
// destructor) lets them go to the pager as the import would have at its
// end; morphs or a mesh deleted meanwhile are passed over (kept by id).
class TVX_CR2MorphHold {
public:
    TVX_CR2MorphHold() = default;
    ~TVX_CR2MorphHold() { Release(); }
    TVX_CR2MorphHold(const TVX_CR2MorphHold&) = delete;
    TVX_CR2MorphHold& operator=(const TVX_CR2MorphHold&) = delete;

    void Release();
    bool Holding() const { return meshID != 0; }

    // Set by the import.
    uint32_t meshID = 0;             // the mesh that holds its morphs (0: nothing held)
    std::vector<uint32_t> channels;  // channels kept as they were read
    std::vector<uint32_t> joined;    // morphs joined of a dial's channels
};

// Reads the character `fileName` into `object` (new, without a mesh): its
// mesh, morphs and materials, its FileName and OBJFileName, and its name
// (the file name). The geometry file is the first of: the character's
// folder with the figure file's name, the same with its last letter "z"
// (obj -> obz), the figure path converted (ConvertPoserPath) with its last
// letter "z", the converted path located through the application's search
// paths (which may ask the user). False when the file cannot be read (the
// warning "Error opening the file %s"), ends inside a block ("The CR2 file
// %s ends inside a block, perhaps cut short; it was not imported."), names
// no geometry file ("The CR2 file %s names no geometry file; it was not
// imported."), no geometry is found ("The geometry file %s of the CR2 file
// %s was not found; it was not imported.") or loaded, or a "}" lacks its "{"
// (the reader's error as a warning); the object is then left without a mesh.
// The imported morphs go to the pager at the end, or, with `hold`, stay in
// memory until the caller releases it (after a failure `hold` holds
// nothing).
bool LoadCR2File(const std::string& fileName, TVX_Object& object, const TVX_CR2ImportOptions& options,
                 TVX_CR2ImportTimes* times = nullptr, TVX_CR2MorphHold* hold = nullptr);

// The import command: prints "Importing the CR2 file %s", adds the file's
// folder (and, recursively, its Runtime folder) to the project search paths,
// and loads the file into a new object. The object, or null after a failure
// (nothing is left behind: the search paths are as they were, also when the
// user was asked for the geometry); the caller adds it to the scene. `hold`
// as for LoadCR2File.
std::unique_ptr<TVX_Object> TVX_ImportCR2File(const std::string& fileName, const TVX_CR2ImportOptions& options,
                                              TVX_CR2MorphHold* hold = nullptr);

// Loads and binds the maps that the mesh's materials name (every channel:
// texture, bump, transparency...; TVX_Mesh::ImportMapsAfterImportObject,
// which may ask the user to locate a file), then warns once for each file
// that is still without a map: "The map %s of the material "%s" was not
// found" (or "could not be read" when the file is there).
void TVX_ImportMaterialMaps(TVX_Mesh& mesh);
