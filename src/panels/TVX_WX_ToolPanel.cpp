/*
 * Turns the current tool's parameter list into a column of controls, then appends the
 * selection-type and culling sections that the kind of tool and its flags call for.
 * PopulateParameters walks the list and hands each parameter to the builder for its type. The
 * builders share one layout cursor, so the order of calls is the order on screen, and a builder
 * that takes back its row advance leaves the next control on the same row. Parameter controls
 * carry an object id instead of a pointer, which lets a few shared commands serve them all. The
 * control page draws on the same free helpers for its fade, selection and culling rows.
 */
#include "panels/TVX_WX_ToolPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/font.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "commands/TVX_NamedCommands.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "panels/TVX_PanelControls.h"
#include "panels/TVX_PanelFactories.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace {

// List callback commands (the parameter's bound callback answers them).
constexpr int kListLabel = 0;
// The answer comes back inside the event that asked: the count in intParams[0], the current index
// through GetIndex and a label through GetStringParameter(0).
constexpr int kListCurrentIndex = 2;
constexpr int kListCount = 4;

// Bits of the tool's flags. A tool with 0x402 gets the culling section with the fade-by-angle box
// enabled, but an extra-soft box shown there would be greyed because 0x8 is not set.
constexpr unsigned kFlagAngleFade = 0x2;
constexpr unsigned kFlagExtraSoft = 0x8;
constexpr unsigned kFlagHiddenSurfaceSection = 0x400;

// Looked up on every call and not kept, so callers must allow for null while there is no hub.
TVX_ToolManager* Tools()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->ToolManager() : nullptr;
}

// A percent parameter is stored as a fraction and shown times 100, so a stored 0.25 appears as 25.
// The value and both limits must use the same factor.
float Scale(const TVX_Parameter* parameter) { return parameter->percent ? 100.0f : 1.0f; }

// The brush-adjustment command of a parameter of a tool acting as a brush:
// the first of size, strength, hardness and density that it is; empty else.
std::string AdjustmentCommand(TVX_Tool* tool, TVX_Parameter* parameter)
{
    // The match is by address, not by name or id. The caller passes a real parameter, so a getter
    // that returns null for a setting the tool lacks never matches.
    if (!tool->ActingAsABrush()) return {};
    if (parameter == tool->GetSizeParameter()) return "SetBrushAdjustmentMode_Size";
    if (parameter == tool->GetStrengthParameter()) return "SetBrushAdjustmentMode_Strength";
    if (parameter == tool->GetHardnessParameter()) return "SetBrushAdjustmentMode_Hardness";
    if (parameter == tool->GetDensityParameter()) return "SetBrushAdjustmentMode_Density";
    return {};
}

// A missing callback and a false return both count as no answer, and the caller then uses its
// default: no items, no current index, or a skipped label.
bool AskList(TVX_ParameterCallback callback, KZMEvent& event) { return callback && callback(&event); }

// "Vertices" and "Polygons" side by side, each (panel width - 144) / 2
// wide, ticked by the application's selection type.
void SelectionTypeBoxes(BaseWindowUtilities& builder, int panelWidth)
{
    // Without an application the type falls back to 0, which ticks the vertex box.
    const int type = App ? static_cast<int>(App->GetSelectionType()) : 0;
    // A panel 308 wide gives (308 - 144) / 2 = 82 for each box.
    const int width = (panelWidth - 144) / 2;
    CheckBox(builder, Lang.GetText(1302), Lang.GetText(1303), "SetSelectionModeToVertex", type == 0, true, width);
    // Taking back the row advance puts the second box beside the first. The second box keeps its
    // advance, so whatever follows starts on a new row.
    builder.Cursor().UndoIncHeight();
    CheckBox(builder, Lang.GetText(1304), Lang.GetText(1305), "SetSelectionModeToPolygon", type == 1, true, width);
}

// The six culling methods, two to a row, each 45% of the panel's width:
// ticked when in force, enabled by what the tool can use.
void CullingMethodBoxes(BaseWindowUtilities& builder, TVX_Tool* tool, int panelWidth)
{
    // Without a culling manager the method in force is -1, which equals no entry of the table, so
    // no box is ticked.
    TVX_CullingManager* culling = TVX_GetCullingManager();
    const int inForce = culling ? static_cast<int>(culling->GetCullingMethod()) : -1;
    struct Method {
        int caption;
        int method;
        bool enabled;
        const char* command;
    };
    // The table order is the order on screen, not the numeric order of the methods. The second
    // column is compared with the manager's current method, and each hint is read from the text id
    // right after its caption, so 1668 takes its hint from 1669.
    const Method methods[] = {
        {1668, 2, tool->CanUseSmartCulling(), "SetCullingMethod_SmartCulling"},
        {851, 3, tool->CanUsePerVertexCulling(), "SetCullingMethod_PerVertex"},
        {847, 0, tool->CanUseNoCulling(), "SetCullingMethod_None"},
        {1590, 4, tool->CanUsePerVertexCulling(), "SetCullingMethod_PerPolygon"},
        {849, 1, tool->CanUseBackfaceCulling(), "SetCullingMethod_Backface"},
        {853, 5, tool->CanUsePerPixelCulling(), "SetCullingMethod_PerPixel"},
    };
    // For a panel 308 wide this is 308 * 0.9 / 2 = 138.6, cut to 138.
    const int half = static_cast<int>(static_cast<float>(panelWidth) * 0.9f / 2.0f);
    for (size_t i = 0; i < std::size(methods); ++i) {
        const Method& m = methods[i];
        CheckBox(builder, Lang.GetText(m.caption), Lang.GetText(m.caption + 1), m.command, inForce == m.method,
                 m.enabled, half);
        // Entries 0, 2 and 4 stay on their row and entries 1, 3 and 5 finish it, so the cursor is
        // on a fresh row after the sixth box.
        if (i % 2 == 0) builder.Cursor().UndoIncHeight();  // two to a row
    }
}

}  // namespace

// This only ever disables. A builder that also sets the enabled state itself must do so before
// calling it, or it would switch a disabled control back on. A missing widget, parameter or owner
// leaves the control as it is.
void ToolPanel::SetupCommonParameterThings(wxWindow* widget, TVX_Parameter* parameter)
{
    if (widget && parameter && parameter->owner && parameter->owner->ConsiderDisablingParameter(parameter))
        widget->Enable(false);
}

void ToolPanel::PopulateParameters(TVX_Thingy*, int)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    if (!tool) return;
    BaseWindowUtilities& builder = Builder();
    builder.Cursor().GoHome();
    // The tool refreshes its parameters before the list is copied below, so the page is built from
    // the refreshed list.
    tool->RebuildParameters();
    DisplayBasicInformation(tool, 1);
    // Cleared for each build; otherwise a list that ended in an unnamed separator would swallow a
    // leading one on the next build.
    lastWasUnnamedSeparator = false;
    // A copy: building may run code that changes the list.
    const std::vector<TVX_Parameter*> parameters = tool->parameters.items;
    for (TVX_Parameter* parameter : parameters) {
        if (!parameter) continue;
        // Worked out here but stored only after the builder has run, because the separator builder
        // must still see what the previous parameter was. For unnamed, unnamed, float, unnamed,
        // the first and last separators draw a line and the second draws nothing.
        const bool unnamedSeparator = parameter->type == TVX_Parameter_Separator && !*parameter->GetName();
        switch (parameter->type) {
        case TVX_Parameter_Float: CreateWidgetForToolParameter_Percent(this, parameter); break;
        case TVX_Parameter_Bool: CreateWidgetForToolParameter_Bool(this, parameter); break;
        case TVX_Parameter_Button: CreateWidgetForToolParameter_Callback(this, parameter, -1); break;
        case TVX_Parameter_ButtonTriplet: CreateWidgetForToolParameter_CallbackTriplet(this, parameter); break;
        case TVX_Parameter_BoolTriplet: CreateWidgetForToolParameter_BoolTriplet(this, parameter); break;
        case TVX_Parameter_List: CreateWidgetForToolParameter_List(this, parameter); break;
        case TVX_Parameter_Separator: CreateWidgetForToolParameter_Separator(this, parameter); break;
        default: break;
        }
        lastWasUnnamedSeparator = unnamedSeparator;
        // One row step per parameter is made here, whatever its type. That is why the check box,
        // list and separator builders take back their own advance, which would otherwise add to
        // this one.
        builder.Cursor().IncHeight(false);
    }
    // The two sections are independent and come after all parameters, so a tool may get both, one
    // or neither.
    if (TVX_ToolManager::IsSelectonBrush(tool)) ShowSelectionTypeOptions(tool);
    if (tool->flags & kFlagHiddenSurfaceSection) ShowCullingOptions(tool);
}

void ToolPanel::CreateWidgetForToolParameter_Percent(wxWindow* parent, TVX_Parameter* parameter)
{
    // The parameter's type decides what its data pointer is read as; here it is a float. Without
    // storage there is nothing to show and no control is made.
    const auto* value = static_cast<const float*>(parameter->data);
    if (!value) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    const float scale = Scale(parameter);
    // A percent parameter holding 0.5 in the range 0 to 1 becomes a spinner at 50 in the range 0
    // to 100.
    wxFloatSpinCtrl* spinner = SpinnerAndLabel(builder, parameter->GetName(), static_cast<int>(parameter->GetID()),
                                               *value * scale, parameter->floatMin * scale,
                                               parameter->floatMax * scale);
    // The dispatcher's float handler, bound directly: it is no named command.
    spinner->Bind(TVXwxUpdateFloatEvent, [typing = TypingUndoGroup()](TVXwxFloatEvent& event) mutable {
        // The dispatcher is fetched when the event arrives, and nothing happens if there is none.
        // The handler captures no parameter pointer, so it does not depend on the parameter list
        // it was built from. The undo group is captured by value, so each spinner keeps its own.
        if (EventDispatch* dispatcher = GetEventDispatch())
            typing.Run(event, [&] { dispatcher->ToolFloatChanged(event); });
    });
    spinner->UpdateText();
    // The enabled state comes from displayEnabled alone here; SetupCommonParameterThings is not
    // called for float spinners.
    spinner->Enable(parameter->displayEnabled);
    if (TVX_Tool* tool = parameter->owner) {
        // The command is empty when the tool is not acting as a brush or the parameter is none of
        // the four brush settings, and the spinner then gets neither the text nor the context-menu
        // binding.
        const std::string command = AdjustmentCommand(tool, parameter);
        if (!command.empty()) {
            builder.Cursor().IncWidth(4);
            TVXwxStaticText* adjust = builder.ClickText(
                "adjust", "adjust\n\nClick 'adjust', and then click an drag in the viewport to adjust the brush setting.",
                command, true);
            builder.Cursor().UndoIncHeight();
            SetFontHeight(adjust, 10);
            // Sized for the 15-pixel font it was made with, it reached past
            // the menu frame's edge. The toolkit's natural size follows the
            // new font only once the text is on screen, the text's extent at
            // once: that is its best size, or the interface pass that follows
            // this build would shrink its font to fit the stale one. (Two
            // pixels more: the toolkit's own measure may round a pixel up,
            // and the pass would shrink the font for that pixel too.)
            const wxSize extent = adjust->GetTextExtent(adjust->GetLabel()) + wxSize(2, 0);
            adjust->SetSize(extent);
            adjust->CacheBestSize(extent);
            // The spinner's context menu offers the same command.
            if (EventDispatch* dispatcher = GetEventDispatch()) spinner->SetBinding(dispatcher->Binding(command));
        }
    }
    builder.EndCreatingWidgets();
}

void ToolPanel::CreateWidgetForToolParameter_Bool(wxWindow* parent, TVX_Parameter* parameter)
{
    const auto* value = static_cast<const bool*>(parameter->data);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    // A parameter without storage still gets a box, shown unticked.
    wxCheckBox* box = CheckBox(builder, parameter->GetName(), parameter->GetHint(), "ToolCheckBoxChecked",
                               value && *value, true, -1);
    builder.Cursor().UndoIncHeight();
    // Every parameter check box sends the same command, so this id is what tells one parameter
    // from another.
    SetTVXIDToWindow(box, static_cast<int>(parameter->GetID()));
    SetupCommonParameterThings(box, parameter);
    builder.EndCreatingWidgets();
}

wxButton* ToolPanel::CreateWidgetForToolParameter_Callback(wxWindow* parent, TVX_Parameter* parameter, int width)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    wxButton* button = RowButton(builder, parameter->GetName(), width);
    // The pair is opened and closed within this method, so a caller that makes several buttons
    // does not need one around them.
    builder.EndCreatingWidgets();
    SetTVXIDToWindow(button, static_cast<int>(parameter->GetID()));
    SetupClickEventWithHotkeyMapping(button, "ToolButtonPressed");
    SetupCommonParameterThings(button, parameter);
    return button;
}

void ToolPanel::CreateWidgetForToolParameter_CallbackTriplet(wxWindow* parent, TVX_Parameter* parameter)
{
    BaseWindowUtilities& builder = Builder();
    // The left margin is taken off both sides. With a panel of 308 and the cursor at 10 this
    // leaves 288, a caption reduces it to 188, and three buttons then get 188 / 3 = 62 each.
    int available = GetOriginalSize(parent).GetWidth() - 2 * builder.Cursor().X();
    if (*parameter->GetName()) {
        builder.BeginCreatingWidgets(parent);
        auto* caption = new TVXwxStaticText(parent, wxID_ANY, "", wxPoint(builder.Cursor().X(), builder.Cursor().Y()),
                                            wxSize(100, 20), 1);
        caption->SetLabelText(wxString::FromUTF8(parameter->GetName()));
        SetFontHeight(caption, 15);
        builder.Cursor().Using(caption, 100, 20);
        SetupCommonParameterThings(caption, parameter);
        // Closed before the buttons are made, because each of them opens a pair of its own.
        builder.EndCreatingWidgets();
        available -= 100;
    }
    const int present = static_cast<int>(std::count_if(std::begin(parameter->children), std::end(parameter->children),
                                                       [](TVX_Parameter* child) { return child != nullptr; }));
    // Leaving here also keeps the division by the number of children below from dividing by zero.
    if (present == 0) return;
    // The triplet's own state is asked once and applied to every child, on top of the test each
    // child button makes for itself. A child is therefore usable only if neither it nor the
    // triplet is disabled.
    const bool tripletDisabled = parameter->owner && parameter->owner->ConsiderDisablingParameter(parameter);
    for (TVX_Parameter* child : parameter->children) {
        if (!child) continue;
        wxButton* button = CreateWidgetForToolParameter_Callback(parent, child, available / present);
        // A share of the row can be narrower than the caption needs, so the font gives way and the
        // width stays.
        ResizeFontToFitWidget(button);
        if (tripletDisabled) button->Enable(false);
    }
}

void ToolPanel::CreateWidgetForToolParameter_BoolTriplet(wxWindow* parent, TVX_Parameter* parameter)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    int available = GetOriginalSize(parent).GetWidth() - 2 * builder.Cursor().X();
    if (*parameter->GetName()) {
        TVXwxStaticText* caption = builder.Label(parameter->GetName(), parameter->GetHint(), 90, 60);
        // Keeps the boxes on the caption's row; the 60 taken off below is the width the caption
        // was given.
        builder.Cursor().UndoIncHeight();
        SetupCommonParameterThings(caption, parameter);
        available -= 60;
    }
    // A child counts only if it has storage, and the loop below skips by the same test. The two
    // must agree, or the boxes would not share out the row: with 228 left, three bound children
    // get 76 each and two get 114.
    const int bound = static_cast<int>(std::count_if(std::begin(parameter->children), std::end(parameter->children),
                                                     [](TVX_Parameter* child) { return child && child->data; }));
    const bool tripletDisabled = parameter->owner && parameter->owner->ConsiderDisablingParameter(parameter);
    for (TVX_Parameter* child : parameter->children) {
        if (!child || !child->data) continue;
        // Both states are settled before the box is made, since they go in as its enabled argument
        // and no later call disables it.
        const bool childDisabled = child->owner && child->owner->ConsiderDisablingParameter(child);
        wxCheckBox* box = CheckBox(builder, child->GetName(), child->GetHint(), "ToolCheckBoxChecked",
                                   *static_cast<const bool*>(child->data), !tripletDisabled && !childDisabled,
                                   available / std::max(bound, 1));
        builder.Cursor().UndoIncHeight();
        SetTVXIDToWindow(box, static_cast<int>(child->GetID()));
    }
    builder.EndCreatingWidgets();
}

void ToolPanel::CreateWidgetForToolParameter_List(wxWindow* parent, TVX_Parameter* parameter)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    TVXwxComboBox* box = LabelledComboBox(builder, parameter->GetName());
    builder.Cursor().UndoIncHeight();
    builder.EndCreatingWidgets();
    SetTVXIDToWindow(box, static_cast<int>(parameter->GetID()));
    SetupClickEventWithHotkeyMapping(box, "ToolComboBoxSelected");
    // This must come before the common setup, which can only disable. In the other order
    // displayEnabled could turn on a list that the tool wants disabled.
    box->Enable(parameter->displayEnabled);
    SetupCommonParameterThings(box, parameter);

    // For a list, the data pointer is the address of the callback itself, not of a value. Without
    // one the box stays on the page, empty.
    const auto callback = reinterpret_cast<TVX_ParameterCallback>(parameter->data);
    if (!callback) return;
    KZMEvent count(callback, parameter->GetID(), kListCount);
    // An unanswered count is taken as zero, and zero or less ends the build with an empty box.
    const int items = AskList(callback, count) ? count.intParams[0] : 0;
    if (items <= 0) return;
    KZMEvent current(callback, parameter->GetID(), kListCurrentIndex);
    // An unanswered request gives -1, which equals no index in the loop, so no entry is
    // preselected.
    const int currentIndex = AskList(callback, current) ? current.GetIndex() : -1;
    for (int i = 0; i < items; ++i) {
        KZMEvent label(callback, parameter->GetID(), kListLabel, i);
        // An entry whose label is not answered is left out, but the numbering goes on. The current
        // index is compared with the callback's index, not with the position in the box: if entry
        // 1 is skipped, current index 2 still selects the label of entry 2.
        if (!AskList(callback, label)) continue;
        const wxString text = wxString::FromUTF8(label.GetStringParameter(0));
        box->Append(text);
        if (i == currentIndex) box->SetValue(text);
    }
}

void ToolPanel::CreateWidgetForToolParameter_Separator(wxWindow* parent, TVX_Parameter* parameter)
{
    const bool named = *parameter->GetName() != '\0';
    // Only the line is dropped; the caller still makes its row step for this parameter.
    if (!named && lastWasUnnamedSeparator) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(parent);
    if (named)
        CaptionedSeparator(builder, parameter->GetName());
    else
        builder.Separator("");
    builder.Cursor().UndoIncHeight();
    builder.EndCreatingWidgets();
}

void ToolPanel::ShowSelectionTypeOptions(TVX_Tool*)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Separator(nullptr);
    builder.Label(Lang.GetText(1306), Lang.GetText(1301), 90, 120);
    // Keeps the two boxes on the row of the "Select" label.
    builder.Cursor().UndoIncHeight();
    SelectionTypeBoxes(builder, GetOriginalSize(this).GetWidth());
    builder.EndCreatingWidgets();
}

void ToolPanel::ShowCullingOptions(TVX_Tool* tool)
{
    TVX_ToolManager* tools = Tools();
    TVX_CullingManager* culling = TVX_GetCullingManager();
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Cursor().IncHeight(8, false);
    CaptionedSeparator(builder, Lang.GetText(461));

    CullingMethodBoxes(builder, tool, GetOriginalSize(this).GetWidth());

    // This asks the tool for its effective method, whereas the ticks above show the culling
    // manager's method. The precision spinner follows the tool's answer.
    const bool perPixel = static_cast<int>(tool->GetEffectiveCullingMethod()) == 5;
    // The precision is stored as a fraction and shown times 100, so 0.75 appears as 75; without a
    // culling manager it shows 0.
    wxFloatSpinCtrl* precision = Spinner(builder, Lang.GetText(1786), Lang.GetText(1787),
                                         100.0f * (culling ? culling->PerPixelPrecision() : 0.0f), 0.0f, 100.0f,
                                         perPixel, -1);
    BindFloatHandler(precision, TVX_SetPerPixelPrecision);

    CaptionedSeparator(builder, Lang.GetText(1545));
    UpdateSpecialSizes();
    // The kind of tool decides whether the box appears, and the flag only whether it is enabled. A
    // selection brush without the flag shows it greyed, with its tick still following the tool
    // manager's setting.
    if (TVX_ToolManager::IsSelectonBrush(tool))
        CheckBox(builder, Lang.GetText(163), Lang.GetText(164), "SetExtraSoftBrushStrokes",
                 tools && tools->ExtraSoftBrushStrokes, (tool->flags & kFlagExtraSoft) != 0);
    if (TVX_ToolManager::IsPaintBrush(tool))
        CheckBox(builder, Lang.GetText(1720), Lang.GetText(1721), "SetLockAlphaMask", tools && tools->LockAlphaMask,
                 true);
    FadeByAngleOptions(builder, tool);
    builder.EndCreatingWidgets();
}

void FadeByAngleOptions(BaseWindowUtilities& builder, TVX_Tool* tool)
{
    const bool angleFadeTool = (tool->flags & kFlagAngleFade) != 0;
    // The tick shows the shared fade setting even when the tool does not offer the fade; the box
    // is then greyed but keeps its tick.
    CheckBox(builder, Lang.GetText(272), Lang.GetText(273), "SetFadeByAngle", GetDoAngleFade(), angleFadeTool);
    const bool fadeEnabled = GetDoAngleFade() && angleFadeTool;
    // The leading spaces set the caption in, so the spinner reads as belonging to the box above.
    const std::string falloffCaption = std::string(8, ' ') + Lang.GetText(855);
    // Shown times 100, so a falloff of 0.3 appears as 30, and the handler receives the number as
    // shown.
    BindFloatHandler(Spinner(builder, falloffCaption.c_str(), Lang.GetText(856), 100.0f * GetFadeFalloff(), 0.0f,
                             100.0f, fadeEnabled, -1),
                     TVX_SetFadeFalloff);
    const std::string cutoffCaption = std::string(8, ' ') + Lang.GetText(1674);
    BindFloatHandler(Spinner(builder, cutoffCaption.c_str(), Lang.GetText(1675), 100.0f * GetFadeCutoff(), 0.0f,
                             100.0f, fadeEnabled, -1),
                     TVX_SetFadeCutoff);
}

void ControlToolPanel::PopulateParameters(TVX_Thingy*, int)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    if (!tool) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(1545), Lang.GetText(1546), 92, -1);
    builder.Separator(nullptr);
    UpdateSpecialSizes();
    // Unlike on the tool panel, the kind of tool affects only the enabled state here, so the box
    // does not come and go as tools change.
    CheckBox(builder, Lang.GetText(163), Lang.GetText(164), "SetExtraSoftBrushStrokes", tools->ExtraSoftBrushStrokes,
             TVX_ToolManager::IsSelectonBrush(tool) && (tool->flags & kFlagExtraSoft) != 0);
    // Closed around the call below, which opens and closes its own pair, and opened again for the
    // final separator.
    builder.EndCreatingWidgets();
    ShowFadeByAngleOptions(tool);
    builder.BeginCreatingWidgets(this);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ControlToolPanel::ShowFadeByAngleOptions(TVX_Tool* tool)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    FadeByAngleOptions(builder, tool);
    builder.EndCreatingWidgets();
}

void ControlToolPanel::ShowSelectionTypeOptions(TVX_Tool*)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(1306), Lang.GetText(1301), 90, 140);
    SelectionTypeBoxes(builder, GetOriginalSize(this).GetWidth());
    builder.EndCreatingWidgets();
}

void ControlToolPanel::ShowCullingOptions(TVX_Tool* tool)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    CaptionedSeparator(builder, Lang.GetText(461));
    // Adds the six boxes only; the precision spinner belongs to the tool panel's version of this
    // section.
    CullingMethodBoxes(builder, tool, GetOriginalSize(this).GetWidth());
    builder.EndCreatingWidgets();
}

void ControlToolPanel::ShowDeformerOptions(TVX_Tool*)
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    CaptionedSeparator(builder, Lang.GetText(1547));
    builder.EndCreatingWidgets();
}

// The new panel is a child of the given parent, and the toolkit destroys it together with that
// parent, so the caller need not delete it.
BaseWindowUtilitiesPanel* MakeToolPanel(wxWindow* parent) { return new ToolPanel(parent); }

}  // namespace TVX::GUI
