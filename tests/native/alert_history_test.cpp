// The alert history's lines, its bound, the calendar helpers
// behind the pause, and the product name as a folder name.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertTime.h"

using namespace alerts;

TEST(AlertHistoryTest, EscapedTextRoundTripsAndStaysOnOneLine) {
    const std::string texts[] = {"", "plain", "tab\there", "two\nlines", "back\\slash", "\\t literal",
                                 "end\\", "cr\r inside", std::string("\x01\xff", 2)};
    for (const std::string& text : texts) {
        const std::string escaped = EscapeHistoryText(text);
        EXPECT_EQ(escaped.find('\t'), std::string::npos) << text;
        EXPECT_EQ(escaped.find('\n'), std::string::npos) << text;
        std::string back;
        ASSERT_TRUE(UnescapeHistoryText(escaped, back)) << text;
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(EscapeHistoryText("a\\b\tc\nd"), "a\\\\b\\tc\\nd");
}

TEST(AlertHistoryTest, FileHasTheDocumentedLines) {
    std::deque<HistoryEntry> entries = {
        {"2026-12-17T05:01:02", Kind::Error, Fate::Shown, "Backup failed\non disk\tC:\\"},
        {"2026-12-17T05:01:03", Kind::None, Fate::Merged, "no kind"},
    };
    EXPECT_EQ(FormatHistory(entries),
              "2026-12-17T05:01:02\tERROR\tshown\tBackup failed\\non disk\\tC:\\\\\r\n"
              "2026-12-17T05:01:03\tNONE\tmerged\tno kind\r\n");
    std::deque<HistoryEntry> back;
    ASSERT_TRUE(ParseHistory(FormatHistory(entries), back));
    EXPECT_EQ(back, entries);
}

TEST(AlertHistoryTest, ParserRefusesWhatTheFormatterNeverWrites) {
    const char* bad[] = {
        "2026-12-17T05:01:02\tERROR\tshown",                 // no text field
        "2026-12-17 05:01:02\tERROR\tshown\tx",              // blank instead of T
        "2026-02-30T05:01:02\tERROR\tshown\tx",              // no such day
        "2026-12-17T24:00:00\tERROR\tshown\tx",              // no such hour
        "2026-12-17T05:01:02\terror\tshown\tx",              // kind word in lower case
        "2026-12-17T05:01:02\tERROR\tSHOWN\tx",              // fate word in upper case
        "2026-12-17T05:01:02\tERROR\tshown\tbad \\q escape", // unknown escape
        "2026-12-17T05:01:02\tERROR\tshown\tends in \\",     // cut escape
        "2026-12-17T05:01:02\tERROR\tshown\ttab\tinside",    // raw tab in the text
        "",                                                  // empty line inside the file
    };
    for (const char* line : bad) {
        HistoryEntry e;
        EXPECT_FALSE(ParseHistoryLine(line, e)) << line;
        std::deque<HistoryEntry> entries;
        const std::string file = std::string("2026-12-17T05:00:00\tINFO\tshown\tok\r\n") + line + "\r\nx";
        EXPECT_FALSE(ParseHistory(file, entries)) << line;
    }
}

TEST(AlertHistoryTest, ParserTakesEmptyFilesAndBareLineFeeds) {
    std::deque<HistoryEntry> entries = {{"2026-01-01T00:00:00", Kind::Info, Fate::Off, "old"}};
    ASSERT_TRUE(ParseHistory("", entries));
    EXPECT_TRUE(entries.empty());
    ASSERT_TRUE(ParseHistory("2026-12-17T05:00:00\tINFO\theld\ta\n2026-12-17T05:00:01\tSUCCESS\tpaused\tb", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], (HistoryEntry{"2026-12-17T05:00:01", Kind::Success, Fate::Paused, "b"}));
}

TEST(AlertHistoryTest, NeverMoreThanTheLimitNewestKept) {
    std::deque<HistoryEntry> many;
    for (int i = 0; i < 250; ++i)
        many.push_back({"2026-12-17T05:00:00", Kind::Info, Fate::Shown, std::to_string(i)});
    std::deque<HistoryEntry> parsed;
    ASSERT_TRUE(ParseHistory(FormatHistory(many), parsed));
    ASSERT_EQ(parsed.size(), kHistoryLimit);
    EXPECT_EQ(parsed.front().text, "50");
    EXPECT_EQ(parsed.back().text, "249");
}

TEST(AlertTimeTest, UtcSecondsRoundTripThroughTheStoredForm) {
    struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:00:00Z", 951825600},
        {"2026-12-17T04:49:13Z", 1797482953},
        {"2038-01-19T03:14:08Z", 2147483648LL},
    };
    for (const auto& c : cases) {
        std::int64_t s = -1;
        ASSERT_TRUE(ParseUtcSeconds(c.text, s)) << c.text;
        EXPECT_EQ(s, c.seconds) << c.text;
        EXPECT_EQ(FormatUtcSeconds(c.seconds), c.text);
    }
    std::int64_t s = 0;
    EXPECT_FALSE(ParseUtcSeconds("2026-12-17T04:49:13", s));  // no zone mark
    EXPECT_FALSE(ParseUtcSeconds("2026-13-01T00:00:00Z", s));
    EXPECT_FALSE(ParseUtcSeconds("", s));
}

TEST(AlertTimeTest, NextMorningIsTheNextEightOClock) {
    struct {
        CivilTime now;
        CivilTime morning;
    } cases[] = {
        {{2026, 12, 17, 5, 30, 0}, {2026, 12, 17, 8, 0, 0}},   // before eight: today
        {{2026, 12, 17, 8, 0, 0}, {2026, 12, 18, 8, 0, 0}},    // at eight: tomorrow
        {{2026, 12, 31, 23, 59, 59}, {2027, 1, 1, 8, 0, 0}},   // year end
        {{2028, 2, 28, 9, 0, 0}, {2028, 2, 29, 8, 0, 0}},      // leap day
        {{2027, 2, 28, 9, 0, 0}, {2027, 3, 1, 8, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(NextMorning(c.now), c.morning) << FormatCivilTime(c.now);
}

TEST(AlertHistoryTest, ProductNameBecomesASafeFolderName) {
    struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"Kelvane", "Kelvane"},
        {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"v1.0", "v1.0"},
        {"tab\tname", "tab_name"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameSafe(c.name), c.folder) << c.name;
}
