#pragma once
// What the managers of this floor ask of managers that live on higher floors
// (viewports, symmetry, vertex weights, tools, brush tiles and shapes,
// presets, culling). A manager that offers a service derives from its
// interface; the hub's Service<S>(slot) hands out the slot's manager as S, or
// null while the slot holds a manager that does not offer it (a plain
// manager), and every caller then leaves that part of its work out.
//
// Threads: the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/KZMList.h"

class TKZMMaterialMapSource;
class TVX_MeshRoot;
class TVX_Object;
class TVX_Thingy;
class TVX_TopTreeGroup;
class TVX_Viewport;

// The viewport manager's part (TVX_ViewportManager).
class TVX_ViewportServices {
public:
    virtual ~TVX_ViewportServices() = default;
    // 0..3; null outside.
    virtual TVX_Viewport* GetViewport(int index) = 0;
    virtual TVX_Viewport* CurrentViewport() = 0;
    virtual void OnAllViewportsChanged() = 0;
    virtual bool DoesChannelInvalidateSubDRender(const char* channel) = 0;
    virtual void InitializeAfterMainWindowCreated() = 0;
    // Set while a viewport is moved by the pan commands.
    virtual bool IsViewMoving() = 0;
    virtual void SetViewMoving(bool moving) = 0;
    // The viewports flash the selection (until cleared) or the display-group colours.
    virtual void SetFlashSelection() = 0;
    virtual void ClearFlashSelection() = 0;
    virtual void SetFlashLayerColors() = 0;
    // The viewports that follow the selection frame it again.
    virtual void ProcessAutoViewports() = 0;
    // The viewports' special display mode (3: quick render; 0: none).
    virtual int GetSpecialDisplayMode() = 0;
    virtual void SetSpecialDisplayMode(int mode) = 0;
    // The mesh and polygon under window pixel (x, y) of the viewport; false
    // when nothing is hit.
    virtual bool GetClosestPolygonAndMesh(TVX_Viewport* viewport, int x, int y, TVX_MeshRoot*& mesh, int& polygon) = 0;
};

// The symmetry manager's part (TVX_SymmetryManager).
class TVX_SymmetryServices {
public:
    virtual ~TVX_SymmetryServices() = default;
    // Symmetric editing applies to the mesh.
    virtual bool DoUseSymmetry(TVX_MeshRoot* mesh) = 0;
    // The mesh's map becomes the one the symmetric tools use.
    virtual void SetActiveSymmetryMapForMesh(TVX_MeshRoot* mesh) = 0;
    // Meshes the manager keeps symmetry maps for.
    virtual void AddMesh(TVX_MeshRoot* mesh) = 0;
    virtual void RemoveMesh(TVX_MeshRoot* mesh) = 0;
};

// The vertex-weight manager's part (TVX_VertexWeightManager).
class TVX_VertexWeightServices {
public:
    virtual ~TVX_VertexWeightServices() = default;
    // Every cached weight is out of date (the selection changed).
    virtual void InvalidateAll() = 0;
};

// The paint-channel switches of the tool manager.
enum class TVX_PaintChannel : int { Current, Color, Bump, Transparency, Displacement, Ambient, Specular };

// The tool manager's part (TVX_ToolManager).
class TVX_ToolServices {
public:
    virtual ~TVX_ToolServices() = default;
    virtual bool IsCurrentToolAPaintBrush() = 0;
    virtual bool IsPainting() = 0;
    virtual void SetPaintingFlag(bool on) = 0;
    virtual bool IsSelecting() = 0;
    virtual void SetSelectingFlag(bool on) = 0;
    virtual bool GetPaintChannel(TVX_PaintChannel channel) = 0;
    // The current tool is a touch-up brush whose blend type (2 or 3) depends
    // on what the current viewport shows.
    virtual bool DoesBrushDependOnViewport() = 0;
};

// The brush tiling set-up of the brush-tile manager (TVX_BrushTileManager).
struct TVX_TilingState {
    int32_t paintMappingStyle = 0;
    float rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // "TileRotationMatrix"
    float centre[3] = {0, 0, 0};  // "TileCentre"
    float width = 1.0f;           // "TileWidth"
    float height = 1.0f;          // "TileHeight"
};
class TVX_BrushTiling {
public:
    virtual ~TVX_BrushTiling() = default;
    virtual TVX_TilingState GetTilingState() = 0;
    // The matrix and centre as given; width, height and style through the
    // manager's own setters (SetTileWidth, SetTileHeight, SetPaintMappingStyle).
    virtual void SetTilingState(const TVX_TilingState& state) = 0;
};

// Managers whose trees take part in ClearHighlightedItems.
class TVX_HighlightTrees {
public:
    virtual ~TVX_HighlightTrees() = default;
    // Appends the manager's trees in the order their highlights are cleared.
    virtual void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) = 0;
};

// What a new project asks of the preset, culling and brush-shape managers.
class TVX_PresetTrees {
public:
    virtual ~TVX_PresetTrees() = default;
    // Empties the brush-tile, tool and viewport preset trees, in that order.
    virtual void EmptyPresetTrees() = 0;
};
class TVX_CullingServices {
public:
    virtual ~TVX_CullingServices() = default;
    virtual void UpdateEffectiveCullingMethod() = 0;
};
class TVX_BrushShapeServices {
public:
    virtual ~TVX_BrushShapeServices() = default;
    virtual void InitializeDefaultBrushShape(bool flag) = 0;
};

// The import/export manager's image-map files, for the map manager's commands
// on the highlighted maps (TVX_IOManager).
class TVX_MapFileServices {
public:
    virtual ~TVX_MapFileServices() = default;
    // The map with its layers composited, through a save dialog.
    virtual void ExportMap(TKZMMaterialMapSource* map) = 0;
    // The map's image of the current paint layer, through a save dialog.
    virtual void ExportMapCurrentLayer(TKZMMaterialMapSource* map) = 0;
    // The file into the map's image of the current paint layer; null when nothing was imported.
    virtual TKZMMaterialMapSource* ImportMapIntoCurrentLayer(TKZMMaterialMapSource* map, const char* path) = 0;
    // The open-dialog filter of every importable image type.
    virtual void GetFileDialogDescriptionForAllImportImageFileTypes(std::string& out) = 0;
    // The busy cursor on (true) and off again.
    virtual void ShowBusyCursor(bool on) = 0;
};

// The import/export manager's part of building a picture object (TVX_IOManager).
class TVX_PictureServices {
public:
    virtual ~TVX_PictureServices() = default;
    // A new map from the file; null when it cannot be read.
    virtual TKZMMaterialMapSource* ImportImageMap(const char* path) = 0;
    // The object import options applied to the current object.
    virtual void SetupMeshAfterImport(bool keepGeometry, bool importMaps) = 0;
    // SetupMeshAfterImport(false, false) for a current mesh straight from
    // its after-build sequence (nothing moved since): the same mesh, but its
    // normals are made again only when an option or the resolution moved a
    // vertex.
    virtual void SetupBuiltMesh() = 0;
    // The scene completed as after a project load.
    virtual void SetupAfterLoad() = 0;
    // The same for a scene whose object `built` was just resolved and lit
    // (SetupBuiltMesh): the set-up makes its visible lists, octree and
    // normals anew as every other mesh's, but resolves and lights it once
    // more only when it changes what its positions are made of.
    virtual void SetupAfterBuild(TVX_Object* built) = 0;
};
