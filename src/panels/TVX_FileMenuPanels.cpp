/*
 * Builds the File, Edit and Help menus from short lists of text numbers and command names. The
 * File and Edit panels read the action panel mode or the undo and navigation histories, put the
 * answers into rows and pass them to Fill, which turns each row into one widget. The Help panel
 * drives the builder itself, since its entries are click texts. No command runs here; its name is
 * handed to the builder with the entry.
 */
#include "panels/TVX_FileMenuPanels.h"

#include "app/TVX_Hub.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TKZMLanguage.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_NavigationManager.h"

namespace TVX::GUI {

namespace file_menus {

constexpr int kBold = 92;

// One entry of a fixed menu: its caption text (the hint is the next text),
// its command, and whether it is highlighted and enabled now.
struct Row {
    int caption;
    const char* command;
    bool highlighted = false;
    bool enabled = true;
};
// A separator between entries.
constexpr Row kSeparator = {0, nullptr};

// Rows appear in the order given. All widgets are made between BeginCreatingWidgets and
// EndCreatingWidgets, so an early return from the loop would leave the build open.
void Fill(BaseWindowUtilitiesPanel& panel, const char* heading, const char* hint, std::initializer_list<Row> rows)
{
    BaseWindowUtilities& builder = panel.Builder();
    builder.BeginCreatingWidgets(&panel);
    builder.Label(heading, hint, kBold, 0);
    builder.Separator(nullptr);
    for (const Row& row : rows) {
        // A null command marks a separator, so this test has to come before the caption lookup: a
        // separator's caption is just 0.
        if (!row.command) {
            builder.Separator(nullptr);
            continue;
        }
        // The hint's number is caption + 1: the row for LoadProject shows text 268 with text 269
        // as its hint.
        builder.MenuEntry(Lang.GetText(row.caption), Lang.GetText(row.caption + 1), menuColorA, row.highlighted,
                          row.command, row.enabled);
    }
    builder.EndCreatingWidgets();
}

}  // namespace file_menus

void FileMenuPanel::PopulateManagerMenu()
{
    using file_menus::kSeparator;
    const eActionPanelMode mode = MenuFrame::actionPanelMode;
    file_menus::Fill(*this, Lang.GetText(1), Lang.GetText(2),
                     {{386, "NewProject"},
                      {268, "LoadProject"},
                      {270, "SaveProject"},
                      {281, "SaveProjectAs"},
                      kSeparator,
                      {3, "Import", mode == eActionPanel_ImportOptions},
                      {5, "Export", mode == eActionPanel_ExportOptions},
                      kSeparator,
                      {11, "ExitRequested"}});
}

void EditMenuPanel::PopulateManagerMenu()
{
    using file_menus::kSeparator;
    TVX_WorkerManager* hub = TVX_Hub();
    // A missing application or manager leaves these pointers null, and the && tests below then
    // disable the entry instead of calling through null.
    TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr;
    TVX_NavigationManager* navigation = hub ? hub->NavigationManager() : nullptr;
    file_menus::Fill(*this, "Edit Menu", nullptr,
                     {{15, "Undo", false, undo && undo->UndoAvailable()},
                      {327, "Redo", false, undo && undo->RedoAvailable()},
                      kSeparator,
                      {961, "UndoNavigation", false, navigation && navigation->UndoAvailable()},
                      {963, "RedoNavigation", false, navigation && navigation->RedoAvailable()},
                      kSeparator,
                      {167, "EditSubmenuSelect", MenuFrame::actionPanelMode == eActionPanel_Selection},
                      kSeparator,
                      {23, "HideSelection"},
                      {25, "ShowAll"},
                      kSeparator,
                      {27, "LockSelection"},
                      {29, "UnlockAll"}});
}

bool HelpMenuOffersUpdates()
{
#if defined(__linux__)
    return false;
#else
    return true;
#endif
}

void HelpMenuPanel::PopulateManagerMenu()
{
    struct Link {
        int caption;
        const char* command;
    };
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label("Help Menu ", "", file_menus::kBold, 0);
    builder.Separator(nullptr);
    for (const Link& link : {Link{252, "HelpLink"}, Link{1692, "CheckForUpdates"}, Link{496, "TutorialsLink"}}) {
        // The update link is recognised by its caption number, so 1692 must stay the same here and
        // in the list above.
        if (link.caption == 1692 && !HelpMenuOffersUpdates()) continue;
        builder.ClickText(Lang.GetText(link.caption), Lang.GetText(link.caption + 1), link.command, true);
    }
    builder.Separator(nullptr);
    builder.ClickText(Lang.GetText(550), Lang.GetText(551), "ShowSplashScreen", true);
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
