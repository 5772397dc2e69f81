#include "paint/TVX_ColorBrush.h"

#include <cstring>

#include "core/TKZMLanguage.h"
#include "paint/TVX_BlendDispatch.h"

namespace color_brush {

// The Type list is the entry bound to the blend-type list callback.
void DeleteTypeList(TVX_Tool& tool)
{
    tool.DeleteParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
}

}  // namespace color_brush

TVX_ColorBrush::TVX_ColorBrush()
{
    SetName("%s", Lang.GetText(871));
    SetHint("%s", Lang.GetText(872));
    SetBlendType(TVX_BLEND_REPLACE);
}

void TVX_ColorBrush::UpdateParameters()
{
    // Fixed on every rebuild, whatever a preset or another tool stored.
    SetBlendType(TVX_BLEND_REPLACE);
    TVX_TouchupBrush::UpdateParameters();
    color_brush::DeleteTypeList(*this);
}

TVX_EraserBrush::TVX_EraserBrush()
{
    SetName("%s", Lang.GetText(784));
    SetHint("%s", Lang.GetText(785));
    SetBlendType(TVX_BLEND_ERASE);
}

void TVX_EraserBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    SetBlendType(TVX_BLEND_ERASE);
    color_brush::DeleteTypeList(*this);
}

TVX_Tool* TVX_CreateColorOrEraserBrush(const char* className)
{
    if (!className) return nullptr;
    if (std::strcmp(className, "TVX_ColorBrush") == 0) return new TVX_ColorBrush;
    if (std::strcmp(className, "TVX_EraserBrush") == 0) return new TVX_EraserBrush;
    return nullptr;
}
