/*
 * Gives maps the opaque masks they lack and rewrites the pixels of highlighted maps in place,
 * either spreading island colours outward or turning the picture into a grey relief. Both pixel
 * edits take the same path: EditImage picks the image and refuses one of the wrong size or depth,
 * the pixels are changed, and OnWholeMapChanged then reports the map. A map that does not qualify
 * is skipped and left out of the returned count.
 */
#include "app/managers/TVX_MapMaintenance.h"

#include <algorithm>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterialMapSource.h"

namespace map_maintenance_detail {

// "Please highlight at least one map in the map manager."
constexpr int kTextNoHighlightedMap = 1541;
// The bleed's search: the nearest island texel within this many texels.
constexpr float kBleedRadius = 16.0f;

bool SameSize(const TKZMImageMap& a, const TKZMImageMap& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// The image a map's edits go to, when it has pixels of the map's size in
// `bytesPerPixel` bytes (0: 3 or 4); null otherwise.
TKZMMaterialMapSource* EditImage(TVX_MapManager& maps, TKZMMaterialMapSource* map, int bytesPerPixel)
{
    TKZMMaterialMapSource* target = maps.GetEditTarget(map, false);
    // The bleed walks the target with the map's width and height, so an image of another size
    // would be read and written at the wrong places.
    if (!target || !target->GetPixels() || !SameSize(*target, *map)) return nullptr;
    const int depth = target->GetBytesPerPixel();
    // A depth that was asked for must match exactly: with 3, an image of 4 bytes per pixel is
    // refused, while 0 accepts it.
    if (bytesPerPixel ? depth != bytesPerPixel : depth != 3 && depth != 4) return nullptr;
    return target;
}

}  // namespace map_maintenance_detail

int TVX_CreateMissingAlphaMasks(TVX_MapManager& maps)
{
    int count = 0;
    KZMList<TKZMMaterialMapSource*> list = maps.GetMapList();
    for (int i = 0; i < list.Count(); ++i) {
        TKZMMaterialMapSource* map = list[i];
        if (map->IsAlphaMaskValid()) continue;
        OS.PrintMessage("Creating Alpha Mask for %s", map->GetName());
        TKZMImageMap& mask = map->GetAlphaMask();
        // A mask that cannot be given its size is not counted, though its message has already been
        // printed.
        if (!mask.SetDimensions(map->GetWidth(), map->GetHeight(), 1)) continue;
        // An all-255 mask is what MapNeedsAPaintLayerForAlpha treats as having no transparency, so
        // the new mask does not call for a paint layer.
        mask.ClearToValue(255);
        ++count;
    }
    return count;
}

int TVX_BleedHighlightedMapSeams(TVX_MapManager& maps)
{
    int count = 0;
    for (TKZMMaterialMapSource* map : maps.GetHighlightedMaps()) {
        const unsigned char* overdraw = map->overdrawBuffer.GetPixels();
        if (!overdraw || !map_maintenance_detail::SameSize(map->overdrawBuffer, *map) ||
            map->overdrawBuffer.GetBytesPerPixel() != 1)
            continue;
        TKZMMaterialMapSource* target = map_maintenance_detail::EditImage(maps, map, 3);
        if (!target) continue;
        BleedRGBMapBasedOnOverdrawBuffer(overdraw, target->GetPixels(), nullptr, map->GetWidth(), map->GetHeight(),
                                         0.0f, map_maintenance_detail::kBleedRadius, false);
        maps.OnWholeMapChanged(map);
        ++count;
    }
    // The warning also appears when maps are highlighted but each was skipped above.
    if (count > 0)
        OS.PrintMessage("Bled the texture seams for %d maps", count);
    else
        OS.WarningMessageNoRepeat("%s", Lang.GetText(map_maintenance_detail::kTextNoHighlightedMap));
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    return count;
}

void TVX_ReliefFilter(unsigned char* pixels, int width, int height, int bytesPerPixel)
{
    if (!pixels || (bytesPerPixel != 3 && bytesPerPixel != 4)) return;
    // Computed as size_t so that the byte offsets into a large image do not overflow an int.
    const size_t row = static_cast<size_t>(width) * bytesPerPixel;
    // In increasing order a pixel's neighbours (next column, next row) are
    // read before they are written, so the result is that of a copy.
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0; x + 2 < width; ++x) {
            unsigned char* p = pixels + y * row + static_cast<size_t>(x) * bytesPerPixel;
            const int here = p[0];
            // With 100 here and neighbours 120, 120 and 140 the mean is 120, so the grey is 255 -
            // (20 + 128) = 107. An even area gives 127.
            const int mean = (here + p[bytesPerPixel] + p[row] + p[row + bytesPerPixel]) / 4;
            const auto grey = static_cast<unsigned char>(255 - std::clamp(mean - here + 128, 0, 255));
            // In a 4-byte image the fourth byte keeps its value.
            p[0] = p[1] = p[2] = grey;
        }
}

int TVX_ReliefFilterHighlightedMaps(TVX_MapManager& maps)
{
    int count = 0;
    for (TKZMMaterialMapSource* map : maps.GetHighlightedMaps()) {
        TKZMMaterialMapSource* target = map_maintenance_detail::EditImage(maps, map, 0);
        if (!target) continue;
        TVX_ReliefFilter(target->GetPixels(), target->GetWidth(), target->GetHeight(), target->GetBytesPerPixel());
        maps.OnWholeMapChanged(map);
        ++count;
    }
    return count;
}
