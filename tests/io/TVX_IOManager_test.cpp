// The type registry, its look-ups, the dialog filters, the import dialog and
// what every export says of the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "io/ProjectTestScene.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"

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

// Every file below `root` with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path().string());
    return files;
}

// The files the lines "Exported the <kind> file <path>" name, in order.
std::vector<std::string> NamedAsExported(const std::vector<std::string>& lines)
{
    std::vector<std::string> named;
    for (const std::string& line : lines) {
        if (line.rfind("> Exported the ", 0) != 0) continue;
        const size_t at = line.find(" file ");
        if (at != std::string::npos) named.push_back(line.substr(at + 6));
    }
    return named;
}

// Every export of File > Export... says, once each file it writes is in
// place, "Exported the <kind> file <path>" with the file's name as written
// (the extension the save dialog or the export gave it: a typed "selA.set"
// is written as "selA.SelSet"), and says it of no file it did not write: the
// files new or changed in the export folder are exactly the ones named, each
// once. The OBJ file of one object and its material library, the MTL file of
// the group files, the character written back, and the icon beside the MOR,
// MAT and character files were written without a word.
TEST(Exports, EachNamesEveryFileItWroteAndNoOther)
{
    ProjectFixture app;
    ScopedPager pager;
    TempFolder library, files;
    app.install.Write("Data/Tarvix-Icon-91-91.PNG", "\x89PNG the product icon");
    TVX_IOManager* io = app.IO();
    io->ImportMorphs = true;
    io->ImportMaps = false;
    const std::string source = CopyFixtureLibrary(library);
    ASSERT_TRUE(io->ImportCR2File(source.c_str()));
    TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);
    TVX_Morph* nose = mesh->CreateMorph(mesh->GetMorphTree());
    nose->SetName("%s", "Nose");
    nose->GetVertex(9)[2] = -0.25f;
    mesh->SetCurrentMorph(nose);
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* map = maps->CreateMapSource();
    map->SetName("%s", "Skin.png");
    ASSERT_TRUE(map->SetDimensions(4, 2, 3));
    TVX_MapLayerGroup* layers = maps->GetMapLayerGroup();
    TVX_LayerDefinition* layer = layers->CreateNewLayer();
    layers->SetCurrentLayer(layer);
    ASSERT_NE(map->GetMapLayer(layer, true), nullptr);
    App->ExportPath = files.Root();
    files.Write("frown.png", "the user's own thumbnail");

    // The export panel's own save dialog, answered with `typed`.
    auto ask = [&](const std::string& typed, const char* typeName, const char* extension) {
        app.scripted.QueueFileChoice(files.Path(typed));
        std::string path;
        EXPECT_TRUE(OS.ExecuteSaveFileDialog(path, App->ExportPath, typeName, extension, "", true));
        return path;
    };
    // An export whose file dialog is answered with `path`.
    auto choosing = [&](const std::string& path, std::function<bool()> run) {
        return [&app, path, run] {
            app.scripted.QueueFileChoice(path);
            return run();
        };
    };
    const auto exportObject = [io] { return io->ExportObject(); };
    const auto exportCharacter = [io] { return io->ExportCR2(); };
    const auto exportSculptedPrim = [&app, io] {
        app.scripted.QueueAnswer(TOSAnswer::Yes);  // to the question whether to go on with it
        return io->ExportSculptedPrim();
    };
    const std::string root = files.Root();
    const std::string none = files.Path("none/");  // a folder that is not there
    const std::string notPrimitive = "! The object 'Fixture.cr2' appears not to be a 32x32 primitive, so the exported "
                                     "map may not be as expected. Use at your own risk.";
    const std::string nails = "! Cannot find a match for the material \"Nails\"";  // the character's own
    struct Case {
        const char* name;
        std::function<bool()> run;  // the export's answer
        bool done;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"selection set",
         [&] { return io->ExportSelectionSet(ask("selA.set", "Selection Set Files", "SelSet").c_str()), true; }, true,
         {"> Exported the selection set file " + root + "selA.SelSet"}},
        {"morph set", [&] { return io->ExportMorphSet(ask("shapes", "Morph Set Files", "MorSet").c_str()), true; },
         true, {"> Exported the morph set file " + root + "shapes.MorSet"}},
        {"display group set",
         [&] {
             const std::string path = ask("groups.DISPLAYGROUPSET", "Display Group Set Files", "DisplayGroupSet");
             return io->ExportLayerSet(path.c_str()), true;
         },
         true, {"> Exported the display group set file " + root + "groups.DISPLAYGROUPSET"}},
        {"MOR", [&] { return io->ExportMORFile(ask("nose.mor", "MOR Files", "pz2").c_str(), "Dial", false); }, true,
         {"> Exported the MOR file " + root + "nose.pz2", "> Exported the icon file " + root + "nose.png"}},
        {"MOR beside the user's own picture",
         [&] { return io->ExportMORFile(ask("frown", "MOR Files", "pz2").c_str(), "Dial", false); },
         true, {"> Exported the MOR file " + root + "frown.pz2"}},
        {"MAT", [&] { return io->ExportMATFile(ask("skin", "MAT Files", "pz2").c_str()); }, true,
         {"> Exported the MAT file " + root + "skin.pz2", "> Exported the icon file " + root + "skin.png"}},
        {"OBJ", choosing(files.Path("figure"), exportObject), true,
         {"> Exporting the OBJ file " + root + "figure.OBJ", "> Exported the MTL file " + root + "figure.mtl",
          "> Exported the OBJ file " + root + "figure.OBJ"}},
        {"a separate OBJ for each group",
         [&] {
             io->ExportGroupsAsSeparateFiles = true;
             io->ExportChangedGroups = false;
             const bool written = choosing(files.Path("parts.OBJ"), exportObject)();
             io->ExportGroupsAsSeparateFiles = false;
             return written;
         },
         true,
         {"> Exporting a separate object for each group", "> Exported the MTL file " + root + "parts.mtl",
          "> Exported the OBJ file " + root + "parts_hip.OBJ", "> Exported the OBJ file " + root + "parts_chest.OBJ",
          "> Exported the OBJ file " + root + "parts_chest head.OBJ",
          "> Exported the OBJ file " + root + "parts_head.OBJ"}},
        {"every image map", choosing(files.Path("face"), [&] { return io->SaveProjectMaps(false), true; }), true,
         {"> Exported the image file " + root + "face.PNG", "> Exported 1 image maps"}},
        {"one image map", choosing(files.Path("face.tga"), [&] { return io->ExportMap(map), true; }), true,
         {"> Exported the image file " + root + "face.tga"}},
        {"the current layer", choosing(files.Path("layer.bmp"), [&] { return io->ExportMapCurrentLayer(map), true; }),
         true, {"> Exported the image file " + root + "layer.bmp"}},
        {"sculpted prim", choosing(files.Path("figure-Sculpt.png"), exportSculptedPrim), true,
         {notPrimitive, "> Exported the sculpted prim file " + root + "figure-Sculpt.png"}},
        {"character written back", choosing(files.Path("Nosy.cr2"), exportCharacter), true,
         {"> Exporting the CR2 file " + root + "Nosy.cr2", "> - Original CR2 file " + source, nails,
          "> Exported the CR2 file " + root + "Nosy.cr2", "> Exported the icon file " + root + "Nosy.png"}},
        {"character written back with new geometry",
         [&] {
             io->CR2SaveNewOBJ = true;
             app.scripted.QueueAnswer(TOSAnswer::Yes);  // the morphs are baked into the new geometry
             app.scripted.QueueFileChoice(files.Path("Baked.cr2"));
             app.scripted.QueueFileChoice(files.Path("baked"));
             const bool written = io->ExportCR2();
             io->CR2SaveNewOBJ = false;
             return written;
         },
         true,
         {"> Exporting the CR2 file " + root + "Baked.cr2", "> - Original CR2 file " + source,
          "> Exporting the OBJ file " + root + "baked.OBJ", "> Exported the MTL file " + root + "baked.mtl",
          "> Exported the OBJ file " + root + "baked.OBJ", nails, "> Exported the CR2 file " + root + "Baked.cr2",
          "> Exported the icon file " + root + "Baked.png"}},
        // Nothing is written into a folder that is not there, and nothing says so.
        {"MOR nowhere", [&] { return io->ExportMORFile((none + "nose.pz2").c_str(), "Dial", false); }, false,
         {"! Cannot open the file " + none + "nose.pz2"}},
        {"MAT nowhere", [&] { return io->ExportMATFile((none + "skin.pz2").c_str()); }, false,
         {"! Cannot create the file " + none + "skin.pz2"}},
        {"OBJ nowhere", choosing(none + "figure.OBJ", exportObject), false,
         {"> Exporting the OBJ file " + none + "figure.OBJ", "! Cannot create the file " + none + "figure.mtl",
          "! The OBJ file " + none + "figure.OBJ was not exported"}},
        {"sculpted prim nowhere", choosing(none + "figure-Sculpt.png", exportSculptedPrim), false,
         {notPrimitive, "! The image file " + none + "figure-Sculpt.png cannot be written",
          "! The sculpted prim file " + none + "figure-Sculpt.png was not exported"}},
        {"character nowhere", choosing(none + "Nosy.cr2", exportCharacter), false,
         {"> Exporting the CR2 file " + none + "Nosy.cr2", "> - Original CR2 file " + source, nails,
          "! Cannot create the file " + none + "Nosy.cr2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = FilesBelow(root);
        app.messages.clear();
        EXPECT_EQ(c.run(), c.done);
        EXPECT_EQ(app.messages, c.lines);
        std::vector<std::string> written;
        for (const auto& [path, bytes] : FilesBelow(root)) {
            const auto old = before.find(path);
            if (old == before.end() || old->second != bytes) written.push_back(path);
        }
        std::vector<std::string> named = NamedAsExported(app.messages);
        std::sort(named.begin(), named.end());
        EXPECT_EQ(written, named);
        for (const std::string& path : written) EXPECT_FALSE(ReadBytes(path).empty()) << path;
    }
    EXPECT_EQ(ReadBytes(files.Path("frown.png")), "the user's own thumbnail");
}

}  // namespace
