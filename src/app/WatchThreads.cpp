#include "app/WatchThreads.h"

#include <algorithm>

#include <process.h>

#include <string>

#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/EngineWaits.h"
#include "app/WatchCycle.h"
#include "app/WatchMachineState.h"
#include "app/WatchNextWait.h"
#include "app/WatchRole.h"
#include "branding/KVCustomMessages.h"
#include "framework/Win.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"
#include "framework/ThreadName.h"

bool g_firstWatchCycle = true;

namespace {

CCrashLoopGuard& CrashLoopGuard() {
    static CCrashLoopGuard guard;  // the watch thread's, re-armed from the menu
    return guard;
}

CCrashLoopGuard& WebServerCrashLoopGuard() {
    static CCrashLoopGuard guard;  // the same rule for the web server service
    return guard;
}

// A re-arm asked for in any copy (Start, Restart WebServer) is taken up by
// the holder; the auto-reset event stays set until a holder looks.
void TakeMachineWideRearm(HANDLE event, CCrashLoopGuard& guard) {
    if (event && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) guard.RequestRearm();
}

}  // namespace


bool StartWorkerThread(void(__cdecl* body)(void*)) {
    const bool started = _beginthread(body, 0, nullptr) != static_cast<uintptr_t>(-1L);
    // Written by the thread that starts the watch, not by the watch: any later
    // line of the starting thread then shows that the start was decided.
    if (body == &ServiceWatchThread)
        KVCustomMessages::GetInstance().DebugLog(started ? "Engine watch started.\n"
                                                         : "Engine watch could not be started.\n");
    return started;
}

HANDLE WatchWakeEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

void RearmWatchdog() {
    CrashLoopGuard().RequestRearm();
    WebServerCrashLoopGuard().RequestRearm();
    RequestRearmMachineWide(true, true);
    if (HANDLE event = WatchWakeEvent()) ::SetEvent(event);
}

void RearmWebServerWatch() {
    WebServerCrashLoopGuard().RequestRearm();
    RequestRearmMachineWide(false, true);
    if (HANDLE event = WatchWakeEvent()) ::SetEvent(event);
}

void __cdecl ServiceWatchThread(void*) {
    NameThisThread(L"engine watch");
    CSystemWatchActions actions(TheTray());
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    TraySettings& settings = branding.GetSettings();
    CEngineWaits waits(branding.GetProcessName(), branding.GetServiceName());
    CServiceStopWait webServerWait(branding.GetWebServiceName());
    for (;;) {
        WatchDuty duty;
        duty.holdsRole = HoldsWatchRole();
        duty.crashLoop = &CrashLoopGuard();
        duty.webCrashLoop = &WebServerCrashLoopGuard();
        if (duty.holdsRole) {
            TakeMachineWideRearm(EngineRearmEvent(), CrashLoopGuard());
            TakeMachineWideRearm(WebServerRearmEvent(), WebServerCrashLoopGuard());
        }
        WatchCycleSeen seen;
        if (RunWatchCycle(actions, settings, g_firstWatchCycle, duty, &seen) == WatchCycleEnd::NextCycleAtOnce) continue;

        // Sleep until the engine or the web server stops, where that can be
        // waited on; the look still runs now and then as a safety net.
        const bool monitoring = settings.monitorService;
        {
            UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
            waits.Arm(manager.get());
            if (ShouldArmWebServerWait(duty, monitoring, seen)) webServerWait.Arm(manager.get());
        }
        WatchWaitsArmed armed;
        armed.engineArmed = waits.EngineArmed();
        armed.engineGoneMeanwhile = waits.EngineGoneMeanwhile();
        armed.engineListed = waits.EngineListed();
        armed.webServerArmed = webServerWait.Armed();
        armed.webServerStoppedMeanwhile = webServerWait.StoppedWhileArming();
        // The holder also wakes for a re-arm asked for in another copy.
        const HANDLE wakes[3] = {WatchWakeEvent(), duty.holdsRole ? EngineRearmEvent() : nullptr,
                                 duty.holdsRole ? WebServerRearmEvent() : nullptr};
        const unsigned pause = ChooseWatchPause(monitoring, seen, armed);
        // One line a look: a look that changes nothing (monitoring off, an
        // engine left down) writes nothing else, and the line is written once
        // the waits are armed, so a stop after it wakes the watch.
        KVCustomMessages::GetInstance().DebugLog(
            "Engine watch looked (monitoring %s); waits on the engine: %s, on the web server: %s; next look in %u ms.\n",
            monitoring ? "on" : "off", armed.engineArmed ? "yes" : "no", armed.webServerArmed ? "yes" : "no", pause);
        const int woke = waits.Wait(wakes, 3, pause, &webServerWait);
        if (woke == 1) CrashLoopGuard().RequestRearm();
        if (woke == 2) WebServerCrashLoopGuard().RequestRearm();
        waits.Disarm();
        webServerWait.Disarm();
    }
}
