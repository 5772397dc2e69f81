// Selection, morph and display-group set files of the current mesh.
#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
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
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace set_files_detail {

constexpr int kReadLineSize = 1000;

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

// What a reader met of the counts.
struct Counts {
    bool vertexSeen = false;
    bool polygonSeen = false;
    bool Verified() const { return vertexSeen && polygonSeen; }
};

// An open set file, closed on every way out.
struct InputFile {
    explicit InputFile(const char* path) : file(path ? fopen(path, "rb") : nullptr) {}
    ~InputFile()
    {
        if (file) fclose(file);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* file;
};

const char* kMissingCounts = "The set file \"%s\" does not name the vertex and polygon counts of its object; it was not imported.";
const char* kIncompleteSet = "The set file \"%s\" is incomplete, perhaps cut short; it was not imported.";
const char* kDamagedSet = "The set file \"%s\" is damaged; it was not imported.";
const char* kSetOutOfMemory = "There was not enough memory to read the set file \"%s\"; it was not imported.";

// The one warning line of a refused set file: `format` with the path for its "%s".
std::string SetRefusal(const char* format, const char* path)
{
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path ? path : "");
    return text;
}

// Runs `readLines`, which reads a set file's lines and returns the line that
// refuses the file, or "" to take it. A refused file gets that one line, or
// this function's own when an array block was cut or damaged or memory ran
// out; what the readers of its items warned meanwhile is shown only when the
// file is taken. True when it was.
template <class ReadLines>
bool ReadSetLines(const char* path, ReadLines readLines)
{
    std::string refusal;
    {
        TOSWarningHold held;
        const size_t blocksBefore = TVX_TextBlocksRefused();
        try {
            refusal = readLines();
        } catch (const std::bad_alloc&) {
            refusal = SetRefusal(kSetOutOfMemory, path);
        } catch (const std::exception&) {
            refusal = SetRefusal(kDamagedSet, path);
        }
        if (refusal.empty() && TVX_TextBlocksRefused() != blocksBefore) refusal = SetRefusal(kDamagedSet, path);
        if (refusal.empty()) held.Release();
    }
    if (refusal.empty()) return true;
    OS.WarningMessage("%s", refusal.c_str());
    return false;
}

// Whether every block of an open set file is whole, read before the file
// itself (the file is rewound): false when one runs to the end of the file,
// or the last key line is one of `headers` with no block after it. The
// block readers stop at the end of the file as at their "}", so a file cut
// inside a block would otherwise be read as far as it goes. (A cut between
// blocks leaves a smaller set; set files mark no end, and a file of counts
// alone is an empty set.)
bool BlocksAreWhole(FILE* file, std::initializer_list<const char*> headers)
{
    TVX_TextLineReader reader;
    std::string key, value;
    bool headed = false;  // the last key line was one of `headers`
    bool cut = false;
    while (!cut && reader.Read(file)) {
        reader.Split(key, value);
        if (key.empty()) continue;
        if (key != "{") {
            headed = std::any_of(headers.begin(), headers.end(),
                                 [&key](const char* header) { return KZMstrcmpi(key.c_str(), header) == 0; });
            continue;
        }
        TVX_SkipTextFileBlock(file, reader);
        reader.Split(key, value);
        cut = key != "}";
        headed = false;
    }
    rewind(file);
    return !cut && !headed;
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

// Reads a selection or morph set: the counts first (a file without them is
// refused), then every block of `blockName` into a tree of its own, checked
// against the mesh, and only then into the mesh's tree.
template <class Tree, class Item, class Fits>
bool ReadItemSet(const char* path, TVX_Mesh* mesh, const char* blockName, int vertexMismatchText,
                 int polygonMismatchText, Tree& read, Fits fits)
{
    InputFile input(path);
    if (!input.file) {
        OS.WarningMessage(TVX_FormatText(1021), path ? path : "");
        return false;
    }
    if (!BlocksAreWhole(input.file, {blockName})) {
        OS.WarningMessage(kIncompleteSet, path);
        return false;
    }
    read.SetOwner(mesh);
    return ReadSetLines(path, [&]() -> std::string {
        Counts counts;
        char line[kReadLineSize];
        while (!feof(input.file)) {
            line[0] = 0;
            TOS::fgets(line, kReadLineSize, input.file);
            std::string command, value;
            GetCommandAndParameter(line, command, value);
            if (KZMstrcmpi(command.c_str(), "verify_vcount") == 0) {
                if (TVX_TextToInt(value.c_str()) != mesh->GetVertexCount()) return Lang.GetText(vertexMismatchText);
                counts.vertexSeen = true;
            } else if (KZMstrcmpi(command.c_str(), "verify_pcount") == 0) {
                if (TVX_TextToInt(value.c_str()) != mesh->GetPolygonCount())
                    OS.WarningMessage("%s", Lang.GetText(polygonMismatchText));
                counts.polygonSeen = true;
            } else if (KZMstrcmpi(command.c_str(), blockName) == 0) {
                if (!counts.Verified()) break;
                Tree block;
                block.SetOwner(mesh);
                if (!block.LoadFromStream_Text(input.file)) return SetRefusal(kDamagedSet, path);
                MoveInto(&block, &read);
            }
        }
        if (!counts.Verified()) return SetRefusal(kMissingCounts, path);
        if (!AllFit<Item>(&read, fits))
            return SetRefusal("The set file \"%s\" does not fit the current object; it was not imported.", path);
        return "";
    });
}

}  // namespace set_files_detail

using namespace set_files_detail;

void TVX_IOManager::ExportSelectionSet(const char* path)
{
    WriteSetFile(path, "selection set", [](FILE* file, TVX_Mesh* mesh) {
        mesh->GetSelectionTree()->SetBlockName("selections");
        mesh->GetSelectionTree()->SaveToStream_Text(file, false);
    });
}

void TVX_IOManager::ExportMorphSet(const char* path)
{
    WriteSetFile(path, "morph set", [](FILE* file, TVX_Mesh* mesh) {
        mesh->GetMorphTree()->SetBlockName("morphs");
        mesh->GetMorphTree()->SaveToStream_Text(file, false);
    });
}

void TVX_IOManager::ExportLayerSet(const char* path)
{
    WriteSetFile(path, "display group set", [](FILE* file, TVX_Mesh* mesh) {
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
    TVX_Mesh* mesh = CurrentMeshOrWarn();
    if (!mesh) return false;
    TVX_SelectionTreeGroup read;
    const auto fits = [mesh](TVX_Selection* selection) {
        return selection->GetVCount() ==
               (selection->GetSelectionType() == eSelectionType_Vertices ? mesh->GetVertexCount() : mesh->GetPolygonCount());
    };
    if (!ReadItemSet<TVX_SelectionTreeGroup, TVX_Selection>(path, mesh, "selections", 1036, 1037, read, fits)) return false;
    if (!merge) {
        mesh->GetSelectionTree()->Empty();
        KZMEvents_PushEvent(12022);
    } else {
        std::vector<std::string> taken;
        for (const auto& [object, each] : TVX_ObjectMeshes(0))
            CollectNames<TVX_Selection>(each->GetSelectionTree(), taken);
        if (TVX_SelectionManager* selections = TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr)
            CollectNames<TVX_SelectionUnion>(selections->GetSelectionPresets(), taken);
        RenameClashingItems<TVX_Selection>(&read, mesh->GetSelectionTree(), std::move(taken));
    }
    MoveInto(&read, mesh->GetSelectionTree());
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->SyncMeshIDs();
    return true;
}

bool TVX_IOManager::ImportMorphSet(const char* path, bool merge)
{
    OS.PrintMessage(TVX_FormatText(1096), path ? path : "");
    TVX_Mesh* mesh = CurrentMeshOrWarn();
    if (!mesh) return false;
    TVX_MorphTreeGroup read;
    const auto fits = [mesh](TVX_Morph* morph) { return morph->GetVCount() == mesh->GetVertexCount(); };
    if (!ReadItemSet<TVX_MorphTreeGroup, TVX_Morph>(path, mesh, "morphs", 1038, 1039, read, fits)) return false;
    if (!merge) {
        mesh->SetCurrentMorph(nullptr);
        mesh->GetMorphTree()->Empty();
        KZMEvents_PushEvent(12022);
    } else {
        std::vector<std::string> taken;
        for (const auto& [object, each] : TVX_ObjectMeshes(0)) CollectNames<TVX_Morph>(each->GetMorphTree(), taken);
        if (TVX_MorphManager* morphs = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr)
            CollectNames<TVX_MorphUnion>(morphs->GetMorphUnions(), taken);
        RenameClashingItems<TVX_Morph>(&read, mesh->GetMorphTree(), std::move(taken));
    }
    MoveInto(&read, mesh->GetMorphTree());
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
    TVX_Mesh* mesh = CurrentMeshOrWarn();
    TVX_LayerManager* groups = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    if (!mesh || !groups) return false;
    InputFile input(path);
    if (!input.file) {
        OS.WarningMessage(TVX_FormatText(1021), path ? path : "");
        return false;
    }
    if (!BlocksAreWhole(input.file, {"layer", "PolygonLayerFlags"})) {
        OS.WarningMessage(kIncompleteSet, path);
        return false;
    }
    // Read into copies; the groups and words change only once the whole
    // file was read and checked.
    std::vector<std::unique_ptr<TVX_Layer>> read;
    std::vector<uint32_t> words;
    const bool taken = set_files_detail::ReadSetLines(path, [&]() -> std::string {
        Counts counts;
        char line[kReadLineSize];
        while (!feof(input.file)) {
            line[0] = 0;
            TOS::fgets(line, kReadLineSize, input.file);
            std::string command, value;
            GetCommandAndParameter(line, command, value);
            if (KZMstrcmpi(command.c_str(), "verify_vcount") == 0) {
                if (TVX_TextToInt(value.c_str()) != mesh->GetVertexCount())
                    OS.WarningMessage("%s", "The vertex count used in this layer set does not match the current "
                                            "object. This may or may not cause issues with the layer set.");
                counts.vertexSeen = true;
            } else if (KZMstrcmpi(command.c_str(), "verify_pcount") == 0) {
                if (TVX_TextToInt(value.c_str()) != mesh->GetPolygonCount()) return Lang.GetText(1035);
                counts.polygonSeen = true;
            } else if (!counts.Verified()) {
                if (KZMstrcmpi(command.c_str(), "layer") == 0 || KZMstrcmpi(command.c_str(), "PolygonLayerFlags") == 0)
                    break;
            } else if (KZMstrcmpi(command.c_str(), "layer") == 0 && read.size() < TVX_LayerManager::kCount) {
                auto group = std::make_unique<TVX_Layer>();
                group->Copy(groups->GetDisplayGroup(static_cast<int>(read.size())));
                if (!group->LoadFromStream_Text(input.file))
                    return set_files_detail::SetRefusal(set_files_detail::kDamagedSet, path);
                read.push_back(std::move(group));
            } else if (KZMstrcmpi(command.c_str(), "PolygonLayerFlags") == 0) {
                int bytes = 0;
                void* data = LoadBinaryDataArrayFromTextFile(input.file, bytes);
                // A block of another size changes nothing.
                if (data && bytes == mesh->GetPolygonCount() * 4) {
                    const auto* b = static_cast<const unsigned char*>(data);
                    words.resize(static_cast<size_t>(mesh->GetPolygonCount()));
                    for (size_t p = 0; p < words.size(); ++p)
                        words[p] = uint32_t(b[p * 4]) | uint32_t(b[p * 4 + 1]) << 8 | uint32_t(b[p * 4 + 2]) << 16 |
                                   uint32_t(b[p * 4 + 3]) << 24;
                }
                KZMBase64_Dispose(data);
            }
        }
        return counts.Verified() ? std::string() : set_files_detail::SetRefusal(kMissingCounts, path);
    });
    if (!taken) return false;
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
