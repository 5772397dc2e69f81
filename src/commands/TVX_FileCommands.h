#pragma once
// Helpers of the file commands that tests check on their own.
//
// Threads: GUI thread only.

#include <string>

#include "core/KZMTimer.h"

// The companion file of a MOR pose file, the one that removes the morph: a
// base ending in "MOR" (case-insensitive, longer than three characters) has
// it replaced by "REM", any other base gets "_REM" appended; the extension
// is kept ("HeadMOR.PZ2" -> "HeadREM.PZ2", "MOR.PZ2" -> "MOR_REM.PZ2").
std::string TVX_MORCompanionFileName(const std::string& exportFile);

// The save reminder's clocks: the project stopwatch runs from the last new,
// loaded or saved project; the reminder stopwatch, resumed by user input,
// decides when the window's idle step queues 11031 next.
struct TVX_SaveReminderState {
    TKZMTimer project;
    TKZMTimer reminder;
    float interval = 300.0f;  // seconds; 0 turns the reminder off
};
TVX_SaveReminderState& TVX_SaveReminder();
