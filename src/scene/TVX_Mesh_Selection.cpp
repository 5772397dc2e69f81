// The live selection of the mesh: a weight per vertex (resolvedVertexSelection)
// and per polygon (the polygon record's resolvedSelection); the conversions
// between the two kinds and to and from stored sets; and the derived lists
// of selected vertices and polygons with their display marks.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMParallel.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "scene/TVX_TreeItemList.h"

namespace mesh_selection {

constexpr float kStrongWeight = 0.0499f;   // above it an element is drawn as selected
constexpr float kSelectedWeight = 0.0001f;  // above it a vertex is in the selected list
constexpr float kAnyWeight = 1e-30f;

// The marks the selected lists' build sets, of vertices and of polygons.
constexpr uint32_t kVertexMarks = TVX_Vertex_Selected | TVX_Vertex_SelectedForDisplay | TVX_Vertex_StronglySelected;
constexpr uint32_t kPolygonMarks =
    TVX_Polygon_Selected | TVX_Polygon_SelectedForDisplay | TVX_Polygon_TouchedBySelection | TVX_Polygon_StronglySelected;

// The marks a polygon of a leaf takes under the vertex kind from its
// corners' weights as the tools see them: `weightOf(cornerVertex(c))` for
// each of its `corners`. Selected when a corner touches it (or it has none).
template <class CornerVertex, class WeightOf>
uint32_t VertexKindPolygonMarks(int corners, CornerVertex&& cornerVertex, WeightOf&& weightOf)
{
    uint32_t marks = 0;
    bool touched = corners == 0;
    for (int c = 0; c < corners; ++c) {
        const float w = std::fabs(weightOf(cornerVertex(c)));
        if (w >= kAnyWeight) {
            touched = true;
            marks |= TVX_Polygon_TouchedBySelection;
        }
        if (w > kStrongWeight) marks |= TVX_Polygon_StronglySelected;
    }
    if (touched) marks |= TVX_Polygon_Selected | TVX_Polygon_SelectedForDisplay;
    return marks;
}

}  // namespace mesh_selection

// ---- Weights ----------------------------------------------------------------------------

void TVX_Mesh::SetVSelect(int v, float weight)
{
    float* weights = resolvedVertexSelection.data;
    if (welded && !weldingSuspended) {
        const int t = WeldTarget(v);
        if (t != v && t >= 0 && t < GetVertexCount()) {
            weights[v] = weights[t];
            return;
        }
    }
    weights[v] = weight;
}

void TVX_Mesh::ClearSelection()
{
    InvalidateAllOctreeNodeDisplayLists();
    if (!(selectedListsValid && selectedVertices.empty()))
        memset_float_Multithread(resolvedVertexSelection.data, 0.0f, static_cast<size_t>(resolvedVertexSelection.count));
    if (!(selectedListsValid && selectedPolygons.empty())) {
        // A weight in every 32-byte polygon record: most are zero already,
        // and a record only read costs half the memory traffic of one written.
        TKZMForEachRange(static_cast<int>(polygons.size()), [&](int first, int end) {
            for (int p = first; p < end; ++p) {
                float& weight = polygons[static_cast<size_t>(p)].resolvedSelection;
                if (std::bit_cast<uint32_t>(weight) != 0) weight = 0.0f;
            }
        }, TKZMLightGrain);
    }
}

void TVX_Mesh::SelectMaterial(int material, float weight)
{
    for (int p = 0; p < GetPolygonCount(); ++p) {
        if ((PolygonFlags(p) & TVX_HiddenOrLocked) || polygons[p].material != material) continue;
        for (int c = 0; c < polygons[p].count; ++c) SetVSelect(vGetPolyV(p, c), weight);
    }
}

void TVX_Mesh::SelectGroup(int group, float weight)
{
    for (int p = 0; p < GetPolygonCount(); ++p) {
        if ((PolygonFlags(p) & TVX_HiddenOrLocked) || polygons[p].group != group) continue;
        for (int c = 0; c < polygons[p].count; ++c) SetVSelect(vGetPolyV(p, c), weight);
    }
}

// ---- Kinds -------------------------------------------------------------------------------------

void TVX_Mesh::SyncSelectionTypes()
{
    const int type = TVX_GetSelectionType();
    if (type == eSelectionType_Vertices)
        ConvertSelectedVerticesToPolygons();
    else if (type == eSelectionType_Polygons)
        ConvertSelectedPolygonsToVertices();
}

void TVX_Mesh::ConvertSelectedVerticesToPolygons()
{
    // Each polygon writes only its own weight: the pool takes slices.
    const float* weights = resolvedVertexSelection.data;
    TKZMForEachRange(GetPolygonCount(), [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            TKZMPolygon& polygon = polygons[p];
            polygon.resolvedSelection = 0.0f;
            if (PolygonFlags(p) & TVX_HiddenOrLocked) continue;
            bool any = false;
            float smallest = 0.0f;
            for (int c = 0; c < polygon.count; ++c) {
                const int v = vGetPolyV(p, c);
                if (VertexFlags(v) & TVX_HiddenOrLocked) continue;
                smallest = any ? std::min(smallest, weights[v]) : weights[v];
                any = true;
            }
            if (any) polygon.resolvedSelection = std::clamp(smallest, 0.0f, 1.0f);
        }
    }, TKZMMeshGrain);
}

void TVX_Mesh::ConvertSelectedPolygonsToVertices()
{
    float* weights = resolvedVertexSelection.data;
    std::fill_n(weights, resolvedVertexSelection.count, 0.0f);
    for (int p = 0; p < GetPolygonCount(); ++p) {
        if (PolygonFlags(p) & TVX_HiddenOrLocked) continue;
        const float w = polygons[p].resolvedSelection;
        for (int c = 0; c < polygons[p].count; ++c) {
            const int v = vGetPolyV(p, c);
            if (VertexFlags(v) & TVX_HiddenOrLocked) continue;
            weights[v] = std::max(weights[v], w);
        }
    }
}

void TVX_Mesh::ConvertSelectedVerticesToPolygons(TVX_Selection* selection)
{
    if (!selection || selection->GetSelectionType() == eSelectionType_Polygons) return;
    selection->Expand();
    const int elements = selection->GetVCount();
    const float* source = selection->GetPointerToExpandedArray();
    std::vector<float> result(static_cast<size_t>(GetPolygonCount()), 0.0f);
    for (int p = 0; p < GetPolygonCount(); ++p) {
        bool any = false;
        float smallest = 0.0f;
        for (int c = 0; c < polygons[p].count; ++c) {
            const int v = vGetPolyV(p, c);
            const float w = (source && v >= 0 && v < elements) ? source[v] : 0.0f;
            smallest = any ? std::min(smallest, w) : w;
            any = true;
        }
        result[static_cast<size_t>(p)] = smallest;
    }
    selection->SetSize(GetPolygonCount());
    for (int p = 0; p < GetPolygonCount(); ++p) selection->SetVSelect(p, result[static_cast<size_t>(p)]);
    selection->SetSelectionType(eSelectionType_Polygons);
}

void TVX_Mesh::ConvertSelectedPolygonsToVertices(TVX_Selection* selection)
{
    if (!selection || selection->GetSelectionType() == eSelectionType_Vertices) return;
    selection->Expand();
    const int elements = selection->GetVCount();
    const float* source = selection->GetPointerToExpandedArray();
    std::vector<float> result(static_cast<size_t>(GetVertexCount()), 0.0f);
    for (int p = 0; p < GetPolygonCount() && p < elements && source; ++p) {
        for (int c = 0; c < polygons[p].count; ++c) {
            const int v = vGetPolyV(p, c);
            if (v < 0 || v >= GetVertexCount()) continue;
            result[static_cast<size_t>(v)] = std::max(result[static_cast<size_t>(v)], source[p]);
        }
    }
    selection->SetSize(GetVertexCount());
    for (int v = 0; v < GetVertexCount(); ++v) selection->SetVSelect(v, result[static_cast<size_t>(v)]);
    selection->SetSelectionType(eSelectionType_Vertices);
}

// ---- Stored sets ------------------------------------------------------------------------------

void TVX_Mesh::BeginUsingSelection(TVX_Selection* selection)
{
    if (selection) selection->IsInUse("BeginUsingSelection");
}

void TVX_Mesh::EndUsingSelection(TVX_Selection* selection)
{
    if (selection) selection->NotInUse("EndUsingSelection");
}

void TVX_Mesh::StoreCurrentSelectionValues(TVX_Selection* selection, bool bracket)
{
    if (!selection) return;
    if (bracket) selection->IsInUse("StoreCurrentSelectionValues");
    const bool polygonKind = TVX_GetSelectionType() == eSelectionType_Polygons;
    selection->SetSelectionType(polygonKind ? eSelectionType_Polygons : eSelectionType_Vertices);
    selection->Expand();
    if (polygonKind) {
        selection->SetVCount(GetPolygonCount());
        for (int p = 0; p < GetPolygonCount(); ++p) selection->SetVSelect(p, polygons[p].resolvedSelection);
    } else {
        selection->SetVCount(GetVertexCount());
        if (float* stored = selection->GetPointerToExpandedArray())
            memcpy_Multithread(stored, resolvedVertexSelection.data, static_cast<size_t>(GetVertexCount()) * sizeof(float));
    }
    if (bracket) selection->NotInUse("StoreCurrentSelectionValues");
}

void TVX_Mesh::SetCurrentSelectionValues(TVX_Selection* selection, bool bracket)
{
    if (!selection) return;
    if (bracket) selection->IsInUse("SetCurrentSelectionValues");
    selection->Expand();
    if (selection->GetVCount() == GetVertexCount())
        for (int v = 0; v < GetVertexCount(); ++v) resolvedVertexSelection.data[v] = selection->GetVSelect(v);
    if (bracket) selection->NotInUse("SetCurrentSelectionValues");
}

TVX_Selection* TVX_Mesh::CreateSelection(int row)
{
    if (!selectionTree) return nullptr;
    TVX_TreeGroup* group = row == -1 ? nullptr : TVX_GetGroupNodeFromDisplayListIndex(selectionTree, row);
    if (!group) group = selectionTree;
    auto* selection = new TVX_Selection(GetVertexCount(), GetID());
    group->AddItem(selection);
    return selection;
}

TVX_TreeGroup* TVX_Mesh::CreateNewSelectionGroup(int row) { return TVX_NewGroupAtRow(selectionTree, row); }

void TVX_Mesh::UpdateWeldedSelection(TVX_Selection* selection)
{
    if (!welded || !selection || selection->GetVCount() == 0) return;
    // Only sets with one weight per vertex have welded copies; a polygon set
    // is left as it is.
    if (selection->GetSelectionType() != eSelectionType_Vertices || selection->GetVCount() != GetVertexCount()) return;
    selection->Expand();
    float* weights = selection->GetPointerToExpandedArray();
    for (int i = 0; i < GetVertexCount(); ++i) {
        const int t = WeldTarget(i);
        if (t != i && t >= 0 && t < GetVertexCount()) weights[i] = weights[t];
    }
}

// ---- Derived lists and marks ----------------------------------------------------------------

void TVX_Mesh::BuildSelectedVerticesAndPolygons2(bool, bool)
{
    // The octree is built first: building it uses the polygons' scratch mark,
    // the same bit as the selected mark cleared below.
    const bool vertexKind = TVX_GetSelectionType() == eSelectionType_Vertices;
    if (vertexKind && GetVertexCount() > 0 && GetPolygonCount() > 0 && !octree) BuildOctree();
    if (vertexKind && !leafNodes.empty() && polygonLeaf.size() == static_cast<size_t>(GetPolygonCount()) &&
        polygonFlags.size() == static_cast<size_t>(GetPolygonCount())) {
        BuildSelectedListsOfVertexWeights();
        return;
    }
    SyncSelectionTypes();
    if (GetVertexCount() > 0 && GetPolygonCount() > 0 && !octree) BuildOctree();
    selectedVertices.clear();
    selectedPolygons.clear();
    const int vertexCount = GetVertexCount();
    const int polygonCount = GetPolygonCount();
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        for (int v = first; v < end; ++v) vertexInfo[static_cast<size_t>(v)].flags &= ~mesh_selection::kVertexMarks;
    }, TKZMLightGrain);
    TKZMForEachRange(static_cast<int>(polygonFlags.size()), [&](int first, int end) {
        for (int p = first; p < end; ++p) polygonFlags[static_cast<size_t>(p)] &= ~mesh_selection::kPolygonMarks;
    }, TKZMLightGrain);

    const float* weights = resolvedVertexSelection.data;
    // The weight of a vertex as the tools see it: its mirror's while a
    // symmetry map is active.
    auto weightOf = [&](int v) {
        int u = v;
        if (activeVertexMap && v >= 0 && v < vertexCount) u = activeVertexMap[v];
        return (u >= 0 && u < vertexCount) ? weights[u] : 0.0f;
    };
    const bool polygonKind = TVX_GetSelectionType() == eSelectionType_Polygons;
    // The leaves own disjoint runs of the visible vertices and polygons, so
    // each leaf marks its own elements on whichever thread takes it; the
    // largest weight is combined per slot (a maximum, so the same for any
    // split).
    const int leafCount = static_cast<int>(leafNodes.size());
    ThreadCruncher_Initialize();
    std::vector<float> largest(static_cast<size_t>(std::max(1, ThreadCruncher->GetSlotCount())), 0.0f);
    auto markLeaf = [&](OctreeNode* node, float& largestWeight) {
        node->flags &= ~TVX_Node_HoldsSelection;
        for (int i = node->firstVertex; i >= 0 && i < node->endVertex; ++i) {
            const int v = visibleVertices[static_cast<size_t>(i)];
            uint32_t& flags = vertexInfo[static_cast<size_t>(v)].flags;
            if (flags & TVX_HiddenOrLocked) continue;
            const float w = weightOf(v);
            if (std::fabs(w) > mesh_selection::kStrongWeight) flags |= TVX_Vertex_StronglySelected;
            if (std::fabs(w) > mesh_selection::kSelectedWeight) {
                node->flags |= TVX_Node_HoldsSelection;
                flags |= TVX_Vertex_Selected | TVX_Vertex_SelectedForDisplay;
            }
            largestWeight = std::max(largestWeight, w);
        }
        for (int i = node->firstPolygon; i >= 0 && i < node->endPolygon; ++i) {
            const int p = visiblePolygons[static_cast<size_t>(i)];
            uint32_t& flags = polygonFlags[static_cast<size_t>(p)];
            if (polygonKind) {
                const float w = polygons[p].resolvedSelection;
                if (w > mesh_selection::kStrongWeight) {
                    flags |= TVX_Polygon_SelectedForDisplay | TVX_Polygon_TouchedBySelection |
                             TVX_Polygon_StronglySelected;
                    node->flags |= TVX_Node_HoldsSelection;
                }
                if (w > mesh_selection::kAnyWeight) flags |= TVX_Polygon_Selected;
                continue;
            }
            flags |= mesh_selection::VertexKindPolygonMarks(
                polygons[p].count, [&](int c) { return vGetPolyV(p, c); }, weightOf);
            if (flags & TVX_Polygon_Selected) node->flags |= TVX_Node_HoldsSelection;
        }
    };
    if (leafCount > 0) {
        // A leaf holds some hundreds of elements: a few leaves make a chunk.
        ThreadCruncher->ProcessArray(leafCount, 16, [&](const TThreadCruncher_ArrayInfo& info) {
            float& slotLargest = largest[static_cast<size_t>(info.threadIndex)];
            for (int l = info.start; l < info.end; ++l) markLeaf(leafNodes[static_cast<size_t>(l)], slotLargest);
        });
    }
    maxSelectedWeight = 0.0f;
    for (float w : largest) maxSelectedWeight = std::max(maxSelectedWeight, w);

    for (int v = 0; v < vertexCount; ++v)
        if (VertexFlags(v) & TVX_Vertex_Selected) selectedVertices.push_back(v);
    for (int p = 0; p < polygonCount; ++p)
        if (PolygonFlags(p) & TVX_Polygon_Selected) selectedPolygons.push_back(p);
    selectedListsValid = true;
}

// BuildSelectedVerticesAndPolygons2 under the vertex selection type with an
// octree whose leaves list every visible polygon in polygonLeaf: the same
// weights, marks, leaf flags and lists, in passes that walk the arrays in
// index order (through the leaves' runs, the elements and the polygons'
// corner blocks are met in no order memory can prefetch), each reading a
// polygon's corners once for both the weight conversion and the marks.
// Slices of the passes are taken by the pool's threads as they come free,
// several per thread, so that one held back by other work delays little;
// what a slice lists is joined in slice order.
void TVX_Mesh::BuildSelectedListsOfVertexWeights()
{
    const int vertexCount = GetVertexCount();
    const int polygonCount = GetPolygonCount();
    const float* weights = resolvedVertexSelection.data;
    auto weightOf = [&](int v) {
        int u = v;
        if (activeVertexMap && v >= 0 && v < vertexCount) u = activeVertexMap[v];
        return (u >= 0 && u < vertexCount) ? weights[u] : 0.0f;
    };
    const int leafCount = static_cast<int>(leafNodes.size());
    // Consecutive slices of 0..count-1, about eight per pool slot.
    struct Slicing {
        int size = 1, count = 0;
    };
    const int slots = TKZMSlotCount(nullptr);
    const auto sliced = [&](int count, int grain) {
        Slicing slicing;
        slicing.size = std::max({grain, 1, count / (slots * 8)});
        slicing.count = count <= 0 ? 0 : (count + slicing.size - 1) / slicing.size;
        return slicing;
    };
    const auto forEachSlice = [&](const Slicing& slicing, int count, auto&& body) {
        const auto run = [&](int i) {
            const int start = i * slicing.size;
            body(i, start, std::min(count, start + slicing.size));
        };
        if (slicing.count == 1 || slots <= 1) {
            for (int i = 0; i < slicing.count; ++i) run(i);
        } else {
            TKZMRunJobsBalanced(nullptr, slicing.count, run);
        }
    };
    std::vector<std::vector<int32_t>> listed;
    // The slices' lists joined in slice order over what the list held: a
    // list of about the last one's size is neither cleared nor grown, and
    // the parts are copied on the pool (each written by a thread of its
    // own, they would cross to the calling thread's cache one line at a
    // time).
    const auto join = [&](std::vector<int32_t>& into) {
        std::vector<size_t> at(listed.size() + 1, 0);
        for (size_t i = 0; i < listed.size(); ++i) at[i + 1] = at[i] + listed[i].size();
        into.resize(at.back());
        forEachSlice(Slicing{1, static_cast<int>(listed.size())}, static_cast<int>(listed.size()),
                     [&](int, int first, int end) {
                         for (int i = first; i < end; ++i)
                             std::copy(listed[static_cast<size_t>(i)].begin(), listed[static_cast<size_t>(i)].end(),
                                       into.begin() + static_cast<std::ptrdiff_t>(at[static_cast<size_t>(i)]));
                     });
    };

    // Which leaf holds each visible vertex, once per octree build.
    if (vertexLeafBuild != OctreeBuildNumber() || vertexLeaf.size() != static_cast<size_t>(vertexCount)) {
        vertexLeaf.assign(static_cast<size_t>(vertexCount), -1);
        TKZMForEachRange(leafCount, [&](int first, int end) {
            for (int l = first; l < end; ++l)
                for (int i = leafNodes[static_cast<size_t>(l)]->firstVertex; i >= 0 && i < leafNodes[static_cast<size_t>(l)]->endVertex; ++i) {
                    const int v = visibleVertices[static_cast<size_t>(i)];
                    if (v >= 0 && v < vertexCount) vertexLeaf[static_cast<size_t>(v)] = l;
                }
        }, 16);
        vertexLeafBuild = OctreeBuildNumber();
    }
    // Per leaf: it holds selection (a selected vertex or polygon of it).
    std::vector<uint8_t> leafHolds(static_cast<size_t>(leafCount), 0);
    // Marks shared between slices are written only when not yet set: every
    // slice storing into the same bytes would pull their cache lines from
    // core to core.
    const auto mark = [](uint8_t& byte) {
        std::atomic_ref<uint8_t> shared(byte);
        if (!shared.load(std::memory_order_relaxed)) shared.store(1, std::memory_order_relaxed);
    };
    const auto holds = [&](int leaf) { mark(leafHolds[static_cast<size_t>(leaf)]); };

    // One pass over the vertices. The marks of a free vertex of a leaf from
    // its weight as the tools see it, and the largest such weight (a maximum
    // starting at +0, so the same for any split). And the polygons with a
    // corner whose weight, or whose weight as the tools see it, is not +0:
    // found from those vertices through the vertex-to-polygons table. Every
    // other polygon of corners takes weight +0 and no marks without its
    // corners being read (most of a figure, usually). The vertex marks
    // change no hidden or locked flag, which the polygons read next.
    EnsureVertexPolygons();
    if (polygonWeighed.size() != static_cast<size_t>(polygonCount)) polygonWeighed.assign(static_cast<size_t>(polygonCount), 0);
    uint8_t* const weighed = polygonWeighed.data();
    const auto nonzero = [](float w) { return std::bit_cast<uint32_t>(w) != 0; };
    const Slicing vertexSlices = sliced(vertexCount, TKZMLightGrain);
    listed.assign(static_cast<size_t>(vertexSlices.count), {});
    std::vector<float> largest(static_cast<size_t>(vertexSlices.count), 0.0f);
    forEachSlice(vertexSlices, vertexCount, [&](int slice, int first, int end) {
        // Listed here and handed over at the end: the slices' lists lie side
        // by side, and growing them in place would share their cache lines.
        std::vector<int32_t> own;
        float sliceLargest = 0.0f;
        for (int v = first; v < end; ++v) {
            const float seen = weightOf(v);
            if (nonzero(weights[v]) || nonzero(seen)) {
                const int count = GetVertexPolygonCount(v);
                const int32_t* around = GetVertexPolygons(v);
                for (int k = 0; k < count; ++k) mark(weighed[around[k]]);
            }
            uint32_t flags = vertexInfo[static_cast<size_t>(v)].flags & ~mesh_selection::kVertexMarks;
            const int leaf = vertexLeaf[static_cast<size_t>(v)];
            if (leaf >= 0 && !(flags & TVX_HiddenOrLocked)) {
                if (std::fabs(seen) > mesh_selection::kStrongWeight) flags |= TVX_Vertex_StronglySelected;
                if (std::fabs(seen) > mesh_selection::kSelectedWeight) {
                    flags |= TVX_Vertex_Selected | TVX_Vertex_SelectedForDisplay;
                    holds(leaf);
                    own.push_back(v);
                }
                sliceLargest = std::max(sliceLargest, seen);
            }
            if (flags != vertexInfo[static_cast<size_t>(v)].flags) vertexInfo[static_cast<size_t>(v)].flags = flags;
        }
        largest[static_cast<size_t>(slice)] = sliceLargest;
        listed[static_cast<size_t>(slice)] = std::move(own);
    });
    join(selectedVertices);

    // The polygons: each one's weight as the smallest of its free corners'
    // (what ConvertSelectedVerticesToPolygons writes), then, for a polygon
    // of a leaf, its marks from its corners' weights as the tools see them.
    // A polygon costs some tens of nanoseconds.
    const Slicing polygonSlices = sliced(polygonCount, TKZMMeshGrain);
    listed.assign(static_cast<size_t>(polygonSlices.count), {});
    forEachSlice(polygonSlices, polygonCount, [&](int slice, int first, int end) {
        // Listed here and handed over at the end: the slices' lists lie side
        // by side, and growing them in place would share their cache lines.
        std::vector<int32_t> own;
        for (int p = first; p < end; ++p) {
            TKZMPolygon& polygon = polygons[static_cast<size_t>(p)];
            uint32_t flags = polygonFlags[static_cast<size_t>(p)] & ~mesh_selection::kPolygonMarks;
            const int corners = polygon.count;
            const bool wasWeighed = weighed[p] != 0;
            if (wasWeighed) weighed[p] = 0;
            if (corners > 0 && !wasWeighed) {
                // Mostly already so: only a change is written.
                if (nonzero(polygon.resolvedSelection)) polygon.resolvedSelection = 0.0f;
                if (flags != polygonFlags[static_cast<size_t>(p)]) polygonFlags[static_cast<size_t>(p)] = flags;
                continue;
            }
            const TKZMPolygonPoint* points = polygon.points;
            float converted = 0.0f;
            if (!(flags & TVX_HiddenOrLocked)) {
                bool any = false;
                float smallest = 0.0f;
                for (int c = 0; c < corners; ++c) {
                    const int v = EffectiveVertex(points[c].v);
                    if (VertexFlags(v) & TVX_HiddenOrLocked) continue;
                    smallest = any ? std::min(smallest, weights[v]) : weights[v];
                    any = true;
                }
                if (any) converted = std::clamp(smallest, 0.0f, 1.0f);
            }
            polygon.resolvedSelection = converted;
            const int leaf = polygonLeaf[static_cast<size_t>(p)];
            if (leaf >= 0 && leaf < leafCount) {
                flags |= mesh_selection::VertexKindPolygonMarks(
                    corners, [&](int c) { return EffectiveVertex(points[c].v); }, weightOf);
                if (flags & TVX_Polygon_Selected) {
                    holds(leaf);
                    own.push_back(p);
                }
            }
            polygonFlags[static_cast<size_t>(p)] = flags;
        }
        listed[static_cast<size_t>(slice)] = std::move(own);
    });
    join(selectedPolygons);

    maxSelectedWeight = 0.0f;
    for (float w : largest) maxSelectedWeight = std::max(maxSelectedWeight, w);
    for (int l = 0; l < leafCount; ++l) {
        OctreeNode* node = leafNodes[static_cast<size_t>(l)];
        node->flags = leafHolds[static_cast<size_t>(l)] ? node->flags | TVX_Node_HoldsSelection
                                                        : node->flags & ~TVX_Node_HoldsSelection;
    }
    selectedListsValid = true;
}

void TVX_Mesh::UpdateOctreeSelectedFlags()
{
    const float* weights = resolvedVertexSelection.data;
    for (OctreeNode* node : leafNodes) {
        node->flags &= ~TVX_Node_HoldsSelection;
        bool holds = false;
        for (int i = node->firstPolygon; !holds && i >= 0 && i < node->endPolygon; ++i)
            holds = polygons[visiblePolygons[static_cast<size_t>(i)]].resolvedSelection > mesh_selection::kAnyWeight;
        for (int i = node->firstVertex; !holds && i >= 0 && i < node->endVertex; ++i)
            holds = weights[visibleVertices[static_cast<size_t>(i)]] > mesh_selection::kAnyWeight;
        if (holds) node->flags |= TVX_Node_HoldsSelection;
    }
}

void TVX_Mesh::AfterFullSelection()
{
    InvalidateAllOctreeNodeDisplayLists();
    selectedListsValid = false;
    SyncSelectionTypes();
    UpdateOctreeSelectedFlags();
}

void TVX_Mesh::AfterFullSelectionWithLists()
{
    InvalidateAllOctreeNodeDisplayLists();
    BuildSelectedVerticesAndPolygons2(true, false);
}

void TVX_Mesh::FlagSelectedPolygonsAsChanged(bool clearOthers)
{
    if (GetSelectedVertexCount() == 0) return;
    polygonsChanged = false;
    for (OctreeNode* node : leafNodes) {
        if (!(node->flags & TVX_Node_HoldsSelection)) {
            if (clearOthers) node->flags &= ~(TVX_Node_SomeChanged | TVX_Node_AllChanged);
            continue;
        }
        int flagged = 0;
        const int total = node->PolygonRangeCount();
        for (int i = node->firstPolygon; i >= 0 && i < node->endPolygon; ++i) {
            uint32_t& flags = polygonFlags[static_cast<size_t>(visiblePolygons[static_cast<size_t>(i)])];
            if (flags & TVX_Polygon_TouchedBySelection) {
                flags |= TVX_Polygon_Changed;
                polygonsChanged = true;
                ++flagged;
            } else if (clearOthers) {
                flags &= ~TVX_Polygon_Changed;
            }
        }
        if (flagged > 0) node->flags |= TVX_Node_SomeChanged;
        if (flagged > 0 && flagged == total) node->flags |= TVX_Node_AllChanged;
    }
}

void TVX_Mesh::RecalculatePolyNormalsSelected()
{
    for (int p : GetSelectedPolygons()) RecalculatePolyNormal(p);
}

void TVX_Mesh::RecalculateVertexNormalsSelected()
{
    for (int v : GetSelectedVertices()) RecalculateVertexNormal(v);
}

// ---- Lists of sets -----------------------------------------------------------------------------

KZMList<TVX_Selection*>* TVX_Mesh::GetSelectionList()
{
    auto* list = new KZMList<TVX_Selection*>();
    std::string path;
    TVX_CollectTreeItems(selectionTree, path, *list);
    return list;
}

TVX_Queue<TVX_Selection*> TVX_Mesh::GetSelectionQueue()
{
    if (!selectionTree) return {};
    return selectionTree->GetItemQueue<TVX_Selection*>(0);
}
