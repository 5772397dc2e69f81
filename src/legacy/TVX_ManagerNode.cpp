/*
 * Builds and draws an indented list of rows with dotted guide lines and expand buttons. A rebuild
 * starts with Update, which empties the list and restarts the row count; CreateNewListItem then
 * appends rows in display order, since the count picks their shading and each elbow looks at the
 * row after it. UpdateSize fits the list's height to its rows. The collapsed state affects just
 * the look of a row here: a click runs the caller's callback, and leaving out child rows is up to
 * whoever fills the list.
 */
#include "legacy/TVX_ManagerNode.h"

#include <algorithm>
#include <memory>

#include "core/KZMErrors.h"
#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "legacy/TVX_LegacyWidgets.h"

float MultiSelectedItemColor[3] = {1.0f, 1.0f, 0.0f};

namespace manager_node {

constexpr int kIndent = 12;  // pixels per depth level
constexpr int kRowHeight = 16;

}  // namespace manager_node

// --- Collapse button ---

TVX_ManagerListItemCollapseButton::TVX_ManagerListItemCollapseButton(TGui_Node* parent) : TGui_Button(parent)
{
    TGui_Node::SetName("", false);
    width = height = 12;
    autoSize = false;
}

// Widens the button from 12 to 16 pixels. CreateNewListItem places the caption from the width the
// button has at that moment, so a later call here does not move the caption.
void TVX_ManagerListItemCollapseButton::MakeForFolder()
{
    SetGraphic(TVX_GL_GetTextureFromList("SmallFileFolderOpen"));
    SetAltGraphic(TVX_GL_GetTextureFromList("SmallFileFolderClose"));
    drawSurface = false;
    buttonMode = 2;
    width = 16;
    bevelWidth = 0;
}

void TVX_ManagerListItemCollapseButton::Draw()
{
    // The pressed look is derived from the collapsed flag at each draw, so changing the flag is
    // enough.
    pressed = collapsed;
    // One graphic id is enough to select picture mode. It returns even when the picture is missing
    // or cannot be bound, so the triangle is never a fallback.
    if (graphicID || altGraphicID) {
        TVX_GL_Texture* picture = collapsed ? GetAltGraphic() : GetGraphic();
        TGui_Painter& painter = TGui_GetPainter();
        if (picture && painter.BindTexture(picture)) {
            SetColor(1, 1, 1, true);
            DrawRectangle(0, 0, width, height, false, picture);
            painter.UnbindTexture(picture);
        }
        return;
    }
    TGui_Button::Draw();
    const int inset = std::max(0, bevelWidth);
    if (style == 0) {
        SetColor(textColor);
        if (collapsed)
            DrawLeftRightTriangle(0, 0, width, height, false, inset + 2);
        else
            DrawUpDownTriangle(0, 0, width, height, false, inset + 2);
    } else {
        DrawTextColored(collapsed ? "[b]+[/b]" : "[b]-[/b]", textColor);
    }
}

// --- Tree guide ---

TGui_TreeGuideNode::TGui_TreeGuideNode(TGui_Node* parent) : TGui_Node(parent)
{
    width = 12;
    height = parent ? parent->height : 12;
    bevelWidth = 0;
    drawSurface = false;
    showName = false;
    hintFromParent = true;
}

void TGui_TreeGuideNode::OnUpdateContents()
{
    if (parent) height = parent->height;
}

void TGui_TreeGuideNode::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    SetColor(textColor);
    painter.Enable(TGui_Capability::LineStipple, true);
    // The pattern 0x5555 has alternate bits set, which gives one pixel on, one off.
    painter.LineStipple(1, 0x5555);
    painter.Begin(TGui_Primitive::Lines);
    if (!isElbow) {
        painter.Vertex(6, 0);
        painter.Vertex(6, static_cast<float>(height));
    } else {
        auto* row = dynamic_cast<TVX_ManagerListItem*>(parent);
        auto* next = row ? dynamic_cast<TVX_ManagerListItem*>(row->nextSibling) : nullptr;
        // The line runs on when the next row is at the same depth or deeper. For a row at depth 2,
        // a next row at depth 3 gives a full-height line; one at depth 1, or no next row, stops it
        // at y 6, where the horizontal arm starts.
        const bool continues = row && next && next->depth >= row->depth;
        painter.Vertex(6, 0);
        painter.Vertex(6, continues ? static_cast<float>(height) : 6.0f);
        painter.Vertex(6, 6);
        painter.Vertex(static_cast<float>(width), 6);
    }
    painter.End();
    // Stippling is switched off again so that lines drawn afterwards are not dotted.
    painter.Enable(TGui_Capability::LineStipple, false);
}

// --- Row ---

TVX_ManagerListItem::TVX_ManagerListItem(TGui_Node* parent) : TGui_Node(parent)
{
    height = manager_node::kRowHeight;
    for (int i = 0; i < 3; ++i) backgroundColor[i] = KZMglutWigits_DefaultLightBackgroundColor[i];
    drawSurface = true;
    bevelWidth = 0;
    showName = false;
}

TVX_ManagerListItemCollapseButton* TVX_ManagerListItem::CreateCollapseButton(bool isCollapsed)
{
    collapseButton = new TVX_ManagerListItemCollapseButton(this);
    collapseButton->SetHint("%s", TVX_LegacyText(893));
    collapseButton->collapsed = isCollapsed;
    return collapseButton;
}

// Call it after CreateNewListItem, which turns the row's surface off. The row's shaded colour is
// overwritten, not saved.
void TVX_HighlightManagerRow(TGui_Node* row)
{
    row->drawSurface = true;
    row->applyBrightness = false;
    for (int i = 0; i < 3; ++i) row->backgroundColor[i] = MultiSelectedItemColor[i];
}

// --- Node ---

TVX_ManagerNode::TVX_ManagerNode(TGui_Node* parent) : TGui_Node(parent)
{
    TGui_Node::SetName("", false);
    width = 230;
    height = 300;
    listNode = new TGui_Node(this);
    listNode->autoPositionChildren = true;
    listNode->marginX = listNode->marginY = 1;
    listNode->bevelWidth = 0;
    listNode->showName = false;
    listNode->y = 0;
    listNode->width = width;
    listNode->height = height;
    TGui_Master* master = GetMaster();
    if (!master) KZMThrowException("Master == NULL in TVX_ManagerNode::TVX_ManagerNode()");
    popupMenuID = static_cast<TGui_Node*>(master)->AddMenu()->GetID();
}

TGui_Menu* TVX_ManagerNode::GetPopupMenu() const { return popupMenuID ? GetThingyFromID<TGui_Menu>(popupMenuID) : nullptr; }

void TVX_ManagerNode::Update()
{
    // Resetting the count with the list makes the first new row an unshaded one again.
    listNode->Empty();
    rowCount = 0;
}

void TVX_ManagerNode::UpdateSize()
{
    TGui_Node::UpdateSize();
    listNode->width = width - listNode->x - marginX;
    listNode->UpdateSize();
    // The rows are laid out before their lowest edge is measured. The height follows the content,
    // so it can exceed this node's own, and an empty list gets 0.
    int bottom = 0;
    for (TGui_Node* row = listNode->firstChild; row; row = row->nextSibling) bottom = std::max(bottom, row->y + row->height);
    listNode->height = bottom;
}

TVX_ManagerListItem* TVX_ManagerNode::CreateNewListItem(bool showGuides, const char* caption, int depth, bool,
                                                        bool hasButton, bool collapsed, KZMEventFunc buttonCallback,
                                                        uint32_t buttonOwnerId)
{
    using namespace manager_node;
    // At depth 2 this is 24: a button sits at 24 and the caption at 36, or the caption at 24
    // without a button.
    const int e = kIndent * depth;
    auto* row = new TVX_ManagerListItem(listNode);
    if (const char* hint = listNode->GetHint(); hint && *hint) row->SetHint("%s", hint);
    row->depth = depth;
    row->drawSurface = false;
    if (rowCount % 2 == 1)
        for (int i = 0; i < 3; ++i) {
            row->backgroundColor[i] *= 0.9f;
            row->backgroundColorB[i] *= 0.9f;
        }
    int captionX = e;
    if (hasButton) {
        TVX_ManagerListItemCollapseButton* button = row->CreateCollapseButton(collapsed);
        button->clickOnPress = row->clickOnPress;
        button->x = e;
        button->y = 0;
        button->clickEvent = std::make_unique<KZMEvent>(buttonCallback, buttonOwnerId, -1);
        captionX += button->width;
    }
    row->text = row->AddText(caption ? caption : "", captionX, 0, nullptr);
    row->text->passThrough = true;
    if (showGuides) {
        auto* elbow = new TGui_TreeGuideNode(row);
        elbow->isElbow = true;
        elbow->x = e - kIndent;
        // One vertical guide per outer level. At depth 3 the elbow is at 24 and this loop adds
        // guides at 12 and 0; at depth 1 it adds none.
        for (int n = depth - 2, x = e - 2 * kIndent; n >= 0; --n, x -= kIndent) (new TGui_TreeGuideNode(row))->x = x;
        // An expanded row gets a line under its button, at the same x as the elbows of rows one
        // level deeper, so the two join up. It is linked as first child, ahead of the button.
        if (hasButton && !collapsed) {
            auto* below = new TGui_TreeGuideNode(row);
            below->x = e;
            row->LinkChildFirst(below);
        }
    }
    row->width = listNode->width;
    ++rowCount;
    return row;
}

TVX_ManagerWindow::TVX_ManagerWindow(TGui_Node* parent) : TGui_Window(parent)
{
    SetName(Lang.GetText(883), false);
    SetHint("%s", Lang.GetText(884));
    if (titleBar) {
        titleBar->SetName(Lang.GetText(883), false);
        if (titleBar->closeButton) titleBar->closeButton->Hide();
    }
    managerNode = new TVX_ManagerNode(this);
}

void TVX_ManagerWindow::UpdateSize_SecondPass()
{
    // The node gets the window's size before the base pass, which then works with the new values.
    managerNode->width = width;
    managerNode->height = height;
    TGui_Window::UpdateSize_SecondPass();
}

// The call is virtual, but the node created above is a plain TVX_ManagerNode, so this just empties
// the list.
void TVX_ManagerWindow::Update() { managerNode->Update(); }
