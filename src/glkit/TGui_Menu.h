#pragma once
// Menus: TGui_Menu is a hidden list of TGui_MenuText items that Popup opens
// at a position in root coordinates (so a pop-up menu is a child of the
// root); an item is a button whose click queues its event and closes the
// open menus. TGui_MenuBar is a row of menu buttons across the top of a root.
//
// Menus are referred to by id (a button's pop-up menu, a sub-menu's parent
// menu), so a deleted menu is simply no menu.
//
// GUI thread only.

#include <memory>

#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"

class TGui_Text;
class TGui_MenuText;
class TGui_MenuBar_CloseButton;
class TGui_MenuBar_MinimizeButton;

class TGui_Menu : public TGui_Node {
public:
    explicit TGui_Menu(TGui_Node* parent);

    bool OnClick(int px, int py) override { return TGui_Node::OnClick(px, py); }
    // Scrolls a menu cut to the root's height while the pointer rests near an edge.
    void OnIdle() override;
    void OnExit(int px, int py, TGui_Node* entered) override;
    void UpdateSize() override;
    // Queues the pop-up event.
    virtual void OnPopup();

    // Appends an item (owning `event`); an underlined letter becomes its hot
    // key; "-" is a separator.
    TGui_MenuText* AddTextItem(const char* text, KZMEvent* event, const char* hint);
    // Opens the menu at (px, py) in root coordinates for `owner`, inside the
    // root, closing the menus that are not its parents.
    void Popup(TGui_Node* owner, int px, int py);

    float minWidth = 100;
    float minHeight = 20;
    bool closeOnExit = false;
    uint32_t parentMenuID = 0;       // the menu this one is a sub-menu of
    int contentHeight = 0;           // height of the whole item column
    TGui_Node* popupOwner = nullptr; // the node it was last opened for (not owned, compared only)
    std::unique_ptr<KZMEvent> popupEvent;  // queued at every Popup
};

class TGui_MenuText : public TGui_Button {
public:
    explicit TGui_MenuText(TGui_Node* parent);

    bool CloseMenusOnClick() override;
    void OnEnter(int px, int py) override;
    void OnExit(int px, int py, TGui_Node* entered) override;
    void OnMouse(int button, int state, int px, int py) override;
    bool OnSpecialKeyPress(int key) override;
    void UpdateSize() override;
    void SetName(const char* name, bool update) override;
    void Hide() override;
    void Draw() override;

    TGui_Text* rightLabel = nullptr;  // child kept at the right edge
    bool highlighted = false;          // the pointer is over it
    bool showCheckMark = false;        // a mark while pressed
};

class TGui_MenuBar : public TGui_Node {
public:
    explicit TGui_MenuBar(TGui_Node* parent);
    void UpdateSize() override;
    void Draw() override;
    void CreateCloseButton();
    void CreateMinimizeButton();

    TGui_MenuBar_MinimizeButton* minimizeButton = nullptr;  // child or null
    TGui_MenuBar_CloseButton* closeButton = nullptr;        // child or null
};
