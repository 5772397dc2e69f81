/*
 * Creates the managers from their slots, joins those that use one another and then passes each
 * lifecycle call down the list. The constructor fills the slot array and the broadcast list side
 * by side, so both hold the same pointers, and makes the links last. Every broadcast walks a queue
 * taken from the list at that moment, and so does the destructor when it deletes the managers.
 * Clearing highlights works differently: it goes to the material channels directly and to the
 * trees through an optional service of certain slots.
 */
#include "app/TVX_WorkerManager.h"

#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "app/managers/TVX_ObjectManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Gives `holder` its link to `target` when the holder keeps such a link.
template <class AwareClass, class Target>
void Link(TVX_Manager* holder, Target* target)
{
    // A holder that is null or does not derive from AwareClass is skipped. A null target is still
    // handed over, so the link is then explicitly null.
    if (auto* aware = dynamic_cast<AwareClass*>(holder)) aware->SetInstance(target);
}

}  // namespace

TVX_WorkerManager::TVX_WorkerManager()
{
    for (int i = 0; i < TVX_ManagerSlotCount; ++i) {
        slots[static_cast<size_t>(i)] = TVX_CreateManagerForSlot(static_cast<TVX_ManagerSlot>(i));
        CreateManager(slots[static_cast<size_t>(i)].manager);
    }
    // This has to follow the loop, because some links run both ways: the tool manager holds the
    // culling manager and the culling manager holds the tool manager, so no creation order could
    // supply both ends in time.
    MakeLinks();
}

TVX_WorkerManager::~TVX_WorkerManager()
{
    TVX_Queue<TVX_Manager*> queue = GetManagerQueue();
    for (; !queue.IsEmpty(); queue++) delete queue.Front();
    // The list still holds the addresses of the deleted managers at this point.
    Managers.Clear();
}

void TVX_WorkerManager::MakeLinks()
{
    using S = TVX_ManagerSlot;
    TVX_Manager* stateVariable = Manager(S::StateVariable);
    TVX_Manager* tool = Manager(S::Tool);
    TVX_Manager* culling = Manager(S::Culling);
    TVX_Manager* viewport = Manager(S::Viewport);
    TVX_Manager* vertexWeight = Manager(S::VertexWeight);
    TVX_Manager* brushTile = Manager(S::BrushTile);
    TVX_Manager* symmetry = Manager(S::Symmetry);
    // In the fixed order of the wiring; a link to a slot that does not hold
    // its class yet stays null.
    Link<TVX_ToolManager_Aware>(stateVariable, ToolManager());
    Link<TVX_CullingManager_Aware>(tool, CullingManager());
    Link<TVX_ViewportManager_Aware>(tool, ViewportManager());
    Link<TVX_SymmetryManager_Aware>(tool, SymmetryManager());
    Link<TVX_ToolManager_Aware>(culling, ToolManager());
    Link<TVX_ViewportManager_Aware>(culling, ViewportManager());
    Link<TVX_ToolManager_Aware>(viewport, ToolManager());
    Link<TVX_CullingManager_Aware>(vertexWeight, CullingManager());
    Link<TVX_SymmetryManager_Aware>(vertexWeight, SymmetryManager());
    Link<TVX_ViewportManager_Aware>(vertexWeight, ViewportManager());
    Link<TVX_ViewportManager_Aware>(brushTile, ViewportManager());
    Link<TVX_SymmetryManager_Aware>(brushTile, SymmetryManager());
    Link<TVX_ToolManager_Aware>(brushTile, ToolManager());
    Link<TVX_ToolManager_Aware>(symmetry, ToolManager());
    Link<TVX_VertexWeightManager_Aware>(symmetry, VertexWeightManager());
}

void TVX_WorkerManager::CreateManager(TVX_Manager* manager) { Managers.Append(manager); }

TVX_Queue<TVX_Manager*> TVX_WorkerManager::GetManagerQueue() const { return Managers.GetParsingQueue(); }

void TVX_WorkerManager::Initialize()
{
    for (TVX_Queue<TVX_Manager*> queue = GetManagerQueue(); !queue.IsEmpty(); queue++) queue.Front()->Initialize();
}

void TVX_WorkerManager::UseDefaultSettings()
{
    for (TVX_Queue<TVX_Manager*> queue = GetManagerQueue(); !queue.IsEmpty(); queue++)
        queue.Front()->UseDefaultSettings();
}

void TVX_WorkerManager::OnIdle()
{
    for (TVX_Queue<TVX_Manager*> queue = GetManagerQueue(); !queue.IsEmpty(); queue++) queue.Front()->OnIdle();
}

void TVX_WorkerManager::CancelAll()
{
    for (TVX_Queue<TVX_Manager*> queue = GetManagerQueue(); !queue.IsEmpty(); queue++) queue.Front()->CancelWork();
}

void TVX_WorkerManager::CancelAllViewportDependentWorkers()
{
    for (TVX_Queue<TVX_Manager*> queue = GetManagerQueue(); !queue.IsEmpty(); queue++)
        if (queue.Front()->IsViewportDependent()) queue.Front()->CancelWork();
}

// Material channels are reached through the objects' meshes because they are not part of the trees
// handled afterwards. `except` may be a channel or a tree root, so both are compared as TVX_Thingy
// pointers; null spares nothing.
void TVX_WorkerManager::ClearHighlightedItems(TVX_Thingy* except)
{
    if (TVX_ObjectManager* objects = ObjectManager()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (!mesh || !mesh->materials) continue;
            for (TVX_Thingy* item : mesh->materials->Items().items) {
                auto* material = dynamic_cast<TKZMMaterial*>(item);
                if (!material) continue;
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel && static_cast<TVX_Thingy*>(channel) != except) channel->SetMultiSelected(false);
            }
        }
    }
    using S = TVX_ManagerSlot;
    std::vector<TVX_TopTreeGroup*> trees;
    // Each of these slots that offers TVX_HighlightTrees gets the same vector to fill; one that
    // does not is passed over. The trees are collected first and cleared afterwards.
    for (S slot : {S::Selection, S::Morph, S::Object, S::Map, S::Material, S::Utility, S::Preset})
        if (auto* owner = Service<TVX_HighlightTrees>(slot)) owner->GetHighlightTrees(trees);
    for (TVX_TopTreeGroup* tree : trees)
        if (tree && static_cast<TVX_Thingy*>(tree) != except) tree->UnhighlightItems();
}
