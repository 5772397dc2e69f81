#include "render/raster/TVX_RasterizerTemplateC.h"

#include <atomic>

namespace TVX_RasterDetail {

namespace {

WideKernel Detect()
{
#if TVX_WIDE_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return WideKernel::kAvx512;
    if (__builtin_cpu_supports("avx2")) return WideKernel::kAvx2;
#endif
    return WideKernel::kNone;
}

std::atomic<WideKernel>& Chosen()
{
    static std::atomic<WideKernel> chosen{DetectedWideKernel()};
    return chosen;
}

}  // namespace

WideKernel DetectedWideKernel()
{
    static const WideKernel detected = Detect();
    return detected;
}

WideKernel ChosenWideKernel() { return Chosen().load(std::memory_order_relaxed); }

bool ForceWideKernel(WideKernel kernel)
{
    if (static_cast<int>(kernel) > static_cast<int>(DetectedWideKernel())) return false;
    Chosen().store(kernel, std::memory_order_relaxed);
    return true;
}

}  // namespace TVX_RasterDetail
