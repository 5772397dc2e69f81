/*
 * Lays out a fixed-size window that asks which kind of project is being exported, as three picture
 * buttons in a column with a white heading and explanatory lines beside each. The constructor does
 * all the work and leaves the window hidden; a click sends command 1025, 1026 or 1027.
 */
#include "legacy/TVX_CR2ExportWindow.h"

#include <initializer_list>

#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyWidgets.h"

namespace cr2_export_window {

constexpr float kWhite[3] = {1, 1, 1};

// Adds one text and returns it so that the caller can place the next line from its position and
// height; text that is no heading keeps its default colour.
TGui_Text* Line(TGui_Node* window, const char* text, int x, int y, bool heading)
{
    TGui_Text* line = window->AddText(text, x, y, nullptr);
    if (heading)
        for (int i = 0; i < 3; ++i) line->textColor[i] = kWhite[i];
    return line;
}

// A heading in white and its lines, each starting where the one above ends.
void Block(TGui_Node* window, int x, int y, const char* heading, std::initializer_list<const char*> lines)
{
    TGui_Text* last = Line(window, heading, x, y, true);
    for (const char* text : lines) last = Line(window, text, x, last->y + last->height, false);
}

TGui_Button* Picture(TGui_Node* window, const char* graphic, int command, int x, int y)
{
    TGui_Button* button = TVX_AddLegacyCommandButton(window, "", command, x, y);
    // Automatic sizing is turned off so that the button keeps the fixed 256 x 128 size instead of
    // fitting its empty caption.
    button->autoSize = false;
    button->width = 256;
    button->height = 128;
    button->SetGraphic(TVX_GL_GetTextureFromList(graphic));
    return button;
}

}  // namespace cr2_export_window

TVX_CR2ExportWindow::TVX_CR2ExportWindow(TGui_Node* parent) : TGui_Window(parent)
{
    using namespace cr2_export_window;
    const int m = marginX;
    Line(this, "Please click on the image below which best describes your project.", m, marginY, true);
    // The pictures are 128 high, so the tops at 30, 158 and 286 stack them without gaps; the text
    // blocks below repeat these tops to stay level with their pictures.
    simpleMorphsButton = Picture(this, "CR2Wizard_SimpleMorphs", 1025, m, 30);
    bodyMorphsButton = Picture(this, "CR2Wizard_BodyMorphs", 1026, m, 158);
    newCharacterButton = Picture(this, "CR2Wizard_NewCharacter", 1027, m, 286);
    // One margin, the 256-wide picture and another margin: a margin of 5 would put the text at
    // 266.
    const int x = 2 * m + 256;
    Block(this, x, 30, "Simple Morph(s)", {"- Morph target(s) are on a single body part"});
    Block(this, x, 158, "Full Body Morph(s)",
          {"- Morph target(s) span over multiple body parts", "- The joints are roughly in the same position",
           "- Especially important that the fingers joint", "  positions are unchanged"});
    Block(this, x, 286, "New Character",
          {"- Creates a new OBJ file that looks EXACTLY like the object", "  as it currently appears in the viewport.",
           "- The joints may have been changed significantly.",
           "- Joint positions and spherically falloff zones will be adjusted",
           "- Joint parameters may need to be tweaked in some cases"});
    SetName("CR2 Export Wizard", true);
    MakeNonResizeable();
    Hide();
}
