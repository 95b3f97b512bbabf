// The rules of the alert history file and of the popup preferences over a
// scripted file system and registry: several copies writing one file, files
// that cannot be read, the unseen count across a restart, and preferences
// edited outside the program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "alerts/AlertStoreRules.h"

using namespace alerts;

namespace {

// One user's disk and registry, shared by the copies of the program.
struct Disk {
    bool exists = false;
    std::string content;
    std::map<std::string, std::string> aside;  // suffix -> content set aside
    HistoryRead refuse = HistoryRead::Read;    // Locked or Failed: how a read fails
    bool asideFails = false;
    bool lockHeld = false;
    bool lockRefused = false;  // another copy holds the lock beyond the wait
    int writes = 0;
    std::map<std::string, PrefValue> registry;
    std::vector<std::string> prefWrites;
};

class ScriptedFiles : public IAlertStoreSystem {
public:
    explicit ScriptedFiles(Disk& disk) : m_disk(disk) {}
    bool LockHistory(LockWait) override {
        if (m_disk.lockHeld || m_disk.lockRefused) return false;
        m_disk.lockHeld = true;
        return true;
    }
    void UnlockHistory() override { m_disk.lockHeld = false; }
    HistoryRead ReadHistory(std::string& content) override {
        if (!m_disk.exists) return HistoryRead::Missing;
        if (m_disk.refuse != HistoryRead::Read) return m_disk.refuse;
        if (m_disk.content.size() > kHistoryFileLimit) return HistoryRead::TooBig;
        content = m_disk.content;
        return HistoryRead::Read;
    }
    bool WriteHistory(const std::string& content) override {
        EXPECT_TRUE(m_disk.lockHeld) << "written without the lock";
        m_disk.exists = true;
        m_disk.content = content;
        ++m_disk.writes;
        return true;
    }
    SetAside SetHistoryAside(const std::string& suffix) override {
        if (m_disk.aside.count(suffix)) return SetAside::NameTaken;
        if (m_disk.asideFails) return SetAside::Failed;
        m_disk.aside[suffix] = m_disk.content;
        m_disk.exists = false;
        m_disk.content.clear();
        return SetAside::Done;
    }
    std::vector<PrefValue> ReadPrefs(const std::vector<const char*>& names) override {
        std::vector<PrefValue> values;
        for (const char* name : names) {
            const auto found = m_disk.registry.find(name);
            values.push_back(found == m_disk.registry.end() ? PrefValue{} : found->second);
        }
        return values;
    }
    bool WritePrefs(const std::vector<std::pair<const char*, PrefValue>>& values) override {
        for (const auto& [name, value] : values) {
            m_disk.registry[name] = value;
            m_disk.prefWrites.push_back(name);
        }
        return true;
    }
    // The user's clock is UTC here.
    CivilTime LocalFromUtc(std::int64_t utc) override { return CivilFromSeconds(utc); }
    bool UtcFromLocal(const CivilTime& local, std::int64_t& utc) override {
        utc = SecondsFromCivil(local);
        return true;
    }
    void Log(const std::string&) override {}

private:
    Disk& m_disk;
};

// A copy of the program: its own memory over the shared disk.
struct Copy {
    explicit Copy(Disk& disk) : files(disk), history(files), prefs(files) { history.Load(); }
    ScriptedFiles files;
    AlertHistoryStore history;
    AlertPrefsStore prefs;
};

HistoryEntry Line(int second, const std::string& text, Fate fate = Fate::Shown) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-17T05:%02d:%02d", second / 60, second % 60);
    return HistoryEntry{time, Kind::Error, fate, text};
}

std::vector<std::string> Texts(const std::string& content) {
    std::deque<HistoryEntry> entries;
    EXPECT_TRUE(ParseHistory(content, entries));
    std::vector<std::string> texts;
    for (const HistoryEntry& e : entries) texts.push_back(e.text);
    return texts;
}

using Texts_ = std::vector<std::string>;

}  // namespace

TEST(AlertStoreRulesTest, TwoCopiesWritingOneFileLoseNothingAndKeepTimeOrder) {
    Disk disk;
    Copy a(disk), b(disk);
    EXPECT_TRUE(a.history.Record({Line(1, "a1"), Line(3, "a3")}, {}));
    EXPECT_TRUE(b.history.Record({Line(2, "b2")}, {}));
    EXPECT_TRUE(a.history.Record({Line(4, "a4")}, {}));
    EXPECT_EQ(Texts(disk.content), (Texts_{"a1", "b2", "a3", "a4"}));
    // Each copy lists the other's alerts once it reads the file again.
    b.history.Refresh();
    EXPECT_EQ(b.history.Entries().size(), 4u);

    // The newest 200 of both, by time.
    std::vector<HistoryEntry> fromA, fromB;
    for (int i = 0; i < 150; ++i) fromA.push_back(Line(100 + 2 * i, "A" + std::to_string(i)));
    for (int i = 0; i < 150; ++i) fromB.push_back(Line(101 + 2 * i, "B" + std::to_string(i)));
    a.history.Record(fromA, {});
    b.history.Record(fromB, {});
    const Texts_ texts = Texts(disk.content);
    ASSERT_EQ(texts.size(), kHistoryLimit);
    EXPECT_EQ(texts.front(), "A50");
    EXPECT_EQ(texts.back(), "B149");

    // A clear empties the file for every copy; what follows is kept.
    b.history.Clear();
    a.history.Record({Line(900, "after")}, {});
    EXPECT_EQ(Texts(disk.content), (Texts_{"after"}));
}

TEST(AlertStoreRulesTest, FateLearntLaterReachesItsLineAfterAnotherCopyWrote) {
    Disk disk;
    Copy a(disk), b(disk);
    const HistoryEntry waiting = Line(5, "waits", Fate::Held);
    a.history.Record({Line(5, "waits", Fate::Held), waiting}, {});  // two equal lines: the oldest changes first
    b.history.Record({Line(6, "other")}, {});
    a.history.Record({}, {FateChange{waiting, Fate::Shown}});
    std::deque<HistoryEntry> entries;
    ASSERT_TRUE(ParseHistory(disk.content, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fate, Fate::Shown);
    EXPECT_EQ(entries[1].fate, Fate::Held);
    EXPECT_EQ(entries[2].text, "other");
}

TEST(AlertStoreRulesTest, UnparsableOrOversizedFileIsSetAsideNeverOverAnOlderOne) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"unparsable", "not a history line\r\n"},
        {"over 4 MiB", std::string(kHistoryFileLimit + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        disk.aside[".bad"] = "older";
        disk.aside[".bad1"] = "older still";
        disk.exists = true;
        disk.content = c.content;
        Copy copy(disk);  // set aside at the first read
        EXPECT_EQ(disk.aside[".bad2"], c.content);
        EXPECT_EQ(disk.aside[".bad"], "older");
        EXPECT_EQ(disk.aside[".bad1"], "older still");
        EXPECT_TRUE(copy.history.Record({Line(1, "fresh")}, {}));
        EXPECT_EQ(Texts(disk.content), (Texts_{"fresh"}));

        // Made unreadable while the program runs: set aside at the next write.
        disk.content = c.content;
        EXPECT_TRUE(copy.history.Record({Line(2, "again")}, {}));
        EXPECT_EQ(disk.aside[".bad3"], c.content);
        EXPECT_EQ(Texts(disk.content), (Texts_{"again"}));
    }
}

TEST(AlertStoreRulesTest, FileThatCannotBeReadIsLeftAloneAndWrittenAtTheNextChance) {
    struct Case {
        const char* name;
        void (*block)(Disk& disk);
        void (*unblock)(Disk& disk);
    };
    const Case cases[] = {
        {"held without read sharing", [](Disk& d) { d.refuse = HistoryRead::Locked; },
         [](Disk& d) { d.refuse = HistoryRead::Read; }},
        {"read error", [](Disk& d) { d.refuse = HistoryRead::Failed; }, [](Disk& d) { d.refuse = HistoryRead::Read; }},
        {"another copy holds the lock", [](Disk& d) { d.lockRefused = true; }, [](Disk& d) { d.lockRefused = false; }},
        {"cannot be parsed nor set aside",
         [](Disk& d) {
             d.content += "garbage\r\n";
             d.asideFails = true;
         },
         [](Disk& d) {
             d.content.resize(d.content.size() - 9);
             d.asideFails = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        Copy copy(disk);
        copy.history.Record({Line(1, "before")}, {});
        const int writes = disk.writes;
        c.block(disk);
        const std::string held = disk.content;
        EXPECT_FALSE(copy.history.Record({Line(2, "while blocked")}, {}));
        EXPECT_EQ(disk.writes, writes);
        EXPECT_EQ(disk.content, held);
        EXPECT_TRUE(disk.aside.empty());
        EXPECT_EQ(copy.history.Entries().size(), 2u);  // listed all the same
        c.unblock(disk);
        EXPECT_TRUE(copy.history.Record({Line(3, "after")}, {}));
        EXPECT_EQ(Texts(disk.content), (Texts_{"before", "while blocked", "after"}));
        EXPECT_EQ(copy.history.PendingChanges(), 0u);
    }
}

TEST(AlertStoreRulesTest, ChangesWaitingForALockedFileStayBounded) {
    Disk disk;
    Copy copy(disk);
    disk.refuse = HistoryRead::Locked;
    disk.exists = true;
    for (int i = 0; i < 1000; ++i) copy.history.Record({Line(i, std::to_string(i), Fate::Held)}, {});
    for (int i = 0; i < 1000; ++i)
        copy.history.Record({}, {FateChange{Line(i, std::to_string(i), Fate::Held), Fate::Shown}});
    EXPECT_LE(copy.history.PendingChanges(), 2 * kHistoryLimit);
    disk.refuse = HistoryRead::Read;
    copy.history.Record({}, {});
    std::deque<HistoryEntry> entries;
    ASSERT_TRUE(ParseHistory(disk.content, entries));
    ASSERT_EQ(entries.size(), kHistoryLimit);
    EXPECT_EQ(entries.front().text, "800");
    EXPECT_EQ(entries.back().fate, Fate::Shown);
}

TEST(AlertStoreRulesTest, UnseenCountSurvivesARestartThroughSeenUntil) {
    Disk disk;
    {
        Copy first(disk);
        first.history.Record({Line(1, "old")}, {});
    }
    // The first start that keeps the seen time counts what the file holds as seen.
    Copy copy(disk);
    std::int64_t newest = 0;
    ASSERT_TRUE(copy.history.NewestUtc(newest));
    copy.prefs.StartSeenCount(newest);
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 0u);
    copy.history.Record({Line(10, "new"), Line(11, "newer")}, {});
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 2u);

    // Restarted with nothing seen meanwhile: still two.
    Copy again(disk);
    ASSERT_TRUE(again.history.NewestUtc(newest));
    again.prefs.StartSeenCount(newest);
    EXPECT_EQ(again.history.Unseen(again.prefs.Read().seenUntil), 2u);

    // A popup of the first shown in full.
    std::int64_t shown = 0;
    ASSERT_TRUE(copy.files.UtcFromLocal(CivilTime{2026, 12, 17, 5, 0, 10}, shown));
    copy.prefs.Change([&](Prefs& p) { p.seenUntil = shown; });
    copy.history.NoteSeen(shown);
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 1u);
    ASSERT_EQ(disk.registry[kPrefSeenUntil].text, "2026-12-17T05:00:10Z");

    // Restarted (or another session of the user): the same count.
    Copy restarted(disk);
    restarted.prefs.StartSeenCount(0);
    EXPECT_EQ(restarted.history.Unseen(restarted.prefs.Read().seenUntil), 1u);
    ASSERT_TRUE(restarted.history.NewestUtc(newest));
    restarted.prefs.Change([&](Prefs& p) { p.seenUntil = newest; });
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 0u);
}

TEST(AlertStoreRulesTest, EmptyHistoryAtTheFirstStartCountsEverythingAfterAsUnseen) {
    Disk disk;
    Copy copy(disk);
    copy.prefs.StartSeenCount(0);
    EXPECT_EQ(disk.registry[kPrefSeenUntil].type, PrefValue::Text);  // empty: nothing seen yet
    copy.history.Record({Line(1, "first")}, {});
    Copy restarted(disk);
    restarted.prefs.StartSeenCount(0);
    EXPECT_EQ(restarted.history.Unseen(restarted.prefs.Read().seenUntil), 1u);
}

TEST(AlertStoreRulesTest, AlertOfTheSecondLastSeenCountsUnseenWhenItCameAfter) {
    Disk disk;
    Copy copy(disk);
    copy.history.Record({Line(5, "seen")}, {});
    std::int64_t newest = 0;
    ASSERT_TRUE(copy.history.NewestUtc(newest));
    copy.prefs.Change([&](Prefs& p) { p.seenUntil = newest; });
    copy.history.NoteSeen(newest);
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 0u);
    copy.history.Record({Line(5, "same second, later")}, {});
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 1u);
    copy.history.NoteSeen(newest);
    EXPECT_EQ(copy.history.Unseen(copy.prefs.Read().seenUntil), 0u);
}

TEST(AlertStoreRulesTest, PreferenceChangeWritesOnlyThatValueAndKeepsOutsideEdits) {
    Disk disk;
    Copy copy(disk);
    copy.prefs.Change([](Prefs& p) { p.filter = Filter::ErrorsOnly; });
    EXPECT_EQ(disk.prefWrites, (std::vector<std::string>{kPrefFilter}));

    // Set in the registry while the program runs: read at the next look, and
    // kept when the user then pauses.
    PrefValue off;
    off.type = PrefValue::Dword;
    off.dword = 0;
    disk.registry[kPrefMergeRepeats] = off;
    EXPECT_FALSE(copy.prefs.Read().mergeRepeats);
    const Prefs after = copy.prefs.Change([](Prefs& p) { p.pauseUntil = 1797494400; });
    EXPECT_FALSE(after.mergeRepeats);
    EXPECT_EQ(after.filter, Filter::ErrorsOnly);
    EXPECT_EQ(disk.prefWrites, (std::vector<std::string>{kPrefFilter, kPrefPausedUntil}));
    EXPECT_EQ(disk.registry[kPrefPausedUntil].text, "2026-12-17T08:00:00Z");
    EXPECT_EQ(disk.registry[kPrefMergeRepeats].dword, 0u);

    // Choosing what is already chosen writes nothing.
    copy.prefs.Change([](Prefs& p) { p.filter = Filter::ErrorsOnly; });
    EXPECT_EQ(disk.prefWrites.size(), 2u);
}

TEST(AlertStoreRulesTest, WrongTypedValueStaysDefaultUntilTheUserChangesThatSetting) {
    struct Case {
        const char* name;
        PrefValue value;
        void (*change)(Prefs& p);  // the user's choice of that setting
    };
    PrefValue text;
    text.type = PrefValue::Text;
    text.text = "2";
    PrefValue dword;
    dword.type = PrefValue::Dword;
    dword.dword = 7;
    PrefValue other;
    other.type = PrefValue::Other;
    const Case cases[] = {
        {kPrefFilter, text, [](Prefs& p) { p.filter = Filter::WarningsAndErrors; }},
        {kPrefFilter, dword, [](Prefs& p) { p.filter = Filter::ErrorsOnly; }},
        {kPrefMergeRepeats, text, [](Prefs& p) { p.mergeRepeats = false; }},
        {kPrefDoNotDisturb, other, [](Prefs& p) { p.doNotDisturb = false; }},
        {kPrefPausedUntil, dword, [](Prefs& p) { p.pauseUntil = 1797494400; }},
        {kPrefSeenUntil, text, [](Prefs& p) { p.seenUntil = 1797494400; }},
        {kPrefAttentionMark, text, [](Prefs& p) { p.attentionMark = false; }},
        {kPrefRecentAlertsOpened, dword, [](Prefs& p) { p.recentOpened = 1797494400; }},
        {kPrefPopupStyle, other, [](Prefs& p) { p.shellNotifications = true; }},
        // Out of range: the classic popup, as the older copies read it.
        {kPrefPopupStyle, dword, [](Prefs& p) { p.shellNotifications = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        disk.registry[c.name] = c.value;
        Copy copy(disk);
        const Prefs defaults;
        const Prefs read = copy.prefs.Read();
        EXPECT_EQ(read.filter, defaults.filter);
        EXPECT_EQ(read.mergeRepeats, defaults.mergeRepeats);
        EXPECT_EQ(read.doNotDisturb, defaults.doNotDisturb);
        EXPECT_EQ(read.pauseUntil, defaults.pauseUntil);
        EXPECT_EQ(read.seenUntil, defaults.seenUntil);
        EXPECT_EQ(read.attentionMark, defaults.attentionMark);
        EXPECT_EQ(read.recentOpened, defaults.recentOpened);
        EXPECT_EQ(read.shellNotifications, defaults.shellNotifications);
        // Another setting changed: this value stays as it is.
        const bool pausing = std::string(c.name) != kPrefPausedUntil;
        copy.prefs.Change([&](Prefs& p) {
            if (pausing) p.pauseUntil = 1797490000;
            else p.filter = Filter::ErrorsOnly;
        });
        EXPECT_EQ(disk.registry[c.name].type, c.value.type);
        EXPECT_EQ(disk.registry[c.name].text, c.value.text);
        EXPECT_EQ(disk.prefWrites.size(), 1u);
        // The user changes it: written, and read back as chosen.
        const Prefs chosen = copy.prefs.Change(c.change);
        EXPECT_EQ(disk.prefWrites.back(), c.name);
        const Prefs back = copy.prefs.Read();
        EXPECT_EQ(back.filter, chosen.filter);
        EXPECT_EQ(back.mergeRepeats, chosen.mergeRepeats);
        EXPECT_EQ(back.doNotDisturb, chosen.doNotDisturb);
        EXPECT_EQ(back.pauseUntil, chosen.pauseUntil);
        EXPECT_EQ(back.seenUntil, chosen.seenUntil);
        EXPECT_EQ(back.attentionMark, chosen.attentionMark);
        EXPECT_EQ(back.recentOpened, chosen.recentOpened);
        EXPECT_EQ(back.shellNotifications, chosen.shellNotifications);
    }
}
