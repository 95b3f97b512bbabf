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
#include "framework/Handles.h"

#include <string>

namespace {

// A history write that was refused is tried again after 1 s, then at
// doubling pauses up to 30 s while the file stays held.
constexpr DWORD kHistoryRetryFirstMs = 1000;
constexpr DWORD kHistoryRetryLastMs = 30000;

// Auto-reset: a signal given while nobody waits is kept for the next wait, and
// the thread checks the queue and the popup after every wake, so no wake is lost.
HANDLE WakeEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

// What other copies of the user's program change (a sibling session, a second
// copy): the preferences key, where the moment Recent alerts was opened is
// kept, and the history's folder. The display thread waits on both beside its
// own wake, so the tray's mark follows them without waking when nothing
// changes. A watch that cannot be armed, or re-armed, is dropped for good:
// the mark then follows at the next alert, as it always did.
class COutsideChanges {
public:
    COutsideChanges() {
        const std::string product = KVCustomMessages::GetInstance().GetProductName();
        HKEY raw = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str(), 0, nullptr, 0, KEY_NOTIFY, nullptr,
                              &raw, nullptr) == ERROR_SUCCESS) {
            m_key = UniqueRegKey(raw);
            m_keyChanged = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
            if (!m_keyChanged || !ArmKey()) DropKey();
        }
        const std::string history = AlertHistoryPath(product);
        const std::string::size_type slash = history.find_last_of('\\');
        if (slash != std::string::npos) {
            m_historyPath = history;
            Stamp(m_seen);
            HANDLE folder = ::FindFirstChangeNotificationA(
                history.substr(0, slash).c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
            if (folder != INVALID_HANDLE_VALUE) m_folder = folder;
        }
    }
    COutsideChanges(const COutsideChanges&) = delete;
    COutsideChanges& operator=(const COutsideChanges&) = delete;

    // Waits for a wake, an outside change or the time; a change is answered
    // here. Our own writes are seen too: each asks for one look at the
    // attention, which writes nothing, so nothing comes back of it.
    void Wait(HANDLE wake, DWORD timeout) {
        HANDLE handles[3] = {wake, nullptr, nullptr};
        DWORD count = 1, keyAt = MAXDWORD, folderAt = MAXDWORD;
        if (m_keyChanged) handles[keyAt = count++] = m_keyChanged;
        if (m_folder) handles[folderAt = count++] = m_folder;
        const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (woken == WAIT_FAILED) {
            // Never spin on a handle gone bad: fall back to the wake alone.
            DropKey();
            DropFolder();
            ::WaitForSingleObject(wake, timeout);
            return;
        }
        if (woken == WAIT_OBJECT_0 + keyAt) {
            if (!ArmKey()) DropKey();
            NotifyAttentionChanged();
        } else if (woken == WAIT_OBJECT_0 + folderAt) {
            if (!::FindNextChangeNotification(m_folder)) DropFolder();
            // The folder also tells of the lock file beside the history, which
            // every read opens and closes: only a history that changed counts,
            // or each look would ask for the next.
            WIN32_FILE_ATTRIBUTE_DATA now{};
            Stamp(now);
            if (now.ftLastWriteTime.dwLowDateTime == m_seen.ftLastWriteTime.dwLowDateTime &&
                now.ftLastWriteTime.dwHighDateTime == m_seen.ftLastWriteTime.dwHighDateTime &&
                now.nFileSizeLow == m_seen.nFileSizeLow && now.nFileSizeHigh == m_seen.nFileSizeHigh)
                return;
            m_seen = now;
            // An open Recent alerts window follows; the attention reads the file anew.
            TheAlertStore().Reread();
            NotifyAttentionChanged();
        }
    }

    ~COutsideChanges() {
        DropKey();
        DropFolder();
    }

private:
    // Missing: all zero, so a history that comes or goes counts as a change.
    void Stamp(WIN32_FILE_ATTRIBUTE_DATA& data) const {
        data = WIN32_FILE_ATTRIBUTE_DATA{};
        if (!::GetFileAttributesExA(m_historyPath.c_str(), GetFileExInfoStandard, &data))
            data = WIN32_FILE_ATTRIBUTE_DATA{};
    }

    bool ArmKey() {
        return ::RegNotifyChangeKeyValue(m_key.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_keyChanged, TRUE) ==
               ERROR_SUCCESS;
    }
    void DropKey() {
        m_key = UniqueRegKey();
        if (m_keyChanged) ::CloseHandle(m_keyChanged);
        m_keyChanged = nullptr;
    }
    void DropFolder() {
        if (m_folder) ::FindCloseChangeNotification(m_folder);
        m_folder = nullptr;
    }

    UniqueRegKey m_key;
    HANDLE m_keyChanged = nullptr;
    HANDLE m_folder = nullptr;
    std::string m_historyPath;
    WIN32_FILE_ATTRIBUTE_DATA m_seen{};
};

void __cdecl AlertDisplayThread(void*) {
    NameThisThread(L"alert display");
    CSystemAlertDisplay display;
    alerts::AlertDisplayState state;
    HANDLE wake = WakeEvent();
    COutsideChanges outside;
    DWORD historyRetryMs = 0;
    for (;;) {
        // Sleeps until the dispatcher queues something, the popup closes or
        // another copy changes what the mark derives from; while alerts wait
        // for the user to be free, it looks again now and then.
        const unsigned wait = alerts::RunAlertStep(display, state);
        // A notification given to the shell ends its turn by time alone
        // where the shell reports nothing: wake up for that too.
        DWORD timeout = std::min<DWORD>(wait == alerts::kWaitForWake ? INFINITE : wait, TheAlertSurface().WaitMs());
        // Lines a refused write kept in memory are written again by time,
        // more rarely the longer the file stays held: with alerts off or
        // after the last alert of the day, no next alert would write them.
        if (TheAlertStore().HistoryPending()) {
            historyRetryMs = historyRetryMs == 0 ? kHistoryRetryFirstMs
                                                 : std::min<DWORD>(historyRetryMs * 2, kHistoryRetryLastMs);
            timeout = std::min(timeout, historyRetryMs);
        } else {
            historyRetryMs = 0;
        }
        outside.Wait(wake, timeout);
        if (historyRetryMs != 0 && TheAlertStore().WritePendingHistory()) {
            historyRetryMs = 0;
            NotifyAttentionChanged();
        }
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
