#pragma once
// The alert history and the user's popup preferences as the running program
// keeps them: the history in %LOCALAPPDATA%\<product name>\alert-history.txt,
// shared by every copy of the user's sessions under the lock file
// alert-history.txt.lock beside it, the preferences in
// HKCU\Software\<product name>\Tray. The rules (AlertStoreRules.h) are
// portable; this file carries out the reads, writes and locks.
//
// Thread rules: every operation may be called from any thread. The history
// and the preferences are each guarded by a lock of their own, held around
// each change and each read, and around the file rewrite that follows a
// change, so the file sees the changes in the order they were made; the two
// are held together only by Load, preferences first. No lock is held while a
// window or a message box runs. The alert display thread records and marks
// popups seen; the main thread reads, clears, marks seen and sets preferences.
// The main thread's reads (Entries, Unseen, MarkSeen) never wait for the
// history's lock: while the display thread holds it (a rewrite, or up to
// kLockWaitMs while another program holds the lock file) they answer from
// the view last read, and the change that held them is told of afterwards.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertPolicy.h"
#include "alerts/AlertStoreRules.h"
#include "alerts/HistoryFolderWatch.h"
#include "framework/Win.h"
#include "notify/LockSection.h"

// "%LOCALAPPDATA%\<product name>\alert-history.txt", the product name made
// safe as a folder name; empty when the system names no local data folder.
std::string AlertHistoryPath(const std::string& productName);

// The registry key "Software\<product name>\Tray" under HKEY_CURRENT_USER.
std::string AlertPrefsKey(const std::string& productName);
// Missing or unusable values keep their defaults.
alerts::Prefs ReadAlertPrefs(const std::string& productName);
// Writes every value (set-ups and tests; the program writes only what changed).
bool WriteAlertPrefs(const std::string& productName, const alerts::Prefs& prefs);
// Applies `change` to the values as they are now and writes those that
// differ; false when one could not be written.
bool ChangeAlertPrefs(const std::string& productName, const std::function<void(alerts::Prefs&)>& change);

// The file's size and last-write time as the history's folder watch compares
// them; exists false when it cannot be read.
alerts::FileStamp HistoryFileStamp(const std::string& path);
// How often this process made a history folder that was missing (a read or a
// write makes it): a folder watch armed before watches one that was deleted.
std::uint32_t HistoryFolderMadeCount();

// The system's "do not disturb the user": busy, a full-screen Direct3D
// program, presentation mode or quiet time. A test may put its own answer in
// place of the system's (Wine always says "accepts notifications").
bool IsUserBusy();
void SetUserPresenceQuery(bool (*query)());

// The reads, writes and locks of one product's history file and preference
// key. Holds no state besides the names (and the lock file while locked).
class CSystemAlertFiles : public alerts::IAlertStoreSystem {
public:
    explicit CSystemAlertFiles(const std::string& productName = std::string());

    // How long LockHistory waits for another copy's write (a few
    // milliseconds) before it gives up; the display thread waits this long
    // at most while another program holds the lock file. A read for the view
    // (the menu, the Recent alerts window) waits kViewLockWaitMs at most.
    static constexpr unsigned kLockWaitMs = 1000;
    static constexpr unsigned kViewLockWaitMs = 50;

    bool LockHistory(LockWait wait) override;
    void UnlockHistory() override;
    alerts::HistoryRead ReadHistory(std::string& content) override;
    bool WriteHistory(const std::string& content) override;
    alerts::SetAside SetHistoryAside(const std::string& suffix) override;
    std::vector<alerts::PrefValue> ReadPrefs(const std::vector<const char*>& names) override;
    bool WritePrefs(const std::vector<std::pair<const char*, alerts::PrefValue>>& values) override;
    alerts::CivilTime LocalFromUtc(std::int64_t utc) override;
    bool UtcFromLocal(const alerts::CivilTime& local, std::int64_t& utc) override;
    void Log(const std::string& line) override;

    const std::string& HistoryPath() const { return m_historyPath; }
    // The history as the last write left it, taken while the lock was held;
    // exists false before the first write.
    const alerts::FileStamp& LastWritten() const { return m_lastWritten; }
    // The file holds what the last write put there; false when it cannot be
    // read or nothing was written. Read without the history's lock: another
    // copy's write half done reads as not this copy's, which costs one read.
    bool HoldsLastWritten();

private:
    void MakeFolder();

    std::string m_historyPath;
    alerts::FileStamp m_lastWritten;
    std::uint64_t m_lastWrittenDigest = 0;
    std::string m_prefsKey;
    HANDLE m_lockFile = INVALID_HANDLE_VALUE;
};

class CAlertStore {
public:
    CAlertStore();

    // Names the product and reads its history (an unparsable file is set
    // aside). Call once at start-up, before the alert display thread runs.
    void Load(const std::string& productName);

    // The history: new lines and fates learnt later, written at once together
    // with whatever an earlier write could not write.
    void Record(const std::vector<alerts::HistoryEntry>& entries,
                const std::vector<alerts::FateChange>& changes = {});
    // Lines and fates a refused write left in memory (the file held by
    // another program, a full disk): true while there are any.
    bool HistoryPending();
    // Writes them now (the caller tries again by time while this is false,
    // so they do not wait for the next alert, which may never come).
    bool WritePendingHistory();
    // The file read again first, so that other copies' alerts are listed.
    std::deque<alerts::HistoryEntry> Entries();
    void Clear();
    // Alerts newer than the seen time kept in the preferences; the file is
    // read again first.
    std::size_t Unseen();
    // Everything listed is seen (the Recent alerts window while on screen).
    void MarkSeen();
    // Alerts up to this UTC time are seen (a popup shown in full or clicked).
    void MarkSeenUntil(std::int64_t utc);
    // The file changed on disk, maybe by another copy: read it again and tell
    // the listener, so an open Recent alerts window follows.
    void Reread();
    // A window that wants kHistoryChangedMessage after each change; null for none.
    void SetHistoryListener(HWND window);
    // The history file now, and as this copy's last write left it (the
    // folder watch need not read its own writes again).
    alerts::FileStamp HistoryStamp();
    alerts::FileStamp OwnLastWrite();
    bool OwnWriteStillThere();

    // Read afresh from the registry each time.
    alerts::Prefs GetPrefs();
    // Changes the preferences as they are now; writes only what changed.
    void ChangePrefs(const std::function<void(alerts::Prefs&)>& change);

private:
    void Notify();
    void KeepView();
    // False when the preferences say seen further already.
    bool MarkSeenUntilInPrefs(std::int64_t utc);

    CSystemAlertFiles m_files;
    std::mutex m_historyLock;  // tried without waiting by the main thread's reads
    CLockSection m_prefsLock;
    alerts::AlertHistoryStore m_history;
    alerts::AlertPrefsStore m_prefs;
    HWND m_listener = nullptr;  // under m_viewLock
    // The view and unseen count last read, for a read that finds the history held.
    CLockSection m_viewLock;
    std::deque<alerts::HistoryEntry> m_lastView;
    std::size_t m_lastUnseen = 0;
    alerts::FileStamp m_ownLastWrite;  // under m_viewLock
    std::string m_historyPath;         // under m_viewLock
};

// Posted to the history listener after the history changed.
constexpr UINT kHistoryChangedMessage = WM_APP + 0x41;

// The program's one store; made on first use and never destroyed (the alert
// display thread may use it while static objects are torn down at exit).
CAlertStore& TheAlertStore();
