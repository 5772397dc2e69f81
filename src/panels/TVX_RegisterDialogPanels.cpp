/*
 * Connects action panel modes to the functions that make their panels: mode 1 to the tool panel,
 * two named modes to import and export.
 */
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "panels/TVX_WX_ExportPanels.h"
#include "panels/TVX_WX_ImportPanels.h"
#include "panels/TVX_WX_ToolPanel.h"

namespace TVX::GUI {

void RegisterDialogPanels()
{
    SetActionPanelMaker(1, MakeToolPanel);
    SetActionPanelMaker(kActionPanel_ImportOptions, MakeImportPanel);
    SetActionPanelMaker(kActionPanel_ExportOptions, MakeExportPanel);
}

}  // namespace TVX::GUI
