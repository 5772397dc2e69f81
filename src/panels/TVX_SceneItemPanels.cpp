/*
 * Builds the item panels and manager menus of objects, morph unions and groups, and keeps the
 * morph spinners' ranges in step. A panel shows the item's basic information, casts the item to
 * the kind it describes, and stops there if the cast fails. Otherwise it reads the item's values
 * into controls that carry a command name or a float handler. The three morph spinners are also
 * given window flags, by which SetMorphStrengthSpinnerLimit later finds them among all windows
 * without any stored pointers.
 */
#include "panels/TVX_SceneItemPanels.h"

#include <wx/button.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "panels/TVX_PanelControls.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace scene_items {

constexpr int kNormal = 90;
constexpr int kBold = 92;

// "Vertices - 19,158": a count text and the count with thousands commas.
void CountLabel(BaseWindowUtilities& builder, int caption, int count)
{
    std::string number;
    FloatToStringWithCommas(number, count, 0);
    const std::string text = std::string(Lang.GetText(caption)) + " - " + number;
    builder.Label(text.c_str(), nullptr, kNormal, -1);
}

// The offset spinner's range: the larger distance of the world box from
// the origin on the symmetry axis.
float OffsetLimit(int axis)
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || axis < 0 || axis > 2) return 0.0f;
    // Recomputed before reading, so the box reflects the objects as they are now. A box from -8 to
    // 2 on the axis gives 8, and the offset may then run from -8 to 8. With no object manager or
    // an axis outside 0 to 2 the limit is 0, which leaves no range at all.
    objects->CalculateWorldDimensions();
    return std::max(std::fabs(objects->WorldMin[axis]), std::fabs(objects->WorldMax[axis]));
}

// Walks the window tree depth first and appends to the list without clearing it. The starting
// window itself is not tested, only its descendants. Despite the name it finds spinners with
// whichever flag is passed, including those of the minimum and maximum.
void FindStrengthSpinners(wxWindow* window, const char* flag, std::vector<wxFloatSpinCtrl*>& found)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* spinner = dynamic_cast<wxFloatSpinCtrl*>(child); spinner && CheckCustomFlagForWindow(spinner, flag))
            found.push_back(spinner);
        FindStrengthSpinners(child, flag, found);
    }
}

// Starts from every top-level window, so panels in separate frames are reached too. The windows
// are not tested for visibility. The pointers are not owned and are meant for immediate use, as a
// panel rebuild can destroy the spinners.
std::vector<wxFloatSpinCtrl*> ShownSpinners(const char* flag)
{
    std::vector<wxFloatSpinCtrl*> spinners;
    for (wxWindow* top : wxTopLevelWindows) FindStrengthSpinners(top, flag, spinners);
    return spinners;
}

}  // namespace scene_items

ObjectPanel::ObjectPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent)
{
    // The window takes ownership of the drop target and deletes it.
    SetDropTarget(new ViewportDropTarget);
}

void ObjectPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    using namespace scene_items;
    DisplayBasicInformation(item, count);
    auto* object = dynamic_cast<TVX_Object*>(item);
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    // Leaves before BeginCreatingWidgets, so no begin is left without its end; an item that is not
    // an object, or an object without a mesh, shows just the basic information.
    if (!mesh) return;
    const int id = ItemID(object);
    // Greys the axis, offset, Get and precision controls. The check box for symmetry itself stays
    // enabled, or symmetry could not be switched on from here.
    const bool symmetry = object->SymmetryEnabled;

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    CountLabel(builder, 1198, mesh->GetVertexCount());
    CountLabel(builder, 1199, mesh->GetPolygonCount());
    CountLabel(builder, 1200, mesh->GetTVertexCount());
    CaptionedSeparator(builder, Lang.GetText(1608));
    CheckBox(builder, Lang.GetText(1194), Lang.GetText(1195), "ReferenceObjectChecked", mesh->ForceColorTextureDisplay,
             true);
    CheckBox(builder, Lang.GetText(1209), Lang.GetText(1210), "DrawDoubleSidedChecked", object->RenderDoubleSided,
             true);
    InterfaceSpinner(builder, Lang.GetText(1788), Lang.GetText(1789), -1, TVX_SetMaxSmoothingAngle,
                     mesh->GetMaxSmoothingAngle(), 0.0f, 180.0f, true);
    CaptionedSeparator(builder, Lang.GetText(1607));
    // SymmetryAxis is both the selected entry and the index into the world box in OffsetLimit, so
    // the entries must stay in the order X, Y, Z: 2 means Z in both places.
    TVXwxComboBox* axis =
        ComboBox(builder, Lang.GetText(751), Lang.GetText(752), "SymmetryAxisSelected", {"X", "Y", "Z"},
                 mesh->SymmetryAxis, symmetry);
    // The combo box call has no parameter for the id, unlike the offset spinner's, so the object's
    // id is attached to the window; the Get button is treated the same way.
    SetCustomIntToWindow(axis, TVX_Tag_ID, id);
    CheckBox(builder, Lang.GetText(423), Lang.GetText(424), "SymmetryEnabledChecked", symmetry, true);
    const float limit = OffsetLimit(mesh->SymmetryAxis);
    wxFloatSpinCtrl* offset = InterfaceSpinner(builder, Lang.GetText(748), Lang.GetText(749), id,
                                               TVX_SymmetryOffsetChanged, mesh->SymmetryOffset, -limit, limit,
                                               symmetry);
    // "Get" stands beside the offset it fills.
    builder.Cursor().UndoIncHeight();
    builder.Cursor().IncWidth(4);
    wxButton* get = builder.Button("Get", Lang.GetText(508), "GetSymmetryOffsetFromSelectionPressed");
    SetCustomIntToWindow(get, TVX_Tag_ID, id);
    get->SetSize(30, offset->GetSize().GetHeight());
    get->Enable(symmetry);
    // Ends the row that was reopened for the button. Without this step the precision spinner would
    // be placed on the offset's row.
    builder.Cursor().IncHeight(false);
    InterfaceSpinner(builder, Lang.GetText(585), Lang.GetText(586), id, TVX_SymmetryPrecisionChanged,
                     mesh->SymmetryPrecision, 3.0f, 10.0f, symmetry);
    CheckBox(builder, "Symmetry Pre-Smooth",
             "Symmetry Pre-Smooth\n\n- Helps to fix symmetry problems in some objects.\n- Unless you have a good "
             "reason to, keep this option checked",
             "SymmetryPreSmoothChecked", mesh->SymmetryPreSmooth, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ObjectPanel::PopulateManagerMenu()
{
    FillPanelMenu(*this, {{321, "CreateNewObjectFolder"}, {314, "DeleteObjectorFolder"}, kPanelMenuSeparator});
}

void MorphPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    using namespace scene_items;
    DisplayBasicInformation(item, count);
    auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(item);
    if (!morphUnion) return;
    const int id = ItemID(morphUnion);
    bool readOnly = false;
    // One read-only morph is enough to mark the whole union; null entries are skipped.
    for (int i = 0; i < morphUnion->GetItemCount(); ++i)
        if (TVX_Morph* morph = morphUnion->GetItem(i); morph && morph->IsReadOnly()) readOnly = true;

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    if (readOnly) builder.Label(Lang.GetText(679), Lang.GetText(1729), kBold, -1);
    // The union stores fractions and the spinners show percent: a strength of 0.25 with limits 0
    // and 1 appears as 25 in a range of 0 to 100.
    wxFloatSpinCtrl* strength =
        InterfaceSpinner(builder, "Strength", Lang.GetText(408), id, TVX_MorphStrengthChanged,
                         100.0f * morphUnion->strength, 100.0f * morphUnion->minStrength,
                         100.0f * morphUnion->maxStrength, true);
    SetCustomFlagForWindow(strength, kMorphStrengthSpinnerFlag);
    // Each limit is bounded by the other: a minimum above the maximum would
    // turn the strength's range backwards.
    wxFloatSpinCtrl* minimum =
        InterfaceSpinner(builder, "Min Strength", "Min Strength", id, TVX_MinMorphStrengthChanged,
                         100.0f * morphUnion->minStrength, -1000.0f, 100.0f * morphUnion->maxStrength, true);
    SetCustomFlagForWindow(minimum, kMorphMinimumSpinnerFlag);
    wxFloatSpinCtrl* maximum =
        InterfaceSpinner(builder, "Max Strength", "Max Strength", id, TVX_MaxMorphStrengthChanged,
                         100.0f * morphUnion->maxStrength, 100.0f * morphUnion->minStrength, 1000.0f, true);
    SetCustomFlagForWindow(maximum, kMorphMaximumSpinnerFlag);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void MorphPanel::PopulateManagerMenu()
{
    FillPanelMenu(*this, {{306, "CreateNewMorph"},
                          {308, "CreateNewMorphFolder"},
                          {314, "DeleteMorph"},
                          {331, "DuplicateMorph"},
                          {336, "SpawnMorph"},
                          {951, "BakeMorphs"},
                          kPanelMenuSeparator,
                          {540, "MakeMorphSymmetricRightToLeft", true, 1167},
                          {542, "MakeMorphSymmetricLeftToRight", true, 1168},
                          kPanelMenuSeparator});
}

// A group has no values to edit here; its commands are all in the manager menu.
void GroupPanel::PopulateParameters(TVX_Thingy* item, int count) { DisplayBasicInformation(item, count); }

void GroupPanel::PopulateManagerMenu()
{
    FillPanelMenu(*this, {{1359, "CreateNewGroup"},
                          kPanelMenuSeparator,
                          {1369, "AssignGroupToSelection"},
                          {1363, "DeleteGroups"},
                          kPanelMenuSeparator});
}

void SetMorphStrengthSpinnerLimit(bool minimum, float limit)
{
    using scene_items::ShownSpinners;
    // A new minimum of 20 turns a strength range of 0 to 100 into 20 to 100. The end that did not
    // change is read back from each spinner, so spinners with different ranges keep their own.
    for (wxFloatSpinCtrl* spinner : ShownSpinners(kMorphStrengthSpinnerFlag)) {
        if (minimum)
            spinner->SetMinMax(limit, spinner->GetMax());
        else
            spinner->SetMinMax(spinner->GetMin(), limit);
    }
    // The opposite limit's spinner follows: with that minimum of 20, the maximum spinner runs from
    // 20 to 1000. The spinner of the limit that was changed is left alone, since its own range
    // depends on the other limit.
    if (minimum)
        for (wxFloatSpinCtrl* spinner : ShownSpinners(kMorphMaximumSpinnerFlag))
            spinner->SetMinMax(limit, spinner->GetMax());
    else
        for (wxFloatSpinCtrl* spinner : ShownSpinners(kMorphMinimumSpinnerFlag))
            spinner->SetMinMax(spinner->GetMin(), limit);
}

}  // namespace TVX::GUI
