#pragma once
// TVX_IOManager: the manager through which every file enters or leaves the
// program (the last of the hub's 24 managers, reached as IOManager()). It
// keeps the type registry of importable and exportable kinds of file, the
// import and export options, the current project's file name, and carries
// out the project commands (TVX_IOManager_Project.cpp), the object and morph
// import (TVX_IOManager_Import.cpp) and the image-map import and export
// (TVX_IOManager_Maps.cpp).
//
// The registry is built once by the constructor and never changes. The
// options change only when a panel sets them or a project is read; a new
// project leaves every field of this manager as it is.
//
// Saving never damages what was there: the project file and the other files
// written here go through a temporary file that replaces the old one only
// when every byte was written (TVX_SafeFile.h). Loading a project reads it
// into a fresh scene while the scene that was there is kept aside whole;
// when the file turns out to be broken that scene is put back as it was (see
// LoadProjectFromFile).
//
// Threads: the GUI thread.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMList.h"
#include "io/TVX_IOHooks.h"

class TKZMImageMap;
class TKZMMaterialMapSource;
class TVX_Morph;
class TVX_Object;
struct TVX_CR2WriteBackOptions;
class TVX_TreeGroup;
class TVX_Viewport;

enum eImportExportType : int32_t {
    eImportExportType_Project = -1,  // the project dialogs' own lists
    eImportExportType_ImageMap = 0,
    eImportExportType_OBJ = 1,
    eImportExportType_SelectionSet = 2,
    eImportExportType_MorphSet = 3,
    eImportExportType_DisplayGroupSet = 4,
    eImportExportType_CR2 = 5,  // and CRZ
    eImportExportType_SculptedPrim = 6,
    eImportExportType_MOR = 7,
    eImportExportType_MAT = 8,
};

// One record of the registry.
struct ImportExportInfo {
    eImportExportType type = eImportExportType_ImageMap;
    std::string extension;    // without the dot, as the dialogs show it
    std::string shortName;    // a dialog filter says "<short name> Files"
    std::string description;  // the export panel's list entry
    bool dialog = false;      // importing it needs the import options panel
};

// The record a file-dialog filter lists first; -1 for none. The image-map
// export sets it to the map's last used export type.
extern int CurrentIndexForMultiFileDialog;

// The busy cursor for the lifetime of the object.
class TVX_BusyCursor {
public:
    TVX_BusyCursor() { TVX_CallBeginBusyCursor(); }
    ~TVX_BusyCursor() { TVX_CallEndBusyCursor(); }
    TVX_BusyCursor(const TVX_BusyCursor&) = delete;
    TVX_BusyCursor& operator=(const TVX_BusyCursor&) = delete;
};

// The outline mask of a brush shape of width x height (1 byte per pixel):
// the tip traced along 256 rays from the centre (width / 2, height / 2),
// dents between neighbouring rays lifted, one pixel wider, filled with 255,
// and every pixel of the tip itself 255.
void TVX_MakeBrushOutlineMask(const unsigned char* shape, int width, int height, unsigned char* mask);

// The first line of a project file.
inline constexpr const char* TVX_ProjectFileHeader = "Tarvix-5.1 Project File";

class TVX_IOManager : public virtual TVX_Manager, public TVX_MapFileServices, public TVX_PictureServices {
public:
    // The defaults below and the registry.
    TVX_IOManager();
    ~TVX_IOManager() override;

    // --- Registry (TVX_IOManager.cpp) ---
    void InitializeImportExportTypes();
    // The first record of AllImportTypes whose extension is the name's
    // (ignoring case); null when none.
    ImportExportInfo* GetImportExportInfoFromFileName(const char* name);
    // The type of the name's lower-case extension; -1 when unknown.
    int GetImportExportTypeFromFileName(const char* name);
    // The dialog flag of FileBeingImported's record; false without one.
    bool ImportRequiresDialog();
    // The type of the current export record, repairing an invalid index.
    eImportExportType GetCurrentExportType();
    // The toolkit filter of `list`: "title|*.A;*.B;|" when a title is given,
    // then "<short> Files|*.<ext>|" per record (the record at
    // CurrentIndexForMultiFileDialog first), then one more "|".
    static void GetFileDialogDescription(std::string& out, const KZMList<ImportExportInfo*>& list, const char* title);
    void GetFileDialogDescriptionForAllImportImageFileTypes(std::string& out) override;
    // TVX_CallBeginBusyCursor or TVX_CallEndBusyCursor.
    void ShowBusyCursor(bool on) override { on ? TVX_CallBeginBusyCursor() : TVX_CallEndBusyCursor(); }
    void GetFileDialogDescriptionForAllExportImageFileTypes(std::string& out);
    // Asks for a file to import; false on Cancel or an unsupported extension
    // (warning text 488).
    bool ImportFileDialog();
    void ConsiderImportingFile(const char* name) { FileBeingImported = name ? name : ""; }
    std::string GetFileBeingImported() const { return FileBeingImported; }
    void DoImportFile() {}

    // --- Object import (TVX_IOManager_Import.cpp) ---
    // Adds the OBJ file as a new, current object; false (scene unchanged)
    // when it cannot be read.
    virtual bool ImportObject(const char* path);
    // Gives the object a new mesh read from the file (its old mesh deleted
    // only once the file was read). `noInternalNames` false: groups come
    // from "InternalName:" comment lines. False, with the object unchanged,
    // when the file cannot be read (the reader's warning covers a file
    // without vertices).
    bool LoadObject(const char* path, TVX_Object* object, bool noInternalNames);
    // Adds the character (CR2 or CRZ) as a new, current object with the
    // import options ImportMorphs and ImportMaps; the figure keeps its own
    // geometry. False (scene unchanged) when it cannot be imported.
    bool ImportCR2File(const char* path);
    // Applies the import options to the current object's mesh; `keepGeometry`
    // skips the flips, centring and scaling (a figure keeps its own).
    void SetupMeshAfterImport(bool keepGeometry, bool importMaps) override;
    void SetupBuiltMesh() override;
    // The file's positions minus the current mesh's as a new morph named
    // after the file; null, after a box, when there is no current mesh, the
    // file cannot be read, or has fewer vertices (or more, and the user
    // declines).
    TVX_Morph* ImportMorph(const char* path);

    // --- Object export (TVX_IOManager_ObjectExport.cpp) ---
    // The object's mesh as OBJ with the export options (one file per polygon
    // group with ExportGroupsAsSeparateFiles); false when it was not written.
    bool ExportOneObject(TVX_Object* object, const char* path);
    // Each highlighted object (every object when none is) through its own
    // save dialog, under a busy cursor; without objects warning text 1753 and
    // false. False when a chosen file was not written.
    bool ExportObject();

    // --- Image maps (TVX_IOManager_Maps.cpp) ---
    // Every image file goes through a temporary file that replaces the old
    // one only once it was written completely (the image writer's own: what
    // is shown names the chosen file). Each file written prints "Exported the
    // image file %s".
    // Composites the layers and writes the map; false when it could not be written.
    bool SaveMap(TKZMMaterialMapSource* map, const char* path, bool deleteFirst);
    // A save dialog (the map's name suggested), then SaveMap; the map takes
    // the file's name and path. False on Cancel, a No to overwriting, or a
    // failed write (error box).
    bool SaveMapToFileWithPrompt(TKZMMaterialMapSource* map, bool deleteFirst);
    // SaveMapToFileWithPrompt for every map in tree order (highlighted ones
    // only when asked), stopping at the first that is not saved; prints
    // "Exported %d image maps".
    void SaveProjectMaps(bool highlightedOnly);
    // The map with its layers composited, through a save dialog; every
    // channel bound to it names the new file. Text 1020 when it cannot be written.
    void ExportMap(TKZMMaterialMapSource* map) override;
    // The map's image of the current paint layer; text 1633 when it has none.
    void ExportMapCurrentLayer(TKZMMaterialMapSource* map) override;
    // A new map from the file (an open dialog when `path` is null), named
    // uniquely (text 1221 when renamed), highlighted alone; null, with no map
    // left behind, when the file cannot be read or the dialog is cancelled.
    TKZMMaterialMapSource* ImportImageMap(const char* path) override;
    // The file into the map's image of the current paint layer (with undo
    // when it exists), resized to the map; null when nothing was imported.
    TKZMMaterialMapSource* ImportMapIntoCurrentLayer(TKZMMaterialMapSource* map, const char* path) override;
    // The map's own image from the file; its layers stay. False when the file cannot be read.
    bool ReplaceMap(TKZMMaterialMapSource* map, const char* path);
    // The suggested file name of a map: its name when that ends in an export
    // extension, else the name and ".PNG".
    std::string SuggestedMapFileName(TKZMMaterialMapSource* map) const;
    // A chosen path without an export extension gets ".PNG" (asking before
    // overwriting an existing file); false on No.
    bool CompleteExportPath(std::string& path);
    // The position of the extension in ImageExportTypes (ignoring case); -1 when none.
    int FindExportType(const std::string& extension) const;

    // --- Brush image and brush shape (TVX_IOManager_Brushes.cpp) ---
    // The manager keeps what it loaded last and hands it to the brush-tile
    // and brush-shape managers (TVX_CallSetBrushImage, TVX_CallSetBrushShape).
    // The brush image (4 bytes per pixel, pixels of alpha 0 made black) from a
    // file; false, and no brush image, when the file is missing or unreadable
    // (the empty path clears it).
    bool LoadBrushFromFile(const char* path);
    // False at once for a missing file; an unreadable one warns (text 1021).
    bool LoadBrushTexture(const char* path);
    // A copy of the map (the map source's mask as alpha when it has its
    // size); the aspect stays as the last file left it.
    void LoadBrushImageFromMaterialMap(TKZMMaterialMapSource* map);
    void LoadBrushImageFromImageMap(TKZMImageMap* map);
    // The shape: each pixel (r + g + b) / 3 of the file; false with text
    // 1016 when it cannot be read (the old shape stays).
    bool LoadBrushShapeFromFile(const char* path);
    // The map as grey, times its mask / 255 when the mask has its size.
    void LoadBrushShapeFromMaterialMap(TKZMMaterialMapSource* map);
    // The shape's texture and outline mask, handed on with the shape.
    void AfterLoadBrushShape();

    TKZMImageMap* BrushImage() { return brushImage.get(); }   // 4 bytes per pixel
    bool HasBrushImage = false;
    float BrushImageAspect = 1.0f;                            // width / height of the last file
    TKZMImageMap* BrushShape() { return brushShape.get(); }   // 1 byte per pixel
    TKZMImageMap* OutlineMask() { return outlineMask.get(); } // 255 inside the tip's outline

    // --- Character and pose files of the current object (TVX_IOManager_Characters.cpp) ---
    // Each works on the object manager's current object and its mesh, with
    // this manager's options; without one the called writer's warning.
    // The write-back command: questions, dialogs, then the copy of the
    // character with the morphs (ExportMorphs, CR2AutoRig, CR2SaveNewOBJ,
    // CR2SetupFullBodyMorphs), in and updating the application's ExportPath.
    bool ExportCR2();
    // The same without questions: `source` read, `output` written.
    bool InjectMorphsIntoCR2File(const char* source, const char* output);
    // The current morph as a MOR pose file with the dial `channelName`.
    bool ExportMORFile(const char* path, const char* channelName, bool hidden);
    // Every material of the current mesh as a MAT pose file.
    bool ExportMATFile(const char* path);
    // Sculpted-prim maps of the current or highlighted objects, doubled in
    // size with SculptedPrimDoubleSize, offered under the filter of every
    // image export type.
    bool ExportSculptedPrim();

    // --- Set files of the current mesh (TVX_IOManager_Sets.cpp) ---
    // Written through a temporary file (text 1020 when that fails, else
    // "Exported the selection set file %s", "... morph set ...", "... display
    // group set ..." naming the file as written). Every reader wants both
    // count lines before any block (a file without them is refused) and
    // every block whole: a file that ends inside a block, or with the header
    // line of one, is refused with the warning "The set file "%s" is
    // incomplete, perhaps cut short; it was not imported.". A reader reads
    // into copies, checks every item against the mesh and only then changes
    // the mesh; a refusal leaves everything as it was. (Set files mark no
    // end: a file of counts alone is an empty set.)
    void ExportSelectionSet(const char* path);
    void ExportMorphSet(const char* path);
    void ExportLayerSet(const char* path);
    // A vertex count that differs refuses (text 1036); a polygon count that
    // differs warns (1037) and goes on. Without `merge` the mesh's
    // selections are replaced. False, after a warning, when nothing was read.
    bool ImportSelectionSet(const char* path, bool merge);
    // As for selections, with texts 1038 and 1039.
    bool ImportMorphSet(const char* path, bool merge);
    // A polygon count that differs refuses (text 1035); a vertex count that
    // differs warns and goes on. The k-th "layer" block sets display group k.
    // False, after a warning, when nothing was read.
    bool ImportLayerSet(const char* path);

    // --- Project file (TVX_IOManager_Project.cpp) ---
    // The header, "{" and the body at depth 1; the caller closes the block.
    // False when a write failed.
    bool SaveToStream_Text(FILE* file, bool flag) override;
    // One top-level line; blocks are read to their end. True for a known key.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* command, const char* parameter) override;

    // --- Project commands (TVX_IOManager_Project.cpp) ---
    // Asks text 388 when the scene holds anything, then an empty project.
    void NewProject();
    // To ProjectFileName when it names a file that is no auto-save, else as SaveProjectAs.
    void SaveProject();
    void SaveProjectAs();
    // Writes the project safely. False, with the old file untouched and a
    // warning naming the cause, when the file could not be written.
    bool SaveProject_v2(const char* path, bool setAsCurrent);
    // Asks text 381 when the scene holds anything, then the open dialog.
    void LoadProject();
    // LoadProject's question, then LoadProjectFromFile (files dropped on the window).
    bool ConfirmAndLoadProject(const char* path);
    // Replaces the project by the file's. False when the file cannot be
    // opened, is no project file or is broken; the scene is then as it was
    // before the call (the same objects, maps, layers, unions, display
    // groups, presets, settings, viewports, undo journal and search paths; no
    // question asked) and one warning line names the file, with the cause
    // when it is more than damage (a map size no map can have, a line too
    // long, memory); no box is shown. The warnings of the readers of the
    // file's items are shown only when the file is taken. The viewports come back with
    // the layout the file holds (which viewport is maximized and current),
    // not the full-window main viewport a new project starts with.
    bool LoadProjectFromFile(const char* path);
    // Reads the file into the current (new) project, then SetupAfterLoad.
    // False when it cannot be opened, its first line is not accepted, or it
    // is damaged (cut short, a broken block); what was read stays.
    bool LoadProject_v2(const char* path);
    void SetupAfterLoad() override;
    void SetupAfterBuild(TVX_Object* built) override;
    void AfterLoadOrNewProject();
    // The first line of a file of that name is a project's.
    static bool IsProjectFile(const char* path);
    // Is there anything a new project would discard?
    bool SceneHoldsAnything();

    // --- Fields ---
    std::string FileBeingImported;
    std::map<std::string, eImportExportType> ExtensionTypes;
    KZMList<ImportExportInfo*> ImageExportTypes;  // owned
    KZMList<ImportExportInfo*> ImageImportTypes;  // owned
    KZMList<ImportExportInfo*> ExportTypes;       // owned
    KZMList<ImportExportInfo*> ImportTypes;       // owned
    KZMList<ImportExportInfo*> AllImportTypes;    // not owned: ImportTypes, then ImageImportTypes
    std::string ProjectFileName;
    std::string CurrentBrushTextureName;  // the brush loaders' current brush image (path or map name)
    bool ExportVerticesOnly = false;
    bool ExportGroups = true;
    bool ExportGroupsAsSeparateFiles = false;
    bool ExportChangedGroups = true;
    bool ExportMorphs = true;
    bool ImportAsReferenceObject = false;
    bool UseInternalNameforGroups = false;
    bool ScaleOnImport = false;
    bool FlipNormalsOnImport = false;
    bool FlipUVsHorizontallyOnImport = false;
    bool FlipUVsVerticallyOnImport = false;
    float ScaleFactor = 1.0f;
    bool CenterOnImport = false;
    bool WeldOnImport = false;
    bool ImportMaps = true;
    bool ImportMorphs = false;
    bool MergeSelectionSets = true;
    bool MergeMorphSets = true;
    bool CR2AutoRig = false;
    bool CR2SaveNewOBJ = false;
    bool CR2SetupFullBodyMorphs = true;
    bool SculptedPrimDoubleSize = true;

    // The settings of the floors above while none of them answers (TVX_IOHooks.h).
    TVX_ProjectHostSettings HostSettings;
    TVX_TilingState HostTiling;  // the brush tiling while no brush-tile manager answers
    // A new project resets the host settings this manager stands in for.
    void UseDefaultSettings() override;

    // Viewport 0..3 of the viewport manager, else the stand-ins this manager
    // keeps while there is none; null outside 0..3.
    TVX_Viewport* GetViewport(int index);

private:
    // SetupMeshAfterImport; `fresh`: the mesh comes straight from the
    // after-build sequence (its normals are those of its positions as read),
    // so its normals are made again only when an option or the resolution
    // moved a vertex (TVX_IOManager_Import.cpp).
    void SetupImportedMesh(bool keepGeometry, bool importMaps, bool fresh);
    // SetupAfterLoad; `settled` (null for none), resolved and lit just
    // before, is resolved again (and its normals made) only when the set-up
    // changed what its positions are made of (TVX_IOManager_Project.cpp).
    // Without `settledVisibility` its visible lists, octree and normals are
    // made anew with every other mesh's (which lights it from its lists as
    // they then are), and only the resolution and lighting after that spare it.
    void SetupSceneAfterLoad(TVX_Object* settled, bool settledVisibility = true);
    struct KeptScene;
    // Takes the scene aside for a load (the managers are left empty) and
    // gives it back after a failed one; deleting it deletes what it holds
    // (TVX_IOManager_Project.cpp).
    std::unique_ptr<KeptScene> KeepSceneAside();
    void PutKeptSceneBack(KeptScene& kept);
    // The new project a load reads into, without the full-window switch of
    // the main viewport a new project queues: the file brings its own layout.
    void CreateProjectToLoadInto();
    // This manager's character write-back options.
    TVX_CR2WriteBackOptions CR2WriteBackOptions() const;
    // The project's writer and reader of the settings keys (TVX_IOManager_Project.cpp).
    void WriteSettingsKeys(FILE* file, const TVX_ProjectHostSettings& host);
    bool ConsiderSettingsKey(const char* command, const char* parameter, TVX_ProjectHostSettings& host);
    bool AskForMapExportPath(TKZMMaterialMapSource* map, std::string& path, const std::string& suggested);
    // The export dialog with the suggested name; a known extension sets the
    // map's file format, another is completed. False on Cancel or a No.
    bool ChooseMapExportPath(TKZMMaterialMapSource* map, std::string& path);
    // Writes the project to an open file; false when a write failed. Without
    // `withScene` only the settings, the viewports and the presets: no
    // display groups, map layers, maps, objects or unions.
    bool WriteProject(FILE* file, bool withScene = true);
    bool WriteProjectBody(FILE* file, bool withScene);
    // Reads an open project file (first line already checked); false when it is damaged.
    bool ReadProject(FILE* file);
    // ReadProject with the floors' host settings gathered before and handed over after.
    bool ReadProjectWithHostSettings(FILE* file);

    bool viewportConfigurationRead = false;  // the file set "ViewportConfiguration"
    bool readingHostSettings = false;        // host settings gathered for the current load
    TVX_ProjectHostSettings loadingHost;     // what the load read so far
    int viewportsMarkedCurrent = -1;         // the highest viewport whose block said "Current"
    std::string pendingMapFolder;            // the "mapFolder" key before the next "map" block
    std::string refusalCause;                // why the last ReadProject refused its file; empty for plain damage
    std::unique_ptr<TVX_Viewport> standInViewports[4];
    // After a brush image change: command 12016, the viewports and the overlay.
    void AfterBrushImageChange();
    std::unique_ptr<TKZMImageMap> brushImage;
    std::unique_ptr<TKZMImageMap> brushShape;
    std::unique_ptr<TKZMImageMap> outlineMask;
};

// The hub's import/export manager; null while there is none.
TVX_IOManager* TVX_IO();

// Registers the import/export manager's factory in its hub slot.
void TVX_InstallIOManager();
