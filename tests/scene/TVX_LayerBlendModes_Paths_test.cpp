// The layer mixers on every processor path this machine runs (basic, AVX2,
// AVX-512; KZMCpuDispatch.h; the AVX-512 path runs the AVX2 build of the
// mixers), each forced in turn and compared byte for byte with the shaders
// and with the basic code: a variant that the compiler built differently (a
// fused multiply, a lane lost at the end of a row) shows here even where the
// program would never choose it.
#include "scene/TVX_LayerBlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "scene/TVX_BlendShaders.h"

namespace {

struct MixerPaths : testing::Test {
    void SetUp() override
    {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    }
};

// The shaders pixel by pixel over a rectangle: the arithmetic every mixer
// variant must give.
template <class Shader>
void ShaderMix(float strength, unsigned char* resultRGB, unsigned char* resultAlpha, const unsigned char* layerRGB,
               const unsigned char* layerAlpha, int x0, int y0, int x1, int y1, int width, int)
{
    Shader shader;
    shader.SetStrength(strength);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int i = y * width + x;
            const int a = shader.EffectiveAlpha(layerAlpha[i]);
            if (a == 0) continue;
            shader.MixColor(resultRGB + 3 * i, resultRGB + 3 * i, layerRGB + 3 * i, a);
            resultAlpha[i] = static_cast<unsigned char>(resultAlpha[i] + KZMDivideBy255((255 - resultAlpha[i]) * a));
        }
}

#define TVX_SHADER_MIX(name) &ShaderMix<TVX_Shader_##name>,
constexpr TVX_MixMapLayersFunction kShaderMix[kTVX_BlendTypeCount] = {
    TVX_SHADER_MIX(Normal) TVX_SHADER_MIX(Lighten) TVX_SHADER_MIX(Darken) TVX_SHADER_MIX(LightenOnly)
    TVX_SHADER_MIX(DarkenOnly) TVX_SHADER_MIX(Multiply) TVX_SHADER_MIX(Overlay) TVX_SHADER_MIX(Screen)
    TVX_SHADER_MIX(HardLight) TVX_SHADER_MIX(SoftLight) TVX_SHADER_MIX(Dodge) TVX_SHADER_MIX(Burn)
    TVX_SHADER_MIX(Exclusion) TVX_SHADER_MIX(Difference) TVX_SHADER_MIX(Hue) TVX_SHADER_MIX(HueUp)
    TVX_SHADER_MIX(HueDown) TVX_SHADER_MIX(Lightness) TVX_SHADER_MIX(Saturation) TVX_SHADER_MIX(SaturationUp)
    TVX_SHADER_MIX(SaturationDown) TVX_SHADER_MIX(RgbUp) TVX_SHADER_MIX(RgbDown) TVX_SHADER_MIX(Color)
    TVX_SHADER_MIX(ContrastUp) TVX_SHADER_MIX(ContrastDown) TVX_SHADER_MIX(NaturalContrastUp)
    TVX_SHADER_MIX(NaturalContrastDown) TVX_SHADER_MIX(Highlight) TVX_SHADER_MIX(Shade)};
#undef TVX_SHADER_MIX

// A width x height result and layer.
struct Planes {
    int width, height;
    std::vector<unsigned char> rgb, alpha, layerRGB, layerAlpha;
    Planes(int w, int h)
        : width(w), height(h), rgb(size_t(w) * h * 3), alpha(size_t(w) * h), layerRGB(rgb.size()),
          layerAlpha(alpha.size())
    {
    }
    void Mix(TVX_MixMapLayersFunction mix, float strength, int x0, int y0, int x1, int y1)
    {
        mix(strength, rgb.data(), alpha.data(), layerRGB.data(), layerAlpha.data(), x0, y0, x1, y1, width, height);
    }
};

// Result and layer colours of every pair of bytes, in every channel
// position; result alphas from a generator.
Planes EveryBytePair()
{
    Planes pairs(256, 256);
    uint32_t seed = 1;
    for (int i = 0; i < 256 * 256; ++i) {
        const int d = i >> 8, s = i & 255;
        const unsigned char result[3] = {static_cast<unsigned char>(d), static_cast<unsigned char>(s),
                                         static_cast<unsigned char>(d ^ 0x5a)};
        const unsigned char layer[3] = {static_cast<unsigned char>(s), static_cast<unsigned char>(d),
                                        static_cast<unsigned char>(255 - s)};
        std::memcpy(&pairs.rgb[3 * i], result, 3);
        std::memcpy(&pairs.layerRGB[3 * i], layer, 3);
        pairs.alpha[i] = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    return pairs;
}

// Bytes of every kind, a third of them at the edges of the formulas.
void Scramble(Planes& planes, uint32_t seed)
{
    static constexpr unsigned char kEdges[] = {0, 1, 127, 128, 254, 255};
    for (auto* bytes : {&planes.rgb, &planes.alpha, &planes.layerRGB, &planes.layerAlpha})
        for (unsigned char& byte : *bytes) {
            seed = seed * 1664525u + 1013904223u;
            byte = seed % 3 == 0 ? kEdges[(seed >> 8) % 6] : static_cast<unsigned char>(seed >> 24);
        }
}

}  // namespace

// Every mode on every path over every pair of result and layer bytes, at
// coverages around the edges and at strengths of both groups' interest;
// then random bytes on a rectangle whose rows end in a short run (a padded
// copy) at an odd strength.
TEST_F(MixerPaths, EveryPathEqualsTheShadersOverEveryBytePair)
{
    const unsigned char coverages[] = {0, 1, 128, 200, 255};
    const Planes pairs = EveryBytePair();
    const std::vector<KZMCpuPath> paths = KZMCpu_RunnablePaths();
    for (int mode = 0; mode < kTVX_BlendTypeCount; ++mode) {
        SCOPED_TRACE(TVX_BlendTypeName(mode));
        for (float strength : {0.0f, 0.5f, 1.0f})
            for (unsigned char coverage : coverages) {
                Planes expected = pairs;
                std::fill(expected.layerAlpha.begin(), expected.layerAlpha.end(), coverage);
                const Planes start = expected;
                expected.Mix(kShaderMix[mode], strength, 0, 0, 256, 256);
                for (KZMCpuPath path : paths) {
                    KZMCpuScopedPath use(path);
                    ASSERT_TRUE(use.Ok());
                    Planes mixed = start;
                    mixed.Mix(TVX_GetMixFunction(mode), strength, 0, 0, 256, 256);
                    ASSERT_EQ(mixed.rgb, expected.rgb) << KZMCpu_PathName(path) << ", coverage " << int(coverage)
                                                       << ", strength " << strength;
                    ASSERT_EQ(mixed.alpha, expected.alpha) << KZMCpu_PathName(path) << ", coverage "
                                                           << int(coverage) << ", strength " << strength;
                }
            }
        Planes expected(131, 9);
        Scramble(expected, 1000 + mode);
        const Planes start = expected;
        const float strength = 0.3f + 0.02f * mode;
        expected.Mix(kShaderMix[mode], strength, 3, 1, 128, 8);
        for (KZMCpuPath path : paths) {
            KZMCpuScopedPath use(path);
            Planes mixed = start;
            mixed.Mix(TVX_GetMixFunction(mode), strength, 3, 1, 128, 8);
            ASSERT_EQ(mixed.rgb, expected.rgb) << KZMCpu_PathName(path) << ", random pixels";
            ASSERT_EQ(mixed.alpha, expected.alpha) << KZMCpu_PathName(path) << ", random pixels";
        }
    }
}

// Normal at full strength over every result byte, layer byte and coverage:
// every product the mixers divide by 255 (byte by byte and byte by byte
// difference) on every path, against the basic code.
TEST_F(MixerPaths, EveryPathDividesAsTheBasicCodeForEveryByteTriple)
{
    const std::vector<KZMCpuPath> paths = KZMCpu_RunnablePaths();
    if (paths.size() < 2) GTEST_SKIP() << "only the basic code in this build or on this processor";
    Planes start(256, 256);
    for (int i = 0; i < 65536; ++i) {
        const int d = i >> 8, s = i & 255;
        std::fill_n(&start.rgb[3 * i], 3, static_cast<unsigned char>(d));
        std::fill_n(&start.layerRGB[3 * i], 3, static_cast<unsigned char>(s));
        start.alpha[i] = static_cast<unsigned char>(d);
    }
    for (int c = 0; c < 256; ++c) {
        std::fill(start.layerAlpha.begin(), start.layerAlpha.end(), static_cast<unsigned char>(c));
        std::vector<Planes> results;
        for (KZMCpuPath path : paths) {
            KZMCpuScopedPath use(path);
            results.push_back(start);
            results.back().Mix(MixMapLayers_Normal, 1.0f, 0, 0, 256, 256);
        }
        for (size_t k = 1; k < paths.size(); ++k) {
            ASSERT_EQ(results[k].rgb, results[0].rgb) << KZMCpu_PathName(paths[k]) << ", coverage " << c;
            ASSERT_EQ(results[k].alpha, results[0].alpha) << KZMCpu_PathName(paths[k]) << ", coverage " << c;
        }
    }
}

// The last step of compositing on every path against the basic code: every
// pair of coverage and colour byte, with and without the background, on
// rows of whole runs, of a whole run and a short one, and of one pixel;
// nothing past a row is written.
TEST_F(MixerPaths, EveryPathPostMixesAsTheBasicCode)
{
    const std::vector<KZMCpuPath> paths = KZMCpu_RunnablePaths();
    if (paths.size() < 2) GTEST_SKIP() << "only the basic code in this build or on this processor";
    for (int length : {256, 97, 1}) {
        SCOPED_TRACE(testing::Message() << length << " pixels");
        for (bool overBackground : {false, true})
            for (int a = 0; a < 256; ++a) {
                std::vector<unsigned char> start(3 * length + 3, 0xEE), alpha(length, static_cast<unsigned char>(a));
                std::vector<unsigned char> background(3 * length);
                for (int i = 0; i < 3 * length; ++i) {
                    start[i] = static_cast<unsigned char>((i * 7 + a) & 255);
                    background[i] = static_cast<unsigned char>(255 - i % 200);
                }
                std::vector<std::vector<unsigned char>> results;
                for (KZMCpuPath path : paths) {
                    KZMCpuScopedPath use(path);
                    std::vector<unsigned char>& rgb = results.emplace_back(start);
                    MixMapLayers_PostMixRow(rgb.data(), alpha.data(), overBackground ? background.data() : nullptr,
                                            length);
                }
                ASSERT_TRUE(std::all_of(results[0].end() - 3, results[0].end(), [](unsigned char b) { return b == 0xEE; }));
                for (size_t k = 1; k < paths.size(); ++k)
                    ASSERT_EQ(results[k], results[0]) << KZMCpu_PathName(paths[k]) << ", coverage " << a
                                                      << (overBackground ? ", over the background" : "");
            }
    }
}
