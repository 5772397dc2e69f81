/*
 * Owns the single hook table all callers share.
 */
#include "commands/TVX_CommandHooks.h"

TVX_CommandHooks& TVX_FrontEnd()
{
    // Built on first call, so static initialisation order cannot matter.
    static TVX_CommandHooks hooks;
    return hooks;
}
