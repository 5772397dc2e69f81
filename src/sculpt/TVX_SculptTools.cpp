#include "sculpt/TVX_SculptTools.h"

#include <string_view>

#include "sculpt/TVX_Chisels.h"

TVX_Tool* TVX_CreateSculptTool(const char* className)
{
    if (!className) return nullptr;
    const std::string_view name = className;
    if (name == "TVX_BulgeChisel") return new TVX_BulgeChisel;
    if (name == "TVX_ResurfaceChisel") return new TVX_ResurfaceChisel;
    if (name == "TVX_ContourChisel") return new TVX_ContourChisel;
    if (name == "TVX_TouchupChisel") return new TVX_TouchupChisel;
    return nullptr;
}
