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
    void Sleep(unsigned ms) override { calls.push_back("sleep " + std::to_string(ms)); }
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
