#pragma once
// TKZMGrabTexture: copies a rectangle of the window (a rendered viewport)
// into textures, so that later frames draw it back cheaply instead of
// rendering the scene again. Unless textures of any size are available
// (TVX_GL_NonPowerfTwoSupported), the rectangle is split into power-of-two
// tiles by SubdivideRectToPowerOfTwo.
//
// GUI thread only, with the OpenGL context current; without a context Get
// and the other uploads fail (the grab stays invalid) and Draw draws nothing.
// The texture objects belong to the context that was current at Get.

#include <cstdint>
#include <vector>

#include "core/KZMList.h"

// One tile of a grab: its offset from the rectangle's lower-left corner (y
// upwards), its size (powers of two, at least 32) and its texture (0 until
// created).
struct TKZM_SubDiv_Rect_To_Power_Of_2_Node {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t texture = 0;
};

// Starts false and nothing in the program sets it, so grabs use tiles.
extern bool TVX_GL_NonPowerfTwoSupported;

// Appends to `list` (which then owns the nodes) tiles covering the rectangle
// (x, y, width, height) without overlap: the largest power of two not above
// each side, limited to the largest power of two not above maxWidth /
// maxHeight when those are above 0, at least 32; then the strip to the
// right, the strip above and the corner, each tiled the same way. Tiles reach
// beyond the rectangle only where the minimum of 32 applies. Nothing for an
// empty rectangle.
void SubdivideRectToPowerOfTwo(KZMList<TKZM_SubDiv_Rect_To_Power_Of_2_Node*>& list, int x, int y, int width,
                               int height, int maxWidth, int maxHeight);
// The largest power of two not above n: 0 for n of 0 or less.
int KZMLargestPowerOfTwoNotAbove(int n);

class TKZMGrabTexture {
public:
    TKZMGrabTexture();
    ~TKZMGrabTexture();
    TKZMGrabTexture(const TKZMGrabTexture&) = delete;
    TKZMGrabTexture& operator=(const TKZMGrabTexture&) = delete;

    bool IsValid() const { return valid; }
    void Invalidate() { valid = false; }

    // Grabs the window rectangle whose top-left corner is (x, y), y counted
    // from the top of the window (KZMgl_GetWindowHeight gives the window's
    // height). Textures are made only when the size differs from the last
    // grab; otherwise the window is copied into the existing ones. False
    // (and not valid) without a context, for an empty rectangle or an
    // unknown window height. Leaves the viewport and matrices set to the
    // rectangle.
    bool Get(int x, int y, int width, int height);
    // Draws the grab back at its rectangle; nothing when not valid. Leaves the
    // viewport and matrices set to the rectangle.
    void Draw();
    // Deletes every texture, the pixel copy and the tiles.
    void Clean();

    // Fill the grab from an RGB image in memory (width x height x 3 bytes,
    // rows bottom-up) instead of the window; false (and not valid) without a
    // context, for a null image or an empty size.
    //   Tiles of at most 128 x 128.
    bool AssignPixels(int width, int height, const unsigned char* rgb);
    //   By mode: a pixel copy, one texture (falling back to tiles when the
    //   implementation cannot hold it), or tiles bounded by the largest
    //   texture the implementation takes.
    bool SetFromExternalData(int x, int y, int width, int height, const unsigned char* rgb);

    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;                     // top-left corner, counted from the top of the window
    bool valid = false;
    uint32_t texture = 0;              // the single texture of mode 1
    int32_t mode = 2;                  // 0 pixel copy, 1 one texture of any size, 2 power-of-two tiles
    std::vector<unsigned char> pixels; // RGB copy of mode 0
    KZMList<TKZM_SubDiv_Rect_To_Power_Of_2_Node*> tiles;  // mode 2; owned

private:
    // Sets the viewport to the rectangle and an orthographic projection over it.
    void SetUpRectangle(int lowerLeftY) const;
    // Uploads `rgb` (rows of `imageWidth` pixels) into new tiles of at most
    // `maxTile` a side covering the image; false on an OpenGL error.
    bool UploadTiles(const unsigned char* rgb, int imageWidth, int imageHeight, int maxTile);
    // Uploads `rgb` into the single texture; false on an OpenGL error.
    bool UploadSingle(const unsigned char* rgb, int imageWidth, int imageHeight);
    void DeleteTiles();
};
