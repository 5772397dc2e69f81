#pragma once
// A thin layer over the fixed-function OpenGL pipeline for everything that
// draws: a full state reset, pixel blits whose raster position may lie
// outside the viewport, and wrappers of the texture and read-back calls.
//
// Every function here needs an OpenGL context current on the calling thread
// (in practice the GUI thread). Without one it does nothing and returns its
// failure value, so code that draws can run in tests without a display.
// OpenGL names and enumerants are passed as plain unsigned values so that this
// header needs no OpenGL header.
//
// Pixel buffers are tightly packed: no gap between rows, whatever the width.
// Every call that moves pixels between memory and OpenGL sets the pack or
// unpack state that layout needs and restores the caller's afterwards.

#include <functional>

// True when an OpenGL context is current on this thread. Cheap; every GL
// entry point of the program checks it.
bool KZMGL_HasCurrentContext();

// The error value of the calls below that return an OpenGL error code when
// they could not run at all (no context): GL_INVALID_OPERATION.
inline constexpr unsigned KZMGL_NO_CONTEXT = 0x0502;

// Height in pixels of the canvas that holds the context (the source in
// KZMCoreHooks.h); 0 while it is unknown.
int KZMgl_GetWindowHeight();

// --- State and blits ---

// White current colour, black ambient light, every capability that changes
// how pixels land switched off, neutral pixel transfer, identity texture,
// projection and model-view matrices (model-view left current), line width
// and point size 1.
void KZMglResetState();

// Raster position at the window origin moved by (-x, -y) pixels, which works
// even where the position would lie outside the viewport.
void KZMglRasterPos2f_For_DrawPixels(float x, float y);
void KZMglRasterPos2i_For_DrawPixels(int x, int y);

// Draws a pixel rectangle at the raster position. For a width that is a
// multiple of 8 from an 8-byte-aligned buffer only GL_RGB and GL_RGBA are
// accepted: another format shows the warning line "Only RGB and RGBA are
// supported by KZMglDrawPixels" and draws nothing. True when it drew without
// an OpenGL error. The bool has no effect.
bool KZMglDrawPixels(int width, int height, unsigned format, unsigned type, const void* pixels, bool = false);
// Draws with glDrawPixels and returns the OpenGL error that followed (0 for
// none; KZMGL_NO_CONTEXT without a context; GL_INVALID_VALUE for a negative
// size or null pixels).
unsigned KZMglDrawPixels2(int width, int height, unsigned format, unsigned type, const void* pixels, bool = false);

// Pixels with each row widened to a multiple of 8 pixels. A width that
// already is one returns `src` itself. Otherwise the rows are copied into the
// module's scratch buffer (owned here, reused, only grows) with zeros after
// each row; `outPixels` points at it until the next call or KZMglut_Ext_Clean.
// False (outputs null and 0) for a null `src`, a size of 0 or less, a pixel
// size other than 1 to 4 bytes, or a buffer that cannot be allocated. Needs
// no OpenGL context. GUI thread only (the scratch buffer is shared).
bool GetPixelsWithWidthRoundedUpToMultipleOf8(const unsigned char* src, int width, int height, int bytesPerPixel,
                                              const unsigned char*& outPixels, int& outWidth, int& outHeight);
// The same for 4 bytes per pixel only; when widened, each pixel's alpha
// becomes 255 where its `depth` value (width x height floats) is above 1e-30
// and 0 elsewhere.
bool GetPixelsWithWidthRoundedUpToMultipleOf8_DepthAsAlphaBuffer(const unsigned char* src, int width, int height,
                                                                 int bytesPerPixel, const unsigned char*& outPixels,
                                                                 int& outWidth, int& outHeight, const float* depth);
// Frees the scratch buffer; called at shutdown.
void KZMglut_Ext_Clean();
// Bytes the scratch buffer holds now.
long KZMglut_GetScratchSize();

// --- Wrappers ---
void KZMglGenTextures(int count, unsigned* names);
void KZMglDeleteTextures(int count, const unsigned* names);
void KZMglBindTexture(unsigned target, unsigned name);
// Reads a window rectangle into tightly packed rows. True without an OpenGL
// error. The bool has no effect.
bool KZMglReadPixels(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels, bool = false);
bool KZMglReadPixels2(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels,
                      bool = false);
inline int KZMglGetInternalWidth(int width) { return width; }
// Reads a texture level of the bound texture into tightly packed rows; the
// buffer must hold the level's whole image. Finishes the pipeline before and
// after. True without an OpenGL error.
bool KZMglGetTexImage(unsigned target, int level, unsigned format, unsigned type, void* pixels);

// Clears pending OpenGL errors, so the next glGetError speaks of what follows.
void KZMgl_ClearErrors();

// Bytes per pixel of a format and type pair as stored in memory; 0 for a
// pair this module does not know.
int KZMgl_BytesPerPixel(unsigned format, unsigned type);

// Scope guard for code that moves pixels between memory and OpenGL: sets the
// pack or unpack state for tightly packed rows of `width` pixels of
// `bytesPerPixel` bytes (row length, skips and byte order neutral; the
// alignment the largest of 8, 4, 2, 1 that divides the row's bytes, 1 when
// the pixel size is unknown) and restores the caller's state when it ends.
// The second form moves a part of a larger picture: rows of `rowLength`
// pixels, starting `skipPixels` pixels and `skipRows` rows in.
// Does nothing without a context.
class KZMglPixelStore {
public:
    enum Direction { Pack, Unpack };
    KZMglPixelStore(Direction direction, int width, int bytesPerPixel) :
        KZMglPixelStore(direction, width, bytesPerPixel, 0, 0, 0)
    {
    }
    KZMglPixelStore(Direction direction, int width, int bytesPerPixel, int rowLength, int skipPixels, int skipRows);
    ~KZMglPixelStore();
    KZMglPixelStore(const KZMglPixelStore&) = delete;
    KZMglPixelStore& operator=(const KZMglPixelStore&) = delete;

    // The alignment chosen for rows of `width` pixels of `bytesPerPixel` bytes.
    static int AlignmentFor(int width, int bytesPerPixel);

private:
    Direction direction;
    bool active = false;  // a context was current, so there is state to restore
    int saved[6] = {};    // alignment, row length, skip rows, skip pixels, swap bytes, LSB first
};
