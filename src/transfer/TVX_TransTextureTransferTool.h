#pragma once
// The texture transfer engine: carries the painted maps of a source figure
// onto the UV layout of a destination figure. A one-shot object: construct,
// set clientMode / verbose / the progress callback, SetupTransfer,
// PerformTransfer, read the result, destroy.
//
// The configuration's folder holds what the engine knows about the pair:
// "DestMapGroups.txt" (which destination materials share one set of maps and
// how large they are), "SourceBleedIndices.txt" / "DestBleedIndices.txt" and
// one correspondence file "S2D_<group>" per group: a zlib (or gzip) stream of
// width x height little-endian records {float u, float v, int32 polygon}
// telling, for every destination texel (row 0 at v = 0), where on the source
// figure's texture space its colour comes from (polygon < 0: no source).
//
// Client mode replays those files; create mode computes them from the two
// figures' geometry. Both end by writing the maps and a MAT pose file
// (OutputMaps) - only when the run succeeded.
//
// Threads: the GUI thread; create mode spreads its matching over the worker
// pool, client mode its sampling (while one thread at a time inflates).

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "transfer/TVX_SkinshiftConfiguration.h"

class TKZMMaterial;
class TKZMMaterialMapSource;
class TVX_Mesh;
class TVX_PendingOverdraw;
class TVX_VoxelTreeGrid;
class VoxelRasterizer;
struct TThreadCruncher_ArrayInfo;

// The engine's status codes (0 no error); each other code is shown as "Error %d".
enum eTransTextureTransfer_Status : int {
    eTransTextureTransfer_OK = 0,
    eTransTextureTransfer_MapNotInChannel = 1,
    eTransTextureTransfer_NoDestMaps = 2,
    eTransTextureTransfer_GridFailed = 4,
    eTransTextureTransfer_CannotCreateMap = 5,
    eTransTextureTransfer_EntryWithoutGroup = 6,
    eTransTextureTransfer_CorrespondenceFailed = 7,
};

// One record of a correspondence table.
struct TVX_CorrespondenceRecord {
    float u = 0.0f;
    float v = 0.0f;
    int32_t polygon = -1;
};
static_assert(sizeof(TVX_CorrespondenceRecord) == 12);

// One group of destination materials sharing one map per channel.
class MapGroupInfo {
public:
    ~MapGroupInfo() { Clean(); }
    TKZMMaterialMapSource* GetMapForChannel(const std::string& channel) const;
    bool MaterialInGroup(const TKZMMaterial* material) const;
    // Closes the raw correspondence file being written (create mode) and
    // deletes it, without asking, when it has a name.
    void Clean();

    int width = 0, height = 0;  // of the group's maps, already scaled
    std::string name;
    std::vector<TKZMMaterial*> materials;                     // not owned, file order, may repeat
    std::map<std::string, TKZMMaterialMapSource*> maps;       // channel -> map (not owned)
    FILE* writeFile = nullptr;  // create mode: the raw records being made (owned, "wb+")
    std::string tempFileName;   // the file behind writeFile; empty when none
};

// One destination map (or one tile of it) to produce.
class TVX_DestMapInfo {
public:
    void SetValid(bool on) { valid = on; }
    bool IsValid() const { return valid; }

    bool valid = false;
    TKZMMaterialMapSource* map = nullptr;  // not owned
    std::string channel;
    int texelMin[2] = {0, 0};
    int texelMax[2] = {0, 0};               // exclusive
    float uvMin[2] = {0.0f, 0.0f};
    float uvMax[2] = {0.0f, 0.0f};
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {1.0f, 1.0f, 1.0f};
    MapGroupInfo* group = nullptr;          // not owned
};

class TVX_TransTextureTransferTool {
public:
    using ProgressCallback = std::function<bool(int percent)>;

    TVX_TransTextureTransferTool();
    ~TVX_TransTextureTransferTool();
    TVX_TransTextureTransferTool(const TVX_TransTextureTransferTool&) = delete;
    TVX_TransTextureTransferTool& operator=(const TVX_TransTextureTransferTool&) = delete;

    // --- Set-up ---
    void SetProgressCallback(ProgressCallback callback) { progressCallback = std::move(callback); }
    // Stores `percent`; a callback that answers false sets `cancelled`.
    void SetProgress(int percent);
    // Stores the arguments, resets the status and the overwrite question, reads
    // the bleed index files into both meshes and "DestMapGroups.txt" for the
    // destination. `config` is required.
    void SetupTransfer(SkinshiftConfiguration* config, TVX_Mesh* sourceMesh, TVX_Mesh* destMesh,
                       const char* outputFolder, const char* prefix, const char* imageFormat, int resolution);
    // The whole run: the list of destination maps, their preparation, the
    // transfer step of the mode and, when it succeeded, OutputMaps. True only
    // for a run with status 0, not cancelled, that wrote at least one map
    // and its MAT file.
    bool PerformTransfer();

    // --- Status ---
    // A code other than 0 is stored and shown as "Error %d".
    void SetStatus(int code);
    void ResetStatus() { status = eTransTextureTransfer_OK; }
    bool UseLeanMemory() const { return false; }

    // --- Configuration files ---
    bool LoadDestMapGroups(TVX_Mesh* mesh, const char* fileName);
    bool LoadBleedIndices(TVX_Mesh* mesh, const char* fileName);
    // size/4, size/2, size, size*2 for resolutions 0 to 3; unchanged in client mode.
    int AdjustMapDimension(int size) const;

    // --- Destination maps ---
    void GenerateListOfDestMaps();
    // In client mode the drawing of the new maps' overdraw buffers is left
    // to run beside the fill (the worker pool's threads take its jobs while
    // they wait for rows to inflate); PerformTransfer_Client, OutputMaps and
    // FinishDestOverdraw finish it.
    void PrepareDestMaps();
    // Finishes the overdraw drawing PrepareDestMaps left, if any (GUI thread).
    void FinishDestOverdraw();
    void CalculateMinMaxFromDest(TVX_DestMapInfo* entry);
    bool TestMinMaxAgainstSource(TVX_DestMapInfo* entry);
    void CreateOrAssignNewMap(TVX_DestMapInfo* entry);
    // True when `map` is bound in `mesh` to a channel named `channel`. A
    // binding to a channel of another name sets status 1 (shown as "Error 1")
    // and answers false: the map's name and the MAT file would give it the
    // wrong channel. Checked for every destination map the preparation makes.
    bool IsMapInChannel(TVX_Mesh* mesh, TKZMMaterialMapSource* map, const std::string& channel);
    // Whether the first valid entry at or after `index` belongs to the entry's group.
    bool IsTheNextMapGroupTheSame(const TVX_DestMapInfo* entry, int index) const;

    // --- Client mode ---
    void PerformTransfer_Client();
    // Fills the maps of `entries` (all of one group) from the group's
    // correspondence file, inflated as a stream in one pass: blocks of rows
    // are sampled on the worker pool while the next ones are inflated. False
    // (status 7, after its message) when the file is missing, damaged, of
    // another size than the group's, or names a polygon the source lacks or a
    // coordinate that is not finite; the maps then hold what a pass in file
    // order leaves (the rows before the fault), from their fill colour. False
    // without a message when cancelled through the progress callback.
    bool TransferGroupFromCorrespondenceFile(MapGroupInfo* group, const std::vector<TVX_DestMapInfo*>& entries);
    // Fills the entry's map from its group's raw file being written (create
    // mode), read from its start row by row; nothing without one.
    void TransferVoxelsToDestViaSourceToDestMap(TVX_DestMapInfo* entry);

    // --- Create mode ---
    void PerformTransfer_Create();
    // Sizes and places the voxel grid on the entry's box: cells per axis =
    // extent / boundsMargin, truncated, clamped to 1..100.
    void SetupTreeGrid(TVX_DestMapInfo* entry);
    // Counts, then populates the grid with the source voxels of the entry;
    // false when no source triangle reached it or the status is not 0.
    bool PerformMultiStageVoxelPopulation(TVX_DestMapInfo* entry);
    // The grid around the populate pass (stage 1): its trees allocated from
    // the counts before, the counts checked and the trees linked after;
    // status 4 when either fails. Other stages: nothing.
    void OnBeginStage(int stage);
    void OnEndStage(int stage);
    // One pass (stage 0 count, 1 populate) over the source triangles whose
    // maps are bound in the entry's channel, through the voxel rasterizer;
    // true when one was rasterized.
    bool PopulateGridWithSourceVoxels(TVX_DestMapInfo* entry, int stage);
    // Opens the group's raw correspondence file: a new temporary file
    // ("*.tmp" in the private temporary folder), filled with "no source"
    // records for the group's whole size, so that texels no tile writes read
    // as having no source. After the message "Error getting temp file.",
    // "Cannot write the file %s" (or "Error writing the file %s") the group
    // has no file and status 7 is set.
    void BeginWritingMapGroup(MapGroupInfo* group);
    // The records of the entry's tile, written into the group's raw file:
    // every destination texel that a triangle of the group covers takes the
    // nearest source voxel of its own bleed group, others "no source". The
    // rows are matched on the worker pool. Status 7 when the destination has
    // no binding of the map or a record could not be written.
    void TransferVoxelsToDestViaVectorMap(TVX_DestMapInfo* entry);
    // The worker pool's entry: `info` is a TThreadCruncher_ArrayInfo whose
    // data is the tile's matching record.
    static void* TransferVoxelsToDestViaVectorMap_ThreadFunc(void* info);
    struct VectorMapJob;
    // One slice's rows: y = texelMin.y + slice, then every slice count-th.
    void TransferVoxelsToDestViaVectorMap_ProcessSubArray(const TThreadCruncher_ArrayInfo& info, VectorMapJob& job);
    // The group's raw file, compressed, as "S2D_<group>" in CorrespondenceWriteFolder
    // (through a temporary name, renamed when complete). False after the
    // message "Error compressing %s"; the create run then ends with status 7.
    bool ExportSourceToDestMap(MapGroupInfo* group);
    // Pages out every map of `mesh` but the entry's own, with its overdraw buffer.
    void PushUnusedMeshMapsToVirtualMemory(TVX_Mesh* mesh, const TVX_DestMapInfo* entry);
    // Releases to the pager every source map that the records of the entry's
    // group (its raw file) do not sample for the entry's channel, so that
    // filling the entry's map keeps only the maps it reads in memory.
    void PushUnusedSourceMapsToVirtualMemory(const TVX_DestMapInfo* entry);
    // True when a material of the mesh binds `map` in a channel named `channel`.
    static bool IsMapSourceUsedInChannel(TVX_Mesh* mesh, TKZMMaterialMapSource* map, const std::string& channel);
    // Where create mode writes: the configuration's own folder when it lies in
    // the user's SkinshiftData folder, else the folder of the same name there.
    std::string CorrespondenceWriteFolder() const;

    // --- Output ---
    // Writes every filled map of the groups (bled, at the requested size) and
    // the MAT file. A map that holds only its fill colour, or whose file could
    // not be written, is unbound from the destination's channels, so that the
    // MAT file names only the maps written.
    void OutputMaps();

    // --- Fields ---
    SkinshiftConfiguration* config = nullptr;  // not owned
    bool askBeforeOverwrite = true;
    bool selectedOnly = false;
    bool cancelled = false;
    int progress = 0;
    ProgressCallback progressCallback;
    const bool createNewMaps = true;
    bool useMapGroups = false;
    int resolution = 2;
    std::string outputFolder, prefix, imageFormat;
    int status = eTransTextureTransfer_OK;
    float boundsMargin = 0.001f;
    float epsilon = 0.000001f;
    TVX_Mesh* sourceMesh = nullptr;  // not owned
    TVX_Mesh* destMesh = nullptr;    // not owned
    std::vector<std::unique_ptr<TVX_DestMapInfo>> destMaps;
    std::vector<std::unique_ptr<MapGroupInfo>> mapGroups;
    bool verbose = false;
    bool clientMode = false;
    int mapsWritten = 0;  // image files OutputMaps wrote in this run
    bool matWritten = false;  // OutputMaps wrote the MAT file of this run
    // The destination maps into which the run sampled at least one texel;
    // the others hold only their fill colour and are not written.
    std::set<TKZMMaterialMapSource*> filledMaps;
    int gridCells[3] = {50, 50, 50};
    std::unique_ptr<TVX_VoxelTreeGrid> voxelGrid;  // create mode, made by the constructor
    std::unique_ptr<TVX_PendingOverdraw> pendingOverdraw;  // client mode, from PrepareDestMaps to the fill's end

    // Name of a group's correspondence file in a folder ("%sS2D_%s").
    static std::string CorrespondenceFileName(const std::string& folder, const std::string& group);
    // The colour a new map of the channel is cleared to: black for
    // "Transparency" (nothing shows through), white for the others.
    static std::array<unsigned char, 3> FillColourOf(const std::string& channel);
    // Whether every corner of the polygon has a texture vertex of the mesh.
    static bool PolygonHasTextureVertices(const TVX_Mesh* mesh, int polygon);
    // A figure none of whose polygons has texture vertices cannot be mapped:
    // false after the message naming it.
    static bool CheckFigureHasTextureCoordinates(TVX_Mesh* mesh);

private:
    // One destination map being filled from rows of records, with the source
    // map of the current run of texels of one source material.
    struct RowTarget {
        TVX_DestMapInfo* entry = nullptr;
        TKZMMaterialMapSource* image = nullptr;  // the target (the map or its edit target)
        unsigned char* pixels = nullptr;         // the target's pixels
        int bytesPerPixel = 0;
        const unsigned char* source = nullptr;
        int sourceWidth = 0, sourceHeight = 0, sourceBytesPerPixel = 0;
        bool wrote = false;  // some texel was sampled into the target
    };
    // The source map's pixels of every target for every source material
    // (material major, none where the material has no map), looked up ahead
    // so that threads sampling rows ask neither the mesh nor a map (whose
    // lock is taken around work on the worker pool) anything.
    struct SourceImage {
        const unsigned char* pixels = nullptr;
        int width = 0, height = 0, bytesPerPixel = 0;
    };
    using SourceMapTable = std::vector<SourceImage>;
    SourceMapTable MakeSourceMapTable(const std::vector<RowTarget>& targets) const;
    // Records the targets that were written into as filled maps.
    void NoteFilledMaps(const std::vector<RowTarget>& targets);
    std::vector<RowTarget> MakeRowTargets(const std::vector<TVX_DestMapInfo*>& entries, int width, int height);
    // Samples one row of records into row `y` of every target. 0, or 1 at a
    // polygon the source lacks, 2 at a coordinate that is not finite (the
    // row then stops there). The source maps come from `table` when given
    // (MakeSourceMapTable of the same targets), else from the mesh.
    int SampleRow(const TVX_CorrespondenceRecord* records, int width, int y, std::vector<RowTarget>& targets,
                  int& lastMaterial, const SourceMapTable* table = nullptr);
    // Client mode's group in one pass over its file in file order, row by
    // row: what the overlapped pass gives, and the messages of a file it
    // refuses. False (status 7, after its message) as
    // TransferGroupFromCorrespondenceFile.
    bool TransferGroupInFileOrder(MapGroupInfo* group, std::vector<RowTarget>& targets);
    // Reads the group's raw file from its start, `rows` rows of
    // group width records at a time, handing each block to
    // visit(records, first row, row count); false when it is shorter.
    template <class Visit>
    bool ReadRawRows(MapGroupInfo* group, Visit&& visit);
};
