// The import/export manager's commands for character files and pose files:
// they take the current object and the manager's options and hand them to
// the writers of the character, MOR, MAT and sculpted-prim files.
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "io/TVX_CR2Export.h"
#include "io/TVX_CR2WriteBack.h"
#include "io/TVX_IOManager.h"
#include "io/TVX_MATFile.h"
#include "io/TVX_SculptedPrim.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Null both when there is no object manager and when nothing is current, so callers need to test
// only one pointer.
TVX_Object* CurrentObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects ? objects->GetCurrentObject() : nullptr;
}

// An object without a mesh gives null as well. ExportMATFile refuses that itself, while the CR2
// and MOR commands pass the null on to their writers.
TVX_Mesh* CurrentMesh()
{
    TVX_Object* object = CurrentObject();
    return object ? object->GetMesh() : nullptr;
}

}  // namespace

// A snapshot by value: ExportCR2 and InjectMorphsIntoCR2File each build a new one per call, so a
// changed option takes effect at the next export.
TVX_CR2WriteBackOptions TVX_IOManager::CR2WriteBackOptions() const
{
    TVX_CR2WriteBackOptions options;
    options.exportMorphs = ExportMorphs;
    options.autoRig = CR2AutoRig;
    options.saveNewOBJ = CR2SaveNewOBJ;
    options.setupFullBodyMorphs = CR2SetupFullBodyMorphs;
    return options;
}

bool TVX_IOManager::ExportCR2()
{
    if (!App) return false;
    return TVX_ExportCR2(CurrentObject(), CR2WriteBackOptions(), App->ExportPath);
}

bool TVX_IOManager::InjectMorphsIntoCR2File(const char* source, const char* output)
{
    if (!App || !source || !output) return false;
    // The leading :: picks the free function. Without it the name would find this two-parameter
    // member first and the call would not compile.
    return ::InjectMorphsIntoCR2File(source, output, CurrentMesh(), CR2WriteBackOptions(), App->ExportPath);
}

bool TVX_IOManager::ExportMORFile(const char* path, const char* channelName, bool hidden)
{
    if (!path) return false;
    return ::ExportMORFile(CurrentMesh(), path, channelName ? channelName : "", hidden);
}

bool TVX_IOManager::ExportMATFile(const char* path)
{
    TVX_Mesh* mesh = CurrentMesh();
    if (!path || !mesh) return false;
    // The writer takes the mesh by reference, so a null mesh has to be refused before this point.
    return TVX_WriteMATFile(path, *mesh);
}

bool TVX_IOManager::ExportSculptedPrim()
{
    TVX_BusyCursor busy;
    std::string wildcard;
    GetFileDialogDescriptionForAllExportImageFileTypes(wildcard);
    return TVX_ExportSculptedPrim(SculptedPrimDoubleSize, wildcard);
}
