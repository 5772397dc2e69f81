#pragma once
// TGui_Text: a one-line label (its name), left-aligned, no surface.
// TGui_EditText: a label and an edit field side by side; its own name is
// the label's text.
//
// GUI thread only.

#include "glkit/TGui_Node.h"

class TGui_EditField;

class TGui_Text : public TGui_Node {
public:
    explicit TGui_Text(TGui_Node* parent);
    // With autoSize: as wide as the name plus margins, one text line high.
    void UpdateSize() override;
};

class TGui_EditText : public TGui_Node {
public:
    explicit TGui_EditText(TGui_Node* parent);
    void UpdateSize() override;

    int labelWidth = 60;
    TGui_Text* label = nullptr;       // child
    TGui_EditField* field = nullptr;  // child
};
