/*
 * Turns the scene and the undo list into plain text, so that a test can compare states before and
 * after a command. Both functions only read, through the global hub and object list.
 */
#include "commands/SceneDigest.h"

#include <cstdio>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

std::string SceneDigest()
{
    std::string text;
    char buffer[64];
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        text += object->GetName();
        text += ": v";
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            std::snprintf(buffer, sizeof buffer, " %.2f", mesh->GetResolvedVSelect(v));
            text += buffer;
        }
        text += " | p";
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const TKZMPolygon& polygon = mesh->GetPolygon(p);
            // Weights are rounded to two decimals, so a change from 0.500 to 0.501 does not show.
            // The mask keeps bits 0 and 2 of the polygon flags: 7 prints as f5, 2 as f0.
            std::snprintf(buffer, sizeof buffer, " %.2f/g%d/m%d/d%x/f%x", mesh->GetResolvedPSelect(p), polygon.group,
                          polygon.material, polygon.displayGroupFlags, mesh->PolygonFlags(p) & 0x5u);
            text += buffer;
        }
        text += "\n";
    }
    return text;
}

std::vector<std::string> UndoJournal()
{
    std::vector<std::string> journal;
    // Without a hub or an undo manager the journal is empty.
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    for (TVX_Undo_Node* node = undo ? undo->GetUndoList() : nullptr; node; node = node->next)
        journal.push_back(node->message);
    return journal;
}
