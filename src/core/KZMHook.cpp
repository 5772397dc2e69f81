#include "core/KZMHook.h"

namespace {
// Constant-initialised, so hooks constructed during static initialisation in
// any order find the list ready.
constinit KZMHookBase* firstHook = nullptr;
}  // namespace

KZMHookBase::KZMHookBase(std::string name) : name(std::move(name)), next(firstHook) { firstHook = this; }

void KZMHookBase::ResetAll()
{
    for (KZMHookBase* hook = firstHook; hook; hook = hook->next) hook->Reset();
}

std::vector<const KZMHookBase*> KZMHookBase::All()
{
    std::vector<const KZMHookBase*> hooks;
    for (const KZMHookBase* hook = firstHook; hook; hook = hook->next) hooks.push_back(hook);
    return hooks;
}
