#pragma once
// What the watch thread sleeps on between two looks, so that it wakes when the
// engine stops rather than on a timer: the engine's processes (handles opened
// with SYNCHRONIZE) and the stop of the engine's service where it is one. What
// cannot be waited on (an engine not running, a process we may not open, a
// service we may not query) is left to the periodic look. The web server's
// stop is a wait of its own (CServiceStopWait), passed to Wait beside these.
//
// Thread rules: one object per watch thread, used by that thread alone. The
// service notifications arrive as asynchronous procedure calls, run while
// the thread waits alertably in Wait.
#include <string>
#include <vector>

#include "app/ServiceStopWait.h"
#include "framework/Handles.h"

class CEngineWaits {
public:
    CEngineWaits(std::string processName, std::string engineServiceName);
    ~CEngineWaits();
    CEngineWaits(const CEngineWaits&) = delete;
    CEngineWaits& operator=(const CEngineWaits&) = delete;

    // Arms the waits afresh, after a look at the system.
    void Arm(SC_HANDLE manager);
    // The engine is waited on (a process handle or its service's notification):
    // its stop wakes the thread without a timer.
    bool EngineArmed() const { return !m_processes.empty() || m_engineService.Armed(); }
    // An engine process was already gone while being armed (it ended between
    // the look and the wait): the caller should look again soon.
    bool EngineGoneMeanwhile() const { return m_goneMeanwhile; }
    // A process of the engine's name was in the process list while arming
    // (false also when the list could not be read, which Wine does now and
    // then while processes come and go).
    bool EngineListed() const { return m_listed; }

    // Sleeps until an armed wait (or other's stop, when given) fires, one of
    // the wakes (null ones skipped, at most four) is set, or timeoutMs
    // passes. Returns the index in wakes of the wake that was set, else -1.
    int Wait(const HANDLE* wakes, DWORD wakeCount, unsigned timeoutMs, const CServiceStopWait* other = nullptr);

    // Closes every handle and cancels the notifications.
    void Disarm();

private:
    const std::string m_processName;
    std::vector<UniqueHandle> m_processes;
    CServiceStopWait m_engineService;
    bool m_goneMeanwhile = false;
    bool m_listed = false;
    bool m_anyListed = false;
};
