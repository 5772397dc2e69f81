/*
 * Carries out the 11000 range: projects, imports, exports, image maps, brush files and the save
 * reminder. The handler at the end switches on the id and either calls the IO or map manager
 * directly or goes through a helper above it. File names come from the import and export windows,
 * from a dialog, or from the text of a drop event. Work that has to follow an import is pushed as
 * further commands, so it runs in a later drain, after the import has finished. Opening, starting
 * and saving a project also start the stopwatch that the save reminder reads.
 */
#include "commands/TVX_FileCommands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjWriter.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

// One state for the whole process: the project commands start its project watch, and SaveReminder
// reads that watch and resets the reminder one.
TVX_SaveReminderState& TVX_SaveReminder()
{
    static TVX_SaveReminderState state;
    return state;
}

// Swaps a trailing MOR, in any case, for REM, or else appends _REM: "out/SmileMOR.pz2" gives
// "out/SmileREM.pz2", and "out/Smile.pz2" gives "out/Smile_REM.pz2".
std::string TVX_MORCompanionFileName(const std::string& exportFile)
{
    const size_t dot = exportFile.rfind('.');
    const size_t slash = exportFile.find_last_of('/');
    // A dot counts only after the last slash, so the one in "my.files/Smile" belongs to the folder
    // and starts no extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string base = hasExtension ? exportFile.substr(0, dot) : exportFile;
    const std::string extension = hasExtension ? exportFile.substr(dot + 1) : std::string();
    // The base must be longer than the three letters, so a bare "MOR.pz2" becomes "MOR_REM.pz2".
    if (base.size() > 3 && KZMstrcmpi(base.substr(base.size() - 3).c_str(), "MOR") == 0)
        base.replace(base.size() - 3, 3, "REM");
    else
        base += "_REM";
    return base + "." + extension;
}

namespace files {

// Null while there is no hub, so each use has to be guarded.
TVX_IOManager* IO() { return TVX_Hub() ? TVX_Hub()->IOManager() : nullptr; }
TVX_MapManager* Maps() { return TVX_Hub() ? TVX_Hub()->MapManager() : nullptr; }

std::string ImportFileName()
{
    // An installed window hook decides the name, even if it returns an empty one; the manager's
    // file is asked for only without the hook.
    if (TVX_FrontEnd().ImportWindowFileName.IsInstalled()) return TVX_FrontEnd().ImportWindowFileName();
    return IO() ? IO()->GetFileBeingImported() : std::string();
}

std::string ExportFileName() { return TVX_FrontEnd().ExportWindowFileName(); }

TVX_Mesh* CurrentMesh() { return TVX_Objects() ? TVX_Objects()->GetCurrentMesh() : nullptr; }

void RestartProjectStopwatch()
{
    TVX_SaveReminder().project.Start();
}

// The splash of the start stays until the user starts working; an opened
// project is work, and the splash would sit on top of it.
void HideSplashOverProject() { KZMEvents_PushEvent(12024); }

// An import that fails queues nothing after it; a file that cannot be
// opened says so before the reader is asked.
bool ImportThen(const std::string& path, bool (*import)(TVX_IOManager&, const char*), std::initializer_list<int> followUps)
{
    // The import is a plain function pointer, so the lambdas passed in cannot capture and get the
    // manager as a parameter instead.
    TVX_IOManager* io = IO();
    if (!io) return false;
    if (!OS.FileExists(path.c_str())) {
        OS.WarningMessage(Lang.GetText(1021), path.c_str());
        return false;
    }
    if (!import(*io, path.c_str())) return false;
    // Queued in list order: a successful 11005 pushes 7022 and then 12016.
    for (int command : followUps) KZMEvents_PushEvent(command);
    return true;
}

// Highlighted image maps of the map tree, in tree order.
std::vector<TKZMMaterialMapSource*> HighlightedMaps()
{
    std::vector<TKZMMaterialMapSource*> maps;
    TVX_MapManager* manager = Maps();
    if (!manager || !manager->GetMapTree()) return maps;
    // The pointers are gathered first, so callers export from the vector and not while stepping
    // through the tree's queue.
    for (auto queue = manager->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(1); !queue.IsEmpty(); queue++)
        maps.push_back(queue.Front());
    return maps;
}

bool LoadBrushFile(bool shapes)
{
    TVX_IOManager* io = IO();
    if (!io || !App) return false;
    std::string wildcard;
    io->GetFileDialogDescriptionForAllImportImageFileTypes(wildcard);
    std::string path;
    // Cancelling the dialog answers false and leaves the brush library as it is; the library is
    // hidden only after a file was passed on.
    if (!OS.ExecuteOpenFileDialogMultipleTypes(path, App->ImagesPath, wildcard.c_str(), "", true, nullptr)) return false;
    if (shapes)
        TVX_FrontEnd().LoadBrushShape(path);
    else
        TVX_FrontEnd().LoadBrushTexture(path);
    TVX_FrontEnd().HideBrushLibrary(shapes);
    return true;
}

// 11004: loads the start-up project on its fourth run, three drains after
// start-up queued it (the window is then laid out and drawn once).
bool LoadStartupProject(KZMEvent* event)
{
    // The first parameter counts the earlier runs: events carrying 0, 1 and 2 each push a new
    // event with one more, and the event carrying 3 goes on to load. The old event cannot be
    // pushed again because the drain frees it.
    if (event->intParams[0] <= 2) {
        auto* next = new KZMEvent(11004);
        next->intParams[0] = event->intParams[0] + 1;
        KZMEvents_PushEvent(next);
        return true;
    }
    if (!App || !IO()) return false;
    const std::string defaultPath = OS.GetMainPath() + "data/Default.tarvix";
    // Compared without regard to case. The result decides whether the setting can prevent loading,
    // whether the load is announced, whether worker defaults and framing are applied, and whether
    // the project keeps its file name.
    const bool isDefault = KZMstrcmpi(App->StartupProjectPath.c_str(), defaultPath.c_str()) == 0;
    // A project given on the command line is opened whatever the setting.
    if (!App->LoadDefaultProject && isDefault) return true;
    // An installation without its default project starts empty, silently.
    const bool exists = OS.FileExists(App->StartupProjectPath.c_str());
    // The user's own project says that it loads, as File > Open Project does.
    if (exists && !isDefault) OS.PrintMessage(TVX_FormatText(1092), App->StartupProjectPath.c_str());
    // The file test comes first, so a missing project is never handed to the loader. A missing or
    // failed project still reaches the check of the current object below.
    if (exists && IO()->LoadProjectFromFile(App->StartupProjectPath.c_str())) {
        if (isDefault) {
            App->GetWorkerManager()->UseDefaultSettings();
            TVX_Object* current = TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr;
            for (int i = 0; i < 4; ++i)
                if (TVX_Viewport* viewport = IO()->GetViewport(i)) viewport->FrameView(current, TVX_Framing_All);
        }
        TVX_CallCleanNavigationStacks();
        if (TVX_SymmetryManager* symmetry = App->GetWorkerManager()->SymmetryManager())
            symmetry->OnSymmetrySettingsChanged(true);
        // The default project is a starting point that Save must never write
        // over; a project named on the command line is the user's own, and
        // Save writes it back as after Open.
        if (isDefault) IO()->ProjectFileName.clear();
        RestartProjectStopwatch();
        HideSplashOverProject();
    }
    // Looked up afresh, since loading may have replaced the objects. The answer is true only if
    // there is now a current object with a mesh, whether or not a project was loaded.
    TVX_Object* current = TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr;
    if (current && current->GetMesh()) {
        TVX_Objects()->OnShapeChanged(true, true, true);
        return true;
    }
    return false;
}

// The first word of a drop description, and the rest.
bool IsMapDrop(const char* text, uint32_t& mapID)
{
    // "map 57" answers true and sets mapID to 57; for "brick.png" the answer is false and mapID
    // keeps its value. The text must not be null, which both callers check first.
    std::string word, rest;
    GetCommandAndParameter(text, word, rest);
    if (KZMstrcmpi(word.c_str(), "map") != 0) return false;
    mapID = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    return true;
}

void InvalidateMeshForChannel(TVX_Mesh* mesh, const char* channelName)
{
    // Only these two channel names take the object-space invalidation; any other name invalidates
    // just the display lists of the octree nodes.
    const bool subD = KZMstrcmpi(channelName, "Bump") == 0 || KZMstrcmpi(channelName, "Displacement") == 0;
    if (subD)
        mesh->InvalidateAllInOSpace();
    else
        mesh->InvalidateAllOctreeNodeDisplayLists();
}

// 11010: a map or an image file dropped on a material channel.
bool DropOnChannel(KZMEvent* event)
{
    const char* dropped = event->GetStringParameter(0);
    if (!dropped) return true;
    uint32_t mapID = 0;
    if (IsMapDrop(dropped, mapID)) {
        // A map from the tree needs no import, so 13007 does the assignment. It gets the three ids
        // of this event in the same slots and the map's id in the fourth.
        auto* assign = new KZMEvent(13007);
        for (int k = 0; k < 3; ++k) assign->idParams[k] = event->idParams[k];
        assign->idParams[3] = mapID;
        KZMEvents_PushEvent(assign);
        return true;
    }
    // Events carry ids and not pointers, because the things may be deleted while the event waits.
    // If one of the three is gone, the file is not imported and only the redraw is asked for.
    auto* channel = GetThingyFromID<TKZMMaterialChannel>(event->idParams[0]);
    auto* mesh = GetThingyFromID<TVX_Mesh>(event->idParams[1]);
    auto* material = GetThingyFromID<TKZMMaterial>(event->idParams[2]);
    if (channel && mesh && material && IO() && Maps()) {
        if (TKZMMaterialMapSource* source = IO()->ImportImageMap(dropped)) {
            Maps()->AssignMapToMaterialChannel(mesh, source, material, channel->GetName());
            // Invalidated after the assignment, and only when the import delivered a map; a failed
            // import leaves the mesh and its channel untouched.
            InvalidateMeshForChannel(mesh, channel->GetName());
            KZMEvents_PushEvent(7033);
        }
    }
    TVX_CallPostRedisplay();
    return true;
}

// 11011: an image file dropped on a map entry replaces its image.
bool DropOnMap(KZMEvent* event)
{
    const char* dropped = event->GetStringParameter(0);
    uint32_t mapID = 0;
    // A map entry dropped on another entry changes nothing; the null test has to stay in front of
    // IsMapDrop.
    if (dropped && !IsMapDrop(dropped, mapID) && OS.FileExists(dropped) && IO()) {
        if (auto* source = GetThingyFromID<TKZMMaterialMapSource>(event->idParams[0]))
            IO()->ReplaceMap(source, dropped);
        else
            IO()->ImportImageMap(dropped);
    }
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(12018);
    TVX_CallPostRedisplay();
    return true;
}

void ExportOneObject(TVX_Object* object, const std::string& path)
{
    if (TVX_IOManager* io = IO()) io->ExportOneObject(object, path.c_str());
}

// 11021: the current object, or each highlighted one through its own dialog.
bool ExportOBJ()
{
    const std::string file = ExportFileName();
    // The export window gives this marker in place of a file name when each highlighted object is
    // to get a file of its own.
    if (KZMstrcmpi(file.c_str(), "<MULTIPLE>") != 0) {
        ExportOneObject(TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr, file);
        return true;
    }
    if (!TVX_Objects() || !App) return true;
    for (auto queue = TVX_Objects()->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        if (!object->MultiSelected()) continue;
        std::string path;
        // Cancelling one dialog skips that object only; the loop goes on with the next.
        if (!OS.ExecuteSaveFileDialog(path, App->ExportPath, "Object Files", "OBJ", object->GetName(), true)) continue;
        ExportOneObject(object, path);
    }
    return true;
}

// 11028: the pose file that applies the morph, and its companion that removes it.
bool ExportMOR()
{
    TVX_IOManager* io = IO();
    if (!io) return false;
    const std::string file = ExportFileName();
    const std::string morph = TVX_FrontEnd().ExportWindowMorphName();
    // The last argument tells the two files apart: false writes the one that applies the morph,
    // true the one that removes it.
    io->ExportMORFile(file.c_str(), morph.c_str(), false);
    const std::string companion = TVX_MORCompanionFileName(file);
    // Declining to overwrite keeps the old companion, but the main file is already written by
    // then, so the command still counts as performed.
    if (OS.FileExists(companion.c_str()) && !OS.MessageYesNo(Lang.GetText(1047), companion.c_str())) return true;
    io->ExportMORFile(companion.c_str(), morph.c_str(), true);
    return true;
}

// 11030: morphs injected into a copy of the character's original CR2 file.
bool ExportCR2()
{
    TVX_Object* object = TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr;
    if (!object || !App || !IO()) return false;
    // A copy, so choosing another file below does not change the name stored in the object.
    std::string original = object->FileName;
    // The name must be longer than the extension: "Figure.cr2" qualifies, while ".cr2" alone does
    // not and leads to the dialog.
    const bool isCR2 = original.size() > 4 && KZMstrcmpi(original.substr(original.size() - 4).c_str(), ".CR2") == 0;
    if (!isCR2) {
        OS.Message("%s", Lang.GetText(1048));
        if (!OS.ExecuteOpenFileDialog(original, App->ExportPath, "CR2 Files", "CR2", "", true)) return false;
    } else if (!App->LocateFile(original, true, nullptr)) {
        return false;
    }
    const std::string file = ExportFileName();
    OS.PrintMessage(Lang.GetText(1049), file.c_str());
    // Printed after the search or dialog, so it names the file the morphs are really injected
    // into.
    OS.PrintMessage(Lang.GetText(1050), original.c_str());
    IO()->InjectMorphsIntoCR2File(original.c_str(), file.c_str());
    return true;
}

bool SaveReminder()
{
    TVX_SaveReminderState& reminder = TVX_SaveReminder();
    // The watch is read as seconds: 900 gives 15 minutes and text 1258, while 600 gives exactly 10
    // and still text 1055.
    const float minutes = static_cast<float>(reminder.project.Read() / 60.0);
    OS.WarningMessage(Lang.GetText(minutes > 10.0f ? 1258 : 1055), minutes);
    // Only the reminder watch is reset. The project watch is left alone, so a later reminder tells
    // the whole time and not the time since this one.
    reminder.reminder.Stop();
    reminder.reminder.SetTime(0);
    return true;
}

bool NeedsCurrentMesh()
{
    // For commands that are pointless without a mesh; the warning is given here, so callers just
    // return false.
    if (CurrentMesh()) return true;
    TVX_Application::WarningNoCurrentObject(true);
    return false;
}

}  // namespace files

bool TVX_Events_FileIOCB(KZMEvent* event)
{
    using namespace files;
    // Either manager can be null. The cases that call one directly then do nothing and still
    // answer true, whereas the imports through ImportThen answer false.
    TVX_IOManager* io = IO();
    TVX_MapManager* maps = Maps();
    switch (event->GetCommand()) {
    case 11001: return LoadBrushFile(false);
    case 11002: return LoadBrushFile(true);
    case 11003:
        if (io) io->LoadProject();
        RestartProjectStopwatch();
        HideSplashOverProject();
        return true;
    case 11004: return LoadStartupProject(event);
    case 11005:
        return ImportThen(ImportFileName(), [](TVX_IOManager& m, const char* p) { return m.ImportCR2File(p); },
                          {7022, 12016});
    case 11006: {
        // Kept in a local so that the message and the import use the same name.
        const std::string path = ImportFileName();
        OS.PrintMessage(Lang.GetText(1097), path.c_str());
        return ImportThen(path, [](TVX_IOManager& m, const char* p) { return m.ImportObject(p); }, {7022, 12016});
    }
    case 11008:
        if (io) io->NewProject();
        RestartProjectStopwatch();
        return true;
    case 11009:
        if (io) io->ImportImageMap(nullptr);
        return true;
    case 11010: return DropOnChannel(event);
    case 11011: return DropOnMap(event);
    case 11012:
        if (io) io->SaveProject();
        RestartProjectStopwatch();
        return true;
    case 11013:
        if (io) io->SaveProjectAs();
        RestartProjectStopwatch();
        return true;
    case 11014:
        if (io)
            for (TKZMMaterialMapSource* map : HighlightedMaps()) io->ExportMap(map);
        return true;
    case 11015:
        if (io)
            for (TKZMMaterialMapSource* map : HighlightedMaps()) io->ExportMapCurrentLayer(map);
        return true;
    case 11016: {
        // Only the first highlighted map in tree order receives the image. With none highlighted
        // the command ends before a dialog opens.
        std::vector<TKZMMaterialMapSource*> highlighted = HighlightedMaps();
        if (!io || !App || highlighted.empty()) return true;
        std::string wildcard, path;
        io->GetFileDialogDescriptionForAllImportImageFileTypes(wildcard);
        if (OS.ExecuteOpenFileDialogMultipleTypes(path, App->ImagesPath, wildcard.c_str(), "", true, nullptr))
            io->ImportMapIntoCurrentLayer(highlighted.front(), path.c_str());
        return true;
    }
    case 11017:
        if (maps) maps->CopyImageMap();
        return true;
    case 11018:
        if (maps) maps->PasteImageMap();
        return true;
    case 11019:
        if (maps) maps->PasteNewImageMap();
        return true;
    case 11020:
        // Tested before the manager, so the user is warned about the missing object even when
        // nothing could be saved.
        if (!NeedsCurrentMesh()) return false;
        if (io) io->SaveProjectMaps(false);
        return true;
    case 11021: return ExportOBJ();
    case 11022:
        if (io) io->ExportSelectionSet(ExportFileName().c_str());
        return true;
    case 11023:
        // The merge setting is read from the manager when the import runs, after the file was
        // found to exist.
        return ImportThen(ImportFileName(),
                          [](TVX_IOManager& m, const char* p) { return m.ImportSelectionSet(p, m.MergeSelectionSets); },
                          {12016});
    case 11024:
        if (io) io->ExportMorphSet(ExportFileName().c_str());
        return true;
    case 11025:
        return ImportThen(ImportFileName(),
                          [](TVX_IOManager& m, const char* p) { return m.ImportMorphSet(p, m.MergeMorphSets); },
                          {12016});
    case 11026:
        if (io) io->ExportLayerSet(ExportFileName().c_str());
        return true;
    case 11027:
        // The empty list means that a layer set import queues no command after it.
        return ImportThen(ImportFileName(), [](TVX_IOManager& m, const char* p) { return m.ImportLayerSet(p); }, {});
    case 11028: return ExportMOR();
    case 11029:
        if (io) io->ExportMATFile(ExportFileName().c_str());
        return true;
    case 11030: return ExportCR2();
    case 11031: return SaveReminder();
    case 11032: TVX_FrontEnd().ExecuteImportWindow(""); return true;
    case 11033:
        if (!NeedsCurrentMesh()) return false;
        TVX_FrontEnd().ExecuteExportWindow();
        return true;
    // Reached by 11000 and 11007, which are registered with the range but have no case.
    default: return false;
    }
}
