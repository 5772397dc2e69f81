#pragma once
// Three small tools of the "Utility Tools" list that work through a button
// of their parameter panel, or at the moment they are chosen, not through
// strokes in a viewport:
//   TVX_SubdivideObject      every selected object subdivided (the plain
//                            controller), smoothed if asked, and baked into
//                            a plain mesh (TVX_SubdivideObject.cpp);
//   TVX_TileableTextureMaker nine copies of the highlighted image map as a
//                            3 x 3 grid of flat tiles in front of the camera,
//                            so painting across their edges tiles the
//                            texture (TVX_TileableTextureMaker.cpp);
//   TVX_Skinshift            the entry point of the Skinshift wizard: hands
//                            the viewport back to the previous tool and
//                            opens the wizard (TVX_Skinshift.cpp).
//
// Threads: the GUI thread.

#include "tools/TVX_Tool.h"

class KZMEvent;

class TVX_SubdivideObject : public TVX_Tool {
public:
    // Named and hinted "Subdivide Object"; no hidden geometry, symmetry or
    // viewport input.
    TVX_SubdivideObject();
    ~TVX_SubdivideObject() override;
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    // Maximum Polygons, Smooth Vertices, Replace Original Object(s), Offset
    // subD in viewport, a separator and the button "Subdivide".
    void UpdateParameters() override;
    // The button: subdivides and bakes every object with selected vertices
    // that is not completely locked (the object manager's queue with flag
    // 1). Without one: the warning "Please select at least one object in the
    // viewport" and false. Replacing objects cannot be undone: it asks
    // first and empties the undo and redo lists. A new object beside the
    // selected one is undone as any edit (the object goes, the selected one
    // moves back). False when the event's button is not of this tool.
    static bool SubdivideObjectsCB(KZMEvent* event);

    float maxPolygons = 30000.0f;  // "Maximum Polygons": the levels' polygon limit
    bool smoothVertices = false;   // "Smooth Vertices": each new level smoothed
    bool replaceObject = false;    // "Replace Original Object(s)": the baked mesh replaces the object
    bool offsetInViewport = true;  // "Offset subD in viewport": the selected object moves aside when it stays
};

class TVX_TileableTextureMaker : public TVX_Tool {
public:
    // Named "Tileable Texture Maker".
    TVX_TileableTextureMaker();
    ~TVX_TileableTextureMaker() override;
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    // The button "Create Tileable Objects".
    void UpdateParameters() override;
    // The button: nine tiles ".tileable-0" to ".tileable-8" (made unique)
    // of the first highlighted image map. Without one: the warning "Please
    // highlight at least one map in the map manager." and false.
    static bool MakeTileableObjectsCB(KZMEvent* event);
};

class TVX_Skinshift : public TVX_Tool {
public:
    // Named and hinted "Skinshift".
    TVX_Skinshift();
    ~TVX_Skinshift() override;
    // The previous tool becomes current again and command 15011 opens the
    // Skinshift wizard.
    void OnActivate() override;
};

// The tools of this file by class name; null for another name.
TVX_Tool* TVX_CreateUtilityTool(const char* className);
