/*
 * Keeps one strength and range for a group of morphs and copies them to the members, which it
 * knows by id. Its text block carries these settings and the current flag but no displacements,
 * although it is also labelled "morph". The tree group's NewItem supplies the empty morphs that
 * blocks are read into, tied to the owning mesh.
 */
#include "scene/TVX_MorphUnion.h"

#include <cstring>

#include "core/TVX_Text_IO.h"
#include "scene/TVX_Mesh.h"

// Only the three values are assigned; OnChanged is not called, so the morph is not marked modified
// here.
void TVX_MorphUnion::CopyParametersToMorph(TVX_Morph* morph) const
{
    if (!morph) return;
    morph->strength = strength;
    morph->minStrength = minStrength;
    morph->maxStrength = maxStrength;
}

void TVX_MorphUnion::CopyParametersFromMorph(const TVX_Morph* morph)
{
    if (!morph) return;
    strength = morph->strength;
    minStrength = morph->minStrength;
    maxStrength = morph->maxStrength;
}

void TVX_MorphUnion::CopyParametersToAllItems()
{
    TVX_Queue<uint32_t> queue = itemIDs.GetParsingQueue();
    while (!queue.IsEmpty()) {
        // Each id is looked up afresh, and a null result is passed over by the test in
        // CopyParametersToMorph.
        CopyParametersToMorph(GetThingyFromID<TVX_Morph>(queue.Front()));
        queue++;
    }
}

bool TVX_MorphUnion::SaveToStream_Text(FILE* file, bool)
{
    TStartTextFileBlock block("morph", GetName(), file, true);
    if (!SaveBasicStuff_Text(file)) return false;
    TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("Strength"), strength);
    TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("MinStrength"), minStrength);
    TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("MaxStrength"), maxStrength);
    TVX_WriteKeyInt(file, GetParameterNameAfterPointer("Current"), IsCurrent() ? 1 : 0);
    return true;
}

// Returns false for a null or unknown key, unlike the reader of TVX_Morph, which accepts both.
// Keys go through GetParameterNameAfterPointer just as in saving, so both sides use the same
// names.
bool TVX_MorphUnion::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    if (!key) return false;
    if (!value) value = "";
    if (strcmp(key, GetParameterNameAfterPointer("Strength")) == 0) {
        strength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, GetParameterNameAfterPointer("MinStrength")) == 0) {
        minStrength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, GetParameterNameAfterPointer("MaxStrength")) == 0) {
        maxStrength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, GetParameterNameAfterPointer("Current")) == 0) {
        SetCurrent(TVX_TextToInt(value) != 0);
    } else {
        return false;
    }
    return true;
}

// Starts at 0 vertices because the block's vcount sizes the morph. For a mesh of 500 vertices, a
// block declaring 480 is set to 500; its expanded array of 5760 bytes then misses the required
// 6000 and is dropped. Without a mesh as owner, the limit stays -1 and the block's own count
// holds.
TVX_Thingy* TVX_MorphTreeGroup::NewItem()
{
    auto* morph = new TVX_Morph(0, 0);
    // A morph read into a mesh covers exactly the mesh's vertices, whatever
    // its block says: the resolution adds its deltas vertex by vertex.
    if (auto* mesh = dynamic_cast<TVX_Mesh*>(GetOwner())) {
        morph->SetLoadVertexLimit(mesh->GetVertexCount());
        morph->SetOwnerMeshID(mesh->GetID());
    }
    return morph;
}
