// Pixel Blur (blend 4): each texel, colour and alpha mask alike, moves toward
// the mean of the 3 x 3 block around it (itself included) in the map as it
// was before the stroke; only texels on the mesh's UV islands count, so a
// texel just outside an island takes on the island's colour.
#include <algorithm>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

namespace blend_pixel_blur {

struct TVX_Shader_PixelBlur : TVX_TouchupShader<TVX_Shader_PixelBlur> {
    static constexpr bool kReadsPixelFields = true;  // the texel's column and row
    bool writeMask = true;  // "Lock Alpha Mask" off

    // The weight is the frame's mask-adjusted alpha. The mask moves toward
    // the block's mean mask by it, in place of the frame's update.
    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char*, unsigned char weight) const
    {
        const int x = this->pixelX, y = this->pixelY, stride = this->targetStride;
        const unsigned char* maskBackup = this->maskPixels ? this->maskPixels : this->coveragePixels;
        int sums[4] = {0, 0, 0, 0}, n = 0;
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, this->targetHeight - 1); ++j)
            for (int i = std::max(x - 1, 0); i <= std::min(x + 1, this->targetWidth - 1); ++i) {
                const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(j) * stride + i;
                if (!TVX_OnIsland(this->protectedPixels, index)) continue;
                const unsigned char* texel = this->sourcePixels + index * 3;
                for (int c = 0; c < 3; ++c) sums[c] += texel[c];
                sums[3] += this->coveragePixels ? maskBackup[index] : 255;
                ++n;
            }
        if (n == 0) return;  // neither colour nor mask
        for (int c = 0; c < 3; ++c) destination[c] = TVX_BlendToward(backup[c], sums[c] / n, weight);
        if (writeMask && this->coveragePixels)
            this->coveragePixels[this->pixelIndex] = TVX_BlendToward(this->MaskByte(), sums[3] / n, weight);
    }
};

}  // namespace blend_pixel_blur

bool TVX_Blend_PixelBlur(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_pixel_blur::TVX_Shader_PixelBlur>(options, context, [&](auto& rasterizer) {
        // The shader writes the mask itself; "Lock Alpha Mask" stops it there.
        rasterizer.writeMask = !context.lockAlphaMask;
        rasterizer.noCoverageAccumulation = true;
    });
}
