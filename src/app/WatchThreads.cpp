#include "app/WatchThreads.h"

#include <process.h>

#include <string>

#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/WatchCycle.h"
#include "branding/KVCustomMessages.h"
#include "control/BackupApplication.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "framework/Win.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"

bool g_firstWatchCycle = true;

namespace {

// Auto-reset: a signal given while nobody waits is kept for the next wait, and
// the thread checks the queue and the popup after every wake, so no wake is lost.
HANDLE WakeEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

std::string TextOf(KVCustomMessages& branding, int id) {
    std::string text;
    branding.GetMessage(id, text);
    return branding.ExpandPlaceholders(text);
}

class CSystemWatchActions : public IWatchActions {
public:
    CSystemWatchActions()
        : m_branding(KVCustomMessages::GetInstance()),
          m_processName(m_branding.GetProcessName()),
          m_productTitle(m_branding.GetProductTitle()),
          m_webServiceName(m_branding.GetWebServiceName()) {}

    bool IsEngineRunning() override { return IsProcessRunning(m_processName, 1); }
    void ChangeTooltip(int messageId) override { TheTray().ChangeTooltip(TextOf(m_branding, messageId)); }
    void ChangeIcon(int iconId) override { TheTray().ChangeIcon(static_cast<UINT>(iconId)); }
    bool IsWebServerRunning() override { return IsServiceRunning(m_webServiceName); }
    void StartWebServer() override {
        std::string errorText;
        StartNamedService(m_webServiceName, errorText);
    }
    int AskRestart() override {
        return TimedMessageBox(nullptr, TextOf(m_branding, kMsgRestartQuestion), m_productTitle,
                               MB_YESNO | MB_ICONQUESTION, kRestartQuestionTimeoutMs);
    }
    void StartBackupApplication() override { ::StartBackupApplication(); }
    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

private:
    KVCustomMessages& m_branding;
    const std::string m_processName;
    const std::string m_productTitle;
    const std::string m_webServiceName;
};

}  // namespace

void WakeAlertDisplay() {
    if (HANDLE event = WakeEvent()) ::SetEvent(event);
}

bool StartWorkerThread(void(__cdecl* body)(void*)) {
    return _beginthread(body, 0, nullptr) != static_cast<uintptr_t>(-1L);
}

void __cdecl AlertDisplayThread(void*) {
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    TraySettings& settings = branding.GetSettings();
    HANDLE wake = WakeEvent();
    for (;;) {
        const std::string alert = g_pMessageListener ? g_pMessageListener->PopAlert() : std::string();
        if (alert.empty()) {
            // Nothing queued: sleep until the dispatcher queues something.
            ::WaitForSingleObject(wake, INFINITE);
            continue;
        }
        settings.lastAlertText = alert;
        TheTray().SetLastAlertText(g_pMessageListener->GetLastAlert());
        if (settings.ipcAlertStatus) {
            // One popup at a time: the next alert waits until this one has gone.
            ThePopup().ShowMessage(alert, 1);
            while (!ThePopup().IsClosed()) ::WaitForSingleObject(wake, INFINITE);
        }
    }
}

void __cdecl ServiceWatchThread(void*) {
    CSystemWatchActions actions;
    TraySettings& settings = KVCustomMessages::GetInstance().GetSettings();
    for (;;) {
        if (RunWatchCycle(actions, settings, g_firstWatchCycle)) ::Sleep(kWatchPeriodMs);
    }
}
