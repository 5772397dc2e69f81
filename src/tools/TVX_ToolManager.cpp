/*
 * Creates and files the tools, keeps one of them current and prepares the scene before paint,
 * deform and transform operations. Initialize fills the lists from the registry and picks the
 * first tool; later both ChangeTool forms end another tool's use in progress, go through SwitchTo
 * when the tool differs, and finish with AfterToolChanged and queued interface events. BeforePaint
 * and AfterPaint bracket a paint operation through the painting flag, and AfterPaint starts the
 * timer by which OnIdle decides when to free scratch memory.
 */
#include "tools/TVX_ToolManager.h"

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolRegistry.h"

// Set by the first warning in BeforePaint and not cleared in this code, so later strokes do not
// repeat it.
bool WarningAboutNotPaintingOnCurrentChannelWasGiven = false;

TVX_ToolManager* TVX_GetToolManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->ToolManager() : nullptr;
}

namespace tool_manager {

// Paint scratch buffers are kept this long after a paint operation, so a
// painter's next stroke does not set them up again.
constexpr double kPaintScratchKeepSeconds = 20.0;

// The hint is the text right after the caption: caption 35 takes its hint from text 36. The texts
// are read once here, when the list is made.
TVX_ToolList* NewList(int caption)
{
    TVX_ToolList* list = new TVX_ToolList;
    list->SetName("%s", Lang.GetText(caption));
    list->SetHint("%s", Lang.GetText(caption + 1));
    return list;
}

// A null tool gives false, because dynamic_cast of a null pointer yields null; ChangeTool relies
// on this when there is no current or no new tool.
bool IsPaintType(TVX_Tool* tool)
{
    return dynamic_cast<TVX_PaintBrushKind*>(tool) || dynamic_cast<TVX_TileSetupTool*>(tool);
}

TVX_Mesh* CurrentMesh()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects ? objects->GetCurrentMesh() : nullptr;
}

void SetActiveSymmetryMapForAllObjects()
{
    auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
    if (!symmetry) return;
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) symmetry->SetActiveSymmetryMapForMesh(mesh);
}

void UpdateEffectiveCullingMethod()
{
    if (auto* culling = TVX_HubService<TVX_CullingServices>(TVX_ManagerSlot::Culling))
        culling->UpdateEffectiveCullingMethod();
}

// Prepares only the meshes for which the symmetry manager reports symmetry in use. BeforePaint
// passes true and BeforeDeform false, which changes the filter handed to TVX_ObjectMeshes.
void BeforeSymmetricOperations(bool skipCompletelyLocked)
{
    auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
    if (!symmetry) return;
    for (auto& [object, mesh] : TVX_ObjectMeshes(skipCompletelyLocked ? 2 : 0))
        if (symmetry->DoUseSymmetry(mesh)) TVX_Tools_BeforeSymmetricOperation(mesh);
}

void ClearNavigating()
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->IsNavigating = 0;
}

}  // namespace tool_manager

TVX_ToolManager::TVX_ToolManager()
{
    SetName("%s", "TVX_ToolManager");
    selectionTools = tool_manager::NewList(35);
    deformationTools = tool_manager::NewList(37);
    utilityTools = tool_manager::NewList(1403);
    paintTools = tool_manager::NewList(1562);
    navigationTools = tool_manager::NewList(1558);
    transformTools = tool_manager::NewList(1560);
}

// The six lists together own the tools, so a tool must be filed in exactly one of them or it would
// be deleted twice. Separators are null entries, on which delete does nothing. The recent-tools
// list holds the same pointers and must not delete them.
TVX_ToolManager::~TVX_ToolManager()
{
    for (TVX_ToolList* list :
         {selectionTools, deformationTools, paintTools, utilityTools, navigationTools, transformTools}) {
        for (TVX_Tool* tool : list->items) delete tool;
        list->Clear();
        delete list;
    }
}

// The transform list has no case of its own: its id, like a value outside the enumeration, falls
// through to the last return.
TVX_ToolList* TVX_ToolManager::ListOf(int listId) const
{
    switch (static_cast<TVX_ToolListId>(listId)) {
    case TVX_ToolListId::Navigation: return navigationTools;
    case TVX_ToolListId::Selection: return selectionTools;
    case TVX_ToolListId::Deformation: return deformationTools;
    case TVX_ToolListId::Utility: return utilityTools;
    case TVX_ToolListId::Paint: return paintTools;
    }
    return transformTools;
}

void TVX_ToolManager::Initialize()
{
    TVX_Manager::Initialize();
    int count = 0;
    const TVX_ToolRegistryEntry* rows = TVX_ToolRegistry(count);
    for (int i = 0; i < count; ++i) {
        TVX_Tool* tool = TVX_CreateTool(rows[i]);
        AddToolToList(tool, ListOf(static_cast<int>(rows[i].list)));
        // Rows without a class name are filed like the others, but must be skipped here because a
        // std::string cannot be built from null.
        if (!rows[i].className) continue;
        std::string className = rows[i].className;
        if (className == "TVX_MoveView") moveView = tool;
        if (className == "TVX_RotateView") rotateView = tool;
        if (className == "TVX_ZoomView") zoomView = tool;
        if (className == "TVX_TileSetupTool") tileSetupTool = tool;
    }
    // Every tool is filed before any is told, so each may look up the others.
    for (TVX_ToolList* list : {navigationTools, selectionTools, deformationTools, utilityTools, paintTools})
        for (TVX_Tool* tool : list->items)
            if (tool) tool->OnInitialize();
    // Set directly and not through SwitchTo, so the first tool gets no OnActivate and no parameter
    // rebuild here. Previous and current start equal, which makes SetCurrentToolToPrevious do
    // nothing until a real switch.
    currentTool = selectionTools->GetToolByIndex(0);
    previousTool = currentTool;
    AddToRecentToolList(currentTool);
}

// Leaves Current as the only paint channel switched on, so strokes go to the channel on display
// and the mismatch warning of BeforePaint cannot appear.
void TVX_ToolManager::UseDefaultSettings()
{
    BrushAdjustmentModeValue = eBrushAdjustment_None;
    MirrorX = MirrorY = false;
    ExtraSoftBrushStrokes = false;
    AntiAlias = true;
    LockAlphaMask = false;
    UseBrushImageAsStencil = false;
    DeformerLockX = DeformerLockY = DeformerLockZ = false;
    PaintChannelCurrent = true;
    PaintChannelColor = PaintChannelBump = PaintChannelTransparent = false;
    PaintChannelDisplacement = PaintChannelAmbient = PaintChannelSpecular = false;
}

// A null tool is still appended, as a separator, but gets no name entry. Names should be unique: a
// later tool with the same name replaces the earlier one in the lookup, though both stay in their
// lists.
void TVX_ToolManager::AddToolToList(TVX_Tool* tool, TVX_ToolList* list)
{
    if (!list) return;
    list->Append(tool);
    if (!tool) return;
    tool->toolList = list;
    toolsByName[tool->GetName()] = tool;
}

TVX_Tool* TVX_ToolManager::GetToolByName(const std::string& name) const
{
    auto found = toolsByName.find(name);
    return found == toolsByName.end() ? nullptr : found->second;
}

// Keeps the newest tool first and without duplicates: with {A, B, C}, using C again gives {C, A,
// B}. Navigators are left out, so moving the view does not push working tools off the list. The
// resize drops the oldest entries beyond the limit.
void TVX_ToolManager::AddToRecentToolList(TVX_Tool* tool)
{
    if (!tool || dynamic_cast<TVX_Navigator*>(tool)) return;
    recentTools.cursorIndex = -1;
    while (recentTools.Remove(tool)) {
    }
    recentTools.Insert(0, tool);
    if (recentTools.Count() > maxRecentToolCount) recentTools.Resize(maxRecentToolCount);
}

void TVX_ToolManager::AfterToolChanged()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // The overlay and brush shape depend on the size and hardness of the new tool, and on a
    // viewport to set them up for; other tools skip this step.
    if (dynamic_cast<TVX_Brush*>(currentTool) && viewports && viewports->CurrentViewport()) {
        TVX_Tool_InvalidateBrushOverlay();
        TVX_Tools_SetupOverlayAndBrushShape(viewports->CurrentViewport(), currentTool->GetSize(),
                                            currentTool->GetHardness());
    }
    tool_manager::SetActiveSymmetryMapForAllObjects();
    tool_manager::UpdateEffectiveCullingMethod();
}

// Deactivates the old tool while it is still current, then records it and activates the new one.
// Callers end any use in progress and test for an unchanged tool beforehand. A null tool is
// allowed and leaves no tool current.
void TVX_ToolManager::SwitchTo(TVX_Tool* tool, bool announce)
{
    TVX_Tool* old = currentTool;
    if (old) old->OnDeactivate();
    previousTool = old;
    // A navigator does not overwrite this value. Going from a brush to RotateView and on to
    // ZoomView leaves previousTool at RotateView, while previousNonNavigatorTool is still the
    // brush.
    if (!old || !dynamic_cast<TVX_Navigator*>(old)) previousNonNavigatorTool = old;
    currentTool = tool;
    AddToRecentToolList(tool);
    if (!currentTool) return;
    currentTool->OnActivate();
    // OnActivate may itself have switched tools; what follows is for the
    // tool that is current after it.
    if (!currentTool) return;
    if (announce) OS.PrintMessage(Lang.GetText(576), currentTool->GetName());
    currentTool->RebuildParameters();
}

// Accepts null to leave no tool current, but refuses a disabled tool before anything changes.
// Choosing the tool that is already current skips SwitchTo, yet still refreshes symmetry, culling
// and the interface.
void TVX_ToolManager::ChangeTool(TVX_Mesh*, KZMList<TVX_Tool*>* list, TVX_Tool* tool)
{
    if (tool && !tool->IsEnabled()) return;
    // A use in progress ends first, with its own tool: the old tool never
    // loses its release to the new one.
    if (input.InUse() && input.CapturedTool() != tool) input.CaptureLost();
    // Must be read before SwitchTo replaces currentTool; the comparison further down clears the
    // navigating state only when the change crosses between paint and other tools.
    bool wasPaintType = tool_manager::IsPaintType(currentTool);
    bool isPaintType = tool_manager::IsPaintType(tool);
    if (list) list->cursorIndex = tool ? list->IndexOf(tool) : -1;
    if (tool && !tool->DrawsOwnMouseCursor()) TVX_Tools_ShowSystemCursor();
    if (tool != currentTool) SwitchTo(tool, false);
    if (wasPaintType != isPaintType) tool_manager::ClearNavigating();
    AfterToolChanged();
    KZMEvents_PushEvent(TVX_ToolCommand_UpdateToolTabs);
    KZMEvents_PushEvent(TVX_ToolCommand_UpdateModeButtons);
    KZMEvents_PushEvent(TVX_ToolCommand_RefreshToolInterface);
}

// Selects by an index that skips separators and announces the switch in a message, unlike the form
// that takes a tool. An index that is negative or too large clears the list's current position and
// returns false, with the current tool unchanged.
bool TVX_ToolManager::ChangeTool(TVX_Mesh*, KZMList<TVX_Tool*>* list, int index)
{
    if (!list) return false;
    int position = -1;
    for (int i = 0, count = 0; i < list->Count(); ++i) {
        if (!(*list)[i]) continue;
        if (count == index) {
            position = i;
            break;
        }
        ++count;
    }
    if (index < 0 || position < 0) {
        list->cursorIndex = -1;
        return false;
    }
    list->cursorIndex = position;
    TVX_Tool* tool = (*list)[position];
    if (!tool->IsEnabled()) return false;
    if (input.InUse() && input.CapturedTool() != tool) input.CaptureLost();
    if (!tool->DrawsOwnMouseCursor()) TVX_Tools_ShowSystemCursor();
    if (tool != currentTool) SwitchTo(tool, true);
    AfterToolChanged();
    KZMEvents_PushEvent(TVX_ToolCommand_UpdateModeButtons);
    KZMEvents_PushEvent(TVX_ToolCommand_RefreshToolInterface);
    return true;
}

// Calling this twice returns to the starting tool, since SwitchTo records the tool being left as
// the new previous one.
void TVX_ToolManager::SetCurrentToolToPrevious()
{
    if (!previousTool || previousTool == currentTool) return;
    OS.PrintMessageNoRepeat(Lang.GetText(572), previousTool->GetName());
    ChangeTool(tool_manager::CurrentMesh(), previousTool->toolList, previousTool);
}

void TVX_ToolManager::SetToolToBrushTileSetup()
{
    // Works as a toggle: when the set-up tool is already current, the way back is queued as a
    // command and not run inside this call.
    if (currentTool && currentTool == tileSetupTool) {
        KZMEvents_PushEvent(TVX_ToolCommand_SetCurrentToolToPrevious);
        return;
    }
    if (!tileSetupTool) return;
    if (!TVX_Tools_HasBrushImage()) {
        OS.WarningMessageNoRepeat(Lang.GetText(1483), Lang.GetText(1485));
        return;
    }
    if (App) App->SetToolTypeTab(3);
    TVX_Tools_SetTileBrushTexture(true);
    ChangeTool(tool_manager::CurrentMesh(), tileSetupTool->toolList, tileSetupTool);
    KZMEvents_PushEvent(TVX_ToolCommand_ShowMenuFrame);
}

// Must run before the stroke and be paired with AfterPaint, because the painting flag set at the
// end stays on until then and blocks SwapBrushColors. The symmetry preparation and the undo record
// come before that flag.
void TVX_ToolManager::BeforePaint(const char* message)
{
    tool_manager::ClearNavigating();
    OS.DebugMessage("%s", "TVX_ToolManager::BeforePaint()");
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (viewports) {
        int mode = viewports->SpecialDisplayMode;
        if (mode == 1 || mode == 2 || mode == 4) viewports->SetSpecialDisplayMode(0);
        TVX_Tools_BeforeConsiderTiling(viewports->CurrentViewport());
    }
    tool_manager::BeforeSymmetricOperations(true);
    TVX_WorkerManager* hub = TVX_Hub();
    if (hub && hub->UndoManager()) hub->UndoManager()->SetupCurrentUndo(nullptr, 1003, 3, message, false);
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    // With PaintChannelCurrent on, the stroke follows the displayed channel and no check is
    // needed. Otherwise the displayed name is compared with the channels switched on: showing Bump
    // while only Color is on gives the warning. The stroke goes ahead either way.
    if (!PaintChannelCurrent && viewport) {
        const std::string& shown = viewport->MaterialChannelName;
        const std::pair<bool, const char*> channels[] = {
            {PaintChannelColor, "Color"},         {PaintChannelBump, "Bump"},
            {PaintChannelTransparent, "Transparency"}, {PaintChannelDisplacement, "Displacement"},
            {PaintChannelAmbient, "Ambient"},     {PaintChannelSpecular, "Specular"},
        };
        bool paintsShown = false;
        for (const auto& [on, name] : channels)
            if (on && shown == name) paintsShown = true;
        if (!paintsShown && !WarningAboutNotPaintingOnCurrentChannelWasGiven) {
            WarningAboutNotPaintingOnCurrentChannelWasGiven = true;
            std::string display = TVX_Application::GetDisplayNameForChannel(shown.c_str());
            OS.WarningMessageNoRepeat(Lang.GetText(1156), display.c_str());
        }
    }
    painting = true;
}

void TVX_ToolManager::AfterPaint()
{
    painting = false;
    // The timer restarts from zero after each paint operation, so the keep time counts from the
    // latest stroke.
    timeSinceLastPaintOperation.SetTime(0.0);
    timeSinceLastPaintOperation.Start();
    OS.DebugMessage("%s", "TVX_ToolManager::AfterPaint()");
}

// Stopping at zero keeps the reading below the keep time, so OnIdle does not free the buffers
// again until another paint operation has ended.
void TVX_ToolManager::ResetTimeSinceLastPaintOperation()
{
    timeSinceLastPaintOperation.Stop();
    timeSinceLastPaintOperation.SetTime(0.0);
}

// Makes sure that each mesh about to change has a current morph and an undo record. Meshes without
// selected vertices are skipped, as are all but the current mesh when currentMeshOnly is set. The
// unnamed bool has no effect.
void TVX_ToolManager::BeforeDeform(const char* message, bool, bool currentMeshOnly)
{
    tool_manager::ClearNavigating();
    tool_manager::BeforeSymmetricOperations(false);
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MorphManager* morphs = hub ? hub->MorphManager() : nullptr;
    if (morphs) {
        if (TVX_MorphUnion* morphUnion = morphs->GetCurrentMorphUnion()) {
            // Each item of the union belongs to a mesh found by its ID. Making the item current on
            // that mesh comes before the loop below, which creates a morph only where one is
            // necessary.
            morphUnion->CopyParametersToAllItems();
            for (int i = 0; i < morphUnion->GetItemCount(); ++i) {
                TVX_Morph* morph = morphUnion->GetItem(i);
                if (!morph) continue;
                if (TVX_Mesh* owner = GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID())) owner->SetCurrentMorph(morph);
            }
        }
    }
    TVX_Mesh* current = tool_manager::CurrentMesh();
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        if (currentMeshOnly && mesh != current) continue;
        if (mesh->GetSelectedVertexCount() == 0) continue;
        mesh->MakeDiscontinuousNormalsSameAsVNormals();
        if (morphs) morphs->CreateCurrentMorphForMeshIfNecessary(mesh);
        if (hub && hub->UndoManager()) hub->UndoManager()->SetupCurrentUndo(object, 1002, 1, message, false);
    }
}

void TVX_ToolManager::BeforeTransform()
{
    tool_manager::ClearNavigating();
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub || !hub->UndoManager()) return;
    // Sets up undo for every object in the queue, whatever is selected; the postfix increment
    // moves on to the next one.
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        hub->UndoManager()->SetupCurrentUndo(queue.Front(), 1004, -1, nullptr, false);
}

bool TVX_ToolManager::IsPaintBrush(TVX_Tool* tool) { return dynamic_cast<TVX_PaintBrushKind*>(tool) != nullptr; }

bool TVX_ToolManager::IsSelectonBrush(TVX_Tool* tool)
{
    return dynamic_cast<TVX_SelectionBrush*>(tool) || dynamic_cast<TVX_SelectionBrush_v4*>(tool);
}

// Needs both the tool's mirror flag and the user's switch. ToolFlag_NoMirrorRepeat is not looked
// at here; TVX_ToolInput applies it when it decides on repeated calls.
bool TVX_ToolManager::CanMirrorX() const { return currentTool && (currentTool->flags & ToolFlag_Mirror) && MirrorX; }
bool TVX_ToolManager::CanMirrorY() const { return currentTool && (currentTool->flags & ToolFlag_Mirror) && MirrorY; }

void TVX_ToolManager::SetToolFocus(bool focus)
{
    // The tool is told before haveFocus changes, so during OnClearFocus the manager still holds
    // the old value.
    if (!focus && currentTool) currentTool->OnClearFocus();
    haveFocus = focus;
}

// Refused during a paint operation, so the colours stay the same within one stroke. The colorized
// brush image is made again after the swap, then the overlay is invalidated.
void TVX_ToolManager::SwapBrushColors()
{
    if (painting) return;
    if (App) {
        for (int i = 0; i < 3; ++i) std::swap(App->PrimaryBrushColor[i], App->SecondaryBrushColor[i]);
    }
    TVX_Tools_CreateColorizedBrushImage();
    TVX_Tool_InvalidateBrushOverlay();
    OS.PrintMessageNoRepeat("%s", Lang.GetText(363));
}

bool TVX_ToolManager::GetPaintChannel(TVX_PaintChannel channel)
{
    switch (channel) {
    case TVX_PaintChannel::Current: return PaintChannelCurrent;
    case TVX_PaintChannel::Color: return PaintChannelColor;
    case TVX_PaintChannel::Bump: return PaintChannelBump;
    case TVX_PaintChannel::Transparency: return PaintChannelTransparent;
    case TVX_PaintChannel::Displacement: return PaintChannelDisplacement;
    case TVX_PaintChannel::Ambient: return PaintChannelAmbient;
    case TVX_PaintChannel::Specular: return PaintChannelSpecular;
    }
    return false;
}

void TVX_ToolManager::OnIdle()
{
    TVX_Manager::OnIdle();
    if (currentTool) {
        TVX_Mesh* mesh = tool_manager::CurrentMesh();
        TVX_ViewportManager* viewports = TVX_GetViewportManager();
        TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
        if (mesh && viewport) currentTool->OnIdle(mesh, viewport);
        // While a paint brush is current the scratch buffers are kept however long the pause,
        // since the next stroke would need them again.
        if (IsPaintBrush(currentTool)) return;
    }
    // A reading of 19 seconds keeps the memory and 21 frees it. Before the first paint operation
    // has ended there is normally nothing to count, and the function leaves here.
    if (timeSinceLastPaintOperation.Read() <= tool_manager::kPaintScratchKeepSeconds) return;
    OS.DebugMessage("%s", "Freeing temporary painting memory");
    if (App) {
        if (TVX_DepthBuffer* paint = App->GetFloatDepthBuffer()) paint->Resize(0, 0);
        TVX_DepthBuffer* second = App->GetByteDepthBuffer();
        // Resized only when both dimensions are non-zero, so a buffer that is already empty is
        // left alone.
        if (second && second->GetWidth() != 0 && second->GetHeight() != 0) second->Resize(0, 0);
    }
    TVX_Tools_FreePaintBuffers();
    ResetTimeSinceLastPaintOperation();
}
