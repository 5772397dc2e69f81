/*
 * Holds the brush image, derives the pictures made from it, and prepares the frame that lays it
 * over the model. New pixels enter through CreateBrushFromData, which rebuilds the colourised
 * image, its RGB and alpha parts and the checker. BeforeConsiderTiling turns the tile centre,
 * rotation and image proportions into the matrix and plane aspects the mapping uses, so it has to
 * run after those change. RenderedTileImage is shared by the checker and the rendered tile view,
 * and holds whichever was written last.
 */
#include "tools/brushstate/TVX_BrushTileManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TOS.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_ToolMath.h"
#include "tools/TVX_ToolManager.h"

TVX_BrushTileManager* TVX_GetBrushTileManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->BrushTileManager() : nullptr;
}

namespace brush_tile {

void Identity(float* m) { TVX_ToolMath_Identity(m); }

}  // namespace brush_tile

// TileRotationMatrix has no initial value in the class, so it is set here before
// BeforeConsiderTiling can multiply by it.
TVX_BrushTileManager::TVX_BrushTileManager()
{
    SetName("%s", "TVX_BrushTileManager");
    brush_tile::Identity(TileRotationMatrix);
}

// Resets the mapping settings only; the loaded brush image and MixColorAndTexture stay as they
// are.
void TVX_BrushTileManager::UseDefaultSettings()
{
    TileWidth = TileHeight = 1.0f;
    InverseTileWidth = InverseTileHeight = 1.0f;
    PlaneAspectX = PlaneAspectY = 1.0f;
    PaintMappingStyle = ePaintMapping_ViewportPlane;
    AutoAlignTilingWithViewport = false;
    brush_tile::Identity(TileRotationMatrix);
    std::fill(TileCentre, TileCentre + 3, 0.0f);
    TileRepeat = 1.0f;
    UseCustomMapping = false;
    TileBrushTexture = true;
    FlipBrushTextureX = FlipBrushTextureY = false;
}

TVX_TilingState TVX_BrushTileManager::GetTilingState()
{
    TVX_TilingState state;
    state.paintMappingStyle = PaintMappingStyle;
    std::copy(TileRotationMatrix, TileRotationMatrix + 16, state.rotationMatrix);
    std::copy(TileCentre, TileCentre + 3, state.centre);
    state.width = TileWidth;
    state.height = TileHeight;
    return state;
}

// Restores what GetTilingState saved. The new rotation and centre reach TileProjectionMatrix only
// at the next BeforeConsiderTiling, which replaces the rotation again if
// AutoAlignTilingWithViewport is on.
void TVX_BrushTileManager::SetTilingState(const TVX_TilingState& state)
{
    std::copy(state.rotationMatrix, state.rotationMatrix + 16, TileRotationMatrix);
    std::copy(state.centre, state.centre + 3, TileCentre);
    SetTileWidth(state.width);
    SetTileHeight(state.height);
    SetPaintMappingStyle(static_cast<ePaintMappingStyle>(state.paintMappingStyle));
}

// ---- Images ----

void TVX_BrushTileManager::ComputeColorizedBrushImage()
{
    if (!HasBrushImage || !BrushImage.GetPixels()) return;
    const int w = BrushImage.GetWidth(), h = BrushImage.GetHeight();
    // The final false asks for a copy. The tint and flips below then leave BrushImage untouched,
    // and each rebuild starts from the original colours instead of tinting twice.
    ColorizedImage.CreateWithPixelData(BrushImage.GetPixels(), w, h, 4, false);
    unsigned char* px = ColorizedImage.GetPixels();
    const float* primary = App ? App->PrimaryBrushColor : nullptr;
    const float black[3] = {0, 0, 0};
    if (!primary) primary = black;
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool stencil = tools && tools->UseBrushImageAsStencil;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n && px; ++i) {
        unsigned char* p = px + 4 * i;
        if (stencil) {
            // Brightness becomes opacity, and must be read before the colour is overwritten on the
            // next line. A pixel of (30, 60, 90) gets alpha 180 / 3 = 60 and then takes the
            // primary colour.
            p[3] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
            for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(primary[k] * 255.0f);
        } else if (MixColorAndTexture) {
            // The tint scales each channel and leaves alpha alone: 200 with a primary component of
            // 0.5 gives 100. Components must lie in 0 to 1 for the result to fit a byte.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(p[k] * primary[k]);
        }
    }
    // Swapping stops at half the width, since going further would undo the flip. With w = 5,
    // columns 0 and 1 trade with 4 and 3, and column 2 stays.
    if (FlipBrushTextureX && px)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                std::swap_ranges(px + 4 * (static_cast<size_t>(y) * w + x), px + 4 * (static_cast<size_t>(y) * w + x) + 4,
                                 px + 4 * (static_cast<size_t>(y) * w + (w - 1 - x)));
    if (FlipBrushTextureY && px) {
        const size_t row = 4 * static_cast<size_t>(w);
        std::vector<unsigned char> buffer(row);
        for (int y = 0; y < h / 2; ++y) {
            unsigned char* a = px + row * y;
            unsigned char* b = px + row * (h - 1 - y);
            std::memcpy(buffer.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, buffer.data(), row);
        }
    }
    // The split comes last so that both parts carry the stencil or tint and the flips.
    ColorizedImageRGB.SetDimensions(w, h, 3);
    ColorizedImageAlpha.SetDimensions(w, h, 1);
    unsigned char* rgb = ColorizedImageRGB.GetPixels();
    unsigned char* alpha = ColorizedImageAlpha.GetPixels();
    for (size_t i = 0; i < n && px && rgb && alpha; ++i) {
        std::memcpy(rgb + 3 * i, px + 4 * i, 3);
        alpha[i] = px[4 * i + 3];
    }
}

void TVX_BrushTileManager::UploadColorizedTexture()
{
    if (!HasBrushImage || !KZMGL_HasCurrentContext()) return;
    // The existing texture shows the previous bytes, so it is released before one is made from the
    // current ones.
    ColorizedImage.FreeGLTexture();
    ColorizedImage.MakeGLTexture(1024, 1024);
}

void TVX_BrushTileManager::CreateColorizedBrushImage()
{
    if (!HasBrushImage) return;
    ComputeColorizedBrushImage();
    UploadColorizedTexture();
}

TVX_RenderSetup* r4s_Tiled = nullptr;

unsigned TVX_BrushTileManager::GetBrushTileThumbnailTexture(float* background1, float* background2)
{
    if (!HasBrushImage || !ColorizedImageRGB.GetPixels()) return 0;
    ColorizedImage.GetPixels();
    ColorizedImageAlpha.GetPixels();
    ColorizedImage.MakeThumbnail(background1, background2);
    return ColorizedImage.GetThumbnailTexture();
}

TVX_BrushTileViewImages TVX_BrushTileManager::GetBrushTileViewImages()
{
    TVX_BrushTileViewImages images;
    if (!HasBrushImage || ColorizedImageRGB.GetBytesPerPixel() != 3) return images;
    images.rgb = ColorizedImageRGB.GetPixels();
    images.width = ColorizedImageRGB.GetWidth();
    images.height = ColorizedImageRGB.GetHeight();
    // Alpha is handed out only when its size matches the RGB part, so one pixel index serves both.
    // The pointers refer to the manager's own images, which the next ComputeColorizedBrushImage
    // rewrites.
    if (ColorizedImageAlpha.GetWidth() == images.width && ColorizedImageAlpha.GetHeight() == images.height)
        images.alpha = ColorizedImageAlpha.GetPixels();
    if (App) App->GetBackgroundGridColorsForTextures(images.gridA, images.gridB);
    return images;
}

void TVX_BrushTileManager::ValidateTiledPixels()
{
    // Kept for the whole run: every tile render reuses its images.
    if (!r4s_Tiled) r4s_Tiled = new TVX_RenderSetup();
    if (!TiledPixelsValid) {
        TVX_ViewportManager* viewports = TVX_GetViewportManager();
        TVX_Renderer4 renderer;
        // Defaults are filled in first, because the assignments after this override some of them.
        r4s_Tiled->InitializeDefaults(viewports ? viewports->CurrentViewport() : nullptr);
        r4s_Tiled->ThreadCount = OS.GetNumberOfCPUs();
        r4s_Tiled->RenderType = TVX_RenderType_Software;
        r4s_Tiled->View = 6;
        renderer.RenderImage(r4s_Tiled);
        // The renderer is local and the caller reads the frame straight after, so the render has
        // to finish here.
        renderer.WaitForCompletion();
    }
    TiledPixelsValid = true;
}

TVX_TextureBrushImage* TVX_BrushTileManager::GetRenderedTileBrushImage()
{
    if (!HasBrushImage) return nullptr;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    if (viewport) {
        const TVX_RenderSetup* own = viewport->RenderSetup;
        // Without a render setup the last size counts as 0 x 0, so a viewport of any other size is
        // rendered again.
        const int w = own ? own->ColorImage.width : 0, h = own ? own->ColorImage.height : 0;
        if (viewport->ViewportWidth != w || viewport->ViewportHeight != h) TiledPixelsValid = false;
    }
    ValidateTiledPixels();
    TVX_RenderImage& frame = r4s_Tiled->ColorImage;
    if (frame.width <= 0 || frame.height <= 0 || frame.bytesPerPixel != 4) return nullptr;
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
    // RenderedTileImage takes ownership of the block it is given, while r4s_Tiled keeps its own
    // frame for later renders, hence a separate allocation. The returned image is overwritten by
    // the next call.
    auto* copy = static_cast<unsigned char*>(KZMalloc(bytes));
    if (!copy) return nullptr;
    std::memcpy(copy, frame.GetPixels(), bytes);
    RenderedTileImage.CreateWithPixelData(copy, frame.width, frame.height, 4, true);
    return &RenderedTileImage;
}

void TVX_BrushTileManager::CreateCheckeredBrushImage()
{
    if (!HasBrushImage) return;
    const int w = BrushImage.GetWidth(), h = BrushImage.GetHeight();
    if (!RenderedTileImage.SetDimensions(w, h, 4)) return;
    unsigned char* px = RenderedTileImage.GetPixels();
    for (int y = 0; y < h && px; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = px + 4 * (static_cast<size_t>(y) * w + x);
            // Integer division numbers the squares, and an even sum is black. Pixel (20, 5) gives
            // 1 + 0 and is white; (20, 20) gives 1 + 1 and is black.
            unsigned char c = ((x / 16) + (y / 16)) % 2 == 0 ? 0 : 255;
            p[0] = p[1] = p[2] = c;
            p[3] = 255;
        }
}

bool TVX_BrushTileManager::CreateBrushFromData(unsigned char* pixels, int width, int height, int channels,
                                               TVX_TextureBrushImage* target)
{
    // Height must not be zero, as it is the divisor here.
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The target gets its copy while the block still belongs to the caller. Once BrushImage adopts
    // it below, the caller must not free it.
    if (target && target != &BrushImage) {
        target->CreateWithPixelData(pixels, width, height, static_cast<char>(channels), false);
        target->brushName.clear();
    }
    BrushImage.CreateWithPixelData(pixels, width, height, static_cast<char>(channels), true);
    BrushTextureAspect = aspect;
    // This must be set before the two rebuilds below, since both return at once while it is false.
    HasBrushImage = true;
    TiledPixelsValid = false;
    CreateColorizedBrushImage();
    CreateCheckeredBrushImage();
    return true;
}

// ---- Mapping state ----

float TVX_BrushTileManager::GetBrushTextureAspect()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    auto* brush = tools ? dynamic_cast<TVX_PaintBrushKind*>(tools->currentTool) : nullptr;
    // A tiling brush gets 1, because its image's proportions enter through the plane aspects
    // instead. A stamping brush with an 800 x 400 image gets 2.
    if (brush && brush->UseBrushImage() && !brush->UseBrushTiling()) return std::max(BrushTextureAspect, 0.001f);
    return 1.0f;
}

bool TVX_BrushTileManager::UseBrushTiling()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The tile set-up tool and this display mode turn tiling on even without a brush image.
    // Otherwise the current paint brush's own choice replaces TileBrushTexture, and an image is
    // required.
    if (tools && tools->currentTool && tools->currentTool == tools->tileSetupTool) return true;
    if (viewports && viewports->GetSpecialDisplayMode() == 2) return true;
    bool tile = TileBrushTexture;
    if (auto* brush = tools ? dynamic_cast<TVX_PaintBrushKind*>(tools->currentTool) : nullptr)
        tile = brush->UseBrushTiling();
    return tile && HasBrushImage;
}

void TVX_BrushTileManager::BeforeConsiderTiling(TVX_Viewport* viewport)
{
    UseCustomMapping = false;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The rotation comes from the current viewport, not from the argument, and is stored, so it
    // remains after auto-alignment is switched off.
    if (AutoAlignTilingWithViewport && viewports && viewports->CurrentViewport())
        std::copy(viewports->CurrentViewport()->RotationMatrix, viewports->CurrentViewport()->RotationMatrix + 16,
                  TileRotationMatrix);
    // T(-centre) then the rotation: the rotation's rows, translated.
    float t[16];
    brush_tile::Identity(t);
    t[12] = -TileCentre[0];
    t[13] = -TileCentre[1];
    t[14] = -TileCentre[2];
    // With points as row vectors, elements 12 to 14 hold the translation, so TileCentre lands on
    // the origin before the rotation applies. A centre of (2, 0, 0) with an identity rotation
    // gives -2 in element 12.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += t[4 * i + k] * TileRotationMatrix[4 * k + j];
            TileProjectionMatrix[4 * i + j] = sum;
        }
    // Reset on every call: for an image no wider than it is high, PlaneAspectY is only multiplied
    // below and would otherwise grow from call to call.
    PlaneAspectX = PlaneAspectY = 1.0f;
    if (HasBrushImage && PaintMappingStyle == ePaintMapping_ViewportPlane) {
        const int w = BrushImage.GetWidth(), h = BrushImage.GetHeight();
        if (w != 0 && h != 0) {
            // The longer side sets the ratio. An 800 x 400 image gives PlaneAspectY 2, which a
            // viewport Aspect of 1.5 raises to 3; a 400 x 800 image gives PlaneAspectX 2.
            if (w > h)
                PlaneAspectY = static_cast<float>(w) / static_cast<float>(h);
            else
                PlaneAspectX = static_cast<float>(h) / static_cast<float>(w);
            // Square brush pixels on screen.
            if (viewport) PlaneAspectY *= viewport->Aspect;
        }
    }
}
