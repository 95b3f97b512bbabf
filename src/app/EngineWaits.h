#pragma once
// What the watch thread sleeps on between two looks, so that it wakes when the
// engine or the web server stops rather than on a timer: the engine's
// processes (handles opened with SYNCHRONIZE), and a stop notification of the
// engine service and of the web server service where they are services. What
// cannot be waited on (an engine not running, a process we may not open, a
// service we may not query) is left to the periodic look.
//
// Thread rules: one object per watch thread, used by that thread alone. The
// service notifications arrive as asynchronous procedure calls, run while
// the thread waits alertably in Wait.
#include <string>
#include <vector>

#include "framework/Handles.h"

class CEngineWaits {
public:
    CEngineWaits(std::string processName, std::string engineServiceName, std::string webServiceName);
    ~CEngineWaits();
    CEngineWaits(const CEngineWaits&) = delete;
    CEngineWaits& operator=(const CEngineWaits&) = delete;

    // Arms the waits afresh, after a look at the system. watchWebServer: the
    // web server service is kept running (the watchdog's role, engine running).
    void Arm(bool watchWebServer);
    // The engine is waited on (a process handle or its service's notification):
    // its stop wakes the thread without a timer.
    bool EngineArmed() const { return !m_processes.empty() || m_engineService.armed; }
    // An engine process was already gone while being armed (it ended between
    // the look and the wait): the caller should look again soon.
    bool EngineGoneMeanwhile() const { return m_goneMeanwhile; }

    // Sleeps until an armed wait fires, wake is set, or timeoutMs passes.
    void Wait(HANDLE wake, unsigned timeoutMs);

    // Closes every handle and cancels the notifications.
    void Disarm();

private:
    struct ServiceWatch {
        std::string name;
        UniqueScHandle handle;
        SERVICE_NOTIFYW notify{};
        bool armed = false;
        volatile bool fired = false;
    };
    void ArmService(SC_HANDLE manager, ServiceWatch& watch);
    static void CALLBACK OnServiceNotify(void* parameter);

    const std::string m_processName;
    std::vector<UniqueHandle> m_processes;
    ServiceWatch m_engineService;
    ServiceWatch m_webService;
    bool m_goneMeanwhile = false;
};
