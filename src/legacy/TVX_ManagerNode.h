#pragma once
// TVX_ManagerNode: the legacy GL front end's indented list of rows, the base
// of its object manager tree and of the brush library pickers. Rows
// (TVX_ManagerListItem) carry a caption, an optional collapse button and
// dotted tree guides; the list is emptied and filled anew on every rebuild,
// never patched. Rows refer to scene items through the events they carry
// (ids), so a row that outlives its item does nothing harmful.
//
// Threads: GUI thread only.

#include <cstdint>

#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"
#include "glkit/TGui_Window.h"

class TGui_Menu;
class TGui_Text;
class TKZMMaterial;
class TVX_Object;
class TVX_Thingy;
class TVX_TreeGroup;

// The colour of highlighted rows (yellow).
extern float MultiSelectedItemColor[3];

// A row's expand / collapse button: a triangle (style 0), or the folder
// graphics after MakeForFolder (open while expanded).
class TVX_ManagerListItemCollapseButton : public TGui_Button {
public:
    explicit TVX_ManagerListItemCollapseButton(TGui_Node* parent);
    void Draw() override;
    void MakeForFolder();

    bool collapsed = false;
    int style = 0;  // 0 triangle, 1 "+" / "-" text
};

// A dotted tree guide beside a row's caption (an elbow at the row's own level).
class TGui_TreeGuideNode : public TGui_Node {
public:
    explicit TGui_TreeGuideNode(TGui_Node* parent);
    void OnUpdateContents() override;  // as high as its row
    void Draw() override;

    bool isElbow = false;
};

class TVX_ManagerListItem : public TGui_Node {
public:
    explicit TVX_ManagerListItem(TGui_Node* parent);
    TVX_ManagerListItemCollapseButton* CreateCollapseButton(bool collapsed);

    TVX_Thingy* item = nullptr;        // not owned; set for item rows
    TVX_TreeGroup* group = nullptr;    // not owned; set for group rows
    TGui_Text* text = nullptr;         // the caption (child)
    int depth = 0;
    TVX_ManagerListItemCollapseButton* collapseButton = nullptr;  // child or null
};

class TVX_ManagerNode : public TGui_Node {
public:
    // Throws (KZMThrowException) when the node is under no master.
    explicit TVX_ManagerNode(TGui_Node* parent);

    void UpdateSize() override;
    // Empties the list.
    virtual void Update();

    // A new last row: caption at 12 x depth pixels (after the button when it
    // has one), guides when asked, a collapse button showing `collapsed`
    // whose click runs `buttonCallback` with `buttonOwnerId`. Every second
    // row's surface colours are 10% darker; rows draw no surface unless
    // highlighted. The fourth argument is not read.
    TVX_ManagerListItem* CreateNewListItem(bool showGuides, const char* caption, int depth, bool unused,
                                           bool hasButton, bool collapsed, KZMEventFunc buttonCallback,
                                           uint32_t buttonOwnerId);
    // The material editor's channel table as rows at depth + 4 (20 high,
    // no guides), without its "Offset" heading, offering the mesh's own
    // material maps. Nothing calls it: the material rows open the editor.
    void AddMaterialProperties(TKZMMaterial* material, TVX_Object* object, int depth);
    // The popup menu created on the master (the rows' right clicks name it).
    TGui_Menu* GetPopupMenu() const;

    int rowCount = 0;             // rows since the last rebuild; its parity shades them
    uint32_t popupMenuID = 0;     // the menu, kept by id (the master owns it)
    TGui_Node* listNode = nullptr;  // child holding the rows
};

// A window "Manager" holding one manager node, which fills it; its title
// bar has no close button. Nothing creates it: the object manager node
// lives in the main window's side panel.
class TVX_ManagerWindow : public TGui_Window {
public:
    explicit TVX_ManagerWindow(TGui_Node* parent);
    void UpdateSize_SecondPass() override;
    // Rebuilds the node's list.
    void Update();

    TVX_ManagerNode* managerNode = nullptr;  // child
};

// Highlights a row: its surface drawn in MultiSelectedItemColor, unscaled.
void TVX_HighlightManagerRow(TGui_Node* row);
