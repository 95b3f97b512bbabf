#include "app/EngineWaits.h"

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"

CEngineWaits::CEngineWaits(std::string processName, std::string engineServiceName)
    : m_processName(std::move(processName)), m_engineService(std::move(engineServiceName)) {}

CEngineWaits::~CEngineWaits() { Disarm(); }

void CEngineWaits::Arm(SC_HANDLE manager) {
    Disarm();
    // The wakes share the wait with the processes: at most 64 handles in all,
    // the wakes take a few and the two services' processes two more.
    const size_t maxProcessWaits = MAXIMUM_WAIT_OBJECTS - 6;
    m_listed = WalkProcesses([&](const std::string& name, DWORD pid) {
        if (!ProcessNamesEqual(name, m_processName)) return true;
        m_anyListed = true;
        // Another user's engine, or a service's, may refuse us: its service's
        // notification or the periodic look covers it.
        UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
        if (!process) return true;
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
            m_goneMeanwhile = true;
            return true;
        }
        m_processes.push_back(std::move(process));
        return m_processes.size() < maxProcessWaits;
    }) && m_anyListed;
    m_engineService.Arm(manager);
}

void CEngineWaits::Disarm() {
    m_processes.clear();
    m_engineService.Disarm();
    m_goneMeanwhile = false;
    m_listed = false;
    m_anyListed = false;
}

int CEngineWaits::Wait(const HANDLE* wakes, DWORD wakeCount, unsigned timeoutMs, const CServiceStopWait* other) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    int wakeIndex[4] = {};
    DWORD count = 0;
    for (DWORD i = 0; i < wakeCount && count < 4; ++i) {
        if (!wakes[i]) continue;
        wakeIndex[count] = static_cast<int>(i);
        handles[count++] = wakes[i];
    }
    const DWORD wakesUsed = count;
    for (const UniqueHandle& process : m_processes) handles[count++] = process.get();
    // A service waited on through its process ends the wait like an engine process.
    if (m_engineService.Process()) handles[count++] = m_engineService.Process();
    if (other && other->Process()) handles[count++] = other->Process();

    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (m_engineService.Fired() || (other && other->Fired())) return -1;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return -1;
        const DWORD left = static_cast<DWORD>(deadline - now);
        // Alertable: the service notifications run as calls queued to this thread.
        const DWORD woke = count == 0 ? ::SleepEx(left, TRUE)
                                      : ::WaitForMultipleObjectsEx(count, handles, FALSE, left, TRUE);
        if (woke == WAIT_IO_COMPLETION) continue;
        // A failed wait should not happen; a plain sleep then keeps the watch from spinning.
        if (woke == WAIT_FAILED) ::SleepEx(left, TRUE);
        // An auto-reset wake is taken by this wait: the caller learns which.
        if (woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + wakesUsed) return wakeIndex[woke - WAIT_OBJECT_0];
        return -1;  // the time is up or an engine process ended
    }
}
