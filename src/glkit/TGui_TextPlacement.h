#pragma once
// Where a node's one-line caption starts inside it, by its textAlignment:
// the rule a node's text (menu rows too) and a button's caption share.
//
// Threads: any (it only reads the node).

class TGui_Node;

struct TGui_TextOrigin {
    int x = 0;  // node pixels from the left edge
    int y = 0;  // node pixels from the top, as DrawActualText takes it
};

// The start of a text `textWidth` pixels wide in `node`: textAlignment 1
// left, 2 right, 3 a title row at the top left, 4 that row 10 pixels further
// right, anything else centred. Left, right and title places stand inside
// the bevel and the margins; halves are truncated. The node's text shift is
// the caller's to add (a button caption takes none).
TGui_TextOrigin TGui_PlaceText(const TGui_Node& node, int textWidth);
