// The attention the tray shows: the most severe ERROR or WARNING recorded
// after the last SUCCESS and after the user last opened Recent alerts, and
// the tooltip's second line that names it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertAttention.h"

using namespace alerts;

namespace {

// The local clock of these cases runs one hour ahead of UTC.
constexpr std::int64_t kOffset = 3600;

bool TestLocalToUtc(const CivilTime& local, std::int64_t& utc) {
    utc = SecondsFromCivil(local) - kOffset;
    return true;
}

std::int64_t Utc(const std::string& local) {
    CivilTime t;
    EXPECT_TRUE(ParseCivilTime(local, t)) << local;
    return SecondsFromCivil(t) - kOffset;
}

HistoryEntry At(const std::string& hhmmss, Kind kind, const std::string& text = "t", Fate fate = Fate::Shown) {
    return HistoryEntry{"2026-12-17T" + hhmmss, kind, fate, text};
}

const std::int64_t kNow = Utc("2026-12-17T12:00:00");

}  // namespace

TEST(AlertAttentionTest, MostSevereSinceTheLaterOfLastSuccessAndTheWindowOpening) {
    struct Case {
        const char* name;
        std::vector<HistoryEntry> entries;
        const char* seen;  // when Recent alerts was last opened (local), "" for never
        Attention level;
        const char* causeText;
    };
    const Case cases[] = {
        {"empty history", {}, "", Attention::None, ""},
        {"an error", {At("10:00:00", Kind::Error, "e")}, "", Attention::Error, "e"},
        {"a warning", {At("10:00:00", Kind::Warning, "w")}, "", Attention::Warning, "w"},
        {"info, success and kindless alerts need none",
         {At("10:00:00", Kind::Info), At("10:00:01", Kind::None), At("10:00:02", Kind::Success)}, "",
         Attention::None, ""},
        {"an error outranks the warnings around it",
         {At("10:00:00", Kind::Warning, "w1"), At("10:00:01", Kind::Error, "e"), At("10:00:02", Kind::Warning, "w2")},
         "", Attention::Error, "e"},
        {"the newest error is named",
         {At("10:00:00", Kind::Error, "e1"), At("10:00:01", Kind::Error, "e2"), At("10:00:02", Kind::Info)}, "",
         Attention::Error, "e2"},
        {"a success clears what came before",
         {At("10:00:00", Kind::Error), At("10:00:01", Kind::Warning), At("10:00:02", Kind::Success)}, "",
         Attention::None, ""},
        {"what follows a success counts",
         {At("10:00:00", Kind::Error), At("10:00:01", Kind::Success), At("10:00:02", Kind::Warning, "w")}, "",
         Attention::Warning, "w"},
        {"a success counts by its place, not its clock",
         {At("10:00:05", Kind::Error), At("10:00:01", Kind::Success)}, "", Attention::None, ""},
        {"alerts that never popped up count too",
         {At("10:00:00", Kind::Error, "f", Fate::Filtered), At("10:00:01", Kind::Warning, "p", Fate::Paused)}, "",
         Attention::Error, "f"},
        {"opening the window clears it",
         {At("10:00:00", Kind::Error)}, "2026-12-17T10:05:00", Attention::None, ""},
        {"what came after the opening counts",
         {At("10:00:00", Kind::Error), At("10:06:00", Kind::Warning, "w")}, "2026-12-17T10:05:00",
         Attention::Warning, "w"},
        {"the second of the opening was on screen",
         {At("10:05:00", Kind::Error)}, "2026-12-17T10:05:00", Attention::None, ""},
        {"a success after the opening still clears",
         {At("10:06:00", Kind::Error), At("10:07:00", Kind::Success)}, "2026-12-17T10:05:00", Attention::None, ""},
        {"an opening later than now (clock set back) is not trusted",
         {At("10:00:00", Kind::Error, "e")}, "2026-12-17T13:00:00", Attention::Error, "e"},
    };
    for (const Case& c : cases) {
        const std::deque<HistoryEntry> entries(c.entries.begin(), c.entries.end());
        const std::int64_t seen = c.seen[0] ? Utc(c.seen) : 0;
        const AttentionState state = DecideAttention(entries, seen, kNow, &TestLocalToUtc);
        EXPECT_EQ(state.level, c.level) << c.name;
        EXPECT_EQ(state.cause.text, c.causeText) << c.name;
    }
}

TEST(AlertAttentionTest, AnEntryWhoseTimeCannotBeConvertedStillCounts) {
    const std::deque<HistoryEntry> entries = {At("10:00:00", Kind::Error, "e")};
    const auto refuses = [](const CivilTime&, std::int64_t&) { return false; };
    EXPECT_EQ(DecideAttention(entries, Utc("2026-12-17T11:00:00"), kNow, refuses).level, Attention::Error);
    EXPECT_EQ(DecideAttention(entries, Utc("2026-12-17T11:00:00"), kNow, &TestLocalToUtc).level, Attention::None);
}

TEST(AlertAttentionTest, HistoryReadBackClearedOrBoundedDecidesAsItsEntriesSay) {
    // A restart: the file's content read back.
    std::deque<HistoryEntry> written = {At("10:00:00", Kind::Warning, "w"), At("10:00:01", Kind::Error, "e")};
    std::deque<HistoryEntry> readBack;
    ASSERT_TRUE(ParseHistory(FormatHistory(written), readBack));
    EXPECT_EQ(DecideAttention(readBack, 0, kNow, &TestLocalToUtc).level, Attention::Error);
    EXPECT_EQ(DecideAttention(readBack, 0, kNow, &TestLocalToUtc).cause.text, "e");

    // The bound keeps the newest 200: the warning goes first, then the error,
    // and nothing is left that needs attention.
    for (std::size_t i = 0; i + 1 < kHistoryLimit; ++i) written.push_back(At("10:00:02", Kind::Info));
    ASSERT_TRUE(ParseHistory(FormatHistory(written), readBack));
    ASSERT_EQ(readBack.front().text, "e");
    EXPECT_EQ(DecideAttention(readBack, 0, kNow, &TestLocalToUtc).level, Attention::Error);
    written.push_back(At("10:00:03", Kind::Info));
    ASSERT_TRUE(ParseHistory(FormatHistory(written), readBack));
    EXPECT_EQ(DecideAttention(readBack, 0, kNow, &TestLocalToUtc).level, Attention::None);

    // Cleared.
    EXPECT_EQ(DecideAttention(std::deque<HistoryEntry>(), 0, kNow, &TestLocalToUtc).level, Attention::None);
}

TEST(AlertAttentionTest, TooltipKeepsTheFirstLineAndCutsTheSecondToTheRecord) {
    const std::string first = "Zephyr is running";
    EXPECT_EQ(ComposeAttentionTip(first, "", 127), first);
    EXPECT_EQ(ComposeAttentionTip(first, "Error at 10:00: x", 127), first + "\nError at 10:00: x");

    // Exactly full, one over (cut with "..."), and a first line that leaves
    // no room for a character and the dots.
    const std::string fits(127 - first.size() - 1, 'm');
    EXPECT_EQ(ComposeAttentionTip(first, fits, 127), first + "\n" + fits);
    const std::string tip = ComposeAttentionTip(first, fits + "z", 127);
    EXPECT_EQ(tip.size(), 127u);
    EXPECT_EQ(tip, first + "\n" + fits.substr(0, fits.size() - 3) + "...");
    EXPECT_EQ(ComposeAttentionTip(std::string(123, 'f'), "second", 127), std::string(123, 'f'));
    EXPECT_EQ(ComposeAttentionTip(std::string(122, 'f'), "second", 127), std::string(122, 'f') + "\ns...");
    EXPECT_EQ(ComposeAttentionTip(std::string(200, 'f'), "second", 127), std::string(127, 'f'));
}

TEST(AlertAttentionTest, SecondLineNamesTheTimeAndTheMessageOnOneLine) {
    const CivilTime today{2026, 12, 17, 12, 0, 0};
    EXPECT_EQ(AttentionTimeText("2026-12-17T09:05:59", today), "09:05");
    EXPECT_EQ(AttentionTimeText("2026-12-16T23:59:00", today), "2026-12-16 23:59");
    EXPECT_EQ(FillAttentionLine("Error at $TIME: $MESSAGE", "09:05", "Backup of C:\\Docs failed:\r\ndisk\tfull"),
              "Error at 09:05: Backup of C:\\Docs failed:  disk full");
    // The message is put in as it is: its own "$TIME" is not a placeholder.
    EXPECT_EQ(FillAttentionLine("$MESSAGE ($TIME)", "09:05", "costs $TIME $MESSAGE"),
              "costs $TIME $MESSAGE (09:05)");
}

// The shell's code page may take two or more bytes a character: the "..."
// never follows half of one.
TEST(AlertAttentionTest, TooltipCutKeepsMultiByteCharactersWhole) {
    const std::string first = "Zephyr is running";
    const std::size_t room = 127 - first.size() - 1 - 3;  // bytes of the second line before the "..."
    struct Case {
        const char* name;
        std::string second;
        CharCutFn cut;
        std::string kept;  // what of the second line stands before the "..."
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes in UTF-8
    const auto sjisLead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    const std::string kanji = "\x93\xFA";  // two bytes in code page 932, its trail byte a lead byte's value too
    const CharCutFn dbcs = [&](const std::string& t, std::size_t n) { return LeadByteCut(t, n, sjisLead); };
    // A character straddling the cut goes whole; one that ends on it stays.
    const std::string a1 = std::string(room - 1, 'a');
    const std::string a2 = std::string(room - 2, 'a');
    const std::string a3 = std::string(room - 3, 'a');
    const std::string kanjiRun = [&] {
        std::string s;
        while (s.size() + 2 <= room + 10) s += kanji;
        return s;
    }();
    const Case cases[] = {
        {"utf-8: two bytes of three over", a1 + euro + "tail", Utf8Cut, a1},
        {"utf-8: one byte over", a2 + euro + "tail", Utf8Cut, a2},
        {"utf-8: ends on the cut", a3 + euro + "tail", Utf8Cut, a3 + euro},
        {"dbcs: lead byte last", a1 + kanji + "tail", dbcs, a1},
        {"dbcs: ends on the cut", a2 + kanji + "tail", dbcs, a2 + kanji},
        {"dbcs: a run whose trail bytes look like lead bytes", "a" + kanjiRun, dbcs,
         "a" + kanjiRun.substr(0, ((room - 1) / 2) * 2)},
        {"bytes when no cut is given", a1 + euro + "tail", CharCutFn(), a1 + euro.substr(0, 1)},
    };
    for (const Case& c : cases) {
        const std::string tip = ComposeAttentionTip(first, c.second, 127, c.cut);
        EXPECT_LE(tip.size(), 127u) << c.name;
        EXPECT_EQ(tip, first + "\n" + c.kept + "...") << c.name;
    }
    // A second line of nothing but one wide character that does not fit: the first line alone.
    EXPECT_EQ(ComposeAttentionTip(std::string(122, 'f'), euro + euro, 127, Utf8Cut), std::string(122, 'f'));
    // A first line too long for the tooltip (a long branded title) loses no half of a character either.
    EXPECT_EQ(ComposeAttentionTip(std::string(125, 'f') + euro, "", 127, Utf8Cut), std::string(125, 'f'));
    EXPECT_EQ(ComposeAttentionTip(std::string(126, 'f') + kanji, "Error", 127, dbcs), std::string(126, 'f'));
    EXPECT_EQ(ComposeAttentionTip(std::string(125, 'f') + kanji + "f", "", 127, dbcs), std::string(125, 'f') + kanji);
}

// In the hour daylight saving repeats, an entry's time is taken as its later
// moment, so one recorded after the user looked still needs attention.
TEST(AlertAttentionTest, RepeatedHourTakesTheLaterMoment) {
    // A zone one hour ahead of UTC in summer and none in winter; the clocks
    // go back at 2026-10-25 01:00 UTC (02:00 summer local becomes 01:00 local).
    const std::int64_t kBack = SecondsFromCivil(CivilTime{2026, 10, 25, 1, 0, 0});
    const UtcToLocalFn fromUtc = [&](std::int64_t utc) {
        return CivilFromSeconds(utc + (utc < kBack ? 3600 : 0));
    };
    // The system picks the earlier (summer) moment for the repeated hour.
    const LocalToUtcFn system = [&](const CivilTime& local, std::int64_t& utc) {
        const std::int64_t s = SecondsFromCivil(local);
        utc = s - 3600 < kBack ? s - 3600 : s;
        return true;
    };
    const LocalToUtcFn later = [&](const CivilTime& local, std::int64_t& utc) {
        return LaterUtcOfLocal(local, system, fromUtc, utc);
    };
    std::int64_t utc = 0;
    ASSERT_TRUE(LaterUtcOfLocal(CivilTime{2026, 10, 25, 1, 30, 0}, system, fromUtc, utc));
    EXPECT_EQ(utc, kBack + 1800);
    // Outside the repeated hour nothing moves.
    ASSERT_TRUE(LaterUtcOfLocal(CivilTime{2026, 10, 25, 0, 30, 0}, system, fromUtc, utc));
    EXPECT_EQ(utc, kBack - 5400);
    ASSERT_TRUE(LaterUtcOfLocal(CivilTime{2026, 10, 25, 2, 30, 0}, system, fromUtc, utc));
    EXPECT_EQ(utc, kBack + 5400);

    // The user looked at 01:45 of the second pass; an error at 01:50 of it still needs attention.
    const std::deque<HistoryEntry> entries{HistoryEntry{"2026-10-25T01:50:00", Kind::Error, Fate::Shown, "e"}};
    const std::int64_t seen = kBack + 2700, now = kBack + 3300;
    EXPECT_EQ(DecideAttention(entries, seen, now, later).level, Attention::Error);
}
