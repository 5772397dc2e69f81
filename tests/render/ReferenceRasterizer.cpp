/*
 * Fills one triangle into RGBA pixels and a float depth buffer by testing each pixel of the target
 * in turn. Coverage is decided in integers from the rounded corners, while weights, depth and
 * colour use the unrounded floats. The weights carry over from one covered pixel to the next, so a
 * row must be walked from left to right. The depth test comes before any colour is worked out or
 * stored.
 */
#include "ReferenceRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The argument order matters for NaN: std::max(low, v) returns low when the comparison fails, so a
// NaN ends up as low.
float Limit(float v, float low, float high) { return std::min(high, std::max(low, v)); }
float Unit(float v) { return Limit(v, 0.0f, 1.0f); }

unsigned char ByteOf(float unit)
{
    const float scaled = unit * 255.0f;
    // Written as a negated test so that NaN also gives 0 and never reaches the cast. 0.5 scales to
    // 127.5 and truncates to 127.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<unsigned char>(scaled);
}

// Bilinear, clamped; texel centres at half-integer positions.
void Sample(const ReferenceFillTarget& t, float x, float y, unsigned char* out)
{
    // With a map 4 texels wide, x = 3.9 becomes 3.4 and is limited to 3, so i0 and i1 are both 3
    // and the edge texel is blended with itself.
    const float sx = Limit(x - 0.5f, 0.0f, static_cast<float>(t.mapWidth - 1));
    const float sy = Limit(y - 0.5f, 0.0f, static_cast<float>(t.mapHeight - 1));
    const int i0 = static_cast<int>(sx), j0 = static_cast<int>(sy);
    const int i1 = std::min(i0 + 1, t.mapWidth - 1), j1 = std::min(j0 + 1, t.mapHeight - 1);
    const float fx = sx - static_cast<float>(i0), fy = sy - static_cast<float>(j0);
    auto p = [&](int i, int j, int k) {
        return static_cast<float>(t.map[(static_cast<size_t>(j) * t.mapWidth + i) * t.mapChannels + k]);
    };
    for (int k = 0; k < 3; ++k) {
        const float value = (p(i0, j0, k) * (1.0f - fx) + p(i1, j0, k) * fx) * (1.0f - fy) +
                            (p(i0, j1, k) * (1.0f - fx) + p(i1, j1, k) * fx) * fy;
        out[k] = static_cast<unsigned char>(static_cast<int>(value));
    }
}

}  // namespace

void ReferenceFillTriangle(const ReferenceFillTarget& t, const ReferenceTriangle& triangle)
{
    const float(&p)[3][3] = triangle.position;
    // Coverage on corners rounded to 1/256 pixel, ordered to a positive area.
    long long fx[3], fy[3];
    for (int k = 0; k < 3; ++k) {
        fx[k] = std::llround(static_cast<double>(p[k][0]) * 256.0);
        fy[k] = std::llround(static_cast<double>(p[k][1]) * 256.0);
    }
    const long long area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
    if (area == 0) return;
    // Swapping corners 1 and 2 turns a negative area positive. Only the edge tests use this order;
    // weights, uv and colours keep the original corner numbers.
    const int order[3] = {0, area > 0 ? 1 : 2, area > 0 ? 2 : 1};
    auto covered = [&](int x, int y) {
        for (int k = 0; k < 3; ++k) {
            const int a = order[k], b = order[(k + 1) % 3];
            const long long dx = fx[b] - fx[a], dy = fy[b] - fy[a];
            const long long edge = dx * (256ll * y - fy[a]) - dy * (256ll * x - fx[a]);
            const bool owned = dy < 0 || (dy == 0 && dx > 0);
            // The values are integers, so demanding at least 1 excludes points exactly on an edge
            // that isn't owned. For corners (0,0), (4,0), (0,4), row 0 covers x = 0 to 3: (4,0)
            // lies on the unowned slanted edge.
            if (edge < (owned ? 0 : 1)) return false;
        }
        return true;
    };

    const float x0 = p[0][0], y0 = p[0][1], x1 = p[1][0], y1 = p[1][1], x2 = p[2][0], y2 = p[2][1];
    const float d = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
    const float inverse = std::fabs(d) > 1e-30f ? 1.0f / d : 0.0f;
    const float step0 = (y1 - y2) * inverse, step1 = (y2 - y0) * inverse;
    const float z0 = p[0][2], z1 = p[1][2], z2 = p[2][2];
    const float zLow = std::min(z0, std::min(z1, z2)), zHigh = std::max(z0, std::max(z1, z2));
    const float(&c)[3][4] = triangle.color;

    for (int y = 0; y < t.height; ++y) {
        bool started = false;
        float w0 = 0.0f, w1 = 0.0f;
        for (int x = 0; x < t.width; ++x) {
            if (!covered(x, y)) continue;
            const float fxp = static_cast<float>(x), fyp = static_cast<float>(y);
            if (!started) {
                // Computed once per row. Calculating it afresh for each pixel would round
                // differently from the stepped sums and change the resulting bytes.
                w0 = ((fxp - x2) * (y1 - y2) - (fyp - y2) * (x1 - x2)) * inverse;
                w1 = ((x0 - x2) * (fyp - y2) - (fxp - x2) * (y0 - y2)) * inverse;
                started = true;
            }
            const float l0 = Limit(w0, -0.3f, 1.3f), l1 = Limit(w1, -0.3f, 1.3f), l2 = 1.0f - l0 - l1;
            const float c0 = Unit(l0), c1 = Unit(l1);
            // Corner 2's value plus the weighted differences.
            const auto interpolate = [&](float p0, float p1, float p2) { return p2 + c0 * (p0 - p2) + c1 * (p1 - p2); };
            // Stepped before the depth test can skip the pixel, so hidden pixels still advance the
            // weights.
            w0 += step0;
            w1 += step1;

            const size_t index = static_cast<size_t>(y) * t.width + x;
            // c0 and c1 can add up to more than 1, so the sum may leave the corners' range: depths
            // 1, 1, 0 with both weights at 1 give 2, limited here to 1.
            const float z = Unit(Limit(interpolate(z0, z1, z2), zLow, zHigh));
            // Equal depth passes, so of two coplanar triangles the later one replaces the earlier.
            if (t.depthTest && t.depth[index] > z) continue;

            unsigned char pixel[4] = {255, 255, 255, 255};
            if (t.map) {
                const float u = l0 * triangle.uv[0][0] + l1 * triangle.uv[1][0] + l2 * triangle.uv[2][0];
                const float v = l0 * triangle.uv[0][1] + l1 * triangle.uv[1][1] + l2 * triangle.uv[2][1];
                Sample(t, u * static_cast<float>(t.mapWidth), v * static_cast<float>(t.mapHeight), pixel);
            } else if (t.vertexColors) {
                for (int k = 0; k < 3; ++k) pixel[k] = ByteOf(interpolate(c[0][k], c[1][k], c[2][k]));
            }
            if (t.vertexColors)
                pixel[3] = static_cast<unsigned char>(Unit(interpolate(c[0][3], c[1][3], c[2][3])) * 255.0f);
            std::memcpy(t.pixels + 4 * index, pixel, 4);
            if (t.depthTest && !t.depthReadOnly) t.depth[index] = z;
        }
    }
}
