/*
 * Sets up the weld tool's icon, texts and flags, and lists its panel entries: a threshold and
 * three buttons.
 */
#include "transfer/TVX_WeldVertices.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "tools/TVX_Parameter.h"

TVX_WeldVertices::TVX_WeldVertices()
{
    iconImage = TVX_GL_GetTextureFromList("MoreTools");
    // Clears just these three bits; the other flags keep their earlier values.
    flags &= ~(ToolFlag_AffectHidden | ToolFlag_Symmetry | ToolFlag_ViewportInput);
    SetName("%s", Lang.GetText(83));
    SetHint("%s", Lang.GetText(84));
}

void TVX_WeldVertices::UpdateParameters()
{
    TVX_WorkerManager* hub = TVX_Hub();
    // The slider is bound to the utility manager's own threshold, so without a manager it is left
    // out while the buttons still appear.
    if (TVX_UtilityManager* utility = hub ? hub->UtilityManager() : nullptr)
        AddFloatParameter(Lang.GetText(85), Lang.GetText(86), &utility->WeldThreshold, 0.0f, 10.0f);
    AddButtonParameter(Lang.GetText(93), Lang.GetText(94), nullptr, 1043);
    AddButtonParameter(Lang.GetText(1739), Lang.GetText(1740), nullptr, 1044);
    AddButtonParameter(Lang.GetText(95), Lang.GetText(96), nullptr, 1045);
}
