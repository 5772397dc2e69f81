#include "core/threads/TKZMMutexWithOwner.h"

bool TKZMMutexWithOwner::Lock()
{
    std::unique_lock guard(ownerLock);
    const std::thread::id self = std::this_thread::get_id();
    if (owner == self) return false;
    released.wait(guard, [this] { return !held; });
    held = true;
    owner = self;
    return true;
}

bool TKZMMutexWithOwner::TryLock()
{
    std::lock_guard guard(ownerLock);
    if (held) return false;
    held = true;
    owner = std::this_thread::get_id();
    return true;
}

bool TKZMMutexWithOwner::Unlock()
{
    {
        std::lock_guard guard(ownerLock);
        // Releasing a mutex another thread holds would break that thread's hold.
        if (!held || owner != std::this_thread::get_id()) return false;
        held = false;
        owner = std::thread::id{};
    }
    released.notify_one();
    return true;
}

bool TKZMMutexWithOwner::IsOwnerCurrentThread()
{
    std::lock_guard guard(ownerLock);
    return held && owner == std::this_thread::get_id();
}

void TKZMMutexWithOwner::SetOwner()
{
    std::lock_guard guard(ownerLock);
    // A free mutex has no hold to take over: recording an owner there would
    // let Lock() pass without taking anything.
    if (held) owner = std::this_thread::get_id();
}

void TKZMMutexWithOwner::ClearOwner()
{
    std::lock_guard guard(ownerLock);
    owner = std::thread::id{};
}
