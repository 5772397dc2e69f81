/*
 * Provides a tool that acts as a trigger: activating it switches back to the previous tool, then
 * queues the command for the wizard, or shows a warning if no window is installed behind it. The
 * same code creates utility tools from their class names.
 */
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "core/KZMHook.h"
#include "core/TOS.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "tools/TVX_UtilityTools.h"

namespace skinshift_tool {

constexpr int kOpenWizardCommand = 15011;
constexpr const char* kWizardHook = "FrontEnd.OpenSkinshiftWizard";

// The wizard is the front end's: this floor only knows whether a window
// stands behind command 15011.
bool WizardAvailable()
{
    // The hook is looked up by name, so the string must match the front end's exactly. A hook that
    // is registered but not installed counts as unavailable, as does one not found.
    for (const KZMHookBase* hook : KZMHookBase::All())
        if (hook->Name() == kWizardHook) return hook->IsInstalled();
    return false;
}

}  // namespace skinshift_tool

TVX_Skinshift::TVX_Skinshift()
{
    SetName("%s", "Skinshift");
    SetHint("%s", "Skinshift");
}

TVX_Skinshift::~TVX_Skinshift() = default;

void TVX_Skinshift::OnActivate()
{
    TVX_Tool::OnActivate();
    TVX_ToolManager* tools = TVX_GetToolManager();
    // Without an earlier tool, or if that tool is this one, there is nothing to return to and this
    // tool stays current.
    if (tools && tools->previousTool && tools->previousTool != this) {
        TVX_ObjectManager* objects = TVX_Objects();
        TVX_Object* object = objects ? objects->GetCurrentObject() : nullptr;
        TVX_Tool* previous = tools->previousTool;
        tools->ChangeTool(object ? object->GetMesh() : nullptr, previous->toolList, previous);
    }
    if (skinshift_tool::WizardAvailable())
        KZMEvents_PushEvent(skinshift_tool::kOpenWizardCommand);
    else
        OS.WarningMessage("%s", TVX_Skinshift::kWizardMissing);
}

// The caller receives a new object, or null for a null or unknown name.
TVX_Tool* TVX_CreateUtilityTool(const char* className)
{
    if (!className) return nullptr;
    if (std::strcmp(className, "TVX_SubdivideObject") == 0) return new TVX_SubdivideObject;
    if (std::strcmp(className, "TVX_TileableTextureMaker") == 0) return new TVX_TileableTextureMaker;
    if (std::strcmp(className, "TVX_Skinshift") == 0) return new TVX_Skinshift;
    return nullptr;
}
