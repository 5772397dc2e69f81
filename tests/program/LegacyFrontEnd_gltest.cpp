// The legacy OpenGL front end in the running program: built at start-up on
// the GL main window, rebuilt by the refresh commands that name its parts,
// its OK paths queue the commands the handlers act on, and in full-window
// mode it never takes the keyboard from the viewports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ProgramSession.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_LayerWindow.h"
#include "legacy/TVX_MainMenus.h"
#include "app/managers/TVX_LayerManager.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "legacy/TVX_MapsNode.h"
#include "legacy/TVX_RenameWindow.h"
#include "legacy/TVX_ToolChoosers.h"
#include "legacy/TVX_ToolWindow.h"
#include "glkit/TGui_ListBox.h"
#include "tools/TVX_Parameter.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "support/ScriptedOS.h"
#include "window/TVX_MainWindow.h"

namespace {

class LegacyFrontEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
        scripted = std::make_unique<ScriptedOS>();
        frontEnd = TVX_GetLegacyFrontEnd();
        ASSERT_NE(frontEnd, nullptr) << "start-up built no legacy front end";
        maps = TVX_Hub()->MapManager();
        KZMEvents_PushEvent(12024);  // the splash out of the way
        session.Run(0.2);
    }

    // The tile of the maps node that shows `map`, or null.
    TVX_MapNode* TileOf(TKZMMaterialMapSource* map)
    {
        for (TGui_Node* node = frontEnd->MapsNode()->firstChild; node; node = node->nextSibling)
            if (auto* tile = dynamic_cast<TVX_MapNode*>(node); tile && tile->mapID == map->GetID()) return tile;
        return nullptr;
    }

    // The captions of a menu's entries ("-" for a line), disabled ones in brackets.
    static std::vector<std::string> Entries(TGui_Menu* menu)
    {
        std::vector<std::string> entries;
        for (TGui_Node* node = menu->firstChild; node; node = node->nextSibling) {
            std::string caption = dynamic_cast<TGui_MenuText*>(node) ? node->GetName() : "-";
            entries.push_back(node->IsEnabled() ? caption : "(" + caption + ")");
        }
        return entries;
    }

    // Runs the loop, then drains what the last handlers queued (the window
    // drains only at the end of its next callback).
    void Settle()
    {
        session.Run(0.2);
        for (int i = 0; i < 5 && KZMEvents_PeekEvent(); ++i) TVX_ProcessEvents();
    }

    // A key typed on the canvas, with the toolkit's modifier mask.
    static void Key(unsigned char key, int modifiers = 0)
    {
        TVX_MainWindow* window = TVX_GetMainWindow();
        window->ProcessKey(key, 0, 0, modifiers);
    }

    ProgramSession& session = ProgramSession::Get();
    // Deletes the highlighted maps, answering the confirmation box.
    void DeleteHighlightedMaps()
    {
        scripted->QueueAnswer(TOSAnswer::Yes);
        maps->DeleteImageMaps();
        session.Run(0.2);
    }

    TVX_LegacyFrontEnd* frontEnd = nullptr;
    TVX_MapManager* maps = nullptr;
    std::unique_ptr<ScriptedOS> scripted;  // boxes are recorded and answered
};

TEST_F(LegacyFrontEnd, IsBuiltOnTheMainWindowAtStartUp)
{
    TVX_MainWindow* window = TVX_GetMainWindow();
    EXPECT_EQ(static_cast<TGui_Master*>(window), frontEnd->Root());
    EXPECT_EQ(window, frontEnd->RenameWindow()->parent);
    EXPECT_FALSE(frontEnd->RenameWindow()->visible);
    EXPECT_FALSE(frontEnd->NewMapWindow()->visible);
    // Covered by the viewports and never drawn.
    EXPECT_FALSE(frontEnd->Column()->visible);
    // The menu bar: File, Edit, Viewports, Help.
    TVX_MainMenus* menus = frontEnd->Menus();
    ASSERT_NE(menus, nullptr);
    std::vector<std::string> buttons;
    for (TGui_Node* node = menus->menuBar->firstChild; node; node = node->nextSibling)
        if (dynamic_cast<TGui_Button*>(node) && node->hotKey) buttons.push_back(node->GetName());
    EXPECT_EQ((std::vector<std::string>{"File", "Edit", "Viewports", "Help"}), buttons);
    EXPECT_EQ((std::vector<std::string>{"New Project", "Open Project", "Save Project", "Save Project As...", "-",
                                        "Import...", "Export...", "-", "General Options", "-", "Exit"}),
              Entries(menus->fileMenu));
    // The mode buttons' fixed icons and the commands they queue, in order
    // (the tools' icons stand between them; the installation has none).
    std::vector<int> commands;
    TGui_Button* utilities = nullptr;
    for (TGui_Node* node = frontEnd->ToolChoosers()->modeButtons->firstChild; node; node = node->nextSibling)
        if (auto* button = dynamic_cast<TGui_Button*>(node)) {
            commands.push_back(node->clickEvent ? node->clickEvent->GetCommand() : 0);
            if (!node->clickEvent) utilities = button;
        }
    EXPECT_EQ((std::vector<int>{3004, 7020, 7021, 7022, 0, 14003, 14004}), commands);
    ASSERT_NE(utilities, nullptr);
    EXPECT_EQ(frontEnd->Menus()->utilityToolsMenu, utilities->GetPopupMenu());
}

// Renaming a map through the maps submenu's command: the rename window asks
// (hidden), its OK renames and queues the maps refresh, and the maps node
// then shows the new name.
TEST_F(LegacyFrontEnd, ARenamedMapShowsItsNewNameInTheMapsNode)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Freckles.PNG", 16, 16);
    ASSERT_NE(map, nullptr);
    KZMEvents_PushEvent(12018);
    session.Run(0.2);
    ASSERT_NE(TileOf(map), nullptr) << "the maps node has no tile of the new map";
    EXPECT_STREQ("[b]Name: Freckles.PNG[/b]\nSize: 16 x 16", TileOf(map)->GetHint());
    EXPECT_EQ("Map " + std::to_string(map->GetID()), std::string(TileOf(map)->dragDropText));

    TVX_Hub()->ClearHighlightedItems(nullptr);
    maps->GetMapTree()->SelectItem(map->GetID(), false, false);
    KZMEvents_PushEvent(13012);
    session.Run(0.2);
    TVX_RenameWindow* rename = frontEnd->RenameWindow();
    EXPECT_FALSE(rename->visible);
    EXPECT_EQ("Freckles.PNG", rename->GetText());
    EXPECT_EQ(12018, rename->okCommand);

    rename->Field()->SetText("Moles.PNG");
    KZMEvent ok(TVX_RenameWindow::OkClickedCB, rename->GetID(), 0);
    KZMProcessEventNow(&ok);
    EXPECT_STREQ("Moles.PNG", map->GetName());
    session.Run(0.2);
    ASSERT_NE(TileOf(map), nullptr);
    EXPECT_STREQ("[b]Name: Moles.PNG[/b]\nSize: 16 x 16", TileOf(map)->GetHint());

    TVX_Hub()->ClearHighlightedItems(nullptr);
    maps->GetMapTree()->SelectItem(map->GetID(), false, false);
    DeleteHighlightedMaps();
}

// The new-map window's OK queues 13010 with its name field as owner; the
// handler reads name and size from the window and creates the map.
TEST_F(LegacyFrontEnd, TheNewMapWindowsOkCreatesTheMapItProposes)
{
    KZMEvents_PushEvent(13011);
    session.Run(0.2);
    TVX_NewMapWindow* window = frontEnd->NewMapWindow();
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(0, window->mode);
    const std::string proposed = window->nameField->field->GetText();
    EXPECT_EQ(0, proposed.rfind("New Map", 0)) << proposed;
    EXPECT_EQ(2048.0f, window->widthField->gauge->GetValue());
    EXPECT_EQ(2048.0f, window->heightField->gauge->GetValue());
    ASSERT_NE(window->okButton, nullptr);
    EXPECT_EQ(13010, window->okButton->clickEvent->GetCommand());
    EXPECT_EQ(window->nameField->field->GetID(), window->okButton->clickEvent->GetOwnerID());

    window->widthField->gauge->SetValue(64, true);
    window->heightField->gauge->SetValue(32.4f, true);
    window->okButton->OnClick(-1, -1);
    session.Run(0.2);
    TKZMMaterialMapSource* made = nullptr;
    KZMList<TKZMMaterialMapSource*> list = maps->GetMapList();
    for (int i = 0; i < list.Count(); ++i)
        if (proposed == list[i]->GetName()) made = list[i];
    ASSERT_NE(made, nullptr) << "no map named " << proposed;
    EXPECT_EQ(64, made->GetWidth());
    EXPECT_EQ(32, made->GetHeight());
    EXPECT_FALSE(window->visible);

    TVX_Hub()->ClearHighlightedItems(nullptr);
    maps->GetMapTree()->SelectItem(made->GetID(), false, false);
    DeleteHighlightedMaps();
}

// A tool chosen from a tool-list menu becomes current, and the mode buttons
// rebuilt by the refresh it queues show that tool's icon pressed.
TEST_F(LegacyFrontEnd, AToolChangeUpdatesTheModeButtons)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* before = tools->currentTool;
    TGui_Menu* menu = frontEnd->Menus()->paintToolsMenu;
    // Two paint brushes other than the current one, and their menu entries.
    std::vector<std::pair<TVX_Tool*, TGui_Node*>> brushes;
    TGui_Node* entry = menu->firstChild;
    for (int i = 0; i < tools->paintTools->Count() && brushes.size() < 2; ++i) {
        TVX_Tool* tool = (*tools->paintTools)[i];
        if (!tool) continue;
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(tool->GetName(), entry->GetName());
        if (tool != before) brushes.push_back({tool, entry});
        entry = entry->nextSibling;
    }
    ASSERT_EQ(2u, brushes.size());
    // The installation draws no tool icons; these two get one for the test.
    TVX_GL_Texture* icon = TVX_GL_GetTextureFromList("NoTexture");
    ASSERT_NE(icon, nullptr);
    for (auto& [tool, item] : brushes) tool->iconImage = icon;

    const auto pressedTools = [&] {
        TVX_GetMainWindow()->UpdateContents(frontEnd->ToolChoosers()->modeButtons->firstChild);
        std::vector<uint32_t> pressed;
        for (TGui_Node* node = frontEnd->ToolChoosers()->modeButtons->firstChild; node; node = node->nextSibling)
            if (auto* button = dynamic_cast<TVX_ToolButton*>(node); button && button->pressed)
                pressed.push_back(button->toolID);
        return pressed;
    };
    for (auto& [tool, item] : brushes) {
        SCOPED_TRACE(tool->GetName());
        item->OnClick(-1, -1);
        Settle();
        EXPECT_EQ(tool, tools->currentTool);
        EXPECT_EQ(std::vector<uint32_t>{tool->GetID()}, pressedTools());
        // The tool window's chooser names it too.
        auto* chooser = dynamic_cast<TGui_DropDownBox*>(frontEnd->ToolWindow()->firstChild);
        ASSERT_NE(chooser, nullptr);
        EXPECT_STREQ(tool->GetName(), chooser->valueButton->GetName());
    }
    for (auto& [tool, item] : brushes) tool->iconImage = nullptr;
    tools->ChangeTool(nullptr, nullptr, before);
    Settle();
    EXPECT_TRUE(pressedTools().empty()) << "icons of tools without an icon";
}

// After a rename was asked for through the hidden window, keys typed on the
// canvas still reach the viewports' hot keys and edit no hidden field.
TEST_F(LegacyFrontEnd, AfterARenameRequestTheViewportHotKeysStillWork)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Scars.PNG", 8, 8);
    ASSERT_NE(map, nullptr);
    TVX_Hub()->ClearHighlightedItems(nullptr);
    maps->GetMapTree()->SelectItem(map->GetID(), false, false);
    KZMEvents_PushEvent(13012);
    session.Run(0.2);
    ASSERT_EQ("Scars.PNG", frontEnd->RenameWindow()->GetText());

    for (unsigned char key : {'x', 'y', '\r'}) Key(key);
    session.Run(0.2);
    EXPECT_STREQ("Scars.PNG", map->GetName());
    EXPECT_EQ("Scars.PNG", frontEnd->RenameWindow()->GetText());
    // Ctrl+Shift+3: the tile-preset hot key of the main window.
    Key('3', 3);
    session.Run(0.2);
    EXPECT_STREQ("Get Tile Preset 3", OS.GetLastMessage());
    // Alt+F opens no File menu nobody could see.
    Key('f', 4);
    EXPECT_FALSE(frontEnd->Menus()->fileMenu->visible);

    DeleteHighlightedMaps();
}

// The refresh ids rebuild the menus they name from the scene: the maps
// submenu enables its map entries once a map is highlighted.
TEST_F(LegacyFrontEnd, TheMapsSubmenuFollowsTheHighlightedMaps)
{
    TVX_Hub()->ClearHighlightedItems(nullptr);
    KZMEvents_PushEvent(12011);
    session.Run(0.2);
    TGui_Menu* menu = frontEnd->Menus()->mapsMenu;
    const std::vector<std::string> none = Entries(menu);
    ASSERT_EQ(19u, none.size()) << testing::PrintToString(none);
    EXPECT_EQ("Create New Map...", none[0]);
    EXPECT_EQ("(Export...)", none[2]);
    EXPECT_EQ("(Rename)", none[8]);
    EXPECT_EQ("Paste New", none[14]);

    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Tattoo.PNG", 8, 8);
    ASSERT_NE(map, nullptr);
    maps->GetMapTree()->SelectItem(map->GetID(), false, false);
    KZMEvents_PushEvent(12011);
    session.Run(0.2);
    const std::vector<std::string> some = Entries(menu);
    EXPECT_EQ("Export...", some[2]);
    EXPECT_EQ("Rename", some[8]);
    TGui_Node* rename = menu->firstChild;
    for (int i = 0; i < 8; ++i) rename = rename->nextSibling;
    EXPECT_EQ(13012, rename->clickEvent->GetCommand());
    EXPECT_EQ(12017, rename->clickEvent->intParams[0]);

    DeleteHighlightedMaps();
}

// A tool of none of the lists, with one parameter of each kind.
class ParameterTool : public TVX_Tool {
public:
    ParameterTool()
    {
        SetName("%s", "Parameter Tool");
        rebuildParametersOnShow = false;
        AddPercentParameter("Strength", "How strong", &strength, 0.01f, 1.0f);
        AddBoolParameter("Soft", "Soft edges", &soft);
        AddButtonParameterTriplet("Fill", "", "A", "", Press, 1, "B", "", Press, 2, "C", "", Press, 3);
        AddButtonParameterTriplet("", "", "A", "", Press, 1, "B", "", Press, 2, "C", "", Press, 3);
        AddButtonParameterTriplet("Pair", "", "A", "", Press, 1, "B", "", Press, 2, "C", "", nullptr, 3);
        AddBoolParameterTriplet("Axes", "", "X", "", &x, "Y", "", &y, "Z", "", &z);
        AddBoolParameterTriplet("", "", "X", "", &x, "Y", "", &y, "Z", "", &z);
        AddListParameter("Mode", "The mode", Modes, false);
        AddListParameter("Empty", "", NoItems, false);
    }
    static bool Press(KZMEvent*) { return true; }
    // Three modes, the second current, the third disabled.
    static bool Modes(KZMEvent* event)
    {
        static const char* const names[] = {"Plain", "Smooth", "Sharp"};
        switch (event->GetCommand()) {
        case 4: event->intParams[0] = 3; return true;
        case 2: event->SetIndex(1); return true;
        case 0:
            event->AssignStringParameter(names[event->GetIndex()], 0);
            event->intParams[0] = event->GetIndex() == 2 ? 1 : 0;
            return true;
        case 1: event->AssignStringParameter("a mode", 0); return true;
        default: return false;
        }
    }
    static bool NoItems(KZMEvent* event)
    {
        if (event->GetCommand() == 4) event->intParams[0] = 0;
        return true;
    }
    float strength = 0.5f;
    bool soft = true, x = false, y = true, z = false;
};

TEST_F(LegacyFrontEnd, TheToolNodeBuildsAWidgetPerParameter)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* before = tools->currentTool;
    ParameterTool tool;
    tools->currentTool = &tool;
    TGui_Node* node = frontEnd->Column()->AddNode("", 230, 500);
    AddToolParametersToNode(node, false);
    tools->currentTool = before;

    std::vector<TGui_Node*> rows;
    for (TGui_Node* child = node->firstChild; child; child = child->nextSibling) rows.push_back(child);
    ASSERT_EQ(9u, rows.size()) << "chooser, 7 rows and one list (the empty list adds nothing)";
    auto* chooser = dynamic_cast<TGui_DropDownBox*>(rows[0]);
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->visible) << "a tool of no list hides its chooser";
    EXPECT_STREQ("Tool", chooser->GetName());

    auto* strength = dynamic_cast<TGui_TextAndGauge*>(rows[1]);
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(1.0f, strength->gauge->minimum);
    EXPECT_EQ(100.0f, strength->gauge->maximum);
    EXPECT_EQ(50.0f, strength->gauge->GetValue());
    EXPECT_EQ(2042, strength->gauge->liveFloatEvent->GetCommand());
    EXPECT_EQ(tool.parameters[0]->GetID(), strength->gauge->liveFloatEvent->GetOwnerID());
    auto* soft = dynamic_cast<TGui_CheckBox*>(rows[2]);
    ASSERT_NE(soft, nullptr);
    EXPECT_TRUE(soft->pressed);
    EXPECT_EQ(2044, soft->liveBoolEvent->GetCommand());

    // Button rows: (x, width) of each shown button, and whether the third shows.
    const auto buttons = [](TGui_Node* row) {
        std::vector<std::pair<int, int>> shown;
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            if (dynamic_cast<TGui_Button*>(child) && child->visible) shown.push_back({child->x, child->width});
        return shown;
    };
    EXPECT_EQ((std::vector<std::pair<int, int>>{{75, 45}, {120, 45}, {165, 45}}), buttons(rows[3]));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 70}, {70, 70}, {140, 70}}), buttons(rows[4]));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{75, 67}, {142, 67}}), buttons(rows[5]));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{70, 50}, {120, 50}, {170, 50}}), buttons(rows[6]));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 73}, {73, 73}, {146, 73}}), buttons(rows[7]));

    auto* modes = dynamic_cast<TGui_DropDownBox*>(rows[8]);
    ASSERT_NE(modes, nullptr);
    EXPECT_STREQ("Mode", modes->GetName());
    EXPECT_STREQ("Smooth", modes->valueButton->GetName());
    std::vector<std::string> items;
    for (TGui_Node* item = modes->GetMenu()->firstChild; item; item = item->nextSibling)
        items.push_back(item->IsEnabled() ? item->GetName() : "(" + std::string(item->GetName()) + ")");
    EXPECT_EQ((std::vector<std::string>{"Plain", "Smooth", "(Sharp)"}), items);
    node->pendingDeletion = true;
}

// The captions under a node, depth first, with "+" before a ticked box and
// "()" around a disabled control.
void Captions(TGui_Node* node, std::vector<std::string>& out)
{
    for (TGui_Node* child = node->firstChild; child; child = child->nextSibling) {
        std::string caption = child->GetName();
        if (!caption.empty()) {
            if (auto* box = dynamic_cast<TGui_CheckBox*>(child); box && box->pressed) caption = "+" + caption;
            if (!child->IsEnabled()) caption = "(" + caption + ")";
            out.push_back(caption);
        }
        Captions(child, out);
    }
}

bool Has(const std::vector<std::string>& captions, const std::string& caption)
{
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
}

// The brush control panel shows the sections of the current tool's kind:
// a navigator its auto-centre line and no brush sections; a paint brush the
// brush and hidden-surface sections, the culling method in force ticked.
TEST_F(LegacyFrontEnd, TheBrushControlPanelFollowsTheToolsKind)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* before = tools->currentTool;
    TVX_Tool* navigator = nullptr;
    for (int i = 0; i < tools->navigationTools->Count() && !navigator; ++i)
        if (auto* tool = dynamic_cast<TVX_Navigator*>((*tools->navigationTools)[i])) navigator = tool;
    TVX_Tool* brush = nullptr;
    for (int i = 0; i < tools->paintTools->Count() && !brush; ++i)
        if (TVX_Tool* tool = (*tools->paintTools)[i]; tool && tool->ActingAsABrush()) brush = tool;
    ASSERT_NE(navigator, nullptr);
    ASSERT_NE(brush, nullptr);

    const auto panel = [&](TVX_Tool* tool) {
        tools->ChangeTool(nullptr, nullptr, tool);
        Settle();
        TGui_Node* node = frontEnd->Column()->AddNode("", 230, 500);
        SetupCullingPanel(node);
        std::vector<std::string> captions;
        Captions(node, captions);
        node->pendingDeletion = true;
        return captions;
    };
    const std::vector<std::string> navigation = panel(navigator);
    EXPECT_TRUE(Has(navigation, "Navigation")) << testing::PrintToString(navigation);
    EXPECT_TRUE(Has(navigation, "Auto-Center") || Has(navigation, "+Auto-Center") || Has(navigation, "(Auto-Center)") ||
                Has(navigation, "(+Auto-Center)"))
        << testing::PrintToString(navigation);
    EXPECT_FALSE(Has(navigation, "Hidden Surface Removal"));
    EXPECT_FALSE(Has(navigation, "Brush"));

    const std::vector<std::string> painting = panel(brush);
    EXPECT_TRUE(Has(painting, "Brush")) << testing::PrintToString(painting);
    EXPECT_TRUE(Has(painting, "Hidden Surface Removal"));
    EXPECT_FALSE(Has(painting, "Navigation"));
    // The boxes tick the method in force when it is one of theirs.
    const char* const methods[] = {"None", "Backface", "Smart Culling", "Per Vertex", "Per Polygon"};
    const int inForce = TVX_GetCullingManager()->GetCullingMethod();
    std::vector<std::string> ticked;
    for (const char* method : methods)
        for (const std::string& caption : painting)
            if (caption == std::string("+") + method || caption == std::string("(+") + method + ")") ticked.push_back(method);
    if (inForce >= 0 && inForce < 5)
        EXPECT_EQ(std::vector<std::string>{methods[inForce]}, ticked) << testing::PrintToString(painting);
    else
        EXPECT_TRUE(ticked.empty()) << testing::PrintToString(painting);
    // With another method in force the ticks move with it.
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_BackFaces);
    const std::vector<std::string> backfaces = panel(brush);
    EXPECT_TRUE(Has(backfaces, "+Backface") || Has(backfaces, "(+Backface)")) << testing::PrintToString(backfaces);
    TVX_GetCullingManager()->SetCullingMethod(static_cast<TCullingMethod>(inForce));

    tools->ChangeTool(nullptr, nullptr, before);
    Settle();
}

// "Brush Image Symmetry" belongs to the paint tab only.
TEST_F(LegacyFrontEnd, BrushImageSymmetryIsOfferedOnThePaintTabOnly)
{
    const int tab = App->GetToolTypeTab();
    for (int shown : {3, 1}) {
        SCOPED_TRACE(shown);
        App->SetToolTypeTab(shown);
        Settle();
        TGui_Node* node = frontEnd->Column()->AddNode("", 230, 500);
        SetupSymmetricOptions(node);
        std::vector<std::string> captions;
        Captions(node, captions);
        node->pendingDeletion = true;
        bool found = false;
        for (const std::string& caption : captions) found |= caption.find("Brush Image Symmetry") != std::string::npos;
        EXPECT_EQ(shown == 3, found) << testing::PrintToString(captions);
        EXPECT_TRUE(Has(captions, "Mirror"));
    }
    App->SetToolTypeTab(tab);
    Settle();
}

// The names on a layer panel's rows, in order.
std::vector<std::string> RowNames(TGui_Node* panel)
{
    std::vector<std::string> names;
    for (TGui_Node* row = panel->firstChild; row; row = row->nextSibling)
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            if (dynamic_cast<TGui_Text*>(child) && child->x == 24) names.push_back(child->GetName());
    return names;
}

// The layer refresh rebuilds the window from the display groups: a new
// group gets its row, the built-in hidden and locked groups never do, and a
// click on a row makes its group current.
TEST_F(LegacyFrontEnd, TheLayerWindowFollowsTheDisplayGroups)
{
    TVX_LayerManager* layers = TVX_Hub()->LayerManager();
    TVX_LayerWindow* window = frontEnd->LayerWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->displayLayersPanel, nullptr) << "built at start-up";
    EXPECT_TRUE(window->displayLayersPanel->IsCollapsed());

    layers->CreateNewDisplayGroup("Eyelids");
    Settle();
    std::vector<std::string> expected;
    int eyelids = -1;
    for (int i = 0; i < 30; ++i)
        if (TVX_Layer* group = layers->GetDisplayGroup(i); group && group->IsEnabled()) {
            expected.push_back(group->GetName());
            if (expected.back() == "Eyelids") eyelids = i;
        }
    ASSERT_GE(eyelids, 1);
    const std::vector<std::string> rows = RowNames(window->displayLayersPanel);
    EXPECT_EQ(expected, rows);
    for (int builtIn : {30, 31})
        EXPECT_EQ(0, std::count(rows.begin(), rows.end(), std::string(layers->GetDisplayGroup(builtIn)->GetName())));

    // A click on group 0's row makes group 0 current; one on the new row, it.
    for (int index : {0, eyelids}) {
        SCOPED_TRACE(index);
        TGui_Node* row = window->displayLayersPanel->firstChild;
        for (int i = 0; i < index && row; ++i) row = row->nextSibling;
        ASSERT_NE(row, nullptr);
        row->OnClick(-1, -1);
        Settle();
        EXPECT_EQ(layers->GetDisplayGroup(index), layers->GetCurrentLayer());
        EXPECT_TRUE(layers->GetDisplayGroup(index)->MultiSelected());
    }
    layers->DeleteDisplayGroups();
    Settle();
    const std::vector<std::string> after = RowNames(window->displayLayersPanel);
    EXPECT_EQ(0, std::count(after.begin(), after.end(), std::string("Eyelids")));
}

// Without paint layers the image-map panel says so, and a right click on it
// still asks the layer manager for the popup (command 5, no layer); the
// popup's Rename and Delete wait for a highlighted layer.
TEST_F(LegacyFrontEnd, AnEmptyMapLayerGroupInvitesARightClick)
{
    TVX_MapLayerGroup* group = maps->GetMapLayerGroup();
    ASSERT_NE(group, nullptr);
    if (!group->Items().IsEmpty()) GTEST_SKIP() << "the session has paint layers";
    KZMEvents_PushEvent(12019);
    Settle();
    TGui_Node* panel = frontEnd->LayerWindow()->imageMapLayersPanel;
    ASSERT_NE(panel->firstChild, nullptr);
    EXPECT_STREQ("Right Click to create a layer", panel->firstChild->GetName());
    EXPECT_EQ(nullptr, panel->firstChild->nextSibling);
    ASSERT_NE(panel->rightClickEvent, nullptr);
    EXPECT_EQ(5, panel->rightClickEvent->GetCommand());
    EXPECT_EQ(0u, panel->rightClickEvent->GetOwnerID());
    EXPECT_EQ(static_cast<int>(group->GetID()), panel->rightClickEvent->intParams[0]);

    TGui_Menu* menu = frontEnd->Menus()->layerOperationsMenu;
    UpdateGenericMenu(group, menu);
    UpdateMapLayersMenu(group, menu);
    EXPECT_EQ((std::vector<std::string>{"Create Display Group", "(Rename)", "(Delete Display Group(s))", "-",
                                        "(Merge Visible Layers)"}),
              Entries(menu));
    KZMEvents_PushEvent(12012);
    Settle();
}

}  // namespace
