#include "app/EngineWaits.h"

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"

namespace {

// A process handle that WaitForMultipleObjects can take beside the wake event:
// at most 64 handles in all.
constexpr size_t kMaxProcessWaits = MAXIMUM_WAIT_OBJECTS - 1;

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

CEngineWaits::CEngineWaits(std::string processName, std::string engineServiceName, std::string webServiceName)
    : m_processName(std::move(processName)) {
    m_engineService.name = std::move(engineServiceName);
    m_webService.name = std::move(webServiceName);
}

CEngineWaits::~CEngineWaits() { Disarm(); }

void CALLBACK CEngineWaits::OnServiceNotify(void* parameter) {
    SERVICE_NOTIFYW* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<ServiceWatch*>(notify->pContext)->fired = true;
}

void CEngineWaits::ArmService(SC_HANDLE manager, ServiceWatch& watch) {
    watch.armed = false;
    watch.fired = false;
    if (watch.name.empty() || manager == nullptr) return;
    const std::wstring name = Wide(watch.name);
    watch.handle.reset(::OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS));
    if (!watch.handle) return;
    // Armed only while the service runs: a notification for "stopped" on a
    // service that is stopped already fires at once, and the watch would spin.
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(watch.handle.get(), &status) ||
        (status.dwCurrentState != SERVICE_RUNNING && status.dwCurrentState != SERVICE_START_PENDING)) {
        watch.handle.reset();
        return;
    }
    watch.notify = SERVICE_NOTIFYW{};
    watch.notify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
    watch.notify.pfnNotifyCallback = &CEngineWaits::OnServiceNotify;
    watch.notify.pContext = &watch;
    watch.armed = ::NotifyServiceStatusChangeW(watch.handle.get(), SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_STOP_PENDING,
                                               &watch.notify) == ERROR_SUCCESS;
    if (!watch.armed) watch.handle.reset();
}

void CEngineWaits::Arm(bool watchWebServer) {
    Disarm();
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (!ProcessNamesEqual(name, m_processName)) return true;
        // Another user's engine, or a service's, may refuse us: its service's
        // notification or the periodic look covers it.
        UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
        if (!process) return true;
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
            m_goneMeanwhile = true;
            return true;
        }
        m_processes.push_back(std::move(process));
        return m_processes.size() < kMaxProcessWaits;
    });
    const bool wantEngineService = !m_engineService.name.empty();
    if (!wantEngineService && !watchWebServer) return;
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (wantEngineService) ArmService(manager.get(), m_engineService);
    if (watchWebServer) ArmService(manager.get(), m_webService);
}

void CEngineWaits::Disarm() {
    m_processes.clear();
    // Closing a service handle cancels its pending notification.
    m_engineService.handle.reset();
    m_engineService.armed = false;
    m_webService.handle.reset();
    m_webService.armed = false;
    m_goneMeanwhile = false;
}

void CEngineWaits::Wait(HANDLE wake, unsigned timeoutMs) {
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    if (wake) handles[count++] = wake;
    for (const UniqueHandle& process : m_processes) handles[count++] = process.get();

    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (m_engineService.fired || m_webService.fired) return;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return;
        const DWORD left = static_cast<DWORD>(deadline - now);
        // Alertable: the service notifications run as calls queued to this thread.
        const DWORD woke = count == 0 ? ::SleepEx(left, TRUE)
                                      : ::WaitForMultipleObjectsEx(count, handles, FALSE, left, TRUE);
        if (woke == WAIT_IO_COMPLETION) continue;
        // A failed wait should not happen; a plain sleep then keeps the watch from spinning.
        if (woke == WAIT_FAILED) ::SleepEx(left, TRUE);
        return;  // the time is up, the wake event is set or an engine process ended
    }
}
