#include "app/WatchThreads.h"

#include <process.h>

#include <string>

#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/WatchCycle.h"
#include "branding/KVCustomMessages.h"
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
    CSystemWatchActions actions(TheTray());
    TraySettings& settings = KVCustomMessages::GetInstance().GetSettings();
    for (;;) {
        if (RunWatchCycle(actions, settings, g_firstWatchCycle) == WatchCycleEnd::Pause) ::Sleep(kWatchPeriodMs);
    }
}
