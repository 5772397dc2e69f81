// The morph manager's commands that derive from existing morphs: baking into
// the base vertices, duplicating, spawning and mirroring.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/TVX_AppHooks.h"
#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace derived_morphs_detail {

// The mesh is found by id, so the result is null for a null morph and for an id that no longer
// belongs to a mesh; callers test it before touching the mesh.
TVX_Mesh* MeshOf(TVX_Morph* morph) { return morph ? GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID()) : nullptr; }

// Copies the highlighted unions (queue filter 1) into a vector. DuplicateMorph and SpawnMorph add
// unions to the same tree while they still work through this set, so it must not change under
// them.
std::vector<TVX_MorphUnion*> HighlightedUnions(TVX_MorphUnionGroup* tree)
{
    std::vector<TVX_MorphUnion*> unions;
    for (TVX_Queue<TVX_MorphUnion*> queue = tree->GetItemQueue<TVX_MorphUnion*>(1); !queue.IsEmpty(); queue++)
        unions.push_back(queue.Front());
    return unions;
}

// Base vertices += strength x delta; then the deltas cleared or the strength zeroed.
void Bake(TVX_Mesh* mesh, TVX_Morph* morph, bool clear)
{
    mesh->BeginUsingMorph(morph);
    float* base = mesh->baseVertices.data;
    const int count = mesh->GetVertexCount();
    int vertex = 0;
    float* delta = nullptr;
    for (bool more = morph->GetFirstDelta(&vertex, &delta); more; more = morph->GetNextDelta(&vertex, &delta)) {
        // An index outside the mesh is skipped because the write below goes straight into the base
        // array, where vertex 3 covers floats 9 to 11.
        if (vertex < 0 || vertex >= count) continue;
        for (int a = 0; a < 3; ++a) {
            // A base of 2.0 with strength 0.4 and delta 0.5 becomes 2.2. The delta may be cleared
            // only after it has been added.
            base[vertex * 3 + a] += morph->strength * delta[a];
            if (clear) delta[a] = 0.0f;
        }
    }
    // Zeroed after the loop, which still reads it. Either the deltas or the strength must end at
    // zero, or the morph would be applied again on top of a base that already contains it.
    if (!clear) morph->strength = 0.0f;
    mesh->EndUsingMorph(morph);
}

void BakeMessage(bool clear) { OS.PrintMessageNoRepeat("%s", Lang.GetText(clear ? 1243 : 1059)); }

void NoMorphHighlighted(TVX_MorphUnionGroup* tree)
{
    OS.WarningMessageNoRepeat("%s", Lang.GetText(1056));
    tree->SetCollapsed(false);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

std::string CopyName(const char* name)
{
    std::string out;
    GetCopyOfName(out, name, GetUniqueMorphName);
    return out;
}

}  // namespace derived_morphs_detail

// Highlighted unions take precedence: with at least one, every morph in them is baked, whichever
// mesh it belongs to. Without one, the morphs highlighted in the tree of the object holding the
// current selection are baked into that one mesh.
void TVX_MorphManager::BakeMorph()
{
    const std::vector<TVX_MorphUnion*> unions = derived_morphs_detail::HighlightedUnions(MorphUnions.get());
    if (!unions.empty()) {
        if (!OS.MessageYesNo("%s", Lang.GetText(950))) return;
        // Only the question before this one can cancel. A "no" here still bakes, but keeps the
        // deltas and zeroes the strengths.
        const bool clear = OS.MessageYesNo("%s", Lang.GetText(1326));
        // Bake overwrites the base vertices directly and records no undo step, so both stacks are
        // emptied before the first write. Cancelling above leaves them as they were.
        if (TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr) {
            undo->EmptyUndoStack();
            undo->EmptyRedoStack();
        }
        int baked = 0;
        for (TVX_MorphUnion* morphUnion : unions)
            for (int i = 0; i < morphUnion->GetItemCount(); ++i)
                if (TVX_Morph* morph = morphUnion->GetItem(i); TVX_Mesh* mesh = derived_morphs_detail::MeshOf(morph)) {
                    derived_morphs_detail::Bake(mesh, morph, clear);
                    ++baked;
                }
        // Several unions may hold morphs of the same mesh. The set lets EndEditGeometry run once
        // per mesh, after all its morphs have been added to the base.
        std::set<TVX_Mesh*> finished;
        for (TVX_MorphUnion* morphUnion : unions) {
            for (int i = 0; i < morphUnion->GetItemCount(); ++i) {
                TVX_Mesh* mesh = derived_morphs_detail::MeshOf(morphUnion->GetItem(i));
                if (mesh && finished.insert(mesh).second) mesh->EndEditGeometry();
            }
            // The union follows its morphs, whose strengths Bake has just zeroed. When the deltas
            // were cleared instead, both strengths stay, since they no longer move anything.
            if (!clear) morphUnion->strength = 0.0f;
        }
        if (baked > 0) derived_morphs_detail::BakeMessage(clear);
        KZMEvents_PushEvent(12022);
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
        return;
    }
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !mesh->GetMorphTree()) return;
    std::vector<TVX_Morph*> highlighted;
    for (TVX_Queue<TVX_Morph*> queue = mesh->GetMorphTree()->GetItemQueue<TVX_Morph*>(1); !queue.IsEmpty(); queue++)
        highlighted.push_back(queue.Front());
    if (highlighted.empty()) return derived_morphs_detail::NoMorphHighlighted(MorphUnions.get());
    if (!OS.MessageYesNo("%s", Lang.GetText(950))) return;
    if (!mesh->GetCurrentMorph()) return derived_morphs_detail::NoMorphHighlighted(MorphUnions.get());
    const bool clear = OS.MessageYesNo("%s", Lang.GetText(1326));
    for (TVX_Morph* morph : highlighted) {
        derived_morphs_detail::Bake(mesh, morph, clear);
        mesh->EndEditGeometry();
    }
    KZMEvents_PushEvent(1004);
    KZMEvents_PushEvent(12022);
    derived_morphs_detail::BakeMessage(clear);
}

// Follows the same precedence as BakeMorph: highlighted unions first, otherwise the highlighted
// morphs of one mesh. A copied union gets new morphs of its own, so later edits to it do not reach
// the source's morphs.
void TVX_MorphManager::DuplicateMorph()
{
    const std::vector<TVX_MorphUnion*> unions = derived_morphs_detail::HighlightedUnions(MorphUnions.get());
    const int n = static_cast<int>(unions.size());
    if (n > 0) {
        std::vector<TVX_MorphUnion*> copies;
        int copied = 0;
        for (TVX_MorphUnion* source : unions) {
            auto* copy = new TVX_MorphUnion;
            copy->SetName("%s", derived_morphs_detail::CopyName(source->GetName()).c_str());
            MorphUnions->AddItem(copy);
            copy->strength = 0.0f;
            for (int i = 0; i < source->GetItemCount(); ++i) {
                TVX_Morph* morph = source->GetItem(i);
                TVX_Mesh* mesh = derived_morphs_detail::MeshOf(morph);
                // A morph whose mesh cannot be found has nothing to be created on, so the copy may
                // hold fewer morphs than its source.
                if (!mesh) continue;
                TVX_Morph* made = mesh->CreateMorph(mesh->GetMorphTree());
                copy->AddItem(made);
                made->strength = 0.0f;
                mesh->BeginUsingMorph(morph);
                made->Copy(morph);
                mesh->EndUsingMorph(morph);
                // Comes after Copy, so the new morph ends up writable whatever Copy took over. The
                // qualified name calls the base class version even if a derived class overrides
                // it.
                made->TVX_Thingy::SetReadOnly(false);
                made->SetName("%s", copy->GetName());
                ++copied;
            }
            if (n == 1 && copied > 0) OS.PrintMessage(TVX_FormatText(1057), source->GetName());
            copies.push_back(copy);
        }
        if (n > 1 && copied > 0) OS.PrintMessage(TVX_FormatText(1058), n);
        // The sources lose their highlight before the copies are selected, so a following command
        // acts on the copies alone.
        if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
        for (TVX_MorphUnion* copy : copies) MorphUnions->SelectItem(copy->GetID(), false, true);
        KZMEvents_PushEvent(1007);
        KZMEvents_PushEvent(12022);
        return;
    }
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !mesh->GetMorphTree()) return;
    // The walk is a separate list taken before any copy is made, so morphs inserted below are not
    // visited and copied in turn.
    const KZMList<TVX_Thingy*> walk = mesh->GetMorphTree()->GetPreOrderList(true, true, false);
    // Counted ahead of the copying because the number decides both whether to stop with a warning
    // and which message is printed.
    int k = 0;
    for (TVX_Thingy* item : walk.items)
        if (dynamic_cast<TVX_Morph*>(item) && item->MultiSelected()) ++k;
    if (k == 0) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1056));
        return;
    }
    TVX_TreeGroup* group = mesh->GetMorphTree();
    std::vector<TVX_Morph*> copies;
    for (TVX_Thingy* item : walk.items) {
        // Remembers the last folder passed. Pre-order lists a group's own items before its
        // sub-groups, so that folder is the one holding the morphs that follow. With a in the root
        // and b in folder F, a is handled with the root and b with F.
        if (auto* folder = dynamic_cast<TVX_TreeGroup*>(item)) {
            group = folder;
            continue;
        }
        auto* source = dynamic_cast<TVX_Morph*>(item);
        if (!source || !source->MultiSelected()) continue;
        // Created without a group, because the copy is placed by hand next to its source below.
        TVX_Morph* made = mesh->CreateMorph(nullptr);
        if (k == 1) OS.PrintMessage(TVX_FormatText(1057), source->GetName());
        mesh->BeginUsingMorph(source);
        made->Copy(source);
        mesh->EndUsingMorph(source);
        made->SetName("%s", derived_morphs_detail::CopyName(source->GetName()).c_str());
        // A source at index 2 puts its copy at 3, directly behind it. If the source is not among
        // the group's items, the copy goes to the front.
        const int at = group->Items().IndexOf(source);
        group->Items().Insert(at < 0 ? 0 : at + 1, made);
        // Set after Copy, so a strength taken from the source does not survive. At 0.6 in both,
        // the same deltas would count 1.2 times.
        made->strength = 0.0f;
        copies.push_back(made);
    }
    for (size_t i = 0; i < copies.size(); ++i) mesh->GetMorphTree()->SelectItem(copies[i]->GetID(), false, i > 0);
    if (k > 1) OS.PrintMessage(TVX_FormatText(1058), k);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

// Merges all highlighted unions into one new union with a single morph per affected mesh, each
// part weighted by its current strength. The sources are left unchanged and their unions' own
// strengths are not read. Returns null when nothing is highlighted.
TVX_MorphUnion* TVX_MorphManager::SpawnMorph()
{
    const std::vector<TVX_MorphUnion*> sources = derived_morphs_detail::HighlightedUnions(MorphUnions.get());
    if (sources.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1056));
        return nullptr;
    }
    std::string name;
    GetUniqueMorphName(Lang.GetText(338), name);
    auto* spawned = new TVX_MorphUnion;
    spawned->SetName("%s", name.c_str());
    MorphUnions->AddItem(spawned);
    spawned->strength = 0.0f;
    float largest = 0.0f;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh || !mesh->GetMorphTree()) continue;
        // Gathers this mesh's morphs from all source unions, so that two unions touching one mesh
        // still yield one merged morph. A mesh without any gets no morph.
        std::vector<TVX_Morph*> parts;
        for (TVX_MorphUnion* source : sources)
            for (int i = 0; i < source->GetItemCount(); ++i)
                if (TVX_Morph* morph = source->GetItem(i); derived_morphs_detail::MeshOf(morph) == mesh)
                    parts.push_back(morph);
        if (parts.empty()) continue;
        TVX_Morph* made = mesh->CreateMorph(mesh->GetMorphTree());
        mesh->BeginUsingMorph(made);
        made->strength = 0.0f;
        made->SetName("%s", name.c_str());
        made->Expand();
        spawned->AddItem(made);
        for (TVX_Morph* part : parts) {
            mesh->BeginUsingMorph(part);
            // Both morphs are indexed by vertex number below, so a part whose count differs from
            // the expanded target is left out.
            if (part->GetVCount() == made->GetVCount()) {
                const float s = part->strength;
                for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                    const float* d = part->GetVertexC(v);
                    float* out = made->GetVertex(v);
                    // Parts add up: strengths 0.5 and 0.25 with x deltas 2 and 4 give 1 + 1 = 2.
                    for (int a = 0; a < 3; ++a) out[a] += s * d[a];
                    // Length of this one part's weighted delta, not of the sum. Squaring the
                    // strength makes its sign irrelevant: -0.5 with (3, 0, 4) gives sqrt(0.25 *
                    // 25) = 2.5.
                    largest = std::max(largest, std::sqrt(s * s * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
                }
            }
            mesh->EndUsingMorph(part);
        }
        mesh->EndUsingMorph(made);
    }
    MorphUnions->SetCollapsed(false);
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
    MorphUnions->SelectItem(spawned->GetID(), false, false);
    // Reached when, for instance, all source strengths are zero. The user is warned, but the empty
    // union stays in the tree and is still returned.
    if (largest < 1e-30f) OS.WarningMessageNoRepeat("%s", Lang.GetText(1237));
    OS.PrintMessage("%s", Lang.GetText(1238));
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
    return spawned;
}

// Mirrors the current morph of each mesh in the list and returns how many were changed. Meshes
// without a current morph are warned about and skipped, so 0 means that nothing was mirrored.
int TVX_MorphManager::MakeMorphSymmetric(bool rightToLeft)
{
    for (auto& [object, mesh] : TVX_ObjectMeshes(1))
        if (!mesh->GetCurrentMorph()) TVX_Application::WarningNoCurrentMorph(true);
    char text[256];
    std::snprintf(text, sizeof text, TVX_FormatText(816), Lang.GetText(rightToLeft ? 540 : 542));
    OS.PrintMessage("%s", text);
    // Must run before the first mesh is altered, as it announces the coming deformation under the
    // text just built.
    TVX_CallBeforeDeform(text, true, false);
    int affected = 0;
    for (auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        TVX_Morph* morph = mesh->GetCurrentMorph();
        if (!morph) {
            TVX_Application::WarningNoCurrentMorph(true);
            continue;
        }
        // The mesh's flag has the opposite sense of this method's, hence the negation.
        mesh->MakeMorphSymmetric(morph, !rightToLeft, true, nullptr, nullptr);
        if (auto* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
        ++affected;
    }
    if (affected == 0) OS.WarningMessage("%s", Lang.GetText(1290));
    return affected;
}
