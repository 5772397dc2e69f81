#pragma once
// Small builders the legacy GL windows share: captioned check boxes, labelled
// gauges and buttons that call a window's static callback with the window's
// id as owner, so a callback that outlives its window finds nothing.
//
// Threads: GUI thread only.

#include <initializer_list>

#include "core/KZMEvent.h"

class TGui_Button;
class TGui_CheckBox;
class TGui_Node;
class TGui_TextAndGauge;
class TKZMThingy;

// The language table's text n ("" when the table has none).
const char* TVX_LegacyText(int n);

// A check box captioned `caption` with `hint` (null or "": none) at (x, y).
TGui_CheckBox* TVX_AddLegacyCheckBox(TGui_Node* parent, const char* caption, const char* hint, int x = 0, int y = 0);
// The same with both taken from the language table (hint 0: none).
TGui_CheckBox* TVX_AddLegacyCheckBox(TGui_Node* parent, int caption, int hint, int x = 0, int y = 0);
// A labelled gauge: `width` wide with a `labelWidth` caption column, range
// minimum..maximum, `decimals` shown; the hint is the row's, which caption
// and gauge show.
TGui_TextAndGauge* TVX_AddLegacyGauge(TGui_Node* parent, const char* caption, const char* hint, int width,
                                      int labelWidth, float minimum, float maximum, int decimals);
// A button of `width` pixels whose click runs `callback` with `owner`'s id.
TGui_Button* TVX_AddLegacyCallbackButton(TGui_Node* parent, const char* caption, int width, KZMEventFunc callback,
                                          TKZMThingy* owner, int x = 0, int y = 0);
// A button whose click queues the command.
TGui_Button* TVX_AddLegacyCommandButton(TGui_Node* parent, const char* caption, int command, int x = 0, int y = 0);
// Shows (or hides) / enables (or disables) every node of the list.
void TVX_ShowLegacyNodes(std::initializer_list<TGui_Node*> nodes, bool shown);
void TVX_EnableLegacyNodes(std::initializer_list<TGui_Node*> nodes, bool enabled);
// Rounds halves away from zero, as the dialogs store whole numbers.
int TVX_LegacyRound(float value);
