/*
 * Saves a morph's dense vertex deltas to a small binary file and loads them back, refusing a file
 * that does not fit. Export and import bring the morph into memory and make it dense, then hand
 * its array to the writer or take a filled vector from the reader. Because the reader fills a
 * separate vector, the morph's own array is overwritten only after the checks have passed.
 */
#include "transfer/TVX_MorphDeltaFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"

namespace {

// The file is little-endian on every machine.
void PutLE32(unsigned char* out, uint32_t value)
{
    // Lowest byte first: 0x3F800000, the bits of 1.0f, becomes 00 00 80 3F.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLE32(const unsigned char* in)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would not fit at << 24.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

bool TVX_WriteMorphDeltaFile(const char* path, const float* deltas, int count)
{
    FILE* file = path ? fopen(path, "wb") : nullptr;
    if (!file) {
        OS.ErrorMessage("Cannot create file %s", path ? path : "");
        return false;
    }
    if (count < 0) count = 0;
    std::vector<unsigned char> bytes(4 + size_t(count) * 12);
    PutLE32(bytes.data(), static_cast<uint32_t>(count));
    // With count 0 the loop never touches deltas, which the export then passes as null; the file
    // is the 4-byte count alone.
    for (size_t i = 0; i < size_t(count) * 3; ++i) PutLE32(bytes.data() + 4 + i * 4, FloatBits(deltas[i]));
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. The close
    // also has to come before the removal below.
    const bool closed = fclose(file) == 0;
    if (written && closed) return true;
    std::remove(path);
    OS.ErrorMessage("Could not write %s; the incomplete file was deleted.", path);
    return false;
}

bool TVX_ReadMorphDeltaFile(const char* path, int expectedCount, std::vector<float>& deltas)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        OS.ErrorMessage("Cannot open file %s", path ? path : "");
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Never hold more than the expected file and one block.
        if (bytes.size() > 4 + size_t(expectedCount < 0 ? 0 : expectedCount) * 12 + sizeof block) break;
    }
    fseek(file, 0, SEEK_END);
    const long long length = ftell(file);
    fclose(file);
    const unsigned long long needed = 4ull + 12ull * static_cast<unsigned long long>(std::max(expectedCount, 0));
    const auto wrongLength = [&] {
        OS.ErrorMessage("The morph-delta file %s has %llu bytes; %d vertices need %llu.", path,
                        static_cast<unsigned long long>(length < 0 ? 0 : length), expectedCount, needed);
        return false;
    };
    // A file cut before the end of its count is cut short like any other.
    if (bytes.size() < 4) return wrongLength();
    const int32_t count = static_cast<int32_t>(GetLE32(bytes.data()));
    // The count is compared before the length, so a file for another mesh is reported as such. The
    // second test refuses a negative count even when the file holds the same one. For 3 vertices
    // the length must then be 4 + 3 * 12 = 40 bytes.
    if (count != expectedCount || expectedCount < 0) {
        OS.ErrorMessage("Vertex count does not match: the morph-delta file %s is for %d vertices, not %d.", path, count,
                        expectedCount);
        return false;
    }
    if (length < 0 || static_cast<unsigned long long>(length) != needed) return wrongLength();
    deltas.assign(size_t(expectedCount) * 3, 0.0f);
    for (size_t i = 0; i < deltas.size(); ++i) deltas[i] = BitsFloat(GetLE32(bytes.data() + 4 + i * 4));
    return true;
}

bool TVX_ExportMorphDeltas(TVX_Mesh* mesh, TVX_Morph* morph, const char* path)
{
    if (!mesh || !morph) return false;
    mesh->BeginUsingMorph(morph);
    morph->Expand();
    const int count = morph->GetVCount();
    const bool ok = TVX_WriteMorphDeltaFile(path, count > 0 ? morph->GetPointerToExpandedArray() : nullptr, count);
    mesh->EndUsingMorph(morph);
    return ok;
}

bool TVX_ImportMorphDeltas(TVX_Mesh* mesh, TVX_Morph* morph, const char* path)
{
    if (!mesh || !morph) return false;
    mesh->BeginUsingMorph(morph);
    morph->Expand();
    std::vector<float> deltas;
    const int count = morph->GetVCount();
    const bool ok = TVX_ReadMorphDeltaFile(path, count, deltas);
    // The data() of an empty vector may be null, so nothing is copied for a morph without
    // vertices.
    if (ok && count > 0) std::memcpy(morph->GetPointerToExpandedArray(), deltas.data(), deltas.size() * sizeof(float));
    if (ok) mesh->OnMorphChanged(morph);
    mesh->EndUsingMorph(morph);
    return ok;
}
