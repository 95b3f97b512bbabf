// The watch thread's decisions, one cycle at a time, against a scripted system.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/WatchCycle.h"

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
        return r;
    }
    void ChangeTooltip(int id) override { calls.push_back("tip " + std::to_string(id)); }
    void ChangeIcon(int id) override { calls.push_back("icon " + std::to_string(id)); }
    bool IsWebServerRunning() override {
        calls.push_back("web?");
        return webServerRunning;
    }
    void StartWebServer() override { calls.push_back("start web"); }
    int AskRestart() override {
        calls.push_back("ask");
        return answer;
    }
    void StartBackupApplication() override { calls.push_back("start app"); }
    void Sleep(unsigned ms) override {
        calls.push_back("sleep " + std::to_string(ms));
        now += ms;
    }
    std::uint64_t NowMs() override { return now; }
    void ReportKeepsStopping() override { calls.push_back("keeps stopping"); }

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
         {"engine?", "tip 45", "icon 131", "tip 41", "start app", "tip 42", "icon 130"}, true},
        {"missing later asks; yes restarts", true, false, false, {false}, true, 6,
         {"engine?", "tip 45", "icon 131", "ask", "tip 41", "start app", "tip 42", "icon 130"}, true},
        {"missing later asks; timeout restarts", true, false, true, {false}, true, 0,
         {"engine?", "tip 45", "icon 144", "ask", "tip 41", "start app", "tip 42", "icon 143"}, true},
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
    const Calls restartWithoutAsking = {"engine?", "tip 45", "icon 131", "tip 41", "start app", "tip 42", "icon 130"};
    const Calls askAndRestart = {"engine?", "tip 45", "icon 131", "ask", "tip 41", "start app", "tip 42", "icon 130"};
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
