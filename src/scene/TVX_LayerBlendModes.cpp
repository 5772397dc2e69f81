#include "scene/TVX_LayerBlendModes.h"

#include <cstring>

#include "scene/TVX_BlendShaders.h"

namespace {

struct BlendTypeNames {
    const char* name;
    const char* shortName;
};

constexpr BlendTypeNames kNames[kTVX_BlendTypeCount] = {
    {"Normal", "Norm"},
    {"Lighten", "Light."},
    {"Darken", "Dark."},
    {"Light Only", "Light Only"},
    {"Dark Only", "Dark Only"},
    {"Multiply", "Mult."},
    {"Overlay", "Overlay"},
    {"Screen", "Screen"},
    {"Hard Light", "Hard L."},
    {"Soft Light", "Soft L."},
    {"Dodge", "Dodge"},
    {"Burn", "Burn"},
    {"Exclusion", "Excl."},
    {"Difference", "Diff."},
    {"Hue", "Hue"},
    {"Hue Up", "Hue.Up"},
    {"Hue Down", "Hue.Dn"},
    {"Lightness", "Ltness"},
    {"Saturation", "Sat."},
    {"Saturation Up", "Sat.Up"},
    {"Saturation Down", "Sat.Dn"},
    {"RGB Up", "RGB.Up"},
    {"RGB Down", "RGB.Dn"},
    {"Color", "Color"},
    {"Contrast Up", "Con.Up"},
    {"Contrast Down", "Con.Down"},
    {"Natural Contrast Up", "Nt.Con.Up"},
    {"Natural Contrast Down", "Nt.Con.Down"},
    {"Highlight", "Highlight"},
    {"Shade", "Shade"},
};

bool IsBlendType(int type) { return type >= 0 && type < kTVX_BlendTypeCount; }

void CopyName(const char* name, char* out)
{
    std::strncpy(out, name, kTVX_BlendTypeNameSize - 1);
    out[kTVX_BlendTypeNameSize - 1] = '\0';
}

template <class Shader>
void MixMapLayersTemplate(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                          const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, int x1,
                          int y1, int width)
{
    Shader shader;
    shader.SetStrength(strength);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int i = y * width + x;
            const int a = shader.EffectiveAlpha(layerAlpha[i]);
            if (a == 0) continue;
            unsigned char* d = resultRGB + 3 * i;
            shader.MixColor(d, d, layerRGB + 3 * i, a);
            // The result's cover grows even where a mode leaves the colour alone.
            resultAlpha[i] = static_cast<unsigned char>(resultAlpha[i] + KZMDivideBy255((255 - resultAlpha[i]) * a));
        }
    }
}

}  // namespace

#define TVX_DEFINE_MIX_FUNCTION(name)                                                                              \
    void MixMapLayers_##name(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,                \
                             const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0,      \
                             int x1, int y1, int width, int)                                                      \
    {                                                                                                             \
        MixMapLayersTemplate<TVX_Shader_##name>(strength, resultRGB, resultAlpha, layerRGB, layerAlpha, x0, y0, x1, \
                                                y1, width);                                                       \
    }
TVX_DEFINE_MIX_FUNCTION(Normal)
TVX_DEFINE_MIX_FUNCTION(Lighten)
TVX_DEFINE_MIX_FUNCTION(Darken)
TVX_DEFINE_MIX_FUNCTION(LightenOnly)
TVX_DEFINE_MIX_FUNCTION(DarkenOnly)
TVX_DEFINE_MIX_FUNCTION(Multiply)
TVX_DEFINE_MIX_FUNCTION(Overlay)
TVX_DEFINE_MIX_FUNCTION(Screen)
TVX_DEFINE_MIX_FUNCTION(HardLight)
TVX_DEFINE_MIX_FUNCTION(SoftLight)
TVX_DEFINE_MIX_FUNCTION(Dodge)
TVX_DEFINE_MIX_FUNCTION(Burn)
TVX_DEFINE_MIX_FUNCTION(Exclusion)
TVX_DEFINE_MIX_FUNCTION(Difference)
TVX_DEFINE_MIX_FUNCTION(Hue)
TVX_DEFINE_MIX_FUNCTION(HueUp)
TVX_DEFINE_MIX_FUNCTION(HueDown)
TVX_DEFINE_MIX_FUNCTION(Lightness)
TVX_DEFINE_MIX_FUNCTION(Saturation)
TVX_DEFINE_MIX_FUNCTION(SaturationUp)
TVX_DEFINE_MIX_FUNCTION(SaturationDown)
TVX_DEFINE_MIX_FUNCTION(RgbUp)
TVX_DEFINE_MIX_FUNCTION(RgbDown)
TVX_DEFINE_MIX_FUNCTION(Color)
TVX_DEFINE_MIX_FUNCTION(ContrastUp)
TVX_DEFINE_MIX_FUNCTION(ContrastDown)
TVX_DEFINE_MIX_FUNCTION(NaturalContrastUp)
TVX_DEFINE_MIX_FUNCTION(NaturalContrastDown)
TVX_DEFINE_MIX_FUNCTION(Highlight)
TVX_DEFINE_MIX_FUNCTION(Shade)
#undef TVX_DEFINE_MIX_FUNCTION

namespace {

constexpr TVX_MixMapLayersFunction kMixFunctions[kTVX_BlendTypeCount] = {
    MixMapLayers_Normal,         MixMapLayers_Lighten,        MixMapLayers_Darken,
    MixMapLayers_LightenOnly,    MixMapLayers_DarkenOnly,     MixMapLayers_Multiply,
    MixMapLayers_Overlay,        MixMapLayers_Screen,         MixMapLayers_HardLight,
    MixMapLayers_SoftLight,      MixMapLayers_Dodge,          MixMapLayers_Burn,
    MixMapLayers_Exclusion,      MixMapLayers_Difference,     MixMapLayers_Hue,
    MixMapLayers_HueUp,          MixMapLayers_HueDown,        MixMapLayers_Lightness,
    MixMapLayers_Saturation,     MixMapLayers_SaturationUp,   MixMapLayers_SaturationDown,
    MixMapLayers_RgbUp,          MixMapLayers_RgbDown,        MixMapLayers_Color,
    MixMapLayers_ContrastUp,     MixMapLayers_ContrastDown,   MixMapLayers_NaturalContrastUp,
    MixMapLayers_NaturalContrastDown, MixMapLayers_Highlight, MixMapLayers_Shade,
};

}  // namespace

int TVX_GetBlendTypeCount() { return kTVX_BlendTypeCount; }

const char* TVX_BlendTypeName(int type) { return IsBlendType(type) ? kNames[type].name : "undef"; }

const char* TVX_BlendTypeNameShort(int type) { return IsBlendType(type) ? kNames[type].shortName : "undef"; }

void TVX_GetBlendTypeName(int type, char* out) { CopyName(TVX_BlendTypeName(type), out); }

void TVX_GetBlendTypeNameShort(int type, char* out) { CopyName(TVX_BlendTypeNameShort(type), out); }

TVX_MixMapLayersFunction TVX_GetMixFunction(int type)
{
    return IsBlendType(type) ? kMixFunctions[type] : MixMapLayers_Normal;
}

void MixMapLayers_FillInBlack(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                              int width, int, const unsigned char*, const unsigned char*)
{
    if (x1 <= x0) return;
    const size_t count = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const size_t i = static_cast<size_t>(y) * width + x0;
        std::memset(resultRGB + 3 * i, 0, 3 * count);
        std::memset(resultAlpha + i, 0, count);
    }
}

void MixMapLayers_FillInGrid(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                             int width, int, const unsigned char* colorA, const unsigned char* colorB)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const unsigned char* color = ((y ^ x) & 4) ? colorA : colorB;
            std::memcpy(resultRGB + 3 * i, color, 3);
            resultAlpha[i] = 0;
        }
    }
}
