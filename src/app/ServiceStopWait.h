#pragma once
// One service's stop, waited on without a timer: the engine's service and the
// web server's service each have one. Armed only while the service runs,
// starts or stops.
//
// A service of a process of its own whose process this program may open is
// waited on through that process: its handle is signalled when the process
// ends, which for such a service is its stop (it reports stopped, then its
// process ends; or it dies). Otherwise the service manager's notification is
// armed: under Wine every armed notification is a thread of Wine's own, which
// costs about a megabyte for as long as the service runs, where a process
// handle costs nothing. A notification for "stopped" on a service that is
// stopped already fires at once, and the watch would spin; a service caught
// while stopping is armed for its stop alone, so that the watch wakes when a
// start can succeed again rather than at the first sign.
//
// Thread rules: used by the watch thread alone. The notification arrives as
// an asynchronous procedure call, run while that thread waits alertably; the
// process handle is waited on in the same wait.
#include <string>

#include "framework/Handles.h"

// A service's state as the watch sees it.
enum class ServiceRunState { Running, Stopping, Stopped, Unknown };

// Opens the service for its state alone (SERVICE_QUERY_STATUS) and reads it:
// running, starting, continuing, pausing and paused all count as running.
// Unknown, and `service` empty, when it cannot be opened or queried.
ServiceRunState OpenServiceState(SC_HANDLE manager, const std::string& serviceName, UniqueScHandle& service);

class CServiceStopWait {
public:
    explicit CServiceStopWait(std::string serviceName) : m_name(std::move(serviceName)) {}
    ~CServiceStopWait() { Disarm(); }
    CServiceStopWait(const CServiceStopWait&) = delete;
    CServiceStopWait& operator=(const CServiceStopWait&) = delete;

    // manager: a service manager handle with SC_MANAGER_CONNECT (may be null).
    void Arm(SC_HANDLE manager);
    // Closing the service handle cancels a pending notification.
    void Disarm();
    bool Armed() const { return m_armed; }
    bool Fired() const { return m_fired; }
    // The last Arm found the service stopped (so nothing was armed).
    bool StoppedWhileArming() const { return m_stoppedWhileArming; }
    // The service's process while the stop is waited on through it, else null.
    HANDLE Process() const { return m_process.get(); }

private:
    static void CALLBACK OnNotify(void* parameter);
    // The service's own process (asked of m_handle), still running and still
    // the service's; else empty.
    UniqueHandle OpenServiceProcess();

    const std::string m_name;
    UniqueScHandle m_handle;
    UniqueHandle m_process;
    SERVICE_NOTIFYW m_notify{};
    bool m_armed = false;
    bool m_stoppedWhileArming = false;
    volatile bool m_fired = false;
};
