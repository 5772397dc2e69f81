#pragma once
// TVX_MaterialManager (eighteenth of the hub's managers): creates materials
// and assigns the selected polygons to them, deletes materials and renumbers
// the polygons, copies a material to the application's clipboard and pastes
// it into others, and edits the channels of the highlighted materials. The
// materials live in each mesh's material list (a polygon names its material
// by its place there); the manager owns only the display tree the manager
// panel lists them in ("Materials").
//
// "All objects" is every object of the object manager in tree order; the
// highlighted materials are those with the highlight set in all objects'
// meshes; a selection weight counts when it is above 0.299.
//
// Threads: the GUI thread.

#include <memory>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"

class TKZMMaterialMapSource;
class TVX_TopTreeGroup;

class TVX_MaterialManager : public virtual TVX_Manager, public TVX_HighlightTrees {
public:
    TVX_MaterialManager();
    ~TVX_MaterialManager() override;

    TVX_TopTreeGroup* GetMaterialTree() const { return MaterialTree.get(); }
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;

    // A new material (named `name`, or a free "New Material") in every object
    // with selected vertices, assigned to the polygons whose every vertex is
    // selected; warns (text 170) when no object has a selection.
    void CreateNewMaterial(const char* name);
    // The polygons selected in the object of the one highlighted material go to it.
    void AssignMaterialToSelection();
    // Removes the highlighted materials; their polygons go to the first
    // material that stays (a "default" one is made for an empty list).
    void DeleteMaterials();
    // The first highlighted material into the application's clipboard.
    void CopyMaterial();
    // The clipboard into every highlighted material, each keeping its name.
    void PasteMaterial();
    // Every highlighted channel of every material bound to `source` (cleared
    // for null). `quiet` skips the topology update, the refresh commands and
    // the question about transparency.
    void SetMaterialChannelMap(const char* channel, TKZMMaterialMapSource* source, bool quiet);
    void SetMaterialChannelStrength(const char* channel, float value);
    void SetMaterialChannelOffset(const char* channel, float value);
    // Asks for a colour for the channels among the utility manager's selected items.
    void ChangeMaterialChannelColor();

private:
    std::unique_ptr<TVX_TopTreeGroup> MaterialTree;  // lists the meshes' materials, owns none
};
