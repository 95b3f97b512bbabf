#include "app/WatchNextWait.h"

bool ShouldArmWebServerWait(const WatchDuty& duty, bool monitoring, const WatchCycleSeen& seen) {
    return duty.holdsRole && monitoring && seen.webServerWanted;
}

unsigned ChooseWatchPause(bool monitoring, const WatchCycleSeen& seen, const WatchWaitsArmed& armed) {
    // Without monitoring, the classic look: an engine seen twice turns monitoring on.
    if (!monitoring) return kWatchPeriodMs;
    // An engine the cycle saw running but that was gone (or not listed, the
    // list unreadable) while its waits were armed: look again, or its end
    // would be left to the safety net.
    if (armed.engineGoneMeanwhile || (seen.engineRunning && !armed.engineListed)) return kWatchLookAgainMs;
    // A web server seen up that stopped between the look and the arming of
    // its wait: nothing will wake the watch for that stop, so look again
    // (each restart counts towards its crash-loop rule, so this cannot spin;
    // one that would not start was not seen up, and waits for the classic look).
    if (seen.webServerWanted && seen.webServerSeenUp && armed.webServerStoppedMeanwhile) return kWatchLookAgainMs;
    // A web server that should run but cannot be waited on (still stopping
    // where no notification could be armed, or just started): the classic
    // look, not the safety net's ten minutes.
    if (seen.webServerWanted && !armed.webServerArmed) return kWatchPeriodMs;
    if (armed.engineArmed) return kWatchSafetyLookMs;
    // Just restarted and not yet waitable: a stop right after the start is
    // noticed as fast as a later one.
    if (seen.restartedEngine) return kWatchAfterRestartMs;
    return kWatchPeriodMs;
}
