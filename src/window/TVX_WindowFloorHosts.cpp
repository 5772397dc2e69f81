/*
 * Gives the window code its way to the tools, imports, hotkeys and presets. Two adapter objects
 * implement the host interfaces by forwarding to the managers, and a set of command hooks does the
 * same for hotkeys and presets. Managers are looked up at the time of each call, so a missing one
 * makes the call do nothing or return an empty, false or base-class result. Tools are handed out
 * in wrappers, one per tool, and ChangeTool unwraps what it gets back before passing it to the
 * tool manager.
 */
#include "window/TVX_WindowFloorHosts.h"

#include <map>
#include <memory>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMString.h"
#include "io/TVX_IOManager.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_WindowServices.h"

namespace {

// Null when there is no current mesh or when it is not a TVX_Mesh; ChangeTool hands that null on
// to the tool manager.
TVX_Mesh* CurrentToolMesh() { return dynamic_cast<TVX_Mesh*>(TVX_CurrentMesh()); }

// One tool of the tool manager as the panels see it.
class HostTool final : public TVX_HostTool {
public:
    // The tool must not be null: the forwarding methods use it unchecked. ToolsHost::Host turns
    // null away before it makes a wrapper.
    explicit HostTool(TVX_Tool* tool) : tool(tool) {}
    TVX_Tool* Tool() const { return tool; }

    std::string GetName() override { return tool->GetName(); }
    unsigned GetFlags() override { return tool->flags; }
    bool IgnoreLockedViewportStatus() override { return tool->IgnoreLockedViewportStatus(); }
    void PreProcess_fx_fy(float& fx, float& fy) override { tool->PreProcess_fx_fy(fx, fy); }
    void BeforeUse() override { tool->BeforeUse(); }
    void AfterUse() override { tool->AfterUse(); }
    void OnMouse(TKZMPolyMesh* mesh, TVX_Viewport* viewport, int button, int state, float fx, float fy) override
    {
        // The interface speaks of the base mesh type, the tools of TVX_Mesh. A mesh of another
        // type reaches the tool as null, and the call is still made; motion, double clicks, keys
        // and drawing work the same way.
        tool->OnMouse(dynamic_cast<TVX_Mesh*>(mesh), viewport, button, state, fx, fy);
    }
    void OnMotion(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) override
    {
        tool->OnMotion(dynamic_cast<TVX_Mesh*>(mesh), viewport, fx, fy);
    }
    bool OnDoubleClick(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) override
    {
        return tool->OnDoubleClick(dynamic_cast<TVX_Mesh*>(mesh), viewport, fx, fy);
    }
    void OnKeyPress(TKZMPolyMesh* mesh, unsigned char key) override
    {
        // Where char is signed, codes above 127 turn negative: 200 arrives as -56.
        tool->OnKeyPress(dynamic_cast<TVX_Mesh*>(mesh), static_cast<char>(key));
    }
    bool DrawsOwnMouseCursor() override { return tool->DrawsOwnMouseCursor(); }
    // Nothing to end here: the common input ends every use it started
    // on the viewport that took the press.
    void SetCancel(bool) override {}
    TVX_Tool* FrameworkTool() override { return tool; }
    bool IsNavigator() override { return dynamic_cast<TVX_Navigator*>(tool) != nullptr; }
    void GetDirections(bool& horizontal, bool& vertical, bool& depth) override
    {
        horizontal = tool->GetDirHoriz();
        vertical = tool->GetDirVert();
        depth = tool->GetDirDepth();
    }
    void SetDirections(bool horizontal, bool vertical, bool depth) override
    {
        tool->SetDirHoriz(horizontal);
        tool->SetDirVert(vertical);
        tool->SetDirDepth(depth);
    }
    // Either brush class counts here, while ValidateBrushShape looks for TVX_Brush alone.
    bool IsBrush() override { return dynamic_cast<TVX_Brush*>(tool) || dynamic_cast<TVX_Brush_V4*>(tool); }
    void ValidateBrushShape(TVX_Viewport* viewport) override
    {
        TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
        // A valid shape is left as it is, so this can be called ahead of any use without
        // rebuilding. Otherwise the shape is set up from the tool's present size and hardness for
        // the given viewport.
        if (!shapes || !dynamic_cast<TVX_Brush*>(tool) || shapes->IsBrushShapeValid()) return;
        shapes->SetupOverlayAndBrushShape(viewport, tool->GetSize(), tool->GetHardness());
    }
    bool DoCallOnDraw(TVX_Viewport* viewport) override { return tool->DoCallOnDraw(viewport); }
    void OnDraw(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) override
    {
        tool->OnDraw(dynamic_cast<TVX_Mesh*>(mesh), viewport, fx, fy);
    }

private:
    TVX_Tool* tool;  // not owned; the tool manager's
};

class ToolsHost final : public TVX_HostTools {
public:
    // Null stands both for no tool manager and for no current tool, so a caller has one test to
    // make.
    TVX_HostTool* CurrentTool() override { return Host(Manager() ? Manager()->currentTool : nullptr); }
    TVX_HostTool* NavigationTool(TVX_NavigationTool which) override
    {
        TVX_ToolManager* tools = Manager();
        if (!tools) return nullptr;
        switch (which) {
        case TVX_NavigationTool::Move: return Host(tools->moveView);
        case TVX_NavigationTool::Rotate: return Host(tools->rotateView);
        case TVX_NavigationTool::Zoom: return Host(tools->zoomView);
        }
        return nullptr;
    }
    void ChangeTool(TVX_HostTool* host) override
    {
        TVX_ToolManager* tools = Manager();
        // Only a HostTool carries a tool of the manager. The cast turns null and other
        // implementations of the interface into null, and the change is then ignored.
        auto* known = dynamic_cast<HostTool*>(host);
        if (!tools || !known) return;
        // The tool names its own list, so the caller needs to hand over nothing but the wrapper.
        tools->ChangeTool(CurrentToolMesh(), known->Tool()->toolList, known->Tool());
    }
    // A reference has to be returned even without a tool manager; the base class then supplies the
    // input object.
    TVX_ToolInput& Input() override { return Manager() ? Manager()->Input() : TVX_HostTools::Input(); }
    void SetToolFocus(bool focus) override
    {
        if (TVX_ToolManager* tools = Manager()) tools->SetToolFocus(focus);
    }
    bool DoesToolHaveFocus() override { return Manager() && Manager()->DoesToolHaveFocus(); }
    bool CanMirrorX() override { return Manager() && Manager()->CanMirrorX(); }
    bool CanMirrorY() override { return Manager() && Manager()->CanMirrorY(); }
    bool ProcessHotkey(int keyCode, int modifiers, bool promptForAssignment) override
    {
        TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
        return hotkeys && hotkeys->ProcessHotkey(keyCode, modifiers, promptForAssignment);
    }
    bool IsHotkeyAssignmentArmed() override
    {
        TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
        return hotkeys && hotkeys->IsHotkeyAssignmentArmed();
    }
    void DisarmHotkeyAssignment() override
    {
        if (TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager()) hotkeys->DisarmHotkeyAssignment();
    }
    TVX_HostToolList ToolList(TVX_ToolListKind kind) override
    {
        TVX_ToolManager* tools = Manager();
        if (!tools) return {};
        // Stays null when the manager lacks the list asked for, and the result then has neither a
        // name nor tools.
        TVX_ToolList* list = nullptr;
        switch (kind) {
        case TVX_ToolListKind::NavigateAndTransform: list = tools->navigationTools; break;
        case TVX_ToolListKind::Selection: list = tools->selectionTools; break;
        case TVX_ToolListKind::Paint: list = tools->paintTools; break;
        case TVX_ToolListKind::Deformation: list = tools->deformationTools; break;
        case TVX_ToolListKind::Utility: list = tools->utilityTools; break;
        // The recent list is an object inside the manager, hence the address, while the others are
        // held by pointer.
        case TVX_ToolListKind::Recent: list = &tools->recentTools; break;
        }
        TVX_HostToolList shown;
        if (!list) return shown;
        // The recent list goes out with its name left empty; the panels get only its tools.
        if (kind != TVX_ToolListKind::Recent) shown.name = list->GetName();
        // Going through Host gives a tool that stands in two lists, such as its own and the recent
        // one, the same wrapper in both.
        for (TVX_Tool* tool : list->items) shown.tools.push_back(Host(tool));
        return shown;
    }
    bool MirrorXSetting() override { return Manager() && Manager()->MirrorX; }
    bool MirrorYSetting() override { return Manager() && Manager()->MirrorY; }
    bool DrawTileGizmo(TKZMPolyMesh* mesh, TVX_Viewport* viewport, float fx, float fy) override
    {
        TVX_ToolManager* tools = Manager();
        TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
        if (!tools || !tools->tileSetupTool || !tiles || !App) return false;
        // The gizmo needs tiling switched on, a brush image and a mapping style other than 0, and
        // on the next line tool tab 3. One failed test returns false, which tells the caller that
        // nothing was drawn.
        if (!tiles->UseBrushTiling() || !tiles->HasBrushImage || tiles->GetPaintMappingStyle() == 0) return false;
        if (App->GetToolTypeTab() != 3) return false;
        // The setup tool is asked to draw directly, whether or not it is the current tool.
        tools->tileSetupTool->OnDraw(dynamic_cast<TVX_Mesh*>(mesh), viewport, fx, fy);
        return true;
    }

private:
    // Asked for anew each time and not stored, so the static ToolsHost can exist before the tool
    // manager does.
    static TVX_ToolManager* Manager() { return TVX_GetToolManager(); }

    // One host per tool for the whole run: the tools live as long as the
    // tool manager, and the panels compare what they are given.
    TVX_HostTool* Host(TVX_Tool* tool)
    {
        if (!tool) return nullptr;
        // Indexing adds an empty entry for a tool seen for the first time, and the next line fills
        // it. The wrapper lives on the heap, so its address stays the same while the map grows.
        std::unique_ptr<HostTool>& host = hosts[tool];
        if (!host) host = std::make_unique<HostTool>(tool);
        return host.get();
    }

    std::map<TVX_Tool*, std::unique_ptr<HostTool>> hosts;
};

class ImportHost final : public TVX_HostImport {
public:
    void ConsiderImportingFile(const char* name) override
    {
        if (TVX_IOManager* io = Manager()) io->ConsiderImportingFile(name);
    }
    bool ImportRequiresDialog() override { return Manager() && Manager()->ImportRequiresDialog(); }
    // A drop is taken when the registry has an object or set record of its
    // extension (the compressed OBJ file included).
    bool IsObjectImportType(const char* extension) override
    {
        TVX_IOManager* io = Manager();
        // Without an import manager there is no registry to search, and the base class decides.
        if (!io) return TVX_HostImport::IsObjectImportType(extension);
        // Empty places in the registry are skipped, and a null extension is compared as empty
        // text.
        for (const ImportExportInfo* record : io->ImportTypes.items)
            if (record && KZMstrcmpi(record->extension.c_str(), extension ? extension : "") == 0) return true;
        return false;
    }
    // The types without an options panel import at once; the others wait
    // for the import panel, which confirms with their options.
    void ImportPendingFile() override
    {
        TVX_IOManager* io = Manager();
        if (!io) return;
        // Held in a local string, so the path stays readable through the whole import even if the
        // pending name changes meanwhile.
        const std::string path = io->GetFileBeingImported();
        switch (io->GetImportExportTypeFromFileName(path.c_str())) {
        case eImportExportType_OBJ: io->ImportObject(path.c_str()); break;
        case eImportExportType_CR2: io->ImportCR2File(path.c_str()); break;
        case eImportExportType_SelectionSet: io->ImportSelectionSet(path.c_str(), false); break;
        case eImportExportType_MorphSet: io->ImportMorphSet(path.c_str(), false); break;
        case eImportExportType_DisplayGroupSet: io->ImportLayerSet(path.c_str()); break;
        default: break;
        }
    }
    void LoadProjectFromFile(const char* path) override
    {
        if (TVX_IOManager* io = Manager()) io->LoadProjectFromFile(path);
    }
    bool DropSelectedMapSource(int x, int y) override
    {
        TVX_WorkerManager* hub = TVX_Hub();
        TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
        if (!maps) return false;
        // Several maps may be highlighted, but only the first is dropped. False comes back when
        // none is highlighted as well as when the map manager does not take the drop.
        const std::vector<TKZMMaterialMapSource*> highlighted = maps->GetHighlightedMaps();
        return !highlighted.empty() && maps->DragAndDropImageMapIntoMainWindow(highlighted.front(), x, y);
    }

private:
    static TVX_IOManager* Manager()
    {
        // Two steps can fail here, no hub or a hub without an import manager, and the callers see
        // null for both.
        TVX_WorkerManager* hub = TVX_Hub();
        return hub ? hub->IOManager() : nullptr;
    }
};

// These have static storage because TVX_InstallWindowFloorHosts gives out their addresses. A local
// object there would leave the receivers with dangling pointers.
ToolsHost toolsHost;
ImportHost importHost;

// The command handlers' way to the hotkey and preset managers.
void InstallHotkeyAndPresetCommands()
{
    // The hooks that return a value say whether the manager was there, not whether the action
    // achieved anything: DeleteHighlightedHotkeys gives true even when no hotkey is highlighted.
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.DisarmHotkeyAssignment.Install([] {
        if (TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager()) hotkeys->DisarmHotkeyAssignment();
    });
    frontEnd.ArmHotkeyAssignment.Install([](const std::string& name, int id) {
        TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
        if (!hotkeys) return false;
        // The id goes along with the name, so a hotkey can be armed for a command together with
        // the object it acts on.
        hotkeys->ArmHotkeyAssignment(name.c_str(), id);
        return true;
    });
    frontEnd.DeleteHighlightedHotkeys.Install([] {
        TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
        if (!hotkeys) return false;
        hotkeys->DeleteHighlightedHotkeys();
        return true;
    });
    frontEnd.ResetAllHotkeys.Install([] {
        TVX_HotkeyManager* hotkeys = TVX_GetHotkeyManager();
        if (!hotkeys) return false;
        hotkeys->ResetAllHotkeys();
        return true;
    });
    frontEnd.RunPresetCommand.Install([](TVX_PresetCommand command) {
        TVX_PresetManager* presets = TVX_GetPresetManager();
        if (!presets) return false;
        // Tool presets and brush tile presets share this hook, the command telling both the kind
        // and the action. Viewport presets have a hook and a command type of their own below.
        switch (command) {
        case TVX_PresetCommand::CreateTool: presets->CreateToolPreset(); break;
        case TVX_PresetCommand::DeleteTool: presets->DeleteToolPreset(); break;
        case TVX_PresetCommand::UseTool: presets->UseToolPreset(); break;
        case TVX_PresetCommand::CreateBrushTile: presets->CreateBrushTilePreset(); break;
        case TVX_PresetCommand::DeleteBrushTile: presets->DeleteBrushTilePreset(); break;
        case TVX_PresetCommand::UseBrushTile: presets->UseBrushTilePreset(); break;
        }
        return true;
    });
    frontEnd.RunViewportPresetCommand.Install([](TVX_ViewportPresetCommand command) {
        TVX_PresetManager* presets = TVX_GetPresetManager();
        if (!presets) return false;
        switch (command) {
        case TVX_ViewportPresetCommand::Create: presets->CreateViewportPreset(); break;
        case TVX_ViewportPresetCommand::Delete: presets->DeleteViewportPreset(); break;
        case TVX_ViewportPresetCommand::Use: presets->UseViewportPreset(); break;
        }
        return true;
    });
    frontEnd.SetPresetStoreFlag.Install([](TVX_PresetStoreFlag flag, bool on) {
        TVX_PresetManager* presets = TVX_GetPresetManager();
        if (!presets) return false;
        // Sets one switch on the preset manager and calls nothing on it, so no preset is created
        // or applied by this hook.
        switch (flag) {
        case TVX_PresetStoreFlag::AngleFade: presets->toolPresetsStoreFadeByAngle = on; break;
        case TVX_PresetStoreFlag::HiddenSurfaceRemoval: presets->toolPresetsStoreHiddenSurfaceRemoval = on; break;
        case TVX_PresetStoreFlag::LockAlpha: presets->toolPresetsStoreLockAlpha = on; break;
        }
        return true;
    });
}

}  // namespace

// The receivers get plain pointers to static objects and must not delete them. The three steps do
// not depend on one another, and none of them looks up a manager, so this can run before the
// managers are created.
void TVX_InstallWindowFloorHosts()
{
    TVX_AssignHostTools(&toolsHost);
    TVX_AssignHostImport(&importHost);
    InstallHotkeyAndPresetCommands();
}
