/*
 * Init overwrites every field in one go and keeps the mesh as an id, not a pointer; a null mesh
 * gives id 0 and axis 0.
 */
#include "scene/TVX_ModelerParameterDescription.h"

#include "scene/TVX_Mesh.h"

TVX_ModelerParameterDescription::TVX_ModelerParameterDescription() { SetName("Modeler Parameter Description"); }

void TVX_ModelerParameterDescription::Init(TVX_Mesh* mesh, TVX_ParameterCallback newCallback, int newIndex,
                                           int32_t application, bool symmetryFlag0, bool symmetryFlag1)
{
    applicationValue = application;
    meshID = mesh ? mesh->GetID() : 0;
    callback = newCallback;
    index = newIndex;
    symmetryFlags[0] = symmetryFlag0;
    symmetryFlags[1] = symmetryFlag1;
    // The axis is a snapshot: a later change to the mesh's SymmetryAxis does not reach this record
    // until Init runs again.
    symmetryAxis = mesh ? mesh->SymmetryAxis : 0;
}
