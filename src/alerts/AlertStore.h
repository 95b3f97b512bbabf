#pragma once
// The alert history and the user's popup preferences as the running program
// keeps them: the history in %LOCALAPPDATA%\<product name>\alert-history.txt,
// the preferences in HKCU\Software\<product name>\Tray.
//
// Thread rules: every operation may be called from any thread. The history
// and the preferences are each guarded by a lock of their own, held around
// each change and each read, and around the file rewrite that follows a
// change, so the file sees the changes in the order they were made. No lock
// is held while a window or a message box runs. The alert display thread
// records; the main thread reads, clears, marks seen and sets preferences.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertPolicy.h"
#include "framework/Win.h"
#include "notify/LockSection.h"

// "%LOCALAPPDATA%\<product name>\alert-history.txt", the product name made
// safe as a folder name; empty when the system names no local data folder.
std::string AlertHistoryPath(const std::string& productName);

// Reads the history file. A missing file is an empty history. A file that
// cannot be parsed is set aside as "<path>.bad" (replacing an older one) and
// the history starts empty; it is never read as far as it goes.
std::deque<alerts::HistoryEntry> LoadAlertHistoryFile(const std::string& path);
// Writes the whole file (its folder made when missing) the way the alert
// setting is rewritten (RewriteFileWhole), so that an
// interruption leaves the old file or the new one, never a cut one.
bool SaveAlertHistoryFile(const std::string& path, const std::deque<alerts::HistoryEntry>& entries);

// The registry key "Software\<product name>\Tray" under HKEY_CURRENT_USER.
std::string AlertPrefsKey(const std::string& productName);
// Missing or unusable values keep their defaults.
alerts::Prefs ReadAlertPrefs(const std::string& productName);
bool WriteAlertPrefs(const std::string& productName, const alerts::Prefs& prefs);

// The system's "do not disturb the user": busy, a full-screen Direct3D
// program, presentation mode or quiet time. A test may put its own answer in
// place of the system's (Wine always says "accepts notifications").
bool IsUserBusy();
void SetUserPresenceQuery(bool (*query)());

class CAlertStore {
public:
    // Reads the preferences and the history file of the product. Call once at
    // start-up, before the alert display thread runs.
    void Load(const std::string& productName);

    // The history: recorded by the alert display thread, saved at once.
    void Record(const std::vector<alerts::HistoryEntry>& entries);
    std::deque<alerts::HistoryEntry> Entries();
    void Clear();
    std::size_t Unseen();
    void MarkSeen();
    // A window that wants kHistoryChangedMessage after each change; null for none.
    void SetHistoryListener(HWND window);

    alerts::Prefs GetPrefs();
    void SetPrefs(const alerts::Prefs& prefs);

private:
    std::string m_productName;
    std::string m_historyPath;
    CLockSection m_historyLock;
    CLockSection m_prefsLock;
    alerts::AlertHistory m_history;
    alerts::Prefs m_prefs;
    HWND m_listener = nullptr;
};

// Posted to the history listener after the history changed.
constexpr UINT kHistoryChangedMessage = WM_APP + 0x41;

// The program's one store; made on first use and never destroyed (the alert
// display thread may use it while static objects are torn down at exit).
CAlertStore& TheAlertStore();
