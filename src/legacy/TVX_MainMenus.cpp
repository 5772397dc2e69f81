/*
 * Builds the legacy menu bar and popups, and refills each menu from the current state of the
 * managers. The constructor creates the menus first and links them afterwards; from then on each
 * update function empties its menu and adds the entries again, with enabled states and captions
 * fixed at that moment, so a change in the data shows only after the next refill. Entries carry
 * command events, some with a menu id, an index or an owner for the handler. The free functions at
 * the end serve popups and right clicks and hold small name and texture helpers.
 */
#include "legacy/TVX_MainMenus.h"

#include <cctype>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Theme.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_ManagerTreeActions.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"

namespace main_menus {

// Menus start hidden. A positive command is stored as the menu's popupEvent; 0 leaves it without
// one, as for the file menu or the submenus that SetupViewportMenu fills itself.
TGui_Menu* NewMenu(TGui_Master* root, int popupCommand)
{
    TGui_Menu* menu = root->AddMenu();
    menu->Hide();
    if (popupCommand > 0) menu->popupEvent = std::make_unique<KZMEvent>(popupCommand);
    return menu;
}

// An entry queuing `command` (a plain command event); hint: caption + 1.
TGui_MenuText* Item(TGui_Menu* menu, int caption, int command, bool enabled = true, int hint = -1)
{
    // With the default hint of -1, caption 386 takes text 387 as its hint; a hint of 0 or more is
    // used as given.
    TGui_MenuText* entry = menu->AddTextItem(Lang.GetText(caption), new KZMEvent(command),
                                             Lang.GetText(hint < 0 ? caption + 1 : hint));
    if (!enabled) entry->SetEnabled(false);
    return entry;
}

// Takes a finished event, for commands that carry an index, an owner, parameters or a callback,
// which Item cannot express.
TGui_MenuText* Event(TGui_Menu* menu, int caption, KZMEvent* event, bool enabled = true, int hint = -1)
{
    TGui_MenuText* entry = menu->AddTextItem(Lang.GetText(caption), event, Lang.GetText(hint < 0 ? caption + 1 : hint));
    if (!enabled) entry->SetEnabled(false);
    return entry;
}

void Separator(TGui_Menu* menu) { menu->AddSeparator(nullptr, 0, 0); }

// An entry without event that opens `submenu` to its right, top edges aligned.
void Submenu(TGui_Menu* menu, int caption, TGui_Menu* submenu, int hint = -1)
{
    TGui_MenuText* entry = menu->AddTextItem(Lang.GetText(caption), nullptr, Lang.GetText(hint < 0 ? caption + 1 : hint));
    entry->SetPopupMenu(submenu);
    entry->popupPlacement = 4;
    // A menu holds one parent id, so linking it under a second menu replaces the first link.
    if (submenu) submenu->parentMenuID = menu->GetID();
}

// A navigation command: handled by the navigation tools' own callback.
KZMEvent* Navigation(int command) { return new KZMEvent(TVX_Navigator::NavigatorCommandsCB, 0u, command); }

// Sets the pressed state and the check mark together so that they cannot disagree.
void Tick(TGui_MenuText* entry, bool ticked)
{
    entry->buttonMode = 2;
    entry->pressed = ticked;
    entry->showCheckMark = ticked;
}

// Counts the highlighted items, groups or both. A null tree, or one that is not a top-level tree,
// counts as 0, so callers can pass on a missing manager's null and get disabled entries.
int HighlightedIn(TVX_TreeGroup* tree, bool items, bool groups)
{
    auto* top = dynamic_cast<TVX_TopTreeGroup*>(tree);
    return top ? top->GetSelectedCount(items, groups) : 0;
}

}  // namespace main_menus

// Every submenu has to exist before SetupEditMenu or SetupViewportMenu links it, which fixes the
// order here. The file, edit, viewport, objects and help menus are filled at once; the selection,
// morph, group, material, maps and layers menus stay empty until their own update runs.
TVX_MainMenus::TVX_MainMenus(TGui_Master* master) : root(master)
{
    using main_menus::Item, main_menus::NewMenu, main_menus::Separator;
    menuBar = root->AddMenuBar();
    menuBar->dropShadow = false;
    // Under the viewports the bar is never seen; hidden, its Alt hot keys
    // cannot open menus nobody sees, whose entries would then take the keys.
    if (TGui_IsFullWindowMode()) menuBar->Hide();
    objectsMenu = NewMenu(root, 12008);
    materialMenu = NewMenu(root, 12010);
    groupMenu = NewMenu(root, 12009);
    selectionMenu = NewMenu(root, 12007);
    morphMenu = NewMenu(root, 12006);
    mapsMenu = NewMenu(root, 12011);
    layersMenu = NewMenu(root, 12012);
    layerOperationsMenu = NewMenu(root, 0);
    // Adds a bar button that opens `menu` and answers to Alt plus the given letter.
    const auto button = [this](TGui_Menu* menu, int caption, int hint, char key) {
        TGui_Button* b = menuBar->AddMenuButton(menu, Lang.GetText(caption), 0, 0, Lang.GetText(hint));
        // Copies as many bytes as the button's own color holds, so the theme color must be at
        // least that large.
        std::memcpy(b->textColor, KZMglutWigits_DefaultTextColorOnLightBackground, sizeof b->textColor);
        b->hotKey = static_cast<unsigned char>(key);
        b->hotKeyModifiers = TGui_AltMask;
    };
    fileMenu = NewMenu(root, 0);
    button(fileMenu, 1, 787, 'f');
    editMenu = NewMenu(root, 1005);
    button(editMenu, 13, 14, 'e');
    // Runs only now because it links seven menus created above.
    SetupEditMenu();
    selectionToolsMenu = NewMenu(root, 0);
    viewportMenu = NewMenu(root, 12013);
    configurationMenu = NewMenu(root, 0);
    displayModeMenu = NewMenu(root, 0);
    shadingMenu = NewMenu(root, 0);
    framingMenu = NewMenu(root, 0);
    generalMenu = NewMenu(root, 0);
    // Needs the configuration, display mode, shading, framing and general menus created just
    // before it.
    SetupViewportMenu();
    deformationToolsMenu = NewMenu(root, 0);
    utilityToolsMenu = NewMenu(root, 0);
    paintToolsMenu = NewMenu(root, 0);
    mapsListMenu = NewMenu(root, 0);
    button(viewportMenu, 51, 52, 'v');
    UpdateObjectsMenu();
    helpMenu = NewMenu(root, 0);
    button(helpMenu, 69, 70, 'h');
    // The help entries are added once here; none of the update functions refills them.
    Item(helpMenu, 252, 3002);
    Item(helpMenu, 1692, 3003);
    Item(helpMenu, 496, 3005);
    Separator(helpMenu);
    Item(helpMenu, 550, 12023);
    UpdateMainMenu();
}

// The entries do not depend on any data. Emptying first keeps a repeated call from doubling them,
// and the texts are read from the language table again.
void TVX_MainMenus::UpdateMainMenu()
{
    using main_menus::Item, main_menus::Separator;
    if (!fileMenu) return;
    fileMenu->Empty();
    Item(fileMenu, 386, 11008);
    Item(fileMenu, 268, 11003);
    Item(fileMenu, 270, 11012);
    Item(fileMenu, 281, 11013);
    Separator(fileMenu);
    Item(fileMenu, 3, 11032);
    Item(fileMenu, 5, 11033);
    Separator(fileMenu);
    Item(fileMenu, 9, 12027);
    Separator(fileMenu);
    Item(fileMenu, 11, 3001);
}

// Refills the edit menu and links the object, selection, morph, map, layer, material and group
// menus into it. It does not refresh their contents, which each menu's own update does.
void TVX_MainMenus::SetupEditMenu()
{
    using main_menus::Event, main_menus::Item, main_menus::Navigation, main_menus::Separator, main_menus::Submenu;
    if (!editMenu) return;
    editMenu->Empty();
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr;
    TVX_NavigationManager* navigation = TVX_GetNavigationManager();
    // Undo and redo are tested at fill time; without a hub or an undo manager both entries are
    // disabled.
    Item(editMenu, 15, 1028, undo && undo->UndoAvailable());
    Item(editMenu, 327, 1029, undo && undo->RedoAvailable());
    Separator(editMenu);
    // These two step through the view history of the navigation manager, which is separate from
    // the editing undo above.
    Event(editMenu, 961, Navigation(536261), navigation && navigation->UndoAvailable());
    Event(editMenu, 963, Navigation(536262), navigation && navigation->RedoAvailable());
    Separator(editMenu);
    Submenu(editMenu, 165, objectsMenu);
    Submenu(editMenu, 167, selectionMenu);
    Submenu(editMenu, 199, morphMenu);
    Submenu(editMenu, 254, mapsMenu);
    Submenu(editMenu, 124, layersMenu);
    Submenu(editMenu, 1371, materialMenu);
    Submenu(editMenu, 1373, groupMenu);
    Separator(editMenu);
    Item(editMenu, 23, 6011);
    Item(editMenu, 25, 6012);
    Separator(editMenu);
    Item(editMenu, 27, 6013);
    Item(editMenu, 29, 6014);
}

// None of these entries depends on a selection, so a refill only renews their texts.
void TVX_MainMenus::UpdateObjectsMenu()
{
    using main_menus::Item;
    if (!objectsMenu) return;
    objectsMenu->Empty();
    Item(objectsMenu, 321, 4001);
    Item(objectsMenu, 563, 4002);
    Item(objectsMenu, 314, 4004);
}

// Enables the entries that act on highlighted morphs or groups by counting both in the morph tree;
// with no hub or manager the tree is null and both counts are 0.
void TVX_MainMenus::UpdateMorphMenu()
{
    using main_menus::HighlightedIn, main_menus::Item, main_menus::Separator;
    if (!morphMenu) return;
    morphMenu->Empty();
    TVX_MorphManager* morphs = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr;
    TVX_TreeGroup* tree = morphs ? morphs->GetMorphUnions() : nullptr;
    // With one group and no morph highlighted, m is 0 and f is 1: commands 5005 and 5007 are
    // enabled, while 5008 needs a morph and stays disabled.
    const int m = HighlightedIn(tree, true, false), f = HighlightedIn(tree, false, true);
    Item(morphMenu, 306, 5001);
    Item(morphMenu, 308, 5002);
    Separator(morphMenu);
    Item(morphMenu, 563, 5005, m + f > 0);
    Item(morphMenu, 314, 5007, m + f > 0);
    Item(morphMenu, 331, 5008, m > 0);
    Item(morphMenu, 336, 5009);
    Item(morphMenu, 951, 5010);
}

// All entries stay enabled whatever is highlighted; unlike the morph and selection menus, this one
// does not consult a tree.
void TVX_MainMenus::UpdateGroupMenu()
{
    using main_menus::Item, main_menus::Separator;
    if (!groupMenu) return;
    groupMenu->Empty();
    Item(groupMenu, 1359, 10001);
    Separator(groupMenu);
    Item(groupMenu, 1369, 10003);
    Item(groupMenu, 1361, 10005);
    Item(groupMenu, 1363, 10004);
}

void TVX_MainMenus::UpdateMaterialMenu()
{
    using main_menus::Item, main_menus::Separator;
    if (!materialMenu) return;
    materialMenu->Empty();
    Item(materialMenu, 220, 9001);
    Separator(materialMenu);
    Item(materialMenu, 1367, 9003);
    Item(materialMenu, 222, 9005);
    Item(materialMenu, 224, 9004);
    Separator(materialMenu);
    Item(materialMenu, 300, 9006);
    Item(materialMenu, 302, 9007);
}

// With `full` false only the part about selection presets is added, the form RightClickSelectCB
// shows. Refreshes through the front end pass true and get the general selection commands too.
void TVX_MainMenus::UpdateSelectionMenu(bool full)
{
    using main_menus::HighlightedIn, main_menus::Item, main_menus::Separator;
    if (!selectionMenu) return;
    selectionMenu->Empty();
    TVX_SelectionManager* selections = TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr;
    TVX_TreeGroup* tree = selections ? selections->GetSelectionPresets() : nullptr;
    // Items and groups are counted apart because 6022 and 6020 need a highlighted selection, while
    // 6005 and 6007 also accept a group.
    const int s = HighlightedIn(tree, true, false), f = HighlightedIn(tree, false, true);
    Item(selectionMenu, 310, 6002);
    Item(selectionMenu, 312, 6003);
    Separator(selectionMenu);
    Item(selectionMenu, 940, 6022, s > 0);
    Item(selectionMenu, 563, 6005, s + f > 0);
    Item(selectionMenu, 276, 6021);
    Item(selectionMenu, 314, 6007, s + f > 0);
    Item(selectionMenu, 334, 6020, s > 0);
    if (!full) return;
    Separator(selectionMenu);
    Item(selectionMenu, 17, 6008);
    Item(selectionMenu, 19, 6009);
    Separator(selectionMenu);
    // Each pair is a caption number and its command; the hint is again the caption's number plus
    // one.
    for (auto [caption, command] : {std::pair{31, 6015}, {33, 6016}, {1174, 6018}, {1176, 6019}, {771, 6017}, {21, 6010}})
        Item(selectionMenu, caption, command);
}

// Reports the bar's height even while the bar is hidden, and 0 without a bar.
int TVX_MainMenus::GetTopHeight() const { return menuBar ? menuBar->height : 0; }

// Refills the maps menu. Entries that work on a map are enabled only while at least one map is
// highlighted; highlighted groups do not count.
void TVX_MainMenus::UpdateMapsMenu()
{
    using main_menus::Event, main_menus::HighlightedIn, main_menus::Separator;
    if (!mapsMenu) return;
    mapsMenu->Empty();
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    const bool h = HighlightedIn(maps ? maps->GetMapTree() : nullptr, true, false) > 0;
    // Every command of this menu carries the menu's id in idParams[0].
    const uint32_t menuID = mapsMenu->GetID();
    const auto entry = [&](int caption, int command, bool enabled) {
        auto* event = new KZMEvent(command);
        event->idParams[0] = menuID;
        return Event(mapsMenu, caption, event, enabled);
    };
    entry(688, 13011, true);
    entry(730, 11009, true);
    entry(732, 11014, h);
    Separator(mapsMenu);
    entry(1634, 11016, true);
    entry(1636, 11015, h);
    Separator(mapsMenu);
    entry(736, 13006, h);
    // Built by hand because this command needs 12017 as an integer parameter besides the menu id
    // that `entry` sets.
    auto* rename = new KZMEvent(13012);
    rename->idParams[0] = menuID;
    rename->intParams[0] = 12017;
    Event(mapsMenu, 738, rename, h);
    entry(740, 13005, h);
    entry(742, 13009, h);
    Separator(mapsMenu);
    entry(744, 11017, h);
    entry(746, 11018, h);
    entry(316, 11019, true);
    Separator(mapsMenu);
    entry(763, 13003, h);
    entry(260, 13002, h);
    entry(233, 13004, h);
}

// Refills the layers menu and its operations submenu for the current display group. Both are
// emptied before the current group is looked up, so without one they end up empty instead of
// showing entries for an earlier group.
void TVX_MainMenus::UpdateLayersMenu()
{
    using main_menus::Event, main_menus::Item, main_menus::Separator, main_menus::Submenu;
    if (!layersMenu) return;
    layersMenu->Empty();
    if (layerOperationsMenu) layerOperationsMenu->Empty();
    TVX_LayerManager* layers = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    TVX_Layer* current = layers ? layers->GetCurrentLayer() : nullptr;
    if (!current) return;
    // c is the current group's index among the 30 display groups and n the number of enabled,
    // multi-selected ones. If the current layer is not among them, c stays 0 and the menu treats
    // it like group 0.
    int c = 0, n = 0;
    for (int i = 0; i < 30; ++i) {
        TVX_Layer* group = layers->GetDisplayGroup(i);
        if (group == current) c = i;
        if (group && group->IsEnabled() && group->MultiSelected()) ++n;
    }
    char header[2048];
    // With fewer than two groups selected the header holds just the current name; from two on it
    // adds the count. The table's texts act as the format, so 1331 must take one string and 1347 a
    // string and an integer. Longer headers are cut to the buffer.
    if (n < 2)
        std::snprintf(header, sizeof header, Lang.GetText(1331), current->GetName());
    else
        std::snprintf(header, sizeof header, Lang.GetText(1347), current->GetName(), n);
    layersMenu->AddTextItem(header, nullptr, nullptr);
    Separator(layersMenu);
    Item(layersMenu, 1332, 8003);
    // Group 0 can be neither the target of 8002 nor of 8004.
    Item(layersMenu, 222, 8002, c != 0);
    Item(layersMenu, 1334, 8004, c != 0);
    Separator(layersMenu);
    Submenu(layersMenu, 1375, layerOperationsMenu);
    if (!layerOperationsMenu) return;
    // Stores the group's index in the event, so the command keeps its target: with group 4 current
    // the entries carry index 4 and are enabled, with group 0 they are disabled.
    const auto indexed = [&](int caption, int command) {
        auto* event = new KZMEvent(command);
        event->SetIndex(c);
        Event(layerOperationsMenu, caption, event, c != 0);
    };
    indexed(703, 8005);
    indexed(705, 8006);
    Separator(layerOperationsMenu);
    indexed(707, 8007);
    indexed(709, 8008);
    Separator(layerOperationsMenu);
    Item(layerOperationsMenu, 711, 8009);
    Item(layerOperationsMenu, 713, 8010);
}

// Rebuilds the viewport menu and its five submenus for the current viewport. The names, shading
// flags and maximized state are those of the moment, so it has to run again when another viewport
// becomes current.
void TVX_MainMenus::SetupViewportMenu()
{
    using main_menus::Event, main_menus::Item, main_menus::Navigation, main_menus::Separator, main_menus::Submenu;
    if (!viewportMenu) return;
    viewportMenu->Empty();
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* current = viewports ? viewports->CurrentViewport() : nullptr;
    // Without a current viewport the menu stays empty; the submenus keep their old entries but are
    // no longer linked from here.
    if (!current) return;
    char line[2048];
    std::snprintf(line, sizeof line, Lang.GetText(119), current->GetName());
    viewportMenu->AddTextItem(line, nullptr, nullptr);
    Separator(viewportMenu);
    Submenu(viewportMenu, 506, configurationMenu);
    configurationMenu->Empty();
    // Each pair is a caption and the layout index sent with 7035. The pair with -1 is a marker
    // that becomes a separator after layout 5.
    for (auto [caption, layout] : {std::pair{510, 5}, {0, -1}, {512, 0}, {514, 1}, {516, 2}, {518, 3}, {520, 4}}) {
        if (layout < 0) {
            Separator(configurationMenu);
            continue;
        }
        auto* event = new KZMEvent(7035);
        event->SetIndex(layout);
        Event(configurationMenu, caption, event);
    }
    TVX_MainWindow* window = TVX_GetMainWindow();
    Submenu(viewportMenu, 137, displayModeMenu, 139);
    AddDisplayModeOptionsToMenu(displayModeMenu, current, window ? window->GetViewportPanelFromViewport(current) : nullptr,
                                nullptr);
    Submenu(viewportMenu, 667, shadingMenu);
    // Shows the flags of the viewport's own layer; the two true arguments empty the menu first and
    // mark its events as coming from the viewport menu.
    SetupDisplayMenu(shadingMenu, current->GetLayer(), true, true);
    Submenu(viewportMenu, 1377, framingMenu, 1378);
    framingMenu->Empty();
    Item(framingMenu, 45, 7024);
    Item(framingMenu, 47, 7023);
    Item(framingMenu, 49, 7025);
    Separator(framingMenu);
    // The three entries share hint 988, because the default of caption plus one would show the
    // next entry's caption: 126 would take 127.
    for (auto [caption, command] : {std::pair{126, 7026}, {127, 7027}, {128, 7028}}) Item(framingMenu, caption, command, true, 988);
    Separator(framingMenu);
    for (auto [caption, command] : {std::pair{129, 7029}, {130, 7030}, {131, 7031}}) Item(framingMenu, caption, command, true, 990);
    Submenu(viewportMenu, 1379, generalMenu, 1380);
    generalMenu->Empty();
    Item(generalMenu, 1218, 1035);
    // Given hint 1219, the one the entry above gets by default.
    Item(generalMenu, 1273, 1036, true, 1219);
    Item(generalMenu, 1698, 1037);
    Item(generalMenu, 1700, 1038);
    Item(generalMenu, 759, 1039);
    Separator(generalMenu);
    TGui_MenuText* axis = Item(generalMenu, 981, 2022);
    // The entry also holds an event with its own command as liveBoolEvent, separate from the one a
    // click sends.
    axis->liveBoolEvent = std::make_unique<KZMEvent>(2022);
    Separator(viewportMenu);
    Item(viewportMenu, 136, 12026, true, 509);
    Separator(viewportMenu);
    Event(viewportMenu, 965, Navigation(536259));
    Event(viewportMenu, 967, Navigation(536260));
    Event(viewportMenu, 969, Navigation(536257));
    Event(viewportMenu, 971, Navigation(536258));
    Separator(viewportMenu);
    auto* maximize = new KZMEvent(7036);
    maximize->SetIndex(0);
    // The test for a maximized panel comes first; otherwise, with none maximized and no panel
    // found for the viewport, two nulls would compare equal.
    const bool maximised = window && window->maximisedPanel && window->GetViewportPanelFromViewport(current) == window->maximisedPanel;
    // Both branches send the same event with index 0; only the caption differs, and the one for a
    // viewport that is not maximized includes its name.
    if (maximised)
        viewportMenu->AddTextItem(Lang.GetText(157), maximize, Lang.GetText(786));
    else {
        std::snprintf(line, sizeof line, Lang.GetText(156), current->GetName());
        viewportMenu->AddTextItem(line, maximize, Lang.GetText(786));
    }
}

// Fills `menu` with the display flags of `layer`, ticked as they are set now. With `empty` false
// the entries are appended to what the menu already holds. A null menu or layer logs an error and
// changes nothing.
void SetupDisplayMenu(TGui_Menu* menu, TVX_Layer* layer, bool empty, bool viewportMenu)
{
    using main_menus::Event, main_menus::Separator, main_menus::Tick;
    if (!menu || !layer) {
        OS.ErrorMessage("%s", "Layer == NULL in LayerDisplayMenu()");
        return;
    }
    if (empty) menu->Empty();
    TVX_LayerManager* layers = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    const bool groupZero = layers && layers->GetDisplayGroup(0) == layer;
    // One flag entry: the event's owner is the layer, integer 0 the flag bit and integer 1 tells
    // whether it came from the viewport menu. The tick is independent of `enabled`, so a disabled
    // entry still shows the flag's state.
    const auto entry = [&](int caption, unsigned int bit, bool enabled) {
        auto* event = new KZMEvent(8011);
        event->SetOwner(layer);
        event->intParams[0] = static_cast<int>(bit);
        event->intParams[1] = viewportMenu ? 1 : 0;
        TGui_MenuText* item = Event(menu, caption, event, enabled);
        Tick(item, layer->HasFlag(bit));
    };
    // A main viewport layer has no viewport default to follow, so the entry is left out for it.
    // For display group 0 it is shown but disabled.
    if (!layer->IsMainViewportLayer) {
        entry(viewportMenu ? 39 : 788, TVX_Layer_UseViewportDefault, !groupZero);
        Separator(menu);
    }
    // While a layer follows the viewport default its own five options are disabled; clearing that
    // flag enables them at the next refill. For group 0 they stay disabled in either case.
    const bool options = !layer->HasFlag(TVX_Layer_UseViewportDefault) && !groupZero;
    entry(718, TVX_Layer_Smooth, options);
    entry(724, TVX_Layer_WireFrameOverlay, options);
    entry(726, TVX_Layer_VertexOverlay, options);
    entry(1216, TVX_Layer_UseLighting, options);
    entry(728, TVX_Layer_Filter, options);
}

// Strips a numeric prefix and at most one '-', '.' or '_' after it, in place: "012_head" becomes
// "head" and "3--a" becomes "-a". Text that does not start with a digit is left alone.
void RemoveLeadingDigitsAndPossibleSeparatorFromString(char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(text[0]))) return;
    size_t skip = 0;
    while (std::isdigit(static_cast<unsigned char>(text[skip]))) ++skip;
    if (text[skip] == '-' || text[skip] == '.' || text[skip] == '_') ++skip;
    // A name made of nothing but the prefix, such as "12" or "12-", is kept whole so that the
    // result is never empty.
    if (text[skip] == '\0') return;
    // Source and target overlap, which memmove allows; the extra byte moves the terminator along.
    std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

// Opens the menu at the event's point, converted from the dispatching node's coordinates to
// absolute ones: a node at (100, 50) and an event at (8, 4) give (108, 54). The result tells
// whether that node still exists, so it is true even for a null menu.
bool TVX_PopupAtDispatcher(TGui_Menu* menu, const KZMEvent* event)
{
    auto* node = event ? GetThingyFromID<TGui_Node>(event->GetDispatcherID()) : nullptr;
    if (!node) return false;
    if (menu) menu->Popup(node, node->absoluteX + event->x, node->absoluteY + event->y);
    return true;
}

// Handles a right click on a selection row: the event's owner is the selection, and integer 0 the
// id of the object whose mesh holds the selection tree.
bool RightClickSelectCB(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(event->intParams[0]));
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    auto* selection = GetThingyFromID<TVX_Selection>(event->GetOwnerID());
    TVX_TopTreeGroup* tree = mesh ? mesh->GetSelectionTree() : nullptr;
    // A right click on one of the highlighted selections acts on all of them.
    const bool keep = tree && selection && tree->GetSelectedCount(true, true) > 0 && selection->MultiSelected();
    // The click is applied before the menu is filled, because UpdateSelectionMenu counts the
    // highlighted entries to decide what to enable.
    if (!keep) OnClickingSelection(event, false);
    TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
    TVX_MainMenus* menus = frontEnd ? frontEnd->Menus() : nullptr;
    if (!menus || !menus->selectionMenu) return false;
    // Without its dispatching node the popup has no place, so the refill is skipped too; the click
    // still counts as handled.
    if (GetThingyFromID<TGui_Node>(event->GetDispatcherID())) {
        menus->UpdateSelectionMenu(false);
        TVX_PopupAtDispatcher(menus->selectionMenu, event);
    }
    return true;
}

// Cuts `ending` off `text` in place and reports whether it was there. For "head.obj" and ".obj"
// the tail starts at 8 - 4 = 4, leaving "head". A text equal to the ending becomes empty; null or
// empty arguments and an ending longer than the text return false unchanged.
bool RemoveAndTestStringAtTheEndOfThisOne(char* text, const char* ending)
{
    if (!text || !ending || !*text || !*ending) return false;
    const size_t length = std::strlen(text), endingLength = std::strlen(ending);
    if (endingLength > length) return false;
    char* tail = text + (length - endingLength);
    if (KZMstrcmpi(tail, ending) != 0) return false;
    *tail = '\0';
    return true;
}

// Keeps the first byte of every pixel and clears the second and third, so (200, 150, 90) becomes
// (200, 0, 0); a fourth byte is left as it is. The original values are overwritten, and the second
// argument is ignored.
void MakeTextureInactive(TVX_GL_Texture* texture, bool)
{
    if (!texture) return;
    if (texture->pixels && texture->width > 0 && texture->height > 0) {
        const size_t depth = static_cast<size_t>(texture->GetColorDepth());
        // Multiplied as size_t, since a large texture's pixel count can exceed an int: 50000 by
        // 50000 is 2.5 billion.
        const size_t count = static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height);
        // Offsets 1 and 2 must lie within the pixel, so the loop relies on a depth of at least
        // three bytes.
        for (size_t i = 0; i < count; ++i) texture->pixels[i * depth + 1] = texture->pixels[i * depth + 2] = 0;
    }
    // Runs for textures without pixel data as well.
    texture->Unbind();
}
