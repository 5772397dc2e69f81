// Despeckle (blend 40): each texel pulled toward the mean of its up to eight
// neighbours in the map as it was before the stroke, strongly where it
// stands out from them and hardly where it matches; only neighbours on the
// mesh's UV islands count, so the map's background never bleeds in.
#include <algorithm>
#include <cstdlib>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

namespace blend_despeckle {

struct TVX_Shader_Despeckle : TVX_TouchupShader<TVX_Shader_Despeckle> {
    static constexpr bool kReadsPixelFields = true;  // the texel's column and row

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char*, unsigned char alpha) const
    {
        const int x = this->pixelX, y = this->pixelY, stride = this->targetStride;
        int sums[3] = {0, 0, 0}, n = 0;
        // The 3 x 3 window held within the map, without the texel itself.
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, this->targetHeight - 1); ++j)
            for (int i = std::max(x - 1, 0); i <= std::min(x + 1, this->targetWidth - 1); ++i) {
                const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(j) * stride + i;
                if ((i == x && j == y) || !TVX_OnIsland(this->protectedPixels, index)) continue;
                const unsigned char* neighbour = this->sourcePixels + index * 3;
                for (int c = 0; c < 3; ++c) sums[c] += neighbour[c];
                ++n;
            }
        if (n == 0) return;  // nothing to compare with: the colour stays
        int mean[3], deviation = 0;
        for (int c = 0; c < 3; ++c) {
            mean[c] = sums[c] / n;
            deviation = std::max(deviation, std::abs(mean[c] - backup[c]));
        }
        // An ease-out: 0 for a texel that matches, 255 for one 254 or more off.
        const int gain = 255 - KZMDivideBy255((255 - deviation) * (255 - deviation));
        const int weight = KZMDivideBy255(gain * alpha);
        for (int c = 0; c < 3; ++c) destination[c] = TVX_BlendToward(backup[c], mean[c], weight);
    }
};

}  // namespace blend_despeckle

bool TVX_Blend_Despeckle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_despeckle::TVX_Shader_Despeckle>(
        options, context, [](auto& rasterizer) { TVX_BlendPlainAlpha(rasterizer); });
}
