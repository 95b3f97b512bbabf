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

void CALLBACK CServiceStopWait::OnNotify(void* parameter) {
    SERVICE_NOTIFYW* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<CServiceStopWait*>(notify->pContext)->m_fired = true;
}

void CServiceStopWait::Arm(SC_HANDLE manager) {
    Disarm();
    if (m_name.empty() || manager == nullptr) return;
    const std::wstring name = Wide(m_name);
    m_handle.reset(::OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS));
    if (!m_handle) return;
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(m_handle.get(), &status)) {
        m_handle.reset();
        return;
    }
    DWORD mask = 0;
    switch (status.dwCurrentState) {
        case SERVICE_RUNNING:
        case SERVICE_START_PENDING:
        case SERVICE_CONTINUE_PENDING:
        case SERVICE_PAUSE_PENDING:
        case SERVICE_PAUSED:
            mask = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_STOP_PENDING;
            break;
        case SERVICE_STOP_PENDING:
            // Woken at STOP_PENDING again it would spin until the stop is over.
            mask = SERVICE_NOTIFY_STOPPED;
            break;
        default:
            m_stoppedWhileArming = status.dwCurrentState == SERVICE_STOPPED;
            m_handle.reset();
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
    m_armed = false;
    m_fired = false;
    m_stoppedWhileArming = false;
}
