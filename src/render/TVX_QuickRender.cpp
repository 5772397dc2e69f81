// Quick Render's slots, fragment pools, specular table and leaf shading; the
// node walk and the on-the-fly subdivision are in TVX_Renderer4_QuickRender.cpp.
#include "render/TVX_QuickRender.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_MeshRoot.h"
#include "scene/TVX_TextureBrushImage.h"

namespace quick_render {

// A pool is 10000 fragments of 64 bytes, 640000 bytes; allocating, poisoning and unpoisoning all
// use this one size.
constexpr size_t kPoolBytes = sizeof(TVX_QuadFragment) * kQuickRenderPoolSize;

// The pools are an arena: a frame's fragments are all given back when the
// next frame starts. Fragments not handed out in this frame are poisoned for
// the address sanitizer, so a fragment kept from an earlier frame is
// reported where it is read.
struct Pools {
    std::vector<KZMBytes> pools;  // each kQuickRenderPoolSize fragments
    int currentPool = 0;
    int nextFragment = 0;
    int fragments = 0;
    TVX_QuadFragment* buckets[kQuickRenderBuckets] = {};
    // The range starts inverted, 10000 above 0, so a frame without fragments gives the drawing
    // loop nothing to visit.
    int minBucket = kQuickRenderBuckets;
    int maxBucket = 0;
    bool skipped = false;  // a pool could not be had this frame
};

Pools& State()
{
    static Pools pools;
    return pools;
}

// Adds one pool at the end of the list without moving the cursor, which GetNewQuadFragment
// advances itself. The warning appears only on the first failure of a frame, because the flag is
// set right after it.
bool AddPool()
{
    Pools& s = State();
    auto* block = static_cast<unsigned char*>(KZMalloc(kPoolBytes));
    if (!block) {
        if (!s.skipped) OS.WarningMessage("%s", "Not enough memory for the Quick Render frame; it was skipped");
        s.skipped = true;
        return false;
    }
    KZMPoison(block, kPoolBytes);
    s.pools.emplace_back(block);
    return true;
}

struct SpecularTable {
    uint8_t values[256][256];
    SpecularTable()
    {
        // Row 0 is filled apart because its exponent would be 1 / 0, infinite, and column 255
        // would then still give 255, since 1 to any power is 1.
        for (int i = 0; i < 256; ++i) values[0][i] = 0;
        for (int s = 1; s < 256; ++s) {
            // Low rows give large exponents and so a narrow highlight: row 20 has e = 162.6, which
            // takes column 250 down to 10 while column 255 stays 255.
            const double e = 1.0 / std::pow(s / 255.0, 2.0);
            for (int i = 0; i < 256; ++i)
                values[s][i] = static_cast<uint8_t>(std::clamp(static_cast<int>(255.0 * std::pow(i / 255.0, e)), 0, 255));
        }
    }
};

// A 2-D or 3-D direction made unit length; zero stays zero (collapsed
// texture coordinates and degenerate quads have no direction).
void SafeNormalize(float* v, int n)
{
    float squared = 0.0f;
    for (int k = 0; k < n; ++k) squared += v[k] * v[k];
    // The negated comparison also catches a sum that is not a number, and the second test one that
    // overflowed, as with a component of 1e20.
    if (!(squared > 0.0f) || !std::isfinite(squared)) {
        for (int k = 0; k < n; ++k) v[k] = 0.0f;
        return;
    }
    const float inverse = 1.0f / std::sqrt(squared);
    for (int k = 0; k < n; ++k) v[k] *= inverse;
}

// (b - a) x (c - a), left at its full length of twice the triangle's area, so that adding two of
// these weighs each triangle by its size.
void Cross(float* out, const float* a, const float* b, const float* c)
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

int Div255(int n) { return n / 255; }

TVX_QuickRenderSettings& MutableSettings()
{
    static TVX_QuickRenderSettings settings;
    return settings;
}

}  // namespace quick_render

// ---- Slots ------------------------------------------------------------------------------------

void TVX_QuickRenderDataTextureData::Init()
{
    pixels = nullptr;
    width = height = 0;
    strength = scale = offset = 0.0f;
    // With steps this large every edge counts as shorter than a texel, so a slot without a map
    // asks for no subdivision.
    uStep = vStep = 1e10f;
    strengthByte = 0;
    colour[0] = colour[1] = colour[2] = 0;
}

void TVX_QuickRenderDataTextureData::AssignMap(TKZMMaterialMapSource* source, float factor)
{
    pixels = nullptr;
    width = height = 0;
    uStep = vStep = 1e10f;
    if (!source) return;
    unsigned char* data = source->GetBytesPerPixel() == 3 ? source->GetPixels() : nullptr;
    if (!data || source->GetWidth() <= 0 || source->GetHeight() <= 0) return;
    // The slot borrows the source's pixels, so the source must keep them in place for as long as
    // the slot is sampled.
    pixels = data;
    width = source->GetWidth();
    height = source->GetHeight();
    uStep = factor / static_cast<float>(width);
    vStep = factor / static_cast<float>(height);
}

// Leaves scale at the 0 that Init sets, so whoever uses the bump slot has to set it after this
// call; a scale set before is lost.
void TVX_QuickRenderDataTextureData::OnMaterialChanged(const TKZMMaterialChannel* channel, float factor)
{
    Init();
    if (!channel) return;
    strength = channel->strength;
    // The cast truncates, so 0.5 gives 127, and the clamp keeps a strength outside 0 to 1 from
    // wrapping round in the byte.
    strengthByte = static_cast<uint8_t>(std::clamp(static_cast<int>(strength * 255.0f), 0, 255));
    offset = channel->offset;
    for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(channel->color[c] * 255.0f), 0, 255));
    AssignMap(channel->GetMapBinding() ? channel->GetMapSource() : nullptr, factor);
}

void TVX_QuickRenderDataTextureData::GetColorFromVT(unsigned char* out, const float* uv) const
{
    if (!pixels) {
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        return;
    }
    GetColorFromMap_RGB_Clamp(out, pixels, width, height, uv[0] * static_cast<float>(width),
                              uv[1] * static_cast<float>(height));
}

void TVX_QuickRenderDataTextureData::GetValueFromVT(unsigned char& out, const float* uv, unsigned char otherwise) const
{
    if (!pixels) {
        out = otherwise;
        return;
    }
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, pixels, width, height, uv[0] * static_cast<float>(width),
                                               uv[1] * static_cast<float>(height), 3);
}

TVX_QuickRenderData::TVX_QuickRenderData()
{
    ClearMaps();
    Init();
}

void TVX_QuickRenderData::Init()
{
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    viewDirection[0] = viewDirection[1] = 0.0f;
    viewDirection[2] = 1.0f;
    cull = false;
    useLighting = false;
    mixColors = false;
    inverseZoom = 0.0f;
    edgeThreshold = 0.0f;
    maximumDepth = 10;  // (int)(ln 1024 / ln 2)
    // The table holds addresses inside this very object, so a plain copy of the record would still
    // point at the slots of the one it was copied from.
    for (int i = 0; i < 6; ++i) slotTable[i] = &slots[i];
    ClearMaps();
}

void TVX_QuickRenderData::ClearMaps()
{
    for (TVX_QuickRenderDataTextureData& slot : slots) slot.Init();
}

// ---- Fragments --------------------------------------------------------------------------------

const TVX_QuickRenderSettings& QuickRender_Settings() { return quick_render::MutableSettings(); }

bool QuickRender_Init() { return QuickRender_Init(QuickRender_ReadSettings()); }

bool QuickRender_Init(const TVX_QuickRenderSettings& settings)
{
    quick_render::MutableSettings() = settings;
    quick_render::Pools& s = quick_render::State();
    s.skipped = false;
    s.minBucket = kQuickRenderBuckets;
    s.maxBucket = 0;
    s.currentPool = 0;
    s.nextFragment = 0;
    s.fragments = 0;
    std::fill(std::begin(s.buckets), std::end(s.buckets), nullptr);
    for (const KZMBytes& pool : s.pools) KZMPoison(pool.get(), quick_render::kPoolBytes);
    if (s.pools.empty()) return quick_render::AddPool();
    return true;
}

// Returns the fragment uninitialised and in no bucket: the caller has to fill in the colour and
// corners, and next when it links the fragment itself.
TVX_QuadFragment* GetNewQuadFragment()
{
    quick_render::Pools& s = quick_render::State();
    if (s.skipped) return nullptr;
    if (s.pools.empty() && !quick_render::AddPool()) return nullptr;
    if (s.nextFragment >= kQuickRenderPoolSize) {
        // Pools left from earlier frames are used up before a new one is made. The cursor moves
        // only once the pool exists; fragment 10001 becomes the first of the second pool.
        if (s.currentPool + 1 >= static_cast<int>(s.pools.size()) && !quick_render::AddPool()) return nullptr;
        ++s.currentPool;
        s.nextFragment = 0;
    }
    auto* pool = reinterpret_cast<TVX_QuadFragment*>(s.pools[static_cast<size_t>(s.currentPool)].get());
    ++s.fragments;
    TVX_QuadFragment* fragment = pool + s.nextFragment++;
    KZMUnpoison(fragment, sizeof *fragment);
    return fragment;
}

int QuickRender_Bucket(float z)
{
    // Depth 1 gives bucket 0, depth 0 gives 5000 and depth -1 gives 10000, which the last line
    // brings back to 9999.
    const float position = (1.0f - z) * 0.5f * static_cast<float>(kQuickRenderBuckets);
    // Written so that a depth that is not a number lands in bucket 0 too, before the cast to int.
    if (!(position > 0.0f)) return 0;
    return std::min(static_cast<int>(position), kQuickRenderBuckets - 1);
}

TVX_QuadFragment* GetNewQuadFragmentFromUVsDepth(float z)
{
    quick_render::Pools& s = quick_render::State();
    const int bucket = QuickRender_Bucket(z);
    TVX_QuadFragment* fragment = GetNewQuadFragment();
    if (!fragment) return nullptr;
    s.minBucket = std::min(s.minBucket, bucket);
    s.maxBucket = std::max(s.maxBucket, bucket);
    fragment->next = s.buckets[bucket];
    s.buckets[bucket] = fragment;
    return fragment;
}

void QuickRender_PostRenderGL()
{
    quick_render::Pools& s = quick_render::State();
    if (s.skipped || !KZMGL_HasCurrentContext()) return;
    // Depth writes are off so that overlapping transparent quads blend instead of hiding one
    // another; the depth test is left as the caller set it.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    for (int bucket = s.minBucket; bucket <= s.maxBucket; ++bucket)
        for (const TVX_QuadFragment* f = s.buckets[bucket]; f; f = f->next) {
            glColor4ubv(f->colour);
            for (const float* corner : f->corners) glVertex3fv(corner);
        }
    glEnd();
    // Blending ends off and depth writes on, whatever they were before; the blend function stays
    // changed.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void QuickRender_Clean()
{
    quick_render::Pools& s = quick_render::State();
    for (const KZMBytes& pool : s.pools) KZMUnpoison(pool.get(), quick_render::kPoolBytes);
    s.pools.clear();
    s.currentPool = s.nextFragment = s.fragments = 0;
    std::fill(std::begin(s.buckets), std::end(s.buckets), nullptr);
    s.minBucket = kQuickRenderBuckets;
    s.maxBucket = 0;
}

int QuickRender_FragmentCount() { return quick_render::State().fragments; }
int QuickRender_PoolCount() { return static_cast<int>(quick_render::State().pools.size()); }
bool QuickRender_FrameSkipped() { return quick_render::State().skipped; }

uint8_t QuickRender_Specular(int row, int column)
{
    static const std::unique_ptr<quick_render::SpecularTable> table = std::make_unique<quick_render::SpecularTable>();
    return table->values[std::clamp(row, 0, 255)][std::clamp(column, 0, 255)];
}

// ---- The leaf ----------------------------------------------------------------------------------

bool QuickRender_ShadeLeaf(const TVX_QuickRenderData& data, const float Q[4][3], const float UV[4][2],
                           uint8_t colour[3], uint8_t& alpha)
{
    const bool triangle = Q[2][0] == Q[3][0] && Q[2][1] == Q[3][1] && Q[2][2] == Q[3][2];
    const int corners = triangle ? 3 : 4;
    float first[3], second[3] = {0.0f, 0.0f, 0.0f};
    quick_render::Cross(first, Q[0], Q[1], Q[2]);
    // The quad is cut along the diagonal from corner 0 to corner 2; for a triangle the second
    // normal stays zero and adds nothing below.
    if (!triangle) quick_render::Cross(second, Q[0], Q[2], Q[3]);
    if (data.cull) {
        const float* d = data.viewDirection;
        const bool firstAway = first[0] * d[0] + first[1] * d[1] + first[2] * d[2] < 0.0f;
        const bool secondAway = second[0] * d[0] + second[1] * d[1] + second[2] * d[2] < 0.0f;
        // A bent quad is kept while one of its halves still faces the view, and a half without
        // area counts as not facing away, since 0 is not below 0.
        if (firstAway && (triangle || secondAway)) return false;
    }
    float n[3] = {first[0] + second[0], first[1] + second[1], first[2] + second[2]};
    quick_render::SafeNormalize(n, 3);
    float uvC[2] = {0.0f, 0.0f};
    for (int i = 0; i < corners; ++i) {
        uvC[0] += UV[i][0] / static_cast<float>(corners);
        uvC[1] += UV[i][1] / static_cast<float>(corners);
    }

    const TVX_QuickRenderDataTextureData& bump = data.slots[QR_Bump];
    if (bump.pixels) {
        float b[4], mean = 0.0f, centre[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < corners; ++i) {
            float direction[2] = {UV[i][0] - uvC[0], UV[i][1] - uvC[1]};
            // Collapsed texture coordinates give a zero direction; the corners then all read the
            // same value and the bump has no slope to tilt the normal by.
            quick_render::SafeNormalize(direction, 2);
            // One texel from the centre towards the corner.
            unsigned char value = 0;
            GetRawdisplacementPixelFromGreyscaleRGBMap(value, bump.pixels, bump.width, bump.height,
                                                       static_cast<float>(bump.width) * uvC[0] + direction[0],
                                                       static_cast<float>(bump.height) * uvC[1] + direction[1], 3);
            b[i] = bump.scale * static_cast<float>(value) / 255.0f;
            mean += b[i] / static_cast<float>(corners);
            for (int k = 0; k < 3; ++k) centre[k] += Q[i][k] / static_cast<float>(corners);
        }
        for (int i = 0; i < corners; ++i) {
            float towards[3] = {centre[0] - Q[i][0], centre[1] - Q[i][1], centre[2] - Q[i][2]};
            quick_render::SafeNormalize(towards, 3);
            // A corner higher than the mean tilts the normal away from itself, towards the centre,
            // and a lower one the other way. With the factor 100, a height 0.01 above the mean
            // adds a whole unit vector, as long as the normal itself.
            for (int k = 0; k < 3; ++k) n[k] += (b[i] - mean) * 100.0f * towards[k];
        }
        quick_render::SafeNormalize(n, 3);
    }

    unsigned char diffuseMap[3], ambient[3], specular[3];
    data.slots[QR_Color].GetColorFromVT(diffuseMap, uvC);
    data.slots[QR_Ambient].GetColorFromVT(ambient, uvC);
    data.slots[QR_Specular].GetColorFromVT(specular, uvC);

    const TVX_QuickRenderDataTextureData& transparency = data.slots[QR_Transparency];
    int a = 255 - transparency.strengthByte;
    if (transparency.pixels) {
        unsigned char t = 255;
        transparency.GetValueFromVT(t, uvC, 255);
        // A map value of 255 leaves the quad opaque and 0 applies the full strength: strength byte
        // 200 and value 128 give 127 x 200 / 255 = 99 and an opacity of 156.
        a = 255 - quick_render::Div255((255 - t) * transparency.strengthByte);
    }
    alpha = static_cast<uint8_t>(a);

    const TVX_QuickRenderDataTextureData& colourSlot = data.slots[QR_Color];
    // The surface's colour: the map, tinted by the channel's colour when asked.
    int surface[3] = {diffuseMap[0], diffuseMap[1], diffuseMap[2]};
    // Only with a map, since without one the surface already is the channel's colour, which would
    // be multiplied by itself.
    if (data.mixColors && colourSlot.pixels)
        for (int c = 0; c < 3; ++c) surface[c] = quick_render::Div255(surface[c] * colourSlot.colour[c]);

    float l = 1.0f;
    if (data.useLighting) {
        const float* d = data.viewDirection;
        l = std::clamp(n[0] * d[0] + n[1] * d[1] + n[2] * d[2], 0.0f, 1.0f);
    }
    // A surface seen edge-on still gets 0.2, L = 51, and from 0.8 upwards the light is full.
    l = std::min(l + 0.2f, 1.0f);
    const int L = static_cast<int>(l * 255.0f);
    // Transparency lifts the shade towards full light: with L = 51, opacity 255 keeps 51, 128
    // gives 255 - 102 = 153 and 0 gives 255.
    const int shade = 255 - quick_render::Div255((255 - L) * a);
    const int spec = QuickRender_Specular(20, shade);
    for (int c = 0; c < 3; ++c) {
        const int diffuse = quick_render::Div255(std::min(shade + ambient[c], 255) * surface[c]);
        // The ambient colour is a floor under the diffuse part and the highlight goes on top. With
        // shade 153, no ambient and a surface of 200, the diffuse part is 120 and the highlight 0.
        const int final = data.useLighting ? std::min(quick_render::Div255(specular[c] * spec) + std::max(diffuse, int(ambient[c])), 255)
                                           : diffuse;
        colour[c] = static_cast<uint8_t>(final);
    }
    return true;
}
