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
        const ShellNotificationText n = NotificationFor(c.alert);
        EXPECT_EQ(c.text, n.text) << c.alert;
        EXPECT_EQ(c.icon, n.icon) << c.alert;
    }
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
