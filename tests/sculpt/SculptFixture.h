#pragma once
// The tool manager's application with the sculpting tools made through the
// registry (as the composition root installs them), a morph union "Sculpt"
// (current once a mesh asked for its morph), the main viewport 400 x 300 looking along -z, and helpers to run
// one dab of a chisel on a hand-made affected list or a whole stroke through
// the viewport input.

#include <cstring>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "sculpt/TVX_Chisel.h"
#include "sculpt/TVX_SculptValues.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/NavigationFixture.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

struct SculptTest : NavigationTools {
    void SetUp() override
    {
        TVX_InstallSculptingServices();
        NavigationTools::SetUp();
        App->TabletPressureVariesStrength = false;
        SelectionBrushSize = 0.1f;
        DeformerStrength = 1.0f;
        DeformerHardness = 0.1f;
        PostSmoothStrength = 0.0f;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        Tools()->DeformerLockX = Tools()->DeformerLockY = Tools()->DeformerLockZ = false;
        TVX_GetSymmetryManager()->UseSymmetry = false;
        NavigationTools::TearDown();
    }
    TVX_MorphManager* Morphs() const { return TVX_Hub()->MorphManager(); }
    TVX_UndoManager* Undo() const { return TVX_Hub()->UndoManager(); }
    template <class T>
    T* ToolNamed(const char* name)
    {
        return dynamic_cast<T*>(Tools()->GetToolByName(name));
    }
    // The "Sculpt" morph of the mesh, made when missing (with the union,
    // which needs an object in the scene).
    TVX_Morph* SculptMorph(TVX_Mesh* mesh)
    {
        if (!Morphs()->GetCurrentMorphUnion()) {
            Morphs()->CreateNewMorph("Sculpt");
            commands.clear();
        }
        Morphs()->CreateCurrentMorphForMeshIfNecessary(mesh);
        return mesh->GetCurrentMorph();
    }
    // One dab of `chisel` on `mesh` as the stroke base runs it, with the
    // listed (vertex, weight) entries instead of the brush footprint.
    void Dab(TVX_Chisel& chisel, TVX_Mesh* mesh, const std::vector<TVX_AffectedEntry>& listed)
    {
        AffectedList::Prepare(mesh);
        for (const TVX_AffectedEntry& e : listed) AffectedList::AddVertex(e.index, e.weight);
        chisel.PrepareMeshForIterationIteration(mesh);
        chisel.PerformIterationOnMesh(mesh);
        chisel.UpdateMeshAfterIteration(mesh);
    }
    // Starts a stroke's bookkeeping without a dab (what the press does before its first dab).
    void StartStroke(TVX_Chisel& chisel)
    {
        Tools()->ChangeTool(nullptr, nullptr, &chisel);
        chisel.BeforeFirstIteration();
        if (TVX_SmartCuller* culler = TVX_GetCullingManager()->SmartCuller()) culler->ResetIterationCount();
    }
    // The current union's strength, copied to its morphs (as the morph
    // manager's slider does).
    void SetMorphStrength(float strength)
    {
        TVX_MorphUnion* morphUnion = Morphs()->GetCurrentMorphUnion();
        morphUnion->strength = strength;
        morphUnion->CopyParametersToAllItems();
    }
    static std::vector<float> Deltas(TVX_Morph* morph)
    {
        const float* d = morph->GetPointerToExpandedArray();
        return std::vector<float>(d, d + 3 * static_cast<size_t>(morph->GetVCount()));
    }
    static std::vector<unsigned char> Bytes(const std::vector<float>& values)
    {
        std::vector<unsigned char> out(values.size() * sizeof(float));
        std::memcpy(out.data(), values.data(), out.size());
        return out;
    }
    int Warned(const std::string& text) const
    {
        return static_cast<int>(std::count(messages.begin(), messages.end(), "! " + text));
    }
};
