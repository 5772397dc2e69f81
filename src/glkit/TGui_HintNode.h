#pragma once
// TGui_HintNode: the box that shows a node's hint: a semi-transparent panel
// with an optional picture on the left and the hint text word-wrapped on the
// right, then an empty line and the root's close-hint message. The first
// line of a hint is its bold title (the hint format of TGui_Node::SetHint).
//
// GUI thread only.

#include "glkit/TGui_Node.h"

class TGui_HintNode : public TGui_Node {
public:
    explicit TGui_HintNode(TGui_Node* parent);

    void UpdateSize_SecondPass() override;
    void Draw() override;

    // Shows `text` as the hint of `node` (may be null); an empty text hides
    // a floating box.
    void PrintHint(TGui_Node* node, const char* text);
    void AddHintText(const char* line);

    TGui_Node* pictureNode = nullptr;  // child showing the hint picture
    TGui_Node* textColumn = nullptr;   // child holding one text per line
    // Placed beside the node, raised, hidden by an empty hint; when false it
    // sits at (0, 0) of its parent and keeps its height.
    bool floating = true;
};

// The reverse of the hint format (first line's tags removed).
void RevertFormatToOldHintType(const char* in, char* out);
