/*
 * Sets up the eraser selection brush with its translated name, its hint and its icon.
 */
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "sculpt/TVX_SelectionTools.h"

TVX_EraserSelectionBrush_v4::TVX_EraserSelectionBrush_v4()
{
    SetName("%s", Lang.GetText(902));
    SetHint("%s", Lang.GetText(903));
    iconImage = TVX_GL_GetTextureFromList("SelectionEraser");
}
