#pragma once
// The "Paint Setup Wizard" tool: prepares objects for painting in one click.
// For every object with unlocked, visible polygons it lays out new texture
// coordinates for the selected polygons (automatic UV mapping,
// TVX_AutoUVMap.h) or keeps the layout, creates a new image map for each
// chosen channel, filled with its starting colour, and binds it to that
// channel of every material the selection covers completely. Its "Execute"
// button runs it (CommandCB); while "Display UV Mapping" is on, the tool
// draws the current texture layout over the current viewport.
//
// Undo: the run empties the undo and redo lists just before it changes the
// first object (older steps no longer fit the new layout), then records its
// own changes as one action "Paint Setup Wizard": the new maps, the
// bindings, and the texture layout it replaced, which the tool keeps and
// swaps back in when the action is undone or redone.
//
// Maps are made, each with a checked allocation, before the object is
// changed: a map that cannot be made stops the run with a message and
// leaves the object as it was.
//
// Threads: the GUI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "scene/TVX_ModelerParameterDescription.h"
#include "tools/TVX_ToolKinds.h"
#include "transfer/TVX_AutoUVMap.h"

class KZMEvent;
class TKZMMaterialMapSource;

// One run of the wizard on one mesh, kept so that it can be run again
// (command 2 of the wizard's callback, the event's owner naming it): the
// mesh's id and the selection type of the run (meshID and applicationValue
// of the base), the switches from auto-UV to the grid, and the map size.
class TVX_PaintWizardParameterDescription : public TVX_ModelerParameterDescription {
public:
    TVX_PaintWizardParameterDescription();

    bool autoUV = false;
    bool clearMaps = false;
    bool colorMap = false;
    bool bumpMap = false;
    bool transparencyMap = false;
    bool displacementMap = false;
    bool specularMap = false;
    bool ambientMap = false;
    bool makeGrid = false;
    int mapWidth = 0;
    int mapHeight = 0;
};

class TVX_PaintWizard : public TVX_UtilityTool {
public:
    TVX_PaintWizard();
    ~TVX_PaintWizard() override;

    void UpdateParameters() override;
    // True only with the UV display on and `viewport` the current viewport.
    bool DoCallOnDraw(TVX_Viewport* viewport) override;
    // The base's drawing, then the texture layout of the selected (or all
    // visible) polygons over the unit square.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // A texture layout the run replaced comes back (and the run's own goes
    // into keeping for the redo).
    void OnUndo(TVX_Undo_Node* record) override;

    // The tool's command callback: command 1 is "Execute" (the event's owner
    // id names the button's parameter); command 2 runs the wizard again as a
    // description records it (the event's owner id names the description).
    // False when the button or its tool is gone or the user cancels, true
    // otherwise.
    static bool CommandCB(KZMEvent* event);
    // Command 2: the description's switches and map size become the tool's,
    // the selection type is the description's, and its mesh is set up
    // without a question. Nothing happens without the description, the
    // tool or the mesh.
    static void Replay(uint32_t descriptionID);
    // Runs the wizard over every object as "Execute" does, after the
    // confirmation (false when cancelled).
    bool Execute();
    // Sets up the target mesh with the current settings. False when the map
    // size is not 1 to TVX_MAX_TEXTURE_SIZE texels a side after rounding, or
    // a map could not be made (the message was shown, the mesh is
    // unchanged): the run stops.
    bool PerformWizardry();
    // The map source gets a name no map uses yet, made from `wanted`.
    static void AssignUniqueNameToMap(TKZMMaterialMapSource* source, const char* wanted);
    // The colour grid of "Make Grid in Color Map" into w x h pixels of 3 bytes.
    static void DrawColorGrid(unsigned char* pixels, int w, int h);

    // Switches and sizes, in the order the parameter list shows them.
    bool autoUV = true;
    bool clearMaps = false;
    bool colorMap = true;
    bool bumpMap = false;
    bool transparencyMap = false;
    bool displacementMap = false;
    bool specularMap = false;
    bool ambientMap = false;
    bool makeGrid = false;
    bool displayUV = false;
    float width;             // as the parameters edit it
    float height;
    int mapWidth;            // rounded from width and height at every run
    int mapHeight;
    int setUpCount = 0;      // objects set up in the current run
    TVX_Mesh* targetMesh = nullptr;  // not owned: the mesh being set up

private:
    // Once per run, before the first change: the lists emptied and the action's header recorded.
    void BeginChange();
    bool changeBegun = false;
    bool packingFailed = false;
    // Per mesh id: the layout the last run replaced (or, after an undo, the one it made).
    std::map<uint32_t, TVX_TextureLayout> keptLayouts;
};
