#pragma once
// TGui_ListBox: a scrollable column of one-line TGui_ListItem entries with
// one selected index; its click, double-click, right-click and mouse events
// are the templates of its items' events, refreshed at every layout, so a
// handler gets the item's position in the event's index and the item as
// dispatcher. TGui_DropDownBox: a caption, a value button showing the chosen
// entry and an arrow button; both buttons open a menu (a child of the root,
// referred to by id) whose items carry the choices' events.
//
// GUI thread only.

#include "glkit/TGui_Node.h"

class TGui_Button;
class TGui_DropDownBoxButton;
class TGui_Menu;
class TGui_MenuText;
class TGui_Text;

class TGui_ListBox : public TGui_Node {
public:
    explicit TGui_ListBox(TGui_Node* parent);
    void UpdateSize() override;

    class TGui_ListItem* AddItem(const char* text, int indentLevel);
    // A position outside the items selects none (-1).
    void SetIndex(int index);
    int GetItemCount() const;
    // Deletes the items; the selected index stays.
    void Clear();
    // Deletes the items; nothing selected.
    void EmptyItems();

    int selectedIndex = -1;
    float selectionColor[3] = {0, 0, 0.4f};
    bool rightClickSelects = false;
    bool itemsDraggable = false;      // items added afterwards are drag sources
    bool itemsAcceptDrops = false;    // items added afterwards copy the drop event
};

class TGui_ListItem : public TGui_Node {
public:
    explicit TGui_ListItem(TGui_Node* parent);

    // Outside a list box these raise an error (KZMThrowException).
    bool OnClick(int px, int py) override;
    bool OnRightClick(int px, int py) override;
    bool OnDoubleClick(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override { TGui_Node::OnMouse(button, state, px, py); }
    // Calls the drop event's callback at once with the text and the index.
    void DragDropReceive(const char* text, int px, int py) override;
    // The box's drag text, a space and the item's index.
    bool DragDropGetSendString(char* buffer, int size) override;
    void UpdateSize() override;
    void Draw() override;

    void SelectThisItem();
    TGui_ListBox* GetListBox() const;

    int indentLevel = 0;   // 16 pixels per level
    int itemIndex = -1;    // position among the box's children, set by its layout
    bool selected = false;
};

class TGui_DropDownBox : public TGui_Node {
public:
    explicit TGui_DropDownBox(TGui_Node* parent);
    ~TGui_DropDownBox() override;
    void UpdateSize() override;

    // A new choice owning `event`; null without a menu.
    TGui_MenuText* AddItem(const char* text, KZMEvent* event, const char* hint);
    TGui_Menu* GetMenu() const;
    void EmptyMenu();

    uint32_t menuID = 0;                     // the menu under the root
    TGui_Text* captionText = nullptr;        // child showing the box's name
    TGui_Button* valueButton = nullptr;      // child showing the choice
    TGui_DropDownBoxButton* dropButton = nullptr;  // child arrow
    int valueWidth = 50;
    bool captionAbove = false;
    bool itemsSetValue = true;               // a choice writes its text on the value button
};
