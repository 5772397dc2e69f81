#pragma once
// AffectedList: the one process-wide scratch store of the vertices and
// polygons the current brush step touches. Sculpting brushes and chisels
// record vertices with their weights, the selection and paint brushes record
// polygons, and the displacement baking of subdivision levels records both.
// It grows to the largest mesh prepared and is only emptied between uses.
//
// A step calls Prepare for its mesh (or the mesh and its subdivision levels),
// then appends; at most every vertex and every polygon of the prepared meshes
// can be listed once, which the capacity always allows.
//
// Threads: no lock; one brush step at a time (the GUI thread or the worker
// that runs the step).

#include <cstdint>
#include <memory>
#include <span>

class TVX_MeshRoot;

// One listed element: 8 bytes.
struct TVX_AffectedEntry {
    int32_t index = 0;     // vertex or polygon index
    float weight = 1.0f;   // 1.0 where the caller has no weight
};
static_assert(sizeof(TVX_AffectedEntry) == 8);

class AffectedList {
public:
    AffectedList() = delete;

    // Room for the mesh's vertex and polygon counts; both lists emptied.
    // Entries are not preserved. A null mesh counts as empty.
    static void Prepare(const TVX_MeshRoot* mesh);
    // The same for the largest vertex count and the largest polygon count
    // among the meshes (null entries skipped): a scene mesh passes itself
    // and, when asked, its subdivision levels.
    static void Prepare(std::span<const TVX_MeshRoot* const> meshes);
    // Frees both arrays; capacities and counts 0. Called when the
    // application frees its temporary memory.
    static void Clean();

    // Append one entry; false (nothing stored) when the list is full.
    static bool AddVertex(int32_t vertex, float weight);
    static bool AddPolygon(int32_t polygon, float weight = 1.0f);

    static inline std::unique_ptr<TVX_AffectedEntry[]> affectedVertices;  // null only before the first Prepare or after Clean
    static inline int32_t affectedVertexCapacity = 0;
    static inline int32_t affectedVertexCount = 0;
    static inline std::unique_ptr<TVX_AffectedEntry[]> affectedPolygons;
    static inline int32_t affectedPolygonCapacity = 0;
    static inline int32_t affectedPolygonCount = 0;

private:
    static void Size(std::unique_ptr<TVX_AffectedEntry[]>& array, int32_t& capacity, int32_t& count, int32_t required);
};
