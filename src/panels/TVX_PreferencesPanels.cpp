/*
 * Fills two menus through the widget builder: a bold heading and a separator, then menu entries in
 * one and check boxes in the other. The marked entry and the ticks are read from the program's
 * current state as the widgets are built, and each control carries the name of a command, so
 * nothing is changed here.
 */
#include "panels/TVX_PreferencesPanels.h"

#include "app/TVX_Application.h"
#include "core/TKZMLanguage.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "window/TVX_ControlBuilders.h"

namespace TVX::GUI {

void AdditionalToolOptionsPanel::PopulateManagerMenu()
{
    // When the mode is none of the four listed below, no entry is highlighted.
    const eActionPanelMode mode = MenuFrame::actionPanelMode;
    const struct {
        int caption;
        const char* command;
        eActionPanelMode opens;
    } entries[] = {
        {530, "SetActionPanelMode_Symmetry", eActionPanel_Symmetry},
        {807, "SetActionPanelMode_Tablet", eActionPanel_Tablet},
        {1144, "SetActionPanelMode_MouseWheel", eActionPanel_MouseWheel},
        {504, "SetActionPanelMode_PaintChannels", eActionPanel_PaintChannels},
    };
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(1715), Lang.GetText(1716), 92, -1);
    builder.Separator(nullptr);
    // The second text is the one numbered just after the caption, so 530 goes with 531; a new row
    // needs such a pair.
    for (const auto& entry : entries)
        builder.MenuEntry(Lang.GetText(entry.caption), Lang.GetText(entry.caption + 1), menuColorA,
                          mode == entry.opens, entry.command, true);
    builder.EndCreatingWidgets();
}

void PreferencesPanel::PopulateManagerMenu()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(1761), Lang.GetText(1762), 92, -1);
    builder.Separator(nullptr);
    // Shown for its state only: the overlay cannot be fixed on this platform.
    CheckBox(builder, Lang.GetText(1763), Lang.GetText(1765), "SetRescaleMenuFrame", App && App->rescaleMenuFrame,
             false);
    // Without an App the box is unticked but still enabled.
    CheckBox(builder, Lang.GetText(1779), Lang.GetText(1780), "SetDoPromptforHotkeyAssignment",
             App && App->doPromptforHotkeyAssignment, true);
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
