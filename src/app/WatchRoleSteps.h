#pragma once
// The steps of the watch role's thread (see WatchRole.h), fed events and a
// clock: what it waits for next, when it takes the role, when it asks the
// holder for it, and when it lets go. Portable, so that the order of the
// steps is driven natively with scripted sessions and time; WatchRole.cpp
// only carries them out.
//
// The role follows the user, and only the console moves it:
//   - a copy in the active console session that does not hold the role asks
//     for it (at start, after each console change, and whenever a copy
//     outside that session takes the role before it), and the holder hands
//     it over when it runs outside the active console session;
//   - a console change alone moves nothing from the holder: a console that
//     shows the logon screen has no copy that asks, so the holder keeps it;
//   - other sessions' logons and logoffs are no console changes at all;
//   - a copy outside the active session that just let go holds back for the
//     grace period, so the copy that asked takes the role.
//
// Thread rules: one object per role thread, used by that thread alone.
#include <cstdint>

#include "app/WatchPolicy.h"

enum class RoleEvent {
    Started,         // the thread's first step
    ConsoleChanged,  // the console was attached to another session
    HandOverAsked,   // a copy in the active console session asked for the role
    RoleTaken,       // the role's mutex was acquired (or abandoned to us)
    WaitOver,        // a hold-back ran out
    TakenElsewhere,  // a copy outside the active console session took the role
};

enum class RoleWait {
    ForRole,   // for the role's mutex and the console (no time limit)
    HoldBack,  // for the console alone, at most timeoutMs
    Holding,   // for the console, a request to hand over and the pipe's retries
};

struct RoleStep {
    RoleWait wait = RoleWait::ForRole;
    std::uint64_t timeoutMs = 0;  // HoldBack only
    bool askForRole = false;      // signal the machine-wide request before waiting
    bool take = false;            // the role was just taken: serve the pipe, watch
    bool release = false;         // close the pipe's instances, then release the role
    // ForRole: wake also when another copy takes the role (TakenElsewhere).
    bool followTakes = false;
    // Taken outside the active console session: tell the copy there.
    bool tellTaken = false;
};

class CRoleSteps {
public:
    explicit CRoleSteps(SessionId mySession) : m_mySession(mySession), m_election(mySession) {}

    RoleStep Step(RoleEvent event, std::uint64_t now, SessionId activeSession);
    bool Holding() const { return m_holding; }

private:
    SessionId m_mySession;
    CRoleElection m_election;
    bool m_holding = false;
    bool m_asked = false;  // asked since the start, the last console change or the last take elsewhere
};

// How a holder lets go of the role, over a seam so that the order can be
// checked natively: it stops serving (no new instance of the pipe, the watch
// stops), waits until the pipe's open instances are closed (a text being read
// finishes first), then releases the role, so that the new holder's first
// instance of the pipe is created at once. The wait is bounded: a client that
// never finishes cannot keep the role.
class IRoleHandOver {
public:
    virtual ~IRoleHandOver() = default;
    virtual void StopServing() = 0;
    virtual int OpenPipeInstances() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    virtual std::uint64_t NowMs() = 0;  // a clock that only goes forward
    virtual void ReleaseRole() = 0;
};

constexpr std::uint64_t kHandOverPipeWaitMs = 3000;
constexpr unsigned kHandOverPollMs = 20;

// Waits (bounded) until no instance of the pipe is open.
void WaitForPipeInstancesClosed(IRoleHandOver& handOver);
// StopServing, WaitForPipeInstancesClosed, ReleaseRole.
void HandOverRole(IRoleHandOver& handOver);

// Whether a session change notification (its WTS_... code) moves the console
// to another session: only WTS_CONSOLE_CONNECT does. A logon, logoff, lock or
// remote connection anywhere leaves the console where it is.
bool IsConsoleSwitch(unsigned sessionChange);

// Back-off between tries to create or open the role's mutex when that fails
// (an object of another type under the name, an access list that refuses).
constexpr std::uint64_t kRoleMutexFirstRetryMs = 1000;
constexpr std::uint64_t kRoleMutexMaxRetryMs = 60000;
std::uint64_t NextRoleMutexRetryMs(std::uint64_t lastRetryMs);
