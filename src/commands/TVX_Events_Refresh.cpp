/*
 * Turns commands 12001 to 12030 into calls on the front end. Many update a single named part,
 * while 12015, 12016 and 12022 also run 15001 or 15002 at once, so that work is done before the
 * redisplay request that follows. Each event asks for a redisplay before its number is looked at,
 * unknown numbers included.
 */
#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"

namespace refresh {

void Update(TVX_LegacyPart part) { TVX_FrontEnd().Update(part); }

// Runs a front-end command now, not queued: the refresh flag does not apply.
void RunNow(int command) { KZMProcessEventNow(nullptr, 0, command); }

// Does nothing while App is null; the event still counts as handled.
void SetToolTypeTab(int tab)
{
    if (App) App->SetToolTypeTab(tab);
}

void FlashAndRedraw(TVX_FlashTarget target)
{
    TVX_FrontEnd().Flash(target);
    TVX_FrontEnd().PostMainWindowRedisplay();
}

}  // namespace refresh

bool TVX_Events_UpdateInterfaceCB(KZMEvent* event)
{
    using namespace refresh;
    TVX_CallPostRedisplay();
    switch (event->GetCommand()) {
    case 12001:
        TVX_FrontEnd().Flash(TVX_FlashTarget::MessageNode);
        TVX_FrontEnd().Flash(TVX_FlashTarget::MessageBox);
        return true;
    case 12002: SetToolTypeTab(event->intParams[0]); return true;
    // Fixed tabs that need no parameter. Their numbers do not follow the command order: 12003 is
    // tab 3, 12004 tab 1 and 12005 tab 2.
    case 12003: SetToolTypeTab(3); return true;
    case 12004: SetToolTypeTab(1); return true;
    case 12005: SetToolTypeTab(2); return true;
    case 12006: Update(TVX_LegacyPart::MorphMenu); return true;
    case 12007: Update(TVX_LegacyPart::SelectionMenu); return true;
    case 12008: Update(TVX_LegacyPart::ObjectsMenu); return true;
    case 12009: Update(TVX_LegacyPart::GroupMenu); return true;
    case 12010: Update(TVX_LegacyPart::MaterialMenu); return true;
    case 12011: Update(TVX_LegacyPart::MapsMenu); return true;
    case 12012: Update(TVX_LegacyPart::LayersMenu); return true;
    case 12013: Update(TVX_LegacyPart::ViewportMenu); return true;
    case 12014:
        Update(TVX_LegacyPart::ModeButtons);
        TVX_CallPostRedisplay();
        return true;
    // 15002 reaches UpdateActionPanel, where 15001 in the next case reaches UpdateWholeInterface.
    case 12015:
        Update(TVX_LegacyPart::ToolNode);
        RunNow(15002);
        TVX_CallPostRedisplay();
        return true;
    case 12016:
        RunNow(15001);
        TVX_CallPostRedisplay();
        return true;
    case 12017:
        Update(TVX_LegacyPart::ObjectManagerNode);
        Update(TVX_LegacyPart::MapsNode);
        Update(TVX_LegacyPart::MaterialEditors);
        return true;
    case 12018: Update(TVX_LegacyPart::MapsNode); return true;
    case 12019: Update(TVX_LegacyPart::LayerWindow); return true;
    case 12020: Update(TVX_LegacyPart::ExportWindowItem); return true;
    case 12021: Update(TVX_LegacyPart::ImportWindow); return true;
    // Does what 12016 does and updates two more parts. Rename windows for existing items pass this
    // number as their accept command, so a changed name shows up through it.
    case 12022:
        RunNow(15001);
        Update(TVX_LegacyPart::ObjectManagerNode);
        Update(TVX_LegacyPart::BrushTextureNodes);
        TVX_CallPostRedisplay();
        return true;
    case 12023: TVX_FrontEnd().ShowSplashWindow(); return true;
    case 12024: TVX_FrontEnd().HideSplashWindow(); return true;
    case 12025: TVX_FrontEnd().ExecuteCR2ExportPage(); return true;
    // Passes on the front end's own result, while the neighbouring cases return true whatever
    // happens.
    case 12026: return TVX_FrontEnd().ExecuteRenderOptions(event->GetOwnerID());
    case 12027: TVX_FrontEnd().ExecuteOptions(); return true;
    case 12028: FlashAndRedraw(TVX_FlashTarget::PrimaryColor); return true;
    case 12029: FlashAndRedraw(TVX_FlashTarget::BrushTileButton); return true;
    case 12030: FlashAndRedraw(TVX_FlashTarget::SecondaryColor); return true;
    default: return false;
    }
}
