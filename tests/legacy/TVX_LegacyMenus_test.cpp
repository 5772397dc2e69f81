// The legacy front end's menus where other parts use them: the manager
// tree's right clicks pop the main menus' submenus up at the clicked row,
// the Viewports menu's display-mode submenu lists the viewport's modes, and
// the mode buttons end with the brush colours under the brush image.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMMemory.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_MainMenus.h"
#include "legacy/TVX_ManagerTreeActions.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "legacy/TVX_ToolChoosers.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"

namespace {

class LegacyMenusTest : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        frontEnd = std::make_unique<TVX_LegacyFrontEnd>(root.get());
        row = root->AddNode("", 200, 16);
        row->x = 40;
        row->y = 120;
        row->UpdateAbsolutePosition();
    }
    void TearDown() override
    {
        frontEnd.reset();
        LegacyTest::TearDown();
    }

    // A right click at (5, 3) on `row`, as the widget kit queues it.
    std::unique_ptr<KZMEvent> RightClick(KZMEventFunc callback)
    {
        auto event = std::make_unique<KZMEvent>(callback, 0u, 0);
        event->SetDispatcher(row);
        event->x = 5;
        event->y = 3;
        return event;
    }

    // The captions of a menu's entries ("-" for a line).
    static std::vector<std::string> Entries(TGui_Menu* menu)
    {
        std::vector<std::string> entries;
        for (TGui_Node* node = menu->firstChild; node; node = node->nextSibling)
            entries.push_back(dynamic_cast<TGui_MenuText*>(node) ? node->GetName() : "-");
        return entries;
    }

    std::unique_ptr<TVX_LegacyFrontEnd> frontEnd;
    TGui_Node* row = nullptr;  // the root's
};

TEST_F(LegacyMenusTest, RightClicksOnTreeRowsPopTheirSubmenuUpAtTheRow)
{
    TVX_MainMenus* menus = frontEnd->Menus();
    struct Case {
        const char* row;
        KZMEventFunc callback;
        TGui_Menu* menu;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"object", RightClickObjectCB, menus->objectsMenu, {"Create Object Folder...", "Rename", "Delete"}},
        {"material", RightClickMaterialCB, menus->materialMenu,
         {"Create New Material...", "-", "Assign Selection Polygons To Material", "Rename", "Delete", "-",
          "Copy Material", "Paste Material"}},
        {"polygon group", RightClickGroup2CB, menus->groupMenu,
         {"Create New Group...", "-", "Assign Selected Polygons To Group", "Rename", "Delete"}},
        {"morph union", RightClickMorphUnionCB, menus->morphMenu,
         {"Create New Morph...", "Create Morph Folder...", "-", "Rename", "Delete", "Duplicate", "Spawn", "Bake"}},
        // The short form: none of the whole-selection commands.
        {"selection union", RightClickSelectionUnionCB, menus->selectionMenu,
         {"Create Selection Preset...", "Create Selection Folder...", "-", "Apply Selection(s)", "Rename",
          "Replace Selection", "Delete", "Duplicate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        for (TGui_Node* node = root->firstChild; node; node = node->nextSibling)
            if (auto* menu = dynamic_cast<TGui_Menu*>(node)) menu->Hide();
        c.menu->Empty();
        ASSERT_FALSE(c.menu->visible);
        EXPECT_TRUE(c.callback(RightClick(c.callback).get()));
        EXPECT_TRUE(c.menu->visible);
        EXPECT_EQ(row, c.menu->popupOwner);
        EXPECT_EQ(45, c.menu->x);
        EXPECT_EQ(123, c.menu->y);
        EXPECT_EQ(c.entries, Entries(c.menu));
    }
}

TEST_F(LegacyMenusTest, ARightClickWhoseRowIsGoneOpensNothing)
{
    TGui_Menu* menu = frontEnd->Menus()->materialMenu;
    std::unique_ptr<KZMEvent> event = RightClick(RightClickMaterialCB);
    row->Unlink();
    delete row;
    EXPECT_TRUE(RightClickMaterialCB(event.get()));
    EXPECT_FALSE(menu->visible);
    // Without the main menus there is no menu to open.
    frontEnd.reset();
    EXPECT_FALSE(RightClickGroup2CB(event.get()));
}

TEST_F(LegacyMenusTest, TheDisplayModeSubmenuListsTheCurrentViewportsModes)
{
    TVX_ViewportManager viewports;
    TVX_Viewport* current = viewports.CurrentViewport();
    ASSERT_NE(current, nullptr);
    current->DisplayMode = 2;
    TVX_MainMenus* menus = frontEnd->Menus();
    menus->SetupViewportMenu();
    const std::vector<std::string> entries = Entries(menus->displayModeMenu);
    ASSERT_GE(entries.size(), 7u) << testing::PrintToString(entries);
    EXPECT_EQ((std::vector<std::string>{"Hot Selection View", "Brush Tile View", "Quick Render View", "-"}),
              std::vector<std::string>(entries.begin(), entries.begin() + 4));
    EXPECT_EQ((std::vector<std::string>{"-", "Display Group Colors", "Material Colors", "Shiny Grey"}),
              std::vector<std::string>(entries.end() - 4, entries.end()));
    // The viewport's own mode is ticked and queues 7038 with its number.
    for (TGui_Node* node = menus->displayModeMenu->firstChild; node; node = node->nextSibling) {
        auto* entry = dynamic_cast<TGui_MenuText*>(node);
        if (!entry || std::string(entry->GetName()) != "Material Colors") continue;
        EXPECT_TRUE(entry->pressed);
        ASSERT_NE(entry->clickEvent, nullptr);
        EXPECT_EQ(7038, entry->clickEvent->GetCommand());
        EXPECT_EQ(2, entry->clickEvent->intParams[0]);
    }
}

TEST_F(LegacyMenusTest, TheBrushColoursSitAtTheFootOfTheModeButtonsUnderTheBrushImage)
{
    TVX_ToolChoosers* choosers = frontEnd->ToolChoosers();
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build ? "rebuilt" : "at start");
        if (build) choosers->UpdateModeButtons();
        TVX_ColorSelectionNode* colours = choosers->colorSelectionNode;
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(choosers->modeButtons, colours->parent);
        EXPECT_EQ(32, colours->width);
        EXPECT_EQ(choosers->modeButtons->height - 32 - 21, colours->y);
        ASSERT_NE(choosers->brushImageButton, nullptr);
        EXPECT_EQ(colours->y - 32, choosers->brushImageButton->y);
        EXPECT_EQ(colours->x, choosers->brushImageButton->x);
        // Its squares and buttons queue the brush colour commands.
        std::vector<int> commands;
        for (TGui_Node* node = colours->firstChild; node; node = node->nextSibling)
            if (node->clickEvent) commands.push_back(node->clickEvent->GetCommand());
        EXPECT_EQ((std::vector<int>{14008, 14007, 14009, 14010}), commands);
    }
}

// The menu bar's height is the top strip the bar takes; without a bar, none.
TEST_F(LegacyMenusTest, TopHeightIsTheMenuBarsHeight)
{
    TVX_MainMenus* menus = frontEnd->Menus();
    ASSERT_NE(menus->menuBar, nullptr);
    menus->menuBar->height = 23;
    EXPECT_EQ(menus->GetTopHeight(), 23);
    TGui_MenuBar* bar = menus->menuBar;
    menus->menuBar = nullptr;
    EXPECT_EQ(menus->GetTopHeight(), 0);
    menus->menuBar = bar;
}

// An ending is cut off only when the text ends with it (any letter case).
TEST(LegacyStrings, RemoveAndTestStringAtTheEndOfThisOne)
{
    struct Case {
        const char* text;
        const char* ending;
        bool cut;
        const char* after;
    };
    const Case cases[] = {
        {"Brush.PNG", ".png", true, "Brush"},
        {"Brush.png", ".png", true, "Brush"},
        {"ABC", "abc", true, ""},
        {"Brush.jpg", ".png", false, "Brush.jpg"},  // long enough, no match: kept, and false
        {"png", ".png", false, "png"},              // shorter than the ending
        {"", "x", false, ""},
        {"abc", "", false, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.ending);
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(RemoveAndTestStringAtTheEndOfThisOne(text, c.ending), c.cut);
        EXPECT_STREQ(text, c.after);
    }
    EXPECT_FALSE(RemoveAndTestStringAtTheEndOfThisOne(nullptr, "x"));
    char text[] = "abc";
    EXPECT_FALSE(RemoveAndTestStringAtTheEndOfThisOne(text, nullptr));
    EXPECT_STREQ(text, "abc");
}

// An inactive texture keeps only its red (and alpha) bytes and drops its
// texture object, so the next use uploads the red picture.
TEST(LegacyTextures, MakeTextureInactiveKeepsRedAndAlpha)
{
    struct Case {
        const char* name;
        bool alpha;
        std::vector<unsigned char> before, after;
    };
    const Case cases[] = {
        {"RGBA", true, {10, 20, 30, 40, 50, 60, 70, 80}, {10, 0, 0, 40, 50, 0, 0, 80}},
        {"RGB", false, {1, 2, 3, 4, 5, 6}, {1, 0, 0, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* pixels = static_cast<unsigned char*>(KZMalloc(c.before.size()));
        std::copy(c.before.begin(), c.before.end(), pixels);
        TVX_GL_Texture texture(pixels, 2, 1, c.alpha);
        texture.texture = 7;  // as if uploaded (no context here: only the id is dropped)
        MakeTextureInactive(&texture, true);
        EXPECT_EQ(std::vector<unsigned char>(texture.pixels, texture.pixels + c.before.size()), c.after);
        EXPECT_EQ(texture.texture, 0u);
    }
    MakeTextureInactive(nullptr, false);
    TVX_GL_Texture empty;
    empty.texture = 9;
    MakeTextureInactive(&empty, false);
    EXPECT_EQ(empty.texture, 0u);
}

}  // namespace
