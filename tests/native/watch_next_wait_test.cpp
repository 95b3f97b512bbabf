// The watch thread's choice of the wait after a cycle.
#include <gtest/gtest.h>

#include <vector>

#include "app/WatchNextWait.h"

TEST(WatchNextWaitTest, WhatCannotBeWaitedOnIsLookedAtAfterTenSeconds) {
    struct PauseCase {
        const char* name;
        bool monitoring;
        WatchCycleSeen seen;
        WatchWaitsArmed armed;
        unsigned pause;
    };
    // seen: engineRunning, restartedEngine, webServerWanted; armed: engine, goneMeanwhile, listed, webServer.
    const std::vector<PauseCase> cases = {
        {"not monitoring: the classic look", false, {true, false, false}, {true, false, true, false}, kWatchPeriodMs},
        {"engine and web server waited on: the safety net", true, {true, false, true}, {true, false, true, true},
         kWatchSafetyLookMs},
        {"web server stopping and not waitable: the classic look, not the safety net", true, {true, false, true},
         {true, false, true, false}, kWatchPeriodMs},
        {"web server given up on: the engine's wait alone", true, {true, false, false}, {true, false, true, false},
         kWatchSafetyLookMs},
        {"engine seen running, not in the list while arming: look again at once", true, {true, false, false},
         {true, false, false, false}, kWatchLookAgainMs},
        {"engine service waited on, its process not ours to open: the safety net", true, {true, false, false},
         {true, false, true, false}, kWatchSafetyLookMs},
        {"engine ended while armed: look again at once", true, {true, false, true}, {false, true, true, false},
         kWatchLookAgainMs},
        {"just restarted, not yet waitable", true, {false, true, false}, {false, false, false, false},
         kWatchAfterRestartMs},
        {"engine down, nothing to wait on", true, {false, false, false}, {false, false, false, false}, kWatchPeriodMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pause, ChooseWatchPause(c.monitoring, c.seen, c.armed));
    }
}

TEST(WatchNextWaitTest, OnlyTheHolderWaitsOnAWebServerItKeepsRunning) {
    WatchCycleSeen wanted;
    wanted.engineRunning = true;
    wanted.webServerWanted = true;
    WatchDuty holder;
    WatchDuty other;
    other.holdsRole = false;
    EXPECT_TRUE(ShouldArmWebServerWait(holder, true, wanted));
    EXPECT_FALSE(ShouldArmWebServerWait(other, true, wanted));
    EXPECT_FALSE(ShouldArmWebServerWait(holder, false, wanted));
    WatchCycleSeen givenUp = wanted;
    givenUp.webServerWanted = false;
    EXPECT_FALSE(ShouldArmWebServerWait(holder, true, givenUp));
}
