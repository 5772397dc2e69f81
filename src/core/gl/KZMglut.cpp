/*
 * Guards fixed-function OpenGL calls behind a test for a current context, and sets pack or unpack
 * state only for the length of a pixel transfer. A draw or read-back clears old errors, builds a
 * KZMglPixelStore on the stack, makes its OpenGL call and reads the error before the store's
 * destructor puts the saved state back. Row widening needs no OpenGL: it works in one scratch
 * block whose pointer and size are globals that must change together. The window height is not
 * asked of OpenGL but of a source installed from outside.
 */
#include "core/gl/KZMglut.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"

// From GLX, declared here because the X11 headers' macros (None, Bool ...)
// collide with the program's own names.
extern "C" struct __GLXcontextRec* glXGetCurrentContext(void);

namespace {

KZMHook<int()> windowHeightSource{"core/windowHeightSource"};

// Scratch buffer of the widened rows; reused and only grows.
unsigned char* GLDrawPixels_TempPixels = nullptr;
// Must match the block above at all times: ReserveScratch trusts it to skip allocation, and
// KZMfree is given it with the pointer.
size_t GLDrawPixels_TempPixelsSize = 0;

using EglGetCurrentContextFunction = void* (*)();

// EGL is asked only when a library of this process provides it; the toolkit
// uses GLX on this platform, but a canvas built on EGL must count too.
EglGetCurrentContextFunction EglGetCurrentContext()
{
    // Looked up once and then kept, a null result included. The lookup runs the first time GLX
    // reports no context, because KZMGL_HasCurrentContext asks GLX first.
    static const EglGetCurrentContextFunction function =
        reinterpret_cast<EglGetCurrentContextFunction>(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"));
    return function;
}

// Grows the scratch buffer to at least `bytes`; false when it cannot.
bool ReserveScratch(size_t bytes)
{
    if (bytes <= GLDrawPixels_TempPixelsSize) return true;
    // KZMalloc takes an unsigned long, which can be narrower than size_t; without this test the
    // cast could cut the size short.
    if (bytes > std::numeric_limits<unsigned long>::max()) return false;
    // The new block is obtained before the old one is freed, so a failure leaves pointer and size
    // as they were. Old contents are not carried over; the caller fills the block afresh.
    unsigned char* block = static_cast<unsigned char*>(KZMalloc(static_cast<unsigned long>(bytes)));
    if (!block) return false;
    KZMfree(GLDrawPixels_TempPixels, GLDrawPixels_TempPixelsSize);
    GLDrawPixels_TempPixels = block;
    GLDrawPixels_TempPixelsSize = bytes;
    return true;
}

// Copies each row to the start of a row of `paddedWidth` pixels and zeroes
// the rest. Sizes were checked by the caller.
void WidenRows(const unsigned char* src, int width, int height, int bytesPerPixel, int paddedWidth, unsigned char* out)
{
    // Example: width 5 at 3 bytes, padded to 8 pixels, gives 15 and 24 bytes. Row 2 is then read
    // from byte 30, written at byte 48 and followed by 9 zero bytes.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    const size_t paddedBytes = size_t(paddedWidth) * size_t(bytesPerPixel);
    for (int row = 0; row < height; ++row) {
        unsigned char* target = out + size_t(row) * paddedBytes;
        memcpy(target, src + size_t(row) * rowBytes, rowBytes);
        // The scratch block is reused, so without this the padding would show bytes of an earlier
        // picture.
        memset(target + rowBytes, 0, paddedBytes - rowBytes);
    }
}

}  // namespace

bool KZMGL_HasCurrentContext()
{
    if (glXGetCurrentContext()) return true;
    EglGetCurrentContextFunction egl = EglGetCurrentContext();
    return egl && egl();
}

void KZMgl_AssignWindowHeightSource(std::function<int()> source)
{
    windowHeightSource.Install(std::move(source));
}

int KZMgl_GetWindowHeight()
{
    // A source that reports a negative height is treated like an unknown one, so callers need to
    // test only for 0.
    const int height = windowHeightSource();
    return height > 0 ? height : 0;
}

namespace {

// Pack and unpack parameter names, in the order of KZMglPixelStore::saved.
constexpr GLenum kPackNames[6] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                  GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
// The constructor and destructor address both tables by index, so an entry moved here must move in
// kPackNames too.
constexpr GLenum kUnpackNames[6] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                    GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};

}  // namespace

void KZMgl_ClearErrors()
{
    // Each glGetError call returns and clears one recorded error, and several can be pending,
    // hence a loop and not a single call.
    if (!KZMGL_HasCurrentContext()) return;
    // Bounded, as a broken driver may never stop reporting.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// OpenGL rounds the start of each row up to a multiple of the alignment, so an alignment that
// divides the row size adds no gap. RGB rows of 4 pixels are 12 bytes and give 4; 6 pixels are 18
// bytes and give 2; 5 pixels are 15 bytes and give 1.
int KZMglPixelStore::AlignmentFor(int width, int bytesPerPixel)
{
    if (width <= 0 || bytesPerPixel <= 0) return 1;
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bytesPerPixel);
    for (int alignment : {8, 4, 2})
        if (rowBytes % uint64_t(alignment) == 0) return alignment;
    return 1;
}

KZMglPixelStore::KZMglPixelStore(Direction direction_, int width, int bytesPerPixel, int rowLength, int skipPixels,
                                 int skipRows) :
    direction(direction_)
{
    // Leaving `active` false also keeps the destructor from writing the zeros in `saved` into a
    // context that becomes current later.
    if (!KZMGL_HasCurrentContext()) return;
    active = true;
    const GLenum* names = direction == Pack ? kPackNames : kUnpackNames;
    // All six values are read before the first one is changed, so the destructor gets back exactly
    // what the caller had.
    for (int i = 0; i < 6; ++i) glGetIntegerv(names[i], &saved[i]);
    // With a row length set, OpenGL steps through memory by that length and not by the width
    // moved, so the alignment must fit the longer row.
    glPixelStorei(names[0], AlignmentFor(rowLength > 0 ? rowLength : width, bytesPerPixel));
    // A row length of 0 tells OpenGL to use the width of the transfer itself.
    glPixelStorei(names[1], rowLength > 0 ? rowLength : 0);
    glPixelStorei(names[2], skipRows > 0 ? skipRows : 0);
    glPixelStorei(names[3], skipPixels > 0 ? skipPixels : 0);
    glPixelStorei(names[4], 0);
    glPixelStorei(names[5], 0);
}

KZMglPixelStore::~KZMglPixelStore()
{
    if (!active || !KZMGL_HasCurrentContext()) return;
    const GLenum* names = direction == Pack ? kPackNames : kUnpackNames;
    for (int i = 0; i < 6; ++i) glPixelStorei(names[i], saved[i]);
}

// Multiplies the components of the format by the bytes of the type: GL_RGB with GL_SHORT is 3 * 2
// = 6, GL_RGBA with GL_FLOAT is 4 * 4 = 16. Types that pack several components into one value fall
// to 0, which AlignmentFor answers with alignment 1.
int KZMgl_BytesPerPixel(unsigned format, unsigned type)
{
    int components = 0;
    switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX: case GL_COLOR_INDEX:
        components = 1;
        break;
    case GL_LUMINANCE_ALPHA:
        components = 2;
        break;
    case GL_RGB: case GL_BGR:
        components = 3;
        break;
    case GL_RGBA: case GL_BGRA:
        components = 4;
        break;
    default:
        return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE:
        return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT:
        return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT:
        return components * 4;
    default:
        return 0;
    }
}

void KZMglResetState()
{
    if (!KZMGL_HasCurrentContext()) return;
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // While colour material is on, glColor4f also writes the ambient and diffuse material.
    // Switching it off afterwards leaves the material white, whatever colour is set later.
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_COLOR_MATERIAL);
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    for (GLenum capability : {GL_TEXTURE_2D, GL_COLOR_MATERIAL, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_LINE_STIPPLE,
                              GL_CULL_FACE, GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST, GL_BLEND,
                              GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING, GL_COLOR_LOGIC_OP, GL_STENCIL_TEST,
                              GL_TEXTURE_1D})
        glDisable(capability);

    // Pixel transfer settings act on draws, read-backs and texture uploads alike; scale 1 and bias
    // 0 pass the values through unchanged.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1.0f);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0.0f);

    // GL_MODELVIEW has to stay last, as the loop leaves its final matrix mode current.
    for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glLoadIdentity();
    }
    glLineWidth(1.0f);
    glPointSize(1.0f);
}

void KZMglRasterPos2f_For_DrawPixels(float x, float y)
{
    if (!KZMGL_HasCurrentContext()) return;
    // This point passes through the current matrices and must land inside the view volume. If it
    // does not, the raster position is invalid and glBitmap is ignored, so the move below would
    // have no effect.
    glRasterPos2f(0.0f, 0.0f);
    // An empty bitmap moves the raster position by any amount, also out of
    // the viewport, where glRasterPos would mark the position invalid.
    if (x > 1e-30f || x < -1e-30f || y > 1e-30f || y < -1e-30f) glBitmap(0, 0, 0.0f, 0.0f, -x, -y, nullptr);
}

void KZMglRasterPos2i_For_DrawPixels(int x, int y)
{
    KZMglRasterPos2f_For_DrawPixels(static_cast<float>(x), static_cast<float>(y));
}

unsigned KZMglDrawPixels2(int width, int height, unsigned format, unsigned type, const void* pixels, bool)
{
    if (!KZMGL_HasCurrentContext()) return KZMGL_NO_CONTEXT;
    if (width < 0 || height < 0) return GL_INVALID_VALUE;
    // Tested before the null check, so an empty picture without a buffer counts as success.
    if (width == 0 || height == 0) return GL_NO_ERROR;
    if (!pixels) return GL_INVALID_VALUE;
    KZMgl_ClearErrors();
    KZMglPixelStore store(KZMglPixelStore::Unpack, width, KZMgl_BytesPerPixel(format, type));
    glDrawPixels(width, height, format, type, pixels);
    // The return value is computed before `store` is destroyed, so errors from restoring the state
    // cannot get into it.
    return glGetError();
}

bool KZMglDrawPixels(int width, int height, unsigned format, unsigned type, const void* pixels, bool)
{
    if (!KZMGL_HasCurrentContext()) return false;
    const bool aligned = (reinterpret_cast<uintptr_t>(pixels) & 7u) == 0;
    // Other widths and unaligned buffers go straight to glDrawPixels with any format; the format
    // test below applies only to what passes here.
    if (width % 8 != 0 || !aligned) return KZMglDrawPixels2(width, height, format, type, pixels) == GL_NO_ERROR;
    if (format != GL_RGB && format != GL_RGBA) {
        OS.WarningMessage("Only RGB and RGBA are supported by KZMglDrawPixels");
        return false;
    }
    const unsigned char* widened = nullptr;
    int widenedWidth = 0;
    int widenedHeight = 0;
    // The width is a multiple of 8 here, so success hands back the caller's own pixels without a
    // copy. Failure means null pixels or an empty or negative size, and KZMglDrawPixels2 then
    // decides: a width of 0 gives true, null pixels with a real size give false.
    if (!GetPixelsWithWidthRoundedUpToMultipleOf8(static_cast<const unsigned char*>(pixels), width, height,
                                                  format == GL_RGB ? 3 : 4, widened, widenedWidth, widenedHeight))
        return KZMglDrawPixels2(width, height, format, type, pixels) == GL_NO_ERROR;
    return KZMglDrawPixels2(widenedWidth, widenedHeight, format, type, widened) == GL_NO_ERROR;
}

bool GetPixelsWithWidthRoundedUpToMultipleOf8(const unsigned char* src, int width, int height, int bytesPerPixel,
                                              const unsigned char*& outPixels, int& outWidth, int& outHeight)
{
    outPixels = nullptr;
    outWidth = outHeight = 0;
    if (!src || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return false;
    if (width % 8 == 0) {
        outPixels = src;
        outWidth = width;
        outHeight = height;
        return true;
    }
    // Keeps the rounding below within int for widths close to its maximum.
    if (width > std::numeric_limits<int>::max() - 8) return false;
    // Width 13 gives (1 + 1) * 8 = 16. Multiples of 8 have already returned, so the added step
    // never widens by a full 8 pixels.
    const int padded = (width / 8 + 1) * 8;
    // A size that does not fit fails instead of wrapping round to a small buffer.
    const uint64_t rowBytes = uint64_t(padded) * uint64_t(bytesPerPixel);
    // Dividing the limit by the height tests the product without computing it; the height is above
    // 0 here.
    if (rowBytes > std::numeric_limits<size_t>::max() / uint64_t(height)) return false;
    if (!ReserveScratch(static_cast<size_t>(rowBytes * uint64_t(height)))) return false;
    WidenRows(src, width, height, bytesPerPixel, padded, GLDrawPixels_TempPixels);
    outPixels = GLDrawPixels_TempPixels;
    outWidth = padded;
    outHeight = height;
    return true;
}

bool GetPixelsWithWidthRoundedUpToMultipleOf8_DepthAsAlphaBuffer(const unsigned char* src, int width, int height,
                                                                 int bytesPerPixel, const unsigned char*& outPixels,
                                                                 int& outWidth, int& outHeight, const float* depth)
{
    outPixels = nullptr;
    outWidth = outHeight = 0;
    if (bytesPerPixel != 4 || !depth) return false;
    if (!GetPixelsWithWidthRoundedUpToMultipleOf8(src, width, height, 4, outPixels, outWidth, outHeight)) return false;
    // Unwidened pixels are the caller's own const data, so their alpha stays untouched and `depth`
    // is not read.
    if (outPixels == src) return true;
    unsigned char* out = GLDrawPixels_TempPixels;
    // The two buffers have different row lengths. With width 5 widened to 8, row 1 column 2 writes
    // byte (8 + 2) * 4 + 3 = 43 and reads depth[7]. The padding keeps alpha 0.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[(size_t(row) * size_t(outWidth) + size_t(column)) * 4 + 3] =
                depth[size_t(row) * size_t(width) + size_t(column)] > 1e-30f ? 255 : 0;
    return true;
}

void KZMglut_Ext_Clean()
{
    KZMfree(GLDrawPixels_TempPixels, GLDrawPixels_TempPixelsSize);
    GLDrawPixels_TempPixels = nullptr;
    // Without this reset ReserveScratch would take the freed size as still available and return
    // true with a null block. With it, widening can start again after a clean.
    GLDrawPixels_TempPixelsSize = 0;
}

long KZMglut_GetScratchSize()
{
    return static_cast<long>(GLDrawPixels_TempPixelsSize);
}

void KZMglGenTextures(int count, unsigned* names)
{
    // On an early return `names` is not written, so a caller that tests the names afterwards must
    // set them to 0 first.
    if (!KZMGL_HasCurrentContext() || count <= 0 || !names) return;
    glGenTextures(count, names);
}

void KZMglDeleteTextures(int count, const unsigned* names)
{
    if (!KZMGL_HasCurrentContext() || count <= 0 || !names) return;
    glDeleteTextures(count, names);
}

void KZMglBindTexture(unsigned target, unsigned name)
{
    if (!KZMGL_HasCurrentContext()) return;
    glBindTexture(target, name);
}

bool KZMglReadPixels(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels, bool)
{
    if (!KZMGL_HasCurrentContext() || width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    if (!pixels) return false;
    KZMgl_ClearErrors();
    // With OpenGL's default alignment of 4, a row of 5 RGB pixels would take 16 bytes and not 15,
    // and the read would run past a tightly packed buffer.
    KZMglPixelStore store(KZMglPixelStore::Pack, width, KZMgl_BytesPerPixel(format, type));
    glReadPixels(x, y, width, height, format, type, pixels);
    return glGetError() == GL_NO_ERROR;
}

bool KZMglReadPixels2(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels, bool flag)
{
    return KZMglReadPixels(x, y, width, height, format, type, pixels, flag);
}

bool KZMglGetTexImage(unsigned target, int level, unsigned format, unsigned type, void* pixels)
{
    if (!KZMGL_HasCurrentContext() || !pixels) return false;
    GLint width = 0;
    // A failed query leaves the width at 0, which only lowers the alignment to 1.
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glFinish();
    // Cleared after the size query, so the result speaks of the transfer and not of the query.
    KZMgl_ClearErrors();
    KZMglPixelStore store(KZMglPixelStore::Pack, width, KZMgl_BytesPerPixel(format, type));
    glGetTexImage(target, level, format, type, pixels);
    glFinish();
    return glGetError() == GL_NO_ERROR;
}
