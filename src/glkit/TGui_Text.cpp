/*
 * Builds and lays out the two text widgets: the label takes its size from its own name and text
 * height, while the pair hands its name and width down to its two children in UpdateSize.
 */
#include "glkit/TGui_Text.h"

#include <algorithm>

#include "glkit/TGui_EditField.h"

TGui_Text::TGui_Text(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    drawSurface = false;
    bevelWidth = 0;
    autoSize = true;
    textAlignment = 1;
    height = textHeight + textRaise;
}

void TGui_Text::UpdateSize()
{
    if (!autoSize) return;
    width = nameWidth;
    height = textHeight + textRaise;
}

TGui_EditText::TGui_EditText(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    label = new TGui_Text(this);
    label->autoSize = false;
    label->width = labelWidth;
    label->drawSurface = false;
    label->bevelWidth = 0;
    field = new TGui_EditField(this);
    field->autoSize = false;
    showName = false;
    drawSurface = false;
    bevelWidth = 0;
    autoSize = true;
}

void TGui_EditText::UpdateSize()
{
    label->SetName(GetName(), true);
    label->x = 0;
    label->y = marginY;
    label->width = labelWidth;
    field->x = 2 * marginX + label->width;
    field->y = 0;
    // The field gets what the label leaves, less one pixel and at least 5: width 200, labelWidth
    // 60 and marginX 4 give 131.
    field->width = std::max(width - field->x - 1, 5);
    height = field->height;
}
