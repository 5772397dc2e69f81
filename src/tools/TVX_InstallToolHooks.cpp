#include "tools/TVX_InstallToolHooks.h"

#include "app/TVX_ManagerSlots.h"
#include "render/TVX_RenderHooks.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolManager.h"

void TVX_InstallToolHooks()
{
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Tool, TVX_MakeManager<TVX_ToolManager>);
    TVX_Render_AssignToolState([] {
        TVX_ToolState state;
        if (TVX_ToolManager* tools = TVX_GetToolManager()) {
            state.selecting = tools->IsSelecting();
            state.deforming = tools->IsDeforming();
            state.currentIsDeformer = dynamic_cast<TVX_Deformer*>(tools->currentTool) != nullptr;
        }
        return state;
    });
    TVX_Render_AssignOnToolViewportChanged([](TVX_Viewport* oldViewport, TVX_Viewport* newViewport) {
        TVX_ToolManager* tools = TVX_GetToolManager();
        if (tools && tools->currentTool) tools->currentTool->OnViewportChanged(oldViewport, newViewport);
    });
}
