// The paint-layer commands of the layer manager on the map manager's layers.
#include <gtest/gtest.h>

#include <functional>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "scene/TVX_MapLayer.h"

namespace {

using LayerNames = std::vector<std::string>;

class PaintLayers : public ::testing::Test {
public:
    TVX_MapManager* Maps() const { return app.Hub()->MapManager(); }
    TVX_MapLayerGroup* Group() const { return Maps()->GetMapLayerGroup(); }
    TVX_LayerManager* Layers() const { return app.Layers(); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : Group()->Items().items) names.push_back(item->GetName());
        return names;
    }
    TVX_LayerDefinition* At(int i) const { return dynamic_cast<TVX_LayerDefinition*>(Group()->Items()[i]); }
    // A 2 x 1 map with two distinct texels.
    TKZMMaterialMapSource* AddMap()
    {
        TKZMMaterialMapSource* map = Maps()->CreateMapSource();
        map->SetDimensions(2, 1, 3);
        const unsigned char texels[6] = {10, 20, 30, 200, 150, 100};
        std::copy(texels, texels + 6, map->GetPixels());
        return map;
    }
    AppFixture app;
};

TEST_F(PaintLayers, NewLayersAreNamedUniquely)
{
    Layers()->CreateNewImageLayer();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "New Layer"}));
    Layers()->CreateNewImageLayer();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "New Layer", "New Layer (1)"}));
    EXPECT_EQ(Group()->GetCurrentLayerID(), At(2)->GetID());
    EXPECT_TRUE(At(2)->MultiSelected());
    EXPECT_FALSE(At(1)->MultiSelected());
}

TEST_F(PaintLayers, RenameRefusesANameInUse)
{
    Layers()->CreateNewImageLayer();
    EXPECT_FALSE(Layers()->RenameGenericLayer(At(1), "background"));
    EXPECT_TRUE(Layers()->RenameGenericLayer(At(1), "Skin"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "Skin"}));
}

TEST_F(PaintLayers, BlendStrengthAndStatesFollowTheHighlight)
{
    Layers()->CreateNewImageLayer();
    Layers()->CreateNewImageLayer();
    // Layers 1 and 2 highlighted; strength on layer 0 (not highlighted) changes only it.
    At(1)->SetMultiSelected(true);
    At(2)->SetMultiSelected(true);
    Layers()->ChangeGenericLayerStrength(At(0), 0.25f);
    EXPECT_FLOAT_EQ(At(0)->GetStrength(), 0.25f);
    EXPECT_FLOAT_EQ(At(1)->GetStrength(), 1.0f);
    EXPECT_FALSE(At(1)->MultiSelected());

    At(1)->SetMultiSelected(true);
    Layers()->ChangeGenericLayerBlendType(At(1), 7);
    EXPECT_EQ(At(0)->GetCurrentBlendType(), 7);
    EXPECT_EQ(At(1)->GetCurrentBlendType(), 7);
    EXPECT_EQ(At(2)->GetCurrentBlendType(), 0);

    // A locked layer with a normal and a hidden one highlighted: all three hide.
    for (int i = 0; i < 3; ++i) At(i)->SetMultiSelected(true);
    At(0)->Lock();
    At(2)->Hide();
    Layers()->ToggleGenericLayerState(At(0), true);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(At(i)->IsHidden());
        EXPECT_EQ(TVX_LayerManager::GetGenericLayerStateIndex(At(i)), 2);
    }
    Layers()->SetGenericLayerState(At(0), 1, false);
    EXPECT_TRUE(At(0)->IsLocked());
    EXPECT_TRUE(At(1)->IsHidden());
}

TEST_F(PaintLayers, DroppingReordersTheList)
{
    Layers()->CreateNewImageLayer();
    Layers()->CreateNewImageLayer();  // Background, New Layer, New Layer (1)
    auto drop = [this](TVX_LayerDefinition* dragged, TVX_LayerDefinition* target) {
        return TVX_LayerManager::DropGenericLayer(target, ("GenericLayer " + std::to_string(dragged->GetID())).c_str());
    };
    // Dropped on the layer just before it, a layer swaps with it.
    ASSERT_TRUE(drop(At(1), At(0)));
    EXPECT_EQ(Names(), (std::vector<std::string>{"New Layer", "Background", "New Layer (1)"}));
    // Dropped on a later layer it goes after it.
    ASSERT_TRUE(drop(At(0), At(2)));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Background", "New Layer (1)", "New Layer"}));
    EXPECT_FALSE(TVX_LayerManager::DropGenericLayer(At(0), "Other 1"));
}

TEST_F(PaintLayers, DeletingTheLastLayerKeepsThePixels)
{
    TKZMMaterialMapSource* map = AddMap();
    Layers()->CreateNewImageLayer();  // Background takes the map's pixels, then New Layer
    for (int i = 0; i < 2; ++i) At(i)->SetMultiSelected(true);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    Layers()->DeleteGenericLayers(Group());
    EXPECT_TRUE(Group()->Items().IsEmpty());
    ASSERT_EQ(map->GetWidth(), 2);
    EXPECT_EQ(std::vector<unsigned char>(map->GetPixels(), map->GetPixels() + 6),
              (std::vector<unsigned char>{10, 20, 30, 200, 150, 100}));
}

TEST_F(PaintLayers, MergeKeepsHiddenLayers)
{
    AddMap();
    Layers()->CreateNewImageLayer();
    Layers()->CreateNewImageLayer();
    At(2)->Hide();
    // It undoes, so it asks nothing.
    Layers()->MergeVisibleImageLayers();
    EXPECT_EQ(Names(), (std::vector<std::string>{"New Layer (1)", "Merged Layers"}));
    EXPECT_TRUE(app.scripted.boxes.empty());
    // All hidden: nothing to merge.
    At(1)->Hide();
    const LayerNames unchanged = Names();
    Layers()->MergeVisibleImageLayers();
    EXPECT_EQ(Names(), unchanged);
}

// --- Undo and redo of every paint-layer command ---

// Everything a paint-layer command may change, as bytes and values: the
// layer list (ids, settings, highlights), the current and the selected layer,
// and per map its layer images (colour and mask), its own pixels and mask,
// and its composite.
struct LayerScene {
    struct Layer {
        uint32_t id;
        std::string name;
        int blend;
        float strength;
        bool locked, hidden, highlighted;
        bool operator==(const Layer&) const = default;
    };
    std::vector<Layer> layers;
    uint32_t current = 0;
    uint32_t selected = 0;
    std::vector<std::vector<unsigned char>> bytes;  // per map: images in layer order, own pixels, mask, composite
    bool operator==(const LayerScene&) const = default;
};

void PrintTo(const LayerScene& scene, std::ostream* out)
{
    for (const LayerScene::Layer& l : scene.layers)
        *out << "[" << l.id << " " << l.name << " b" << l.blend << " s" << l.strength << " L" << l.locked << " H"
             << l.hidden << " h" << l.highlighted << "] ";
    *out << "current " << scene.current << " selected " << scene.selected;
    for (const auto& bytes : scene.bytes) {
        *out << " |";
        for (unsigned char b : bytes) *out << " " << int(b);
    }
}

std::vector<unsigned char> PixelBytes(TKZMImageMap* image)
{
    if (!image || image->GetWidth() == 0) return {};
    const unsigned char* pixels = image->GetPixels();
    return pixels ? std::vector<unsigned char>(pixels, pixels + image->GetByteCount()) : std::vector<unsigned char>{};
}

class PaintLayerUndo : public PaintLayers {
public:
    PaintLayerUndo()
    {
        App->UndoLimit = 64;
        // Two maps of different sizes with distinct texels and masks.
        for (int m = 0; m < 2; ++m) {
            TKZMMaterialMapSource* map = Maps()->CreateMapSource();
            map->SetDimensions(3 + m, 2, 3);
            unsigned char* pixels = map->GetPixels();
            for (size_t i = 0; i < map->GetByteCount(); ++i) pixels[i] = static_cast<unsigned char>(17 * i + 40 * m + 3);
            map->GetAlphaMask().SetDimensions(3 + m, 2, 1);
            unsigned char* mask = map->GetAlphaMask().GetPixels();
            for (int i = 0; i < (3 + m) * 2; ++i) mask[i] = static_cast<unsigned char>(255 - 30 * i);
            maps.push_back(map);
        }
    }
    TVX_UndoManager* Undo() const { return app.Hub()->UndoManager(); }
    // Three layers, each of its own texels in every map, the middle one at
    // half strength in blend 5; the last is current and highlighted.
    void ThreeLayers()
    {
        Layers()->CreateNewImageLayer();
        Layers()->CreateNewImageLayer();
        for (int l = 1; l < 3; ++l)
            for (TKZMMaterialMapSource* map : maps) {
                TKZMMaterialMapSource* image = map->GetMapLayer(At(l), true);
                unsigned char* pixels = image->GetPixels();
                for (size_t i = 0; i < image->GetByteCount(); ++i) pixels[i] = static_cast<unsigned char>(50 * l + 7 * i);
                unsigned char* mask = image->GetAlphaMask().GetPixels();
                for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i) mask[i] = static_cast<unsigned char>(90 * l + i);
            }
        At(1)->SetStrength(0.5f);
        At(1)->SetCurrentBlendType(5);
        ++App->UndoActionGroup;
    }
    LayerScene Capture()
    {
        LayerScene scene;
        for (TVX_Thingy* item : Group()->Items().items) {
            auto* layer = dynamic_cast<TVX_LayerDefinition*>(item);
            scene.layers.push_back({layer->GetID(), layer->GetName(), layer->GetCurrentBlendType(), layer->GetStrength(),
                                    layer->IsLocked(), layer->IsHidden(), layer->MultiSelected()});
        }
        scene.current = Group()->GetCurrentLayerID();
        scene.selected = Group()->GetSelectedItemID();
        for (TKZMMaterialMapSource* map : maps) {
            std::vector<unsigned char> all;
            auto add = [&all](const std::vector<unsigned char>& part) {
                all.push_back(static_cast<unsigned char>(part.size() & 255));
                all.insert(all.end(), part.begin(), part.end());
            };
            for (TVX_Thingy* item : Group()->Items().items) {
                TKZMMaterialMapSource* image = map->GetMapLayer(dynamic_cast<TVX_LayerDefinition*>(item), false);
                add(PixelBytes(image));
                add(image ? PixelBytes(&image->GetAlphaMask()) : std::vector<unsigned char>{});
            }
            if (Group()->Items().IsEmpty()) {
                add(PixelBytes(map));
                add(PixelBytes(&map->GetAlphaMask()));
            }
            map->InvalidateResolvedMap();
            const unsigned char* composite = map->GetResolvedPixels();
            add(std::vector<unsigned char>(composite, composite + map->GetByteCount()));
            scene.bytes.push_back(all);
        }
        return scene;
    }
    std::vector<TKZMMaterialMapSource*> maps;
};

// Each command, undone, gives back the scene byte for byte; redone, the
// scene it made; and again, so the inverse records are as good as the first.
TEST_F(PaintLayerUndo, EveryCommandUndoesAndRedoesByteForByte)
{
    struct Case {
        const char* name;
        std::function<void(PaintLayerUndo&)> command;
        std::vector<bool> highlight = {};  // set before the scene is taken, when given
    };
    const std::vector<Case> cases = {
        {"new layer", [](PaintLayerUndo& t) { t.Layers()->CreateNewImageLayer(); }},
        {"rename", [](PaintLayerUndo& t) { EXPECT_TRUE(t.Layers()->RenameGenericLayer(t.At(1), "Skin")); }},
        {"strength", [](PaintLayerUndo& t) { t.Layers()->ChangeGenericLayerStrength(t.At(0), 0.25f); }},
        {"blend", [](PaintLayerUndo& t) { t.Layers()->ChangeGenericLayerBlendType(t.At(0), 11); },
         {true, false, true}},
        {"toggle state", [](PaintLayerUndo& t) { t.Layers()->ToggleGenericLayerState(t.At(1), true); }},
        {"hide", [](PaintLayerUndo& t) { t.Layers()->SetGenericLayerState(t.At(0), 2, false); }},
        {"move", [](PaintLayerUndo& t) {
             EXPECT_TRUE(TVX_LayerManager::DropGenericLayer(
                 t.At(2), ("GenericLayer " + std::to_string(t.At(0)->GetID())).c_str()));
         }},
        {"delete one", [](PaintLayerUndo& t) {
             t.app.scripted.QueueAnswer(TOSAnswer::Yes);
             t.Layers()->DeleteGenericLayers(t.Group());
         },
         {false, true, false}},
        {"delete all", [](PaintLayerUndo& t) {
             t.app.scripted.QueueAnswer(TOSAnswer::Yes);
             t.Layers()->DeleteGenericLayers(t.Group());
             EXPECT_TRUE(t.Group()->Items().IsEmpty());
         },
         {true, true, true}},
        {"merge", [](PaintLayerUndo& t) {
             // Hiding and merging in one frame: one action of two records.
             t.Layers()->SetGenericLayerState(t.At(0), 2, false);
             t.Layers()->MergeVisibleImageLayers();
             EXPECT_EQ(t.Names(), (std::vector<std::string>{"Background", "Merged Layers"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintLayerUndo& t = *this;
        // A fresh set of layers per case (the previous case's are deleted for good).
        Undo()->EmptyUndoStack();
        Undo()->EmptyRedoStack();
        while (!Group()->Items().IsEmpty()) {
            delete Group()->Items()[0];
            Group()->Items().RemoveAt(0);
        }
        for (TKZMMaterialMapSource* map : maps) map->CleanLayers();
        ThreeLayers();
        for (size_t i = 0; i < c.highlight.size(); ++i) At(int(i))->SetMultiSelected(c.highlight[i]);
        const LayerScene before = Capture();
        c.command(t);
        const LayerScene after = Capture();
        ASSERT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ++App->UndoActionGroup;
            Undo()->Undo();
            EXPECT_EQ(Capture(), before);
            ++App->UndoActionGroup;
            Undo()->Redo();
            EXPECT_EQ(Capture(), after);
        }
    }
}

// From no layers: the first new layer makes two; undoing gives the maps
// their own pictures back exactly, and redoing brings the very layers (ids)
// with the pictures as their background.
TEST_F(PaintLayerUndo, FirstLayersUndoToThePlainPictures)
{
    const LayerScene plain = Capture();
    Layers()->CreateNewImageLayer();
    const LayerScene layered = Capture();
    ASSERT_EQ(layered.layers.size(), 2u);
    Undo()->Undo();
    EXPECT_EQ(Capture(), plain);
    EXPECT_FALSE(Undo()->UndoAvailable());
    Undo()->Redo();
    EXPECT_EQ(Capture(), layered);
}

// A paint record made on a layer that is deleted later still undoes once the
// deletion is undone: the layer image comes back with its id.
TEST_F(PaintLayerUndo, PaintOnADeletedLayerUndoesAfterTheDeletionIsUndone)
{
    ThreeLayers();
    TKZMMaterialMapSource* image = maps[0]->GetMapLayer(At(2), false);
    const std::vector<unsigned char> unpainted = PixelBytes(image);
    TVX_Undo_Node* stroke = Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Paint, 3, "stroke", false);
    auto* paint = dynamic_cast<TVX_Undo_Node_Paint*>(stroke->payload);
    auto block = std::make_unique<TVX_Undo_Node_Paint_SparceBlock>();
    block->colour.SetDimensions(3, 2, 3);
    std::copy(unpainted.begin(), unpainted.end(), block->colour.GetPixels());
    paint->GetMapNode(image, true)->blocks.push_back(std::move(block));
    std::fill(image->GetPixels(), image->GetPixels() + 18, 1);  // the stroke
    ++App->UndoActionGroup;

    app.scripted.QueueAnswer(TOSAnswer::Yes);
    for (int i = 0; i < 3; ++i) At(i)->SetMultiSelected(i == 2);
    Layers()->DeleteGenericLayers(Group());
    ASSERT_EQ(Group()->Items().Count(), 2);
    ++App->UndoActionGroup;
    Undo()->Undo();  // the deletion
    ASSERT_EQ(Group()->Items().Count(), 3);
    ASSERT_EQ(maps[0]->GetMapLayer(At(2), false), image);
    Undo()->Undo();  // the stroke
    EXPECT_EQ(PixelBytes(image), unpainted);
}

// With the journal off, deleted layers go for good and the maps drop their images.
TEST_F(PaintLayerUndo, WithoutJournalDeletedLayersGo)
{
    ThreeLayers();
    App->UndoLimit = 0;
    Undo()->EmptyUndoStack();
    const uint32_t doomed = At(1)->GetID();
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    for (int i = 0; i < 3; ++i) At(i)->SetMultiSelected(i == 1);
    Layers()->DeleteGenericLayers(Group());
    EXPECT_EQ(GetThingyFromID<TVX_LayerDefinition>(doomed), nullptr);
    EXPECT_EQ(maps[0]->RawLayerData().count(doomed), 0u);
    EXPECT_FALSE(Undo()->UndoAvailable());
}

}  // namespace
