/*
 * Fills four option pages of the action panel with controls that show the settings as they are at
 * the moment of building. Each page opens the builder on its own panel, adds a heading, then its
 * controls from top to bottom, and closes the builder. The small helpers at the top share the
 * layout work; since boxes on one row depend on where the builder's cursor was left, the calls
 * must stay in reading order. A missing application object shows as unticked boxes and zeros.
 */
#include "panels/TVX_ToolOptionPanels.h"

#include <wx/checkbox.h>

#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "core/TKZMLanguage.h"
#include "panels/TVX_PanelControls.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_ControlBuilders.h"

namespace TVX::GUI {
namespace tool_options {

constexpr int kBold = 92;

// The result can be null, so callers test it before they read through it.
TVX_ToolManager* Tools() { return HubManager(&TVX_WorkerManager::ToolManager); }

// The bold heading (text n, hint n + 1) and the plain line under it.
void Heading(BaseWindowUtilities& builder, int caption, int hint)
{
    builder.Label(Lang.GetText(caption), Lang.GetText(hint), kBold, -1);
    builder.Separator(nullptr);
}

// A box of a row shared by two or three: the cursor stays on the row until
// the last box of the row.
void RowBox(BaseWindowUtilities& builder, const char* caption, const char* hint, const char* command, bool checked,
            bool enabled, int width, bool lastOfRow)
{
    CheckBox(builder, caption, hint, command, checked, enabled, width);
    // Adding a box moves the cursor down a line; taking that back lets the next box join this row.
    // If the final box of a row were passed with lastOfRow false, the control after it would land
    // on the same row.
    if (!lastOfRow) builder.Cursor().UndoIncHeight();
}

// Same as RowBox, but caption and hint are numbers of entries in the language table.
void Text(BaseWindowUtilities& builder, int caption, int hint, const char* command, bool checked, bool enabled,
          int width, bool lastOfRow)
{
    RowBox(builder, Lang.GetText(caption), Lang.GetText(hint), command, checked, enabled, width, lastOfRow);
}

}  // namespace tool_options

void SymmetryPanel::PopulateParameters(TVX_Thingy*, int)
{
    using namespace tool_options;
    TVX_ToolManager* tools = Tools();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    // Leaving before BeginCreatingWidgets keeps the page empty. The test also covers the manager:
    // a tool can only have come from a non-null one, so tools needs no further check below.
    if (!tool) return;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_SymmetryManager* symmetry = hub ? hub->SymmetryManager() : nullptr;
    // Serves twice: as the tick of the symmetry box itself, and as a condition for enabling the
    // boxes that depend on it. Without a symmetry manager it is false.
    const bool useSymmetry = symmetry && symmetry->UseSymmetry;
    // The two flags say what the tool allows, not what is switched on. A tool with only the mirror
    // flag gets live mirror boxes and three or fewer greyed symmetry boxes.
    const bool mirror = (tool->flags & ToolFlag_Mirror) != 0;
    const bool symmetric = (tool->flags & ToolFlag_Symmetry) != 0;
    const int half = HalfRowWidth(*this);

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 530, 531);
    CaptionedSeparator(builder, Lang.GetText(758));
    Text(builder, 235, 236, "SetMirrorX", tools->MirrorX, mirror, half, false);
    Text(builder, 237, 238, "SetMirrorY", tools->MirrorY, mirror, half, true);
    CaptionedSeparator(builder, Lang.GetText(446));
    Text(builder, 598, 599, "SetUseSymmetry", useSymmetry, symmetric, -1, true);
    // Tick and enabling are separate: with symmetry off and FlipSymmetry still true, the box is
    // greyed but stays ticked, so the user sees the stored choice.
    Text(builder, 538, 539, "SetFlipSymmetry", symmetry && symmetry->FlipSymmetry, useSymmetry && symmetric, -1,
         true);
    // This setting lives in the application object, not in the symmetry manager, hence the
    // different null test. For other tools the row is left out, not greyed.
    if (TVX_ToolManager::IsPaintBrush(tool))
        Text(builder, 425, 426, "SetBrushImageSymmetry", App && App->BrushImageSymmetry, useSymmetry && symmetric, -1,
             true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void TabletPanel::PopulateParameters(TVX_Thingy*, int)
{
    using namespace tool_options;
    const int half = HalfRowWidth(*this);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 807, 808);
    // The spinner shows a hundred times the stored fraction: 0.25 reads as 25, and the limits 0
    // and 100 stand for 0 and 1.
    InterfaceSpinner(builder, Lang.GetText(1146), Lang.GetText(1307), -1, TVX_SetTabletSensitivity,
                     App ? 100.0f * App->TabletSensitivity : 0.0f, 0.0f, 100.0f, true);
    InterfaceSpinner(builder, Lang.GetText(1308), Lang.GetText(1309), -1, TVX_SetTabletCutoff,
                     App ? 100.0f * App->TabletCutoff : 0.0f, 0.0f, 100.0f, true);
    CaptionedSeparator(builder, Lang.GetText(1310));
    // The last argument runs false, true, false, true, which gives two rows of two boxes. The size
    // box reads a field called PseudoSize, although its command says only Size.
    Text(builder, 1142, 1143, "SetTabletVarySize", App && App->TabletPressureVariesPseudoSize, true, half, false);
    Text(builder, 1140, 1141, "SetTabletVaryHardness", App && App->TabletPressureVariesHardness, true, half, true);
    Text(builder, 809, 810, "SetTabletVaryStrength", App && App->TabletPressureVariesStrength, true, half, false);
    Text(builder, 1138, 1139, "SetTabletVaryDensity", App && App->TabletPressureVariesDensity, true, half, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void MouseWheelPanel::PopulateParameters(TVX_Thingy*, int)
{
    using namespace tool_options;
    const int half = HalfRowWidth(*this);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 1144, 1145);
    // Caption 1146 is also used by the sensitivity spinner of the tablet page, so rewording that
    // text changes both pages; only the hints differ.
    InterfaceSpinner(builder, Lang.GetText(1146), Lang.GetText(1311), -1, TVX_SetMouseWheelSensitivity,
                     App ? 100.0f * App->MouseWheelSensitivity : 0.0f, 0.0f, 100.0f, true);
    CaptionedSeparator(builder, Lang.GetText(960));
    // Ends its own row, so the four boxes under the next caption start on a fresh line.
    Text(builder, 984, 985, "SetMouseWheelNavZoom", App && App->MouseWheelNavZoom, true, -1, true);
    CaptionedSeparator(builder, Lang.GetText(1310));
    Text(builder, 1149, 1150, "SetMouseWheelVarySize", App && App->MouseWheelVarySize, true, half, false);
    Text(builder, 1153, 1154, "SetMouseWheelVaryHardness", App && App->MouseWheelVaryHardness, true, half, true);
    Text(builder, 1147, 1148, "SetMouseWheelVaryStrength", App && App->MouseWheelVaryStrength, true, half, false);
    Text(builder, 1151, 1152, "SetMouseWheelVaryDensity", App && App->MouseWheelVaryDensity, true, half, true);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void PaintChannelsPanel::PopulateParameters(TVX_Thingy*, int)
{
    using namespace tool_options;
    TVX_ToolManager* tools = Tools();
    struct Channel {
        const char* name;  // the material channel; null for the current one
        // A pointer to member, not a value, so the table can be built even when there is no tool
        // manager. The loop reads through it only after testing tools.
        bool TVX_ToolManager::*flag;
        const char* command;
    };
    // Three to a row, in the order the rows read.
    const Channel channels[] = {
        {nullptr, &TVX_ToolManager::PaintChannelCurrent, "SetPaintChannelCurrent"},
        {"Transparency", &TVX_ToolManager::PaintChannelTransparent, "SetPaintChannelTransparent"},
        {"Specular", &TVX_ToolManager::PaintChannelSpecular, "SetPaintChannelSpecular"},
        {"Color", &TVX_ToolManager::PaintChannelColor, "SetPaintChannelColor"},
        {"Displacement", &TVX_ToolManager::PaintChannelDisplacement, "SetPaintChannelDisplacement"},
        {"Bump", &TVX_ToolManager::PaintChannelBump, "SetPaintChannelBump"},
        {"Ambient", &TVX_ToolManager::PaintChannelAmbient, "SetPaintChannelAmbient"},
    };
    const int third = ThirdRowWidth(*this);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 504, 505);
    // Rows of three, three, then the last row's two.
    constexpr int kRowEnds[] = {2, 4, 6};
    // Index into kRowEnds, whose last entry must equal the last channel index. At i = 6 the box
    // matches kRowEnds[2], row becomes 3 and the loop ends, so kRowEnds[3] is not read. A channel
    // added without adjusting the table would read past its end.
    int row = 0;
    for (int i = 0; i < static_cast<int>(std::size(channels)); ++i) {
        const Channel& channel = channels[i];
        // The box gets the shortened name to fit a third of the row, and the hint carries the full
        // one. Both are kept in local strings so that the pointers handed to RowBox stay valid
        // during the call.
        const std::string caption =
            channel.name ? TVX_Application::GetTruncatedDisplayNameForChannel(channel.name) : "Current";
        const std::string hint = channel.name ? TVX_Application::GetDisplayNameForChannel(channel.name) : "";
        const bool last = i == kRowEnds[row];
        // Without a tool manager the boxes are still drawn and enabled, but unticked.
        RowBox(builder, caption.c_str(), hint.c_str(), channel.command, tools && tools->*channel.flag, true, third,
               last);
        if (last) ++row;
    }
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
