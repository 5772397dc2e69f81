/*
 * Creates the separate dialogs and manager nodes on the GL main window and remembers them by id
 * instead of by pointer. The getters turn an id back into a window at each use, and both the
 * refresh function and the hooks go through them, so a window that has gone simply yields null.
 * Creation must run before the hooks have a window to act on, but the hooks may be installed
 * earlier. Running creation again flags the old windows for deletion and stores the new ids.
 */
#include "legacy/TVX_LegacyWindows.h"

#include "app/TVX_AppHooks.h"
#include "commands/TVX_CommandHooks.h"
#include "core/TKZMThingy.h"
#include "legacy/TVX_BrushTextureManagerNode.h"
#include "legacy/TVX_CR2ExportWindow.h"
#include "legacy/TVX_ExportWindow.h"
#include "legacy/TVX_ImportWindow.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "legacy/TVX_ObjectManagerNode.h"
#include "legacy/TVX_OptionsWindow.h"
#include "legacy/TVX_RenderOptionsWindow.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"

namespace legacy_windows {

// The windows by id: a window deleted with its tree is simply not found.
struct WindowIDs {
    // An id of 0 means not built yet.
    uint32_t importWindow = 0;
    uint32_t exportWindow = 0;
    uint32_t cr2ExportWindow = 0;
    uint32_t optionsWindow = 0;
    uint32_t renderOptionsWindow = 0;
    uint32_t brushImages = 0;  // the brush image picker
    uint32_t brushShapes = 0;  // the brush shape picker
    uint32_t objectManager = 0;
};

// One set shared by creation and the getters, made on the first call.
WindowIDs& IDs()
{
    static WindowIDs ids;
    return ids;
}

template <class T>
T* Find(uint32_t id)
{
    // Id 0 returns null without a lookup.
    return id ? GetThingyFromID<T>(id) : nullptr;
}

// Flags the previous window for deletion instead of deleting it here, then returns the new
// window's id. Once the caller stores that id, the getters find the new window even if the old one
// is still in the tree. T must be constructible from the parent node.
template <class T>
uint32_t Replace(uint32_t old, TGui_Node* master)
{
    if (T* previous = Find<T>(old)) previous->pendingDeletion = true;
    return (new T(master))->GetID();
}

// Separate from Replace because this node also takes the tool manager and the shapes flag, and has
// to be hidden and filled here.
uint32_t ReplaceBrushLibrary(uint32_t old, TGui_Node* master, bool shapes)
{
    if (auto* previous = Find<TVX_BrushTextureManagerNode>(old)) previous->pendingDeletion = true;
    auto* node = new TVX_BrushTextureManagerNode(master, TVX_GetToolManager(), shapes);
    node->Hide();
    node->Update();
    return node->GetID();
}

// Does the same for the object manager, with a fixed width and with the hint set on both the node
// and its inner list.
uint32_t ReplaceObjectManager(uint32_t old, TGui_Node* master)
{
    if (auto* previous = Find<TVX_ObjectManagerNode>(old)) previous->pendingDeletion = true;
    auto* node = new TVX_ObjectManagerNode(master);
    node->SetHint("%s", TVX_LegacyText(884));
    node->listNode->SetHint("%s", TVX_LegacyText(884));
    // The width of 460 holds because automatic sizing is turned off before the list is filled.
    node->width = 460;
    node->autoSize = false;
    node->Hide();
    node->Update();
    return node->GetID();
}

}  // namespace legacy_windows

TVX_ObjectManagerNode* TVX_GetLegacyObjectManagerNode()
{
    return legacy_windows::Find<TVX_ObjectManagerNode>(legacy_windows::IDs().objectManager);
}

TVX_BrushTextureManagerNode* TVX_GetLegacyBrushLibrary(bool shapes)
{
    using namespace legacy_windows;
    return Find<TVX_BrushTextureManagerNode>(shapes ? IDs().brushShapes : IDs().brushImages);
}

TVX_ImportWindow* TVX_GetLegacyImportWindow()
{
    return legacy_windows::Find<TVX_ImportWindow>(legacy_windows::IDs().importWindow);
}
TVX_ExportWindow* TVX_GetLegacyExportWindow()
{
    return legacy_windows::Find<TVX_ExportWindow>(legacy_windows::IDs().exportWindow);
}
TVX_CR2ExportWindow* TVX_GetLegacyCR2ExportWindow()
{
    return legacy_windows::Find<TVX_CR2ExportWindow>(legacy_windows::IDs().cr2ExportWindow);
}
TVX_OptionsWindow* TVX_GetLegacyOptionsWindow()
{
    return legacy_windows::Find<TVX_OptionsWindow>(legacy_windows::IDs().optionsWindow);
}
TVX_RenderOptionsWindow* TVX_GetLegacyRenderOptionsWindow()
{
    return legacy_windows::Find<TVX_RenderOptionsWindow>(legacy_windows::IDs().renderOptionsWindow);
}

// A null master returns before anything is touched, so existing windows survive. Each old id is
// passed in and overwritten by the new one, which makes repeated calls leave one live set.
void TVX_CreateLegacyWindows(TGui_Node* master)
{
    using namespace legacy_windows;
    if (!master) return;
    WindowIDs& ids = IDs();
    ids.importWindow = Replace<TVX_ImportWindow>(ids.importWindow, master);
    ids.exportWindow = Replace<TVX_ExportWindow>(ids.exportWindow, master);
    ids.cr2ExportWindow = Replace<TVX_CR2ExportWindow>(ids.cr2ExportWindow, master);
    ids.optionsWindow = Replace<TVX_OptionsWindow>(ids.optionsWindow, master);
    ids.renderOptionsWindow = Replace<TVX_RenderOptionsWindow>(ids.renderOptionsWindow, master);
    ids.objectManager = ReplaceObjectManager(ids.objectManager, master);
    ids.brushImages = ReplaceBrushLibrary(ids.brushImages, master, false);
    ids.brushShapes = ReplaceBrushLibrary(ids.brushShapes, master, true);
}

// True means the refresh was handled and the caller stops. False hands the part on to the legacy
// front end, which happens both for parts unknown here and for a known part whose window does not
// exist.
bool TVX_UpdateLegacyWindowPart(TVX_LegacyPart part)
{
    switch (part) {
    case TVX_LegacyPart::ImportWindow:
        if (TVX_ImportWindow* window = TVX_GetLegacyImportWindow()) {
            window->Update();
            return true;
        }
        return false;
    // Runs only the export window's item-click update, not a complete rebuild.
    case TVX_LegacyPart::ExportWindowItem:
        if (TVX_ExportWindow* window = TVX_GetLegacyExportWindow()) {
            window->UpdateWindowOnItemClick();
            return true;
        }
        return false;
    case TVX_LegacyPart::ObjectManagerNode:
        if (TVX_ObjectManagerNode* node = TVX_GetLegacyObjectManagerNode()) {
            node->Update();
            return true;
        }
        return false;
    case TVX_LegacyPart::BrushTextureNodes: {
        // Both libraries are refreshed, and one existing library is enough to report the part as
        // handled.
        bool any = false;
        for (bool shapes : {false, true})
            if (TVX_BrushTextureManagerNode* node = TVX_GetLegacyBrushLibrary(shapes)) {
                node->Update();
                any = true;
            }
        return any;
    }
    // Handled without a window lookup, because the editors are not among the stored ids; it
    // therefore reports true in every case.
    case TVX_LegacyPart::MaterialEditors: TVX_UpdateMaterialEditors(); return true;
    default: return false;
    }
}

// Each callback resolves its window when it is called, so the order of this function and
// TVX_CreateLegacyWindows does not matter. Queries answer with an empty string or zero sizes when
// the window is gone.
void TVX_InstallLegacyWindowHooks()
{
    TVX_AssignExpandMaterialCallback(OnExpandMaterial);
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ExecuteImportWindow.Install([](const std::string& file) {
        if (TVX_ImportWindow* window = TVX_GetLegacyImportWindow()) window->Execute(file);
    });
    frontEnd.ImportWindowFileName.Install([] {
        TVX_ImportWindow* window = TVX_GetLegacyImportWindow();
        return window ? window->FileName() : std::string();
    });
    frontEnd.ExecuteExportWindow.Install([] {
        if (TVX_ExportWindow* window = TVX_GetLegacyExportWindow()) window->Execute();
    });
    frontEnd.ExportWindowFileName.Install([] {
        TVX_ExportWindow* window = TVX_GetLegacyExportWindow();
        return window ? window->FileName() : std::string();
    });
    frontEnd.ExportWindowMorphName.Install([] {
        TVX_ExportWindow* window = TVX_GetLegacyExportWindow();
        return window ? window->ChannelName() : std::string();
    });
    frontEnd.SelectExportType.Install([](int entry) {
        if (TVX_ExportWindow* window = TVX_GetLegacyExportWindow()) window->SelectType(entry);
    });
    frontEnd.ExecuteCR2ExportPage.Install([] {
        if (TVX_CR2ExportWindow* window = TVX_GetLegacyCR2ExportWindow()) window->Execute();
    });
    frontEnd.HideCR2ExportPage.Install([] {
        if (TVX_CR2ExportWindow* window = TVX_GetLegacyCR2ExportWindow()) window->Hide();
    });
    frontEnd.BrushLibrarySize.Install([](bool shapes, int& width, int& height) {
        TVX_BrushTextureManagerNode* node = TVX_GetLegacyBrushLibrary(shapes);
        // Both outputs are written even without a node, so the caller never reads stale sizes.
        width = node ? node->width : 0;
        height = node ? node->height : 0;
    });
    frontEnd.ShowBrushLibrary.Install([](bool shapes, int x, int y) {
        if (TVX_BrushTextureManagerNode* node = TVX_GetLegacyBrushLibrary(shapes)) {
            // The position is set first, so the picker is already at (x, y) when it becomes
            // visible.
            node->SetPosition(x, y);
            node->Pop();
            node->Show();
        }
    });
    frontEnd.HideBrushLibrary.Install([](bool shapes) {
        if (TVX_BrushTextureManagerNode* node = TVX_GetLegacyBrushLibrary(shapes)) node->Hide();
    });
    frontEnd.ExecuteOptions.Install([] {
        if (TVX_OptionsWindow* window = TVX_GetLegacyOptionsWindow()) window->Execute();
    });
    frontEnd.ExecuteRenderOptions.Install([](uint32_t panelID) {
        TVX_RenderOptionsWindow* window = TVX_GetLegacyRenderOptionsWindow();
        TVX_ViewportPanel* panel = GetThingyFromID<TVX_ViewportPanel>(panelID);
        // An id that no longer finds a panel falls back to the main window's current viewport
        // panel.
        if (!panel)
            if (TVX_MainWindow* main = TVX_GetMainWindow()) panel = main->GetCurrentViewportPanel();
        // False tells the caller that nothing was opened, for lack of either the window or a
        // panel.
        if (!window || !panel) return false;
        window->Execute(panel);
        return true;
    });
}
