#include "app/AlertDisplayThread.h"

#include <algorithm>

#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertStore.h"
#include "alerts/HistoryFolderWatch.h"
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

// The history's folder as HistoryFolderWatch sees it: the change
// notification, the file's stamp and the store.
class CHistoryFolder : public alerts::IHistoryFolderSystem {
public:
    explicit CHistoryFolder(const std::string& historyPath) {
        const std::string::size_type slash = historyPath.find_last_of('\\');
        if (slash != std::string::npos) m_folder = historyPath.substr(0, slash);
    }
    CHistoryFolder(const CHistoryFolder&) = delete;
    CHistoryFolder& operator=(const CHistoryFolder&) = delete;
    ~CHistoryFolder() override { CloseFolder(); }

    HANDLE Handle() const { return m_handle; }

    bool ArmFolder() override {
        if (m_folder.empty()) return false;
        HANDLE handle = ::FindFirstChangeNotificationA(m_folder.c_str(), FALSE,
                                                       FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
        if (handle == INVALID_HANDLE_VALUE) return false;
        m_handle = handle;
        return true;
    }
    bool RearmFolder() override { return m_handle && ::FindNextChangeNotification(m_handle); }
    void CloseFolder() override {
        if (m_handle) ::FindCloseChangeNotification(m_handle);
        m_handle = nullptr;
    }
    alerts::FileStamp HistoryStamp() override { return TheAlertStore().HistoryStamp(); }
    alerts::FileStamp OwnLastWrite() override { return TheAlertStore().OwnLastWrite(); }
    bool OwnWriteStillThere() override { return TheAlertStore().OwnWriteStillThere(); }
    std::uint32_t FolderMadeCount() override { return HistoryFolderMadeCount(); }
    void Reread() override {
        // An open Recent alerts window follows; the attention reads the file anew.
        TheAlertStore().Reread();
        NotifyAttentionChanged();
    }

private:
    std::string m_folder;
    HANDLE m_handle = nullptr;
};

// What other copies of the user's program change (a sibling session, a second
// copy): the preferences key, where the moment Recent alerts was opened is
// kept, and the history's folder. The display thread waits on both beside its
// own wake, so the tray's mark follows them without waking when nothing
// changes. A key watch that cannot be armed, or re-armed, is dropped for
// good: the mark then follows at the next alert, as it always did. The
// folder's watch is armed again when it fails (HistoryFolderWatch).
class COutsideChanges {
public:
    COutsideChanges()
        : m_folder(AlertHistoryPath(KVCustomMessages::GetInstance().GetProductName())), m_folderWatch(m_folder) {
        const std::string product = KVCustomMessages::GetInstance().GetProductName();
        HKEY raw = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str(), 0, nullptr, 0, KEY_NOTIFY, nullptr,
                              &raw, nullptr) == ERROR_SUCCESS) {
            m_key = UniqueRegKey(raw);
            m_keyChanged = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
            if (!m_keyChanged || !ArmKey()) DropKey();
        }
        m_folderWatch.Start(::GetTickCount64());
    }
    COutsideChanges(const COutsideChanges&) = delete;
    COutsideChanges& operator=(const COutsideChanges&) = delete;

    // Waits for a wake, an outside change or the time; a change is answered
    // here.
    void Wait(HANDLE wake, DWORD timeout) {
        const std::uint32_t retry = m_folderWatch.BeforeWait(::GetTickCount64());
        if (retry != alerts::HistoryFolderWatch::kNoRetry) timeout = std::min<DWORD>(timeout, retry);
        HANDLE handles[3] = {wake, nullptr, nullptr};
        DWORD count = 1, keyAt = MAXDWORD, folderAt = MAXDWORD;
        if (m_keyChanged) handles[keyAt = count++] = m_keyChanged;
        if (m_folderWatch.Armed()) handles[folderAt = count++] = m_folder.Handle();
        const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (woken == WAIT_FAILED) {
            // Never spin on a handle gone bad: the key is dropped, the folder
            // watched again later, and this turn waits on the wake alone.
            DropKey();
            m_folderWatch.OnWaitFailed(::GetTickCount64());
            ::WaitForSingleObject(wake, timeout);
            return;
        }
        if (woken == WAIT_OBJECT_0 + keyAt) {
            if (!ArmKey()) DropKey();
            NotifyAttentionChanged();
        } else if (woken == WAIT_OBJECT_0 + folderAt) {
            m_folderWatch.OnSignal(::GetTickCount64());
        }
    }

    ~COutsideChanges() { DropKey(); }

private:
    bool ArmKey() {
        return ::RegNotifyChangeKeyValue(m_key.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_keyChanged, TRUE) ==
               ERROR_SUCCESS;
    }
    void DropKey() {
        m_key = UniqueRegKey();
        if (m_keyChanged) ::CloseHandle(m_keyChanged);
        m_keyChanged = nullptr;
    }

    UniqueRegKey m_key;
    HANDLE m_keyChanged = nullptr;
    CHistoryFolder m_folder;
    alerts::HistoryFolderWatch m_folderWatch;
};

void __cdecl AlertDisplayThread(void*) {
    NameThisThread(L"alert display");
    CSystemAlertDisplay display;
    alerts::AlertDisplayState state;
    HANDLE wake = WakeEvent();
    COutsideChanges outside;
    DWORD historyRetryMs = 0;     // the pause before the next try; 0: nothing to write
    ULONGLONG historyRetryAt = 0;  // when that try is due
    for (;;) {
        // Sleeps until the dispatcher queues something, the popup closes or
        // another copy changes what the mark derives from; while alerts wait
        // for the user to be free, until the next look at the busy state.
        const unsigned wait = alerts::RunAlertStep(display, state);
        // A notification given to the shell ends its turn by time alone
        // where the shell reports nothing: wake up for that too.
        DWORD timeout = std::min<DWORD>(wait == alerts::kWaitForWake ? INFINITE : wait, TheAlertSurface().WaitMs());
        // Lines a refused write kept in memory are written again by time,
        // more rarely the longer the file stays held: with alerts off or
        // after the last alert of the day, no next alert would write them.
        // Tried when due, not at every wake-up: each try touches the
        // history's folder, whose watch wakes this thread again.
        if (TheAlertStore().HistoryPending()) {
            if (historyRetryMs == 0) {
                historyRetryMs = kHistoryRetryFirstMs;
                historyRetryAt = ::GetTickCount64() + historyRetryMs;
            }
            const ULONGLONG now = ::GetTickCount64();
            timeout = std::min<DWORD>(timeout, historyRetryAt > now ? static_cast<DWORD>(historyRetryAt - now) : 0);
        } else {
            historyRetryMs = 0;
        }
        outside.Wait(wake, timeout);
        if (historyRetryMs != 0 && ::GetTickCount64() >= historyRetryAt) {
            if (TheAlertStore().WritePendingHistory()) {
                historyRetryMs = 0;
                NotifyAttentionChanged();
            } else {
                historyRetryMs = std::min<DWORD>(historyRetryMs * 2, kHistoryRetryLastMs);
                historyRetryAt = ::GetTickCount64() + historyRetryMs;
            }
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
