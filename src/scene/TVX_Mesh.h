#pragma once
// TVX_Mesh: the editable mesh of a scene object: the polygon mesh container
// plus its morph targets and selection sets (two trees the mesh owns), the
// current morph and the cached sum of the other morphs, the live selection's
// derived lists, the subdivision levels built from it, the per-vertex
// culling values, its material map bindings and its "mesh" text block.
//
// The operations live in one file per concern:
//   TVX_Mesh.cpp            members, creation, builds, lifetime
//   TVX_Mesh_Text.cpp       the "mesh" block and the polygon array
//   TVX_Mesh_SubD.cpp       subdivision levels
//   TVX_Mesh_Geometry.cpp   octree validity, culling, changed marks, welding,
//                           texture vertices, measures and tree operations
//   TVX_Mesh_Morphs.cpp     current morph and morph resolution
//   TVX_Mesh_Selection.cpp  live selection, conversions, selected lists
//   TVX_Mesh_Symmetry.cpp   mirrored morphs and selections
//   TVX_Mesh_GrowShrink.cpp grow, shrink and soften
//   TVX_Mesh_Painting.cpp   material map bindings and painting preparation
//   TVX_Mesh_Overlap.cpp    the UV overlap test
//
// Ownership: the mesh owns its two trees with every morph and set in them,
// its subdivision levels, the culling values and the selected lists. The
// owner object is a back link (not owned) and owns the mesh.
//
// Errors: bad data from files gets warnings and is left out (see the text
// block's notes); the program's own invariants are asserts. Memory shortage
// throws std::bad_alloc.
//
// Threads: the GUI thread. The culling values are written by the visibility
// culler's thread under the culling manager's locks.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMMath.h"
#include "mesh/TKZMPolyMesh.h"

class TKZMMaterialChannel;
class TKZMMaterialMap;
class TKZMMaterialMapSource;
class TVX_Morph;
class TVX_MorphTreeGroup;
class TVX_Object;
class TVX_Selection;
class TVX_SelectionTreeGroup;
class TVX_TreeGroup;
class TVX_Viewport;

// One point a selection brush picked during a stroke: the vertex and the
// weight it gave.
struct TVX_PointSelect {
    int32_t vertex = -1;
    float weight = 0.0f;
};

// Vertex flag bits of the scene mesh (besides the container's).
inline constexpr uint32_t TVX_Vertex_Selected = 0x2;            // in the selected vertex list
inline constexpr uint32_t TVX_Vertex_SelectedForDisplay = 0x200;
inline constexpr uint32_t TVX_Vertex_OnSymmetryPlane = 0x800;
inline constexpr uint32_t TVX_Vertex_StronglySelected = 0x1000;  // weight above 0.0499
inline constexpr uint32_t TVX_HiddenOrLocked = 0x5;              // hidden or locked, vertices and polygons alike
// Polygon flag bits of the scene mesh.
inline constexpr uint32_t TVX_Polygon_Selected = 0x2;
inline constexpr uint32_t TVX_Polygon_Changed = 0x8;
inline constexpr uint32_t TVX_Polygon_Transparent = 0x10;
inline constexpr uint32_t TVX_Polygon_PaintSkipped = 0x100;  // excluded from the stroke: the paint passes it by
inline constexpr uint32_t TVX_Polygon_SelectedForDisplay = 0x4000;
inline constexpr uint32_t TVX_Polygon_TouchedBySelection = 0x8000;
inline constexpr uint32_t TVX_Polygon_StronglySelected = 0x20000;
inline constexpr uint32_t TVX_Polygon_OutsideMap = 0x10000000;
inline constexpr uint32_t TVX_Polygon_OverlapsInMap = 0x20000000;
// Octree leaf flag bits.
inline constexpr uint32_t TVX_Node_HoldsSelection = 0x10000;
inline constexpr uint32_t TVX_Node_SomeChanged = 0x40000;
inline constexpr uint32_t TVX_Node_AllChanged = 0x80000;

// Property that says the cache of every morph but the current one is up to date.
inline constexpr const char* TVX_AllDeformationsMinusCurrentValid = "AllDeformationsMinusCurrent_Valid";

class TVX_Mesh : public TKZMPolyMesh {
public:
    // No trees yet (Create makes them). `owner` may be null (the morph
    // importer's temporary mesh, the environment mesh).
    explicit TVX_Mesh(TVX_Object* owner);
    // Destroys the levels, the trees with all their items, and the lists.
    ~TVX_Mesh() override;

    // ======== Structure, creation and lifetime (TVX_Mesh.cpp) ========

    // The container's Create, new culling values, new trees "Morph Targets"
    // and "Selections" (a second call replaces the first's), and a morph
    // "Default Morph" that becomes current.
    void Create(int vertexCount, int textureVertexCount, int normalCount, int polygonCount) override;
    // After the raw arrays were filled: caches channels, offers to wrap
    // texture coordinates out of 0..1 (only where OffersTextureWrap), adds
    // a "default" group and material when missing, then the container's
    // build, the texture-vertex table and map lists, cancels the workers,
    // resolves the group vertex maps and has the vertex weights validated.
    void AfterRawBuild() override;
    // After a project load: visible lookups discarded, symmetry restarted.
    void SetupAfterLoad();
    void SetVertexCount(int n) override;
    void SetPolygonCount(int n) override;
    void BeginEditGeometry() override;
    void EndEditGeometry() override;
    TVX_Object* GetOwnerObject() const override { return ownerObject; }
    void SetOwnerObject(TVX_Object* owner) { ownerObject = owner; }
    bool DoRenderDoubleSided() const override;
    // Rebuilds the selected lists when they are stale.
    int GetSelectedVertexCount() const override;
    int GetSelectedPolygonCount();
    const std::vector<int32_t>& GetSelectedVertices();
    const std::vector<int32_t>& GetSelectedPolygons();

    // Whether AfterRawBuild may ask the user to wrap texture coordinates: a
    // user's import of a geometry file. Off for a mesh without owner object
    // and while a project is read (the object turns it off).
    bool OffersTextureWrap() const { return offerTextureWrap && ownerObject != nullptr; }
    void SetOffersTextureWrap(bool on) { offerTextureWrap = on; }
    // Every texture coordinate x becomes x - floor(x), except that a
    // positive whole number becomes 1 (so 1.0 and 2.0 stay on the map's edge).
    void WrapTextureCoordinates();
    // True when some texture coordinate lies outside 0..1.
    bool HasTextureCoordinatesOutOfRange() const;

    // ======== Text block (TVX_Mesh_Text.cpp) ========

    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    // The block reader, then what needs the whole block: the welded flag.
    bool LoadFromStream_Text(FILE* file) override;

    // ======== Subdivision levels (TVX_Mesh_SubD.cpp) ========
    // Levels are TVX_MeshRoot objects of the subdivision manager (subdivision
    // meshes), owned by this mesh, kept under the properties "SUBD_LEVEL_%d".

    TVX_MeshRoot* GetSubD(int level) const;
    // Stores `levelMesh` (owned from now on) as level `level`, deleting what was there.
    void SetSubD(int level, TVX_MeshRoot* levelMesh);
    TVX_MeshRoot* GetSubD_MaxLevel() const { return GetSubD(maxSubDLevel); }
    TVX_MeshRoot* GetSubD_For_Editing() const { return GetSubD(maxSubDLevel); }
    TVX_MeshRoot* GetSubD_For_Display() { return GetSubD(GetCurrentSubDLevel()); }
    TVX_MeshRoot* GetSubD_Current() { return GetSubD(GetCurrentSubDLevel()); }
    int GetAcutalMaxSubDLevel() const { return maxSubDLevel; }
    int GetCurrentSubDLevel();
    // Clamped into 0..maxSubDLevel; invalidates the octree; false when clamped.
    bool SetCurrentSubDLevel(int level);
    int GetTargetMaxSubDLevel();
    TVX_Queue<TVX_MeshRoot*> GetSubDsQueue() const;
    void DestroyAllSubDs();
    void InvalidateSubDBaseVertices();
    void ValidateSubDBaseVertices() {}

    // ======== Geometry maintenance (TVX_Mesh_Geometry.cpp) ========

    void InvalidateCubeInOSpace(const float* min, const float* max) override;
    void InvalidateAllInOSpace() override;
    void ValidateAllInOSpace(bool flag) override;
    void InvalidateAllOctreeNodeDisplayLists() override;
    // True when the node is outside the view (culled).
    bool CullOctreeNode(TVX_Viewport* viewport, OctreeNode* node, bool testViewVolume, bool testFacing,
                        bool testScreenRect, const TVX_Vector2* rectMin, const TVX_Vector2* rectMax,
                        bool placeBoxes);
    void ClearChangedPolygonFlags();
    void UpdateWeldedVertices() override;
    void UpdateWeldedVertexMap(TVX_VertexMap3D& map);
    void WeldTextureVertices();
    void DeleteUnusedTVertices();
    void DeleteUnusedTextureVertices();
    // Throws (KZMThrowException) on a corner naming no texture vertex; the
    // texture vertices are unchanged until every check passed.
    void MakeTextureVerticesFree();
    void CalculateMaxEdgeLength();
    static void PopHiddenGroupsToTheEnd(TVX_TreeGroup* root);
    static TVX_TreeGroup* GetGroupFromThingy(TVX_TreeGroup* group, TVX_Thingy* item);
    void DeleteUnusedVertices(bool, bool keepUnmarked);
    static int TestMeshForErrors(TVX_Mesh* mesh);
    static void DeleteDuplicatePointsInPolygon(TKZMPolygon* polygon);
    static bool ArePointsNeighbors(int a, int b, int count);

    // ======== Morphs (TVX_Mesh_Morphs.cpp) ========

    TVX_Morph* GetCurrentMorph();
    uint32_t GetCurrentMorphID() const { return currentMorphID; }
    void SetCurrentMorph(TVX_Morph* morph);
    TVX_VertexMap3D* GetCurrentDeltas() override;
    void BeginUsingMorph(TVX_Morph* morph);
    bool ShouldMorphBeInUse(TVX_Morph* morph);
    // Lets the morph go to the pager, unless it should stay in use or the
    // mesh's morphs are held.
    void EndUsingMorph(TVX_Morph* morph);
    // While held (calls nest), EndUsingMorph keeps every morph in memory: an
    // import that reads and reworks hundreds of morphs would otherwise write
    // them to the page file on its own time. Whoever holds lets the morphs go
    // (NotInUse) when it releases.
    void HoldMorphsInMemory() { ++morphHolds; }
    void ReleaseMorphHold() { morphHolds = morphHolds > 0 ? morphHolds - 1 : 0; }
    void OnMorphChanged(TVX_Morph* morph);
    // A morph sized to the mesh, owned by `group` when given.
    TVX_Morph* CreateMorph(TVX_TreeGroup* group);
    void InitializeMorph(TVX_Morph* morph);
    void SpawnMorph(int);
    TVX_TreeGroup* CreateNewMorphGroup(int row);
    // A new list (the caller deletes it) of every morph in tree order; sets
    // each morph's group path.
    KZMList<TVX_Morph*>* GetMorphList();
    TVX_Queue<TVX_Morph*> GetMorphQueue();
    TVX_MorphTreeGroup* GetMorphTree() const { return morphTree; }
    void ResolveMorphs(bool transform);
    void AddMorphTo_AllDeformationsMinusCurrent(TVX_Morph* morph);
    void SubtractMorphFrom_AllDeformationsMinusCurrent(TVX_Morph* morph);
    void UpdateMorph_AllDeformationsMinusCurrent(TVX_Morph* morph, float oldStrength, float newStrength);
    void ResolveMorphVertices(TVX_Morph* morph, float strength);
    void AfterDeformStep();
    void AfterDeform();
    void RecalculateSelectedNormals();
    virtual void UpdateWeldedMorph(TVX_Morph* morph);
    // The welded copies among the vertices, each with the vertex it is
    // welded to, copies ascending.
    std::vector<std::pair<int, int>> WeldedCopies() const;

    // ======== Selection (TVX_Mesh_Selection.cpp) ========

    // The live weight of vertex v (a welded copy takes its target's weight).
    void SetVSelect(int v, float weight);
    void SetPSelect(int p, float weight) { polygons[static_cast<size_t>(p)].resolvedSelection = weight; }
    void ClearSelection();
    void OnSelectionChanged() { selectedListsValid = false; }
    bool AreSelectedListsValid() const { return selectedListsValid; }
    void ResolveSelections(bool) {}
    void AfterVertexSelected(int) {}
    bool ShouldSelectionBeInUse(TVX_Selection*) { return false; }
    void SelectMaterial(int material, float weight);
    void SelectGroup(int group, float weight);
    void SyncSelectionTypes();
    void ConvertSelectedVerticesToPolygons();
    void ConvertSelectedPolygonsToVertices();
    void ConvertSelectedVerticesToPolygons(TVX_Selection* selection);
    void ConvertSelectedPolygonsToVertices(TVX_Selection* selection);
    void BeginUsingSelection(TVX_Selection* selection);
    void EndUsingSelection(TVX_Selection* selection);
    void StoreCurrentSelectionValues(TVX_Selection* selection, bool bracket);
    void SetCurrentSelectionValues(TVX_Selection* selection, bool bracket);
    TVX_Selection* CreateSelection(int row);
    TVX_TreeGroup* CreateNewSelectionGroup(int row);
    void UpdateWeldedSelection(TVX_Selection* selection);
    void BuildSelectedVerticesAndPolygons2(bool, bool withSymmetry);
    void BuildSelectionArraysWithSymmetry() { BuildSelectedVerticesAndPolygons2(true, true); }
    void UpdateOctreeSelectedFlags();
    void AfterFullSelection();
    // AfterFullSelection with the selected lists made at once: building the
    // lists syncs the kinds and marks every leaf itself, so neither is done
    // twice.
    void AfterFullSelectionWithLists();
    void FlagSelectedPolygonsAsChanged(bool clearOthers);
    void RecalculatePolyNormalsSelected();
    void RecalculateVertexNormalsSelected();
    KZMList<TVX_Selection*>* GetSelectionList();
    TVX_Queue<TVX_Selection*> GetSelectionQueue();
    TVX_SelectionTreeGroup* GetSelectionTree() const { return selectionTree; }

    // ======== Symmetric edits (TVX_Mesh_Symmetry.cpp) ========

    void MakeVertexMapSymmetric(TVX_VertexMap3D& values, bool toNegative, bool weighted, const float* afterMirror,
                                const float* beforeMirror);
    void MakeMorphSymmetric(TVX_Morph* morph, bool toNegative, bool weighted, const float* afterMirror,
                            const float* beforeMirror);
    void SwapMorphSymmetry(TVX_Morph* morph);
    void MakeSelectionSymmetric(bool toNegative);
    void SwapSelectionSymmetry();

    // ======== Grow, shrink and soften (TVX_Mesh_GrowShrink.cpp) ========

    void GrowSelection();
    void ShrinkSelection();
    void SoftenSelection(bool rescale, int mode);
    void SoftenSelection(TVX_Selection* selection, bool rescale, int mode);
    float GetTempVSelect(TVX_Selection* selection, TVX_Selection* other, int v);

    // ======== Painting preparation (TVX_Mesh_Painting.cpp, TVX_Mesh_Overlap.cpp) ========

    void InitializePainting(bool loadFiles);
    void OnMapTopologyChanged();
    void OnVTsChanged();
    void CleanMapBindings();
    void UpdateMapQuadTree(TKZMMaterialMap* map, int position);
    // UpdateMapQuadTree for every material map, in one walk over the polygons.
    void UpdateMapQuadTrees();
    bool UsesSourceMap(TKZMMaterialMapSource* source) const;
    void SendColorMapsToOpenGL();
    void ImportMapsAfterImportObject();
    TKZMMaterialMapSource* GetColorMapFromPolygon(TVX_Viewport* viewport, int polygon) override;
    virtual TKZMMaterialMapSource* GetMapFromPolygon(std::string channelName, int polygon);
    TKZMMaterialMapSource* GetCurrentChannelMapFromPolygon(TVX_Viewport* viewport, int polygon) override;
    void UpdateMaterialMapNames() {}
    bool AnalyzeBeforePainting(bool) { return true; }
    bool HasMaterialsChanged() const;
    void UpdateTransparencyFlags();
    bool AreViewportsUVWsValid(const TVX_Viewport* viewport) const;
    // The material maps of the mesh, in list order (owned by the mesh).
    int GetMaterialMapCount() const;
    TKZMMaterialMap* GetMaterialMap(int index) const;
    // Appends a map; the mesh owns it from now on.
    void AddMaterialMap(TKZMMaterialMap* map);
    // Marks polygons whose UV area overlaps another's on the same map, or
    // leaves the map, in polygon flags 0x20000000 and 0x10000000.
    void TestForPaintingOverlap();

    // ======== Members ========

    TVX_Object* ownerObject = nullptr;   // not owned: the object that owns the mesh
    uint32_t currentMorphID = 0;         // id of the current TVX_Morph; 0 none
    bool polygonsChanged = false;        // some polygon carries the changed mark 0x8
    bool selectedListsValid = false;     // the selected lists below are up to date
    bool viewportUVsValid[4] = {};       // per viewport index 0..3
    std::unique_ptr<float[]> vertexCullingValues;  // per vertex: 1 visible, 0 culled, -1 not computed
    int32_t maxSubDLevel = 0;            // highest subdivision level built; 0 when none
    int32_t currentSubDLevel = 0;        // level shown; read clamped into 0..maxSubDLevel
    int32_t subDPolygonLimit = 1000000;  // levels stop after the first with this many polygons or more
    bool dynamicUVSubDivision = true;    // levels use the dynamic texture-vertex controller
    bool subDsExist = false;             // levels 0..maxSubDLevel have been built
    bool subDBaseVerticesValid = false;  // the levels match the mesh's vertices
    bool subDEnabled = false;            // the mesh takes part in subdivision
    bool smoothSubDLevels = false;       // new levels smooth their vertices
    KZMList<TVX_PointSelect> pointSelection;  // the selection brushes' points of a stroke
    bool ForceColorTextureDisplay = false;  // a reference object: colour maps always drawn
    bool CanDrawSelection = true;
    float maxEdgeLength = 0.0f;          // longest edge around the selected vertices (CalculateMaxEdgeLength)
    bool MapsEdited = false;
    bool paintingInitialised = false;
    bool mapsLoadedFromProject = false;  // a "map" block was read: painting preparation keeps those maps
    float maxSelectedWeight = 0.0f;      // largest selected vertex weight

private:
    // BuildSelectedVerticesAndPolygons2 under the vertex selection type when
    // every visible polygon has its leaf in polygonLeaf (see the .cpp).
    void BuildSelectedListsOfVertexWeights();
    // The parts of UpdateWeldedMorph, so that a weld update of all morphs
    // copies the vertices' selection and flags once: each copy takes its
    // target's. `at` is scratch kept across morphs (see CopyWeldedRecords).
    void CopyWeldedVertexState(const std::vector<std::pair<int, int>>& copies);
    void UpdateWeldedMorphDeltas(TVX_Morph& morph, const std::vector<std::pair<int, int>>& copies,
                                 std::vector<int32_t>& at);
    // Deletes every item of every group of the tree and the groups.
    static void DeleteTree(TVX_TreeGroup* root);
    // Sizes the culling values to the vertex count (uninitialised).
    void AllocateCullingValues();
    // cache += sign x the morph's weighted deltas, with the guards of the
    // add and subtract operations (TVX_Mesh_Morphs.cpp).
    void ChangeMorphInCache(TVX_Morph* morph, float sign);
    // Text block: one key; see TVX_Mesh_Text.cpp.
    bool LoadArrayKey(FILE* file, const char* key);

    TVX_MorphTreeGroup* morphTree = nullptr;          // owned; null until Create
    TVX_SelectionTreeGroup* selectionTree = nullptr;  // owned; null until Create
    std::vector<int32_t> selectedVertices;            // ascending
    std::vector<int32_t> selectedPolygons;            // ascending
    // Per vertex: the index in leafNodes of the leaf whose run of the visible
    // vertices holds it, -1 for none; made for the octree build numbered
    // vertexLeafBuild (any change of the leaves or the visible lists is a
    // new build).
    std::vector<int32_t> vertexLeaf;
    uint64_t vertexLeafBuild = 0;
    // Per polygon: whether a corner has a weight, the scratch of
    // BuildSelectedListsOfVertexWeights, all 0 between its calls (the
    // polygon pass that reads a mark clears it).
    std::vector<uint8_t> polygonWeighed;
    bool offerTextureWrap = true;                     // see OffersTextureWrap
    int morphHolds = 0;                               // HoldMorphsInMemory calls not yet released

    // State of a block being read (TVX_Mesh_Text.cpp).
    struct LoadState {
        bool weldedKey = false;     // "Welded" 1 was read
        bool weldMapRead = false;   // a "weldmap" array matched the vertices
        bool created = false;       // "pcount" sized the mesh
    };
    LoadState loadState;
};
