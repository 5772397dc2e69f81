#include "core/KZMCpuDispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The flags the kernel reports for the first processor, each between spaces.
std::string ProcessorFlags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("flags", 0) == 0) return " " + line.substr(line.find(':') + 1) + " ";
    return {};
}

}  // namespace

// The path found is the widest the processor reports (read from the kernel,
// not from the compiler's probe), or the basic code where the build has no
// variants: a probe that missed AVX-512 would leave its code untested, one
// that claimed too much would crash on older processors.
TEST(CpuDispatch, DetectsTheWidestPathTheProcessorReports)
{
    const std::string flags = ProcessorFlags();
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    KZMCpuPath expected = KZMCpuPath::kBasic;
#if TVX_CPU_PATHS
    if (flags.find(" avx2 ") != std::string::npos) expected = KZMCpuPath::kAvx2;
    if (flags.find(" avx512f ") != std::string::npos) expected = KZMCpuPath::kAvx512;
#endif
    EXPECT_EQ(KZMCpu_DetectedPath(), expected) << KZMCpu_PathName(KZMCpu_DetectedPath()) << ", flags" << flags;
    EXPECT_EQ(KZMCpu_Path(), expected);

    const std::vector<KZMCpuPath> runnable = KZMCpu_RunnablePaths();
    ASSERT_FALSE(runnable.empty());
    EXPECT_EQ(runnable.front(), KZMCpuPath::kBasic);
    EXPECT_EQ(runnable.back(), expected);
    EXPECT_EQ(runnable.size(), static_cast<size_t>(expected) + 1);
}

// Tests force each path in turn: a forced path holds until the scope ends,
// scopes nest, and the end of the outermost puts the detected path back.
TEST(CpuDispatch, ScopedPathsForceAndRestore)
{
    const KZMCpuPath detected = KZMCpu_DetectedPath();
    for (KZMCpuPath path : KZMCpu_RunnablePaths()) {
        SCOPED_TRACE(KZMCpu_PathName(path));
        {
            KZMCpuScopedPath outer(path);
            ASSERT_TRUE(outer.Ok());
            EXPECT_EQ(KZMCpu_Path(), path);
            {
                KZMCpuScopedPath inner(KZMCpuPath::kBasic);
                ASSERT_TRUE(inner.Ok());
                EXPECT_EQ(KZMCpu_Path(), KZMCpuPath::kBasic);
            }
            EXPECT_EQ(KZMCpu_Path(), path);
        }
        EXPECT_EQ(KZMCpu_Path(), detected);
    }
}

// A path the processor or build does not run is refused and changes
// nothing, so a test cannot send a processor into instructions it lacks.
TEST(CpuDispatch, PathsNotRunHereAreRefused)
{
    const KZMCpuPath detected = KZMCpu_DetectedPath();
    for (int value : {static_cast<int>(detected) + 1, 3, -1}) {
        SCOPED_TRACE(value);
        KZMCpuScopedPath path(static_cast<KZMCpuPath>(value));
        EXPECT_FALSE(path.Ok());
        EXPECT_EQ(KZMCpu_Path(), detected);
        EXPECT_FALSE(KZMCpu_ForcePath(static_cast<KZMCpuPath>(value)));
        EXPECT_EQ(KZMCpu_Path(), detected);
    }
}
