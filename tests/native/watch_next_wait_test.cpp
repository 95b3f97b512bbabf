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
    // seen: engineRunning, restartedEngine, webServerWanted, webServerSeenUp;
    // armed: engine, goneMeanwhile, listed, webServer, webServerStoppedMeanwhile.
    // The pauses are the shipped ones, written out: the classic look of 10 s,
    // the safety net of 10 minutes, a look again after 0.2 s, 1 s after a restart.
    const std::vector<PauseCase> cases = {
        {"not monitoring: the classic look", false, {true, false, false}, {true, false, true, false}, 10000u},
        {"engine and web server waited on: the safety net", true, {true, false, true}, {true, false, true, true},
         600000u},
        {"web server stopping and not waitable: the classic look, not the safety net", true, {true, false, true},
         {true, false, true, false}, 10000u},
        {"web server given up on: the engine's wait alone", true, {true, false, false}, {true, false, true, false},
         600000u},
        {"engine seen running, not in the list while arming: look again at once", true, {true, false, false},
         {true, false, false, false}, 200u},
        {"engine service waited on, its process not ours to open: the safety net", true, {true, false, false},
         {true, false, true, false}, 600000u},
        {"engine ended while armed: look again at once", true, {true, false, true}, {false, true, true, false},
         200u},
        {"just restarted, not yet waitable", true, {false, true, false}, {false, false, false, false},
         1000u},
        {"engine down, nothing to wait on", true, {false, false, false}, {false, false, false, false}, 10000u},
        {"web server seen running, stopped before its wait was armed: look again at once", true,
         {true, false, true, true}, {true, false, true, false, true}, 200u},
        {"web server started, stopped before its wait was armed: look again at once", true, {true, false, true, true},
         {true, false, true, false, true}, 200u},
        {"web server whose start was refused, found stopped: the classic look, no spin", true,
         {true, false, true, false}, {true, false, true, false, true}, 10000u},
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
