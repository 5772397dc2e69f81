#include <cstring>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace skinshift_tool {

constexpr int kOpenWizardCommand = 15011;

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
    if (tools && tools->previousTool && tools->previousTool != this) {
        TVX_ObjectManager* objects = TVX_Objects();
        TVX_Object* object = objects ? objects->GetCurrentObject() : nullptr;
        TVX_Tool* previous = tools->previousTool;
        tools->ChangeTool(object ? object->GetMesh() : nullptr, previous->toolList, previous);
    }
    KZMEvents_PushEvent(skinshift_tool::kOpenWizardCommand);
}

TVX_Tool* TVX_CreateUtilityTool(const char* className)
{
    if (!className) return nullptr;
    if (std::strcmp(className, "TVX_SubdivideObject") == 0) return new TVX_SubdivideObject;
    if (std::strcmp(className, "TVX_TileableTextureMaker") == 0) return new TVX_TileableTextureMaker;
    if (std::strcmp(className, "TVX_Skinshift") == 0) return new TVX_Skinshift;
    return nullptr;
}
