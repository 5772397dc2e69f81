#pragma once
// The legacy front end's tool choosers: the column of icon buttons (the
// mode-button node: the navigation, transformation, selection and paint or
// deformation tools' icons, the viewport buttons, "Utilities" and the brush
// buttons), the two tool-type tabs (paint and morph), and the tool-list
// menus with the callbacks that turn a chosen entry into a tool change.
//
// Everything refers to tools by id or by position in their list, so a
// rebuilt list leaves no dangling button. The callbacks find the widget root
// that owns them by the event's owner id.
//
// Threads: GUI thread only.

#include "core/KZMEvent.h"
#include "core/KZMList.h"
#include "glkit/TGui_Button.h"

class TGui_Master;
class TGui_Menu;
class TVX_ColorSelectionNode;
class TVX_MainMenus;
class TVX_Tool;
class TVX_ToolList;

// One tool's icon: shown pressed while its tool is current.
class TVX_ToolButton : public TGui_Button {
public:
    TVX_ToolButton(TGui_Node* parent, uint32_t toolID);
    ~TVX_ToolButton() override;
    void OnUpdateContents() override;

    uint32_t toolID = 0;
};

class TVX_ToolChoosers {
public:
    // Creates the mode-button node at (0, 0) and the tab strip under
    // `column`, fills both and the tool-list menus.
    TVX_ToolChoosers(TGui_Master* root, TGui_Node* column, TVX_MainMenus* menus);

    // Empties the mode-button node and fills it again for the current tool
    // lists and tool-type tab.
    void UpdateModeButtons();
    // The two tool-type tabs; the current one takes the strip's colour.
    void UpdateMainTabs();
    // The four tool-list menus and the maps list menu.
    void UpdateToolMenus();

    TGui_Master* root = nullptr;         // not owned
    TVX_MainMenus* menus = nullptr;      // not owned
    TGui_Node* modeButtons = nullptr;    // child of the root
    TGui_Node* tabStrip = nullptr;       // child of the column
    TGui_Button* brushThumbnailButton = nullptr;  // in the mode buttons; cleared at every rebuild
    TGui_Button* brushImageButton = nullptr;
    TVX_ColorSelectionNode* colorSelectionNode = nullptr;  // the brush colours, above the column's foot
};

// Adds an entry per tool of `list` (null entries skipped): the tool's name
// and hint, an event with `callback`, `owner` and the tool's position among
// the list's tools as command. Nothing for a null menu.
void UpdateToolListMenu(TGui_Menu* menu, KZMList<TVX_Tool*>* list, KZMEventFunc callback, TKZMThingy* owner);
// One tool button per tool of the list that has an icon, laid out in two
// columns from (x, y).
void CreateToolListIcons2(TVX_ToolList* list, TGui_Node* parent, int& x, int& y);
bool IsToolInList(KZMList<TVX_Tool*>* list, TVX_Tool* tool);

// Tool-selection callbacks: the tool's position is the event's command.
bool SelectBrushCB(KZMEvent* event);
bool SelectTransformCB(KZMEvent* event);
bool SelectMoreToolsCB(KZMEvent* event);
bool SelectPaintBrushCB(KZMEvent* event);
bool SelectNavigationToolsCB(KZMEvent* event);
bool SelectTransformToolsCB(KZMEvent* event);
// As SelectNavigationToolsCB, but choosing the current tool again queues
// 1031 (back to the previous tool). Nothing refers to it.
bool SelectNavigationToolsChangeToPreviousIfSameCB(KZMEvent* event);
