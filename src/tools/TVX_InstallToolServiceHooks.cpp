#include "tools/TVX_InstallToolServiceHooks.h"

#include "app/TVX_AppHooks.h"
#include "tools/TVX_ToolManager.h"

void TVX_InstallToolServiceHooks()
{
    TVX_AssignBeforeDeform([](const char* message, bool unused, bool currentMeshOnly) {
        if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->BeforeDeform(message, unused, currentMeshOnly);
    });
}
