/*
 * Holds the fixed table of tools and separators and turns its rows into tool objects. A caller
 * reads the rows through TVX_ToolRegistry and passes them one by one to TVX_CreateTool, which
 * tries several makers in order and takes the first non-null answer: the sculpting factory for
 * some kinds, the general factory, the classes built here, then the base class of the row's kind.
 * The two factories are hooks shared by all calls, so they must be installed before the rows are
 * turned into tools; a tool already made is not replaced by a later install.
 */
#include "tools/TVX_ToolRegistry.h"

#include <iterator>
#include <string>

#include "core/KZMHook.h"
#include "core/TKZMLanguage.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace tool_registry {

using L = TVX_ToolListId;
using K = TVX_ToolKind;

// Row order is creation order, so moving a row moves the tool. A named row has either a nonzero
// text id and a null literal, or text id 0 and a literal. The kind decides whether the sculpting
// factory is asked and which base class stands in; in separator rows it has no effect, because
// TVX_CreateTool returns before reading it.
const TVX_ToolRegistryEntry rows[] = {
    {L::Navigation, "TVX_MoveView", 857, nullptr, K::Navigator},
    {L::Navigation, "TVX_ZoomView", 863, nullptr, K::Navigator},
    {L::Navigation, "TVX_RotateView", 859, nullptr, K::Navigator},
    {L::Navigation, nullptr, 0, nullptr, K::Navigator},
    {L::Navigation, "TVX_MoveTransform", 625, nullptr, K::Transform},
    {L::Navigation, "TVX_RotateTransform", 652, nullptr, K::Transform},
    {L::Navigation, "TVX_ScaleTransform", 633, nullptr, K::Transform},
    {L::Selection, "TVX_Picker", 1205, nullptr, K::Picker},
    {L::Selection, "TVX_BoxSelectionBrush", 865, nullptr, K::SelectionBrush},
    {L::Selection, "TVX_FreeHandSelectionBrush", 867, nullptr, K::SelectionBrush},
    {L::Selection, "TVX_BasicSelectionBrush_v4", 885, nullptr, K::SelectionBrushV4},
    {L::Selection, "TVX_TouchupSelectionBrush_v4", 1292, nullptr, K::SelectionBrushV4},
    {L::Selection, "TVX_EraserSelectionBrush_v4", 902, nullptr, K::SelectionBrushV4},
    {L::Deformation, "TVX_BulgeChisel", 0, "Bulge Chisel", K::Chisel},
    {L::Deformation, "TVX_ResurfaceChisel", 0, "Resurface Chisel", K::Chisel},
    {L::Deformation, "TVX_ContourChisel", 0, "Countour Chisel", K::Chisel},
    {L::Deformation, "TVX_TouchupChisel", 0, "Touchup Chisel", K::Chisel},
    {L::Deformation, "TVX_UnwarperChisel", 0, "Unwarp Chisel", K::Chisel},
    {L::Deformation, "TVX_Chisel_RavazIzize", 0, "RavazIzize Chisel", K::Chisel},
    {L::Deformation, nullptr, 0, nullptr, K::Deformer},
    {L::Deformation, "TVX_MoveInPlane", 73, nullptr, K::Deformer},
    {L::Deformation, "TVX_Rotate", 104, nullptr, K::Deformer},
    {L::Deformation, "TVX_Scale", 81, nullptr, K::Deformer},
    {L::Deformation, "TVX_Bulge", 71, nullptr, K::Deformer},
    {L::Deformation, "TVX_GeometricShaper", 122, nullptr, K::Deformer},
    {L::Deformation, "TVX_TouchupDeformer", 132, nullptr, K::Deformer},
    {L::Deformation, "TVX_Deformer_Unwarper", 0, "Unwarp Hammer", K::Deformer},
    {L::Utility, "TVX_WeldVertices", 83, nullptr, K::Utility},
    {L::Utility, "TVX_SubdivideObject", 0, "Subdivide Object", K::Utility},
    {L::Utility, "TVX_TileableTextureMaker", 0, "Tileable Texture Maker", K::Utility},
    {L::Utility, "TVX_PaintWizard", 910, nullptr, K::Utility},
    {L::Utility, "TVX_TileSetupTool", 1485, nullptr, K::TileSetup},
    {L::Utility, nullptr, 0, nullptr, K::Utility},
    {L::Utility, "TVX_Skinshift", 0, "Skinshift", K::Utility},
    {L::Paint, "TVX_ColorBrush", 871, nullptr, K::PaintBrush},
    {L::Paint, "TVX_CloneBrush", 411, nullptr, K::PaintBrush},
    {L::Paint, "TVX_RetouchBrush", 0, "Retouch Brush", K::PaintBrush},
    {L::Paint, "TVX_ColorCorrectionBrush", 0, "Color Adjustment Brush", K::PaintBrush},
    {L::Paint, "TVX_LightAdjustBrush", 1620, nullptr, K::PaintBrush},
    {L::Paint, "TVX_TouchupEtcBrush", 1622, nullptr, K::PaintBrush},
    {L::Paint, "TVX_CombinedGeometryBrush", 406, nullptr, K::PaintBrush},
    {L::Paint, "TVX_ConnectedLineBrush", 414, nullptr, K::PaintBrush},
    {L::Paint, "TVX_FloodFillBrush", 1000, nullptr, K::PaintBrush},
    {L::Paint, "TVX_BleedBrush", 1568, nullptr, K::PaintBrush},
    {L::Paint, "TVX_EraserBrush", 784, nullptr, K::PaintBrush},
    {L::Paint, nullptr, 0, nullptr, K::PaintBrush},
    {L::Paint, "TVX_ColorGrabberBrush", 900, nullptr, K::PaintBrush},
    {L::Paint, "TVX_TextureGrabberBrush", 898, nullptr, K::PaintBrush},
    {L::Paint, nullptr, 0, nullptr, K::PaintBrush},
    {L::Paint, "TVX_ProjectionBrush", 0, "Projection Brush", K::PaintBrush},
    {L::Paint, "TVX_TextureTransferBrush", 0, "Texture Transfer Brush", K::PaintBrush},
};

// Asked for each row with a class name that the sculpting factory did not answer.
KZMHook<TVX_Tool*(const char*)> factory{"tools/factory"};
// Asked first, and only for picker, selection, chisel and deformer rows.
KZMHook<TVX_Tool*(const char*)> sculptFactory{"tools/sculptFactory"};

// A selectable tool that is neither brush nor deformer (the picker).
class PickerBase : public TVX_Tool, public TVX_SelectableTool {};

// The tools whose classes live on this floor.
TVX_Tool* OwnFloorTool(const char* className)
{
    // Copied into a std::string so that == compares the text and not the pointers.
    const std::string name = className;
    if (name == "TVX_MoveView") return new TVX_MoveView;
    if (name == "TVX_ZoomView") return new TVX_ZoomView;
    if (name == "TVX_RotateView") return new TVX_RotateView;
    if (name == "TVX_MoveTransform") return new TVX_MoveTransform;
    if (name == "TVX_RotateTransform") return new TVX_RotateTransform;
    if (name == "TVX_ScaleTransform") return new TVX_ScaleTransform;
    // Every other name goes to the utility maker, whatever the row's kind; a null answer sends
    // TVX_CreateTool on to the family base.
    return TVX_CreateUtilityTool(className);
}

// Returns a new object on each call, which the caller must own. A new kind needs a case here, or
// its rows end up as a plain TVX_Tool.
TVX_Tool* FamilyBase(TVX_ToolKind kind)
{
    switch (kind) {
    case K::Navigator: return new TVX_Navigator;
    case K::Transform: return new TVX_Transform;
    case K::Picker: return new PickerBase;
    case K::SelectionBrush: return new TVX_SelectionBrush;
    case K::SelectionBrushV4: return new TVX_SelectionBrush_v4;
    case K::Chisel: return new TVX_Brush_V4;
    case K::Deformer: return new TVX_Deformer;
    case K::Utility: return new TVX_UtilityTool;
    case K::TileSetup: return new TVX_TileSetupTool;
    case K::PaintBrush: return new TVX_PaintBrushKind;
    }
    return new TVX_Tool;
}

}  // namespace tool_registry

// The count includes the separators, so a loop over the rows must expect a null class name. The
// table is static and the pointer stays valid for the whole run.
const TVX_ToolRegistryEntry* TVX_ToolRegistry(int& count)
{
    count = static_cast<int>(std::size(tool_registry::rows));
    return tool_registry::rows;
}

const char* TVX_ToolRegistryName(const TVX_ToolRegistryEntry& entry)
{
    // A nonzero text id wins over the literal: the TVX_BulgeChisel row has id 0 and gives "Bulge
    // Chisel", while the TVX_MoveView row looks up text 857. A separator has neither and gives an
    // empty string, never null.
    return entry.textId ? Lang.GetText(entry.textId) : (entry.name ? entry.name : "");
}

void TVX_AssignToolFactory(TVX_ToolFactory factory) { tool_registry::factory.Install(std::move(factory)); }

void TVX_AssignSculptToolFactory(TVX_ToolFactory factory)
{
    tool_registry::sculptFactory.Install(std::move(factory));
}

TVX_Tool* TVX_CreateRegisteredTool(const char* className) { return tool_registry::factory(className); }

// The result is null only for a separator, which AddToolToList accepts as such.
TVX_Tool* TVX_CreateTool(const TVX_ToolRegistryEntry& entry)
{
    if (!entry.className) return nullptr;
    TVX_Tool* tool = nullptr;
    switch (entry.kind) {
    case TVX_ToolKind::Picker:
    case TVX_ToolKind::SelectionBrush:
    case TVX_ToolKind::SelectionBrushV4:
    case TVX_ToolKind::Chisel:
    case TVX_ToolKind::Deformer: tool = tool_registry::sculptFactory(entry.className); break;
    default: break;
    }
    // Also reached by the sculpting kinds when their own factory gave null, so the general factory
    // can still supply them.
    if (!tool) tool = TVX_CreateRegisteredTool(entry.className);
    if (!tool) tool = tool_registry::OwnFloorTool(entry.className);
    if (!tool) {
        tool = tool_registry::FamilyBase(entry.kind);
        // Only the family base is named here, since one base class serves many rows; tools from
        // the makers above keep the name they came with. The "%s" keeps a percent sign in a
        // translated name from being read as a format.
        tool->SetName("%s", TVX_ToolRegistryName(entry));
    }
    return tool;
}
