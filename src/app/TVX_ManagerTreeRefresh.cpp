/*
 * Fetches the managers from the hub and runs the refresh in two phases, first the steps that can
 * add entries, then the sorting.
 */
#include "app/TVX_ManagerTreeRefresh.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"

void TVX_PrepareManagerTreeRefresh()
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub) return;
    TVX_UtilityManager* utility = hub->UtilityManager();
    TVX_SelectionManager* selections = hub->SelectionManager();
    TVX_MorphManager* morphs = hub->MorphManager();
    TVX_ObjectManager* objects = hub->ObjectManager();
    if (utility) utility->UpdateSpecialSubFolders();
    // Unions are created before the sorts below, so new ones are also put in their place by name.
    if (selections) selections->CreateUnionsFromMissingSelections();
    if (morphs) morphs->CreateUnionsFromMissingMorphs();
    // The sort is a static function, so it runs even when the hub has no utility manager.
    if (objects) TVX_UtilityManager::SortTreeGroupsByNames(objects->GetObjectTree(), true, true);
    if (selections) TVX_UtilityManager::SortTreeGroupsByNames(selections->GetSelectionPresets(), true, true);
    if (morphs) TVX_UtilityManager::SortTreeGroupsByNames(morphs->GetMorphUnions(), true, true);
}
