#pragma once
// TGui_CollapsiblePanel: a node with a header row holding its title and a
// small toggle button; the button folds the panel to its header (its
// children are then neither sized nor drawn) and unfolds it to its former
// height. TGui_Separator: a thin engraved line, horizontal or vertical,
// optionally interrupted by a caption (its name).
//
// GUI thread only.

#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"

class TGui_Text;
class TGui_CollapsiblePanelToggleButton;
class TGui_CollapsiblePanelTitleBar;

class TGui_CollapsiblePanel : public TGui_Node {
public:
    explicit TGui_CollapsiblePanel(TGui_Node* parent);

    bool CanCallOnDraw() override { return drawEvent != nullptr && !collapsed; }
    bool CanDrawChildren() override { return !collapsed; }
    void UpdateSize() override;
    void UpdateSize_SecondPass() override;
    void SetName(const char* name, bool update) override;
    void Draw() override;

    void Collapse();
    void Expand();
    bool IsCollapsed() const { return collapsed; }
    void AddTitleBar();
    void RemoveTitleBar();

    bool collapsed = false;
    int expandedHeight = 100;       // restored by Expand
    int headerHeight = 16;          // the children start this far down
    TGui_Text* titleText = nullptr;                  // a control
    TGui_CollapsiblePanelToggleButton* toggleButton = nullptr;  // a control
    TGui_CollapsiblePanelTitleBar* panelTitleBar = nullptr;     // a control, or null
};

class TGui_CollapsiblePanelToggleButton : public TGui_Button {
public:
    explicit TGui_CollapsiblePanelToggleButton(TGui_Node* parent);
    bool OnClick(int px, int py) override;
    void Draw() override;
    TGui_CollapsiblePanel* GetPanel() const;

    int placement = 1;  // 1 right end of the header, 2 left end, else left alone
};

class TGui_CollapsiblePanelTitleBar : public TGui_Node {
public:
    explicit TGui_CollapsiblePanelTitleBar(TGui_Node* parent) : TGui_Node(parent) {}
    void Draw() override;
};

class TGui_Separator : public TGui_Node {
public:
    explicit TGui_Separator(TGui_Node* parent);
    void UpdateSize_SecondPass() override;
    void Draw() override;

    bool vertical = false;
};
