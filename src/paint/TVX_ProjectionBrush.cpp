/*
 * Captures the current viewport as an image that can be edited elsewhere and projected back onto
 * the model. Taking a snapshot renders the view, saves the picture with a text sidecar describing
 * the camera, and sets the brush tiling to a fixed plane matching that view. Reloading checks the
 * sidecar and the picture, loads the picture as the brush image, then restores both tiling and
 * camera from the sidecar. Both paths record an undo step just before the tiling is changed, and
 * both are started by buttons that share one callback.
 */
#include "paint/TVX_PaintBrushes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/KZMImageLoader.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

// A global, so the setting is shared by every projection brush; its address also identifies the
// parameter in UpdateParameters.
bool IncludeLightingInOverlay = false;

namespace projection_brush {

// These ids travel with the two buttons and come back as the parameter's commandId in CommandCB.
constexpr int kTakeSnapshot = 0;
constexpr int kReloadSnapshot = 1;
constexpr size_t kLongestLine = 999;

// Kept for the whole run and shared by all projection brushes: the folder is filled on the first
// command, and the last file supplies the name proposed when reloading.
std::string snapshotFolder;
std::string lastSnapshotFile;
bool reloadHintGiven = false;

// The sidecar beside an image: its name without the extension, then ".projectionInfo".
std::string SidecarPath(const std::string& image)
{
    const size_t slash = image.find_last_of('/');
    const size_t dot = image.find_last_of('.');
    // A dot counts only after the last slash, so "/a.b/pic" keeps its full name and becomes
    // "/a.b/pic.projectionInfo", while "/a/pic.png" becomes "/a/pic.projectionInfo".
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? image.substr(0, dot)
                                 : image;
    return base + ".projectionInfo";
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads up to `count` numbers; the count read.
int Numbers(const std::string& text, float* out, int count)
{
    std::istringstream in(text);
    // The classic locale makes a point the decimal separator whatever the user's language
    // settings.
    in.imbue(std::locale::classic());
    // Stops at the first piece that is not a number, so callers compare the count with what they
    // need; text after the last wanted number is ignored.
    int read = 0;
    while (read < count && in >> out[read]) ++read;
    return read;
}

bool AllFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Writes `text` to `path` through a temporary file renamed over it, so a
// failure leaves an existing file as it was. False on any failed step.
bool WriteFileReplacing(const std::string& path, const std::string& text)
{
    // The temporary file sits in the same folder, so the rename stays within one file system.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing flushes buffered data, so a full disk may show up only here; that is why its result
    // counts as much as the write's.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Whether the image file loads as the brush image will load it.
bool ImageLoads(const std::string& path)
{
    // Decodes the whole picture just to learn whether it can be read, then frees the pixels; the
    // brush image is not touched.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (!TOS::FileExists(path.c_str()) ||
        !GetMapFromFile(path.c_str(), &pixels, &width, &height, false, nullptr, false, false, false))
        return false;
    KZMfree(pixels);
    return true;
}

TVX_Viewport* CurrentViewport()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports ? viewports->CurrentViewport() : nullptr;
}

void AllViewportsChanged()
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnAllViewportsChanged();
}

// Must run before ApplyTiling, so that the undo step holds the old tiling and not the new one.
void RecordTilingUndo()
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr) undo->SetupUndoForTiling(Lang.GetText(1480), false);
}

// A fixed plane that covers exactly what the snapshot showed.
void ApplyTiling(const TVX_ProjectionInfo& info)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    if (!tiles) return;
    // The plane takes its orientation, centre and size from the recorded camera. One repeat, no
    // flips and no colour mixing make the picture land on the model as it was seen.
    tiles->SetPaintMappingStyle(ePaintMapping_FixedPlane);
    std::copy(info.rotationMatrix, info.rotationMatrix + 16, tiles->TileRotationMatrix);
    std::copy(info.tileCentre, info.tileCentre + 3, tiles->TileCentre);
    tiles->SetTileWidth(info.tileWidth);
    tiles->SetTileHeight(info.tileHeight);
    tiles->TileRepeat = 1.0f;
    tiles->TileBrushTexture = true;
    tiles->FlipBrushTextureX = tiles->FlipBrushTextureY = false;
    tiles->MixColorAndTexture = false;
    TVX_ToolManager* tools = TVX_GetToolManager();
    // With the stencil mode switched off, the colorized image made from the brush image has to be
    // built again.
    if (tools && tools->UseBrushImageAsStencil) {
        tools->UseBrushImageAsStencil = false;
        tiles->CreateColorizedBrushImage();
    }
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
}

// The camera of a viewport as the sidecar records it.
TVX_ProjectionInfo InfoOf(const TVX_Viewport& viewport)
{
    TVX_ProjectionInfo info;
    std::copy(viewport.RotationMatrix, viewport.RotationMatrix + 16, info.rotationMatrix);
    const TVX_Vector3& centre = viewport.GetLookAt();
    info.tileCentre[0] = centre.x;
    info.tileCentre[1] = centre.y;
    info.tileCentre[2] = centre.z;
    info.zoom = viewport.GetZoom();
    // Zoom is half the visible width, and the height follows the viewport's aspect ratio. At zoom
    // 2, a viewport of 800 x 600 gives a tile 4 wide and 2 * 2 * 0.75 = 3 high. The cast keeps the
    // ratio from being an integer division, which would give 0 here.
    info.tileWidth = 2.0f * info.zoom;
    info.tileHeight = 2.0f * info.zoom * (static_cast<float>(viewport.ViewportHeight) / viewport.ViewportWidth);
    return info;
}

}  // namespace projection_brush

// Writes one line per key, with a tab between key and values. The matrix line ends in a blank,
// which the reader trims away.
std::string TVX_WriteProjectionInfo(const TVX_ProjectionInfo& info)
{
    std::string text = "rotationMatrix\t";
    char number[64];
    for (float value : info.rotationMatrix) {
        std::snprintf(number, sizeof number, "%.8f ", value);
        text += number;
    }
    text += "\n";
    std::snprintf(number, sizeof number, "%.8f %.8f %.8f", info.tileCentre[0], info.tileCentre[1], info.tileCentre[2]);
    text += std::string("tileCentre\t") + number + "\n";
    for (auto [key, value] : {std::pair{"zoom", info.zoom}, {"tileWidth", info.tileWidth}, {"tileHeight", info.tileHeight}}) {
        std::snprintf(number, sizeof number, "%.8f", value);
        text += std::string(key) + "\t" + number + "\n";
    }
    return text;
}

// Parses into a local copy and assigns `info` only after every check has passed, so a rejected
// text leaves the caller's value as it was. Lines may come in any order, unknown keys are skipped,
// and when a key is repeated the last line wins.
bool TVX_ReadProjectionInfo(const std::string& text, TVX_ProjectionInfo& info, std::string& error)
{
    TVX_ProjectionInfo read;
    bool haveMatrix = false, haveCentre = false;
    size_t at = 0;
    while (at < text.size()) {
        // A line ends at CR, LF or either pair; NUL and bytes of 128 and up are dropped.
        std::string line;
        while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            // Characters beyond the length limit are dropped but still consumed, so the rest of an
            // overlong line is not mistaken for a new one.
            if (c != 0 && c < 128 && line.size() < projection_brush::kLongestLine) line += static_cast<char>(c);
        }
        if (at < text.size()) {
            const char end = text[at++];
            // Only a differing second character belongs to the same line end: CR LF is one end,
            // while LF LF is two and leaves an empty line, which is skipped.
            if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != end) ++at;
        }
        line = projection_brush::Trim(line);
        if (line.empty()) continue;
        const size_t split = line.find_first_of(" \t");
        const std::string key = line.substr(0, split);
        const std::string value =
            split == std::string::npos ? std::string() : projection_brush::Trim(line.substr(split));
        if (key == "rotationMatrix") {
            if (projection_brush::Numbers(value, read.rotationMatrix, 16) != 16 ||
                !projection_brush::AllFinite(read.rotationMatrix, 16)) {
                error = "its rotation matrix does not hold 16 finite numbers";
                return false;
            }
            haveMatrix = true;
        } else if (key == "tileCentre") {
            if (projection_brush::Numbers(value, read.tileCentre, 3) != 3 ||
                !projection_brush::AllFinite(read.tileCentre, 3)) {
                error = "its tile centre does not hold 3 finite numbers";
                return false;
            }
            haveCentre = true;
        } else if (key == "zoom" || key == "tileWidth" || key == "tileHeight") {
            // A failed read leaves no value to take: a number beyond a float
            // fails with the largest float stored, which would pass as a zoom.
            float number = 0.0f;
            if (projection_brush::Numbers(value, &number, 1) != 1) {
                error = "its " + key + " is not a number that fits";
                return false;
            }
            (key == "zoom" ? read.zoom : key == "tileWidth" ? read.tileWidth : read.tileHeight) = number;
        }
    }
    // Only the matrix and the centre are required as lines. Without a zoom or tile size line the
    // struct's default stays, and it must pass the checks below.
    if (!haveMatrix || !haveCentre) {
        error = haveMatrix ? "it has no tile centre" : "it has no rotation matrix";
        return false;
    }
    if (!std::isfinite(read.zoom) || !(read.zoom > 0.0f)) {
        error = "its zoom is not above 0";
        return false;
    }
    if (!std::isfinite(read.tileWidth) || !(read.tileWidth > 0.0f) || !std::isfinite(read.tileHeight) ||
        !(read.tileHeight > 0.0f)) {
        error = "its tile size is not above 0";
        return false;
    }
    info = read;
    return true;
}

TVX_ProjectionBrush::TVX_ProjectionBrush()
{
    SetName("%s", "Projection Brush");
    SetHint("%s", "Projection Brush");
}

// Raises the inherited method to at least per-vertex culling; a method that is higher in the
// enum's order is kept.
TCullingMethod TVX_ProjectionBrush::GetEffectiveCullingMethod()
{
    const TCullingMethod method = TVX_ColorBrush::GetEffectiveCullingMethod();
    return method < TCullingMethod_PerVertex ? TCullingMethod_PerVertex : method;
}

void TVX_ProjectionBrush::UpdateParameters()
{
    TVX_ColorBrush::UpdateParameters();
    // Each parameter is deleted before it is added, so that repeated calls do not pile up
    // duplicates.
    DeleteParameter(&ProjectionMultiplier);
    AddPercentParameter(Lang.GetText(1651), Lang.GetText(1652), &ProjectionMultiplier, 1.0f, 10.0f);
    DeleteParameter(&IncludeLightingInOverlay);
    AddBoolParameter(Lang.GetText(1645), Lang.GetText(1646), &IncludeLightingInOverlay);
    // Both buttons use the same callback address as their key, so the delete comes before either
    // of them is added.
    DeleteParameter(reinterpret_cast<const void*>(&CommandCB));
    AddButtonParameter(Lang.GetText(1647), Lang.GetText(1648), &CommandCB, projection_brush::kTakeSnapshot);
    AddButtonParameter(Lang.GetText(1649), Lang.GetText(1650), &CommandCB, projection_brush::kReloadSnapshot);
}

bool TVX_ProjectionBrush::CommandCB(KZMEvent* event)
{
    // The event carries the id of the button's parameter, and that parameter's owner is the brush
    // to act on. If any link is missing the event counts as not handled; a cancelled dialog still
    // returns true.
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    auto* brush = parameter ? dynamic_cast<TVX_ProjectionBrush*>(parameter->owner) : nullptr;
    if (!brush) return false;
    using projection_brush::lastSnapshotFile;
    using projection_brush::snapshotFolder;
    if (snapshotFolder.empty()) OS.GetDocumentsPath(snapshotFolder);
    std::string path;
    if (parameter->commandId == projection_brush::kTakeSnapshot) {
        if (!OS.ExecuteSaveFileDialog(path, snapshotFolder, "PNG Files", "PNG", "Projection.png", true)) return true;
        brush->TakeSnapshot(path);
    } else if (parameter->commandId == projection_brush::kReloadSnapshot) {
        const size_t slash = lastSnapshotFile.find_last_of('/');
        // Only the file name is proposed, because the folder is passed separately.
        const std::string proposed = slash == std::string::npos ? lastSnapshotFile : lastSnapshotFile.substr(slash + 1);
        if (!OS.ExecuteOpenFileDialog(path, snapshotFolder, "PNG Files", "PNG", proposed.c_str(), true)) return true;
        brush->ReloadSnapshot(path);
    }
    return true;
}

bool TVX_ProjectionBrush::TakeSnapshot(const std::string& path)
{
    // Remembered before rendering, so the reload dialog proposes this name even when the snapshot
    // fails.
    projection_brush::lastSnapshotFile = path;
    TVX_Viewport* viewport = projection_brush::CurrentViewport();
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* render = hub ? hub->TouchupRenderManager() : nullptr;
    TVX_RenderSetup* setup = render ? render->GetRenderSetup() : nullptr;
    if (!viewport || !setup) return false;
    // The render: the current viewport at Resolution times its size.
    setup->InitializeDefaults(viewport);
    setup->UseLighting = IncludeLightingInOverlay;
    if (IncludeLightingInOverlay) OS.WarningMessageNoRepeat("%s", Lang.GetText(1644));
    setup->ThreadCount = OS.GetNumberOfCPUs();
    setup->RenderType = 0;  // software
    setup->View = 9;        // the current map layer
    renderCompletion = nullptr;
    // The fraction is cut off: 801 pixels at a multiplier of 1.5 give 1201.
    setup->Viewport.ViewportWidth = static_cast<int>(viewport->ViewportWidth * ProjectionMultiplier);
    setup->Viewport.ViewportHeight = static_cast<int>(viewport->ViewportHeight * ProjectionMultiplier);
    StartTouchupRender(setup);
    // The image below is read directly from the setup, so the render has to be finished by then.
    WaitForTouchupRender();
    TVX_RenderImage& image = setup->ColorImage;
    // The corner writes below assume four bytes per pixel and at least one pixel.
    if (image.pixels.empty() || image.bytesPerPixel != 4) {
        OS.WarningMessage("The snapshot of the viewport could not be rendered");
        return false;
    }
    // Opaque black corners mark the picture's extent for the painter.
    const int w = image.width, h = image.height;
    // Indices of the first and last pixel in the first and last rows: for a 4 x 3 image these are
    // 0, 3, 8 and 11. The size_t arithmetic avoids int overflow on large renders.
    for (size_t corner : {size_t(0), size_t(w - 1), size_t(h - 1) * w, size_t(h - 1) * w + w - 1}) {
        uint8_t* p = image.pixels.data() + corner * 4;
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    }
    // Both files are written before the tiling changes; the sidecar goes in
    // last, so an image that failed never pairs with a new camera.
    const TVX_ProjectionInfo info = projection_brush::InfoOf(*viewport);
    const std::string sidecar = projection_brush::SidecarPath(path);
    if (!KZMSaveImageFile(path.c_str(), image.pixels.data(), w, h, 4)) {
        OS.WarningMessage("The snapshot could not be written to %s; the tiling is unchanged", path.c_str());
        return false;
    }
    if (!projection_brush::WriteFileReplacing(sidecar, TVX_WriteProjectionInfo(info))) {
        OS.WarningMessage("The projection info file %s could not be written (%s); the tiling is unchanged",
                          sidecar.c_str(), std::strerror(errno));
        return false;
    }
    projection_brush::RecordTilingUndo();
    projection_brush::ApplyTiling(info);
    projection_brush::AllViewportsChanged();
    return true;
}

// Returns true only when both the picture and its sidecar were used. A missing sidecar still loads
// the picture as the brush image but leaves tiling and camera alone and returns false; a sidecar
// that exists but is invalid stops everything.
bool TVX_ProjectionBrush::ReloadSnapshot(const std::string& path)
{
    const std::string sidecar = projection_brush::SidecarPath(path);
    // The sidecar is read and checked before anything changes.
    TVX_ProjectionInfo info;
    std::ifstream in(sidecar, std::ios::binary);
    const bool found = static_cast<bool>(in);
    if (found) {
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!TVX_ReadProjectionInfo(text.str(), info, error)) {
            OS.WarningMessage("The projection info file %s is not valid: %s", sidecar.c_str(), error.c_str());
            return false;
        }
    }
    // So is the image: a load that fails empties the brush image, and the
    // camera and tiling of a picture that is not there would be no use.
    if (!projection_brush::ImageLoads(path)) {
        OS.WarningMessage("The image %s cannot be loaded; the brush image, the camera and the tiling are unchanged",
                          path.c_str());
        return false;
    }
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_IOManager* io = hub ? hub->IOManager() : nullptr;
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    // Nothing has been changed by this function up to here, and no undo step has been recorded
    // yet.
    if (io && !io->LoadBrushTexture(path.c_str())) return false;  // gone or changed since the check
    if (tiles) {
        TVX_TextureBrushImage* image = tiles->GetCurrentTextureBrushImage();
        uint8_t* pixels = image ? image->GetPixels() : nullptr;
        if (pixels && image->GetBytesPerPixel() == 4) {
            const int w = image->GetWidth(), h = image->GetHeight();
            // Makes the four corner pixels that TakeSnapshot painted opaque black fully
            // transparent, so the marks are not painted onto the model. This changes the loaded
            // pixels only, and it comes before the colorized image is built from them.
            for (size_t corner : {size_t(0), size_t(w - 1), size_t(h - 1) * w, size_t(h - 1) * w + w - 1})
                pixels[corner * 4 + 3] = 0;
        }
        tiles->CreateColorizedBrushImage();
    }
    projection_brush::RecordTilingUndo();
    if (!found) {
        OS.WarningMessage("The projection info file %s cannot be found", sidecar.c_str());
    } else {
        projection_brush::ApplyTiling(info);
        // Turning the camera back to the recorded view lines the model up with the projected
        // picture; without a current viewport only the tiling is restored.
        if (TVX_Viewport* viewport = projection_brush::CurrentViewport()) {
            viewport->SetRotationMatrix(info.rotationMatrix);
            viewport->SetZoom(info.zoom);
            viewport->SetLookAt({info.tileCentre[0], info.tileCentre[1], info.tileCentre[2]});
        }
    }
    projection_brush::AllViewportsChanged();
    // The flag is never cleared here, so the hint appears after the first reload that gets this
    // far, with or without a sidecar.
    if (!projection_brush::reloadHintGiven) {
        projection_brush::reloadHintGiven = true;
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1673));
    }
    return found;
}
