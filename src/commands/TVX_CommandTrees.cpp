/*
 * Hangs a newly named folder below the selected tree folder and queues the refresh commands, which
 * run in a later drain and not inside this call.
 */
#include "commands/TVX_CommandTrees.h"

#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "mesh/TVX_TreeGroup.h"

void TVX_AddNewTreeFolder(TVX_TopTreeGroup* tree, TVX_TreeGroup* folder)
{
    auto* parent = GetThingyFromID<TVX_TreeGroup>(tree->GetSelectedItemID());
    // With no folder selected, the tree itself becomes the parent.
    if (!parent) parent = tree;
    folder->SetName("%s", TVX_FrontEnd().RenameText().c_str());
    parent->LinkChild(folder);
    tree->SelectItem(folder->GetID(), false, false);
    for (TVX_TreeGroup* group = folder; group; group = group->GetParent()) group->SetCollapsed(false);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}
