/*
 * Turns a slot number into a manager object. A table of hooks, one per slot, sits between the
 * callers and the factories: registering replaces what a slot's hook runs, and creating runs that
 * hook and hands its result on. Unless something was registered, the hook ends in a switch that
 * builds the slot's own class or, for the slots it does not list, a named plain manager.
 * Registration therefore has to come before the creation it should affect, since managers already
 * made are not replaced.
 */
#include "app/TVX_ManagerSlots.h"

#include <string>
#include <utility>

#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/managers/TVX_SubDManager.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMHook.h"

namespace {

// Indexed by the slot's number, so the order must match TVX_ManagerSlot exactly: Tool is 5 and
// entry 5 is "TVX_ToolManager". A name left out would shift the later ones and leave a null
// pointer at the end.
constexpr const char* kClassNames[TVX_ManagerSlotCount] = {
    "TVX_StateVariableManager", "TVX_CullingManager",     "TVX_SymmetryManager",     "TVX_ViewportManager",
    "TVX_ViewportHoverManager", "TVX_ToolManager",        "TVX_RenderManager",       "TVX_HotkeyManager",
    "TVX_TouchupRenderManager", "TVX_VertexWeightManager", "TVX_BrushTileManager",   "TVX_BrushShapeManager",
    "TVX_ObjectManager",        "TVX_LayerManager",       "TVX_MapManager",          "TVX_SubDManager",
    "TVX_PresetManager",        "TVX_MaterialManager",    "TVX_UndoManager",         "TVX_NavigationManager",
    "TVX_UtilityManager",       "TVX_MorphManager",       "TVX_SelectionManager",    "TVX_IOManager",
};

// A slot whose manager is not built yet.
TVX_ManagerMade MakePlainManager(TVX_ManagerSlot slot)
{
    auto* manager = new TVX_Manager;
    manager->SetName("%s", TVX_ManagerClassName(slot));
    // The null `typed` tells the hub that this object is not of the slot's class, so it must not
    // be cast to it.
    return {manager, nullptr};
}

TVX_ManagerMade MakeBuiltIn(TVX_ManagerSlot slot)
{
    switch (slot) {
    case TVX_ManagerSlot::StateVariable: return TVX_MakeManager<TVX_StateVariableManager>();
    case TVX_ManagerSlot::Render: return TVX_MakeManager<TVX_RenderManager>();
    case TVX_ManagerSlot::TouchupRender: return TVX_MakeManager<TVX_TouchupRenderManager>();
    case TVX_ManagerSlot::Object: return TVX_MakeManager<TVX_ObjectManager>();
    case TVX_ManagerSlot::Layer: return TVX_MakeManager<TVX_LayerManager>();
    case TVX_ManagerSlot::Map: return TVX_MakeManager<TVX_MapManager>();
    case TVX_ManagerSlot::SubD: return TVX_MakeManager<TVX_SubDManager>();
    case TVX_ManagerSlot::Material: return TVX_MakeManager<TVX_MaterialManager>();
    case TVX_ManagerSlot::Undo: return TVX_MakeManager<TVX_UndoManager>();
    case TVX_ManagerSlot::Utility: return TVX_MakeManager<TVX_UtilityManager>();
    case TVX_ManagerSlot::Morph: return TVX_MakeManager<TVX_MorphManager>();
    case TVX_ManagerSlot::Selection: return TVX_MakeManager<TVX_SelectionManager>();
    // A new built-in manager needs its own case here, otherwise its slot silently gets a plain
    // one.
    default: return MakePlainManager(slot);
    }
}

// One hook per slot, each falling back to the slot's built-in factory.
struct SlotFactories {
    SlotFactories()
    {
        // The index is captured by value, so each fallback keeps its own slot after the loop has
        // ended.
        for (int i = 0; i < TVX_ManagerSlotCount; ++i)
            hooks[i] = new KZMHook<TVX_ManagerMade()>(std::string("app/managerFactory.") + kClassNames[i],
                                                      [i] { return MakeBuiltIn(static_cast<TVX_ManagerSlot>(i)); });
    }
    KZMHook<TVX_ManagerMade()>* hooks[TVX_ManagerSlotCount];  // live as long as the program, as hooks do
};

SlotFactories& Factories()
{
    // Built on first use, so a registration made during static initialisation already finds its
    // hooks.
    static SlotFactories factories;
    return factories;
}

bool ValidSlot(TVX_ManagerSlot slot)
{
    // An enum class can hold any int through a cast, so both ends are checked: -1 and 24 are
    // refused before they index an array.
    return static_cast<int>(slot) >= 0 && static_cast<int>(slot) < TVX_ManagerSlotCount;
}

}  // namespace

const char* TVX_ManagerClassName(TVX_ManagerSlot slot)
{
    return ValidSlot(slot) ? kClassNames[static_cast<int>(slot)] : "";
}

void TVX_RegisterManagerFactory(TVX_ManagerSlot slot, TVX_ManagerFactory factory)
{
    if (!ValidSlot(slot)) return;
    Factories().hooks[static_cast<int>(slot)]->Install(std::move(factory));
}

TVX_ManagerMade TVX_CreateManagerForSlot(TVX_ManagerSlot slot)
{
    if (!ValidSlot(slot)) return {};
    // Each call runs the factory again and makes another manager, which the caller must take over.
    TVX_ManagerMade made = (*Factories().hooks[static_cast<int>(slot)])();
    // A factory that made nothing leaves the slot to a plain manager, so the
    // hub never holds a null manager.
    if (!made.manager) made = MakePlainManager(slot);
    return made;
}
