#pragma once
// TVX_RasterizeOptions: everything one call of the software triangle
// rasterizer needs for one triangle, in one plain record. The caller builds it
// on its stack, fills what its case needs and hands it over by constant
// reference; the rasterizer copies it and writes its per-pixel working values
// ("out" below) into its own copy, where the shader reads them.
//
// The record owns nothing: every pointer belongs to the caller and must stay
// valid, for the whole target (or map) size, while a call that reads it runs.
//
// TVX_PixelLockTable: the 1024 spin locks with which concurrent rasterize calls
// into the same images serialise their work on one pixel.
//
// TVX_ShaderBase: the record plus the strength that every shader carries.

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TVX_Viewport;
class TVX_Mesh;
class TVX_DepthBuffer;

// 1024 spin locks, lock (x + y) mod 1024 for pixel (x, y), so pixels whose
// x + y differ by a multiple of 1024 share one.
//
// The locks are bits, 32 to a word (keys 32n .. 32n + 31 in word n).
// Neighbouring pixels of a row have consecutive keys, so a thread filling a
// run of pixels takes their locks with one compare-and-swap and gives them
// back with one release store: with a swap per four keys, nearly every swap
// fetched a line that another thread had just taken, and that traffic, not
// the pixels, set the speed of threaded fills. (Measured on large triangles
// at eight threads: 16 and 32 keys to a word alike, 64 slower, since a
// thread then holds more keys that others wait for.) Keys of a word that is
// partly held elsewhere are taken by a compare-and-swap that sets their bits
// alone, and given back by clearing those bits.
struct TVX_PixelLockTable {
    using Word = std::uint32_t;
    static constexpr int kKeyCount = 1024;
    static constexpr int kKeyMask = kKeyCount - 1;
    static constexpr int kKeysPerWord = 32;
    static constexpr Word kWholeWord = ~Word(0);  // every key of a word

    // One word to a cache line, so that threads working on different words
    // do not take a line from each other; beside it the number of threads
    // asleep on it.
    struct alignas(64) Slot {
        std::atomic<Word> value{0};
        std::atomic<std::uint32_t> sleepers{0};
    };
    Slot words[kKeyCount / kKeysPerWord];

    static constexpr int Key(int x, int y) { return (x + y) & kKeyMask; }
    // The bit of `key` in its word.
    static constexpr Word KeyBit(int key) { return Word(1) << (key % kKeysPerWord); }
    // The bits of keys key .. key + count - 1 (1 <= count, all in the word of key).
    static constexpr Word KeyRun(int key, int count)
    {
        return (kWholeWord >> (kKeysPerWord - count)) << (key % kKeysPerWord);
    }

    // Takes the keys `keys` (bits of the word of `key`) when none of them is
    // held; false, with nothing taken, when one is. Never waits.
    bool TryLock(int key, Word keys)
    {
        std::atomic<Word>& word = words[key / kKeysPerWord].value;
        // Swap at once, supposing the word free: reading it first would fetch
        // its line shared and then again to own it.
        Word seen = 0;
        while ((seen & keys) == 0)
            if (word.compare_exchange_weak(seen, seen | keys, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }
    // Takes the keys, spinning a little, then asleep, while one of them is
    // held.
    void Lock(int key, Word keys)
    {
        // A holder keeps its keys for a run of at most 32 pixels, well under
        // a microsecond, unless the system takes its processor away: then a
        // waiter that spins or yields burns a processor that the holder
        // needs, so after a short spin it sleeps until the word changes.
        constexpr int kSpins = 256;
        Slot& slot = words[key / kKeysPerWord];
        while (!TryLock(key, keys)) {
            // Wait with plain reads, so a waiting thread does not pull the
            // line away from the holder with every failed swap.
            int spins = 0;
            while (slot.value.load(std::memory_order_relaxed) & keys) {
                if (++spins < kSpins) {
                    Pause();
                    continue;
                }
                // Counted before the word is read again, and the holder's
                // release is seen before it reads the count: either the
                // holder wakes the sleeper, or the sleeper sees the keys free.
                slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
                const Word seen = slot.value.load(std::memory_order_seq_cst);
                if (seen & keys) slot.value.wait(seen, std::memory_order_relaxed);
                slot.sleepers.fetch_sub(1, std::memory_order_relaxed);
            }
        }
    }
    // Gives back keys taken by Lock or TryLock.
    void Unlock(int key, Word keys)
    {
        Slot& slot = words[key / kKeysPerWord];
        if (keys == kWholeWord)
            slot.value.store(0, std::memory_order_seq_cst);  // nobody else can hold a key of it
        else
            slot.value.fetch_and(~keys, std::memory_order_seq_cst);
        if (slot.sleepers.load(std::memory_order_seq_cst) != 0) slot.value.notify_all();
    }
    void Lock(int key) { Lock(key, KeyBit(key)); }
    void Unlock(int key) { Unlock(key, KeyBit(key)); }

    // A short wait in a spin loop.
    static void Pause()
    {
#if defined(__SSE2__)
        _mm_pause();
#endif
    }

    // For tests: whether lock `key` is held by anyone.
    bool IsHeld(int key) const
    {
        return (words[key / kKeysPerWord].value.load(std::memory_order_relaxed) & KeyBit(key)) != 0;
    }
};

struct TVX_RasterizeOptions {
    // ---- per-pixel weights (out) ----
    float barycentric[3] = {};         // λ0, λ1, λ2 of the current pixel
    float clampedBarycentric[3] = {};  // c0, c1 limited to 0..1, c2 = 1 - c0 - c1

    // ---- per-vertex inputs ----
    float vertexPosition[3][3] = {};     // x, y in target pixels, z depth (larger is nearer)
    float textureCoordinate[3][3] = {};  // u, v across the colour map (0..1); w unused
    float vertexColor[3][4] = {};        // r, g, b, a, each 0..1
    float alphaCoordinate[3][3] = {};    // x, y in alpha-map texels; z depth for the soft depth test
    float vertexShade[3] = {1.0f, 1.0f, 1.0f};  // light factor 0..1

    // ---- current pixel (out) ----
    int pixelIndex = 0;        // y * targetStride + x
    int pixelByteOffset = 0;   // pixelIndex * targetBytesPerPixel
    int pixelColorOffset = 0;  // pixelIndex * 3

    // ---- what the triangle belongs to (informational; not owned) ----
    TVX_Viewport* viewport = nullptr;
    TVX_Mesh* mesh = nullptr;
    int polygonIndex = 0;
    int callerValue = 0;  // handed through by the caller, never read here
    int triangleIndex = 0;

    // ---- target image and its side images ----
    int targetWidth = 0;   // pixels per row that may be written
    int targetStride = 0;  // pixels per row in memory, also of every side image
    int targetHeight = 0;
    // The rows a call may touch: pixels of other rows are neither read nor
    // written, every other pixel is handled as without the limit (callers
    // that split a target into bands of rows, one band to a thread).
    int firstRow = 0;
    int lastRow = 0x7FFFFFFF;
    unsigned char* targetPixels = nullptr;  // written by the shader
    unsigned char* sourcePixels = nullptr;  // read by blending shaders; may equal targetPixels
    unsigned char* coveragePixels = nullptr;  // 8-bit coverage accumulation; null: no mask, no accumulation
    unsigned char* maskPixels = nullptr;      // 8-bit mask; null while coveragePixels is set: the coverage is the mask
    int targetBytesPerPixel = 0;
    TVX_DepthBuffer* depthBuffer = nullptr;  // the buffer depthPixels belongs to, for callers; not read

    // ---- maps ----
    const unsigned char* colorMapPixels = nullptr;  // sampled by the colour map filter; null: none
    int colorMapWidth = 0;
    int colorMapHeight = 0;
    int colorMapBytesPerPixel = 0;  // for callers; the filter fixes the layout it reads
    const unsigned char* alphaMapPixels = nullptr;  // one channel, sampled by the alpha map filter; null: none
    int alphaMapWidth = 0;
    int alphaMapHeight = 0;

    // ---- dilation (texture-space painting) ----
    bool dilate = false;  // also fill a band of 2 pixels outside the triangle
    const unsigned char* protectedPixels = nullptr;  // dilation leaves pixels whose byte is 255 (protectDilation)
    bool forceEdgeInterpolation = false;  // always walk in edge mode

    // ---- further outputs ----
    unsigned char* shadeOutputPixels = nullptr;     // shade byte of every written pixel
    unsigned char* unshadedOutputPixels = nullptr;  // colour before shading, 3 bytes at pixelIndex * bytes per pixel
    int unshadedOutputBytesPerPixel = 0;
    void* callerData = nullptr;  // free for the caller, never read here

    // Address of the caller's pointer to its lock table; null: no locking
    // (single-threaded callers).
    TVX_PixelLockTable* const* lockTable = nullptr;
    void* depthPixels = nullptr;  // depth values: elements of the rasterizer's scalar type, bytes with depthBytes
    // Who wrote each depth value, so that equal depths resolve the same
    // whatever order calls run in: of two equal depths the one with the
    // larger key stays. Null: the later call wins a tie.
    std::uint32_t* depthOwnerPixels = nullptr;
    std::uint32_t depthOwnerKey = 0;  // this call's key
    bool noCoverageAccumulation = false;

    // ---- soft depth test (against a viewport's float depth buffer) ----
    const float* softDepthPixels = nullptr;  // null: no test
    int softDepthWidth = 0;
    int softDepthHeight = 0;
    float softDepthBias = 1.0f;      // 0..1 blend of the depth tolerance
    float softDepthContrast = 0.0f;  // steepness of the response

    // ---- stage switches (hasColorMap, hasAlphaMap and applyShade are set by the rasterizer) ----
    bool hasColorMap = false;
    bool checkerboard = false;  // skip pixels whose x + y is odd
    bool applyShade = false;
    bool plainAlpha = false;  // skip the opacity and mask adjustment
    bool depthTest = false;   // test and write depth; also bounds the dilation band
    bool depthBytes = false;  // depth values are bytes holding depth x 255
    bool depthReadOnly = false;
    bool useVertexColors = false;  // else the colour is opaque white
    bool mapGivesColor = false;    // with a colour map only the alpha comes from the vertex colours
    bool useTextureCoordinates = false;
    bool protectDilation = false;
    bool hasAlphaMap = false;
    bool useMask = false;  // apply opacityByte and the mask, accumulate coverage
    bool writeTarget = true;  // position targetPixels and sourcePixels at each pixel for the shader
    bool alphaMapUsesColorCoordinates = false;

    // ---- current pixel's bytes (out, except opacityByte) ----
    unsigned char shadeByte = 255;
    unsigned char colorBytes[3] = {255, 255, 255};
    unsigned char opacityByte = 255;  // in: overall opacity; a four-channel colour filter overwrites it

    // ---- current pixel's positions (out) ----
    unsigned char* maskPointer = nullptr;
    unsigned char* coveragePointer = nullptr;
    const unsigned char* protectedPointer = nullptr;
    int pixelX = 0;
    int pixelY = 0;
    float textureU = 0.0f;
    float textureV = 0.0f;
    float texelX = 0.0f;  // textureU * colorMapWidth
    float texelY = 0.0f;  // textureV * colorMapHeight
    float alphaTexelX = 0.0f;
    float alphaTexelY = 0.0f;
    float alphaDepth = 0.0f;

    unsigned char edgeInset = 0;  // pixels trimmed from the span ends in edge mode
};

// Base of every shader: the record it works on plus its strength. Paint callers
// set strength = s and strengthByte = clamp(trunc(255 s), 0, 255).
struct TVX_ShaderBase : TVX_RasterizeOptions {
    // Whether the shader reads the per-pixel fields of the record (weights,
    // pixel position and index, texture position, colour bytes); a shader
    // that reads only its arguments says false and spares the rasterizer
    // writing them.
    static constexpr bool kReadsPixelFields = true;
    // Whether a shader that reads none of those fields still reads
    // pixelIndex (the rasterizer then writes that one alone).
    static constexpr bool kReadsPixelIndex = false;
    // Whether a shader that reads the per-pixel fields reads only the
    // weights (barycentric) and the pixel position: the rasterizer then
    // writes only those.
    static constexpr bool kReadsWeightsAndPositionOnly = false;
    // Whether the shader blends a whole span of an area walk at once, for
    // the calls with no stage but the shader (BareStages), a dilated row walk
    // and a target written: it then has
    //   void BlendSpan(unsigned char* pixels, int bytesPerPixel, int row, int count,
    //                  float weight0, float weight1, float step0, float step1);
    // which must give the bytes BlendPixel gives for each of the span's
    // pixels in turn: pixel k at pixels + k * bytesPerPixel, its first two
    // weights stepped one addition per pixel from weight0 and weight1 and
    // clamped to -0.3 .. 1.3, the third 1 minus those two. The per-pixel
    // fields are not written for such spans.
    static constexpr bool kBlendsSpans = false;

    unsigned char strengthByte = 255;
    float strength = 1.0f;

    // Sets both strength fields from s.
    void SetStrength(float s);
    // The value toward which coverage accumulation pulls the coverage image.
    // A shader whose target varies from pixel to pixel defines
    // CoverageTargetAt(color) instead, from the pixel's colour bytes and the
    // opacity after them (a colour map's alpha).
    unsigned char CoverageTarget() const { return 255; }
};
