#pragma once
// The import/export manager in its slot before the application starts (the
// transfer tools write their MAT files through it): a fixture's first base.

#include "app/TVX_ManagerSlots.h"
#include "io/TVX_IOManager.h"

struct RegisterIO {
    RegisterIO() { TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, TVX_MakeManager<TVX_IOManager>); }
};
