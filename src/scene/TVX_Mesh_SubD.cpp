// Subdivision levels of the mesh. The subdivision manager builds them; the
// mesh keeps, finds, counts and destroys them. Level n lives under the
// pointer property "SUBD_LEVEL_n".
#include <algorithm>
#include <string>

#include "core/TOS.h"
#include "scene/TVX_LanguageFormat.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace mesh_subd {

// Stores subdivision meshes as pointer properties named by level and owns them: replacing or
// destroying a level deletes its mesh. SetSubD changes one property only, whereas GetSubDsQueue
// and DestroyAllSubDs walk from 0 to maxSubDLevel, so that field has to cover the stored levels.
constexpr int kTextReinitialise = 1661;  // "Please re-initialize the object '%s' for the Quick Renderer ..."

std::string LevelName(int level) { return "SUBD_LEVEL_" + std::to_string(level); }

}  // namespace mesh_subd

TVX_MeshRoot* TVX_Mesh::GetSubD(int level) const
{
    return static_cast<TVX_MeshRoot*>(PropertyPtr(mesh_subd::LevelName(level).c_str()));
}

void TVX_Mesh::SetSubD(int level, TVX_MeshRoot* levelMesh)
{
    TVX_MeshRoot* old = GetSubD(level);
    // Storing the mesh already held must stop here, or the delete below would free the mesh being
    // stored.
    if (old == levelMesh) return;
    delete old;
    SetPropertyPtr(mesh_subd::LevelName(level).c_str(), levelMesh);
}

int TVX_Mesh::GetCurrentSubDLevel()
{
    currentSubDLevel = std::clamp(currentSubDLevel, 0, std::max(maxSubDLevel, 0));
    return currentSubDLevel;
}

bool TVX_Mesh::SetCurrentSubDLevel(int level)
{
    currentSubDLevel = std::clamp(level, 0, std::max(maxSubDLevel, 0));
    InvalidateAllInOSpace();
    return currentSubDLevel == level;
}

// Counts quadruplings while the count is below subDPolygonLimit and returns the last level still
// under it. With 1000 polygons and a limit of 100000, n runs 4000, 16000, 64000, 256000, so k is 4
// and the result 3. A start at or above the limit gives -1.
int TVX_Mesh::GetTargetMaxSubDLevel()
{
    if (GetPolygonCount() == 0) return 0;
    const int selected = GetSelectedPolygonCount();
    long long n = selected > 0 ? selected : GetPolygonCount();
    int k = 0;
    // Each level quadruples the polygons.
    while (n < subDPolygonLimit) {
        n *= 4;
        ++k;
    }
    return k - 1;
}

TVX_Queue<TVX_MeshRoot*> TVX_Mesh::GetSubDsQueue() const
{
    TVX_Queue<TVX_MeshRoot*> queue;
    if (!subDsExist) return queue;
    for (int level = 0; level <= maxSubDLevel; ++level)
        if (TVX_MeshRoot* levelMesh = GetSubD(level)) queue.Push(levelMesh);
    return queue;
}

void TVX_Mesh::DestroyAllSubDs()
{
    for (int level = 0; level <= maxSubDLevel; ++level) {
        delete GetSubD(level);
        // Clearing the property keeps GetSubD from returning the freed mesh.
        SetPropertyPtr(mesh_subd::LevelName(level).c_str(), nullptr);
    }
    maxSubDLevel = 0;
    currentSubDLevel = 0;
    subDsExist = false;
    subDBaseVerticesValid = false;
}

void TVX_Mesh::InvalidateSubDBaseVertices()
{
    if (GetSubD(maxSubDLevel)) {
        DestroyAllSubDs();
        const char* name = ownerObject ? ownerObject->GetName() : "";
        OS.PrintMessage("%s", TVX_LanguageTextWith(mesh_subd::kTextReinitialise, name).c_str());
    }
    subDBaseVerticesValid = false;
    InvalidateAllInOSpace();
}
