#pragma once
// The 24 manager slots of the hub, in creation order, and the factories that
// fill them.
//
// The hub creates every manager through its slot's factory. The managers of
// this floor have built-in factories; the managers of higher floors (viewports,
// tools, presets, hotkeys, import and export ...) are registered by the
// composition root, each in its slot; tests register what they need. A slot
// with no registered factory whose manager is not built yet holds a plain
// manager named after the class it stands for: it takes part in every
// lifecycle call and does nothing.
//
// A factory returns the manager as a TVX_Manager and as a pointer to its own
// class (`typed`), which the hub's typed accessor hands back unchanged; that
// way code of any floor gets its manager's class without the hub knowing it.
// TVX_MakeManager<T>() builds both from one new T.
//
// Registrations are hooks (KZMHook): KZMHookBase::ResetAll returns every slot
// to its built-in factory.
//
// Threads: the GUI thread, before the hub is created.

#include <functional>

class TVX_Manager;

enum class TVX_ManagerSlot : int {
    StateVariable,   // TVX_StateVariableManager
    Culling,         // TVX_CullingManager
    Symmetry,        // TVX_SymmetryManager
    Viewport,        // TVX_ViewportManager
    ViewportHover,   // TVX_ViewportHoverManager
    Tool,            // TVX_ToolManager
    Render,          // TVX_RenderManager
    Hotkey,          // TVX_HotkeyManager
    TouchupRender,   // TVX_TouchupRenderManager
    VertexWeight,    // TVX_VertexWeightManager
    BrushTile,       // TVX_BrushTileManager
    BrushShape,      // TVX_BrushShapeManager
    Object,          // TVX_ObjectManager
    Layer,           // TVX_LayerManager
    Map,             // TVX_MapManager
    SubD,            // TVX_SubDManager
    Preset,          // TVX_PresetManager
    Material,        // TVX_MaterialManager
    Undo,            // TVX_UndoManager
    Navigation,      // TVX_NavigationManager
    Utility,         // TVX_UtilityManager
    Morph,           // TVX_MorphManager
    Selection,       // TVX_SelectionManager
    IO,              // TVX_IOManager
};
inline constexpr int TVX_ManagerSlotCount = 24;

// The class name of a slot's manager ("TVX_ToolManager"); "" outside 0..23.
const char* TVX_ManagerClassName(TVX_ManagerSlot slot);

struct TVX_ManagerMade {
    TVX_Manager* manager = nullptr;  // owned by the hub from then on
    void* typed = nullptr;           // the same object as its own class; null when it is not of the slot's class
};
using TVX_ManagerFactory = std::function<TVX_ManagerMade()>;

template <class T>
TVX_ManagerMade TVX_MakeManager()
{
    T* manager = new T;
    return {manager, manager};
}

// Registers the factory of a slot; an empty function restores the built-in one.
void TVX_RegisterManagerFactory(TVX_ManagerSlot slot, TVX_ManagerFactory factory);
// The slot's factory (the registered one, else the built-in one) run once.
TVX_ManagerMade TVX_CreateManagerForSlot(TVX_ManagerSlot slot);
