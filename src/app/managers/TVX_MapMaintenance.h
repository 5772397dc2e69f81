#pragma once
// Maintenance of the image maps that the developer hot keys reach: missing
// alpha masks made opaque, the seams of the highlighted maps bled outward
// from their texture islands, and a relief filter. Each works on the image a
// map's edits go to (its image of the current paint layer, or its own while
// there are no paint layers), since a map's own pixels are made again from
// its layers at the next composite.
//
// Threads: the GUI thread (the bleed spreads its rows over the worker pool).

class TKZMMaterialMapSource;
class TVX_MapManager;

// Every map source of the map tree whose alpha mask does not have its size:
// "Creating Alpha Mask for <name>" is printed and the mask becomes the map's
// size, one byte per pixel, all 255. Returns how many masks were made.
int TVX_CreateMissingAlphaMasks(TVX_MapManager& maps);

// Every highlighted map with an overdraw buffer of its size: its RGB edit
// image takes, outside the islands, the colour of the nearest island texel
// within 16 texels (BleedRGBMapBasedOnOverdrawBuffer, minimum distance 0).
// Then "Bled the texture seams for %d maps", or, with none bled, warning
// 1541 (not repeated); every viewport is marked changed. Returns the count.
int TVX_BleedHighlightedMapSeams(TVX_MapManager& maps);

// The relief filter on `pixels` (width x height, `bytesPerPixel` 3 or 4,
// rows in memory order): every pixel of rows 0 to height - 2 and columns 0
// to width - 3 becomes grey 255 - clamp(m - p + 128, 0, 255) in its first
// three channels, p being its first channel and m the mean (integer
// division by 4) of the first channel over it and its neighbours in the
// next column, the next row and both. The last row and the last two
// columns keep their pixels; other depths change nothing.
void TVX_ReliefFilter(unsigned char* pixels, int width, int height, int bytesPerPixel);
// The relief filter on the edit image of every highlighted map; returns how
// many maps were filtered.
int TVX_ReliefFilterHighlightedMaps(TVX_MapManager& maps);
