/*
 * Sizes, fills and frees two static lists of weighted element indices. Prepare sets the room and
 * restarts the counts, the Add methods append until the room is used up, and Clean returns to the
 * unallocated state.
 */
#include "mesh/AffectedList.h"

#include <algorithm>

#include "mesh/TVX_MeshRoot.h"

void AffectedList::Size(std::unique_ptr<TVX_AffectedEntry[]>& array, int32_t& capacity, int32_t& count,
                        int32_t required)
{
    // A negative count would turn into a huge size in the cast to size_t below.
    required = std::max(required, 0);
    // Grows only (a larger array is kept whatever the mesh); after Clean a
    // fresh array is made even for 0 entries.
    if (capacity < required || !array) {
        // Contents are not kept: free first so old and new never coexist.
        array.reset();
        array.reset(new TVX_AffectedEntry[static_cast<size_t>(required)]);
        capacity = required;
    }
    count = 0;
}

void AffectedList::Prepare(const TVX_MeshRoot* mesh)
{
    const TVX_MeshRoot* meshes[] = {mesh};
    Prepare(meshes);
}

void AffectedList::Prepare(std::span<const TVX_MeshRoot* const> meshes)
{
    int32_t vertices = 0, polygons = 0;
    for (const TVX_MeshRoot* mesh : meshes) {
        if (!mesh) continue;
        // The maxima are taken separately, not summed: meshes of 100 vertices and 50 polygons, and
        // 80 and 90, give room for 100 and 90.
        vertices = std::max(vertices, mesh->GetVertexCount());
        polygons = std::max(polygons, mesh->GetPolygonCount());
    }
    Size(affectedVertices, affectedVertexCapacity, affectedVertexCount, vertices);
    Size(affectedPolygons, affectedPolygonCapacity, affectedPolygonCount, polygons);
}

void AffectedList::Clean()
{
    affectedVertices.reset();
    affectedPolygons.reset();
    // Zero capacity makes the Add methods refuse before they touch the null arrays.
    affectedVertexCapacity = affectedVertexCount = 0;
    affectedPolygonCapacity = affectedPolygonCount = 0;
}

bool AffectedList::AddVertex(int32_t vertex, float weight)
{
    if (affectedVertexCount >= affectedVertexCapacity) return false;
    affectedVertices[static_cast<size_t>(affectedVertexCount++)] = {vertex, weight};
    return true;
}

bool AffectedList::AddPolygon(int32_t polygon, float weight)
{
    if (affectedPolygonCount >= affectedPolygonCapacity) return false;
    affectedPolygons[static_cast<size_t>(affectedPolygonCount++)] = {polygon, weight};
    return true;
}
