#include "blend/TVX_BlendMembers.h"

#include "paint/TVX_PaintApplication.h"

TVX_BlendMember TVX_BlendMemberFor(int blend)
{
    switch (blend) {
    case TVX_BLEND_REPLACE: return &TVX_Blend_Replace;
    case TVX_BLEND_CLONE: return &TVX_Blend_Clone;
    case TVX_BLEND_ERASE: return &TVX_Blend_Erase;
    default: return nullptr;  // not built yet: refused by the dispatch
    }
}

void TVX_InstallBlendMembers()
{
    TVX_BlendMemberHook.Install(&TVX_BlendMemberFor);
    // Strokes reach the members only through the paint application.
    TVX_InstallTouchupPaintApplication();
}
