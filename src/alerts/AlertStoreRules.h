#pragma once
// The rules of the alert history file and of the popup preferences, over a
// small seam that carries out reads, writes and locks (AlertStore.cpp on the
// system, a scripted one in the native tests). Portable.
//
// The history: several copies of the program (one per session of the user, or
// a second copy of the product) share one file. Nobody writes what they hold
// in memory: each write takes the lock that holds across all sessions of the
// user, reads the file again, applies this copy's changes since its last
// write (new lines, fates learnt later, a clear), keeps the lines in time
// order and the newest kHistoryLimit, and writes the file whole. A file that
// cannot be parsed or is too big is set aside as ".bad" (".bad1", ".bad2" ...
// when that name is taken, so an older one is never overwritten); a file that
// is only locked, or whose read failed, is left alone and the changes wait for
// the next write. Nothing that could not be read is ever overwritten.
//
// The preferences: read afresh whenever they are asked for, so that a value
// edited outside the program counts; a change writes only the values that
// changed; a value of the wrong type stays its default and stays as it is in
// the registry until the user changes that setting.
//
// Not locked: the owner (CAlertStore) guards every call.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "alerts/AlertDisplay.h"
#include "alerts/AlertHistory.h"
#include "alerts/AlertPolicy.h"
#include "alerts/AlertTime.h"

namespace alerts {

// A history of 200 alerts of 511 bytes stays far below this; a larger file is
// not ours.
constexpr std::size_t kHistoryFileLimit = 4u << 20;

enum class HistoryRead { Read, Missing, TooBig, Locked, Failed };
enum class SetAside { Done, NameTaken, Failed };

// A registry value as read: missing, a DWORD, a string, or of another type.
struct PrefValue {
    enum Type { Missing, Dword, Text, Other } type = Missing;
    std::uint32_t dword = 0;
    std::string text;
};

class IAlertStoreSystem {
public:
    virtual ~IAlertStoreSystem() = default;
    // The lock that all copies of the user's sessions take around a rewrite;
    // false when it could not be had within a short wait. A read for the
    // view waits only a moment: it may run on the window's thread, and a
    // view not read keeps what it listed.
    enum class LockWait { Write, View };
    virtual bool LockHistory(LockWait wait) = 0;
    virtual void UnlockHistory() = 0;
    // The whole file, when it is no bigger than kHistoryFileLimit.
    virtual HistoryRead ReadHistory(std::string& content) = 0;
    // Written whole: an interruption leaves the old file or the new one.
    virtual bool WriteHistory(const std::string& content) = 0;
    // Renames the file to its name followed by `suffix`, never replacing.
    virtual SetAside SetHistoryAside(const std::string& suffix) = 0;

    // The values of `names`, in their order; the key is opened once a call.
    virtual std::vector<PrefValue> ReadPrefs(const std::vector<const char*>& names) = 0;
    // False when any could not be written.
    virtual bool WritePrefs(const std::vector<std::pair<const char*, PrefValue>>& values) = 0;

    // The user's local time of a UTC time and back (the history's time
    // stamps are local); false when the system cannot convert it.
    virtual CivilTime LocalFromUtc(std::int64_t utc) = 0;
    virtual bool UtcFromLocal(const CivilTime& local, std::int64_t& utc) = 0;
    virtual void Log(const std::string& line) = 0;
};

// The history as this copy sees it, with the changes not yet written.
class AlertHistoryStore {
public:
    explicit AlertHistoryStore(IAlertStoreSystem& system) : m_system(system) {}

    // Read the file for the view under the lock (an unparsable one is set
    // aside); nothing is written. Load waits for the lock as a write does;
    // Refresh only a moment.
    void Load();
    void Refresh();
    // Each call writes, together with what earlier writes could not write.
    // True when the file now holds every change.
    bool Record(const std::vector<HistoryEntry>& entries, const std::vector<FateChange>& changes);
    bool Clear();

    // Oldest first, in time order.
    const std::deque<HistoryEntry>& Entries() const { return m_view; }
    // Entries the user has not seen: newer than `seenUntil` (UTC), and of
    // those of that very second the ones this copy did not list as seen.
    std::size_t Unseen(std::int64_t seenUntil) const;
    // The user saw everything up to `seenUntil`: the lines of that second
    // listed now are the seen ones of that second.
    void NoteSeen(std::int64_t seenUntil);
    // The UTC time of the newest entry; false for none.
    bool NewestUtc(std::int64_t& utc) const;
    std::size_t PendingChanges() const { return m_pending.size(); }

private:
    struct Change {
        enum Kind { Add, SetFate, ClearAll } kind = Add;
        HistoryEntry entry;
        Fate fate = Fate::Shown;
    };
    bool Write();
    void Read(IAlertStoreSystem::LockWait wait);
    bool ReadForWrite(std::deque<HistoryEntry>& base, bool& readable);
    bool SetFileAside();
    std::deque<HistoryEntry> Applied(std::deque<HistoryEntry> base) const;
    void Compact();

    IAlertStoreSystem& m_system;
    std::vector<Change> m_pending;     // this copy's changes since its last write
    std::deque<HistoryEntry> m_base;   // the file as last read or written
    std::deque<HistoryEntry> m_view;   // m_base with m_pending applied
    std::string m_seenSecond;          // the local time of the last NoteSeen
    std::vector<HistoryEntry> m_seenInSecond;  // the lines of that second then
};

// The preferences under HKCU\Software\<product>\Tray.
class AlertPrefsStore {
public:
    explicit AlertPrefsStore(IAlertStoreSystem& system) : m_system(system) {}

    // Reads every value again.
    Prefs Read();
    // Applies `change` to the values as they are now and writes those that
    // differ afterwards; returns the preferences as changed. False in
    // `written` when a value could not be written.
    Prefs Change(const std::function<void(Prefs&)>& change, bool* written = nullptr);
    // The first start that keeps the seen time: what the history already
    // holds (up to `newest`, UTC; 0 for an empty history) counts as seen, as
    // it did when the count was kept in memory only; an empty value says
    // nothing is seen yet. Nothing is written when SeenUntil exists, of
    // whatever type.
    void StartSeenCount(std::int64_t newest);
    // Writes every value (a set-up; the program itself writes what changed).
    bool WriteAll(const Prefs& prefs);
    // The last values read or written, without a look at the registry.
    const Prefs& Last() const { return m_last; }

private:
    IAlertStoreSystem& m_system;
    Prefs m_last;
};

// The names of the values, for the README and the tests.
extern const char kPrefFilter[];
extern const char kPrefPausedUntil[];
extern const char kPrefMergeRepeats[];
extern const char kPrefDoNotDisturb[];
extern const char kPrefSeenUntil[];
extern const char kPrefAttentionMark[];
extern const char kPrefPopupStyle[];
extern const char kPrefRecentAlertsOpened[];

}  // namespace alerts
