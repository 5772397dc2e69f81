// The commands on the highlighted maps, as a table of small images.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "scene/TVX_MapLayer.h"

namespace {

// Gives each test a fresh application and a way to make a highlighted map, because the commands
// take no map argument and work on what is highlighted in the map tree.
class MapCommands : public ::testing::Test {
protected:
    // A 2 x 2 map highlighted alone, its texels `rgb` (12 bytes).
    TKZMMaterialMapSource* Map(const std::vector<unsigned char>& rgb)
    {
        TKZMMaterialMapSource* map = Maps()->CreateMapSource();
        map->SetName("%s", "M.png");
        // The size must be set before the copy: 2 x 2 texels of 3 bytes make the 12 bytes that
        // `rgb` may fill, and the copy itself checks no bound.
        map->SetDimensions(2, 2, 3);
        std::copy(rgb.begin(), rgb.end(), map->GetPixels());
        Maps()->GetMapTree()->SelectItem(map->GetID(), false, false);
        return map;
    }
    static std::vector<unsigned char> Pixels(TKZMMaterialMapSource* map)
    {
        // The fixed 12 bytes fit a 2 x 2 map of depth 3 only; after a resize they would be just
        // the first four texels.
        return std::vector<unsigned char>(map->GetPixels(), map->GetPixels() + 12);
    }
    TVX_MapManager* Maps() const { return app.Hub()->MapManager(); }
    AppFixture app;
};

using Bytes = std::vector<unsigned char>;

// Each command against the values worked out by hand from its rule.
TEST_F(MapCommands, EditsOfTheMapsOwnImage)
{
    struct Case {
        const char* name;
        void (TVX_MapManager::*command)();
        Bytes before, after;
        const char* message;
    };
    // Grey is the mean of the three channels: (10 + 20 + 31) / 3 gives 20 and 255 / 3 gives 85.
    // Normalize takes one range over all channels and drops the fraction: 120 becomes 80 * 255 /
    // 160 = 127.5, stored as 127. In the uniform row the range is 0, which the formula cannot
    // divide by, and the pixels stay at 77. A null message means that the text is not checked.
    const Case cases[] = {
        {"grey", &TVX_MapManager::ConvertImageMapsToGreyscale, {10, 20, 31, 255, 0, 0, 1, 1, 2, 90, 90, 90},
         {20, 20, 20, 85, 85, 85, 1, 1, 1, 90, 90, 90}, "> Converted the map M.png to greyscale."},
        {"invert", &TVX_MapManager::InvertImageMaps, {0, 1, 2, 253, 254, 255, 100, 100, 100, 7, 8, 9},
         {255, 254, 253, 2, 1, 0, 155, 155, 155, 248, 247, 246}, "> Inverted the colors in the map M.png"},
        // 40..200 stretched to 0..255: v' = (v - 40) * 255 / 160.
        {"normalize", &TVX_MapManager::NormalizeImageMaps, {40, 40, 40, 200, 200, 200, 120, 80, 100, 41, 199, 60},
         {0, 0, 0, 255, 255, 255, 127, 63, 95, 1, 253, 31}, nullptr},
        {"normalize uniform", &TVX_MapManager::NormalizeImageMaps, Bytes(12, 77), Bytes(12, 77), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a command that reports nothing could pass on the message of an earlier
        // row.
        app.messages.clear();
        TKZMMaterialMapSource* map = Map(c.before);
        (Maps()->*c.command)();
        EXPECT_EQ(Pixels(map), c.after);
        if (c.message) {
            // Calling back() on an empty vector is undefined, so the test has to stop here if no
            // message came.
            ASSERT_FALSE(app.messages.empty());
            EXPECT_EQ(app.messages.back(), c.message);
        }
        // Undone, the map has its old pixels again.
        app.Hub()->UndoManager()->Undo();
        EXPECT_EQ(Pixels(map), c.before);
        // The next row then starts without this row's map, which has the same name.
        Maps()->DeleteAllMaps();
    }
}

TEST_F(MapCommands, NoHighlightedMapWarns)
{
    Maps()->InvertImageMaps();
    ASSERT_FALSE(app.messages.empty());
    EXPECT_EQ(app.messages.back(), "! Please highlight at least one map in the map manager.");
    EXPECT_FALSE(Maps()->ResizeImageMaps(4, 4));
}

TEST_F(MapCommands, ClearFillsWithTheSecondaryColour)
{
    App->SecondaryBrushColor[0] = 1.0f;
    App->SecondaryBrushColor[1] = 0.5f;
    App->SecondaryBrushColor[2] = 0.0f;
    TKZMMaterialMapSource* map = Map(Bytes(12, 9));
    Maps()->ClearImageMaps();
    // 0.5 * 255 = 127.5 is stored as 127, so the conversion from float truncates.
    EXPECT_EQ(Pixels(map), (Bytes{255, 127, 0, 255, 127, 0, 255, 127, 0, 255, 127, 0}));
    EXPECT_EQ(app.messages.back(), "> Cleared the map \"M.png\"");
}

TEST_F(MapCommands, ResizeCountsOnlyTheMapsThatChange)
{
    TKZMMaterialMapSource* small = Map(Bytes(12, 1));
    TKZMMaterialMapSource* big = Maps()->CreateMapSource();
    big->SetDimensions(4, 4, 3);
    // The last argument is true here, unlike in Map(), so that `small` stays highlighted beside
    // `big`.
    Maps()->GetMapTree()->SelectItem(big->GetID(), false, true);
    EXPECT_TRUE(Maps()->ResizeImageMaps(4, 4));
    EXPECT_EQ(small->GetWidth(), 4);
    // Two maps are highlighted but `big` already measures 4 x 4, so one map changes and the
    // message is in the singular.
    EXPECT_EQ(app.messages.back(), "> Resized the map to 4x4");
}

TEST_F(MapCommands, DeleteAsksAndThenDeletes)
{
    Map(Bytes(12, 1));
    // Answers are queued before the command because the dialog is answered from the script while
    // the command runs.
    app.scripted.QueueAnswer(TOSAnswer::No);
    Maps()->DeleteImageMaps();
    EXPECT_EQ(Maps()->GetMapList().Count(), 1);
    app.scripted.QueueAnswer(TOSAnswer::Yes);
    Maps()->DeleteImageMaps();
    EXPECT_EQ(Maps()->GetMapList().Count(), 0);
    // Two boxes show that the refused deletion asked as well, rather than failing silently.
    ASSERT_EQ(app.scripted.boxes.size(), 2u);
    EXPECT_EQ(app.scripted.boxes[0].text,
              "Are you sure that you would like to delete this item?\n\n(Please note that this cannot be undone)");
}

// With paint layers the commands edit the current layer's image, not the composite.
TEST_F(MapCommands, WithLayersTheCurrentLayerIsEdited)
{
    TKZMMaterialMapSource* map = Map(Bytes(12, 50));
    TVX_MapLayerGroup* layers = Maps()->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    // The layer's image is a map source of its own, so the result is read from `data` and not from
    // `map`.
    TKZMMaterialMapSource* data = map->GetMapLayer(layer, false);
    ASSERT_NE(data, nullptr);
    Maps()->InvertImageMaps();
    // 255 - 50 = 205, so the new layer held the map's 50s before the inversion.
    EXPECT_EQ(std::vector<unsigned char>(data->GetPixels(), data->GetPixels() + 12), Bytes(12, 205));
}

}  // namespace
