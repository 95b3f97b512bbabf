#include "app/WatchCycle.h"

int RunningIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsRunning : kIconRunning; }

int StoppedIcon(const TraySettings& settings) { return settings.clientOnServer ? kIconCsStopped : kIconStopped; }

namespace {

constexpr int kIdYes = 6;  // IDYES
constexpr int kIdNo = 7;   // IDNO

}  // namespace

WatchCycleEnd RunWatchCycle(IWatchActions& actions, TraySettings& settings, bool& firstCycle) {
    if (settings.monitorService) {
        if (actions.IsEngineRunning()) {
            actions.ChangeTooltip(kMsgRunning);
            actions.ChangeIcon(RunningIcon(settings));
            if (!actions.IsWebServerRunning()) actions.StartWebServer();
        } else {
            actions.ChangeTooltip(kMsgNotRunning);
            actions.ChangeIcon(StoppedIcon(settings));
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
            actions.StartWebServer();
            settings.monitorService = true;
        }
    }
    firstCycle = false;
    return WatchCycleEnd::Pause;
}
