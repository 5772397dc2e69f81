/*
 * Turns mouse, key and live-setting input into one float and draws it as a bar, a scroll-bar style
 * slider or a hue strip. Pixels become a fraction for SetPercent, while arrow and page steps go
 * through SetValue; both end in ReportValue, and drawing takes the way back through GetPercent.
 * The drop-down bar hangs under the root, so it and its gauge know each other only by ID, and each
 * lookup may give null. Layout has to run before drawing and hit-testing, because it places the
 * drop-down and the end button and computes the handle geometry that the slider's mouse code
 * reads.
 */
#include "glkit/TGui_Gauge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/KZMColorConversion.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"

namespace {

void CopyGaugeColor(float* out, const float* in) { std::copy(in, in + 3, out); }

// Linear blend, a at p = 0 and b at p = 1. p is not limited here, so a gauge with its clamps off
// can pass a fraction beyond 0..1 and get a colour outside the two ends.
void Mix(float* out, const float* a, const float* b, float p)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] * (1 - p) + b[i] * p;
}

}  // namespace

// --- Gauge ---

TGui_Gauge::TGui_Gauge(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    CopyGaugeColor(colorMin, KZMglutWigits_GaugeColorMin);
    CopyGaugeColor(colorMax, KZMglutWigits_GaugeColorMax);
    CopyGaugeColor(backgroundColor, KZMglutWigits_DefaultLightBackgroundColor);
    CopyGaugeColor(textColor, KZMglutWigits_DefaultTextColorOnLightBackground);
    acceptForeignRelease = true;
    passive = false;
    height = 16;
    editField = new TGui_GaugeEditField(this);
    editField->hintFromParent = true;
    // The drop-down is created under the root instead of the gauge, so it is not a child here and
    // only its ID is kept. Without a master there is none and dropDownID stays 0, which is why
    // users of GetDropDown test the result.
    if (TGui_Master* master = GetMaster()) {
        auto* dropDown = new TGui_GaugeDropDown(master, this);
        dropDownID = dropDown->GetID();
        dropDown->stayOnTop = true;
        dropDown->hintFromParent = true;
        dropDown->Hide();
    }
    hideEditButton = new TGui_GaugeHideEditButton(this);
    hideEditButton->hintFromParent = true;
    TGui_Node::SetName("", false);
}

TGui_Gauge::~TGui_Gauge()
{
    // The drop-down lives under the root; the next layout pass deletes it.
    if (TGui_GaugeDropDown* dropDown = GetDropDown()) dropDown->pendingDeletion = true;
}

TGui_GaugeDropDown* TGui_Gauge::GetDropDown() const { return GetThingyFromID<TGui_GaugeDropDown>(dropDownID); }

// The minimum is applied first and the maximum last, so with both clamps on and the bounds crossed
// the maximum wins: minimum 5 and maximum 3 give 3. Since it writes the member, calling it just
// for the clamp is meaningful, as SetValue does.
float TGui_Gauge::GetValue()
{
    if (clampMin) value = std::max(value, minimum);
    if (clampMax) value = std::min(value, maximum);
    return value;
}

float TGui_Gauge::GetPercent() const
{
    const float range = maximum - minimum;
    // Written as a negated comparison so that a NaN range also ends here, along with empty and
    // reversed ranges; the division below then has a positive divisor.
    if (!(range > 1e-30f)) return 0;
    float fraction = (value - minimum) / range;
    // With a range of 0..10 a value of 2.5 is the fraction 0.25 and shows at 0.5. The lower bound
    // of 0 keeps a value under the minimum, possible with clampMin off, from giving a NaN root.
    if (curve == 1) fraction = std::sqrt(std::max(fraction, 0.0f));
    return fraction;
}

// Both live settings are written before OnChange, so code run by the change event already reads
// the new number there. The integer setting gets the rounded value, 2.6 as 3, while the member
// keeps its fraction.
void TGui_Gauge::ReportValue()
{
    if (liveFloatEvent) SetLiveFloatFromEvent(value);
    if (liveIntEvent) SetLiveIntFromEvent(static_cast<int>(std::round(value)));
    OnChange();
}

void TGui_Gauge::SetPercent(float fraction, bool snap)
{
    if (clampMin) fraction = std::max(fraction, 0.0f);
    if (clampMax) fraction = std::min(fraction, 1.0f);
    // Squaring undoes the square root of GetPercent, so the bar ends where the mouse pointed: on a
    // 0..10 range 0.5 becomes 0.25 and the value 2.5. The clamps come first because they apply to
    // the shown fraction.
    if (curve == 1) fraction *= fraction;
    float v = minimum + (maximum - minimum) * fraction;
    // On a 0..10 range the fraction 0.26 gives 2.6 and snaps to 3, while 0.026 gives 0.26 and
    // snaps to 0.3. Negative values fall in the second case and also go to tenths.
    if (snap) v = v > 1 ? std::round(v) : std::round(v * 10) * 0.1f;
    value = v;
    ReportValue();
}

void TGui_Gauge::SetValue(float newValue, bool notify)
{
    value = newValue;
    // Called for its side effect, the clamp in place, so that a report carries the limited value
    // and not the raw argument.
    GetValue();
    if (notify) ReportValue();
}

// A gauge without the event passes null, which queues nothing. The queue owns a new KZMEvent built
// from the member after its dispatcher is set; the member stays with the gauge for the next
// interaction.
void TGui_Gauge::QueueGaugeEvent(KZMEvent* event)
{
    if (!event) return;
    event->SetDispatcher(this);
    KZMEvents_PushEvent(std::make_unique<KZMEvent>(event));
}

// Keeps the end button a square of the gauge's height against the right edge: width 150 and height
// 16 put it at x = 134. The clamp flags are handed on each time because callers may change those
// public fields at any moment.
void TGui_Gauge::OnUpdateContents()
{
    if (hideEditButton->visible) {
        hideEditButton->height = hideEditButton->width = height;
        hideEditButton->x = width - height;
        hideEditButton->y = 0;
    }
    editField->clampMin = clampMin;
    editField->clampMax = clampMax;
}

void TGui_Gauge::UpdateSize()
{
    // The drop-down does not move with the gauge by itself, so its place is set from the absolute
    // position, directly below the gauge and equally wide. Its mouse code relies on that shared
    // left edge and width. Hiding the gauge must hide it here too.
    if (TGui_GaugeDropDown* dropDown = GetDropDown()) {
        if (!visible) {
            dropDown->Hide();
        } else if (dropDown->visible) {
            dropDown->x = absoluteX;
            dropDown->y = absoluteY + height;
            dropDown->width = width;
        }
    }
    if (hideEditButton->visible) {
        hideEditButton->height = hideEditButton->width = height;
        hideEditButton->x = width - height;
        hideEditButton->y = 0;
    }
    editField->decimals = decimals;
    editField->liveFloatEvent.reset();
    const TGui_Master* master = GetMaster();
    // While the edit field is the active node, neither the value nor its text is reloaded, since
    // that would overwrite what the user is typing. Otherwise the live setting is read back so
    // that changes made elsewhere show up; the integer setting takes precedence if both exist.
    if (!master || master->activeNodeID != editField->GetID()) {
        if (liveIntEvent) value = static_cast<float>(GetLiveIntFromEvent(static_cast<int>(std::round(value))));
        else if (liveFloatEvent) value = GetLiveFloatFromEvent(value);
        editField->SetFloatValue(value, nullptr, false);
    }
    if (showValueAsName) {
        char text[64];
        snprintf(text, sizeof text, "%.*f", decimals, value);
        TGui_Node::SetName(text, false);
    }
    // The edit field is sized after the base pass, so it covers the gauge with the width and
    // height that hold when that pass is done.
    TGui_Node::UpdateSize();
    editField->width = width;
    editField->height = height;
}

void TGui_Gauge::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    DrawBeveledSurface(0, 0, width, height, true, backgroundColor, nullptr);
    SetColor(1.0f, 194 / 255.0f, 31 / 255.0f);
    const float p = GetPercent();
    if (orientation == 0 && p > 1e-30f) {
        float mix[3];
        // The right edge gets the blend at the current fraction, not the full maximum colour. The
        // gradient is thus uncovered as the bar grows instead of being squeezed into it: at p =
        // 0.5 the bar ends in the midpoint of the two colours.
        Mix(mix, colorMin, colorMax, p);
        const float left = static_cast<float>(bevelWidth);
        const float right = static_cast<float>(static_cast<int>((width - 2 * bevelWidth) * p));
        const float top = static_cast<float>(bevelWidth), bottom = static_cast<float>(height - bevelWidth);
        painter.SmoothShading(true);
        painter.Begin(TGui_Primitive::Quads);
        painter.Color(colorMin[0], colorMin[1], colorMin[2], 1);
        painter.Vertex(left, top);
        painter.Color(mix[0], mix[1], mix[2], 1);
        painter.Vertex(right, top);
        painter.Vertex(right, bottom);
        painter.Color(colorMin[0], colorMin[1], colorMin[2], 1);
        painter.Vertex(left, bottom);
        painter.End();
        painter.SmoothShading(false);
    } else if (orientation == 1) {
        // The bar stands on the lower bevel: with height 100, bevel 2 and p = 0.25 it is 24 pixels
        // tall and starts at y = 74.
        const int f = static_cast<int>(p * (height - 2 * bevelWidth));
        DrawRectangle(bevelWidth, height - bevelWidth - f, width - 2 * bevelWidth, f, false, nullptr);
    }
    DrawName();
}

// The new value is stored before the press event is queued, so a receiver finds it in place.
// Vertical gauges measure from the bottom: py = 25 of 100 gives 0.75. A size below 1 counts as
// fraction 0 to avoid dividing by zero.
void TGui_Gauge::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (button != TGui_LeftButton || (orientation != 0 && orientation != 1)) return;
    if (state == TGui_ButtonDown) {
        if (orientation == 0) SetPercent(width < 1 ? 0 : static_cast<float>(px) / width, false);
        else SetPercent(height < 1 ? 0 : 1 - static_cast<float>(py) / height, false);
        QueueGaugeEvent(pressEvent.get());
    } else if (state == TGui_ButtonUp) {
        QueueGaugeEvent(releaseEvent.get());
        editField->Show();
        hideEditButton->Show();
    }
    // Runs for a left release as well, and on a press in addition to the OnChange inside
    // SetPercent, so a change handler has to tolerate repeated calls with the same value.
    OnChange();
}

// A position beyond the gauge's edge gives a fraction outside 0..1, which SetPercent limits as the
// clamp flags say. The edit field is refreshed at once, so its number follows the drag without
// waiting for layout.
void TGui_Gauge::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    if (GetMouseButton() != TGui_LeftButton) return;
    if (orientation == 0) SetPercent(width < 1 ? 0 : static_cast<float>(px) / width, false);
    else if (orientation == 1) SetPercent(height < 1 ? 0 : 1 - static_cast<float>(py) / height, false);
    else return;
    editField->SetFloatValue(value, nullptr, false);
}

// Steps the shown fraction, not the value, so on curve 1 the value moves unevenly: on 0..100 a
// step from 0.5 to 0.55 goes from 25 to 30.25. The ends 0 and 1 hold here even with the clamps
// off, and the key still counts as handled there.
bool TGui_Gauge::OnSpecialKeyPress(int key)
{
    if (key == TGui_KeyLeft) {
        SetPercent(std::max(GetPercent() - 0.05f, 0.0f), false);
        return true;
    }
    if (key == TGui_KeyRight) {
        SetPercent(std::min(GetPercent() + 0.05f, 1.0f), false);
        return true;
    }
    return false;
}

bool TGui_Gauge::OnRightClick(int px, int py)
{
    TGui_Node::OnRightClick(px, py);
    return true;
}

// --- Drop-down bar ---

TGui_GaugeDropDown::TGui_GaugeDropDown(TGui_Node* parentNode, TGui_Gauge* gauge) : TGui_Node(parentNode)
{
    gaugeID = gauge ? gauge->GetID() : 0;
    height = 14;
    ignoreModalStatus = true;
}

TGui_Gauge* TGui_GaugeDropDown::GetGauge() const { return GetThingyFromID<TGui_Gauge>(gaugeID); }

void TGui_GaugeDropDown::Draw()
{
    // The gauge may be gone while this bar waits for the layout pass that deletes it, so there is
    // nothing to draw from then.
    TGui_Gauge* gauge = GetGauge();
    if (!gauge) return;
    TGui_Painter& painter = TGui_GetPainter();
    const float p = gauge->GetPercent();
    const float fill = static_cast<float>(static_cast<int>(width * p));
    float mix[3];
    Mix(mix, gauge->colorMin, gauge->colorMax, p);
    const float H = static_cast<float>(height), W = static_cast<float>(width);
    painter.SmoothShading(true);
    painter.Begin(TGui_Primitive::Quads);
    SetColor(gauge->colorMin);
    painter.Vertex(0, 0);
    SetColor(mix);
    painter.Vertex(fill, 0);
    painter.Vertex(fill, H);
    SetColor(gauge->colorMin);
    painter.Vertex(0, H);
    // The rest of the bar goes into the same batch as a second quad, in one plain colour. It is
    // left out when the fill already reaches the right edge.
    if (fill < W) {
        SetColor(backgroundColorB);
        painter.Vertex(fill, 0);
        painter.Vertex(W, 0);
        painter.Vertex(W, H);
        painter.Vertex(fill, H);
    }
    painter.End();
    painter.SmoothShading(false);
    DrawBevel(0, 0, width, height, false, bevelWidth);
}

// Any left-button event sets the value first, a release included, so the release event follows the
// final value. The gauge's width is the divisor because layout gives this bar the same width; the
// lower bound of 1 prevents a division by zero.
void TGui_GaugeDropDown::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    TGui_Gauge* gauge = GetGauge();
    if (button != TGui_LeftButton || !gauge) return;
    gauge->SetPercent(static_cast<float>(px) / std::max(gauge->width, 1), true);
    if (state == TGui_ButtonDown) gauge->QueueGaugeEvent(gauge->pressEvent.get());
    else if (state == TGui_ButtonUp) gauge->QueueGaugeEvent(gauge->releaseEvent.get());
}

void TGui_GaugeDropDown::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    TGui_Gauge* gauge = GetGauge();
    TGui_Master* master = GetMaster();
    if (gauge && master && master->mouseButton == TGui_LeftButton)
        gauge->SetPercent(static_cast<float>(px) / std::max(gauge->width, 1), true);
}

void TGui_GaugeDropDown::OnUpdateContents()
{
    TGui_Gauge* gauge = GetGauge();
    TGui_Master* master = GetMaster();
    if (!visible || !gauge || !master) return;
    TGui_Node* pressed = master->GetOnMouseDownNode();
    // A press anywhere outside this bar and its gauge closes the bar. The gauge's tree is exempt
    // because it holds the end button, whose own press toggles the bar; closing it here as well
    // would work against that toggle.
    if (pressed && !IsNodeInTree(this, pressed, true) && !IsNodeInTree(gauge, pressed, true)) Hide();
}

// --- The button at the gauge's end ---

TGui_GaugeHideEditButton::TGui_GaugeHideEditButton(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    TGui_Node::SetName("", true);
}

void TGui_GaugeHideEditButton::Draw()
{
    TGui_Button::Draw();
    DrawUpDownTriangle(0, 0, width, height, false, 2 * bevelWidth);
}

// A left press toggles the drop-down and arms tracking, which each other mouse event on the button
// clears. A release after a plain click leaves the bar as the press set it. A release after a drag
// closes it and queues the release event that pairs with the press event from OnMotion.
void TGui_GaugeHideEditButton::OnMouse(int button, int state, int px, int py)
{
    TGui_Button::OnMouse(button, state, px, py);
    tracking = false;
    auto* gauge = dynamic_cast<TGui_Gauge*>(parent);
    if (!gauge) return;
    if (button != TGui_LeftButton) {
        dragging = false;
        return;
    }
    TGui_GaugeDropDown* dropDown = gauge->GetDropDown();
    if (state == TGui_ButtonDown) {
        dragging = false;
        tracking = true;
        if (dropDown) {
            if (dropDown->visible) dropDown->Hide();
            else dropDown->Show();
        }
    } else if (state == TGui_ButtonUp) {
        if (dragging) {
            if (dropDown) dropDown->Hide();
            gauge->QueueGaugeEvent(gauge->releaseEvent.get());
        }
    } else {
        gauge->editField->Show();
    }
}

void TGui_GaugeHideEditButton::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    auto* gauge = dynamic_cast<TGui_Gauge*>(parent);
    if (!tracking || !gauge) return;
    if (!dragging) {
        TGui_Master* master = GetMaster();
        TGui_Node* over = master ? master->GetMouseOverNode() : nullptr;
        TGui_GaugeDropDown* dropDown = gauge->GetDropDown();
        // The press only becomes a drag once the mouse is over the edit field or the drop-down, so
        // small movements on the button do not alter the value. The press event is queued on that
        // transition alone, once per drag.
        if (over && (over == gauge->editField || (dropDown && IsNodeInTree(dropDown, over, true)))) {
            dragging = true;
            gauge->QueueGaugeEvent(gauge->pressEvent.get());
        }
    }
    if (dragging) {
        // px is relative to the button, so the distance between button and gauge is added first.
        // With the button 134 pixels into a 150 pixel gauge, px = -59 becomes 75 and the fraction
        // 0.5.
        float fraction = static_cast<float>(absoluteX - gauge->absoluteX + px) / std::max(gauge->width, 1);
        if (gauge->clampMin) fraction = std::max(fraction, 0.0f);
        if (gauge->clampMax) fraction = std::min(fraction, 1.0f);
        gauge->SetPercent(fraction, true);
    }
}

// --- Labelled gauge ---

TGui_TextAndGauge::TGui_TextAndGauge(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    label = new TGui_Text(this);
    gauge = new TGui_Gauge(this);
    label->hintFromParent = true;
    gauge->hintFromParent = true;
    drawSurface = false;
    bevelWidth = 0;
    showName = false;
    width = 150;
    height = gauge->height;
}

// The gauge takes the space the label leaves: width 150 and labelWidth 50 put it at x = 50, 100
// wide. Its own UpdateSize comes last, so the edit field gets the new width in this same pass. The
// height follows the gauge, so setting it on this node has no lasting effect.
void TGui_TextAndGauge::UpdateSize()
{
    TGui_Node::UpdateSize();
    gauge->x = labelWidth;
    gauge->width = width - labelWidth;
    height = gauge->height;
    gauge->UpdateSize();
}

// --- Slider ---

TGui_Slider::TGui_Slider(TGui_Node* parentNode) : TGui_Gauge(parentNode)
{
    // The inherited edit field and button are hidden but must stay allocated, since the base
    // layout methods use both pointers without a test.
    editField->Hide();
    hideEditButton->Hide();
}

// Computes the handle for drawing and hit-testing. With width 200, thickness 16 and handleFraction
// 0.1 the handle is 16 wide and can travel 152 pixels, so p = 0.5 puts it at x = 92. A vertical
// slider grows downward, unlike a vertical gauge.
void TGui_Slider::OnUpdateContents()
{
    TGui_Gauge::OnUpdateContents();
    const int t = thickness;
    if (orientation == 0) height = t;
    else width = t;
    const float p = GetPercent();
    if (orientation == 0) {
        handleWidth = static_cast<int>((width - 2 * t) * handleFraction);
        handleHeight = height;
        trackLengthX = width - handleWidth - 2 * t;
        handleX = t + static_cast<int>(trackLengthX * p);
        handleY = 0;
    } else {
        handleWidth = width;
        // An empty range makes the handle fill the space between the arrows; trackLengthY is then
        // 0, and OnMotion ignores drags.
        handleHeight = maximum > minimum + 1e-30f ? static_cast<int>((height - 2 * t) * handleFraction) : height - 2 * t;
        trackLengthY = height - handleHeight - 2 * t;
        handleX = 0;
        handleY = t + static_cast<int>(trackLengthY * p);
    }
}

void TGui_Slider::Draw()
{
    const float* B = KZMglutWigits_DefaultBackgroundColorB;
    const float* C = KZMglutWigits_DefaultBackgroundColorC;
    const int t = thickness;
    DrawBeveledSurface(0, 0, width, height, true, backgroundColor, nullptr);
    DrawRoundedBeveledSurface(handleX, handleY, handleWidth, handleHeight, true, handlePressed, true,
                              orientation == 0 ? 0 : 1, false, B, C);
    DrawRoundedBeveledSurface(0, 0, t, t, true, decreasePressed, true, 1, false, B, C);
    if (orientation == 0) {
        DrawLeftRightTriangle(0, 0, t, t, true, bevelWidth);
        DrawRoundedBeveledSurface(width - t, 0, t, t, true, increasePressed, true, 1, false, B, C);
        DrawLeftRightTriangle(width - t, 0, t, t, false, bevelWidth);
    } else {
        DrawUpDownTriangle(0, 0, t, t, true, bevelWidth);
        DrawRoundedBeveledSurface(0, height - t, t, t, true, increasePressed, true, 1, false, B, C);
        DrawUpDownTriangle(0, height - t, t, t, false, bevelWidth);
    }
}

// Calls the node's handler and not the gauge's, which would set the value from the raw position
// and show the edit field again. The arrows are tested before the handle and the track. step and
// page are in units of the value, not fractions, and SetValue clamps the result.
void TGui_Slider::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (button != TGui_LeftButton) return;
    if (state == TGui_ButtonUp) {
        handlePressed = increasePressed = decreasePressed = false;
        return;
    }
    if (state != TGui_ButtonDown) return;
    const int t = thickness;
    const int pos = orientation == 0 ? px : py;
    const int H = orientation == 0 ? handleX : handleY;
    const int L = orientation == 0 ? handleWidth : handleHeight;
    const int S = orientation == 0 ? width : height;
    if (pos <= t) {
        SetValue(GetValue() - step, true);
        decreasePressed = true;
    } else if (pos >= S - t) {
        SetValue(GetValue() + step, true);
        increasePressed = true;
    } else if (H <= pos && pos < H + L) {
        // Distance from the mouse to the handle's middle, which keeps the handle from jumping when
        // grabbed. For a handle at 92 of length 16, a press at 95 stores 5; OnMotion at the same
        // spot gives (95 + 5 - 16 - 8) / 152 = 0.5, the position it had.
        grabOffset = H + L / 2 - pos;
        handlePressed = true;
    } else if (pos < H) {
        SetValue(GetValue() - page, true);
    } else {
        SetValue(GetValue() + page, true);
    }
}

void TGui_Slider::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    const int track = orientation == 0 ? trackLengthX : trackLengthY;
    if (!handlePressed || track <= 0) return;
    const int pos = orientation == 0 ? px : py;
    const int L = orientation == 0 ? handleWidth : handleHeight;
    SetPercent(static_cast<float>(pos + grabOffset - thickness - L / 2) / track, false);
}

// --- Hue gauge ---

TGui_HueGauge::TGui_HueGauge(TGui_Node* parentNode) : TGui_Gauge(parentNode)
{
    minimum = 0;
    maximum = 360;
}

void TGui_HueGauge::GetColor(float* rgb) { HlsToRgb(GetValue(), 0.5f, 1.0f, rgb[0], rgb[1], rgb[2]); }

void TGui_HueGauge::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    DrawBeveledSurface(0, 0, width, height, true, kGuiWhite, nullptr);
    const float inner = static_cast<float>(width - 2 * bevelWidth);
    const float segment = inner / 6;
    const float top = static_cast<float>(bevelWidth), bottom = static_cast<float>(height - bevelWidth);
    painter.SmoothShading(true);
    painter.Begin(TGui_Primitive::Quads);
    // Between multiples of 60 degrees each colour channel is constant or linear in the hue, so six
    // smoothly shaded quads give the exact strip. With an inner width of 120 each is 20 pixels
    // wide. The strip is paler than GetColor's result, at lightness 0.75.
    for (int i = 0; i < 6; ++i) {
        float a[3], b[3];
        HlsToRgb(60.0f * i, 0.75f, 1.0f, a[0], a[1], a[2]);
        HlsToRgb(60.0f * (i + 1), 0.75f, 1.0f, b[0], b[1], b[2]);
        const float left = bevelWidth + segment * i;
        SetColor(a);
        painter.Vertex(left, top);
        SetColor(b);
        painter.Vertex(left + segment, top);
        painter.Vertex(left + segment, bottom);
        SetColor(a);
        painter.Vertex(left, bottom);
    }
    painter.End();
    painter.SmoothShading(false);
    const float p = GetPercent();
    SetColor(0, 0, 0);
    painter.Begin(TGui_Primitive::Lines);
    if (orientation == 0) {
        painter.Vertex(bevelWidth + p * inner + 0.5f, top);
        painter.Vertex(bevelWidth + p * inner + 0.5f, bottom);
    } else {
        const float along = bevelWidth + p * (height - 2 * bevelWidth) + 0.5f;
        painter.Vertex(static_cast<float>(bevelWidth), along);
        painter.Vertex(static_cast<float>(width - bevelWidth), along);
    }
    painter.End();
    DrawName();
}

// --- Handle ---

TGui_GaugeHandle::TGui_GaugeHandle(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    draggable = true;
    dragY = false;
    width = 13;
    height = 14;
}

// A release of any button ends the interaction by hiding the parent, the handle along with it.
void TGui_GaugeHandle::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (state == TGui_ButtonUp && parent) parent->Hide();
}

void TGui_GaugeHandle::OnDragged()
{
    auto* gauge = GetThingyFromID<TGui_Gauge>(gaugeID);
    if (!gauge) return;
    // The handle's left edge travels the gauge's width less its own: 150 - 13 = 137 pixels, so x =
    // 137 means fraction 1. On a gauge no wider than the handle, x is held at 0 and no value is
    // set, which also avoids dividing by zero.
    const int range = gauge->width - width;
    x = std::clamp(x, 0, std::max(range, 0));
    if (GetMouseButton() == TGui_LeftButton && range > 0) gauge->SetPercent(static_cast<float>(x) / range, true);
}

// An upward pointer: at the default 13 by 14 the tip is at the top middle and the base starts at y
// = 6. Light lines follow the left side and slope, dark ones the right and the bottom, for a
// raised look; the half-pixel offsets put them on pixel centres.
void TGui_GaugeHandle::Draw()
{
    if (!GetThingyFromID<TGui_Gauge>(gaugeID)) return;
    TGui_Painter& painter = TGui_GetPainter();
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float base = H - 8;  // an 8-pixel base under the point
    SetColor(backgroundColor);
    painter.Begin(TGui_Primitive::Triangles);
    painter.Vertex(W / 2, 0);
    painter.Vertex(W, base);
    painter.Vertex(0, base);
    painter.End();
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(0, base);
    painter.Vertex(W, base);
    painter.Vertex(W, H);
    painter.Vertex(0, H);
    painter.End();
    SetColor(KZMglutWigits_DefaultBevelLightColor);
    painter.Begin(TGui_Primitive::Lines);
    painter.Vertex(0.5f, H - 0.5f);
    painter.Vertex(0.5f, base);
    painter.Vertex(0.5f, base);
    painter.Vertex(W / 2, 0.5f);
    painter.End();
    SetColor(KZMglutWigits_DefaultBevelDarkColor);
    painter.Begin(TGui_Primitive::Lines);
    painter.Vertex(W / 2, 0.5f);
    painter.Vertex(W - 0.5f, base);
    painter.Vertex(W - 0.5f, base);
    painter.Vertex(W - 0.5f, H - 0.5f);
    painter.Vertex(W - 0.5f, H - 0.5f);
    painter.Vertex(0.5f, H - 0.5f);
    painter.End();
}
