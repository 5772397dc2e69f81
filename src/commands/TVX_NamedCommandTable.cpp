/*
 * Builds site addresses from a page path and fills a command registry by calling the seven group
 * functions in turn.
 */
#include "commands/TVX_NamedCommandTable.h"

#include "commands/TVX_NamedCommandGroups.h"
#include "commands/TVX_NamedCommands.h"
#include "commands/TVX_SitePages.h"

// The product's site; its pages are the help, home, tutorials and search.
std::string TVX_SitePage(const char* path) { return std::string("https://www.tarvix.example") + (path ? path : ""); }

// Each group adds its commands to the caller's registry; a new group needs its own call here.
void TVX_RegisterAllNamedCommands(TVX_NamedCommandRegistry& registry)
{
    TVX_RegisterNamedGeneralCommands(registry);
    TVX_RegisterNamedFrameCommands(registry);
    TVX_RegisterNamedToolCommands(registry);
    TVX_RegisterNamedViewportCommands(registry);
    TVX_RegisterNamedSettingsCommands(registry);
    TVX_RegisterNamedSceneCommands(registry);
    TVX_RegisterNamedProjectCommands(registry);
}
