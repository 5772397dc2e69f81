#pragma once
// The tools of this floor, made by class name: the selection tools the tool
// manager lists under "Selection Tools" and the sculpting tools it lists
// under "Deformation Tools". TVX_InstallSculptingServices hands this to the
// tool registry as the maker of the selection, chisel and deformer rows.
//
// Threads: the GUI thread.

class TVX_Tool;

// A new tool of the class (the caller owns it); null for a class that is not
// a tool of this floor.
TVX_Tool* TVX_CreateSculptTool(const char* className);
