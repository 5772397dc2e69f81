#pragma once
// What the managers of this floor ask of managers that live on higher floors
// or are not built yet (objects, display groups, viewports, tools, brush
// tiles, presets, unions). A manager that offers a service derives from its
// interface; the hub's Service<S>(slot) hands out the slot's manager as S, or
// null while the slot holds a manager that does not offer it (a plain
// manager), and every caller then leaves that part of its work out.
//
// Objects are scene items (TVX_Thingy); their meshes are reached through the
// object manager, so nothing here depends on the scene's object class.
//
// Threads: the GUI thread.

#include <cstdint>
#include <vector>

#include "core/KZMList.h"

class TKZMPolyMesh;
class TVX_Layer;
class TVX_Thingy;
class TVX_TopTreeGroup;
class TVX_Viewport;

// The object manager's part (TVX_ObjectManager).
class TVX_SceneObjects {
public:
    virtual ~TVX_SceneObjects() = default;

    // The objects of the object tree in pre-order, copied: flags 0 all, 1 those
    // whose mesh has selected vertices and that are not completely locked, 2
    // those not completely locked, 4 the highlighted ones.
    virtual TVX_Queue<TVX_Thingy*> GetObjectQueue(int flags) = 0;
    // The object's mesh; null when it has none (or the item is no object).
    virtual TKZMPolyMesh* GetObjectMesh(TVX_Thingy* object) = 0;
    virtual TVX_Thingy* GetCurrentObject() = 0;
    virtual void SetCurrentObject(TVX_Thingy* object) = 0;
    virtual void DeleteAllObjects() = 0;
    // The shapes of all objects changed (what the views show must be redone).
    virtual void OnShapeChanged(bool, bool, bool) = 0;
    virtual void OnFullSurfaceChanged() = 0;
    // The polygons' display-group words changed.
    virtual void UpdateLockedLayers() = 0;
    virtual void UpdateVisibleLayers() = 0;
    // The mesh's own map-topology update: drops the bindings no channel uses,
    // numbers the rest and rebuilds each binding's polygon list.
    virtual void OnMeshMapTopologyChanged(TVX_Thingy* object) = 0;
    // The mesh's UV-overlap test.
    virtual void TestForPaintingOverlap(TVX_Thingy* object) = 0;
    // Drops the object's bindings that have no map source or that no channel
    // uses, then clears channel map ids that no longer resolve.
    virtual void CleanMapBindings(TVX_Thingy* object) = 0;
};

// The layer manager's 32 display groups (TVX_LayerManager).
class TVX_DisplayGroups {
public:
    virtual ~TVX_DisplayGroups() = default;
    static constexpr int kCount = 32;
    // Display group 0..31; never null for those.
    virtual TVX_Layer* GetDisplayGroup(int index) = 0;
    // Back to the initial 32 groups (a new project).
    virtual void InitializeLayers() = 0;
};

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

// What a new project asks of the preset, morph, selection, culling and
// brush-shape managers.
class TVX_PresetTrees {
public:
    virtual ~TVX_PresetTrees() = default;
    // Empties the brush-tile, tool and viewport preset trees, in that order.
    virtual void EmptyPresetTrees() = 0;
};
class TVX_UnionTree {
public:
    virtual ~TVX_UnionTree() = default;
    // Deletes every union held directly by the union tree's root and empties
    // the root's item list; folders and the unions inside them stay.
    virtual void DeleteRootUnions() = 0;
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
