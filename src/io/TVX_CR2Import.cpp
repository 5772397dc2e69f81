#include "io/TVX_CR2Import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_SearchPaths.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TOS.h"
#include "io/TVX_CR2Parser.h"
#include "io/TVX_CR2Text.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"

namespace {

static_assert(sizeof(TVX_CR2Delta) == sizeof(TVX_MorphDelta), "the reader's deltas are the morphs' records");

// Without an application (a tool or test run) the weld threshold's default.
constexpr float kDefaultWeldThreshold = 8.0f;

// The name an item keeps when given `name` (SetName makes '%', '/', ':' and
// '\' into '_'), so a group named after "hip:1" is found again by that name.
std::string StoredName(const std::string& name)
{
    std::string stored = name;
    for (char& c : stored)
        if (c == '%' || c == '/' || c == ':' || c == '\\') c = '_';
    return stored;
}

// Depth first: a group, its sub-groups, then its next sibling; names compared
// ignoring case.
TVX_TreeGroup* FindGroupFromName(TVX_TreeGroup* first, const std::string& name)
{
    const std::string stored = StoredName(name);
    std::vector<TVX_TreeGroup*> pending;
    if (first) pending.push_back(first);
    while (!pending.empty()) {
        TVX_TreeGroup* group = pending.back();
        pending.pop_back();
        if (KZMstrcmpi(group->GetName(), stored.c_str()) == 0) return group;
        if (TVX_TreeGroup* next = group->GetNext()) pending.push_back(next);
        if (TVX_TreeGroup* child = group->GetChild()) pending.push_back(child);
    }
    return nullptr;
}

TVX_MorphTreeGroup* NewGroup(const std::string& name)
{
    auto* group = new TVX_MorphTreeGroup();
    group->SetName("%s", name.c_str());
    group->SetReadOnly(true);
    group->SetCollapsed(true);
    return group;
}

// A per-actor morph tied to a whole-figure dial, with its share of the dial.
struct DialRecord {
    TVX_Morph* morph;  // not owned (its group owns it)
    float weight;
};

// Makes the scene's morph groups and morphs of what the reader finds.
class SceneMorphs : public TVX_CR2MorphSink {
public:
    SceneMorphs(TVX_Mesh& mesh, TVX_TreeGroup* characterGroup) : mesh(mesh), characterGroup(characterGroup)
    {
        mesh.HoldMorphsInMemory();
    }
    // A failed import deletes the mesh with its morphs; a finished one has
    // released them already.
    ~SceneMorphs()
    {
        if (holding) mesh.ReleaseMorphHold();
    }
    SceneMorphs(const SceneMorphs&) = delete;
    SceneMorphs& operator=(const SceneMorphs&) = delete;

    void OnActor(const std::string& actorName) override
    {
        current = FindGroupFromName(mesh.GetMorphTree(), actorName);
        if (!current) {
            current = NewGroup(actorName);
            characterGroup->LinkChild(current);
        }
        if (KZMstrcmpi(actorName.c_str(), "BODY") == 0 || KZMstrncmpi(actorName.c_str(), "BODY:", 5) == 0)
            bodyGroup = current;
    }

    void OnMorph(TVX_CR2Morph& read) override
    {
        // Made compressed at once: a channel moves a part of the figure, and
        // an expanded form of the whole mesh per channel cost most of a
        // large character's import.
        // The records are copied at the end of the pass, on the pool: their
        // blocks are fresh memory, whose first writes cost a fault a page.
        const int count = static_cast<int>(read.deltas.size());
        auto* morph = TVX_Morph::NewCompressed(mesh.GetVertexCount(), mesh.GetID(), count, false);
        morph->SetName("%s", read.channel.c_str());
        morph->SetReadOnly(true);
        morph->strength = 0.0f;
        copies.push_back({morph->BeginDeltas(), &read.deltas});
        // A channel of a dial stays until the dials are joined (most are
        // read once more and deleted then); the others wait for the end of
        // the import (ReleaseToPager).
        if (!read.fullBodyDial.empty())
            dials[read.fullBodyDial].push_back({morph, read.weight});
        else
            idle.push_back(morph);
        (current ? current : characterGroup)->AddItem(morph);
    }

    void OnPassEnd() override
    {
        TKZMRunJobsBalanced(nullptr, static_cast<int>(copies.size()), [&](int i) {
            const RecordCopy& copy = copies[static_cast<size_t>(i)];
            std::memcpy(copy.records, copy.read->data(), copy.read->size() * sizeof(TVX_MorphDelta));
        });
        copies.clear();
    }

    // Hands the imported morphs to the pager once the import has ended:
    // paging them while it runs made it write them to disk on its own time
    // (and read them back for the dials and the weld). Until then the mesh
    // holds its morphs in memory (SceneMorphs holds from its construction).
    void ReleaseToPager()
    {
        if (!holding) return;
        holding = false;
        mesh.ReleaseMorphHold();
        for (TVX_Morph* morph : idle) morph->NotInUse("LoadCR2File");
        for (TVX_Morph* morph : joined) mesh.EndUsingMorph(morph);
        idle.clear();
        joined.clear();
    }

    // The same hold passed on to `hold`, which lets the morphs go later.
    void PassHoldOn(TVX_CR2MorphHold& hold)
    {
        if (!holding) return;
        holding = false;
        hold.Release();
        hold.meshID = mesh.GetID();
        for (TVX_Morph* morph : idle) hold.channels.push_back(morph->GetID());
        for (TVX_Morph* morph : joined) hold.joined.push_back(morph->GetID());
        idle.clear();
        joined.clear();
    }

    TVX_Mesh& mesh;
    TVX_TreeGroup* characterGroup;
    TVX_TreeGroup* current = nullptr;
    TVX_TreeGroup* bodyGroup = nullptr;
    std::map<std::string, std::vector<DialRecord>> dials;  // by dial name, byte order
    std::vector<TVX_Morph*> idle;    // channels kept in memory until the end (not owned)
    std::vector<TVX_Morph*> joined;  // the joined dials, the same
    // The channels' records still to be written, and where from.
    struct RecordCopy {
        TVX_MorphDelta* records;
        const std::vector<TVX_CR2Delta>* read;
    };
    std::vector<RecordCopy> copies;
    bool holding = true;             // the mesh holds its morphs for this import
};

float Length(const float* d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

// The distance under which the join's weld takes vertices for one.
float WeldTolerance()
{
    float threshold = kDefaultWeldThreshold;
    if (App && App->GetWorkerManager() && App->GetWorkerManager()->UtilityManager())
        threshold = App->GetWorkerManager()->UtilityManager()->WeldThreshold;
    return std::pow(10.0f, -threshold);
}

// Channels tied to one whole-figure dial become one morph of the whole mesh
// named after the dial (a dial with a single channel keeps it as it is).
// `targets`, when valid, brings the weld targets searched for meanwhile.
void JoinFullBodyMorphs(SceneMorphs& morphs, TVX_Mesh& mesh, std::future<std::vector<int32_t>>& targets)
{
    TVX_MorphTreeGroup* tree = mesh.GetMorphTree();
    const bool joining = std::any_of(morphs.dials.begin(), morphs.dials.end(),
                                     [](const auto& dial) { return dial.second.size() >= 2; });
    // Seam vertices share their deltas through the weld (only needed, and
    // only made, when there is something to join and a vertex to weld: with
    // none, welding and unwelding would only build the mesh's tables again
    // as they are).
    bool weldHere = joining && !mesh.welded;
    if (weldHere) {
        const std::vector<int32_t> found =
            targets.valid() ? targets.get() : mesh.FindCoincidentVertexTargets(WeldTolerance());
        bool anyWelded = found.size() != static_cast<size_t>(mesh.GetVertexCount());
        for (size_t v = 0; v < found.size() && !anyWelded; ++v) anyWelded = found[v] != static_cast<int32_t>(v);
        if (anyWelded)
            mesh.WeldToTargets(found);
        else
            weldHere = false;
    }
    const int vertexCount = mesh.GetVertexCount();
    const std::vector<std::pair<int, int>> copies = mesh.WeldedCopies();
    // The joined morphs are made, and their channels brought into memory,
    // in dial order; then the dials are summed side by side, each into its
    // own morph (its first writes bring in its pages, a few per dial); then
    // the channels go, in dial order again.
    struct Join {
        TVX_Morph* morph;
        float* out;
        const std::vector<DialRecord>* records;
    };
    std::vector<Join> joins;
    for (auto& [dial, records] : morphs.dials) {
        if (records.size() < 2) {
            for (const DialRecord& record : records) morphs.idle.push_back(record.morph);
            continue;
        }
        TVX_Morph* joined = mesh.CreateMorph(morphs.bodyGroup ? morphs.bodyGroup : tree);
        joined->SetName("%s", dial.c_str());
        // Read-only like the channels it replaces: the host has the dial
        // already. Its group's flag alone is not enough, since the morph
        // manager rebuilds a mesh's morph folders from the union folders.
        joined->SetReadOnly(true);
        joined->strength = 0.0f;
        tree->UnhighlightItems();
        float* out = joined->GetPointerToExpandedArray();
        for (const DialRecord& record : records) {
            mesh.BeginUsingMorph(record.morph);
            if (!record.morph->IsInMainMemory()) HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE(record.morph, "JoinFullBodyMorphs");
        }
        joins.push_back({joined, out, &records});
    }
    TKZMRunJobsBalanced(nullptr, static_cast<int>(joins.size()), [&](int j) {
        float* out = joins[static_cast<size_t>(j)].out;
        if (!out) return;
        for (const DialRecord& record : *joins[static_cast<size_t>(j)].records) {
            // The pages of the span the channel moves come in ready for
            // writing: the longest-offset test reads each target first.
            int lowest = vertexCount, highest = -1;
            record.morph->ForEachDelta([&](int v, const float*) {
                if (v < 0 || v >= vertexCount) return;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            });
            if (highest >= lowest)
                KZMPopulate(out + static_cast<size_t>(lowest) * 3,
                            static_cast<size_t>(highest - lowest + 1) * 3 * sizeof(float));
            record.morph->ForEachDelta([&](int v, const float* delta) {
                if (v < 0 || v >= vertexCount) return;
                const float scaled[3] = {delta[0] * record.weight, delta[1] * record.weight, delta[2] * record.weight};
                float* target = out + static_cast<size_t>(v) * 3;
                // Each vertex keeps the longest scaled offset (the earlier of equals).
                if (Length(scaled) > Length(target)) std::memcpy(target, scaled, sizeof scaled);
            });
        }
        // Every welded vertex takes its target's delta. Once after all the
        // records: a target's own delta never depends on the copies, so the
        // result is the same as copying after each record.
        for (const auto& [copy, to] : copies)
            std::memcpy(out + static_cast<size_t>(copy) * 3, out + static_cast<size_t>(to) * 3, 3 * sizeof(float));
    });
    for (const Join& join : joins) {
        for (const DialRecord& record : *join.records) tree->SelectItem(record.morph->GetID(), false, true);
        tree->DeleteSelectedItems();
        join.morph->Compress();
        morphs.joined.push_back(join.morph);
    }
    if (weldHere) mesh.Unweld();
    TVX_UtilityManager::SetGroupPaths(tree);
}

// The figure's geometry file: the first candidate that exists.
bool FindGeometry(const std::string& folder, const std::string& converted, std::string& path)
{
    std::string name;
    GetShortNameFromFileName(name, converted.c_str(), false);
    auto lastZ = [](std::string text) {
        if (!text.empty()) text.back() = 'z';
        return text;
    };
    for (const std::string& candidate : {folder + name, lastZ(folder + name), lastZ(converted)})
        if (!name.empty() && TOS::FileExists(candidate.c_str())) {
            path = candidate;
            return true;
        }
    path = converted;
    if (path.empty()) return false;
    if (App) return App->LocateFile(path, true, nullptr);
    return TOS::FileExists(path.c_str());
}

// After the built mesh's materials were edited in place (the character's
// material lines): the channel caches and what is made of the maps, as the
// after-build sequence leaves them. The geometry and the tables made of it
// are as the reader's sequence built them.
void AfterMaterialsEdited(TVX_Mesh& mesh)
{
    if (mesh.materials->Count() > 0) mesh.materials->Items().cursorIndex = 0;
    for (int i = 0; i < mesh.materials->Count(); ++i)
        if (TKZMMaterial* material = mesh.materials->Get(i)) {
            material->ResetCachedPointers();
            material->CacheChannels();
        }
    mesh.OnMapTopologyChanged();
    TVX_CancelAllWorkers();
    TVX_ValidateVertexWeights(&mesh);
}

// A character whose outermost block never closes: its "}" is the only mark
// of its end.
std::string CutShortText(const std::string& fileName)
{
    return "The CR2 file " + fileName + " ends inside a block, perhaps cut short; it was not imported.";
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point& start)
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
}

}  // namespace

void TVX_CR2MorphHold::Release()
{
    if (!meshID) return;
    TVX_Mesh* mesh = GetThingyFromID<TVX_Mesh>(meshID);
    meshID = 0;
    if (mesh) {
        mesh->ReleaseMorphHold();
        for (uint32_t id : channels)
            if (TVX_Morph* morph = GetThingyFromID<TVX_Morph>(id)) morph->NotInUse("LoadCR2File");
        for (uint32_t id : joined)
            if (TVX_Morph* morph = GetThingyFromID<TVX_Morph>(id)) mesh->EndUsingMorph(morph);
    }
    channels.clear();
    joined.clear();
}

bool LoadCR2File(const std::string& fileName, TVX_Object& object, const TVX_CR2ImportOptions& options,
                 TVX_CR2ImportTimes* times, TVX_CR2MorphHold* hold)
{
    TVX_CR2ImportTimes spent;
    Clock::time_point start = Clock::now();
    TVX_CR2Parser parser(fileName);
    if (!parser.IsOpen()) {
        OS.WarningMessage("Error opening the file %s", fileName.c_str());
        return false;
    }
    try {
        parser.PrePass();
        // The pre-pass read to the end unless it found the figure's names,
        // which the last block holds: most cuts are known before the
        // geometry is read, the others at the end of the pass below.
        if (parser.depthAtEnd > 0) {
            OS.WarningMessage("%s", CutShortText(fileName).c_str());
            return false;
        }
        if (parser.figureResourceFile.empty()) {
            OS.WarningMessage("The CR2 file %s names no geometry file; it was not imported.", fileName.c_str());
            return false;
        }
        std::string folder, name;
        SeperateFileName(fileName.c_str(), folder, name);
        std::string converted = parser.figureResourceFile;
        std::string geometry;
        if (!ConvertPoserPath(converted, folder)) return false;
        if (!FindGeometry(folder, converted, geometry)) {
            OS.WarningMessage("The geometry file %s of the CR2 file %s was not found; it was not imported.",
                              converted.c_str(), fileName.c_str());
            return false;
        }
        spent.parse += Since(start);

        auto* mesh = new TVX_Mesh(&object);
        if (!LoadObjData(geometry.c_str(), mesh, false, false, false, false)) {
            delete mesh;
            return false;
        }
        if (mesh->GetPolygonCount() == 0) {
            OS.WarningMessage("The geometry file %s has no faces; nothing was imported.", geometry.c_str());
            delete mesh;
            return false;
        }
        object.SetMesh(mesh);
        object.OBJFileName = converted;
        spent.geometry += Since(start);

        TVX_TreeGroup* characterGroup = nullptr;
        if (options.importMorphs) {
            characterGroup = NewGroup(name);
            mesh->GetMorphTree()->LinkChild(characterGroup);
        }
        // The join's weld targets depend on the positions alone: they are
        // searched for beside the pass over the channels (and left unused
        // when no dial is joined).
        std::future<std::vector<int32_t>> weldTargets;
        if (options.importMorphs && !mesh->welded)
            weldTargets = std::async(std::launch::async, [mesh, tolerance = WeldTolerance()] {
                return mesh->FindCoincidentVertexTargets(tolerance);
            });
        // The reader's after-build sequence resolved the group vertex maps
        // the channels are read through.
        SceneMorphs morphs(*mesh, characterGroup);
        const TVX_CR2ReadSummary summary =
            TVX_ReadCR2Character(parser, *mesh, folder, options.importMorphs, options.importMorphs ? &morphs : nullptr);
        // Thrown without a box: the handler below warns once, and drops the
        // mesh after the weld search has ended.
        if (summary.cutShort) throw KZMException(CutShortText(fileName));
        if (summary.countMismatch) OS.WarningMessage("%s", Lang.GetText(380));
        // Nothing below may change the positions before the search ends.
        if (weldTargets.valid()) weldTargets.wait();
        spent.morphs += Since(start);

        // The pass edited only materials and added morphs: the geometry
        // and its tables are as the reader built them.
        AfterMaterialsEdited(*mesh);
        if (options.importMaps) TVX_ImportMaterialMaps(*mesh);
        spent.geometry += Since(start);

        object.FileName = fileName;
        JoinFullBodyMorphs(morphs, *mesh, weldTargets);
        // Actors without a channel leave no group behind; the character's stays.
        for (TVX_TreeGroup* group = characterGroup ? characterGroup->GetChild() : nullptr; group;) {
            TVX_TreeGroup* next = group->GetNext();
            if (group->Items().Count() == 0 && !group->GetChild()) delete group;
            group = next;
        }
        object.SetName("%s", name.c_str());
        spent.morphs += Since(start);
        if (!summary.customActors.empty())
            OS.WarningMessage("%s", TVX_TextWith(409, static_cast<long long>(summary.customActors.size())).c_str());
        if (hold)
            morphs.PassHoldOn(*hold);
        else
            morphs.ReleaseToPager();
    } catch (const KZMException& error) {
        OS.WarningMessage("%s", error.what());
        object.SetMesh(nullptr);
        return false;
    }
    if (times) *times = spent;
    return true;
}

void TVX_ImportMaterialMaps(TVX_Mesh& mesh)
{
    mesh.ImportMapsAfterImportObject();
    std::set<std::string> reported;
    for (int m = 0; mesh.materials && m < mesh.materials->Count(); ++m) {
        const TKZMMaterial* material = mesh.materials->Get(m);
        if (!material) continue;
        for (const TKZMMaterialChannel* channel : material->Channels().items) {
            if (!channel || !channel->MapInUse() || GetThingyFromID<TKZMMaterialMap>(channel->GetMapID())) continue;
            const std::string file = channel->GetMapFileName();
            if (!reported.insert(file).second) continue;
            OS.WarningMessage("The map %s of the material \"%s\" %s", file.c_str(), material->GetName(),
                              TOS::FileExists(file.c_str()) ? "could not be read" : "was not found");
        }
    }
}

namespace tvx_cr2_import {

// The project's search paths as they were before an import, put back when it
// fails: a character that was not imported leaves no folder behind (neither
// its own nor one where the user was asked to find its geometry).
class KeptSearchPaths {
public:
    explicit KeptSearchPaths(TVX_SearchPaths& paths) : paths(paths)
    {
        for (int i = 0; i < paths.Count(); ++i) kept.emplace_back(paths.Get(i)->Path, paths.Get(i)->Recursive);
    }
    void PutBack()
    {
        // Imports only append: the entries before them are still in place.
        if (paths.Count() == static_cast<int>(kept.size())) return;
        paths.Empty();
        for (const auto& [folder, recursive] : kept) paths.AddPath(folder.c_str(), recursive);
    }

private:
    TVX_SearchPaths& paths;
    std::vector<std::pair<std::string, bool>> kept;
};

}  // namespace tvx_cr2_import

std::unique_ptr<TVX_Object> TVX_ImportCR2File(const std::string& fileName, const TVX_CR2ImportOptions& options,
                                              TVX_CR2MorphHold* hold)
{
    OS.PrintMessage("%s", TVX_TextWith(1093, fileName).c_str());
    auto object = std::make_unique<TVX_Object>();
    std::optional<tvx_cr2_import::KeptSearchPaths> kept;
    if (App) {
        kept.emplace(App->ProjectSearchPaths);
        App->ProjectSearchPaths.AddPathFromFileName(fileName.c_str(), false);
        // The library the file lies in: its Runtime folder and everything below.
        if (const size_t at = fileName.find("/Runtime/"); at != std::string::npos)
            App->ProjectSearchPaths.AddPath(fileName.substr(0, at + 9).c_str(), true);
    }
    if (!LoadCR2File(fileName, *object, options, nullptr, hold)) {
        if (kept) kept->PutBack();
        return nullptr;
    }
    return object;
}
