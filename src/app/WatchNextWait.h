#pragma once
// The watch thread's choice of what to wait on after a cycle, and for how
// long. Portable: what the cycle saw and what could be armed are passed in.
#include "app/WatchCycle.h"

// Periods of the watch's look besides the waits (the classic 10 seconds is
// kWatchPeriodMs): the safety net while every stop that matters can be waited
// on, a second look after an engine ended just as it was being waited on, and
// the look after a restart.
constexpr unsigned kWatchSafetyLookMs = 10 * 60 * 1000;
constexpr unsigned kWatchLookAgainMs = 200;
constexpr unsigned kWatchAfterRestartMs = 1000;

// The web server's stop is waited on only where the watchdog keeps it running.
bool ShouldArmWebServerWait(const WatchDuty& duty, bool monitoring, const WatchCycleSeen& seen);

struct WatchWaitsArmed {
    bool engineArmed = false;          // a process handle or the engine service's stop
    bool engineGoneMeanwhile = false;  // an engine process ended while being armed
    bool engineListed = false;         // the engine's process was in the process list while arming
    bool webServerArmed = false;       // the web server service's stop
    bool webServerStoppedMeanwhile = false;  // found stopped while its wait was being armed
};

// How long the watch sleeps when no armed wait fires first.
unsigned ChooseWatchPause(bool monitoring, const WatchCycleSeen& seen, const WatchWaitsArmed& armed);
