#pragma once
// One cycle of the service watch, written against a small interface so that
// the watch thread's decisions can be run cycle by cycle without the system
// or real time. The thread itself (WatchThreads.cpp) loops these cycles with
// the shipped timings.
#include <cstdint>
#include <string>

#include "app/WatchPolicy.h"
#include "branding/TraySettings.h"

// Message IDs of the texts the watch shows.
enum WatchMessage {
    kMsgStarting = 41,
    kMsgStarted = 42,
    kMsgRunning = 44,
    kMsgNotRunning = 45,
    kMsgRestartQuestion = 46,
    kMsgKeepsStopping = 720,
    kMsgWebServerKeepsStopping = 740,
};

// The web server service as the watch sees it. Unknown: no such service, or
// one we may not query (the program form of the web server is not watched).
enum class WebServerState { Running, Stopping, Stopped, Unknown };

// Tray icon resource IDs.
enum TrayIconId { kIconRunning = 130, kIconStopped = 131, kIconCsRunning = 143, kIconCsStopped = 144 };

int RunningIcon(const TraySettings& settings);
int StoppedIcon(const TraySettings& settings);

// What the watch thread does to the system and the user.
class IWatchActions {
public:
    virtual ~IWatchActions() = default;
    virtual bool IsEngineRunning() = 0;
    virtual void ChangeTooltip(int messageId) = 0;  // the text of that message
    virtual void ChangeIcon(int iconId) = 0;
    virtual WebServerState GetWebServerState() = 0;
    // True when the service manager accepted the start (error text discarded).
    virtual bool StartWebServer() = 0;
    virtual int AskRestart() = 0;                    // the 30-second question; 0 when it timed out
    virtual void StartBackupApplication() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    // Milliseconds on a clock that only goes forward.
    virtual std::uint64_t NowMs() = 0;
    // The watchdog gives up on an engine that keeps stopping: one ERROR alert
    // with the text of message 720, and a line in the debug log.
    virtual void ReportKeepsStopping() = 0;
    // The same for a web server that keeps stopping: one WARNING alert (740).
    virtual void ReportWebServerKeepsStopping() = 0;
    // The menu's Stop chosen in any copy of the program on this machine, and
    // no Start since: nobody restarts the engine.
    virtual bool StoppedByUser() = 0;
    // An engine seen running twice in a row after such a Stop: watched again,
    // in every copy.
    virtual void ClearStoppedByUser() = 0;
    // The menu's Stop chosen in this copy turned its own monitoring off as
    // well, and reached every copy (StoppedByUser). True once: taken by the
    // cycle that finds no Stop holding any more (Start chosen in another
    // copy), which watches again from there.
    virtual bool TakeStopChosenHere() = 0;
    // Whether this copy holds the watch role at this moment (it may have
    // handed it over while the question was open).
    virtual bool HoldsRoleNow() = 0;
};

// What one copy of the program may do beyond following the engine's state.
// Only the holder of the machine's watch role restarts the engine, asks the
// question and keeps the web server running; it stops restarting an engine
// that keeps stopping (crashLoop, when given).
struct WatchDuty {
    bool holdsRole = true;
    CCrashLoopGuard* crashLoop = nullptr;
    CCrashLoopGuard* webCrashLoop = nullptr;  // the same rule for the web server
};

// How a cycle ends: with the usual 10-second pause before the next one, or
// straight into the next one (monitoring was cleared while the engine was
// missing, so the user is not asked).
enum class WatchCycleEnd { Pause, NextCycleAtOnce };

// What a cycle saw, for the choice of the wait that follows it.
struct WatchCycleSeen {
    bool engineRunning = false;
    bool restartedEngine = false;
    // The web server service should run and is not held back by its crash-loop rule.
    bool webServerWanted = false;
    // The cycle found the web server running, or started it and the service
    // manager took the start: a stop seen while its wait is armed came after.
    bool webServerSeenUp = false;
};

// One cycle, without the pause that ends it. firstCycle is cleared at its end.
// seen, when given, receives what the cycle saw and did.
WatchCycleEnd RunWatchCycle(IWatchActions& actions, TraySettings& settings, bool& firstCycle,
                            const WatchDuty& duty = WatchDuty(), WatchCycleSeen* seen = nullptr);

constexpr unsigned kWatchPeriodMs = 10000;
constexpr unsigned kRestartQuestionTimeoutMs = 30000;
