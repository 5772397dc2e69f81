// Gauges, their drop-down and button, sliders and scroll bars.
#include "glkit/TGui_Gauge.h"

#include <cmath>

#include "GlkitFixture.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Window.h"

namespace {

using GaugeTest = GlkitTest;

int gLiveInt = 0;
// Live-event callback that stands for an integer setting. An access of 1 stores the event's first
// parameter in gLiveInt, and any other access reads it back into the event. It is a plain
// function, so the value has to live in a global, which keeps its contents between tests.
bool LiveInt(KZMEvent* event)
{
    if (event->liveAccess == 1) gLiveInt = event->intParams[0];
    else event->intParams[0] = gLiveInt;
    return true;
}

TEST_F(GaugeTest, NewGaugeLayout)
{
    auto root = MakeRoot();
    TGui_Gauge* gauge = root->AddGauge("G", nullptr, 0, 1);
    Frame(*root);
    EXPECT_FLOAT_EQ(0, gauge->minimum);
    EXPECT_FLOAT_EQ(1, gauge->maximum);
    EXPECT_EQ(2, gauge->decimals);
    EXPECT_EQ(100, gauge->width);
    EXPECT_EQ(16, gauge->height);
    EXPECT_EQ(100, gauge->editField->width);
    EXPECT_EQ(16, gauge->editField->height);
    // The button covers the right end of the edit field, which spans the full gauge: 100 - 16 =
    // 84.
    EXPECT_EQ(84, gauge->hideEditButton->x);
    EXPECT_EQ(16, gauge->hideEditButton->width);
    ASSERT_NE(nullptr, gauge->GetDropDown());
    // The drop-down hangs from the root and not from the gauge, so its position is compared with
    // the gauge's absolute coordinates in later tests.
    EXPECT_EQ(root.get(), gauge->GetDropDown()->parent);
}

TEST_F(GaugeTest, PercentSnapCurveAndClamps)
{
    TGui_Gauge gauge(nullptr);
    gauge.changeEvent = std::make_unique<KZMEvent>(5);
    gauge.maximum = 10;
    gauge.SetPercent(0.5f, false);
    EXPECT_FLOAT_EQ(5, gauge.value);
    EXPECT_EQ(1u, TakeQueued().size());
    // Snapping rounds to a tenth of the range in both cases: 3.7 becomes 4 on a range of 10, and
    // 0.37 becomes 0.4 on a range of 1.
    gauge.SetPercent(0.37f, true);
    EXPECT_FLOAT_EQ(4, gauge.value);
    gauge.maximum = 1;
    gauge.SetPercent(0.37f, true);
    EXPECT_NEAR(0.4f, gauge.value, 1e-6);
    // With a curve of 1 the fraction is squared, so 0.5 gives 0.25. GetPercent undoes this and
    // returns 0.5, the position rather than the value.
    gauge.curve = 1;
    gauge.SetPercent(0.5f, false);
    EXPECT_FLOAT_EQ(0.25f, gauge.value);
    EXPECT_FLOAT_EQ(0.5f, gauge.GetPercent());
    gauge.curve = 0;
    gauge.clampMax = false;
    gauge.SetPercent(1.5f, false);
    EXPECT_FLOAT_EQ(1.5f, gauge.value);
    // Empties the queue of the changes reported by the calls above, so that the next check sees
    // only what SetValue does.
    TakeQueued();
    gauge.clampMax = true;
    gauge.SetValue(2, false);
    EXPECT_FLOAT_EQ(1, gauge.value);
    EXPECT_TRUE(TakeQueued().empty());
    // The second argument asks for a report. The event is queued even though 2 is clamped to the 1
    // already stored.
    gauge.SetValue(2, true);
    EXPECT_EQ(1u, TakeQueued().size());
}

// Halves round away from zero on the way to an integer setting.
TEST_F(GaugeTest, LiveIntegerRounding)
{
    TGui_Gauge gauge(nullptr);
    // The range is widened below zero so that -2.5 is not clamped. Adding a half and rounding down
    // would turn it into -2, which is why both signs are tested.
    gauge.minimum = -10;
    gauge.maximum = 10;
    gauge.liveIntEvent = std::make_unique<KZMEvent>(&LiveInt, 0, 1);
    gauge.SetValue(-2.5f, true);
    EXPECT_EQ(-3, gLiveInt);
    gauge.SetValue(2.5f, true);
    EXPECT_EQ(3, gLiveInt);
}

TEST_F(GaugeTest, ValueAsNameAndKeys)
{
    TGui_Gauge gauge(nullptr);
    gauge.showValueAsName = true;
    // The maximum has to exceed 1234.5 or the value would be clamped. The name has the gauge's two
    // decimals and no thousands separator, unlike the text of an edit field.
    gauge.maximum = 2000;
    gauge.SetValue(1234.5f, false);
    gauge.UpdateSize();
    EXPECT_STREQ("1234.50", gauge.GetName());
    gauge.maximum = 1;
    // Starting 0.02 from either end, one arrow key lands exactly on the limit and not beyond it.
    gauge.SetValue(0.02f, false);
    EXPECT_TRUE(gauge.OnSpecialKeyPress(TGui_KeyLeft));
    EXPECT_FLOAT_EQ(0, gauge.value);
    gauge.SetValue(0.98f, false);
    gauge.OnSpecialKeyPress(TGui_KeyRight);
    EXPECT_FLOAT_EQ(1, gauge.value);
}

TEST_F(GaugeTest, DropDownSetsAndReports)
{
    auto root = MakeRoot();
    TGui_Gauge* gauge = root->AddGauge("G", nullptr, 0, 100);
    gauge->pressEvent = std::make_unique<KZMEvent>(31);
    gauge->releaseEvent = std::make_unique<KZMEvent>(32);
    // The frame gives the gauge its size and absolute position, from which the drop-down is
    // placed.
    Frame(*root);
    TGui_GaugeDropDown* dropDown = gauge->GetDropDown();
    gauge->hideEditButton->OnMouse(0, 0, 1, 1);  // opens it
    EXPECT_TRUE(dropDown->visible);
    Frame(*root);
    EXPECT_EQ(gauge->width, dropDown->width);
    EXPECT_EQ(gauge->absoluteY + gauge->height, dropDown->y);
    // The pointer's x sets the value: 25 of 100 pixels on a range of 0 to 100 gives 25. Press and
    // release each queue their own event.
    dropDown->OnMouse(0, 0, 25, 5);
    EXPECT_FLOAT_EQ(25, gauge->value);
    dropDown->OnMouse(0, 1, 25, 5);
    auto events = TakeQueued();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(31, events[0]->GetCommand());
    EXPECT_EQ(32, events[1]->GetCommand());
    gauge->hideEditButton->OnMouse(0, 0, 1, 1);  // closes it again
    EXPECT_FALSE(dropDown->visible);
    gauge->hideEditButton->OnMouse(0, 0, 1, 1);
    TGui_Node* other = root->AddNode("other", 10, 10);
    // The drop-down gets no event for a press elsewhere. It compares the root's record of the
    // pressed node during OnUpdateContents, so the test sets that record and calls the update
    // itself.
    root->mouseDownNodeID = other->GetID();  // a press elsewhere closes it
    dropDown->OnUpdateContents();
    EXPECT_FALSE(dropDown->visible);
}

TEST_F(GaugeTest, TypedValueCommitsOnDeactivation)
{
    auto root = MakeRoot();
    TGui_Gauge* gauge = root->AddGauge("G", nullptr, 0, 10);
    gauge->changeEvent = std::make_unique<KZMEvent>(40);
    gauge->releaseEvent = std::make_unique<KZMEvent>(41);
    root->SetActiveNode(gauge->editField);
    // Clearing the field first makes the typed text exactly "7". The events from typing are then
    // discarded, leaving only those of the commit.
    gauge->editField->AssignText("");
    gauge->editField->OnKeyPress('7');
    TakeQueued();
    root->SetActiveNode(nullptr);
    EXPECT_FLOAT_EQ(7, gauge->value);
    auto events = TakeQueued();
    // Losing the focus queues the change twice and then the release. Only these first three are
    // fixed, and more may follow.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(40, events[0]->GetCommand());
    EXPECT_EQ(40, events[1]->GetCommand());
    EXPECT_EQ(41, events[2]->GetCommand());
}

// A 116-pixel slider: 8-pixel handle, 76-pixel track, handle at 54 for 0.5.
TEST_F(GaugeTest, SliderGeometryAndMouse)
{
    TGui_Slider slider(nullptr);
    slider.width = 116;
    slider.value = 0.5f;
    slider.OnUpdateContents();
    EXPECT_EQ(16, slider.height);
    EXPECT_EQ(8, slider.handleWidth);
    // Two 16-pixel arrows and the 8-pixel handle leave 116 - 32 - 8 = 76 pixels of travel. Half of
    // that behind the first arrow gives 16 + 38 = 54.
    EXPECT_EQ(76, slider.trackLengthX);
    EXPECT_EQ(54, slider.handleX);
    slider.OnMouse(0, 0, 5, 5);  // left arrow
    EXPECT_FLOAT_EQ(0.49f, slider.value);
    EXPECT_TRUE(slider.decreasePressed);
    slider.OnMouse(0, 1, 5, 5);
    EXPECT_FALSE(slider.decreasePressed);
    // handleX is only brought up to date by OnUpdateContents, so it must run after the value
    // changes and before the handle's position is read.
    slider.OnUpdateContents();
    const int handle = slider.handleX;
    // A press on the track moves the value by 0.05 towards the pointer, from 0.49 to 0.54, instead
    // of jumping to it. An arrow moves it by 0.01.
    slider.OnMouse(0, 0, handle + 20, 5);  // track right of the handle
    EXPECT_FLOAT_EQ(0.54f, slider.value);
    slider.OnMouse(0, 1, 0, 0);
    // Dragging keeps the grabbed point under the pointer.
    slider.OnUpdateContents();
    const int grabbed = slider.handleX + 2;
    slider.OnMouse(0, 0, grabbed, 5);
    ASSERT_TRUE(slider.handlePressed);
    slider.OnMotion(grabbed + 19, 5);
    slider.OnUpdateContents();
    // One pixel of tolerance is allowed because the handle's position is a whole number derived
    // from the value.
    EXPECT_NEAR(grabbed + 19, slider.handleX + 2, 1);
}

TEST_F(GaugeTest, VerticalSliderTopArrowLowersTheValue)
{
    TGui_Slider slider(nullptr);
    slider.orientation = 1;
    slider.height = 116;
    slider.value = 0.5f;
    slider.OnUpdateContents();
    EXPECT_EQ(16, slider.width);
    // The same point that hits the left arrow of a horizontal slider hits the top arrow here, and
    // it also decreases the value.
    slider.OnMouse(0, 0, 5, 5);
    EXPECT_TRUE(slider.decreasePressed);
    EXPECT_FLOAT_EQ(0.49f, slider.value);
}

TEST_F(GaugeTest, ScrollBarScrollsItsNode)
{
    TGui_Node node(nullptr);
    node.height = 100;
    node.CreateVerticalScrollBar();
    (new TGui_Node(&node))->height = 300;
    // The content must be measured before the bar is updated, so that the bar knows 300 pixels
    // have to scroll within 100.
    node.UpdateSize();
    TGui_ScrollBar* bar = node.verticalScrollBar;
    bar->OnUpdateContents();
    bar->OnMouse(0, 0, 5, bar->height - 5);  // bottom arrow: one step
    // The arrow only moves the bar; the node takes over the new offset in its next UpdateSize.
    // Scrolling down moves the content up, so scrollY becomes negative.
    node.UpdateSize();
    EXPECT_EQ(-25, node.scrollY);
}

// Hue at lightness 0.5 and full saturation: the pure primaries and secondaries.
TEST_F(GaugeTest, HueGaugeColour)
{
    TGui_HueGauge hue(nullptr);
    EXPECT_FLOAT_EQ(360, hue.maximum);
    const struct {
        float hue;
        float rgb[3];
    } cases[] = {{0, {1, 0, 0}}, {60, {1, 1, 0}}, {120, {0, 1, 0}}, {240, {0, 0, 1}}, {360, {1, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        hue.SetValue(c.hue, false);
        float rgb[3];
        hue.GetColor(rgb);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.rgb[i], rgb[i], 1e-6);
    }
}

// The label takes its fixed width on the left; the gauge fills the rest.
TEST_F(GaugeTest, TextAndGaugeSplitsItsWidth)
{
    TGui_TextAndGauge row(nullptr);
    row.width = 230;
    row.labelWidth = 70;
    row.UpdateSize();
    EXPECT_EQ(70, row.gauge->x);
    // The gauge gets 230 - 70 = 160. Its button sits at 160 - 16 = 144, counted from the gauge's
    // own left edge and not the row's.
    EXPECT_EQ(160, row.gauge->width);
    EXPECT_EQ(row.gauge->height, row.height);
    EXPECT_EQ(144, row.gauge->hideEditButton->x);
}

// Dragging the handle along a 113-pixel gauge: 100 pixels of travel for the
// 13-pixel handle, the value snapped to tenths; its holder hides on release.
TEST_F(GaugeTest, HandleDragSetsTheGauge)
{
    auto root = MakeRoot();
    TGui_Gauge* gauge = root->AddGauge("G", nullptr, 0, 1);
    gauge->width = 113;
    TGui_Node* holder = root->AddNode("holder", 113, 20);
    auto* handle = new TGui_GaugeHandle(holder);
    // The handle finds its gauge by ID and is not its child. Holder and gauge are both 113 wide,
    // so the handle's travel matches the gauge's full range.
    handle->gaugeID = gauge->GetID();
    holder->x = 0;
    holder->y = 300;
    // The absolute coordinates read on the next line are set by this frame.
    Frame(*root);
    const int grabX = handle->absoluteX + 6, grabY = handle->absoluteY + 7;
    root->ProcessMouseButton(TGui_LeftButton, TGui_ButtonDown, grabX, grabY, 0);
    // The pointer is now below the 20-pixel holder, but the pressed handle still receives the
    // motion. Its x keeps the exact 37, and only the value is snapped, from 0.37 to 0.4.
    root->ProcessMouseMotion(grabX + 37, grabY + 30);  // sideways only
    EXPECT_EQ(37, handle->x);
    EXPECT_EQ(0, handle->y);
    EXPECT_NEAR(0.4f, gauge->value, 1e-6);
    root->ProcessMouseMotion(grabX + 500, grabY);  // stops at the end
    EXPECT_EQ(100, handle->x);
    EXPECT_FLOAT_EQ(1, gauge->value);
    // The release happens far outside the handle and must still reach it, or the holder would stay
    // open.
    root->ProcessMouseButton(TGui_LeftButton, TGui_ButtonUp, grabX + 500, grabY, 0);
    EXPECT_FALSE(holder->visible);
}

}  // namespace
