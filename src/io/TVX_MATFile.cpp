/*
 * Builds the text of a MAT pose file in one string and saves it. The version header comes first,
 * then a figure block with one entry per material. For each material the three channels and their
 * map names are gathered once, so the plain settings and the shader tree that follow agree with
 * each other. The surface node's inputs refer to image-map nodes by name, and those nodes are
 * written after it under the same names. The random generator is reseeded per material, so the
 * order of the draws is part of the output.
 */
#include "io/TVX_MATFile.h"

#include <ctime>

#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "io/TVX_CR2Text.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The three channels a MAT file carries, and a material's map file names in
// the host's colon form (empty without a map).
struct Channels {
    // These three pointers are borrowed from the material or from a static default channel, so a
    // Channels must not outlive its material.
    const TKZMMaterialChannel* color;
    const TKZMMaterialChannel* transparency;
    const TKZMMaterialChannel* bump;
    std::string colorMap, transparencyMap, bumpMap;
};

// Works on a copy of the name, because the conversion rewrites its argument in place and the
// material must keep its own path.
std::string ColonMap(const TKZMMaterialChannel* channel)
{
    std::string name = channel->GetMapFileName();
    MakeFileNameRuntimeRelative(name);
    return name;
}

Channels ChannelsOf(const TKZMMaterial& material)
{
    // A material always has its seven channels; one a caller removed reads
    // as a new channel's defaults.
    static const TKZMMaterialChannel missing;
    // The fallback is static so that the returned pointer stays valid after this function ends.
    auto get = [&](const char* name) {
        const TKZMMaterialChannel* channel = material.GetChannelFromName(name);
        return channel ? channel : &missing;
    };
    Channels c{get("Color"), get("Transparency"), get("Bump"), {}, {}, {}};
    c.colorMap = ColonMap(c.color);
    c.transparencyMap = ColonMap(c.transparency);
    c.bumpMap = ColonMap(c.bump);
    return c;
}

// "<keyword> "<map>"" or "<keyword> NO_MAP", then the host's "0 0" line.
void MapLines(std::string& out, const char* keyword, const std::string& map)
{
    TVX_AppendLine(out, 2, std::string(keyword) + (map.empty() ? " NO_MAP" : " " + Quoted(map)));
    out += " \t\t\t\t0 0 \n";
}

// Whether the input is linked depends on the map alone: with an empty one it gets NO_NODE and the
// node argument is never written. With a map, the node name must equal the one given to
// OutputImageMapNode, or the link has no target.
void OutputNodeInput(std::string& out, const char* input, double x, double y, double z, const char* node,
                     const std::string& map)
{
    TVX_AppendLine(out, 2, "nodeInput " + Quoted(input));
    TVX_AppendLine(out, 3, "{");
    TVX_AppendLine(out, 3, "name " + Quoted(input));
    TVX_AppendLine(out, 3, "value " + KZMFixedText(x, 8) + " " + KZMFixedText(y, 8) + " " + KZMFixedText(z, 8));
    TVX_AppendLine(out, 3, "parmR NO_PARM");
    TVX_AppendLine(out, 3, "parmG NO_PARM");
    TVX_AppendLine(out, 3, "parmB NO_PARM");
    TVX_AppendLine(out, 3, map.empty() ? std::string("node NO_NODE") : "node " + Quoted(node));
    TVX_AppendLine(out, 3, "file NO_MAP");
    TVX_AppendLine(out, 3, "}");
}

void OutputImageMapNode(std::string& out, const char* node, const std::string& map)
{
    // Returning before the draws means a missing map uses up no random numbers. A material with
    // only a bump map thus gives its bump node the pair of places that a colour node would
    // otherwise take.
    if (map.empty()) return;
    TVX_AppendLine(out, 2, "node \"image_map\" " + Quoted(node));
    TVX_AppendLine(out, 3, "{");
    TVX_AppendLine(out, 3, "name " + Quoted(node));
    // Two separate statements fix the order of the draws, y before x. Inside one expression the
    // compiler could choose the order, and the same seed could give other places.
    const int y = KZMrandom(100);
    const int x = KZMrandom(100) + 200;
    TVX_AppendLine(out, 3, "pos " + std::to_string(x) + " " + std::to_string(y));
    TVX_AppendLine(out, 3, "inputsCollapsed 0");
    TVX_AppendLine(out, 3, "nodeInput \"Image_Source\"");
    TVX_AppendLine(out, 4, "{");
    TVX_AppendLine(out, 4, "name \"Image_Source\"");
    TVX_AppendLine(out, 4, "value 23 23 23");
    TVX_AppendLine(out, 4, "parmR NO_PARM");
    TVX_AppendLine(out, 4, "parmG NO_PARM");
    TVX_AppendLine(out, 4, "parmB NO_PARM");
    TVX_AppendLine(out, 4, "node NO_NODE");
    TVX_AppendLine(out, 4, "file " + Quoted(map));
    TVX_AppendLine(out, 4, "}");
    TVX_AppendLine(out, 3, "}");
}

// Opens three nested blocks, the material, its shader tree and the surface node, and closes them
// in reverse. The surface node closes before the image-map nodes begin, so those are its siblings
// within the tree.
void AppendMaterial(std::string& out, const TKZMMaterial& material, int placementSeed)
{
    const Channels c = ChannelsOf(material);
    const float* rgb = c.color->color;
    TVX_AppendLine(out, 1, std::string("material ") + material.GetName());
    TVX_AppendLine(out, 2, "{");
    TVX_AppendLine(out, 2, "KdColor " + KZMFixedText(rgb[0], 4) + " " + KZMFixedText(rgb[1], 4) + " " +
                               KZMFixedText(rgb[2], 4) + " 1");
    // Both ends get the same strength, so a strength of 0.3 is written as tMin and tMax alike.
    TVX_AppendLine(out, 2, "tMin " + KZMFixedText(c.transparency->strength, 4) + " ");
    TVX_AppendLine(out, 2, "tMax " + KZMFixedText(c.transparency->strength, 4) + " ");
    TVX_AppendLine(out, 2, "bumpStrength " + KZMFixedText(c.bump->strength, 4) + " ");
    MapLines(out, "textureMap", c.colorMap);
    MapLines(out, "bumpMap", c.bumpMap);
    MapLines(out, "transparencyMap", c.transparencyMap);
    TVX_AppendLine(out, 1, "shaderTree");
    TVX_AppendLine(out, 1, "{");
    TVX_AppendLine(out, 1, "node \"poser\" \"PoserSurface\"");
    TVX_AppendLine(out, 2, "{");
    // Must come before the first image-map node, as only those draw numbers.
    KZMSetRandomSeed(placementSeed);
    OutputNodeInput(out, "Gradient_Bump", 0.15, -1, 1, "unused", {});
    OutputNodeInput(out, "Bump", c.bump->strength, -10, 10, "vl_Bump_Image_Map", c.bumpMap);
    OutputNodeInput(out, "Diffuse_Color", rgb[0], rgb[1], rgb[2], "vl_Color_Image_Map", c.colorMap);
    // Both transparency inputs name the same node, which is written just once below.
    OutputNodeInput(out, "Transparency_Max", c.transparency->strength, 0, 1, "vl_Trans_Image_Map", c.transparencyMap);
    OutputNodeInput(out, "Transparency_Min", c.transparency->strength, 0, 1, "vl_Trans_Image_Map", c.transparencyMap);
    OutputNodeInput(out, "Highlight_Color", 0, 0, 0, "unused", {});
    TVX_AppendLine(out, 2, "}");
    OutputImageMapNode(out, "vl_Color_Image_Map", c.colorMap);
    OutputImageMapNode(out, "vl_Bump_Image_Map", c.bumpMap);
    OutputImageMapNode(out, "vl_Trans_Image_Map", c.transparencyMap);
    TVX_AppendLine(out, 1, "}");
    TVX_AppendLine(out, 2, "}");
}

}  // namespace

// A mesh without a material list still gives a complete file with an empty figure block, and null
// entries in the list are skipped.
std::string TVX_MATFileText(const TKZMPolyMesh& mesh, int placementSeed)
{
    std::string out;
    TVX_AppendLine(out, 0, "{");
    TVX_AppendLine(out, 0, "version");
    TVX_AppendLine(out, 1, "{");
    TVX_AppendLine(out, 1, "number 4.01");
    TVX_AppendLine(out, 1, "}");
    TVX_AppendLine(out, 0, "figure");
    TVX_AppendLine(out, 1, "{");
    if (mesh.materials)
        for (int m = 0; m < mesh.materials->Count(); ++m)
            if (const TKZMMaterial* material = mesh.materials->Get(m)) AppendMaterial(out, *material, placementSeed);
    TVX_AppendLine(out, 1, "}");
    TVX_AppendLine(out, 0, "}");
    return out;
}

bool TVX_WriteMATFile(const std::string& path, const TKZMPolyMesh& mesh, std::optional<int> placementSeed)
{
    // Tests whether a seed was given, not its value, so 0 is a usable fixed seed.
    const int seed = placementSeed ? *placementSeed : static_cast<int>(std::time(nullptr));
    if (!TVX_SaveExportFile(path, TVX_MATFileText(mesh, seed))) {
        OS.WarningMessage("%s", TVX_TextWith(1020, path).c_str());
        return false;
    }
    OS.PrintMessage("%s", TVX_TextWith(1087, path).c_str());
    // Runs only after a successful save, and its outcome does not change the result.
    TVX_CopyProductIconBeside(path);
    return true;
}
