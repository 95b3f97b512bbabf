#include "alerts/HistoryFolderWatch.h"

#include <algorithm>

namespace alerts {

void HistoryFolderWatch::Start(std::uint64_t nowMs)
{
    m_seen = m_system.HistoryStamp();
    m_madeSeen = m_system.FolderMadeCount();
    m_armed = m_system.ArmFolder();
    if (!m_armed) RetryLater(nowMs);
}

std::uint32_t HistoryFolderWatch::BeforeWait(std::uint64_t nowMs)
{
    const std::uint32_t made = m_system.FolderMadeCount();
    if (made != m_madeSeen) {
        m_madeSeen = made;
        // The folder was gone: a handle still open watches what was deleted
        // and tells of nothing in the new one.
        if (m_armed) m_system.CloseFolder();
        m_armed = false;
        TryArm(nowMs);
    } else if (!m_armed && nowMs >= m_retryAt) {
        TryArm(nowMs);
    }
    if (m_armed) return kNoRetry;
    return static_cast<std::uint32_t>(m_retryAt > nowMs ? m_retryAt - nowMs : 0);
}

void HistoryFolderWatch::TryArm(std::uint64_t nowMs)
{
    m_armed = m_system.ArmFolder();
    if (!m_armed) {
        RetryLater(nowMs);
        return;
    }
    m_emptyRun = 0;
    // What another copy wrote while nothing watched.
    Look();
}

void HistoryFolderWatch::GiveUp(std::uint64_t nowMs)
{
    if (m_armed) m_system.CloseFolder();
    m_armed = false;
    m_emptyRun = 0;
    RetryLater(nowMs);
}

void HistoryFolderWatch::RetryLater(std::uint64_t nowMs)
{
    m_retryAt = nowMs + m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, kFolderRetryMostMs);
}

bool HistoryFolderWatch::Look()
{
    const FileStamp now = m_system.HistoryStamp();
    const FileStamp own = m_system.OwnLastWrite();
    const bool ownStamp = now.exists && own.exists && now == own;
    if (now == m_seen) {
        // Left as this copy wrote it, by the stamp: another copy's write of
        // the same size within the same tick of the clock moves nothing, and
        // only the content tells. Once read, that content is not read again.
        if (!m_seenIsOwn || !ownStamp || m_system.OwnWriteStillThere()) return false;
        m_seenIsOwn = false;
        m_system.Reread();
        return true;
    }
    m_seen = now;
    m_seenIsOwn = ownStamp && m_system.OwnWriteStillThere();
    if (!m_seenIsOwn) m_system.Reread();
    return true;
}

void HistoryFolderWatch::OnSignal(std::uint64_t nowMs)
{
    if (!m_armed) return;
    const bool rearmed = m_system.RearmFolder();
    if (Look()) {
        // A watch that works: the next failure waits the shortest time again.
        m_retryMs = kFolderRetryFirstMs;
        m_emptyRun = 0;
    } else {
        if (m_emptyRun == 0 || nowMs - m_emptySince > kFolderEmptySpanMs) {
            m_emptyRun = 0;
            m_emptySince = nowMs;
        }
        if (++m_emptyRun >= kFolderEmptyRun) {
            GiveUp(nowMs);
            return;
        }
    }
    if (!rearmed) GiveUp(nowMs);
}

void HistoryFolderWatch::OnWaitFailed(std::uint64_t nowMs) { GiveUp(nowMs); }

}  // namespace alerts
