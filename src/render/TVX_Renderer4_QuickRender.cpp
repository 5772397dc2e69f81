// Quick Render's node walk: each polygon as a fan of quads, each quad
// subdivided on the fly (DynamicallySubdividedQuad2) until it is small on
// screen or within a texel of every map it samples, then shaded and sent to
// OpenGL or, when transparent, kept in a depth bucket.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMOctreeNode.h"
#include "render/TVX_QuickRender.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"

namespace quick_render_walk {

// A seam pair: the texture coordinates the neighbouring polygon has at the
// two ends of an edge.
struct Pair {
    // a belongs to the edge's first corner and b to its second, in the direction in which this
    // quad runs, not the neighbour's.
    float a[2], b[2];
};

// The corners of one quad on its way down.
struct Quad {
    // P is the undisplaced position, D the offset added to it and PD the projection of the sum. PD
    // is an output of DynamicallySubdividedQuad2, so a new sub-quad need not fill it.
    float P[4][3], D[4][3], N[4][3], UV[4][2], PD[4][3];
    // Entry i belongs to the edge from corner i to corner (i + 1) % 4. The entries may be read
    // only while hasPairs is true.
    Pair pairs[4];
    bool hasPairs = false;
};

void Transform(float* out, const float* m, const float* p)
{
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

template <int N>
void Mid(float* out, const float* a, const float* b)
{
    for (int k = 0; k < N; ++k) out[k] = (a[k] + b[k]) * 0.5f;
}

bool Near(const float* a, const float* b) { return std::fabs(a[0] - b[0]) < 1e-8f && std::fabs(a[1] - b[1]) < 1e-8f; }

float Value(const TVX_QuickRenderDataTextureData& slot, const float* uv)
{
    // The preset 0 is what counts if the lookup leaves the value untouched.
    unsigned char value = 0;
    slot.GetValueFromVT(value, uv, 0);
    return static_cast<float>(value) / 255.0f;
}

// Holds the data by reference, so maps loaded between two polygons take effect at once. Opaque
// leaves emit bare vertices, hence the walk must run between glBegin(GL_QUADS) and glEnd. Once
// stopped is set it is not cleared, and the recursion and the loops around it unwind.
struct Walker {
    const TVX_QuickRenderData& data;
    bool stopped = false;  // a fragment could not be had: the frame is skipped

    void RenderSubdividedQuadWithSubDs2(const Quad& q)
    {
        float Q[4][3];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) Q[i][k] = q.P[i][k] + q.D[i][k];
        uint8_t colour[3], alpha = 255;
        // A false result drops the leaf altogether, with neither vertices nor a fragment.
        if (!QuickRender_ShadeLeaf(data, Q, q.UV, colour, alpha)) return;
        if (alpha == 255) {
            glColor3ubv(colour);
            for (const float* corner : Q) glVertex3fv(corner);
            return;
        }
        // The mean projected depth of the corners picks the fragment. It reads PD, so
        // DynamicallySubdividedQuad2 must have projected this quad first.
        const float depth = (q.PD[0][2] + q.PD[1][2] + q.PD[2][2] + q.PD[3][2]) * 0.25f;
        TVX_QuadFragment* fragment = GetNewQuadFragmentFromUVsDepth(depth);
        if (!fragment) {
            stopped = true;
            return;
        }
        std::memcpy(fragment->colour, colour, 3);
        fragment->colour[3] = alpha;
        std::memcpy(fragment->corners, Q, sizeof Q);
    }

    // Projects the corners, decides edge by edge whether to split, then either hands the quad to
    // RenderSubdividedQuadWithSubDs2 or cuts it into a fan of sub-quads around its centre and
    // calls itself on each. Deciding per edge, not per quad, lets two quads sharing an edge reach
    // the same answer and meet without a crack.
    void DynamicallySubdividedQuad2(Quad& q, int depth)
    {
        if (stopped) return;
        const TVX_QuickRenderDataTextureData& displacement = data.slots[QR_Displacement];
        const TVX_QuickRenderDataTextureData& bump = data.slots[QR_Bump];
        const TVX_QuickRenderDataTextureData& colour = data.slots[QR_Color];
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
        for (int i = 0; i < 4; ++i) {
            const float displaced[3] = {q.P[i][0] + q.D[i][0], q.P[i][1] + q.D[i][1], q.P[i][2] + q.D[i][2]};
            Transform(q.PD[i], data.matrix, displaced);
            minX = std::min(minX, q.PD[i][0]);
            maxX = std::max(maxX, q.PD[i][0]);
            minY = std::min(minY, q.PD[i][1]);
            maxY = std::max(maxY, q.PD[i][1]);
        }
        bool split[4] = {false, false, false, false};
        int splits = 0;
        bool displacementAsked = false;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            float L = 0.0f;
            for (int k = 0; k < 3; ++k) L += (q.P[i][k] - q.P[j][k]) * (q.P[i][k] - q.P[j][k]);
            // L is a squared length and inverseZoom is one over the squared zoom, so no square
            // root is needed. The length is taken without displacement, and a short edge is not
            // split whatever the maps ask.
            if (L * data.inverseZoom < data.edgeThreshold) continue;
            float du = std::fabs(q.UV[j][0] - q.UV[i][0]), dv = std::fabs(q.UV[j][1] - q.UV[i][1]);
            if (q.hasPairs) {
                // Taking the smaller extent of the two sides of a seam gives both polygons the
                // same numbers to judge by, though their texture coordinates differ.
                du = std::min(du, std::fabs(q.pairs[i].b[0] - q.pairs[i].a[0]));
                dv = std::min(dv, std::fabs(q.pairs[i].b[1] - q.pairs[i].a[1]));
            }
            // A slot without pixels asks for nothing. Otherwise one direction longer than the
            // slot's step is enough.
            const auto asks = [&](const TVX_QuickRenderDataTextureData& slot) {
                return slot.pixels && (du > slot.uStep || dv > slot.vStep);
            };
            // Asked first and kept apart, because the test below stops at the first map that says
            // yes, while displacementAsked decides whether the new points are sampled or merely
            // averaged.
            const bool byDisplacement = asks(displacement);
            if (byDisplacement || asks(bump) || asks(colour)) {
                split[i] = true;
                ++splits;
                displacementAsked = displacementAsked || byDisplacement;
            }
        }
        // The box covers the displaced corners, and a quad wholly beyond one side of the view ends
        // here with all it would have been split into.
        if (maxX < -1.0f || minX > 1.0f || maxY < -1.0f || minY > 1.0f) return;
        // The depth limit bounds the recursion even where a map still asks for more.
        if (splits == 0 || depth >= data.maximumDepth) {
            RenderSubdividedQuadWithSubDs2(q);
            return;
        }
        // Places 0..7 of the ring: corner k at 2k, edge k's midpoint at 2k + 1.
        float P[9][3], D[9][3], N[9][3], UV[9][2];
        Pair halves[4][2];
        for (int k = 0; k < 4; ++k) {
            std::memcpy(P[2 * k], q.P[k], sizeof P[0]);
            std::memcpy(D[2 * k], q.D[k], sizeof D[0]);
            std::memcpy(N[2 * k], q.N[k], sizeof N[0]);
            std::memcpy(UV[2 * k], q.UV[k], sizeof UV[0]);
        }
        // The centre lies outside the ring, and each sub-quad has it as corner 0.
        const int centre = 8;
        for (int k = 0; k < 3; ++k) {
            P[centre][k] = (q.P[0][k] + q.P[1][k] + q.P[2][k] + q.P[3][k]) * 0.25f;
            D[centre][k] = (q.D[0][k] + q.D[1][k] + q.D[2][k] + q.D[3][k]) * 0.25f;
            N[centre][k] = (q.N[0][k] + q.N[1][k] + q.N[2][k] + q.N[3][k]) * 0.25f;
        }
        for (int k = 0; k < 2; ++k) UV[centre][k] = (q.UV[0][k] + q.UV[1][k] + q.UV[2][k] + q.UV[3][k]) * 0.25f;
        // Midpoints are computed for all four edges, but those of unsplit edges are passed over
        // when the ring is walked.
        for (int e = 0; e < 4; ++e) {
            const int a = e, b = (e + 1) % 4, m = 2 * e + 1;
            Mid<3>(P[m], q.P[a], q.P[b]);
            Mid<3>(D[m], q.D[a], q.D[b]);
            Mid<3>(N[m], q.N[a], q.N[b]);
            Mid<2>(UV[m], q.UV[a], q.UV[b]);
            if (q.hasPairs) {
                float middle[2];
                Mid<2>(middle, q.pairs[e].a, q.pairs[e].b);
                // The first half runs from the edge's start to its middle and the second from
                // there to its end, so both keep the direction of the edge.
                halves[e][0] = Pair{{q.pairs[e].a[0], q.pairs[e].a[1]}, {middle[0], middle[1]}};
                halves[e][1] = Pair{{middle[0], middle[1]}, {q.pairs[e].b[0], q.pairs[e].b[1]}};
            }
            if (displacementAsked) {
                // On a seam the two sides' samples count half each, so both polygons move the
                // shared midpoint equally. With scale 2, offset 0.5 and samples 0.6 and 0.8, the
                // parts are 0.1 and 0.3 and g is 0.4.
                const float weight = q.hasPairs ? 0.5f : 1.0f;
                float g = weight * displacement.scale * (Value(displacement, UV[m]) - displacement.offset);
                if (q.hasPairs) {
                    float middle[2];
                    Mid<2>(middle, q.pairs[e].a, q.pairs[e].b);
                    g += weight * displacement.scale * (Value(displacement, middle) - displacement.offset);
                }
                // Replaces the averaged offset. When no edge asked for displacement, the mean of
                // the two ends stays.
                for (int k = 0; k < 3; ++k) D[m][k] = g * N[m][k];
            }
        }
        if (displacementAsked) {
            // The centre lies on no edge, so there is no neighbour to agree with and one sample is
            // enough.
            const float g = displacement.scale * (Value(displacement, UV[centre]) - displacement.offset);
            for (int k = 0; k < 3; ++k) D[centre][k] = g * N[centre][k];
        }
        // Even places are corners and are there in every case; an odd place counts only if its
        // edge is split. Since corners are present, the search in nextPresent ends.
        const auto present = [&](int place) { return place % 2 == 0 || split[place / 2]; };
        const auto nextPresent = [&](int place) {
            do place = (place + 1) % 8;
            while (!present(place));
            return place;
        };
        // The walk has to begin at a split midpoint. 7 stands for edge 3, and as at least one edge
        // is split, it is also right when the tests below find nothing.
        int start = 7;
        if (split[0] && split[3])
            start = 7;
        else if (split[0])
            start = 1;
        else if (split[1])
            start = 3;
        else if (split[2])
            start = 5;
        // The pair of the ring's stretch from place x to the next place y.
        const auto stretch = [&](int x, int y) {
            // An even x starts an edge and takes its first half, an odd x is a midpoint and takes
            // the second. An unsplit edge has no midpoint in the ring, so its whole pair serves.
            const int e = x / 2;
            if (x == y) return Pair{{UV[x][0], UV[x][1]}, {UV[x][0], UV[x][1]}};
            if (!split[e]) return q.pairs[e];
            return halves[e][x % 2];
        };
        for (int a = start;;) {
            const int b = nextPresent(a);
            // Each sub-quad covers two stretches of the ring. If only edge 0 is split, the walk
            // from 1 gives places (8, 1, 2, 4), (8, 4, 6, 0) and (8, 0, 1, 1). The last has one
            // stretch left, so it repeats its corner and is a triangle.
            const int c = b == start ? start : nextPresent(b);
            // Centre first, then ring order, which keeps the winding of the parent quad.
            const int places[4] = {centre, a, b, c};
            Quad sub;
            for (int i = 0; i < 4; ++i) {
                std::memcpy(sub.P[i], P[places[i]], sizeof sub.P[0]);
                std::memcpy(sub.D[i], D[places[i]], sizeof sub.D[0]);
                std::memcpy(sub.N[i], N[places[i]], sizeof sub.N[0]);
                std::memcpy(sub.UV[i], UV[places[i]], sizeof sub.UV[0]);
            }
            if (q.hasPairs) {
                // Edges 0 and 3 run to the centre, inside the polygon, so their pairs repeat the
                // sub-quad's own coordinates. Only edges 1 and 2 can carry a seam, which is why
                // the test below looks at those two alone.
                sub.pairs[0] = Pair{{UV[centre][0], UV[centre][1]}, {UV[a][0], UV[a][1]}};
                sub.pairs[1] = stretch(a, b);
                sub.pairs[2] = b == c ? Pair{{UV[b][0], UV[b][1]}, {UV[b][0], UV[b][1]}} : stretch(b, c);
                sub.pairs[3] = Pair{{UV[c][0], UV[c][1]}, {UV[centre][0], UV[centre][1]}};
                // Pairs that only repeat the sub-quad's own coordinates are dropped.
                sub.hasPairs = !(Near(sub.pairs[1].a, sub.UV[1]) && Near(sub.pairs[1].b, sub.UV[2]) &&
                                 Near(sub.pairs[2].a, sub.UV[2]) && Near(sub.pairs[2].b, sub.UV[3]));
            }
            DynamicallySubdividedQuad2(sub, depth + 1);
            // c reaches start exactly when the ring is closed. After a failed fragment the
            // remaining sub-quads are given up.
            if (c == start || stopped) break;
            a = c;
        }
    }
};

}  // namespace quick_render_walk

TVX_QuickRenderSettings QuickRender_ReadSettings()
{
    TVX_QuickRenderSettings settings;
    TVX_WorkerManager* hub = TVX_Hub();
    // Without a hub or a render manager the settings keep their defaults.
    if (TVX_RenderManager* render = hub ? hub->RenderManager() : nullptr) {
        settings.quality = render->RenderQuality;
        settings.displacementStrength = render->GlobalDisplacementStrength;
        settings.bumpStrength = render->GlobalBumpStrength;
        settings.mixColors = render->RenderMixColors;
        settings.colourMaps = render->RenderColorMaps;
        settings.bumpMaps = render->RenderBumpMaps;
        settings.transparencyMaps = render->RenderTransparencyMaps;
        settings.displacementMaps = render->RenderDisplacementMaps;
        settings.specularMaps = render->RenderSpecularMaps;
        settings.ambientMaps = render->RenderAmbientMaps;
    }
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) settings.navigating = viewports->IsNavigating != 0;
    // Must follow the reading of RenderQuality, which would otherwise overwrite the zero.
    if (settings.navigating) settings.quality = 0.0f;
    return settings;
}

void TVX_Renderer4::DrawOctreeNode_QuickRender_GL(Node* node, const TVX_NodeView& view)
{
    TVX_MeshRoot* root = node ? node->mesh : nullptr;
    // Only an editable mesh itself: its subdivision levels draw nothing here.
    TVX_Mesh* mesh = root ? root->GetOwnerMesh() : nullptr;
    if (!mesh || static_cast<TVX_MeshRoot*>(mesh) != root || !KZMGL_HasCurrentContext()) return;
    if (QuickRender_FrameSkipped()) return;
    const TVX_QuickRenderSettings& settings = QuickRender_Settings();
    TVX_QuickRenderData data;
    data.Init();
    glColor3f(0.7f, 0.7f, 0.8f);
    data.useLighting = setup->UseLighting;
    data.mixColors = settings.mixColors;
    const float quality = settings.quality;
    // Falls from 1 at quality 0 to 0.2 at quality 1.
    const float texelFactor = 1.0f - 0.8f * quality;
    const int side = std::max(setup->Viewport.ViewportWidth, setup->Viewport.ViewportHeight);
    // The larger side, capped at 1024, is blended with a floor of 100. A side of 800 at quality
    // 0.5 gives 700 * 0.5 + 100 = 450; quality 0 gives 100 for any size. The threshold is the
    // square of 4 / q, to be compared with a squared length.
    const int q = static_cast<int>(static_cast<float>(std::max(0, std::min(side, 1024) - 100)) * quality + 100.0f);
    data.edgeThreshold = (4.0f / static_cast<float>(q)) * (4.0f / static_cast<float>(q));
    const float zoom = setup->Viewport.GetZoomFactor();
    // At zoom 0 the scaled length of each edge is 0, below the threshold, so quads are drawn whole
    // instead of dividing by zero.
    data.inverseZoom = zoom != 0.0f ? 1.0f / (zoom * zoom) : 0.0f;
    std::memcpy(data.matrix, view.combinedMatrix, sizeof data.matrix);
    data.viewDirection[0] = view.viewDirection.x;
    data.viewDirection[1] = view.viewDirection.y;
    data.viewDirection[2] = view.viewDirection.z;
    data.cull = setup->BackfaceCulling;

    const int vertexCount = mesh->GetVertexCount();
    // The arrays below are indexed by vertex number, so the deltas must match the vertices one to
    // one. The return comes before glBegin, leaving no batch open.
    if (mesh->displacementDeltas.count != vertexCount || vertexCount == 0) return;
    const float* positions = mesh->resolvedVertices.data;
    const float* normals = mesh->vertexNormals.data;
    const float* uvs = mesh->textureVertices.data;
    const float* deltas = mesh->displacementDeltas.data;
    const int textureCount = mesh->GetTVertexCount();
    const TKZMIntegerPairLookup<TKZMPolygonEdge>& edges = mesh->GetEdgeLookup();
    static const float kNoUV[2] = {0.0f, 0.0f};

    quick_render_walk::Walker walker{data};
    // One batch spans the whole node. Until glEnd only calls such as glColor and glVertex are
    // allowed, and the loops leave by break or continue, not by return, so that glEnd is reached.
    glBegin(GL_QUADS);
    int lastMaterial = -2;
    for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon && !walker.stopped; ++i) {
        if (setup->Cancel) break;
        const int p = mesh->visiblePolygons[static_cast<size_t>(i)];
        const int n = mesh->vGetPolyN(p);
        if (n < 3) continue;
        const int m = mesh->vGetPolyM(p);
        // Maps are loaded only when the material changes from one polygon to the next. Clearing
        // first keeps the previous material's maps from showing where a channel is switched off or
        // no material is found.
        if (m != lastMaterial) {
            lastMaterial = m;
            data.ClearMaps();
            if (TKZMMaterial* material = GetMeshMaterial(mesh, m)) {
                material->CacheChannels();
                const auto load = [&](TVX_QuickRenderSlot slot, TKZMMaterial::CachedChannel channel, bool on) {
                    if (on) data.slots[slot].OnMaterialChanged(material->GetCachedChannel(channel), texelFactor);
                };
                load(QR_Displacement, TKZMMaterial::Displacement, settings.displacementMaps);
                // Uses the slot's strength, so it has to come after the load. Displacement grows
                // with the size of the mesh, while the bump factor below does not.
                data.slots[QR_Displacement].scale =
                    mesh->boundsDiagonal * data.slots[QR_Displacement].strength * settings.displacementStrength;
                load(QR_Bump, TKZMMaterial::Bump, settings.bumpMaps && data.useLighting);
                data.slots[QR_Bump].scale = 0.05f * data.slots[QR_Bump].strength * settings.bumpStrength;
                load(QR_Color, TKZMMaterial::Color, settings.colourMaps);
                load(QR_Specular, TKZMMaterial::Specular, settings.specularMaps && data.useLighting);
                load(QR_Ambient, TKZMMaterial::Ambient, settings.ambientMaps && data.useLighting);
                load(QR_Transparency, TKZMMaterial::Transparency, settings.transparencyMaps);
                // Larger steps mean fewer splits while the view moves. This follows the loads so
                // that it acts on the new material's steps.
                if (settings.navigating)
                    for (TVX_QuickRenderDataTextureData& slot : data.slots) {
                        slot.uStep *= 2.0f;
                        slot.vStep *= 2.0f;
                    }
                if (!data.slots[QR_Color].pixels) glColor3ubv(data.slots[QR_Color].colour);
            }
        }
        // Three or four corners give one quad, five or six give two. With n = 5 they are (0, 1, 2,
        // 3) and (0, 3, 4, 4): an odd count ends in a triangle with its last corner repeated.
        const int fan = (n - 1) / 2;
        for (int k = 0; k < fan && !walker.stopped; ++k) {
            int corner[4] = {0, 2 * k + 1, 2 * k + 2, 2 * k + 3};
            if (corner[3] == n) corner[3] = corner[2];
            quick_render_walk::Quad quad;
            int vertex[4], texture[4];
            for (int c = 0; c < 4; ++c) {
                vertex[c] = mesh->vGetPolyV(p, corner[c]);
                texture[c] = mesh->vGetPolyVT(p, corner[c]);
                // A corner without a valid texture index gets (0, 0), so uvs is not read out of
                // range.
                const float* uv = texture[c] >= 0 && texture[c] < textureCount ? uvs + 2 * static_cast<size_t>(texture[c]) : kNoUV;
                std::memcpy(quad.P[c], positions + 3 * static_cast<size_t>(vertex[c]), sizeof quad.P[c]);
                std::memcpy(quad.N[c], normals + 3 * static_cast<size_t>(vertex[c]), sizeof quad.N[c]);
                std::memcpy(quad.D[c], deltas + 3 * static_cast<size_t>(vertex[c]), sizeof quad.D[c]);
                std::memcpy(quad.UV[c], uv, sizeof quad.UV[c]);
            }
            for (int c = 0; c < 4; ++c) {
                const int d = (c + 1) % 4;
                quick_render_walk::Pair& pair = quad.pairs[c];
                // The quad's own coordinates are the default, and each continue below leaves them
                // in place, which means no seam on that edge.
                std::memcpy(pair.a, quad.UV[c], sizeof pair.a);
                std::memcpy(pair.b, quad.UV[d], sizeof pair.b);
                // The closing edge of a quad inside the fan is no edge of the mesh.
                if (c == 3 && k + 1 < fan) continue;
                // The repeated corner of a triangle makes an edge of no length, which has no
                // neighbour to look up.
                if (vertex[c] == vertex[d]) continue;
                // The lookup takes the smaller vertex number first, whichever way the polygon
                // runs; the call below gets the vertices in the quad's order, so that the results
                // match pair.a and pair.b.
                const TKZMPolygonEdge* edge = edges.Find(std::min(vertex[c], vertex[d]), std::max(vertex[c], vertex[d]));
                if (!edge) continue;
                int oppositeA = -1, oppositeB = -1;
                edge->GetOppositeVTs(oppositeA, oppositeB, vertex[c], vertex[d], texture[c], texture[d]);
                if (oppositeA < 0 || oppositeB < 0 || oppositeA >= textureCount || oppositeB >= textureCount) continue;
                const float* ua = uvs + 2 * static_cast<size_t>(oppositeA);
                const float* ub = uvs + 2 * static_cast<size_t>(oppositeB);
                if (std::fabs(ua[0] - pair.a[0]) >= 1e-8f || std::fabs(ua[1] - pair.a[1]) >= 1e-8f ||
                    std::fabs(ub[0] - pair.b[0]) >= 1e-8f || std::fabs(ub[1] - pair.b[1]) >= 1e-8f) {
                    std::memcpy(pair.a, ua, sizeof pair.a);
                    std::memcpy(pair.b, ub, sizeof pair.b);
                }
            }
            // Set even where no seam was found. Sub-quads whose pairs only repeat their own
            // coordinates lose the flag at the first split.
            quad.hasPairs = true;
            for (int c = 0; c < 4; ++c) {
                const float displaced[3] = {quad.P[c][0] + quad.D[c][0], quad.P[c][1] + quad.D[c][1],
                                            quad.P[c][2] + quad.D[c][2]};
                quick_render_walk::Transform(quad.PD[c], data.matrix, displaced);
            }
            // With a displacement map the flat quad says too little about which way its parts will
            // face, so it is not culled here.
            if (data.cull && !data.slots[QR_Displacement].pixels) {
                const auto cross2 = [&](int a, int b) {
                    return (quad.PD[a][0] - quad.PD[0][0]) * (quad.PD[b][1] - quad.PD[0][1]) -
                           (quad.PD[a][1] - quad.PD[0][1]) * (quad.PD[b][0] - quad.PD[0][0]);
                };
                const bool degenerate = corner[3] == corner[2];
                // cross2 is twice the signed area of a triangle from corner 0. The quad goes only
                // if neither half is counter-clockwise on screen: (0, 0), (1, 0), (1, 1) gives 1
                // and stays, the reverse order gives -1. Halves without area count as turned away.
                if (cross2(1, 2) < 1e-30f && (degenerate || cross2(2, 3) < 1e-30f)) continue;
            }
            walker.DynamicallySubdividedQuad2(quad, 0);
        }
    }
    glEnd();
    // No pool for a transparent quad: the rest of the frame is not drawn.
    if (walker.stopped) setup->Cancel = true;
}
