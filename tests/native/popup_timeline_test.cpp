// The popup's timing on a scripted clock: a small timer queue stands in for
// the window's timers (periodic until killed, as window timers are), advances
// time and fires what is due into the timeline, and carries out its answers the
// way the window does. Every moment below is exact, in milliseconds from the
// first text.
#include "notify/PopupTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace popup;

namespace {

using Kind = TimelineCommand::Kind;

// A shown or moved window, and when.
struct Placement {
    long at = 0;
    bool show = false;  // ShowAt (topmost, shown) rather than MoveTo
    PopupRect rect;
    bool operator==(const Placement& o) const { return at == o.at && show == o.show && rect == o.rect; }
};

std::ostream& operator<<(std::ostream& os, const Placement& p) {
    return os << "@" << p.at << (p.show ? " show " : " move ") << p.rect.left << "," << p.rect.top << ","
              << p.rect.right << "," << p.rect.bottom;
}

// Everything a run left on screen: what the window did, and when it closed.
struct Trace {
    std::vector<Placement> placements;
    std::vector<long> closes;
    bool operator==(const Trace& o) const { return placements == o.placements && closes == o.closes; }
};

std::ostream& operator<<(std::ostream& os, const Trace& t) {
    os << t.placements.size() << " placements";
    if (!t.placements.empty()) os << " from " << t.placements.front() << " to " << t.placements.back();
    os << ", closed at";
    for (long c : t.closes) os << " " << c;
    return os;
}

// The window and its timers on a scripted clock.
class ScriptedPopup {
public:
    struct Timer {
        long due = 0;
        int interval = 0;
    };

    void Show(int delayMs, const SlideStart& start, const PopupMetrics& metrics = PopupMetrics()) {
        Carry(m_timeline.Show(start, metrics, delayMs));
    }
    void Click() { Carry(m_timeline.Click()); }
    void Hide() { Carry(m_timeline.Hide()); }
    TimelineCommands Update() {
        const TimelineCommands commands = m_timeline.Update();
        Carry(commands);
        return commands;
    }
    // A WM_TIMER still in the queue from a timer killed since.
    TimelineCommands FireStale(std::uintptr_t id) {
        const TimelineCommands commands = m_timeline.TimerFired(id);
        Carry(commands);
        return commands;
    }

    // Fires every timer due up to `until`, in the order they fall due, each at
    // its own moment.
    void AdvanceTo(long until) {
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= until && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end()) break;
            const std::uintptr_t id = next->first;
            m_now = next->second.due;
            next->second.due += next->second.interval;
            Carry(m_timeline.TimerFired(id));
        }
        m_now = until;
    }

    long Now() const { return m_now; }
    bool Visible() const { return m_visible; }
    const std::map<std::uintptr_t, Timer>& Timers() const { return m_timers; }
    const Trace& Result() const { return m_trace; }
    int TextsReplaced() const { return m_textsReplaced; }
    int MovesWhileHidden() const { return m_movesWhileHidden; }
    TimelinePhase Phase() const { return m_timeline.Phase(); }

private:
    void Carry(const TimelineCommands& commands) {
        for (const TimelineCommand& c : commands) {
            switch (c.kind) {
            case Kind::ShowAt:
                m_visible = true;
                m_trace.placements.push_back({m_now, true, c.rect});
                break;
            case Kind::MoveTo:
                if (!m_visible) ++m_movesWhileHidden;
                m_trace.placements.push_back({m_now, false, c.rect});
                break;
            case Kind::SetTimer: m_timers[c.timer] = Timer{m_now + c.ms, c.ms}; break;
            case Kind::KillTimer: m_timers.erase(c.timer); break;
            case Kind::HideWindow: m_visible = false; break;
            case Kind::MarkClosed: m_trace.closes.push_back(m_now); break;
            case Kind::ReplaceText: ++m_textsReplaced; break;
            }
        }
    }

    CPopupTimeline m_timeline;
    long m_now = 0;
    std::map<std::uintptr_t, Timer> m_timers;
    bool m_visible = false;
    Trace m_trace;
    int m_textsReplaced = 0;
    int m_movesWhileHidden = 0;
};

// A 1024 x 768 screen with the taskbar at the bottom (the window grows up from
// y 748) or on the left (it grows right from x 40).
SlideStart BottomTaskbar(const PopupMetrics& m = PopupMetrics()) {
    return GetSlideStart({0, 0, 1024, 748}, 768, m);
}
SlideStart LeftTaskbar() { return GetSlideStart({40, 0, 1024, 768}, 768, PopupMetrics()); }
SlideStart TopTaskbar() { return GetSlideStart({0, 30, 1024, 768}, 768, PopupMetrics()); }

int Extent(const PopupRect& r, SlideDirection d) {
    return (d == SlideDirection::Up || d == SlideDirection::Down) ? r.Height() : r.Width();
}

// Long after anything a popup can still do.
constexpr long kLater = 60000;

// The first text of every test: shown at 0 with a 100 ms start delay. Its
// phases: waiting until 100, sliding in from 100 (49 steps, 10 ms apart, fully
// out at 580), shown until 5580, sliding out from 5590, closed at 6070.
constexpr int kDelay = 100;
constexpr long kFullAt = 580;
constexpr long kClosedAt = 6070;

struct PhaseMoment {
    const char* phase;
    long at;
    TimelinePhase expected;
};
const PhaseMoment kPhases[] = {
    {"waiting", 50, TimelinePhase::Waiting},
    {"first step", 100, TimelinePhase::SlidingIn},
    {"sliding in", 300, TimelinePhase::SlidingIn},
    {"the moment it is fully out", kFullAt, TimelinePhase::Shown},
    {"shown", 3000, TimelinePhase::Shown},
    {"sliding out", 5800, TimelinePhase::SlidingOut},
    {"last step before closing", kClosedAt - 10, TimelinePhase::SlidingOut},
};

// The first text run to `at`, ready for the next event.
void RunFirstTextTo(ScriptedPopup& popup, long at, TimelinePhase expected) {
    popup.Show(kDelay, BottomTaskbar());
    popup.AdvanceTo(at);
    ASSERT_EQ(popup.Phase(), expected) << "at " << at;
}

// ---------------------------------------------------------------------------

struct CourseCase {
    const char* name;
    SlideStart start;
    PopupMetrics metrics;
    int delay;
    long firstStepAt;    // the window appears, one step out
    int steps;           // steps each way
    long fullAt;         // the last step in: full size, the display time starts
    long closedAt;       // the last step out: hidden and closed
};

void PrintTo(const CourseCase& c, std::ostream* os) { *os << c.name; }

class PopupTimelineCourse : public ::testing::TestWithParam<CourseCase> {};

TEST_P(PopupTimelineCourse, WaitsSlidesInStaysSlidesOutAndClosesOnTime) {
    const CourseCase& c = GetParam();
    const SlideDirection dir = c.start.direction;
    const int full = Extent(PopupRect{0, 0, c.metrics.fullWidth, c.metrics.fullHeight}, dir);
    ScriptedPopup popup;
    popup.Show(c.delay, c.start, c.metrics);

    if (c.firstStepAt == 0) {
        // No start delay: the first step is taken within the call.
        EXPECT_TRUE(popup.Visible());
        ASSERT_EQ(popup.Result().placements.size(), 1u);
    } else {
        EXPECT_FALSE(popup.Visible());
        ASSERT_EQ(popup.Timers().size(), 1u);
        EXPECT_EQ(popup.Timers().count(kSlideInTimer), 1u);
        popup.AdvanceTo(c.firstStepAt - 1);
        EXPECT_FALSE(popup.Visible()) << "a step before the start delay is over";
        EXPECT_TRUE(popup.Result().placements.empty());
    }

    // Fully out: the display timer alone runs, due the display time from now.
    popup.AdvanceTo(c.fullAt);
    EXPECT_EQ(popup.Phase(), TimelinePhase::Shown);
    ASSERT_EQ(popup.Timers().size(), 1u);
    ASSERT_EQ(popup.Timers().count(kDisplayTimer), 1u);
    EXPECT_EQ(popup.Timers().at(kDisplayTimer).due, c.fullAt + kDisplayTimeMs);

    popup.AdvanceTo(c.closedAt - 1);
    EXPECT_TRUE(popup.Result().closes.empty()) << "closed early";
    EXPECT_TRUE(popup.Visible());
    popup.AdvanceTo(kLater);
    EXPECT_FALSE(popup.Visible());
    EXPECT_TRUE(popup.Timers().empty()) << "a timer left running after the close";
    EXPECT_EQ(popup.Phase(), TimelinePhase::Hidden);
    EXPECT_EQ(popup.Result().closes, std::vector<long>{c.closedAt});
    EXPECT_EQ(popup.MovesWhileHidden(), 0);

    // Every step: one pace apart, in on the way in and out on the way out; the
    // last step out hides the window instead of placing it.
    const std::vector<Placement>& p = popup.Result().placements;
    ASSERT_EQ(p.size(), static_cast<size_t>(2 * c.steps - 1));
    int previous = 0;
    for (int i = 0; i < c.steps; ++i) {
        SCOPED_TRACE("step in " + std::to_string(i + 1));
        EXPECT_EQ(p[i].at, c.firstStepAt + i * kStepIntervalMs);
        EXPECT_EQ(p[i].show, i == 0);
        const int extent = Extent(p[i].rect, dir);
        EXPECT_GT(extent, previous);
        previous = extent;
    }
    EXPECT_EQ(p[c.steps - 1].at, c.fullAt);
    EXPECT_EQ(previous, full);
    const long outFrom = c.fullAt + kDisplayTimeMs + kStepIntervalMs;
    for (int i = 0; i + 1 < c.steps; ++i) {
        SCOPED_TRACE("step out " + std::to_string(i + 1));
        const Placement& step = p[c.steps + i];
        EXPECT_EQ(step.at, outFrom + i * kStepIntervalMs);
        EXPECT_FALSE(step.show);
        const int extent = Extent(step.rect, dir);
        EXPECT_LT(extent, previous);
        EXPECT_GT(extent, 0);
        previous = extent;
    }
    // The edge next to the taskbar never moves.
    for (const Placement& step : p) {
        SCOPED_TRACE(::testing::PrintToString(step));
        switch (dir) {
        case SlideDirection::Up: EXPECT_EQ(step.rect.bottom, c.start.rect.bottom); break;
        case SlideDirection::Down: EXPECT_EQ(step.rect.top, c.start.rect.top); break;
        case SlideDirection::Left: EXPECT_EQ(step.rect.right, c.start.rect.right); break;
        case SlideDirection::Right: EXPECT_EQ(step.rect.left, c.start.rect.left); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Popup, PopupTimelineCourse,
    ::testing::Values(
        // As the alert display and the tray icon show a text.
        CourseCase{"OneMillisecondDelay", BottomTaskbar(), PopupMetrics(), 1, 1, 49, 481, 5971},
        CourseCase{"NoDelayTakesTheFirstStepAtOnce", BottomTaskbar(), PopupMetrics(), 0, 0, 49, 480, 5970},
        CourseCase{"NegativeDelayCountsAsNone", BottomTaskbar(), PopupMetrics(), -5, 0, 49, 480, 5970},
        // The start-up notice.
        CourseCase{"OneSecondDelay", BottomTaskbar(), PopupMetrics(), 1000, 1000, 49, 1480, 6970},
        CourseCase{"TaskbarAtTheTopSlidesDown", TopTaskbar(), PopupMetrics(), 1, 1, 49, 481, 5971},
        // 200 pixels wide: 67 steps each way.
        CourseCase{"TaskbarAtTheSideSlidesSixtySevenSteps", LeftTaskbar(), PopupMetrics(), 1, 1, 67, 661, 6331},
        // Bigger steps, the same time.
        CourseCase{"TwiceTheDensityTakesTheSameTime", BottomTaskbar(GetPopupMetrics(192)), GetPopupMetrics(192), 1,
                   1, 49, 481, 5971}),
    [](const ::testing::TestParamInfo<CourseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// A click closes the popup at once in every phase; a hide request (a new text
// on its way from another thread) hides it at once and leaves it open. Either
// way no timer is left to bring it back.
TEST(PopupTimeline, ClickOrHideInEveryPhaseEndsTheSlideAtOnce) {
    for (const bool click : {true, false}) {
        for (const PhaseMoment& m : kPhases) {
            SCOPED_TRACE(std::string(click ? "click" : "hide") + " when " + m.phase);
            ScriptedPopup popup;
            RunFirstTextTo(popup, m.at, m.expected);
            const size_t placedBefore = popup.Result().placements.size();

            if (click)
                popup.Click();
            else
                popup.Hide();
            EXPECT_FALSE(popup.Visible());
            EXPECT_TRUE(popup.Timers().empty());
            EXPECT_EQ(popup.Phase(), TimelinePhase::Hidden);
            EXPECT_EQ(popup.Result().closes, click ? std::vector<long>{m.at} : std::vector<long>{});

            popup.AdvanceTo(kLater);
            EXPECT_FALSE(popup.Visible());
            EXPECT_EQ(popup.Result().placements.size(), placedBefore) << "moved after it was ended";
            EXPECT_EQ(popup.Result().closes.size(), click ? 1u : 0u);
        }
    }
}

// ---------------------------------------------------------------------------

// A second text in any phase (or after the first has gone) hides the first at
// once and starts from zero size where the taskbar is now, with its own delay.
TEST(PopupTimeline, NewTextInEveryPhaseStartsAgainFromZeroSize) {
    struct Case {
        PhaseMoment when;
        int delay;
    };
    std::vector<Case> cases;
    const int delays[] = {1, 0, 1000, 50};
    int n = 0;
    for (const PhaseMoment& m : kPhases) cases.push_back({m, delays[n++ % 4]});
    cases.push_back({{"after the first has closed", 7000, TimelinePhase::Hidden}, 30});

    // The taskbar moved to the top meanwhile: the second one grows down.
    const SlideStart second = TopTaskbar();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("new text when ") + c.when.phase + ", delay " + std::to_string(c.delay));
        ScriptedPopup popup;
        RunFirstTextTo(popup, c.when.at, c.when.expected);
        const size_t placedBefore = popup.Result().placements.size();
        const std::vector<long> closesBefore = popup.Result().closes;

        popup.Show(c.delay, second);
        const long start = c.when.at;
        if (c.delay > 0) {
            EXPECT_FALSE(popup.Visible()) << "the first text is still on screen";
            ASSERT_EQ(popup.Timers().size(), 1u);
            ASSERT_EQ(popup.Timers().count(kSlideInTimer), 1u);
            EXPECT_EQ(popup.Timers().at(kSlideInTimer).due, start + c.delay);
        }
        popup.AdvanceTo(start + c.delay);
        EXPECT_TRUE(popup.Visible());
        ASSERT_EQ(popup.Result().placements.size(), placedBefore + 1);
        const Placement& first = popup.Result().placements.back();
        EXPECT_EQ(first, (Placement{start + c.delay, true, SlideInStep(second.rect, second.direction).rect}));

        popup.AdvanceTo(kLater);
        std::vector<long> closes = closesBefore;
        closes.push_back(start + c.delay + 5970);
        EXPECT_EQ(popup.Result().closes, closes) << "the second text's own course, once";
        EXPECT_TRUE(popup.Timers().empty());
    }
}

// ---------------------------------------------------------------------------

// A grown repeat count replaces the text on screen; the popup goes on exactly
// as it would have without it. With nothing on screen it does nothing.
TEST(PopupTimeline, UpdateNeitherRestartsTheSlideNorExtendsTheDisplayTime) {
    ScriptedPopup untouched;
    untouched.Show(kDelay, BottomTaskbar());
    untouched.AdvanceTo(kLater);
    ASSERT_EQ(untouched.Result().closes, std::vector<long>{kClosedAt});

    std::vector<PhaseMoment> moments(std::begin(kPhases), std::end(kPhases));
    moments.push_back({"after it has closed", 7000, TimelinePhase::Hidden});
    for (const PhaseMoment& m : moments) {
        SCOPED_TRACE(std::string("update when ") + m.phase);
        ScriptedPopup popup;
        RunFirstTextTo(popup, m.at, m.expected);
        const bool onScreen = m.expected != TimelinePhase::Hidden;

        const TimelineCommands commands = popup.Update();
        EXPECT_EQ(commands.size(), onScreen ? 1u : 0u);
        EXPECT_EQ(popup.TextsReplaced(), onScreen ? 1 : 0);
        EXPECT_EQ(popup.Phase(), m.expected);
        popup.AdvanceTo(kLater);
        EXPECT_EQ(popup.Result(), untouched.Result());
    }
}

// ---------------------------------------------------------------------------

// A WM_TIMER of a timer killed since can still be in the queue. In a phase
// that is not its own it is dropped. (The slide-in timer cannot be told from a
// stale one of its own while the popup waits or slides in: one ID serves both.)
TEST(PopupTimeline, StaleTimerFromAnotherPhaseChangesNothing) {
    struct Case {
        PhaseMoment when;
        std::vector<std::uintptr_t> stale;
    };
    const Case cases[] = {
        {kPhases[0], {kDisplayTimer, kSlideOutTimer}},
        {kPhases[2], {kDisplayTimer, kSlideOutTimer}},
        {kPhases[3], {kSlideInTimer, kSlideOutTimer}},
        {kPhases[4], {kSlideInTimer, kSlideOutTimer, 0, 103, 0x100000064ull}},
        {kPhases[5], {kSlideInTimer, kDisplayTimer}},
        {{"after it has closed", 7000, TimelinePhase::Hidden}, {kSlideInTimer, kDisplayTimer, kSlideOutTimer}},
    };
    ScriptedPopup untouched;
    untouched.Show(kDelay, BottomTaskbar());
    untouched.AdvanceTo(kLater);

    for (const Case& c : cases) {
        for (const std::uintptr_t id : c.stale) {
            SCOPED_TRACE("timer " + std::to_string(id) + " when " + c.when.phase);
            ScriptedPopup popup;
            RunFirstTextTo(popup, c.when.at, c.when.expected);
            const std::map<std::uintptr_t, ScriptedPopup::Timer> timersBefore = popup.Timers();
            EXPECT_TRUE(popup.FireStale(id).empty());
            EXPECT_EQ(popup.Phase(), c.when.expected);
            EXPECT_EQ(popup.Timers().size(), timersBefore.size());
            popup.AdvanceTo(kLater);
            EXPECT_EQ(popup.Result(), untouched.Result());
        }
    }
}

}  // namespace
