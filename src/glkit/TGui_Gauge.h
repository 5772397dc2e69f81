#pragma once
// Gauges: TGui_Gauge holds one float between a minimum and a maximum, maps
// it to and from a fraction of its length (optionally on a square-root
// curve) and reports changes through the node's change event and live-value
// slots, and through its own press and release events (copies queued). Each
// gauge builds an edit field over itself for typing, a small button at its
// right end, and a drop-down bar under it (a child of the root) for setting
// the value with the mouse.
//
// TGui_Slider reuses the value model as a scroll-bar style slider with a
// handle and two arrows; it is the base of TGui_ScrollBar.
//
// GUI thread only.

#include <memory>

#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"

class TGui_GaugeEditField;
class TGui_GaugeHideEditButton;
class TGui_GaugeDropDown;
class TGui_Text;

class TGui_Gauge : public TGui_Node {
public:
    explicit TGui_Gauge(TGui_Node* parent);
    ~TGui_Gauge() override;

    void OnUpdateContents() override;
    bool OnRightClick(int px, int py) override;
    void OnMotion(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override;
    bool OnSpecialKeyPress(int key) override;
    void UpdateSize() override;
    void Draw() override;

    // Clamps the stored value in place, then returns it.
    float GetValue();
    // The fraction shown: (value - minimum) / range, square-rooted on curve 1.
    float GetPercent() const;
    // Sets the value from a fraction (snapped to integers above 1, tenths
    // below, with `snap`) and reports it.
    void SetPercent(float fraction, bool snap);
    // Stores and clamps a value; reports it only with `notify`.
    void SetValue(float newValue, bool notify);
    TGui_GaugeDropDown* GetDropDown() const;

    float value = 0;
    TGui_GaugeEditField* editField = nullptr;      // child
    TGui_GaugeHideEditButton* hideEditButton = nullptr;  // child
    uint32_t dropDownID = 0;                       // the drop-down under the root
    int orientation = 0;                           // 0 grows right, 1 grows up
    int curve = 0;                                 // 1: square-root fraction
    bool clampMin = true, clampMax = true;
    float minimum = 0, maximum = 1;
    bool showValueAsName = false;
    int decimals = 2;
    float colorMin[3];
    float colorMax[3];
    std::unique_ptr<KZMEvent> pressEvent;          // queued when a mouse interaction begins
    std::unique_ptr<KZMEvent> releaseEvent;        // queued when one ends

protected:
    // Writes the live settings and fires the change event.
    void ReportValue();
    // Queues a copy of one of the gauge's events with the gauge as dispatcher.
    void QueueGaugeEvent(KZMEvent* event);
    friend class TGui_GaugeDropDown;
    friend class TGui_GaugeHideEditButton;
};

class TGui_GaugeDropDown : public TGui_Node {
public:
    TGui_GaugeDropDown(TGui_Node* parent, TGui_Gauge* gauge);
    void OnUpdateContents() override;
    void OnMotion(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override;
    void Draw() override;
    TGui_Gauge* GetGauge() const;

    uint32_t gaugeID = 0;
};

class TGui_GaugeHideEditButton : public TGui_Button {
public:
    explicit TGui_GaugeHideEditButton(TGui_Node* parent);
    void OnMotion(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override;
    void Draw() override;

    bool tracking = false;  // the left button went down here and is still down
    bool dragging = false;  // that press became a drag over the gauge
};

class TGui_TextAndGauge : public TGui_Node {
public:
    explicit TGui_TextAndGauge(TGui_Node* parent);
    void OnUpdateContents() override {}
    void UpdateSize() override;

    TGui_Gauge* gauge = nullptr;  // child
    TGui_Text* label = nullptr;   // child
    int labelWidth = 50;
};

class TGui_Slider : public TGui_Gauge {
public:
    explicit TGui_Slider(TGui_Node* parent);
    void OnUpdateContents() override;
    void OnMotion(int px, int py) override;
    void OnMouse(int button, int state, int px, int py) override;
    bool OnSpecialKeyPress(int) override { return false; }
    void Draw() override;

    bool handlePressed = false;
    bool increasePressed = false;   // the right (bottom) arrow is held
    bool decreasePressed = false;   // the left (top) arrow is held
    int handleX = 0, handleY = 0;
    int grabOffset = 0;
    int trackLengthX = 0, trackLengthY = 0;
    int handleWidth = 0, handleHeight = 0;
    int thickness = 16;             // cross size and arrow size
    float handleFraction = 0.1f;    // handle length / space between the arrows
    float step = 0.01f;             // per arrow press
    float page = 0.05f;             // per press on the track
};

class TGui_HueGauge : public TGui_Gauge {
public:
    explicit TGui_HueGauge(TGui_Node* parent);
    void Draw() override;
    // The colour of the current hue at lightness 0.5, saturation 1.
    void GetColor(float* rgb);
};

class TGui_GaugeHandle : public TGui_Node {
public:
    explicit TGui_GaugeHandle(TGui_Node* parent);
    void OnUpdateContents() override { y = 0; }
    void OnMouse(int button, int state, int px, int py) override;
    void OnDragged() override;
    void Draw() override;

    uint32_t gaugeID = 0;
};
