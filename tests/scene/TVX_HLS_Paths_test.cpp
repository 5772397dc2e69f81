// The plane conversions on every processor path this machine runs (basic,
// AVX2, AVX-512; KZMCpuDispatch.h; the AVX-512 path runs the AVX2 build),
// each forced in turn, against the scalar conversions: every colour and
// every HLS triple, and short runs from unaligned starts.
#include "scene/TVX_HLS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/KZMCpuDispatch.h"

namespace {

class HLSPaths : public testing::TestWithParam<KZMCpuPath> {
protected:
    void SetUp() override
    {
        if (!path.Ok()) GTEST_SKIP() << KZMCpu_PathName(GetParam()) << " not run by this processor or build";
    }
    KZMCpuScopedPath path{GetParam()};
};

}  // namespace

// The variants take the scalar conversions' quotients in single precision
// and both branches of every choice, each with the instructions of its own
// processor: all 2^24 colours and HLS triples must come out the same.
TEST_P(HLSPaths, PlaneConversionsEqualTheScalarOnesForEveryColour)
{
    std::vector<unsigned char> in0(65536), in1(65536), in2(65536), out0(65536), out1(65536), out2(65536);
    for (int i = 0; i < 65536; ++i) {
        in1[i] = static_cast<unsigned char>(i >> 8);
        in2[i] = static_cast<unsigned char>(i);
    }
    int hlsDifferences = 0, rgbDifferences = 0;
    for (int first = 0; first < 256; ++first) {
        std::fill(in0.begin(), in0.end(), static_cast<unsigned char>(first));
        RGBToHLSPlanes(out0.data(), out1.data(), out2.data(), in0.data(), in1.data(), in2.data(), 65536);
        for (int i = 0; i < 65536; ++i) {
            const unsigned char rgb[3] = {in0[i], in1[i], in2[i]};
            unsigned char hls[3];
            RGBToHLS(hls, rgb);
            hlsDifferences += hls[0] != out0[i] || hls[1] != out1[i] || hls[2] != out2[i];
        }
        HlsToRgb3Planes(out0.data(), out1.data(), out2.data(), in0.data(), in1.data(), in2.data(), 65536);
        for (int i = 0; i < 65536; ++i) {
            const unsigned char hls[3] = {in0[i], in1[i], in2[i]};
            unsigned char rgb[3];
            HlsToRgb3(rgb, hls);
            rgbDifferences += rgb[0] != out0[i] || rgb[1] != out1[i] || rgb[2] != out2[i];
        }
    }
    EXPECT_EQ(hlsDifferences, 0);
    EXPECT_EQ(rgbDifferences, 0);
}

// Counts of 1 to 140 colours (no multiple of a vector width or of a block,
// and more than one block) from unaligned starts, both ways: each colour as
// the scalar conversion gives it, nothing written before or past them.
TEST_P(HLSPaths, ShortAndUnalignedRuns)
{
    constexpr int kSize = 160;
    unsigned char in[3][kSize], out[3][kSize];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kSize; ++i) in[c][i] = static_cast<unsigned char>(i * 37 + c * 101 + 11);
    for (int count = 1; count <= 140; count += count < 20 ? 1 : 13)
        for (int start = 0; start < 4; ++start)
            for (bool toHLS : {true, false}) {
                SCOPED_TRACE(testing::Message() << count << " colours from " << start << (toHLS ? " to HLS" : " to RGB"));
                for (auto& plane : out) std::fill(plane, plane + kSize, 0xAB);
                (toHLS ? RGBToHLSPlanes : HlsToRgb3Planes)(out[0] + start, out[1] + start, out[2] + start,
                                                           in[0] + start, in[1] + start, in[2] + start, count);
                for (int i = 0; i < kSize; ++i) {
                    unsigned char expected[3] = {0xAB, 0xAB, 0xAB};
                    const unsigned char colour[3] = {in[0][i], in[1][i], in[2][i]};
                    if (i >= start && i < start + count) (toHLS ? RGBToHLS : HlsToRgb3)(expected, colour);
                    for (int c = 0; c < 3; ++c) ASSERT_EQ(out[c][i], expected[c]) << "colour " << i << ", plane " << c;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(, HLSPaths, testing::Values(KZMCpuPath::kBasic, KZMCpuPath::kAvx2, KZMCpuPath::kAvx512),
                         [](const testing::TestParamInfo<KZMCpuPath>& info) {
                             return info.param == KZMCpuPath::kBasic  ? "Basic"
                                    : info.param == KZMCpuPath::kAvx2 ? "AVX2"
                                                                      : "AVX512";
                         });
