#include <algorithm>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SubDManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/subd/TVX_SubDController.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Parameter.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace subdivide_object {

constexpr int kTextSelectObject = 1540;  // "Please select at least one object in the viewport"
constexpr int kTextCannotUndo = 1752;    // "This action cannot be undone. ..."
constexpr int kTextOffset = 1756;        // "Offset subD in viewport"
constexpr int kTextReplace = 1758;       // "Replace Original Object(s)"
constexpr const char* kUndoMessage = "Subdivide Object";

// The tool whose button sent the event; null for another tool's.
template <class Tool>
Tool* ButtonOwner(KZMEvent* event)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    return parameter ? dynamic_cast<Tool*>(parameter->owner) : nullptr;
}

// Every object of the scene, in tree order.
std::vector<TVX_Object*> AllObjects(TVX_ObjectManager& objects)
{
    std::vector<TVX_Object*> all;
    for (TVX_Queue<TVX_Object*> queue = objects.GetObjectQueue(0); !queue.IsEmpty(); queue++) all.push_back(queue.Front());
    return all;
}

}  // namespace subdivide_object

TVX_SubdivideObject::TVX_SubdivideObject()
{
    SetName("%s", "Subdivide Object");
    SetHint("%s", "Subdivide Object");
    flags &= ~(ToolFlag_AffectHidden | ToolFlag_Symmetry | ToolFlag_ViewportInput);
}

TVX_SubdivideObject::~TVX_SubdivideObject() = default;

void TVX_SubdivideObject::UpdateParameters()
{
    using subdivide_object::kTextOffset;
    using subdivide_object::kTextReplace;
    AddFloatParameter("Maximum Polygons", "Maximum Polygons", &maxPolygons, 1.0f, 10000000.0f);
    AddBoolParameter("Smooth Vertices", "Smooth Vertices", &smoothVertices);
    AddBoolParameter(Lang.GetText(kTextReplace), Lang.GetText(kTextReplace + 1), &replaceObject);
    AddBoolParameter(Lang.GetText(kTextOffset), Lang.GetText(kTextOffset + 1), &offsetInViewport);
    AddParameterSeparator();
    AddButtonParameter("Subdivide", "Subdivide", SubdivideObjectsCB, 0);
}

bool TVX_SubdivideObject::SubdivideObjectsCB(KZMEvent* event)
{
    TVX_SubdivideObject* tool = subdivide_object::ButtonOwner<TVX_SubdivideObject>(event);
    TVX_WorkerManager* hub = TVX_Hub();
    if (!tool || !hub || !hub->ObjectManager() || !hub->SubDManager()) return false;
    TVX_ObjectManager* objects = hub->ObjectManager();
    TVX_UndoManager* undo = hub->UndoManager();
    std::vector<TVX_Object*> selected;
    for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++)
        selected.push_back(queue.Front());
    if (selected.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(subdivide_object::kTextSelectObject));
        return false;
    }
    // Replacing deletes the selected objects, which no record brings back.
    if (tool->replaceObject) {
        if (!OS.MessageYesNo("%s", Lang.GetText(subdivide_object::kTextCannotUndo))) return false;
        if (undo) {
            undo->EmptyUndoStack();
            undo->EmptyRedoStack();
        }
    }
    for (TVX_Object* object : selected) {
        TVX_Mesh* mesh = object->GetMesh();
        if (!mesh) continue;
        // The levels of this subdivision alone, with the tool's settings;
        // the mesh's own settings come back afterwards.
        const bool enabled = mesh->subDEnabled, dynamic = mesh->dynamicUVSubDivision;
        const bool smooth = mesh->smoothSubDLevels;
        const int limit = mesh->subDPolygonLimit;
        mesh->DestroyAllSubDs();
        mesh->subDEnabled = true;
        mesh->dynamicUVSubDivision = false;
        mesh->smoothSubDLevels = tool->smoothVertices;
        mesh->subDPolygonLimit = static_cast<int>(tool->maxPolygons);
        TVX_SubDController uniform;
        hub->SubDManager()->CreateSubDsForMesh(mesh, uniform, TVX_SubDManager::LevelUse::Bake);
        if (!mesh->GetSubD(0)) {
            mesh->subDEnabled = enabled;
            mesh->dynamicUVSubDivision = dynamic;
            mesh->smoothSubDLevels = smooth;
            mesh->subDPolygonLimit = limit;
            continue;
        }
        const std::vector<TVX_Object*> before = subdivide_object::AllObjects(*objects);
        TVX_Object* result = hub->SubDManager()->BakeHighestSubD(object, tool->replaceObject);
        if (tool->replaceObject) continue;
        mesh->DestroyAllSubDs();
        mesh->subDEnabled = enabled;
        mesh->dynamicUVSubDivision = dynamic;
        mesh->smoothSubDLevels = smooth;
        mesh->subDPolygonLimit = limit;
        mesh->InvalidateAllInOSpace();
        // The new object is the one the bake added. (Not the current object:
        // the scene's set-up makes the first object that was ever current
        // current again.)
        TVX_Object* made = nullptr;
        for (TVX_Object* each : subdivide_object::AllObjects(*objects))
            if (std::find(before.begin(), before.end(), each) == before.end()) made = each;
        if (undo && made && made != result) undo->SetupUndoForObjectCreation(made, subdivide_object::kUndoMessage);
        // The selected object steps aside by one to one and a half of its
        // widths, to a random side; the new one stays where it was.
        float d = mesh->boundsMax[0] - mesh->boundsMin[0];
        if (KZMrandom(2) != 0) d = -d;
        if (tool->offsetInViewport) {
            if (undo) undo->SetupCurrentUndo(object, TVX_Undo_Transform, 0, subdivide_object::kUndoMessage, true);
            mesh->translation[0] += d + static_cast<float>(KZMrandom(1000)) * 0.5f * d / 1000.0f;
            mesh->GenerateTotalMatrix();
            objects->OnShapeChanged(object, true, true, true);
        }
    }
    KZMEvents_PushEvent(12016);
    return true;
}
