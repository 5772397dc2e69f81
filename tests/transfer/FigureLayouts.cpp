/*
 * Builds the OBJ text of the figure's two UV layouts, reads such text back into arrays, and
 * measures transfer results against values worked out here. RasterizeLayout is the shared core:
 * BakeLayout and CompareCorrespondence pass it a callback and receive each covered texel once,
 * with its face, fan corners and weights. Maps are stored row by row, texel (x, y) at y * size +
 * x, with row 0 at v = 0. CompareWithBake takes its texel set from the bake's mask, while
 * CompareCorrespondence goes from a record's (u, v) back to 3D through PointAt. Only the static in
 * BodyLayouts outlives a call.
 */
#include "FigureLayouts.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Lines are kept whole so they can be written out again unchanged. faceCorners and faceGroups grow
// together: index f means the same face in both.
struct ObjParts {
    std::vector<std::string> vertexLines, textureLines;
    std::vector<std::string> faceCorners;  // the text after "f"
    std::vector<std::string> faceGroups;
};

// Keeps only v, vt, g and f lines. A file that does not open gives empty parts, not an error.
ObjParts ReadParts(const std::string& path)
{
    ObjParts parts;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        // With CRLF line ends a group would otherwise read as "body\r" and fail the comparison
        // with "body".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("v ", 0) == 0) parts.vertexLines.push_back(line);
        else if (line.rfind("vt ", 0) == 0) parts.textureLines.push_back(line);
        else if (line.rfind("g ", 0) == 0) group = line.substr(2);
        else if (line.rfind("f ", 0) == 0) {
            parts.faceCorners.push_back(line.substr(2));
            parts.faceGroups.push_back(group);
        }
    }
    return parts;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

// The texts are built on the first call; later calls return the same object, so the reference
// stays valid until the program ends.
const FigureLayouts& BodyLayouts()
{
    static const FigureLayouts layouts = [] {
        const ObjParts base = ReadParts(std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj");
        const ObjParts a7 = ReadParts(std::string(TARVIX_SHARED_DATA) + "/makehuman/a7.mhuv");
        FigureLayouts out;
        std::string baseFaces, a7Faces;
        // Faces are paired by index alone and the group is read only from base, so both files must
        // list their faces in the same order.
        for (size_t f = 0; f < base.faceCorners.size() && f < a7.faceCorners.size(); ++f) {
            if (base.faceGroups[f] != "body") continue;
            baseFaces += "f " + base.faceCorners[f] + "\n";
            a7Faces += "f " + a7.faceCorners[f] + "\n";
        }
        // Every vertex line stays, even those no body face uses: face indices count positions in
        // the whole list, and dropping a line would shift them.
        const std::string vertices = Join(base.vertexLines);
        out.baseObj = vertices + Join(base.textureLines) + "usemtl body\ng body\n" + baseFaces;
        out.a7Obj = vertices + Join(a7.textureLines) + "usemtl body\ng body\n" + a7Faces;
        return out;
    }();
    return layouts;
}

// Indices must be positive, as they are only shifted from 1-based to 0-based. Other kinds of line,
// such as g and usemtl, are skipped.
PlainLayout ParsePlainLayout(const std::string& objText)
{
    PlainLayout layout;
    std::istringstream in(objText);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v") {
            std::array<float, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            layout.positions.push_back(p);
        } else if (key == "vt") {
            std::array<float, 2> t{};
            words >> t[0] >> t[1];
            layout.uvs.push_back(t);
        } else if (key == "f") {
            std::vector<std::array<int, 2>> corners;
            std::string corner;
            while (words >> corner) {
                const size_t slash = corner.find('/');
                // "12/7" becomes {11, 6}. For "12/7/3" stoi stops at the second slash, so the
                // result is the same.
                corners.push_back({std::stoi(corner.substr(0, slash)) - 1, std::stoi(corner.substr(slash + 1)) - 1});
            }
            layout.faces.push_back(corners);
        }
    }
    return layout;
}

// Parts of a layout outside the unit square are cut off, not wrapped. Because a texel is reported
// at most once, callbacks can append to a list without checking for duplicates.
void RasterizeLayout(const PlainLayout& layout, int size, const TexelHit& hit)
{
    std::vector<unsigned char> taken(static_cast<size_t>(size) * size, 0);
    for (size_t f = 0; f < layout.faces.size(); ++f) {
        const auto& face = layout.faces[f];
        for (size_t t = 1; t + 1 < face.size(); ++t) {
            // These are positions in the face's corner list, not vertex indices; callbacks look
            // them up through faces[face][corners[k]].
            const std::array<int, 3> corners = {0, static_cast<int>(t), static_cast<int>(t + 1)};
            double u[3], v[3];
            for (int k = 0; k < 3; ++k) {
                const auto& uv = layout.uvs[static_cast<size_t>(face[static_cast<size_t>(corners[k])][1])];
                u[k] = uv[0] * size;
                v[k] = uv[1] * size;
            }
            // Twice the signed area in texels. Dividing by it cancels the sign, so mirrored
            // islands work too. For (0,0), (4,0), (0,4) d is 16, and texel (1, 0) with centre
            // (1.5, 0.5) gets the weights 0.5, 0.375 and 0.125.
            const double d = (v[1] - v[2]) * (u[0] - u[2]) + (u[2] - u[1]) * (v[0] - v[2]);
            if (std::fabs(d) < 1e-12) continue;
            // The box may be a texel too wide, since the weights decide what is inside. The
            // clamping matters more: it keeps the index into taken within the map.
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({u[0], u[1], u[2]}) - 0.5)));
            const int x1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({u[0], u[1], u[2]}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({v[0], v[1], v[2]}) - 0.5)));
            const int y1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({v[0], v[1], v[2]}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    const double w0 = ((v[1] - v[2]) * (px - u[2]) + (u[2] - u[1]) * (py - v[2])) / d;
                    const double w1 = ((v[2] - v[0]) * (px - u[2]) + (u[0] - u[2]) * (py - v[2])) / d;
                    const double w2 = 1.0 - w0 - w1;
                    // The small tolerance keeps a centre on a shared edge from being rejected by
                    // both triangles through rounding; taken then stops it from being reported
                    // twice.
                    if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
                    unsigned char& once = taken[static_cast<size_t>(y) * size + x];
                    if (once) continue;
                    once = 1;
                    hit(x, y, static_cast<int>(f), corners,
                        {static_cast<float>(w0), static_cast<float>(w1), static_cast<float>(w2)});
                }
        }
    }
}

// Each channel stays within 27.5 to 227.5, so BakeLayout can round it to a byte without clamping.
std::array<float, 3> SurfaceColour(const std::array<float, 3>& p)
{
    // Slow waves over the figure (about 17 units tall): a few periods end to end.
    return {127.5f + 100.0f * std::sin(0.9f * p[1] + 0.5f * p[0]),
            127.5f + 100.0f * std::cos(0.7f * p[0] - 0.6f * p[2]),
            127.5f + 100.0f * std::sin(0.5f * p[2] + 0.4f * p[1] + 1.0f)};
}

Baked BakeLayout(const PlainLayout& layout, int size, int bleed)
{
    Baked baked;
    const size_t n = static_cast<size_t>(size) * size;
    baked.rgb.assign(n * 3, 0);
    baked.covered.assign(n, 0);
    RasterizeLayout(layout, size, [&](int x, int y, int face, const std::array<int, 3>& corners,
                                      const std::array<float, 3>& w) {
        std::array<float, 3> p{};
        for (int k = 0; k < 3; ++k) {
            const auto& q = layout.positions[static_cast<size_t>(
                layout.faces[static_cast<size_t>(face)][static_cast<size_t>(corners[k])][0])];
            // The position is interpolated and the colour computed from it, so a texel holds the
            // colour of its own surface point, not a blend of corner colours.
            for (int a = 0; a < 3; ++a) p[a] += w[k] * q[a];
        }
        const std::array<float, 3> c = SurfaceColour(p);
        const size_t i = static_cast<size_t>(y) * size + x;
        for (int a = 0; a < 3; ++a) baked.rgb[i * 3 + a] = static_cast<unsigned char>(std::lround(c[a]));
        baked.covered[i] = 1;
    });
    // Bleeding is tracked in a copy. covered keeps only rasterised texels, which is why
    // CompareWithBake ignores the bled ones.
    std::vector<unsigned char> filled = baked.covered;
    for (int ring = 0; ring < bleed; ++ring) {
        // Neighbours are tested in filled and marks go to next, so a ring is one texel wide. With
        // one array, a colour would run on along the scan direction within a single pass.
        std::vector<unsigned char> next = filled;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const size_t i = static_cast<size_t>(y) * size + x;
                if (filled[i]) continue;
                // The first filled neighbour in this order gives the colour. Diagonal texels are
                // reached only in a later ring.
                const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
                for (int k = 0; k < 4; ++k) {
                    const int nx = x + dx[k], ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
                    const size_t j = static_cast<size_t>(ny) * size + nx;
                    if (!filled[j]) continue;
                    std::copy(&baked.rgb[j * 3], &baked.rgb[j * 3] + 3, &baked.rgb[i * 3]);
                    next[i] = 1;
                    break;
                }
            }
        filled.swap(next);
    }
    return baked;
}

// result must hold as many RGB texels as the bake. If nothing is covered all figures are 0, so a
// caller should check texels before relying on a low error.
ErrorFigures CompareWithBake(const unsigned char* result, const Baked& expected)
{
    std::vector<int> errors;
    for (size_t i = 0; i < expected.covered.size(); ++i) {
        if (!expected.covered[i]) continue;
        for (int c = 0; c < 3; ++c) errors.push_back(std::abs(int(result[i * 3 + c]) - int(expected.rgb[i * 3 + c])));
    }
    ErrorFigures figures;
    figures.texels = errors.size() / 3;
    if (errors.empty()) return figures;
    double sum = 0;
    for (int e : errors) sum += e;
    figures.mean = sum / errors.size();
    std::sort(errors.begin(), errors.end());
    // 500 texels give 1500 sorted differences and index 1498, leaving one larger value above it.
    figures.p999 = errors[std::min(errors.size() - 1, static_cast<size_t>(errors.size() * 0.999))];
    return figures;
}

namespace {

// The 3D point of `polygon` at texture coordinate (u, v) of the layout: the
// fan triangle whose barycentric weights are least negative there.
std::array<double, 3> PointAt(const PlainLayout& layout, int polygon, double u, double v)
{
    const auto& face = layout.faces[static_cast<size_t>(polygon)];
    // Lower than any weight expected here, so the first triangle with area is always taken. If no
    // triangle has area, the origin is returned.
    double best = -1e30;
    std::array<double, 3> point{};
    for (size_t t = 1; t + 1 < face.size(); ++t) {
        const size_t corners[3] = {0, t, t + 1};
        double tu[3], tv[3];
        for (int k = 0; k < 3; ++k) {
            const auto& uv = layout.uvs[static_cast<size_t>(face[corners[k]][1])];
            tu[k] = uv[0];
            tv[k] = uv[1];
        }
        const double d = (tv[1] - tv[2]) * (tu[0] - tu[2]) + (tu[2] - tu[1]) * (tv[0] - tv[2]);
        // These coordinates are not scaled to texels, so areas are size * size times smaller than
        // in RasterizeLayout, and the cut-off is far lower as well.
        if (std::fabs(d) < 1e-20) continue;
        const double w0 = ((tv[1] - tv[2]) * (u - tu[2]) + (tu[2] - tu[1]) * (v - tv[2])) / d;
        const double w1 = ((tv[2] - tv[0]) * (u - tu[2]) + (tu[0] - tu[2]) * (v - tv[2])) / d;
        const double w[3] = {w0, w1, 1.0 - w0 - w1};
        // Not negative means the point is inside. Outside, weights (0.5, 0.6, -0.1) beat (1.3,
        // -0.2, -0.1), as -0.1 is above -0.2; the point is then extrapolated in that triangle's
        // plane, not clamped to its edge.
        const double worst = std::min({w[0], w[1], w[2]});
        if (worst <= best) continue;
        best = worst;
        point = {};
        for (int k = 0; k < 3; ++k) {
            const auto& q = layout.positions[static_cast<size_t>(face[corners[k]][0])];
            for (int a = 0; a < 3; ++a) point[static_cast<size_t>(a)] += w[k] * q[static_cast<size_t>(a)];
        }
    }
    return point;
}

}  // namespace

// records needs size * size entries in the map's row order, and their polygon numbers index
// source.faces. Positions are compared directly, so both layouts must place the figure
// identically.
CorrespondenceFigures CompareCorrespondence(const std::vector<SourcePoint>& records, const PlainLayout& destination,
                                            const PlainLayout& source, int size)
{
    CorrespondenceFigures figures;
    std::vector<double> distances;
    RasterizeLayout(destination, size, [&](int x, int y, int face, const std::array<int, 3>& corners,
                                           const std::array<float, 3>& w) {
        const SourcePoint& record = records[static_cast<size_t>(y) * size + x];
        // Must come before PointAt, which indexes the faces with this number unchecked.
        if (record.polygon < 0 || record.polygon >= static_cast<int>(source.faces.size())) {
            ++figures.missing;
            return;
        }
        std::array<double, 3> own{};
        for (int k = 0; k < 3; ++k) {
            const auto& q = destination.positions[static_cast<size_t>(
                destination.faces[static_cast<size_t>(face)][static_cast<size_t>(corners[k])][0])];
            for (int a = 0; a < 3; ++a) own[static_cast<size_t>(a)] += w[k] * q[static_cast<size_t>(a)];
        }
        const std::array<double, 3> found = PointAt(source, record.polygon, record.u, record.v);
        double squared = 0;
        for (int a = 0; a < 3; ++a) squared += (own[a] - found[a]) * (own[a] - found[a]);
        distances.push_back(std::sqrt(squared));
    });
    figures.texels = distances.size();
    // missing is already counted here: if no record has a source, the distances read 0 while
    // missing holds every covered texel.
    if (distances.empty()) return figures;
    double sum = 0;
    for (double d : distances) sum += d;
    figures.mean = sum / distances.size();
    std::sort(distances.begin(), distances.end());
    figures.p999 = distances[std::min(distances.size() - 1, static_cast<size_t>(distances.size() * 0.999))];
    figures.maximum = distances.back();
    return figures;
}

