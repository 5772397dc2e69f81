/*
 * Bakes a mesh's shape into a small square image: each corner's position inside the bounding box
 * becomes a colour, placed at the corner's texture coordinate. A depth buffer decides between
 * corners that fall on the same texel, and also marks the texels nobody drew, which are then
 * filled from their neighbours. Around this sit the checks, the save dialogs and the choice of
 * objects. The event entry asks for consent, collects the objects and passes them to the same
 * export loop that the direct entry uses with a ready list.
 */
#include "io/TVX_SculptedPrim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMImageMap.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Depths at or below this mark an empty texel (the box minimum's own point
// has depth 0 and so counts as empty: its neighbours replace it).
constexpr float kEmptyDepth = 1e-30f;
// The length of the box diagonal of a unit cube (rounded as the depth has
// always been scaled), so that depths stay within 0..1.
constexpr float kDepthScale = 1.73206f;
// The primitive the map format describes: 32 x 32 faces.
constexpr int kPrimitivePolygons = 1024;

const char* const kQuestion =
    "At the moment, this is an experimental export type. If your object started off as a sphere (with spherical "
    "UV mapping)and you morph it into a particular shape, this will export a Sculpted Prim image for 'Second "
    "Life' to reconstruct that shape.\n\nIf you don't know whatany of that means, then don't worry... as soon as "
    "I refine the logic and workflow around this feature, I will create a tutorial showing you how to use "
    "it.\n\nIn the mean time, use it at your own risk.\n\nDo you wish to continue?";

// Texel coordinate of a texture coordinate: 0 in the middle of texel 0, 1 in
// the middle of texel 31.
float TexelCoordinate(float t) { return (t * 31.0f * 0.03125f + 0.015625f) * 32.0f; }

}  // namespace

// Draws one corner as one texel. The point with the larger depth wins, here the one farther from
// the box minimum, and at equal depth the later one replaces the earlier. Colours are expected in
// 0..1 and are cut, not rounded, to bytes: 0.5 becomes 127.
void RenderSinglePoint(const float* texel, unsigned char* pixels, const float* colour, int width, int height,
                       float* depth)
{
    const float fx = std::trunc(texel[0]), fy = std::trunc(texel[1]);
    // Written as a negated range test so that NaN coordinates are rejected too, before they are
    // converted to an index.
    if (!(fx >= 0.0f && fx <= static_cast<float>(width - 1) && fy >= 0.0f && fy <= static_cast<float>(height - 1)))
        return;
    const size_t i = static_cast<size_t>(fy) * static_cast<size_t>(width) + static_cast<size_t>(fx);
    if (depth[i] > texel[2]) return;
    depth[i] = texel[2];
    for (int c = 0; c < 3; ++c) pixels[i * 3 + static_cast<size_t>(c)] = static_cast<unsigned char>(colour[c] * 255.0f);
}

// Grows the drawn area by one texel per pass until nothing is empty. A gap three texels wide
// closes in two passes, first its edges and then its middle; a third pass finds no empties and
// ends the loop.
void BlurEmptyRegionsInSculpty(unsigned char* pixels, int width, int height, float* depth)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Four bytes per texel, colour and a filled flag. Results go here first, so a pass reads only
    // the state before it and the fill does not depend on the scan direction.
    std::vector<unsigned char> scratch(count * 4);
    for (;;) {
        int empties = 0, filled = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                unsigned char* record = &scratch[i * 4];
                if (depth[i] > kEmptyDepth) {
                    std::memcpy(record, pixels + i * 3, 3);
                    record[3] = 1;
                    continue;
                }
                ++empties;
                int sum[3] = {0, 0, 0}, neighbours = 0;
                // The neighbourhood is clipped at the borders and does not wrap round to the
                // opposite side.
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                        const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
                        if (!(depth[n] > kEmptyDepth)) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += pixels[n * 3 + static_cast<size_t>(c)];
                        ++neighbours;
                    }
                if (neighbours > 0) {
                    // The plain average, rounded down: neighbours of 10 and 11 give 10.
                    for (int c = 0; c < 3; ++c) record[c] = static_cast<unsigned char>(sum[c] / neighbours);
                    record[3] = 1;
                    ++filled;
                } else {
                    std::memset(record, 0, 4);
                }
            }
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(pixels + i * 3, &scratch[i * 4], 3);
            // From here on the depth holds only filled or empty, so the buffer's real depths are
            // lost after the first pass.
            depth[i] = scratch[i * 4 + 3] ? 1.0f : 0.0f;
        }
        // The second condition ends the loop on a map without any drawn texel, which could never
        // fill.
        if (empties == 0 || filled == 0) break;
    }
}

// The caller supplies both buffers, with three bytes and one float per texel. They are cleared
// before any check, so an early return leaves a black map rather than old contents.
TVX_SculptedPrimDraw TVX_DrawSculptedPrim(const TKZMPolyMesh& mesh, unsigned char* pixels, float* depth)
{
    // TexelCoordinate has a side of 32 built into its numbers, so this constant and that formula
    // must change together.
    constexpr int side = TVX_SculptedPrimSide;
    std::fill(depth, depth + side * side, 0.0f);
    std::memset(pixels, 0, side * side * 3);
    const int textureCount = mesh.GetTVertexCount();
    if (textureCount == 0) return TVX_SculptedPrimDraw::NoTextureVertices;

    const int vertexCount = mesh.GetVertexCount();
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int v = 0; v < vertexCount; ++v) {
        const float* p = mesh.resolvedVertices.Element(v);
        for (int a = 0; a < 3; ++a) {
            // The first vertex starts the box; starting from zero would stretch it to the origin
            // for an object that lies elsewhere.
            low[a] = v == 0 ? p[a] : std::min(low[a], p[a]);
            high[a] = v == 0 ? p[a] : std::max(high[a], p[a]);
        }
    }
    // One extent serves all three axes, which keeps the proportions. A box of 4 x 2 x 1 maps to
    // 0..1, 0..0.5 and 0..0.25.
    const float extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    // Also true for a NaN extent and for a mesh without vertices, so the division below never sees
    // a zero.
    if (!(extent >= kEmptyDepth)) return TVX_SculptedPrimDraw::Degenerate;

    auto drawPoint = [&](int polygon, int corner) {
        const int v = mesh.vGetPolyV(polygon, corner);
        const int t = mesh.vGetPolyVT(polygon, corner);
        if (v < 0 || v >= vertexCount || t < 0 || t >= textureCount) return;  // a corner without a place
        const float* p = mesh.resolvedVertices.Element(v);
        const float* uv = mesh.textureVertices.Element(t);
        float n[4] = {0, 0, 0, 1};
        // These three values serve as the colour and, through their length, as the depth.
        for (int a = 0; a < 3; ++a) n[a] = (p[a] - low[a]) / extent;
        // A texture coordinate of 0 gives 0.5 and lands in texel 0, 1 gives 31.5 and lands in
        // texel 31, and 0.5 gives 16.
        const float texel[3] = {TexelCoordinate(uv[0]), TexelCoordinate(uv[1]),
                                std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / kDepthScale};
        RenderSinglePoint(texel, pixels, n, side, side, depth);
    };
    for (int polygon = 0; polygon < mesh.GetPolygonCount(); ++polygon) {
        const int points = mesh.vGetPolyN(polygon);
        // Walks the face as a fan of triangles: a quad draws corners 0, 1, 2 and then 0, 2, 3.
        // Only the corners are drawn, never the area between them. Repeated corners rewrite the
        // same value, and faces with fewer than three points draw nothing.
        for (int k = 0; k + 2 < points; ++k) {
            drawPoint(polygon, 0);
            drawPoint(polygon, k + 1);
            drawPoint(polygon, k + 2);
        }
    }
    BlurEmptyRegionsInSculpty(pixels, side, side, depth);
    return TVX_SculptedPrimDraw::Drawn;
}

namespace {

// The checks made before an object's save dialog; false when nothing can be
// written for it.
bool CheckBeforeSaving(const TKZMPolyMesh& mesh, const std::string& objectName)
{
    if (mesh.GetTVertexCount() == 0) {
        OS.WarningMessage("The object '%s' has no UV's, so we can't export a sculpted prim for it",
                          objectName.c_str());
        return false;
    }
    // Only a warning; the export goes on with any other polygon count.
    if (mesh.GetPolygonCount() != kPrimitivePolygons)
        OS.WarningMessage("The object '%s' appears not to be a 32x32 primitive, so the exported map may not be as "
                          "expected. Use at your own risk.",
                          objectName.c_str());
    return true;
}

bool WriteMap(const TKZMPolyMesh& mesh, const std::string& objectName, const std::string& path, bool doubleSize)
{
    constexpr int side = TVX_SculptedPrimSide;
    std::vector<unsigned char> pixels(side * side * 3);
    std::vector<float> depth(side * side);
    // Missing texture vertices are not tested here, because both callers run CheckBeforeSaving
    // first.
    if (TVX_DrawSculptedPrim(mesh, pixels.data(), depth.data()) == TVX_SculptedPrimDraw::Degenerate) {
        OS.WarningMessage("The object '%s' has invalid geometry (all points are the same). Cannot export",
                          objectName.c_str());
        return false;
    }
    TKZMImageMap map;
    // Doubling happens after drawing and takes nearest texels, so no new in-between colours,
    // meaning positions, appear.
    const int finalSide = doubleSize ? side * 2 : side;
    // The image writer names the file when it fails; the steps before it
    // say nothing of their own.
    if (!map.CreateWithPixelData(pixels.data(), side, side, 3, false) ||
        !map.Resize(finalSide, finalSide, KZMImageMap_Resize_Nearest) || !map.ExportFile(path.c_str())) {
        OS.WarningMessage("The sculpted prim file %s was not exported", path.c_str());
        return false;
    }
    TVX_SayExported("sculpted prim", path);
    return true;
}

}  // namespace

bool TVX_ExportSculptedPrimMap(const TKZMPolyMesh& mesh, const std::string& objectName, const std::string& path,
                               bool doubleSize)
{
    return CheckBeforeSaving(mesh, objectName) && WriteMap(mesh, objectName, path, doubleSize);
}

namespace {

// The save dialog and the map of each object in turn; false when a dialog
// was cancelled (the maps written before it stay) or a map was not written
// (the objects after it are still offered).
bool ExportEach(const std::vector<TVX_SculptedPrimItem>& objects, bool doubleSize, const std::string& wildcard,
                std::string& exportFolder)
{
    // Carried from one dialog to the next, so the type picked for one object is proposed for the
    // following one.
    std::string extension = "PNG";
    bool written = true;
    for (const TVX_SculptedPrimItem& object : objects) {
        // Objects without a mesh or without texture vertices are skipped and do not make the
        // result false.
        if (!object.mesh || !CheckBeforeSaving(*object.mesh, object.name)) continue;
        std::string shortName;
        GetShortNameFromFileName(shortName, object.name.c_str(), true);
        const std::string proposed = shortName + "-Sculpt." + extension;
        std::string path;
        if (!OS.ExecuteSaveFileDialogMultipleTypes(path, exportFolder, wildcard.c_str(), proposed.c_str(), true,
                                                   nullptr))
            return false;
        extension = GetExtensionFromFileName(path.c_str());
        // WriteMap stands first so that it runs even after an earlier failure; the other way
        // round, && would skip it.
        written = WriteMap(*object.mesh, object.name, path, doubleSize) && written;
    }
    return written;
}

// The objects the export applies to, in tree order; false (after the
// check's warning, with the object tree opened and the manager panel
// flashed) when the check refuses.
bool ChosenObjects(std::vector<TVX_SculptedPrimItem>& chosen)
{
    TVX_ObjectManager* scene = TVX_Objects();
    TVX_UtilityManager* utilities = TVX_Hub() ? TVX_Hub()->UtilityManager() : nullptr;
    bool useHighlighted = false, useCurrent = false;
    if (!scene || !utilities ||
        !utilities->CheckForAllCurrentOrMultiSelectedObjects(useHighlighted, useCurrent, nullptr, true,
                                                             Lang.GetText(1244))) {
        if (scene && scene->GetObjectTree()) scene->GetObjectTree()->SetCollapsed(false);
        KZMEvents_PushEvent(1007);
        KZMEvents_PushEvent(12022);
        return false;
    }
    TVX_Object* current = scene->GetCurrentObject();
    for (TVX_Queue<TVX_Object*> queue = scene->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        // With neither flag set, no object is filtered out and the whole queue is taken.
        if ((useCurrent && object != current) || (useHighlighted && !object->MultiSelected())) continue;
        // The mesh may be null here; ExportEach checks for that.
        chosen.push_back({object->GetName(), object->GetMesh()});
    }
    return true;
}

}  // namespace

// Consent is asked once for the whole list, before the first dialog.
bool TVX_ExportSculptedPrims(const std::vector<TVX_SculptedPrimItem>& objects, bool doubleSize,
                             const std::string& wildcard, std::string& exportFolder)
{
    if (!OS.MessageYesNo("%s", kQuestion)) return false;
    return ExportEach(objects, doubleSize, wildcard, exportFolder);
}

bool TVX_SecondLifeEvents(KZMEvent* event)
{
    // Only command 0 is handled, the one TVX_ExportSculptedPrim sends.
    if (!event || event->GetCommand() != 0) return false;
    if (!OS.MessageYesNo("%s", kQuestion)) return false;
    const bool doubleSize = event->intParams[0] != 0;
    const char* filter = event->GetStringParameter(0);
    const std::string wildcard = filter ? filter : "";
    std::vector<TVX_SculptedPrimItem> chosen;
    if (!ChosenObjects(chosen)) return false;
    // Gives the folder reference something to bind to when there is no application object.
    std::string unused;
    return ExportEach(chosen, doubleSize, wildcard, App ? App->ExportPath : unused);
}

// Packs its arguments into the slots that TVX_SecondLifeEvents reads, integer 0 for the doubled
// size and string 0 for the wildcard. The event is a local object, so it is processed at once
// instead of being queued.
bool TVX_ExportSculptedPrim(bool doubleSize, const std::string& wildcard)
{
    KZMEvent event(TVX_SecondLifeEvents, 0, 0);
    event.intParams[0] = doubleSize ? 1 : 0;
    event.AssignStringParameter(wildcard.c_str(), 0);
    return KZMProcessEventNow(&event);
}
