#pragma once
// The live-setting protocol: a control that shows a setting calls the
// handler with mode 0 to read the setting into its event ("get") and with
// mode 1 to write the event's value into the setting ("set"). Bools and
// integers travel in integer slot 0, floats in float slot 0; other modes do
// nothing. The general and object handlers use the same functions.
//
// Threads: GUI thread only.

class KZMEvent;

inline constexpr int TVX_LiveGet = 0;
inline constexpr int TVX_LiveSet = 1;

// Get: slot 0 = setting (0 or 1). Set: setting = (slot 0 != 0), then the
// follow-up id is queued when it is not 0.
void ProcessLiveBoolEvent(KZMEvent* event, bool& setting, int followUp);
void ProcessLiveFloatEvent(KZMEvent* event, float& setting);
// A float shown as a percentage: get writes setting x 100, set stores slot x 0.01.
void ProcessLivePercentEvent(KZMEvent* event, float& setting);
void ProcessLiveTabletPressure(KZMEvent* event, bool& setting);
// Set clears all five mouse-wheel modes first, so at most one is on.
void ProcessLiveMouseWheel(KZMEvent* event, bool& setting);
// Set also re-arms the paint engine's channel warning and, when a named
// channel other than "Current" is now on, shows text 1157: the first time in
// the run as a box, later as a warning line that is not repeated.
void ProcessLiveBoolEventForPaintOnChannel(KZMEvent* event, bool& channel, int followUp);

// The paint-channel flag that no control offers; counted with the others.
extern bool TVX_PaintChannelEighth;
// The run's record that text 1157 was shown as a box (tests reset it).
extern bool TVX_PaintChannelWarningShownAsBox;
