#include "app/WatchCycle.h"

int RunningIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsRunning : kIconRunning; }

int StoppedIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsStopped : kIconStopped; }

namespace {

constexpr int kIdYes = 6;  // IDYES
constexpr int kIdNo = 7;   // IDNO

// The holder keeps the web server service running beside the engine, under
// the same crash-loop rule. A service still stopping is left alone: a start
// now would be refused, and its stop wakes the watch (or the 10-second look
// comes). Returns whether the web server is wanted running and may be restarted.
bool KeepWebServerRunning(IWatchActions& actions, const WatchDuty& duty, bool& seenUp) {
    const WebServerState state = actions.GetWebServerState();
    seenUp = state == WebServerState::Running;
    CCrashLoopGuard* guard = duty.webCrashLoop;
    if (state == WebServerState::Unknown) {
        // No service to watch: the start is tried as ever, and fails quietly.
        actions.StartWebServer();
        return false;
    }
    if (state != WebServerState::Stopped) return true;
    if (guard && !guard->MayRestart(actions.NowMs())) {
        if (guard->GaveUpNow()) actions.ReportWebServerKeepsStopping();
        return false;
    }
    // Only a start the service manager took counts towards the rule.
    if (actions.StartWebServer()) {
        seenUp = true;
        if (guard) guard->OnRestart(actions.NowMs());
    }
    return true;
}

}  // namespace

WatchCycleEnd RunWatchCycle(IWatchActions& actions, TraySettings& settings, bool& firstCycle, const WatchDuty& duty,
                            WatchCycleSeen* seen) {
    WatchCycleSeen local;
    WatchCycleSeen& saw = seen ? *seen : local;
    saw = WatchCycleSeen();
    // A Stop chosen in any copy holds for the whole machine until a Start.
    bool stoppedByUser = actions.StoppedByUser();
    // A Stop chosen here turned this copy's monitoring off as well; a Start
    // chosen in another copy has ended it: watched again from this cycle on,
    // as after a Start chosen here (an engine that stops again at once is
    // never seen running twice). The Stop is looked at once more after the
    // take: one chosen in between holds, and leaves the engine down unasked.
    if (!settings.monitorService && !stoppedByUser && actions.TakeStopChosenHere()) {
        settings.monitorService = true;
        stoppedByUser = actions.StoppedByUser();
    }
    if (settings.monitorService && !stoppedByUser) {
        if (actions.IsEngineRunning()) {
            saw.engineRunning = true;
            // Running although the watchdog gave up on it: someone started it
            // (a service manager, a script); its next stop is watched as usual.
            if (duty.crashLoop) duty.crashLoop->OnSeenRunning();
            actions.ChangeTooltip(kMsgRunning);
            actions.ChangeIcon(RunningIcon(settings));
            if (duty.holdsRole) saw.webServerWanted = KeepWebServerRunning(actions, duty, saw.webServerSeenUp);
        } else {
            actions.ChangeTooltip(kMsgNotRunning);
            actions.ChangeIcon(StoppedIcon(settings));
            if (!duty.holdsRole) {
                // Another copy is the watchdog: this one only shows the state.
                firstCycle = false;
                return WatchCycleEnd::Pause;
            }
            if (duty.crashLoop && !duty.crashLoop->MayRestart(actions.NowMs())) {
                // Restarted too often, too fast: no restart, no question, until
                // the menu's Start or the re-arm time. Said once, when it gives up.
                if (duty.crashLoop->GaveUpNow()) actions.ReportKeepsStopping();
                firstCycle = false;
                return WatchCycleEnd::Pause;
            }
            int answer = kIdYes;
            const bool asked = !firstCycle;
            if (asked) {
                if (!settings.monitorService) {
                    // Told to stop watching meanwhile: no question, next cycle at once.
                    return WatchCycleEnd::NextCycleAtOnce;
                }
                answer = actions.AskRestart();
                // The question was open for up to 30 seconds: the role may have
                // moved to another copy, which answers for itself now.
                if (!actions.HoldsRoleNow()) {
                    firstCycle = false;
                    return WatchCycleEnd::Pause;
                }
            }
            if (answer == kIdYes || answer == 0) {
                // Look again, after the question and before the first cycle's
                // restart alike: a Stop chosen meanwhile in another copy holds, and
                // an engine someone else started meanwhile is not started twice
                // (the service manager would refuse it with a box that waits for OK).
                if (actions.StoppedByUser()) {
                    firstCycle = false;
                    return WatchCycleEnd::Pause;
                }
                if (actions.IsEngineRunning()) {
                    saw.engineRunning = true;
                    actions.ChangeTooltip(kMsgRunning);
                    actions.ChangeIcon(RunningIcon(settings));
                    firstCycle = false;
                    return WatchCycleEnd::Pause;
                }
                actions.ChangeTooltip(kMsgStarting);
                actions.StartBackupApplication();
                saw.restartedEngine = true;
                if (duty.crashLoop) duty.crashLoop->OnRestart(actions.NowMs());
                actions.ChangeTooltip(kMsgStarted);
                actions.ChangeIcon(RunningIcon(settings));
            } else if (answer == kIdNo) {
                settings.monitorService = false;
            }
        }
    } else if (settings.monitorService && stoppedByUser) {
        // Stopped from the menu of another copy: shown, and left down, until the
        // engine runs again (below) or Start is chosen.
        if (actions.IsEngineRunning()) {
            saw.engineRunning = true;
            actions.Sleep(kWatchPeriodMs);
            if (actions.IsEngineRunning() && actions.StoppedByUser()) actions.ClearStoppedByUser();
        } else {
            actions.ChangeTooltip(kMsgNotRunning);
            actions.ChangeIcon(StoppedIcon(settings));
        }
    } else if (actions.IsEngineRunning()) {
        // An engine seen running in two checks 10 seconds apart switches
        // watching back on, with its web server.
        saw.engineRunning = true;
        actions.Sleep(kWatchPeriodMs);
        if (actions.IsEngineRunning() && !settings.monitorService) {
            if (duty.holdsRole) actions.StartWebServer();
            settings.monitorService = true;
            if (actions.StoppedByUser()) actions.ClearStoppedByUser();
        }
    }
    firstCycle = false;
    return WatchCycleEnd::Pause;
}
