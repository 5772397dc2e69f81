#include "panels/TVX_SkinshiftMorphDeltas.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"

namespace TVX::GUI {

namespace skinshift_morph_deltas {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The file is little-endian on every machine.
bool ReadLE32(FILE* file, uint32_t& value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// One record of three floats; false when the file ends inside it.
bool ReadRecord(FILE* file, float delta[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        uint32_t bits;
        if (!ReadLE32(file, bits)) return false;
        std::memcpy(&delta[axis], &bits, 4);
    }
    return true;
}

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
    using namespace skinshift_morph_deltas;
    if (!mesh) return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        OS.ErrorMessage("%s", "Error loading deltas");
        return false;
    }
    TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
    morph->SetName("%s", "TextureTransferMorph");
    uint32_t count = 0;
    if (!ReadLE32(file.get(), count) || static_cast<int32_t>(count) != mesh->GetVertexCount()) {
        OS.ErrorMessage("%s", "vcount is out of sync in deltas");
        return false;
    }
    MorphInUse inUse(*mesh, *morph);
    morph->Expand();
    const int vertices = mesh->GetVertexCount();
    for (int iv = 0; iv < vertices; ++iv) {
        float delta[3];
        if (!ReadRecord(file.get(), delta)) {
            if (iv > 0) mesh->OnMorphChanged(morph);
            OS.ErrorMessage("error reading deltas ( iv = %d)", iv);
            return false;
        }
        std::memcpy(morph->GetVertex(iv), delta, sizeof delta);
    }
    mesh->OnMorphChanged(morph);
    return true;
}

}  // namespace TVX::GUI
