// Tone Drift (blend 16): every texel moved by one colour difference, the
// primary brush colour minus the secondary one brought to the primary's
// lightness, so that only their difference of hue and saturation drifts in.
#include <algorithm>

#include "blend/TVX_BlendFrame.h"
#include "blend/TVX_BlendMembers.h"
#include "paint/TVX_PaintImage.h"
#include "scene/TVX_HLS.h"

namespace blend_tone_drift {

struct TVX_Shader_ToneDrift : TVX_TouchupShader<TVX_Shader_ToneDrift> {
    int drift[3] = {};  // per channel, -255..255

    void Blend(unsigned char* destination, const unsigned char* backup, const unsigned char*, unsigned char alpha) const
    {
        for (int j = 0; j < 3; ++j)
            destination[j] = TVX_BlendToward(backup[j], std::clamp(backup[j] + drift[j], 0, 255), alpha);
    }
};

}  // namespace blend_tone_drift

void TVX_ToneDrift(const float primary[3], const float secondary[3], int drift[3])
{
    using namespace blend_tone_drift;
    const unsigned char p[3] = {TVX_ColourByte(primary[0]), TVX_ColourByte(primary[1]), TVX_ColourByte(primary[2])};
    const unsigned char q[3] = {TVX_ColourByte(secondary[0]), TVX_ColourByte(secondary[1]),
                                TVX_ColourByte(secondary[2])};
    unsigned char hp[3], hq[3], moved[3];
    RGBToHLS(hp, p);
    RGBToHLS(hq, q);
    hq[1] = hp[1];  // the secondary's hue and saturation at the primary's lightness
    HlsToRgb3(moved, hq);
    for (int c = 0; c < 3; ++c) drift[c] = p[c] - moved[c];
}

bool TVX_Blend_ToneDrift(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    using namespace blend_tone_drift;
    return TVX_RunBlendFrame<TVX_Shader_ToneDrift>(options, context, [&](auto& rasterizer) {
        TVX_BlendPlainAlpha(rasterizer);
        TVX_ToneDrift(context.primaryColor, context.secondaryColor, rasterizer.drift);
    });
}
