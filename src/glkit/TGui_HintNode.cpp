/*
 * Builds and places a pop-up hint: an optional picture on the left and a column of wrapped text
 * rows beside it. PrintHint refills the column, lets UpdateSize_SecondPass put the two parts side
 * by side and then picks a spot near the node that the hint explains. A separate function rewrites
 * a hint text so that its first line is free of mark-up.
 */
#include "glkit/TGui_HintNode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"

namespace {

constexpr size_t kWrapBuffer = 5000;  // line and word buffers of the wrap

}  // namespace

TGui_HintNode::TGui_HintNode(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    stayOnTop = true;
    pictureNode = new TGui_Node(this);
    pictureNode->width = 128;
    pictureNode->height = 128;
    pictureNode->bevelWidth = 1;
    textColumn = new TGui_Node(this);
    textColumn->width = 128;
    textColumn->height = 128;
    textColumn->autoPositionChildren = true;
    textColumn->autoSize = true;
    textColumn->drawSurface = false;
    textColumn->bevelWidth = 0;
}

// Each row is a text child of its own and gets copies of the hint's colours, so a later colour
// change shows only after the next PrintHint.
void TGui_HintNode::AddHintText(const char* line)
{
    TGui_Text* text = textColumn->AddText(line, 0, 0, nullptr);
    std::copy(backgroundColor, backgroundColor + 3, text->backgroundColor);
    std::copy(textColor, textColor + 3, text->textColor);
}

void TGui_HintNode::PrintHint(TGui_Node* node, const char* text)
{
    if (!parent) return;
    // An empty text dismisses a floating hint; one that is not floating keeps showing its last
    // text.
    if (!text || !*text) {
        if (!floating) return;
        textColumn->Empty();
        Hide();
        PostRedisplay();
        return;
    }
    textColumn->Empty();
    int ax = 0, ay = 0;
    if (node) {
        ax = node->absoluteX + node->width + node->marginX;
        ay = node->absoluteY + node->height + node->marginY;
    }
    bool picture = false;
    if (node) {
        TVX_GL_Texture* graphic = node->GetHintGraphic();
        if (graphic && graphic->width != 0 && graphic->height != 0) {
            pictureNode->SetGraphic(graphic);
            pictureNode->backgroundColor[0] = pictureNode->backgroundColor[1] = pictureNode->backgroundColor[2] = 1;
            picture = true;
        }
    }
    if (picture) pictureNode->Show();
    else pictureNode->Hide();

    TGui_Master* master = GetMaster();
    // Rows may take three quarters of the window, less the picture: a master 800 wide allows 600
    // pixels, or 472 beside the 128 pixel picture.
    int maximum = master ? static_cast<int>(master->width * 0.75) : textColumn->width;
    if (picture) maximum -= pictureNode->width;

    // GetWordFromString needs room for the whole text, so the buffer grows with long texts; the
    // word is cut to 4999 bytes only afterwards.
    std::vector<char> word(std::max(kWrapBuffer, strlen(text) + 1), 0);
    std::string line;
    for (int index = 0;; ++index) {
        int kind = GetWordFromString(text, word.data(), index);
        if (kind == 0) break;
        std::string w(word.data());
        if (w.size() >= kWrapBuffer) w.resize(kWrapBuffer - 1);
        // A row ends when the next word would pass the limit or when that word follows a line
        // feed. With a limit of 600, a row of 560 and a word of 50 make 610, so the word starts a
        // new row.
        if (GetStringWidth(line.c_str()) + GetStringWidth(w.c_str()) > maximum || kind == 2) {
            AddHintText(line.c_str());
            line = w + " ";
        } else {
            line += w + " ";
        }
        if (line.size() >= kWrapBuffer) line.resize(kWrapBuffer - 1);
    }
    AddHintText(line.c_str());
    AddHintText("");
    AddHintText(master ? master->GetCloseHintMessage() : "Press ESC to hide this hint");

    // The order matters: the column takes its size from the new rows, the second pass derives the
    // hint's size from the column, and the placement below needs that size.
    textColumn->UpdateSize();
    UpdateSize();
    UpdateSize_SecondPass();

    int px, py;
    if (node) {
        px = ax + node->hintOffsetX;
        py = ay;
        // A hint that would cross the parent's right edge flips to the node's left: for a node at
        // x = 700 with margin 4 and a hint 200 wide, px = 496. The vertical case works alike, and
        // neither goes below 0.
        if (px + width > parent->width) px = std::max(0, node->absoluteX - width - node->marginX);
        if (py + height > parent->height) py = std::max(0, node->absoluteY - height - node->marginY);
    } else {
        px = std::max(0, parent->width - width);
        py = std::max(0, parent->height - height);
    }
    if (floating) {
        SetPosition(px, py);
        Pop();
    } else {
        SetPosition(0, 0);
    }
    Show();
    PostRedisplay();
}

void TGui_HintNode::UpdateSize_SecondPass()
{
    if (pictureNode->visible) {
        pictureNode->SetPosition(0, 0);
        textColumn->SetPosition(pictureNode->width, 0);
        if (floating) height = std::max(pictureNode->height, textColumn->height);
    } else {
        textColumn->SetPosition(0, 0);
        height = textColumn->height;
    }
    width = textColumn->x + textColumn->width;
}

void TGui_HintNode::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.Color(backgroundColor[0], backgroundColor[1], backgroundColor[2], 0.9f);
    painter.Enable(TGui_Capability::Blend, true);
    painter.BlendFunc(TGui_BlendMode::Alpha);
    TVX_GL_Texture* texture = GetTexture();
    // The texture is used, and unbound again, only if the bind succeeded; otherwise the rectangle
    // is drawn in the plain colour. Blending is switched off at the end so that it does not carry
    // over to the next widget.
    bool bound = texture && painter.BindTexture(texture);
    DrawRectangle(0, 0, width, height, false, bound ? texture : nullptr);
    if (bound) painter.UnbindTexture(texture);
    DrawBevel(0, 0, width, height, false, bevelWidth);
    painter.Enable(TGui_Capability::Blend, false);
}

// A text without a line feed is copied with its mark-up; otherwise only the first line loses it.
// out must not overlap in, as it is cleared first, and must hold the length of in + 2, because one
// line feed may be added.
void RevertFormatToOldHintType(const char* in, char* out)
{
    out[0] = 0;
    if (!strchr(in, '\n')) {
        strcpy(out, in);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = in;; ++p) {
        // The final zero closes a line too, so there is at least one entry and a trailing line
        // feed survives as an empty last line.
        if (*p == '\n' || *p == 0) {
            lines.push_back(line);
            line.clear();
            if (!*p) break;
        } else {
            line += *p;
        }
    }
    std::vector<char> first(lines[0].begin(), lines[0].end());
    first.push_back(0);
    RemoveFormattingFromLine(first.data());
    std::string result = first.data();
    const bool objectsMenu = strstr(in, "Objects Menu") != nullptr;
    for (size_t i = 1; i < lines.size(); ++i) {
        result += "\n";
        // Sets the heading apart by a blank line: "Objects Menu", line feed, "Pick" comes out with
        // two line feeds. A text that already has an empty second line is left as it is.
        if (i == 1 && objectsMenu && !lines[1].empty()) result += "\n";
        result += lines[i];
    }
    strcpy(out, result.c_str());
}
