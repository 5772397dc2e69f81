/*
 * Shows the program options in a fixed-size window that is built once, hidden, and reused. Execute
 * copies the current settings into the controls, OnUpdateContents turns the gauge values into
 * readable captions, and OK writes the values back. The buttons find their window through the id
 * in the event. Brightness is the exception: it goes out through a live event as the gauge moves,
 * not with OK.
 */
#include "legacy/TVX_OptionsWindow.h"

#include <cstdio>
#include <memory>

#include "app/TVX_Application.h"
#include "commands/TVX_FileCommands.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Gauge.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "render/TVX_ViewportManager.h"

// Gives the size gauges their upper end when the window is built, and the largest-size gauge its
// value at each Execute.
extern int32_t TVX_MAX_TEXTURE_SIZE;

namespace options_window {

constexpr int kRowSpacing = 26;
constexpr int kGaugeWidth = 225;
constexpr int kLabelWidth = 150;

TGui_TextAndGauge* Row(TGui_Node* window, const char* caption, const char* hint, float minimum, float maximum, int y)
{
    TGui_TextAndGauge* row = TVX_AddLegacyGauge(window, caption, hint, kGaugeWidth, kLabelWidth, minimum, maximum, 0);
    row->x = window->marginX;
    row->y = y;
    return row;
}

// The gauge's name is the text it displays, so this replaces the number with a formatted value
// such as "64 MB".
void SetCaption(TGui_TextAndGauge* row, const char* text)
{
    if (row) row->gauge->SetName(text, false);
}

}  // namespace options_window

TVX_OptionsWindow::TVX_OptionsWindow(TGui_Node* parent) : TGui_Window(parent)
{
    using namespace options_window;
    MakeNonResizeable();
    width = 240;
    height = 170;
    // Visible rows move y on by 26, hidden ones do not, so the three hidden gauges share the check
    // box's place at marginY + 52. Showing one of them would need a row of its own.
    int y = marginY;
    undoGauge = Row(this, TVX_LegacyText(240), TVX_LegacyText(241), 0, 2048, y);
    y += kRowSpacing;
    TGui_TextAndGauge* brightness = Row(this, TVX_LegacyText(365), TVX_LegacyText(366), 0, 100, y);
    // Stored as a fraction and shown in percent: 0.8 becomes 80. Without an application object the
    // gauge starts at 100.
    brightness->gauge->value = 100.0f * (App ? App->InterfaceBrightness : 1.0f);
    brightness->gauge->liveFloatEvent = std::make_unique<KZMEvent>(2039);
    y += kRowSpacing;
    // The size rows are never shown and their values never stored; they
    // carry the language table's texts 298 / 396 and hints 299 / 397.
    largestSizeGauge = Row(this, TVX_LegacyText(298), TVX_LegacyText(299), 1, static_cast<float>(TVX_MAX_TEXTURE_SIZE), y);
    largestSizeGauge->Hide();
    defaultSizeGauge = Row(this, TVX_LegacyText(396), TVX_LegacyText(397), 1, static_cast<float>(TVX_MAX_TEXTURE_SIZE), y);
    defaultSizeGauge->gauge->decimals = 2;
    defaultSizeGauge->Hide();
    reminderGauge = Row(this, TVX_LegacyText(615), TVX_LegacyText(616), 0, 10, y);
    reminderGauge->Hide();
    defaultProjectBox = TVX_AddLegacyCheckBox(this, 769, 770, marginX, y);
    defaultProjectBox->autoSize = false;
    defaultProjectBox->width = kGaugeWidth;
    y += kRowSpacing;
    AddSeparator(nullptr, marginX, y);
    y += kRowSpacing;
    okButton = TVX_AddLegacyCallbackButton(this, TVX_LegacyText(180), 100, OkClickedCB, this, marginX + 4, y + 4);
    // The 120 is the OK button's width of 100 plus a gap of 20.
    TVX_AddLegacyCallbackButton(this, TVX_LegacyText(181), 100, CancelClickedCB, this, marginX + 4 + 120, y + 4);
    SetName(TVX_LegacyText(9), true);
    SetHint("%s", TVX_LegacyText(10));
    Hide();
}

// Reloading here is what discards edits left over from a cancelled visit.
void TVX_OptionsWindow::Execute()
{
    undoGauge->gauge->SetValue(App ? static_cast<float>(App->UndoLimit) : 0.0f, false);
    largestSizeGauge->gauge->SetValue(static_cast<float>(TVX_MAX_TEXTURE_SIZE), false);
    largestSizeGauge->Hide();
    defaultSizeGauge->gauge->SetValue(static_cast<float>(KZMDefaultTextureSize), false);
    // The interval is kept in seconds and the gauge in minutes, so 300 shows as 5; OK multiplies
    // by 60 again.
    reminderGauge->gauge->SetValue(TVX_SaveReminder().interval / 60.0f, false);
    defaultProjectBox->pressed = App && App->LoadDefaultProject;
    TGui_Window::Execute();
}

void TVX_OptionsWindow::OnUpdateContents()
{
    using namespace options_window;
    TGui_Window::OnUpdateContents();
    char text[64];
    std::snprintf(text, sizeof text, "%d MB", TVX_LegacyRound(undoGauge->gauge->value));
    SetCaption(undoGauge, text);
    for (TGui_TextAndGauge* row : {largestSizeGauge, defaultSizeGauge}) {
        const int side = TVX_LegacyRound(row->gauge->value);
        std::snprintf(text, sizeof text, "%dx%d", side, side);
        SetCaption(row, text);
    }
    const float minutes = reminderGauge->gauge->value;
    // Values up to 0.9 read as "Disabled"; 1 reads as "1.0" and the unit text.
    if (minutes > 0.9f)
        std::snprintf(text, sizeof text, "%.1f %s", minutes, TVX_LegacyText(617));
    else
        std::snprintf(text, sizeof text, "Disabled");
    SetCaption(reminderGauge, text);
    // Replaces the constructor's height with one that ends just below the buttons, 4 pixels plus
    // the margin.
    height = okButton->y + okButton->height + 4 + marginY;
}

// Stores the settings, tells the viewports to refresh and hides the window. A window that no
// longer exists makes it return false with nothing changed.
bool TVX_OptionsWindow::OkClickedCB(KZMEvent* event)
{
    auto* window = GetThingyFromID<TVX_OptionsWindow>(event->GetOwnerID());
    if (!window) return false;
    if (App) {
        App->UndoLimit = TVX_LegacyRound(window->undoGauge->gauge->GetValue());
        App->LoadDefaultProject = window->defaultProjectBox->pressed;
    }
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
        viewports->OnAllViewportsChanged();
        viewports->OnBackgroundChanged();
    }
    // The reminder gauge is hidden, so this normally writes back what Execute loaded. Execute must
    // have run first, or the interval would be overwritten with the gauge's initial value.
    TVX_SaveReminder().interval = window->reminderGauge->gauge->GetValue() * 60.0f;
    window->Hide();
    return true;
}

bool TVX_OptionsWindow::CancelClickedCB(KZMEvent* event)
{
    auto* window = GetThingyFromID<TVX_OptionsWindow>(event->GetOwnerID());
    if (!window) return false;
    window->Hide();
    return true;
}
