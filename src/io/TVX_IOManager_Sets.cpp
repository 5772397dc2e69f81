// Selection, morph and display-group set files of the current mesh.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"
#include "io/TVX_IOManager.h"
#include "io/TVX_SafeFile.h"
#include "io/TVX_SetFileReader.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace set_files_detail {

TVX_Mesh* CurrentMeshOrWarn()
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
    if (!mesh) TVX_Application::WarningNoCurrentObject(true);
    return mesh;
}

// The two count lines every set file starts with (a blank, not a tab).
void WriteCounts(FILE* file, TVX_Mesh* mesh)
{
    fprintf(file, "verify_vcount %d\n", mesh->GetVertexCount());
    fprintf(file, "verify_pcount %d\n", mesh->GetPolygonCount());
}

// Writes through a temporary file; text 1020 when it cannot be made or
// written, else "Exported the <kind> file <path>".
template <class Write>
void WriteSetFile(const char* path, const char* kind, Write write)
{
    TVX_BusyCursor busy;
    TVX_Mesh* mesh = CurrentMeshOrWarn();
    if (!mesh || !path) return;
    TVX_SafeFileWriter writer(path);
    if (!writer.File()) {
        OS.WarningMessage(TVX_FormatText(1020), path);
        return;
    }
    const int depth = TextFileIndent;
    TextFileIndent = 0;
    // Ids are fresh in every run: left out, the same items give the same bytes.
    TVX_SetSaveItemIDs(false);
    WriteCounts(writer.File(), mesh);
    write(writer.File(), mesh);
    TVX_SetSaveItemIDs(true);
    TextFileIndent = depth;
    if (!writer.Commit()) {
        OS.WarningMessage(TVX_FormatText(1020), path);
        return;
    }
    OS.PrintMessage("Exported the %s file %s", kind, path);
}

// Every item of `tree` (and its groups) fits the mesh.
template <class Item, class Fits>
bool AllFit(TVX_TreeGroup* tree, Fits fits)
{
    for (TVX_Queue<Item*> queue = tree->GetItemQueue<Item*>(0); !queue.IsEmpty(); queue++)
        if (!fits(queue.Front())) return false;
    return true;
}

// Moves the items and folders read into `from` to the end of `to`.
void MoveInto(TVX_TreeGroup* from, TVX_TreeGroup* to)
{
    for (TVX_Thingy* item : from->Items().items) to->AddItem(item);
    from->Items().Clear();
    while (TVX_TreeGroup* child = from->GetChild()) {
        child->Unlink();
        to->LinkChild(child);
    }
}

// The names of every item of the tree and its groups, in order.
template <class Item>
void CollectNames(TVX_TreeGroup* tree, std::vector<std::string>& names)
{
    if (!tree) return;
    for (TVX_Queue<Item*> queue = tree->GetItemQueue<Item*>(0); !queue.IsEmpty(); queue++)
        names.push_back(queue.Front()->GetName());
}

// Merging: an item read under a name that an item of the mesh's own tree has
// already (ignoring case) is renamed "<name> (n)", free among `taken` (every
// name the presets or dials gather by) and the names read. The unions gather
// a mesh's items by name: a second item of the same name in one mesh joined
// the first one's preset or dial, which then applied both.
template <class Item>
void RenameClashingItems(TVX_TreeGroup* read, TVX_TreeGroup* own, std::vector<std::string> taken)
{
    std::vector<std::string> ownNames;
    CollectNames<Item>(own, ownNames);
    std::vector<Item*> incoming;
    for (TVX_Queue<Item*> queue = read->GetItemQueue<Item*>(0); !queue.IsEmpty(); queue++) {
        incoming.push_back(queue.Front());
        taken.push_back(queue.Front()->GetName());
    }
    for (Item* item : incoming) {
        const std::string name = item->GetName();
        const bool clashes = std::any_of(ownNames.begin(), ownNames.end(), [&name](const std::string& other) {
            return KZMstrcmpi(other.c_str(), name.c_str()) == 0;
        });
        if (!clashes) continue;
        // The proposal first: the numbers of every candidate after it count.
        std::vector<std::string> candidates{name};
        candidates.insert(candidates.end(), taken.begin(), taken.end());
        const std::string free = TVX_NumberedName(name.c_str(), candidates);
        item->SetName("%s", free.c_str());
        taken.push_back(free);
    }
}

// Reads a selection or morph set: every block of `blockName` into a tree of
// its own, checked against the mesh, and only then into the mesh's tree.
template <class Tree, class Item, class Fits>
bool ReadItemSet(const char* path, TVX_Mesh* mesh, const char* blockName, int vertexMismatchText,
                 int polygonMismatchText, Tree& read, Fits fits)
{
    read.SetOwner(mesh);
    const TVX_SetFileCount vertices{mesh->GetVertexCount(), Lang.GetText(vertexMismatchText), true};
    const TVX_SetFileCount polygons{mesh->GetPolygonCount(), Lang.GetText(polygonMismatchText), false};
    const bool whole = TVX_ReadSetFile(path, {blockName}, vertices, polygons, [&](const std::string&, FILE* file) {
        Tree block;
        block.SetOwner(mesh);
        if (!block.LoadFromStream_Text(file)) return false;
        MoveInto(&block, &read);
        return true;
    });
    if (!whole) return false;
    if (!AllFit<Item>(&read, fits)) {
        OS.WarningMessage("The set file \"%s\" does not fit the current object; it was not imported.", path);
        return false;
    }
    return true;
}

}  // namespace set_files_detail

void TVX_IOManager::ExportSelectionSet(const char* path)
{
    set_files_detail::WriteSetFile(path, "selection set", [](FILE* file, TVX_Mesh* mesh) {
        mesh->GetSelectionTree()->SetBlockName("selections");
        mesh->GetSelectionTree()->SaveToStream_Text(file, false);
    });
}

void TVX_IOManager::ExportMorphSet(const char* path)
{
    set_files_detail::WriteSetFile(path, "morph set", [](FILE* file, TVX_Mesh* mesh) {
        mesh->GetMorphTree()->SetBlockName("morphs");
        mesh->GetMorphTree()->SaveToStream_Text(file, false);
    });
}

void TVX_IOManager::ExportLayerSet(const char* path)
{
    set_files_detail::WriteSetFile(path, "display group set", [](FILE* file, TVX_Mesh* mesh) {
        if (TVX_LayerManager* groups = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr)
            for (int g = 0; g < 30; ++g)
                if (TVX_Layer* group = groups->GetDisplayGroup(g); group && group->IsEnabled())
                    group->SaveToStream_Text(file, true);
        const int count = mesh->GetPolygonCount();
        if (count <= 0) return;
        std::vector<unsigned char> words(static_cast<size_t>(count) * 4);
        for (int p = 0; p < count; ++p) {
            const uint32_t word = mesh->GetPolygon(p).displayGroupFlags;
            for (int b = 0; b < 4; ++b) words[static_cast<size_t>(p) * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
        }
        SaveBinaryDataToTextFile(file, words.data(), words.size(), "PolygonLayerFlags");
    });
}

bool TVX_IOManager::ImportSelectionSet(const char* path, bool merge)
{
    OS.PrintMessage(TVX_FormatText(1094), path ? path : "");
    TVX_Mesh* mesh = set_files_detail::CurrentMeshOrWarn();
    if (!mesh) return false;
    TVX_SelectionTreeGroup read;
    const auto fits = [mesh](TVX_Selection* selection) {
        return selection->GetVCount() ==
               (selection->GetSelectionType() == eSelectionType_Vertices ? mesh->GetVertexCount() : mesh->GetPolygonCount());
    };
    if (!set_files_detail::ReadItemSet<TVX_SelectionTreeGroup, TVX_Selection>(path, mesh, "selections", 1036, 1037,
                                                                               read, fits))
        return false;
    if (!merge) {
        mesh->GetSelectionTree()->Empty();
        KZMEvents_PushEvent(12022);
    } else {
        std::vector<std::string> taken;
        for (const auto& [object, each] : TVX_ObjectMeshes(0))
            set_files_detail::CollectNames<TVX_Selection>(each->GetSelectionTree(), taken);
        if (TVX_SelectionManager* selections = TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr)
            set_files_detail::CollectNames<TVX_SelectionUnion>(selections->GetSelectionPresets(), taken);
        set_files_detail::RenameClashingItems<TVX_Selection>(&read, mesh->GetSelectionTree(), std::move(taken));
    }
    set_files_detail::MoveInto(&read, mesh->GetSelectionTree());
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->SyncMeshIDs();
    return true;
}

bool TVX_IOManager::ImportMorphSet(const char* path, bool merge)
{
    OS.PrintMessage(TVX_FormatText(1096), path ? path : "");
    TVX_Mesh* mesh = set_files_detail::CurrentMeshOrWarn();
    if (!mesh) return false;
    TVX_MorphTreeGroup read;
    const auto fits = [mesh](TVX_Morph* morph) { return morph->GetVCount() == mesh->GetVertexCount(); };
    if (!set_files_detail::ReadItemSet<TVX_MorphTreeGroup, TVX_Morph>(path, mesh, "morphs", 1038, 1039, read, fits))
        return false;
    if (!merge) {
        mesh->SetCurrentMorph(nullptr);
        mesh->GetMorphTree()->Empty();
        KZMEvents_PushEvent(12022);
    } else {
        std::vector<std::string> taken;
        for (const auto& [object, each] : TVX_ObjectMeshes(0))
            set_files_detail::CollectNames<TVX_Morph>(each->GetMorphTree(), taken);
        if (TVX_MorphManager* morphs = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr)
            set_files_detail::CollectNames<TVX_MorphUnion>(morphs->GetMorphUnions(), taken);
        set_files_detail::RenameClashingItems<TVX_Morph>(&read, mesh->GetMorphTree(), std::move(taken));
    }
    set_files_detail::MoveInto(&read, mesh->GetMorphTree());
    mesh->SetPropertyBool("AllDeformationsMinusCurrent_Valid", false);
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        objects->SyncMeshIDs();
        objects->OnShapeChanged(true, true, true);
    }
    KZMEvents_PushEvent(12016);
    return true;
}

bool TVX_IOManager::ImportLayerSet(const char* path)
{
    OS.PrintMessage(TVX_FormatText(1095), path ? path : "");
    TVX_Mesh* mesh = set_files_detail::CurrentMeshOrWarn();
    TVX_LayerManager* groups = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    if (!mesh || !groups) return false;
    // Read into copies; the groups and words change only once the whole
    // file was read and checked.
    std::vector<std::unique_ptr<TVX_Layer>> read;
    std::vector<uint32_t> words;
    const TVX_SetFileCount vertices{mesh->GetVertexCount(),
                                    "The vertex count used in this layer set does not match the current object. This "
                                    "may or may not cause issues with the layer set.",
                                    false};
    const TVX_SetFileCount polygons{mesh->GetPolygonCount(), Lang.GetText(1035), true};
    const bool whole = TVX_ReadSetFile(
        path, {"layer", "PolygonLayerFlags"}, vertices, polygons, [&](const std::string& header, FILE* file) {
            if (KZMstrcmpi(header.c_str(), "layer") == 0) {
                // Blocks past the last group are passed over, line by line.
                if (read.size() >= TVX_LayerManager::kCount) return true;
                auto group = std::make_unique<TVX_Layer>();
                group->Copy(groups->GetDisplayGroup(static_cast<int>(read.size())));
                if (!group->LoadFromStream_Text(file)) return false;
                read.push_back(std::move(group));
                return true;
            }
            int bytes = 0;
            void* data = LoadBinaryDataArrayFromTextFile(file, bytes);
            // A block of another size changes nothing.
            if (data && bytes == mesh->GetPolygonCount() * 4) {
                const auto* b = static_cast<const unsigned char*>(data);
                words.resize(static_cast<size_t>(mesh->GetPolygonCount()));
                for (size_t p = 0; p < words.size(); ++p)
                    words[p] = uint32_t(b[p * 4]) | uint32_t(b[p * 4 + 1]) << 8 | uint32_t(b[p * 4 + 2]) << 16 |
                               uint32_t(b[p * 4 + 3]) << 24;
            }
            KZMBase64_Dispose(data);
            return true;
        });
    if (!whole) return false;
    for (size_t k = 0; k < read.size(); ++k) {
        TVX_Layer* group = groups->GetDisplayGroup(static_cast<int>(k));
        group->Copy(read[k].get());
        group->Enable();
    }
    for (size_t p = 0; p < words.size(); ++p) mesh->GetPolygon(static_cast<int>(p)).displayGroupFlags = words[p];
    // A set may flag polygons for groups it does not hold: those flags would
    // go when the project is opened again, so they go now.
    groups->CleanupLayerFlagsAndSuch();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12016);
    return true;
}
