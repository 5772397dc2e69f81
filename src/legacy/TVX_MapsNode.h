#pragma once
// The legacy front end's image maps: TVX_MapsNode, a grid of 90 x 90
// thumbnail tiles (one TVX_MapNode per map of the map manager's tree), and
// TVX_NewMapWindow, the dialog that asks for the name and size of a new map
// or the new size of the highlighted maps. Both live under the GL main
// window for the whole run, covered by the viewports; the refresh commands
// rebuild the tiles and the maps commands fill the window, whose OK button
// queues the command that creates (13010) or resizes (13001) the maps.
//
// Tiles refer to their maps by id, so a tile whose map was deleted draws an
// empty square until the next rebuild.
//
// Threads: GUI thread only.

#include <cstdint>

#include "core/KZMEvent.h"
#include "glkit/TGui_Window.h"

class TGui_Button;
class TGui_EditText;
class TGui_Menu;
class TGui_TextAndGauge;
class TKZMImageMap;

// One tile: the map it shows, by id.
class TVX_MapNode : public TGui_Node {
public:
    TVX_MapNode(TGui_Node* parent, uint32_t mapID, uint32_t second);
    ~TVX_MapNode() override;
    void Draw() override;
    // The kit's click (queues ClickMapCB), then a maps-node refresh (12018).
    bool OnClick(int px, int py) override;
    // The kit's right click (queues RightClickMapCB), then a refresh.
    bool OnRightClick(int px, int py) override;

    uint32_t mapID = 0;
    uint32_t second = 0;            // always 0
};

class TVX_MapsNode : public TGui_Node {
public:
    explicit TVX_MapsNode(TGui_Node* parent);
    ~TVX_MapsNode() override;
    // Deletes the tiles and makes one per map of the map tree, in list order,
    // wrapping rows at the node's width; without maps a line of text.
    void Update();

    TGui_Menu* popupMenu = nullptr;  // on the master; its id rides in the tiles' right-click events
};

// A tile's click: selects its map in the map tree (Shift range, Alt toggle).
bool ClickMapCB(KZMEvent* event);
// A tile's (or the node's) right click: a click first unless the map is
// highlighted, then the main menus' maps submenu pops up at the node.
bool RightClickMapCB(KZMEvent* event);

class TVX_NewMapWindow : public TGui_Window {
public:
    explicit TVX_NewMapWindow(TGui_Node* parent);
    ~TVX_NewMapWindow() override;
    void OnUpdateContents() override {}
    // Refreshes the fields for the mode and returns at once: new-map mode
    // proposes a unique "New Map.PNG" of 2048 x 2048 with an OK queuing
    // 13010; resize mode proposes the map's size with an OK queuing 13001
    // (without a map: warning text 1541 and nothing shown).
    void Execute();

    TKZMImageMap* map = nullptr;        // the map to resize (not owned; set before Execute)
    int mode = 0;                       // 0 new map, 1 resize
    TGui_EditText* nameField = nullptr;     // child
    TGui_TextAndGauge* widthField = nullptr;  // child
    TGui_TextAndGauge* heightField = nullptr; // child
    TGui_Node* buttonRow = nullptr;         // child
    TGui_Button* okButton = nullptr;        // in the button row, rebuilt by Execute
};
