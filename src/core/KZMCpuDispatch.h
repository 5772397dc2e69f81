#pragma once
// The one place for code written for particular processors. Hot loops are
// compiled more than once, for the basic x86-64 instruction set and for
// AVX2 and AVX-512F beside it, and the caller picks the variant of the path
// in use (KZMCpu_Path) each time it starts a piece of work. Every variant
// gives the same bytes as the basic code; the tests force each path this
// processor runs and compare.
//
// A variant is a function marked TVX_TARGET_AVX2 or TVX_TARGET_AVX512 whose
// helpers are inlined into it; KZMCpu_Pick chooses among the three builds.
// No multiply and add may be fused in a variant (AVX-512 brings fused forms
// of its own), so the targets switch contraction off and the float results
// stay those of the basic code.
//
// Build rule: the variants are compiled for their processors on x86-64 only
// (TVX_CPU_PATHS 1), and not under the thread sanitizer: it checks plain
// loads and stores but not those of the masked vector intrinsics, so its
// builds run the basic code, where every access is checked. (Its
// instrumented load-time choosers of target_clones crashed as well; nothing
// here is chosen before main.) Where TVX_CPU_PATHS is 0 the only path is
// kBasic and the target marks are empty: the other builds of a function are
// the basic code again and never picked. Code written with the processors'
// intrinsics sits inside #if TVX_CPU_PATHS.
//
// Threads: KZMCpu_Path and KZMCpu_DetectedPath may be called on any thread.
// KZMCpu_ForcePath (and KZMCpuScopedPath) is for tests and benchmarks only,
// on the thread that drives them, before the work that should use the path
// starts and after the work of the previous path has finished: work already
// running keeps the variant it picked.

#include <atomic>
#include <vector>

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define TVX_CPU_PATHS 1
#if defined(__clang__)
// clang has no per-function optimize attribute; its builds pass
// -ffp-contract=off for every file instead.
#define TVX_TARGET_AVX2 __attribute__((target("avx2")))
#define TVX_TARGET_AVX512 __attribute__((target("avx512f")))
#else
#define TVX_TARGET_AVX2 __attribute__((target("avx2"), optimize("fp-contract=off")))
#define TVX_TARGET_AVX512 __attribute__((target("avx512f"), optimize("fp-contract=off")))
#endif
#else
#define TVX_CPU_PATHS 0
#define TVX_TARGET_AVX2
#define TVX_TARGET_AVX512
#endif

// Each path runs wherever the one after it does (AVX-512F includes AVX2).
enum class KZMCpuPath { kBasic, kAvx2, kAvx512 };

namespace KZMCpuDetail {
// The path in use as a number; -1 until it is first asked for (so nothing
// probes the processor while the program loads).
extern std::atomic<int> pathInUse;
KZMCpuPath FirstPath();
}  // namespace KZMCpuDetail

// The widest path this processor and build run, found once.
KZMCpuPath KZMCpu_DetectedPath();
// The path in use: the detected one unless a test forced another. Cheap
// enough for every call of a hot function.
inline KZMCpuPath KZMCpu_Path()
{
    const int path = KZMCpuDetail::pathInUse.load(std::memory_order_relaxed);
    return path >= 0 ? static_cast<KZMCpuPath>(path) : KZMCpuDetail::FirstPath();
}
// For tests and benchmarks: work that starts after this call uses `path`
// until the next call. False, changing nothing, when this processor or build
// does not run it.
bool KZMCpu_ForcePath(KZMCpuPath path);
// Every path this processor and build run, basic first.
std::vector<KZMCpuPath> KZMCpu_RunnablePaths();
// "basic", "AVX2" or "AVX-512".
const char* KZMCpu_PathName(KZMCpuPath path);

// The build of one function for the path in use: `basic`, `avx2` (marked
// TVX_TARGET_AVX2) or `avx512` (marked TVX_TARGET_AVX512). Any thread.
template <class Function>
Function KZMCpu_Pick(Function basic, Function avx2, Function avx512)
{
    switch (KZMCpu_Path()) {
    case KZMCpuPath::kAvx512: return avx512;
    case KZMCpuPath::kAvx2: return avx2;
    default: return basic;
    }
}

// For tests: forces a path for its lifetime, then puts back the one that was
// in use. Ok() is false (and nothing changed) when the path is not run here.
class KZMCpuScopedPath {
public:
    explicit KZMCpuScopedPath(KZMCpuPath path) : previous(KZMCpu_Path()), ok(KZMCpu_ForcePath(path)) {}
    ~KZMCpuScopedPath() { KZMCpu_ForcePath(previous); }
    KZMCpuScopedPath(const KZMCpuScopedPath&) = delete;
    KZMCpuScopedPath& operator=(const KZMCpuScopedPath&) = delete;
    bool Ok() const { return ok; }

private:
    KZMCpuPath previous;
    bool ok;
};
