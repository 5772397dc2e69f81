#include "render/raster/TVX_RasterizeOptions.h"

#include <cmath>

void TVX_ShaderBase::SetStrength(float s)
{
    strength = s;
    const float scaled = std::trunc(s * 255.0f);
    // Written so that a non-number strength gives 0.
    strengthByte = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<unsigned char>(scaled) : 0;
}
