#include "alerts/AlertStore.h"

#include "alerts/AlertTime.h"

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "branding/KVCustomMessages.h"
#include "control/FileRewrite.h"
#include "control/ProcessName.h"
#include "framework/Handles.h"

using alerts::HistoryEntry;
using alerts::Prefs;

namespace {

const char kHistoryFileName[] = "alert-history.txt";
const char kFilterValue[] = "PopupFilter";
const char kPauseValue[] = "PausedUntil";
const char kMergeValue[] = "MergeRepeats";
const char kDoNotDisturbValue[] = "DoNotDisturb";

bool ReadWholeFile(const std::string& path, std::string& content, bool& missing)
{
    missing = false;
    UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    content.clear();
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        content.append(buffer, read);
        // A history of 200 alerts of 511 bytes stays far below this; a larger
        // file is not ours.
        if (content.size() > (4u << 20)) return false;
    }
}

KVCustomMessages& Log() { return KVCustomMessages::GetInstance(); }

bool QueryDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0, size = sizeof value;
    return ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}

bool QueryString(HKEY key, const char* name, std::string& value)
{
    char buffer[64] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    value.assign(buffer, strnlen(buffer, size));
    return true;
}

bool SetDword(HKEY key, const char* name, DWORD value)
{
    return ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// Values of SHQueryUserNotificationState (shellapi.h, Vista and later).
enum : int { kQunsBusy = 2, kQunsD3dFullScreen = 3, kQunsPresentation = 4, kQunsQuietTime = 6 };

bool SystemSaysBusy()
{
    // Looked up at run time: the function exists from Vista on.
    using QueryFn = HRESULT(WINAPI*)(int*);
    static const QueryFn query = [] {
        HMODULE shell = ::GetModuleHandleA("shell32.dll");
        if (!shell) shell = ::LoadLibraryA("shell32.dll");
        return shell ? reinterpret_cast<QueryFn>(::GetProcAddress(shell, "SHQueryUserNotificationState")) : nullptr;
    }();
    int state = 0;
    if (!query || FAILED(query(&state))) return false;
    return state == kQunsBusy || state == kQunsD3dFullScreen || state == kQunsPresentation ||
           state == kQunsQuietTime;
}

std::atomic<bool (*)()> g_presenceQuery{&SystemSaysBusy};

}  // namespace

std::string AlertHistoryPath(const std::string& productName)
{
    char folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::string();
    return std::string(folder) + "\\" + alerts::FileNameSafe(productName) + "\\" + kHistoryFileName;
}

std::deque<HistoryEntry> LoadAlertHistoryFile(const std::string& path)
{
    std::deque<HistoryEntry> entries;
    if (path.empty()) return entries;
    std::string content;
    bool missing = false;
    if (!ReadWholeFile(path, content, missing)) {
        if (!missing) Log().DebugLog("Alert history %s could not be read.\n", path.c_str());
        return entries;
    }
    if (alerts::ParseHistory(content, entries)) return entries;
    const std::string aside = path + ".bad";
    Log().DebugLog("Alert history %s is not readable; set aside as %s.\n", path.c_str(), aside.c_str());
    ::MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    entries.clear();
    return entries;
}

bool SaveAlertHistoryFile(const std::string& path, const std::deque<HistoryEntry>& entries)
{
    if (path.empty()) return false;
    ::CreateDirectoryA(PathParent(path).c_str(), nullptr);  // may exist already
    // Written in text mode, as the alert setting is: each "\n" lands as CR LF.
    std::string content;
    for (const HistoryEntry& e : entries) content += alerts::FormatHistoryLine(e) + '\n';
    if (RewriteFileWhole(path, content)) return true;
    Log().DebugLog("Alert history %s could not be written.\n", path.c_str());
    return false;
}

std::string AlertPrefsKey(const std::string& productName)
{
    // A backslash would make a deeper key; nothing else is barred in a key name.
    std::string name = productName.empty() ? std::string("_") : productName;
    for (char& c : name)
        if (c == '\\') c = '_';
    return "Software\\" + name + "\\Tray";
}

Prefs ReadAlertPrefs(const std::string& productName)
{
    Prefs prefs;
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(productName).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
        ERROR_SUCCESS)
        return prefs;
    UniqueRegKey key(raw);
    DWORD value = 0;
    if (QueryDword(key.get(), kFilterValue, value) && value <= 2) prefs.filter = static_cast<alerts::Filter>(value);
    if (QueryDword(key.get(), kMergeValue, value)) prefs.mergeRepeats = value != 0;
    if (QueryDword(key.get(), kDoNotDisturbValue, value)) prefs.doNotDisturb = value != 0;
    std::string until;
    std::int64_t seconds = 0;
    if (QueryString(key.get(), kPauseValue, until) && alerts::ParseUtcSeconds(until, seconds))
        prefs.pauseUntil = seconds;
    return prefs;
}

bool WriteAlertPrefs(const std::string& productName, const Prefs& prefs)
{
    HKEY raw = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(productName).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &raw, nullptr) != ERROR_SUCCESS) {
        Log().DebugLog("Popup preferences could not be saved.\n");
        return false;
    }
    UniqueRegKey key(raw);
    bool ok = SetDword(key.get(), kFilterValue, static_cast<DWORD>(prefs.filter));
    ok = SetDword(key.get(), kMergeValue, prefs.mergeRepeats ? 1 : 0) && ok;
    ok = SetDword(key.get(), kDoNotDisturbValue, prefs.doNotDisturb ? 1 : 0) && ok;
    // An empty value: not paused.
    const std::string until = prefs.pauseUntil > 0 ? alerts::FormatUtcSeconds(prefs.pauseUntil) : std::string();
    ok = ::RegSetValueExA(key.get(), kPauseValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(until.c_str()),
                          static_cast<DWORD>(until.size() + 1)) == ERROR_SUCCESS &&
         ok;
    if (!ok) Log().DebugLog("Popup preferences could not be saved.\n");
    return ok;
}

bool IsUserBusy() { return g_presenceQuery.load()(); }

void SetUserPresenceQuery(bool (*query)()) { g_presenceQuery = query ? query : &SystemSaysBusy; }

// ---- CAlertStore -------------------------------------------------------------

void CAlertStore::Load(const std::string& productName)
{
    const Prefs prefs = ReadAlertPrefs(productName);
    const std::string path = AlertHistoryPath(productName);
    std::deque<HistoryEntry> entries = LoadAlertHistoryFile(path);
    {
        CSectionGuard guard(&m_prefsLock);
        m_productName = productName;
        m_prefs = prefs;
    }
    CSectionGuard guard(&m_historyLock);
    m_historyPath = path;
    m_history.Load(std::move(entries));
}

void CAlertStore::Record(const std::vector<HistoryEntry>& entries)
{
    HWND listener = nullptr;
    {
        CSectionGuard guard(&m_historyLock);
        m_history.Add(entries);
        SaveAlertHistoryFile(m_historyPath, m_history.Entries());
        listener = m_listener;
    }
    if (listener) ::PostMessageA(listener, kHistoryChangedMessage, 0, 0);
}

std::deque<HistoryEntry> CAlertStore::Entries()
{
    CSectionGuard guard(&m_historyLock);
    return m_history.Entries();
}

void CAlertStore::Clear()
{
    HWND listener = nullptr;
    {
        CSectionGuard guard(&m_historyLock);
        m_history.Clear();
        SaveAlertHistoryFile(m_historyPath, m_history.Entries());
        listener = m_listener;
    }
    if (listener) ::PostMessageA(listener, kHistoryChangedMessage, 0, 0);
}

std::size_t CAlertStore::Unseen()
{
    CSectionGuard guard(&m_historyLock);
    return m_history.Unseen();
}

void CAlertStore::MarkSeen()
{
    CSectionGuard guard(&m_historyLock);
    m_history.MarkSeen();
}

void CAlertStore::SetHistoryListener(HWND window)
{
    CSectionGuard guard(&m_historyLock);
    m_listener = window;
}

Prefs CAlertStore::GetPrefs()
{
    CSectionGuard guard(&m_prefsLock);
    return m_prefs;
}

void CAlertStore::SetPrefs(const Prefs& prefs)
{
    CSectionGuard guard(&m_prefsLock);
    m_prefs = prefs;
    WriteAlertPrefs(m_productName, prefs);
}

CAlertStore& TheAlertStore()
{
    static CAlertStore* store = new CAlertStore;  // never destroyed, see the header
    return *store;
}
