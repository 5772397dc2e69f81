/*
 * Maps a class name to a freshly allocated selection or sculpting tool by comparing it with a
 * fixed series of names. No instance is kept here, so two calls with one name give two independent
 * objects.
 */
#include "sculpt/TVX_SculptTools.h"

#include <string_view>

#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_Deformers.h"
#include "sculpt/TVX_RavazIzize.h"
#include "sculpt/TVX_SelectionTools.h"
#include "sculpt/TVX_Unwarp.h"

TVX_Tool* TVX_CreateSculptTool(const char* className)
{
    // Tested first because a string_view must not be built from a null pointer.
    if (!className) return nullptr;
    const std::string_view name = className;
    // The comparison is by content, exact and case-sensitive: "TVX_Scale" makes a tool, while
    // "TVX_scale" runs through to the null at the end. A new tool class needs its own line here.
    if (name == "TVX_Picker") return new TVX_Picker;
    if (name == "TVX_BoxSelectionBrush") return new TVX_BoxSelectionBrush;
    if (name == "TVX_FreeHandSelectionBrush") return new TVX_FreeHandSelectionBrush;
    if (name == "TVX_BasicSelectionBrush_v4") return new TVX_BasicSelectionBrush_v4;
    if (name == "TVX_TouchupSelectionBrush_v4") return new TVX_TouchupSelectionBrush_v4;
    if (name == "TVX_EraserSelectionBrush_v4") return new TVX_EraserSelectionBrush_v4;
    if (name == "TVX_BulgeChisel") return new TVX_BulgeChisel;
    if (name == "TVX_ResurfaceChisel") return new TVX_ResurfaceChisel;
    if (name == "TVX_ContourChisel") return new TVX_ContourChisel;
    if (name == "TVX_TouchupChisel") return new TVX_TouchupChisel;
    if (name == "TVX_UnwarperChisel") return new TVX_UnwarperChisel;
    if (name == "TVX_Chisel_RavazIzize") return new TVX_Chisel_RavazIzize;
    if (name == "TVX_Deformer_Unwarper") return new TVX_Deformer_Unwarper;
    if (name == "TVX_MoveInPlane") return new TVX_MoveInPlane;
    if (name == "TVX_Rotate") return new TVX_Rotate;
    if (name == "TVX_Scale") return new TVX_Scale;
    if (name == "TVX_Bulge") return new TVX_Bulge;
    if (name == "TVX_GeometricShaper") return new TVX_GeometricShaper;
    if (name == "TVX_TouchupDeformer") return new TVX_TouchupDeformer;
    return nullptr;
}
