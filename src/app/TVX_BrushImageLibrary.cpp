/*
 * Rebuilds the brush image and brush shape trees from folders on disc. One recursive folder walk
 * drives three callbacks that share a cursor to the group being filled: entering a folder adds a
 * group and moves the cursor down, a file adds an entry there, and leaving sorts and moves the
 * cursor back up. The callbacks therefore depend on each entry into a folder being matched by one
 * leave. An entry keeps folder, name and extension apart, and its file path is joined from them on
 * request.
 */
#include "app/TVX_BrushImageLibrary.h"

#include <algorithm>
#include <vector>

#include "app/TVX_Application.h"
#include "core/KZMErrors.h"
#include "core/KZMString.h"
#include "core/TOS.h"

namespace brush_library_detail {

// The image import types of the type registry.
constexpr const char* kImageExtensions[] = {"PNG", "BMP", "JPG", "JPEG", "TGA", "TIF", "TIFF"};

// Expects the extension without its dot and ignores case, so "png" and "PNG" both match.
bool IsImageExtension(const std::string& extension)
{
    for (const char* known : kImageExtensions)
        if (KZMstrcmpi(known, extension.c_str()) == 0) return true;
    return false;
}

bool NameLess(const TVX_Thingy* a, const TVX_Thingy* b) { return KZMstrcmpi(a->GetName(), b->GetName()) < 0; }

// The sort is not stable, so entries whose names differ only in case may end up in either order.
void SortItems(TVX_TreeGroup* group)
{
    std::vector<TVX_Thingy*>& items = group->Items().items;
    std::sort(items.begin(), items.end(), NameLess);
}

// The children are collected first because unlinking them would break the sibling chain being
// walked. They are then linked again one by one in sorted order; names equal but for case keep
// their earlier order.
void SortChildGroups(TVX_TreeGroup* parent)
{
    std::vector<TVX_TreeGroup*> children;
    for (TVX_TreeGroup* child = parent->GetChild(); child; child = child->GetNext()) children.push_back(child);
    std::stable_sort(children.begin(), children.end(), NameLess);
    for (TVX_TreeGroup* child : children) child->Unlink();
    for (TVX_TreeGroup* child : children) parent->LinkChild(child);
}

}  // namespace brush_library_detail

std::string TBrushImageLibraryEntry::GetFilePath() const
{
    if (folder.empty()) return "";
    return folder + GetName() + "." + extension;
}

// For "/data/Images/01-Wood.old/" the slash goes first, then the parent path, then ".old", and at
// last "01-", leaving "Wood". Only the dash in third place is tested, not the digits, so "my-set"
// shows as "set". A null path gives an empty name.
std::string TVX_BrushFolderDisplayName(const char* folderPath)
{
    std::string path = folderPath ? folderPath : "";
    if (!path.empty() && path.back() == '/') path.pop_back();
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    if (name.size() > 3 && name[2] == '-') name.erase(0, 3);
    return name;
}

void TVX_FillBrushLibrary(TVX_TreeGroup* root, const std::string& folder, std::initializer_list<const char*> specials)
{
    if (!root) return;
    // Emptying first makes a repeated call a rebuild instead of an addition.
    root->Empty();
    for (const char* special : specials) {
        auto* entry = new TBrushImageLibraryEntry;
        entry->SetName("%s", special);
        root->AddItem(entry);
    }
    root->SetCollapsed(false);
    TVX_TreeGroup* current = root;
    OS.RecurseFolders(
        "*.*", folder.c_str(), true,
        [&current](const char* path, void*) {
            if (!current) KZMThrowException("cGroup = NULL in UpdateBrushImageLibrary_OnVisitFolder");
            auto* group = new TVX_BrushImageTreeGroup;
            // The name is passed as an argument, so a percent sign in a folder name is not read as
            // a format.
            group->SetName("%s", TVX_BrushFolderDisplayName(path).c_str());
            current->LinkChild(group);
            current = group;
        },
        [&current](const char*, void*) {
            if (!current) return;
            brush_library_detail::SortItems(current);
            TVX_TreeGroup* parent = current->GetParent();
            // The siblings are sorted again after each folder is left, so the last leave puts the
            // complete set in order.
            if (parent) brush_library_detail::SortChildGroups(parent);
            current = parent;
        },
        [&current](const char* path, const char* file, void*) {
            if (!current) KZMThrowException("cGroup = NULL in UpdateBrushImageLibrary_OnVisitFile");
            std::string name = file ? file : "", extension;
            // The last dot splits the name: "bark.v2.PNG" becomes "bark.v2" and "PNG". Files
            // without a dot are skipped.
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos) return;
            extension = name.substr(dot + 1);
            name.erase(dot);
            if (!brush_library_detail::IsImageExtension(extension)) return;
            auto* entry = new TBrushImageLibraryEntry;
            entry->SetName("%s", name.c_str());
            entry->folder = path ? path : "";
            // GetFilePath joins folder and name without a separator, so the slash has to be stored
            // here.
            if (!entry->folder.empty() && entry->folder.back() != '/') entry->folder += '/';
            entry->extension = extension;
            current->AddItem(entry);
        },
        nullptr);
}

void TVX_UpdateBrushImageLibraryFromDisc()
{
    if (!App) return;
    TVX_FillBrushLibrary(App->BrushImages.get(), OS.GetMainPath() + "Images/", {TVX_NoTextureEntry, TVX_LoadTextureEntry});
}

void TVX_UpdateBrushShapesFromDisc()
{
    if (!App) return;
    TVX_FillBrushLibrary(App->BrushShapes.get(), OS.GetMainPath() + "BrushShapes/", {TVX_LoadTextureEntry});
}
