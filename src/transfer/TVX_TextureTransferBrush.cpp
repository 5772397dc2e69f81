#include "transfer/TVX_TextureTransferBrush.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SubDManager.h"
#include "blend/TVX_BlendFrame.h"
#include "core/KZMEvent.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_TextureBrushImage.h"
#include "tools/TVX_Parameter.h"
#include "transfer/TVX_MorphDeltaFile.h"
#include "transfer/TVX_TexelCentres.h"
#include "transfer/TVX_TextureTransfer_SubDController.h"
#include "transfer/TVX_TransTextureTransferTool.h"

namespace {

// Bilinear RGB of a map of three bytes a texel, repeated; such a map carries
// no opacity of its own, so every sample is opaque.
struct MapFilter_RGB_Linear_Repeat_Opaque : MapFilter_RGB_Linear_Repeat {
    static constexpr int kBytesWritten = 4;
    // The inherited wide samplers would give these samples no opacity.
    static constexpr bool kSamplesWide = false;
    static std::uint32_t SampleWord(const unsigned char* pixels, int width, int height, float x, float y)
    {
        return MapFilter_RGB_Linear_Repeat::SampleWord(pixels, width, height, x, y) | 0xFF000000u;
    }
    static void GetColor(unsigned char* out, const unsigned char* pixels, int width, int height, float x, float y)
    {
        const std::uint32_t word = SampleWord(pixels, width, height, x, y);
        std::memcpy(out, &word, 4);
    }
};

// Every object of the scene in object-tree order.
template <class Visit>
void ForEachObject(Visit&& visit)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    if (!objects) return;
    for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) visit(queue.Front());
}

template <class Command>
bool RunOnBrush(KZMEvent* event, Command command)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    auto* brush = parameter ? dynamic_cast<TVX_TextureTransferBrush*>(parameter->owner) : nullptr;
    if (!brush) return false;
    (brush->*command)();
    return true;
}

// The current mesh and its current morph, or the error box the commands show.
bool CurrentMorph(TVX_Mesh*& mesh, TVX_Morph*& morph, TVX_Object*& object)
{
    TVX_WorkerManager* hub = TVX_Hub();
    object = hub && hub->ObjectManager() ? hub->ObjectManager()->GetCurrentObject() : nullptr;
    mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) {
        OS.ErrorMessage("Please select a current object");
        return false;
    }
    morph = mesh->GetCurrentMorph();
    if (!morph) {
        OS.ErrorMessage("Please select a current morph");
        return false;
    }
    return true;
}

// The colour of one corner of the bake, 0 to 255 a channel.
struct CornerColour {
    float rgb[3];
};
constexpr CornerColour kUnmatched{{0.0f, 0.0f, 255.0f}};   // blue: no point of the source
constexpr CornerColour kUnsampled{{0.0f, 255.0f, 255.0f}};  // cyan: matched, nothing to sample

// The source colour map of the current run of polygons, read as three bytes a texel.
struct SourceColourMap {
    const unsigned char* pixels = nullptr;
    int width = 0, height = 0;
};

CornerColour MatchedColour(const TVX_MatchingSourcePoint& match, const SourceColourMap& map)
{
    if (match.polygon < 0) return kUnmatched;
    if (!map.pixels) return kUnsampled;
    unsigned char sampled[3];
    GetColorFromMap_RGB_Clamp(sampled, map.pixels, map.width, map.height, match.u * static_cast<float>(map.width),
                              match.v * static_cast<float>(map.height));
    return {{float(sampled[0]), float(sampled[1]), float(sampled[2])}};
}

// A corner's texel-space coordinate clamped onto the map: a corner on the far
// border (u = 1 lands on x = W) belongs to the map like one on the near
// border. False for a corner more than half a texel outside.
bool ClampCorner(float& value, int size)
{
    const float limit = static_cast<float>(size);
    if (!(value >= -0.5f && value <= limit + 0.5f)) return false;
    value = std::clamp(value, 0.0f, limit);
    return true;
}

// Paints one map of the baked mesh: the fan triangles of its polygons, each
// texel the blend of the corner colours by its centre's weights.
void PaintMap(TVX_Mesh* baked, TVX_Mesh* source, const std::vector<TVX_MatchingSourcePoint>& matches,
              const TKZMMaterialMap& binding, TKZMMaterialMapSource& map)
{
    const int width = map.GetWidth(), height = map.GetHeight(), bpp = map.GetBytesPerPixel();
    unsigned char* pixels = map.GetPixels();
    // The bake writes red, green and blue: a one-byte map has no room for them.
    if (!pixels || width < 1 || height < 1 || bpp < 3) return;
    const auto matchOf = [&](int vertex) {
        return vertex >= 0 && static_cast<size_t>(vertex) < matches.size() ? matches[static_cast<size_t>(vertex)]
                                                                          : TVX_MatchingSourcePoint{};
    };
    SourceColourMap current;
    int lastMaterial = -1;  // none seen yet
    for (int polygon : binding.GetPolygonList()) {
        const int n = baked->vGetPolyN(polygon);
        if (n < 3) continue;
        // The source map follows the first corner's source material, looked up only when it changes.
        if (const TVX_MatchingSourcePoint first = matchOf(baked->vGetPolyV(polygon, 0));
            first.polygon >= 0 && first.polygon < source->GetPolygonCount()) {
            const int material = source->vGetPolyM(first.polygon);
            if (material != lastMaterial) {
                lastMaterial = material;
                current = SourceColourMap{};
                if (TKZMMaterialMapSource* colour = source->GetColorMapFromPolygon(nullptr, first.polygon);
                    colour && colour->GetBytesPerPixel() == 3 && colour->GetPixels()) {
                    current.pixels = colour->GetPixels();
                    current.width = colour->GetWidth();
                    current.height = colour->GetHeight();
                }
            }
        }
        for (int k = 2; k < n; ++k) {
            const int corners[3] = {0, k - 1, k};
            float texel[3][2];
            CornerColour colour[3];
            bool inside = true;
            for (int c = 0; c < 3 && inside; ++c) {
                const int vt = baked->vGetPolyVT(polygon, corners[c]);
                if (vt < 0 || vt >= baked->GetTVertexCount()) {
                    inside = false;
                    break;
                }
                const float* uv = baked->textureVertices.Element(vt);
                texel[c][0] = uv[0] * static_cast<float>(width);
                texel[c][1] = uv[1] * static_cast<float>(height);
                inside = ClampCorner(texel[c][0], width) && ClampCorner(texel[c][1], height);
                const TVX_MatchingSourcePoint match = matchOf(baked->vGetPolyV(polygon, corners[c]));
                colour[c] = MatchedColour(match, current);
            }
            if (!inside) continue;
            // Later triangles win where triangles overlap in texture space.
            TVX_RasterizeTexelCentres(texel, 0, 0, width, height, [&](int x, int y, float b0, float b1, float b2) {
                unsigned char* out = pixels + (static_cast<size_t>(y) * width + x) * static_cast<size_t>(bpp);
                for (int ch = 0; ch < 3; ++ch) {
                    // Rounded: a truncated blend of three equal colours can lose a level.
                    const float value = b0 * colour[0].rgb[ch] + b1 * colour[1].rgb[ch] + b2 * colour[2].rgb[ch];
                    out[ch] = static_cast<unsigned char>(std::clamp(value + 0.5f, 0.0f, 255.0f));
                }
            });
        }
    }
}

// The object whose mesh is `mesh`; null when none.
TVX_Object* OwnerOfPaintedMesh(const TVX_Mesh* mesh)
{
    TVX_Object* owner = nullptr;
    ForEachObject([&](TVX_Object* object) {
        if (object && object->GetMesh() == mesh) owner = object;
    });
    return owner;
}

// Whether a polygon of `mesh` shows a map in the viewport's channel (with
// `rgb`, one of three bytes a texel with pixels, as CustomizeUVs reads it).
bool HasChannelMap(TVX_Mesh* mesh, TVX_Viewport* viewport, bool rgb)
{
    for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon)
        if (TKZMMaterialMapSource* map = mesh->GetCurrentChannelMapFromPolygon(viewport, polygon);
            map && (!rgb || (map->GetBytesPerPixel() == 3 && map->GetPixels())))
            return true;
    return false;
}

// Why a stroke on `painted` can take no colour, as the warning says it;
// empty when its source is set up (a stroke then paints where it meets it).
// The source is the one CustomizeUVs reads: the last object of the scene
// whose mesh is another.
std::string TransferSourceProblem(TVX_Mesh* painted, TVX_Viewport* viewport)
{
    TVX_Object* source = nullptr;
    ForEachObject([&](TVX_Object* object) {
        if (object && object->GetMesh() && object->GetMesh() != painted) source = object;
    });
    const TVX_Object* owner = OwnerOfPaintedMesh(painted);
    const std::string name = owner ? owner->GetName() : "";
    constexpr const char* kNothing = "The Texture Transfer Brush painted nothing: ";
    if (!source)
        return std::string(kNothing) + "it copies the texture of a second object with the same polygons and vertices "
               "as \"" + name + "\", and there is none. Import the figure again in its other UV layout, with its "
               "map, first.";
    TVX_Mesh* other = source->GetMesh();
    if (other->GetPolygonCount() != painted->GetPolygonCount() || other->GetVertexCount() != painted->GetVertexCount())
        return std::string(kNothing) + "it copies the texture of the last other object, \"" + source->GetName() +
               "\", which does not have the same polygons and vertices as \"" + name + "\". Import the figure "
               "again in its other UV layout, with its map, as the last object.";
    if (HasChannelMap(other, viewport, true)) return {};
    const std::string channel =
        TVX_Application::GetDisplayNameForChannel(viewport ? viewport->MaterialChannelName.c_str() : "Color");
    return std::string(kNothing) + "the object \"" + source->GetName() + "\" it copies the texture of has no RGB "
           "map in its " + channel + " channel. Assign one to it first.";
}

}  // namespace

TVX_TextureTransferBrush::TVX_TextureTransferBrush()
{
    SetName("%s", "Texture Transfer Brush");
    SetHint("%s", "Texture Transfer Brush");
}

bool TVX_TextureTransferBrush::RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    return TVX_RunBlendFrameWith<TVX_TouchupShader_Normal, MapFilter_RGB_Linear_Repeat_Opaque>(options, context,
                                                                                              [](auto&) {});
}

bool TVX_TextureTransferBrush::CustomizeUVs(TVX_RasterizeOptions& options)
{
    TVX_Mesh* painted = options.mesh;
    if (!painted) return false;
    TVX_Mesh* other = nullptr;
    ForEachObject([&](TVX_Object* object) {
        if (TVX_Mesh* mesh = object ? object->GetMesh() : nullptr; mesh && mesh != painted) other = mesh;
    });
    if (!other || other->GetPolygonCount() != painted->GetPolygonCount() ||
        other->GetVertexCount() != painted->GetVertexCount())
        return false;
    const int polygon = options.polygonIndex, t = options.triangleIndex;
    if (polygon < 0 || polygon >= other->GetPolygonCount() || t < 0) return false;
    const int n = other->vGetPolyN(polygon);
    if (n < 3 || t + 2 >= n) return false;
    const int corners[3] = {0, t + 1, t + 2};
    for (int k = 0; k < 3; ++k) {
        const int vt = other->vGetPolyVT(polygon, corners[k]);
        if (vt < 0 || vt >= other->GetTVertexCount()) return false;
        const float* uv = other->textureVertices.Element(vt);
        options.textureCoordinate[k][0] = uv[0];
        options.textureCoordinate[k][1] = uv[1];
    }
    TKZMMaterialMapSource* map = other->GetCurrentChannelMapFromPolygon(options.viewport, polygon);
    // The filter reads three bytes a texel: any other layout would be misread.
    if (!map || map->GetBytesPerPixel() != 3) return false;
    const unsigned char* pixels = map->GetPixels();
    if (!pixels) return false;
    options.colorMapPixels = pixels;
    options.colorMapWidth = map->GetWidth();
    options.colorMapHeight = map->GetHeight();
    options.colorMapBytesPerPixel = 3;
    return true;
}

void TVX_TextureTransferBrush::OnStrokeChangedNothing(const std::vector<TVX_Mesh*>& meshes, TVX_Viewport* viewport)
{
    std::string problem;
    for (TVX_Mesh* mesh : meshes) {
        // Without a map of its own no stroke paints it, whatever its source.
        if (!HasChannelMap(mesh, viewport, false)) continue;
        std::string why = TransferSourceProblem(mesh, viewport);
        // A mesh it could paint: the stroke only missed it.
        if (why.empty()) return;
        if (problem.empty()) problem = std::move(why);
    }
    if (!problem.empty()) OS.WarningMessageNoRepeat("%s", problem.c_str());
}

TVX_Object* TVX_TextureTransferBrush::FindTarget()
{
    TVX_Object* found = nullptr;
    ForEachObject([&](TVX_Object* object) {
        if (object && object->GetMesh() && object->GetMesh()->GetSelectedVertexCount() >= 1) found = object;
    });
    return found;
}

TVX_Object* TVX_TextureTransferBrush::FindSource()
{
    TVX_Object* found = nullptr;
    ForEachObject([&](TVX_Object* object) {
        if (object && object->GetMesh() && object->GetMesh()->GetSelectedVertexCount() == 0) found = object;
    });
    return found;
}

void TVX_PaintMatchedColours(TVX_Mesh* baked, TVX_Mesh* source, const std::vector<TVX_MatchingSourcePoint>& matches)
{
    if (!baked || !source) return;
    for (int i = 0; i < baked->GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* binding = baked->GetMaterialMap(i);
        TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
        if (map) PaintMap(baked, source, matches, *binding, *map);
    }
}

void TVX_TextureTransferBrush::SubdivideTarget()
{
    TVX_Object* target = FindTarget();
    TVX_Object* source = FindSource();
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_SubDManager* subdivision = hub ? hub->SubDManager() : nullptr;
    if (!target || !source || !subdivision) return;
    TVX_Mesh* sourceMesh = source->GetMesh();
    TVX_Mesh* targetMesh = target->GetMesh();
    // Nothing on the source to match against.
    if (sourceMesh->GetVertexCount() == 0) return;
    if (!TVX_TransTextureTransferTool::CheckFigureHasTextureCoordinates(sourceMesh)) return;

    TVX_TextureTransfer_SubDController controller;
    controller.SetPixelThreshold(4);
    controller.sourceMesh = sourceMesh;
    controller.targetMesh = targetMesh;
    // One polygon already reaches the limit: the build stops after level 0.
    const int32_t polygonLimit = targetMesh->subDPolygonLimit;
    const bool subdivided = targetMesh->subDEnabled;
    targetMesh->subDPolygonLimit = 1;
    // The matching's octree: a shallow one, built afresh.
    const int octreeDepth = sourceMesh->GetMaxOctreeDepth();
    sourceMesh->SetMaxOctreeDepth(6);
    sourceMesh->InvalidateOctree();
    controller.matches.clear();
    targetMesh->subDEnabled = true;
    subdivision->CreateSubDsForMesh(targetMesh, controller);
    controller.PostProcess();
    if (targetMesh->GetSubD_MaxLevel()) {
        TVX_Object* baked = subdivision->BakeHighestSubD(target, true);
        TVX_PaintMatchedColours(baked ? baked->GetMesh() : nullptr, sourceMesh, controller.matches);
    } else {
        // No level was built (no texture coordinates): the target stays as it was.
        targetMesh->subDPolygonLimit = polygonLimit;
        targetMesh->subDEnabled = subdivided;
    }
    sourceMesh->DestroyAllSubDs();
    sourceMesh->SetMaxOctreeDepth(octreeDepth);
    sourceMesh->InvalidateOctree();
}

void TVX_TextureTransferBrush::TransferTextures()
{
    TVX_Object* target = FindTarget();
    TVX_Object* source = FindSource();
    if (!target || !source) return;
    // The configuration that pairs the two objects, or the user's folder of their names.
    SkinshiftMasterConfiguration configurations;
    configurations.Init();
    SkinshiftConfiguration ownFolder;
    SkinshiftConfiguration* config = configurations.SelectCurrentConfiguration(source->GetName(), target->GetName())
                                         ? configurations.CurrentConfig()
                                         : nullptr;
    if (!config) {
        ownFolder.folder = TVX_UserSkinshiftDataFolder() + source->GetName() + "_to_" + target->GetName() + "/";
        config = &ownFolder;
    }
    // The maps go where the user last exported, or where the user chooses:
    // never into the installation.
    std::string output = App ? App->ExportPath : std::string();
    if (output.empty()) {
        std::string chosen, folder;
        if (!OS.ExecuteSaveFileDialog(chosen, folder, "Converted maps", "pz2", "convertedMAT", false)) return;
        output = std::filesystem::path(chosen).parent_path().string() + "/";
    }
    TVX_TransTextureTransferTool engine;
    TKZMTimer timer;
    timer.Start();
    engine.SetupTransfer(config, source->GetMesh(), target->GetMesh(), output.c_str(), "converted", "PNG", 2);
    timer.Stop();
    OS.PrintMessage("Time to setup transfer = %.3f", timer.Read());
    timer.Start();
    const bool transferred = engine.PerformTransfer();
    timer.Stop();
    OS.PrintMessage("Time for actual transfer = %.3f", timer.Read());
    // A declined overwrite question is the user's own ending; any other
    // run that left no map, or no MAT file to apply them, is a failure the
    // user has to hear of (an engine error was shown by the engine).
    if (!transferred && !engine.cancelled) {
        if (engine.mapsWritten == 0)
            OS.ErrorMessage("No texture was transferred from \"%s\" to \"%s\": no map was written into %s. The "
                            "transfer took its settings from the folder %s.",
                            source->GetName(), target->GetName(), output.c_str(), config->folder.c_str());
        else if (!engine.matWritten)
            OS.ErrorMessage("The converted maps were written into %s, but the MAT file %sMAT.pz2 that applies them "
                            "could not be written.",
                            output.c_str(), engine.prefix.c_str());
    }
    KZMEvents_PushEvent(7020);
}

void TVX_TextureTransferBrush::ExportMorphDeltas()
{
    TVX_Mesh* mesh;
    TVX_Morph* morph;
    TVX_Object* object;
    if (!CurrentMorph(mesh, morph, object)) return;
    std::string path, folder = App ? App->ExportPath : std::string();
    if (!OS.ExecuteSaveFileDialog(path, folder, "Morph Data files", "DAT", object->GetName(), true)) return;
    if (App) App->ExportPath = folder;
    TVX_ExportMorphDeltas(mesh, morph, path.c_str());
}

void TVX_TextureTransferBrush::ImportMorphDeltas()
{
    TVX_Mesh* mesh;
    TVX_Morph* morph;
    TVX_Object* object;
    if (!CurrentMorph(mesh, morph, object)) return;
    std::string path, folder = App ? App->ImportPath : std::string();
    if (!OS.ExecuteOpenFileDialog(path, folder, "Morph Data files", "DAT", object->GetName(), true)) return;
    if (App) App->ImportPath = folder;
    TVX_ImportMorphDeltas(mesh, morph, path.c_str());
    KZMEvents_PushEvent(1004);
}

bool TVX_TextureTransferBrush::SubdivideTargetCB(KZMEvent* event)
{
    return RunOnBrush(event, &TVX_TextureTransferBrush::SubdivideTarget);
}
bool TVX_TextureTransferBrush::TransferTexturesCB(KZMEvent* event)
{
    return RunOnBrush(event, &TVX_TextureTransferBrush::TransferTextures);
}
bool TVX_TextureTransferBrush::ExportMorphDeltasCB(KZMEvent* event)
{
    return RunOnBrush(event, &TVX_TextureTransferBrush::ExportMorphDeltas);
}
bool TVX_TextureTransferBrush::ImportMorphDeltasCB(KZMEvent* event)
{
    return RunOnBrush(event, &TVX_TextureTransferBrush::ImportMorphDeltas);
}
