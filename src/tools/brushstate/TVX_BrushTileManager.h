#pragma once
// TVX_BrushTileManager: the brush image (the picture a paint brush lays down
// instead of a flat colour), its colourised working copy, and the tiling
// frame that decides which point of the brush image falls on which point of
// the model (the mapping of TVX_BrushTileMapping.h, which this manager is and
// prepares for every frame and every stroke).
//
// Threads: the mapping operations only read the manager and the viewport and
// are called from render node threads and paint workers at once; everything
// that writes the state (BeforeConsiderTiling, setters, loaders) runs on the
// GUI thread before those threads start. CreateColorizedBrushImage computes
// its bytes without OpenGL; the texture upload is a separate step that does
// nothing without a context.

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMMath.h"
#include "render/TVX_RenderHooks.h"
#include "scene/TVX_TextureBrushImage.h"
#include "tools/brushstate/TVX_BrushTileMapping.h"

class TVX_Mesh;
class TVX_RenderSetup;
class TVX_Viewport;

// The render setup of the tile renders: made at the first, kept until the
// process ends. GUI thread.
extern TVX_RenderSetup* r4s_Tiled;

class TVX_BrushTileManager : public virtual TVX_Manager,
                             public virtual TVX_ToolManager_Aware,
                             public virtual TVX_ViewportManager_Aware,
                             public virtual TVX_SymmetryManager_Aware,
                             public TVX_BrushTiling,
                             public TVX_BrushTileViewSource,
                             public TVX_BrushTileMapping {
public:
    TVX_BrushTileManager();

    // The tiling defaults (tile 1 x 1, identity frame at the origin, repeat 1,
    // tiling on, no flips, viewport-plane style).
    void UseDefaultSettings() override;

    // ---- Images ----
    TVX_TextureBrushImage* GetCurrentTextureBrushImage() { return HasBrushImage ? &BrushImage : nullptr; }
    TVX_TextureBrushImage* GetCurrentColorizeTextureBrushImage() { return HasBrushImage ? &ColorizedImage : nullptr; }
    TVX_TextureBrushImage* GetCurrentColorizeTextureBrushImageRGB() { return HasBrushImage ? &ColorizedImageRGB : nullptr; }
    TVX_TextureBrushImage* GetCurrentColorizeTextureBrushImageAlpha()
    {
        return HasBrushImage ? &ColorizedImageAlpha : nullptr;
    }
    // Rebuilds the colourised image and its RGB and alpha parts (stencil or
    // tint by the primary colour, flips), then uploads its texture.
    void CreateColorizedBrushImage();
    // The bytes of CreateColorizedBrushImage, without any OpenGL.
    void ComputeColorizedBrushImage();
    // The colourised image's texture made again (at most 1024 x 1024);
    // nothing without a context.
    void UploadColorizedTexture();
    // RenderedTileImage becomes a 16-pixel black and white checker of the
    // brush image's size.
    void CreateCheckeredBrushImage();
    // The manager adopts `pixels` (a KZMalloc block of width x height x 4) as
    // the brush image; `target` receives a copy.
    bool CreateBrushFromData(unsigned char* pixels, int width, int height, int channels,
                             TVX_TextureBrushImage* target);
    void InvalidateTiledPixels() { TiledPixelsValid = false; }
    // Renders the current viewport in the brush tile view (software, one
    // worker per processor) into r4s_Tiled, unless the last render is still
    // valid; waits for the frame. GUI thread.
    void ValidateTiledPixels();
    // The current viewport as the brush tile view draws it, copied into
    // RenderedTileImage (4 bytes a pixel, rows bottom-up); rendered again
    // when invalid or when the viewport's size changed since its last
    // software frame. Null without a brush image. GUI thread.
    TVX_TextureBrushImage* GetRenderedTileBrushImage();
    // What the brush tile view draws: the colourised image's RGB and alpha
    // parts and the application's grid colours. GUI thread.
    TVX_BrushTileViewImages GetBrushTileViewImages() override;
    // The colourised image's thumbnail texture (MakeThumbnail), or 0.
    unsigned GetBrushTileThumbnailTexture(float* background1, float* background2) override;

    // ---- Mapping state ----
    // The brush image's aspect for a stamping paint brush (at least 0.001), else 1.
    float GetBrushTextureAspect();
    bool UseBrushTiling();
    // Prepares the frame matrix and plane aspects for a frame or a stroke.
    void BeforeConsiderTiling(TVX_Viewport* viewport);
    TVX_TilingState GetTilingState() override;
    void SetTilingState(const TVX_TilingState& state) override;

    // The brush tile view's mapping of one point: the mapping's own.
    void GetTiledUVMapForVertex(const TVX_Viewport* viewport, TVX_Vector3& out, const TVX_Vector3& position,
                                const TVX_Vector3& reference, int vertex) const override
    {
        TVX_BrushTileMapping::GetTiledUVMapForVertex(viewport, out, position, reference, vertex);
    }

    // ---- Fields ----
    bool TiledPixelsValid = false;
    float BrushTextureAspect = 1.0f;
    bool HasBrushImage = false;
    TVX_TextureBrushImage BrushImage;
    TVX_TextureBrushImage ColorizedImage;
    TVX_TextureBrushImage ColorizedImageRGB;
    TVX_TextureBrushImage ColorizedImageAlpha;
    TVX_TextureBrushImage RenderedTileImage;
    bool MixColorAndTexture = false;
    bool AutoAlignTilingWithViewport = false;
    float TileRotationMatrix[16];
    float TileCentre[3] = {0, 0, 0};
    bool TileBrushTexture = true;
    bool FlipBrushTextureX = false;
    bool FlipBrushTextureY = false;
};

// The hub's brush tile manager; null while there is none.
TVX_BrushTileManager* TVX_GetBrushTileManager();
