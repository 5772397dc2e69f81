/*
 * Works out the id a command acts on and passes refresh and menu requests on to the hub and the
 * front end.
 */
#include "commands/TVX_NamedCommandRules.h"

#include <cstdlib>

#include "app/TVX_Hub.h"

#include "core/KZMEvent.h"

namespace named {

int EventID(const TVX_NamedCommandEvent& event)
{
    const std::string& tagged = event.Tag("TVX_ID");
    if (tagged.empty()) return event.id;
    // Read as decimal, without an error check: "42" gives 42, while "abc" gives 0.
    return static_cast<int>(std::strtoul(tagged.c_str(), nullptr, 10));
}

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

void ShowActionPanel(int mode)
{
    TVX_FrontEnd().SetActionPanelMode(mode);
    TVX_FrontEnd().ShowMenuFrame();
}

void ShowSecondaryMenu(int menu)
{
    TVX_FrontEnd().SetSecondaryMenu(menu);
    TVX_FrontEnd().ShowMenuFrame();
}

}  // namespace named
