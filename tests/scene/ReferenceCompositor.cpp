/*
 * Blends paint layers one pixel at a time to give a slow but simple result that compositing can be
 * compared with. ReferenceLayersOf turns a layer tree into a sorted list of pixel pointers, and
 * ReferenceComposite runs that list through ReferenceMix onto a black, uncovered picture before
 * finishing the colours. ReferenceMix picks a shader's loop from a table by blend type. The order
 * of the list matters, since each layer blends onto what the layers before it left.
 */
#include "ReferenceCompositor.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_BlendShaders.h"
#include "scene/TVX_MapLayer.h"

namespace {

// Result colour is both input and output of MixColor, so calls accumulate in place. Coverage grows
// by a share of what is still uncovered and cannot pass 255: from 51, an effective alpha of 50
// adds 204 * 50 / 255 = 40, giving 91.
template <class Shader>
void MixWith(float strength, unsigned char* resultRGB, unsigned char* resultAlpha, const unsigned char* layerRGB,
             const unsigned char* layerAlpha, int x0, int y0, int x1, int y1, int width)
{
    Shader shader;
    shader.SetStrength(strength);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Widened before multiplying, so a large map cannot overflow int.
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const int a = shader.EffectiveAlpha(layerAlpha[i]);
            if (a == 0) continue;
            shader.MixColor(resultRGB + 3 * i, resultRGB + 3 * i, layerRGB + 3 * i, a);
            resultAlpha[i] = static_cast<unsigned char>(resultAlpha[i] + KZMDivideBy255((255 - resultAlpha[i]) * a));
        }
}

using Mixer = void (*)(float, unsigned char*, unsigned char*, const unsigned char*, const unsigned char*, int, int,
                       int, int, int);

// The shaders in blend-type order, 0 to 29.
#define REFERENCE_MIXER(name) &MixWith<TVX_Shader_##name>,
// The position in this table is the blend type, so a new shader must go in at its type's index.
// The macro supplies the commas.
constexpr Mixer kMixers[] = {
    REFERENCE_MIXER(Normal) REFERENCE_MIXER(Lighten) REFERENCE_MIXER(Darken) REFERENCE_MIXER(LightenOnly)
    REFERENCE_MIXER(DarkenOnly) REFERENCE_MIXER(Multiply) REFERENCE_MIXER(Overlay) REFERENCE_MIXER(Screen)
    REFERENCE_MIXER(HardLight) REFERENCE_MIXER(SoftLight) REFERENCE_MIXER(Dodge) REFERENCE_MIXER(Burn)
    REFERENCE_MIXER(Exclusion) REFERENCE_MIXER(Difference) REFERENCE_MIXER(Hue) REFERENCE_MIXER(HueUp)
    REFERENCE_MIXER(HueDown) REFERENCE_MIXER(Lightness) REFERENCE_MIXER(Saturation) REFERENCE_MIXER(SaturationUp)
    REFERENCE_MIXER(SaturationDown) REFERENCE_MIXER(RgbUp) REFERENCE_MIXER(RgbDown) REFERENCE_MIXER(Color)
    REFERENCE_MIXER(ContrastUp) REFERENCE_MIXER(ContrastDown) REFERENCE_MIXER(NaturalContrastUp)
    REFERENCE_MIXER(NaturalContrastDown) REFERENCE_MIXER(Highlight) REFERENCE_MIXER(Shade)};
#undef REFERENCE_MIXER
// Checks the count only, not the order; the bound in ReferenceMix relies on the same 30.
static_assert(sizeof kMixers / sizeof kMixers[0] == 30);

}  // namespace

void ReferenceMix(int mode, float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                  const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, int x1, int y1,
                  int width)
{
    const Mixer mix = mode >= 0 && mode < 30 ? kMixers[mode] : kMixers[0];
    mix(strength, resultRGB, resultAlpha, layerRGB, layerAlpha, x0, y0, x1, y1, width);
}

std::vector<ReferenceLayerImage> ReferenceLayersOf(TKZMMaterialMapSource& map, TVX_LayerGroup& tree)
{
    std::vector<TVX_MapLayer*> layers;
    for (TVX_Queue<TVX_MapLayer*> queue = tree.GetItemQueue<TVX_MapLayer*>(0); !queue.IsEmpty(); queue++)
        layers.push_back(*queue);
    // Orders compare as unsigned, so an order of -1 would become 4294967295 and end up on top.
    std::stable_sort(layers.begin(), layers.end(), [](const TVX_MapLayer* a, const TVX_MapLayer* b) {
        return std::make_tuple(static_cast<uint32_t>(a->GetLayerOrder()), a->GetID()) <
               std::make_tuple(static_cast<uint32_t>(b->GetLayerOrder()), b->GetID());
    });
    std::vector<ReferenceLayerImage> images;
    for (TVX_MapLayer* layer : layers) {
        if (layer->IsHidden()) continue;
        TKZMMaterialMapSource* image = map.GetMapLayer(layer, false);
        // ReferenceMix indexes all planes with one width and 3 colour bytes per pixel, so an image
        // of another shape would be read at wrong offsets or past its end.
        if (!image || image->GetWidth() != map.GetWidth() || image->GetHeight() != map.GetHeight() ||
            image->GetBytesPerPixel() != 3)
            continue;
        images.push_back({layer->GetCurrentBlendType(), layer->GetStrength(), image->GetPixels(),
                          image->IsAlphaMaskValid() ? image->GetAlphaMaskPixels() : nullptr});
    }
    return images;
}

ReferencePicture ReferenceComposite(int width, int height, const std::vector<ReferenceLayerImage>& layers,
                                    const unsigned char* first, const unsigned char* second)
{
    Create_Saturation_Up_Table(0.0f);
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    ReferencePicture picture;
    picture.rgb.assign(3 * texels, 0);
    picture.alpha.assign(texels, 0);
    // Stands in for a null mask, so the mixing loop needs no special case.
    const std::vector<unsigned char> opaque(texels, 255);
    for (const ReferenceLayerImage& layer : layers)
        ReferenceMix(layer.mode, layer.strength, picture.rgb.data(), picture.alpha.data(), layer.rgb,
                     layer.mask ? layer.mask : opaque.data(), 0, 0, width, height, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const int a = picture.alpha[i];
            // With x = 4, y = 0 the sum is 1 and picks `first`; x = 4, y = 4 gives 2 and picks
            // `second`. The pointer may be null here and is read only after the check below.
            const unsigned char* background = (((x / 4) + (y / 4)) % 2 == 1) ? first : second;
            for (int k = 0; k < 3; ++k) {
                unsigned char& c = picture.rgb[3 * i + k];
                // Undoes the darkening from blending onto black: c = 51 at coverage 51 becomes
                // 255. The limit applies before narrowing, as c = 60 would give 300 and wrap to
                // 44.
                c = a == 0 ? 0 : static_cast<unsigned char>(std::min(c * 255 / a, 255));
                if (first && second)
                    c = static_cast<unsigned char>(background[k] + KZMDivideBy255((c - background[k]) * a));
            }
        }
    return picture;
}
