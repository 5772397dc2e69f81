#include "transfer/TVX_TextureTransferBrush.h"

#include <cstdint>
#include <cstring>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ObjectManager.h"
#include "blend/TVX_BlendFrame.h"
#include "core/KZMEvent.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Parameter.h"
#include "transfer/TVX_MorphDeltaFile.h"
#include "transfer/TVX_TransTextureTransferTool.h"

namespace {

// Bilinear RGB of a map of three bytes a texel, repeated; such a map carries
// no opacity of its own, so every sample is opaque.
struct MapFilter_RGB_Linear_Repeat_Opaque : MapFilter_RGB_Linear_Repeat {
    static constexpr int kBytesWritten = 4;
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
    // The maps go where the user last exported.
    const std::string output = App && !App->ExportPath.empty() ? App->ExportPath : OS.GetMainPath();
    TVX_TransTextureTransferTool engine;
    TKZMTimer timer;
    timer.Start();
    engine.SetupTransfer(config, source->GetMesh(), target->GetMesh(), output.c_str(), "converted", "PNG", 2);
    timer.Stop();
    OS.PrintMessage("Time to setup transfer = %.3f", timer.Read());
    timer.Start();
    engine.PerformTransfer();
    timer.Stop();
    OS.PrintMessage("Time for actual transfer = %.3f", timer.Read());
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
