#pragma once
// One service's stop, waited on through the service manager's notification:
// the engine's service and the web server's service each have one. Armed only
// while the service runs, starts or stops: a notification for "stopped" on a
// service that is stopped already fires at once, and the watch would spin. A
// service caught while stopping is armed for its stop alone, so that the
// watch wakes when a start can succeed again rather than at the first sign.
//
// Thread rules: used by the watch thread alone. The notification arrives as
// an asynchronous procedure call, run while that thread waits alertably.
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

private:
    static void CALLBACK OnNotify(void* parameter);

    const std::string m_name;
    UniqueScHandle m_handle;
    SERVICE_NOTIFYW m_notify{};
    bool m_armed = false;
    bool m_stoppedWhileArming = false;
    volatile bool m_fired = false;
};
