/*
 * Holds the brush picture and works out where points on a mesh fall in it. CreateBrushFromData
 * stores the pixels, then derives the tinted and flipped copy, its separate colour and alpha
 * planes, the GL texture and a checkerboard. For mapping, BeforeConsiderTiling must run first: it
 * builds the frame matrix and plane aspects that the const mapping methods only read.
 * GetTiledUVMapForVertex then picks viewport plane, fixed plane, cylinder or sphere, and the
 * triangle methods pass one shared reference point so the three corners agree across the angular
 * seam. A rendered tile image is made on demand and kept until TiledPixelsValid is cleared.
 */
#include "tools/TVX_BrushTileManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/KZMMemory.h"
#include "core/KZMglut.h"
#include "core/TOS.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_SymmetryManager.h"
#include "tools/TVX_ToolMath.h"
#include "tools/TVX_ToolManager.h"

TVX_BrushTileManager* TVX_GetBrushTileManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->BrushTileManager() : nullptr;
}

namespace brush_tile {

constexpr float kTiny = 1e-30f;
constexpr double kTwoPi = 2.0 * M_PI;

void Identity(float* m) { TVX_ToolMath_Identity(m); }

TVX_Vector3 Transform(const float* m, const TVX_Vector3& p) { return TVX_ToolMath_Transform(m, p); }

// Answers 0 for a near-zero size instead of infinity, so in the fixed plane a tile width of 0 puts
// every point at 0.5 * TileRepeat.
float Reciprocal(float v) { return std::fabs(v) > kTiny ? 1.0f / v : 0.0f; }

// The angle about the frame's y axis: 0 along -z, pi along +z, the side with
// negative x carrying 0..pi. False on the axis (angle 0).
bool AngleAroundY(const TVX_Vector3& q, double& theta)
{
    // For q = (-1, 0, 0) a is 0 and b is 1, giving pi / 2; for (1, 0, 0) b is -1 and the angle
    // becomes 3 pi / 2.
    double a = -q.z, b = -q.x;
    double rho = std::sqrt(a * a + b * b);
    if (rho <= kTiny) {
        theta = 0.0;
        return false;
    }
    // The clamp absorbs rounding, since acos of a value just above 1 is NaN. As acos covers only
    // half a turn, the sign of b picks the other half.
    theta = std::acos(std::clamp(a / rho, -1.0, 1.0));
    if (b < 0.0) theta = kTwoPi - theta;
    return true;
}

// Keeps the corners of one polygon on the same turn as the reference.
double Seam(double theta, double reference)
{
    // With theta 0.1 and reference 6.2 the gap exceeds half a turn, so theta becomes about 6.38.
    // The result may leave 0..2 pi; otherwise the polygon would stretch backwards across the whole
    // picture.
    if (std::fabs(reference - theta) > M_PI) theta += reference > theta ? kTwoPi : -kTwoPi;
    return theta;
}

}  // namespace brush_tile

TVX_BrushTileManager::TVX_BrushTileManager()
{
    SetName("%s", "TVX_BrushTileManager");
    brush_tile::Identity(TileRotationMatrix);
    brush_tile::Identity(TileProjectionMatrix);
    brush_tile::Identity(CustomMappingMatrix);
}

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

void TVX_BrushTileManager::SetTileWidth(float width)
{
    // Width and inverse must change together, because the mapping scales by the stored inverse.
    TileWidth = width;
    InverseTileWidth = brush_tile::Reciprocal(width);
}

void TVX_BrushTileManager::SetTileHeight(float height)
{
    TileHeight = height;
    InverseTileHeight = brush_tile::Reciprocal(height);
}

TVX_TilingState TVX_BrushTileManager::GetTilingState()
{
    // The snapshot covers style, rotation, centre and size; repeat, flips and automatic alignment
    // are not part of it.
    TVX_TilingState state;
    state.paintMappingStyle = PaintMappingStyle;
    std::copy(TileRotationMatrix, TileRotationMatrix + 16, state.rotationMatrix);
    std::copy(TileCentre, TileCentre + 3, state.centre);
    state.width = TileWidth;
    state.height = TileHeight;
    return state;
}

void TVX_BrushTileManager::SetTilingState(const TVX_TilingState& state)
{
    std::copy(state.rotationMatrix, state.rotationMatrix + 16, TileRotationMatrix);
    std::copy(state.centre, state.centre + 3, TileCentre);
    // The setters are used so that the inverses follow the restored sizes.
    SetTileWidth(state.width);
    SetTileHeight(state.height);
    SetPaintMappingStyle(static_cast<ePaintMappingStyle>(state.paintMappingStyle));
}

// ---- Images ----

void TVX_BrushTileManager::ComputeColorizedBrushImage()
{
    if (!HasBrushImage || !BrushImage.GetPixels()) return;
    const int w = BrushImage.GetWidth(), h = BrushImage.GetHeight();
    // Each call starts again from BrushImage, whose own pixels must stay untouched, or tint and
    // flips would pile up from call to call.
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
            // Alpha has to be taken before the colour is overwritten: (200, 100, 60) gives alpha
            // 120. The stencil takes precedence over mixing, and primary must lie in 0..1 to fit a
            // byte.
            p[3] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
            for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(primary[k] * 255.0f);
        } else if (MixColorAndTexture) {
            for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(p[k] * primary[k]);
        }
    }
    // Swapping stops at half the width, as going on would undo it; at width 5 columns 0 and 4,
    // then 1 and 3, trade places and column 2 stays.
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
    // The planes are split off last so that they carry the tint and flips too.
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
    // Only this step needs a GL context; the pixel work runs without one and has to come first, as
    // the texture is made from the finished ColorizedImage.
    if (!HasBrushImage || !KZMGL_HasCurrentContext()) return;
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
    // Without a three-byte picture the caller gets the default-constructed result. Otherwise the
    // pointers lead into the manager's own images and are good only until those are rebuilt.
    if (!HasBrushImage || ColorizedImageRGB.GetBytesPerPixel() != 3) return images;
    images.rgb = ColorizedImageRGB.GetPixels();
    images.width = ColorizedImageRGB.GetWidth();
    images.height = ColorizedImageRGB.GetHeight();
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
        r4s_Tiled->InitializeDefaults(viewports ? viewports->CurrentViewport() : nullptr);
        r4s_Tiled->ThreadCount = OS.GetNumberOfCPUs();
        r4s_Tiled->RenderType = TVX_RenderType_Software;
        r4s_Tiled->View = 6;
        renderer.RenderImage(r4s_Tiled);
        // The wait has to come before the renderer goes out of scope and before the flag declares
        // the pixels valid.
        renderer.WaitForCompletion();
    }
    TiledPixelsValid = true;
}

// The result points to RenderedTileImage, which the next call and CreateCheckeredBrushImage
// overwrite, so callers must not rely on its contents for long.
TVX_TextureBrushImage* TVX_BrushTileManager::GetRenderedTileBrushImage()
{
    if (!HasBrushImage) return nullptr;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    if (viewport) {
        const TVX_RenderSetup* own = viewport->RenderSetup;
        const int w = own ? own->ColorImage.width : 0, h = own ? own->ColorImage.height : 0;
        // A viewport whose size differs from its own colour image makes the stored tiles stale
        // even when the flag is set; a missing render setup counts as 0 by 0.
        if (viewport->ViewportWidth != w || viewport->ViewportHeight != h) TiledPixelsValid = false;
    }
    ValidateTiledPixels();
    TVX_RenderImage& frame = r4s_Tiled->ColorImage;
    if (frame.width <= 0 || frame.height <= 0 || frame.bytesPerPixel != 4) return nullptr;
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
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
            // Squares are 16 pixels wide: (15, 0) is black, (16, 0) is white, and (16, 16) sums to
            // 2 and is black again.
            unsigned char c = ((x / 16) + (y / 16)) % 2 == 0 ? 0 : 255;
            p[0] = p[1] = p[2] = c;
            p[3] = 255;
        }
}

bool TVX_BrushTileManager::CreateBrushFromData(unsigned char* pixels, int width, int height, int channels,
                                               TVX_TextureBrushImage* target)
{
    // Width over height, so 512 by 256 gives 2; a height of 0 has no usable aspect and must not
    // reach this.
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (target && target != &BrushImage) {
        target->CreateWithPixelData(pixels, width, height, static_cast<char>(channels), false);
        target->brushName.clear();
    }
    BrushImage.CreateWithPixelData(pixels, width, height, static_cast<char>(channels), true);
    BrushTextureAspect = aspect;
    // Must be set before the two Create calls below, which return at once without it. Clearing
    // TiledPixelsValid makes the next request render the new picture.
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
    // The picture's shape matters only where it is used untiled; for other tools and brushes the
    // aspect is 1. The floor keeps the result above zero.
    if (brush && brush->UseBrushImage() && !brush->UseBrushTiling()) return std::max(BrushTextureAspect, 0.001f);
    return 1.0f;
}

bool TVX_BrushTileManager::UseBrushTiling()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The tile setup tool and display mode 2 answer true even with no image loaded; past them, a
    // paint brush's own answer replaces the TileBrushTexture switch.
    if (tools && tools->currentTool && tools->currentTool == tools->tileSetupTool) return true;
    if (viewports && viewports->GetSpecialDisplayMode() == 2) return true;
    bool tile = TileBrushTexture;
    if (auto* brush = tools ? dynamic_cast<TVX_PaintBrushKind*>(tools->currentTool) : nullptr)
        tile = brush->UseBrushTiling();
    return tile && HasBrushImage;
}

void TVX_BrushTileManager::BeforeConsiderTiling(TVX_Viewport* viewport)
{
    // Custom mapping is switched off here, so a caller that wants it must set it after this call.
    UseCustomMapping = false;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The copied rotation replaces the stored one, so it remains after automatic alignment is
    // switched off.
    if (AutoAlignTilingWithViewport && viewports && viewports->CurrentViewport())
        std::copy(viewports->CurrentViewport()->RotationMatrix, viewports->CurrentViewport()->RotationMatrix + 16,
                  TileRotationMatrix);
    // T(-centre) then the rotation: the rotation's rows, translated.
    float t[16];
    brush_tile::Identity(t);
    t[12] = -TileCentre[0];
    t[13] = -TileCentre[1];
    t[14] = -TileCentre[2];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += t[4 * i + k] * TileRotationMatrix[4 * k + j];
            TileProjectionMatrix[4 * i + j] = sum;
        }
    PlaneAspectX = PlaneAspectY = 1.0f;
    if (HasBrushImage && PaintMappingStyle == ePaintMapping_ViewportPlane) {
        const int w = BrushImage.GetWidth(), h = BrushImage.GetHeight();
        if (w != 0 && h != 0) {
            // A 400 by 200 picture gets PlaneAspectY 2 and so repeats twice as often vertically,
            // which keeps its flat shape; a square one takes the else branch with factor 1.
            if (w > h)
                PlaneAspectY = static_cast<float>(w) / static_cast<float>(h);
            else
                PlaneAspectX = static_cast<float>(h) / static_cast<float>(w);
            // Square brush pixels on screen.
            if (viewport) PlaneAspectY *= viewport->Aspect;
        }
    }
}

// ---- Mapping ----

TVX_Vector3 TVX_BrushTileManager::ToFrame(const TVX_Vector3& p) const
{
    return brush_tile::Transform(TileProjectionMatrix, p);
}

void TVX_BrushTileManager::VectorToBrushSpace(const TVX_Viewport* viewport, TVX_Vector3& out,
                                              const TVX_Vector3& position) const
{
    TVX_Vector3 s = viewport ? brush_tile::Transform(viewport->CombinedMatrix, position) : position;
    // Maps -1..1 to 0..1; with TileRepeat 2 and aspect 1 the range widens to -0.5..1.5, so repeats
    // grow from the middle of the view.
    out.x = (TileRepeat * s.x * PlaneAspectX + 1.0f) / 2.0f;
    out.y = (TileRepeat * s.y * PlaneAspectY + 1.0f) / 2.0f;
    out.z = 0.5f;
}

bool TVX_BrushTileManager::GetCylindricalCoordsFromPoint(float& angle, float& height, float& radius,
                                                         const TVX_Vector3& q) const
{
    double theta = 0.0;
    bool offAxis = brush_tile::AngleAroundY(q, theta);
    angle = static_cast<float>(theta);
    // Height is measured from half a tile above the frame's origin. The point must already be in
    // the frame, as ToFrame is not applied here.
    height = q.y - 0.5f * TileHeight;
    radius = std::sqrt(q.x * q.x + q.z * q.z);
    return offAxis;
}

bool TVX_BrushTileManager::ConvertVertexToCylindricalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                                                 const TVX_Vector3& reference, float* radius) const
{
    TVX_Vector3 q = ToFrame(point), r = ToFrame(reference);
    double theta = 0.0, thetaR = 0.0;
    bool offAxis = brush_tile::AngleAroundY(q, theta);
    bool referenceOffAxis = brush_tile::AngleAroundY(r, thetaR);
    // A point on the axis has no real angle, so its 0 is neither shifted nor used to shift
    // another.
    if (offAxis && referenceOffAxis) theta = brush_tile::Seam(theta, thetaR);
    // Half a turn gives 0.5 before repeating, and a corner moved by Seam can land past 1 or below
    // 0.
    out.x = static_cast<float>(theta / brush_tile::kTwoPi) * TileRepeat;
    out.y = (q.y - 0.5f * TileHeight) * InverseTileHeight * TileRepeat;
    out.z = 0.0f;
    if (radius) *radius = std::sqrt(q.x * q.x + q.z * q.z);
    return offAxis;
}

bool TVX_BrushTileManager::GetSphericalCoordsFromPoint(float& angle, float& elevation, float& radius,
                                                       const TVX_Vector3& q) const
{
    radius = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (radius <= brush_tile::kTiny) {
        angle = elevation = 0.0f;
        return false;
    }
    double theta = 0.0;
    // The answer is not needed: a point on the y axis is still valid here, with angle 0 and a
    // well-defined elevation.
    brush_tile::AngleAroundY(q, theta);
    angle = static_cast<float>(theta);
    // Elevation runs from 0 at -y through pi / 2 at the equator to pi at +y.
    elevation = static_cast<float>(std::acos(std::clamp(-q.y / static_cast<double>(radius), -1.0, 1.0)));
    return true;
}

bool TVX_BrushTileManager::ConvertVertexToSphericalCoordinates(TVX_Vector3& out, const TVX_Vector3& point,
                                                               const TVX_Vector3& reference) const
{
    TVX_Vector3 q = ToFrame(point), r = ToFrame(reference);
    float theta = 0, phi = 0, radius = 0, thetaR = 0, phiR = 0, radiusR = 0;
    bool valid = GetSphericalCoordsFromPoint(theta, phi, radius, q);
    bool referenceValid = GetSphericalCoordsFromPoint(thetaR, phiR, radiusR, r);
    double t = theta;
    if (valid && referenceValid) t = brush_tile::Seam(theta, thetaR);
    out.x = static_cast<float>(t / brush_tile::kTwoPi) * TileRepeat;
    out.y = phi / static_cast<float>(M_PI) * TileRepeat;
    out.z = 0.0f;
    return valid;
}

void TVX_BrushTileManager::GetTiledUVMapForVertex(const TVX_Viewport* viewport, TVX_Vector3& out,
                                                  const TVX_Vector3& position, const TVX_Vector3& reference,
                                                  int) const
{
    // Custom mapping overrides the style and ignores viewport and reference.
    if (UseCustomMapping) {
        out = brush_tile::Transform(CustomMappingMatrix, position);
        return;
    }
    switch (PaintMappingStyle) {
    case ePaintMapping_ViewportPlane: VectorToBrushSpace(viewport, out, position); break;
    case ePaintMapping_FixedPlane: {
        TVX_Vector3 q = ToFrame(position);
        // The frame's origin falls mid-tile: with TileWidth 2 and TileRepeat 1, q.x = -1 gives 0
        // and q.x = 1 gives 1.
        out.x = (q.x * InverseTileWidth + 0.5f) * TileRepeat;
        out.y = (q.y * InverseTileHeight + 0.5f) * TileRepeat;
        out.z = 0.0f;
        break;
    }
    case ePaintMapping_Cylindrical: ConvertVertexToCylindricalCoordinates(out, position, reference, nullptr); break;
    case ePaintMapping_Spherical: ConvertVertexToSphericalCoordinates(out, position, reference); break;
    default: break;  // an unknown style writes nothing
    }
}

void TVX_BrushTileManager::GetTiledUVMapForTriangle(const TVX_Viewport* viewport, TVX_Vector3& outA,
                                                    TVX_Vector3& outB, TVX_Vector3& outC, const TVX_Vector3& a,
                                                    const TVX_Vector3& b, const TVX_Vector3& c,
                                                    const TVX_Vector3& reference, int, int, int) const
{
    GetTiledUVMapForVertex(viewport, outA, a, reference, 0);
    GetTiledUVMapForVertex(viewport, outB, b, reference, 0);
    GetTiledUVMapForVertex(viewport, outC, c, reference, 0);
}

void TVX_BrushTileManager::GetTiledUVMapForTriangle_ConsiderSymmetry_etc(
    TVX_Mesh* mesh, const TVX_Viewport* viewport, int vertexA, int vertexB, int vertexC, TVX_Vector3& outA,
    TVX_Vector3& outB, TVX_Vector3& outC, const TVX_Vector3& reference) const
{
    if (!mesh) return;
    // The symmetry decision is read on the GUI thread's terms: the switches
    // do not change while workers map triangles.
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    bool mirrored = App && App->BrushImageSymmetry && symmetry && symmetry->DoUseSymmetry(mesh);
    auto source = [&](int v) {
        // With symmetry on, a vertex takes the position of its counterpart in the map, so both
        // sides get the same part of the picture. An index outside the mesh comes back unchanged
        // and is then used on resolved, so callers must pass valid ones.
        if (mirrored && mesh->activeVertexMap && v >= 0 && v < mesh->GetVertexCount()) return mesh->activeVertexMap[v];
        return v;
    };
    const TVX_Vector3* resolved = mesh->resolvedVertices.begin_Vector();
    GetTiledUVMapForTriangle(viewport, outA, outB, outC, resolved[source(vertexA)], resolved[source(vertexB)],
                             resolved[source(vertexC)], reference, vertexA, vertexB, vertexC);
}
