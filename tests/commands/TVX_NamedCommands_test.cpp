// The registry of named commands and the rules every command shares:
// the full table of names, calls by name, the check-box rules, the gate,
// hotkey arming, the help search, import through the dispatcher and the
// updater, all headless with the scripted OS and the front end's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "commands/NamedCommandTest.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

namespace {

// Every command name of the program, in the order of registration.
const std::vector<std::string> kAllNames = {
    // General (3)
    "DummyEvent", "ClickApplicationName", "CancelEverything",
    // Action panel modes (19)
    "SetActionPanelMode_Blank", "SetActionPanelMode_CurrentTool", "SetActionPanelMode_CurrentToolShowPanel",
    "SetActionPanelMode_SelectedManagerItem", "SetActionPanelMode_NewImageMapDialog",
    "SetActionPanelMode_ResizeImageMapDialog", "SetActionPanelMode_ViewportConfiguration",
    "SetActionPanelMode_ViewportDisplayMode", "SetActionPanelMode_ViewportShadingOptions",
    "SetActionPanelMode_ViewportFramingOptions", "SetActionPanelMode_ViewportGeneralOptions",
    "SetActionPanelMode_ViewportRenderOptions", "SetActionPanelMode_ImportOptions",
    "SetActionPanelMode_ExportOptions", "SetActionPanelMode_Control", "SetActionPanelMode_Symmetry",
    "SetActionPanelMode_Tablet", "SetActionPanelMode_MouseWheel", "SetActionPanelMode_PaintChannels",
    // Object display and symmetry settings (6)
    "ReferenceObjectChecked", "DrawDoubleSidedChecked", "SymmetryAxisSelected", "SymmetryEnabledChecked",
    "SymmetryPreSmoothChecked", "GetSymmetryOffsetFromSelectionPressed",
    // Object folders (2)
    "CreateNewObjectFolder", "DeleteObjectorFolder",
    // Selections (13)
    "CreateSelectionPreset", "CreateNewSelectionFolder", "ApplySelectionPresets", "ReplaceSelectionPreset",
    "DeleteSelectionPreset", "SelectAll", "SelectNone", "SoftenSelection", "HardenSelection", "GrowSelection",
    "ShrinkSelection", "NormalizeSelection", "InvertSelection",
    // Morphs (8)
    "CreateNewMorph", "CreateNewMorphFolder", "DeleteMorph", "DuplicateMorph", "SpawnMorph", "BakeMorphs",
    "MakeMorphSymmetricLeftToRight", "MakeMorphSymmetricRightToLeft",
    // Tool panel controls (3)
    "ToolCheckBoxChecked", "ToolComboBoxSelected", "ToolButtonPressed",
    // Colour changes (4)
    "DisplayGroupColorChanged", "MaterialChannelColorChanged", "PrimaryBrushColorChanged",
    "SecondaryBrushColorChanged",
    // Display groups and layers (8)
    "CreateNewDisplayGroup", "DeleteDisplayGroups", "AddSelectionToCurrentDisplayGroup",
    "RemoveSelectionFromCurrentDisplayGroup", "AddObjectsToLayer", "RemoveObjectsFromLayer", "SelectLayer",
    "UnselectLayer",
    // Image maps (14)
    "ImportImageMap", "ExportImageMap", "ImportMapIntoCurrentLayer", "ExportMapFromCurrentLayer", "ClearImageMaps",
    "DeleteImageMaps", "CopyImageMap", "PasteImageMap", "PasteNewImageMap", "InvertImageMaps", "NormalizeImageMaps",
    "ConvertImageMapsToGreyscale", "ShowNewImageMapDialog", "ShowResizeImageMapDialog",
    // Materials (5)
    "CreateNewMaterial", "AssignMaterialToSelection", "DeleteMaterials", "CopyMaterial", "PasteMaterial",
    // Image layers and channel maps (5)
    "CreateNewImageLayer", "DeleteImageMapLayers", "MergeVisibleImageLayers", "ImageMapLayerBlendTypeSelected",
    "MaterialChannelMapSelected",
    // Polygon groups (3)
    "CreateNewGroup", "AssignGroupToSelection", "DeleteGroups",
    // Tools, project and files (9)
    "SetCurrentTool", "NewProject", "LoadProject", "SaveProject", "SaveProjectAs", "Import", "Export",
    "GeneralOptions", "ExitRequested",
    // Tool and brush settings (39)
    "SetSelectionModeToVertex", "SetSelectionModeToPolygon", "SetDeformerLockX", "SetDeformerLockY",
    "SetDeformerLockZ", "SetSnapToClosestVertex", "SetExtraSoftBrushStrokes", "SetAntiAlias", "SetLockAlphaMask",
    "SetFadeByAngle", "SetCullingMethod", "SetCullingMethod_SmartCulling", "SetCullingMethod_PerVertex",
    "SetCullingMethod_None", "SetCullingMethod_PerPolygon", "SetCullingMethod_Backface", "SetCullingMethod_PerPixel",
    "SetCullingMethod_PerPixelHard", "SetMirrorX", "SetMirrorY", "SetUseSymmetry", "SetFlipSymmetry",
    "SetBrushImageSymmetry", "SetTabletVarySize", "SetTabletVaryHardness", "SetTabletVaryStrength",
    "SetTabletVaryDensity", "SetMouseWheelNavZoom", "SetMouseWheelVarySize", "SetMouseWheelVaryHardness",
    "SetMouseWheelVaryStrength", "SetMouseWheelVaryDensity", "SetPaintChannelCurrent", "SetPaintChannelTransparent",
    "SetPaintChannelSpecular", "SetPaintChannelColor", "SetPaintChannelDisplacement", "SetPaintChannelBump",
    "SetPaintChannelAmbient",
    // Undo and visibility (8)
    "Undo", "Redo", "UndoNavigation", "RedoNavigation", "HideSelection", "ShowAll", "LockSelection", "UnlockAll",
    // Edit sub-menus (8)
    "EditSubmenuObjects", "EditSubmenuSelect", "EditSubmenuMorphs", "EditSubmenuMaps", "EditSubmenuMapLayers",
    "EditSubmenuDisplayGroups", "EditSubmenuMaterials", "EditSubmenuGroups",
    // Viewport layouts (7)
    "ChangeViewportSetup", "ChangeViewportSetup_FourViewportsB", "ChangeViewportSetup_OneViewport",
    "ChangeViewportSetup_TwoViewportsTall", "ChangeViewportSetup_TwoViewportsWide",
    "ChangeViewportSetup_ThreeViewports", "ChangeViewportSetup_FourViewports",
    // Viewport display modes (8)
    "SetViewportHotSelection", "SetViewportBrushTile", "SetViewportResolutionVisualizer", "SetViewportQuickRender",
    "SetViewportDisplayTextureChannel", "SetViewportDisplayMode_LayerColors", "SetViewportDisplayMode_MaterialColors",
    "SetViewportDisplayMode_SimpleGrey",
    // Framing, centring and zeroing viewports (24)
    "FrameViewport", "FrameViewport_All", "FrameViewport_Selection", "FrameViewport_Object", "FrameViewport_Project",
    "FrameViewport_Selection_All", "FrameViewport_Object_All", "FrameViewport_Project_All", "CentreViewport",
    "CentreViewport_All", "CentreViewport_X", "CentreViewport_Y", "CentreViewport_Z", "CentreViewport_X_All",
    "CentreViewport_Y_All", "CentreViewport_Z_All", "ZeroViewport", "ZeroViewport_All", "ZeroViewport_X",
    "ZeroViewport_Y", "ZeroViewport_Z", "ZeroViewport_X_All", "ZeroViewport_Y_All", "ZeroViewport_Z_All",
    // Viewport shading options (6)
    "SetViewportShadingOption", "SetViewportShadingOption_Smooth", "SetViewportShadingOption_WireFrameOverlay",
    "SetViewportShadingOption_VertexOverlay", "SetViewportShadingOption_UseLighting",
    "SetViewportShadingOption_Filter",
    // Copying viewports (4)
    "CopyViewport", "PasteViewport", "CopyAllViewports", "PasteAllViewports",
    // Background and wireframe colours, origin (6)
    "ChangeBackgroundColor1", "ChangeBackgroundColor2", "ChangeBothBackgroundColors", "RevertBackgroundColors",
    "ChangeWireframeColor", "SetShowOrigin",
    // Quick-render options (8)
    "QuickRenderRenderDoubleSidedChanged", "QuickRenderRenderMixColorsChanged", "QuickRenderRenderColorMapsChanged",
    "QuickRenderRenderBumpMapsChanged", "QuickRenderRenderTransparencyMapsChanged",
    "QuickRenderRenderDisplacementMapsChanged", "QuickRenderRenderAmbientMapsChanged",
    "QuickRenderRenderSpecularMapsChanged",
    // Brush shape and brush image (9)
    "LoadBrushShape", "ResetBrushShape", "LoadBrushImage", "ClearBrushImage", "SetTileBrushTexture",
    "SetMixColorAndTexture", "SetUseBrushImageAsStencil", "SetFlipBrushTextureX", "SetFlipBrushTextureY",
    // Help, updates and splash screen (4)
    "HelpLink", "CheckForUpdates", "TutorialsLink", "ShowSplashScreen",
    // Secondary menus of the menu frame (15)
    "OnSelectSecondaryMenu_None", "OnSelectSecondaryMenu_File", "OnSelectSecondaryMenu_Edit",
    "OnSelectSecondaryMenu_Viewport", "OnSelectSecondaryMenu_Help", "OnSelectSecondaryMenu_Navigation",
    "OnSelectSecondaryMenu_Transforms", "OnSelectSecondaryMenu_PaintBrushes", "OnSelectSecondaryMenu_Deformers",
    "OnSelectSecondaryMenu_Selection", "OnSelectSecondaryMenu_MoreTools", "OnSelectSecondaryMenu_Manager",
    "OnSelectSecondaryMenu_BrushControl", "OnSelectSecondaryMenu_AdditionalToolOptions",
    "OnSelectSecondaryMenu_Preferences",
    // Menu frame (2)
    "HideMenuFrame", "ToggleMenuFrame",
    // Context menu and hotkey assignment (2)
    "OnMainContextItemMenuSelected", "ArmHotkeyAssignment",
    // View directions (6)
    "SetViewportToFront", "SetViewportToBack", "SetViewportToLeft", "SetViewportToRight", "SetViewportToTop",
    "SetViewportToBottom",
    // Message list (1)
    "ToggleMessagesExpanded",
    // Brush adjustment modes (6)
    "SetBrushAdjustmentMode", "SetBrushAdjustmentMode_None", "SetBrushAdjustmentMode_Size",
    "SetBrushAdjustmentMode_Strength", "SetBrushAdjustmentMode_Hardness", "SetBrushAdjustmentMode_Density",
    // Viewport arrangement, navigation toggles and tool shortcuts (15)
    "ToggleMaximizeViewport", "MoveViewport_Up", "MoveViewport_Down", "MoveViewport_Left", "MoveViewport_Right",
    "ToggleMoveView", "ToggleZoomView", "ToggleRotateView", "SwapBrushColors", "SetCurrentToolToPrevious",
    "ResetCurrentViewport", "ResetAllViewports", "RefreshAllViewports", "SetToolToBrushTileSetup",
    "ShowLayersInManager",
    // Presets (12)
    "CreateBrushTilePreset", "DeleteBrushTilePreset", "UseBrushTilePreset", "CreateViewportPreset",
    "DeleteViewportPreset", "UseViewportPreset", "CreateToolPreset", "DeleteToolPreset", "UseToolPreset",
    "SetToolPresetStoresFadeByAngle", "SetToolPresetsStoreHiddenSurfaceRemoval", "SetToolPresetsStoreLockAlpha",
    // Preferences (3)
    "SetRescaleMenuFrame", "SetSemiTransparentMenu", "SetDoPromptforHotkeyAssignment",
    // Hotkeys and tool keys (3)
    "DeleteHotkeys", "ResetAllHotkeys", "EnterPressedForTool",
};

// A name missing from the table or a stray lower-case twin would break
// hotkeys saved by name: the registry holds exactly the table's 298 names.
TEST_F(NamedCommandTest, RegisteredNamesAreTheTablesNames)
{
    ASSERT_EQ(kAllNames.size(), 298u);
    const std::set<std::string> all(kAllNames.begin(), kAllNames.end());
    ASSERT_EQ(all.size(), 298u) << "a name is listed twice";
    const TVX_NamedCommandRegistry& registry = TVX_GetNamedCommands();
    for (const std::string& name : registry.Names()) EXPECT_TRUE(all.count(name)) << name << " is not a command name";
    for (const std::string& name : kAllNames) EXPECT_TRUE(registry.Exists(name)) << name << " is not registered";
    EXPECT_EQ(registry.Size(), 298u);

    // Names compare byte by byte: no other letter case is found.
    for (const std::string& name : kAllNames) {
        std::string lower = name, upper = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_FALSE(registry.Exists(lower)) << lower;
        EXPECT_FALSE(registry.Exists(upper)) << upper;
    }
}

void Nothing(TVX_NamedCommandEvent&) {}
int lastId = 0;
void RecordId(TVX_NamedCommandEvent& event) { lastId = event.id; }

TEST(NamedCommandRegistry, QualifiedNamesKeepWhatFollowsTheFirstQualifier)
{
    TVX_NamedCommandRegistry registry;
    registry.Register("EventDispatch::Undo", Nothing);
    registry.Register("A::B::C", Nothing);
    EXPECT_EQ(registry.Names(), (std::vector<std::string>{"B::C", "Undo"}));
    // A second registration replaces the first, and the size stays.
    registry.Register("Undo", RecordId);
    EXPECT_EQ(registry.Size(), 2u);
    EXPECT_EQ(registry.Find("Undo"), RecordId);
    // A call by name keeps the binding's id (-1) or takes the one given.
    lastId = 0;
    EXPECT_TRUE(registry.Call("Undo", -1));
    EXPECT_EQ(lastId, -1);
    EXPECT_TRUE(registry.Call("Undo", 7));
    EXPECT_EQ(lastId, 7);
}

TEST_F(NamedCommandTest, UnknownNamesFailAndTheDummyChangesNothing)
{
    ClearAll();
    EXPECT_FALSE(Call("NoSuchCommand"));
    EXPECT_FALSE(Call("dummyevent"));
    EXPECT_TRUE(Call("DummyEvent"));
    EXPECT_TRUE(Call("GeneralOptions"));
    // The context menu's commands need a control: by name they do nothing.
    EXPECT_TRUE(Call("ArmHotkeyAssignment"));
    EXPECT_TRUE(Call("OnMainContextItemMenuSelected"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(scripted.boxes.empty());
}

// Run by name (a hotkey) a check-box command toggles and asks for the whole
// interface; a click takes the control's state whatever the setting was.
TEST_F(NamedCommandTest, CheckboxCommandsToggleByNameAndFollowAClick)
{
    TVX_BrushTileManager* tiles = Hub()->BrushTileManager();
    struct Case {
        const char* name;
        bool* setting;
    } cases[] = {
        {"SetDoPromptforHotkeyAssignment", &App->doPromptforHotkeyAssignment},
        {"SetRescaleMenuFrame", &App->rescaleMenuFrame},
        {"SetTileBrushTexture", &tiles->TileBrushTexture},
        {"SetMixColorAndTexture", &tiles->MixColorAndTexture},
        {"SetFlipBrushTextureX", &tiles->FlipBrushTextureX},
        {"SetFlipBrushTextureY", &tiles->FlipBrushTextureY},
        {"SetUseBrushImageAsStencil", &Tools()->UseBrushImageAsStencil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool first = *c.setting;
        ClearAll();
        ASSERT_TRUE(Call(c.name));
        EXPECT_EQ(*c.setting, !first);
        EXPECT_EQ(Queued(15001), 1);
        ASSERT_TRUE(Call(c.name));
        EXPECT_EQ(*c.setting, first);
        EXPECT_EQ(Queued(15001), 2);

        ClearAll();
        for (const bool state : {true, true, false, false}) {
            Click(c.name, state ? 1 : 0);
            EXPECT_EQ(*c.setting, state);
        }
        EXPECT_EQ(Queued(15001), 0);
    }
}

// All highlighted objects end with the value the first one decides.
TEST(NamedCommandRules, MultiObjectCheckboxFollowsTheFirstObject)
{
    KZMEvents_Clean();
    std::vector<int> pushed;
    KZMEvents_AssignOnPushEvent([&](KZMEvent* event) {
        pushed.push_back(event->GetCommand());
        return true;
    });
    struct Case {
        bool fromWidget;
        long state;
        bool expected;
    } cases[] = {{false, 0, false}, {true, 1, true}, {true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromWidget);
        pushed.clear();
        bool flags[3] = {true, false, true};
        TVX_NamedCommandEvent event;
        event.fromWidget = c.fromWidget;
        event.intValue = c.state;
        TVX_MultiObjectCheckbox rule(event);
        for (bool& flag : flags) flag = rule.Next(flag);
        for (const bool flag : flags) EXPECT_EQ(flag, c.expected);
        EXPECT_EQ(pushed, c.fromWidget ? std::vector<int>{} : std::vector<int>{15001});
    }
    KZMEvents_AssignOnPushEvent(nullptr);
    KZMEvents_Clean();
}

// Gated commands do nothing while the gate is off; a guard restores what
// the gate was, so nested guards never open it early.
TEST_F(NamedCommandTest, GateStopsGatedCommandsAndGuardsRestoreIt)
{
    TVX_DispatchGate& gate = TVX_NamedCommandGate();
    {
        TVX_DispatchTempDisabler outer(gate);
        {
            TVX_DispatchTempDisabler inner(gate);
        }
        EXPECT_FALSE(gate.IsEnabled());
        ClearAll();
        const bool prompt = App->doPromptforHotkeyAssignment;
        EXPECT_TRUE(Call("SetActionPanelMode_Blank"));
        EXPECT_TRUE(Call("SetDoPromptforHotkeyAssignment"));
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(App->doPromptforHotkeyAssignment, prompt);
        // The Edit submenus are not gated.
        EXPECT_TRUE(Call("EditSubmenuObjects"));
        EXPECT_EQ(calls, (std::vector<std::string>{"freeze", "panel 18", "show", "whole"}));
    }
    EXPECT_TRUE(gate.IsEnabled());
    gate.DisableSetEvents();
    {
        TVX_DispatchTempDisabler guard(gate);
    }
    EXPECT_FALSE(gate.IsEnabled());
    gate.EnableSetEvents();
}

// The prompt texts are the language table's, with the label in quotes or
// "This item"; Cancel arms nothing because the pending one was disarmed first.
TEST_F(NamedCommandTest, ArmingAHotkeyTellsTheUserThenArms)
{
    const std::string promptWithLabel =
        "\"Brush Size\" is armed for hotkey assignment. After pressing 'OK', press the key that you wish to assign "
        "to this action.\n\n( Note: This prompt can be disabled in the 'Preferences' section of the menu. )";
    const std::string armedWithLabel = "\"Brush Size\" is armed for hotkey assignment.";
    const std::string promptWithout =
        "This item is armed for hotkey assignment. After pressing 'OK', press the key that you wish to assign to "
        "this action.\n\n( Note: This prompt can be disabled in the 'Preferences' section of the menu. )";
    const std::string armedWithout = "This item is armed for hotkey assignment.";

    struct Case {
        const char* label;
        bool prompt;
        TOSAnswer answer;
        std::vector<std::string> boxes;
        std::vector<std::string> messages;
        std::vector<std::string> calls;
    } cases[] = {
        {"Brush Size", true, TOSAnswer::Ok, {promptWithLabel}, {"> " + armedWithLabel},
         {"disarm", "arm SetAntiAlias 70012", "whole"}},
        {"Brush Size", true, TOSAnswer::Cancel, {promptWithLabel}, {}, {"disarm"}},
        {"", true, TOSAnswer::Ok, {promptWithout}, {"> " + armedWithout}, {"disarm", "arm SetAntiAlias 70012", "whole"}},
        {"", false, TOSAnswer::Ok, {}, {"! " + armedWithout}, {"disarm", "arm SetAntiAlias 70012", "whole"}},
        {"Brush Size", false, TOSAnswer::Ok, {}, {"! " + armedWithLabel}, {"disarm", "arm SetAntiAlias 70012", "whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.prompt ? " prompt" : " no prompt"));
        ClearAll();
        App->doPromptforHotkeyAssignment = c.prompt;
        if (c.prompt) scripted.QueueAnswer(c.answer);
        TVX_ArmHotkey(c.label, "SetAntiAlias", 70012, true);
        std::vector<std::string> boxes;
        for (const TOSMessageBox& box : scripted.boxes) {
            boxes.push_back(box.text);
            EXPECT_EQ(box.buttons, TOSButtons::OkCancel);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(calls, c.calls);
    }
    // Without a command name only the pending assignment is cancelled.
    ClearAll();
    TVX_ArmHotkey("Brush Size", "", 5, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"disarm"}));
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_TRUE(messages.empty());
    // The texts are the table's own entries.
    EXPECT_EQ(std::string(Lang.GetText(1773)), promptWithout);
    EXPECT_EQ(std::string(Lang.GetText(1774)), armedWithout);
}

// The query is form-encoded: a reserved character in a label or a tool's
// name cannot end the query or start another parameter.
TEST(HelpSearch, AddressesEncodeTheQuery)
{
    struct Case {
        const char* tool;
        const char* label;
        const char* command;
        const char* ending;
    } cases[] = {
        {"Tool Name", "", "", "/main/?s=Tool+Name"},
        {"Tool Name", "Size", "SetAntiAlias", "/main/?s=Tool+Name"},  // the tool wins over the command
        {"", "Anti Alias", "SetAntiAlias", "/main/?s=Anti+Alias+SetAntiAlias"},
        {"", "A&B=C?#D/E%", "X", "/main/?s=A%26B%3DC%3F%23D%2FE%25+X"},
        {"", "", "SetAntiAlias", "/main/?s=+SetAntiAlias"},
        {"", "Gr\xC3\xBC\x6E", "Y", "/main/?s=Gr%C3%BCn+Y"},
        {"", "Label", "", "/help.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        const std::string address = TVX_HelpSearchAddress(c.tool, c.label, c.command);
        ASSERT_GE(address.size(), std::string(c.ending).size());
        EXPECT_EQ(address.substr(address.size() - std::string(c.ending).size()), c.ending);
        EXPECT_EQ(address.rfind("https://", 0), 0u);
        EXPECT_EQ(address.find(' '), std::string::npos);
    }
    // No fixed buffer: a long label is kept whole.
    const std::string label(3000, 'a');
    EXPECT_EQ(TVX_HelpSearchAddress("", label, "X").find(label + "+X"), TVX_HelpSearchAddress("", label, "X").size() - 3002);
}

TEST_F(NamedCommandTest, HelpSearchOpensTheToolsPageInTheBrowser)
{
    TVX_Tool* tool = Tools()->GetToolByName("Picker");
    ASSERT_NE(tool, nullptr);
    ClearAll();
    TVX_SearchForHelp(static_cast<int>(tool->GetID()), "Label", "SetCurrentTool");
    ASSERT_EQ(scripted.launched.size(), 1u);
    EXPECT_EQ(scripted.launched[0], TVX_HelpSearchAddress("Picker", "", ""));
    // An id that names no tool falls back to the label and command.
    TVX_SearchForHelp(0, "Label", "SetCurrentTool");
    ASSERT_EQ(scripted.launched.size(), 2u);
    EXPECT_NE(scripted.launched[1].find("?s=Label+SetCurrentTool"), std::string::npos);
}

// There is no updater to launch here: both ways of asking say so and start nothing.
TEST_F(NamedCommandTest, UpdaterLaunchesNothing)
{
    ClearAll();
    EXPECT_TRUE(Call("CheckForUpdates"));
    EXPECT_TRUE(Run(3003));
    EXPECT_TRUE(scripted.launched.empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("! Checking for updates is not available", 0), 0u);
    EXPECT_EQ(messages[1], messages[0]);
}

// Import shows the File menu; a supported file opens its options panel;
// Cancel adds no warning, and an unsupported file only the dialog's own.
TEST_F(NamedCommandTest, ImportOpensTheOptionsPanelOnlyForAFile)
{
    ClearAll();
    EXPECT_TRUE(Call("Import"));
    EXPECT_EQ(calls, (std::vector<std::string>{"freeze", "menu 1001", "show"}));
    EXPECT_TRUE(messages.empty());

    ClearAll();
    frameShown = false;
    scripted.QueueFileChoice(install.Root() + "figure.obj");
    EXPECT_TRUE(Call("Import"));
    EXPECT_EQ(calls, (std::vector<std::string>{"freeze", "menu 1001", "show", "freeze", "panel 11"}));
    EXPECT_EQ(Hub()->IOManager()->GetFileBeingImported(), install.Root() + "figure.obj");
    EXPECT_TRUE(messages.empty());

    ClearAll();
    scripted.QueueFileChoice(install.Root() + "notes.xyz");
    EXPECT_TRUE(Call("Import"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is not a supported file format"), std::string::npos);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "panel 11"), 0);
}

}  // namespace
