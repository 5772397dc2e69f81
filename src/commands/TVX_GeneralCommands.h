#pragma once
// The tree moves of the general commands (drag and drop in the manager
// trees) and the collapsed flags of the legacy option panels.
//
// Threads: GUI thread only.

class KZMEvent;
class TVX_Thingy;
class TVX_TreeGroup;
class TVX_TopTreeGroup;

// Moves the dragged item and every multi-selected entry of the tree that no
// moved group already carries into `targetGroup`: groups as its last child
// (never into themselves), items into its list before the target item (after
// it when the event's y lies in the lower half of the widget's `widgetHeight`;
// union trees never put an item before the first entry of their top group).
// Nothing when targetGroup is null. Ends by queuing 12022.
void ProcessDragDropWithMultiSelect(TVX_TopTreeGroup* tree, TVX_Thingy* dragged, TVX_Thingy* targetItem,
                                    TVX_TreeGroup* targetGroup, KZMEvent* event, int widgetHeight, bool unionTree);
// Moves the entry shown at row `from` of the displayed tree onto row `to`;
// true when something moved.
bool ProcessDragDropThingyNode(TVX_TreeGroup* tree, int from, int to);

// The legacy option panels' collapsed flags (the panels read them).
struct TVX_OptionPanelFlags {
    bool culling = false;
    bool tablet = false;
    bool paint = false;
    bool mouseWheel = false;
    bool unused = false;  // toggled by 1020; no panel reads it
    bool symmetryOptions = false;
};
TVX_OptionPanelFlags& TVX_OptionPanels();
