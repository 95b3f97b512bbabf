#include "alerts/NotificationPacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace alerts;

namespace {

TEST(NotificationPacing, TextAndIconFollowTheKind) {
    struct Case {
        std::string alert, text;
        NotificationIcon icon;
    };
    const std::vector<Case> cases = {
        {"ERROR:Backup failed: disk full", "Backup failed: disk full", NotificationIcon::Error},
        {"WARNING:Low space", "Low space", NotificationIcon::Warning},
        {"INFO:Backup started", "Backup started", NotificationIcon::Info},
        {"SUCCESS:Backup done", "Backup done", NotificationIcon::TrayPicture},
        {"No kind word", "No kind word", NotificationIcon::Info},
        {"NOTE:Unknown word", "Unknown word", NotificationIcon::Info},
        {"ERROR:" + std::string(300, 'x'), std::string(255, 'x'), NotificationIcon::Error},
        {"INFO:" + std::string(255, 'y'), std::string(255, 'y'), NotificationIcon::Info},
    };
    for (const Case& c : cases) {
        const ShellNotificationText n = NotificationFor(c.alert, Utf8Cut);
        EXPECT_EQ(c.text, n.text) << c.alert;
        EXPECT_EQ(c.icon, n.icon) << c.alert;
    }
}

// The shell's record holds 255 bytes of the text: the cut keeps every
// character of the shell's code page whole, as the tooltip's line does.
TEST(NotificationPacing, TextCutKeepsMultiByteCharactersWhole) {
    const auto sjisLead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    const CharCutFn dbcs = [&](const std::string& t, std::size_t n) { return LeadByteCut(t, n, sjisLead); };
    const std::string kanji = "\x93\xFA";  // two bytes in code page 932, its trail byte a lead byte's value too
    std::string kanjiRun;  // 300 bytes: byte 255 is the lead byte of the 128th character
    while (kanjiRun.size() < 300) kanjiRun += kanji;
    const std::string euro = "\xE2\x82\xAC";  // three bytes in UTF-8
    struct Case {
        const char* name;
        std::string message;
        CharCutFn cut;
        std::string text;
    };
    const Case cases[] = {
        {"dbcs: the cut falls inside a character", kanjiRun, dbcs, kanjiRun.substr(0, 254)},
        {"dbcs: a character ends on the cut", "a" + kanjiRun, dbcs, "a" + kanjiRun.substr(0, 254)},
        {"utf-8: the cut falls inside a character", std::string(253, 'a') + euro, Utf8Cut, std::string(253, 'a')},
        {"utf-8: a character ends on the cut", std::string(252, 'a') + euro + "tail", Utf8Cut,
         std::string(252, 'a') + euro},
        {"bytes when no cut is given", kanjiRun, CharCutFn(), kanjiRun.substr(0, 255)},
    };
    for (const Case& c : cases) {
        const ShellNotificationText n = NotificationFor("WARNING:" + c.message, c.cut);
        EXPECT_LE(n.text.size(), kNotificationTextMax) << c.name;
        EXPECT_EQ(c.text, n.text) << c.name;
        EXPECT_EQ(NotificationIcon::Warning, n.icon) << c.name;
    }

    // The title's record holds 63 bytes: a branded product title is cut the same way.
    const Case titles[] = {
        {"title as it is", "Backup Tray 7.2", dbcs, "Backup Tray 7.2"},
        {"title: the cut falls inside a character", kanjiRun, dbcs, kanjiRun.substr(0, 62)},
        {"title: a character ends on the cut", "a" + kanjiRun, dbcs, "a" + kanjiRun.substr(0, 62)},
        {"title: utf-8", std::string(61, 'a') + euro, Utf8Cut, std::string(61, 'a')},
    };
    for (const Case& c : titles) EXPECT_EQ(c.text, NotificationTitle(c.message, c.cut)) << c.name;
}

// One scripted run: a hand-over, the shell's report or the clock, and what
// the pacer says at each moment.
TEST(NotificationPacing, NextTurnAfterTheShellsReportOrTenSecondsWhicheverFirst) {
    enum class Do { Give, Gone, Look };
    struct Step {
        Do what;
        std::int64_t atMs;
        bool free;
        std::uint32_t waitMs;
    };
    const std::uint32_t never = CNotificationPacer::kForever;
    const std::vector<Step> script = {
        {Do::Look, 0, true, never},       // nothing given yet
        {Do::Give, 1000, false, 10000},   // the turn runs 10 s
        {Do::Look, 4000, false, 7000},
        {Do::Gone, 5000, true, never},    // the shell reports it gone early
        {Do::Give, 6000, false, 10000},
        {Do::Look, 15999, false, 1},      // no report: the time limit paces
        {Do::Look, 16000, true, never},
        {Do::Give, 20000, false, 10000},
        {Do::Look, 19000, true, never},   // a clock read earlier than the hand-over ends the turn
        {Do::Gone, 21000, true, never},
        {Do::Gone, 22000, true, never},   // a second report changes nothing
    };
    CNotificationPacer pacer;
    for (const Step& s : script) {
        if (s.what == Do::Give) pacer.Given(s.atMs);
        if (s.what == Do::Gone) pacer.ShellReportedGone();
        EXPECT_EQ(s.free, pacer.IsFree(s.atMs)) << "at " << s.atMs;
        EXPECT_EQ(s.waitMs, pacer.WaitMs(s.atMs)) << "at " << s.atMs;
    }
}

}  // namespace
