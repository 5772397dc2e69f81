#include "panels/TVX_SkinshiftMorphDeltas.h"

#include <vector>

#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "transfer/TVX_MorphDeltaFile.h"

namespace TVX::GUI {

namespace skinshift_morph_deltas {

// The morph is held in memory while it is filled and let go on every path.
class MorphInUse {
public:
    MorphInUse(TVX_Mesh& mesh, TVX_Morph& morph) : mesh(mesh), morph(morph) { mesh.BeginUsingMorph(&morph); }
    ~MorphInUse() { mesh.EndUsingMorph(&morph); }
    MorphInUse(const MorphInUse&) = delete;
    MorphInUse& operator=(const MorphInUse&) = delete;

private:
    TVX_Mesh& mesh;
    TVX_Morph& morph;
};

}  // namespace skinshift_morph_deltas

bool LoadMorphDeltas(const std::string& path, TVX_Mesh* mesh)
{
    if (!mesh) return false;
    // The whole file is read and checked before the mesh gets a morph.
    std::vector<float> deltas;
    if (!TVX_ReadMorphDeltaFile(path.c_str(), mesh->GetVertexCount(), deltas)) return false;
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->SetName("%s", "TextureTransferMorph");
    skinshift_morph_deltas::MorphInUse inUse(*mesh, *morph);
    morph->Expand();
    for (int iv = 0; iv < mesh->GetVertexCount(); ++iv) {
        float* delta = morph->GetVertex(iv);
        for (int axis = 0; axis < 3; ++axis) delta[axis] = deltas[static_cast<size_t>(iv) * 3 + axis];
    }
    mesh->OnMorphChanged(morph);
    return true;
}

}  // namespace TVX::GUI
