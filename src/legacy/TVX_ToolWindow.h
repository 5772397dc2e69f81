#pragma once
// The legacy front end's tool window: the current tool's chooser and one
// widget per entry of its parameter list (AddToolParametersToNode), then
// the collapsible option panels (brush control, paint channels, mirror and
// symmetry, tablet, mouse wheel). Rebuilt from scratch by the tool refresh
// (12015); covered by the viewports, yet every control is bound to the same
// live setting or command as the menu frame's panels, by id.
//
// Threads: GUI thread only.

#include "glkit/TGui_Node.h"

class KZMEvent;

class TGui_CollapsiblePanel;

class TVX_ToolWindow : public TGui_Node {
public:
    // An unnamed node 230 x 500 of fixed size that stacks its children.
    explicit TVX_ToolWindow(TGui_Node* parent);
    ~TVX_ToolWindow() override;
    // Deletes every child.
    void UpdateTool();
    // Queues the tool interface refresh (12015).
    static void PostUpdate();
};

// Empties `node` and fills it for the tool manager's current tool: the tool
// chooser, a widget per parameter and, with `withOptionPanels`, the option
// panels. Nothing without a current tool.
void AddToolParametersToNode(TGui_Node* node, bool withOptionPanels);

// The option panels, each built under `node` (see the .cpp for their lines).
void SetupSelectionPanel(TGui_Node* node);
void SetupCullingPanel(TGui_Node* node);
void SetupPaintPanel(TGui_Node* node);
void SetupSymmetricOptions(TGui_Node* node);
void SetupTabletPanel(TGui_Node* node);
void SetupMouseWheelPanel(TGui_Node* node);
// An empty panel captioned with text 526 (hint 527) while a tool is
// current; nothing builds it among the option panels.
void SetupPaintQualityPanel(TGui_Node* node);

// The selection brushes' make-symmetric buttons: command 0 copies the
// selection from right to left, 1 from left to right, on every object that
// takes part (one undo step, the views redrawn). False when none does.
bool SymmetricSelectionCB(KZMEvent* event);
