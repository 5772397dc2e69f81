/*
 * Keeps a picture in memory and its OpenGL texture object in step. Set does the lazy work: it
 * binds an existing object, or makes a name, binds it and lets Upload send the pixels, padded
 * first if asked. RGB data and the older cache both end in TVX_GL_SetActualTexture, while RGBA is
 * sent by Upload itself. Set must be paired with Remove after drawing, because blendEnabled
 * carries from one to the other whether blending has to be switched off. Below the class, the
 * BindID table serves callers that have only a pixel buffer, recognised by its address.
 */
#include "core/gl/TVX_GL_Texture.h"

#include <GL/gl.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"

#ifndef GL_COMPRESSED_RGB
#define GL_COMPRESSED_RGB 0x84ED
#endif

bool KZMglut_TextureCompressionSupported = false;
int32_t KZMDefaultTextureSize = 2048;
std::array<TVX_GL_BindIDEntry, TVX_GL_BIND_ID_COUNT> BindID{};

namespace {

// Bytes of width x height pixels of `depth` bytes; 0 when a size is 0 or
// less or the product does not fit.
size_t ImageBytes(int width, int height, int depth)
{
    // The 64-bit product cannot wrap for depths up to 4, since two int sides and a factor of 4
    // stay below 2^64. So the comparison with the limits below sees the true size.
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(depth);
    if (bytes > std::numeric_limits<unsigned long>::max() || bytes > std::numeric_limits<size_t>::max()) return 0;
    return static_cast<size_t>(bytes);
}

// The smallest power of two not below n (n from 1 to 2^30); 0 otherwise.
int PowerOfTwoNotBelow(int n)
{
    // 2^30 is the largest power of two an int holds, so the doubling below cannot overflow. For n
    // = 100 it runs 1, 2, 4 ... 64, 128 and stops; n = 64 gives 64 itself.
    if (n <= 0 || n > (1 << 30)) return 0;
    int power = 1;
    while (power < n) power *= 2;
    return power;
}

// Acts on the texture bound at the moment, so the caller binds first. No mipmap levels are
// uploaded here, so the filter has to be one that needs none, such as nearest or linear.
void SetTextureParameters(int filter)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

}  // namespace

// --- TVX_GL_Texture ---

TVX_GL_Texture::TVX_GL_Texture() = default;

// The sizes and the alpha flag must describe the block exactly, because FreePixels works out its
// byte count from them.
TVX_GL_Texture::TVX_GL_Texture(unsigned char* pixels_, int width_, int height_, bool hasAlpha_) :
    width(width_), height(height_), pixels(pixels_), hasAlpha(hasAlpha_)
{
}

TVX_GL_Texture::~TVX_GL_Texture()
{
    DeleteTextureObject();
    FreePixels();
}

void TVX_GL_Texture::FreePixels()
{
    // The size comes from the current width, height and alpha flag, so this has to run before any
    // of them changes. Borrowed pixels are only forgotten.
    if (!externalPixels && pixels) KZMfree(pixels, ImageBytes(width, height, GetColorDepth()));
    pixels = nullptr;
}

void TVX_GL_Texture::DeleteTextureObject()
{
    if (!externalTexture && texture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &texture);
    texture = 0;
}

void TVX_GL_Texture::SetupWithExternalImage(unsigned char* pixels_, int width_, int height_, bool externalTexture_,
                                            bool hasAlpha_)
{
    // Both releases come first because they depend on the old fields: the old externalTexture
    // decides whether the object is deleted, and the old sizes give the block's byte count.
    DeleteTextureObject();
    FreePixels();
    width = width_;
    height = height_;
    pixels = pixels_;
    externalTexture = externalTexture_;
    hasAlpha = hasAlpha_;
    externalPixels = true;
    blend = true;
    compress = false;
    filter = TVX_GL_NEAREST;
    // An external texture name therefore has to be stored in `texture` after this call, not
    // before.
    texture = 0;
}

bool TVX_GL_Texture::GetUploadSize(int& uploadWidth, int& uploadHeight) const
{
    uploadWidth = uploadHeight = 0;
    if (width <= 0 || height <= 0) return false;
    if (!padToPowerOfTwo) {
        uploadWidth = width;
        uploadHeight = height;
        return true;
    }
    // An image of 100 x 60 gets 128 x 64. If either side cannot be rounded up, both results go
    // back to 0.
    uploadWidth = PowerOfTwoNotBelow(width);
    uploadHeight = PowerOfTwoNotBelow(height);
    if (uploadWidth > 0 && uploadHeight > 0) return true;
    uploadWidth = uploadHeight = 0;
    return false;
}

bool TVX_GL_Texture::Set()
{
    if (!KZMGL_HasCurrentContext()) return false;
    // Pixels are needed only when an upload lies ahead; a texture that already has its object
    // binds without them.
    if (texture == 0 && !externalTexture && (!pixels || ImageBytes(width, height, GetColorDepth()) == 0)) return false;
    used = true;
    glEnable(GL_TEXTURE_2D);
    // Remembered for Remove, so that a texture which did not enable blending leaves the caller's
    // blending alone.
    blendEnabled = hasAlpha && blend;
    if (blendEnabled) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (texture != 0 || externalTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        return true;
    }
    if (!TVX_GL_GenTextures(1, &texture)) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (Upload()) return true;
    // Unbinds before deleting, then Remove undoes the texturing and blending enabled above. With
    // `texture` back at 0, the next Set tries the upload again.
    glBindTexture(GL_TEXTURE_2D, 0);
    DeleteTextureObject();
    Remove();
    return false;
}

bool TVX_GL_Texture::Upload()
{
    int uploadWidth = 0;
    int uploadHeight = 0;
    if (!GetUploadSize(uploadWidth, uploadHeight)) return false;
    const int depth = GetColorDepth();
    const unsigned char* source = pixels;
    std::vector<unsigned char> padded;
    if (uploadWidth != width || uploadHeight != height) {
        // The image goes into the lower-left corner of a zeroed power-of-two picture.
        const size_t bytes = ImageBytes(uploadWidth, uploadHeight, depth);
        if (bytes == 0) return false;
        try {
            padded.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Source and target strides differ: an RGB image 100 wide has rows of 300 bytes, but
        // padded to 128 each row starts 384 bytes after the last.
        const size_t rowBytes = size_t(width) * size_t(depth);
        for (int row = 0; row < height; ++row)
            memcpy(&padded[size_t(row) * size_t(uploadWidth) * size_t(depth)], pixels + size_t(row) * rowBytes, rowBytes);
        source = padded.data();
    }
    if (!hasAlpha) return TVX_GL_SetActualTexture(source, uploadWidth, uploadHeight, filter, false, compress);

    // Drops errors left by earlier calls, so that the check at the end speaks for this upload
    // alone.
    KZMgl_ClearErrors();
    SetTextureParameters(filter);
    // Takes the upload width, not the image's, because `source` may be the padded copy.
    KZMglPixelStore store(KZMglPixelStore::Unpack, uploadWidth, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, uploadWidth, uploadHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
    return glGetError() == GL_NO_ERROR;
}

void TVX_GL_Texture::Remove()
{
    if (!KZMGL_HasCurrentContext()) return;
    glDisable(GL_TEXTURE_2D);
    if (blendEnabled) glDisable(GL_BLEND);
    blendEnabled = false;
}

void TVX_GL_Texture::Unbind()
{
    DeleteTextureObject();
}

bool TVX_GL_Texture::ConvertToRGB()
{
    // Having nothing to convert counts as success. Borrowed pixels are left alone because their
    // owner still relies on the four-byte layout.
    if (!hasAlpha || externalPixels || !pixels) return true;
    const size_t count = ImageBytes(width, height, 1);
    if (count == 0) return false;
    unsigned char* rgb = static_cast<unsigned char*>(KZMalloc(static_cast<unsigned long>(count * 3)));
    if (!rgb) return false;
    for (size_t i = 0; i < count; ++i) memcpy(rgb + i * 3, pixels + i * 4, 3);
    // Reached only once the copy is complete, so a failed allocation leaves the texture untouched.
    // FreePixels must run while hasAlpha is still true, or it would count 3 bytes a pixel for a
    // 4-byte block.
    DeleteTextureObject();
    FreePixels();
    pixels = rgb;
    hasAlpha = false;
    blend = false;
    return true;
}

// Works in place, on borrowed pixels too, so their owner sees the change. An existing texture
// object keeps the old colours until Unbind.
void TVX_GL_Texture::SwapRBChannels()
{
    if (!pixels) return;
    // The stride follows the pixel size, so an alpha texture is not scrambled.
    const int depth = GetColorDepth();
    const size_t count = ImageBytes(width, height, 1);
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * depth], pixels[i * depth + 2]);
}

// --- Uploads ---

bool TVX_GL_SetActualTexture(const unsigned char* pixels, int width, int height, int filter, bool greyscale,
                             bool compress)
{
    // Sized at 3 bytes a pixel even for grey input, since grey is expanded to RGB before the
    // upload.
    if (!KZMGL_HasCurrentContext() || !pixels || ImageBytes(width, height, 3) == 0) return false;
    KZMgl_ClearErrors();
    glEnable(GL_TEXTURE_2D);
    SetTextureParameters(filter);
    KZMglPixelStore store(KZMglPixelStore::Unpack, width, 3);
    if (greyscale) {
        std::vector<unsigned char> rgb;
        try {
            rgb.resize(ImageBytes(width, height, 3));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const size_t count = ImageBytes(width, height, 1);
        // Each grey byte fills all three channels: 200 becomes 200, 200, 200.
        for (size_t i = 0; i < count; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = pixels[i];
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    } else {
        const GLint internalFormat = compress && KZMglut_TextureCompressionSupported ? GL_COMPRESSED_RGB : GL_RGB;
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    return glGetError() == GL_NO_ERROR;
}

bool TVX_GL_GenTextures(int, unsigned* names)
{
    if (!names) return false;
    names[0] = 0;
    if (!KZMGL_HasCurrentContext()) return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        KZMgl_ClearErrors();
        GLuint name = 0;
        glGenTextures(1, &name);
        // A name of 0 counts as a failure even without an error, because 0 means "not made"
        // throughout this code.
        if (glGetError() == GL_NO_ERROR && name != 0) {
            names[0] = name;
            return true;
        }
    }
    return false;
}

// The previous states are not saved, so a caller that needs depth testing, lighting or texturing
// afterwards has to enable them again.
void TVX_GL_Optimize_DrawPixels()
{
    if (!KZMGL_HasCurrentContext()) return;
    for (GLenum capability : {GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING, GL_COLOR_LOGIC_OP,
                              GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D})
        glDisable(capability);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    // Scale 1 and bias 0 leave colour values unchanged during pixel transfer.
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1.0f);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0.0f);
}

void TVX_GL_RemoveTexture()
{
    if (!KZMGL_HasCurrentContext()) return;
    glDisable(GL_TEXTURE_2D);
}

// --- The older cache ---

bool TVX_GL_SetTexture(const unsigned char* pixels, int width, int height, int filter)
{
    return TVX_GL_SetTexture(pixels, width, height, filter, false);
}

bool TVX_GL_SetTexture(const unsigned char* pixels, int width, int height, int filter, bool greyscale)
{
    if (!KZMGL_HasCurrentContext() || !pixels) return false;
    // Textures are drawn with GL_MODULATE, which multiplies them by the current colour; white
    // shows them unaltered.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    TVX_GL_BindIDEntry* entry = GetAvailableBindID();
    if (!entry) return false;
    // Only the address is compared. New contents, another size or another filter for the same
    // buffer do not cause an upload here.
    if (entry->pixels == pixels && entry->texture != 0) {
        glBindTexture(GL_TEXTURE_2D, entry->texture);
        return true;
    }
    // The entry's old texture is reused for the new buffer, so taking an
    // entry over never leaves a texture object behind.
    if (entry->texture == 0 && !TVX_GL_GenTextures(1, &entry->texture)) {
        OS.ErrorMessage("Error in KZMglGenTextures,  bindID = %d", int(entry - BindID.data()));
        entry->pixels = nullptr;
        return false;
    }
    entry->pixels = pixels;
    // Window id 0 keeps the entry available, so the next call is offered the same one unless an id
    // is stored in it meanwhile.
    entry->windowID = 0;
    glBindTexture(GL_TEXTURE_2D, entry->texture);
    if (TVX_GL_SetActualTexture(pixels, width, height, filter, greyscale, false)) return true;
    // The texture name stays in the entry, and the next call reuses it for its own upload.
    entry->pixels = nullptr;  // a failed upload is not a cached picture
    return false;
}

TVX_GL_BindIDEntry* TVX_GL_GetWindowTextureBind(int window, const unsigned char* pixels)
{
    for (TVX_GL_BindIDEntry& entry : BindID) {
        if (entry.windowID == window && entry.pixels == pixels) return &entry;
        // Relies on entries with a window id standing together at the front of the table. The
        // match is tested first, so a search for window 0 can still find the first free entry.
        if (entry.windowID == 0) break;
    }
    return nullptr;
}

// Reserves nothing: until the caller stores a window id, repeated calls return the same entry.
TVX_GL_BindIDEntry* GetAvailableBindID()
{
    for (TVX_GL_BindIDEntry& entry : BindID)
        if (entry.windowID == 0) return &entry;
    return nullptr;
}
