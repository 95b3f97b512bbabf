// The decision for each alert, and the scripted display thread: merging into
// the waiting and the visible popup, holding while the user is busy, the pause
// that ends by itself, and what is recorded.
#include <gtest/gtest.h>

#include <algorithm>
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
    AlertClock clock{kNow, {2027, 1, 15, 8, 0, 0}, 5'000'000};
    bool popupClosed = true;
    std::vector<std::string> popups;   // ShowPopup texts, in order
    std::vector<std::string> updates;  // UpdatePopup texts
    std::vector<HistoryEntry> recorded;
    std::vector<std::string> noted;
    std::vector<std::int64_t> seenUntil;
    int busyQueries = 0;
    int records = 0;
    int unmatchedChanges = 0;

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
    // As the store does: new lines, then the fates learnt for older ones.
    void Record(const std::vector<HistoryEntry>& e, const std::vector<FateChange>& changes) override {
        ++records;
        recorded.insert(recorded.end(), e.begin(), e.end());
        for (const FateChange& c : changes) {
            auto found = std::find(recorded.begin(), recorded.end(), c.line);
            if (found == recorded.end()) {
                unmatchedChanges++;
                continue;
            }
            found->fate = c.fate;
        }
    }
    void MarkSeenUntil(std::int64_t utc) override { seenUntil.push_back(utc); }
    bool IsPopupClosed() override { return popupClosed; }
    bool popupSeen = true;  // how the popup that closed fared
    bool WasPopupSeen() override { return popupSeen; }
    bool mayShow = true;    // the start-up notice is over
    bool MayShowPopup() override { return mayShow; }
    void ShowPopup(const std::string& text) override {
        popups.push_back(text);
        popupClosed = false;
    }
    void UpdatePopup(const std::string& text) override { updates.push_back(text); }
    std::string RepeatSuffix(int count) override { return " (" + std::to_string(count) + " times)"; }
    std::string HeldSummary(int count) override { return std::to_string(count) + " held"; }
    std::string MoreSummary(int count) override { return std::to_string(count) + " more"; }

    // The user's clock and the monotonic one move on together.
    void Advance(std::int64_t seconds) {
        clock.utc += seconds;
        clock.tickMs += seconds * 1000;
    }

    long Count(Fate fate) const {
        return std::count_if(recorded.begin(), recorded.end(), [fate](const HistoryEntry& e) { return e.fate == fate; });
    }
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
    // Waiting behind the first: "held" until it is shown.
    EXPECT_EQ(d.recorded[2], (HistoryEntry{"2027-01-15T08:00:00", Kind::None, Fate::Held, "three"}));
    EXPECT_EQ(d.noted, (std::vector<std::string>{"ERROR:one", "WARNING:two", "three"}));

    RunAlertStep(d, s);  // popup still open: nothing new
    EXPECT_EQ(d.popups.size(), 1u);
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:one", "WARNING:two", "three"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Shown, Fate::Shown}));
    EXPECT_EQ(d.unmatchedChanges, 0);
    // Each popup that went away after it was shown counts as seen.
    EXPECT_EQ(d.seenUntil, (std::vector<std::int64_t>{kNow, kNow, kNow}));
}

TEST(AlertDisplayTest, RepeatsMergeIntoTheVisibleAndTheWaitingPopupOrderKept) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);  // on screen
    d.queue = {"INFO:a", "ERROR:disk", "WARNING:b", "INFO:a", "INFO:a"};
    RunAlertStep(d, s);
    // Those still waiting say "held" until they are shown.
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Held, Fate::Merged, Fate::Held, Fate::Merged,
                                            Fate::Merged}));
    // The repeat of the one on screen changes its text in place.
    EXPECT_EQ(d.updates, (std::vector<std::string>{"ERROR:disk (2 times)"}));
    CloseAndStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "INFO:a (3 times)", "WARNING:b"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Shown, Fate::Merged, Fate::Shown, Fate::Merged,
                                            Fate::Merged}));
}

TEST(AlertDisplayTest, RepeatsMergedIntoAPopupAreSeenWithIt) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk", "INFO:a"};
    RunAlertStep(d, s);  // disk on screen, a waits
    d.Advance(10);
    d.queue = {"ERROR:disk", "INFO:a"};
    RunAlertStep(d, s);
    d.Advance(10);
    d.queue = {"INFO:a"};
    RunAlertStep(d, s);
    CloseAndStep(d, s);  // "disk (2 times)" seen: its repeat of kNow + 10 too
    CloseAndStep(d, s);  // "a (3 times)" seen up to its last repeat
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "INFO:a (3 times)"}));
    EXPECT_EQ(d.seenUntil, (std::vector<std::int64_t>{kNow + 10, kNow + 20}));
}

TEST(AlertDisplayTest, RepeatAfterTheMergeWindowIsShownAgain) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    d.Advance(59);
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    d.Advance(1);  // 60 s after the one on screen was taken
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Merged, Fate::Held}));
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:disk", "ERROR:disk"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Merged, Fate::Shown}));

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
    EXPECT_EQ(RunAlertStep(d, s), 1000u);  // looks again for the end of the busy state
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

TEST(AlertDisplayTest, AlertWaitingWhenTheUserBecomesBusyIsHeldUntilTheBusySpellEnds) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:on screen", "WARNING:waits"};
    RunAlertStep(d, s);
    ASSERT_EQ(d.popups, (std::vector<std::string>{"ERROR:on screen"}));

    // The popup goes while the user is busy: the one behind it must not follow.
    d.busy = true;
    EXPECT_EQ(CloseAndStep(d, s), 1000u);
    EXPECT_EQ(RunAlertStep(d, s), 1000u);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:on screen"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Held}));

    d.busy = false;
    EXPECT_EQ(RunAlertStep(d, s), kWaitForWake);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:on screen", "WARNING:waits"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Shown}));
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

namespace {

// A switch the user turns while alerts wait behind the popup on screen or are
// held, and the fate it gives them.
struct SwitchCase {
    const char* name;
    void (*turn)(ScriptedDisplay& d);
    Fate fate;
};

const SwitchCase kSwitches[] = {
    {"Disable Messages", [](ScriptedDisplay& d) { d.alertsOn = false; }, Fate::Off},
    {"pause for an hour", [](ScriptedDisplay& d) { d.prefs.pauseUntil = kNow + 3600; }, Fate::Paused},
    {"errors only", [](ScriptedDisplay& d) { d.prefs.filter = Filter::ErrorsOnly; }, Fate::Filtered},
};

}  // namespace

TEST(AlertDisplayTest, SwitchesStopAlertsThatAlreadyWait) {
    for (const SwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        ScriptedDisplay d;
        AlertDisplayState s;
        d.queue = {"WARNING:on screen", "WARNING:waits", "INFO:waits too", "WARNING:waits"};
        RunAlertStep(d, s);
        ASSERT_EQ(d.popups, (std::vector<std::string>{"WARNING:on screen"}));
        c.turn(d);
        CloseAndStep(d, s);
        EXPECT_EQ(d.popups.size(), 1u);
        EXPECT_TRUE(s.waiting.empty());
        // The merge stays what it was; the alerts that waited say why they were not shown.
        EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, c.fate, c.fate, Fate::Merged}));
        EXPECT_EQ(d.unmatchedChanges, 0);
    }
}

TEST(AlertDisplayTest, SwitchesStopAlertsThatAreHeld) {
    for (const SwitchCase& c : kSwitches) {
        for (int held : {2, 5, 120}) {  // shown singly, as a summary, past the bound
            SCOPED_TRACE(std::string(c.name) + ", held " + std::to_string(held));
            ScriptedDisplay d;
            AlertDisplayState s;
            d.busy = true;
            for (int i = 0; i < held; ++i) d.queue.push_back("WARNING:held " + std::to_string(i));
            RunAlertStep(d, s);
            c.turn(d);
            d.busy = false;
            EXPECT_EQ(RunAlertStep(d, s), kWaitForWake);
            CloseAndStep(d, s);
            EXPECT_TRUE(d.popups.empty());
            ASSERT_EQ(d.recorded.size(), static_cast<std::size_t>(held));
            // Past the bound the oldest are counted only; their lines stay "held".
            const std::size_t decidedAgain = std::min<std::size_t>(held, kHeldLimit);
            for (std::size_t i = 0; i < d.recorded.size(); ++i)
                EXPECT_EQ(d.recorded[i].fate, i + decidedAgain >= d.recorded.size() ? c.fate : Fate::Held) << i;
        }
    }
}

TEST(AlertDisplayTest, ErrorsStillPassWhenErrorsOnlyIsChosenWhileTheyWait) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:on screen", "INFO:dropped", "ERROR:still shown"};
    RunAlertStep(d, s);
    d.prefs.filter = Filter::ErrorsOnly;
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:on screen", "ERROR:still shown"}));
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Filtered, Fate::Shown}));
}

TEST(AlertDisplayTest, FloodKeepsFiftyWaitingTheRestInOneSummaryEveryAlertRecorded) {
    ScriptedDisplay d;
    AlertDisplayState s;
    for (int i = 0; i < 10000; ++i) d.queue.push_back("ERROR:flood " + std::to_string(i));
    RunAlertStep(d, s);
    EXPECT_EQ(s.waiting.size(), kWaitingLimit);
    EXPECT_EQ(s.waitingByText.size(), kWaitingLimit);
    // The oldest extra ones are told of first, in one popup.
    EXPECT_EQ(d.popups, (std::vector<std::string>{"INFO:9950 more"}));
    ASSERT_EQ(d.recorded.size(), 10000u);
    EXPECT_EQ(d.recorded[9949].fate, Fate::Merged);
    EXPECT_EQ(d.recorded[9950].fate, Fate::Held);
    for (int i = 0; i < 50; ++i) CloseAndStep(d, s);
    ASSERT_EQ(d.popups.size(), 51u);
    EXPECT_EQ(d.popups[1], "ERROR:flood 9950");
    EXPECT_EQ(d.popups[50], "ERROR:flood 9999");
    EXPECT_EQ(d.Count(Fate::Shown), 50);
    EXPECT_EQ(d.unmatchedChanges, 0);

    // A repeat of one that waited long ago, taken after the flood, is a popup of its own.
    d.queue = {"ERROR:flood 9999"};
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups.back(), "ERROR:flood 9999");
}

TEST(AlertDisplayTest, WaitingPastTheBoundInLaterStepsFoldIntoTheSameSummary) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:on screen"};
    RunAlertStep(d, s);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) d.queue.push_back("WARNING:" + std::to_string(round) + "/" + std::to_string(i));
        RunAlertStep(d, s);  // the popup stays on screen
    }
    EXPECT_EQ(s.waiting.size(), kWaitingLimit);
    // Folded in a later step than the one that recorded them: a fate change.
    EXPECT_EQ(d.Count(Fate::Merged), 70);
    EXPECT_EQ(d.unmatchedChanges, 0);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups.back(), "INFO:70 more");

    // A summary of warnings only is not shown once errors only are wanted.
    ScriptedDisplay e;
    AlertDisplayState t;
    e.queue = {"ERROR:on screen"};
    RunAlertStep(e, t);
    for (int i = 0; i < 60; ++i) e.queue.push_back("WARNING:" + std::to_string(i));
    RunAlertStep(e, t);
    e.prefs.filter = Filter::ErrorsOnly;
    CloseAndStep(e, t);
    EXPECT_EQ(e.popups, (std::vector<std::string>{"ERROR:on screen"}));
}

TEST(AlertDisplayTest, MergeWindowCountsOnTheMonotonicClock) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    // The user's clock set back an hour while 61 s pass: the window is over.
    d.clock.utc -= 3600;
    d.clock.tickMs += 61'000;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    // Set forward a day while 10 s pass: still within the window.
    d.clock.utc += 86400;
    d.clock.tickMs += 10'000;
    d.queue = {"ERROR:disk"};
    RunAlertStep(d, s);
    EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Shown, Fate::Held, Fate::Merged}));
}

TEST(AlertDisplayTest, NothingPopsUpBeforeTheStartUpNoticeHasGoneThenEachIsDecidedAgain) {
    const SwitchCase kUnchanged{"nothing changed", [](ScriptedDisplay&) {}, Fate::Shown};
    std::vector<SwitchCase> cases{kUnchanged};
    cases.insert(cases.end(), std::begin(kSwitches), std::end(kSwitches));
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDisplay d;
        AlertDisplayState s;
        d.mayShow = false;
        d.queue = {"WARNING:first", "WARNING:second", "WARNING:first"};
        EXPECT_EQ(RunAlertStep(d, s), kWaitForWake);  // the notice's end wakes the thread
        d.Advance(2);
        RunAlertStep(d, s);
        EXPECT_TRUE(d.popups.empty());
        // Recorded at once, but nothing says "shown" while the notice is out.
        EXPECT_EQ(d.Fates(), (std::vector<Fate>{Fate::Held, Fate::Held, Fate::Merged}));
        EXPECT_EQ(d.noted.size(), 3u);

        c.turn(d);  // during the pause or while the notice is on screen
        d.mayShow = true;
        RunAlertStep(d, s);
        CloseAndStep(d, s);
        if (c.fate == Fate::Shown) {
            EXPECT_EQ(d.popups, (std::vector<std::string>{"WARNING:first (2 times)", "WARNING:second"}));
        } else {
            EXPECT_TRUE(d.popups.empty());
        }
        EXPECT_EQ(d.Fates(), (std::vector<Fate>{c.fate, c.fate, Fate::Merged}));
        EXPECT_EQ(d.unmatchedChanges, 0);
    }
}

TEST(AlertDisplayTest, FloodBeforeTheStartUpNoticeHasGoneWaitsWithinTheBound) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.mayShow = false;
    for (int i = 0; i < 10000; ++i) d.queue.push_back("ERROR:flood " + std::to_string(i));
    RunAlertStep(d, s);
    EXPECT_TRUE(d.popups.empty());
    EXPECT_EQ(s.waiting.size(), kWaitingLimit);
    EXPECT_EQ(d.Count(Fate::Shown), 0);
    d.mayShow = true;
    RunAlertStep(d, s);
    CloseAndStep(d, s);
    EXPECT_EQ(d.popups, (std::vector<std::string>{"INFO:9950 more", "ERROR:flood 9950"}));
}

TEST(AlertDisplayTest, APopupCutShortIsNotSeenOneShownInFullIs) {
    ScriptedDisplay d;
    AlertDisplayState s;
    d.queue = {"ERROR:cut short"};
    RunAlertStep(d, s);
    // Replaced before its time (the icon clicked to show the last alert again).
    d.popupSeen = false;
    d.Advance(10);
    d.queue = {"WARNING:seen"};
    CloseAndStep(d, s);
    EXPECT_TRUE(d.seenUntil.empty());
    EXPECT_EQ(d.popups, (std::vector<std::string>{"ERROR:cut short", "WARNING:seen"}));
    d.popupSeen = true;
    CloseAndStep(d, s);
    EXPECT_EQ(d.seenUntil, (std::vector<std::int64_t>{kNow + 10}));
}
