#pragma once
// TVX_GL_Texture: one OpenGL texture together with the pixels it is made
// from. The texture object is made lazily by the first Set and made again
// after Unbind, so pixels may change freely between draws. The interface
// graphics are such textures, kept by name in the list of
// TVX_GL_TextureList.h; image maps wrap their own pixels in one
// (SetupWithExternalImage).
//
// Pixels: width x height pixels of 3 (RGB) or 4 (RGBA) bytes, rows bottom-up,
// no gap between rows; owned pixels are KZMalloc blocks.
//
// A texture is a scene item (TVX_Thingy): it has a name, with '%', '/', ':'
// and '\' turned into '_', and it is in the id registry.
//
// GUI thread only. Everything that touches OpenGL needs the context current:
// without one Set returns false and nothing is made; deleting a texture
// object is skipped (the object dies with its context).

#include <array>
#include <cstdint>

#include "core/TVX_Thingy.h"

// Minification and magnification filter of new textures (GL_NEAREST).
inline constexpr int TVX_GL_NEAREST = 0x2600;

// Upload RGB textures compressed where the platform supports it; false
// unless a platform check sets it.
extern bool KZMglut_TextureCompressionSupported;
// The side in pixels of a new blank square map.
extern int32_t KZMDefaultTextureSize;

class TVX_GL_Texture : public virtual TVX_Thingy {
public:
    // No image.
    TVX_GL_Texture();
    // Takes ownership of `pixels` (a KZMalloc block of width x height x 3 or 4 bytes).
    TVX_GL_Texture(unsigned char* pixels, int width, int height, bool hasAlpha);
    ~TVX_GL_Texture() override;
    TVX_GL_Texture(const TVX_GL_Texture&) = delete;
    TVX_GL_Texture& operator=(const TVX_GL_Texture&) = delete;

    // Sets the texture up over pixels owned elsewhere (never freed here).
    // With `externalTexture` the texture object is someone else's too: Set
    // only binds `texture`. Pixels this texture owned before are freed and
    // its texture object deleted.
    void SetupWithExternalImage(unsigned char* pixels, int width, int height, bool externalTexture, bool hasAlpha);

    // 4 with alpha, else 3.
    int GetColorDepth() const { return hasAlpha ? 4 : 3; }

    // Binds the texture for drawing (enabling texturing, and blending for an
    // alpha texture with `blend`), making and uploading it first when there
    // is no texture object. False without a context, without pixels, or
    // when the upload fails (then nothing stays bound and no object is kept).
    bool Set();
    // After drawing: disables texturing, and blending when Set enabled it.
    void Remove();
    // Deletes the texture object (unless external), so the next Set uploads
    // the pixels again. Call it after changing the pixels.
    void Unbind();
    // An alpha texture that owns its pixels becomes an RGB texture without
    // blending (the alpha bytes are dropped and the texture object deleted).
    // Nothing for RGB textures or borrowed pixels; false when the RGB copy
    // cannot be allocated (then nothing changes).
    bool ConvertToRGB();
    // Exchanges the first and third byte of every pixel.
    void SwapRBChannels();
    uint32_t TVX_GL_GetWindowTextureBind() const { return texture; }

    // The upload size of Set: the image's own, or with `padToPowerOfTwo`
    // the smallest powers of two not below it. False when a side is 0 or
    // less or too large to round up.
    bool GetUploadSize(int& uploadWidth, int& uploadHeight) const;

    int32_t width = 0;
    int32_t height = 0;
    uint32_t texture = 0;            // OpenGL texture object; 0 when not made
    unsigned char* pixels = nullptr; // owned unless externalPixels
    bool hasAlpha = false;           // 4 bytes per pixel
    bool externalPixels = false;     // `pixels` belong to someone else
    bool externalTexture = false;    // `texture` belongs to someone else
    bool used = false;               // Set has bound it at least once
    bool blend = true;               // an alpha texture enables blending while set
    bool padToPowerOfTwo = false;    // upload power-of-two sides, the image in the lower-left corner
    bool compress = false;           // upload RGB compressed where supported
    int32_t filter = TVX_GL_NEAREST; // minification and magnification filter

private:
    void FreePixels();
    void DeleteTextureObject();
    // Uploads the pixels into the bound texture; false on an OpenGL error.
    bool Upload();
    bool blendEnabled = false;       // Set switched blending on; Remove switches it off
};

// Uploads `pixels` into the bound texture: texturing enabled, modulate,
// repeat in both directions, `filter` both ways. With `greyscale` the pixels
// are one byte each (uploaded as RGB grey); otherwise RGB, compressed when
// `compress` and KZMglut_TextureCompressionSupported. False without a
// context, for bad sizes or null pixels, or on an OpenGL error.
bool TVX_GL_SetActualTexture(const unsigned char* pixels, int width, int height, int filter, bool greyscale,
                             bool compress);

// One texture name into names[0], retrying while OpenGL reports an error, at
// most 10 tries. False (names[0] = 0) when every try failed or without a
// context. `count` is not used: always one name.
bool TVX_GL_GenTextures(int count, unsigned* names);
// Switches off everything that slows pixel drawing (blending, tests, fog,
// lighting, texturing ...) and resets the pixel transfer.
void TVX_GL_Optimize_DrawPixels();
// Disables 2D texturing.
void TVX_GL_RemoveTexture();

// --- The older cache of one texture per pixel buffer ---
struct TVX_GL_BindIDEntry {
    int32_t windowID = 0;                  // 0 for none
    uint32_t texture = 0;                  // texture object
    const unsigned char* pixels = nullptr; // the buffer it was made from, not owned
};
inline constexpr int TVX_GL_BIND_ID_COUNT = 1000;
extern std::array<TVX_GL_BindIDEntry, TVX_GL_BIND_ID_COUNT> BindID;

// White colour, texturing on, then binds the cached texture of `pixels`, or
// makes it (uploading with TVX_GL_SetActualTexture) in the first entry
// without a window id. After ten failed tries to make a texture name the
// error box "Error in KZMglGenTextures,  bindID = %d" is shown. False
// without a context or when nothing could be bound.
bool TVX_GL_SetTexture(const unsigned char* pixels, int width, int height, int filter);
bool TVX_GL_SetTexture(const unsigned char* pixels, int width, int height, int filter, bool greyscale);
// The entry of that window id and buffer, searching up to and including the
// first entry without a window id; null when none.
TVX_GL_BindIDEntry* TVX_GL_GetWindowTextureBind(int window, const unsigned char* pixels);
// The first entry without a window id; null when all are taken.
TVX_GL_BindIDEntry* GetAvailableBindID();
