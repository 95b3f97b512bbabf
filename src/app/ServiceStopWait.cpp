#include "app/ServiceStopWait.h"

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

}  // namespace

ServiceRunState OpenServiceState(SC_HANDLE manager, const std::string& serviceName, UniqueScHandle& service) {
    service.reset(manager ? ::OpenServiceW(manager, Wide(serviceName).c_str(), SERVICE_QUERY_STATUS) : nullptr);
    SERVICE_STATUS status{};
    if (!service || !::QueryServiceStatus(service.get(), &status)) {
        service.reset();
        return ServiceRunState::Unknown;
    }
    switch (status.dwCurrentState) {
        case SERVICE_RUNNING:
        case SERVICE_START_PENDING:
        case SERVICE_CONTINUE_PENDING:
        case SERVICE_PAUSE_PENDING:
        case SERVICE_PAUSED:
            return ServiceRunState::Running;
        case SERVICE_STOP_PENDING:
            return ServiceRunState::Stopping;
        default:
            return ServiceRunState::Stopped;
    }
}

void CALLBACK CServiceStopWait::OnNotify(void* parameter) {
    SERVICE_NOTIFYW* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<CServiceStopWait*>(notify->pContext)->m_fired = true;
}

UniqueHandle CServiceStopWait::OpenServiceProcess() {
    SERVICE_STATUS_PROCESS status{};
    DWORD size = 0;
    if (!::QueryServiceStatusEx(m_handle.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &size))
        return UniqueHandle();
    // A shared process goes on when one of its services stops.
    if ((status.dwServiceType & SERVICE_WIN32) != SERVICE_WIN32_OWN_PROCESS || status.dwProcessId == 0)
        return UniqueHandle();
    // Another user's service process (LocalSystem's on Windows) may refuse
    // us: the notification covers it.
    UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId));
    if (!process || ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return UniqueHandle();
    // The process ID may have been given to another process between the
    // query and the open: asked again now that our handle keeps the process,
    // the service must still name it.
    SERVICE_STATUS_PROCESS again{};
    if (!::QueryServiceStatusEx(m_handle.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&again), sizeof again,
                                &size) ||
        again.dwProcessId != status.dwProcessId || again.dwCurrentState == SERVICE_STOPPED)
        return UniqueHandle();
    return process;
}

void CServiceStopWait::Arm(SC_HANDLE manager) {
    Disarm();
    if (m_name.empty() || manager == nullptr) return;
    DWORD mask = 0;
    const ServiceRunState state = OpenServiceState(manager, m_name, m_handle);
    switch (state) {
        case ServiceRunState::Running:
            mask = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_STOP_PENDING;
            break;
        case ServiceRunState::Stopping:
            // Woken at STOP_PENDING again it would spin until the stop is over.
            mask = SERVICE_NOTIFY_STOPPED;
            break;
        default:
            m_stoppedWhileArming = state == ServiceRunState::Stopped;
            m_handle.reset();
            return;
    }
    m_process = OpenServiceProcess();
    if (m_process) {
        m_handle.reset();
        m_armed = true;
        return;
    }
    m_notify = SERVICE_NOTIFYW{};
    m_notify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
    m_notify.pfnNotifyCallback = &CServiceStopWait::OnNotify;
    m_notify.pContext = this;
    m_armed = ::NotifyServiceStatusChangeW(m_handle.get(), mask, &m_notify) == ERROR_SUCCESS;
    if (!m_armed) m_handle.reset();
}

void CServiceStopWait::Disarm() {
    m_handle.reset();
    m_process.reset();
    m_armed = false;
    m_fired = false;
    m_stoppedWhileArming = false;
}
