#include "app/WatchThreads.h"

#include <process.h>

#include <string>

#include "alerts/AlertStore.h"
#include "app/AlertActions.h"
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
    // The history and the preferences are read here, not on the main thread:
    // the menu that changes them cannot open before start-up step W7 is over.
    TheAlertStore().Load(KVCustomMessages::GetInstance().GetProductName());
    CSystemAlertDisplay display;
    alerts::AlertDisplayState state;
    HANDLE wake = WakeEvent();
    for (;;) {
        // Sleeps until the dispatcher queues something or the popup closes;
        // while alerts wait for the user to be free, it looks again now and then.
        const unsigned wait = alerts::RunAlertStep(display, state);
        ::WaitForSingleObject(wake, wait == alerts::kWaitForWake ? INFINITE : wait);
    }
}

void __cdecl ServiceWatchThread(void*) {
    CSystemWatchActions actions(TheTray());
    TraySettings& settings = KVCustomMessages::GetInstance().GetSettings();
    for (;;) {
        if (RunWatchCycle(actions, settings, g_firstWatchCycle) == WatchCycleEnd::Pause) ::Sleep(kWatchPeriodMs);
    }
}
