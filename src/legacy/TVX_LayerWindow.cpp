/*
 * Fills the layer window with two collapsible panels, one for the display groups and one for the
 * image map layers. Update empties both and builds their rows again from the managers, so a row
 * holds no state of its own and changes show after the next Update. Each row's events carry the ID
 * of their group or layer, from which the callbacks find the object again. Clicks on display
 * groups meet in OnClickingLayer, which settles highlight and current group and then queues 12019,
 * the command the panels' toggle buttons send too. Image map rows send their clicks to the layer
 * manager's generic callback instead.
 */
#include "legacy/TVX_LayerWindow.h"

#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_MainMenus.h"
#include "mesh/TVX_LayerBinding.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"

namespace layer_window {

constexpr int kRowWidth = 230;
constexpr int kRowHeight = 22;
constexpr float kHighlight[3] = {1.0f, 1.0f, 0.0f};
constexpr float kCurrentMarker[3] = {1.0f, 0.0f, 0.0f};

TVX_LayerManager* Layers() { return TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr; }

// Gives both background colours the same value and turns gradient and brightness off, so the node
// shows the plain colour. The pointer must lead to three floats.
void Fill(TGui_Node* node, const float* rgb)
{
    std::copy(rgb, rgb + 3, node->backgroundColor);
    std::copy(rgb, rgb + 3, node->backgroundColorB);
    node->gradient = false;
    node->applyBrightness = false;
}

// A row: a borderless button that draws nothing unless highlighted.
TGui_Button* Row(TGui_Node* panel, bool highlighted)
{
    TGui_Button* row = panel->AddButton("", 0, 0, panel->GetHint());
    row->autoSize = false;
    // Reads the panel's margin, so the panel must have its marginX set before rows are added. Both
    // fill functions set it to 0, which gives the full 230.
    row->width = kRowWidth - 2 * panel->marginX;
    row->height = kRowHeight;
    row->bevelWidth = 0;
    row->drawSurface = highlighted;
    if (highlighted) Fill(row, kHighlight);
    return row;
}

// A strip 4 wide at the row's left edge. The state button starts at x 4, so the two do not
// overlap.
void CurrentMarker(TGui_Node* row)
{
    TGui_Node* marker = row->AddNode("", 4, row->height);
    marker->x = marker->y = 0;
    marker->bevelWidth = 0;
    marker->showName = false;
    marker->passThrough = true;
    Fill(marker, kCurrentMarker);
}

// The state button: locked, else hidden, else visible.
TGui_Button* StateButton(TGui_Node* row, bool locked, bool hidden)
{
    TGui_Button* button = row->AddButton(locked ? "L" : " ", 4, 0, Lang.GetText(698));
    button->autoSize = false;
    button->width = button->height = 20;
    // Locked wins over hidden when the icon is chosen. If the texture is not in the list, the
    // button keeps its caption, L or a blank.
    if (TVX_GL_Texture* texture = TVX_GL_GetTextureFromList(locked ? "Lock_icon" : hidden ? "noVis" : "Vis"))
        button->SetGraphic(texture);
    return button;
}

// Starts at 24, where the state button ends (4 + 20). The text takes clicks itself instead of
// leaving them to the row, so callers give it the same click events as the row.
TGui_Text* NameText(TGui_Node* row, const char* name, int width, bool highlighted)
{
    TGui_Text* text = row->AddText(name, 24, 4, Lang.GetText(699));
    text->autoSize = false;
    text->width = width;
    text->clickable = true;
    text->passive = false;
    if (highlighted) std::copy(kHighlight, kHighlight + 3, text->textColor);
    return text;
}

// The index is the group's slot in the layer manager, not the position of the row: with groups 0
// and 2 enabled, the second row carries 2.
std::unique_ptr<KZMEvent> RowEvent(KZMEventFunc callback, TVX_Thingy* owner, int index)
{
    auto event = std::make_unique<KZMEvent>(callback, 0u, 0, index);
    event->SetOwner(owner);
    return event;
}

// Pops the main menus' display-group submenu up at the dispatching node.
bool PopupLayersMenu(KZMEvent* event)
{
    if (!GetThingyFromID<TGui_Node>(event->GetDispatcherID())) return false;
    TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
    TVX_MainMenus* menus = frontEnd ? frontEnd->Menus() : nullptr;
    // The submenu is brought up to date before it pops up. Without a front end a null menu is
    // passed on and the result is still true; false means that the dispatching node is gone.
    if (menus) menus->UpdateLayersMenu();
    TVX_PopupAtDispatcher(menus ? menus->layersMenu : nullptr, event);
    return true;
}

}  // namespace layer_window

TVX_LayerWindow::TVX_LayerWindow(TGui_Node* parentNode) : TGui_Window(parentNode)
{
    SetName(Lang.GetText(524), false);
    SetHint("%s", Lang.GetText(525));
    if (titleBar) {
        titleBar->SetName(Lang.GetText(524), false);
        titleBar->SetHint("%s", Lang.GetText(525));
        if (titleBar->closeButton) titleBar->closeButton->Hide();
    }
    CreateVerticalScrollBar();
    autoPositionChildren = true;
    // Without a master there is no menu, and SetupOperationsMenu then returns at once.
    if (TGui_Master* master = GetMaster()) {
        operationsMenu = master->AddMenu();
        operationsMenu->Hide();
    }
    // Multiplies before dividing to keep the integer result exact: a parent 600 high puts the
    // window at 450, while 3 / 4 alone would give 0.
    y = parentNode ? parentNode->height * 3 / 4 : 0;
    width = layer_window::kRowWidth;
    rightClickEvent = std::make_unique<KZMEvent>(RightClickLayerWindowCB, 0u, 0);
    TGui_Window::Hide();
}

TVX_LayerWindow::~TVX_LayerWindow() = default;

// Rebuilds the menu for the group that is current now, so it has to run before each showing. With
// no current group the menu stays empty.
void TVX_LayerWindow::SetupOperationsMenu()
{
    if (!operationsMenu) return;
    operationsMenu->Empty();
    TVX_LayerManager* layers = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    TVX_Layer* current = layers ? layers->GetCurrentLayer() : nullptr;
    if (!current) return;
    int index = 0;
    while (index < TVX_LayerManager::kCount && layers->GetDisplayGroup(index) != current) ++index;
    // A caption's hint is the text that follows it, so 703 takes its hint from 704. An eventIndex
    // of -1 leaves the event's index unset.
    const auto entry = [this](int caption, int command, int eventIndex) {
        auto* event = new KZMEvent(command);
        if (eventIndex >= 0) event->SetIndex(eventIndex);
        operationsMenu->AddTextItem(Lang.GetText(caption), event, Lang.GetText(caption + 1));
    };
    // The built-in groups (all polygons, hidden, locked) take no selection or objects.
    if (index != 0 && index != 30 && index != 31) {
        entry(703, 8005, index);
        entry(705, 8006, index);
        operationsMenu->AddSeparator(nullptr, 0, 0);
        entry(707, 8007, -1);
        entry(709, 8008, -1);
        operationsMenu->AddSeparator(nullptr, 0, 0);
    }
    entry(711, 8009, -1);
    entry(713, 8010, -1);
}

// The panels are created on the first call and kept afterwards, so their collapsed state outlives
// a rebuild; only their contents are replaced. Sizing comes last because it depends on the new
// rows.
void TVX_LayerWindow::Update()
{
    if (!displayLayersPanel) displayLayersPanel = CreateLayerPanel("Display Groups", this);
    if (!imageMapLayersPanel) imageMapLayersPanel = CreateLayerPanel("Image Maps", this);
    displayLayersPanel->width = width;
    displayLayersPanel->Empty();
    UpdateDisplayLayers(displayLayersPanel);
    PostProcessLayerPanel(displayLayersPanel, this);
    imageMapLayersPanel->width = width;
    imageMapLayersPanel->Empty();
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    UpdateGenericLayers(imageMapLayersPanel, maps ? maps->GetMapLayerGroup() : nullptr);
    PostProcessLayerPanel(imageMapLayersPanel, this);
}

TGui_CollapsiblePanel* CreateLayerPanel(const char* title, TGui_Node* parent)
{
    TGui_CollapsiblePanel* panel = parent->AddCollapsiblePanel();
    panel->SetName(title, false);
    panel->headerHeight = 14;
    panel->autoPositionChildren = true;
    panel->marginY = 1;
    panel->height = 20;
    // Automatic sizing stays off because PostProcessLayerPanel sets the height; it switches it on
    // just for its own measurement.
    panel->autoSize = false;
    panel->toggleButton->clickEvent = std::make_unique<KZMEvent>(12019);
    panel->Collapse();
    return panel;
}

void PreProcessLayerPanel(TGui_CollapsiblePanel* panel, TGui_Node* window)
{
    if (!panel || !window) return;
    panel->width = window->width;
    panel->Empty();
}

// Call it after the rows are in. Automatic sizing is on for a single UpdateSize to find the
// height, then the width is put back to the window's and 20 is added below, so a fitted height of
// 80 becomes 100. A collapsed panel is left as it is.
void PostProcessLayerPanel(TGui_CollapsiblePanel* panel, TGui_Node* window)
{
    if (panel->IsCollapsed()) return;
    panel->autoSize = true;
    panel->UpdateSize();
    panel->autoSize = false;
    panel->width = window->width;
    panel->height += 20;
}

// Appends rows without clearing, so the panel must be emptied first. The first missing group ends
// the loop, and disabled groups and slot 30 get no row.
void UpdateDisplayLayers(TGui_Node* panel)
{
    using layer_window::CurrentMarker, layer_window::Fill, layer_window::Layers, layer_window::NameText;
    using layer_window::Row, layer_window::RowEvent, layer_window::StateButton;
    panel->marginX = 0;
    TVX_LayerManager* layers = Layers();
    if (!layers) return;
    TVX_Layer* current = layers->GetCurrentLayer();
    for (int i = 0; i < 31; ++i) {
        TVX_Layer* group = layers->GetDisplayGroup(i);
        if (!group) break;
        if (i == 30 || !group->IsEnabled()) continue;
        const bool highlighted = group->MultiSelected();
        TGui_Button* row = Row(panel, highlighted);
        row->clickEvent = RowEvent(LeftClickLayerCB, group, i);
        row->rightClickEvent = RowEvent(RightClickLayerCB, group, i);
        if (group == current) CurrentMarker(row);
        StateButton(row, group->Locked != 0, group->HasFlag(TVX_Layer_Hidden))->clickEvent =
            RowEvent(LeftClickLayerStateButtonCB, group, i);
        TGui_Text* name = NameText(row, group->GetName(), 158, highlighted);
        name->clickEvent = RowEvent(LeftClickLayerCB, group, i);
        name->rightClickEvent = RowEvent(RightClickLayerCB, group, i);
        // The swatch begins where the name ends, 24 + 158 = 182. Its command 8016 has no owner and
        // tells the group by index alone.
        TGui_Button* colour = row->AddButton("", 182, 0, Lang.GetText(700));
        colour->autoSize = false;
        colour->width = colour->height = 20;
        colour->bevelWidth = 0;
        Fill(colour, group->Color);
        colour->clickEvent = std::make_unique<KZMEvent>(8016);
        colour->clickEvent->SetIndex(i);
    }
}

void UpdateGenericLayers(TGui_Node* panel, TVX_LayerGroup* group)
{
    using layer_window::CurrentMarker, layer_window::NameText, layer_window::Row, layer_window::StateButton;
    panel->marginX = 0;
    panel->clickable = true;
    // Set before the null test, so the panel has a right-click event even without a group. The
    // owner is null because the click hits no particular layer.
    panel->rightClickEvent.reset(NEW_GENERIC_LAYER_EVENT(nullptr, 5, group));
    if (!group) return;
    KZMList<TVX_Thingy*>& items = group->Items();
    if (items.IsEmpty()) {
        panel->AddText(Lang.GetText(1640), 0, 0, Lang.GetText(1641));
        panel->SetHint("%s", Lang.GetText(1641));
    }
    const uint32_t current = group->GetCurrentLayerID();
    // Runs from the end, so the last layer of the group gets the top row: three layers appear as
    // 2, 1, 0. Items that are not layer definitions are skipped.
    for (int i = items.Count() - 1; i >= 0; --i) {
        auto* layer = dynamic_cast<TVX_LayerDefinition*>(items[i]);
        if (!layer) continue;
        const bool highlighted = layer->MultiSelected();
        TGui_Button* row = Row(panel, highlighted);
        row->clickEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 0, group));
        row->rightClickEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 5, group));
        row->dragDropEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 11, group));
        row->draggable = row->dragDropSource = true;
        // The dragged text names the layer by ID, for example GenericLayer 42.
        std::snprintf(row->dragDropText, sizeof row->dragDropText, "GenericLayer %u", layer->GetID());
        if (layer->GetID() == current) CurrentMarker(row);
        StateButton(row, layer->IsLocked(), layer->IsHidden())->clickEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 3, group));
        TGui_Text* name = NameText(row, layer->GetName(), 100, highlighted);
        name->clickEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 0, group));
        name->rightClickEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 5, group));
        // The name ends at 24 + 100 = 124. With a blend box the gauge moves on to 174 and ends at
        // 219, inside the row's 230; without one it takes the place of the box.
        int x = 124;
        if (const int blends = layer->GetBlendTypeCount(); blends > 0) {
            auto* box = new TGui_DropDownBox(row);
            box->x = x;
            box->width = 50;
            box->height = 16;
            box->valueWidth = 50;
            box->SetName("Normal", false);
            for (int b = 0; b < blends; ++b) {
                // Each entry needs an event of its own, since the index tells the handler which
                // blend type was picked.
                KZMEvent* event = NEW_GENERIC_LAYER_EVENT(layer, 2, group);
                event->SetIndex(b);
                box->AddItem(layer->GetBlendTypeName(b).c_str(), event, nullptr);
            }
            box->SetName(layer->GetCurrentBlendTypeNameShort().c_str(), false);
            x += 50;
        }
        auto* strength = new TGui_Gauge(row);
        strength->x = x;
        strength->width = 45;
        // Layer strengths are factors and the gauge shows percent, so limits of 0 and 1 become 0
        // and 100.
        strength->minimum = layer->GetMinStrength() * 100.0f;
        strength->maximum = layer->GetMaxStrength() * 100.0f;
        strength->decimals = 0;
        strength->SetHint("%s", Lang.GetText(408));
        strength->liveFloatEvent.reset(NEW_GENERIC_LAYER_EVENT(layer, 4, group));
    }
}

// Returns a new event that the caller must hand to an owner, as the rows do with their unique
// pointers. The group travels as an ID in intParams[0], which stays unset for a null group; the
// layer may be null as well.
KZMEvent* NEW_GENERIC_LAYER_EVENT(TVX_LayerDefinition* layer, int command, TVX_LayerGroup* group)
{
    auto* event = new KZMEvent(TVX_LayerManager::GenericLayerEventsCB, 0u, command);
    event->SetOwner(layer);
    if (group) event->intParams[0] = static_cast<int>(group->GetID());
    return event;
}

// Empties the menu and ends with a separator, so more entries can be added after it. With no
// current layer the heading is left out and the events have no owner; with nothing highlighted,
// rename and remove are disabled.
void UpdateGenericMenu(TVX_LayerGroup* group, TGui_Menu* menu)
{
    if (!group || !menu) return;
    const int highlighted = group->GetSelectedCount(true, false);
    menu->Empty();
    auto* current = group->GetCurrentLayer<TVX_LayerDefinition>();
    if (current) {
        char caption[2048];
        // Text 1331 is the format string and receives the layer's name; a longer caption is cut to
        // 2047 characters.
        std::snprintf(caption, sizeof caption, Lang.GetText(1331), current->GetName());
        menu->AddTextItem(caption, nullptr, nullptr);
        menu->AddSeparator(nullptr, 0, 0);
    }
    menu->AddTextItem(Lang.GetText(1332), NEW_GENERIC_LAYER_EVENT(current, 7, group), nullptr);
    TGui_MenuText* rename = menu->AddTextItem(Lang.GetText(222), NEW_GENERIC_LAYER_EVENT(current, 9, group), nullptr);
    TGui_MenuText* remove =
        menu->AddTextItem(Lang.GetText(1334), NEW_GENERIC_LAYER_EVENT(current, 10, group), Lang.GetText(1335));
    if (highlighted == 0) {
        rename->SetEnabled(false);
        remove->SetEnabled(false);
    }
    menu->AddSeparator(nullptr, 0, 0);
}

// Appends without emptying, so it belongs after UpdateGenericMenu. The visible layers are counted
// in the map manager's own group, not in the one passed in, and with none visible the merge entry
// is disabled.
void UpdateMapLayersMenu(TVX_LayerGroup* group, TGui_Menu* menu)
{
    if (!group || !menu) return;
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    int visible = 0;
    if (TVX_LayerGroup* mapLayers = maps ? maps->GetMapLayerGroup() : nullptr)
        for (int i = 0; i < mapLayers->Items().Count(); ++i)
            if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(mapLayers->Items()[i]); layer && !layer->IsHidden())
                ++visible;
    TGui_MenuText* merge = menu->AddTextItem(
        Lang.GetText(1638), NEW_GENERIC_LAYER_EVENT(group->GetCurrentLayer<TVX_LayerDefinition>(), 15, group),
        Lang.GetText(1639));
    if (visible == 0) merge->SetEnabled(false);
}

// Group 0 and the user groups 1 to 29 exclude each other: clicking group 0 clears the others, and
// clicking another clears group 0. A right click passes false for makeCurrentIfSingle and so
// leaves the current group alone.
bool OnClickingLayer(KZMEvent* event, bool makeCurrentIfSingle)
{
    auto* clicked = event ? GetThingyFromID<TVX_Thingy>(event->GetOwnerID()) : nullptr;
    TVX_LayerManager* layers = layer_window::Layers();
    if (!clicked || !layers) return false;
    TVX_Layer* zero = layers->GetDisplayGroup(0);
    // A temporary tree of the enabled user groups, for its click rule only;
    // emptied before it goes, so it deletes none of them.
    TVX_TopTreeGroup tree;
    for (int i = 1; i < 30; ++i)
        if (TVX_Layer* group = layers->GetDisplayGroup(i); group && group->IsEnabled()) tree.Items().Append(group);
    const bool alt = OS.IsAltHeld(), shift = OS.IsShiftHeld();
    if (clicked == zero) {
        for (int i = 1; i < 30; ++i)
            if (TVX_Layer* group = layers->GetDisplayGroup(i)) group->SetMultiSelected(false);
        zero->SetMultiSelected(alt ? !zero->MultiSelected() : true);
        layers->ChangeLayer(0, false);
    } else {
        if (zero) zero->SetMultiSelected(false);
        TVX_Layer* current = layers->GetCurrentLayer();
        // The temporary tree is new and knows no earlier selection, so the current group is given
        // to it as the starting point for a click with Shift or Alt.
        if (alt || (shift && current != zero)) tree.SetSelectedItemIDManually(current ? current->GetID() : 0);
        // Group 0 is not in the tree and cannot serve as a starting point, so the modifiers are
        // dropped and the click counts as a plain one.
        if (current == zero)
            tree.SelectItem(clicked->GetID(), false, false);
        else
            tree.SelectItem(clicked->GetID(), shift, alt);
        int highlighted = 0;
        for (int i = 1; i < 30; ++i)
            if (TVX_Layer* group = layers->GetDisplayGroup(i); group && group->IsEnabled() && group->MultiSelected())
                ++highlighted;
        // The clicked group becomes current while it is the sole highlighted one. With two or more
        // highlighted the current group stays, so extending a selection does not move it.
        if (makeCurrentIfSingle && clicked->MultiSelected() && highlighted <= 1)
            for (int i = 0; i < 30; ++i)
                if (layers->GetDisplayGroup(i) == clicked) layers->ChangeLayer(i, false);
        // Keeps the current group highlighted even if the click has just taken its highlight away.
        // After a plain right click on group 5 with group 2 current, both are highlighted.
        if (TVX_Layer* now = layers->GetCurrentLayer()) now->SetMultiSelected(true);
    }
    while (!tree.Items().IsEmpty()) tree.Items().RemoveAt(0);
    KZMEvents_PushEvent(12019);
    return true;
}

bool LeftClickLayerCB(KZMEvent* event) { return OnClickingLayer(event, true); }

bool RightClickLayerCB(KZMEvent* event)
{
    // The click rule runs before the popup, so the menu is updated with the new highlight in
    // place. If the popup fails the result is false, though the highlight has already changed.
    const bool clicked = OnClickingLayer(event, false);
    if (!layer_window::PopupLayersMenu(event)) return false;
    return clicked;
}

bool LeftClickLayerStateButtonCB(KZMEvent* event)
{
    // 8015 carries neither owner nor index, so the group under the button has to be highlighted
    // first. One that is already highlighted skips the click rule, which would otherwise break up
    // a multiple selection.
    if (auto* group = event ? GetThingyFromID<TVX_Layer>(event->GetOwnerID()) : nullptr; group && !group->MultiSelected())
        OnClickingLayer(event, true);
    KZMEvents_PushEvent(8015);
    return true;
}

bool RightClickLayerWindowCB(KZMEvent* event) { return event && layer_window::PopupLayersMenu(event); }

// Searches depth first and returns the first hit: the group itself, its items, its child groups,
// then the next sibling. The result can be a group or an item, and is null when nothing is
// highlighted or the group is null.
TVX_Thingy* GetSelectedTreeItem(TVX_TreeGroup* group)
{
    for (; group; group = group->GetNext()) {
        if (group->MultiSelected()) return group;
        for (TVX_Thingy* item : group->Items().items)
            if (item && item->MultiSelected()) return item;
        if (TVX_Thingy* found = GetSelectedTreeItem(group->GetChild())) return found;
    }
    return nullptr;
}

// Takes the same path but does not stop at a hit. It also clears the siblings after the starting
// group, so pass the first group of a level to clear that whole level.
void ClearSelectedTreeItems(TVX_TreeGroup* group)
{
    for (; group; group = group->GetNext()) {
        group->SetMultiSelected(false);
        for (TVX_Thingy* item : group->Items().items)
            if (item) item->SetMultiSelected(false);
        ClearSelectedTreeItems(group->GetChild());
    }
}
