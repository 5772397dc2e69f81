#pragma once
// The description record of a modeler parameter (the paint set-up wizard's
// description class derives from it): which mesh, which callback and index a
// parameter refers to, and the symmetry settings it was made with.
//
// Threads: GUI thread.

#include <cstdint>

#include "core/TVX_Thingy.h"

class KZMEvent;
class TVX_Mesh;

using TVX_ParameterCallback = bool (*)(KZMEvent*);

class TVX_ModelerParameterDescription : public virtual TVX_Thingy {
public:
    // Named "Modeler Parameter Description"; the defaults below.
    TVX_ModelerParameterDescription();
    ~TVX_ModelerParameterDescription() override = default;

    // Stores the mesh's id and symmetry axis, the callback and the index, and
    // the application value and symmetry flags given (this floor has no
    // application or symmetry manager to ask; their owners pass them).
    void Init(TVX_Mesh* mesh, TVX_ParameterCallback callback, int index, int32_t application = 0,
              bool symmetryFlag0 = false, bool symmetryFlag1 = false);

    uint32_t meshID = 0;
    int32_t applicationValue = 0;
    int32_t index = -1;
    TVX_ParameterCallback callback = nullptr;
    bool symmetryFlags[2] = {false, false};
    int32_t symmetryAxis = 0;
};
