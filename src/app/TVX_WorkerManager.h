#pragma once
// TVX_WorkerManager: the manager hub. Created once by the application object,
// it creates the 24 managers in their fixed order through their slots'
// factories (TVX_ManagerSlots.h), links those that hold one another, relays
// the lifecycle calls to all of them in creation order and clears the
// highlights of every manager tree at once. Everything reaches a manager as
// App, then the hub, then the manager's accessor (App->GetWorkerManager()->
// UndoManager()).
//
// Ownership: the hub owns its managers and never replaces one; the run ends
// without deleting the hub. Its destructor (tests) deletes the managers in
// creation order.
//
// Broadcasts walk a copy of the manager list and catch nothing: an exception
// ends the broadcast at that manager and goes on to the caller.
//
// Threads: the GUI thread.

#include <array>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerSlots.h"
#include "core/KZMList.h"

class TVX_Manager;
class TVX_Thingy;
class TVX_StateVariableManager;
class TVX_CullingManager;
class TVX_SymmetryManager;
class TVX_ViewportManager;
class TVX_ViewportHoverManager;
class TVX_ToolManager;
class TVX_RenderManager;
class TVX_HotkeyManager;
class TVX_TouchupRenderManager;
class TVX_VertexWeightManager;
class TVX_BrushTileManager;
class TVX_BrushShapeManager;
class TVX_ObjectManager;
class TVX_LayerManager;
class TVX_MapManager;
class TVX_SubDManager;
class TVX_PresetManager;
class TVX_MaterialManager;
class TVX_UndoManager;
class TVX_NavigationManager;
class TVX_UtilityManager;
class TVX_MorphManager;
class TVX_SelectionManager;
class TVX_IOManager;

class TVX_WorkerManager {
public:
    // Creates the 24 managers in slot order, then makes the links (see the
    // .cpp); calls no manager's Initialize. The mesh code reaches
    // CancelAllViewportDependentWorkers of the application's hub through the
    // hook that TVX_InstallApplicationHooks installs.
    TVX_WorkerManager();
    // Deletes the managers in creation order.
    virtual ~TVX_WorkerManager();
    TVX_WorkerManager(const TVX_WorkerManager&) = delete;
    TVX_WorkerManager& operator=(const TVX_WorkerManager&) = delete;

    // Broadcasts, in creation order.
    void Initialize();
    virtual void UseDefaultSettings();
    void OnIdle();
    void CancelAll();
    // CancelWork on every manager whose IsViewportDependent answers true.
    void CancelAllViewportDependentWorkers();

    // A new queue of the 24 managers in creation order.
    TVX_Queue<TVX_Manager*> GetManagerQueue() const;
    // Appends a manager to the broadcast list (construction only).
    void CreateManager(TVX_Manager* manager);
    // Clears the highlight of every material channel of every object's mesh
    // (but `except`) and then of every manager tree whose root is not
    // `except`: selection unions, morph unions, objects, image maps, map
    // layers, materials, groups, brush-tile, viewport and tool presets.
    void ClearHighlightedItems(TVX_Thingy* except);

    // The manager in a slot (never null after construction).
    TVX_Manager* Manager(TVX_ManagerSlot slot) const { return slots[static_cast<int>(slot)].manager; }
    // The slot's manager as service S; null when it does not offer it.
    template <class S>
    S* Service(TVX_ManagerSlot slot) const
    {
        return dynamic_cast<S*>(Manager(slot));
    }

    // Accessors: the slot's manager as its class, null while the slot holds
    // a manager of another class (a plain manager before its floor exists).
    TVX_StateVariableManager* StateVariableManager() const { return Typed<TVX_StateVariableManager>(TVX_ManagerSlot::StateVariable); }
    TVX_CullingManager* CullingManager() const { return Typed<TVX_CullingManager>(TVX_ManagerSlot::Culling); }
    TVX_SymmetryManager* SymmetryManager() const { return Typed<TVX_SymmetryManager>(TVX_ManagerSlot::Symmetry); }
    TVX_ViewportManager* ViewportManager() const { return Typed<TVX_ViewportManager>(TVX_ManagerSlot::Viewport); }
    TVX_ViewportHoverManager* ViewportHoverManager() const { return Typed<TVX_ViewportHoverManager>(TVX_ManagerSlot::ViewportHover); }
    TVX_ToolManager* ToolManager() const { return Typed<TVX_ToolManager>(TVX_ManagerSlot::Tool); }
    TVX_RenderManager* RenderManager() const { return Typed<TVX_RenderManager>(TVX_ManagerSlot::Render); }
    TVX_HotkeyManager* HotkeyManager() const { return Typed<TVX_HotkeyManager>(TVX_ManagerSlot::Hotkey); }
    TVX_TouchupRenderManager* TouchupRenderManager() const { return Typed<TVX_TouchupRenderManager>(TVX_ManagerSlot::TouchupRender); }
    TVX_VertexWeightManager* VertexWeightManager() const { return Typed<TVX_VertexWeightManager>(TVX_ManagerSlot::VertexWeight); }
    TVX_BrushTileManager* BrushTileManager() const { return Typed<TVX_BrushTileManager>(TVX_ManagerSlot::BrushTile); }
    TVX_BrushShapeManager* BrushShapeManager() const { return Typed<TVX_BrushShapeManager>(TVX_ManagerSlot::BrushShape); }
    TVX_ObjectManager* ObjectManager() const { return Typed<TVX_ObjectManager>(TVX_ManagerSlot::Object); }
    TVX_LayerManager* LayerManager() const { return Typed<TVX_LayerManager>(TVX_ManagerSlot::Layer); }
    TVX_MapManager* MapManager() const { return Typed<TVX_MapManager>(TVX_ManagerSlot::Map); }
    TVX_SubDManager* SubDManager() const { return Typed<TVX_SubDManager>(TVX_ManagerSlot::SubD); }
    TVX_PresetManager* PresetManager() const { return Typed<TVX_PresetManager>(TVX_ManagerSlot::Preset); }
    TVX_MaterialManager* MaterialManager() const { return Typed<TVX_MaterialManager>(TVX_ManagerSlot::Material); }
    TVX_UndoManager* UndoManager() const { return Typed<TVX_UndoManager>(TVX_ManagerSlot::Undo); }
    TVX_NavigationManager* NavigationManager() const { return Typed<TVX_NavigationManager>(TVX_ManagerSlot::Navigation); }
    TVX_UtilityManager* UtilityManager() const { return Typed<TVX_UtilityManager>(TVX_ManagerSlot::Utility); }
    TVX_MorphManager* MorphManager() const { return Typed<TVX_MorphManager>(TVX_ManagerSlot::Morph); }
    TVX_SelectionManager* SelectionManager() const { return Typed<TVX_SelectionManager>(TVX_ManagerSlot::Selection); }
    TVX_IOManager* IOManager() const { return Typed<TVX_IOManager>(TVX_ManagerSlot::IO); }

    // The same 24 managers as CreateManager appended them.
    KZMList<TVX_Manager*> Managers;

private:
    template <class T>
    T* Typed(TVX_ManagerSlot slot) const
    {
        return static_cast<T*>(slots[static_cast<int>(slot)].typed);
    }
    void MakeLinks();

    std::array<TVX_ManagerMade, TVX_ManagerSlotCount> slots;  // in creation order
};
