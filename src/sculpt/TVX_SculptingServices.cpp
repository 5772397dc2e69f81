#include "sculpt/TVX_SculptingServices.h"

#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_ToolRegistry.h"
#include "sculpt/TVX_SculptTools.h"
#include "sculpt/TVX_SoftSelection.h"
#include "sculpt/TVX_VertexSmoothing.h"

void TVX_InstallSculptingServices()
{
    // The pre-smoothing moves every vertex a little towards its neighbours,
    // both prevent flags off and no axis locks.
    TVX_AssignSmoothVertex([](TVX_MeshRoot* mesh, int vertex, float amount, const float* source, float* destination) {
        Smooth_Vertex(mesh, vertex, amount, source, destination, false, false);
    });
    TVX_AssignSoftenVertexSelect([](TVX_Mesh* mesh, int vertex, float amount, int mode) {
        return SoftenVertexSelect(mesh, vertex, amount, mode);
    });
    TVX_AssignSoftenPolygonSelect([](TVX_Mesh* mesh, int polygon, float amount, int mode) {
        return SoftenPolygonSelect(mesh, polygon, amount, mode);
    });
    TVX_AssignSoftenSetVertexSelect([](TVX_Mesh* mesh, TVX_Selection* selection, int vertex, int mode, float amount) {
        SoftenVertexSelect(mesh, selection, vertex, mode, amount);
    });
    // The selection tools, chisels and deformers of their tool lists.
    TVX_AssignSculptToolFactory(TVX_CreateSculptTool);
}
