#pragma once
// The sculpting tools the tool manager lists under "Deformation Tools",
// made by class name. TVX_InstallSculptingServices hands this to the tool
// registry as the maker of the chisel and deformer rows.
//
// Threads: the GUI thread.

class TVX_Tool;

// A new tool of the class (the caller owns it); null for a class that is not
// a sculpting tool.
TVX_Tool* TVX_CreateSculptTool(const char* className);
