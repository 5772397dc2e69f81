// The colour texture view (software and OpenGL) and the four flat-texture
// rasterizer entry points of the software views.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_Renderer4_Software.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"

namespace renderer4_software {

// The mesh is tried as a scene mesh first; any other mesh takes the setting of its owner. With no
// owner either, drawable becomes false and the returned false says nothing about sides.
bool DoubleSided(TVX_MeshRoot* mesh, bool& drawable)
{
    drawable = true;
    if (auto* sceneMesh = dynamic_cast<TVX_Mesh*>(mesh)) return sceneMesh->DoRenderDoubleSided();
    if (TVX_Mesh* owner = mesh->GetOwnerMesh()) return owner->DoRenderDoubleSided();
    drawable = false;
    return false;
}

// Finds the mesh, its sidedness and the frame, in that order. A node without a mesh, or a mesh
// that is not drawable, returns before the options are touched, so callers must stop on false.
bool BeginSoftwareNode(const TVX_Renderer4& renderer, TVX_RenderSetup& setup, const TKZMOctreeNode<int>* node,
                       TVX_MeshRoot*& mesh, bool& doubleSided, TVX_RasterizeOptions& options)
{
    mesh = node ? node->mesh : nullptr;
    if (!mesh) return false;
    bool drawable;
    doubleSided = DoubleSided(mesh, drawable);
    return drawable && AimAtFrame(renderer, setup, options);
}

// The plain mean of the corner positions: (0, 0, 0), (3, 0, 0) and (0, 3, 0) give (1, 1, 0). A
// polygon without corners returns the origin, which avoids dividing by zero.
TVX_Vector3 PolygonCentre(const TVX_MeshRoot* mesh, int polygon, const TVX_Vector3* positions)
{
    const int n = mesh->vGetPolyN(polygon);
    TVX_Vector3 centre{0, 0, 0};
    for (int c = 0; c < n; ++c) centre = centre + positions[mesh->vGetPolyV(polygon, c)];
    return n > 0 ? centre * (1.0f / static_cast<float>(n)) : centre;
}

bool AimAtFrame(const TVX_Renderer4& renderer, TVX_RenderSetup& setup, TVX_RasterizeOptions& options)
{
    options.lockTable = renderer.GetLockTableAddress();
    options.viewport = &setup.Viewport;
    TVX_RenderImage& colour = setup.ColorImage;
    // Source and target are the same image, so blending reads the pixels it is about to replace.
    options.targetPixels = options.sourcePixels = colour.GetPixels();
    // The stride is counted in pixels, not bytes; PrefetchNodePixels multiplies it by the bytes
    // per pixel of each image.
    options.targetWidth = options.targetStride = colour.width;
    options.targetHeight = colour.height;
    options.targetBytesPerPixel = colour.bytesPerPixel;
    options.depthBuffer = &setup.DepthBuffer;
    options.depthPixels = setup.DepthBuffer.GetDataFloat();
    // These outputs are filled in only when the setup keeps pixel information. Otherwise the
    // pointers stay as the caller's options had them.
    if (setup.KeepPixelInfo) {
        options.unshadedOutputPixels = setup.PixelColorImage.GetPixels();
        options.unshadedOutputBytesPerPixel = setup.PixelColorImage.bytesPerPixel;
        options.shadeOutputPixels = setup.PixelMaskImage.GetPixels();
    }
    // The views turn on vertex colours, so all four components are set to one to leave the result
    // untinted.
    for (auto& vertexColour : options.vertexColor) std::fill(vertexColour, vertexColour + 4, 1.0f);
    // Colour and depth are both required; the pixel information images are not part of the test.
    return options.targetPixels && options.depthPixels;
}

namespace {

// A read ahead of use. __builtin_prefetch alone counts as no effect: the
// compiler finds that a function which only prefetches does nothing and
// drops its calls (and the prefetches with them).
inline void Prefetch(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    // The memory operand only names the address: the instruction loads no register and, being a
    // hint, does not fault on a bad address.
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

// Most of a dense node's time is memory latency on the polygon records,
// their corner blocks and the corners' positions, texture coordinates and
// normals, read polygon by polygon. Each is asked for ahead of its use, a
// stage at a time, so that each stage reads what the one before brought in.
// Placing a polygon's corners takes a few tens of nanoseconds, a read from
// memory some hundred: the stages run that many polygons ahead.
void PrefetchAhead(const TKZMPolyMesh& mesh, const int32_t* list, int i, int end, const TVX_Vector3* positions,
                   const NodeReads& reads)
{
    // The polygon at list position 60 has its record asked for at i = 12, its corner block at 36
    // and its vertex data at 48, and is placed at 60. The distances must keep falling in this
    // order, because each stage follows pointers or indices that the one before fetched.
    constexpr int kRecord = 48, kCorners = 24, kVertices = 12;  // polygons ahead
    if (i + kRecord < end) Prefetch(&mesh.GetPolygon(list[i + kRecord]));
    if (i + kCorners < end) {
        const TKZMPolygon& record = mesh.GetPolygon(list[i + kCorners]);
        // Asking for the first and last corner covers a block that crosses a cache line; the
        // middle of a very long polygon is left to be read on demand.
        if (record.points && record.count > 0) {
            Prefetch(record.points);
            Prefetch(&record.points[record.count - 1]);
        }
    }
    if (i + kVertices < end) {
        const TKZMPolygon& record = mesh.GetPolygon(list[i + kVertices]);
        for (int c = 0; record.points && c < record.count; ++c) {
            const TKZMPolygonPoint& point = record.points[c];
            // The same mapping as in PlaceNodeCorners, so the address asked for is the one read
            // later. A negative result has no position to fetch.
            const int vertex = mesh.EffectiveVertex(point.v);
            if (vertex < 0) continue;
            Prefetch(&positions[vertex]);
            // One normal per corner is fetched: the split normal where its index is valid, else
            // the vertex normal if that array was given. A null array in reads turns its fetch
            // off.
            if (reads.splitNormals && point.vn >= 0 && point.vn < reads.splitNormalCount)
                Prefetch(&reads.splitNormals[point.vn]);
            else if (reads.vertexNormals)
                Prefetch(&reads.vertexNormals[vertex]);
            if (reads.textureVertices && point.vt >= 0)
                Prefetch(&reads.textureVertices[2 * static_cast<size_t>(point.vt)]);
        }
    }
}

}  // namespace

// Writes three floats per corner into placed.xyz, polygon after polygon, and the inclusive pixel
// rectangle around them. Polygons with fewer than three corners take no room, so a reader must
// walk the same list and skip the same ones.
void PlaceNodeCorners(const TVX_MeshRoot* mesh, const TKZMOctreeNode<int>* node, const float* matrix, int width,
                      int height, const NodeReads& reads, PlacedCorners& placed)
{
    placed.xyz.clear();
    placed.x0 = placed.y0 = 0;
    // An end below the start marks an empty rectangle. It stays so if the method returns early
    // because nothing reaches the frame.
    placed.x1 = placed.y1 = -1;
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Starting from reversed infinities lets the first finite corner set both ends. If there is
    // none, minX stays above maxX and the test after the loop keeps the rectangle empty.
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    const int end = node->endPolygon;
    // Room for quads made once, so that a node's corners are neither copied
    // as they grow nor cleared polygon by polygon; cut to size at the end.
    placed.xyz.resize(12 * static_cast<size_t>(std::max(end - std::max(node->firstPolygon, 0), 0)));
    // Counts the floats written, not the corners. The room made above is twelve floats per
    // polygon, four corners of three floats.
    size_t used = 0;
    for (int i = std::max(node->firstPolygon, 0); i < end; ++i) {
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        if (polyMesh) PrefetchAhead(*polyMesh, mesh->visiblePolygons.data(), i, end, positions, reads);
        const TKZMPolygon* record = polyMesh ? &polyMesh->GetPolygon(polygon) : nullptr;
        const int n = record ? record->count : mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        // Polygons of more than four corners can outgrow the first estimate. Taking at least
        // double the size keeps repeated copying rare.
        if (used + 3 * static_cast<size_t>(n) > placed.xyz.size())
            placed.xyz.resize(std::max(2 * placed.xyz.size(), used + 3 * static_cast<size_t>(n)));
        // Taken after the resize, which may move the buffer and would leave an earlier pointer
        // dangling.
        float* out = placed.xyz.data() + used;
        used += 3 * static_cast<size_t>(n);
        for (int c = 0; c < n; ++c, out += 3) {
            const int vertex = record ? polyMesh->EffectiveVertex(record->points[c].v) : mesh->vGetPolyV(polygon, c);
            PlaceVertex(matrix, positions[vertex].Data(), w, h, out);
            // A corner that is not finite keeps its place in xyz, so later corners stay aligned,
            // but it does not widen the rectangle.
            if (!std::isfinite(out[0]) || !std::isfinite(out[1])) continue;
            minX = std::min(minX, out[0]);
            maxX = std::max(maxX, out[0]);
            minY = std::min(minY, out[1]);
            maxY = std::max(maxY, out[1]);
        }
    }
    placed.xyz.resize(used);
    // The rasterizer fills pixels between its corners rounded to 1/256
    // pixel: one pixel more on each side covers them.
    if (!(minX <= maxX) || maxX < -1.0f || maxY < -1.0f || minX > w + 1.0f || minY > h + 1.0f) return;
    // The limit of -2 is applied before the conversion to int, since a float outside the range of
    // int has no defined result. A minX of 10.4 gives 9, and one of -500 becomes -2, then -3, then
    // 0.
    placed.x0 = std::max(static_cast<int>(std::floor(std::max(minX, -2.0f))) - 1, 0);
    placed.y0 = std::max(static_cast<int>(std::floor(std::max(minY, -2.0f))) - 1, 0);
    // The far side works the same way. In a frame 100 wide, a maxX of 20.7 gives 21, and a very
    // large one is held to 102, becomes 103 and ends at column 99.
    placed.x1 = std::min(static_cast<int>(std::floor(std::min(maxX, w + 2.0f))) + 1, width - 1);
    placed.y1 = std::min(static_cast<int>(std::floor(std::min(maxY, h + 2.0f))) + 1, height - 1);
}

void PrefetchNodePixels(const TVX_RasterizeOptions& options, const PlacedCorners& placed)
{
    // A rectangle of 256 x 256 is just within this limit. Anything larger is skipped whole instead
    // of being fetched in part.
    constexpr long kMostPixels = 65536;
    constexpr int kLine = 64;
    if (placed.x0 > placed.x1 || placed.y0 > placed.y1) return;
    const long columns = placed.x1 - placed.x0 + 1;
    if (columns * (placed.y1 - placed.y0 + 1) > kMostPixels) return;
    // One stride and one rectangle serve all four images, so each must be laid out with the colour
    // image's stride in pixels. An image that was not set is passed over by the null test.
    const auto rows = [&](const void* image, int bytesPerPixel) {
        if (!image || bytesPerPixel <= 0) return;
        for (int y = placed.y0; y <= placed.y1; ++y) {
            const char* row = static_cast<const char*>(image) +
                              (static_cast<std::ptrdiff_t>(y) * options.targetStride + placed.x0) * bytesPerPixel;
            for (long offset = 0; offset < columns * bytesPerPixel; offset += kLine) Prefetch(row + offset);
            // A row need not start on a cache line. Ten bytes starting at byte 60 of a line reach
            // into the next one, which the steps of 64 would miss; the last byte catches it.
            Prefetch(row + columns * bytesPerPixel - 1);
        }
    };
    rows(options.targetPixels, options.targetBytesPerPixel);
    rows(options.depthPixels, static_cast<int>(sizeof(float)));
    rows(options.unshadedOutputPixels, options.unshadedOutputBytesPerPixel);
    // The shade output takes one byte per pixel.
    rows(options.shadeOutputPixels, 1);
}

// Copies corners 0, j + 1 and j + 2 into the options. On false nothing has been written and the
// options still hold the previous triangle, so the caller must not rasterize.
bool LoadFanTriangle(TVX_RasterizeOptions& options, const Corner* corners, int j, bool doubleSided)
{
    const Corner* fan[3] = {&corners[0], &corners[j + 1], &corners[j + 2]};
    const float* p0 = fan[0]->position;
    const float* p1 = fan[1]->position;
    const float* p2 = fan[2]->position;
    // This is twice the signed area on screen. Corners (0, 0), (10, 0), (0, 10) give 100 and pass;
    // with the last two swapped it is -100 and the triangle is dropped. The small threshold also
    // drops triangles without area. Double-sided meshes skip the test.
    if (!doubleSided && (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]) < 1e-30f) return false;
    // Field by field: std::copy of three floats became a library call, one
    // per corner of every triangle.
    for (int k = 0; k < 3; ++k) {
        const Corner& corner = *fan[k];
        options.vertexPosition[k][0] = corner.position[0];
        options.vertexPosition[k][1] = corner.position[1];
        options.vertexPosition[k][2] = corner.position[2];
        options.vertexShade[k] = corner.shade;
        options.textureCoordinate[k][0] = corner.uv[0];
        options.textureCoordinate[k][1] = corner.uv[1];
        options.textureCoordinate[k][2] = 0.0f;
    }
    // The number is the position in the fan, so it does not shift when an earlier triangle of the
    // polygon was dropped.
    options.triangleIndex = j;
    return true;
}

}  // namespace renderer4_software

namespace renderer4_colour {

template <class ColourFilter, class AlphaFilter>
using FlatTexture = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, ColourFilter, AlphaFilter, float>;

// Builds a rasterizer from the options for a single triangle and sets the switches on that copy,
// whatever the caller's options held. FillNode avoids this cost per triangle by keeping its
// rasterizers for the whole node.
template <class Rasterizer>
void RunFlatTexture(const TVX_RasterizeOptions& options, bool textureCoordinates)
{
    Rasterizer rasterizer(options);
    rasterizer.depthTest = true;
    rasterizer.useVertexColors = true;
    rasterizer.mapGivesColor = true;
    rasterizer.alphaMapUsesColorCoordinates = true;
    rasterizer.useTextureCoordinates = textureCoordinates;
    rasterizer.Rasterize();
}

// Fills a node's polygons as fans (0, j + 1, j + 2) of their corners. The
// two rasterizers are made once per node: a pixel-sized triangle costs about
// what copying the options record into a new rasterizer costs, so each
// triangle only writes its corners into the one it uses. `Mapped` fills
// polygons whose material has a colour map, the plain fill the others.
template <class Mapped>
void FillNode(TVX_RenderSetup& setup, const TVX_NodeView& view, TVX_MeshRoot* mesh,
              const TKZMOctreeNode<int>* node, bool doubleSided, TVX_RasterizeOptions& options,
              const renderer4_software::PlacedCorners& placed)
{
    // Each rasterizer copies the options when it is made, so the flag has to be set before each
    // construction. The change to false two lines on does not reach the mapped one, and later
    // changes to options would reach neither.
    options.useTextureCoordinates = true;
    Mapped mapped(options);
    options.useTextureCoordinates = false;
    FlatTexture<MapFilter, MapFilter> plain(options);

    const float* normals = mesh->vertexNormals.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();
    // Without vertex normals lighting is off and each corner keeps a shade of 1.
    const bool lighting = setup.UseLighting && normals;
    const TVX_Vector3 d = view.viewDirection;
    // The polygon mesh's records are read directly (the virtual corner
    // accessors cost a call per corner); other meshes go through them.
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    std::vector<renderer4_software::Corner> corners;
    // Runs through the placed corners in step with the polygon loop, without an index of its own.
    // Both loops must therefore use the same range and the same corner counts.
    const float* placedCorner = placed.xyz.data();
    int previousMaterial = 0;
    // Needed because material 0 is a possible first value: compared with the initial
    // previousMaterial alone, it would skip the first lookup.
    bool first = true;
    bool hasMap = false;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        if (setup.Cancel) return;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const TKZMPolygon* record = polyMesh ? &polyMesh->GetPolygon(polygon) : nullptr;
        const int material = record ? record->material : mesh->vGetPolyM(polygon);
        if (first || material != previousMaterial) {
            // One lookup per run of polygons of one material.
            first = false;
            previousMaterial = material;
            TKZMMaterialMapSource* map = mesh->GetColorMapFromPolygon(&setup.Viewport, polygon);
            // The colour filters read three bytes to a texel.
            hasMap = map && map->GetBytesPerPixel() == 3 && map->GetWidth() > 0 && map->GetHeight() > 0;
            if (hasMap) {
                // Written straight into the rasterizer, where the values serve the whole run of
                // this material. When a run has no map the old values remain, but the plain
                // rasterizer is used then.
                mapped.colorMapPixels = map->GetPixels();
                mapped.colorMapWidth = map->GetWidth();
                mapped.colorMapHeight = map->GetHeight();
                mapped.colorMapBytesPerPixel = 3;
            }
        }
        // A reference, not a copy: the corners and indices written through it land in the
        // rasterizer that is about to run.
        TVX_RasterizeOptions& target = hasMap ? static_cast<TVX_RasterizeOptions&>(mapped) : plain;
        // Every corner placed once, then the fan.
        const int n = record ? record->count : mesh->vGetPolyN(polygon);
        // Must match the skip in PlaceNodeCorners. Such a polygon has no placed corners, so
        // placedCorner must not move for it.
        if (n < 3) continue;
        corners.resize(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c, placedCorner += 3) {
            renderer4_software::Corner& corner = corners[static_cast<size_t>(c)];
            const int vertex = record ? polyMesh->EffectiveVertex(record->points[c].v) : mesh->vGetPolyV(polygon, c);
            const int textureVertex = record ? record->points[c].vt : mesh->vGetPolyVT(polygon, c);
            corner.position[0] = placedCorner[0];
            corner.position[1] = placedCorner[1];
            corner.position[2] = placedCorner[2];
            corner.shade = 1.0f;
            if (lighting) {
                const float* normal = normals + 3 * static_cast<size_t>(vertex);
                const float dot = normal[0] * d.x + normal[1] * d.y + normal[2] * d.z;
                // The absolute value lights both sides alike: dot products of 0.5 and -0.5 both
                // give 0.7. From 0.8 upwards the sum is clamped to 1.
                corner.shade = std::clamp(0.2f + std::fabs(dot), 0.0f, 1.0f);
            }
            // A corner without a texture vertex falls back to (0, 0).
            corner.uv[0] = textureVertex >= 0 ? textureVertices[2 * textureVertex] : 0.0f;
            corner.uv[1] = textureVertex >= 0 ? textureVertices[2 * textureVertex + 1] : 0.0f;
        }
        target.polygonIndex = polygon;
        for (int j = 0; j + 2 < n; ++j) {
            if (!renderer4_software::LoadFanTriangle(target, corners.data(), j, doubleSided)) continue;
            if (hasMap)
                mapped.Rasterize();
            else
                plain.Rasterize();
        }
    }
}

}  // namespace renderer4_colour

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map(const TVX_RasterizeOptions& options)
{
    using Rasterizer = renderer4_colour::FlatTexture<MapFilter_RGB_Linear_Clamp, MapFilter_Alpha_Linear_Clamp>;
    renderer4_colour::RunFlatTexture<Rasterizer>(options, true);
}

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter(const TVX_RasterizeOptions& options)
{
    using Rasterizer = renderer4_colour::FlatTexture<MapFilter_RGB_Closest_Clamp, MapFilter_Alpha_Closest_Clamp>;
    renderer4_colour::RunFlatTexture<Rasterizer>(options, true);
}

// Colour repeats outside the image, while alpha goes through the base MapFilter instead of a
// filter of its own.
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(const TVX_RasterizeOptions& options)
{
    using Rasterizer = renderer4_colour::FlatTexture<MapFilter_RGB_Linear_Repeat, MapFilter>;
    renderer4_colour::RunFlatTexture<Rasterizer>(options, true);
}

// Uses the same pair of base filters as the plain fill in FillNode, with texture coordinates
// switched off.
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(const TVX_RasterizeOptions& options)
{
    renderer4_colour::RunFlatTexture<renderer4_colour::FlatTexture<MapFilter, MapFilter>>(options, false);
}

// Runs in a fixed order: aim at the frame, place the corners, claim their pixels, fetch them
// ahead, then fill. The rectangle from the placing step drives both the claim and the fetch.
void TVX_Renderer4::DrawOctreeNode_ColorTextureRender_Software(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* mesh;
    bool doubleSided;
    TVX_RasterizeOptions options;
    if (!renderer4_software::BeginSoftwareNode(*this, *setup, node, mesh, doubleSided, options)) return;

    // Every corner placed first: the pixels the node writes are claimed
    // before its first triangle.
    renderer4_software::PlacedCorners placed;
    renderer4_software::NodeReads reads;
    // Left null without lighting, so that no memory traffic goes to normals the fill will not
    // read.
    reads.vertexNormals = setup->UseLighting ? mesh->vertexNormals.begin_Vector() : nullptr;
    reads.textureVertices = mesh->textureVertices.GetData();
    renderer4_software::PlaceNodeCorners(mesh, node, view.combinedMatrix, options.targetWidth, options.targetHeight,
                                         reads, placed);
    // Held in a local of the method, so that it outlives the fill, whose rasterizers use its lock
    // table.
    NodePixels pixels(*this, placed.x0, placed.y0, placed.x1, placed.y1);
    // Replaces the renderer's table that AimAtFrame stored. It has to happen before FillNode,
    // which copies the options into its rasterizers.
    options.lockTable = pixels.LockTable();
    renderer4_software::PrefetchNodePixels(options, placed);

    // useTextureCoordinates is missing here because FillNode sets it separately for each of its
    // two rasterizers.
    options.depthTest = true;
    options.useVertexColors = true;
    options.mapGivesColor = true;
    options.alphaMapUsesColorCoordinates = true;
    using renderer4_colour::FlatTexture;
    // The filter is a template argument, so the choice is made once per node and not per pixel.
    if (setup->Filter)
        renderer4_colour::FillNode<FlatTexture<MapFilter_RGB_Linear_Clamp, MapFilter_Alpha_Linear_Clamp>>(
            *setup, view, mesh, node, doubleSided, options, placed);
    else
        renderer4_colour::FillNode<FlatTexture<MapFilter_RGB_Closest_Clamp, MapFilter_Alpha_Closest_Clamp>>(
            *setup, view, mesh, node, doubleSided, options, placed);
}

void TVX_Renderer4::DrawOctreeNode_ColorTextureRender_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    if (!mesh || !owner || !KZMGL_HasCurrentContext()) return;
    GLint twoSided = 0;
    // The old setting is read first so that it can be put back at the end; this view lights both
    // sides whatever the mesh says.
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Starts from a known state, whatever texture the previous drawing left enabled.
    glDisable(GL_TEXTURE_2D);
    const bool flat = setup->FlatShading;
    const float* positions = mesh->resolvedVertices.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();
    int previousMaterial = 0;
    bool first = true;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        // A break and not a return, so that the state changed above is restored after the loop.
        if (setup->Cancel) break;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(polygon);
        const int material = mesh->vGetPolyM(polygon);
        // Texture state changes only between primitives.
        if (first || material != previousMaterial) {
            first = false;
            previousMaterial = material;
            if (TKZMMaterial* m = GetMeshMaterial(mesh, material)) {
                if (TKZMMaterialChannel* specular = m->GetCachedChannel(TKZMMaterial::Specular)) {
                    const float colour[4] = {specular->color[0], specular->color[1], specular->color[2], 1.0f};
                    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
                }
                TKZMMaterialChannel* channel = m->GetCachedChannel(TKZMMaterial::Color);
                TKZMMaterialMapSource* source = channel ? channel->GetMapSource() : nullptr;
                if (source) {
                    // The thumbnail is made from the two background colours before its texture
                    // name is asked for.
                    source->MakeThumbnail(TVX_Render_BackgroundColor(0), TVX_Render_BackgroundColor(1));
                    glEnable(GL_TEXTURE_2D);
                    glBindTexture(GL_TEXTURE_2D, source->GetThumbnailTexture());
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
                } else {
                    glDisable(GL_TEXTURE_2D);
                }
            }
        }
        // A polygon of three or four corners gets its own primitive type and any other count goes
        // out as GL_POLYGON, which draws nothing for fewer than three vertices.
        glBegin(n == 3 ? GL_TRIANGLES : n == 4 ? GL_QUADS : GL_POLYGON);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            if (!flat) {
                const int split = mesh->vGetDiscontinuousPolyVN(polygon, c);
                const int vertex = mesh->vGetPolyV(polygon, c);
                // The split normal comes first and the vertex normal second. If neither index is
                // in range no normal is sent and the current one stays in force.
                if (split >= 0 && split < mesh->splitNormals.GetCount())
                    glNormal3fv(mesh->splitNormals.Element(split));
                else if (vertex >= 0 && vertex < mesh->vertexNormals.GetCount())
                    glNormal3fv(mesh->vertexNormals.Element(vertex));
            }
            const int textureVertex = mesh->vGetPolyVT(polygon, c);
            if (textureVertex >= 0) glTexCoord2fv(textureVertices + 2 * static_cast<size_t>(textureVertex));
            // Sent after the normal and texture coordinate, since this call is what completes the
            // corner with the values current at that point.
            glVertex3fv(positions + 3 * static_cast<size_t>(mesh->vGetPolyV(polygon, c)));
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
}
