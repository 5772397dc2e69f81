/*
 * Keeps the holder's thread id beside the mutex: `owner` is set after `lock` is taken and cleared
 * before it is released, both under `ownerLock`, which is not held while waiting for `lock`.
 */
#include "core/TKZMMutexWithOwner.h"

bool TKZMMutexWithOwner::Lock()
{
    if (IsOwnerCurrentThread()) return false;
    lock.lock();
    std::lock_guard guard(ownerLock);
    owner = std::this_thread::get_id();
    return true;
}

bool TKZMMutexWithOwner::TryLock()
{
    if (IsOwnerCurrentThread() || !lock.try_lock()) return false;
    std::lock_guard guard(ownerLock);
    owner = std::this_thread::get_id();
    return true;
}

bool TKZMMutexWithOwner::Unlock()
{
    {
        std::lock_guard guard(ownerLock);
        // Releasing a mutex another thread holds would break that thread's hold.
        if (owner != std::this_thread::get_id()) return false;
        // Cleared while `lock` is still held; cleared after the release, it could wipe the id of
        // the next holder.
        owner = std::thread::id{};
    }
    lock.unlock();
    return true;
}

bool TKZMMutexWithOwner::IsOwnerCurrentThread()
{
    std::lock_guard guard(ownerLock);
    return owner == std::this_thread::get_id();
}
