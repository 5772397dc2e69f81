// Noise (blend 39): grain on the painted area. Each texel is lightened or
// darkened by a random amount, the same for its three bytes, that reaches
// further the higher the strength byte and the brighter the source (white
// without a brush image).
#include <algorithm>
#include <cstdint>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"

int TVX_NoiseDraw(std::uint32_t seed, std::uint32_t texel, int n)
{
    if (n <= 1) return 0;
    // splitmix64 of the seed and the texel index: every texel its own draw,
    // whichever triangle or thread reaches it and in whatever order.
    std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 | texel) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The high 32 bits scaled to 0..n-1 (a bias below n / 2^32).
    return static_cast<int>(((z >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}

namespace blend_noise {

struct TVX_Shader_Noise : TVX_TouchupShader<TVX_Shader_Noise> {
    std::uint32_t seed = 0;  // the stroke's

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char* color,
               unsigned char alpha) const
    {
        const int sigma = this->strengthByte;
        const int r = TVX_NoiseDraw(seed, static_cast<std::uint32_t>(this->pixelIndex), 2 * sigma);
        // Floored (an arithmetic shift), so the offsets lean a little dark.
        const int offset = ((r - sigma) * (color[0] + color[1] + color[2])) >> 11;
        for (int j = 0; j < 3; ++j)
            destination[j] = TVX_BlendToward(backup[j], std::clamp(backup[j] + offset, 0, 255), alpha);
    }
};

}  // namespace blend_noise

bool TVX_Blend_Noise(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrame<blend_noise::TVX_Shader_Noise>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        TVX_BlendWhiteWithoutBrushImage(rasterizer);
        rasterizer.seed = static_cast<std::uint32_t>(context.randomSeed);
    });
}
