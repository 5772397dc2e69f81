/*
 * Creates check boxes, gauges and buttons under a given parent and sets them up in one call, so
 * the legacy windows share the same handling of hints, widths and click events. Texts can come
 * straight from the caller or by number from the language table.
 */
#include "legacy/TVX_LegacyWidgets.h"

#include <cmath>
#include <memory>

#include "core/TKZMLanguage.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Text.h"

const char* TVX_LegacyText(int n)
{
    const char* text = Lang.GetText(n);
    return text ? text : "";
}

TGui_CheckBox* TVX_AddLegacyCheckBox(TGui_Node* parent, const char* caption, const char* hint, int x, int y)
{
    return parent->AddCheckBox(caption, x, y, hint && *hint ? hint : nullptr);
}

TGui_CheckBox* TVX_AddLegacyCheckBox(TGui_Node* parent, int caption, int hint, int x, int y)
{
    // A hint number of 0 skips the table; a number without text yields "", which the overload
    // above also turns into no hint.
    return TVX_AddLegacyCheckBox(parent, TVX_LegacyText(caption), hint ? TVX_LegacyText(hint) : nullptr, x, y);
}

TGui_TextAndGauge* TVX_AddLegacyGauge(TGui_Node* parent, const char* caption, const char* hint, int width,
                                      int labelWidth, float minimum, float maximum, int decimals)
{
    auto* row = new TGui_TextAndGauge(parent);
    row->label->SetName(caption, true);
    // Passed through "%s" so that a percent sign in the hint is not read as a format.
    if (hint && *hint) row->SetHint("%s", hint);
    row->width = width;
    row->labelWidth = labelWidth;
    row->gauge->minimum = minimum;
    row->gauge->maximum = maximum;
    row->gauge->decimals = decimals;
    // Comes last, once the widths and the gauge's settings are in place.
    row->UpdateSize();
    return row;
}

TGui_Button* TVX_AddLegacyCallbackButton(TGui_Node* parent, const char* caption, int width, KZMEventFunc callback,
                                          TKZMThingy* owner, int x, int y)
{
    TGui_Button* button = parent->AddButton(caption, x, y, nullptr);
    // Automatic sizing is switched off so that the given width stays.
    button->autoSize = false;
    button->width = width;
    // A null owner is sent as id 0.
    button->clickEvent = std::make_unique<KZMEvent>(callback, owner ? owner->GetID() : 0u, 0);
    return button;
}

TGui_Button* TVX_AddLegacyCommandButton(TGui_Node* parent, const char* caption, int command, int x, int y)
{
    TGui_Button* button = parent->AddButton(caption, x, y, nullptr);
    button->clickEvent = std::make_unique<KZMEvent>(command);
    return button;
}

// For example 2.5 gives 3 and -2.5 gives -3.
int TVX_LegacyRound(float value) { return static_cast<int>(std::lround(value)); }

void TVX_ShowLegacyNodes(std::initializer_list<TGui_Node*> nodes, bool shown)
{
    for (TGui_Node* node : nodes) {
        if (shown)
            node->Show();
        else
            node->Hide();
    }
}

void TVX_EnableLegacyNodes(std::initializer_list<TGui_Node*> nodes, bool enabled)
{
    for (TGui_Node* node : nodes) node->SetEnabled(enabled);
}
