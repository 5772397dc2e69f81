// The scene mesh: members, creation, builds after a file was read, and
// lifetime.
#include "scene/TVX_Mesh.h"

#include <atomic>
#include <cmath>

#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMParallel.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

constexpr int kTextDefault = 1122;  // "default"

}  // namespace

TVX_Mesh::TVX_Mesh(TVX_Object* owner) : ownerObject(owner) { SetOwnerMesh(this); }

TVX_Mesh::~TVX_Mesh()
{
    DestroyAllSubDs();
    vertexCullingValues.reset();
    DeleteTree(morphTree);
    morphTree = nullptr;
    DeleteTree(selectionTree);
    selectionTree = nullptr;
}

void TVX_Mesh::DeleteTree(TVX_TreeGroup* root)
{
    if (!root) return;
    // Every item of every group first, then the root and its siblings (each
    // taking its sub-groups with it).
    TVX_TreeGroup::Traverse(
        root, 0,
        [](TVX_TreeGroup* group, int, void*) {
            for (TVX_Thingy* item : group->Items().items) delete item;
            group->Items().Clear();
            return true;
        },
        nullptr, false);
    while (root) {
        TVX_TreeGroup* next = root->GetNext();
        delete root;
        root = next;
    }
}

void TVX_Mesh::AllocateCullingValues()
{
    const int n = GetVertexCount();
    vertexCullingValues.reset(n > 0 ? new float[static_cast<size_t>(n)] : nullptr);
}

// ---- Creation ------------------------------------------------------------------------------

void TVX_Mesh::Create(int vertexCount, int textureVertexCount, int normalCount, int polygonCountWanted)
{
    TKZMPolyMesh::Create(vertexCount, textureVertexCount, normalCount, polygonCountWanted);
    SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    AllocateCullingValues();
    // A second Create (a block with its counts twice) replaces the trees: the
    // morphs of the first were sized for the first counts.
    DeleteTree(morphTree);
    DeleteTree(selectionTree);
    currentMorphID = 0;
    morphTree = new TVX_MorphTreeGroup();
    morphTree->SetOwner(this);
    morphTree->SetName("Morph Targets");
    morphTree->SetBlockName("morphs");
    selectionTree = new TVX_SelectionTreeGroup();
    selectionTree->SetOwner(this);
    selectionTree->SetName("Selections");
    selectionTree->SetBlockName("selections");
    selectedListsValid = false;
    TVX_Morph* morph = CreateMorph(morphTree);
    morph->SetName("Default Morph");
    SetCurrentMorph(morph);
}

void TVX_Mesh::SetVertexCount(int n)
{
    TKZMPolyMesh::SetVertexCount(n);
    SetPropertyBool(TVX_AllDeformationsMinusCurrentValid, false);
    AllocateCullingValues();
    workingDisplacements.SetSize(GetVertexCount(), false, true);
    selectedListsValid = false;
}

void TVX_Mesh::SetPolygonCount(int n)
{
    TKZMPolyMesh::SetPolygonCount(n);
    selectedListsValid = false;
}

bool TVX_Mesh::HasTextureCoordinatesOutOfRange() const
{
    // Slices on the pool; a slice stops at its first coordinate outside, and
    // one that starts after another found one is skipped.
    const int n = textureVertices.count * 2;
    const float* coordinates = textureVertices.data;
    std::atomic<bool> outside{false};
    TKZMForEachRange(n, [&](int start, int end) {
        for (int i = start; i < end && !outside.load(std::memory_order_relaxed); ++i)
            if (coordinates[i] < -1e-30f || coordinates[i] > 1.0f) {
                outside.store(true, std::memory_order_relaxed);
                break;
            }
    }, TKZMStreamGrain);
    return outside.load();
}

void TVX_Mesh::WrapTextureCoordinates()
{
    const int n = textureVertices.count * 2;
    for (int i = 0; i < n; ++i) {
        float& x = textureVertices.data[i];
        // x - floor(x) brings any coordinate into 0..1, negative ones included
        // (-0.25 lies where 0.75 does on a repeating map); a positive whole
        // number stays on the map's far edge rather than jumping to 0.
        float f = x - std::floor(x);
        if (f < 1e-30f) f = x > 0.0f ? 1.0f : 0.0f;
        x = f;
    }
}

void TVX_Mesh::AfterRawBuild()
{
    for (int i = 0; i < materials->Count(); ++i) {
        if (TKZMMaterial* material = materials->Get(i)) {
            material->ResetCachedPointers();
            material->CacheChannels();
        }
    }
    // Only a user's import asks; a project or a morph's temporary mesh keeps
    // its coordinates as they are.
    if (OffersTextureWrap() && HasTextureCoordinatesOutOfRange() &&
        OS.MessageYesNo("The UV coordinates in this object are out of the {0..1} range.\n\nWould you like to have "
                        "the values wrapped back into range?\n\n"))
        WrapTextureCoordinates();
    if (groups->Count() == 0) {
        auto* group = new TKZMGroup2();
        group->SetName("%s", Lang.GetText(kTextDefault));
        group->groupIndex = 0;
        groups->AddItem(group);
        for (TKZMPolygon& polygon : polygons) polygon.group = 0;
    }
    if (materials->Count() == 0) {
        auto* material = new TKZMMaterial();
        material->SetName("%s", Lang.GetText(kTextDefault));
        material->materialIndex = 0;
        materials->AddItem(material);
        for (TKZMPolygon& polygon : polygons) polygon.material = 0;
    }
    workingDisplacements.SetSize(GetVertexCount(), false, true);
    TKZMPolyMesh::AfterRawBuild();
    OnVTsChanged();
    TVX_CancelAllWorkers();
    ResolveGroupVertexMaps();
    TVX_ValidateVertexWeights(this);
}

void TVX_Mesh::SetupAfterLoad()
{
    InvalidateVisibleLookups();
    TVX_SymmetryRestart(this, SymmetryAxis);
}

void TVX_Mesh::BeginEditGeometry()
{
    TKZMPolyMesh::BeginEditGeometry();
    if (!selectedListsValid) BuildSelectedVerticesAndPolygons2(true, false);
}

void TVX_Mesh::EndEditGeometry()
{
    TKZMPolyMesh::EndEditGeometry();
    DeleteUnusedTVertices();
    OnVTsChanged();
    TVX_CancelAllWorkers();
    TVX_SymmetryRestart(this, SymmetryAxis);
    if (ownerObject) ownerObject->ResolveVertices(true);
}

bool TVX_Mesh::DoRenderDoubleSided() const { return ownerObject && ownerObject->RenderDoubleSided; }

int TVX_Mesh::GetSelectedVertexCount() const
{
    // The lists are a cache of the weights: rebuilding them does not change
    // what the mesh is.
    auto* self = const_cast<TVX_Mesh*>(this);
    if (!selectedListsValid) self->BuildSelectedVerticesAndPolygons2(true, false);
    return static_cast<int>(selectedVertices.size());
}

int TVX_Mesh::GetSelectedPolygonCount()
{
    if (!selectedListsValid) BuildSelectedVerticesAndPolygons2(true, false);
    return static_cast<int>(selectedPolygons.size());
}

const std::vector<int32_t>& TVX_Mesh::GetSelectedVertices()
{
    if (!selectedListsValid) BuildSelectedVerticesAndPolygons2(true, false);
    return selectedVertices;
}

const std::vector<int32_t>& TVX_Mesh::GetSelectedPolygons()
{
    if (!selectedListsValid) BuildSelectedVerticesAndPolygons2(true, false);
    return selectedPolygons;
}
