// The colour texture view (software and OpenGL) and the four flat-texture
// rasterizer entry points of the software views.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMOctreeNode.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"

namespace renderer4_colour {

template <class ColourFilter, class AlphaFilter>
using FlatTexture = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, ColourFilter, AlphaFilter, float>;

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

// A polygon's corner placed on the image: n = M p without division (the
// projection is orthographic), x and y in pixels, depth (1 - z) / 2 so that
// nearer is larger.
inline void PlaceVertex(const float* m, const float* p, float width, float height, float* out)
{
    const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
    out[0] = (x + 1.0f) * 0.5f * width;
    out[1] = (y + 1.0f) * 0.5f * height;
    out[2] = (1.0f - z) * 0.5f;
}

// The double-sided setting of the object a node's mesh belongs to: the scene
// mesh's own, or for a subdivision level its source mesh's. False in
// `drawable` for any other mesh.
bool DoubleSided(TVX_MeshRoot* mesh, bool& drawable)
{
    drawable = true;
    if (auto* sceneMesh = dynamic_cast<TVX_Mesh*>(mesh)) return sceneMesh->DoRenderDoubleSided();
    if (TVX_Mesh* owner = mesh->GetOwnerMesh()) return owner->DoRenderDoubleSided();
    drawable = false;
    return false;
}

}  // namespace renderer4_colour

using namespace renderer4_colour;

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map(const TVX_RasterizeOptions& options)
{
    RunFlatTexture<FlatTexture<MapFilter_RGB_Linear_Clamp, MapFilter_Alpha_Linear_Clamp>>(options, true);
}

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter(const TVX_RasterizeOptions& options)
{
    RunFlatTexture<FlatTexture<MapFilter_RGB_Closest_Clamp, MapFilter_Alpha_Closest_Clamp>>(options, true);
}

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(const TVX_RasterizeOptions& options)
{
    RunFlatTexture<FlatTexture<MapFilter_RGB_Linear_Repeat, MapFilter>>(options, true);
}

void TVX_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(const TVX_RasterizeOptions& options)
{
    RunFlatTexture<FlatTexture<MapFilter, MapFilter>>(options, false);
}

void TVX_Renderer4::DrawOctreeNode_ColorTextureRender_Software(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh) return;
    bool drawable;
    const bool doubleSided = DoubleSided(mesh, drawable);
    if (!drawable) return;

    TVX_RasterizeOptions record;
    record.lockTable = GetLockTableAddress();
    record.viewport = &setup->Viewport;
    TVX_RenderImage& colour = setup->ColorImage;
    record.targetPixels = record.sourcePixels = colour.GetPixels();
    record.targetWidth = record.targetStride = colour.width;
    record.targetHeight = colour.height;
    record.targetBytesPerPixel = colour.bytesPerPixel;
    record.depthBuffer = &setup->DepthBuffer;
    record.depthPixels = setup->DepthBuffer.GetDataFloat();
    if (setup->KeepPixelInfo) {
        record.unshadedOutputPixels = setup->PixelColorImage.GetPixels();
        record.unshadedOutputBytesPerPixel = setup->PixelColorImage.bytesPerPixel;
        record.shadeOutputPixels = setup->PixelMaskImage.GetPixels();
    }
    for (auto& vertexColour : record.vertexColor) std::fill(vertexColour, vertexColour + 4, 1.0f);
    if (!record.targetPixels || !record.depthPixels) return;

    const float width = static_cast<float>(colour.width), height = static_cast<float>(colour.height);
    const float* positions = mesh->resolvedVertices.GetData();
    const float* normals = mesh->vertexNormals.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();
    const bool lighting = setup->UseLighting && normals;
    const TVX_Vector3 d = view.viewDirection;
    auto rasterize = setup->Filter ? TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map
                                   : TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter;
    int previousMaterial = 0;
    bool first = true;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        if (setup->Cancel) return;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int material = mesh->vGetPolyM(polygon);
        if (first || material != previousMaterial) {
            // One lookup per run of polygons of one material.
            first = false;
            previousMaterial = material;
            record.colorMapPixels = nullptr;
            record.colorMapWidth = record.colorMapHeight = record.colorMapBytesPerPixel = 0;
            record.alphaMapPixels = nullptr;
            record.alphaMapWidth = record.alphaMapHeight = 0;
            TKZMMaterialMapSource* map = mesh->GetColorMapFromPolygon(&setup->Viewport, polygon);
            // The colour filters read three bytes to a texel.
            if (map && map->GetBytesPerPixel() == 3 && map->GetWidth() > 0 && map->GetHeight() > 0) {
                record.colorMapPixels = map->GetPixels();
                record.colorMapWidth = map->GetWidth();
                record.colorMapHeight = map->GetHeight();
                record.colorMapBytesPerPixel = 3;
            }
        }
        const int n = mesh->vGetPolyN(polygon);
        record.polygonIndex = polygon;
        for (int j = 0; j + 2 < n; ++j) {
            const int corners[3] = {0, j + 1, j + 2};
            for (int k = 0; k < 3; ++k) {
                const int vertex = mesh->vGetPolyV(polygon, corners[k]);
                PlaceVertex(view.combinedMatrix, positions + 3 * static_cast<size_t>(vertex), width, height,
                            record.vertexPosition[k]);
                if (lighting) {
                    const float* normal = normals + 3 * static_cast<size_t>(vertex);
                    const float dot = normal[0] * d.x + normal[1] * d.y + normal[2] * d.z;
                    record.vertexShade[k] = std::clamp(0.2f + std::fabs(dot), 0.0f, 1.0f);
                }
                const int textureVertex = mesh->vGetPolyVT(polygon, corners[k]);
                record.textureCoordinate[k][0] = textureVertex >= 0 ? textureVertices[2 * textureVertex] : 0.0f;
                record.textureCoordinate[k][1] = textureVertex >= 0 ? textureVertices[2 * textureVertex + 1] : 0.0f;
                record.textureCoordinate[k][2] = 0.0f;
            }
            const float(&p)[3][3] = record.vertexPosition;
            if (!doubleSided && (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]) < 1e-30f)
                continue;
            record.triangleIndex = j;
            if (record.colorMapPixels)
                rasterize(record);
            else
                TVX_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(record);
        }
    }
}

void TVX_Renderer4::DrawOctreeNode_ColorTextureRender_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    if (!mesh || !owner || !KZMGL_HasCurrentContext()) return;
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    const bool flat = setup->FlatShading;
    const float* positions = mesh->resolvedVertices.GetData();
    const float* textureVertices = mesh->textureVertices.GetData();
    int previousMaterial = 0;
    bool first = true;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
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
        glBegin(n == 3 ? GL_TRIANGLES : n == 4 ? GL_QUADS : GL_POLYGON);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            if (!flat) {
                const int split = mesh->vGetDiscontinuousPolyVN(polygon, c);
                const int vertex = mesh->vGetPolyV(polygon, c);
                if (split >= 0 && split < mesh->splitNormals.GetCount())
                    glNormal3fv(mesh->splitNormals.Element(split));
                else if (vertex >= 0 && vertex < mesh->vertexNormals.GetCount())
                    glNormal3fv(mesh->vertexNormals.Element(vertex));
            }
            const int textureVertex = mesh->vGetPolyVT(polygon, c);
            if (textureVertex >= 0) glTexCoord2fv(textureVertices + 2 * static_cast<size_t>(textureVertex));
            glVertex3fv(positions + 3 * static_cast<size_t>(mesh->vGetPolyV(polygon, c)));
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
}
