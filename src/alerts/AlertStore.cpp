#include "alerts/AlertStore.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "alerts/AlertSystemClock.h"
#include "alerts/AlertTime.h"
#include "branding/KVCustomMessages.h"
#include "control/FileRewrite.h"
#include "control/ProcessName.h"
#include "framework/Handles.h"

using alerts::HistoryEntry;
using alerts::HistoryRead;
using alerts::PrefValue;
using alerts::Prefs;

namespace {

const char kHistoryFileName[] = "alert-history.txt";
const char kLockSuffix[] = ".lock";
constexpr unsigned kLockRetryMs = 10;

KVCustomMessages& Log() { return KVCustomMessages::GetInstance(); }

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
std::atomic<std::uint32_t> g_folderMade{0};

// The history's text as written, whatever line ends it has on disk (it is
// written in text mode): what tells this copy's write from another's of the
// same size and time stamp.
std::uint64_t HistoryDigest(const std::string& content)
{
    std::uint64_t digest = 14695981039346656037ull;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        digest = (digest ^ static_cast<unsigned char>(content[i])) * 1099511628211ull;
    }
    return digest;
}

bool SharingRefused(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

std::string AlertHistoryPath(const std::string& productName)
{
    char folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::string();
    return std::string(folder) + "\\" + alerts::FileNameSafe(productName) + "\\" + kHistoryFileName;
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
    CSystemAlertFiles files(productName);
    alerts::AlertPrefsStore prefs(files);
    return prefs.Read();
}

bool WriteAlertPrefs(const std::string& productName, const Prefs& prefs)
{
    CSystemAlertFiles files(productName);
    alerts::AlertPrefsStore store(files);
    return store.WriteAll(prefs);
}

alerts::FileStamp HistoryFileStamp(const std::string& path)
{
    alerts::FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.exists = true;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.lastWrite = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

std::uint32_t HistoryFolderMadeCount() { return g_folderMade.load(); }

bool ChangeAlertPrefs(const std::string& productName, const std::function<void(Prefs&)>& change)
{
    CSystemAlertFiles files(productName);
    alerts::AlertPrefsStore store(files);
    bool written = false;
    store.Change(change, &written);
    return written;
}

bool IsUserBusy() { return g_presenceQuery.load()(); }

void SetUserPresenceQuery(bool (*query)()) { g_presenceQuery = query ? query : &SystemSaysBusy; }

// ---- CSystemAlertFiles -------------------------------------------------------

CSystemAlertFiles::CSystemAlertFiles(const std::string& productName)
{
    if (productName.empty()) return;
    m_historyPath = AlertHistoryPath(productName);
    m_prefsKey = AlertPrefsKey(productName);
}

void CSystemAlertFiles::MakeFolder()
{
    // Mostly there already; made anew, it is counted for the folder watch.
    if (::CreateDirectoryA(PathParent(m_historyPath).c_str(), nullptr)) ++g_folderMade;
}

bool CSystemAlertFiles::LockHistory(LockWait wait)
{
    if (m_historyPath.empty()) return false;
    MakeFolder();
    // A file opened without sharing is refused to every other opener, in
    // every session of the user (a named mutex would reach only its own).
    // The file stays: deleting it on close would let a third copy lock a new
    // file while a second still holds the old one open.
    const std::string lockPath = m_historyPath + kLockSuffix;
    const ULONGLONG deadline = ::GetTickCount64() + (wait == LockWait::View ? kViewLockWaitMs : kLockWaitMs);
    for (;;) {
        HANDLE file = ::CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_lockFile = file;
            return true;
        }
        if (!SharingRefused(::GetLastError()) || ::GetTickCount64() >= deadline) return false;
        ::Sleep(kLockRetryMs);
    }
}

void CSystemAlertFiles::UnlockHistory()
{
    if (m_lockFile == INVALID_HANDLE_VALUE) return;
    UniqueFile closing(m_lockFile);
    m_lockFile = INVALID_HANDLE_VALUE;
}

HistoryRead CSystemAlertFiles::ReadHistory(std::string& content)
{
    content.clear();
    if (m_historyPath.empty()) return HistoryRead::Missing;
    // Every sharing granted: a copy that rewrites the file meanwhile replaces
    // it by a rename, which leaves this reader the old content whole.
    UniqueFile file(::CreateFileA(m_historyPath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return HistoryRead::Missing;
        return SharingRefused(error) ? HistoryRead::Locked : HistoryRead::Failed;
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > static_cast<LONGLONG>(alerts::kHistoryFileLimit))
        return HistoryRead::TooBig;
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
            return SharingRefused(::GetLastError()) ? HistoryRead::Locked : HistoryRead::Failed;
        if (read == 0) return HistoryRead::Read;
        content.append(buffer, read);
        if (content.size() > alerts::kHistoryFileLimit) return HistoryRead::TooBig;  // grew while read
    }
}

bool CSystemAlertFiles::WriteHistory(const std::string& content)
{
    if (m_historyPath.empty()) return false;
    MakeFolder();
    // Written in text mode, as the alert setting is: each "\n" lands as CR LF.
    std::string text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
        text += content[i];
    }
    if (!RewriteFileWhole(m_historyPath, text)) return false;
    // Under the lock: no other copy has written since.
    m_lastWritten = HistoryFileStamp(m_historyPath);
    m_lastWrittenDigest = HistoryDigest(text);
    return true;
}

bool CSystemAlertFiles::HoldsLastWritten()
{
    if (!m_lastWritten.exists) return false;
    std::string content;
    return ReadHistory(content) == HistoryRead::Read && HistoryDigest(content) == m_lastWrittenDigest;
}

alerts::SetAside CSystemAlertFiles::SetHistoryAside(const std::string& suffix)
{
    // Without MOVEFILE_REPLACE_EXISTING: an older file set aside stays.
    if (::MoveFileExA(m_historyPath.c_str(), (m_historyPath + suffix).c_str(), MOVEFILE_WRITE_THROUGH))
        return alerts::SetAside::Done;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? alerts::SetAside::NameTaken
                                                                       : alerts::SetAside::Failed;
}

std::vector<PrefValue> CSystemAlertFiles::ReadPrefs(const std::vector<const char*>& names)
{
    std::vector<PrefValue> values(names.size());
    if (m_prefsKey.empty()) return values;
    UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, m_prefsKey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PrefValue& value = values[i];
        char buffer[256] = {};
        DWORD type = 0, size = sizeof buffer - 1;
        const LONG result =
            ::RegQueryValueExA(key.get(), names[i], nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (result == ERROR_FILE_NOT_FOUND) continue;
        value.type = PrefValue::Other;  // too long, unreadable or of another type
        if (result != ERROR_SUCCESS) continue;
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            value.type = PrefValue::Dword;
            std::memcpy(&value.dword, buffer, sizeof(DWORD));
        } else if (type == REG_SZ) {
            value.type = PrefValue::Text;
            value.text.assign(buffer, strnlen(buffer, size));
        }
    }
    return values;
}

bool CSystemAlertFiles::WritePrefs(const std::vector<std::pair<const char*, PrefValue>>& values)
{
    if (m_prefsKey.empty()) return false;
    UniqueRegKey key;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_prefsKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const auto& [name, value] : values) {
        LONG result;
        if (value.type == PrefValue::Dword) {
            const DWORD v = value.dword;
            result = ::RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        } else {
            result = ::RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                                      static_cast<DWORD>(value.text.size() + 1));
        }
        ok = result == ERROR_SUCCESS && ok;
    }
    return ok;
}

alerts::CivilTime CSystemAlertFiles::LocalFromUtc(std::int64_t utc) { return ::LocalFromUtc(utc); }

bool CSystemAlertFiles::UtcFromLocal(const alerts::CivilTime& local, std::int64_t& utc)
{
    long long seconds = 0;
    if (!::UtcFromLocal(local, seconds)) return false;
    utc = seconds;
    return true;
}

void CSystemAlertFiles::Log(const std::string& line)
{
    ::Log().DebugLog("%s (%s)\n", line.c_str(), m_historyPath.c_str());
}

// ---- CAlertStore -------------------------------------------------------------

CAlertStore::CAlertStore() : m_history(m_files), m_prefs(m_files) {}

void CAlertStore::Load(const std::string& productName)
{
    {
        CSectionGuard prefsGuard(&m_prefsLock);
        std::lock_guard<std::mutex> historyGuard(m_historyLock);
        m_files = CSystemAlertFiles(productName);
    }
    std::int64_t newest = 0;
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        m_history.Load();
        if (!m_history.NewestUtc(newest)) newest = 0;
        KeepView();
    }
    CSectionGuard guard(&m_prefsLock);
    m_prefs.StartSeenCount(newest);
}

void CAlertStore::KeepView()
{
    CSectionGuard guard(&m_viewLock);
    m_lastView = m_history.Entries();
    m_ownLastWrite = m_files.LastWritten();
    m_historyPath = m_files.HistoryPath();
}

alerts::FileStamp CAlertStore::HistoryStamp()
{
    std::string path;
    {
        CSectionGuard guard(&m_viewLock);
        path = m_historyPath;
    }
    return HistoryFileStamp(path);
}

alerts::FileStamp CAlertStore::OwnLastWrite()
{
    CSectionGuard guard(&m_viewLock);
    return m_ownLastWrite;
}

bool CAlertStore::OwnWriteStillThere()
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    return m_files.HoldsLastWritten();
}

void CAlertStore::Record(const std::vector<HistoryEntry>& entries, const std::vector<alerts::FateChange>& changes)
{
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        m_history.Record(entries, changes);
        KeepView();
    }
    Notify();
}

bool CAlertStore::HistoryPending()
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    return m_history.PendingChanges() > 0;
}

bool CAlertStore::WritePendingHistory()
{
    bool written = false;
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        if (m_history.PendingChanges() == 0) return true;
        written = m_history.Record({}, {});
        KeepView();
    }
    Notify();
    return written;
}

std::deque<HistoryEntry> CAlertStore::Entries()
{
    std::unique_lock<std::mutex> guard(m_historyLock, std::try_to_lock);
    if (guard.owns_lock()) {
        m_history.Refresh();
        KeepView();
    }
    CSectionGuard viewGuard(&m_viewLock);
    return m_lastView;
}

void CAlertStore::Reread()
{
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        m_history.Refresh();
        KeepView();
    }
    Notify();
}

void CAlertStore::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        m_history.Clear();
        KeepView();
    }
    Notify();
}

std::size_t CAlertStore::Unseen()
{
    const std::int64_t seenUntil = GetPrefs().seenUntil;
    std::unique_lock<std::mutex> guard(m_historyLock, std::try_to_lock);
    if (guard.owns_lock()) {
        m_history.Refresh();
        KeepView();
        const std::size_t unseen = m_history.Unseen(seenUntil);
        CSectionGuard viewGuard(&m_viewLock);
        m_lastUnseen = unseen;
    }
    CSectionGuard viewGuard(&m_viewLock);
    return m_lastUnseen;
}

void CAlertStore::MarkSeen()
{
    std::int64_t newest = 0;
    {
        // Held by the display thread: the change it makes is told of
        // afterwards, and the window marks again then.
        std::unique_lock<std::mutex> guard(m_historyLock, std::try_to_lock);
        if (!guard.owns_lock() || !m_history.NewestUtc(newest)) return;
        m_history.NoteSeen(newest);
    }
    MarkSeenUntilInPrefs(newest);
}

void CAlertStore::MarkSeenUntil(std::int64_t utc)
{
    if (!MarkSeenUntilInPrefs(utc)) return;
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        m_history.NoteSeen(utc);
    }
    // A window that could not mark seen meanwhile (this held the history)
    // looks again.
    Notify();
}

bool CAlertStore::MarkSeenUntilInPrefs(std::int64_t utc)
{
    CSectionGuard guard(&m_prefsLock);
    const std::int64_t seen = m_prefs.Read().seenUntil;
    if (utc < seen) return false;  // seen further already
    // Looked at first: the window marks seen at every change, and most find nothing new.
    if (utc > seen) m_prefs.Change([utc](Prefs& p) { p.seenUntil = std::max(p.seenUntil, utc); });
    return true;
}

void CAlertStore::SetHistoryListener(HWND window)
{
    CSectionGuard guard(&m_viewLock);
    m_listener = window;
}

void CAlertStore::Notify()
{
    HWND listener = nullptr;
    {
        CSectionGuard guard(&m_viewLock);
        listener = m_listener;
    }
    if (listener) ::PostMessageA(listener, kHistoryChangedMessage, 0, 0);
}

Prefs CAlertStore::GetPrefs()
{
    CSectionGuard guard(&m_prefsLock);
    return m_prefs.Read();
}

void CAlertStore::ChangePrefs(const std::function<void(Prefs&)>& change)
{
    CSectionGuard guard(&m_prefsLock);
    m_prefs.Change(change);
}

CAlertStore& TheAlertStore()
{
    static CAlertStore* store = new CAlertStore;  // never destroyed, see the header
    return *store;
}
