/*
 * Translates between processor paths and wide kernels by bare casts, as WideKernel takes its
 * values from KZMCpuPath.
 */
#include "render/raster/TVX_RasterizerTemplateC.h"

namespace TVX_RasterDetail {

// A path without its own WideKernel enumerator would come through as an unnamed value.
WideKernel ChosenWideKernel() { return static_cast<WideKernel>(KZMCpu_Path()); }

WideKernel DetectedWideKernel() { return static_cast<WideKernel>(KZMCpu_DetectedPath()); }

bool ForceWideKernel(WideKernel kernel) { return KZMCpu_ForcePath(static_cast<KZMCpuPath>(kernel)); }

}  // namespace TVX_RasterDetail
