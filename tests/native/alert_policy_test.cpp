// The decision for each alert, and the scripted display thread: merging into
// the waiting and the visible popup, holding while the user is busy, the pause
// that ends by itself, and what is recorded.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertDisplay.h"
#include "alerts/AlertPolicy.h"

using namespace alerts;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

struct DecideCase {
    const char* name;
    bool alertsOn;
    Kind kind;
    Filter filter;
    std::int64_t pauseUntil;
    bool merge;
    bool dnd;
    bool busy;
    bool repeat;
    Fate expected;
};

}  // namespace

TEST(AlertPolicyTest, EachSituationGetsItsFate) {
    const DecideCase cases[] = {
        {"classic defaults show", true, Kind::Error, Filter::All, 0, true, true, false, false, Fate::Shown},
        {"alerts off wins over everything", false, Kind::Error, Filter::ErrorsOnly, kNow + 60, true, true, true,
         true, Fate::Off},
        {"info under warnings-and-errors", true, Kind::Info, Filter::WarningsAndErrors, 0, true, true, false,
         false, Fate::Filtered},
        {"no kind word counts as info", true, Kind::None, Filter::WarningsAndErrors, 0, true, true, false, false,
         Fate::Filtered},
        {"success under warnings-and-errors", true, Kind::Success, Filter::WarningsAndErrors, 0, true, true,
         false, false, Fate::Filtered},
        {"warning passes warnings-and-errors", true, Kind::Warning, Filter::WarningsAndErrors, 0, true, true,
         false, false, Fate::Shown},
        {"warning under errors only", true, Kind::Warning, Filter::ErrorsOnly, 0, true, true, false, false,
         Fate::Filtered},
        {"error passes errors only", true, Kind::Error, Filter::ErrorsOnly, 0, true, true, false, false,
         Fate::Shown},
        {"filter before pause", true, Kind::Info, Filter::ErrorsOnly, kNow + 60, true, true, false, false,
         Fate::Filtered},
        {"paused", true, Kind::Error, Filter::All, kNow + 1, true, true, false, false, Fate::Paused},
        {"pause over at its second", true, Kind::Error, Filter::All, kNow, true, true, false, false,
         Fate::Shown},
        {"pause before busy", true, Kind::Error, Filter::All, kNow + 3600, true, true, true, false,
         Fate::Paused},
        {"busy holds", true, Kind::Error, Filter::All, 0, true, true, true, false, Fate::Held},
        {"busy ignored with do-not-disturb off", true, Kind::Error, Filter::All, 0, true, false, true, false,
         Fate::Shown},
        {"held before merged", true, Kind::Error, Filter::All, 0, true, true, true, true, Fate::Held},
        {"repeat merges", true, Kind::Error, Filter::All, 0, true, true, false, true, Fate::Merged},
        {"repeat shown with merging off", true, Kind::Error, Filter::All, 0, false, true, false, true,
         Fate::Shown},
    };
    for (const DecideCase& c : cases) {
        AlertSituation s;
        s.alertsOn = c.alertsOn;
        s.kind = c.kind;
        s.now = kNow;
        s.prefs.filter = c.filter;
        s.prefs.pauseUntil = c.pauseUntil;
        s.prefs.mergeRepeats = c.merge;
        s.prefs.doNotDisturb = c.dnd;
        s.userBusy = c.busy;
        s.repeatsRecent = c.repeat;
        EXPECT_EQ(DecideAlert(s), c.expected) << c.name;
    }
}

TEST(AlertPolicyTest, KindWordIsTheTextBeforeTheFirstColonExactly) {
    struct {
        const char* alert;
        Kind kind;
        const char* message;
    } cases[] = {
        {"ERROR:Backup failed", Kind::Error, "Backup failed"},
        {"WARNING:Disk: almost full", Kind::Warning, "Disk: almost full"},
        {"INFO:", Kind::Info, ""},
        {"SUCCESS:Done", Kind::Success, "Done"},
        {"error:lower case is no kind word", Kind::None, "error:lower case is no kind word"},
        {"NONE:is not a kind of the service", Kind::None, "NONE:is not a kind of the service"},
        {"Backup finished", Kind::None, "Backup finished"},
        {" ERROR:leading blank", Kind::None, " ERROR:leading blank"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOf(c.alert), c.kind) << c.alert;
        EXPECT_EQ(MessageOf(c.alert), c.message) << c.alert;
    }
}

namespace {

// A scripted system: alerts arrive in `queue`, the popup closes when told.
class ScriptedDisplay : public IAlertDisplay {
public:
    std::deque<std::string> queue;
    bool alertsOn = true;
    Prefs prefs;
    bool busy = false;
    AlertClock clock{kNow, {2027, 1, 15, 8, 0, 0}};
    bool popupClosed = true;
    std::vector<std::string> popups;   // ShowPopup texts, in order
    std::vector<std::string> updates;  // UpdatePopup texts
    std::vector<HistoryEntry> recorded;
    std::vector<std::string> noted;
    int busyQueries = 0;

    std::string PopAlert() override {
        if (queue.empty()) return {};
        std::string a = queue.front();
        queue.pop_front();
        return a;
    }
    void NoteTaken(const std::string& alert) override { noted.push_back(alert); }
    bool AlertsOn() override { return alertsOn; }
    Prefs GetPrefs() override { return prefs; }
    bool IsUserBusy() override {
        ++busyQueries;
        return busy;
    }
    AlertClock Now() override { return clock; }
    void Record(const std::vector<HistoryEntry>& e) override { recorded.insert(recorded.end(), e.begin(), e.end()); }
    bool IsPopupClosed() override { return popupClosed; }
    void ShowPopup(const std::string& text) override {
        popups.push_back(text);
        popupClosed = false;
    }
    void UpdatePopup(const std::string& text) override { updates.push_back(text); }
    std::string RepeatSuffix(int count) override { return " (" + std::to_string(count) + " times)"; }
    std::string HeldSummary(int count) override { return std::to_string(count) + " held"; }

    std::vector<Fate> Fates() const {
        std::vector<Fate> f;
        for (const HistoryEntry& e : recorded) f.push_back(e.fate);
        return f;
    }
};

// Closes the popup on screen and runs the step that notices it.
unsigned CloseAndStep(ScriptedDisplay& d, AlertDisplayState& s) {
    d.popupClosed = true;
    return RunAlertStep(d, s);
}

}  // namespace

TEST(AlertDisplayTest, OnePopupAtATimeInArrivalOrderEveryAlertRecorded) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:one", "WARNING:two", "three"};
    EXPECT_EQ(RunAlertStep(d, s), kWaitForWake);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:one"}));
    ASSERT_EQ(d.recorded.size(), 3u);
    EXPECT_EQ(d.recorded[0], (HistoryEntry{"2027-01-15T08:00:00", Kind::Error, Fate::Shown, "one"}));
    EXPECT_EQ(d.recorded[2], (HistoryEntry{"2027-01-15T08:00:00", Kind::None, Fate::Shown, "three"}));
    EXPECT_EQ(d.noted, (std::vector<std::string>{"ERROR:one", "WARNING:two", "three"}));

    RunAlertStep(d, s);  // popup still open: nothing new
    EXPECT_EQ(d.popups.size(), 1u);
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:one", "WARNING:two", "three"}));
}

TEST(AlertDisplayTest, RepeatsMergeIntoTheVisibleAndTheWaitingPopupOrderKept) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);  // on screen
    d.queue = {"INFO:a", "ERROR:disk", "WARNING:b", "INFO:a", "INFO:a"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Shown, Fate::Merged, Fate::Shown, Fate::Merged,
                                            Fate::Merged}));
    // The repeat of the one on screen changes its text in place.
    EXPECT_EQ(d.updates, (std::vector<std::string>{"ERROR:disk (2 times)"}));
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "INFO:a (3 times)", "WARNING:b"}));
}

TEST(AlertDisplayTest, RepeatAfterTheMergeWindowIsShownAgain) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    d.clock.utc += kMergeWindowSeconds - 1;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    d.clock.utc += 1;  // 60 s after the one on screen was taken
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Merged, Fate::Shown}));
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "ERROR:disk"}));

    // An equal text after the popup closed is a new popup, not a merge.
    d.queue = {"ERROR:disk"};
    CloseAndStep(d, s);
    EXPECT_EQ(d.recorded.back().fate, Fate::Shown);
}

TEST(AlertDisplayTest, MergingOffShowsEveryRepeat) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.prefs.mergeRepeats = false;
    d.queue = {"ERROR:disk", "ERROR:disk"};
    RunAlertStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "ERROR:disk"}));
    EXPECT_TRUE(d.updates.empty());
}

TEST(AlertDisplayTest, HeldWhileBusyThenUpToThreeShownInOrder) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.busy = true;
    d.queue = {"ERROR:one", "ERROR:one", "WARNING:two"};
    EXPECT_EQ(RunAlertStep(d, s), kPresencePollMs);  // looks again for the end of the busy state
    EXPECT_TRUE(d.popups.empty());
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Held, Fate::Held, Fate::Held}));
    RunAlertStep(d, s);
    EXPECT_TRUE(d.popups.empty());

    d.busy = false;
    EXPECT_EQ(RunAlertStep(d, s), kWaitForWake);
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:one", "ERROR:one", "WARNING:two"}));
}

TEST(AlertDisplayTest, MoreThanThreeHeldBecomeOneSummaryPopup) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.busy = true;
    d.queue = {"ERROR:1", "ERROR:2", "ERROR:3", "ERROR:4"};
    RunAlertStep(d, s);
    d.busy = false;
    RunAlertStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"INFO:4 held"}));
    EXPECT_EQ(d.recorded.size(), 4u);  // the summary is no alert of the service's
}

TEST(AlertDisplayTest, PresenceIsNotAskedWithDoNotDisturbOff) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.prefs.doNotDisturb = false;
    d.busy = true;
    d.queue = {"ERROR:one"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.busyQueries, 0);
    EXPECT_EQ(d.popups.size(), 1u);
}

TEST(AlertDisplayTest, PauseEndsByItselfAtItsTime) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.prefs.pauseUntil = kNow + 3600;
    d.queue = {"ERROR:while paused"};
    RunAlertStep(d, s);
    d.clock.utc = kNow + 3600;
    d.queue = {"ERROR:after"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Paused, Fate::Shown}));
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:after"}));
}

TEST(AlertDisplayTest, AlertsOffAndFilteredAreRecordedNotShown) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.prefs.filter = Filter::ErrorsOnly;
    d.queue = {"INFO:no", "ERROR:yes"};
    RunAlertStep(d, s);
    d.alertsOn = false;
    d.popupClosed = true;
    d.queue = {"ERROR:off"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Filtered, Fate::Shown, Fate::Off}));
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:yes"}));
    EXPECT_EQ(d.noted.size(), 3u);  // the left click still has the last alert
}
