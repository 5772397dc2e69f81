/*
 * Connects the lower floors to the tool managers: it registers a factory for each hub slot listed,
 * then assigns lambdas to the hooks those floors call. A lambda that needs a manager asks for it
 * at the moment of the call and holds nothing itself, so it can be installed before the manager
 * exists. When the manager is absent, actions do nothing and questions get a neutral answer such
 * as false. The final step installs the service hooks for the application core and the
 * import/export manager.
 */
#include "tools/TVX_InstallToolHooks.h"

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ManagerSlots.h"
#include "core/TVX_Text_IO.h"
#include "io/TVX_IOHooks.h"
#include "render/TVX_RenderHooks.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/TVX_InstallToolServiceHooks.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"
#include "tools/brushstate/TVX_ViewportHoverManager.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolManager.h"

void TVX_InstallToolHooks()
{
    // Each maker is passed as a function and not called here, so these lines decide which class
    // fills a slot, not when it is built. The lambdas below therefore still have to cope with a
    // null manager.
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Culling, TVX_MakeManager<TVX_CullingManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Symmetry, TVX_MakeManager<TVX_SymmetryManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::ViewportHover, TVX_MakeManager<TVX_ViewportHoverManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Tool, TVX_MakeManager<TVX_ToolManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::VertexWeight, TVX_MakeManager<TVX_VertexWeightManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::BrushTile, TVX_MakeManager<TVX_BrushTileManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::BrushShape, TVX_MakeManager<TVX_BrushShapeManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Hotkey, TVX_MakeManager<TVX_HotkeyManager>);
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Preset, TVX_MakeManager<TVX_PresetManager>);
    TVX_AssignToolScratchClean([] {
        if (TVX_CullingManager* culling = TVX_GetCullingManager()) culling->CleanTemporaryMemory();
    });
    // The project file's preset blocks.
    TVX_AssignProjectPresets(
        [](FILE* file) {
            // Without a preset manager nothing is written, so the project file simply carries no
            // preset blocks from here.
            if (TVX_PresetManager* presets = TVX_GetPresetManager()) presets->WriteProjectPresets(file);
        },
        [](FILE* file, const char* name) {
            // With a manager, its own result is returned and the code below is not reached.
            if (TVX_PresetManager* presets = TVX_GetPresetManager()) return presets->ReadProjectPreset(file, name);
            // Without a manager the block must still be consumed, or the project reader would meet
            // preset lines where it expects its next entry. Lines are read up to the opening
            // brace, the rest of the block is skipped, and true is returned. At end of file Read
            // ends the loop, so a missing brace cannot keep it running.
            TVX_TextLineReader reader;
            while (reader.Read(file))
                if (reader.LineIs("{")) break;
            TVX_SkipTextFileBlock(file, reader);
            return true;
        });
    TVX_Tools_AssignInvalidateBrushOverlay([] {
        if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
    });
    TVX_Tools_AssignSetupOverlayAndBrushShape([](TVX_Viewport* viewport, float size, float hardness) {
        if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager())
            shapes->SetupOverlayAndBrushShape(viewport, size, hardness);
    });
    TVX_Tools_AssignDrawBrushShape([](TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix) {
        if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->DrawBrushShape(tool, viewport, x, y, matrix);
    });
    // The tool manager's and the viewports' questions to the brush tile manager.
    TVX_Tools_AssignHasBrushImage([] {
        // This answer rests on the flag alone; the render floor's version further down also
        // demands a picture with a real size.
        TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
        return tiles && tiles->HasBrushImage;
    });
    TVX_Tools_AssignSetTileBrushTexture([](bool on) {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->TileBrushTexture = on;
    });
    TVX_Tools_AssignBeforeConsiderTiling([](TVX_Viewport* viewport) {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->BeforeConsiderTiling(viewport);
    });
    TVX_Tools_AssignCreateColorizedBrushImage([] {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->CreateColorizedBrushImage();
    });
    // Stricter than the tools' question: a flag that is set over a 0 x 0 picture, or over one of
    // 64 x 0, still answers false, so the caller can rely on both dimensions being positive.
    TVX_Render_AssignHasBrushImage([] {
        TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
        return tiles && tiles->HasBrushImage && tiles->BrushImage.GetWidth() > 0 && tiles->BrushImage.GetHeight() > 0;
    });
    // Only the flag drops and BrushImage is left as it is. Both HasBrushImage hooks read this
    // flag, so both answer false from then on.
    TVX_Render_AssignClearBrushImageFlag([] {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->HasBrushImage = false;
    });
    TVX_Render_AssignInvalidateTiledPixels([] {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->InvalidateTiledPixels();
    });
    // The written return type converts the manager to the interface inside the lambda; a missing
    // manager stays a null source, which the receiver has to expect.
    TVX_Render_AssignBrushTileViewSource([]() -> TVX_BrushTileViewSource* { return TVX_GetBrushTileManager(); });
    // Same forwarding as the tools' hook of this name; the two floors have separate hooks, so a
    // change to one belongs in the other too.
    TVX_Render_AssignBeforeConsiderTiling([](TVX_Viewport* viewport) {
        if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) tiles->BeforeConsiderTiling(viewport);
    });
    TVX_Tools_AssignBeforeSymmetricOperation([](TVX_MeshRoot* mesh) {
        if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->BeforeSymmetricOperation(mesh);
    });
    // The tools reach the culling manager through the brush-state hooks.
    TVX_Tools_AssignGetMainCullingMethod([] {
        // Without a culling manager the tools are told the smart method, so they get a valid enum
        // value in every case.
        TVX_CullingManager* culling = TVX_GetCullingManager();
        return culling ? culling->GetMainCullingMethod() : TCullingMethod_Smart;
    });
    TVX_Tools_AssignIsVertexObscured([](TVX_Mesh* mesh, int vertex) {
        // No manager means no vertex counts as obscured, so a tool then treats them all as
        // visible.
        TVX_CullingManager* culling = TVX_GetCullingManager();
        return culling && culling->IsVertexObscured(mesh, vertex);
    });
    TVX_Tools_AssignStartCulling([] {
        if (TVX_CullingManager* culling = TVX_GetCullingManager()) culling->StartVertexCullingIfNecessary(true);
    });
    TVX_Tools_AssignWaitForCulling([] {
        if (TVX_CullingManager* culling = TVX_GetCullingManager()) culling->WaitForCullingToBecomeReady();
    });
    // The viewports' picking sees the object manager's objects (the tools
    // pick through it); the application floor cannot reach this hook.
    TVX_Render_AssignObjectQueue([](int flags) {
        // The queue is drained into a vector, Front being read before each step forward. The
        // vector holds plain pointers and takes no ownership; an empty queue gives an empty
        // vector.
        std::vector<TVX_Object*> objects;
        for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(flags); !queue.IsEmpty(); queue++)
            objects.push_back(queue.Front());
        return objects;
    });
    TVX_Render_AssignToolState([] {
        // The state starts from its defaults, which is what the render floor sees while there is
        // no tool manager.
        TVX_ToolState state;
        if (TVX_ToolManager* tools = TVX_GetToolManager()) {
            state.selecting = tools->IsSelecting();
            state.deforming = tools->IsDeforming();
            // dynamic_cast of a null pointer yields null, so this line needs no check for a
            // current tool; the next one calls a method on it and does.
            state.currentIsDeformer = dynamic_cast<TVX_Deformer*>(tools->currentTool) != nullptr;
            state.hardwareRendering = tools->currentTool && tools->currentTool->RequiresHardwareRendering();
        }
        return state;
    });
    TVX_Render_AssignOnToolViewportChanged([](TVX_Viewport* oldViewport, TVX_Viewport* newViewport) {
        // Both the manager and its current tool may be missing, in which case the viewport change
        // goes unreported.
        TVX_ToolManager* tools = TVX_GetToolManager();
        if (tools && tools->currentTool) tools->currentTool->OnViewportChanged(oldViewport, newViewport);
    });
    // Part of the same installation, so a caller of this function need not install the service
    // hooks separately.
    TVX_InstallToolServiceHooks();
}
