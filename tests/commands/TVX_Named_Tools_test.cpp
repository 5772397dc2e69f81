// The named commands of tools, tool-panel controls, brush colours, tip and
// image, the brush-adjustment mode and presets: the command, the state it
// changes and what it asks of the front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "commands/NamedCommandTest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"

namespace {

using Calls = std::vector<std::string>;

// A tool with one parameter of each kind the panel's commands drive.
struct PanelTool : TVX_Tool {
    PanelTool()
    {
        check = AddBoolParameter("Check", nullptr, &checked);
        button = AddButtonParameter("Button", nullptr, Pressed, 4242);
        list = AddListParameter("List", nullptr, Chosen, false);
        amount = AddFloatParameter("Amount", nullptr, &value, 0.0f, 2.0f);
    }
    void OnParameterChange(TVX_Parameter* parameter) override { changed.push_back(parameter); }
    void OnKeyPress(TVX_Mesh*, char key) override { keys.push_back(key); }
    static bool Pressed(KZMEvent*) { return true; }
    static bool Chosen(KZMEvent* event)
    {
        if (event->GetCommand() == 3) chosenIndex = event->GetIndex();
        return true;
    }

    bool checked = false;
    float value = 1.0f;
    TVX_Parameter *check, *button, *list, *amount;
    std::vector<TVX_Parameter*> changed;
    std::vector<char> keys;
    static inline int chosenIndex = -1;
};

TEST_F(NamedCommandTest, SetCurrentToolShowsItsPanelAndItsListsMenu)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* brush = tools->paintTools->GetToolByIndex(0);
    ASSERT_NE(brush, nullptr);
    ClearAll();
    ASSERT_TRUE(Call("SetCurrentTool", static_cast<int>(brush->GetID())));
    EXPECT_EQ(tools->currentTool, brush);
    EXPECT_EQ(calls, (Calls{"freeze", "freeze", "panel 1", "menu 1007"}));

    // An id that names no tool does nothing at all.
    TVX_Tool* before = tools->currentTool;
    ClearAll();
    ASSERT_TRUE(Call("SetCurrentTool", 0));
    ASSERT_TRUE(Call("SetCurrentTool", static_cast<int>(AddGridObject("Box")->GetID())));
    EXPECT_EQ(tools->currentTool, before);
    EXPECT_TRUE(calls.empty());
}

// The first toggle makes the navigation tool current, the second goes back
// through command 1032.
TEST_F(NamedCommandTest, NavigationTogglesAsATable)
{
    TVX_ToolManager* tools = Tools();
    const std::pair<const char*, int> cases[] = {{"ToggleMoveView", 0}, {"ToggleZoomView", 1}, {"ToggleRotateView", 2}};
    for (const auto& [name, index] : cases) {
        SCOPED_TRACE(name);
        TVX_Tool* navigator = tools->navigationTools->GetToolByIndex(index);
        ASSERT_NE(navigator, nullptr);
        ASSERT_TRUE(tools->ChangeTool(nullptr, tools->paintTools, 0));
        ClearAll();
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(tools->currentTool, navigator);
        EXPECT_EQ(Queued(1032), 0);
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(Queued(1032), 1);
    }
    EXPECT_EQ(tools->navigationTools->GetToolByIndex(1), tools->zoomView);
}

TEST_F(NamedCommandTest, ToolShortcutsAsATable)
{
    TVX_ToolManager* tools = Tools();
    ASSERT_TRUE(tools->ChangeTool(nullptr, tools->paintTools, 0));
    TVX_Tool* paint = tools->currentTool;
    ASSERT_TRUE(tools->ChangeTool(nullptr, tools->selectionTools, 0));
    ClearAll();
    ASSERT_TRUE(Call("SetCurrentToolToPrevious"));
    EXPECT_EQ(tools->currentTool, paint);
    EXPECT_EQ(calls, (Calls{"whole"}));

    // Without a brush image the tile setup tool refuses (the tool manager
    // warns); the tool panel is shown all the same.
    ClearAll();
    ASSERT_TRUE(Call("SetToolToBrushTileSetup"));
    EXPECT_EQ(tools->currentTool, paint);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "panel 1"), 1);
    EXPECT_TRUE(frameShown);

    // Brush-adjustment modes: the mode, and the frame hidden.
    const std::pair<const char*, int> modes[] = {{"SetBrushAdjustmentMode_Size", 1},
                                                 {"SetBrushAdjustmentMode_Strength", 2},
                                                 {"SetBrushAdjustmentMode_Hardness", 3},
                                                 {"SetBrushAdjustmentMode_Density", 4},
                                                 {"SetBrushAdjustmentMode_None", 0}};
    for (const auto& [name, mode] : modes) {
        SCOPED_TRACE(name);
        ClearAll();
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(tools->BrushAdjustmentMode(), mode);
        EXPECT_EQ(calls, (Calls{"hide"}));
    }
    ASSERT_TRUE(Call("SetBrushAdjustmentMode", 3));
    EXPECT_EQ(tools->BrushAdjustmentMode(), 3);

    // Cancel: frame hidden, splash hidden, no adjustment, no special
    // display, navigation stopped twice, whole interface.
    Viewports()->specialMode = 3;
    ClearAll();
    ASSERT_TRUE(Call("CancelEverything"));
    EXPECT_EQ(tools->BrushAdjustmentMode(), 0);
    EXPECT_EQ(Viewports()->specialMode, 0);
    EXPECT_EQ(Queued(12024), 1);
    EXPECT_EQ(Queued(7020), 2);
    EXPECT_EQ(calls.front(), "hide");
    EXPECT_EQ(calls.back(), "whole");
    // The current tool gets Enter only while it has the focus, and Escape on Cancel.
    PanelTool focused;
    tools->ChangeTool(nullptr, nullptr, &focused);
    ASSERT_EQ(tools->currentTool, &focused);
    ASSERT_TRUE(Call("EnterPressedForTool"));
    tools->SetToolFocus(true);
    ASSERT_TRUE(Call("EnterPressedForTool"));
    ASSERT_TRUE(Call("CancelEverything"));
    EXPECT_EQ(focused.keys, (std::vector<char>{13, 27}));
    // With no tool the key press is skipped, the rest still runs.
    tools->ChangeTool(nullptr, nullptr, static_cast<TVX_Tool*>(nullptr));
    ClearAll();
    ASSERT_TRUE(Call("CancelEverything"));
    EXPECT_EQ(Queued(7020), 2);
}

TEST_F(NamedCommandTest, PanelControlsDriveTheToolsParameters)
{
    PanelTool tool;
    const int check = static_cast<int>(tool.check->GetID());
    // By name the check box flips and the whole interface follows; a click sets it.
    ClearAll();
    ASSERT_TRUE(Call("ToolCheckBoxChecked", check));
    EXPECT_TRUE(tool.checked);
    EXPECT_EQ(Queued(15001), 1);
    Click("ToolCheckBoxChecked", 1, check);
    EXPECT_TRUE(tool.checked);
    Click("ToolCheckBoxChecked", 0, check);
    EXPECT_FALSE(tool.checked);
    EXPECT_EQ(tool.changed.size(), 3u);

    // The button queues its own callback with its command id.
    ClearAll();
    ASSERT_TRUE(Call("ToolButtonPressed", static_cast<int>(tool.button->GetID())));
    EXPECT_EQ(Queued(4242), 1);
    // The list takes the control's selection at once.
    Click("ToolComboBoxSelected", 2, static_cast<int>(tool.list->GetID()));
    EXPECT_EQ(PanelTool::chosenIndex, 2);

    // A stale id: the button and the check box ask for a new panel, the list does nothing.
    ClearAll();
    ASSERT_TRUE(Call("ToolButtonPressed", 0));
    ASSERT_TRUE(Call("ToolCheckBoxChecked", 0));
    EXPECT_EQ(Queued(15002), 2);
    ClearAll();
    ASSERT_TRUE(Call("ToolComboBoxSelected", 0));
    EXPECT_TRUE(queued.empty());
    // A parameter of another kind is left alone.
    ClearAll();
    ASSERT_TRUE(Call("ToolButtonPressed", static_cast<int>(tool.amount->GetID())));
    ASSERT_TRUE(Call("ToolCheckBoxChecked", static_cast<int>(tool.amount->GetID())));
    EXPECT_TRUE(queued.empty());

    // Gated: nothing while the gate is off.
    TVX_DispatchTempDisabler off(TVX_NamedCommandGate());
    const bool checked = tool.checked;
    ASSERT_TRUE(Call("ToolCheckBoxChecked", check));
    EXPECT_EQ(tool.checked, checked);
}

TEST_F(NamedCommandTest, BrushColoursAsATable)
{
    std::fill(App->PrimaryBrushColor, App->PrimaryBrushColor + 3, 0.0f);
    std::fill(App->SecondaryBrushColor, App->SecondaryBrushColor + 3, 1.0f);
    ClearAll();
    scripted.QueueColour(255, 0, 0);
    ASSERT_TRUE(Call("PrimaryBrushColorChanged"));
    EXPECT_EQ(App->PrimaryBrushColor[0], 1.0f);
    EXPECT_EQ(App->PrimaryBrushColor[1], 0.0f);
    EXPECT_EQ(calls, (Calls{"whole"}));
    // Cancel changes nothing and refreshes nothing.
    ClearAll();
    ASSERT_TRUE(Call("SecondaryBrushColorChanged"));
    EXPECT_EQ(App->SecondaryBrushColor[0], 1.0f);
    EXPECT_TRUE(calls.empty());

    ClearAll();
    ASSERT_TRUE(Call("SwapBrushColors"));
    EXPECT_EQ(App->PrimaryBrushColor[1], 1.0f);
    EXPECT_EQ(App->SecondaryBrushColor[0], 1.0f);
    EXPECT_EQ(App->SecondaryBrushColor[1], 0.0f);
    EXPECT_EQ(calls, (Calls{"whole"}));
}

// The dialogs start in the installation's brush folders and then remember
// the folder chosen; Alt loads the default tip, or clears the image.
TEST_F(NamedCommandTest, BrushTipAndImageLoading)
{
    install.Write("BrushShapes/Round.png", "");
    install.Write("Images/Dots.png", "");
    ClearAll();
    ASSERT_TRUE(Call("LoadBrushShape"));
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].folder, install.Root() + "BrushShapes/");
    EXPECT_TRUE(calls.empty());  // cancelled

    ClearAll();
    scripted.fileDialogs.clear();
    ASSERT_TRUE(Call("LoadBrushImage"));
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].folder, install.Root() + "Images/");

    ClearAll();
    scripted.fileDialogs.clear();
    OS.SetAltHeld(true);
    ASSERT_TRUE(Call("LoadBrushShape"));
    EXPECT_TRUE(scripted.fileDialogs.empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find(install.Root() + "BrushShapes/01-Simple/Simple-0001.png"), std::string::npos);
    EXPECT_EQ(calls, (Calls{"whole"}));
    ClearAll();
    ASSERT_TRUE(Call("LoadBrushImage"));
    EXPECT_TRUE(scripted.fileDialogs.empty());
    EXPECT_EQ(calls, (Calls{"whole"}));
    OS.SetAltHeld(false);
}

TEST_F(NamedCommandTest, PresetsGoToThePresetManager)
{
    std::vector<TVX_PresetCommand> run;
    std::vector<std::pair<TVX_PresetStoreFlag, bool>> flags;
    // Without a preset manager nothing follows.
    ClearAll();
    ASSERT_TRUE(Call("CreateToolPreset"));
    ASSERT_TRUE(Call("UseToolPreset"));
    EXPECT_TRUE(calls.empty());

    TVX_FrontEnd().RunPresetCommand.Install([&](TVX_PresetCommand command) {
        run.push_back(command);
        return true;
    });
    TVX_FrontEnd().SetPresetStoreFlag.Install([&](TVX_PresetStoreFlag flag, bool on) {
        flags.emplace_back(flag, on);
        return true;
    });
    const std::pair<const char*, TVX_PresetCommand> cases[] = {
        {"CreateToolPreset", TVX_PresetCommand::CreateTool},
        {"DeleteToolPreset", TVX_PresetCommand::DeleteTool},
        {"CreateBrushTilePreset", TVX_PresetCommand::CreateBrushTile},
        {"DeleteBrushTilePreset", TVX_PresetCommand::DeleteBrushTile},
        {"UseBrushTilePreset", TVX_PresetCommand::UseBrushTile},
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        ClearAll();
        run.clear();
        ASSERT_TRUE(Call(name));
        EXPECT_EQ(run, std::vector<TVX_PresetCommand>{command});
        EXPECT_EQ(calls, (Calls{"whole"}));
    }
    ClearAll();
    run.clear();
    ASSERT_TRUE(Call("UseToolPreset"));
    EXPECT_EQ(run, std::vector<TVX_PresetCommand>{TVX_PresetCommand::UseTool});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "panel 1"), 1);

    // The store flags take the control's state; by name they go off.
    Click("SetToolPresetStoresFadeByAngle", 1);
    ASSERT_TRUE(Call("SetToolPresetsStoreHiddenSurfaceRemoval"));
    Click("SetToolPresetsStoreLockAlpha", 1);
    const std::vector<std::pair<TVX_PresetStoreFlag, bool>> expected = {
        {TVX_PresetStoreFlag::AngleFade, true},
        {TVX_PresetStoreFlag::HiddenSurfaceRemoval, false},
        {TVX_PresetStoreFlag::LockAlpha, true}};
    EXPECT_EQ(flags, expected);
}

}  // namespace
