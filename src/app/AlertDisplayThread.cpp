#include "app/AlertDisplayThread.h"

#include <algorithm>

#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertStore.h"
#include "app/AlertActions.h"
#include "app/ShellNotifications.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "framework/Win.h"
#include "framework/ThreadName.h"

namespace {

// Auto-reset: a signal given while nobody waits is kept for the next wait, and
// the thread checks the queue and the popup after every wake, so no wake is lost.
HANDLE WakeEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

void __cdecl AlertDisplayThread(void*) {
    NameThisThread(L"alert display");
    CSystemAlertDisplay display;
    alerts::AlertDisplayState state;
    HANDLE wake = WakeEvent();
    for (;;) {
        // Sleeps until the dispatcher queues something or the popup closes;
        // while alerts wait for the user to be free, it looks again now and then.
        const unsigned wait = alerts::RunAlertStep(display, state);
        // A notification given to the shell ends its turn by time alone
        // where the shell reports nothing: wake up for that too.
        ::WaitForSingleObject(wake, std::min<DWORD>(wait == alerts::kWaitForWake ? INFINITE : wait,
                                                    TheAlertSurface().WaitMs()));
    }
}

}  // namespace

bool StartAlertDisplay() {
    // Read here, before the thread runs: its first step already has the
    // history to add to, and the start-up pause that follows does not delay it.
    TheAlertStore().Load(KVCustomMessages::GetInstance().GetProductName());
    // What the history read back still asks of the user shows on the tray.
    NotifyAttentionChanged();
    return StartWorkerThread(AlertDisplayThread);
}

void WakeAlertDisplay() {
    if (HANDLE event = WakeEvent()) ::SetEvent(event);
}
