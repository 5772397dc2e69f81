#pragma once
// The tools of the texture-transfer and paint set-up floor, for the tool
// manager's factory (TVX_AssignToolFactory): the weld tool
// (TVX_WeldVertices.h), the paint setup wizard (TVX_PaintWizard.h) and the
// texture transfer brush (TVX_TextureTransferBrush.h).
//
// Threads: the GUI thread.

class TVX_Tool;

// A new tool of the class named (owned by the caller); null for a class of another floor.
TVX_Tool* TVX_CreateTransferTool(const char* className);
