#include "alerts/AlertStoreRules.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace alerts {

const char kPrefFilter[] = "PopupFilter";
const char kPrefPausedUntil[] = "PausedUntil";
const char kPrefMergeRepeats[] = "MergeRepeats";
const char kPrefDoNotDisturb[] = "DoNotDisturb";
const char kPrefSeenUntil[] = "SeenUntil";
const char kPrefAttentionMark[] = "AttentionMark";
const char kPrefPopupStyle[] = "PopupStyle";
const char kPrefRecentAlertsOpened[] = "RecentAlertsOpened";

namespace {

bool EarlierTime(const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; }

}  // namespace

// ---- history ------------------------------------------------------------------

void AlertHistoryStore::Load() { Read(IAlertStoreSystem::LockWait::Write); }

void AlertHistoryStore::Refresh() { Read(IAlertStoreSystem::LockWait::View); }

void AlertHistoryStore::Read(IAlertStoreSystem::LockWait wait)
{
    // Under the lock: a copy that writes meanwhile may be half way through
    // (a rewrite in place, or Wine's replace that leaves a moment without the
    // file), and what is unreadable is set aside only under it.
    if (m_system.LockHistory(wait)) {
        std::deque<HistoryEntry> base;
        bool readable = false;
        if (ReadForWrite(base, readable)) m_base = std::move(base);  // empty once set aside
        m_system.UnlockHistory();
    }
    // Locked or failed: the view stays what it was.
    m_view = Applied(m_base);
}

bool AlertHistoryStore::Record(const std::vector<HistoryEntry>& entries, const std::vector<FateChange>& changes)
{
    for (const HistoryEntry& e : entries) m_pending.push_back(Change{Change::Add, e, e.fate});
    for (const FateChange& c : changes) m_pending.push_back(Change{Change::SetFate, c.line, c.fate});
    return Write();
}

bool AlertHistoryStore::Clear()
{
    m_pending.push_back(Change{Change::ClearAll, HistoryEntry{}, Fate::Shown});
    return Write();
}

std::size_t AlertHistoryStore::Unseen(std::int64_t seenUntil) const
{
    const std::string threshold = seenUntil > 0 ? FormatCivilTime(m_system.LocalFromUtc(seenUntil)) : std::string();
    // Alerts of the second last seen that came after it was seen: the time
    // alone cannot tell them apart (the stored time keeps whole seconds).
    std::vector<HistoryEntry> seen = threshold == m_seenSecond ? m_seenInSecond : std::vector<HistoryEntry>{};
    const bool sameSecondKnown = threshold == m_seenSecond && !threshold.empty();
    std::size_t count = 0;
    for (const HistoryEntry& e : m_view) {
        if (e.time > threshold) {
            ++count;
        } else if (sameSecondKnown && e.time == threshold) {
            auto found = std::find(seen.begin(), seen.end(), e);
            if (found == seen.end()) {
                ++count;
            } else {
                seen.erase(found);
            }
        }
    }
    return count;
}

void AlertHistoryStore::NoteSeen(std::int64_t seenUntil)
{
    m_seenSecond = FormatCivilTime(m_system.LocalFromUtc(seenUntil));
    m_seenInSecond.clear();
    for (const HistoryEntry& e : m_view)
        if (e.time == m_seenSecond) m_seenInSecond.push_back(e);
}

bool AlertHistoryStore::NewestUtc(std::int64_t& utc) const
{
    if (m_view.empty()) return false;
    // In time order: the last is the newest.
    CivilTime local;
    return ParseCivilTime(m_view.back().time, local) && m_system.UtcFromLocal(local, utc);
}

// Reads the file under the lock. False: leave it alone (locked, a read error,
// or an unreadable file that could not be set aside). `readable` false: the
// file was set aside or is missing, and `base` is empty.
bool AlertHistoryStore::ReadForWrite(std::deque<HistoryEntry>& base, bool& readable)
{
    base.clear();
    readable = false;
    std::string content;
    switch (m_system.ReadHistory(content)) {
        case HistoryRead::Missing:
            return true;
        case HistoryRead::Read:
            if (ParseHistory(content, base)) {
                readable = true;
                return true;
            }
            m_system.Log("Alert history is not readable.");
            base.clear();
            return SetFileAside();
        case HistoryRead::TooBig:
            m_system.Log("Alert history is too big.");
            return SetFileAside();
        case HistoryRead::Locked:
            m_system.Log("Alert history is held by another program; tried again shortly.");
            return false;
        case HistoryRead::Failed:
        default:
            m_system.Log("Alert history could not be read; tried again shortly.");
            return false;
    }
}

bool AlertHistoryStore::SetFileAside()
{
    for (int n = 0; n < 1000; ++n) {
        const std::string suffix = n == 0 ? std::string(".bad") : ".bad" + std::to_string(n);
        switch (m_system.SetHistoryAside(suffix)) {
            case SetAside::Done:
                m_system.Log("Alert history set aside as " + suffix + ".");
                return true;
            case SetAside::NameTaken:
                continue;
            case SetAside::Failed:
            default:
                return false;
        }
    }
    return false;
}

bool AlertHistoryStore::Write()
{
    bool done = false;
    if (m_system.LockHistory(IAlertStoreSystem::LockWait::Write)) {
        std::deque<HistoryEntry> base;
        bool readable = false;
        if (ReadForWrite(base, readable)) {
            std::deque<HistoryEntry> result = Applied(std::move(base));
            if (m_system.WriteHistory(FormatHistory(result))) {
                m_base = std::move(result);
                m_pending.clear();
                done = true;
            } else {
                m_system.Log("Alert history could not be written; tried again shortly.");
            }
        }
        m_system.UnlockHistory();
    } else {
        m_system.Log("Alert history lock could not be had; tried again shortly.");
    }
    if (!done) Compact();
    m_view = Applied(m_base);
    return done;
}

std::deque<HistoryEntry> AlertHistoryStore::Applied(std::deque<HistoryEntry> base) const
{
    for (const Change& c : m_pending) {
        switch (c.kind) {
            case Change::Add:
                base.push_back(c.entry);
                break;
            case Change::SetFate: {
                // The oldest equal line: equal alerts wait in arrival order.
                auto found = std::find(base.begin(), base.end(), c.entry);
                if (found != base.end()) found->fate = c.fate;
                break;
            }
            case Change::ClearAll:
                base.clear();
                break;
        }
    }
    // Lines of several copies, or of a clock set back, in time order.
    std::stable_sort(base.begin(), base.end(), EarlierTime);
    while (base.size() > kHistoryLimit) base.pop_front();
    return base;
}

// While the file cannot be written, changes wait; of them only the last
// clear, the newest kHistoryLimit lines and the fates of lines still known
// can reach the file, so that a file locked for long costs no more memory.
void AlertHistoryStore::Compact()
{
    std::size_t first = 0;
    for (std::size_t i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].kind == Change::ClearAll) first = i;
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(first));

    std::vector<std::size_t> adds;
    for (std::size_t i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].kind == Change::Add) adds.push_back(i);
    std::vector<bool> drop(m_pending.size(), false);
    if (adds.size() > kHistoryLimit) {
        std::stable_sort(adds.begin(), adds.end(), [&](std::size_t a, std::size_t b) {
            return m_pending[a].entry.time < m_pending[b].entry.time;
        });
        for (std::size_t i = 0; i + kHistoryLimit < adds.size(); ++i) drop[adds[i]] = true;
    }
    std::unordered_set<std::string> known;
    for (const HistoryEntry& e : m_base) known.insert(FormatHistoryLine(e));
    std::vector<Change> kept;
    kept.reserve(m_pending.size());
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        Change& c = m_pending[i];
        if (drop[i]) continue;
        if (c.kind == Change::SetFate && !known.count(FormatHistoryLine(c.entry))) continue;
        if (c.kind == Change::ClearAll) known.clear();
        if (c.kind == Change::Add || c.kind == Change::SetFate) {
            HistoryEntry now = c.entry;
            now.fate = c.fate;
            known.insert(FormatHistoryLine(now));
        }
        kept.push_back(std::move(c));
    }
    m_pending = std::move(kept);
}

// ---- preferences ----------------------------------------------------------------

namespace {

// One row per value: a new preference is one more row.
struct PrefField {
    const char* name;
    bool (*read)(const PrefValue& value, Prefs& prefs);  // false: unusable, the default stays
    PrefValue (*write)(const Prefs& prefs);
    bool (*same)(const Prefs& a, const Prefs& b);
};

PrefValue DwordValue(std::uint32_t v)
{
    PrefValue value;
    value.type = PrefValue::Dword;
    value.dword = v;
    return value;
}

// A UTC time as text; empty for none.
PrefValue TimeValue(std::int64_t utc)
{
    PrefValue value;
    value.type = PrefValue::Text;
    if (utc > 0) value.text = FormatUtcSeconds(utc);
    return value;
}

bool ReadTime(const PrefValue& value, std::int64_t& utc)
{
    if (value.type != PrefValue::Text) return false;
    if (value.text.empty()) {
        utc = 0;
        return true;
    }
    std::int64_t seconds = 0;
    if (!ParseUtcSeconds(value.text, seconds)) return false;
    utc = seconds;
    return true;
}

// A yes-or-no value, stored as a DWORD: 0 is no, any other number yes.
template <bool Prefs::*Flag>
constexpr PrefField FlagField(const char* name)
{
    return {name,
            [](const PrefValue& v, Prefs& p) {
                if (v.type != PrefValue::Dword) return false;
                p.*Flag = v.dword != 0;
                return true;
            },
            [](const Prefs& p) { return DwordValue(p.*Flag ? 1 : 0); },
            [](const Prefs& a, const Prefs& b) { return a.*Flag == b.*Flag; }};
}

// A UTC time, stored as text; empty for none.
template <std::int64_t Prefs::*Time>
constexpr PrefField TimeField(const char* name)
{
    return {name, [](const PrefValue& v, Prefs& p) { return ReadTime(v, p.*Time); },
            [](const Prefs& p) { return TimeValue(p.*Time); },
            [](const Prefs& a, const Prefs& b) { return a.*Time == b.*Time; }};
}

const PrefField kPrefFields[] = {
    {kPrefFilter,
     [](const PrefValue& v, Prefs& p) {
         if (v.type != PrefValue::Dword || v.dword > 2) return false;
         p.filter = static_cast<Filter>(v.dword);
         return true;
     },
     [](const Prefs& p) { return DwordValue(static_cast<std::uint32_t>(p.filter)); },
     [](const Prefs& a, const Prefs& b) { return a.filter == b.filter; }},
    TimeField<&Prefs::pauseUntil>(kPrefPausedUntil),
    FlagField<&Prefs::mergeRepeats>(kPrefMergeRepeats),
    FlagField<&Prefs::doNotDisturb>(kPrefDoNotDisturb),
    TimeField<&Prefs::seenUntil>(kPrefSeenUntil),
    FlagField<&Prefs::attentionMark>(kPrefAttentionMark),
    TimeField<&Prefs::recentOpened>(kPrefRecentAlertsOpened),
    // 1: the shell's notifications; any other number the classic popup.
    {kPrefPopupStyle,
     [](const PrefValue& v, Prefs& p) {
         if (v.type != PrefValue::Dword) return false;
         p.shellNotifications = v.dword == 1;
         return true;
     },
     [](const Prefs& p) { return DwordValue(p.shellNotifications ? 1 : 0); },
     [](const Prefs& a, const Prefs& b) { return a.shellNotifications == b.shellNotifications; }},
};

std::vector<const char*> PrefNames()
{
    std::vector<const char*> names;
    for (const PrefField& field : kPrefFields) names.push_back(field.name);
    return names;
}

}  // namespace

Prefs AlertPrefsStore::Read()
{
    Prefs prefs;
    const std::vector<PrefValue> values = m_system.ReadPrefs(PrefNames());
    for (std::size_t i = 0; i < values.size() && i < std::size(kPrefFields); ++i) {
        if (values[i].type == PrefValue::Missing) continue;
        Prefs candidate = prefs;
        if (kPrefFields[i].read(values[i], candidate)) prefs = candidate;
    }
    m_last = prefs;
    return prefs;
}

Prefs AlertPrefsStore::Change(const std::function<void(Prefs&)>& change, bool* written)
{
    const Prefs before = Read();
    Prefs after = before;
    change(after);
    std::vector<std::pair<const char*, PrefValue>> changed;
    for (const PrefField& field : kPrefFields)
        if (!field.same(before, after)) changed.emplace_back(field.name, field.write(after));
    const bool ok = changed.empty() || m_system.WritePrefs(changed);
    if (!ok) m_system.Log("Popup preferences could not be saved.");
    if (written) *written = ok;
    m_last = after;
    return after;
}

void AlertPrefsStore::StartSeenCount(std::int64_t newest)
{
    if (m_system.ReadPrefs({kPrefSeenUntil}).front().type != PrefValue::Missing) return;
    if (!m_system.WritePrefs({{kPrefSeenUntil, TimeValue(newest)}}))
        m_system.Log("Popup preferences could not be saved.");
}

bool AlertPrefsStore::WriteAll(const Prefs& prefs)
{
    std::vector<std::pair<const char*, PrefValue>> all;
    for (const PrefField& field : kPrefFields) all.emplace_back(field.name, field.write(prefs));
    const bool ok = m_system.WritePrefs(all);
    if (!ok) m_system.Log("Popup preferences could not be saved.");
    m_last = prefs;
    return ok;
}

}  // namespace alerts
