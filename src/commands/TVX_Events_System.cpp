/*
 * Handles three command ranges, one callback each: 3001 to 3005 for quitting, updating and web
 * pages, 14003 to 14011 for brush libraries and colours, and 15001 to 15011 for the front end's
 * panels and menus. The two brush colours are held by App and changed in place. The cases that
 * change the primary one call BrushColoursChanged afterwards, so that the brush image and overlay
 * follow it.
 */
#include <algorithm>
#include <string>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "app/TVX_BrushImageLibrary.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_SitePages.h"
#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_ToolManager.h"

namespace systemcommands {

std::string Page(const char* path) { return TVX_SitePage(path); }

void BrushColoursChanged()
{
    if (TVX_WorkerManager* hub = TVX_Hub()) {
        if (hub->BrushTileManager()) hub->BrushTileManager()->CreateColorizedBrushImage();
        if (hub->BrushShapeManager()) hub->BrushShapeManager()->InvalidateOverlay();
    }
}

// 14003 (shapes) and 14004 (images): the pop-up at the click, kept inside the window.
void ShowLibrary(KZMEvent* event, bool shapes)
{
    int wx = 0, wy = 0;
    // The click is added to the widget's position to place the pop-up. Without that position the
    // images pop-up does not open at all.
    const bool widget = TVX_FrontEnd().WidgetPosition(event->GetDispatcherID(), wx, wy);
    if (!widget) {
        if (!shapes) return;
        wx = wy = 0;  // the shapes pop-up opens at the click alone
    }
    int width = 0, height = 0, popupWidth = 0, popupHeight = 0;
    TVX_FrontEnd().MainWindowSize(width, height);
    TVX_FrontEnd().BrushLibrarySize(shapes, popupWidth, popupHeight);
    // Keeps the right edge inside: with a window 1000 wide, a pop-up of 300 and a click at 900,
    // min(700, 900) gives 700. The max is applied last so that a pop-up wider than the window
    // starts at 0, not at a negative position.
    const int x = std::max(0, std::min(width - popupWidth, event->GetX() + wx));
    // Works the same way but leaves 10 free at the bottom: height 800 and pop-up 200 allow at most
    // 590.
    const int y = std::max(0, std::min(height - popupHeight - 10, event->GetY() + wy));
    TVX_FrontEnd().ShowBrushLibrary(shapes, x, y);
}

void LoadLibraryEntry(KZMEvent* event, bool shapes)
{
    // If the owner ID leads to no entry nothing loads, but the pop-up still closes.
    if (auto* entry = GetThingyFromID<TBrushImageLibraryEntry>(event->GetOwnerID())) {
        if (shapes)
            TVX_FrontEnd().LoadBrushShape(entry->GetFilePath());
        else
            TVX_FrontEnd().LoadBrushTexture(entry->GetFilePath());
    }
    TVX_FrontEnd().HideBrushLibrary(shapes);
}

bool Colour(float* colour)
{
    // The result goes into a local array and is copied only after the dialog is accepted.
    float chosen[3];
    if (!OS.ExecuteColorDialog(chosen, colour)) return false;
    std::copy(chosen, chosen + 3, colour);
    return true;
}

int MapCount()
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    if (!maps || !maps->GetMapTree()) return 0;
    return maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0).Count();
}

bool OpenSkinshift()
{
    TVX_ObjectManager* objects = TVX_Objects();
    const int objectCount = objects ? objects->GetObjectQueue(0).Count() : 0;
    // The question appears only if there are objects or maps to lose; otherwise the wizard opens
    // straight away. A refusal returns false.
    if ((objectCount != 0 || MapCount() != 0) &&
        !OS.MessageYesNo("Using this feature will create a new project and the current data will be lost.\n\nWould "
                         "you like to proceed?"))
        return false;
    TVX_FrontEnd().OpenSkinshiftWizard();
    return true;
}

void ShowImport()
{
    // Menu and panel mode are set before the frame is shown, so it comes up with the import page.
    TVX_FrontEnd().SetSecondaryMenu(1001);
    TVX_FrontEnd().SetActionPanelMode(11);
    TVX_FrontEnd().ShowMenuFrame();
}

}  // namespace systemcommands

bool TVX_Events_SystemCB(KZMEvent* event)
{
    using namespace systemcommands;
    switch (event->GetCommand()) {
    case 3001:
        if (App) App->ExitRequested();
        return true;
    case 3002:
        OS.PrintMessage("Launching the 'Help' page at %s", Page("/help.htm").c_str());
        OS.LaunchURL(Page("/help.htm").c_str());
        return true;
    case 3003: TVX_LaunchUpdater(); return true;
    case 3004: OS.LaunchURL(Page("/index.htm").c_str()); return true;
    case 3005:
        OS.PrintMessage("Launching the tutorial page at %s", Page("/tutorials.htm").c_str());
        OS.LaunchURL(Page("/tutorials.htm").c_str());
        return true;
    default: return false;
    }
}

bool TVX_Events_VariousInterfaceCB(KZMEvent* event)
{
    using namespace systemcommands;
    TVX_CallPostRedisplay();
    switch (event->GetCommand()) {
    case 14003: ShowLibrary(event, true); return true;
    case 14004: ShowLibrary(event, false); return true;
    case 14005: LoadLibraryEntry(event, true); return true;
    case 14006: LoadLibraryEntry(event, false); return true;
    case 14007:
        // App is tested first, so no dialog opens without it, and a cancelled dialog leaves out
        // the refresh.
        if (App && Colour(App->PrimaryBrushColor)) {
            BrushColoursChanged();
            if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
                viewports->OnAllViewportsChanged();
        }
        return true;
    case 14008:
        if (App) Colour(App->SecondaryBrushColor);
        return true;
    case 14009: {
        TVX_ToolManager* tools = TVX_Hub() ? TVX_Hub()->ToolManager() : nullptr;
        // During painting the swap is skipped and both colours stay as they are, yet the event
        // counts as handled.
        if (!App || (tools && tools->IsPainting())) return true;
        std::swap_ranges(App->PrimaryBrushColor, App->PrimaryBrushColor + 3, App->SecondaryBrushColor);
        BrushColoursChanged();
        OS.PrintMessageNoRepeat("Swap primary and secondary colors");
        return true;
    }
    case 14010:
        if (!App) return true;
        std::fill(App->PrimaryBrushColor, App->PrimaryBrushColor + 3, 0.0f);
        std::fill(App->SecondaryBrushColor, App->SecondaryBrushColor + 3, 1.0f);
        BrushColoursChanged();
        return true;
    case 14011: return TVX_FrontEnd().HideWidgetParent(event->GetDispatcherID());
    default: return false;
    }
}

bool TVX_Events_WXInterfaceCB(KZMEvent* event)
{
    using namespace systemcommands;
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    switch (event->GetCommand()) {
    case 15001: frontEnd.UpdateWholeInterface(); return true;
    case 15002: frontEnd.UpdateActionPanel(); return true;
    case 15003: ShowImport(); return true;
    case 15004: frontEnd.ToggleMenuFrame(); return true;
    case 15005:
        // The import page opens below whether or not there was a manager to take the file.
        if (TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr)
            io->ConsiderImportingFile(event->GetStringParameter(0));
        ShowImport();
        return true;
    case 15006: {
        const char* name = event->GetStringParameter(0);
        // Without a name this returns false; with one, the result is the front end's.
        return name && frontEnd.CallCommandByName(name, event->intParams[0]);
    }
    case 15007: frontEnd.UpdateViewports(); return true;
    case 15008: frontEnd.ShowMenuFrame(); return true;
    case 15009: frontEnd.SetSecondaryMenu(1011); return true;
    case 15010:
        frontEnd.SetActionPanelMode(2);
        frontEnd.UpdateActionPanel();
        return true;
    case 15011: return OpenSkinshift();
    // Unknown numbers return true here, where the other two callbacks return false.
    default: return true;
    }
}
