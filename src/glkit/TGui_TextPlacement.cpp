/*
 * Turns a node's alignment, bevel, margins and heights into the point where its caption starts.
 */
#include "glkit/TGui_TextPlacement.h"

#include "glkit/TGui_Node.h"

TGui_TextOrigin TGui_PlaceText(const TGui_Node& node, int textWidth)
{
    const int inset = node.bevelWidth + node.marginX;
    // Negative when the text is taller than the node: height 10 with textHeight 14 gives -2.
    const int middle = (node.height - node.textHeight) / 2;
    const int titleRow = node.bevelWidth + node.marginY;
    switch (node.textAlignment) {
    case 1: return {inset, middle};
    case 2: return {node.width - textWidth - inset, middle};
    case 3: return {inset, titleRow};
    case 4: return {inset + 10, titleRow};
    default: return {(node.width - textWidth) / 2, middle};
    }
}
