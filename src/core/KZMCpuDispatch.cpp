/*
 * Finds the widest instruction set once, on first demand, and keeps the path in use as one atomic
 * number. KZMCpu_ForcePath can overwrite that number but refuses a path above the detected one,
 * which relies on the enum running from narrowest to widest.
 */
#include "core/KZMCpuDispatch.h"

namespace {

KZMCpuPath Detect()
{
#if TVX_CPU_PATHS
    // Also checks that the system saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return KZMCpuPath::kAvx512;
    if (__builtin_cpu_supports("avx2")) return KZMCpuPath::kAvx2;
#endif
    return KZMCpuPath::kBasic;
}

}  // namespace

std::atomic<int> KZMCpuDetail::pathInUse{-1};

KZMCpuPath KZMCpuDetail::FirstPath()
{
    int path = -1;
    // The exchange succeeds only while the number is still -1, so a path stored meanwhile by
    // another thread is kept. The load after it returns whichever value won.
    pathInUse.compare_exchange_strong(path, static_cast<int>(KZMCpu_DetectedPath()), std::memory_order_relaxed);
    return static_cast<KZMCpuPath>(pathInUse.load(std::memory_order_relaxed));
}

KZMCpuPath KZMCpu_DetectedPath()
{
    static const KZMCpuPath detected = Detect();
    return detected;
}

bool KZMCpu_ForcePath(KZMCpuPath path)
{
    if (static_cast<int>(path) < 0 || static_cast<int>(path) > static_cast<int>(KZMCpu_DetectedPath())) return false;
    KZMCpuDetail::pathInUse.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

std::vector<KZMCpuPath> KZMCpu_RunnablePaths()
{
    std::vector<KZMCpuPath> paths;
    for (int path = 0; path <= static_cast<int>(KZMCpu_DetectedPath()); ++path)
        paths.push_back(static_cast<KZMCpuPath>(path));
    return paths;
}

const char* KZMCpu_PathName(KZMCpuPath path)
{
    switch (path) {
    case KZMCpuPath::kBasic: return "basic";
    case KZMCpuPath::kAvx2: return "AVX2";
    case KZMCpuPath::kAvx512: return "AVX-512";
    }
    return "unknown";
}
