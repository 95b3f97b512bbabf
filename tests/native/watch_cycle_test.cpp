// The watch thread's decisions, one cycle at a time, against a scripted system.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/WatchCycle.h"
#include "app/WatchNextWait.h"

namespace {

class ScriptedSystem : public IWatchActions {
public:
    std::deque<bool> engineChecks;  // answers to IsEngineRunning, in order
    bool webServerRunning = true;
    int answer = 6;                 // IDYES
    bool clearMonitoringWhileAsking = false;
    TraySettings* settings = nullptr;
    std::vector<std::string> calls;

    bool IsEngineRunning() override {
        calls.push_back("engine?");
        bool r = engineChecks.empty() ? false : engineChecks.front();
        if (!engineChecks.empty()) engineChecks.pop_front();
        // A Stop chosen in another copy just after this look.
        if (stopAfterLook) stopped = true;
        return r;
    }
    void ChangeTooltip(int id) override { calls.push_back("tip " + std::to_string(id)); }
    void ChangeIcon(int id) override { calls.push_back("icon " + std::to_string(id)); }
    WebServerState GetWebServerState() override {
        calls.push_back("web?");
        if (!webStates.empty()) {
            const WebServerState state = webStates.front();
            webStates.pop_front();
            return state;
        }
        return webServerRunning ? WebServerState::Running : WebServerState::Stopped;
    }
    bool StartWebServer() override {
        calls.push_back("start web");
        return webStartAccepted;
    }
    int AskRestart() override {
        calls.push_back("ask");
        // What happens elsewhere while the question is open.
        if (stopWhileAsking) stopped = true;
        if (loseRoleWhileAsking) holdsRole = false;
        if (engineStartedWhileAsking) engineChecks = {true};
        return answer;
    }
    void StartBackupApplication() override { calls.push_back("start app"); }
    void Sleep(unsigned ms) override {
        calls.push_back("sleep " + std::to_string(ms));
        now += ms;
    }
    std::uint64_t NowMs() override { return now; }
    void ReportKeepsStopping() override { calls.push_back("keeps stopping"); }
    void ReportWebServerKeepsStopping() override { calls.push_back("web keeps stopping"); }
    // Asked at every decision; only a change is recorded.
    bool StoppedByUser() override { return stopped; }
    void ClearStoppedByUser() override {
        calls.push_back("clear stop");
        stopped = false;
        stopChosenHere = false;
    }
    bool TakeStopChosenHere() override {
        const bool chosen = stopChosenHere;
        stopChosenHere = false;
        // A Stop chosen in another copy just after this copy looked at the Stop.
        if (stopAtTake) stopped = true;
        return chosen;
    }
    bool HoldsRoleNow() override { return holdsRole; }

    std::deque<WebServerState> webStates;  // answers to GetWebServerState, before webServerRunning
    bool webStartAccepted = true;
    bool stopped = false;    // the machine-wide Stop
    bool stopChosenHere = false;  // that Stop was chosen in this copy's menu
    bool holdsRole = true;
    bool stopWhileAsking = false;
    bool loseRoleWhileAsking = false;
    bool engineStartedWhileAsking = false;
    bool stopAfterLook = false;
    bool stopAtTake = false;

    std::uint64_t now = 0;  // the scripted clock
};

using Calls = std::vector<std::string>;

struct CycleCase {
    const char* name;
    bool monitoring;
    bool firstCycle;
    bool clientOnServer;
    std::deque<bool> engine;
    bool webRunning;
    int answer;
    Calls expected;
    bool monitoringAfter;
};

}  // namespace

TEST(WatchCycleTest, EachStateDoesWhatTheWatchPromises) {
    const std::vector<CycleCase> cases = {
        {"running, web server up", true, false, false, {true}, true, 6,
         {"engine?", "tip 44", "icon 130", "web?"}, true},
        {"running, web server down is started", true, false, false, {true}, false, 6,
         {"engine?", "tip 44", "icon 130", "web?", "start web"}, true},
        {"running on a server uses the server icons", true, false, true, {true}, true, 6,
         {"engine?", "tip 44", "icon 143", "web?"}, true},
        {"missing in the first cycle restarts without asking", true, true, false, {false}, true, 6,
         {"engine?", "tip 45", "icon 131", "engine?", "tip 41", "start app", "tip 42", "icon 130"}, true},
        {"missing later asks; yes restarts", true, false, false, {false}, true, 6,
         {"engine?", "tip 45", "icon 131", "ask", "engine?", "tip 41", "start app", "tip 42", "icon 130"}, true},
        {"missing later asks; timeout restarts", true, false, true, {false}, true, 0,
         {"engine?", "tip 45", "icon 144", "ask", "engine?", "tip 41", "start app", "tip 42", "icon 143"}, true},
        {"missing later asks; no turns monitoring off", true, false, false, {false}, true, 7,
         {"engine?", "tip 45", "icon 131", "ask"}, false},
        {"missing later asks; any other answer does nothing", true, false, false, {false}, true, 2,
         {"engine?", "tip 45", "icon 131", "ask"}, true},
        {"not monitoring, engine missing: nothing", false, false, false, {false}, true, 6, {"engine?"}, false},
        {"not monitoring, engine seen twice: web server and monitoring back", false, false, false, {true, true}, true, 6,
         {"engine?", "sleep 10000", "engine?", "start web"}, true},
        {"not monitoring, engine gone at the second look", false, false, false, {true, false}, true, 6,
         {"engine?", "sleep 10000", "engine?"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        settings.monitorService = c.monitoring;
        settings.clientOnServer = c.clientOnServer;
        ScriptedSystem sys;
        sys.engineChecks = c.engine;
        sys.webServerRunning = c.webRunning;
        sys.answer = c.answer;
        bool first = c.firstCycle;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first));
        EXPECT_EQ(c.expected, sys.calls);
        EXPECT_EQ(c.monitoringAfter, settings.monitorService.load());
        EXPECT_FALSE(first);
    }
}

TEST(WatchCycleTest, MonitoringClearedMeanwhileSkipsTheQuestionAndThePause) {
    // The menu's Stop clears the flag while the cycle checks the engine.
    class StopDuringCheck : public ScriptedSystem {
    public:
        bool IsEngineRunning() override {
            settings->monitorService = false;
            return ScriptedSystem::IsEngineRunning();
        }
    };
    TraySettings settings;
    StopDuringCheck sys;
    sys.settings = &settings;
    sys.engineChecks = {false};
    bool first = false;
    EXPECT_EQ(WatchCycleEnd::NextCycleAtOnce, RunWatchCycle(sys, settings, first));
    EXPECT_EQ((Calls{"engine?", "tip 45", "icon 131"}), sys.calls);
}

TEST(WatchCycleTest, OnlyTheFirstCycleRestartsWithoutAsking) {
    TraySettings settings;
    ScriptedSystem sys;
    sys.engineChecks = {false, false};
    sys.answer = 7;
    bool first = true;
    RunWatchCycle(sys, settings, first);
    RunWatchCycle(sys, settings, first);
    EXPECT_EQ(1, std::count(sys.calls.begin(), sys.calls.end(), "ask"));
    EXPECT_EQ(1, std::count(sys.calls.begin(), sys.calls.end(), "start app"));
    EXPECT_FALSE(settings.monitorService);
}

TEST(WatchCycleTest, OnlyTheRoleHolderRestartsAsksOrStartsTheWebServer) {
    struct DutyCase {
        const char* name;
        bool monitoring;
        bool firstCycle;
        std::deque<bool> engine;
        bool webRunning;
        Calls expected;
        bool monitoringAfter;
    };
    const std::vector<DutyCase> cases = {
        {"running, web server down: only the state is shown", true, false, {true}, false,
         {"engine?", "tip 44", "icon 130"}, true},
        {"missing in the first cycle: no restart", true, true, {false}, true, {"engine?", "tip 45", "icon 131"}, true},
        {"missing later: no question", true, false, {false}, true, {"engine?", "tip 45", "icon 131"}, true},
        {"not monitoring, engine seen twice: monitoring back, web server left to the holder", false, false,
         {true, true}, false, {"engine?", "sleep 10000", "engine?"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        settings.monitorService = c.monitoring;
        ScriptedSystem sys;
        sys.engineChecks = c.engine;
        sys.webServerRunning = c.webRunning;
        bool first = c.firstCycle;
        WatchDuty duty;
        duty.holdsRole = false;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first, duty));
        EXPECT_EQ(c.expected, sys.calls);
        EXPECT_EQ(c.monitoringAfter, settings.monitorService.load());
        EXPECT_FALSE(first);
    }
}

TEST(WatchCycleTest, AnEngineThatKeepsStoppingGetsThreeRestartsThenOneAlertAndNoQuestion) {
    // The engine is gone at every look, a minute apart; nobody answers (Yes by timeout).
    TraySettings settings;
    ScriptedSystem sys;
    sys.answer = 0;
    CCrashLoopGuard guard;
    WatchDuty duty;
    duty.crashLoop = &guard;
    bool first = true;
    const auto cycle = [&] {
        sys.calls.clear();
        sys.engineChecks = {false};
        RunWatchCycle(sys, settings, first, duty);
        sys.now += 60 * 1000;
        return sys.calls;
    };
    const Calls restartWithoutAsking = {"engine?", "tip 45", "icon 131", "engine?", "tip 41", "start app", "tip 42", "icon 130"};
    const Calls askAndRestart = {"engine?", "tip 45", "icon 131", "ask", "engine?", "tip 41", "start app", "tip 42", "icon 130"};
    const Calls giveUp = {"engine?", "tip 45", "icon 131", "keeps stopping"};
    const Calls stayDown = {"engine?", "tip 45", "icon 131"};

    EXPECT_EQ(restartWithoutAsking, cycle());
    EXPECT_EQ(askAndRestart, cycle());
    EXPECT_EQ(askAndRestart, cycle());
    EXPECT_EQ(giveUp, cycle());
    EXPECT_EQ(stayDown, cycle());
    EXPECT_TRUE(settings.monitorService);

    // The menu's Start re-arms: the next stop is asked about again.
    guard.RequestRearm();
    EXPECT_EQ(askAndRestart, cycle());

    // Three more restarts, then the hour: it asks again without Start.
    cycle();
    cycle();
    EXPECT_EQ(giveUp, cycle());
    sys.now += 60 * 60 * 1000;  // an hour
    EXPECT_EQ(askAndRestart, cycle());
}

TEST(WatchCycleTest, AnsweringNoIsNotARestartForTheCrashLoopCount) {
    TraySettings settings;
    ScriptedSystem sys;
    CCrashLoopGuard guard;
    WatchDuty duty;
    duty.crashLoop = &guard;
    bool first = false;
    sys.answer = 7;  // IDNO: monitoring goes off
    sys.engineChecks = {false};
    RunWatchCycle(sys, settings, first, duty);
    ASSERT_FALSE(settings.monitorService);
    // Monitoring back on, three stops answered Yes: three restarts, all allowed.
    settings.monitorService = true;
    sys.answer = 6;
    for (int i = 0; i < 3; ++i) {
        sys.engineChecks = {false};
        RunWatchCycle(sys, settings, first, duty);
        sys.now += 1000;
    }
    EXPECT_EQ(3, std::count(sys.calls.begin(), sys.calls.end(), "start app"));
    EXPECT_EQ(0, std::count(sys.calls.begin(), sys.calls.end(), "keeps stopping"));
}

TEST(WatchCycleTest, AStopChosenInAnyCopyKeepsTheHolderFromRestartingUntilTheEngineRunsAgain) {
    struct StopCase {
        const char* name;
        bool firstCycle;
        std::deque<bool> engine;
        Calls expected;
        bool stoppedAfter;
    };
    const std::vector<StopCase> cases = {
        {"missing in the first cycle: shown, not restarted", true, {false}, {"engine?", "tip 45", "icon 131"}, true},
        {"missing later: shown, nobody asked", false, {false}, {"engine?", "tip 45", "icon 131"}, true},
        {"started from outside and seen twice: watched again", false, {true, true},
         {"engine?", "sleep 10000", "engine?", "clear stop"}, false},
        {"seen once, gone at the second look: still stopped", false, {true, false},
         {"engine?", "sleep 10000", "engine?"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;  // monitoring on in the holder: the Stop came from another copy
        ScriptedSystem sys;
        sys.stopped = true;
        sys.engineChecks = c.engine;
        CCrashLoopGuard guard;
        WatchDuty duty;
        duty.crashLoop = &guard;
        bool first = c.firstCycle;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first, duty));
        EXPECT_EQ(c.expected, sys.calls);
        EXPECT_EQ(c.stoppedAfter, sys.stopped);
        EXPECT_TRUE(settings.monitorService);
    }
}

// Stop chosen in the holder's own menu turns its monitoring off besides the
// machine-wide Stop. Start chosen in another copy lifts that Stop: the holder
// watches again at once, as after a Start chosen in its own menu, not only
// after an engine seen running twice (a crash-looping engine never is).
TEST(WatchCycleTest, AStopChosenInTheHolderIsOverThereWhenStartIsChosenInAnyCopy) {
    const Calls askAndRestart = {"engine?", "tip 45", "icon 131", "ask", "engine?", "tip 41", "start app", "tip 42", "icon 130"};
    struct LiftCase {
        const char* name;
        bool stopChosenHere;  // else monitoring went off by the answer No
        bool stillStopped;    // no Start chosen anywhere yet
        bool firstCycle;
        std::deque<bool> engine;
        Calls expected;
        bool monitoringAfter;
        bool stopAtTake = false;  // Stop chosen again in another copy as the mark is taken
    };
    const std::vector<LiftCase> cases = {
        {"Start elsewhere, the engine gone again: asked at once", true, false, false, {false}, askAndRestart, true},
        {"Start elsewhere, the engine running: watched, with its web server", true, false, false, {true},
         {"engine?", "tip 44", "icon 130", "web?"}, true},
        {"Start elsewhere before the first cycle: restarted without asking", true, false, true, {false, false},
         {"engine?", "tip 45", "icon 131", "engine?", "tip 41", "start app", "tip 42", "icon 130"}, true},
        {"no Start yet: left down, nobody asked", true, true, false, {false}, {"engine?"}, false},
        {"no Start yet, an engine started from outside seen twice: watched again", true, true, false, {true, true},
         {"engine?", "sleep 10000", "engine?", "start web", "clear stop"}, true},
        {"monitoring off by the answer No: left down as before", false, false, false, {false}, {"engine?"}, false},
        {"Start elsewhere, then Stop again elsewhere as the mark is taken: left down, nobody asked", true, false, false,
         {false}, {"engine?", "tip 45", "icon 131"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        settings.monitorService = false;
        ScriptedSystem sys;
        sys.stopChosenHere = c.stopChosenHere;
        sys.stopped = c.stillStopped;
        sys.stopAtTake = c.stopAtTake;
        sys.engineChecks = c.engine;
        CCrashLoopGuard guard;
        WatchDuty duty;
        duty.crashLoop = &guard;
        bool first = c.firstCycle;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first, duty));
        EXPECT_EQ(c.expected, sys.calls);
        EXPECT_EQ(c.monitoringAfter, settings.monitorService.load());
        // Kept until a Start lifts the Stop, and taken once.
        EXPECT_EQ(c.stopChosenHere && !c.monitoringAfter, sys.stopChosenHere);
    }
}

TEST(WatchCycleTest, TheAnswerIsActedOnOnlyAfterALookAgainByACopyThatStillHoldsTheRole) {
    struct AnswerCase {
        const char* name;
        int answer;
        bool stopWhileAsking, loseRoleWhileAsking, engineStartedWhileAsking;
        Calls afterAsk;  // the calls after "ask"
        bool monitoringAfter;
        bool restarted;
    };
    const std::vector<AnswerCase> cases = {
        {"Stop chosen elsewhere meanwhile: not started", 6, true, false, false, {}, true, false},
        {"timeout, Stop chosen elsewhere meanwhile: not started", 0, true, false, false, {}, true, false},
        {"started by someone else meanwhile: not started twice", 6, false, false, true,
         {"engine?", "tip 44", "icon 130"}, true, false},
        {"the role moved meanwhile: Yes not acted on", 6, false, true, false, {}, true, false},
        {"the role moved meanwhile: No not acted on", 7, false, true, false, {}, true, false},
        {"nothing happened meanwhile: started", 6, false, false, false,
         {"engine?", "tip 41", "start app", "tip 42", "icon 130"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        ScriptedSystem sys;
        sys.engineChecks = {false};
        sys.answer = c.answer;
        sys.stopWhileAsking = c.stopWhileAsking;
        sys.loseRoleWhileAsking = c.loseRoleWhileAsking;
        sys.engineStartedWhileAsking = c.engineStartedWhileAsking;
        CCrashLoopGuard guard;
        WatchDuty duty;
        duty.crashLoop = &guard;
        bool first = false;
        WatchCycleSeen seen;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first, duty, &seen));
        Calls expected = {"engine?", "tip 45", "icon 131", "ask"};
        expected.insert(expected.end(), c.afterAsk.begin(), c.afterAsk.end());
        EXPECT_EQ(expected, sys.calls);
        EXPECT_EQ(c.monitoringAfter, settings.monitorService.load());
        EXPECT_EQ(c.restarted, seen.restartedEngine);
    }
}

TEST(WatchCycleTest, TheFirstCycleLooksAgainBeforeItsRestart) {
    struct FirstCase {
        const char* name;
        std::deque<bool> engine;
        bool stopAfterLook;
        Calls afterShown;  // the calls after the engine was shown stopped
        bool restarted;
    };
    const std::vector<FirstCase> cases = {
        {"started by someone else meanwhile: not started twice", {false, true}, false,
         {"engine?", "tip 44", "icon 130"}, false},
        {"Stop chosen elsewhere meanwhile: not started", {false}, true, {}, false},
        {"still missing: started", {false, false}, false,
         {"engine?", "tip 41", "start app", "tip 42", "icon 130"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        ScriptedSystem sys;
        sys.engineChecks = c.engine;
        sys.stopAfterLook = c.stopAfterLook;
        CCrashLoopGuard guard;
        WatchDuty duty;
        duty.crashLoop = &guard;
        bool first = true;
        WatchCycleSeen seen;
        EXPECT_EQ(WatchCycleEnd::Pause, RunWatchCycle(sys, settings, first, duty, &seen));
        Calls expected = {"engine?", "tip 45", "icon 131"};
        expected.insert(expected.end(), c.afterShown.begin(), c.afterShown.end());
        EXPECT_EQ(expected, sys.calls);
        EXPECT_EQ(c.restarted, seen.restartedEngine);
        EXPECT_FALSE(first);
    }
}

TEST(WatchCycleTest, AnEngineStartedFromOutsideAfterTheWatchGaveUpIsWatchedAgain) {
    TraySettings settings;
    ScriptedSystem sys;
    CCrashLoopGuard guard;
    WatchDuty duty;
    duty.crashLoop = &guard;
    bool first = false;
    const auto cycle = [&](bool running) {
        sys.calls.clear();
        sys.engineChecks = {running};
        RunWatchCycle(sys, settings, first, duty);
        sys.now += 30 * 1000;
        return sys.calls;
    };
    for (int i = 0; i < 3; ++i) cycle(false);
    ASSERT_EQ((Calls{"engine?", "tip 45", "icon 131", "keeps stopping"}), cycle(false));
    // Someone starts it (a service manager, a script): a look sees it running.
    cycle(true);
    // Its next stop is asked about again, well inside the hour.
    const Calls next = cycle(false);
    EXPECT_EQ(1, std::count(next.begin(), next.end(), "ask")) << testing::PrintToString(next);
    EXPECT_EQ(1, std::count(next.begin(), next.end(), "start app"));
}

TEST(WatchCycleTest, TheWebServerIsStartedOnlyOnceStoppedAndGivenUpOnWhenItKeepsStopping) {
    TraySettings settings;
    ScriptedSystem sys;
    CCrashLoopGuard webGuard;
    WatchDuty duty;
    duty.webCrashLoop = &webGuard;
    bool first = false;
    const auto cycle = [&](WebServerState state) {
        sys.calls.clear();
        sys.engineChecks = {true};
        sys.webStates = {state};
        WatchCycleSeen seen;
        RunWatchCycle(sys, settings, first, duty, &seen);
        sys.now += 60 * 1000;
        return std::make_pair(sys.calls, seen.webServerWanted);
    };
    const Calls look = {"engine?", "tip 44", "icon 130", "web?"};
    const Calls restart = {"engine?", "tip 44", "icon 130", "web?", "start web"};
    const Calls giveUp = {"engine?", "tip 44", "icon 130", "web?", "web keeps stopping"};

    // Still stopping: a start now would be refused; its stop is awaited.
    EXPECT_EQ(std::make_pair(look, true), cycle(WebServerState::Stopping));
    EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    // The fourth stop within ten minutes: one warning, and no more starts.
    EXPECT_EQ(std::make_pair(giveUp, false), cycle(WebServerState::Stopped));
    EXPECT_EQ(std::make_pair(look, false), cycle(WebServerState::Stopped));
    // Restart WebServer or Start re-arms it.
    webGuard.RequestRearm();
    EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    cycle(WebServerState::Stopped);
    cycle(WebServerState::Stopped);
    EXPECT_EQ(std::make_pair(giveUp, false), cycle(WebServerState::Stopped));
    // So does the hour.
    sys.now += kCrashLoopRearmMs;
    EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    // A start the service manager refused is no restart: it does not count.
    sys.webStartAccepted = false;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::make_pair(restart, true), cycle(WebServerState::Stopped));
    // No such service (the web server runs as a program): tried as ever, never given up on.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::make_pair(Calls{"engine?", "tip 44", "icon 130", "web?", "start web"}, false),
                  cycle(WebServerState::Unknown));
}

TEST(WatchCycleTest, TheWebServerCountsAsSeenUpWhenRunningOrWhenItsStartWasTaken) {
    TraySettings settings;
    ScriptedSystem sys;
    CCrashLoopGuard webGuard;
    WatchDuty duty;
    duty.webCrashLoop = &webGuard;
    bool first = false;
    struct SeenUpCase {
        const char* name;
        WebServerState state;
        bool startAccepted;
        bool seenUp;
    };
    const SeenUpCase cases[] = {
        {"running", WebServerState::Running, true, true},
        {"stopped, start taken", WebServerState::Stopped, true, true},
        {"stopped, start refused", WebServerState::Stopped, false, false},
        {"still stopping", WebServerState::Stopping, true, false},
        {"no such service", WebServerState::Unknown, true, false},
    };
    for (const SeenUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        sys.engineChecks = {true};
        sys.webStates = {c.state};
        sys.webStartAccepted = c.startAccepted;
        WatchCycleSeen seen;
        RunWatchCycle(sys, settings, first, duty, &seen);
        sys.now += 60 * 60 * 1000;  // never near the crash-loop rule
        EXPECT_EQ(c.seenUp, seen.webServerSeenUp);
    }
}

// The look again after a web server found stopped while its wait was armed,
// played over ten minutes of looks: a web server that dies at each start is
// restarted no more often than its crash-loop rule allows, one whose start
// is refused (disabled) is looked at every 10 s, as before, and one deleted
// is left to the engine's wait. A copy without the role never looks again.
TEST(WatchCycleTest, AWebServerStoppedWhileArmedIsLookedAtAgainWithoutSpinning) {
    struct SpinCase {
        const char* name;
        bool holdsRole;
        bool startAccepted;
        WebServerState afterFirst;  // at every look after the first (running) one
        bool stoppedAtArming;       // arming its wait finds it stopped (else gone)
        int starts;
        int looksAgain;
    };
    const SpinCase cases[] = {
        {"dies at each start: three restarts, then given up", true, true, WebServerState::Stopped, true, 3, 4},
        {"start refused (disabled): the 10-second look", true, false, WebServerState::Stopped, true, 60, 1},
        {"deleted while watched: tried once, then the engine's wait alone", true, false, WebServerState::Unknown,
         false, 1, 0},
        {"another copy holds the role: never started, never looked at again", false, true,
         WebServerState::Stopped, true, 0, 0},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.name);
        TraySettings settings;
        ScriptedSystem sys;
        sys.webStartAccepted = c.startAccepted;
        CCrashLoopGuard guard, webGuard;
        WatchDuty duty;
        duty.holdsRole = c.holdsRole;
        duty.crashLoop = &guard;
        duty.webCrashLoop = &webGuard;
        bool first = false;
        int starts = 0, looksAgain = 0, looks = 0;
        for (sys.now = 1; sys.now < kCrashLoopWindowMs && looks < 10000; ++looks) {
            sys.calls.clear();
            sys.engineChecks = {true};
            sys.webStates = {looks == 0 ? WebServerState::Running : c.afterFirst};
            WatchCycleSeen seen;
            RunWatchCycle(sys, settings, first, duty, &seen);
            starts += static_cast<int>(std::count(sys.calls.begin(), sys.calls.end(), "start web"));
            WatchWaitsArmed armed;
            armed.engineArmed = armed.engineListed = true;
            // The web server is down again (or gone) by the time its wait is armed.
            if (ShouldArmWebServerWait(duty, settings.monitorService, seen))
                armed.webServerStoppedMeanwhile = c.stoppedAtArming;
            const unsigned pause = ChooseWatchPause(settings.monitorService, seen, armed);
            if (pause == kWatchLookAgainMs) ++looksAgain;
            sys.now += pause;
        }
        EXPECT_EQ(c.starts, starts);
        EXPECT_EQ(c.looksAgain, looksAgain);
    }
}
