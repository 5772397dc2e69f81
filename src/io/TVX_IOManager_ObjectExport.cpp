/*
 * Writes the scene's objects to OBJ files. ExportObject gathers the objects, asks for a path for
 * each and passes them one at a time to ExportOneObject, which turns the manager's export options
 * into one options record and calls either the single-file writer or the one for separate group
 * files.
 */
#include "io/TVX_IOManager.h"

#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMObjWriter.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

bool TVX_IOManager::ExportOneObject(TVX_Object* object, const char* path)
{
    if (!object || !object->GetMesh() || !path) return false;
    TKZMObjExportOptions options;
    options.verticesOnly = ExportVerticesOnly;
    options.groups = ExportGroups;
    options.groupsAsSeparateFiles = ExportGroupsAsSeparateFiles;
    options.changedGroups = ExportChangedGroups;
    options.useInternalNames = UseInternalNameforGroups;
    if (ExportGroupsAsSeparateFiles) {
        OS.PrintMessage("%s", Lang.GetText(1053));
        return ExportGroupsAsSeparateObjects(object->GetMesh(), path, options);
    }
    OS.PrintMessage(Lang.GetText(1054), path);
    return ::ExportObject(object->GetMesh(), path, options);
}

bool TVX_IOManager::ExportObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || !App || objects->GetObjectCount() == 0) {
        OS.WarningMessage("%s", Lang.GetText(1753));
        return false;
    }
    TVX_BusyCursor busy;
    std::vector<TVX_Object*> chosen, all;
    for (auto queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        all.push_back(queue.Front());
        if (queue.Front()->MultiSelected()) chosen.push_back(queue.Front());
    }
    // With no object multi-selected, all of them are exported.
    if (chosen.empty()) chosen = all;
    bool written = true;
    for (TVX_Object* object : chosen) {
        std::string path;
        // Cancelling one dialog skips that object only and does not count as a failure.
        if (!OS.ExecuteSaveFileDialog(path, App->ExportPath, "Object Files", "OBJ", object->GetName(), true)) continue;
        // The export stands left of &&, so an earlier failure does not keep later objects from
        // being written.
        written = ExportOneObject(object, path.c_str()) && written;
    }
    return written;
}
