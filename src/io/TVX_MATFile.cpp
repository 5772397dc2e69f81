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

void Line(std::string& out, int tabs, const std::string& text)
{
    TVX_AppendTabs(out, tabs);
    out += text;
    out += '\n';
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Fixed(double value, int decimals)
{
    std::string text;
    KZMAppendFixed(text, value, decimals);
    return text;
}

// The three channels a MAT file carries, and a material's map file names in
// the host's colon form (empty without a map).
struct Channels {
    const TKZMMaterialChannel* color;
    const TKZMMaterialChannel* transparency;
    const TKZMMaterialChannel* bump;
    std::string colorMap, transparencyMap, bumpMap;
};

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
    Line(out, 2, std::string(keyword) + (map.empty() ? " NO_MAP" : " " + Quoted(map)));
    out += " \t\t\t\t0 0 \n";
}

void OutputNodeInput(std::string& out, const char* input, double x, double y, double z, const char* node,
                     const std::string& map)
{
    Line(out, 2, "nodeInput " + Quoted(input));
    Line(out, 3, "{");
    Line(out, 3, "name " + Quoted(input));
    Line(out, 3, "value " + Fixed(x, 8) + " " + Fixed(y, 8) + " " + Fixed(z, 8));
    Line(out, 3, "parmR NO_PARM");
    Line(out, 3, "parmG NO_PARM");
    Line(out, 3, "parmB NO_PARM");
    Line(out, 3, map.empty() ? std::string("node NO_NODE") : "node " + Quoted(node));
    Line(out, 3, "file NO_MAP");
    Line(out, 3, "}");
}

void OutputImageMapNode(std::string& out, const char* node, const std::string& map)
{
    if (map.empty()) return;
    Line(out, 2, "node \"image_map\" " + Quoted(node));
    Line(out, 3, "{");
    Line(out, 3, "name " + Quoted(node));
    const int y = KZMrandom(100);
    const int x = KZMrandom(100) + 200;
    Line(out, 3, "pos " + std::to_string(x) + " " + std::to_string(y));
    Line(out, 3, "inputsCollapsed 0");
    Line(out, 3, "nodeInput \"Image_Source\"");
    Line(out, 4, "{");
    Line(out, 4, "name \"Image_Source\"");
    Line(out, 4, "value 23 23 23");
    Line(out, 4, "parmR NO_PARM");
    Line(out, 4, "parmG NO_PARM");
    Line(out, 4, "parmB NO_PARM");
    Line(out, 4, "node NO_NODE");
    Line(out, 4, "file " + Quoted(map));
    Line(out, 4, "}");
    Line(out, 3, "}");
}

void AppendMaterial(std::string& out, const TKZMMaterial& material, int placementSeed)
{
    const Channels c = ChannelsOf(material);
    const float* rgb = c.color->color;
    Line(out, 1, std::string("material ") + material.GetName());
    Line(out, 2, "{");
    Line(out, 2, "KdColor " + Fixed(rgb[0], 4) + " " + Fixed(rgb[1], 4) + " " + Fixed(rgb[2], 4) + " 1");
    Line(out, 2, "tMin " + Fixed(c.transparency->strength, 4) + " ");
    Line(out, 2, "tMax " + Fixed(c.transparency->strength, 4) + " ");
    Line(out, 2, "bumpStrength " + Fixed(c.bump->strength, 4) + " ");
    MapLines(out, "textureMap", c.colorMap);
    MapLines(out, "bumpMap", c.bumpMap);
    MapLines(out, "transparencyMap", c.transparencyMap);
    Line(out, 1, "shaderTree");
    Line(out, 1, "{");
    Line(out, 1, "node \"poser\" \"PoserSurface\"");
    Line(out, 2, "{");
    KZMSetRandomSeed(placementSeed);
    OutputNodeInput(out, "Gradient_Bump", 0.15, -1, 1, "unused", {});
    OutputNodeInput(out, "Bump", c.bump->strength, -10, 10, "vl_Bump_Image_Map", c.bumpMap);
    OutputNodeInput(out, "Diffuse_Color", rgb[0], rgb[1], rgb[2], "vl_Color_Image_Map", c.colorMap);
    OutputNodeInput(out, "Transparency_Max", c.transparency->strength, 0, 1, "vl_Trans_Image_Map", c.transparencyMap);
    OutputNodeInput(out, "Transparency_Min", c.transparency->strength, 0, 1, "vl_Trans_Image_Map", c.transparencyMap);
    OutputNodeInput(out, "Highlight_Color", 0, 0, 0, "unused", {});
    Line(out, 2, "}");
    OutputImageMapNode(out, "vl_Color_Image_Map", c.colorMap);
    OutputImageMapNode(out, "vl_Bump_Image_Map", c.bumpMap);
    OutputImageMapNode(out, "vl_Trans_Image_Map", c.transparencyMap);
    Line(out, 1, "}");
    Line(out, 2, "}");
}

}  // namespace

std::string TVX_MATFileText(const TKZMPolyMesh& mesh, int placementSeed)
{
    std::string out;
    Line(out, 0, "{");
    Line(out, 0, "version");
    Line(out, 1, "{");
    Line(out, 1, "number 4.01");
    Line(out, 1, "}");
    Line(out, 0, "figure");
    Line(out, 1, "{");
    if (mesh.materials)
        for (int m = 0; m < mesh.materials->Count(); ++m)
            if (const TKZMMaterial* material = mesh.materials->Get(m)) AppendMaterial(out, *material, placementSeed);
    Line(out, 1, "}");
    Line(out, 0, "}");
    return out;
}

bool TVX_WriteMATFile(const std::string& path, const TKZMPolyMesh& mesh, std::optional<int> placementSeed)
{
    const int seed = placementSeed ? *placementSeed : static_cast<int>(std::time(nullptr));
    if (!TVX_SaveExportFile(path, TVX_MATFileText(mesh, seed))) {
        OS.WarningMessage("%s", TVX_TextWith(1020, path).c_str());
        return false;
    }
    OS.PrintMessage("%s", TVX_TextWith(1087, path).c_str());
    TVX_CopyProductIconBeside(path);
    return true;
}
