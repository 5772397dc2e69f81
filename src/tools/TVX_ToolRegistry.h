#pragma once
// The registry of the tools the tool manager creates: 46 tools in five named
// lists, with separators, in the order the menus show them, and the factory
// through which the floors above supply the members of the tool families.
//
// Threads: the GUI thread.

#include <functional>

class TVX_Tool;

// The lists of the tool manager, in the order Initialize fills them.
enum class TVX_ToolListId : int { Navigation, Selection, Deformation, Utility, Paint };

// The family base a tool falls back to while its own class is not built.
enum class TVX_ToolKind : int {
    Navigator,
    Transform,
    Picker,            // a plain selectable tool
    SelectionBrush,    // TVX_SelectionBrush
    SelectionBrushV4,  // TVX_SelectionBrush_v4
    Chisel,            // TVX_Brush_V4
    Deformer,
    Utility,
    TileSetup,
    PaintBrush,        // TVX_PaintBrushKind
};

struct TVX_ToolRegistryEntry {
    TVX_ToolListId list;
    const char* className;  // null for a separator
    int textId;             // the name's language text; 0 when the name is literal
    const char* name;       // the literal name (textId 0)
    TVX_ToolKind kind;
};

// The 52 rows (46 tools and 6 separators) in creation order.
const TVX_ToolRegistryEntry* TVX_ToolRegistry(int& count);
// The tool's name: the language text, else the literal.
const char* TVX_ToolRegistryName(const TVX_ToolRegistryEntry& entry);

// Builds the tool of a class by its class name ("TVX_Picker"); null leaves
// the tool manager to create the family base. The composition root installs
// one function that asks the floors of the tool families in turn. A hook:
// reset between tests.
using TVX_ToolFactory = std::function<TVX_Tool*(const char* className)>;
void TVX_AssignToolFactory(TVX_ToolFactory factory);
TVX_Tool* TVX_CreateRegisteredTool(const char* className);
// The maker of the selection, chisel and deformer rows (the sculpting floor
// installs it through TVX_InstallSculptingServices); without it, or when it
// answers null, those rows get their family base. A hook: reset between tests.
void TVX_AssignSculptToolFactory(TVX_ToolFactory factory);
// The registry row's tool: the factory's, else the family base under the row's name.
TVX_Tool* TVX_CreateTool(const TVX_ToolRegistryEntry& entry);
