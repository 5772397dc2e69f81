// The OpenGL colour views: simple grey, display-group colours, material
// colours and the selection heat scale.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "core/KZMColorConversion.h"
#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_Renderer4_GL.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_RenderSetup.h"

namespace renderer4_colour_views {

// Draws the visible polygons of one mesh node in immediate-mode OpenGL, in one of four colourings.
// The entry points at the end only pick a ColourView; DrawColourNode settles the scene's tint and
// symmetry switches once, then walks the node's range of visiblePolygons and sends colour, normal
// and position for each corner. Weights of the heat scale become colours through a 256-entry table
// that GetSelectionColor fills on first use. The normal and glBegin helpers are also used by the
// OpenGL map views. Without a mesh or a current context nothing is drawn.
enum class ColourView { SimpleGrey, LayerColors, MaterialColors, HotSelection };

constexpr float kGrey[3] = {0.7f, 0.7f, 0.8f};

// 256 RGB entries, built once on first use.
std::array<std::array<float, 3>, 256> selectionColours;
std::once_flag selectionColoursBuilt;

void PrepareSelectionColorTable()
{
    for (int i = 0; i < 256; ++i) {
        const float w = static_cast<float>(i) / 255.0f;
        auto& entry = selectionColours[static_cast<size_t>(i)];
        // Hue falls from 240 to 0 as the weight rises, while lightness goes from 0.4 to 0.5.
        // Saturation starts at 0.5 and is full from entry 13 on (10 * 13/255 + 0.5 = 1.01, cut to
        // 1), so even slight weights stand out from entry 0.
        HlsToRgb(240.0f - 240.0f * w, 0.5f * w + 0.4f * (1.0f - w), std::min(1.0f, 10.0f * w + 0.5f), entry[0],
                 entry[1], entry[2]);
    }
}

}  // namespace renderer4_colour_views

void renderer4_gl::SendSplitNormal(const TVX_MeshRoot* mesh, int polygon, int corner, int vertex)
{
    // A negative or out-of-range split index falls through to the vertex normal. If that index
    // fails too, no call is made and OpenGL goes on using the normal sent last.
    const int split = mesh->vGetDiscontinuousPolyVN(polygon, corner);
    if (split >= 0 && split < mesh->splitNormals.count)
        glNormal3fv(mesh->splitNormals.Element(split));
    else if (vertex >= 0 && vertex < mesh->vertexNormals.count)
        glNormal3fv(mesh->vertexNormals.Element(vertex));
}

// Callers drop polygons with fewer than 3 corners first, and must call glEnd themselves.
void renderer4_gl::BeginPolygon(int n) { glBegin(n == 3 ? GL_TRIANGLES : n == 4 ? GL_QUADS : GL_POLYGON); }

const float* TVX_Renderer4::GetSelectionColor(int index)
{
    // call_once makes threads that arrive during the first build wait, so none reads a half-filled
    // table.
    std::call_once(renderer4_colour_views::selectionColoursBuilt, renderer4_colour_views::PrepareSelectionColorTable);
    // Out-of-range indices take the end colours: -5 gives entry 0 and 300 gives entry 255. The
    // pointer leads into the static table, so callers must not free it.
    return renderer4_colour_views::selectionColours[static_cast<size_t>(std::clamp(index, 0, 255))].data();
}

namespace renderer4_colour_views {

// The common walk of the four views over one node. Each polygon is its own
// primitive, closed before the next begins, and a cancelled frame closes the
// open one too: a primitive left open would swallow every later OpenGL call.
void DrawColourNode(TVX_Renderer4& renderer, TVX_Renderer4::Node* node, ColourView view)
{
    TVX_MeshRoot* mesh = node ? node->mesh : nullptr;
    if (!mesh || !KZMGL_HasCurrentContext()) return;
    if (view == ColourView::SimpleGrey && !mesh->GetOwnerMesh()) return;
    const TVX_RenderSetup& setup = *renderer.GetSetup();
    const TVX_FrameSceneState& state = renderer.GetFrameSceneState();
    const bool symmetric = state.Symmetric(mesh);
    const bool selected = state.selectedVertexTotal != 0;
    const bool flat = setup.FlatShading;
    const bool hot = view == ColourView::HotSelection;
    // The heat scale is left out because its colours already show the selection; tinting them
    // would change what a colour means.
    const bool shade =
        !hot && setup.ShadeSelection && (state.selecting || state.flashSelection || selected || symmetric);
    // Type 0 weights the tint by vertex and type 1 by polygon. With another type only the mirrored
    // dimming can still change the colour.
    const bool vertexTint = shade && selected && state.selectionType == 0;
    const bool polygonTint = shade && selected && state.selectionType == 1;
    const bool hotVertices = hot && state.selectionType == 0;
    const bool hotPolygons = hot && state.selectionType == 1;
    const float* positions = mesh->resolvedVertices.GetData();

    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    TVX_Vector3 colour{1.0f, 1.0f, 1.0f};
    if (view == ColourView::SimpleGrey) colour = {kGrey[0], kGrey[1], kGrey[2]};
    // Entry 0 is also the colour that stays when the selection type is neither 0 nor 1, since
    // hotColour is then not called.
    if (hot) {
        const float* entry = TVX_Renderer4::GetSelectionColor(0);
        colour = {entry[0], entry[1], entry[2]};
    }
    glColor3f(colour.x, colour.y, colour.z);

    const bool stopsOnCancel = view == ColourView::LayerColors || view == ColourView::MaterialColors;
    // No weight from 0 to 1 gives this index, so the first hotColour call sends its colour.
    int lastIndex = -10000;
    bool lastMirrored = false;
    uint32_t previousFlags = 0;
    int previousMaterial = 0;
    bool first = true;
    auto hotColour = [&](int index, bool mirrored) {
        if (index == lastIndex && mirrored == lastMirrored) return;
        const float* entry = TVX_Renderer4::GetSelectionColor(index);
        const float k = mirrored ? TVX_Renderer4::kMirroredFactor : 1.0f;
        glColor3f(k * entry[0], k * entry[1], k * entry[2]);
        lastIndex = index;
        lastMirrored = mirrored;
    };
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
        if (stopsOnCancel && setup.Cancel) break;
        const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(polygon);
        // Skipping before `first` is cleared keeps it set until a polygon is really drawn, so that
        // polygon looks up its colour.
        if (n < 3) continue;
        if (view == ColourView::LayerColors) {
            // Choosing the layer goes through all display groups, so it is repeated only when the
            // membership bits differ from the previous polygon's.
            const uint32_t flags = mesh->GetPolyLayerFlags(polygon);
            if (first || flags != previousFlags)
                if (const TVX_Layer* layer = TVX_ChoosePolygonLayer(mesh, polygon))
                    colour = {layer->Color[0], layer->Color[1], layer->Color[2]};
            previousFlags = flags;
        } else if (view == ColourView::MaterialColors) {
            const int material = mesh->vGetPolyM(polygon);
            if (first || material != previousMaterial)
                if (TKZMMaterial* m = TVX_Renderer4::GetMeshMaterial(mesh, material))
                    if (const TKZMMaterialChannel* channel = m->GetChannelFromName("Color"))
                        colour = {channel->color[0], channel->color[1], channel->color[2]};
            previousMaterial = material;
        }
        first = false;
        const bool mirrored = symmetric && mesh->activePolygonMap && mesh->activePolygonMap[polygon] != polygon;
        renderer4_gl::BeginPolygon(n);
        // One colour before the corners serves the whole polygon; with shading on, each corner
        // sets its own instead.
        if (!hot && !shade) glColor3f(colour.x, colour.y, colour.z);
        // The cast truncates: a weight of 0.5 gives 127.5 and so entry 127.
        if (hotPolygons) hotColour(static_cast<int>(mesh->GetResolvedPSelect(polygon) * 255.0f), mirrored);
        if (flat) glNormal3fv(mesh->polygonNormals.Element(polygon));
        for (int c = 0; c < n; ++c) {
            const int vertex = mesh->vGetPolyV(polygon, c);
            if (shade)
                TVX_Renderer4::AdjustGLColorForShadingWithSymmetry(mesh, polygon, vertex, flat, selected, vertexTint,
                                                                   polygonTint, mirrored, colour);
            if (hotVertices) hotColour(static_cast<int>(mesh->GetResolvedVSelect(vertex) * 255.0f), mirrored);
            if (!flat) renderer4_gl::SendSplitNormal(mesh, polygon, c, vertex);
            // glVertex captures the current colour and normal, so both have to be sent before it.
            glVertex3fv(positions + 3 * static_cast<size_t>(vertex));
        }
        glEnd();
    }
    if (view != ColourView::SimpleGrey) glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace renderer4_colour_views

void TVX_Renderer4::DrawOctreeNode_SimpleGrey_GL(Node* node, const TVX_NodeView&)
{
    renderer4_colour_views::DrawColourNode(*this, node, renderer4_colour_views::ColourView::SimpleGrey);
}

void TVX_Renderer4::DrawOctreeNode_LayerColors_GL(Node* node, const TVX_NodeView&)
{
    renderer4_colour_views::DrawColourNode(*this, node, renderer4_colour_views::ColourView::LayerColors);
}

void TVX_Renderer4::DrawOctreeNode_MaterialColors_GL(Node* node, const TVX_NodeView&)
{
    renderer4_colour_views::DrawColourNode(*this, node, renderer4_colour_views::ColourView::MaterialColors);
}

void TVX_Renderer4::DrawOctreeNode_HotSelectionView_GL(Node* node, const TVX_NodeView&)
{
    renderer4_colour_views::DrawColourNode(*this, node, renderer4_colour_views::ColourView::HotSelection);
}
