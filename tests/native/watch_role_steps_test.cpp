// The watch role's thread, step by step, with scripted sessions and time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WatchRoleSteps.h"

namespace {

constexpr SessionId kLeft = 1;   // the session the user left
constexpr SessionId kUser = 2;   // the session with the console
constexpr SessionId kLogonScreen = 3;
constexpr SessionId kIdle = 4;   // a session nobody has used for a while

// A copy that took the role while its session had the console.
CRoleSteps Holder(SessionId session) {
    CRoleSteps steps(session);
    steps.Step(RoleEvent::Started, 0, session);
    steps.Step(RoleEvent::RoleTaken, 0, session);
    return steps;
}

}  // namespace

TEST(WatchRoleStepsTest, ACopyStartedInTheActiveSessionAsksAndTheHolderOutsideHandsOver) {
    CRoleSteps holder = Holder(kLeft);
    // The user switches; the holder keeps the role until the new session's copy asks.
    RoleStep step = holder.Step(RoleEvent::ConsoleChanged, 1000, kUser);
    EXPECT_EQ(RoleWait::Holding, step.wait);
    EXPECT_FALSE(step.release);

    // The program starts there from the Run key seconds later and asks.
    CRoleSteps asker(kUser);
    step = asker.Step(RoleEvent::Started, 4000, kUser);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_TRUE(step.askForRole);

    // The holder lets go at once, and holds back so that the asker takes it.
    step = holder.Step(RoleEvent::HandOverAsked, 4100, kUser);
    EXPECT_TRUE(step.release);
    EXPECT_FALSE(holder.Holding());
    EXPECT_EQ(RoleWait::HoldBack, step.wait);
    EXPECT_EQ(kRoleHandOverGraceMs, step.timeoutMs);

    step = asker.Step(RoleEvent::RoleTaken, 4200, kUser);
    EXPECT_TRUE(step.take);
    EXPECT_EQ(RoleWait::Holding, step.wait);

    // The old holder waits for the role again after the grace, without asking.
    step = holder.Step(RoleEvent::WaitOver, 4100 + kRoleHandOverGraceMs, kUser);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_FALSE(step.askForRole);
}

// Three copies: the holder lets go when the active session's copy asks, but
// a copy of an idle session, which has waited for the mutex longer, takes it
// first. The asker's request stands until it holds the role: the new holder
// outside the active session says it took the role, and the asker asks again.
TEST(WatchRoleStepsTest, TheActiveSessionsCopyAsksAgainWhenACopyOutsideTakesTheRoleFirst) {
    CRoleSteps holder = Holder(kLeft);
    CRoleSteps idle(kIdle);
    RoleStep step = idle.Step(RoleEvent::Started, 0, kLeft);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_FALSE(step.followTakes);

    // The user switches; the idle copy holds back for the grace, then waits.
    holder.Step(RoleEvent::ConsoleChanged, 1000, kUser);
    EXPECT_EQ(RoleWait::HoldBack, idle.Step(RoleEvent::ConsoleChanged, 1000, kUser).wait);
    step = idle.Step(RoleEvent::WaitOver, 1000 + kRoleHandOverGraceMs, kUser);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_FALSE(step.followTakes);

    // The program starts in the user's session well after the grace and asks.
    CRoleSteps asker(kUser);
    step = asker.Step(RoleEvent::Started, 20000, kUser);
    EXPECT_TRUE(step.askForRole);
    EXPECT_TRUE(step.followTakes);
    EXPECT_TRUE(holder.Step(RoleEvent::HandOverAsked, 20100, kUser).release);

    // The idle copy gets the mutex first, and says so.
    step = idle.Step(RoleEvent::RoleTaken, 20100, kUser);
    EXPECT_TRUE(step.take);
    EXPECT_TRUE(step.tellTaken);

    // The asker asks again, and the idle copy lets go in its turn.
    step = asker.Step(RoleEvent::TakenElsewhere, 20150, kUser);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_TRUE(step.askForRole);
    EXPECT_TRUE(step.followTakes);
    step = idle.Step(RoleEvent::HandOverAsked, 20200, kUser);
    EXPECT_TRUE(step.release);
    EXPECT_EQ(RoleWait::HoldBack, step.wait);

    // The asker takes it; a holder in the active session tells nobody.
    step = asker.Step(RoleEvent::RoleTaken, 20300, kUser);
    EXPECT_TRUE(step.take);
    EXPECT_FALSE(step.tellTaken);
    EXPECT_TRUE(asker.Holding());
    EXPECT_FALSE(idle.Holding());
    EXPECT_FALSE(holder.Holding());
}

TEST(WatchRoleStepsTest, OnlyAHolderOutsideTheActiveConsoleSessionHandsOverWhenAsked) {
    struct AskCase {
        const char* name;
        SessionId holderSession;
        SessionId active;
        bool release;
    };
    const std::vector<AskCase> cases = {
        {"holder outside the active session", kLeft, kUser, true},
        {"holder in the active session: a stale request", kUser, kUser, false},
        {"no session has the console", kLeft, kNoSession, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRoleSteps holder = Holder(c.holderSession);
        const RoleStep step = holder.Step(RoleEvent::HandOverAsked, 1000, c.active);
        EXPECT_EQ(c.release, step.release);
        EXPECT_EQ(!c.release, holder.Holding());
    }
}

TEST(WatchRoleStepsTest, AConsoleThatShowsTheLogonScreenKeepsItsHolder) {
    CRoleSteps holder = Holder(kLeft);
    // The console goes to the logon screen: no copy runs there, nobody asks.
    RoleStep step = holder.Step(RoleEvent::ConsoleChanged, 1000, kLogonScreen);
    EXPECT_EQ(RoleWait::Holding, step.wait);
    EXPECT_FALSE(step.release);
    step = holder.Step(RoleEvent::ConsoleChanged, 60000, kLogonScreen);
    EXPECT_TRUE(holder.Holding());
}

TEST(WatchRoleStepsTest, ACopyAsksOnceAtStartAndOnceAfterEachConsoleChangeThatGivesItTheConsole) {
    CRoleSteps copy(kUser);
    EXPECT_TRUE(copy.Step(RoleEvent::Started, 0, kUser).askForRole);
    EXPECT_FALSE(copy.Step(RoleEvent::WaitOver, 10, kUser).askForRole);
    // The console leaves: it holds back, and does not ask.
    RoleStep step = copy.Step(RoleEvent::ConsoleChanged, 1000, kLeft);
    EXPECT_EQ(RoleWait::HoldBack, step.wait);
    EXPECT_FALSE(step.askForRole);
    step = copy.Step(RoleEvent::WaitOver, 1000 + kRoleHandOverGraceMs, kLeft);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_FALSE(step.askForRole);
    // The console comes back: it asks again.
    step = copy.Step(RoleEvent::ConsoleChanged, 20000, kUser);
    EXPECT_EQ(RoleWait::ForRole, step.wait);
    EXPECT_TRUE(step.askForRole);
}

TEST(WatchRoleStepsTest, OnlyAConsoleConnectIsAConsoleSwitch) {
    struct ChangeCase {
        unsigned change;
        bool switches;
    };
    // WTS_CONSOLE_CONNECT 1, CONSOLE_DISCONNECT 2, REMOTE_CONNECT 3, REMOTE_DISCONNECT 4,
    // SESSION_LOGON 5, SESSION_LOGOFF 6, SESSION_LOCK 7, SESSION_UNLOCK 8.
    const std::vector<ChangeCase> cases = {{1, true},  {2, false}, {3, false}, {4, false},
                                           {5, false}, {6, false}, {7, false}, {8, false}};
    for (const auto& c : cases) EXPECT_EQ(c.switches, IsConsoleSwitch(c.change)) << c.change;
}

TEST(WatchRoleStepsTest, TheMutexIsTriedAgainWithAPauseThatGrowsToAMinute) {
    std::vector<std::uint64_t> pauses;
    std::uint64_t pause = 0;
    for (int i = 0; i < 9; ++i) pauses.push_back(pause = NextRoleMutexRetryMs(pause));
    EXPECT_EQ((std::vector<std::uint64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}), pauses);
}

namespace {

// A holder letting go while a client's text is still being read on the pipe.
class ScriptedHandOver : public IRoleHandOver {
public:
    int openInstances = 0;
    int closesAfterPolls = -1;  // the text is read after that many pauses; -1: never
    std::uint64_t now = 0;
    std::vector<std::string> calls;

    void StopServing() override { calls.push_back("stop serving"); }
    int OpenPipeInstances() override { return openInstances; }
    void Sleep(unsigned ms) override {
        now += ms;
        if (closesAfterPolls > 0 && --closesAfterPolls == 0) {
            openInstances = 0;
            calls.push_back("instances closed");
        }
    }
    std::uint64_t NowMs() override { return now; }
    void ReleaseRole() override {
        calls.push_back(openInstances > 0 ? "release, instances open" : "release");
        releasedAt = now;
    }
    std::uint64_t releasedAt = 0;
};

}  // namespace

TEST(WatchRoleStepsTest, TheHolderClosesThePipesInstancesBeforeItReleasesTheRole) {
    struct HandOverCase {
        const char* name;
        int openInstances;
        int closesAfterPolls;
        std::vector<std::string> expected;
        std::uint64_t releasedAt;
    };
    const std::vector<HandOverCase> cases = {
        {"no client: released at once", 0, -1, {"stop serving", "release"}, 0},
        {"a text being read finishes first", 1, 5, {"stop serving", "instances closed", "release"},
         5 * kHandOverPollMs},
        {"a client that never finishes cannot keep the role", 1, -1, {"stop serving", "release, instances open"},
         kHandOverPipeWaitMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHandOver handOver;
        handOver.openInstances = c.openInstances;
        handOver.closesAfterPolls = c.closesAfterPolls;
        HandOverRole(handOver);
        EXPECT_EQ(c.expected, handOver.calls);
        EXPECT_EQ(c.releasedAt, handOver.releasedAt);
    }
}
