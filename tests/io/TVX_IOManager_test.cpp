// The type registry, its look-ups, the dialog filters, the import dialog and
// what every export says.
#include <gtest/gtest.h>

#include <functional>

#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "io/ProjectTestScene.h"
#include "scene/TVX_MapLayer.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void TearDown() override { CurrentIndexForMultiFileDialog = -1; }
    TVX_IOManager io;
};

std::vector<std::string> Extensions(const KZMList<ImportExportInfo*>& list)
{
    std::vector<std::string> out;
    for (const ImportExportInfo* record : list.items) out.push_back(record->extension);
    return out;
}

TEST_F(Registry, ListsHoldTheirRecordsInOrder)
{
    EXPECT_EQ(Extensions(io.ImageExportTypes), (std::vector<std::string>{"PNG", "BMP", "JPG", "TGA", "TIF"}));
    EXPECT_EQ(Extensions(io.ImageImportTypes),
              (std::vector<std::string>{"PNG", "BMP", "JPG", "JPEG", "TGA", "TIF", "TIFF"}));
    EXPECT_EQ(Extensions(io.ExportTypes), (std::vector<std::string>{"MULTIPLE", "OBJ", "PNG", "SelSet", "MorSet",
                                                                    "DisplayGroupSet", "CR2", "PZ2", "PZ2"}));
    EXPECT_EQ(Extensions(io.ImportTypes),
              (std::vector<std::string>{"OBJ", "SelSet", "MorSet", "DisplayGroupSet", "CR2", "CRZ", "OBJZ"}));
    // The union list holds the same objects, not copies.
    ASSERT_EQ(io.AllImportTypes.Count(), 14);
    EXPECT_EQ(io.AllImportTypes[0], io.ImportTypes[0]);
    EXPECT_EQ(io.AllImportTypes[7], io.ImageImportTypes[0]);
    EXPECT_EQ(io.ExportTypes[7]->shortName, "MOR (PZ2)");
    EXPECT_EQ(io.ExportTypes[8]->description, "MAT Injection File");
    EXPECT_EQ(io.ExportTypes[2]->type, eImportExportType_SculptedPrim);
    EXPECT_FALSE(io.ExportTypes[5]->dialog);
    for (auto* list : {&io.ImageExportTypes, &io.ImageImportTypes, &io.ExportTypes, &io.ImportTypes})
        EXPECT_EQ(list->cursorIndex, 0);
}

// The two look-ups answer from different tables (the extension map and the
// record list); both know "objz", whose record asks for the options panel.
TEST_F(Registry, TypesAndDialogFlagsByFileName)
{
    struct Case {
        const char* name;
        int type;
        bool dialog;
    };
    const Case cases[] = {
        {"Model.OBJ", 1, true},           {"dir.v2/model.obj", 1, true}, {"model.objz", 1, true},
        {"figure.crz", 5, true},          {"figure.cr2", 5, true},       {"picture.Tiff", 0, false},
        {"set.selset", 2, true},          {"set.MorSet", 3, true},       {"groups.DisplayGroupSet", 4, false},
        {"noextension", -1, false},       {"folder.d/noextension", -1, false}, {"scene.tarvix", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(io.GetImportExportTypeFromFileName(c.name), c.type);
        io.ConsiderImportingFile(c.name);
        EXPECT_EQ(io.ImportRequiresDialog(), c.dialog);
    }
}

TEST_F(Registry, DialogFilters)
{
    std::string filter;
    io.GetFileDialogDescriptionForAllImportImageFileTypes(filter);
    EXPECT_EQ(filter,
              "All Image Files|*.PNG;*.BMP;*.JPG;*.JPEG;*.TGA;*.TIF;*.TIFF;|PNG Files|*.PNG|BMP Files|*.BMP|JPG "
              "Files|*.JPG|JPEG Files|*.JPEG|TGA Files|*.TGA|TIF Files|*.TIF|TIFF Files|*.TIFF||");
    CurrentIndexForMultiFileDialog = 2;
    io.GetFileDialogDescriptionForAllExportImageFileTypes(filter);
    EXPECT_EQ(filter, "JPG Files|*.JPG|PNG Files|*.PNG|BMP Files|*.BMP|TGA Files|*.TGA|TIF Files|*.TIF||");
    CurrentIndexForMultiFileDialog = 9;  // beyond the list: no preferred entry
    io.GetFileDialogDescriptionForAllExportImageFileTypes(filter);
    EXPECT_EQ(filter, "PNG Files|*.PNG|BMP Files|*.BMP|JPG Files|*.JPG|TGA Files|*.TGA|TIF Files|*.TIF||");
}

TEST_F(Registry, CurrentExportTypeRepairsItsIndex)
{
    io.ExportTypes.cursorIndex = 6;
    EXPECT_EQ(io.GetCurrentExportType(), eImportExportType_CR2);
    io.ExportTypes.cursorIndex = 12;
    EXPECT_EQ(io.GetCurrentExportType(), eImportExportType_ImageMap);
    EXPECT_EQ(io.ExportTypes.cursorIndex, 0);
}

TEST(ImportDialog, ChoosesTheRecordOrRefusesTheExtension)
{
    ProjectFixture app;
    TVX_IOManager* io = app.IO();
    ASSERT_NE(io, nullptr);
    app.scripted.QueueFileChoice("/x/figure.CRZ");
    EXPECT_TRUE(io->ImportFileDialog());
    EXPECT_EQ(io->FileBeingImported, "/x/figure.CRZ");
    EXPECT_EQ(io->ImportTypes.cursorIndex, 5);
    ASSERT_EQ(app.scripted.fileDialogs.size(), 1u);
    // Every importable type is offered, the compressed OBJ file among them.
    EXPECT_EQ(app.scripted.fileDialogs[0].wildcard.substr(0, 126),
              "All Supported Files|*.OBJ;*.SelSet;*.MorSet;*.DisplayGroupSet;*.CR2;*.CRZ;*.OBJZ;*.PNG;*.BMP;*.JPG;*.JPEG;"
              "*.TGA;*.TIF;*.TIFF;|");

    app.scripted.QueueFileChoice("/x/figure.objz");
    EXPECT_TRUE(io->ImportFileDialog());
    EXPECT_EQ(io->FileBeingImported, "/x/figure.objz");
    EXPECT_EQ(io->ImportTypes.cursorIndex, 6);

    app.scripted.QueueFileChoice("/x/picture.tiff");
    EXPECT_TRUE(io->ImportFileDialog());
    EXPECT_EQ(io->ImportTypes.cursorIndex, -1);

    app.scripted.QueueFileChoice("/x/notes.txt");
    EXPECT_FALSE(io->ImportFileDialog());
    EXPECT_EQ(io->FileBeingImported, "");
    ASSERT_FALSE(app.messages.empty());
    EXPECT_EQ(app.messages.back(), "! The extension \"txt\" is not a supported file format.");

    EXPECT_FALSE(io->ImportFileDialog());  // cancelled
}

// Every export of the export panel says, once it has written its file, the
// file's name as written: with the extension the save dialog or the export
// gave it (a typed "selA.set" is written as "selA.SelSet"). The selection,
// morph and display-group sets, the MOR file, the image maps and the
// sculpted prim said nothing at all.
TEST(Exports, EachNamesTheFileItWrote)
{
    ProjectFixture app;
    TempFolder files;
    TVX_IOManager* io = app.IO();
    TVX_Object* object = app.AddObject("Grid");
    BuildGridMesh(*object->GetMesh(), 2, 2);
    app.Objects()->SetCurrentObject(object);
    TVX_MorphManager* morphs = app.Hub()->MorphManager();
    morphs->CreateNewMorph("Smile");
    morphs->CreateCurrentMorphForMeshIfNecessary(object->GetMesh());
    ASSERT_NE(object->GetMesh()->GetCurrentMorph(), nullptr);
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetName("%s", "Skin.png");
    ASSERT_TRUE(map->SetDimensions(4, 2, 3));
    TVX_MapLayerGroup* layers = maps->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    ASSERT_NE(map->GetMapLayer(layer, true), nullptr);
    App->ExportPath = files.Root();

    // The export panel's own save dialog, answered with `typed`.
    auto ask = [&](const std::string& typed, const char* typeName, const char* extension) {
        app.scripted.QueueFileChoice(files.Path(typed));
        std::string path;
        EXPECT_TRUE(OS.ExecuteSaveFileDialog(path, App->ExportPath, typeName, extension, "", true));
        return path;
    };
    const std::string root = files.Root();
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> messages;
        std::string written;
    };
    const Case cases[] = {
        {"selection set", [&] { io->ExportSelectionSet(ask("selA.set", "Selection Set Files", "SelSet").c_str()); },
         {"> Exported the selection set file " + root + "selA.SelSet"}, "selA.SelSet"},
        {"morph set", [&] { io->ExportMorphSet(ask("shapes", "Morph Set Files", "MorSet").c_str()); },
         {"> Exported the morph set file " + root + "shapes.MorSet"}, "shapes.MorSet"},
        {"display group set",
         [&] {
             io->ExportLayerSet(ask("groups.DISPLAYGROUPSET", "Display Group Set Files", "DisplayGroupSet").c_str());
         },
         {"> Exported the display group set file " + root + "groups.DISPLAYGROUPSET"}, "groups.DISPLAYGROUPSET"},
        {"MOR", [&] { EXPECT_TRUE(io->ExportMORFile(ask("smile.mor", "MOR Files", "pz2").c_str(), "Dial", false)); },
         {"> Exported the MOR file " + root + "smile.pz2"}, "smile.pz2"},
        {"MAT", [&] { EXPECT_TRUE(io->ExportMATFile(ask("skin", "MAT Files", "pz2").c_str())); },
         {"> Exported the MAT file " + root + "skin.pz2"}, "skin.pz2"},
        {"OBJ",
         [&] {
             app.scripted.QueueFileChoice(files.Path("grid"));
             EXPECT_TRUE(io->ExportObject());
         },
         {"> Exporting the OBJ file " + root + "grid.OBJ"}, "grid.OBJ"},
        {"every image map",
         [&] {
             app.scripted.QueueFileChoice(files.Path("face"));
             io->SaveProjectMaps(false);
         },
         {"> Exported the image file " + root + "face.PNG", "> Exported 1 image maps"}, "face.PNG"},
        {"one image map",
         [&] {
             app.scripted.QueueFileChoice(files.Path("face.tga"));
             io->ExportMap(map);
         },
         {"> Exported the image file " + root + "face.tga"}, "face.tga"},
        {"the current layer",
         [&] {
             app.scripted.QueueFileChoice(files.Path("layer.bmp"));
             io->ExportMapCurrentLayer(map);
         },
         {"> Exported the image file " + root + "layer.bmp"}, "layer.bmp"},
        {"sculpted prim",
         [&] {
             app.scripted.QueueAnswer(TOSAnswer::Yes);
             app.scripted.QueueFileChoice(files.Path("grid-Sculpt.png"));
             EXPECT_TRUE(io->ExportSculptedPrim());
         },
         {"! The object 'Grid' appears not to be a 32x32 primitive, so the exported map may not be as expected. Use "
          "at your own risk.",
          "> Exported the sculpted prim file " + root + "grid-Sculpt.png"},
         "grid-Sculpt.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.messages.clear();
        c.run();
        EXPECT_EQ(app.messages, c.messages);
        EXPECT_FALSE(ReadBytes(files.Path(c.written)).empty());
    }
}

}  // namespace
