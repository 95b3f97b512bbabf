#include "app/WatchRoleSteps.h"

RoleStep CRoleSteps::Step(RoleEvent event, std::uint64_t now, SessionId activeSession) {
    RoleStep step;
    switch (event) {
        case RoleEvent::RoleTaken:
            m_holding = true;
            step.take = true;
            // Taken outside the active session: the copy there, which asked
            // another holder, is told, and asks this one.
            step.tellTaken = activeSession != kNoSession && activeSession != m_mySession;
            break;
        case RoleEvent::ConsoleChanged:
            // The copy that now has the console asks; the holder waits for that.
            m_asked = false;
            if (!m_holding) m_election.OnConsoleChange(now, activeSession, false);
            break;
        case RoleEvent::HandOverAsked:
            // Only a holder outside the active console session lets go: the
            // request may be stale (the asker has the role already, or the
            // console moved on again).
            if (m_holding && activeSession != kNoSession && activeSession != m_mySession) {
                m_holding = false;
                step.release = true;
                m_election.OnConsoleChange(now, activeSession, true);
            }
            break;
        case RoleEvent::TakenElsewhere:
            // The holder this copy asked let go, but another copy outside the
            // active session took the role first: its request stands, so it
            // asks the new holder.
            if (!m_holding) m_asked = false;
            break;
        case RoleEvent::Started:
        case RoleEvent::WaitOver:
            break;
    }
    if (m_holding) {
        step.wait = RoleWait::Holding;
        return step;
    }
    std::uint64_t holdBack = 0;
    if (!m_election.MayWaitForRole(now, activeSession, holdBack)) {
        step.wait = RoleWait::HoldBack;
        step.timeoutMs = holdBack;
        return step;
    }
    step.wait = RoleWait::ForRole;
    if (activeSession == m_mySession) {
        step.followTakes = true;
        if (!m_asked) {
            step.askForRole = true;
            m_asked = true;
        }
    }
    return step;
}

std::uint64_t NextRoleMutexRetryMs(std::uint64_t lastRetryMs) {
    if (lastRetryMs == 0) return kRoleMutexFirstRetryMs;
    const std::uint64_t next = lastRetryMs * 2;
    return next > kRoleMutexMaxRetryMs ? kRoleMutexMaxRetryMs : next;
}

bool IsConsoleSwitch(unsigned sessionChange) {
    constexpr unsigned kWtsConsoleConnect = 0x1;  // WTS_CONSOLE_CONNECT
    return sessionChange == kWtsConsoleConnect;
}

void WaitForPipeInstancesClosed(IRoleHandOver& handOver) {
    const std::uint64_t until = handOver.NowMs() + kHandOverPipeWaitMs;
    while (handOver.OpenPipeInstances() > 0 && handOver.NowMs() < until) handOver.Sleep(kHandOverPollMs);
}

void HandOverRole(IRoleHandOver& handOver) {
    handOver.StopServing();
    WaitForPipeInstancesClosed(handOver);
    handOver.ReleaseRole();
}
