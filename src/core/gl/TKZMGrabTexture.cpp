/*
 * Keeps a rectangle of the window, or an RGB picture supplied by the caller, and draws it back at
 * its place. The field `mode` selects the storage: 0 holds bytes in `pixels`, 1 a single texture
 * of the exact size, 2 a list of power-of-two tiles. Get, AssignPixels and SetFromExternalData
 * fill that storage and set `valid`, and Draw does nothing until one of them has succeeded.
 * Positions count from the top of the window, so both Get and Draw convert them with the current
 * window height.
 */
#include "core/gl/TKZMGrabTexture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/gl/KZMglut.h"

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

// Read when a TKZMGrabTexture is constructed; changing it later does not alter the mode of objects
// that already exist.
bool TVX_GL_NonPowerfTwoSupported = false;

namespace {

// Tiles of AssignPixels are at most this side.
constexpr int kAssignedTileSide = 128;

// Texture parameters of every grab texture: modulate, clamped, nearest.
void SetGrabTextureParameters()
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // The default minifying filter needs mipmaps. These textures have only level 0, so without
    // this line they would be incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// A new texture name bound to GL_TEXTURE_2D with the grab parameters; 0 when none could be made.
GLuint NewGrabTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    SetGrabTextureParameters();
    return name;
}

int MaxTextureSize()
{
    // Stays 0 if the query fails. SubdivideRectToPowerOfTwo takes 0 as no limit, and
    // SetFromExternalData then passes over the single texture.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// The textured quad (0, 0)-(right, top) with texture coordinates 0..s, 0..t, in the current modelview.
void TexturedQuad(float left, float bottom, float right, float top, float s, float t)
{
    // Each corner from (left, bottom) to (right, top) gets its matching texture corner. Values of
    // s or t below 1 leave out the part of a tile that lies beyond the picture.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, bottom);
    glTexCoord2f(s, 0.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(s, t);
    glVertex2f(right, top);
    glTexCoord2f(0.0f, t);
    glVertex2f(left, top);
    glEnd();
}

}  // namespace

// Comparing with n / 2 keeps the doubling from overflowing for large n. For 100 the half is 50, so
// 32 still doubles to 64 and the loop stops there.
int KZMLargestPowerOfTwoNotAbove(int n)
{
    if (n <= 0) return 0;
    int power = 1;
    while (power <= n / 2) power *= 2;
    return power;
}

// Places the largest tile that fits at the lower left, then recurses into the strip to its right,
// the strip above it and the corner between them. The nodes are allocated here and appended; the
// owner of the list deletes them.
void SubdivideRectToPowerOfTwo(KZMList<TKZM_SubDiv_Rect_To_Power_Of_2_Node*>& list, int x, int y, int width,
                               int height, int maxWidth, int maxHeight)
{
    if (width <= 0 || height <= 0) return;
    int tileWidth = KZMLargestPowerOfTwoNotAbove(width);
    if (maxWidth > 0) tileWidth = std::min(tileWidth, KZMLargestPowerOfTwoNotAbove(maxWidth));
    int tileHeight = KZMLargestPowerOfTwoNotAbove(height);
    if (maxHeight > 0) tileHeight = std::min(tileHeight, KZMLargestPowerOfTwoNotAbove(maxHeight));
    // The lower bound of 32 stops thin remainders from breaking into many tiny tiles, at the price
    // of tiles that reach past the rectangle. A width of 100 becomes 64 + 32 + 32 = 128, so users
    // of the tiles must cut off the last 28 columns.
    tileWidth = std::max(tileWidth, 32);
    tileHeight = std::max(tileHeight, 32);

    auto* node = new TKZM_SubDiv_Rect_To_Power_Of_2_Node;
    node->x = x;
    node->y = y;
    node->width = tileWidth;
    node->height = tileHeight;
    list.Append(node);

    // Zero or negative when the tile covers the whole side, which ends the recursion in that
    // direction.
    const int right = width - tileWidth;
    const int upper = height - tileHeight;
    if (right > 0) SubdivideRectToPowerOfTwo(list, x + tileWidth, y, right, tileHeight, maxWidth, maxHeight);
    if (upper > 0) SubdivideRectToPowerOfTwo(list, x, y + tileHeight, tileWidth, upper, maxWidth, maxHeight);
    if (right > 0 && upper > 0)
        SubdivideRectToPowerOfTwo(list, x + tileWidth, y + tileHeight, right, upper, maxWidth, maxHeight);
}

TKZMGrabTexture::TKZMGrabTexture() : mode(TVX_GL_NonPowerfTwoSupported ? 1 : 2) {}

TKZMGrabTexture::~TKZMGrabTexture()
{
    Clean();
}

// The nodes are freed even without a context; only the OpenGL names need one to be deleted.
void TKZMGrabTexture::DeleteTiles()
{
    const bool context = KZMGL_HasCurrentContext();
    for (TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : tiles.items) {
        if (context && tile->texture) glDeleteTextures(1, &tile->texture);
        delete tile;
    }
    tiles.Clear();
}

// Leaves position, size and mode alone. Get therefore cannot rely on an unchanged size alone to
// know that its tiles still exist.
void TKZMGrabTexture::Clean()
{
    if (texture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &texture);
    texture = 0;
    pixels.clear();
    pixels.shrink_to_fit();
    DeleteTiles();
}

// Makes one unit equal one pixel, with (0, 0) at the rectangle's lower left corner. Viewport and
// matrices are replaced and not restored, and the model-view matrix is left current.
void TKZMGrabTexture::SetUpRectangle(int lowerLeftY) const
{
    glViewport(x, lowerLeftY, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool TKZMGrabTexture::Get(int grabX, int grabY, int grabWidth, int grabHeight)
{
    valid = false;
    const int windowHeight = KZMgl_GetWindowHeight();
    if (!KZMGL_HasCurrentContext() || grabWidth <= 0 || grabHeight <= 0 || windowHeight <= 0) return false;

    bool rebuild = grabWidth != width || grabHeight != height;
    // Has to run before the new size is stored: the textures kept so far have the old size, and
    // the sub-image copies below rely on an exact match.
    if (rebuild) Clean();
    x = grabX;
    y = grabY;
    width = grabWidth;
    height = grabHeight;
    // OpenGL counts rows from the bottom. In a window 600 high, a rectangle with y 50 and height
    // 100 starts at row 450.
    const int lowerLeftY = windowHeight - y - height;

    if (mode == 0) {
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
        if (!KZMglReadPixels(x, lowerLeftY, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data())) return false;
        valid = true;
        return true;
    }

    SetUpRectangle(lowerLeftY);
    glEnable(GL_TEXTURE_2D);
    KZMgl_ClearErrors();
    if (mode == 1) {
        if (texture == 0) {
            texture = NewGrabTexture();
            if (texture == 0) {
                glDisable(GL_TEXTURE_2D);
                return false;
            }
            // The first copy also allocates the texture's storage; later grabs of the same size
            // only overwrite it.
            glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x, lowerLeftY, width, height, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, lowerLeftY, width, height);
        }
    } else {
        // Covers a same-size grab after Clean has emptied the list.
        if (tiles.IsEmpty()) rebuild = true;
        if (rebuild) {
            DeleteTiles();
            const int maximum = MaxTextureSize();
            SubdivideRectToPowerOfTwo(tiles, 0, 0, width, height, maximum, maximum);
        }
        for (TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : tiles.items) {
            // Tile positions are relative to the rectangle's lower left corner, so they add
            // directly to the OpenGL window position.
            const int sourceX = x + tile->x;
            const int sourceY = lowerLeftY + tile->y;
            if (tile->texture == 0) {
                tile->texture = NewGrabTexture();
                if (tile->texture == 0) break;  // reported by the error check below
                glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, sourceX, sourceY, tile->width, tile->height, 0);
            } else {
                glBindTexture(GL_TEXTURE_2D, tile->texture);
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sourceX, sourceY, tile->width, tile->height);
            }
        }
    }
    glDisable(GL_TEXTURE_2D);
    valid = glGetError() == GL_NO_ERROR;
    // A name that could not be made need not leave an OpenGL error, so the tiles are checked as
    // well. The next grab of the same size tries again for tiles that still have no texture.
    for (const TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : tiles.items)
        if (tile->texture == 0) valid = false;
    return valid;
}

void TKZMGrabTexture::Draw()
{
    if (!valid || !KZMGL_HasCurrentContext()) return;
    const int windowHeight = KZMgl_GetWindowHeight();
    // Sets the front diffuse material to white through glColor4f, then switches tracking off so
    // that the material keeps it. The white current colour also matters below: GL_MODULATE
    // multiplies the texture by it.
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_COLOR_MATERIAL);
    // Worked out afresh at each draw, so the picture keeps its distance from the top when the
    // window height changes.
    SetUpRectangle(windowHeight - y - height);

    if (mode == 0) {
        KZMglRasterPos2f_For_DrawPixels(0.0f, 0.0f);
        KZMglDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return;
    }
    glEnable(GL_TEXTURE_2D);
    // The environment belongs to the texture unit, not the texture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (mode == 1) {
        glBindTexture(GL_TEXTURE_2D, texture);
        TexturedQuad(0.0f, 0.0f, float(width), float(height), 1.0f, 1.0f);
    } else {
        for (const TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : tiles.items) {
            // Cuts the tile at the picture's edge. A 32 wide tile at x 96 in a picture 100 wide
            // ends at 100, and its s runs only to 4 / 32 = 0.125.
            const int right = std::min(tile->x + tile->width, width);
            const int top = std::min(tile->y + tile->height, height);
            if (right <= tile->x || top <= tile->y) continue;
            glBindTexture(GL_TEXTURE_2D, tile->texture);
            TexturedQuad(float(tile->x), float(tile->y), float(right), float(top),
                         float(right - tile->x) / float(tile->width), float(top - tile->y) / float(tile->height));
        }
    }
    glDisable(GL_TEXTURE_2D);
}

bool TKZMGrabTexture::UploadTiles(const unsigned char* rgb, int imageWidth, int imageHeight, int maxTile)
{
    DeleteTiles();
    SubdivideRectToPowerOfTwo(tiles, 0, 0, imageWidth, imageHeight, maxTile, maxTile);
    KZMgl_ClearErrors();
    for (TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : tiles.items) {
        tile->texture = NewGrabTexture();
        // Allocates the full tile without data, because the picture may cover only part of it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tile->width, tile->height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        // Only the part inside the image is sent, straight from the image's rows.
        const int partWidth = std::min(tile->width, imageWidth - tile->x);
        const int partHeight = std::min(tile->height, imageHeight - tile->y);
        // The row length and skips let OpenGL pick the tile out of the whole picture without a
        // copy. For a tile at (64, 32) in a picture 100 wide, reading starts at byte (32 * 100 +
        // 64) * 3 = 9792. The store ends with each pass, so every tile starts from the caller's
        // state.
        KZMglPixelStore store(KZMglPixelStore::Unpack, partWidth, 3, imageWidth, tile->x, tile->y);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, partWidth, partHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    }
    return glGetError() == GL_NO_ERROR;
}

bool TKZMGrabTexture::UploadSingle(const unsigned char* rgb, int imageWidth, int imageHeight)
{
    if (texture) glDeleteTextures(1, &texture);
    // Old errors must go first, as an error found below is taken as a failed upload and discards
    // the texture.
    KZMgl_ClearErrors();
    texture = NewGrabTexture();
    KZMglPixelStore store(KZMglPixelStore::Unpack, imageWidth, 3);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, imageWidth, imageHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    // Leaves no half-made texture behind, so the caller can fall back to tiles.
    glDeleteTextures(1, &texture);
    texture = 0;
    return false;
}

bool TKZMGrabTexture::AssignPixels(int imageWidth, int imageHeight, const unsigned char* rgb)
{
    valid = false;
    if (!KZMGL_HasCurrentContext() || !rgb || imageWidth <= 0 || imageHeight <= 0) return false;
    Clean();
    width = imageWidth;
    height = imageHeight;
    // Tiles are used whatever mode the object had, and the mode stays 2 for later grabs too.
    mode = 2;
    valid = UploadTiles(rgb, imageWidth, imageHeight, kAssignedTileSide);
    return valid;
}

bool TKZMGrabTexture::SetFromExternalData(int grabX, int grabY, int imageWidth, int imageHeight,
                                          const unsigned char* rgb)
{
    valid = false;
    if (!KZMGL_HasCurrentContext() || !rgb || imageWidth <= 0 || imageHeight <= 0) return false;
    Clean();
    x = grabX;
    y = grabY;
    width = imageWidth;
    height = imageHeight;
    const int maximum = MaxTextureSize();
    if (mode == 0) {
        // Copies the bytes, so in this mode the caller's buffer is not needed after the call.
        pixels.assign(rgb, rgb + size_t(width) * size_t(height) * 3);
        valid = true;
        return true;
    }
    if (mode == 1) {
        if (width <= maximum && height <= maximum && UploadSingle(rgb, width, height)) {
            valid = true;
            return true;
        }
        // Reached when the picture is larger than the texture limit or the single upload failed.
        // The change is lasting: later calls on this object use tiles as well.
        mode = 2;
    }
    valid = UploadTiles(rgb, width, height, maximum);
    return valid;
}
