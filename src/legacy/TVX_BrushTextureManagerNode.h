#pragma once
// TVX_BrushTextureManagerNode: the legacy GL front end's picker of brush
// images or brush shapes: the library's folders as rows with a 32 x 32
// thumbnail per file (clicking one queues the pick command, 14006 images or
// 14005 shapes, or the load command 11001 / 11002 for the "___LoadTexture"
// entry), and for brush images the texture options underneath. The GL main
// window keeps two, hidden; the brush-library commands show and hide them
// and refresh 12022 rebuilds them.
//
// A library root that is gone leaves the picker empty; it is logged once
// (never a message box: the picker is rebuilt on every refresh, unseen).
//
// Threads: GUI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KZMEvent.h"
#include "glkit/TGui_Node.h"

class TVX_GL_Texture;
class TVX_ManagerNode;
class TVX_ToolManager;
class TVX_TreeGroup;

class TVX_BrushTextureManagerNode : public TGui_Node {
public:
    // `shapes`: the brush shape picker (inverted thumbnails, no options).
    TVX_BrushTextureManagerNode(TGui_Node* parent, TVX_ToolManager* tools, bool shapes);
    ~TVX_BrushTextureManagerNode() override;

    // Lays out and rebuilds the whole node.
    void Update();
    // Rebuilds the rows from the library root.
    void UpdateBrushLibrary();
    // Rows of a group, its sub-groups and its following siblings.
    void UpdateBrushLibraryRecurse(TVX_TreeGroup* group, int depth);

    TVX_ToolManager* toolManager = nullptr;  // not owned
    TGui_Node* header = nullptr;
    TVX_ManagerNode* list = nullptr;
    TGui_Node* options = nullptr;
    uint32_t libraryRootID = 0;   // the library's top group
    int pickCommand = -1;         // a thumbnail's click
    int loadCommand = -1;         // the "___LoadTexture" entry's click
    bool shapes = false;
    bool reportedMissingRoot = false;  // the missing root was logged

private:
    std::vector<std::unique_ptr<TVX_GL_Texture>> thumbnails;  // this build's, over the entries' maps
};

// Flips the collapsed flag of the event's owner and queues 12022; an owner
// that is gone shows the error box "Thingy == NULL" and returns false.
// Nothing refers to it: the library's folders toggle through the manager
// tree's ToggleCollapsedThingyCB, which does the same.
bool ToggleCollapsedImageGroupCB(KZMEvent* event);
