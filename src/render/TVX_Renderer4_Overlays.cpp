// The wire frame and vertex overlays, in OpenGL and in software.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMOctreeNode.h"
#include "render/TOpenGLTempEnableDisable.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"

namespace renderer4_overlays {

// Overlay points sit this far in front of the surface they lie on, so edges
// on the surface pass the depth test.
constexpr float kDepthBias = 0.001f;

// p through m without division: (x', y', z').
inline void Project(const float* m, const float* p, float* out)
{
    // Points are row vectors, with the translation in m[12] to m[14]. The fourth column is not
    // read, so the result is right only for a matrix that leaves w at 1.
    out[0] = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    out[1] = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    out[2] = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
}

// The four scopes both OpenGL overlays open, in this order, and their common state.
struct OverlayState {
    TOpenGLTempEnableDisable lighting{GL_LIGHTING, false};
    TOpenGLTempEnableDisable culling{GL_CULL_FACE, false};
    TOpenGLTempEnableDisable colourMaterial{GL_COLOR_MATERIAL, true};
    TOpenGLTempEnableDisable depthTest{GL_DEPTH_TEST, true};

    explicit OverlayState(const float* colour)
    {
        // The four members have already saved and switched their capabilities when this body runs,
        // and their destructors put those back in reverse order. What is set here has no such
        // scope: each caller resets the depth mask and the colour itself.
        glDisable(GL_TEXTURE_2D);
        // A fragment at exactly the stored depth still passes; GL_LESS would drop it.
        glDepthFunc(GL_LEQUAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glColor3fv(colour);
        // Overlay fragments leave the depth buffer as it was. glClear obeys this mask too, so a
        // caller that did not set it back would stop the next depth clear from working.
        glDepthMask(GL_FALSE);
    }
};

}  // namespace renderer4_overlays

TOpenGLTempEnableDisable::TOpenGLTempEnableDisable(unsigned capabilityIn, bool enableIn, bool inactiveIn)
    : capability(capabilityIn), enable(enableIn), inactive(inactiveIn || !KZMGL_HasCurrentContext())
{
    // glIsEnabled needs a current context. The destructor tests the same flag, so wasEnabled is
    // not read there when it was not filled in here.
    if (inactive) return;
    wasEnabled = glIsEnabled(capability) == GL_TRUE;
    if (enable)
        glEnable(capability);
    else
        glDisable(capability);
}

TOpenGLTempEnableDisable::~TOpenGLTempEnableDisable()
{
    if (inactive) return;
    // GL is called only where the constructor changed something: on before and asked off turns it
    // on again, off before and asked on turns it off.
    if (wasEnabled && !enable) glEnable(capability);
    if (!wasEnabled && enable) glDisable(capability);
}

void TVX_Renderer4::DrawOctreeNode_Wireframe_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !mesh->GetOwnerMesh() || !KZMGL_HasCurrentContext()) return;
    {
        renderer4_overlays::OverlayState state(wireframeColor);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        const float* positions = mesh->resolvedVertices.GetData();
        // The node's half-open range indexes visiblePolygons, which in turn holds the polygon
        // numbers. An empty range draws nothing.
        for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
            const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
            const int n = mesh->vGetPolyN(polygon);
            // In line mode each of these primitives shows only its outline, so a quad gets no
            // diagonal.
            glBegin(n == 3 ? GL_TRIANGLES : n == 4 ? GL_QUADS : GL_POLYGON);
            glNormal3fv(mesh->polygonNormals.Element(polygon));
            for (int c = 0; c < n; ++c) glVertex3fv(positions + 3 * static_cast<size_t>(mesh->vGetPolyV(polygon, c)));
            glEnd();
        }
        glColor3f(1.0f, 1.0f, 1.0f);
        glDepthMask(GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void TVX_Renderer4::DrawOctreeNode_VertexOverlay_GL(Node* node, const TVX_NodeView&)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !mesh->GetOwnerMesh() || !KZMGL_HasCurrentContext()) return;
    {
        renderer4_overlays::OverlayState state(wireframeColor);
        glPointSize(3.0f);
        const float* positions = mesh->resolvedVertices.GetData();
        glBegin(GL_POINTS);
        // Vertices are reached through the polygons, so one shared by four visible polygons is
        // sent four times, at the same place and in the same colour.
        for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
            const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
            glNormal3fv(mesh->polygonNormals.Element(polygon));
            for (int c = 0; c < mesh->vGetPolyN(polygon); ++c)
                glVertex3fv(positions + 3 * static_cast<size_t>(mesh->vGetPolyV(polygon, c)));
        }
        // The depth mask may not change between glBegin and glEnd, so the batch closes before the
        // resets.
        glEnd();
        glDepthMask(GL_TRUE);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
}

// Draws by stepping one pixel at a time along the longer axis. The ends are in pixels with the
// depth as third value, where larger means nearer. The depth buffer is only read, so lines do not
// hide one another.
void TVX_Renderer4::Rasterize_Line_R4(const float* aIn, const float* bIn, const float* colour, int width,
                                      int rowLength, int height, unsigned char* pixels, int bytesPerPixel,
                                      const float* depth)
{
    if (!pixels || !depth || bytesPerPixel <= 0) return;
    const unsigned char bytes[4] = {static_cast<unsigned char>(static_cast<int>(colour[0] * 255.0f)),
                                    static_cast<unsigned char>(static_cast<int>(colour[1] * 255.0f)),
                                    static_cast<unsigned char>(static_cast<int>(colour[2] * 255.0f)), 255};
    float a[3] = {aIn[0], aIn[1], aIn[2]}, b[3] = {bIn[0], bIn[1], bIn[2]};
    // A border one pixel wide stays free: a width of 100 allows x from 1 to 98.
    const float right = float(width - 2), top = float(height - 2);
    if (!GetClippedLineSegement(0, a, b, 1.0f, true) || !GetClippedLineSegement(0, a, b, right, false) ||
        !GetClippedLineSegement(1, a, b, 1.0f, true) || !GetClippedLineSegement(1, a, b, top, false))
        return;
    // The loop alters a and b in place. Keeping both ends in range bounds the pixel index computed
    // below, which has no check of its own.
    for (float* p : {a, b}) {
        p[0] = std::clamp(p[0], 1.0f, right);
        p[1] = std::clamp(p[1], 1.0f, top);
    }
    // On a tie y is the major axis. From (10, 10) to (20, 14) it is x, so the loop visits ten
    // columns and no column is left out.
    const int major = std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]) ? 0 : 1;
    const int minor = 1 - major;
    // The loop counts upwards. Whole points are swapped, so each depth stays with its end.
    if (b[major] < a[major]) std::swap(a, b);
    const int i0 = static_cast<int>(a[major]), i1 = static_cast<int>(b[major]);
    const int n = i1 - i0;
    // With both ends in the same pixel n is 0, the division is avoided and nothing is drawn. From
    // (10, 10) to (20, 14), n is 10 and the minor step 0.4, so at x = 13 m is 11.2 and the pixel
    // lands in row 11.
    const float step = n == 0 ? 0.0f : 1.0f / static_cast<float>(n);
    const float minorStep = (b[minor] - a[minor]) * step, depthStep = (b[2] - a[2]) * step;
    float m = a[minor], z = a[2];
    const int written = std::min(bytesPerPixel, 4);
    // The end point is left to the next edge.
    for (int i = i0; i < i1; ++i, m += minorStep, z += depthStep) {
        const int x = major == 0 ? i : static_cast<int>(m);
        const int y = major == 0 ? static_cast<int>(m) : i;
        const size_t index = static_cast<size_t>(y) * static_cast<size_t>(rowLength) + static_cast<size_t>(x);
        // Written as a negated range test so that a NaN depth is rejected as well. A depth equal
        // to the stored one is drawn.
        if (!(z >= 0.0f && z <= 1.0f) || z < depth[index]) continue;
        std::copy(bytes, bytes + written, pixels + index * static_cast<size_t>(bytesPerPixel));
    }
}

void TVX_Renderer4::DrawOctreeNode_Wireframe_Software(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !mesh->GetOwnerMesh()) return;
    TVX_RenderImage& image = setup->ColorImage;
    const float* depth = setup->DepthBuffer.GetDataFloat();
    if (image.pixels.empty() || !depth) return;
    const float w = float(image.width), h = float(image.height);
    const float* positions = mesh->resolvedVertices.GetData();
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(polygon);
        for (int c = 0; c < n; ++c) {
            float ends[2][3];
            for (int e = 0; e < 2; ++e) {
                float p[3];
                renderer4_overlays::Project(view.combinedMatrix,
                                            positions + 3 * static_cast<size_t>(mesh->vGetPolyV(polygon, (c + e) % n)), p);
                // Maps -1..1 to 0..w: with w = 800, 0.5 becomes 600. The index (c + e) % n above
                // joins the last corner to the first.
                ends[e][0] = (p[0] + 1.0f) / 2.0f * w;
                ends[e][1] = (p[1] + 1.0f) / 2.0f * h;
                // Turns depth round to match the buffer: -1, the near side, gives 1 and +1 gives
                // 0. Adding the bias therefore moves the line towards the viewer.
                ends[e][2] = (1.0f - p[2]) / 2.0f + renderer4_overlays::kDepthBias;
            }
            Rasterize_Line_R4(ends[0], ends[1], wireframeColor, image.width, image.width, image.height,
                              image.GetPixels(), image.bytesPerPixel, depth);
        }
    }
}

void TVX_Renderer4::DrawOctreeNode_VertexOverlay_Software(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh) return;
    TVX_RenderImage& image = setup->ColorImage;
    const float* depth = setup->DepthBuffer.GetDataFloat();
    // The block below writes four bytes per pixel at fixed offsets, so other pixel sizes are
    // refused here.
    if (image.bytesPerPixel != 4 || image.pixels.empty() || !depth) return;
    const unsigned char colour[4] = {static_cast<unsigned char>(wireframeColor[0] * 255.0f),
                                     static_cast<unsigned char>(wireframeColor[1] * 255.0f),
                                     static_cast<unsigned char>(wireframeColor[2] * 255.0f), 255};
    const int w = image.width, h = image.height;
    const float* positions = mesh->resolvedVertices.GetData();
    for (int i = std::max(node->firstVertex, 0); i < node->endVertex; ++i) {
        const int vertex = mesh->visibleVertices[static_cast<size_t>(i)];
        float p[3];
        renderer4_overlays::Project(view.combinedMatrix, positions + 3 * static_cast<size_t>(vertex), p);
        const int x = static_cast<int>((p[0] + 1.0f) * 0.5f * float(w));
        const int y = static_cast<int>((p[1] + 1.0f) * 0.5f * float(h));
        const float z = (1.0f - p[2]) * 0.5f + renderer4_overlays::kDepthBias;
        // The mark is 3 by 3 pixels, so its centre must keep one pixel away from each side or the
        // writes would leave the row or the image.
        if (x < 1 || x > w - 2 || y < 1 || y > h - 2) continue;
        // Only the centre is tested against the depth buffer; a visible vertex gets its whole
        // block, even where a neighbouring pixel is nearer.
        if (depth[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] > z) continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                std::copy(colour, colour + 4,
                          image.pixels.data() + 4 * (static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)));
    }
}
