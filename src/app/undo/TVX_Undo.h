#pragma once
// The records of the undo journal. Every undoable edit leaves one or more
// TVX_Undo_Node records: a fixed header (message, kind, object, action group,
// list links) and, for most kinds, an owned payload holding a copy of the
// state the edit is about to change. The undo manager (TVX_UndoManager.h)
// makes the records, keeps them in its undo and redo lists, compacts them
// while the program is idle and replays them.
//
// Kinds (the payload classes below; "object" is the object the record
// belongs to, its mesh is reached through the object manager):
//   1000 header of an action (message only)     1008 brush tiling set-up
//   1001 selection weights of an object          1010 strengths of all morph unions
//   1002 deltas of one morph of an object (a     1011 display-group words of the polygons
//        copy, or the blocks a stroke changed)
//   1003 paint stroke: sparse pixel blocks       1012 states of the 32 display groups
//   1004 transform of an object (header fields)  1013 material index of the polygons
//   1005 whole-map copy of a map source          1014 material list of a mesh
//   1006 creation of a map source (its id; an    1015 group index of the polygons
//        undone creation holds the map itself)   1016 polygon-group names of a mesh
//   1007 map bindings of an object's channels    1017 the paint layers (list, settings,
//                                                     and the layers taken out of it)
//   1018 creation of an object (its id): undoing deletes the object
// The payloads of 1001, 1002 and 1010 are made and applied by the selection
// and morph managers (TVX_UndoServices.h); the journal only keeps them.
//
// Sizes are counted in 64 bits. What counts toward the undo limit: paint
// blocks, whole-map copies (1005, and a map held by an undone creation),
// selection and morph copies, and the value arrays of 1011, 1013 and 1015.
//
// Ownership: a record owns its payload; a list owns its records (the undo
// manager deletes them). Payload data handed to the pager stays the
// payload's: destroying a payload discards its paged copies.
//
// Threads: the GUI thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_ManagerServices.h"
#include "core/TVX_Thingy.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMImageMap.h"

class TKZMMaterial;
class TKZMMaterialMapSource;
class TVX_Layer;
class TVX_LayerDefinition;

enum TVX_UndoKind : int32_t {
    TVX_Undo_Header = 1000,
    TVX_Undo_Selection = 1001,
    TVX_Undo_Morph = 1002,
    TVX_Undo_Paint = 1003,
    TVX_Undo_Transform = 1004,
    TVX_Undo_MapEdit = 1005,
    TVX_Undo_MapCreation = 1006,
    TVX_Undo_MapAssignments = 1007,
    TVX_Undo_Tiling = 1008,
    TVX_Undo_MorphStrengths = 1010,
    TVX_Undo_LayerAssignments = 1011,
    TVX_Undo_LayerStates = 1012,
    TVX_Undo_MaterialAssignments = 1013,
    TVX_Undo_MaterialStates = 1014,
    TVX_Undo_GroupAssignments = 1015,
    TVX_Undo_GroupStates = 1016,
    TVX_Undo_PaintLayers = 1017,
    TVX_Undo_ObjectCreation = 1018,
};

// The message that silences a record's replay (compared ignoring case).
inline constexpr const char* TVX_NoUndoMessage = "NO_UNDO_MESSAGE";

// --- The paint record (1003) ------------------------------------------------

// One rectangle of saved pixels: rows y .. y + height - 1 (in the map's own,
// bottom-up row order), columns x .. x + width - 1.
struct TVX_Undo_Node_Paint_SparceBlock {
    int32_t x = 0;
    int32_t y = 0;
    TKZMImageMap colour;  // width x height, 3 bytes per pixel
    TKZMImageMap mask;    // width x height, 1 byte per pixel; empty when the map had no mask

    int GetWidth() const { return colour.GetWidth(); }
    int GetHeight() const { return colour.GetHeight(); }
    // Hands both images to the pager.
    void PushToPager();
};

// The blocks of one map source touched by a stroke.
struct TVX_Undo_Node_Paint_Map {
    uint32_t mapSourceID = 0;
    uint32_t layerID = 0;  // the source's current layer data when made; carried into the inverse
    std::deque<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>> blocks;
};

class TVX_Undo_Node_Paint : public virtual TVX_Thingy {
public:
    TVX_Undo_Node_Paint() = default;
    ~TVX_Undo_Node_Paint() override = default;

    // The entry of `source` (by id); with `create` a missing one is appended
    // with the source's id and current layer data id. Null for a null source
    // or a missing entry without `create`.
    TVX_Undo_Node_Paint_Map* GetMapNode(TKZMMaterialMapSource* source, bool create);
    // Bytes of every block's colour and mask image (kept in `size`).
    size_t GetApproximateSize() const override;

    std::vector<std::unique_ptr<TVX_Undo_Node_Paint_Map>> maps;  // in the order first touched
    mutable int64_t size = 0;
};

// --- Other payloads -----------------------------------------------------------

// 1007: one entry per channel of every material of the mesh.
struct TVX_MapAssignmentNode {
    uint32_t mapSourceID = 0;    // the bound map's source
    uint32_t boundSourceID = 0;  // its current layer data when the map layers exist, else the source
    std::string materialName;
    std::string channelName;
};
class TVX_MapAssignments : public virtual TVX_Thingy {
public:
    std::vector<TVX_MapAssignmentNode> entries;
};

// 1008.
class TVX_Tiling_UndoNode : public virtual TVX_Thingy {
public:
    TVX_TilingState state;
};

// 1010.
struct TVX_MorphStrengthUndoNode {
    float strength = 0.0f;
    uint32_t unionID = 0;
};
class TVX_MorphStrengthUndoNodeList : public virtual TVX_Thingy {
public:
    std::vector<TVX_MorphStrengthUndoNode> entries;
};

// 1011, 1013, 1015: one 32-bit value per polygon, paged out by the idle compaction.
class TVX_LayerUndoNode : public virtual TVX_Thingy {
public:
    // `count` values, uninitialised (a KZMalloc block; null when it failed).
    explicit TVX_LayerUndoNode(int32_t count);
    ~TVX_LayerUndoNode() override;

    // To the pager when in memory; nothing otherwise.
    void PushDataToVirtualMemory();
    // Back from the pager when there; nothing otherwise. False when they could not be had.
    bool PopDataFromVirtualMemory();
    bool IsPaged() const { return pagerID != 0; }
    size_t GetApproximateSize() const override { return static_cast<size_t>(count) * 4; }

    int32_t count = 0;
    int32_t* values = nullptr;  // owned; null while paged out
    unsigned pagerID = 0;       // 0 while the values are in memory
};

// 1012: copies of the 32 display groups.
class TVX_LayerStateUndoNode : public virtual TVX_Thingy {
public:
    TVX_LayerStateUndoNode();
    ~TVX_LayerStateUndoNode() override;
    std::vector<std::unique_ptr<TVX_Layer>> layers;  // 32
};

// 1014: copies of a mesh's materials, in list order.
class TVX_MaterialStateUndoNode : public virtual TVX_Thingy {
public:
    ~TVX_MaterialStateUndoNode() override;
    std::vector<std::unique_ptr<TKZMMaterial>> materials;
    // Per material and channel, the map source its binding named (0 none):
    // a binding the map clean-up dropped meanwhile is made again on replay.
    std::vector<std::vector<uint32_t>> channelSources;
};

// 1016: the names of a mesh's polygon groups, in list order.
class TVX_GroupStateUndoNode : public virtual TVX_Thingy {
public:
    std::vector<std::string> names;
};

// 1002 of a chisel stroke (TVX_UndoManager::SetupPatchUndoForMorph): the
// deltas of one morph as they were before the stroke changed them, kept a
// block of kBlock vertices at a time before the block's first change, in
// place of a copy of the whole morph. Replayed, the blocks swap places with
// the morph's: the payload then holds what the inverse restores and becomes
// the inverse's payload. Only the vertices whose blocks were kept come back,
// so everything that changes the morph's deltas during the stroke keeps
// them first.
class TVX_MorphPatchUndoNode : public virtual TVX_Thingy {
public:
    // Vertices per block: three cache lines of deltas, so that the blocks a
    // brush's footprint crosses hold little else.
    static constexpr int kBlock = 16;

    // An empty patch of the morph `morphID` of `vertexCount` vertices.
    TVX_MorphPatchUndoNode(uint32_t morphID, int vertexCount);
    // The kept deltas and the block table.
    size_t GetApproximateSize() const override;

    uint32_t MorphID() const { return morphID; }
    int VertexCount() const { return vertexCount; }
    int KeptBlockCount() const { return static_cast<int>(keptBlocks.size()); }
    // Keeps the blocks of `deltas` (3 floats a vertex, VertexCount()
    // vertices) that hold a listed vertex and were not kept before. Indices
    // outside the morph are passed over.
    void Keep(const float* deltas, const TVX_AffectedEntry* entries, int count);
    // Swaps every kept block with the same block of `deltas`. False, and
    // nothing swapped, unless `count` is VertexCount().
    bool Swap(float* deltas, int count);

private:
    uint32_t morphID = 0;
    int vertexCount = 0;
    std::vector<uint64_t> kept;          // a bit per block: kept
    std::vector<int32_t> keptBlocks;     // the kept blocks, in the order kept
    std::vector<float> values;           // 3 x kBlock floats per kept block, in that order
};

// 1005: a full copy of a map source and its alpha mask; `targetID` names the
// map source it was copied from.
class TVX_MapEditUndoNode : public virtual TVX_Thingy {
public:
    TVX_MapEditUndoNode();
    ~TVX_MapEditUndoNode() override;
    size_t GetApproximateSize() const override;
    std::unique_ptr<TKZMMaterialMapSource> copy;
    uint32_t targetID = 0;
};

// 1006 of an undone creation: the map source taken out of the map tree, kept
// with its id until the creation is redone (or the record dropped).
class TVX_MapRemovalUndoNode : public virtual TVX_Thingy {
public:
    TVX_MapRemovalUndoNode();
    ~TVX_MapRemovalUndoNode() override;
    size_t GetApproximateSize() const override;
    std::unique_ptr<TKZMMaterialMapSource> map;
    uint32_t groupID = 0;  // the tree group that held it
    int32_t position = 0;  // its place in that group's item list
};

// 1017: the paint layers of the map manager's layer group as they were:
// their order, settings and highlights, the current and the selected layer;
// the maps' own pictures when there was no layer (they are the maps' only
// images then); and the layers (with their image in every map) that the
// edit or a replay took out of the scene, kept with their ids so that paint
// records and bindings naming them stay good when they come back.
class TVX_PaintLayersUndoNode : public virtual TVX_Thingy {
public:
    struct LayerState {
        uint32_t id = 0;
        std::unique_ptr<TVX_LayerDefinition> settings;  // name, strength and range, blend type, lock, hide
        bool highlighted = false;
    };
    struct KeptImage {
        uint32_t mapID = 0;  // the map source that held the image
        std::unique_ptr<TKZMMaterialMapSource> image;
    };
    struct KeptLayer {
        std::unique_ptr<TVX_LayerDefinition> layer;
        std::vector<KeptImage> images;
    };
    struct Picture {
        uint32_t mapID = 0;
        std::unique_ptr<TKZMMaterialMapSource> copy;  // pixels and mask of the map
    };

    TVX_PaintLayersUndoNode();
    ~TVX_PaintLayersUndoNode() override;
    // The kept images and the pictures.
    size_t GetApproximateSize() const override;

    uint32_t currentLayerID = 0;
    uint32_t selectedItemID = 0;
    std::vector<LayerState> layers;  // the group's list, in order
    std::vector<KeptLayer> kept;     // out of the scene, owned here
    std::vector<Picture> pictures;   // only while `layers` is empty
};

// `to` becomes a copy of `from`, size, depth and pixels; empty when `from` is.
void TVX_CopyImageExactly(TKZMImageMap& to, TKZMImageMap& from);

// --- The record -------------------------------------------------------------------

class TVX_Undo_Node {
public:
    // Takes the application's UndoActionGroup (0 without an application).
    TVX_Undo_Node();
    // Deletes the payload.
    ~TVX_Undo_Node();
    TVX_Undo_Node(const TVX_Undo_Node&) = delete;
    TVX_Undo_Node& operator=(const TVX_Undo_Node&) = delete;

    // Splices the record out of its list (its own links stay as they were).
    void Unlink();
    // Appends `record` after the last record reached from this one.
    void AddToEnd(TVX_Undo_Node* record);
    TVX_Undo_Node* GetLast();
    // Whether the record can still be replayed (kinds that need their object:
    // the object still exists; paint: entries of deleted maps are dropped
    // here, and a record without entries is invalid).
    bool IsStillValid();
    // The payload's size in bytes (0 without one), stored in `size`.
    int64_t RefreshSize();
    // Copies at most 255 characters (null empties it).
    void SetMessage(const char* text);

    char message[256] = {};
    int32_t subtype = 0;  // stored, never read
    int32_t kind = 0;
    bool compressed = false;  // a selection record's first idle pass ran
    bool compacted = false;   // the idle compaction is done with the record
    TVX_Undo_Node* previous = nullptr;
    TVX_Undo_Node* next = nullptr;
    TVX_Thingy* payload = nullptr;  // owned
    uint32_t createdMap = 0;        // 1006: the created map source
    uint32_t createdObject = 0;     // 1018: the created object
    int64_t size = 0;               // bytes, as last computed
    uint32_t object = 0;            // the object's id, or 0
    int32_t actionGroup = 0;
    // 1004: the mesh's translation, scale and rotation matrix.
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float rotation[16] = {};
};
