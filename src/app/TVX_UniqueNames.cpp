/*
 * Proposes names for scene items and checks names that a user enters. The scope functions gather
 * the items a name may clash with; the GetUnique functions pass their names to the numbering code,
 * while the IsUnique functions compare against the items directly and can leave out the one being
 * renamed. Maps take a path of their own, because their names are compared without the extension.
 * Copy names, the renaming of whole lists and the test for usable characters need no scope. Scopes
 * are gathered anew on each call, so nothing is cached between a proposal and a later check.
 */
#include "app/TVX_UniqueNames.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Layer.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include <memory>
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// A name with its suffix fits in 255 characters.
constexpr size_t kMaxName = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// `proposed` cut so that it fits with a suffix of `suffixLength` characters.
std::string Fit(const char* proposed, size_t suffixLength)
{
    std::string name = proposed ? proposed : "";
    // Sizes are unsigned, so a suffix longer than the limit must give 0 here and not wrap to a
    // huge value.
    const size_t room = suffixLength < kMaxName ? kMaxName - suffixLength : 0;
    if (name.size() > room) name.resize(room);
    return name;
}

// The position of a name's extension dot: the last '.' after the last '/',
// never the first character; npos for none.
size_t ExtensionDot(const std::string& name)
{
    // One search for both characters settles it: in "maps.v2/skin" the last hit is the slash, so
    // there is no extension, while "skin.png" gives 4.
    const size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || dot == 0 || name[dot] != '.') return std::string::npos;
    return dot;
}

std::string WithoutExtension(const std::string& name)
{
    const size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Case is ignored and a null name is compared as an empty one. `except` is the item being renamed,
// which must not clash with its own name. With no candidates every name is free.
bool NameIsFree(const char* name, TKZMThingy* except, const std::vector<TKZMThingy*>& candidates)
{
    for (TKZMThingy* candidate : candidates)
        if (candidate != except && KZMstrcmpi(candidate->GetName(), name ? name : "") == 0) return false;
    return true;
}

std::vector<std::string> NamesOf(const std::vector<TKZMThingy*>& items)
{
    std::vector<std::string> names;
    for (TKZMThingy* item : items) names.push_back(item->GetName());
    return names;
}

// --- Scopes ---

std::vector<TKZMThingy*> MapScope()
{
    std::vector<TKZMThingy*> maps;
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_MapManager* manager = hub->MapManager())
            for (TKZMMaterialMapSource* map : manager->GetMapList().items) maps.push_back(map);
    return maps;
}

// Groups that are not enabled are left out as well, so their names can be used again.
std::vector<TKZMThingy*> LayerScope()
{
    std::vector<TKZMThingy*> groups;
    TVX_LayerManager* displayGroups = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    if (!displayGroups) return groups;
    // Groups 30 and 31 (hidden and locked polygons) are never candidates.
    for (int i = 0; i < 30; ++i)
        if (TVX_Layer* group = displayGroups->GetDisplayGroup(i); group && group->IsEnabled()) groups.push_back(group);
    return groups;
}

// A mesh with at least one selected polygon, by its selected lists (built
// first when out of date).
bool HasSelectedPolygon(TVX_Mesh* mesh) { return mesh->GetSelectedPolygonCount() > 0; }

// Every morph union of the morph manager's tree, all levels.
std::vector<TKZMThingy*> MorphUnionScope()
{
    std::vector<TKZMThingy*> unions;
    TVX_MorphManager* morphs = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr;
    if (!morphs) return unions;
    for (TVX_Thingy* item : morphs->GetMorphUnions()->GetPreOrderList(false, true, false).items)
        if (dynamic_cast<TVX_MorphUnion*>(item)) unions.push_back(item);
    return unions;
}

// The selections of every mesh of every object, object by object.
std::vector<TKZMThingy*> SelectionScope()
{
    std::vector<TKZMThingy*> selections;
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return selections;
    // The list is owned here and freed on return; the meshes in it are not.
    std::unique_ptr<KZMList<TVX_Mesh*>> meshes(objects->GetMeshList());
    for (TVX_Mesh* mesh : meshes->items) {
        if (!mesh->GetSelectionTree()) continue;
        std::unique_ptr<KZMList<TVX_Selection*>> list(mesh->GetSelectionList());
        for (TVX_Selection* selection : list->items) selections.push_back(selection);
    }
    return selections;
}

bool HasHighlightedItem(const TVX_TreeGroup* tree)
{
    if (!tree) return false;
    for (TVX_Thingy* item : tree->Items().items)
        if (item && item->MultiSelected()) return true;
    return false;
}

// Decides which meshes count, not which of their items: once a mesh passes, its whole material or
// group list is a candidate.
enum class MeshFilter { SelectedPolygon, HighlightedMaterial, HighlightedGroup };

// The materials (or polygon groups) of every mesh that passes `filter`.
std::vector<TKZMThingy*> MeshItemScope(bool groups, MeshFilter filter)
{
    std::vector<TKZMThingy*> items;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        TVX_TreeGroup* list = groups ? static_cast<TVX_TreeGroup*>(mesh->groups.get())
                                     : static_cast<TVX_TreeGroup*>(mesh->materials.get());
        if (!list) continue;
        // The filter looks at its own list whatever `groups` asks for, so the list returned and
        // the list tested may differ.
        const bool passes = filter == MeshFilter::SelectedPolygon ? HasSelectedPolygon(mesh)
                            : filter == MeshFilter::HighlightedMaterial
                                ? HasHighlightedItem(mesh->materials.get())
                                : HasHighlightedItem(mesh->groups.get());
        if (!passes) continue;
        for (TVX_Thingy* item : list->Items().items)
            if (item) items.push_back(item);
    }
    return items;
}

}  // namespace

// Reads the number of a name such as "Skin (12)" for the proposed "Skin", giving 12. Blanks are
// allowed before and after the parenthesis. Nothing after the digits is checked, so "Skin (2) old"
// gives 2. `number` is written only when the result is true.
bool TVX_ScanNumberAfterName(const char* candidate, const char* proposed, int& number)
{
    if (!candidate || !proposed) return false;
    const size_t length = std::strlen(proposed);
    // This comparison respects case, unlike the test for a taken name in TVX_NumberedName.
    if (std::strncmp(candidate, proposed, length) != 0) return false;
    const char* at = candidate + length;
    while (IsBlank(*at)) ++at;
    if (*at++ != '(') return false;
    while (IsBlank(*at)) ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    if (*at < '0' || *at > '9') return false;
    // Numbers beyond the range are held at its end, so one more still fits.
    long long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) value = std::min<long long>(value * 10 + (*at - '0'), INT_MAX - 1);
    number = static_cast<int>(negative ? -value : value);
    return true;
}

// Appends one more than the highest number seen, and does not fill gaps: "Skin" against "Skin",
// "Skin (1)" and "Skin (4)" becomes "Skin (5)".
std::string TVX_NumberedName(const char* proposed, const std::vector<std::string>& candidates)
{
    const char* name = proposed ? proposed : "";
    bool taken = false;
    // Starting at 0 makes the first suffix " (1)" and lets negative numbers have no effect.
    int highest = 0;
    for (const std::string& candidate : candidates) {
        if (!taken && KZMstrcmpi(candidate.c_str(), name) != 0) continue;
        taken = true;
        int number = 0;
        if (TVX_ScanNumberAfterName(candidate.c_str(), name, number)) highest = std::max(highest, number);
    }
    // A name that is not taken comes back without a number, cut only if it is too long.
    if (!taken) return Fit(name, 0);
    const std::string suffix = " (" + std::to_string(highest + 1) + ")";
    // The suffix is built first so that the name is shortened to make room for it and the number
    // stays whole.
    return Fit(name, suffix.size()) + suffix;
}

// The list is built on the first call and shared afterwards. Its order matters: the first entry is
// the default extension, and the error text of IsMapNameUnique lists them in this order.
const std::vector<std::string>& TVX_ImageExportExtensions()
{
    // The image export types of the import/export manager's registry, in its order.
    static const std::vector<std::string> extensions = {"PNG", "BMP", "JPG", "TGA", "TIF"};
    return extensions;
}

// Expects the extension without its dot and ignores case. An empty one is not valid.
bool IsExtensionValid(const char* extension)
{
    if (!extension) return false;
    for (const std::string& valid : TVX_ImageExportExtensions())
        if (KZMstrcmpi(valid.c_str(), extension) == 0) return true;
    return false;
}

// Numbers the part before the extension and then puts the extension back. With "Skin.bmp" in the
// list, "skin.xyz" has no valid extension and becomes "skin (1).PNG".
std::string TVX_UniqueMapName(const char* proposed, const std::vector<std::string>& mapNames)
{
    const std::string name = proposed ? proposed : "";
    const size_t dot = ExtensionDot(name);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!IsExtensionValid(extension.c_str())) extension = TVX_ImageExportExtensions().front();
    const std::string base = WithoutExtension(name);
    // Extensions are dropped from the existing names too, so "skin.png" and "skin.bmp" count as
    // the same name.
    std::vector<std::string> bases;
    for (const std::string& map : mapNames) bases.push_back(WithoutExtension(map));
    std::string numbered = TVX_NumberedName(base.c_str(), bases);
    // The extension fits too: the base gives way.
    if (numbered.size() + 1 + extension.size() > kMaxName) {
        std::string suffix = numbered.substr(std::min(base.size(), numbered.size()));
        numbered = Fit(base.c_str(), suffix.size() + 1 + extension.size()) + suffix;
    }
    return numbered + "." + extension;
}

void GetUniqueMapName(const char* name, std::string& out) { out = TVX_UniqueMapName(name, NamesOf(MapScope())); }

// Fails for two reasons, but only a bad extension writes `message`. For a name already in use the
// message is left as it was.
bool IsMapNameUnique(const char* name, TKZMThingy* except, std::string* message)
{
    const std::string proposed = name ? name : "";
    const size_t dot = ExtensionDot(proposed);
    const std::string extension = dot == std::string::npos ? std::string() : proposed.substr(dot + 1);
    if (!IsExtensionValid(extension.c_str())) {
        if (message) {
            *message = std_string_printf(TVX_FormatText(491), extension.c_str());
            *message += "\n";
            const auto& valid = TVX_ImageExportExtensions();
            for (size_t i = 0; i < valid.size(); ++i) *message += (i ? ", " : "") + valid[i];
        }
        return false;
    }
    const std::string base = WithoutExtension(proposed);
    for (TKZMThingy* map : MapScope())
        if (map != except && KZMstrcmpi(WithoutExtension(map->GetName()).c_str(), base.c_str()) == 0) return false;
    return true;
}

void GetUniqueMorphName(const char* name, std::string& out) { out = TVX_NumberedName(name, NamesOf(MorphUnionScope())); }
// The message parameter is not used here, nor in the checks below for morphs, selections, layers,
// materials and groups; a clash is reported by the result alone.
bool IsMorphNameUnique(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, MorphUnionScope());
}

bool IsMorphNameUniqueToObjectContainingCurrentSelection(const char* name, TKZMThingy* except, std::string*)
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    // Without a selected object, mesh or morph tree the answer is false, so no name is accepted.
    // The checks built on a scope do the opposite and accept any name when they find no items.
    if (!mesh || !mesh->GetMorphTree()) return false;
    std::vector<TKZMThingy*> morphs;
    std::unique_ptr<KZMList<TVX_Morph*>> list(mesh->GetMorphList());
    for (TVX_Morph* morph : list->items) morphs.push_back(morph);
    return NameIsFree(name, except, morphs);
}

// Selection names are numbered across the meshes of all objects, not just within one mesh.
void GetUniqueSelectionName(const char* name, std::string& out)
{
    out = TVX_NumberedName(name, NamesOf(SelectionScope()));
}
bool IsSelectionNameUnique(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, SelectionScope());
}

void GetUniqueLayerName(const char* name, std::string& out) { out = TVX_NumberedName(name, NamesOf(LayerScope())); }
bool IsLayerNameUnique(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, LayerScope());
}

// Uses the same scope as the check below, so a proposal and its check see the same materials:
// those of meshes with a selected polygon.
void GetUniqueMaterialNameInSelectedObject(const char* name, std::string& out)
{
    out = TVX_NumberedName(name, NamesOf(MeshItemScope(false, MeshFilter::SelectedPolygon)));
}
bool IsMaterialNameUniqueInSelectedObject(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, MeshItemScope(false, MeshFilter::SelectedPolygon));
}
// Materials that are not highlighted also count, as long as their mesh has a highlighted one.
bool IsMaterialNameUniqueInObjectsWithHighlightedMaterials(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, MeshItemScope(false, MeshFilter::HighlightedMaterial));
}

void GetUniqueGroupNameInSelectedObject(const char* name, std::string& out)
{
    out = TVX_NumberedName(name, NamesOf(MeshItemScope(true, MeshFilter::SelectedPolygon)));
}
bool IsGroupNameUniqueInSelectedObject(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, MeshItemScope(true, MeshFilter::SelectedPolygon));
}
// Here a highlighted group chooses the mesh, whether or not any of its polygons is selected.
bool IsGroupNameUniqueInObjectsWithHighlightedGroups(const char* name, TKZMThingy* except, std::string*)
{
    return NameIsFree(name, except, MeshItemScope(true, MeshFilter::HighlightedGroup));
}

// Strips a trailing parenthesis, adds " Copy" unless the name ends in it, and lets `uniquer`
// number the result. "Skin (3)" becomes "Skin Copy", and "Skin Copy (2)" goes to `uniquer` as
// "Skin Copy". The text in the parentheses is not examined, so "Skin (left)" also becomes "Skin
// Copy".
void GetCopyOfName(std::string& out, const char* name, TVX_NameUniquer uniquer)
{
    std::string copy = name ? name : "";
    // Shorter names are skipped because size() - 2 below would wrap.
    if (copy.size() >= 2) {
        size_t open = std::string::npos;
        if (copy.back() == ')') {
            // Stopping at 1 keeps the unsigned index from wrapping and means a name is never
            // stripped to nothing: "(3)" stays whole and becomes "(3) Copy".
            for (size_t i = copy.size() - 2; i >= 1; --i)
                if (copy[i] == '(') {
                    open = i;
                    break;
                }
        } else if (copy.back() == '(') {
            // A name that ends in an open parenthesis, such as "Skin (", loses it too.
            open = copy.size() - 1;
        }
        if (open != std::string::npos) {
            copy.resize(open);
            if (!copy.empty() && (copy.back() == ' ' || copy.back() == '\t')) copy.pop_back();
        }
    }
    // The length must be more than 5, so the bare text " Copy" is treated as a name and gets the
    // ending added.
    const bool endsInCopy = copy.size() > 5 && KZMstrcmpi(copy.c_str() + copy.size() - 5, " Copy") == 0;
    if (!endsInCopy) copy = Fit(copy.c_str(), 5) + " Copy";
    if (uniquer)
        uniquer(copy.c_str(), out);
    else
        out = copy;
}

// Splits the digits off the end: "Arm12" gives "Arm" and 12, and "Arm007" gives "Arm" and 7, so
// leading zeros are lost.
void GetNumberedName(const char* name, std::string& stem, int& number)
{
    stem = name ? name : "";
    number = 0;
    size_t digits = stem.size();
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    // A name without final digits, or made only of digits, stays whole with number 0; the stem is
    // never empty unless the name is.
    if (digits == stem.size() || digits == 0) return;
    long long value = 0;
    // Held below INT_MAX so that a caller can add one without overflow.
    for (size_t i = digits; i < stem.size(); ++i) value = std::min<long long>(value * 10 + (stem[i] - '0'), INT_MAX - 1);
    number = static_cast<int>(value);
    stem.resize(digits);
}

namespace {

// Goes through the list once and renames an item only when an earlier one has the same name, so
// the first holder keeps it. Later items are compared with names already changed: "Arm", "Arm",
// "Arm1" becomes "Arm", "Arm1", "Arm2". Null entries are skipped.
template <class T>
void MakeNamesUnique(KZMList<T*>& list)
{
    for (int k = 0; k < list.Count(); ++k) {
        T* item = list[k];
        if (!item) continue;
        std::string stem;
        int highest = 0;
        GetNumberedName(item->GetName(), stem, highest);
        bool duplicate = false;
        for (int j = k - 1; j >= 0; --j) {
            if (!list[j]) continue;
            std::string otherStem;
            int otherNumber = 0;
            GetNumberedName(list[j]->GetName(), otherStem, otherNumber);
            // The match respects case here, so "Arm" and "arm" are both kept.
            if (std::strcmp(list[j]->GetName(), item->GetName()) == 0) duplicate = true;
            // The item's own number is the starting value, so the new number is above it and above
            // those of earlier items with this stem.
            if (otherStem == stem) highest = std::max(highest, otherNumber);
        }
        if (duplicate) {
            const std::string suffix = std::to_string(highest + 1);
            // The name is passed as an argument and not as the format, so a percent sign in it is
            // kept as text.
            item->SetName("%s%s", Fit(stem.c_str(), suffix.size()).c_str(), suffix.c_str());
        }
    }
}

}  // namespace

void TVX_MakeListItemNamesUnique(KZMList<TVX_Thingy*>& list) { MakeNamesUnique(list); }
void TVX_MakeListItemNamesUnique_KZMThingy(KZMList<TKZMThingy*>& list) { MakeNamesUnique(list); }

// Checks only the characters, not whether the name is in use. The two tests run in this order, so
// a name made of tabs gets the message about tabs and not the one about empty names.
bool TVX_IsUsableName(const char* name, std::string* message)
{
    const std::string text = name ? name : "";
    // Returns false so that each test can set its reason and leave in one statement; `message` may
    // be null.
    const auto say = [message](const char* reason) {
        if (message) *message = reason;
        return false;
    };
    // Read as unsigned, bytes from 0x80 up, as in UTF-8 text, do not turn negative and fall below
    // 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return say("A name cannot hold a tab or a line break. Please enter another name.");
    if (text.find_first_not_of(' ') == std::string::npos) return say("A name cannot be empty. Please enter a name.");
    return true;
}
