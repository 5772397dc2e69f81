/*
 * Implements a panel that folds down to its header strip and back, together with its toggle
 * button, optional title bar and a separator line. The toggle calls Collapse or Expand on its
 * parent panel, which swap the height and then run the layout again. The second layout pass places
 * the title, bar and toggle from the final size, and the separator uses the same pass to stretch
 * along its parent.
 */
#include "glkit/TGui_CollapsiblePanel.h"

#include <algorithm>
#include <cstring>

#include "core/TKZMLanguage.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

// Blends from colour A on the left edge to colour B on the right. A colour applies to the vertices
// after it, so the order of the calls makes the gradient.
void ShadedBand(TGui_Node* node, float left, float top, float right, float bottom)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(true);
    painter.Begin(TGui_Primitive::Quads);
    node->SetColor(KZMglutWigits_TitleBarColorA);
    painter.Vertex(left, top);
    node->SetColor(KZMglutWigits_TitleBarColorB);
    painter.Vertex(right, top);
    painter.Vertex(right, bottom);
    node->SetColor(KZMglutWigits_TitleBarColorA);
    painter.Vertex(left, bottom);
    painter.End();
    painter.SmoothShading(false);
}

}  // namespace

TGui_CollapsiblePanel::TGui_CollapsiblePanel(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    headerHeight = 16;
    showName = false;
    clickable = true;
    collapsed = false;
    expandedHeight = height;
    textAlignment = 3;
    // The toggle and title are created without a parent and attached through LinkControl, as parts
    // of the panel itself and not as ordinary content.
    toggleButton = new TGui_CollapsiblePanelToggleButton(nullptr);
    titleText = new TGui_Text(nullptr);
    // Content starts below the header.
    scrollBaseY = scrollY = headerHeight;
    LinkControl(toggleButton);
    LinkControl(titleText);
}

void TGui_CollapsiblePanel::SetName(const char* name, bool update)
{
    TGui_Node::SetName(name, update);
    // The title text does the showing, as the panel's own caption is switched off; both names must
    // stay equal because the layout measures the panel's.
    if (titleText) titleText->SetName(name, update);
}

// Saves the height before replacing it: a panel 200 high becomes 20 and Expand brings back 200.
// The early return matters, since a second collapse would save 20 as the height to restore.
void TGui_CollapsiblePanel::Collapse()
{
    if (collapsed) return;
    expandedHeight = height;
    height = 20;
    collapsed = true;
    if (verticalScrollBar) verticalScrollBar->Hide();
    if (horizontalScrollBar) horizontalScrollBar->Hide();
    UpdateSize();
}

void TGui_CollapsiblePanel::Expand()
{
    if (!collapsed) return;
    if (verticalScrollBar) verticalScrollBar->Show();
    if (horizontalScrollBar) horizontalScrollBar->Show();
    height = expandedHeight;
    // Cleared before UpdateSize, which skips the node's layout while the panel is collapsed.
    collapsed = false;
    UpdateSize();
}

void TGui_CollapsiblePanel::UpdateSize()
{
    scrollBaseY = headerHeight;
    if (!collapsed) TGui_Node::UpdateSize();
}

// Places the header parts once the panel's size is known. Toggle placement 1 is the right end, 2
// the left; other values leave the toggle where it is.
void TGui_CollapsiblePanel::UpdateSize_SecondPass()
{
    const int W = GetStringWidth(GetName());
    const int M = (height - textHeight) / 2;
    int tx, ty = M;
    switch (textAlignment) {
    case 1: tx = bevelWidth + marginX; break;
    case 2: tx = width - W - bevelWidth - marginX; break;
    case 3:
        // Starts the title after a toggle on the left: bevel 2, margin 4 and a toggle 12 wide give
        // 18, without it 6.
        tx = bevelWidth + marginX + (toggleButton->placement == 2 ? toggleButton->width : 0);
        ty = bevelWidth + 2;
        break;
    case 4:
        tx = bevelWidth + marginX + 10;
        ty = bevelWidth + marginY;
        break;
    default: tx = (width - W) / 2; break;
    }
    titleText->x = tx;
    titleText->y = ty;
    if (panelTitleBar) {
        panelTitleBar->width = width;
        panelTitleBar->height = headerHeight;
    }
    if (toggleButton->placement == 1) toggleButton->x = width - toggleButton->width - toggleButton->bevelWidth;
    else if (toggleButton->placement == 2) toggleButton->x = toggleButton->bevelWidth;
    if (toggleButton->placement == 1 || toggleButton->placement == 2) toggleButton->y = toggleButton->bevelWidth;
}

void TGui_CollapsiblePanel::Draw()
{
    TGui_Node::Draw();
    const float B = static_cast<float>(bevelWidth);
    // The band is 20 pixels high whatever the header height.
    ShadedBand(this, B, B, width - B, 20 - B);
}

void TGui_CollapsiblePanel::AddTitleBar()
{
    if (panelTitleBar) return;
    panelTitleBar = new TGui_CollapsiblePanelTitleBar(nullptr);
    LinkControl(panelTitleBar);
    panelTitleBar->Push();
}

// Unlinks the bar before deleting it, so the panel keeps no link to freed memory; the null pointer
// makes the layout skip it and lets AddTitleBar create a new one.
void TGui_CollapsiblePanel::RemoveTitleBar()
{
    if (!panelTitleBar) return;
    panelTitleBar->Unlink();
    delete panelTitleBar;
    panelTitleBar = nullptr;
}

// --- Toggle button ---

TGui_CollapsiblePanelToggleButton::TGui_CollapsiblePanelToggleButton(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    width = height = 12;
    autoSize = false;
    SetName("", true);
    showName = false;
    SetHint("%s", Lang.GetText(890));
}

// Null when the button's parent is not a collapsible panel; both callers test for that.
TGui_CollapsiblePanel* TGui_CollapsiblePanelToggleButton::GetPanel() const
{
    return dynamic_cast<TGui_CollapsiblePanel*>(parent);
}

bool TGui_CollapsiblePanelToggleButton::OnClick(int px, int py)
{
    // The click is raised first, while the panel is still in its old state.
    TGui_Button::OnClick(px, py);
    TGui_CollapsiblePanel* panel = GetPanel();
    if (!panel) return false;
    if (panel->IsCollapsed()) panel->Expand();
    else panel->Collapse();
    return true;
}

void TGui_CollapsiblePanelToggleButton::Draw()
{
    TGui_Node::Draw();
    TGui_CollapsiblePanel* panel = GetPanel();
    if (!panel) return;
    SetColor(textColor);
    if (panel->IsCollapsed()) DrawLeftRightTriangle(0, 0, width, height, false, bevelWidth);
    else DrawUpDownTriangle(0, 0, width, height, false, bevelWidth);
}

void TGui_CollapsiblePanelTitleBar::Draw()
{
    ShadedBand(this, 0, 0, static_cast<float>(width), static_cast<float>(height));
    DrawBevel(0, 0, width, height, false, bevelWidth);
}

// --- Separator ---

TGui_Separator::TGui_Separator(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    drawSurface = false;
    passive = true;
    autoSize = true;
    width = 100;
    height = textHeight;
}

// Needs the parent's size, hence the second pass. In a parent 300 wide with margin 4 and bevel 2,
// a horizontal line gets x 6 and width 288. With autoSize off, position and size stay as set.
void TGui_Separator::UpdateSize_SecondPass()
{
    if (!autoSize) return;
    TGui_Node* P = parent;
    if (vertical) {
        width = textHeight;
        if (P) {
            y = P->marginY + P->bevelWidth;
            height = P->height - 2 * (P->marginY + P->bevelWidth);
        }
    } else {
        height = textHeight + textRaise;
        if (P) {
            x = P->marginX + P->bevelWidth;
            width = P->width - 2 * (P->marginX + P->bevelWidth);
        }
    }
}

// Draws a light and a dark line side by side, which looks like a groove, and leaves a gap for the
// caption of a horizontal separator. A vertical one shows no caption.
void TGui_Separator::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    const int w = width, h = height;
    // The half pixel puts the ends on pixel centres, so that one-pixel lines stay sharp.
    auto line = [&](const float* color, float x0, float y0, float x1, float y1) {
        SetColor(color);
        painter.Begin(TGui_Primitive::Lines);
        painter.Vertex(x0 + 0.5f, y0 + 0.5f);
        painter.Vertex(x1 + 0.5f, y1 + 0.5f);
        painter.End();
    };
    const float* light = KZMglutWigits_DefaultBevelLightColor;
    const float* dark = KZMglutWigits_DefaultBevelDarkColor;
    painter.LineWidth(1);
    if (vertical) {
        line(light, static_cast<float>(w / 2), 0, static_cast<float>(w / 2), static_cast<float>(h));
        line(dark, static_cast<float>(w / 2 - 1), 0, static_cast<float>(w / 2 - 1), static_cast<float>(h));
        return;
    }
    const float mid = static_cast<float>(h / 2);
    if (!*GetName()) {
        line(light, 0, mid, static_cast<float>(w - 1), mid);
        line(dark, 0, mid - 1, static_cast<float>(w - 1), mid - 1);
        return;
    }
    const int W = GetStringWidth(GetName());
    // The caption starts at 20 with a margin on both sides: for margin 4 and a 60 pixel caption
    // the left part ends at 15 and the right part begins at 84.
    const int L = std::max(20 - marginX, 0) - 1;
    const int R = std::min(20 + W + marginX, w);
    line(light, 0, mid, static_cast<float>(L), mid);
    line(dark, 0, mid - 1, static_cast<float>(L), mid - 1);
    SetColor(textColor);
    DrawActualText(20, textRaise / 2, GetName());
    if (R >= w) return;  // a caption as wide as the line leaves no right part
    line(light, static_cast<float>(R), mid, static_cast<float>(w - 1), mid);
    line(dark, static_cast<float>(R), mid - 1, static_cast<float>(w - 1), mid - 1);
}
