#include "app/WatchThreads.h"

#include <algorithm>

#include <process.h>

#include <string>

#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/EngineWaits.h"
#include "app/WatchCycle.h"
#include "app/WatchRole.h"
#include "branding/KVCustomMessages.h"
#include "framework/Win.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"

bool g_firstWatchCycle = true;

namespace {

// Periods of the watch's look besides the waits (the classic 10 seconds is
// kWatchPeriodMs): the safety net while every stop can be waited on, a second
// look after an engine ended just as it was being waited on, and the look
// after a restart.
constexpr unsigned kWatchSafetyLookMs = 10 * 60 * 1000;
constexpr unsigned kWatchLookAgainMs = 200;
constexpr unsigned kWatchAfterRestartMs = 1000;

CCrashLoopGuard& CrashLoopGuard() {
    static CCrashLoopGuard guard;  // the watch thread's, re-armed from the menu
    return guard;
}

}  // namespace


bool StartWorkerThread(void(__cdecl* body)(void*)) {
    return _beginthread(body, 0, nullptr) != static_cast<uintptr_t>(-1L);
}

HANDLE WatchWakeEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

void RearmWatchdog() {
    CrashLoopGuard().RequestRearm();
    if (HANDLE event = WatchWakeEvent()) ::SetEvent(event);
}

void __cdecl ServiceWatchThread(void*) {
    CSystemWatchActions actions(TheTray());
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    TraySettings& settings = branding.GetSettings();
    CEngineWaits waits(branding.GetProcessName(), branding.GetServiceName(), branding.GetWebServiceName());
    for (;;) {
        WatchDuty duty;
        duty.holdsRole = HoldsWatchRole();
        duty.crashLoop = &CrashLoopGuard();
        actions.ForgetCycle();
        if (RunWatchCycle(actions, settings, g_firstWatchCycle, duty) == WatchCycleEnd::NextCycleAtOnce) continue;

        // Sleep until the engine or the web server stops, where that can be
        // waited on; the look still runs now and then as a safety net.
        const bool monitoring = settings.monitorService;
        waits.Arm(duty.holdsRole && monitoring && actions.EngineSeenRunning());
        // Without monitoring, the classic look: an engine seen twice turns monitoring on.
        unsigned pause = kWatchPeriodMs;
        if (monitoring) {
            if (waits.EngineGoneMeanwhile()) {
                pause = kWatchLookAgainMs;
            } else if (waits.EngineArmed()) {
                pause = kWatchSafetyLookMs;
            } else if (actions.RestartedEngine()) {
                // Just restarted and not yet waitable: a stop right after the
                // start is noticed as fast as a later one.
                pause = kWatchAfterRestartMs;
            }
        }
        waits.Wait(WatchWakeEvent(), pause);
        waits.Disarm();
    }
}
