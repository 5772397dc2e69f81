// Image maps to and from image files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "app/managers/TVX_MapManager.h"
#include "io/ProjectTestScene.h"
#include "scene/TVX_MapLayer.h"
#include "support/TempFolder.h"

namespace {

// Google Test builds a new fixture object for each test, so a test starts with its own project and
// its own folder, and map names left by one test cannot force a rename in another. Members are
// destroyed in reverse order, so the folder object goes before the application.
class MapFiles : public ::testing::Test {
protected:
    // Makes a map through the map manager, so it belongs to the project and is met by the commands
    // that walk the project's maps. The caller gets a plain pointer and does not delete it.
    TKZMMaterialMapSource* Gradient(const char* name, int width, int height)
    {
        TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateMapSource();
        // The name goes through a "%s" format, so a percent sign in it is taken as text.
        map->SetName("%s", name);
        map->SetDimensions(width, height, 3);
        // Smooth, so the lossy format stays close.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Texels lie row by row, three bytes each, with no padding between rows: in a 12
                // by 6 map, texel (2, 1) starts at byte (12 + 2) * 3 = 42.
                unsigned char* texel = map->GetPixels() + (y * width + x) * 3;
                // Red grows with x, green with y, and blue stays flat, so a flipped picture or
                // swapped channels would not compare equal. The integer division stays below 255:
                // at width 12 the last column gets 11 * 255 / 12 = 233.
                texel[0] = static_cast<unsigned char>(x * 255 / width);
                texel[1] = static_cast<unsigned char>(y * 255 / height);
                texel[2] = 128;
            }
        return map;
    }
    ProjectFixture app;
    TempFolder files;
};

// Every export type writes a file the import reads back: byte for byte for
// the lossless formats, within the encoder's error for JPEG.
TEST_F(MapFiles, EveryFormatRoundTrips)
{
    TVX_IOManager* io = app.IO();
    // Unequal sides make an exchange of width and height show up.
    TKZMMaterialMapSource* source = Gradient("Source.png", 12, 6);
    // The pixels are copied before any export, so the comparison does not depend on what saving or
    // importing does to the source map.
    const std::vector<unsigned char> expected(source->GetPixels(), source->GetPixels() + 12 * 6 * 3);
    for (const char* extension : {"PNG", "BMP", "JPG", "TGA", "TIF"}) {
        SCOPED_TRACE(extension);
        // The extension is part of the base name too, as in "outPNG.PNG", so the imports in this
        // loop have different names. With one shared base name the name check below would rest on
        // the extension alone to keep them apart.
        const std::string path = files.Root() + "out" + extension + "." + extension;
        ASSERT_TRUE(io->SaveMap(source, path.c_str(), false));
        TKZMMaterialMapSource* read = io->ImportImageMap(path.c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetName(), std::string("out") + extension + "." + extension);
        EXPECT_STREQ(read->GetMapFileName(), path.c_str());
        ASSERT_EQ(read->GetWidth(), 12);
        ASSERT_EQ(read->GetHeight(), 6);
        const int tolerance = std::string(extension) == "JPG" ? 24 : 0;  // quality 100 still subsamples colours
        int worst = 0;
        // Takes the largest difference over all 216 bytes. The subtraction is done in int, so a
        // lower value read back gives a negative number instead of wrapping. The size checks above
        // must come first, because the loop indexes the read map by the length of the expected
        // data.
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int(read->GetPixels()[i]) - expected[i]));
        EXPECT_LE(worst, tolerance);
    }
}

TEST_F(MapFiles, AFileThatCannotBeReadLeavesNoMap)
{
    // The file exists and has a known extension, so the import has to fail on the contents.
    const std::string path = files.Write("broken.png", "not a picture");
    // A null result alone would not show that a map created during the import was taken out again;
    // the count does.
    const int before = app.Hub()->MapManager()->GetMapList().Count();
    EXPECT_EQ(app.IO()->ImportImageMap(path.c_str()), nullptr);
    EXPECT_EQ(app.Hub()->MapManager()->GetMapList().Count(), before);
}

TEST_F(MapFiles, ASecondImportGetsAUniqueNameAndAWarning)
{
    TKZMMaterialMapSource* source = Gradient("Skin.png", 4, 4);
    const std::string path = files.Root() + "skin.png";
    ASSERT_TRUE(app.IO()->SaveMap(source, path.c_str(), false));
    // Moves the source map's name out of the way, so that the first import can keep "skin.png" and
    // the clash at the second import comes from the first one.
    source->SetName("%s", "Other.png");
    TKZMMaterialMapSource* first = app.IO()->ImportImageMap(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "skin.png");
    TKZMMaterialMapSource* second = app.IO()->ImportImageMap(path.c_str());
    ASSERT_NE(second, nullptr);
    // The form of the new name is left open; the message below is then built from whatever name
    // was given.
    EXPECT_STRNE(second->GetName(), "skin.png");
    ASSERT_FALSE(app.messages.empty());
    EXPECT_EQ(app.messages.back(), std::string("! The imported map \"skin.png\" was renamed to \"") + second->GetName() +
                                       "\" since a map by that name already exists in the project.");
}

TEST_F(MapFiles, SuggestedNamesAndCompletedPaths)
{
    TVX_IOManager* io = app.IO();
    struct Case {
        const char* name;
        const char* suggested;
    };
    // A known image extension is kept in either case, a missing one becomes ".PNG", and an unknown
    // one stays as part of the name, so "Skin.psd" gives "Skin.psd.PNG".
    for (const Case& c : {Case{"Skin.PNG", "Skin.PNG"}, Case{"Skin", "Skin.PNG"}, Case{"Skin.psd", "Skin.psd.PNG"},
                          Case{"skin.tga", "skin.tga"}}) {
        SCOPED_TRACE(c.name);
        TKZMMaterialMapSource map;
        map.SetName("%s", c.name);
        EXPECT_EQ(io->SuggestedMapFileName(&map), c.suggested);
    }
    // The dot is in the folder name, so a search for the last dot in the whole path would wrongly
    // find an extension here. The folder is not created by the test, and completion succeeds all
    // the same.
    std::string path = files.Root() + "maps.old/face";
    EXPECT_TRUE(io->CompleteExportPath(path));
    EXPECT_EQ(path, files.Root() + "maps.old/face.PNG");
    path = files.Root() + "face.jpg";
    EXPECT_TRUE(io->CompleteExportPath(path));
    EXPECT_EQ(path, files.Root() + "face.jpg");
    // An existing completed name is overwritten only after a Yes.
    files.Write("taken.PNG", "x");
    path = files.Root() + "taken";
    // The answer must be queued before the call that asks the question.
    app.scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(io->CompleteExportPath(path));
    // The boxes have been collected since the start of the test, so a count of one also shows that
    // the first two completions asked nothing.
    ASSERT_EQ(app.scripted.boxes.size(), 1u);
    EXPECT_EQ(app.scripted.boxes[0].text, "The file " + files.Root() + "taken.PNG exists.\n\nDo you want to overwrite it?");
}

TEST_F(MapFiles, ExportRenamesTheMapAndItsChannels)
{
    TVX_Object* object = app.AddObject("Head");
    BuildGridMesh(*object->GetMesh(), 1, 1);
    object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    object->GetMesh()->materials->AddItem(material);
    TKZMMaterialMapSource* map = Gradient("Skin.PNG", 4, 2);
    // Ties the material's "Color" channel to the map, so that the export has a channel whose file
    // name must follow.
    app.Hub()->MapManager()->AssignMapToMaterialChannel(object->GetMesh(), map, material, "Color");
    // The choice differs from the map's name in both base name and type, so name, path, channel
    // and "FileFormat" all have to change.
    const std::string path = files.Root() + "Face.TGA";
    app.scripted.QueueFileChoice(path);
    app.IO()->ExportMap(map);
    EXPECT_STREQ(map->GetName(), "Face.TGA");
    EXPECT_STREQ(map->GetMapFileName(), path.c_str());
    EXPECT_STREQ(material->GetChannelFromName("Color")->GetMapFileName(), path.c_str());
    EXPECT_EQ(map->PropertyString("FileFormat"), "TGA");
    EXPECT_EQ(CurrentIndexForMultiFileDialog, 0);  // Skin.PNG listed PNG first
    // This is a global that outlives the fixture, so it is put back for the tests that follow in
    // the same process. The checks above are non-fatal, so this line is reached even when they
    // fail.
    CurrentIndexForMultiFileDialog = -1;
    EXPECT_EQ(ReadBytes(path).empty(), false);
}

TEST_F(MapFiles, SavingAllMapsStopsAtTheFirstCancel)
{
    Gradient("A.png", 2, 2);
    Gradient("B.png", 2, 2);
    Gradient("C.png", 2, 2);
    // One answer is queued for three maps. A.png takes it, B.png's dialog finds the queue empty
    // and counts as cancelled, and C.png must not open a dialog, which gives the two dialogs
    // checked below.
    app.scripted.QueueFileChoice(files.Root() + "a.png");  // the second dialog is cancelled
    app.IO()->SaveProjectMaps(false);
    EXPECT_EQ(app.scripted.fileDialogs.size(), 2u);
    EXPECT_EQ(app.messages.back(), "> Exported 1 image maps");
    EXPECT_FALSE(ReadBytes(files.Root() + "a.png").empty());
}

// Every way a map leaves as a file, into a folder that takes no file: the
// messages name the file the user chose (the image is written first under a
// temporary name beside it, which the user never chose and would not find),
// and nothing is left in the folder.
TEST_F(MapFiles, AnUnwritableFolderIsNamedAsChosenInEveryMessage)
{
    const std::string target = UnwritableFolder(files) + "skin.png";
    TKZMMaterialMapSource* map = Gradient("Skin.png", 4, 2);
    TVX_MapLayerGroup* layers = app.Hub()->MapManager()->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    // Gives the map pixel data in the current layer, so that the layer export below has something
    // to write and gets as far as the folder.
    ASSERT_NE(map->GetMapLayer(layer, true), nullptr);
    // Taken after the folder is set up and before the first export, so that anything an export
    // leaves behind shows as a difference.
    const std::vector<std::string> before = EntriesBelow(files.Root());
    const std::string cannotWrite = "! The image file " + target + " cannot be written";
    const std::string cannotCreate = "! Cannot create the file " + target;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> messages;
        std::vector<std::string> boxes;
    };
    // The two single exports report the failure in two messages and open no box; the export of all
    // maps gives one message, a count of 0 and a box.
    const Case cases[] = {
        {"the composite", [&] { app.IO()->ExportMap(map); }, {cannotWrite, cannotCreate}, {}},
        {"the current layer", [&] { app.IO()->ExportMapCurrentLayer(map); }, {cannotWrite, cannotCreate}, {}},
        {"every map", [&] { app.IO()->SaveProjectMaps(false); }, {cannotWrite, "> Exported 0 image maps"},
         {"Error saving the file...\n\n" + target}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages and boxes pile up in the fixture, so they are emptied for each case; otherwise
        // the whole-list comparisons would see those of the case before. The file choice is used
        // up by a run and is queued anew.
        app.messages.clear();
        app.scripted.boxes.clear();
        app.scripted.QueueFileChoice(target);
        c.run();
        EXPECT_EQ(app.messages, c.messages);
        std::vector<std::string> boxes;
        for (const TOSMessageBox& box : app.scripted.boxes) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(EntriesBelow(files.Root()), before);
    }
    EXPECT_STREQ(map->GetMapFileName(), "") << "a failed export names no file";
}

// A write that fails part-way (the process may write no more than a few
// hundred bytes) leaves the file that was there byte for byte and no
// temporary file beside it.
TEST_F(MapFiles, AFailedExportLeavesTheOldFile)
{
    TKZMMaterialMapSource* map = Gradient("Noise.png", 32, 32);
    // Noise, so that the file cannot be compressed below the limit.
    unsigned state = 12345;
    for (int i = 0; i < 32 * 32 * 3; ++i) {
        // Unsigned arithmetic wraps by definition, and the fixed seed gives the same pixels on
        // each run. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        state = state * 1103515245u + 12345u;
        map->GetPixels()[i] = static_cast<unsigned char>(state >> 24);
    }
    const std::string path = files.Write("noise.png", "the old picture");
    const std::vector<std::string> before = EntriesBelow(files.Root());
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowers the soft limit and leaves the hard one alone, so the process may raise it again
    // without privileges. The raw pixels take 32 * 32 * 3 = 3072 bytes, about ten times the limit.
    small.rlim_cur = 300;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the export can handle, so this must come before the limit is
    // set.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later. A fatal assertion here would leave the test with the
    // limit still in force, and the limit covers the whole process, including test output sent to
    // a file.
    const bool written = app.IO()->SaveMap(map, path.c_str(), false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(app.messages.back(), "! The image file " + path + " cannot be written");
    EXPECT_EQ(ReadBytes(path), "the old picture");
    EXPECT_EQ(EntriesBelow(files.Root()), before);
}

TEST_F(MapFiles, ImportIntoTheCurrentLayerResizesToTheMap)
{
    TKZMMaterialMapSource* small = Gradient("Small.png", 2, 2);
    const std::string path = files.Root() + "small.png";
    ASSERT_TRUE(app.IO()->SaveMap(small, path.c_str(), false));
    TKZMMaterialMapSource* map = Gradient("Big.png", 8, 4);
    // The same call and file succeed below once a layer is current, so the missing layer is what
    // makes this one return null.
    EXPECT_EQ(app.IO()->ImportMapIntoCurrentLayer(map, path.c_str()), nullptr);  // no paint layer yet
    TVX_MapLayerGroup* layers = app.Hub()->MapManager()->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    // Success returns the map that was passed in, not a new one for the file.
    EXPECT_EQ(app.IO()->ImportMapIntoCurrentLayer(map, path.c_str()), map);
    TKZMMaterialMapSource* data = map->GetMapLayer(layer, false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetWidth(), 8);
    EXPECT_EQ(data->GetHeight(), 4);
}

TEST_F(MapFiles, ReplaceTakesTheFilesSize)
{
    TKZMMaterialMapSource* other = Gradient("Other.png", 6, 3);
    const std::string path = files.Root() + "other.png";
    ASSERT_TRUE(app.IO()->SaveMap(other, path.c_str(), false));
    TKZMMaterialMapSource* map = Gradient("Map.png", 2, 2);
    EXPECT_TRUE(app.IO()->ReplaceMap(map, path.c_str()));
    EXPECT_EQ(map->GetWidth(), 6);
    // The file's 6 by 3 size gives 6 / 3 = 2, so the property has to follow the replaced picture.
    EXPECT_FLOAT_EQ(map->PropertyFloat("AspectRatio"), 2.0f);
    // A failed replacement must leave the map as the successful one made it, still 6 wide.
    EXPECT_FALSE(app.IO()->ReplaceMap(map, (files.Root() + "missing.png").c_str()));
    EXPECT_EQ(map->GetWidth(), 6);
}

// --- The map manager's file commands on the highlighted maps ---

// Export goes through one save dialog per highlighted map, in tree order;
// the current layer's export writes that layer's pixels, not the composite.
TEST_F(MapFiles, ExportCommandsWriteEveryHighlightedMap)
{
    TVX_MapManager* maps = app.Hub()->MapManager();
    maps->ExportImageMap();  // nothing highlighted
    EXPECT_EQ(app.messages.back(), "! Please highlight at least one map in the map manager.");
    EXPECT_TRUE(app.scripted.fileDialogs.empty());

    TKZMMaterialMapSource* a = Gradient("A.png", 4, 2);
    // Lies between the two highlighted maps and is not highlighted itself, so an export that took
    // it in would open a third dialog.
    Gradient("B.png", 4, 2);
    TKZMMaterialMapSource* c = Gradient("C.png", 3, 3);
    a->SetMultiSelected(true);
    c->SetMultiSelected(true);
    app.scripted.QueueFileChoice(files.Root() + "a.png");
    app.scripted.QueueFileChoice(files.Root() + "c.png");
    maps->ExportImageMap();
    ASSERT_EQ(app.scripted.fileDialogs.size(), 2u);
    EXPECT_TRUE(app.scripted.fileDialogs[0].save);
    EXPECT_EQ(app.scripted.fileDialogs[0].defaultName, "A.png");
    EXPECT_EQ(app.scripted.fileDialogs[1].defaultName, "C.png");
    TKZMMaterialMapSource* read = app.IO()->ImportImageMap((files.Root() + "c.png").c_str());
    ASSERT_NE(read, nullptr);
    // 27 bytes are the whole 3 by 3 map at three bytes a texel.
    EXPECT_EQ(std::vector<unsigned char>(read->GetPixels(), read->GetPixels() + 27),
              std::vector<unsigned char>(c->GetPixels(), c->GetPixels() + 27));

    // A paint layer of one flat colour: its export is that colour.
    TVX_MapLayerGroup* layers = maps->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    TKZMMaterialMapSource* data = a->GetMapLayer(layer, true);
    // 24 bytes are the layer's 4 * 2 texels at three bytes each. The map's own gradient has 128 in
    // blue, so an export of that instead of the layer could not pass as all 77.
    std::fill(data->GetPixels(), data->GetPixels() + 24, 77);
    read->SetMultiSelected(false);  // the import highlighted it alone
    a->SetMultiSelected(true);
    app.scripted.QueueFileChoice(files.Root() + "layer.png");
    maps->ExportMapFromCurrentLayer();
    TKZMMaterialMapSource* layerFile = app.IO()->ImportImageMap((files.Root() + "layer.png").c_str());
    ASSERT_NE(layerFile, nullptr);
    ASSERT_EQ(layerFile->GetWidth(), 4);
    EXPECT_EQ(std::vector<unsigned char>(layerFile->GetPixels(), layerFile->GetPixels() + 24),
              std::vector<unsigned char>(24, 77));
}

// One open dialog, started in the import folder (which then follows the
// choice), and the file lands in the current layer of every highlighted map.
TEST_F(MapFiles, ImportCommandFillsTheCurrentLayerOfEveryHighlightedMap)
{
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* small = Gradient("Small.png", 2, 2);
    // A second folder, so that the import path has a different value to change to.
    TempFolder other;
    const std::string path = other.Root() + "small.png";
    ASSERT_TRUE(app.IO()->SaveMap(small, path.c_str(), false));
    maps->ImportMapIntoCurrentLayer();
    EXPECT_EQ(app.messages.back(), "! Please highlight at least one map in the map manager.");
    EXPECT_TRUE(app.scripted.fileDialogs.empty());

    TKZMMaterialMapSource* first = Gradient("First.png", 4, 4);
    // The two maps differ in shape from each other and from the 2 by 2 file, so each layer has to
    // be sized from its own map.
    TKZMMaterialMapSource* second = Gradient("Second.png", 8, 2);
    first->SetMultiSelected(true);
    second->SetMultiSelected(true);
    TVX_MapLayerGroup* layers = maps->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    App->ImportPath = files.Root();
    // One choice serves both maps; a dialog for each map would raise the count checked below to
    // two.
    app.scripted.QueueFileChoice(path);
    maps->ImportMapIntoCurrentLayer();
    ASSERT_EQ(app.scripted.fileDialogs.size(), 1u);
    EXPECT_FALSE(app.scripted.fileDialogs[0].save);
    EXPECT_EQ(app.scripted.fileDialogs[0].folder, files.Root());
    // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
    // and leaves the rest of the filter open.
    EXPECT_EQ(app.scripted.fileDialogs[0].wildcard.rfind("All Image Files|", 0), 0u);
    EXPECT_EQ(App->ImportPath, other.Root());
    for (TKZMMaterialMapSource* map : {first, second}) {
        SCOPED_TRACE(map->GetName());
        TKZMMaterialMapSource* data = map->GetMapLayer(layer, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetWidth(), map->GetWidth());
        EXPECT_EQ(data->GetHeight(), map->GetHeight());
    }

    // Cancelled: nothing changes.
    const std::string folder = App->ImportPath;
    // No choice is queued, so a dialog opened here is cancelled, and the import path must keep the
    // folder from the choice before.
    maps->ImportMapIntoCurrentLayer();
    EXPECT_EQ(App->ImportPath, folder);
}

}  // namespace
