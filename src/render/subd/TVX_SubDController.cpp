/*
 * Measures, for each vertex of the level below, how many texels the polygon edges starting there
 * span, and splits an edge when the figure at either end exceeds the threshold. OnBeginIteration
 * fills texelExtents, DoSubDEdge only reads it, and Clean, reached through the inherited
 * OnFinishIteration, empties it, so the answers hold only between those two calls. The base
 * controller keeps no state and answers true for any edge.
 */
#include "render/subd/TVX_SubDController.h"

#include <algorithm>
#include <cmath>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/subd/TVX_SubDMesh.h"

void TVX_SubDController::OnCreateNewVertex(TVX_SubDMesh*, int) {}
void TVX_SubDController::OnBaseLevelFinished(TVX_SubDMesh*) {}
void TVX_SubDController::OnBeginIteration(TVX_SubDMesh*) {}
void TVX_SubDController::OnFinishIteration(TVX_SubDMesh*) { Clean(); }
bool TVX_SubDController::DoSubDEdge(const TVX_SubDMesh*, int, int, int) const { return true; }
void TVX_SubDController::Clean() {}

void ConsiderMaterialChannelForDynamicSubD(const TKZMMaterialChannel* channel, int& size)
{
    if (!channel || channel->GetMapID() == 0) return;
    const TKZMMaterialMap* map = channel->GetMapBinding();
    if (!map) return;
    const TKZMMaterialMapSource* source = channel->GetMapSource();
    if (!source) return;
    // Overwrites rather than keeps the larger value, so the last channel considered that has a map
    // decides: a 4096 x 4096 colour map followed by a 1024 x 512 displacement map leaves 1024.
    size = std::max(source->GetWidth(), source->GetHeight());
}

void TVX_DynamicVT_SubDController::SetPixelThreshold(int threshold) { pixelThreshold = std::max(threshold, 0); }

void TVX_DynamicVT_SubDController::OnBeginIteration(TVX_SubDMesh* previous)
{
    texelExtents.assign(static_cast<size_t>(previous ? previous->GetVertexCount() : 0), 0);
    if (!previous) return;
    const int polygons = previous->GetPolygonCount();
    const int vertices = previous->GetVertexCount();
    const int textureVertices = previous->GetTVertexCount();
    int size = 0;
    int lastMaterial = -1;
    bool skip = false;
    for (int p = 0; p < polygons; ++p) {
        const int m = previous->vGetPolyM(p);
        if (m != lastMaterial) {
            size = 0;
            lastMaterial = m;
            TKZMMaterial* material = previous->GetMaterial(m);
            skip = material == nullptr;
            if (material) {
                material->CacheChannels();
                ConsiderMaterialChannelForDynamicSubD(material->GetCachedChannel(TKZMMaterial::Color), size);
                ConsiderMaterialChannelForDynamicSubD(material->GetCachedChannel(TKZMMaterial::Bump), size);
                ConsiderMaterialChannelForDynamicSubD(material->GetCachedChannel(TKZMMaterial::Displacement), size);
            }
        }
        if (skip) continue;
        const int n = previous->vGetPolyN(p);
        for (int c = 0; c < n; ++c) {
            const int d = c + 1 < n ? c + 1 : 0;
            const int v = previous->vGetPolyV(p, c);
            const int tc = previous->vGetPolyVT(p, c), td = previous->vGetPolyVT(p, d);
            if (v < 0 || v >= vertices || tc < 0 || td < 0 || tc >= textureVertices || td >= textureVertices)
                continue;
            const float* a = previous->textureVertices.Element(tc);
            const float* b = previous->textureVertices.Element(td);
            // A u distance of 0.25 with size 1024 gives 256 texels; the fraction is cut off. With
            // size 0 the extent stays 0.
            const int e = std::max(static_cast<int>(std::fabs(b[0] - a[0]) * static_cast<float>(size)),
                                   static_cast<int>(std::fabs(b[1] - a[1]) * static_cast<float>(size)));
            int32_t& extent = texelExtents[static_cast<size_t>(v)];
            extent = std::max(extent, e);
        }
    }
}

bool TVX_DynamicVT_SubDController::DoSubDEdge(const TVX_SubDMesh* level, int polygon, int cornerA, int cornerB) const
{
    const auto extent = [&](int corner) {
        const int v = level->vGetPolyV(polygon, corner);
        return v >= 0 && static_cast<size_t>(v) < texelExtents.size() ? texelExtents[static_cast<size_t>(v)] : 0;
    };
    // Taking the larger end makes the answer depend on the two vertices alone, so neighbours that
    // walk a shared edge in opposite directions agree. A vertex outside the table reads as 0,
    // which cannot exceed a threshold that is at least 0.
    return std::max(extent(cornerA), extent(cornerB)) > pixelThreshold;
}

void TVX_DynamicVT_SubDController::Clean() { texelExtents = {}; }
