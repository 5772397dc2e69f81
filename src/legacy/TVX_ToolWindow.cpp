/*
 * Fills a node with the controls of the current tool: a tool chooser, one row per parameter, then
 * the collapsible option panels. AddToolParametersToNode is the entry point; it empties the node,
 * sends each parameter to the Add function for its type and then runs the Setup functions.
 * Parameter controls carry events owned by their parameter, while most panel controls carry just a
 * command number. A panel is built in a fixed order: Panel, then its controls, then the size
 * update, because the size comes from the controls. Enabled states are read from the tool and the
 * managers while building, so a change in them shows after the next rebuild.
 */
#include "legacy/TVX_ToolWindow.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "commands/TVX_GeneralCommands.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Window.h"
#include "legacy/TVX_ToolChoosers.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_Chisel.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"

namespace tool_window {

constexpr int kRowWidth = 210;
constexpr int kLiveFloat = 2042;
constexpr int kLiveBool = 2044;

TVX_ToolManager* Tools() { return TVX_GetToolManager(); }
// Null without a manager or a current tool. A non-null result therefore also shows that the
// manager exists, which AddToolChooser and AddToolParametersToNode rely on.
TVX_Tool* CurrentTool() { return Tools() ? Tools()->currentTool : nullptr; }

// A plain event of `command` owned by `owner`, with the entry's after-change
// flags (integer 2: 1 or 2, integer 1: 1).
std::unique_ptr<KZMEvent> LiveEvent(int command, TVX_Parameter* owner)
{
    auto event = std::make_unique<KZMEvent>(command);
    event->SetOwner(owner);
    if (owner->redrawOnChange) event->intParams[2] = 1;
    // Tested after redrawOnChange on purpose: both flags write integer 2, and with both set the 2
    // wins.
    if (owner->viewportCommandOnChange) event->intParams[2] = 2;
    if (owner->overlayOnChange) event->intParams[1] = 1;
    return event;
}

// For a button parameter `data` holds a callback, not a pointer to a value. The event carries the
// parameter's own command, and the id of the tool that owns it in idParams[0], or 0 when it has no
// owner.
std::unique_ptr<KZMEvent> ButtonEvent(TVX_Parameter* parameter)
{
    auto event = std::make_unique<KZMEvent>(reinterpret_cast<KZMEventFunc>(parameter->data), 0u, parameter->commandId);
    event->SetOwner(parameter);
    event->idParams[0] = parameter->owner ? parameter->owner->GetID() : 0;
    return event;
}

// A parameter without an owning tool is never disabled this way.
bool DisabledByTool(TVX_Parameter* parameter)
{
    return parameter->owner && parameter->owner->ConsiderDisablingParameter(parameter);
}

void AddFloat(TGui_Node* node, TVX_Parameter* parameter)
{
    auto* row = new TGui_TextAndGauge(node);
    row->width = kRowWidth;
    row->labelWidth = 120;
    row->label->SetName(parameter->GetName(), false);
    TGui_Gauge* gauge = row->gauge;
    gauge->SetHint("%s", parameter->GetHint());
    gauge->minimum = parameter->GetFloatMinDisplay();
    gauge->maximum = parameter->GetFloatMaxDisplay();
    gauge->decimals = 4;
    bool enabled = parameter->DisplayEnabled();
    // The switch is an optional pointer to a live flag. The row is enabled only when the
    // parameter, this switch and the tool all agree.
    if (parameter->enableSwitch) enabled = enabled && *parameter->enableSwitch;
    if (DisabledByTool(parameter)) enabled = false;
    row->SetEnabled(enabled);
    if (parameter->sizeSliderMark) gauge->curve = 1;
    // Percent parameters are stored as fractions and shown times 100, so 0.25 appears as 25. With
    // null data the gauge keeps its initial value.
    if (const auto* value = static_cast<const float*>(parameter->data))
        gauge->SetValue(parameter->percent ? *value * 100.0f : *value, false);
    // Attached after the starting value is set, so filling in that value cannot send the event.
    gauge->liveFloatEvent = LiveEvent(kLiveFloat, parameter);
    if (parameter->eventEntryMark) {
        gauge->pressEvent = std::make_unique<KZMEvent>(7001);
        gauge->changeEvent = std::make_unique<KZMEvent>(7002);
        gauge->releaseEvent = std::make_unique<KZMEvent>(7003);
    }
}

// The box is returned so that AddBoolTriplet can adjust its size and state afterwards.
TGui_CheckBox* AddBool(TGui_Node* node, TVX_Parameter* parameter, int x, int y)
{
    TGui_CheckBox* box = node->AddCheckBox(parameter->GetName(), x, y, parameter->GetHint());
    if (const auto* value = static_cast<const bool*>(parameter->data)) box->pressed = *value;
    box->liveBoolEvent = LiveEvent(kLiveBool, parameter);
    if (!parameter->DisplayEnabled()) box->SetEnabled(false);
    return box;
}

void AddButtonTriplet(TGui_Node* node, TVX_Parameter* parameter)
{
    TGui_Node* row = node->AddNode("", 230, 20);
    row->bevelWidth = 0;
    row->drawSurface = false;
    row->showName = false;
    row->SetEnabled(parameter->DisplayEnabled());
    const bool named = *parameter->GetName() != '\0';
    if (named) row->AddText(parameter->GetName(), 0, 0, parameter->GetHint());
    // A name takes the first 75 of the 210 pixels and leaves 135 for the buttons.
    const int start = named ? 75 : 0;
    const int span = kRowWidth - start;
    TVX_Parameter* const* children = parameter->children;
    // Decides how the span is shared. With a name and three children each button is 135 / 3 = 45
    // wide, at 75, 120 and 165; with two children and no name each is 105 wide.
    const int count = children[0] && children[1] && children[2] ? 3 : children[0] && children[1] ? 2 : 1;
    int x = start;
    for (int i = 0; i < 3; ++i) {
        TVX_Parameter* child = children[i];
        TGui_Button* button = row->AddButton(child ? child->GetName() : "", x, 0, child ? child->GetHint() : nullptr);
        button->autoSize = false;
        button->width = span / count;
        // A missing child still gets a button, but a hidden one that does not move x, so the
        // visible ones stay next to each other.
        if (!child) {
            button->Hide();
            continue;
        }
        button->clickEvent = ButtonEvent(child);
        if (!child->DisplayEnabled()) button->SetEnabled(false);
        x += button->width;
    }
}

void AddBoolTriplet(TGui_Node* node, TVX_Parameter* parameter)
{
    TGui_Node* row = node->AddNode("", node->width - 10, 16);
    row->bevelWidth = 0;
    row->drawSurface = false;
    row->showName = false;
    row->SetEnabled(parameter->DisplayEnabled() && !DisabledByTool(parameter));
    int start = 0, span = row->width;
    if (*parameter->GetName() != '\0') {
        row->AddText(parameter->GetName(), 0, 0, parameter->GetHint());
        start = 70;
        span -= 70;
    }
    TVX_Parameter* const* children = parameter->children;
    // Two columns when the second box is real and the third is not, otherwise three. In a node 230
    // wide the row is 220; with a name 150 remain, giving boxes 75 or 50 wide.
    const bool halves = !(children[2] && children[2]->data) && children[1] && children[1]->data;
    const int boxWidth = halves ? span / 2 : span / 3;
    for (int i = 0; i < 3; ++i) {
        TVX_Parameter* child = children[i];
        TGui_CheckBox* box = nullptr;
        // A child without data counts as missing here, since there is no value for the box to
        // show. It gets a hidden box in its place, and the others keep their positions because
        // those depend on the index.
        if (child && child->data) {
            box = AddBool(row, child, start + i * boxWidth, 0);
            // Replaces the state AddBool has just set, because here the tool may also disable the
            // child.
            box->SetEnabled(child->DisplayEnabled() && !DisabledByTool(child));
        } else {
            box = row->AddCheckBox("", start + i * boxWidth, 0, nullptr);
            box->Hide();
        }
        box->autoSize = false;
        box->width = boxWidth;
        box->height = row->height;
    }
}

void AddButton(TGui_Node* node, TVX_Parameter* parameter)
{
    TGui_Button* button = node->AddButton(parameter->GetName(), 0, 0, parameter->GetHint());
    button->autoSize = false;
    button->width = kRowWidth;
    button->clickEvent = ButtonEvent(parameter);
}

// A list entry's callback answers directly: 4 count, 2 current, 0 label, 1 hint.
bool AskList(TVX_Parameter* parameter, int command, int index, KZMEvent& event)
{
    auto callback = reinterpret_cast<KZMEventFunc>(parameter->data);
    // No callback looks the same to AddList as a callback that declines to answer.
    if (!callback) return false;
    // One event serves for question after question, so it is reset and given its command, index
    // and owner afresh before each call.
    event.Init();
    event.SetCommand(command);
    event.SetIndex(index);
    event.SetOwner(parameter);
    return callback(&event);
}

void AddList(TGui_Node* node, TVX_Parameter* parameter)
{
    KZMEvent ask(0);
    // The list is left out entirely when the callback gives no count or has no entries, before any
    // widget is created.
    if (!AskList(parameter, 4, -1, ask) || ask.intParams[0] <= 0) return;
    // Copied out because the next question reuses `ask`.
    const int count = ask.intParams[0];
    auto* box = new TGui_DropDownBox(node);
    box->width = kRowWidth;
    box->height = 16;
    const int nameWidth = box->GetStringWidth(parameter->GetName());
    // A name up to 50 pixels wide leaves the value 134; beyond that it takes space from the value,
    // so an 80-pixel name leaves 104.
    box->valueWidth = 134 - std::max(0, nameWidth - 50);
    box->SetName(parameter->GetName(), false);
    box->captionText->hintFromParent = false;
    box->captionText->SetHint("%s", parameter->GetHint());
    box->SetEnabled(parameter->DisplayEnabled());
    // With no answer the index is -1, which matches no entry, and the value button is not given a
    // label here.
    const int current = AskList(parameter, 2, -1, ask) ? ask.GetIndex() : -1;
    for (int i = 0; i < count; ++i) {
        // An entry without a label is skipped, but the others keep their own index, so a click
        // still reports the position the callback knows.
        if (!AskList(parameter, 0, i, ask)) continue;
        // The label and the disabled flag are saved before the hint is asked for, since that
        // question overwrites the event.
        const std::string label = ask.GetStringParameter(0) ? ask.GetStringParameter(0) : "";
        const bool disabled = ask.intParams[0] == 1;
        std::string hint;
        if (AskList(parameter, 1, i, ask) && ask.GetStringParameter(0)) hint = ask.GetStringParameter(0);
        // A choice goes to the same callback as the questions, with command 3 and the entry's
        // index.
        auto* click = new KZMEvent(reinterpret_cast<KZMEventFunc>(parameter->data), 0u, 3, i);
        click->SetOwner(parameter);
        TGui_MenuText* item = box->AddItem(label.c_str(), click, hint.c_str());
        if (item && disabled) item->SetEnabled(false);
        if (i == current) {
            box->valueButton->SetName(label.c_str(), false);
            box->valueButton->SetHint("%s", hint.c_str());
        }
    }
}

// The tool chooser: the list that holds the tool, with its callback.
void AddToolChooser(TGui_Node* node, TVX_Tool* tool)
{
    auto* box = new TGui_DropDownBox(node);
    box->width = kRowWidth;
    box->captionText->SetName("", false);
    box->valueWidth = kRowWidth - (box->dropButton ? box->dropButton->width : 0);
    for (TGui_Node* part : {static_cast<TGui_Node*>(box), static_cast<TGui_Node*>(box->valueButton),
                            static_cast<TGui_Node*>(box->dropButton)})
        if (part) part->SetHint("%s", Lang.GetText(889));
    TVX_ToolManager* tools = Tools();
    const std::pair<TVX_ToolList*, KZMEventFunc> lists[] = {
        {tools->paintTools, SelectPaintBrushCB},         {tools->deformationTools, SelectTransformCB},
        {tools->selectionTools, SelectBrushCB},          {tools->navigationTools, SelectNavigationToolsCB},
        {tools->transformTools, SelectTransformToolsCB}, {tools->utilityTools, SelectMoreToolsCB},
    };
    box->EmptyMenu();
    box->SetName("Tool", false);
    // The first list that holds the tool decides both entries and callback, so the order of the
    // table matters for a tool that is in more than one.
    for (const auto& [list, callback] : lists) {
        if (!IsToolInList(list, tool)) continue;
        box->captionText->autoSize = true;
        // The callbacks need the widget root as the event's owner, hence the top node and not
        // `node`.
        UpdateToolListMenu(box->GetMenu(), list, callback, node->GetTop());
        int index = list->cursorIndex;
        // A cursor outside the list is reset to -1, and the first tool is shown instead. The list
        // has at least one entry here, as the tool was found in it.
        if (index < 0 || index >= list->Count()) {
            list->cursorIndex = -1;
            index = 0;
        }
        TVX_Tool* shown = index < list->Count() ? (*list)[index] : nullptr;
        if (!shown && list->Count() > 0) shown = (*list)[0];
        if (shown) box->valueButton->SetName(shown->GetName(), false);
        node->AddSeparator(nullptr, 0, 0);
        return;
    }
    // Reached only when none of the lists holds the tool; there is nothing to choose from, so the
    // box is hidden.
    box->Hide();
}

// --- Option panels ---

// A collapsible panel under `node` whose toggle flips a flag of the option
// panels by `command`; built collapsed when that flag is set.
TGui_CollapsiblePanel* Panel(TGui_Node* node, int caption, int command, bool collapsed, int spacing)
{
    TGui_CollapsiblePanel* panel = node->AddCollapsiblePanel();
    panel->SetName(Lang.GetText(caption), false);
    // The hint text is always the one numbered after the caption, so a panel's texts have to come
    // as a pair.
    panel->SetHint("%s", Lang.GetText(caption + 1));
    panel->headerHeight = 14;
    panel->autoPositionChildren = true;
    // The width left inside the node: with a width of 230, margins of 5 and a scroll bar 12 wide,
    // the panel gets 230 - 10 - 12 = 208.
    panel->width = node->width - 2 * node->marginX - (node->verticalScrollBar ? node->verticalScrollBar->width : 0);
    panel->marginY = spacing;
    panel->toggleButton->changeEvent = std::make_unique<KZMEvent>(command);
    if (collapsed) panel->Collapse();
    return panel;
}

// The inner node that holds a panel's controls at fixed positions.
TGui_Node* Inner(TGui_CollapsiblePanel* panel)
{
    // The height of 20 is provisional; FitInner sets the real one once the controls are in.
    TGui_Node* inner = panel->AddNode("", panel->width - 2 * panel->marginX, 20);
    inner->drawSurface = false;
    inner->bevelWidth = 0;
    inner->showName = false;
    return inner;
}

// Takes the lowest edge among the visible children and adds 6, so hidden controls take no room. A
// lowest control at y = 32 with height 16 gives 54; a node with no visible child gets 6. It has to
// run after the last control is placed and before the panel updates its size.
void FitInner(TGui_Node* inner)
{
    int bottom = 0;
    for (TGui_Node* child = inner->firstChild; child; child = child->nextSibling)
        if (child->visible) bottom = std::max(bottom, child->y + child->height);
    inner->height = bottom + 6;
}

// A hint of 0 means no hint and a live command of 0 no live event. The culling methods use the
// latter, since they attach a change event instead.
TGui_CheckBox* Box(TGui_Node* inner, int caption, int hint, int x, int y, int live)
{
    TGui_CheckBox* box =
        inner->AddCheckBox(Lang.GetText(caption), x, y, hint > 0 ? Lang.GetText(hint) : nullptr);
    if (live > 0) box->liveBoolEvent = std::make_unique<KZMEvent>(live);
    return box;
}

// A gauge for whole percentages from 0 to 100. Unlike AddFloat, it sets no starting value, and its
// event has no owner, so the command number alone identifies the setting.
TGui_TextAndGauge* PercentGauge(TGui_Node* node, int caption, int hint, int live, int width, int label)
{
    auto* row = new TGui_TextAndGauge(node);
    row->width = width;
    row->labelWidth = label;
    row->label->SetName(Lang.GetText(caption), false);
    row->gauge->SetHint("%s", Lang.GetText(hint));
    row->gauge->minimum = 0;
    row->gauge->maximum = 100;
    row->gauge->decimals = 0;
    row->gauge->liveFloatEvent = std::make_unique<KZMEvent>(live);
    return row;
}

// A caption (hint: caption + 1) and its live setting.
struct Choice {
    int caption, live;
};

// The tablet's and the wheel's 2 x 2 grid: size over strength in the first
// column, hardness over density in the second; then the panel's size.
void SizeStrengthHardnessDensity(TGui_CollapsiblePanel* panel, Choice size, Choice strength, Choice hardness,
                                 Choice density)
{
    TGui_Node* inner = Inner(panel);
    const int x0 = inner->marginX, half = inner->width / 2, y = inner->marginY;
    Box(inner, size.caption, size.caption + 1, x0, y, size.live);
    Box(inner, strength.caption, strength.caption + 1, x0, y + 16, strength.live);
    Box(inner, hardness.caption, hardness.caption + 1, x0 + half, y, hardness.live);
    Box(inner, density.caption, density.caption + 1, x0 + half, y + 16, density.live);
    // The inner node has to get its height first, because the panel's size is updated from its
    // contents.
    FitInner(inner);
    panel->UpdateSize();
}

}  // namespace tool_window

TVX_ToolWindow::TVX_ToolWindow(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    SetName("", false);
    width = 230;
    height = 500;
    autoSize = false;
    autoPositionChildren = true;
    showName = false;
}

TVX_ToolWindow::~TVX_ToolWindow() = default;

void TVX_ToolWindow::UpdateTool() { Empty(); }

// Queues the same event as the brush and paint selection callbacks.
void TVX_ToolWindow::PostUpdate() { KZMEvents_PushEvent(12015); }

void AddToolParametersToNode(TGui_Node* node, bool withOptionPanels)
{
    using tool_window::AddBool, tool_window::AddBoolTriplet, tool_window::AddButton, tool_window::AddButtonTriplet;
    using tool_window::AddFloat, tool_window::AddList, tool_window::AddToolChooser, tool_window::CurrentTool;
    using tool_window::Tools;
    // Emptied before the tool is looked up, so without a current tool the node stays blank rather
    // than showing the previous tool's controls.
    node->Empty();
    TVX_Tool* tool = CurrentTool();
    if (!tool) return;
    // Has to happen before the loop reads the parameter list, so that the rows match the rebuilt
    // parameters.
    if (tool->rebuildParametersOnShow) tool->RebuildParameters();
    node->SetHint("%s", tool->GetHint());
    AddToolChooser(node, tool);
    for (int i = 0; i < tool->parameters.Count(); ++i) {
        TVX_Parameter* parameter = tool->parameters[i];
        if (!parameter) continue;
        switch (parameter->GetType()) {
        case TVX_Parameter_Float: AddFloat(node, parameter); break;
        case TVX_Parameter_Bool: AddBool(node, parameter, 0, 0); break;
        case TVX_Parameter_Button: AddButton(node, parameter); break;
        case TVX_Parameter_ButtonTriplet: AddButtonTriplet(node, parameter); break;
        case TVX_Parameter_BoolTriplet: AddBoolTriplet(node, parameter); break;
        case TVX_Parameter_List: AddList(node, parameter); break;
        case TVX_Parameter_Separator: node->AddSeparator(parameter->GetName(), 0, 0); break;
        // A type without a control is passed over and the remaining parameters still get their
        // rows.
        default: break;
        }
    }
    if (!withOptionPanels) return;
    // The order of these calls is the order in which the panels join the node.
    SetupSelectionPanel(node);
    SetupCullingPanel(node);
    if (Tools()->IsCurrentToolAPaintBrush()) SetupPaintPanel(node);
    SetupSymmetricOptions(node);
    SetupTabletPanel(node);
    SetupMouseWheelPanel(node);
}

void SetupSelectionPanel(TGui_Node*) {}

void SetupCullingPanel(TGui_Node* node)
{
    using tool_window::Box, tool_window::CurrentTool, tool_window::FitInner, tool_window::Inner, tool_window::Panel;
    using tool_window::PercentGauge;
    TVX_Tool* tool = CurrentTool();
    if (!tool) return;
    TGui_CollapsiblePanel* panel = Panel(node, 1545, 1016, TVX_OptionPanels().culling, 0);
    panel->marginX = 0;
    TGui_Node* inner = Inner(panel);
    const int w = inner->width, x0 = inner->marginX;
    // `y` is the current line. An argument written `y += 16` starts a new line, while a plain `y`
    // puts the control on the same line as the one before it.
    int y = inner->marginY;
    // These kinds decide which sections appear, whereas the tool's flags and Can... answers mostly
    // decide whether a control in a section is enabled.
    const bool deformer = dynamic_cast<TVX_Deformer*>(tool) || dynamic_cast<TVX_Chisel*>(tool);
    const bool navigator = dynamic_cast<TVX_Navigator*>(tool) != nullptr;
    const bool selection = dynamic_cast<TVX_SelectionBrush*>(tool) || dynamic_cast<TVX_SelectionBrush_v4*>(tool);
    const bool paint = dynamic_cast<TVX_PaintBrush_BaseV3*>(tool) != nullptr;
    const bool brush = tool->ActingAsABrush();
    inner->AddText(Lang.GetText(1306), x0, y, Lang.GetText(1301));
    Box(inner, 1302, 1303, x0 + 60, y, 2066);
    // The caption takes 60 pixels and the rest is halved: with w = 204 the boxes start at 60 and
    // 70 + 60 = 130, counted from x0.
    Box(inner, 1304, 1305, x0 + (w - 64) / 2 + 60, y, 2067);
    if (deformer) {
        inner->AddSeparator(Lang.GetText(1547), x0, y += 16);
        if (tool->flags & ToolFlag_AxisLocks) {
            inner->AddText(Lang.GetText(797), x0, y += 16, Lang.GetText(791));
            Box(inner, 790, 791, x0 + 60, y, 2025);
            // The same scheme in thirds: with w = 214 the three axis boxes start at 60, 110 and
            // 160.
            Box(inner, 792, 791, x0 + (w - 64) / 3 + 60, y, 2026);
            Box(inner, 794, 791, x0 + 2 * (w - 64) / 3 + 60, y, 2027);
        }
        Box(inner, 1549, 1550, x0, y += 16, 2024)->SetEnabled(tool->CanSnapToClosestVertex());
    }
    if (navigator) {
        inner->AddSeparator(Lang.GetText(1551), x0, y += 16);
        // The static_cast depends on the dynamic_cast that set `navigator`.
        Box(inner, 1552, 1553, x0, y += 16, 2023)->SetEnabled(static_cast<TVX_Navigator*>(tool)->CanAutoCentre());
    }
    if (brush) {
        inner->AddSeparator(Lang.GetText(1554), x0, y += 16);
        if (selection) Box(inner, 163, 164, x0, y += 16, 2038)->SetEnabled((tool->flags & ToolFlag_CullingOptions) != 0);
        if (paint) {
            Box(inner, 756, 757, x0, y += 16, 2016);
            Box(inner, 1720, 1721, x0, y += 16, 2017);
        }
        const bool fades = (tool->flags & ToolFlag_AngleFade) != 0;
        Box(inner, 272, 273, x0, y += 16, 2031)->SetEnabled(fades);
        for (auto [caption, live] : {std::pair{855, 2032}, {1674, 2033}}) {
            TGui_TextAndGauge* gauge = PercentGauge(inner, caption, caption + 1, live, 100, 50);
            gauge->x = x0 + w / 2;
            // The first gauge shares the line of the angle-fade check box, to its right; the
            // second moves on to a new line.
            gauge->y = live == 2032 ? y : (y += 16);
            // Needs both a tool that supports the fade and the fade being switched on at the time
            // the panel is built.
            gauge->SetEnabled(fades && GetDoAngleFade());
        }
        inner->AddSeparator(Lang.GetText(461), x0, y += 16)->SetHint("%s", Lang.GetText(462));
        TVX_CullingManager* culling = TVX_GetCullingManager();
        // Without a culling manager method 0 is shown, the entry tied to CanUseNoCulling.
        const int method = culling ? static_cast<int>(culling->GetCullingMethod()) : 0;
        const int top = y + 16;
        // One row per method: caption (its hint is the next text), command, method number, grid
        // position and whether the tool allows it. The position is separate from the method
        // number, so method 2 can stand first.
        const struct {
            int caption, command, method, column, line;
            bool enabled;
        } methods[] = {{1668, 2070, 2, 0, 0, tool->CanUseSmartCulling()},
                       {847, 2068, 0, 0, 1, tool->CanUseNoCulling()},
                       {849, 2069, 1, 0, 2, tool->CanUseBackfaceCulling()},
                       {851, 2071, 3, 1, 0, tool->CanUsePerVertexCulling()},
                       {1590, 2072, 4, 1, 1, tool->CanUsePerVertexCulling()}};
        for (const auto& m : methods) {
            TGui_CheckBox* box = Box(inner, m.caption, m.caption + 1, x0 + m.column * w / 2, top + 16 * m.line, 0);
            box->changeEvent = std::make_unique<KZMEvent>(m.command);
            // Only the row of the current method is checked, so the boxes act as a single choice.
            box->pressed = m.method == method;
            box->SetEnabled(m.enabled);
        }
        // The grid was placed from `top` without moving `y`. This sets it to the third and last
        // grid line, so the next `y += 16` lands just below.
        y = top + 32;
        // The smart culling options exist only while that method is selected; with another method
        // they are left out instead of disabled.
        if (method == 2) {
            inner->AddSeparator("Smart Culling Options", x0, y += 16);
            const bool smart = tool->CanUseSmartCulling();
            TGui_CheckBox* align = inner->AddCheckBox("Auto Align Brush", x0, y += 16, "Auto Align Brush");
            align->liveBoolEvent = std::make_unique<KZMEvent>(2036);
            align->SetEnabled(smart && !paint);
            TGui_CheckBox* backface = inner->AddCheckBox("Backface", x0 + w / 2, y, "Backface");
            backface->liveBoolEvent = std::make_unique<KZMEvent>(2037);
            backface->SetEnabled(smart);
        }
    }
    FitInner(inner);
    panel->UpdateSize();
    // Set after UpdateSize so that this height is the one that remains. With the inner node at y =
    // 20 and 200 high, the panel becomes 245 high.
    panel->height = inner->y + inner->height + 25;
}

void SetupPaintPanel(TGui_Node* node)
{
    using tool_window::FitInner, tool_window::Inner, tool_window::Panel;
    TGui_CollapsiblePanel* panel = Panel(node, 504, 1018, TVX_OptionPanels().paint, 0);
    TGui_Node* inner = Inner(panel);
    const int w = inner->width, x0 = inner->marginX, y = inner->marginY;
    // Places one box in a grid of three columns and three lines; a null name stands for the
    // current channel. With w = 210 the columns start at 0, 70 and 140, and the lines are 16
    // apart.
    const auto channel = [&](const char* name, int column, int line, int live) {
        const std::string caption = name ? TVX_Application::GetTruncatedDisplayNameForChannel(name) : "Current";
        TGui_CheckBox* box = inner->AddCheckBox(caption.c_str(), x0 + column * w / 3, y + 5 + 16 * line, nullptr);
        box->liveBoolEvent = std::make_unique<KZMEvent>(live);
    };
    channel(nullptr, 0, 0, 2049);
    channel("Color", 0, 1, 2050);
    channel("Bump", 0, 2, 2051);
    channel("Transparency", 1, 0, 2052);
    channel("Displacement", 1, 1, 2053);
    // The live commands do not follow the grid here: this one is 2055 and the next 2054. They
    // belong to the channel names, so keep each pair together when moving a box.
    channel("Ambient", 1, 2, 2055);
    channel("Specular", 2, 0, 2054);
    FitInner(inner);
    panel->UpdateSize();
}

void SetupSymmetricOptions(TGui_Node* node)
{
    using tool_window::Box, tool_window::CurrentTool, tool_window::FitInner, tool_window::Inner, tool_window::Panel;
    TVX_Tool* tool = CurrentTool();
    TGui_CollapsiblePanel* panel = Panel(node, 530, 1021, TVX_OptionPanels().symmetryOptions, 1);
    TGui_Node* inner = Inner(panel);
    const int h = inner->width / 2, x0 = inner->marginX;
    int y = inner->marginY;
    const bool mirror = tool && (tool->flags & ToolFlag_Mirror);
    // Without a tool the symmetry controls stay enabled while the mirror boxes are disabled. This
    // panel, unlike its neighbours, is built even when there is no current tool.
    const bool symmetric = !tool || (tool->flags & ToolFlag_Symmetry);
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    // The dependent boxes need a tool that supports symmetry, a symmetry manager, and symmetry
    // switched on.
    const bool inUse = symmetric && symmetry && symmetry->UseSymmetry;
    inner->AddSeparator(Lang.GetText(758), x0, y);
    Box(inner, 235, 236, x0, y += 16, 2034)->SetEnabled(mirror);
    Box(inner, 237, 238, x0 + h, y, 2035)->SetEnabled(mirror);
    inner->AddSeparator(Lang.GetText(446), x0, y += 21);
    Box(inner, 598, 599, x0, y += 16, 1012)->SetEnabled(symmetric);
    Box(inner, 538, 539, x0, y += 16, 1015)->SetEnabled(inUse);
    if (App && App->GetToolTypeTab() == 3) Box(inner, 425, 426, x0, y += 16, 1014)->SetEnabled(inUse);
    const bool deformer = tool && (dynamic_cast<TVX_Deformer*>(tool) || dynamic_cast<TVX_Chisel*>(tool));
    const bool selection = tool && (dynamic_cast<TVX_SelectionBrush*>(tool) || dynamic_cast<TVX_SelectionBrush_v4*>(tool));
    if (deformer || selection) {
        // Right to left, then left to right: the deformers run the morph
        // commands by name, the selection brushes copy the selection.
        y += 16;
        for (int side = 0; side < 2; ++side) {
            const int caption = side ? 542 : 540;
            // The deformers have hint texts of their own, 1167 and 1168; for the selection brushes
            // the hint follows the caption, 541 or 543.
            const int hint = deformer ? (side ? 1168 : 1167) : caption + 1;
            TGui_Button* button = inner->AddButton(Lang.GetText(caption), x0 + side * h, y, Lang.GetText(hint));
            button->autoSize = false;
            button->width = h - 8;
            button->height = 16;
            if (deformer) {
                button->clickEvent = std::make_unique<KZMEvent>(15006);
                button->clickEvent->AssignStringParameter(
                    side ? "MakeMorphSymmetricLeftToRight" : "MakeMorphSymmetricRightToLeft", 0);
            } else {
                // `side` becomes the event's command, which SymmetricSelectionCB reads as the
                // direction: 0 is right to left, 1 left to right.
                button->clickEvent = std::make_unique<KZMEvent>(SymmetricSelectionCB, 0u, side);
            }
            button->SetEnabled(symmetric);
        }
        TGui_Button* swap = inner->AddButton(Lang.GetText(815), x0, y += 18, Lang.GetText(deformer ? 657 : 943));
        swap->autoSize = false;
        // Spans both buttons above it: with h = 100 they run from 0 to 92 and from 100 to 192, and
        // this one is 192 wide.
        swap->width = 2 * h - 8;
        swap->height = 16;
        swap->clickEvent = std::make_unique<KZMEvent>(deformer ? 5006 : 6006);
        swap->SetEnabled(symmetric);
    }
    FitInner(inner);
    panel->UpdateSize();
}

void SetupPaintQualityPanel(TGui_Node* node)
{
    if (!tool_window::CurrentTool()) return;
    // Panel attaches a toggle event in every case, here with command 0, which is why it is removed
    // straight afterwards.
    TGui_CollapsiblePanel* panel = tool_window::Panel(node, 526, 0, false, 0);
    // No setting keeps its collapsed state.
    panel->toggleButton->changeEvent.reset();
}

void SetupTabletPanel(TGui_Node* node)
{
    using tool_window::CurrentTool, tool_window::Panel, tool_window::PercentGauge;
    using tool_window::SizeStrengthHardnessDensity, tool_window::kRowWidth;
    if (!CurrentTool()) return;
    TGui_CollapsiblePanel* panel = Panel(node, 807, 1017, TVX_OptionPanels().tablet, 1);
    // The gauges go straight into the panel, which positions its own children; only the grid at
    // the end needs an inner node with fixed coordinates.
    PercentGauge(panel, 1146, 1307, 2063, kRowWidth, 100);
    PercentGauge(panel, 1308, 1309, 2064, kRowWidth, 100);
    panel->AddSeparator(Lang.GetText(1310), 0, 0);
    // Has to stay last, because it also updates the panel's size. Each pair is a caption and its
    // live command, in the order size, strength, hardness, density.
    SizeStrengthHardnessDensity(panel, {1142, 2046}, {809, 2045}, {1140, 2048}, {1138, 2047});
}

void SetupMouseWheelPanel(TGui_Node* node)
{
    using tool_window::Box, tool_window::CurrentTool, tool_window::Panel, tool_window::PercentGauge;
    using tool_window::SizeStrengthHardnessDensity, tool_window::kRowWidth;
    if (!CurrentTool()) return;
    TGui_CollapsiblePanel* panel = Panel(node, 1144, 1019, TVX_OptionPanels().mouseWheel, 1);
    PercentGauge(panel, 1146, 1311, 2062, kRowWidth, 100);
    panel->AddSeparator(Lang.GetText(960), 0, 0);
    // The position of 0, 0 is only a placeholder, as the panel arranges its direct children
    // itself.
    Box(panel, 984, 985, 0, 0, 2057);
    panel->AddSeparator(Lang.GetText(1310), 0, 0);
    SizeStrengthHardnessDensity(panel, {1149, 2059}, {1147, 2058}, {1153, 2061}, {1151, 2060});
}

bool SymmetricSelectionCB(KZMEvent* event)
{
    if (!event) return false;
    // Right to left copies onto the positive side's twins, as the morphs do.
    const bool toNegative = event->GetCommand() != 0;
    TVX_SelectionManager* selections = TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr;
    const std::vector<std::pair<TVX_Object*, TVX_Mesh*>> meshes = TVX_ObjectMeshes(1);
    // Leaves before BeforeSelect, so a call that cannot change anything does not open a selection
    // step.
    if (!selections || meshes.empty()) return false;
    // Comes before the first mesh is changed and is matched by AfterFullSelection after the last,
    // so all meshes fall within one step. It is named with the caption of the button that was
    // pressed.
    selections->BeforeSelect(Lang.GetText(toNegative ? 542 : 540));
    for (const auto& [object, mesh] : meshes) {
        mesh->MakeSelectionSymmetric(toNegative);
        mesh->OnSelectionChanged();
    }
    selections->AfterFullSelection(false, true);
    // Queued once for the whole operation, not per mesh.
    KZMEvents_PushEvent(7033);
    return true;
}
