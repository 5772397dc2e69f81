/*
 * Keeps the tables of file types the program can import and export, and answers from them which
 * type a file name has, what a file dialog offers and which type is currently chosen. The typed
 * lists own their records, while AllImportTypes borrows those of the two import lists, and
 * ExtensionTypes maps lower-case extensions to types. The constructor fills the tables; each
 * list's cursor then marks its current entry. ImportFileDialog leaves the chosen path in
 * FileBeingImported and the cursor on its type, where ImportRequiresDialog and the import pick it
 * up. TVX_InstallIOManager registers the manager and connects the texture import hooks.
 */
#include "io/TVX_IOManager.h"

#include "mesh/TKZMImageMap.h"

#include <algorithm>
#include <cctype>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_SceneHooks.h"

// Index of the entry a file dialog lists first, counted in whichever list that dialog is built
// from; -1 means no preference.
int CurrentIndexForMultiFileDialog = -1;

namespace io_manager_detail {

// The record is allocated with new and belongs to the typed list it is appended to, until
// DeleteRecords frees it.
ImportExportInfo* Record(eImportExportType type, const char* extension, const char* shortName,
                         const char* description, bool dialog)
{
    return new ImportExportInfo{type, extension, shortName, description, dialog};
}

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void DeleteRecords(KZMList<ImportExportInfo*>& list)
{
    for (ImportExportInfo* record : list.items) delete record;
    list.Clear();
}

// The current index of a typed list after it was filled.
void ResetCursor(KZMList<ImportExportInfo*>& list) { list.cursorIndex = list.IsEmpty() ? -1 : 0; }

}  // namespace io_manager_detail

TVX_IOManager::TVX_IOManager()
{
    SetName("%s", "TVX_IOManager");
    InitializeImportExportTypes();
    brushImage = std::make_unique<TKZMImageMap>();
    brushShape = std::make_unique<TKZMImageMap>();
    outlineMask = std::make_unique<TKZMImageMap>();
}

TVX_IOManager::~TVX_IOManager()
{
    AllImportTypes.Clear();  // the same records as the typed lists
    io_manager_detail::DeleteRecords(ImageExportTypes);
    io_manager_detail::DeleteRecords(ImageImportTypes);
    io_manager_detail::DeleteRecords(ExportTypes);
    io_manager_detail::DeleteRecords(ImportTypes);
}

// Resets the project settings kept here while no higher manager supplies them. The two symmetry
// flags are carried into the fresh record before it replaces the old one, since they outlive a new
// project.
void TVX_IOManager::UseDefaultSettings()
{
    // Only the stand-in values: the import/export options are kept across projects.
    if (TVX_ProjectHostSettingsInstalled()) return;
    TVX_ProjectHostSettings fresh;
    fresh.UseSymmetry = HostSettings.UseSymmetry;
    fresh.FlipSymmetry = HostSettings.FlipSymmetry;
    HostSettings = fresh;
}

void TVX_IOManager::InitializeImportExportTypes()
{
    using io_manager_detail::Record;
    // Running this again is allowed: the old records are freed first, and the borrowing list is
    // emptied before them so that it never holds dangling pointers. Record pointers handed out
    // earlier become invalid.
    AllImportTypes.Clear();
    io_manager_detail::DeleteRecords(ImageExportTypes);
    io_manager_detail::DeleteRecords(ImageImportTypes);
    io_manager_detail::DeleteRecords(ExportTypes);
    io_manager_detail::DeleteRecords(ImportTypes);
    ExtensionTypes.clear();

    for (const char* name : {"PNG", "BMP", "JPG", "TGA", "TIF"})
        ImageExportTypes.Append(Record(eImportExportType_ImageMap, name, name, name, false));
    for (const char* name : {"PNG", "BMP", "JPG", "JPEG", "TGA", "TIF", "TIFF"})
        ImageImportTypes.Append(Record(eImportExportType_ImageMap, name, name, name, false));

    // An extension does not identify an export: "PZ2" stands for both MOR and MAT, and "PNG" for a
    // sculpted prim. The current choice is therefore kept as an index into this list.
    ExportTypes.Append(Record(eImportExportType_ImageMap, "MULTIPLE", "Maps", "Image Maps", false));
    ExportTypes.Append(Record(eImportExportType_OBJ, "OBJ", "OBJ", "OBJ File", true));
    ExportTypes.Append(Record(eImportExportType_SculptedPrim, "PNG", "Sculpted Prim", "Sculpted Prim", true));
    ExportTypes.Append(Record(eImportExportType_SelectionSet, "SelSet", "SelSet", "Selection Set", true));
    ExportTypes.Append(Record(eImportExportType_MorphSet, "MorSet", "MorSet", "Morph Set", true));
    ExportTypes.Append(
        Record(eImportExportType_DisplayGroupSet, "DisplayGroupSet", "DisplayGroupSet", "Display Group Set", false));
    ExportTypes.Append(Record(eImportExportType_CR2, "CR2", "CR2", "CR2 File", true));
    ExportTypes.Append(Record(eImportExportType_MOR, "PZ2", "MOR (PZ2)", "MOR Injection File", true));
    ExportTypes.Append(Record(eImportExportType_MAT, "PZ2", "MAT (PZ2)", "MAT Injection File", true));

    ImportTypes.Append(Record(eImportExportType_OBJ, "OBJ", "OBJ", "OBJ File", true));
    ImportTypes.Append(Record(eImportExportType_SelectionSet, "SelSet", "SelSet", "Selection Set", true));
    ImportTypes.Append(Record(eImportExportType_MorphSet, "MorSet", "MorSet", "Morph Set", true));
    ImportTypes.Append(
        Record(eImportExportType_DisplayGroupSet, "DisplayGroupSet", "DisplayGroupSet", "Display Group Set", false));
    ImportTypes.Append(Record(eImportExportType_CR2, "CR2", "CR2", "CR2 File", true));
    ImportTypes.Append(Record(eImportExportType_CR2, "CRZ", "CRZ", "CRZ File", true));
    // A compressed OBJ file: its own record, so the file dialog's filter, a
    // drop on a viewport and the import panel's header know it.
    ImportTypes.Append(Record(eImportExportType_OBJ, "OBJZ", "OBJZ", "OBJZ File", true));

    // ImportTypes must go in first and in order: ImportFileDialog uses a position in the combined
    // list directly as a position in ImportTypes.
    for (ImportExportInfo* record : ImportTypes.items) AllImportTypes.Append(record);
    for (ImportExportInfo* record : ImageImportTypes.items) AllImportTypes.Append(record);

    ExtensionTypes["obj"] = eImportExportType_OBJ;
    ExtensionTypes["objz"] = eImportExportType_OBJ;
    ExtensionTypes["selset"] = eImportExportType_SelectionSet;
    ExtensionTypes["morset"] = eImportExportType_MorphSet;
    ExtensionTypes["displaygroupset"] = eImportExportType_DisplayGroupSet;
    ExtensionTypes["cr2"] = eImportExportType_CR2;
    ExtensionTypes["crz"] = eImportExportType_CR2;
    // Needs ImageImportTypes already filled. Keys are stored in lower case, "JPEG" as "jpeg",
    // because GetImportExportTypeFromFileName lowers the extension before its lookup.
    for (ImportExportInfo* record : ImageImportTypes.items)
        ExtensionTypes[io_manager_detail::Lower(record->extension)] = eImportExportType_ImageMap;

    io_manager_detail::ResetCursor(ImageExportTypes);
    io_manager_detail::ResetCursor(ImageImportTypes);
    io_manager_detail::ResetCursor(ExportTypes);
    io_manager_detail::ResetCursor(ImportTypes);
}

// Matches the extension ignoring case and returns the first record, still owned by its typed list,
// or null when none fits. A null name counts as empty.
ImportExportInfo* TVX_IOManager::GetImportExportInfoFromFileName(const char* name)
{
    const std::string extension = GetExtensionFromFileName(name ? name : "");
    for (ImportExportInfo* record : AllImportTypes.items)
        if (record && KZMstrcmpi(record->extension.c_str(), extension.c_str()) == 0) return record;
    return nullptr;
}

// Gives the type as an int so that -1 can mean an unknown extension. Both "cr2" and "crz" lead to
// the CR2 type.
int TVX_IOManager::GetImportExportTypeFromFileName(const char* name)
{
    const std::string extension = io_manager_detail::Lower(GetExtensionFromFileName(name ? name : ""));
    const auto found = ExtensionTypes.find(extension);
    return found == ExtensionTypes.end() ? -1 : found->second;
}

// False also when FileBeingImported has no known extension, so a false result does not prove that
// the file can be imported.
bool TVX_IOManager::ImportRequiresDialog()
{
    const ImportExportInfo* record = GetImportExportInfoFromFileName(FileBeingImported.c_str());
    return record && record->dialog;
}

eImportExportType TVX_IOManager::GetCurrentExportType()
{
    // A reference, so a cursor found out of range is repaired in the list itself: it moves to the
    // first entry, or to -1 when the list is empty, and the image map type is then the answer.
    int& index = ExportTypes.cursorIndex;
    if (index >= 0 && index < ExportTypes.Count() && ExportTypes[index]) return ExportTypes[index]->type;
    index = ExportTypes.IsEmpty() ? -1 : 0;
    if (index >= 0 && index < ExportTypes.Count())
        return ExportTypes[index] ? ExportTypes[index]->type : eImportExportType_ImageMap;
    index = -1;
    return eImportExportType_ImageMap;
}

// Builds the filter as pairs of label and pattern, each closed by a bar, with one more bar at the
// end. Image exports without a title give "PNG Files|*.PNG|BMP Files|*.BMP|" and so on to "TIF
// Files|*.TIF||"; a title puts one pair in front that joins all patterns with semicolons.
void TVX_IOManager::GetFileDialogDescription(std::string& out, const KZMList<ImportExportInfo*>& list,
                                             const char* title)
{
    out.clear();
    if (title) {
        out += title;
        out += "|";
        for (const ImportExportInfo* record : list.items) out += "*." + record->extension + ";";
        out += "|";
    }
    const auto entry = [&out](const ImportExportInfo* record) {
        out += record->shortName + " Files|*." + record->extension + "|";
    };
    const int preferred = CurrentIndexForMultiFileDialog;
    // The index is shared by all lists, so it may not fit this one and is then ignored. With 2 on
    // the image exports the order becomes JPG, PNG, BMP, TGA, TIF.
    const bool hasPreferred = preferred >= 0 && preferred < list.Count();
    if (hasPreferred) entry(list[preferred]);
    for (int i = 0; i < list.Count(); ++i)
        if (!hasPreferred || i != preferred) entry(list[i]);
    out += "|";
}

void TVX_IOManager::GetFileDialogDescriptionForAllImportImageFileTypes(std::string& out)
{
    GetFileDialogDescription(out, ImageImportTypes, "All Image Files");
}

void TVX_IOManager::GetFileDialogDescriptionForAllExportImageFileTypes(std::string& out)
{
    GetFileDialogDescription(out, ImageExportTypes, nullptr);
}

bool TVX_IOManager::ImportFileDialog()
{
    // Cleared first, so after a cancelled dialog or an unsupported file no earlier path is left to
    // be imported.
    FileBeingImported.clear();
    std::string filter;
    GetFileDialogDescription(filter, AllImportTypes, "All Supported Files");
    std::string chosen;
    if (!App || !OS.ExecuteOpenFileDialogMultipleTypes(chosen, App->ImportPath, filter.c_str(), "", true, nullptr))
        return false;
    const std::string extension = GetExtensionFromFileName(chosen.c_str());
    for (int p = 0; p < AllImportTypes.Count(); ++p) {
        if (KZMstrcmpi(AllImportTypes[p]->extension.c_str(), extension.c_str()) != 0) continue;
        // ImportTypes fills positions 0 to 6 of the combined list: an OBJZ file sets the cursor to
        // 6, while a PNG at position 7 is an image and sets it to -1.
        ImportTypes.cursorIndex = p < ImportTypes.Count() ? p : -1;
        FileBeingImported = chosen;
        return true;
    }
    OS.WarningMessage(TVX_FormatText(488), extension.c_str());
    return false;
}

// Null while there is no application, no worker manager or no registered manager in it, so callers
// must check the result.
TVX_IOManager* TVX_IO()
{
    TVX_WorkerManager* hub = App ? App->GetWorkerManager() : nullptr;
    return hub ? hub->IOManager() : nullptr;
}

void TVX_InstallIOManager()
{
    TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, TVX_MakeManager<TVX_IOManager>);
    // The maps an imported object's materials name come in through this
    // manager's image import, under its "Import Textures" option.
    TVX_AssignImportImageMap([](const char* path) -> TKZMMaterialMapSource* {
        TVX_IOManager* io = TVX_IO();
        // A null name would open the file dialog: the hook only loads named maps.
        return io && path ? io->ImportImageMap(path) : nullptr;
    });
    TVX_AssignDoImportMaps([] {
        // The manager is looked up at each call rather than captured, so the hook can be installed
        // before it exists. Until then maps count as wanted, though the import hook above returns
        // null for them.
        TVX_IOManager* io = TVX_IO();
        return !io || io->ImportMaps;
    });
}
