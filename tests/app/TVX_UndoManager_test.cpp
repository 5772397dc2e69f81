#include "app/undo/TVX_UndoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "UndoTestScene.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"

namespace {

// --- Hashing the whole scene -----------------------------------------------------

struct Hasher {
    uint64_t value = 1469598103934665603ull;
    void Bytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    template <class T>
    void Value(const T& v)
    {
        Bytes(&v, sizeof v);
    }
    void Text(const char* text) { Bytes(text, std::strlen(text) + 1); }
};

uint64_t HashScene(UndoFixture& f)
{
    Hasher h;
    for (TVX_Thingy* item : f.app.Objects()->GetObjectTree()->Items().items) {
        auto* object = dynamic_cast<TVX_Object*>(item);
        TKZMPolyMesh& mesh = *object->GetMesh();
        h.Bytes(mesh.translation, sizeof mesh.translation);
        h.Bytes(mesh.scale, sizeof mesh.scale);
        h.Bytes(mesh.rotationMatrix, sizeof mesh.rotationMatrix);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            h.Value(mesh.GetPolygon(p).material);
            h.Value(mesh.GetPolygon(p).group);
            h.Value(mesh.GetPolygon(p).displayGroupFlags);
        }
        for (TKZMMaterial* material : TVX_MeshMaterials(&mesh)) {
            h.Text(material->GetName());
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                h.Text(channel->GetName());
                h.Value(channel->strength);
                h.Value(channel->offset);
                h.Bytes(channel->color, sizeof channel->color);
                TKZMMaterialMapSource* source = channel->GetMapSource();
                h.Value(source ? source->GetID() : 0u);
            }
        }
        for (TVX_Thingy* group : mesh.groups->Items().items) h.Text(group->GetName());
        TVX_Mesh& sceneMesh = *object->GetMesh();
        // The polygon weights follow from the vertex weights (vertex mode):
        // brought up to date first, as any reader of the selection does.
        sceneMesh.GetSelectedVertexCount();
        for (int v = 0; v < sceneMesh.GetVertexCount(); ++v) h.Value(sceneMesh.GetResolvedVSelect(v));
        for (int p = 0; p < sceneMesh.GetPolygonCount(); ++p) h.Value(sceneMesh.GetResolvedPSelect(p));
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(sceneMesh.GetMorphList());
        for (TVX_Morph* morph : morphs->items) {
            sceneMesh.BeginUsingMorph(morph);
            const float* deltas = morph->GetPointerToExpandedArray();
            h.Bytes(deltas, sizeof(float) * 3 * size_t(morph->GetVCount()));
            h.Value(morph->strength);
            sceneMesh.EndUsingMorph(morph);
        }
    }
    for (const TVX_MorphStrengthUndoNode& entry : f.Morphs()->GetUnionStrengths()) {
        h.Value(entry.unionID);
        h.Value(entry.strength);
    }
    for (int i = 0; i < TVX_LayerManager::kCount; ++i) {
        TVX_Layer* group = f.app.Layers()->GetDisplayGroup(i);
        h.Value(group->flags);
        h.Value(group->Locked);
        h.Bytes(group->Color, sizeof group->Color);
        h.Text(group->GetName());
        h.Value(group->IsEnabled());
    }
    const TVX_TilingState tiling = f.app.Tiling()->state;
    h.Bytes(&tiling, sizeof tiling);
    for (TKZMMaterialMapSource* map : f.app.Hub()->MapManager()->GetMapList().items) {
        h.Value(map->GetID());
        h.Text(map->GetName());
        h.Value(map->GetWidth());
        h.Value(map->GetHeight());
        if (const unsigned char* pixels = map->GetPixels()) h.Bytes(pixels, map->GetByteCount());
        h.Value(map->GetAlphaMask().GetWidth());
        if (map->IsAlphaMaskValid()) h.Bytes(map->GetAlphaMaskPixels(), map->GetAlphaMask().GetByteCount());
    }
    return h.value;
}

// --- The scene and its edits ------------------------------------------------------

class Scene {
public:
    Scene(UndoFixture& fixture, int mapSide, unsigned seed) : f(fixture), random(seed)
    {
        for (const char* name : {"Head", "Hat"}) {
            TVX_Object* object = f.app.AddObject(name);
            BuildGridMesh(*object->GetMesh(), 3, 2);
            object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
            for (const char* material : {"Skin", "Lips"}) {
                auto* m = new TKZMMaterial;
                m->SetName("%s", material);
                object->GetMesh()->materials->AddItem(m);
            }
            object->GetMesh()->groups = std::make_unique<TKZMGroup2List>();
            for (const char* group : {"head", "neck"}) {
                auto* g = new TKZMGroup2;
                g->SetName("%s", group);
                object->GetMesh()->groups->AddItem(g);
            }
            // The mesh's "Default Morph" and one more.
            TVX_Mesh* mesh = object->GetMesh();
            mesh->CreateMorph(mesh->GetMorphTree())->SetName("%s", "Smile");
            objects.push_back(object);
        }
        std::vector<TVX_Morph*> defaults, smiles;
        for (TVX_Object* object : objects) {
            std::unique_ptr<KZMList<TVX_Morph*>> morphs(object->GetMesh()->GetMorphList());
            defaults.push_back((*morphs)[0]);
            smiles.push_back((*morphs)[1]);
        }
        f.AddUnion("Default Morph", 1.0f, {defaults[0], defaults[1]});
        f.AddUnion("Smile", 0.5f, {smiles[0], smiles[1]});
        TVX_MapManager* maps = f.app.Hub()->MapManager();
        for (int i = 0; i < 2; ++i) {
            TKZMMaterialMapSource* map = maps->CreateMapSource();
            map->SetName("Map %d.png", i);
            map->SetDimensions(mapSide + 3 * i, mapSide - 2 * i, 3);
            Noise(map->GetPixels(), map->GetByteCount());
            if (i == 0) {  // the first map has an alpha mask
                map->GetAlphaMask().SetDimensions(map->GetWidth(), map->GetHeight(), 1);
                Noise(map->GetAlphaMaskPixels(), map->GetAlphaMask().GetByteCount());
            }
        }
    }

    int Next(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    float Real() { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random); }
    void Noise(unsigned char* bytes, uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(Next(256));
    }
    TVX_Object* AnyObject() { return objects[size_t(Next(2))]; }
    TKZMMaterialMapSource* AnyMap()
    {
        auto list = f.app.Hub()->MapManager()->GetMapList();
        return list[Next(list.Count())];
    }
    TVX_UndoManager* Undo() { return f.app.Hub()->UndoManager(); }

    // One paint stroke: sparse blocks (some reaching past the map, some
    // overlapping) filled from the pixels before the stroke, as the paint
    // engine fills them, then new pixels in the blocks' rectangles.
    void Paint()
    {
        Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Paint, 3, Next(2) ? "Paint" : nullptr, false);
        TVX_Undo_Node_Paint* paint = Undo()->GetCurrentPaintUndoNode();
        ASSERT_NE(paint, nullptr);
        const int mapsTouched = 1 + Next(2);
        for (int m = 0; m < mapsTouched; ++m) {
            TKZMMaterialMapSource* map = AnyMap();
            TVX_Undo_Node_Paint_Map* entry = paint->GetMapNode(map, true);
            const int width = map->GetWidth(), height = map->GetHeight();
            unsigned char* pixels = map->GetPixels();
            unsigned char* mask = map->IsAlphaMaskValid() ? map->GetAlphaMaskPixels() : nullptr;
            const int blocks = 1 + Next(3);
            for (int b = 0; b < blocks; ++b) {
                auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
                const int w = 1 + Next(width / 2 + 2), h = 1 + Next(height / 2 + 2);
                block->x = Next(width + 2) - 2;
                block->y = Next(height + 2) - 2;
                block->colour.SetDimensions(w, h, 3);
                if (mask) block->mask.SetDimensions(w, h, 1);
                unsigned char* saved = block->colour.GetPixels();
                unsigned char* savedMask = mask ? block->mask.GetPixels() : nullptr;
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const int x = block->x + c, y = block->y + r;
                        const bool in = x >= 0 && x < width && y >= 0 && y < height;
                        const size_t at = size_t(y) * width + x, to = size_t(r) * w + c;
                        for (int k = 0; k < 3; ++k) saved[to * 3 + k] = in ? pixels[at * 3 + k] : 0;
                        if (savedMask) savedMask[to] = in ? mask[at] : 0;
                    }
                block->PushToPager();
                // The stroke changes the rectangle's pixels.
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c) {
                        const int x = block->x + c, y = block->y + r;
                        if (x < 0 || x >= width || y < 0 || y >= height) continue;
                        const size_t at = size_t(y) * width + x;
                        Noise(pixels + at * 3, 3);
                        if (mask) mask[at] = static_cast<unsigned char>(Next(256));
                    }
                entry->blocks.push_back(std::move(block));
            }
        }
    }

    void MapEdit()
    {
        TKZMMaterialMapSource* map = AnyMap();
        Undo()->SetupUndoForMapEdit(map, false);
        switch (Next(3)) {
        case 0:
            Noise(map->GetPixels(), map->GetByteCount());
            break;
        case 1:
            map->InvertColors();
            if (map->IsAlphaMaskValid()) map->GetAlphaMask().InvertColors();
            break;
        default:  // a new size: later strokes and edits work on it
            map->Resize(std::max(4, map->GetWidth() + Next(9) - 4), std::max(4, map->GetHeight() + Next(9) - 4));
            break;
        }
    }

    void CreateMap()
    {
        TVX_MapManager* maps = f.app.Hub()->MapManager();
        if (maps->GetMapList().Count() >= 4) return MapEdit();
        TKZMMaterialMapSource* map = maps->CreateMapSource();
        map->SetName("Made %d.png", Next(100));
        map->SetDimensions(6 + Next(5), 5 + Next(5), 3);
        Noise(map->GetPixels(), map->GetByteCount());
        Undo()->SetupUndoForMapCreation(map, false);
    }

    void AssignMap()
    {
        TVX_Object* object = AnyObject();
        Undo()->SetupUndoForMapAssignments(object, "Assign", false);
        TKZMMaterial* material = object->GetMesh()->materials->Get(Next(object->GetMesh()->materials->Count()));
        if (!material) return;
        TKZMMaterialChannel* channel = material->GetChannel(Next(material->GetChannelCount()));
        if (Next(4) == 0) {
            channel->SetMapID(0);
            return;
        }
        TKZMMaterialMap* binding = f.app.Hub()->MapManager()->GetMapFromSource(object->GetMesh(), AnyMap(), true);
        channel->SetMapID(binding->GetID());
    }

    void Materials()
    {
        TVX_Object* object = AnyObject();
        TKZMPolyMesh& mesh = *object->GetMesh();
        TVX_MaterialManager* manager = f.app.Hub()->MaterialManager();
        switch (Next(3)) {
        case 0: {  // through the material manager: a new material on selected polygons
            // A selection of its own, and the scene's selection back afterwards.
            std::vector<float> kept;
            for (int v = 0; v < mesh.GetVertexCount(); ++v) kept.push_back(mesh.GetResolvedVSelect(v));
            for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.resolvedVertexSelection.Element(v)[0] = float(Next(2));
            object->GetMesh()->OnSelectionChanged();
            manager->CreateNewMaterial(nullptr);
            for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.resolvedVertexSelection.Element(v)[0] = kept[size_t(v)];
            object->GetMesh()->OnSelectionChanged();
            break;
        }
        case 1:  // through the material manager: deleting highlighted materials
            for (TKZMMaterial* material : TVX_MeshMaterials(&mesh)) material->SetMultiSelected(Next(3) == 0);
            manager->DeleteMaterials();
            break;
        default: {  // a channel's settings and the polygons' materials
            Undo()->SetupUndoForMaterialStates(object, "Strength");
            Undo()->SetupUndoForMaterialAssignments(object, nullptr);
            TKZMMaterial* material = mesh.materials->Get(Next(mesh.materials->Count()));
            material->GetChannel(Next(7))->strength = Real();
            for (int p = 0; p < mesh.GetPolygonCount(); ++p)
                if (Next(3) == 0) mesh.GetPolygon(p).material = Next(mesh.materials->Count());
        }
        }
    }

    void Groups()
    {
        TVX_Object* object = AnyObject();
        TKZMPolyMesh& mesh = *object->GetMesh();
        if (Next(2)) {
            Undo()->SetupUndoForGroupStates(object, "Groups");
            auto* group = new TKZMGroup2;
            group->SetName("part %d", Next(50));
            mesh.groups->AddItem(group);
            if (mesh.groups->Count() > 4) delete mesh.groups->Items()[0], mesh.groups->Items().RemoveAt(0);
        } else {
            Undo()->SetupUndoForGroupAssignments(object, nullptr);
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.GetPolygon(p).group = Next(mesh.groups->Count());
        }
    }

    // Locking is left out: locking zeroes the weights of locked vertices,
    // which no record keeps (the journal restores the lock, not the weights).
    void DisplayGroups()
    {
        TVX_LayerManager* layers = f.app.Layers();
        switch (Next(4)) {
        case 0: {
            TVX_Object* object = AnyObject();
            Undo()->SetupUndoForLayerAssignments(object, nullptr);
            for (int p = 0; p < object->GetMesh()->GetPolygonCount(); ++p)
                object->GetMesh()->GetPolygon(p).displayGroupFlags = uint32_t(Next(1 << 16)) << Next(16);
            break;
        }
        case 1: {
            Undo()->SetupUndoForLayerStates("Display groups");
            TVX_Layer* group = layers->GetDisplayGroup(Next(32));
            group->Color[Next(3)] = Real();
            group->SetFlag(TVX_Layer_Hidden, Next(2));
            group->SetEnabled(Next(2));
            group->SetName("dg %d", Next(9));
            break;
        }
        case 2:  // the layer manager's own: a new group takes the selection
            layers->CreateNewDisplayGroup(nullptr);
            break;
        default:  // the layer manager's own: the current group goes, the slots shift
            if (layers->CurrentDisplayGroup < 1 || layers->CurrentDisplayGroup > 29) layers->ChangeLayer(1 + Next(29), false);
            if (layers->GetDisplayGroup(layers->CurrentDisplayGroup)->IsEnabled()) layers->DeleteDisplayGroups();
            break;
        }
        f.app.Objects()->UpdateLockedLayers();
        f.app.Objects()->UpdateVisibleLayers();
    }

    void Transform()
    {
        TVX_Object* object = AnyObject();
        Undo()->SetupCurrentUndo(object, TVX_Undo_Transform, -1, nullptr, false);
        object->GetMesh()->translation[Next(3)] = Real();
        object->GetMesh()->scale[Next(3)] = Real();
        object->GetMesh()->rotationMatrix[Next(16)] = Real();
    }

    void Tiling()
    {
        Undo()->SetupUndoForTiling("Tiling", false);
        TVX_TilingState& state = f.app.Tiling()->state;
        state.paintMappingStyle = Next(3);
        state.rotationMatrix[Next(16)] = Real();
        state.centre[Next(3)] = Real();
        state.width = Real();
        state.height = Real();
    }

    // The selection manager's operations, and weights a tool gives the free
    // vertices of one object between the manager's brackets.
    void Selection()
    {
        TVX_SelectionManager* selections = f.Selections();
        switch (Next(5)) {
        case 0: selections->SelectAll(); break;
        case 1: selections->InvertSelection(); break;
        case 2: selections->GrowSelection(); break;
        case 3: selections->ClearSelection(true, true); break;
        default: {
            TVX_Mesh* mesh = AnyObject()->GetMesh();
            selections->BeforeSelect("Select");
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                if (!(mesh->VertexFlags(v) & TVX_HiddenOrLocked)) mesh->SetVSelect(v, float(Next(3)) / 2);
            selections->AfterFullSelection(false, false);
        }
        }
    }

    TVX_Morph* MorphOf(TVX_Object* object, int index)
    {
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(object->GetMesh()->GetMorphList());
        return (*morphs)[index];
    }

    void Deform(TVX_Mesh* mesh, TVX_Morph* morph)
    {
        mesh->BeginUsingMorph(morph);
        float* deltas = morph->GetPointerToExpandedArray();
        for (int i = 0; i < 3 * morph->GetVCount(); ++i) deltas[i] += Real();
        mesh->EndUsingMorph(morph);
    }

    void Morph()
    {
        TVX_Object* object = AnyObject();
        TVX_Mesh* mesh = object->GetMesh();
        if (Next(2)) {  // the current morph, then another one made current
            Undo()->SetupCurrentUndo(object, TVX_Undo_Morph, 1, "Sculpt", false);
            Deform(mesh, mesh->GetCurrentMorph());
        } else {  // a morph that is not current, recorded for itself
            TVX_Morph* other = MorphOf(object, 0) == mesh->GetCurrentMorph() ? MorphOf(object, 1) : MorphOf(object, 0);
            Undo()->SetupUndoForMorph(object, other, "Other morph");
            Deform(mesh, other);
        }
    }

    void Strengths()
    {
        Undo()->SetupUndoForMorphMixerValues(nullptr, "Strengths");
        for (TVX_Thingy* item : f.Morphs()->GetMorphUnions()->Items().items) {
            auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(item);
            if (!morphUnion || !Next(2)) continue;
            morphUnion->strength = Real();
            morphUnion->CopyParametersToAllItems();
        }
    }

    // One action: one or two edits in one displayed frame, sometimes under a
    // header message.
    void Action()
    {
        ++App->UndoActionGroup;
        if (Next(4) == 0) f.app.Hub()->UtilityManager()->SetupMainUndoMessage("A whole action");
        const int edits = 1 + Next(2);
        std::string names;
        for (int e = 0; e < edits; ++e) {
            const int kind = Next(13);
            static const char* const kNames[] = {"paint",      "paint",          "map edit", "map creation", "map assignment",
                                                 "materials",  "groups",         "display groups", "transform",
                                                 "tiling",     "selection",      "morph",    "strengths"};
            names += std::string(names.empty() ? "" : ", ") + kNames[kind];
            switch (kind) {
            case 0: case 1: Paint(); break;
            case 2: MapEdit(); break;
            case 3: CreateMap(); break;
            case 4: AssignMap(); break;
            case 5: Materials(); break;
            case 6: Groups(); break;
            case 7: DisplayGroups(); break;
            case 8: Transform(); break;
            case 9: Tiling(); break;
            case 10: Selection(); break;
            case 11: Morph(); break;
            default: Strengths(); break;
            }
        }
        actionNames.push_back(names);
    }

    // Between steps: the idle compaction (twice: selections take two
    // passes), every map's pixels and every queued payload written out.
    void Idle()
    {
        for (int pass = 0; pass < 2; ++pass) {
            Undo()->OptimizeUndoNodes(1e9f);
            Undo()->OptimizeRedoNodes(1e9f);
        }
        for (TKZMMaterialMapSource* map : f.app.Hub()->MapManager()->GetMapList().items) map->PushPixelsToVirtualMemory();
        KZMVirtualMemory_Flush();
        KZMEvents_Clean();
    }

    void UndoStep()
    {
        ++App->UndoActionGroup;
        Undo()->Undo();
    }
    void RedoStep()
    {
        ++App->UndoActionGroup;
        Undo()->Redo();
    }

    UndoFixture& f;
    std::mt19937 random;
    std::vector<TVX_Object*> objects;
    std::vector<std::string> actionNames;  // what each action did, for the failure messages
};

// --- The property ---------------------------------------------------------------------

// Random actions of every record kind across two objects and two maps; the
// scene is hashed after each. Undoing everything passes back through the
// same hashes, redoing everything forward again, with the payloads and maps
// paged out and compacted between steps.
void RunProperty(int undoLimit, int mapSide, unsigned seed, int actions, std::set<int>& kinds)
{
    UndoFixture f;
    App->UndoLimit = undoLimit;
    Scene scene(f, mapSide, seed);
    TVX_UndoManager* undo = scene.Undo();
    std::vector<uint64_t> hashes = {HashScene(f)};
    for (int a = 0; a < actions; ++a) {
        scene.Action();
        if (::testing::Test::HasFatalFailure()) return;
        hashes.push_back(HashScene(f));
        // The newest action is never dropped, however small the limit.
        if (hashes.back() != hashes[hashes.size() - 2]) {
            ASSERT_TRUE(undo->UndoAvailable()) << "action " << a;
            EXPECT_EQ(undo->PeekLastUndoNode()->actionGroup, App->UndoActionGroup) << "action " << a;
        }
        // The limit holds at every append; a stroke's blocks fill its record
        // after that, so only the actions before the newest must fit.
        int64_t older = 0;
        for (TVX_Undo_Node* record = undo->GetUndoList(); record; record = record->next)
            if (record->actionGroup != undo->PeekLastUndoNode()->actionGroup) older += record->RefreshSize();
        EXPECT_LE(older, TVX_UndoManager::GetUndoLimitBytes()) << "action " << a;
        scene.Idle();
    }
    for (TVX_Undo_Node* record = undo->GetUndoList(); record; record = record->next) kinds.insert(record->kind);
    // The states the actions passed through (an action that changed nothing
    // adds none). Each Undo goes back exactly one state, or none for an
    // action whose records changed nothing; each Redo forward likewise.
    std::vector<uint64_t> states;
    std::vector<std::string> madeBy;  // the action that reached each state
    for (size_t i = 0; i < hashes.size(); ++i) {
        if (!states.empty() && states.back() == hashes[i]) continue;
        states.push_back(hashes[i]);
        madeBy.push_back(i == 0 ? "the start" : scene.actionNames[i - 1]);
    }
    size_t at = states.size() - 1;
    int undone = 0;
    while (undo->UndoAvailable()) {
        scene.UndoStep();
        ++undone;
        const uint64_t now = HashScene(f);
        if (at > 0 && now == states[at - 1]) --at;
        ASSERT_EQ(now, states[at]) << "undo " << undone << " did not go back one state, from after " << madeBy[at]
                                   << " (before it: " << (at > 0 ? madeBy[at - 1] : "-") << ")";
        scene.Idle();
    }
    ASSERT_GE(undone, 1);
    if (undoLimit >= 1024)
        EXPECT_EQ(at, 0u) << "undoing everything must restore the start";
    else
        EXPECT_GT(at, 0u) << "the limit dropped no action";
    int redone = 0;
    while (undo->RedoAvailable()) {
        scene.RedoStep();
        ++redone;
        const uint64_t now = HashScene(f);
        if (at + 1 < states.size() && now == states[at + 1]) ++at;
        ASSERT_EQ(now, states[at]) << "redo " << redone << " did not go forward one state, at "
                                   << (at + 1 < madeBy.size() ? madeBy[at + 1] : "-");
        scene.Idle();
    }
    if (undoLimit >= 1024) {
        EXPECT_EQ(at, states.size() - 1) << "redoing everything must restore the end";
    }
}

TEST(UndoProperty, EveryActionUndoesAndRedoesExactly)
{
    std::set<int> kinds;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        RunProperty(1024, 24, seed, 40, kinds);
        if (HasFatalFailure()) return;
    }
    // Every record kind the journal makes took part.
    EXPECT_EQ(kinds, (std::set<int>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1010, 1011, 1012, 1013, 1014,
                                    1015, 1016}));
}

// A limit of 1 MB against whole-map copies of about 0.5 MB: old actions go,
// the newest stays, and what remains replays exactly.
TEST(UndoProperty, ATinyLimitStillReplaysExactly)
{
    for (unsigned seed : {5u, 6u}) {
        SCOPED_TRACE(seed);
        std::set<int> kinds;
        RunProperty(1, 360, seed, 60, kinds);
        if (HasFatalFailure()) return;
    }
}

// --- Single behaviours --------------------------------------------------------------

struct Journal : testing::Test {
    UndoFixture f;
    TVX_UndoManager* Undo() { return f.app.Hub()->UndoManager(); }
    TKZMMaterialMapSource* MakeMap(int width, int height, unsigned char fill)
    {
        TKZMMaterialMapSource* map = f.app.Hub()->MapManager()->CreateMapSource();
        map->SetDimensions(width, height, 3);
        map->ClearToValue(fill);
        return map;
    }
};

// Blocks that reach past the map (it shrank since) restore only what lies
// inside it; overlapping blocks leave the first block's pixels.
TEST_F(Journal, PaintBlocksAreClippedAndTheFirstWins)
{
    TKZMMaterialMapSource* map = MakeMap(4, 3, 10);
    Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Paint, 3, nullptr, false);
    TVX_Undo_Node_Paint_Map* entry = Undo()->GetCurrentPaintUndoNode()->GetMapNode(map, true);
    for (unsigned char value : {50, 60}) {
        auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
        block->x = value == 50 ? -2 : 1;
        block->y = value == 50 ? 1 : 0;
        block->colour.SetDimensions(5, 6, 3);
        block->colour.ClearToValue(value);
        entry->blocks.push_back(std::move(block));
    }
    ++App->UndoActionGroup;
    Undo()->Undo();
    std::vector<unsigned char> rows;
    const unsigned char* pixels = map->GetPixels();
    for (int i = 0; i < 12; ++i) rows.push_back(pixels[i * 3]);
    // Row 0: block 2 from x = 1; rows 1 and 2: block 1 over x = 0..2, block 2 at x = 3.
    EXPECT_EQ(rows, (std::vector<unsigned char>{10, 60, 60, 60, 50, 50, 50, 60, 50, 50, 50, 60}));
    // The inverse saved only the rectangles inside the map, in block order.
    TVX_Undo_Node* redo = Undo()->GetRedoList();
    ASSERT_NE(redo, nullptr);
    auto* inverse = dynamic_cast<TVX_Undo_Node_Paint*>(redo->payload);
    ASSERT_EQ(inverse->maps.size(), 1u);
    ASSERT_EQ(inverse->maps[0]->blocks.size(), 2u);
    EXPECT_EQ(inverse->maps[0]->blocks[0]->x, 0);
    EXPECT_EQ(inverse->maps[0]->blocks[0]->GetWidth(), 3);
    EXPECT_EQ(inverse->maps[0]->blocks[0]->GetHeight(), 2);
    EXPECT_EQ(inverse->maps[0]->blocks[1]->GetWidth(), 3);
    EXPECT_EQ(inverse->maps[0]->blocks[1]->GetHeight(), 3);
    ++App->UndoActionGroup;
    Undo()->Redo();
    EXPECT_EQ(std::vector<unsigned char>(map->GetPixels(), map->GetPixels() + 36), std::vector<unsigned char>(36, 10));
}

// Sizes and the limit in 64 bits; whole-map copies count.
TEST_F(Journal, MemoryAccounting)
{
    App->UndoLimit = 4096;
    EXPECT_EQ(TVX_UndoManager::GetUndoLimitBytes(), int64_t(4096) * 1048576);
    TKZMMaterialMapSource* map = MakeMap(100, 80, 0);
    map->GetAlphaMask().SetDimensions(100, 80, 1);
    TVX_Undo_Node* record = Undo()->SetupUndoForMapEdit(map, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 100 * 80 * 3 + 100 * 80);
    EXPECT_EQ(TVX_UndoManager::GetListSize(Undo()->GetUndoList()), 100 * 80 * 4);
}

// A limit of 0 makes no record and Undo says why; an empty list says so once.
TEST_F(Journal, MessagesOfAnEmptyJournal)
{
    App->UndoLimit = 0;
    EXPECT_EQ(Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Header, 0, "x", false), nullptr);
    EXPECT_FALSE(Undo()->UndoAvailable());
    Undo()->Undo();
    Undo()->Undo();
    App->UndoLimit = 10;
    Undo()->Undo();
    Undo()->Undo();
    Undo()->Redo();
    const std::string disabled =
        "! The undo buffer is disabled. To enable it, set the 'Undo Limit' to a value greater than zero in the "
        "'General Options' window.";
    EXPECT_EQ(f.app.messages,
              (std::vector<std::string>{disabled, disabled, "! There is nothing to undo", "! There is nothing to redo"}));
}

// A header's message is shown once for its action; "NO_UNDO_MESSAGE" silences a record.
TEST_F(Journal, ReplayMessages)
{
    TVX_Object* object = f.app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    ++App->UndoActionGroup;
    f.app.Hub()->UtilityManager()->SetupMainUndoMessage("Grow Selection");
    Undo()->SetupCurrentUndo(object, TVX_Undo_Transform, -1, "Move", false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(object, TVX_Undo_Transform, -1, "no_undo_message", false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(object, TVX_Undo_Transform, -1, "Scale", false);
    f.app.messages.clear();
    for (int i = 0; i < 3; ++i) {
        ++App->UndoActionGroup;
        Undo()->Undo();
    }
    EXPECT_EQ(f.app.messages, (std::vector<std::string>{"> Undoing... Scale", "> Undoing... Grow Selection"}));
    f.app.messages.clear();
    ++App->UndoActionGroup;
    Undo()->Redo();
    EXPECT_EQ(f.app.messages, (std::vector<std::string>{"> Redoing... Grow Selection"}));
}

// Undoing a map's creation takes the map out and keeps it; redoing brings the
// same map back, and the paint made on it after its creation redoes too.
TEST_F(Journal, MapCreationRedoesWithItsPaint)
{
    ++App->UndoActionGroup;
    TKZMMaterialMapSource* map = MakeMap(3, 2, 0);
    const uint32_t id = map->GetID();
    Undo()->SetupUndoForMapCreation(map, false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Paint, 3, nullptr, false);
    auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
    block->colour.SetDimensions(3, 2, 3);
    block->colour.ClearToValue(0);
    Undo()->GetCurrentPaintUndoNode()->GetMapNode(map, true)->blocks.push_back(std::move(block));
    map->ClearToValue(200);

    for (int i = 0; i < 2; ++i) {
        ++App->UndoActionGroup;
        Undo()->Undo();
    }
    EXPECT_EQ(f.app.Hub()->MapManager()->GetMapList().Count(), 0);
    EXPECT_EQ(GetThingyFromID<TKZMMaterialMapSource>(id), map);  // kept by the redo record
    for (int i = 0; i < 2; ++i) {
        ++App->UndoActionGroup;
        Undo()->Redo();
    }
    ASSERT_EQ(f.app.Hub()->MapManager()->GetMapList().Count(), 1);
    EXPECT_EQ(f.app.Hub()->MapManager()->GetMapList()[0]->GetID(), id);
    EXPECT_EQ(map->GetPixels()[5], 200);
    // A new edit empties the redo list; with it goes a map whose creation was undone.
    ++App->UndoActionGroup;
    Undo()->Undo();
    ++App->UndoActionGroup;
    Undo()->Undo();
    ++App->UndoActionGroup;
    Undo()->SetupUndoForTiling("Tile", false);
    EXPECT_FALSE(Undo()->RedoAvailable());
    EXPECT_EQ(GetThingyFromID<TKZMMaterialMapSource>(id), nullptr);
}

// A transform redoes: its inverse holds the transform it replaced.
TEST_F(Journal, TransformRedoes)
{
    TVX_Object* object = f.app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(object, TVX_Undo_Transform, -1, nullptr, false);
    object->GetMesh()->translation[1] = 3.0f;
    ++App->UndoActionGroup;
    Undo()->Undo();
    EXPECT_EQ(object->GetMesh()->translation[1], 0.0f);
    ++App->UndoActionGroup;
    Undo()->Redo();
    EXPECT_EQ(object->GetMesh()->translation[1], 3.0f);
    // Redoing kept the rest of the redo list; keep-redo edits keep it too.
    Undo()->SetupUndoForMapCreation(MakeMap(1, 1, 0), true);
    ++App->UndoActionGroup;
    Undo()->Undo();
    ++App->UndoActionGroup;
    Undo()->Undo();
    EXPECT_TRUE(Undo()->RedoAvailable());
    Undo()->SetupUndoForTiling("keep", true);
    EXPECT_TRUE(Undo()->RedoAvailable());
}

// The idle compaction drops records whose object is gone; the rest stay undoable.
TEST_F(Journal, CompactionDropsRecordsOfDeletedObjects)
{
    TVX_Object* gone = f.app.AddObject("Gone");
    TVX_Object* kept = f.app.AddObject("Kept");
    BuildGridMesh(*gone->GetMesh(), 1, 1);
    BuildGridMesh(*kept->GetMesh(), 1, 1);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(gone, TVX_Undo_Transform, -1, nullptr, false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(kept, TVX_Undo_Transform, -1, nullptr, false);
    kept->GetMesh()->scale[0] = 2.0f;
    f.app.Objects()->GetObjectTree()->Items().Remove(gone);
    delete gone;
    Undo()->OptimizeUndoNodes(1.0f);
    ASSERT_NE(Undo()->GetUndoList(), nullptr);
    EXPECT_EQ(Undo()->GetUndoList()->next, nullptr);
    Undo()->Undo();
    EXPECT_EQ(kept->GetMesh()->scale[0], 1.0f);
}

TEST_F(Journal, CurrentPaintNodeIsTheNewestRecordsOnly)
{
    Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Paint, 3, nullptr, false);
    EXPECT_NE(Undo()->GetCurrentPaintUndoNode(), nullptr);
    Undo()->SetupUndoForTiling(nullptr, false);
    EXPECT_EQ(Undo()->GetCurrentPaintUndoNode(), nullptr);
}

// A morph-strength record that changed nothing is dropped when the control is let go.
TEST_F(Journal, UnchangedMorphStrengthsAreDropped)
{
    TVX_MorphUnion* morphUnion = f.AddUnion("Smile", 0.5f);
    Undo()->SetupUndoForMorphMixerValues(nullptr, "Morph Strength(s)");
    Undo()->DeleteLastMorphMixerUndoNodeIfNoChange();
    EXPECT_FALSE(Undo()->UndoAvailable());
    Undo()->SetupUndoForMorphMixerValues(nullptr, "Morph Strength(s)");
    morphUnion->strength = 0.75f;
    Undo()->DeleteLastMorphMixerUndoNodeIfNoChange();
    EXPECT_TRUE(Undo()->UndoAvailable());
}

// A morph record undoes into the morph it was made for, also when another
// morph of the mesh has become current since; the redo record is taken
// from that same morph.
TEST_F(Journal, MorphRecordsBelongToTheirMorph)
{
    TVX_Object* object = f.app.AddObject("Head");
    TVX_Mesh* mesh = object->GetMesh();
    BuildGridMesh(*mesh, 1, 1);
    TVX_Morph* first = mesh->GetCurrentMorph();
    TVX_Morph* second = mesh->CreateMorph(mesh->GetMorphTree());
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(object, TVX_Undo_Morph, 1, "Sculpt", false);
    mesh->BeginUsingMorph(first);
    first->GetVertex(2)[1] = 0.5f;
    mesh->EndUsingMorph(first);
    mesh->SetCurrentMorph(second);
    ++App->UndoActionGroup;
    Undo()->Undo();
    mesh->BeginUsingMorph(first);
    EXPECT_EQ(first->GetVertex(2)[1], 0.0f);
    mesh->EndUsingMorph(first);
    EXPECT_EQ(mesh->GetCurrentMorph(), first);
    mesh->SetCurrentMorph(second);
    ++App->UndoActionGroup;
    Undo()->Redo();
    mesh->BeginUsingMorph(first);
    EXPECT_EQ(first->GetVertex(2)[1], 0.5f);
    mesh->EndUsingMorph(first);
    mesh->BeginUsingMorph(second);
    EXPECT_EQ(second->GetVertex(2)[1], 0.0f);
    mesh->EndUsingMorph(second);
}

// A patch record keeps the blocks of deltas a stroke is about to change,
// each before its first change (the morph's last block is short), and
// nothing else: the undo swaps them back, every byte, and the same payload
// becomes the redo record, whose redo brings back the stroke's bytes. A
// morph of another vertex count since is left alone and the record dropped.
TEST_F(Journal, APatchRecordRestoresTheBlocksItKept)
{
    TVX_Object* object = f.app.AddObject("Head");
    TVX_Mesh* mesh = object->GetMesh();
    BuildGridMesh(*mesh, 8, 3);  // 36 vertices: blocks of 16, 16 and 4
    TVX_Morph* morph = mesh->GetCurrentMorph();
    const auto deltas = [&] { return mesh->GetCurrentMorph()->GetPointerToExpandedArray(); };
    const auto bytes = [&] {
        const float* d = deltas();
        return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(d),
                                          reinterpret_cast<const unsigned char*>(d + 3 * 36));
    };
    for (int i = 0; i < 3 * 36; ++i) deltas()[i] = 0.001f * static_cast<float>(i) - 0.05f;
    const std::vector<unsigned char> before = bytes();

    ++App->UndoActionGroup;
    TVX_Undo_Node* record = Undo()->SetupPatchUndoForMorph(object, "Sculpt");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, TVX_Undo_Morph);
    EXPECT_STREQ(record->message, "Sculpt");
    auto* patch = dynamic_cast<TVX_MorphPatchUndoNode*>(record->payload);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->MorphID(), morph->GetID());
    EXPECT_EQ(patch->VertexCount(), 36);
    EXPECT_EQ(patch->KeptBlockCount(), 0);
    const TVX_AffectedEntry first[] = {{3, 1.0f}, {35, 0.5f}, {40, 1.0f}, {-1, 1.0f}, {5, 1.0f}};
    patch->Keep(deltas(), first, 5);
    EXPECT_EQ(patch->KeptBlockCount(), 2) << "blocks 0 and 2; 40 and -1 lie outside the morph";
    EXPECT_EQ(patch->GetApproximateSize(), size_t{2 * 48 * 4 + 2 * 4 + 8});
    for (int v : {3, 35, 5}) deltas()[3 * v + 1] += 1.0f;
    const TVX_AffectedEntry second[] = {{3, 1.0f}, {17, 1.0f}};
    patch->Keep(deltas(), second, 2);  // block 0 keeps what it kept first
    EXPECT_EQ(patch->KeptBlockCount(), 3);
    for (int v : {3, 17}) deltas()[3 * v + 2] -= 2.0f;
    const std::vector<unsigned char> after = bytes();
    ASSERT_NE(after, before);

    Undo()->Undo();
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(Undo()->UndoAvailable());
    ASSERT_TRUE(Undo()->RedoAvailable());
    EXPECT_EQ(Undo()->GetRedoList()->payload, patch) << "the kept blocks moved to the redo record";
    EXPECT_EQ(Undo()->GetRedoList()->kind, TVX_Undo_Morph);
    Undo()->Redo();
    EXPECT_EQ(bytes(), after);
    ASSERT_TRUE(Undo()->UndoAvailable());
    Undo()->Undo();
    EXPECT_EQ(bytes(), before);
    Undo()->Redo();
    EXPECT_EQ(bytes(), after);

    morph->SetVCount(40);
    const std::vector<float> grown(deltas(), deltas() + 3 * 40);
    Undo()->Undo();
    EXPECT_EQ(std::vector<float>(deltas(), deltas() + 3 * 40), grown);
    EXPECT_FALSE(Undo()->UndoAvailable());
    EXPECT_FALSE(Undo()->RedoAvailable());

    // No record without an object, nor while undo is off.
    EXPECT_EQ(Undo()->SetupPatchUndoForMorph(nullptr, "Sculpt"), nullptr);
    App->UndoLimit = 0;
    EXPECT_EQ(Undo()->SetupPatchUndoForMorph(object, "Sculpt"), nullptr);
    EXPECT_FALSE(Undo()->UndoAvailable());
}

}  // namespace
