// The paint-layer commands of the layer manager on the map manager's layers.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/TVX_MapManager.h"
#include "core/KZMEvent.h"
#include "scene/TVX_MapLayer.h"

namespace {

class PaintLayers : public ::testing::Test {
protected:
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
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    Layers()->MergeVisibleImageLayers();
    EXPECT_EQ(Names(), (std::vector<std::string>{"New Layer (1)", "Merged Layers"}));
    // All hidden: nothing to merge, no question.
    At(1)->Hide();
    const size_t boxes = app.scripted.boxes.size();
    Layers()->MergeVisibleImageLayers();
    EXPECT_EQ(app.scripted.boxes.size(), boxes);
}

}  // namespace
