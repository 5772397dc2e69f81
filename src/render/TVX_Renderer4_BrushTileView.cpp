// The brush tile view (view 6) in software, with its two rasterizer entry
// points and the grid shader, and in OpenGL.
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_Renderer4_GL.h"
#include "render/TVX_Renderer4_Software.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_BlendShaders.h"

// The brush over a checker of the two grid colours: cells of 4 x 4 brush
// texels, the grid shaded like the surface, the brush blended on by its alpha.
struct TVX_Shader_RGBA_BakeInGrid : TVX_ShaderBase {
    unsigned char gridA[3] = {0, 0, 0};  // odd cells
    unsigned char gridB[3] = {0, 0, 0};  // even cells

    // The grid is shaded first and the brush is then laid over it, so alpha 0 leaves the shaded
    // grid and alpha 255 gives the brush colour. The second parameter is unnamed because the
    // background comes from the grid, not from that pointer.
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        // Arithmetic shifts: the cells continue across negative texels.
        const int cell = ((static_cast<int>(texelY) >> 2) + (static_cast<int>(texelX) >> 2)) & 1;
        // Texel (5, 2) lies in cell column 1, row 0: the sum 1 is odd and picks gridA. Column
        // texel -1 shifts to -1, also odd, where a division by 4 would give 0 and make the cell
        // beside the origin too wide.
        const unsigned char* grid = cell ? gridA : gridB;
        for (int k = 0; k < 3; ++k) {
            const int background = KZMDivideBy255(grid[k] * shadeByte);
            // The difference can be negative, hence the signed division. Background 100, brush 40
            // and alpha 128 give -7680 / 255, about -30, so about 70 is written.
            destination[k] = static_cast<unsigned char>(
                background + TVX_Blend::SignedDivideBy255((color[k] - background) * alpha));
        }
        // The stored alpha is the brush's own, although the colour beside it already has the grid
        // blended in.
        destination[3] = alpha;
    }
};

namespace renderer4_brush_tile {

template <class Shader>
using BrushTile = TVX_RasterizerTemplateC<Shader, MapFilter_RGB_Linear_Repeat, MapFilter_Alpha_Linear_Repeat, float>;

// The switches of the flat-texture family.
template <class Rasterizer>
void Switch(Rasterizer& rasterizer)
{
    // These are set on the rasterizer itself, since the options arrive const, and must be in place
    // before Rasterize runs.
    rasterizer.depthTest = true;
    rasterizer.useVertexColors = true;
    rasterizer.mapGivesColor = true;
    rasterizer.useTextureCoordinates = true;
    // The fan loader fills one set of texture coordinates, so the alpha map has to be read at the
    // colour map's coordinates.
    rasterizer.alphaMapUsesColorCoordinates = true;
}

}  // namespace renderer4_brush_tile

void TVX_RenderBrushTileTexture_Triangle_Software(const TVX_RasterizeOptions& options)
{
    renderer4_brush_tile::BrushTile<TVX_Shader_RGBA_Replace> rasterizer(options);
    renderer4_brush_tile::Switch(rasterizer);
    rasterizer.Rasterize();
}

void TVX_RenderBrushTileTexture_Triangle_Software_BakeInGrid(const TVX_RasterizeOptions& options,
                                                            const unsigned char* gridA, const unsigned char* gridB)
{
    renderer4_brush_tile::BrushTile<TVX_Shader_RGBA_BakeInGrid> rasterizer(options);
    // Each grid pointer must give three readable bytes. They are copied before Rasterize because
    // BlendPixel reads them from the rasterizer for each pixel.
    std::copy(gridA, gridA + 3, rasterizer.gridA);
    std::copy(gridB, gridB + 3, rasterizer.gridB);
    renderer4_brush_tile::Switch(rasterizer);
    rasterizer.Rasterize();
}

// Places and shades the corners of each polygon, asks the brush tiles for their coordinates, then
// hands the polygon to the rasterizer as a fan. Without a tile source or a colour image of
// positive size the node draws nothing.
void TVX_Renderer4::DrawOctreeNode_BrushTileView_Software(Node* node, const TVX_NodeView& view)
{
    const TVX_BrushTileViewImages& images = brushTileImages;
    if (!brushTiles || !images.rgb || images.width <= 0 || images.height <= 0) return;
    TVX_MeshRoot* mesh;
    bool doubleSided;
    TVX_RasterizeOptions options;
    // mesh and doubleSided hold no usable value until this call has returned true.
    if (!renderer4_software::BeginSoftwareNode(*this, *setup, node, mesh, doubleSided, options)) return;
    options.colorMapPixels = images.rgb;
    options.colorMapWidth = images.width;
    options.colorMapHeight = images.height;
    options.colorMapBytesPerPixel = 3;
    // The alpha image shares the colour image's width and height; without one, the alpha fields of
    // the options stay as they were.
    if (images.alpha) {
        options.alphaMapPixels = images.alpha;
        options.alphaMapWidth = images.width;
        options.alphaMapHeight = images.height;
    }
    const bool grid = setup->ShadeSelection;
    const float width = static_cast<float>(options.targetWidth), height = static_cast<float>(options.targetHeight);
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    // An empty normal array becomes a null pointer here, which the corner loop tests before it
    // chooses a normal.
    const TVX_Vector3* vertexNormals = mesh->vertexNormals.count ? mesh->vertexNormals.begin_Vector() : nullptr;
    const TVX_Vector3* splitNormals = mesh->splitNormals.count ? mesh->splitNormals.begin_Vector() : nullptr;
    const TVX_Vector3* polygonNormals = mesh->polygonNormals.count ? mesh->polygonNormals.begin_Vector() : nullptr;
    const TVX_Vector3 d = view.viewDirection;
    // The 0.2 is a floor of light: a dot product of 0.5 gives 0.7, 0.9 is clamped to 1.0, and a
    // normal turned away at -0.3 still gives 0.2.
    const auto shade = [](float s) { return std::clamp(std::clamp(s, 0.0f, 1.0f) + 0.2f, 0.0f, 1.0f); };
    std::vector<renderer4_software::Corner> corners;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        // Checked once per polygon, so a cancelled node keeps the polygons already filled.
        if (setup->Cancel) return;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        const TVX_Vector3 centre = renderer4_software::PolygonCentre(mesh, polygon, positions);
        corners.resize(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            renderer4_software::Corner& corner = corners[static_cast<size_t>(c)];
            const int vertex = mesh->vGetPolyV(polygon, c);
            renderer4_software::PlaceVertex(view.combinedMatrix, positions[vertex].Data(), width, height,
                                            corner.position);
            corner.shade = 1.0f;
            if (setup->UseLighting) {
                const TVX_Vector3* normal = nullptr;
                if (setup->FlatShading) {
                    if (polygonNormals && polygon < mesh->polygonNormals.count) normal = &polygonNormals[polygon];
                } else {
                    // A split normal, where the corner has a valid one, wins over the normal
                    // shared at the vertex. If neither index is in range the corner keeps full
                    // shade.
                    const int split = mesh->vGetPolyVN(polygon, c);
                    if (splitNormals && split >= 0 && split < mesh->splitNormals.count) normal = &splitNormals[split];
                    else if (vertexNormals && vertex < mesh->vertexNormals.count) normal = &vertexNormals[vertex];
                }
                corner.shade = normal ? shade(Dot(*normal, d)) : 1.0f;
            }
            TVX_Vector3 uvw;
            // Each corner passes the same polygon centre along with its own position. The third
            // coordinate is not used by the software path.
            brushTiles->GetTiledUVMapForVertex(&setup->Viewport, uvw, positions[vertex], centre, vertex);
            corner.uv[0] = uvw.x;
            corner.uv[1] = uvw.y;
        }
        options.polygonIndex = polygon;
        // A polygon of n corners gives n - 2 triangles: a quad gives (0, 1, 2) for j = 0 and (0,
        // 2, 3) for j = 1.
        for (int j = 0; j + 2 < n; ++j) {
            if (!renderer4_software::LoadFanTriangle(options, corners.data(), j, doubleSided)) continue;
            if (grid)
                TVX_RenderBrushTileTexture_Triangle_Software_BakeInGrid(options, images.gridA, images.gridB);
            else
                TVX_RenderBrushTileTexture_Triangle_Software(options);
        }
    }
}

void TVX_Renderer4::DrawOctreeNode_BrushTileView_GL(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    if (!owner || !KZMGL_HasCurrentContext()) return;
    // A subdivision level shows plain grey.
    if (static_cast<TVX_MeshRoot*>(owner) != mesh) {
        DrawOctreeNode_SimpleGrey_GL(node, view);
        return;
    }
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // White keeps the vertex colour from tinting the texture.
    glColor3f(1.0f, 1.0f, 1.0f);
    const bool flat = setup->FlatShading;
    TVX_BrushTileViewSource* source = TVX_Render_GetBrushTileViewSource();
    bool textured = false;
    // Without an image the polygons are still drawn, untextured; a texture name of 0 has the same
    // effect.
    if (source && source->GetBrushTileViewImages().rgb) {
        if (const unsigned name = source->GetBrushTileThumbnailTexture(TVX_Render_BackgroundColor(0),
                                                                        TVX_Render_BackgroundColor(1))) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            textured = true;
        }
    }
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        // Leaves the loop instead of the method, so that the texture state below is still put
        // back.
        if (setup->Cancel) break;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(polygon);
        if (n < 3) continue;
        const TVX_Vector3 centre = renderer4_software::PolygonCentre(mesh, polygon, positions);
        renderer4_gl::BeginPolygon(n);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            const int vertex = mesh->vGetPolyV(polygon, c);
            if (source) {
                TVX_Vector3 uvw;
                source->GetTiledUVMapForVertex(&setup->Viewport, uvw, positions[vertex], centre, vertex);
                glTexCoord3f(uvw.x, uvw.y, uvw.z);
            }
            if (!flat) renderer4_gl::SendSplitNormal(mesh, polygon, c, vertex);
            // The vertex comes last because glVertex takes the normal and texture coordinate
            // current at that moment.
            glVertex3fv(positions[vertex].Data());
        }
        glEnd();
    }
    if (textured) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}
