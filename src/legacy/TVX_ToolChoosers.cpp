/*
 * Builds the icon column, the tool-type tabs and the tool-list menus from the tool manager's
 * lists, and turns a chosen entry into a tool change. The constructor creates the two container
 * nodes and runs the three update methods, which empty what they fill and so can run again
 * whenever lists or tab change. A menu entry carries a callback, the widget root as owner and a
 * position as command; the callback checks the owner, hands the position to ChangeTool and queues
 * follow-up events. An icon button instead sends command 1030 with the tool itself as owner.
 * Manager, hub and application are looked up on each use and may be null.
 */
#include "legacy/TVX_ToolChoosers.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMErrors.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Theme.h"
#include "legacy/TVX_MainMenus.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "mesh/TKZMMaterial.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"

namespace tool_choosers {

TVX_ToolManager* Tools() { return TVX_GetToolManager(); }

// Null when the hub, its object manager or a current mesh is missing; Change passes that null on
// to ChangeTool as it is.
TVX_Mesh* CurrentMesh()
{
    TVX_ObjectManager* objects = TVX_Hub() ? TVX_Hub()->ObjectManager() : nullptr;
    return objects ? objects->GetCurrentMesh() : nullptr;
}

// The running position of the two-column icon layout.
struct Cursor {
    int& x;
    int& y;
    int row = 20;
};

// The look every icon button shares.
void IconLook(TGui_Button* button)
{
    button->autoSize = false;
    button->width = button->height = 20;
    if (TVX_GL_Texture* graphic = button->GetGraphic()) {
        button->width = graphic->width;
        button->height = graphic->height;
    }
    button->flatUntilHover = true;
    button->drawSurface = false;
    button->showName = false;
}

// Fills the line left to right, with x doubling as the column flag: 0 means the left column is
// next. With 20 x 20 icons and y = 2, the first goes to (6, 2) and leaves x = 20; the second goes
// to (26, 2), resets x to 0 and moves y to 22. `row` keeps the height of a half-filled line, which
// GroupSeparator needs to step past it.
void Place(TGui_Node* icon, int& x, int& y, int& row)
{
    icon->x = x + 6;
    icon->y = y;
    if (x != 0) {
        x = 0;
        y += 20;
        row = 20;
    } else {
        row = std::max(row, icon->height);
        x = icon->width;
    }
}

// Closes a half-filled line first, then adds the line and leaves the cursor in the left column.
// From x = 20, y = 2, row = 20 the separator lands at 24 and the next icon at 34; from x = 0 the
// row is not added, because Place has already moved on.
void GroupSeparator(TGui_Node* parent, int& x, int& y, int row)
{
    if (x != 0) y += row;
    x = 0;
    y += 2;
    TGui_Separator* separator = parent->AddSeparator(nullptr, 0, y);
    separator->height = 10;
    separator->width = parent->width;
    y += 10;
}

// Command 0 means no click event, for a button that opens a popup menu instead. A null or unknown
// graphic leaves the button without an image, at the 20 x 20 size IconLook falls back to. IconLook
// has to come last, since it takes the size from the graphic.
TGui_Button* FixedIcon(TGui_Node* parent, const char* caption, int hint, int command, const char* graphic)
{
    TGui_Button* button = parent->AddButton(caption, 0, 0, Lang.GetText(hint));
    if (graphic)
        if (TVX_GL_Texture* texture = TVX_GL_GetTextureFromList(graphic)) button->SetGraphic(texture);
    if (command > 0) {
        button->clickEvent = std::make_unique<KZMEvent>(command);
        button->clickEvent->intParams[0] = -1;
    }
    IconLook(button);
    return button;
}

// The root that owns a callback's event; throws as the historic code did.
TGui_Master* OwnerOf(KZMEvent* event)
{
    TGui_Master* root = event ? GetThingyFromID<TGui_Master>(event->GetOwnerID()) : nullptr;
    // This is also the null check for `event`: the callbacks call OwnerOf first and then read the
    // event's command without testing it again.
    if (!root) KZMThrowException("%s == NULL in callback, Type = %s", "This", "TVX_MainWindow");
    return root;
}

// The event's command is the position in `list`. False when there is no manager or no list; the
// callbacks ignore the result and report the event as handled either way.
bool Change(TVX_ToolList* list, KZMEvent* event)
{
    TVX_ToolManager* tools = Tools();
    return tools && list && tools->ChangeTool(CurrentMesh(), list, event->GetCommand());
}

void SelectionOutOfDate()
{
    if (TVX_Mesh* mesh = CurrentMesh()) mesh->OnSelectionChanged();
}

// Queues the same command the tab buttons send, so choosing a tool from a menu switches tabs along
// the same path as a click on the tab.
void QueueTab(int tab)
{
    auto event = std::make_unique<KZMEvent>(12002);
    event->intParams[0] = tab;
    KZMEvents_PushEvent(std::move(event));
}

// The navigation callbacks count every entry, separators included.
TVX_Tool* EntryAt(TVX_ToolList* list, int position)
{
    // The range test lets a position from an event be used directly; anything outside the list
    // gives null rather than an invalid access.
    if (!list || position < 0 || position >= list->Count()) return nullptr;
    return (*list)[position];
}

}  // namespace tool_choosers

// --- Tool buttons ---

TVX_ToolButton::TVX_ToolButton(TGui_Node* parentNode, uint32_t tool) : TGui_Button(parentNode), toolID(tool)
{
    buttonMode = 2;
}

TVX_ToolButton::~TVX_ToolButton() = default;

// The pressed state is worked out again at each update by comparing ids, so the button follows a
// tool change made anywhere. Without a manager or a current tool it is not pressed.
void TVX_ToolButton::OnUpdateContents()
{
    TGui_Button::OnUpdateContents();
    TVX_ToolManager* tools = tool_choosers::Tools();
    pressed = tools && tools->currentTool && tools->currentTool->GetID() == toolID;
}

// Compares pointers, not ids or names. A null list or tool counts as not found, which lets
// AddToolChooser test lists that may be missing.
bool IsToolInList(KZMList<TVX_Tool*>* list, TVX_Tool* tool)
{
    if (!list || !tool) return false;
    for (int i = 0; i < list->Count(); ++i)
        if ((*list)[i] == tool) return true;
    return false;
}

// Continues from the caller's x and y and hands the advanced cursor back, so fixed icons and tool
// icons can share a line. The row height stays local to this call.
void CreateToolListIcons2(TVX_ToolList* list, TGui_Node* parent, int& x, int& y)
{
    if (!list) return;
    int row = 20;
    for (int i = 0; i < list->Count(); ++i) {
        TVX_Tool* tool = (*list)[i];
        if (!tool || !tool->iconImage) continue;
        // Registered before its id goes to the button and the tool becomes the event's owner.
        tool->RegisterForLookup();
        auto* button = new TVX_ToolButton(parent, tool->GetID());
        button->SetName("", false);
        button->SetHint("%s", tool->GetHint());
        button->SetGraphic(tool->iconImage);
        tool_choosers::IconLook(button);
        button->clickEvent = std::make_unique<KZMEvent>(1030);
        button->clickEvent->SetOwner(tool);
        button->clickOnPress = true;
        tool_choosers::Place(button, x, y, row);
    }
}

void UpdateToolListMenu(TGui_Menu* menu, KZMList<TVX_Tool*>* list, KZMEventFunc callback, TKZMThingy* owner)
{
    if (!menu || !list) return;
    int position = 0;
    for (int i = 0; i < list->Count(); ++i) {
        TVX_Tool* tool = (*list)[i];
        if (!tool) continue;
        // The position advances only for real tools: a list of A, null, B gives A command 0 and B
        // command 1.
        auto* event = new KZMEvent(callback, 0u, position++);
        // The selection callbacks look this owner up as a TGui_Master and throw when that fails,
        // so callers have to pass the widget root.
        event->SetOwner(owner);
        menu->AddTextItem(tool->GetName(), event, tool->GetHint());
    }
}

// --- The choosers ---

TVX_ToolChoosers::TVX_ToolChoosers(TGui_Master* master, TGui_Node* column, TVX_MainMenus* mainMenus)
    : root(master), menus(mainMenus)
{
    modeButtons = root->AddNode("", 60, root->height);
    modeButtons->x = modeButtons->y = 0;
    modeButtons->autoSize = false;
    modeButtons->showName = false;
    tabStrip = column->AddNode("", 230, 20);
    tabStrip->showName = false;
    // The updates use both nodes without a null test, so they can only run once the nodes exist.
    UpdateModeButtons();
    UpdateMainTabs();
    UpdateToolMenus();
}

void TVX_ToolChoosers::UpdateModeButtons()
{
    using tool_choosers::FixedIcon, tool_choosers::GroupSeparator, tool_choosers::Place, tool_choosers::Tools;
    modeButtons->Empty();
    // These pointed at children of the node just emptied; they stay null until the new buttons are
    // made further down.
    brushThumbnailButton = brushImageButton = nullptr;
    colorSelectionNode = nullptr;
    TVX_ToolManager* tools = Tools();
    int x = 0, y = 2, row = 20;
    // A single icon leaves the line half filled, and the separator after it completes the line:
    // with a 20-pixel icon, y goes from 2 to 34.
    Place(FixedIcon(modeButtons, "Updates...", 557, 3004, "Updates"), x, y, row);
    GroupSeparator(modeButtons, x, y, row);
    if (tools) CreateToolListIcons2(tools->navigationTools, modeButtons, x, y);
    Place(FixedIcon(modeButtons, Lang.GetText(1630), 1631, 7020, "Refresh"), x, y, row);
    Place(FixedIcon(modeButtons, "Frame Viewport", 66, 7021, "ResetButton_Current"), x, y, row);
    Place(FixedIcon(modeButtons, "Frame All Viewports", 152, 7022, "ResetButton_All"), x, y, row);
    GroupSeparator(modeButtons, x, y, row);
    if (tools) CreateToolListIcons2(tools->transformTools, modeButtons, x, y);
    GroupSeparator(modeButtons, x, y, row);
    if (tools) CreateToolListIcons2(tools->selectionTools, modeButtons, x, y);
    // Without an application the paint tab is assumed, as in UpdateMainTabs. A tab other than 3 or
    // 1 adds no further group of tools.
    const int tab = App ? App->GetToolTypeTab() : 3;
    if (tab == 3 && tools) {
        GroupSeparator(modeButtons, x, y, row);
        CreateToolListIcons2(tools->paintTools, modeButtons, x, y);
    } else if (tab == 1 && tools) {
        GroupSeparator(modeButtons, x, y, row);
        CreateToolListIcons2(tools->deformationTools, modeButtons, x, y);
    }
    GroupSeparator(modeButtons, x, y, row);
    // Command 0 gives it no click event, as it opens the utility menu instead. From here on
    // positions are set by hand rather than by Place.
    TGui_Button* utilities = FixedIcon(modeButtons, "Utilities", 487, 0, "MoreTools");
    utilities->SetPopupMenu(menus ? menus->utilityToolsMenu : nullptr);
    utilities->popupPlacement = 4;
    utilities->x = 14;
    utilities->y = y;
    y += 20;
    brushThumbnailButton = FixedIcon(modeButtons, "", 358, 14003, nullptr);
    brushThumbnailButton->width = brushThumbnailButton->height = 32;
    // Centres the 32-pixel button in the 60-pixel column: (60 - 32) / 2 = 14.
    brushThumbnailButton->x = 14;
    brushThumbnailButton->y = y;
    // The brush colours at the foot of the column, the brush image above them.
    colorSelectionNode = new TVX_ColorSelectionNode(modeButtons);
    colorSelectionNode->x = 14;
    // Measured up from the bottom, and set before the brush image, whose position derives from it.
    // In a column 700 high, a colour node 60 high sits at 619 and the brush image at 619 - 32 =
    // 587.
    colorSelectionNode->y = modeButtons->height - colorSelectionNode->height - 21;
    brushImageButton = FixedIcon(modeButtons, "", 359, 14004, "NoTexture");
    brushImageButton->width = brushImageButton->height = 32;
    brushImageButton->x = 14;
    brushImageButton->y = colorSelectionNode->y - brushImageButton->height;
}

void TVX_ToolChoosers::UpdateMainTabs()
{
    tabStrip->bevelWidth = 0;
    tabStrip->Empty();
    const int current = App ? App->GetToolTypeTab() : 3;
    int x = 1;
    // Each row holds caption text, hint text, icon name and tab number. Only the first spells out
    // std::tuple; the list's element type is deduced from it.
    for (auto [caption, hint, icon, tab] : {std::tuple{1158, 486, "Paint", 3}, {1159, 38, "Morph-Tab", 1}}) {
        TGui_Button* button = tabStrip->AddButton(Lang.GetText(caption), x, 1, Lang.GetText(hint));
        button->autoSize = false;
        button->height = tabStrip->height + 4;
        button->clickEvent = std::make_unique<KZMEvent>(12002);
        button->clickEvent->intParams[0] = tab;
        TGui_Node* iconNode = button->AddNode("", 20, 20);
        iconNode->x = iconNode->y = 1;
        iconNode->bevelWidth = 0;
        iconNode->passThrough = true;
        iconNode->showName = false;
        if (TVX_GL_Texture* texture = TVX_GL_GetTextureFromList(icon)) iconNode->SetGraphic(texture);
        if (tab == current) {
            std::copy(std::begin(tabStrip->backgroundColor), std::end(tabStrip->backgroundColor), button->backgroundColor);
            std::copy(std::begin(tabStrip->backgroundColor), std::end(tabStrip->backgroundColor), button->backgroundColorB);
        }
        // The width is not set here, so each tab starts one pixel after wherever the previous
        // button ends.
        x += button->width + 1;
    }
}

void TVX_ToolChoosers::UpdateToolMenus()
{
    if (!menus) return;
    TVX_ToolManager* tools = tool_choosers::Tools();
    const std::pair<TGui_Menu*, std::pair<TVX_ToolList*, KZMEventFunc>> lists[] = {
        {menus->selectionToolsMenu, {tools ? tools->selectionTools : nullptr, SelectBrushCB}},
        {menus->deformationToolsMenu, {tools ? tools->deformationTools : nullptr, SelectTransformCB}},
        {menus->utilityToolsMenu, {tools ? tools->utilityTools : nullptr, SelectMoreToolsCB}},
        {menus->paintToolsMenu, {tools ? tools->paintTools : nullptr, SelectPaintBrushCB}},
    };
    for (const auto& [menu, entry] : lists) {
        if (!menu) continue;
        // Emptied even when the manager or list is missing, so the menu ends up blank instead of
        // keeping entries for old tools.
        menu->Empty();
        UpdateToolListMenu(menu, entry.first, entry.second, root);
    }
    TGui_Menu* maps = menus->mapsListMenu;
    if (!maps) return;
    maps->Empty();
    TGui_MenuText* title = maps->AddTextItem("Maps", nullptr, nullptr);
    std::copy(std::begin(KZMglutWigits_DefaultTextColorOnLightBackground),
              std::end(KZMglutWigits_DefaultTextColorOnLightBackground), title->textColor);
    maps->AddSeparator(nullptr, 0, 0);
    TVX_Mesh* mesh = tool_choosers::CurrentMesh();
    // Without a mesh the menu still shows its title and separator.
    if (!mesh) return;
    // The set merges channels that several materials share and sorts them: two materials that both
    // have "Color" give one entry.
    std::set<std::string> names;
    // The paint channels: every cached channel but the glossy one.
    for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
        TKZMMaterial* material = mesh->GetMaterial(m);
        if (!material) continue;
        for (int c = 0; c < TKZMMaterial::CachedCount; ++c) {
            if (c == TKZMMaterial::Glossy) continue;
            if (TKZMMaterialChannel* channel = material->GetCachedChannel(static_cast<TKZMMaterial::CachedChannel>(c)))
                names.insert(channel->GetName());
        }
    }
    for (const std::string& name : names) maps->AddTextItem(name.c_str(), new KZMEvent(12015), nullptr);
}

// --- Callbacks ---

bool SelectBrushCB(KZMEvent* event)
{
    using tool_choosers::Change, tool_choosers::OwnerOf, tool_choosers::Tools;
    // Called only for its check; the returned root is not needed.
    OwnerOf(event);
    Change(Tools() ? Tools()->selectionTools : nullptr, event);
    KZMEvents_PushEvent(12015);
    return true;
}

bool SelectTransformCB(KZMEvent* event)
{
    using tool_choosers::Change, tool_choosers::OwnerOf, tool_choosers::QueueTab, tool_choosers::SelectionOutOfDate;
    using tool_choosers::Tools;
    OwnerOf(event);
    Change(Tools() ? Tools()->deformationTools : nullptr, event);
    SelectionOutOfDate();
    // The switch to the morph tab is skipped when that tab is already current. SelectPaintBrushCB
    // queues its tab unconditionally.
    if (!App || App->GetToolTypeTab() != 1) QueueTab(1);
    KZMEvents_PushEvent(12015);
    return true;
}

bool SelectMoreToolsCB(KZMEvent* event)
{
    using tool_choosers::Change, tool_choosers::OwnerOf, tool_choosers::SelectionOutOfDate, tool_choosers::Tools;
    OwnerOf(event);
    Change(Tools() ? Tools()->utilityTools : nullptr, event);
    SelectionOutOfDate();
    return true;
}

bool SelectPaintBrushCB(KZMEvent* event)
{
    using tool_choosers::Change, tool_choosers::OwnerOf, tool_choosers::QueueTab, tool_choosers::Tools;
    OwnerOf(event);
    Change(Tools() ? Tools()->paintTools : nullptr, event);
    KZMEvents_PushEvent(12015);
    QueueTab(3);
    return true;
}

namespace tool_choosers {

// A navigation tool chosen from its list: the current tool chosen again
// queues `sameCommand`, another becomes current.
bool ChooseNavigationTool(KZMEvent* event, int sameCommand)
{
    OwnerOf(event);
    TVX_ToolManager* tools = Tools();
    if (!tools) return true;
    TVX_Tool* entry = EntryAt(tools->navigationTools, event->GetCommand());
    // Without the test for a null entry, a position outside the list would equal a missing current
    // tool and queue `sameCommand`.
    if (entry && entry == tools->currentTool)
        KZMEvents_PushEvent(sameCommand);
    else
        Change(tools->navigationTools, event);
    return true;
}

}  // namespace tool_choosers

bool SelectNavigationToolsCB(KZMEvent* event) { return tool_choosers::ChooseNavigationTool(event, 1032); }

bool SelectNavigationToolsChangeToPreviousIfSameCB(KZMEvent* event)
{
    return tool_choosers::ChooseNavigationTool(event, 1031);
}

bool SelectTransformToolsCB(KZMEvent* event)
{
    using tool_choosers::Change, tool_choosers::OwnerOf, tool_choosers::Tools;
    OwnerOf(event);
    Change(Tools() ? Tools()->transformTools : nullptr, event);
    return true;
}
