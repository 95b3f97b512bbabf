#include "app/WatchCycle.h"

int RunningIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsRunning : kIconRunning; }

int StoppedIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsStopped : kIconStopped; }

namespace {

constexpr int kIdYes = 6;  // IDYES
constexpr int kIdNo = 7;   // IDNO

}  // namespace

WatchCycleEnd RunWatchCycle(IWatchActions& actions, TraySettings& settings, bool& firstCycle, const WatchDuty& duty) {
    if (settings.monitorService) {
        if (actions.IsEngineRunning()) {
            actions.ChangeTooltip(kMsgRunning);
            actions.ChangeIcon(RunningIcon(settings));
            if (duty.holdsRole && !actions.IsWebServerRunning()) actions.StartWebServer();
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
            if (!firstCycle) {
                if (!settings.monitorService) {
                    // Told to stop watching meanwhile: no question, next cycle at once.
                    return WatchCycleEnd::NextCycleAtOnce;
                }
                answer = actions.AskRestart();
            }
            if (answer == kIdYes || answer == 0) {
                actions.ChangeTooltip(kMsgStarting);
                actions.StartBackupApplication();
                if (duty.crashLoop) duty.crashLoop->OnRestart(actions.NowMs());
                actions.ChangeTooltip(kMsgStarted);
                actions.ChangeIcon(RunningIcon(settings));
            } else if (answer == kIdNo) {
                settings.monitorService = false;
            }
        }
    } else if (actions.IsEngineRunning()) {
        // An engine seen running in two checks 10 seconds apart switches
        // watching back on, with its web server.
        actions.Sleep(kWatchPeriodMs);
        if (actions.IsEngineRunning() && !settings.monitorService) {
            if (duty.holdsRole) actions.StartWebServer();
            settings.monitorService = true;
        }
    }
    firstCycle = false;
    return WatchCycleEnd::Pause;
}
