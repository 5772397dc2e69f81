/*
 * Turns one tool list into a menu, reading the tool manager at each rebuild so that the highlight
 * follows the current tool.
 */
#include "panels/TVX_ToolListPanel.h"

#include "panels/TVX_WX_MenuFrame.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"

namespace TVX::GUI {

ToolListPanel::ToolListPanel(wxWindow* parent, TVX_ToolList* list) : BaseWindowUtilitiesPanel(parent), toolList(list) {}

void ToolListPanel::PopulateManagerMenu()
{
    if (!toolList) return;
    TVX_ToolManager* manager = TVX_GetToolManager();
    // Without a manager this is null and no entry is highlighted, because null slots are skipped
    // before the comparison below.
    TVX_Tool* current = manager ? manager->currentTool : nullptr;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(toolList->GetName(), toolList->GetHint(), 92, 0);
    builder.Separator(nullptr);
    for (int i = 0; i < toolList->Count(); ++i) {
        TVX_Tool* tool = (*toolList)[i];
        if (!tool) {
            builder.Separator(nullptr);
            continue;
        }
        // Tools are compared by pointer, not by name, so equal names do not share the highlight.
        builder.MenuEntry(tool->GetName(), tool->GetHint(), menuColorA, tool == current, "SetCurrentTool",
                          tool->IsEnabled(), static_cast<int>(tool->GetID()));
    }
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
