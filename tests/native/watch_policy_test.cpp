// The watchdog's policies over time: the crash-loop limit and its re-arm, the
// role's hand-over on a console switch, and the single-copy check per session,
// each driven with a scripted clock and scripted sessions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WatchPolicy.h"

namespace {

constexpr std::uint64_t kMinute = 60 * 1000;

// One step of a script: at time `at` the engine is found stopped; the guard
// says whether to restart, and a restart is recorded when it does.
struct Stop {
    std::uint64_t at;
    bool restart;   // expected MayRestart
    bool gaveUp;    // expected GaveUpNow
    bool rearmBefore = false;  // the menu's Start just before this look
};

struct CrashLoopCase {
    const char* name;
    std::vector<Stop> stops;
};

}  // namespace

TEST(CrashLoopGuardTest, RestartsStopAfterThreeWithinTenMinutesUntilStartOrAnHour) {
    const std::vector<CrashLoopCase> cases = {
        {"three quick restarts, the fourth stop gives up, later stops stay quiet",
         {{0, true, false}, {1000, true, false}, {2000, true, false}, {3000, false, true}, {4000, false, false},
          {30 * kMinute, false, false}}},
        {"restarts spread wider than the window go on for ever",
         {{0, true, false}, {4 * kMinute, true, false}, {8 * kMinute, true, false}, {12 * kMinute, true, false},
          {16 * kMinute, true, false}, {20 * kMinute, true, false}}},
        {"the window is measured from the oldest of the last three restarts",
         {{0, true, false}, {9 * kMinute, true, false}, {9 * kMinute + 1, true, false},
          {10 * kMinute - 1, false, true}}},
        {"exactly ten minutes after the oldest restart is outside the window",
         {{0, true, false}, {1000, true, false}, {2000, true, false}, {10 * kMinute, true, false}}},
        {"an hour after giving up the watchdog restarts again, counting afresh",
         {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, true}, {3 + 60 * kMinute - 1, false, false},
          {3 + 60 * kMinute, true, false}, {4 + 60 * kMinute, true, false}, {5 + 60 * kMinute, true, false},
          {6 + 60 * kMinute, false, true}}},
        {"the menu's Start re-arms at once and forgets the earlier restarts",
         {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, true}, {4, true, false, true},
          {5, true, false}, {6, true, false}, {7, false, true}}},
        {"a Start before the limit also forgets the earlier restarts",
         {{0, true, false}, {1, true, false}, {2, true, false, true}, {3, true, false}, {4, true, false},
          {5, false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCrashLoopGuard guard;
        for (const Stop& stop : c.stops) {
            SCOPED_TRACE("stop at " + std::to_string(stop.at));
            if (stop.rearmBefore) guard.RequestRearm();
            const bool restart = guard.MayRestart(stop.at);
            EXPECT_EQ(stop.restart, restart);
            EXPECT_EQ(stop.gaveUp, guard.GaveUpNow());
            EXPECT_EQ(!restart, guard.Holding());
            if (restart) guard.OnRestart(stop.at);
        }
    }
}

TEST(CrashLoopGuardTest, TellsHowLongUntilTheHourIsUp) {
    CCrashLoopGuard guard;
    EXPECT_EQ(0u, guard.RearmInMs(0));
    for (std::uint64_t t = 0; t < 3; ++t) {
        ASSERT_TRUE(guard.MayRestart(t));
        guard.OnRestart(t);
    }
    ASSERT_FALSE(guard.MayRestart(10));
    EXPECT_EQ(3600000u, guard.RearmInMs(10));  // an hour
    EXPECT_EQ(3595000u, guard.RearmInMs(5010));
    EXPECT_EQ(0u, guard.RearmInMs(3600010));
}

namespace {

// Two copies, one per session, and console switches between them.
struct ConsoleCase {
    const char* name;
    SessionId mine;
    bool holding;
    SessionId activeAfterSwitch;
    bool handOver;                 // expected from OnConsoleChange
    bool mayWaitAtOnce;            // right after the switch
    std::uint64_t holdBack;        // expected hold-back right after the switch
};

}  // namespace

TEST(RoleElectionTest, AConsoleSwitchMovesTheRoleToTheActiveSession) {
    constexpr std::uint64_t t = 100000;
    const std::vector<ConsoleCase> cases = {
        {"holder whose session lost the console hands over and holds back", 1, true, 2, true, false, 5000},
        {"waiting copy in the newly active session waits at once", 2, false, 2, false, true, 0},
        {"waiting copy in a third session holds back too", 3, false, 2, false, false, 5000},
        {"holder in the active session keeps the role", 2, true, 2, false, true, 0},
        {"no session on the console: nothing moves", 1, true, kNoSession, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRoleElection election(c.mine);
        EXPECT_EQ(c.handOver, election.OnConsoleChange(t, c.activeAfterSwitch, c.holding));
        std::uint64_t holdBack = 12345;
        EXPECT_EQ(c.mayWaitAtOnce, election.MayWaitForRole(t, c.activeAfterSwitch, holdBack));
        EXPECT_EQ(c.holdBack, holdBack);
        // However it went, after the grace every copy may wait again, so a
        // role nobody in the active session takes is taken by someone.
        EXPECT_TRUE(election.MayWaitForRole(t + 5000, c.activeAfterSwitch, holdBack));
        EXPECT_EQ(0u, holdBack);
    }
}

TEST(RoleElectionTest, SwitchingBackBeforeTheGraceEndsLetsTheFormerHolderWaitAtOnce) {
    CRoleElection election(1);
    ASSERT_TRUE(election.OnConsoleChange(0, 2, true));
    std::uint64_t holdBack = 0;
    EXPECT_FALSE(election.MayWaitForRole(1000, 2, holdBack));
    EXPECT_EQ(4000u, holdBack);
    EXPECT_FALSE(election.OnConsoleChange(2000, 1, false));
    EXPECT_TRUE(election.MayWaitForRole(2000, 1, holdBack));
}

TEST(SingleCopyTest, OnlyCopiesInTheCallersSessionCount) {
    struct Case {
        const char* name;
        std::vector<SessionProcess> processes;
        bool another;
    };
    const std::vector<Case> cases = {
        {"alone", {{"KVTray.exe", true, 1}, {"explorer.exe", true, 1}}, false},
        {"a second copy in the same session", {{"KVTray.exe", true, 1}, {"KVTRAY.EXE", true, 1}}, true},
        {"another user's copy in another session", {{"KVTray.exe", true, 1}, {"KVTray.exe", true, 2}}, false},
        {"a copy whose session cannot be read", {{"KVTray.exe", true, 1}, {"KVTray.exe", false, 1}}, false},
        {"a same-named program elsewhere does not make us twice", {{"KVTray.exe", true, 2}, {"KVTray.exe", true, 1}},
         false},
        {"names differ only in case", {{"kvtray.EXE", true, 1}, {"KVTray.exe", true, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.another, IsAnotherCopyInSession(c.processes, "KVTray.exe", 1));
    }
}

TEST(RoleElectionTest, TheMutexNameIsGlobalAndKeepsOnlyPlainCharactersOfTheProduct) {
    EXPECT_EQ("Global\\Kelvane_TrayWatchRole", WatchRoleMutexName("Kelvane"));
    // A backslash would open another namespace; blanks and dots are dropped too.
    EXPECT_EQ("Global\\Backup-Pro2x_TrayWatchRole", WatchRoleMutexName("Backup-Pro 2.\\x/"));
}
