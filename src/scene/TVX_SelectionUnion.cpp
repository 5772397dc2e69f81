/*
 * Derives a union's element kind from its items, writes its text block, and creates sets for
 * selection trees.
 */
#include "scene/TVX_SelectionUnion.h"

#include "core/TVX_Text_IO.h"
#include "scene/TVX_Mesh.h"

eSelectionType TVX_SelectionUnion::GetSelectionType()
{
    if (GetItemCount() <= 0) return eSelectionType_Vertices;
    TVX_Selection* first = GetItem(0);
    // Later items are not tried when the first is null.
    return first ? first->GetSelectionType() : eSelectionType_Vertices;
}

bool TVX_SelectionUnion::SaveToStream_Text(FILE* file, bool)
{
    TStartTextFileBlock block("selection", GetName(), file, true);
    return SaveBasicStuff_Text(file);
}

TVX_Thingy* TVX_SelectionTreeGroup::NewItem()
{
    auto* selection = new TVX_Selection(0, 0);
    // With no owner, or one that isn't a mesh, the cast gives null and the set keeps its
    // constructed state.
    if (auto* mesh = dynamic_cast<TVX_Mesh*>(GetOwner())) {
        selection->SetLoadElementLimits(mesh->GetVertexCount(), mesh->GetPolygonCount());
        selection->SetOwnerMeshID(mesh->GetID());
    }
    return selection;
}
