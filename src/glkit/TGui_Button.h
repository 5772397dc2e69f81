#pragma once
// TGui_Button: the clickable widget of the kit (push, on/off or state
// button; caption or picture; optionally opening a pop-up menu), and the
// buttons derived from it: check boxes and radio buttons with their group,
// the close buttons of title bars and the menu bar, and the arrow of a
// drop-down box.
//
// A button reports clicks through the node's click and change events; an
// on/off button reads and writes its setting through liveBoolEvent. Its
// pop-up menu is referred to by id, never owned.
//
// GUI thread only.

#include "glkit/TGui_Node.h"

class TGui_Menu;

class TGui_Button : public TGui_Node {
public:
    explicit TGui_Button(TGui_Node* parent);

    bool OnClick(int px, int py) override;
    void OnEnter(int px, int py) override;
    void OnExit(int px, int py, TGui_Node* entered) override;
    void OnMouse(int button, int state, int px, int py) override;
    void UpdateSize() override;
    void Draw() override;
    void DrawName() override;

    void SetPopupMenu(TGui_Menu* menu);
    // The menu, or null (a stale id is reset).
    TGui_Menu* GetPopupMenu();
    // Opens the pop-up menu beside the button by `popupPlacement`.
    void DoPopupMenu();

    int buttonMode = 0;              // 0 push, 1 on/off, 2 state set by the program
    bool pressed = false;            // held down (push) or on (modes 1 and 2)
    bool exclusive = false;          // an on/off click turns the sibling buttons off first
    int* boundValue = nullptr;       // an on/off button mirrors this integer (not owned)
    uint32_t popupMenuID = 0;
    int popupMouseButton = 0;        // the button whose press opens the menu
    int popupPlacement = 0;          // 0 below ... 6 above, see DoPopupMenu
    bool popupOnHover = false;       // opens on enter, hides on leaving for elsewhere

protected:
    // The picture or surface and the bevel, without the caption.
    void DrawSurfaceOrPicture();
};

class TGui_CheckBox : public TGui_Button {
public:
    explicit TGui_CheckBox(TGui_Node* parent);
    bool OnClick(int px, int py) override;
    void UpdateSize() override;
    void Draw() override;
    void DrawName() override;

    int boxWidth = 12, boxHeight = 12;
};

class TGui_RadioButton : public TGui_CheckBox {
public:
    explicit TGui_RadioButton(TGui_Node* parent);
    bool OnClick(int px, int py) override;
};

class TGui_RadioGroup : public TGui_Node {
public:
    explicit TGui_RadioGroup(TGui_Node* parent);
    void UpdateSize() override;

    TGui_RadioButton* AddItem(const char* text, int);
    void SetIndex(int index);
    void SetLiveIndex(int* value);

    int* boundIndex = nullptr;   // mirrored integer (not owned)
    int selectedIndex = -1;      // position among the children; -1 none
};

class TGui_CloseButton : public TGui_Button {
public:
    explicit TGui_CloseButton(TGui_Node* parent) : TGui_Button(parent) {}
    bool OnClick(int px, int py) override;
};

class TGui_MenuBar_CloseButton : public TGui_Button {
public:
    explicit TGui_MenuBar_CloseButton(TGui_Node* parent);
    bool OnClick(int px, int py) override;
};

class TGui_MenuBar_MinimizeButton : public TGui_Button {
public:
    explicit TGui_MenuBar_MinimizeButton(TGui_Node* parent);
    bool OnClick(int px, int py) override;
};

class TGui_DropDownBoxButton : public TGui_Button {
public:
    explicit TGui_DropDownBoxButton(TGui_Node* parent);
    bool OnClick(int px, int py) override;
    void Draw() override;
};
