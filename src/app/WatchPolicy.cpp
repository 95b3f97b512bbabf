#include "app/WatchPolicy.h"

#include <cctype>

void CCrashLoopGuard::Rearm() {
    m_count = 0;
    m_next = 0;
    m_holding = false;
    m_heldSince = 0;
}

bool CCrashLoopGuard::MayRestart(std::uint64_t now) {
    m_gaveUpNow = false;
    if (m_rearmRequested.exchange(false)) Rearm();
    if (m_holding) {
        if (now - m_heldSince < kCrashLoopRearmMs) return false;
        Rearm();
    }
    // The oldest of the latest restarts lies in the ring's next slot once it is full.
    if (m_count == kCrashLoopRestarts && now - m_restarts[m_next] < kCrashLoopWindowMs) {
        m_holding = true;
        m_gaveUpNow = true;
        m_heldSince = now;
        return false;
    }
    return true;
}

void CCrashLoopGuard::OnRestart(std::uint64_t now) {
    m_restarts[m_next] = now;
    m_next = (m_next + 1) % kCrashLoopRestarts;
    if (m_count < kCrashLoopRestarts) ++m_count;
}

std::uint64_t CCrashLoopGuard::RearmInMs(std::uint64_t now) const {
    if (!m_holding) return 0;
    const std::uint64_t held = now - m_heldSince;
    return held >= kCrashLoopRearmMs ? 0 : kCrashLoopRearmMs - held;
}

bool CRoleElection::OnConsoleChange(std::uint64_t now, SessionId activeSession, bool holding) {
    // While no session has the console nobody knows where the user will be:
    // nothing moves.
    if (activeSession == kNoSession || activeSession == m_mySession) {
        m_holdBackUntil = 0;
        return false;
    }
    m_holdBackUntil = now + kRoleHandOverGraceMs;
    return holding;
}

bool CRoleElection::MayWaitForRole(std::uint64_t now, SessionId activeSession, std::uint64_t& holdBackMs) const {
    holdBackMs = 0;
    if (activeSession == m_mySession || now >= m_holdBackUntil) return true;
    holdBackMs = m_holdBackUntil - now;
    return false;
}

std::string WatchMachineObjectName(const std::string& productName, const char* ending) {
    std::string name = "Global\\";
    for (char c : productName) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') name += c;
    }
    return name + ending;
}

std::string WatchRoleMutexName(const std::string& productName) {
    return WatchMachineObjectName(productName, "_TrayWatchRole");
}
