// The last step of a run: the converted maps bled past their UV islands,
// brought to the requested size, written into the output folder, and a MAT
// pose file that binds them to the destination figure.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Mesh.h"
#include "transfer/TVX_TransTextureTransferTool.h"

namespace {
bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The mesh's channels that show `map` show nothing any more.
void Unbind(TVX_Mesh* mesh, const TKZMMaterialMapSource* map)
{
    for (int m = 0; m < mesh->GetMaterialCount(); ++m)
        if (TKZMMaterial* material = mesh->materials->Get(m))
            for (TKZMMaterialChannel* channel : material->Channels().items)
                if (channel && channel->GetMapSource() == map) channel->SetMapID(0);
}
}  // namespace

void TVX_TransTextureTransferTool::OutputMaps()
{
    FinishDestOverdraw();  // the bleed reads the buffers
    TVX_WorkerManager* hub = App ? App->GetWorkerManager() : nullptr;
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (!destMesh) return;
    for (int m = 0; m < destMesh->GetMaterialCount(); ++m)
        if (TKZMMaterial* material = destMesh->materials->Get(m))
            if (TKZMMaterialChannel* bump = material->GetChannelFromName("Bump")) bump->strength = 0.018f;

    std::string folder = outputFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The maps to write are listed first (the user asked about each existing
    // file in their order), then bled, those of the same overdraw buffer
    // together (the search for the texels to copy is the same), and sized;
    // their files are made at once on the worker pool (the encoding is most
    // of the output's time), then written and accounted for in the maps' order.
    struct Export {
        TKZMMaterialMapSource* map;
        TKZMMaterialMapSource* target;
        std::string path;
        bool bled = false;
        std::vector<char> bytes;
        std::string warning;
        bool encoded = false, written = false;
    };
    std::vector<Export> exports;
    auto planned = [&](const std::string& path) {
        return std::any_of(exports.begin(), exports.end(), [&](const Export& e) { return e.path == path; });
    };
    // Once the user said Yes, every later file of the run is overwritten. A
    // file this run writes before this one counts as there already.
    auto mayWrite = [&](const std::string& path) {
        if (!askBeforeOverwrite || (!FileExists(path) && !planned(path))) return true;
        askBeforeOverwrite = false;
        if (OS.MessageYesNo(Lang.GetText(1791), path.c_str())) return true;
        cancelled = true;
        return false;
    };

    bool declined = false;
    for (const auto& group : mapGroups) {
        for (const auto& [channel, map] : group->maps) {
            if (!map) continue;
            // Untouched by the transfer: only the fill colour.
            if (!filledMaps.count(map)) {
                Unbind(destMesh, map);
                continue;
            }
            TKZMMaterialMapSource* target = maps ? maps->GetEditTarget(map, true) : nullptr;
            if (!target) target = map;
            const std::string path = folder + map->GetName();
            declined = !mayWrite(path);
            // The map whose file the user declined is bled and sized all the same.
            Export& added = exports.emplace_back();
            added.map = map;
            added.target = target;
            added.path = path;
            if (declined) break;
        }
        if (declined) break;
    }
    // The images a map's bleed writes, or none when it has nothing to bleed by.
    auto bleedImage = [&](const Export& e) {
        unsigned char* pixels = e.target->GetPixels();
        if (!pixels || e.target->GetBytesPerPixel() != 3 || e.map->overdrawBuffer.GetWidth() != e.target->GetWidth() ||
            e.map->overdrawBuffer.GetHeight() != e.target->GetHeight() || !e.map->overdrawBuffer.GetPixels())
            return std::optional<TVX_BleedImage>();
        TKZMImageMap& mask = e.target->GetAlphaMask();
        unsigned char* alpha = mask.GetWidth() == e.target->GetWidth() ? mask.GetPixels() : nullptr;
        return std::optional<TVX_BleedImage>(TVX_BleedImage{pixels, alpha});
    };
    for (size_t i = 0; i < exports.size(); ++i) {
        Export& e = exports[i];
        const std::optional<TVX_BleedImage> image = e.bled ? std::nullopt : bleedImage(e);
        if (!image) continue;
        TKZMImageMap& buffer = e.map->overdrawBuffer;
        const size_t bytes = static_cast<size_t>(buffer.GetWidth()) * static_cast<size_t>(buffer.GetHeight());
        std::vector<TVX_BleedImage> images{*image};
        for (size_t j = i + 1; j < exports.size(); ++j) {
            Export& other = exports[j];
            TKZMImageMap& otherBuffer = other.map->overdrawBuffer;
            if (other.bled || other.target == e.target || otherBuffer.GetWidth() != buffer.GetWidth() ||
                otherBuffer.GetHeight() != buffer.GetHeight())
                continue;
            const std::optional<TVX_BleedImage> otherImage = bleedImage(other);
            if (otherImage && std::memcmp(otherBuffer.GetPixels(), buffer.GetPixels(), bytes) == 0) {
                images.push_back(*otherImage);
                other.bled = true;
            }
        }
        BleedRGBMapsBasedOnOverdrawBuffer(buffer.GetPixels(), images, e.target->GetWidth(), e.target->GetHeight(),
                                          1.0f, 16.0f);
        e.bled = true;
    }
    if (clientMode && (resolution == 0 || resolution == 1))
        for (Export& e : exports) {
            const int divisor = resolution == 0 ? 4 : 2;
            e.map->Resize(e.target->GetWidth() / divisor, e.target->GetHeight() / divisor);
        }
    if (declined) exports.pop_back();  // its file is not written
    // Each file is written by the job that made it unless another map of the
    // run goes to the same path: those are written below in the maps' order.
    auto alone = [&](const Export& e) {
        return std::count_if(exports.begin(), exports.end(), [&](const Export& o) { return o.path == e.path; }) == 1;
    };
    TKZMRunJobsBalanced(nullptr, static_cast<int>(exports.size()), [&](int i) {
        Export& e = exports[static_cast<size_t>(i)];
        e.encoded = e.target->EncodeForExport(e.path.c_str(), e.bytes, e.warning);
        if (e.encoded && alone(e)) e.written = KZMWriteEncodedImageFile(e.path.c_str(), e.bytes, e.warning);
    });
    for (Export& e : exports) {
        if (e.encoded && !alone(e)) e.written = KZMWriteEncodedImageFile(e.path.c_str(), e.bytes, e.warning);
        if (!e.warning.empty()) OS.WarningMessage("%s", e.warning.c_str());
        // The composite may hold the export form: the next display composites again.
        e.target->InvalidateResolvedMap();
        if (e.written) {
            ++mapsWritten;
            e.map->SetMapFileName(e.path.c_str());
        } else {
            OS.ErrorMessage("Error exporting the file...\n\n%s", e.path.c_str());
            Unbind(destMesh, e.map);
        }
        e.map->NoLongerInUse();
    }
    if (declined) return;
    if (maps) maps->UpdateAllChannelMapFileNames();
    if (hub && hub->ObjectManager() && destMesh->GetOwnerObject())
        hub->ObjectManager()->SetCurrentObject(destMesh->GetOwnerObject());
    const std::string matPath = folder + prefix + "MAT.pz2";
    if (!mayWrite(matPath)) return;
    TVX_IOManager* files = hub ? hub->IOManager() : nullptr;
    matWritten = files && files->ExportMATFile(matPath.c_str());
}
