#include "core/KZMHook.h"

namespace {
// Constant-initialised, so hooks constructed during static initialisation in
// any order find the list ready.
constinit KZMHookBase* firstHook = nullptr;
}  // namespace

KZMHookBase::KZMHookBase() : next(firstHook) { firstHook = this; }

void KZMHookBase::ResetAll()
{
    for (KZMHookBase* hook = firstHook; hook; hook = hook->next) hook->Reset();
}
