#pragma once
// The watchdog's policies that outlive one watch cycle: when restarts stop
// (an engine that keeps stopping), and which copy of the program holds the
// machine's one watchdog and pipe (the role). Portable: the clock and the
// sessions are passed in, so both are driven natively with scripted time.
//
// Thread rules: each object belongs to the watch thread. RequestRearm may be
// called from any thread (the menu's Start); it only sets a flag that the
// watch thread takes up at its next look.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "control/ProcessName.h"

// An engine restarted this many times by the watchdog within the window, and
// stopped again, is not restarted any more until the menu's Start, or until
// the re-arm time has passed since the watchdog gave up.
constexpr int kCrashLoopRestarts = 3;
constexpr std::uint64_t kCrashLoopWindowMs = 10ull * 60 * 1000;
constexpr std::uint64_t kCrashLoopRearmMs = 60ull * 60 * 1000;

class CCrashLoopGuard {
public:
    // The engine was found stopped at now and the watchdog would restart it
    // (or ask). False when it must not: the engine keeps stopping. The first
    // false after a run of restarts is the moment the watchdog gives up
    // (GaveUpNow tells it apart from the later ones).
    bool MayRestart(std::uint64_t now);
    // The watchdog restarted the engine at now.
    void OnRestart(std::uint64_t now);
    // True once, on the MayRestart call that gave up.
    bool GaveUpNow() const { return m_gaveUpNow; }
    bool Holding() const { return m_holding; }
    // When holding: how long until the re-arm time passes (0 when not holding).
    std::uint64_t RearmInMs(std::uint64_t now) const;
    // The engine was seen running at a look. After the watchdog gave up,
    // someone else started it: watched again from here, with a fresh count.
    void OnSeenRunning() {
        if (m_holding) Rearm();
    }
    // The user started the engine from the menu: forget the restarts.
    void RequestRearm() { m_rearmRequested = true; }

private:
    void Rearm();

    std::uint64_t m_restarts[kCrashLoopRestarts] = {};  // ring of the latest restart times
    int m_count = 0;                                      // restarts in the ring (at most kCrashLoopRestarts)
    int m_next = 0;
    bool m_holding = false;
    bool m_gaveUpNow = false;
    std::uint64_t m_heldSince = 0;
    std::atomic<bool> m_rearmRequested{false};
};

// After a console switch, copies outside the active console session hold
// back this long before they wait for the role, so the copy in the active
// session takes it. Where there is none, one of the others takes it after this.
constexpr std::uint64_t kRoleHandOverGraceMs = 5000;

class CRoleElection {
public:
    explicit CRoleElection(SessionId mySession) : m_mySession(mySession) {}

    // The console was attached to another session at now. True when this
    // copy holds the role and must hand it over (it runs outside the active
    // session). Either way a copy outside the active session then holds back.
    bool OnConsoleChange(std::uint64_t now, SessionId activeSession, bool holding);
    // Whether this copy may wait for the role now. When not, holdBackMs says
    // for how long it must still hold back.
    bool MayWaitForRole(std::uint64_t now, SessionId activeSession, std::uint64_t& holdBackMs) const;

private:
    SessionId m_mySession;
    std::uint64_t m_holdBackUntil = 0;
};

// The role's mutex: in the Global namespace (seen from every session), named
// after the product, keeping only letters, digits, '-' and '_' of its name.
std::string WatchRoleMutexName(const std::string& productName);
// The other machine-wide objects of the watch, named the same way with their
// own ending: "_TrayWatchStopped" (the menu's Stop, until a Start),
// "_TrayWatchRearm" (the menu's Start, for the holder's engine rule),
// "_TrayWatchRearmWeb" (Start or Restart WebServer, for its web server rule),
// "_TrayWatchRoleRequest" (the active session's copy asks for the role) and
// "_TrayWatchRoleTaken" (a copy outside that session took it).
std::string WatchMachineObjectName(const std::string& productName, const char* ending);

