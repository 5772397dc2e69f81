// The named commands that choose tools, drive the controls of a tool's
// parameter panel, set the brush colours, load and reset the brush tip and
// image, set the brush-image options and the brush-adjustment drag mode, and
// manage tool and brush-tile presets.
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"
#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

namespace named_tools {

constexpr int kBackToLastTool = 1032;
constexpr int kHideSplash = 12024;
constexpr int kStopNavigation = 7020;
constexpr int kToolPanel = 1;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEscape = 27;

TVX_ToolManager* Tools() { return TVX_GetToolManager(); }
TVX_IOManager* IO() { return TVX_Hub() ? TVX_Hub()->IOManager() : nullptr; }
TVX_BrushTileManager* Tiles() { return TVX_Hub() ? TVX_Hub()->BrushTileManager() : nullptr; }
TVX_BrushShapeManager* Shapes() { return TVX_Hub() ? TVX_Hub()->BrushShapeManager() : nullptr; }
TVX_ViewportServices* Viewports() { return TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport); }
TVX_Mesh* CurrentMesh() { return TVX_Objects() ? TVX_Objects()->GetCurrentMesh() : nullptr; }

void WholeRefresh() { TVX_FrontEnd().UpdateWholeInterface(); }
void AllViewportsChanged()
{
    if (TVX_ViewportServices* viewports = Viewports()) viewports->OnAllViewportsChanged();
}
void InvalidateOverlay()
{
    if (TVX_BrushShapeManager* shapes = Shapes()) shapes->InvalidateOverlay();
}
void ColorizeBrushImage()
{
    if (TVX_BrushTileManager* tiles = Tiles()) tiles->CreateColorizedBrushImage();
}

// --- Tools ---
void SetCurrentTool(TVX_NamedCommandEvent& event)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* tool = event.id > 0 ? GetThingyFromID<TVX_Tool>(static_cast<uint32_t>(event.id)) : nullptr;
    if (!tools || !tool) return;
    tools->ChangeTool(nullptr, tool->toolList, tool);
    TVX_FrontEnd().FreezeInterfaceDrawing();
    TVX_SetActionPanelModeFromEvent(kToolPanel, false);
    const int menu = TVX_MenuIDOfToolList(tool->toolList);
    if (menu != TVX_Menu_None) TVX_FrontEnd().SetSecondaryMenu(menu);
}

void SetCurrentToolToPrevious(TVX_NamedCommandEvent&)
{
    if (TVX_ToolManager* tools = Tools()) tools->SetCurrentToolToPrevious();
    WholeRefresh();
}

void SetToolToBrushTileSetup(TVX_NamedCommandEvent& event)
{
    if (TVX_ToolManager* tools = Tools()) tools->SetToolToBrushTileSetup();
    TVX_GetNamedCommands().Call("SetActionPanelMode_CurrentToolShowPanel", event);
}

// The navigation tool at `index` of the navigate-and-transform list: the
// current one goes back to the previous tool (1032), any other becomes current.
void ToggleNavigationTool(int index)
{
    TVX_ToolManager* tools = Tools();
    if (!tools || !tools->navigationTools) return;
    TVX_Tool* tool = tools->navigationTools->GetToolByIndex(index);
    if (tool && tool == tools->currentTool)
        KZMEvents_PushEvent(kBackToLastTool);
    else
        tools->ChangeTool(CurrentMesh(), tools->navigationTools, index);
}
void ToggleMoveView(TVX_NamedCommandEvent&) { ToggleNavigationTool(0); }
void ToggleZoomView(TVX_NamedCommandEvent&) { ToggleNavigationTool(1); }
void ToggleRotateView(TVX_NamedCommandEvent&) { ToggleNavigationTool(2); }

void EnterPressedForTool(TVX_NamedCommandEvent&)
{
    TVX_ToolManager* tools = Tools();
    if (tools && tools->DoesToolHaveFocus()) tools->currentTool->OnKeyPress(nullptr, kCarriageReturn);
}

void CancelEverything(TVX_NamedCommandEvent&)
{
    TVX_FrontEnd().HideMenuFrame();
    KZMEvents_PushEvent(kHideSplash);
    TVX_ToolManager* tools = Tools();
    if (tools) tools->SetBrushAdjustmentMode(eBrushAdjustment_None);
    if (TVX_ViewportServices* viewports = Viewports()) viewports->SetSpecialDisplayMode(0);
    if (tools && tools->currentTool) tools->currentTool->OnKeyPress(nullptr, kEscape);
    KZMEvents_PushEvent(kStopNavigation);
    KZMEvents_PushEvent(kStopNavigation);
    WholeRefresh();
}

// --- Parameter controls: the parameter is the object the event names ---
TVX_Parameter* ParameterOf(const TVX_NamedCommandEvent& event)
{
    return event.id > 0 ? GetThingyFromID<TVX_Parameter>(static_cast<uint32_t>(event.id)) : nullptr;
}

// The type of the parameter a button or check box names; 0 when the
// dispatcher is off, or when the parameter is gone (a new tool panel is
// asked for then: the control belongs to a panel out of date).
int PanelParameterType(const TVX_NamedCommandEvent& event)
{
    if (!TVX_NamedCommandsEnabled()) return 0;
    TVX_Parameter* parameter = ParameterOf(event);
    if (!parameter) KZMEvents_PushEvent(TVX_ToolCommand_RebuildActionPanel);
    return parameter ? parameter->GetType() : 0;
}

void ToolButtonPressed(TVX_NamedCommandEvent& event)
{
    const int type = PanelParameterType(event);
    if (type == TVX_Parameter_Button || type == TVX_Parameter_ButtonTriplet)
        TVX_Parameter_PressButton(static_cast<uint32_t>(event.id));
}

void ToolCheckBoxChecked(TVX_NamedCommandEvent& event)
{
    const int type = PanelParameterType(event);
    if (type == TVX_Parameter_Bool || type == TVX_Parameter_BoolTriplet)
        TVX_Parameter_SetBoolFromPanel(static_cast<uint32_t>(event.id), event.IsChecked(), event.fromWidget);
}

// A parameter that is gone or of another type is left alone here, unlike
// the button and the check box: a list's stale event comes from a panel
// that is being rebuilt anyway.
void ToolComboBoxSelected(TVX_NamedCommandEvent& event)
{
    if (!TVX_NamedCommandsEnabled()) return;
    if (TVX_Parameter* parameter = ParameterOf(event))
        TVX_Parameter_ChooseListItem(parameter->GetID(), static_cast<int>(event.intValue));
}

// --- Brush colours, tip and image ---
void BrushColorChanged(bool primary)
{
    if (!App) return;
    float* colour = primary ? App->PrimaryBrushColor : App->SecondaryBrushColor;
    float chosen[3];
    if (!OS.ExecuteColorDialog(chosen, colour)) return;
    for (int i = 0; i < 3; ++i) colour[i] = chosen[i];
    ColorizeBrushImage();
    InvalidateOverlay();
    AllViewportsChanged();
    WholeRefresh();
}
void PrimaryBrushColorChanged(TVX_NamedCommandEvent&) { BrushColorChanged(true); }
void SecondaryBrushColorChanged(TVX_NamedCommandEvent&) { BrushColorChanged(false); }

void SwapBrushColors(TVX_NamedCommandEvent&)
{
    if (TVX_ToolManager* tools = Tools()) tools->SwapBrushColors();
    WholeRefresh();
}

// The folders the two file dialogs start in: set on first use, then the
// folder of the last file chosen, for the rest of the run.
std::string& ShapeFolder()
{
    static std::string folder;
    return folder;
}
std::string& ImageFolder()
{
    static std::string folder;
    return folder;
}

// An image file chosen in `folder` (first set to `firstFolder` under the
// installation folder); empty after Cancel.
std::string ChooseImageFile(std::string& folder, const char* firstFolder)
{
    TVX_IOManager* io = IO();
    if (!io) return {};
    if (folder.empty()) folder = OS.GetMainPath() + firstFolder + "/";
    std::string filter;
    io->GetFileDialogDescriptionForAllImportImageFileTypes(filter);
    std::string chosen;
    if (!OS.ExecuteOpenFileDialogMultipleTypes(chosen, folder, filter.c_str(), "", true, nullptr)) return {};
    return chosen;
}

void LoadBrushShape(TVX_NamedCommandEvent&)
{
    TVX_IOManager* io = IO();
    if (!io) return;
    // Alt loads the default tip at once.
    const std::string path = OS.IsAltHeld() ? OS.GetMainPath() + "BrushShapes/01-Simple/Simple-0001.png"
                                            : ChooseImageFile(ShapeFolder(), "BrushShapes");
    if (path.empty()) return;
    io->LoadBrushShapeFromFile(path.c_str());
    WholeRefresh();
}

void ResetBrushShape(TVX_NamedCommandEvent&)
{
    if (TVX_BrushShapeManager* shapes = Shapes()) shapes->InitializeDefaultBrushShape(true);
    WholeRefresh();
}

void ClearBrushImage(TVX_NamedCommandEvent&)
{
    if (TVX_IOManager* io = IO()) io->LoadBrushFromFile("");
    WholeRefresh();
}

void LoadBrushImage(TVX_NamedCommandEvent& event)
{
    if (OS.IsAltHeld()) {
        ClearBrushImage(event);
        return;
    }
    const std::string path = ChooseImageFile(ImageFolder(), "Images");
    TVX_IOManager* io = IO();
    if (path.empty() || !io) return;
    io->LoadBrushTexture(path.c_str());
    WholeRefresh();
}

// --- Brush-image options (gated check boxes) ---
// What a brush-image option needs after it changed.
enum BrushImageFollowUp : int {
    kColorize = 1,        // the colourised brush image is made again
    kOverlay = 2,         // the brush overlay is drawn again
    kViewports = 4,       // every viewport is rendered again
    kWholeInterface = 8,  // 12016: the whole interface, in the next drain
};
void BrushImageOption(TVX_NamedCommandEvent& event, bool* setting, int followUps)
{
    if (!TVX_NamedCommandsEnabled() || !setting) return;
    TVX_CheckboxApply(event, *setting);
    if (followUps & kColorize) ColorizeBrushImage();
    if (followUps & kOverlay) InvalidateOverlay();
    if (followUps & kViewports) AllViewportsChanged();
    if (followUps & kWholeInterface) KZMEvents_PushEvent(12016);
}
bool* TileSetting(bool TVX_BrushTileManager::*member)
{
    TVX_BrushTileManager* tiles = Tiles();
    return tiles ? &(tiles->*member) : nullptr;
}
void SetTileBrushTexture(TVX_NamedCommandEvent& event)
{
    BrushImageOption(event, TileSetting(&TVX_BrushTileManager::TileBrushTexture), kOverlay | kViewports | kWholeInterface);
}
void SetMixColorAndTexture(TVX_NamedCommandEvent& event)
{
    BrushImageOption(event, TileSetting(&TVX_BrushTileManager::MixColorAndTexture), kColorize | kOverlay | kViewports);
}
void SetUseBrushImageAsStencil(TVX_NamedCommandEvent& event)
{
    BrushImageOption(event, Tools() ? &Tools()->UseBrushImageAsStencil : nullptr, kColorize | kViewports);
}
void SetFlipBrushTextureX(TVX_NamedCommandEvent& event)
{
    BrushImageOption(event, TileSetting(&TVX_BrushTileManager::FlipBrushTextureX), kColorize | kOverlay | kViewports);
}
void SetFlipBrushTextureY(TVX_NamedCommandEvent& event)
{
    BrushImageOption(event, TileSetting(&TVX_BrushTileManager::FlipBrushTextureY), kColorize | kOverlay | kViewports);
}

// --- Brush-adjustment drag mode: the event's id is the mode ---
void SetBrushAdjustmentMode(TVX_NamedCommandEvent& event)
{
    if (TVX_ToolManager* tools = Tools()) tools->SetBrushAdjustmentMode(event.id);
    TVX_FrontEnd().HideMenuFrame();
}
template <int mode>
void BrushAdjustmentMode(TVX_NamedCommandEvent& event)
{
    event.id = mode;
    SetBrushAdjustmentMode(event);
}

// --- Presets: the interface is rebuilt only when the preset manager acted ---
template <TVX_PresetCommand command>
void Preset(TVX_NamedCommandEvent&)
{
    if (TVX_FrontEnd().RunPresetCommand(command)) WholeRefresh();
}
void UseToolPreset(TVX_NamedCommandEvent& event)
{
    if (TVX_FrontEnd().RunPresetCommand(TVX_PresetCommand::UseTool))
        TVX_GetNamedCommands().Call("SetActionPanelMode_CurrentTool", event);
}
// The control's state, never toggled: by name the flag goes off.
template <TVX_PresetStoreFlag flag>
void PresetStoreFlag(TVX_NamedCommandEvent& event)
{
    if (TVX_NamedCommandsEnabled()) TVX_FrontEnd().SetPresetStoreFlag(flag, event.IsChecked());
}

}  // namespace named_tools

void TVX_RegisterNamedToolCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_tools;
    registry.Register("SetCurrentTool", SetCurrentTool);
    registry.Register("SetCurrentToolToPrevious", SetCurrentToolToPrevious);
    registry.Register("SetToolToBrushTileSetup", SetToolToBrushTileSetup);
    registry.Register("ToggleMoveView", ToggleMoveView);
    registry.Register("ToggleZoomView", ToggleZoomView);
    registry.Register("ToggleRotateView", ToggleRotateView);
    registry.Register("EnterPressedForTool", EnterPressedForTool);
    registry.Register("CancelEverything", CancelEverything);

    registry.Register("ToolButtonPressed", ToolButtonPressed);
    registry.Register("ToolCheckBoxChecked", ToolCheckBoxChecked);
    registry.Register("ToolComboBoxSelected", ToolComboBoxSelected);

    registry.Register("PrimaryBrushColorChanged", PrimaryBrushColorChanged);
    registry.Register("SecondaryBrushColorChanged", SecondaryBrushColorChanged);
    registry.Register("SwapBrushColors", SwapBrushColors);
    registry.Register("LoadBrushShape", LoadBrushShape);
    registry.Register("ResetBrushShape", ResetBrushShape);
    registry.Register("LoadBrushImage", LoadBrushImage);
    registry.Register("ClearBrushImage", ClearBrushImage);
    registry.Register("SetTileBrushTexture", SetTileBrushTexture);
    registry.Register("SetMixColorAndTexture", SetMixColorAndTexture);
    registry.Register("SetUseBrushImageAsStencil", SetUseBrushImageAsStencil);
    registry.Register("SetFlipBrushTextureX", SetFlipBrushTextureX);
    registry.Register("SetFlipBrushTextureY", SetFlipBrushTextureY);

    registry.Register("SetBrushAdjustmentMode", SetBrushAdjustmentMode);
    registry.Register("SetBrushAdjustmentMode_None", BrushAdjustmentMode<0>);
    registry.Register("SetBrushAdjustmentMode_Size", BrushAdjustmentMode<1>);
    registry.Register("SetBrushAdjustmentMode_Strength", BrushAdjustmentMode<2>);
    registry.Register("SetBrushAdjustmentMode_Hardness", BrushAdjustmentMode<3>);
    registry.Register("SetBrushAdjustmentMode_Density", BrushAdjustmentMode<4>);

    registry.Register("CreateToolPreset", Preset<TVX_PresetCommand::CreateTool>);
    registry.Register("DeleteToolPreset", Preset<TVX_PresetCommand::DeleteTool>);
    registry.Register("UseToolPreset", UseToolPreset);
    registry.Register("CreateBrushTilePreset", Preset<TVX_PresetCommand::CreateBrushTile>);
    registry.Register("DeleteBrushTilePreset", Preset<TVX_PresetCommand::DeleteBrushTile>);
    registry.Register("UseBrushTilePreset", Preset<TVX_PresetCommand::UseBrushTile>);
    registry.Register("SetToolPresetStoresFadeByAngle", PresetStoreFlag<TVX_PresetStoreFlag::AngleFade>);
    registry.Register("SetToolPresetsStoreHiddenSurfaceRemoval",
                      PresetStoreFlag<TVX_PresetStoreFlag::HiddenSurfaceRemoval>);
    registry.Register("SetToolPresetsStoreLockAlpha", PresetStoreFlag<TVX_PresetStoreFlag::LockAlpha>);
}
