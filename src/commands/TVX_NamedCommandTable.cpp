#include "commands/TVX_NamedCommandTable.h"

#include "commands/TVX_NamedCommands.h"
#include "commands/TVX_SitePages.h"

// The product's site; its pages are the help, home, tutorials and search.
std::string TVX_SitePage(const char* path) { return std::string("https://www.tarvix.example") + (path ? path : ""); }

void TVX_RegisterAllNamedCommands(TVX_NamedCommandRegistry& registry)
{
    TVX_RegisterNamedGeneralCommands(registry);
    TVX_RegisterNamedFrameCommands(registry);
    TVX_RegisterNamedToolCommands(registry);
    // The viewport, settings, scene and project groups (TVX_NamedCommandGroups.h) go here.
}
